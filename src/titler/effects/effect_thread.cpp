/*
 * Runs submitted tasks on a worker thread and records how each ended, with helpers that tie a
 * task's life to its owner's slot. A caller goes through SubmitWork and ResumeWorker, then polls
 * HasNoTask or blocks in WaitDone; EndWork belongs before the destruction of anything the work
 * uses. _lock guards the task pointer, status and message, while the atomics and events signal
 * between the threads without it.
 */
#include "titler/effects/effect_thread.h"

#include <memory>

#include "platform/object/trace.h"
#include "titler/klang/kerror.h"

namespace fw::titler {

namespace {

std::mutex g_shared_lock;
std::unique_ptr<EFFECT_THREAD> g_shared;
int g_sequences = 0;

constexpr std::size_t kMessageLimit = 255;

}  // namespace

// The worker starts with the first task: a record that only renders on demand never needs it.
EFFECT_THREAD::EFFECT_THREAD() = default;

// Both flags go up before the event, so a worker that wakes sees _quit and leaves Loop; a running
// task has to notice EndRequested, or the join waits until it finishes by itself.
EFFECT_THREAD::~EFFECT_THREAD() {
    _end_requested = true;
    _quit = true;
    _resume.Set();
    _thread.Join();
}

DWORD EFFECT_THREAD::Loop(Thread&) {
    while (!_quit.load()) {
        _resume.Wait();
        if (_quit.load())
            break;
        EFFECT_TASK* task;
        {
            std::lock_guard<std::mutex> hold(_lock);
            task = _task;
        }
        // A resume with nothing submitted, such as one more poll after the task has ended, just
        // goes back to waiting.
        if (!task)
            continue;
        int status = kStatusOk;
        std::string message;
        // A task asked to end before it started skips Run but still passes through the steps
        // below, so waiters are released and the status is 0.
        if (!_end_requested.load()) {
            try {
                task->Run();
            } catch (const FOLIO_EXCEPTION& error) {
                status = kStatusFailed;
                message = error.Message().substr(0, kMessageLimit);
            } catch (const std::exception& error) {
                status = kStatusCrashed;
                message = error.what();
            } catch (...) {
                status = kStatusCrashed;
                message = "Unknown failure in the effect thread";
            }
        }
        {
            // Run was called without _lock, so Status and Message can answer while a task works.
            std::lock_guard<std::mutex> hold(_lock);
            _status = status;
            _message = std::move(message);
            _task = nullptr;
        }
        _done.Set();
    }
    return 0;
}

bool EFFECT_THREAD::Submit(EFFECT_TASK* task) {
    std::lock_guard<std::mutex> hold(_lock);
    if (_task && !_done.IsSet()) {
        _status = kStatusBusy;
        _message = "Effect thread would not terminate";
        return false;
    }
    if (!_thread.IsRunning() && !_thread.Start("effect thread", [this](Thread& self) { return Loop(self); })) {
        _status = kStatusCrashed;
        _message = "The effect thread could not be started";
        return false;
    }
    _done.ResetEvent();
    // An end request left over from Abandon would make Loop skip the new task.
    _end_requested = false;
    _status = kStatusOk;
    _message.clear();
    _task = task;
    return true;
}

void EFFECT_THREAD::ResumeWorker() { _resume.Set(); }

bool EFFECT_THREAD::WaitDone(DWORD milliseconds) { return _done.Wait(milliseconds); }

bool EFFECT_THREAD::HasNoTask() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _task == nullptr;
}

void EFFECT_THREAD::RequestEnd() { _end_requested = true; }

bool EFFECT_THREAD::Outstanding(const EFFECT_TASK* task) const {
    std::lock_guard<std::mutex> hold(_lock);
    return task && _task == task;
}

bool EFFECT_THREAD::Abandon(const EFFECT_TASK* task, DWORD milliseconds) {
    if (!Outstanding(task))
        return true;
    RequestEnd();
    // A task that was submitted but not yet resumed leaves the worker asleep; without this wake
    // the wait would run to its limit.
    ResumeWorker();
    if (WaitDone(milliseconds))
        return true;
    TracePrintf("The effect thread did not end its task within %u ms\n", unsigned(milliseconds));
    return false;
}

int EFFECT_THREAD::Status() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _status;
}

std::string EFFECT_THREAD::Message() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _message;
}

void SubmitWork(EFFECT_THREAD* thread, std::unique_ptr<EFFECT_TASK>& slot, std::function<void()> work) {
    EndWork(thread, slot);
    if (!thread)
        return;
    auto task = std::make_unique<FUNCTION_TASK>(std::move(work));
    if (thread->Submit(task.get()))
        slot = std::move(task);
}

void EndWork(EFFECT_THREAD* thread, std::unique_ptr<EFFECT_TASK>& slot) {
    if (!slot)
        return;
    constexpr DWORD kEndWait = 5000;
    if (thread && !thread->Abandon(slot.get(), kEndWait)) {
        // Still running on the worker: freeing it would pull the work from under the thread.
        (void)slot.release();
        return;
    }
    slot.reset();
}

EFFECT_THREAD* EFFECT_THREAD::Shared() {
    std::lock_guard<std::mutex> hold(g_shared_lock);
    return g_shared.get();
}

void EFFECT_THREAD::AddSequence() {
    std::lock_guard<std::mutex> hold(g_shared_lock);
    if (g_sequences++ == 0)
        g_shared = std::make_unique<EFFECT_THREAD>();
}

void EFFECT_THREAD::RemoveSequence() {
    // The last record is destroyed after the lock is released: its destructor joins the worker,
    // and Shared would otherwise block for that long.
    std::unique_ptr<EFFECT_THREAD> last;
    {
        std::lock_guard<std::mutex> hold(g_shared_lock);
        if (g_sequences > 0 && --g_sequences == 0)
            last = std::move(g_shared);
    }
}

}  // namespace fw::titler
