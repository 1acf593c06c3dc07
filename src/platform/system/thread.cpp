/*
 * Runs a body on a std::thread and turns its end into something other threads can wait for. Start
 * publishes a fresh State marked as running, the new thread fills in its id, runs the body, then
 * stores the exit code and wakes the waiters under the shared state lock. Join waits for that mark
 * before it joins the std::thread. The lambda holds its own reference to the State but also uses
 * the Thread object, which is why the destructor waits for the body.
 */
#include "platform/system/thread.h"

#include <pthread.h>
#include <sys/resource.h>

#include <thread>

#include "platform/system/clock.h"
#include "platform/system/system_log.h"

namespace fw {

// What the running thread and the Thread object share. The thread itself is joined only by the
// object, so nothing outlives what it uses.
struct Thread::State {
    std::thread thread;
    uint64_t id = 0;  // guarded by the state lock
    bool running = false;
    DWORD exit_code = STILL_ACTIVE;
};

namespace {

constexpr DWORD kDestructorLogIntervalMs = 5000;

void NameThread(pthread_t thread, const std::string& name) {
    // The kernel keeps 15 bytes; a letter of UTF-8 that does not fit whole is dropped whole.
    std::string short_name = name.substr(0, 15);
    if (name.size() > 15) {
        // Steps back over continuation bytes to the last lead byte and checks that its whole
        // letter fits. With 14 ASCII letters and a two-byte letter, the cut leaves the lead byte
        // at index 14; 14 + 2 exceeds 15, so the name shrinks to 14 bytes.
        size_t lead = short_name.size();
        while (lead > 0 && (static_cast<unsigned char>(short_name[lead - 1]) & 0xC0) == 0x80) {
            --lead;
        }
        if (lead > 0) {
            const auto first = static_cast<unsigned char>(short_name[lead - 1]);
            const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (lead - 1 + length > short_name.size()) {
                short_name.resize(lead - 1);
            }
        }
    }
    pthread_setname_np(thread, short_name.c_str());
}

}  // namespace

Thread::~Thread() {
    if (!_state) {
        return;
    }
    RequestStop();
    while (!Join(kDestructorLogIntervalMs)) {
        // Join has logged; the body still uses this object, so it cannot go yet.
    }
}

bool Thread::Start(std::string name, Body body) {
    if (IsRunning()) {
        return false;
    }
    // An ended thread that nobody joined is still joinable, and destroying a joinable std::thread
    // terminates the program.
    if (_state && _state->thread.joinable()) {
        _state->thread.join();
    }
    _name = std::move(name);
    // The event is manual-reset, so a stop request from the previous run would otherwise end the
    // new body at once.
    _stop.ResetEvent();
    auto state = std::make_shared<State>();
    {
        std::lock_guard lock(StateLock());
        // Set before the thread exists, so a Join right after Start waits instead of taking the
        // thread for ended.
        state->running = true;
    }
    _state = state;
    try {
        state->thread = std::thread([this, state, body = std::move(body)] {
            {
                std::lock_guard lock(StateLock());
                state->id = CurrentThreadId();
            }
            NameThread(pthread_self(), _name);
            DWORD code = 0;
            try {
                code = body(*this);
            } catch (const std::exception& e) {
                SystemLog("Thread " + _name + " ended by an exception: " + e.what());
                code = static_cast<DWORD>(-1);
            }
            // Code, mark and wake-up share one locked section, so whoever sees the thread ended
            // also reads its final exit code.
            std::lock_guard lock(StateLock());
            state->exit_code = code;
            state->running = false;
            WakeLocked();
        });
    } catch (const std::system_error& e) {
        SystemLog("Thread " + _name + " cannot start: " + e.what());
        std::lock_guard lock(StateLock());
        state->running = false;
        state->exit_code = static_cast<DWORD>(-1);
        return false;
    }
    return true;
}

void Thread::RequestStop() {
    _stop.Set();
}

bool Thread::Join(DWORD timeout_ms) {
    if (!_state) {
        return true;
    }
    const uint32_t started = Clock::TickMs();
    if (WaitFor(*this, timeout_ms) != WAIT_OBJECT_0) {
        SystemLog("Thread " + _name + " did not end within " + std::to_string(Clock::TickMs() - started) +
                  " ms");
        return false;
    }
    // The wait ends slightly before the thread function has returned; this join covers the rest. A
    // repeated Join finds nothing joinable and just answers true.
    if (_state->thread.joinable()) {
        _state->thread.join();
    }
    return true;
}

DWORD Thread::GetExitCode() const {
    if (!_state) {
        return 0;
    }
    std::lock_guard lock(StateLock());
    return _state->exit_code;
}

bool Thread::IsRunning() const {
    if (!_state) {
        return false;
    }
    std::lock_guard lock(StateLock());
    return _state->running;
}

uint64_t Thread::Id() const {
    if (!_state) {
        return 0;
    }
    std::lock_guard lock(StateLock());
    return _state->id;
}

bool Thread::TryTakeLocked() {
    // An ended thread stays signalled.
    return !_state || !_state->running;
}

bool Thread::SetPriority(ThreadPriority priority) {
    static constexpr int kNice[] = {19, 10, 5, 0, -5, -10, -15};
    const uint64_t id = Id();
    if (id == 0) {
        return false;
    }
    // Linux keeps the nice value per thread, so a thread id works here. The enum's order indexes
    // the table: kIdle gives 19, kNormal 0.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(id), kNice[static_cast<int>(priority)]) == 0;
}

void SetCurrentThreadName(const std::string& name) {
    NameThread(pthread_self(), name);
}

}  // namespace fw
