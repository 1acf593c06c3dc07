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

    // Producer: waits for a free place, then stores `sample` with a reference, unless the queue has
    // moved on from `generation` meanwhile or is closed; false when it was not stored.
    bool Put(IMediaSample* sample, int generation);
    // While closed, a producer stores nothing and never waits, and one that waits leaves at once: a
    // graph being stopped must not wait for a streaming thread that waits for a consumer that has
    // gone. What the queue holds stays for `Take`. Opened again before the graph runs.
    void Close();
    void Open();
    bool IsClosed() const { return _closed.IsSet(); }
    // The samples of the current generation are the ones the consumer still wants. A new generation
    // begins when the consumer leaves a position: what a producer began to put before it is dropped,
    // even if the place it waited for came free only after the consumer drained the queue.
    int Generation() const { return _generation.load(); }
    void NewGeneration();
    // Consumer: waits up to `timeout_ms` for a sample; null on time-out. The caller releases it.
    IMediaSample* Take(DWORD timeout_ms);
    // Consumer, while draining: as `Take`, but also ends the wait, with null, as soon as a producer
    // that waited for a place leaves without storing its sample (it was of an older generation), as
    // then no sample may come at all.
    IMediaSample* TakeWhileDraining(DWORD timeout_ms);
    bool IsEmpty() const { return _write_count.load() == _read_count.load(); }
    bool ProducerWaiting() const { return _producer_waiting.load() != 0; }

private:
    IMediaSample* TakeFilled();

    fw::Semaphore _free{kCapacity, kCapacity};
    fw::Semaphore _filled{0, kCapacity};
    fw::Event _producer_gave_up;
    fw::Event _closed{fw::Event::Reset::kManual, false};
    std::mutex _lock;
    std::atomic<int> _write_count{0};
    std::atomic<int> _read_count{0};
    IMediaSample* _ring[kCapacity] = {};
    std::atomic<int> _producer_waiting{0};
    std::atomic<int> _consumer_waiting{0};
    std::atomic<int> _generation{0};
};

}  // namespace fw::cutlist
