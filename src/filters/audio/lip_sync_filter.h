#pragma once

// The A/V synchroniser ("LipSyncFilter.ax"): two independent streams, audio and video, each through
// an input and an output pin. Sample data passes unchanged; every time stamp is rewritten from counts
// of delivered units, and the video follows the audio by dropping or repeating whole frames.

#include <array>
#include <memory>

#include "filters/audio/lip_sync_timing.h"
#include "platform/graph/base_filter.h"
#include "platform/object/module.h"

namespace fw::audio {

inline constexpr CLSID CLSID_LipSyncFilter = fw::MakeGuid("{D64DB769-32BC-40C4-8ABE-5C2CD64937F4}");

class LipSyncFilter;

class LipSyncInputPin : public CBaseInputPin {
public:
    LipSyncInputPin(LipSyncFilter* filter, int stream, HRESULT* hr, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    IMemAllocator* PeekAllocator() const { return m_pAllocator; }

private:
    LipSyncFilter* _filter;
    int _stream;
};

class LipSyncOutputPin : public CBaseOutputPin {
public:
    LipSyncOutputPin(LipSyncFilter* filter, int stream, HRESULT* hr, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    LipSyncFilter* _filter;
    int _stream;
};

class LipSyncFilter : public CBaseFilter {
public:
    // Video input, audio input, video output, audio output.
    using PinNames = std::array<const char16_t*, 4>;
    static constexpr PinNames kLipSyncPinNames{u"Video In", u"Audio In", u"Video Out", u"Audio Out"};

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    LipSyncFilter(IUnknown* outer, HRESULT* hr);
    LipSyncFilter(IUnknown* outer, HRESULT* hr, REFCLSID clsid, const PinNames& names);
    ~LipSyncFilter() override;

    // 0 "Video In", 1 "Audio In", 2 "Video Out", 3 "Audio Out".
    int GetPinCount() override { return 4; }
    CBasePin* GetPin(int index) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT Stop() override;
    HRESULT Pause() override;

    // The input test of one stream: audio answers S_FALSE for anything but 16-byte-plus PCM wave
    // formats; video answers E_INVALIDARG for other types and S_FALSE for a zero frame time.
    static HRESULT CheckStreamType(int stream, const CMediaType* mt);

    HRESULT ReceiveOn(int stream, IMediaSample* sample);
    HRESULT EndOfStreamOn(int stream);
    HRESULT BeginFlushOn(int stream);
    HRESULT EndFlushOn(int stream);
    void SetStreamType(int stream, const CMediaType& mt);

    LipSyncInputPin* Input(int stream);
    LipSyncOutputPin* Output(int stream);
    LipSyncTiming& Timing() { return _timing; }

private:
    struct Stream {
        CCritSec lock;
        bool eos_sent = false;
        uint32_t rate = 0;        // audio samples per second
        uint32_t frame_bytes = 0;  // audio bytes per frame
    };
    void CreatePins();
    void ResetAll();
    HRESULT DeliverFill(int stream, IMediaSample* sample, int64_t frames);

    CCritSec _lock;       // the filter lock
    CCritSec _sync_lock;  // the shared timing
    Stream _streams[2];
    LipSyncTiming _timing;
    std::unique_ptr<LipSyncInputPin> _inputs[2];
    std::unique_ptr<LipSyncOutputPin> _outputs[2];
    PinNames _names;
};

const ModuleRecord& LipSyncModule();
// "AVSynch.ax": the capture graphs' "AV Synch Filter" (CLSID_AvSynchFilter), whose inputs are named
// "Video Input" and "Audio Input".
const ModuleRecord& AvSynchModule();
// Registers the filter and its four pins in the auxiliary category (merit 0x200000).
HRESULT LipSyncRegisterServer();
HRESULT LipSyncUnregisterServer();

}  // namespace fw::audio
