#pragma once

// The module's worker thread: one thread per object, woken by its event (and, when given, by the
// owner's event before each round), that calls Execute over and over while it is active. The
// multiplexer and its output pin run on the executor variant, which forwards the three hooks to an
// IKALThreadExecutor.

#include <atomic>
#include <thread>

#include "common/interfaces/mpeg_push.h"
#include "platform/graph/sync.h"

namespace fw::mpeg {

// Result codes of the thread family.
inline constexpr HRESULT kThreadNotCreated = MakeHResult(0xA2008001);
inline constexpr HRESULT kThreadNoResultPlace = MakeHResult(0xA2008005);
inline constexpr HRESULT kThreadNoExecutor = MakeHResult(0xA2008007);
inline constexpr HRESULT kThreadNotStarted = MakeHResult(0xA2008009);
inline constexpr HRESULT kThreadEndedEarly = MakeHResult(0x22008006);

// Priorities are hints on this system: they are recorded, not applied.
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;

class CKALThread {
public:
    CKALThread() = default;
    // Stops and joins the thread.
    virtual ~CKALThread();
    CKALThread(const CKALThread&) = delete;
    CKALThread& operator=(const CKALThread&) = delete;

    // Runs the standard loop on a new thread and waits until OnStart has marked it running;
    // kThreadEndedEarly when the thread ended first. The stack size is a hint.
    HRESULT Start(size_t stack_size = 0);
    // Lets the loop run rounds.
    HRESULT Resume(int priority);
    // Holds the loop before its next round.
    HRESULT Suspend();
    // Ends the loop and joins the thread, however long the current round takes.
    HRESULT Stop();

    // An event the loop also waits for before each round (not owned; may be null).
    void SetExtraHandle(CAMEvent* handle, DWORD timeout_ms = INFINITE) {
        _extra = handle;
        _extra_timeout = timeout_ms;
    }
    bool IsRunning() const { return _running.load(); }
    int Priority() const { return _priority.load(); }

protected:
    virtual HRESULT OnStart() {
        _running = true;
        return S_OK;
    }
    virtual HRESULT OnExit() { return S_OK; }
    // A delay in milliseconds before the next round, or -1 for none.
    virtual LONG Execute() = 0;

    void MarkRunning() { _running = true; }

private:
    void Loop();

    CCritSec _lock;
    std::thread _thread;
    std::atomic<bool> _running{false};
    std::atomic<bool> _ended{false};
    std::atomic<int> _priority{THREAD_PRIORITY_NORMAL};
    CAMEvent _wake{FALSE};
    CAMEvent* _extra = nullptr;
    DWORD _extra_timeout = INFINITE;
    DWORD _extra_delay_ms = 10;
};

class CKALExecutorThread final : public CKALThread {
public:
    explicit CKALExecutorThread(IKALThreadExecutor* executor) : _executor(executor) {}
    // The thread must end before the executor that it calls goes away.
    ~CKALExecutorThread() override { Stop(); }

protected:
    HRESULT OnStart() override;
    HRESULT OnExit() override { return _executor->ThreadEnd(); }
    LONG Execute() override { return _executor->RunStep(); }

private:
    IKALThreadExecutor* _executor;  // not owned
};

// kThreadNoExecutor for a null executor, kThreadNoResultPlace for a null `thread`; the thread is
// made but not started.
HRESULT CreateKALExecutorThread(IKALThreadExecutor* executor, CKALExecutorThread** thread);

}  // namespace fw::mpeg
