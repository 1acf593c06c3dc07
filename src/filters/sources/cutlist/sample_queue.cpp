/*
 * Hands samples from a producer to a consumer through a ring whose places are counted by two
 * semaphores: `Put` turns a free place into a filled one, and the take methods turn it back. Both
 * sides wait outside the lock, so a blocked side cannot hold up the other.
 */
#include "filters/sources/cutlist/sample_queue.h"

namespace fw::cutlist {

SampleQueue::SampleQueue(const char*) {}

// Runs without the lock or the semaphores, so both threads must be done with the queue by now.
SampleQueue::~SampleQueue() {
    while (!IsEmpty()) {
        IMediaSample* sample = _ring[_read_count.load() % kCapacity];
        _ring[_read_count.load() % kCapacity] = nullptr;
        ++_read_count;
        if (sample)
            sample->Release();
    }
}

bool SampleQueue::Put(IMediaSample* sample, int generation) {
    _producer_waiting.exchange(1);
    const DWORD woken = fw::WaitForAny({&_free, &_closed}, INFINITE);
    _producer_waiting.exchange(0);
    // Closing ended the wait, so no free place was taken and none is given back.
    if (woken != WAIT_OBJECT_0) {
        _producer_gave_up.Set();
        return false;
    }
    {
        std::lock_guard lock(_lock);
        if (generation == _generation.load() && !_closed.IsSet()) {
            sample->AddRef();
            // The counts only grow and the remainder picks the place: with 3 written and 2 read,
            // the sample held is in place 0 and the next goes to place 1.
            _ring[_write_count.load() % kCapacity] = sample;
            ++_write_count;
            _filled.Release();
            return true;
        }
    }
    // The wait took a place that stays unfilled; if it were not returned, two refused samples
    // would leave later calls waiting until the queue closes.
    _free.Release();
    _producer_gave_up.Set();
    return false;
}

void SampleQueue::Close() {
    _closed.Set();
}

void SampleQueue::Open() {
    _closed.ResetEvent();
}

void SampleQueue::NewGeneration() {
    std::lock_guard lock(_lock);
    ++_generation;
}

IMediaSample* SampleQueue::Take(DWORD timeout_ms) {
    _consumer_waiting.exchange(1);
    const bool got = _filled.Wait(timeout_ms);
    _consumer_waiting.exchange(0);
    return got ? TakeFilled() : nullptr;
}

IMediaSample* SampleQueue::TakeWhileDraining(DWORD timeout_ms) {
    _consumer_waiting.exchange(1);
    const DWORD woken = fw::WaitForAny({&_filled, &_producer_gave_up}, timeout_ms);
    _consumer_waiting.exchange(0);
    return woken == WAIT_OBJECT_0 ? TakeFilled() : nullptr;
}

// After a wait on the filled places succeeded.
IMediaSample* SampleQueue::TakeFilled() {
    IMediaSample* sample = nullptr;
    {
        std::lock_guard lock(_lock);
        const int slot = _read_count.load() % kCapacity;
        sample = _ring[slot];
        _ring[slot] = nullptr;
        ++_read_count;
    }
    // Comes after the slot is cleared and counted as read, so a producer cannot fill it too early.
    _free.Release();
    return sample;
}

}  // namespace fw::cutlist
