#pragma once

#include <memory>

#include "platform/graph/interfaces.h"

namespace fw {

class Outputter;

// The thread that waits on a play-out graph's events for a device outputter. At the end of the
// stream it pauses the outputter and tells the player that the movie is over; a close that found
// the outputter busy in that pause is finished by the thread instead (see LeaveCloseToThread).
//
// The outputter owns it and calls it from the movie playee's thread. What the thread reads stays
// alive with the thread, so that one which outlived its time-out never reads a destroyed
// outputter; the thread is never killed.
class OutputEventThread {
public:
    // Thread states.
    static constexpr int kNone = 0, kRunning = 1, kStopping = 2;

    // `owner_name` names the outputter in the traces.
    explicit OutputEventThread(const char* owner_name) : _owner_name(owner_name) {}
    ~OutputEventThread() { Release(); }
    OutputEventThread(const OutputEventThread&) = delete;
    OutputEventThread& operator=(const OutputEventThread&) = delete;

    // Tells the player that the movie has played to its end.
    using EndNotice = void (*)();

    // Starts a thread on the graph's event handle for `owner`; a thread of an earlier graph is let
    // go first.
    void Start(Outputter* owner, IMediaEvent* media_event, OAEVENT event_handle, EndNotice notice);
    // Asks the thread to end and waits for it, 10 s at most (traced when it does not end). Called on
    // the thread itself, while it finishes a close, it only asks.
    void Stop();
    // Makes the thread leave the outputter alone, waiting while it handles an event; a thread that
    // has not ended then ends on its own.
    void Release();
    // Waits while the thread handles an event, so that a close left to it is over.
    void WaitWhileHandling();
    // For a close that finds the outputter's lock taken: when the thread holds it while it pauses
    // the outputter at the end of the movie (perhaps held up in the graph), the thread is left to
    // close the outputter once the pause returns, and handles no further event. True then; false
    // when the caller must close it itself. Never true on the thread itself.
    bool LeaveCloseToThread();
    // Whether a close was left to the thread and is not over yet.
    bool IsClosePending() const;
    int GetState() const;
    // The failure that aborted the graph since the thread started (EC_ERRORABORT), S_OK while none did.
    HRESULT Aborted() const;

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);

    const char* _owner_name;
    std::shared_ptr<Shared> _shared;
};

}  // namespace fw
