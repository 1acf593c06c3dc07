/*
 * Exercises the waitable objects, threads, clock and timers of the platform layer against real
 * threads, forked child processes and the Linux kernel's own view. Many tests follow one pattern:
 * block some threads or a child on an object, signal it, then check who got through and what state
 * the object is left in. Results come back through atomics, joined threads or exit codes. Clock
 * speed, clock stepping and the system log sink are changed by some tests, and each of those puts
 * its change back before it ends. Several checks rest on real delays, so the time-outs are chosen
 * in relation to each other.
 */
#include "platform/system/sync.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/system_log.h"
#include "platform/system/thread.h"
#include "platform/system/timer.h"

namespace {

using namespace std::chrono_literals;

// Starts `count` threads that each wait for `object` and count their releases.
struct Waiters {
    // Returns only once all the threads have started and had time to block, so a test can signal
    // straight after construction. The object must outlive the threads, and Join must run before
    // this struct is destroyed, because destroying a joinable std::thread terminates the program.
    Waiters(fw::Waitable& object, int count, DWORD timeout_ms) {
        for (int i = 0; i < count; ++i) {
            // The time-out is captured by value because the parameter is gone once the constructor
            // returns, while the threads still run.
            threads.emplace_back([&, timeout_ms] {
                ++started;
                if (fw::WaitFor(object, timeout_ms) == WAIT_OBJECT_0)
                    ++released;
            });
        }
        // Each thread counts itself just before it waits, so this loop proves only that it is
        // about to block; the sleep below covers that last gap.
        while (started < count)
            std::this_thread::yield();
        std::this_thread::sleep_for(50ms);  // let them block
    }
    void Join() {
        for (auto& t : threads)
            t.join();
    }
    std::vector<std::thread> threads;
    std::atomic<int> started{0}, released{0};
};

TEST(Event, ManualResetReleasesEveryoneAndStaysSet) {
    // Manual reset means a successful wait does not consume the signal, so one Set frees all three
    // threads and the later Wait(0) still succeeds until ResetEvent.
    fw::Event event(fw::Event::Reset::kManual);
    Waiters waiters(event, 3, 5000);
    event.Set();
    waiters.Join();
    EXPECT_EQ(waiters.released, 3);
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.Wait(0));
    event.ResetEvent();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, AutoResetReleasesOneAtATime) {
    fw::Event event(fw::Event::Reset::kAuto);
    // The 300 ms time-out must outlast the 50 ms settling time and the 100 ms sleep below. At
    // about 150 ms the two losing threads are still blocked, so a count of 1 shows that Set freed
    // one thread and not that the others gave up.
    Waiters waiters(event, 3, 300);
    event.Set();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(waiters.released, 1);
    // The released thread consumed the signal, so the event is already off again.
    EXPECT_FALSE(event.IsSet());
    waiters.Join();  // the other two time out
    EXPECT_EQ(waiters.released, 1);
}

TEST(Event, PulseReleasesOnlyThoseWaitingAndLeavesItOff) {
    for (const auto reset : {fw::Event::Reset::kManual, fw::Event::Reset::kAuto}) {
        const bool manual = reset == fw::Event::Reset::kManual;
        SCOPED_TRACE(manual ? "manual" : "auto");
        fw::Event event(reset);
        // The waiters must already be blocked when the pulse comes, since it leaves no signal
        // behind for a late one. In the auto case two threads run into the 300 ms time-out, which
        // is what lets Join return.
        Waiters waiters(event, 3, 300);
        event.Pulse();
        waiters.Join();
        EXPECT_EQ(waiters.released, manual ? 3 : 1);
        EXPECT_FALSE(event.Wait(0));  // nobody waiting later sees the pulse
    }
}

