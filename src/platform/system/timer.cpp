#include "platform/system/timer.h"

#include <condition_variable>
#include <thread>

#include "platform/system/clock.h"

namespace fw {

// One thread for each armed timer sleeps on the clock until the next due time. It is told to stop
// through `stop` and joined by the timer, so it never outlives it.
struct WaitableTimer::Schedule {
    std::thread worker;
    std::condition_variable changed;
    bool stop = false;
    uint64_t generation = 0;
};

WaitableTimer::WaitableTimer(Event::Reset reset)
    : _schedule(std::make_shared<Schedule>()), _manual(reset == Event::Reset::kManual) {}

WaitableTimer::~WaitableTimer() {
    {
        std::lock_guard lock(StateLock());
        _schedule->stop = true;
        _schedule->changed.notify_all();
    }
    if (_schedule->worker.joinable()) {
        _schedule->worker.join();
    }
}

void WaitableTimer::Set(DWORD due_ms, DWORD period_ms) {
    std::unique_lock lock(StateLock());
    _signalled = false;
    _due = Clock::TickMs64() + due_ms;
    _period = period_ms;
    ++_schedule->generation;
    _schedule->changed.notify_all();
    if (_schedule->worker.joinable()) {
        return;
    }
    _schedule->worker = std::thread([this] {
        std::unique_lock guard(StateLock());
        while (!_schedule->stop) {
            if (_due == 0) {
                _schedule->changed.wait(guard);
                continue;
            }
            const uint64_t now = Clock::TickMs64();
            if (now < _due) {
                const auto wait_ms = static_cast<uint32_t>(std::min<uint64_t>(_due - now, 60'000));
                _schedule->changed.wait_until(guard, Clock::RealDeadline(wait_ms));
                continue;
            }
            _signalled = true;
            WakeLocked();
            if (_period == 0) {
                _due = 0;
            } else {
                _due += _period;
                if (_due <= now) {
                    // Missed periods are not made up one by one.
                    _due = now + _period;
                }
            }
        }
    });
}

void WaitableTimer::Cancel() {
    std::lock_guard lock(StateLock());
    _due = 0;
    _signalled = false;
    _schedule->changed.notify_all();
}

bool WaitableTimer::TryTakeLocked() {
    if (!_signalled) {
        return false;
    }
    if (!_manual) {
        _signalled = false;
    }
    return true;
}

}  // namespace fw
