/*
 * Keeps one adjustable clock, from which ticks, sleeps and deadlines are worked out. All of its
 * state sits in a single ClockState behind one mutex, and reading it goes through ClockMsLocked.
 * SetSpeed and StepOnThisThread first store the current reading as the new base, then change the
 * mode, so ticks never jump.
 */
#include "platform/system/clock.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace fw {
namespace {

using Steady = std::chrono::steady_clock;

// Clock time = base + (real now - anchor) x speed. A change of speed moves the anchor so that the
// ticks stay continuous. While a thread steps the clock, clock time is the base alone, and only that
// thread's sleeps move it.
struct ClockState {
    std::mutex lock;
    Steady::time_point anchor = Steady::now();
    double base_ms = 0;
    double speed = 1.0;
    bool stepped = false;
    std::thread::id stepper;
};

// Built on first use, so the clock also works during static initialisation, and its ticks start
// near zero at that moment.
ClockState& State() {
    static ClockState state;
    return state;
}

double ClockMsLocked(ClockState& state, Steady::time_point now) {
    if (state.stepped) {
        return state.base_ms;
    }
    const std::chrono::duration<double, std::milli> real = now - state.anchor;
    // With base 500, speed 2 and 50 real milliseconds since the anchor, this gives 600.
    return state.base_ms + real.count() * state.speed;
}

}  // namespace

uint64_t Clock::TickMs64() {
    auto& state = State();
    std::lock_guard guard(state.lock);
    return static_cast<uint64_t>(ClockMsLocked(state, Steady::now()));
}

void Clock::SleepMs(uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    {
        // The guard must be gone before RealDeadline runs, as that takes the same non-recursive
        // mutex through Speed.
        auto& state = State();
        std::lock_guard guard(state.lock);
        if (state.stepped && state.stepper == std::this_thread::get_id()) {
            state.base_ms += ms;
            return;
        }
    }
    std::this_thread::sleep_until(RealDeadline(ms));
}

void Clock::SetSpeed(double factor) {
    // Written this way round, the test turns away NaN as well as zero and negative factors.
    if (!(factor > 0)) {
        return;
    }
    auto& state = State();
    std::lock_guard guard(state.lock);
    const auto now = Steady::now();
    state.base_ms = ClockMsLocked(state, now);
    state.anchor = now;
    state.speed = factor;
}

void Clock::StepOnThisThread(bool on) {
    auto& state = State();
    std::lock_guard guard(state.lock);
    const auto now = Steady::now();
    state.base_ms = ClockMsLocked(state, now);
    state.anchor = now;
    // The base was read under the old mode. When stepping ends at 140, the fresh anchor makes the
    // clock run on from 140, without the real time spent stepping.
    state.stepped = on;
    state.stepper = on ? std::this_thread::get_id() : std::thread::id();
}

double Clock::Speed() {
    auto& state = State();
    std::lock_guard guard(state.lock);
    return state.speed;
}

Steady::time_point Clock::RealDeadline(uint32_t ms) {
    const double speed = Speed();
    // At speed 4, 200 clock milliseconds are 50 real ones. A later change of speed does not move a
    // deadline already given out.
    const std::chrono::duration<double, std::milli> real(ms / speed);
    return Steady::now() + std::chrono::duration_cast<Steady::duration>(real);
}

}  // namespace fw

DWORD timeGetTime() {
    return fw::Clock::TickMs();
}
DWORD GetTickCount() {
    return fw::Clock::TickMs();
}
void Sleep(DWORD ms) {
    fw::Clock::SleepMs(ms);
}
