#pragma once

#include <atomic>

#include "platform/graph/ref_clock.h"
#include "platform/graph/sync.h"

namespace fw::test {

// A reference clock that stands still until the test moves it, so that what a graph does at a
// time no longer depends on how fast the machine runs. Its time starts at Origin(), which is what
// filters are run with; Set gives the time since then.
class ManualClock : public CBaseReferenceClock {
public:
    ManualClock()
        : CBaseReferenceClock("manual clock", nullptr, nullptr), _origin(fw::graph::ClockNow() + 10000000) {}
    ~ManualClock() override { Shutdown(); }
    REFERENCE_TIME GetPrivateTime() override { return _origin + _now.load(); }
    REFERENCE_TIME Origin() const { return _origin; }
    void Set(REFERENCE_TIME now) {
        _now = now;
        TriggerThread();
    }

private:
    REFERENCE_TIME _origin;
    std::atomic<REFERENCE_TIME> _now{0};
};

}  // namespace fw::test
