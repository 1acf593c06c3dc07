// Allocators and the reference clock on their own.

#include <gtest/gtest.h>

#include <future>

#include "platform/graph/graph.h"

namespace {

// Gives a committed allocator of `buffers` buffers, 1000 bytes each and aligned to 32. It uses
// EXPECT because ASSERT needs a function returning void, so after a failure it still goes on.
ComPtr<IMemAllocator> Committed(LONG buffers) {
    ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(S_OK, CreateMemoryAllocator(&allocator));
    ALLOCATOR_PROPERTIES wanted{buffers, 1000, 32, 0}, actual{};
    EXPECT_EQ(S_OK, allocator->SetProperties(&wanted, &actual));
    EXPECT_EQ(S_OK, allocator->Commit());
    return allocator;
}

TEST(Allocator, GetBufferWaitsForAReturnedSampleAndDecommitWakesWaiters) {
    auto allocator = Committed(1);
    IMediaSample* first = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&first, nullptr, nullptr, 0));
    BYTE* data = nullptr;
    first->GetPointer(&data);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) % 32) << "buffers are aligned as asked";
    IMediaSample* none = nullptr;
    // The single buffer is out, so the no-wait flag turns what would be a block into an immediate
    // timeout.
    EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));

    auto waiter = std::async(std::launch::async, [&] {
        IMediaSample* second = nullptr;
        const HRESULT hr = allocator->GetBuffer(&second, nullptr, nullptr, 0);
        if (second)
            second->Release();
        return hr;
    });
    // Not finishing within 50 ms shows that the waiter is blocked; the buffer is still held here.
    EXPECT_EQ(std::future_status::timeout, waiter.wait_for(std::chrono::milliseconds(50)));
    EXPECT_EQ(2u, first->AddRef()) << "sample counts are true counts";
    EXPECT_EQ(1u, first->Release());
    // The last reference returns the buffer and lets the waiter through. The waiter releases it in
    // turn, so the GetBuffer after waiter.get() finds it free.
    first->Release();
    EXPECT_EQ(S_OK, waiter.get());

    ASSERT_EQ(S_OK, allocator->GetBuffer(&first, nullptr, nullptr, 0));
    auto blocked = std::async(std::launch::async, [&] {
        IMediaSample* second = nullptr;
        return allocator->GetBuffer(&second, nullptr, nullptr, 0);
    });
    EXPECT_EQ(std::future_status::timeout, blocked.wait_for(std::chrono::milliseconds(50)));
    EXPECT_EQ(S_OK, allocator->Decommit());
    EXPECT_EQ(VFW_E_NOT_COMMITTED, blocked.get());
    ALLOCATOR_PROPERTIES wanted{2, 2000, 1, 0}, actual{};
    // Decommit does not take back a buffer in use, so the properties stay locked until `first` is
    // released.
    EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, allocator->SetProperties(&wanted, &actual));
    first->Release();
    EXPECT_EQ(S_OK, allocator->SetProperties(&wanted, &actual));
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&first, nullptr, nullptr, 0));
}

TEST(Allocator, SamplesCarryTheirProperties) {
    auto allocator = Committed(1);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    REFERENCE_TIME start = 5, end = 10;
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &end));
    sample->SetTime(&start, nullptr);
    EXPECT_EQ(VFW_S_NO_STOP_TIME, sample->GetTime(&start, &end));
    // One byte over the 1000 that Committed asked for.
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(1001));
    CMediaType mt(&MEDIATYPE_Video);
    sample->SetMediaType(&mt);
    AM_MEDIA_TYPE* back = nullptr;
    ASSERT_EQ(S_OK, sample->GetMediaType(&back));
    EXPECT_EQ(MEDIATYPE_Video, back->majortype);
    // GetMediaType hands out a copy that the caller has to free.
    DeleteMediaType(back);
    sample->Release();
    // A sample comes back clean.
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_EQ(S_FALSE, sample->GetMediaType(&back));
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &end));
    sample->Release();
    allocator->Decommit();
}

