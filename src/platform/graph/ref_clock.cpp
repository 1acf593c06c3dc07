/*
 * Hands out a time that never runs backwards and signals events or semaphores when that time
 * reaches their due value. AdviseTime and AdvisePeriodic file an entry under a cookie and wake one
 * thread, which reads the private time, fires what is due and sleeps again. The entries, the last
 * time handed out and the quit flag are shared under _mutex, while GetPrivateTime is called
 * outside it, so an override may take locks of its own.
 */
#include "platform/graph/ref_clock.h"

#include <chrono>

CBaseReferenceClock::CBaseReferenceClock(const char* name, IUnknown* outer, HRESULT*)
    : CUnknown(name, outer) {
    // The program's clock and not GetPrivateTime, since the derived part is not built yet. GetTime
    // returns at least this value, even when a derived clock counts from a lower one.
    _last_time = fw::graph::ClockNow();
}

CBaseReferenceClock::~CBaseReferenceClock() {
    Shutdown();
}

void CBaseReferenceClock::Shutdown() {
    {
        std::lock_guard lock(_mutex);
        _quit = true;
    }
    _wake.notify_all();
    // A derived destructor and the base destructor both come here; after the first join the thread
    // is no longer joinable.
    if (_thread.joinable())
        _thread.join();
}

void CBaseReferenceClock::StartThreadLocked() {
    // Started with the first advise, once the derived clock is fully built.
    if (!_thread.joinable() && !_quit)
        _thread = std::thread([this] { AdviseLoop(); });
}

HRESULT CBaseReferenceClock::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IReferenceClock::kIid)
        return GetInterface(static_cast<IReferenceClock*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

REFERENCE_TIME CBaseReferenceClock::GetPrivateTime() {
    return fw::graph::ClockNow();
}

HRESULT CBaseReferenceClock::GetTime(REFERENCE_TIME* time) {
    if (!time)
        return E_POINTER;
    const REFERENCE_TIME now = GetPrivateTime();
    std::lock_guard lock(_mutex);
    // If 100 was handed out and the private time now reads 90, the answer is 100 again.
    if (now > _last_time)
        _last_time = now;
    *time = _last_time;
    return S_OK;
}

HRESULT CBaseReferenceClock::AdviseTime(REFERENCE_TIME base_time, REFERENCE_TIME stream_time, HEVENT event,
                                        DWORD_PTR* cookie) {
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!event)
        return E_INVALIDARG;
    const REFERENCE_TIME due = base_time + stream_time;
    // A due time in the past is accepted as long as it is positive; the thread fires it on its
    // next pass.
    if (due <= 0 || stream_time == MAX_TIME)
        return E_INVALIDARG;
    {
        std::lock_guard lock(_mutex);
        *cookie = _next_cookie++;
        _advises[*cookie] = Advise{due, 0, event, 0};
        StartThreadLocked();
    }
    _wake.notify_all();
    return S_OK;
}

HRESULT CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE semaphore,
                                            DWORD_PTR* cookie) {
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (start <= 0 || period <= 0 || start == MAX_TIME || !semaphore)
        return E_INVALIDARG;
    {
        std::lock_guard lock(_mutex);
        *cookie = _next_cookie++;
        _advises[*cookie] = Advise{start, period, 0, semaphore};
        StartThreadLocked();
    }
    _wake.notify_all();
    return S_OK;
}

HRESULT CBaseReferenceClock::Unadvise(DWORD_PTR cookie) {
    std::lock_guard lock(_mutex);
    // S_FALSE also for a one-shot advise that has fired, because Fire erases it.
    return _advises.erase(cookie) ? S_OK : S_FALSE;
}

void CBaseReferenceClock::TriggerThread() {
    _wake.notify_all();
}

// The caller holds _mutex.
void CBaseReferenceClock::Fire(REFERENCE_TIME now) {
    for (auto it = _advises.begin(); it != _advises.end();) {
        Advise& advise = it->second;
        if (advise.due > now) {
            ++it;
            continue;
        }
        if (advise.period == 0) {
            CAMEvent::FromHandle(advise.event)->Set();
            it = _advises.erase(it);
        } else {
            // One release per pass. With due 100, period 30 and now 175, the next due time is 100
            // + (75 / 30 + 1) * 30 = 190.
            CAMSemaphore::FromHandle(advise.semaphore)->Release(1);
            // Periods that passed while nobody looked are not made up for.
            advise.due += ((now - advise.due) / advise.period + 1) * advise.period;
            ++it;
        }
    }
}

void CBaseReferenceClock::AdviseLoop() {
    std::unique_lock lock(_mutex);
    while (!_quit) {
        lock.unlock();
        const REFERENCE_TIME now = GetPrivateTime();
        lock.lock();
        Fire(now);
        REFERENCE_TIME next = MAX_TIME;
        for (const auto& [cookie, advise] : _advises)
            next = std::min(next, advise.due);
        // A clock of its own may run slower or faster than the program's: look again at least every 10 ms.
        REFERENCE_TIME wait =
            next == MAX_TIME ? 100 * MILLISECONDS : std::min<REFERENCE_TIME>(next - now, 10 * MILLISECONDS);
        if (wait < 0)
            wait = 0;
        // REFERENCE_TIME counts 100 ns units, so a tenth of it is microseconds.
        _wake.wait_for(lock, std::chrono::microseconds(wait / 10));
    }
}

HRESULT CSystemClock::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<CSystemClock>(outer, iid, object);
}
