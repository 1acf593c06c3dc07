#pragma once

// Notices a change of the audio format in the middle of a stream: a second type offered after samples
// have passed is refused, reported through IAudioFormat, and every later sample carries the first type.

#include <string>

#include "platform/graph/trans_in_place.h"

namespace fw {

inline constexpr CLSID CLSID_AudioFormatFilter = MakeGuid("{2B2D1C80-A8B5-11D3-A063-00E081104ED8}");

struct IAudioFormat : IUnknown {
    static constexpr IID kIid = MakeGuid("{564C9600-A8D0-11D3-A063-00E081104ED8}");
    // 1 while no change was seen, 0 after one.
    virtual int IsFormatUnchanged() = 0;
};

class AudioFormatFilter : public CTransInPlaceFilter, public IAudioFormat {
public:
    AudioFormatFilter(const char* name, IUnknown* outer, HRESULT* hr);
    ~AudioFormatFilter() override;
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    int IsFormatUnchanged() override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT Transform(IMediaSample* sample) override;
    CBasePin* CreatePin(int index) override;

    const std::string& FilterName() const { return _name; }

private:
    class InputPin;

    std::string _name;
    int32_t _sample_count = 0;
    CMediaType _stored_type;
    bool _changed = false;
};

}  // namespace fw
