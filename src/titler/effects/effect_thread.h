#pragma once

// The effect thread: one worker for every sequence, through which moving effects run their long
// work (advancing a roll field by field, timing a reveal) off the titler's thread. One task is
// outstanding at a time; the worker waits between tasks until it is resumed, runs the task, tells
// how it ended and waits again. The record exists while any sequence document exists.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/system/sync.h"
#include "platform/system/thread.h"

namespace fw::titler {

// Work for the effect thread: its owner keeps it alive until the thread is done with it.
class EFFECT_TASK {
public:
    virtual ~EFFECT_TASK() = default;
    virtual void Run() = 0;
};

// A task that runs a function (an effect's work routine).
class FUNCTION_TASK : public EFFECT_TASK {
public:
    explicit FUNCTION_TASK(std::function<void()> work) : _work(std::move(work)) {}
    void Run() override { _work(); }

private:
    std::function<void()> _work;
};

class EFFECT_THREAD {
public:
    // How the last task ended.
    enum : int { kStatusOk = 0, kStatusFailed = 1, kStatusCrashed = 2, kStatusBusy = 3 };

    EFFECT_THREAD();
    // Asks a running task to end, ends the worker and joins it.
    ~EFFECT_THREAD();
    EFFECT_THREAD(const EFFECT_THREAD&) = delete;
    EFFECT_THREAD& operator=(const EFFECT_THREAD&) = delete;

    // Takes the task unless an earlier one has not finished: then status 3 and "Effect thread
    // would not terminate", and false. The task runs once the worker is resumed.
    bool Submit(EFFECT_TASK* task);
    void ResumeWorker();
    // Whether the last task has finished within `milliseconds`.
    bool WaitDone(DWORD milliseconds);
    bool HasNoTask() const;
    // Asks the running task to end (a task checks EndRequested); a task not yet run is not run.
    void RequestEnd();
    bool EndRequested() const { return _end_requested.load(); }
    // Ends `task` when it is the outstanding one: asks it to end, resumes the worker and waits
    // for it. False when it did not end within `milliseconds` (the task must then stay alive).
    bool Abandon(const EFFECT_TASK* task, DWORD milliseconds);
    int Status() const;
    std::string Message() const;

    // The record shared by the sequence documents; none while there is no sequence document.
    static EFFECT_THREAD* Shared();
    // A sequence document counts itself in and out; the first makes the record, the last ends it.
    static void AddSequence();
    static void RemoveSequence();

private:
    DWORD Loop(Thread& self);
    bool Outstanding(const EFFECT_TASK* task) const;

    mutable std::mutex _lock;
    EFFECT_TASK* _task = nullptr;
    int _status = kStatusOk;
    std::string _message;
    std::atomic<bool> _end_requested{false};
    std::atomic<bool> _quit{false};
    Event _resume{Event::Reset::kAuto};
    Event _done{Event::Reset::kManual, true};
    Thread _thread;
};

// Submits a new task running `work` to the effect thread and keeps it in `slot`; without a
// thread, or when the thread refuses it, `slot` stays empty (the thread's status tells why).
void SubmitWork(EFFECT_THREAD* thread, std::unique_ptr<EFFECT_TASK>& slot, std::function<void()> work);
// Ends and frees the task in `slot`; a task the thread would not end is kept alive, not freed.
void EndWork(EFFECT_THREAD* thread, std::unique_ptr<EFFECT_TASK>& slot);

}  // namespace fw::titler
