#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/system/sync.h"

namespace fw {

enum class ThreadPriority { kIdle, kLowest, kBelowNormal, kNormal, kAboveNormal, kHighest, kTimeCritical };

// A named worker thread with an exit code and a stop event. Waiting for a Thread waits for it to end.
// A thread is never killed: Join with a time-out logs when the time runs out and leaves the thread
// running and joinable, and the destructor asks it to stop and waits for it, logging while it waits.
class Thread : public Waitable {
public:
    // The body gets its thread; it should watch StopEvent (or StopRequested) and return its exit code.
    using Body = std::function<DWORD(Thread& self)>;

    Thread() = default;
    ~Thread() override;

    // Starts the body on a new thread named `name` (the system keeps its first 15 bytes). False when
    // the thread is already running or cannot be made.
    bool Start(std::string name, Body body);

    // Sets the stop event; the body decides when to return.
    void RequestStop();
    bool StopRequested() const { return _stop.IsSet(); }
    // A manual-reset event, set by RequestStop; wait for it together with the body's own events.
    Event& StopEvent() { return _stop; }

    // True when the thread has ended (or never started) within `timeout_ms`; then it is joined. On a
    // time-out the thread's name and the time are logged.
    bool Join(DWORD timeout_ms = INFINITE);

    // STILL_ACTIVE while running; the body's result afterwards.
    DWORD GetExitCode() const;
    bool IsRunning() const;
    const std::string& Name() const { return _name; }
    uint64_t Id() const;

    // A hint to the scheduler; lowering always works, raising only where the system allows it.
    bool SetPriority(ThreadPriority priority);

protected:
    bool TryTakeLocked() override;

private:
    struct State;
    std::string _name;
    std::shared_ptr<State> _state;
    Event _stop{Event::Reset::kManual};
};

// Names the calling thread (for a thread this layer did not start).
void SetCurrentThreadName(const std::string& name);

}  // namespace fw
