#pragma once

// Reference clocks: the time of the program's clock, advises on a thread of their own. A clock that runs
// on something else (the sound renderer's count of played samples) derives and supplies GetPrivateTime.

#include <map>
#include <thread>

#include "platform/graph/base_filter.h"

class CBaseReferenceClock : public CUnknown, public IReferenceClock {
public:
    CBaseReferenceClock(const char* name, IUnknown* outer, HRESULT* hr);
    ~CBaseReferenceClock() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Never runs backwards.
    HRESULT GetTime(REFERENCE_TIME* time) override;
    HRESULT AdviseTime(REFERENCE_TIME base_time, REFERENCE_TIME stream_time, HEVENT event,
                       DWORD_PTR* cookie) override;
    HRESULT AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE semaphore,
                           DWORD_PTR* cookie) override;
    HRESULT Unadvise(DWORD_PTR cookie) override;

    // The clock's own time; the default is the program's clock.
    virtual REFERENCE_TIME GetPrivateTime();
    // Wakes the advise thread after the private time moved (derived clocks call it as they advance).
    void TriggerThread();

protected:
    // Ends the advise thread. The thread calls the virtual GetPrivateTime, so every derived clock calls
    // it first thing in its destructor, before the base destructor changes what that call reaches.
    void Shutdown();

private:
    void StartThreadLocked();
    struct Advise {
        REFERENCE_TIME due;
        REFERENCE_TIME period;  // 0: once
        HEVENT event;
        HSEMAPHORE semaphore;
    };
    void AdviseLoop();
    void Fire(REFERENCE_TIME now);

    std::mutex _mutex;
    std::condition_variable _wake;
    std::map<DWORD_PTR, Advise> _advises;
    DWORD_PTR _next_cookie = 1;
    REFERENCE_TIME _last_time = 0;
    bool _quit = false;
    std::thread _thread;
};

// The graph's default clock.
class CSystemClock : public CBaseReferenceClock {
public:
    CSystemClock(const char* name, IUnknown* outer, HRESULT* hr) : CBaseReferenceClock(name, outer, hr) {}
    CSystemClock(IUnknown* outer, HRESULT* hr) : CSystemClock("system clock", outer, hr) {}
    ~CSystemClock() override { Shutdown(); }
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object);
};