TEST(Wait, ForAnyTakesTheFirstSignalledOnly) {
    fw::Event first(fw::Event::Reset::kAuto), second(fw::Event::Reset::kAuto);
    // With neither event set the wait runs its full 20 ms and takes nothing.
    EXPECT_EQ(fw::WaitForAny({&first, &second}, 20), WAIT_TIMEOUT);
    second.Set();
    // The result is WAIT_OBJECT_0 plus the position in the list, so the second entry gives 1.
    EXPECT_EQ(fw::WaitForAny({&first, &second}, 0), WAIT_OBJECT_0 + 1);
    first.Set();
    second.Set();
    // Both are set, and the lower position wins. The second event keeps its signal, as an
    // auto-reset event would lose it if the wait had touched it.
    EXPECT_EQ(fw::WaitForAny({&first, &second}, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(second.IsSet());  // only one object is taken
    // An empty list is an error and not a time-out, even with a zero wait.
    EXPECT_EQ(fw::WaitForAny(std::span<fw::Waitable* const>{}, 0), WAIT_FAILED);

    // A later signal wakes a blocked wait with the right index.
    std::thread setter([&] {
        std::this_thread::sleep_for(30ms);
        first.Set();
    });
    // This event is never set, so the wait can end only through the entry at position 1.
    fw::Event third;
    EXPECT_EQ(fw::WaitForAny({&third, &first}, 5000), WAIT_OBJECT_0 + 1);
    setter.join();
}

TEST(Wait, ManyWaitersTakeEveryReleaseExactlyOnce) {
    constexpr int kReleases = 2000;
    // The maximum equals the number of releases, so Release cannot be refused even if no consumer
    // has run yet.
    fw::Semaphore items(0, kReleases);
    // Manual reset lets one Set end all four consumers.
    fw::Event done(fw::Event::Reset::kManual);
    std::atomic<int> taken{0};
    std::vector<std::thread> consumers;
    for (int i = 0; i < 4; ++i) {
        consumers.emplace_back([&] {
            // Items stand first in the list, so they win while any are left; a consumer sees
            // position 1 and leaves its loop only when it finds no item to take.
            while (fw::WaitForAny({&items, &done}, 10000) == WAIT_OBJECT_0)
                ++taken;
        });
    }
    for (int i = 0; i < kReleases; ++i) {
        ASSERT_TRUE(items.Release());
        // Yielding now and then mixes the releases with the waits, so consumers meet both an empty
        // and a filled semaphore.
        if (i % 64 == 0)
            std::this_thread::yield();
    }
    // Gives the consumers a bounded time to drain the semaphore, so a lost release ends in a
    // failed count and not in a hang.
    for (int waited_ms = 0; taken < kReleases && waited_ms < 10000; ++waited_ms)
        std::this_thread::sleep_for(1ms);
    done.Set();
    for (auto& t : consumers)
        t.join();
    EXPECT_EQ(taken, kReleases);
    EXPECT_FALSE(items.Wait(0));  // none left over, none taken twice
}

TEST(Semaphore, CountsToItsMaximumAndIgnoresAnExtraRelease) {
    // The arguments are the starting count and the maximum: empty at first, and full after one
    // release.
    fw::Semaphore semaphore(0, 1);
    EXPECT_FALSE(semaphore.Wait(0));
    EXPECT_TRUE(semaphore.Release());
    LONG previous = -1;
    // The refused release still reports the count it found, here 1, and leaves it unchanged, so
    // exactly one of the two waits below succeeds.
    EXPECT_FALSE(semaphore.Release(1, &previous));  // harmless beyond the maximum
    EXPECT_EQ(previous, 1);
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(0));
    fw::Semaphore three(3, 3);
    EXPECT_TRUE(three.Wait(0) && three.Wait(0) && three.Wait(0));
    EXPECT_FALSE(three.Wait(10));
}

TEST(Mutex, IsOwnedRecursivelyAndRefusesAStrangersRelease) {
    fw::Mutex mutex;
    // The same thread locks twice, so the mutex is free only after two releases; a third finds no
    // owner and is refused.
    ASSERT_TRUE(mutex.Lock(0));
    ASSERT_TRUE(mutex.Lock(0));
    // A second thread is needed here, because a further Lock on the owning thread would simply
    // succeed.
    std::thread other([&] {
        EXPECT_FALSE(mutex.Release());  // not the owner
        EXPECT_FALSE(mutex.Lock(50));   // a timed wait that runs out
    });
    other.join();
    EXPECT_TRUE(mutex.Release());
    EXPECT_TRUE(mutex.Release());
    EXPECT_FALSE(mutex.Release());
    std::thread taker([&] {
        EXPECT_TRUE(mutex.Lock(1000));
        EXPECT_TRUE(mutex.Release());
    });
    taker.join();
}

TEST(CriticalSection, SingleLockIsRecursiveAndScoped) {
    CCriticalSection section;
    {
        // Both locks are taken by this thread and given up at the end of the block. The later
        // thread gets the section only if each destructor undid its own lock.
        CSingleLock outer(&section, TRUE);
        CSingleLock inner(&section, TRUE);
        EXPECT_TRUE(outer.IsLocked() && inner.IsLocked());
        std::thread other([&] { EXPECT_FALSE(section.Lock(20)); });
        other.join();
    }
    std::thread later([&] {
        EXPECT_TRUE(section.Lock(1000));
        section.Unlock();
    });
    later.join();
}

TEST(NamedMutex, IsSharedBetweenProcesses) {
    // The second argument takes ownership at creation, so the child meets a mutex that both exists
    // and is held.
    fw::NamedMutex first("Framewell 8 MUTEX", true);
    ASSERT_TRUE(first.IsValid());
    EXPECT_FALSE(first.AlreadyExisted());
    const pid_t child = fork();
    if (child == 0) {
        fw::NamedMutex second("Framewell 8 MUTEX");
        const bool existed = second.AlreadyExisted();
        const bool refused = !second.Lock(50);
        // A failed expectation in the child would not reach the parent, so the outcome travels as
        // the exit code. _exit also keeps the child from running the rest of the test program.
        _exit(existed && refused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // With the parent's hold given up, a new process must be able to take the same name.
    EXPECT_TRUE(first.Release());
    const pid_t taker = fork();
    if (taker == 0) {
        fw::NamedMutex second("Framewell 8 MUTEX");
        _exit(second.Lock(1000) ? 0 : 1);
    }
    waitpid(taker, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Thread, ReportsItsExitCodeAndStopsWhenAsked) {
    fw::Thread worker;
    // The body blocks until RequestStop sets the stop event, which keeps the thread running
    // through all the checks before it.
    ASSERT_TRUE(worker.Start("encoder worker", [](fw::Thread& self) -> DWORD {
        self.StopEvent().Wait();
        return 42;
    }));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_EQ(worker.GetExitCode(), STILL_ACTIVE);
    // A running thread refuses a second start, and its first body goes on to deliver 42.
    EXPECT_FALSE(worker.Start("twice", [](fw::Thread&) -> DWORD { return 0; }));
    EXPECT_EQ(fw::WaitFor(worker, 20), WAIT_TIMEOUT);
    // Lowering is always allowed, and the system sees it on that thread alone.
    const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(fw::CurrentThreadId()));
    ASSERT_TRUE(worker.SetPriority(fw::ThreadPriority::kIdle));
    // On Linux getpriority accepts a thread id, and 19 is the weakest nice value.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(worker.Id())), 19);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(fw::CurrentThreadId())), own);
    worker.RequestStop();
    EXPECT_EQ(fw::WaitFor(worker, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(worker.Join(0));
    EXPECT_EQ(worker.GetExitCode(), 42u);
    EXPECT_EQ(fw::WaitFor(worker, 0), WAIT_OBJECT_0);  // stays signalled
}

TEST(Thread, CarriesItsNameCutWhereTheSystemCuts) {
    // Linux keeps at most 15 bytes of a thread name. The system sees the cut form, while Name()
    // returns the full one.
    for (const auto& [name, seen] :
         {std::pair<std::string, std::string>{"thumbnails", "thumbnails"},
          {"Vorschaubildgröße", "Vorschaubildgr"},  // the 15th byte would split a letter
          {"Vorschaubildgöße", "Vorschaubildgö"},   // a letter that ends at 15 stays
          {"waveform-worker-1", "waveform-worker"}}) {
        fw::Thread worker;
        std::string comm;
        worker.Start(name, [&comm](fw::Thread&) -> DWORD {
            std::ifstream in("/proc/thread-self/comm");
            std::getline(in, comm);
            return 0;
        });
        // The join also makes it safe to read comm, which the worker writes.
        ASSERT_TRUE(worker.Join(5000));
        EXPECT_EQ(comm, seen);
        EXPECT_EQ(worker.Name(), name);
    }
}

TEST(Thread, AJoinThatTimesOutIsLoggedAndLeavesTheThreadRunning) {
    std::vector<std::string> lines;
    std::mutex lines_lock;
    // The sink may be called from another thread, so the lock guards the list.
    fw::SetSystemLogSink([&](std::string_view line) {
        std::lock_guard guard(lines_lock);
        lines.emplace_back(line);
    });
    fw::Event release(fw::Event::Reset::kManual);
    std::atomic<bool> finished{false};
    {
        // Declared after the event and the flag its body uses, so it is destroyed before them.
        fw::Thread stubborn;
        stubborn.Start("stubborn", [&](fw::Thread&) -> DWORD {
            release.Wait();  // ignores the stop event
            finished = true;
            return 0;
        });
        EXPECT_FALSE(stubborn.Join(30));
        EXPECT_TRUE(stubborn.IsRunning());
        release.Set();
    }  // the destructor waits for it
    EXPECT_TRUE(finished);
    // The sink refers to local variables and must be removed before they go out of scope.
    fw::SetSystemLogSink(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("stubborn"), std::string::npos);
}

// Changes the clock's speed for one test and puts it back.
struct FastClock {
    explicit FastClock(double factor) { fw::Clock::SetSpeed(factor); }
    ~FastClock() { fw::Clock::SetSpeed(1.0); }
};

TEST(Clock, ATestCanMakeTimeRunFaster) {
    const uint64_t before = fw::Clock::TickMs64();
    {
        FastClock fast(100.0);
        const auto real_start = std::chrono::steady_clock::now();
        // At a factor of 100, 2000 clock milliseconds take 20 real ones.
        Sleep(2000);  // 20 ms of real time
        fw::Event never;
        EXPECT_FALSE(never.Wait(1000));  // 10 ms
        // Three seconds of clock passed in far less real time, however late the waits woke.
        EXPECT_LT(std::chrono::steady_clock::now() - real_start, 2500ms);
        EXPECT_GE(fw::Clock::TickMs64() - before, 3000u);
    }
    // Ticks never go back when the speed changes.
    const uint64_t after = fw::Clock::TickMs64();
    EXPECT_GE(after, before + 3000);
    EXPECT_GE(timeGetTime(), static_cast<DWORD>(after));
}

// Steps the clock on the calling thread for one test and stops.
struct SteppedClock {
    SteppedClock() { fw::Clock::StepOnThisThread(true); }
    ~SteppedClock() { fw::Clock::StepOnThisThread(false); }
};

TEST(Clock, AThreadThatStepsTheClockMovesItByItsOwnSleepsAlone) {
    uint64_t start = 0;
    {
        SteppedClock stepped;
        start = fw::Clock::TickMs64();
        const auto real_start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(fw::Clock::TickMs64(), start) << "real time does not move it";
        // Stepping adds the whole minute to this thread's clock at once, so the test needs no real
        // wait.
        Sleep(60000);
        EXPECT_EQ(fw::Clock::TickMs64(), start + 60000);
        EXPECT_LT(std::chrono::steady_clock::now() - real_start, 30s) << "the sleep did not wait";
        // Another thread's sleep waits as before and leaves the clock where it is.
        std::thread other([] { Sleep(20); });
        other.join();
        EXPECT_EQ(GetTickCount(), static_cast<DWORD>(start + 60000));
    }
    const uint64_t after = fw::Clock::TickMs64();
    EXPECT_GE(after, start + 60000);
    Sleep(20);
    EXPECT_GT(fw::Clock::TickMs64(), after) << "real time moves it again";
}

TEST(WaitableTimer, FallsDueOnceOrPeriodically) {
    FastClock fast(10.0);
    // The waits' time-outs only guard against a timer that never fires.
    fw::WaitableTimer once(fw::Event::Reset::kAuto);
    const uint64_t set_at = fw::Clock::TickMs64();
    once.Set(200);
    EXPECT_TRUE(once.Wait(60000));
    EXPECT_GE(fw::Clock::TickMs64() - set_at, 200u);  // not before it is due
    // 400 clock milliseconds at factor 10 are 40 real ones, twice the timer's delay, so a second
    // firing would be caught.
    EXPECT_FALSE(once.Wait(400));                     // fired only once

    fw::WaitableTimer periodic(fw::Event::Reset::kAuto);
    const uint64_t start = fw::Clock::TickMs64();
    // First due after 100 ms and then every 100 ms, so the third firing comes at about 300; the
    // bound of 290 leaves a little room for rounding.
    periodic.Set(100, 100);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(periodic.Wait(60000));
    }
    EXPECT_GE(fw::Clock::TickMs64() - start, 290u);
    periodic.Cancel();
    EXPECT_FALSE(periodic.Wait(300));
}

}  // namespace
