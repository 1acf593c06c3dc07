#pragma once

#include <atomic>
#include <string>

#include "platform/system/sync.h"
#include "platform/system/thread.h"

namespace fw {

// Gives a window a background thread for slow picture work (thumbnails). The derived class does
// one small unit of work per RenderStep; the thread runs steps while they find work, parks when a
// step finds none, wakes on SetActive(true) and ends on StopThread, after at most the step it is in
// and one more. A derived class stops the thread before its own parts go, so that no step runs on
// a half-destroyed object.
//
// Every renderer of the process stands in one list, through which the main frame stops all threads
// at shutdown. The UI thread calls everything but RenderStep, which runs on the renderer's thread.
class BgdRenderer {
public:
    BgdRenderer();
    virtual ~BgdRenderer();
    BgdRenderer(const BgdRenderer&) = delete;
    BgdRenderer& operator=(const BgdRenderer&) = delete;

    // One unit of work; true when something was done (more may follow), false when none was left.
    virtual bool RenderStep() = 0;

    // Stops a running thread, then starts a new one, waiting for its first wake.
    bool Start(ThreadPriority priority, const std::string& thread_name);
    // Active: the thread works until a step finds nothing; cheap to call after every change that
    // may make work. Inactive: it stops after the current step; with `wait` this returns once it has
    // parked (at once when no thread runs).
    void SetActive(bool active, bool wait);
    // Asks the thread to end and waits for it; a thread still running after 10 s is reported in the
    // trace and still waited for.
    void StopThread();
    // Stops the thread of every renderer and empties the list (shutdown).
    static void StopAll();

    bool IsRunning() const { return !_ended.IsSet(); }
    bool IsIdle() const { return _idle.IsSet(); }
    bool IsAwake() const { return _run.IsSet(); }

protected:
    // Guards the run state; derived classes also guard the data their steps read with it.
    CriticalSection _lock;

private:
    DWORD ThreadProc();

    std::atomic<int> _paused{1};
    // A wake that came while a step ran: the step may have missed the new work, so the thread does
    // not park after it.
    bool _wake_pending = false;
    Event _run{Event::Reset::kManual, false};
    Event _ended{Event::Reset::kManual, true};
    Event _quit{Event::Reset::kManual, false};
    Event _idle{Event::Reset::kManual, false};
    Thread _thread;
};

// Held by the storyboard's, timeline's and library's render steps for their whole step, so that one
// of them renders at a time; the cache purge takes it to wait for the step in progress.
CriticalSection& GetBgdRendererLock();

}  // namespace fw
