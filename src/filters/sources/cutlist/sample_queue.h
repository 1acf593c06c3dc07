#pragma once

// The two places between a reader's streaming thread and its caller. Every sample in the ring
// carries one reference taken by the producer; the taker owns it.

#include <atomic>
#include <mutex>

#include "platform/graph/graph.h"
#include "platform/system/sync.h"

namespace fw::cutlist {

class SampleQueue {
public:
    static constexpr int kCapacity = 2;

    explicit SampleQueue(const char* name);
    ~SampleQueue();
    SampleQueue(const SampleQueue&) = delete;
    SampleQueue& operator=(const SampleQueue&) = delete;

    // Producer: waits without limit for a free place, then stores `sample` with a reference.
    void Put(IMediaSample* sample);
    // Consumer: waits up to `timeout_ms` for a sample; null on time-out. The caller releases it.
    IMediaSample* Take(DWORD timeout_ms);
    bool IsEmpty() const { return _write_count.load() == _read_count.load(); }
    bool ProducerWaiting() const { return _producer_waiting.load() != 0; }

private:
    fw::Semaphore _free{kCapacity, kCapacity};
    fw::Semaphore _filled{0, kCapacity};
    std::mutex _lock;
    std::atomic<int> _write_count{0};
    std::atomic<int> _read_count{0};
    IMediaSample* _ring[kCapacity] = {};
    std::atomic<int> _producer_waiting{0};
    std::atomic<int> _consumer_waiting{0};
};

}  // namespace fw::cutlist
