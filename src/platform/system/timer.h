#pragma once

#include <memory>

#include "platform/system/sync.h"

namespace fw {

// A timer that becomes signalled when its time on the program's clock has come, and again every
// period after that. Manual reset stays signalled until Set or Cancel; auto reset releases one waiter
// each time it falls due.
class WaitableTimer : public Waitable {
public:
    explicit WaitableTimer(Event::Reset reset = Event::Reset::kAuto);
    ~WaitableTimer() override;

    // Falls due `due_ms` from now, then every `period_ms` when it is not 0. Replaces an earlier Set.
    void Set(DWORD due_ms, DWORD period_ms = 0);
    void Cancel();
    bool Wait(DWORD timeout_ms = INFINITE) { return WaitFor(*this, timeout_ms) == WAIT_OBJECT_0; }

protected:
    bool TryTakeLocked() override;

private:
    struct Schedule;
    std::shared_ptr<Schedule> _schedule;
    const bool _manual;
    bool _signalled = false;
    uint64_t _due = 0;  // clock milliseconds; 0 when not set
    uint64_t _period = 0;
};

}  // namespace fw
