#pragma once

// Cuts an audio stream into output samples of a fixed duration, whatever the sizes of the samples that
// arrive, and stamps each output sample with times computed from its frame count. Blocks alternate
// between the two whole frame counts around the exact block length, so that their average is exact.
// The pins are transparent to media types: the output offers what the upstream pin offers.

#include <atomic>
#include <string>
#include <vector>

#include "platform/graph/transform.h"

namespace fw {

inline constexpr CLSID CLSID_AudioReblocker = MakeGuid("{51C73641-71AC-11D3-AEAD-00105A5E1DA8}");

struct IAudioReblocker : IUnknown {
    static constexpr IID kIid = MakeGuid("{51C73642-71AC-11D3-AEAD-00105A5E1DA8}");
    // In 100 ns units; used from the next start of streaming or change of format.
    virtual HRESULT SetBlockDuration(int64_t duration) = 0;
    // Each input sample is cut on its own, stamped from its own start, and every piece goes at once.
    virtual HRESULT SetKeepInputTimes(BOOL keep) = 0;
    // The input type rides on the first sample after each new time base (true by default).
    virtual HRESULT SetAttachMediaType(BOOL attach) = 0;
    // Delivers the partly filled block, then passes every piece on at once until the next start.
    virtual HRESULT Flush() = 0;
    // Delivers zeros in place of the sound, and fills gaps in the input times with silence.
    virtual HRESULT SetSilence(BOOL silence) = 0;
};

// (rate x duration + 5000000) / 10000000, rounded to the nearest frame.
int64_t FramesForTime(int64_t duration, uint32_t samples_per_second);
// frames x 10000000 / rate, truncated.
int64_t TimeForFrames(int64_t frames, uint32_t samples_per_second);

class AudioReblockerFilter : public CTransformFilter, public IAudioReblocker {
public:
    static constexpr int64_t kNtscBlockDuration = 333667;
    static constexpr int64_t kPalBlockDuration = 400000;

    AudioReblockerFilter(const char* name, IUnknown* outer, HRESULT* hr);
    ~AudioReblockerFilter() override;
    // For the class-factory table ("Audio Reblocker"): no name; E_OUTOFMEMORY when allocation fails.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetBlockDuration(int64_t duration) override;
    HRESULT SetKeepInputTimes(BOOL keep) override;
    HRESULT SetAttachMediaType(BOOL attach) override;
    HRESULT Flush() override;
    HRESULT SetSilence(BOOL silence) override;

    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
    HRESULT StartStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    CBasePin* CreatePin(int index) override;

    const std::string& FilterName() const { return _name; }
    // Frames of block `index` (from 0) at the current frames per block.
    int32_t FramesOfBlock(int32_t index) const;

private:
    class InputPin;
    class OutputPin;
    friend class InputPin;
    friend class OutputPin;

    // Delivers the current block (nothing when empty).
    HRESULT Deliver();
    // Delivers `frames` frames of silence in as many blocks as the buffers need.
    HRESULT DeliverSilence(int64_t frames);
    // Block alignment, frames per block and the buffer from the input's current format.
    void SetupFormat();
    void ResetBlocks();
    uint32_t InputRate() const;

    std::string _name;
    std::vector<uint8_t> _block_buffer;
    double _frames_per_block = 0;
    int32_t _block_index = 1;
    int32_t _block_target = 0;
    int32_t _block_fill = 0;
    int32_t _frames_since_base = 0;
    int32_t _block_alignment = 4;
    std::atomic<int64_t> _block_duration;
    std::atomic<BOOL> _keep_input_times{FALSE};
    int64_t _input_start = 0;
    std::atomic<BOOL> _attach_media_type{TRUE};
    CCritSec _receive_lock;
    std::atomic<BOOL> _pass_through{FALSE};
    int32_t _samples_received = 0;
    int64_t _time_base = 0;
    std::atomic<BOOL> _silence{FALSE};
    int64_t _previous_stop = 0;
};

}  // namespace fw
