#pragma once

// The multiplexer's output: takes the bytes the engine wrote and delivers them downstream in
// samples stamped from their pack headers, on a thread of its own, or pushes them to a sink.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/interfaces/mpeg_push.h"
#include "filters/mpeg/kal_thread.h"
#include "filters/mpeg/mux/mux_output_buffer.h"
#include "filters/mpeg/pin_templates.h"

namespace fw::mpeg {

class CMPEGMux;

class CMPEGMuxOutputPin : public CUBaseOutputPin<CBaseOutputPin>,
                          public tlvnMPEG::IBufferSink,
                          public IKALThreadExecutor {
public:
    CMPEGMuxOutputPin(CMPEGMux* filter, HRESULT* hr, LPCWSTR name, int buffers);
    ~CMPEGMuxOutputPin() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    HRESULT BufferConsumed(const uint8_t* data) override;
    HRESULT ThreadBegin() override { return S_OK; }
    HRESULT ThreadEnd() override { return S_OK; }
    LONG RunStep() override;

    // Readies the pin for a run; `push` (may be null) is the downstream push stream.
    HRESULT PrepareStreaming(tlvnMPEG::IPushStream* push);
    MuxOutputBuffer& Buffer() { return _buffer; }
    CAMEvent& Event() { return _event; }
    void SetBufferCount(int count) { _buffers = count; }
    // Delivers at once whatever may leave now (before a flush goes downstream).
    void DeliverReady();
    // What has been delivered, for tests and the probe.
    uint64_t Delivered() const { return _delivered; }

protected:
    HRESULT CheckMediaTypeImpl(const CMediaType*) override { return S_OK; }
    int GetBufferCount() override { return _buffers; }
    long GetBufferSize() override;
    HRESULT PrepareEndOfStream() override;

private:
    struct Slot {
        bool in_use = false;
        std::unique_ptr<uint8_t[]> data;
        size_t capacity = 0;
    };
    // One round of delivery; `all` ignores the minimum size of a delivery.
    void Deliver(bool all);
    HRESULT DeliverBytes(size_t n);
    void SampleTimes(const uint8_t* data, size_t n, REFERENCE_TIME* start, REFERENCE_TIME* stop);

    CMPEGMux* _mux;
    CCritSec _deliver_lock;
    MuxOutputBuffer _buffer;
    int _buffers;
    Slot _slots[5];
    REFERENCE_TIME _last_end = 0;
    uint64_t _delivered = 0;
    std::unique_ptr<CKALExecutorThread> _thread;
    CAMEvent _event{FALSE};
    tlvnMPEG::IPushStream* _push = nullptr;  // counted
    tlvnMPEG::PushDescriptor _descriptor{};
};

}  // namespace fw::mpeg
