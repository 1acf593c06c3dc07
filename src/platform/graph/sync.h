#pragma once

// Locks, events and worker threads of the filter base classes, on the system layer's events and its
// one clock: every wait is in milliseconds of the program's clock, which a test may speed up.

#include <atomic>
#include <thread>

#include "platform/graph/types.h"
#include "platform/system/clock.h"
#include "platform/system/sync.h"

// A re-entrant lock: a filter that adds filters from inside a graph call takes the graph lock again.
class CCritSec {
public:
    CCritSec() = default;
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock() {
        _mutex.lock();
        _owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        ++_depth;
    }
    void Unlock() {
        if (--_depth == 0)
            _owner.store(std::thread::id(), std::memory_order_relaxed);
        _mutex.unlock();
    }
    bool IsHeldByThisThread() const {
        return _owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::recursive_mutex _mutex;
    std::atomic<std::thread::id> _owner{};
    int _depth = 0;
};

class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : _lock(lock) { _lock->Lock(); }
    ~CAutoLock() { _lock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* _lock;
};

inline BOOL CritCheckIn(const CCritSec* lock) {
    return lock->IsHeldByThisThread();
}

// An event with waits in milliseconds; an auto-reset event lets one waiter through per Set.
class CAMEvent : public fw::Event {
public:
    explicit CAMEvent(BOOL manual_reset = FALSE) : fw::Event(manual_reset ? Reset::kManual : Reset::kAuto) {}

    void Reset() { ResetEvent(); }
    // True when the event was set within `timeout_ms` (INFINITE: no limit).
    BOOL Wait(DWORD timeout_ms = INFINITE) { return fw::Event::Wait(timeout_ms) ? TRUE : FALSE; }
    BOOL Check() { return Wait(0); }

    // As a handle for the clock's advise calls and the graph's event handle.
    HEVENT Handle() { return reinterpret_cast<HEVENT>(this); }
    static CAMEvent* FromHandle(HEVENT handle) { return reinterpret_cast<CAMEvent*>(handle); }
};

// A counting semaphore for periodic clock advises.
class CAMSemaphore : public fw::Semaphore {
public:
    explicit CAMSemaphore(LONG initial = 0, LONG maximum = 0x7FFFFFFF) : fw::Semaphore(initial, maximum) {}
    HSEMAPHORE Handle() { return reinterpret_cast<HSEMAPHORE>(this); }
    static CAMSemaphore* FromHandle(HSEMAPHORE handle) { return reinterpret_cast<CAMSemaphore*>(handle); }
};

// Waits for the first of `count` events: WAIT_OBJECT_0 + its index, or WAIT_TIMEOUT.
DWORD WaitForEvents(CAMEvent* const* events, DWORD count, DWORD timeout_ms);

// The graph's event handle (IMediaEvent::GetEventHandle) is a CAMEvent handle.
inline BOOL WaitForGraphEvent(OAEVENT handle, DWORD timeout_ms) {
    return CAMEvent::FromHandle(static_cast<HEVENT>(handle))->Wait(timeout_ms);
}

namespace fw::graph {
// The program's clock in 100-ns units.
REFERENCE_TIME ClockNow();
void SleepMs(DWORD ms);
}  // namespace fw::graph

// A worker with a one-slot command channel: the creator calls CallWorker(command) and waits for the
// worker's Reply; the worker takes commands with GetRequest or CheckRequest.
class CAMThread {
public:
    CAMThread() = default;
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // False when the thread is already running.
    BOOL Create();
    // Sends `command` and waits for the worker's reply; the reply's value. E_FAIL when there is no
    // worker, or when it ends without answering (a caller that came just after an exit command).
    DWORD CallWorker(DWORD command);
    // Waits for the worker to end and forgets it.
    void Close();
    BOOL ThreadExists() const { return _thread.joinable(); }

    DWORD GetRequest();
    BOOL CheckRequest(DWORD* command);
    void Reply(DWORD value);
    CAMEvent& GetRequestHandle() { return _request_event; }
    DWORD GetRequestParam() const { return _param; }

    CCritSec m_AccessLock;  // held by callers of CallWorker, one command at a time
    CCritSec m_WorkerLock;  // held while the worker acts on a command

protected:
    virtual DWORD ThreadProc() = 0;

private:
    std::thread _thread;
    CAMEvent _request_event{TRUE};  // stays set until the worker replies
    CAMEvent _reply_event{FALSE};
    std::atomic<DWORD> _param{0};
    std::atomic<DWORD> _return_value{0};
    std::atomic<bool> _ended{false};  // ThreadProc has returned; no request will be answered
};
