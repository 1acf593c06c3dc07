/*
 * Manages the lifetime of queued frames: PopFront releases a frame's sample, hands back its pushed
 * buffer or frees its cache bytes, and Begin and EndCollect empty the queue through it.
 */
#include "filters/mpeg/mux/stream_collector.h"

namespace fw::mpeg {

void CInStreamCollector::Begin(tlvnMPEG::IBufferSink* new_sink) {
    CAutoLock hold(&lock);
    while (!_frames.empty())
        PopFront();
    // A sink already held is kept; another one is taken up only after EndCollect has released it.
    if (!sink && new_sink) {
        sink = new_sink;
        sink->AddRef();
    }
    bytes_in = sample_total = sample_cut = 0;
    cache.Reset();
    cache_base = cache_cut = 0;
    started = true;
}

void CInStreamCollector::EndCollect() {
    CAutoLock hold(&lock);
    // Frames go before the sink is released, since PopFront hands pushed buffers back through it.
    while (!_frames.empty())
        PopFront();
    cache.Reset();
    cache_base = cache_cut = 0;
    if (sink) {
        sink->Release();
        sink = nullptr;
    }
    started = false;
}

void CInStreamCollector::PopFront() {
    FrameRecord& frame = _frames.front();
    if (frame.sample) {
        frame.sample->Release();
    } else if (frame.pushed) {
        GiveBack(frame.pushed);
    } else {
        // Cache bytes before the frame's end can go: frames are cut in order.
        const uint64_t end = frame.cache_position + frame.size;
        if (end > cache_base) {
            cache.Consume(int64_t(end - cache_base));
            cache_base = end;
        }
    }
    sample_total += frame.samples;
    _frames.pop_front();
}

bool CInStreamCollector::MarkLast() {
    if (_frames.empty())
        return true;
    _frames.back().last = true;
    return false;
}

void CInStreamCollector::GiveBack(const uint8_t* data) {
    if (sink && data)
        sink->BufferConsumed(data);
}

const uint8_t* CInStreamCollector::DataOf(const FrameRecord& frame) const {
    if (frame.data)
        return frame.data + frame.consumed;
    // Position 5000 with the cache starting at 4000 and 200 bytes already sent reads at offset
    // 1200.
    return cache.Data() + (frame.cache_position - cache_base) + frame.consumed;
}

}  // namespace fw::mpeg
