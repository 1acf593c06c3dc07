#pragma once

// The keyer lays an overlay picture with alpha (titles, overlay video) on input 1 over the background
// on input 0. While an overlay clip is due, neither input passes alone. The multiplexor is the mixer
// engine without additions: any number of video inputs joined in time order, each trimmed by the ones
// before it.

#include "app/filters/mixer/mixer_filter.h"
#include "common/bitmap/dib.h"

namespace fw {

inline constexpr CLSID CLSID_KeyerFilter = MakeGuid("{E33AB8E1-E72F-11D0-BA1E-0020AFEDAB52}");
inline constexpr CLSID CLSID_MultiplexorFilter = MakeGuid("{F1AEC741-C778-11CF-BA1C-0020AFEDAB52}");

struct IKeyer : IUnknown {
    static constexpr IID kIid = MakeGuid("{E33AB8E2-E72F-11D0-BA1E-0020AFEDAB52}");
    // The overlay track's clip list.
    virtual HRESULT SetClipList(ClipList* clips) = 0;
};
inline constexpr const IID& IID_IKeyer = IKeyer::kIid;

struct IMultiplexor : IUnknown {
    static constexpr IID kIid = MakeGuid("{F1AEC742-C778-11CF-BA1C-0020AFEDAB52}");
    virtual HRESULT AddPin() = 0;
};
inline constexpr const IID& IID_IMultiplexor = IMultiplexor::kIid;

class KeyerFilter;

class KeyerInputPin : public MixerInputPin {
public:
    KeyerInputPin(KeyerFilter* filter, HRESULT* hr, LPCWSTR name, int index);

    // Input 0 takes RGB24, input 1 RGB32, both as VideoInfo.
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    // The overlay's connection never changes the output's type.
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT Receive(IMediaSample* sample) override;
    // An overlay passing alone leaves as 24 bits in its own buffer.
    void MarkReady() override;

    Dib& Picture() { return _picture; }

private:
    Dib _picture;
};

class KeyerFilter : public MixerFilter, public IKeyer {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    KeyerFilter(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetClipList(ClipList* clips) override;

    MixerInputPin* CreateInputPin(HRESULT* hr, LPCWSTR name, int index) override;
    void Step() override;

    // The overlay clip covering a sample (stream times), or null. Takes the clip lock.
    Clip* FindOverlayClip(REFERENCE_TIME start, REFERENCE_TIME stop);
};

class MultiplexorFilter : public MixerFilter, public IMultiplexor {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    MultiplexorFilter(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT AddPin() override;
};

}  // namespace fw
