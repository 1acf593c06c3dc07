/*
 * Checks when COutputQueue hands samples to a thread of its own and when it delivers them
 * directly. Samples numbered by their media time go from an allocator through the queue into a
 * recording pin, which notes their order and the thread that brought them. That pin's answer to
 * ReceiveCanBlock steers the queue's choice in auto mode. The record may be written on the queue's
 * thread while the test polls it, so a mutex guards it.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/graph/graph.h"

namespace {

constexpr CLSID kSinkClsid{0x5A1E0009, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x09}};

// An input pin that records what reaches it and on which thread.
class RecordingPin : public CBaseInputPin {
public:
    RecordingPin(CBaseFilter* filter, CCritSec* lock, bool blocks)
        : CBaseInputPin("recording", filter, lock, nullptr, u"In"), _blocks(blocks) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT Receive(IMediaSample* sample) override {
        LONGLONG start = 0, end = 0;
        sample->GetMediaTime(&start, &end);
        std::lock_guard lock(_mutex);
        events.push_back(int(start));
        threads.push_back(std::this_thread::get_id());
        return S_OK;
    }
    // The end is recorded as -1, a number no sample has. It adds no thread entry, so threads holds
    // one entry per sample.
    HRESULT EndOfStream() override {
        std::lock_guard lock(_mutex);
        events.push_back(-1);
        return S_OK;
    }
    HRESULT ReceiveCanBlock() override { return _blocks ? S_OK : S_FALSE; }
    // Returns a copy made under the lock, so the caller can compare it while deliveries go on.
    std::vector<int> Events() {
        std::lock_guard lock(_mutex);
        return events;
    }
    std::mutex _mutex;
    std::vector<int> events;
    std::vector<std::thread::id> threads;

private:
    bool _blocks;
};

class Sink : public CBaseFilter {
public:
    explicit Sink(bool blocks)
        : CBaseFilter("sink", nullptr, &_lock, kSinkClsid), pin(this, &_lock, blocks) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin : nullptr; }
    // Must stay declared before pin: members are built in this order, and pin is given this lock.
    CCritSec _lock;
    RecordingPin pin;
};

TEST(OutputQueue, AutoModeQueuesOnlyForPinsThatBlockAndKeepsTheOrder) {
    for (bool blocks : {true, false}) {
        SCOPED_TRACE(blocks);
        ComPtr<Sink> sink(new Sink(blocks));
        ComPtr<IMemAllocator> allocator;
        CreateMemoryAllocator(&allocator);
        ALLOCATOR_PROPERTIES wanted{8, 16, 1, 0}, actual{};
        allocator->SetProperties(&wanted, &actual);
        allocator->Commit();
        HRESULT hr = S_OK;
        {
            // The first TRUE selects auto mode, in which the second, asking for a thread, is
            // ignored. So with a pin that does not block, no thread is expected despite it.
            COutputQueue queue(&sink->pin, &hr, TRUE, TRUE, 1, FALSE, 0);
            ASSERT_EQ(S_OK, hr);
            EXPECT_EQ(blocks ? TRUE : FALSE, queue.IsQueued());
            // Manual reset, so it stays set until checked. Only the queue's thread pops samples,
            // so direct delivery leaves it unset.
            CAMEvent popped(TRUE);
            queue.SetPopEvent(&popped);
            for (int i = 0; i < 5; ++i) {
                IMediaSample* sample = nullptr;
                ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
                LONGLONG start = i, end = i + 1;
                sample->SetMediaTime(&start, &end);
                queue.Receive(sample);  // the queue takes the reference
            }
            queue.EOS();
            // Waits up to 200 * 5 ms, one second, for five samples and the end. With direct
            // delivery they are there already.
            for (int wait = 0; wait < 200 && sink->pin.Events().size() < 6; ++wait)
                fw::Clock::SleepMs(5);
            EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, -1}), sink->pin.Events());
            EXPECT_EQ(blocks, bool(popped.IsSet()));
            for (auto id : sink->pin.threads)
                EXPECT_EQ(blocks, id != std::this_thread::get_id());
        }
        // The queue was destroyed with the block above, so it can no longer hold a sample when the
        // free buffers are counted.
        LONG free = 0;
        ComPtr<IMemAllocatorCallbackTemp> counted = allocator.As<IMemAllocatorCallbackTemp>();
        counted->GetFreeCount(&free);
        EXPECT_EQ(8, free) << "every sample went back";
        allocator->Decommit();
    }
}

TEST(OutputQueue, FlushDropsWhatIsQueued) {
    ComPtr<Sink> sink(new Sink(true));
    ComPtr<IMemAllocator> allocator;
    CreateMemoryAllocator(&allocator);
    ALLOCATOR_PROPERTIES wanted{4, 16, 1, 0}, actual{};
    allocator->SetProperties(&wanted, &actual);
    allocator->Commit();
    HRESULT hr = S_OK;
    // Auto mode is off here and a thread is asked for outright, so the pin's answer does not
    // matter.
    COutputQueue queue(&sink->pin, &hr, FALSE, TRUE, 1, FALSE, 0);
    queue.BeginFlush();
    IMediaSample* sample = nullptr;
    allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    // The queue takes the reference even when it refuses the sample, so the test does not release
    // it.
    EXPECT_EQ(S_FALSE, queue.Receive(sample)) << "nothing is taken while flushing";
    queue.EndFlush();
    EXPECT_TRUE(queue.IsIdle());
    allocator->Decommit();
}

}  // namespace
