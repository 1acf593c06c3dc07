/*
 * Runs Execute round after round on a thread of its own. Start returns once OnStart has marked the
 * thread running; the loop then waits on _wake until Resume signals it. Stop clears _running, sets
 * the events and joins. Start and Stop exclude each other through _lock.
 */
#include "filters/mpeg/kal_thread.h"

#include <new>

#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw::mpeg {

CKALThread::~CKALThread() { Stop(); }

HRESULT CKALThread::Start(size_t) {
    CAutoLock lock(&_lock);
    if (_thread.joinable())
        return kThreadNotCreated;
    _running = false;
    _ended = false;
    // Stop leaves _wake signalled; without this reset a restarted loop would run rounds before
    // Resume.
    _wake.Reset();
    try {
        _thread = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        return kThreadNotCreated;
    }
    while (!_running) {
        if (_ended) {
            _thread.join();
            return kThreadEndedEarly;
        }
        ::Sleep(1);
    }
    return S_OK;
}

HRESULT CKALThread::Resume(int priority) {
    if (!_thread.joinable())
        return kThreadNotStarted;
    _priority = priority;
    _wake.Set();
    return S_OK;
}

HRESULT CKALThread::Suspend() {
    if (!_thread.joinable())
        return kThreadNotStarted;
    _wake.Reset();
    _priority = THREAD_PRIORITY_NORMAL;
    return S_OK;
}

HRESULT CKALThread::Stop() {
    CAutoLock lock(&_lock);
    if (!_thread.joinable())
        return kThreadNotStarted;
    _running = false;
    // The loop may be waiting on either event, so both are set, and only after _running is
    // cleared.
    if (_extra)
        _extra->Set();
    _priority = THREAD_PRIORITY_HIGHEST;
    _wake.Set();
    const auto asked = fw::graph::ClockNow();
    _thread.join();
    // A round that outlasts the stop is waited for, never left running on freed memory.
    if (fw::graph::ClockNow() - asked > 2000 * 10000LL)
        TracePrintf("CKALThread::Stop - the thread took over 2 s to end\n");
    return S_OK;
}

void CKALThread::Loop() {
    // OnExit is skipped here, so ThreadEnd only follows a ThreadBegin that succeeded.
    if (FAILED(OnStart())) {
        _ended = true;
        return;
    }
    while (_running) {
        if (_extra)
            _extra->Wait(_extra_timeout);
        _wake.Wait(INFINITE);
        // Left signalled, so that rounds follow one another until Suspend resets it.
        _wake.Set();
        if (!_running)
            break;
        const LONG delay = Execute();
        // An owner's event sets the pace by itself. Without one, a result of 5 sleeps 15 ms and -1
        // goes straight on.
        if (delay != -1 && !_extra)
            ::Sleep(DWORD(delay) + _extra_delay_ms);
    }
    OnExit();
    _ended = true;
}

HRESULT CKALExecutorThread::OnStart() {
    const HRESULT hr = _executor->ThreadBegin();
    if (FAILED(hr))
        return hr;
    MarkRunning();
    return S_OK;
}

HRESULT CreateKALExecutorThread(IKALThreadExecutor* executor, CKALExecutorThread** thread) {
    if (!executor)
        return kThreadNoExecutor;
    if (!thread)
        return kThreadNoResultPlace;
    *thread = new (std::nothrow) CKALExecutorThread(executor);
    return *thread ? S_OK : kThreadNotCreated;
}

}  // namespace fw::mpeg