TEST(ReferenceClock, AdvisesFireAtTheirTimeAndUnadviseCancels) {
    // The speed is shared by the whole process, which is why the test sets it back to 1.0 at its
    // end.
    fw::Clock::SetSpeed(10.0);
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(S_OK,
              CSystemClock::CreateInstance(nullptr, IReferenceClock::kIid, clock.ReleaseAndGetVoidAddress()));
    REFERENCE_TIME now = 0;
    clock->GetTime(&now);
    CAMEvent soon, later;
    DWORD_PTR a = 0, b = 0;
    ASSERT_EQ(S_OK, clock->AdviseTime(now, 200 * MILLISECONDS, soon.Handle(), &a));
    ASSERT_EQ(S_OK, clock->AdviseTime(now, 2000 * MILLISECONDS, later.Handle(), &b));
    // Cancelled before its time; the wait on `later` below runs past the 2000 ms to show that it
    // does not fire.
    EXPECT_EQ(S_OK, clock->Unadvise(b));
    EXPECT_TRUE(soon.Wait(2000));
    REFERENCE_TIME fired = 0;
    clock->GetTime(&fired);
    EXPECT_GE(fired, now + 200 * MILLISECONDS);
    EXPECT_FALSE(later.Wait(3000));
    // A semaphore counts ticks that come while nobody waits; an event would merge them.
    CAMSemaphore ticks;
    DWORD_PTR periodic = 0;
    ASSERT_EQ(S_OK,
              clock->AdvisePeriodic(fired + 10 * MILLISECONDS, 50 * MILLISECONDS, ticks.Handle(), &periodic));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ticks.Wait(2000));
    clock->Unadvise(periodic);
    EXPECT_EQ(E_INVALIDARG, clock->AdviseTime(0, 0, soon.Handle(), &a));
    fw::Clock::SetSpeed(1.0);
}

}  // namespace

namespace {

// Answers one command and ends, lingering a little as a source's worker does while it tears down.
class OneShotWorker : public CAMThread {
public:
    fw::Event replied{fw::Event::Reset::kManual};

protected:
    // Takes one request and never calls GetRequest again. The event is set after the reply, and
    // the 20 ms keep the thread alive so that the test's second command meets a worker that exists
    // but no longer listens.
    DWORD ThreadProc() override {
        GetRequest();
        Reply(S_OK);
        replied.Set();
        fw::graph::SleepMs(20);
        return 0;
    }
};

}  // namespace

TEST(WorkerThread, ACommandAfterTheWorkersLastAnswerFailsInsteadOfWaiting) {
    OneShotWorker worker;
    ASSERT_TRUE(worker.Create());
    // CallWorker blocks until the worker replies, so it runs on a thread of its own.
    auto exit = std::async(std::launch::async, [&] { return worker.CallWorker(1); });
    ASSERT_TRUE(worker.replied.Wait(5000));
    EXPECT_EQ(DWORD(S_OK), exit.get());
    // The worker has answered its last command but not yet ended: a stop sent now has nobody to take it.
    auto late = std::async(std::launch::async, [&] { return worker.CallWorker(2); });
    ASSERT_EQ(std::future_status::ready, late.wait_for(std::chrono::seconds(30))) << "the late command hung";
    EXPECT_EQ(DWORD(E_FAIL), late.get());
    worker.Close();
    EXPECT_FALSE(worker.ThreadExists());
    // With no thread at all the call fails too, instead of waiting.
    EXPECT_EQ(DWORD(E_FAIL), worker.CallWorker(3));
    // A new worker answers again.
    ASSERT_TRUE(worker.Create());
    // The failed state must not outlast Close and Create.
    EXPECT_EQ(DWORD(S_OK), worker.CallWorker(1));
    worker.Close();
}
