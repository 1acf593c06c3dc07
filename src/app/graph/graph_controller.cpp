/*
 * Runs, pauses, stops and seeks a DirectShow filter graph, and tells an owner window when playback
 * ends. Create builds the graph and starts a worker thread that waits for graph events; Cleanup
 * ends that thread and drops the graph. Both sides meet in a Shared block, where the running flag
 * says whether a run is still open. A run ends through the worker's EC_COMPLETE or abort event, or
 * through GetPosition when the position reaches the stop or stalls near it. Callers therefore have
 * to keep polling GetPosition for the second way to work.
 */
#include "app/graph/graph_controller.h"

#include <cstring>

#include "app/foundation/trace_log.h"
#include "app/foundation/window_kit.h"
#include "platform/object/module.h"
#include "platform/system/clock.h"
#include "platform/system/thread.h"

namespace fw {

// Controller and worker each hold this block through a shared_ptr, so it lives until the later of
// them lets go. The fields that both sides change while the worker runs are atomic; the event
// interface and handle are filled in before it starts.
struct GraphController::Shared {
    ComPtr<IMediaEvent> media_event;
    OAEVENT event_handle = 0;
    // Manual reset: once set it stays set, so the worker sees the stop at whichever wait it
    // reaches next.
    CAMEvent stop_event{TRUE};
    std::atomic<int32_t> thread_state{kThreadNone};
    std::atomic<HWND> owner{nullptr};
    std::atomic<int32_t> running{0};
    // The end watch notes a position close to the stop and the tick at which it was first seen
    // there, so that GetPosition can tell a stalled graph from a moving one.
    std::atomic<int32_t> end_watch{0};
    std::atomic<uint32_t> end_watch_time{0};
    std::atomic<int32_t> end_watch_position{0};
    std::atomic<HRESULT> last_error{S_OK};
    // Errors that came before the graph ran (a renderer writes while paused): the next run keeps
    // them, and one that stopped the streams ends that run at once.
    std::atomic<bool> error_held{false};
    // Set when an abort arrives with no run open; the next Play consumes it and Stop discards it.
    std::atomic<bool> abort_pending{false};
    std::thread thread;

    void Post(UINT message) {
        if (const HWND window = owner.load())
            PostWindowMessage(window, message, 0, 0);
    }
    // The worker's end of stream and a position read at the end may both see the end of one run: only
    // the one that ends the run tells the owner.
    void Complete() {
        // The exchange lets just one caller see the old value 1, so two threads arriving together
        // still post a single message.
        if (running.exchange(0) != 0)
            Post(kMsgPlaybackDone);
        end_watch = 0;
    }
    void HandleEvent(LONG code, LONG_PTR param1);
    void Run();
};

namespace {

struct EventTrace {
    LONG code;
    const char* text;
};
// These events change no state and leave only a trace line.
constexpr EventTrace kEventTraces[] = {
    {EC_USERABORT, "GetEvent: EC_USERABORT\n"},
    {EC_TIME, "GetEvent: EC_TIME\n"},
    {EC_REPAINT, "GetEvent: EC_REPAINT\n"},
    {EC_STREAM_ERROR_STOPPED, "GetEvent: EC_STREAM_ERROR_STOPPED\n"},
    {EC_ERROR_STILLPLAYING, "GetEvent: EC_STILLPLAYING\n"},
    {EC_SHUTTING_DOWN, "GetEvent: EC_SHUTTING_DOWN\n"},
    {EC_OPENING_FILE, "GetEvent: EC_OPENING_FILE\n"},
    {EC_BUFFERING_DATA, "GetEvent: EC_BUFFERING_DATA\n"},
    {EC_STATE_CHANGE, "GetEvent: EC_STATE_CHANGE\n"},
    {EC_GRAPH_CHANGED, "GetEvent: EC_GRAPH_CHANGED\n"},
};
// Dropped without even a trace line.
constexpr LONG kIgnoredEvents[] = {EC_PALETTE_CHANGED, EC_VIDEO_SIZE_CHANGED, EC_QUALITY_CHANGE, EC_CLOCK_CHANGED,
                                   EC_PAUSED};

constexpr DWORD kStateWaitMs = 1000;
constexpr DWORD kCleanupPollMs = 100;

}  // namespace

void GraphController::Shared::HandleEvent(LONG code, LONG_PTR param1) {
    if (code == EC_COMPLETE) {
        Complete();
        return;
    }
    if (code == EC_ERRORABORT) {
        // The graph stopped on an error: the owner learns of it as the end of playback and can
        // read the error.
        const HRESULT hr = static_cast<HRESULT>(param1);
        CheckHResult(FAILED(hr) ? hr : E_FAIL, "GetEvent: EC_ERRORABORT");
        // An abort must not read as success: if the event carries S_OK, E_FAIL is stored instead.
        last_error = FAILED(hr) ? hr : E_FAIL;
        // With a run open the owner is told at once. Otherwise there is nothing to end yet, so the
        // error and the abort are kept for the next Play.
        if (running.load()) {
            Complete();
        } else {
            error_held = true;
            abort_pending = true;
        }
        return;
    }
    if (code == EC_STREAM_ERROR_STILLPLAYING) {
        // A stream lacks part of its data and plays on: whoever reads the error learns of it.
        TracePrintf("GetEvent: EC_STREAM_ERROR_STILLPLAYING\n");
        last_error = FAILED(static_cast<HRESULT>(param1)) ? static_cast<HRESULT>(param1) : E_FAIL;
        if (!running.load())
            error_held = true;
        return;
    }
    if (code == EC_FULLSCREEN_LOST) {
        Post(kMsgFullScreenLost);
        return;
    }
    for (const LONG ignored : kIgnoredEvents)
        if (code == ignored)
            return;
    for (const EventTrace& entry : kEventTraces)
        if (entry.code == code) {
            TracePrintf("%s", entry.text);
            return;
        }
    TracePrintf("GetEvent: code %X\n", static_cast<unsigned>(code));
}

void GraphController::Shared::Run() {
    CoInitialize(nullptr);
    // The graph owns this event and signals it when events are queued; the worker only waits on it
    // next to its own stop event.
    CAMEvent* const graph_event = CAMEvent::FromHandle(reinterpret_cast<HEVENT>(event_handle));
    CAMEvent* const events[] = {&stop_event, graph_event};
    WaitForEvents(events, 2, INFINITE);
    // The state is tested after every wait, so a wake-up by the stop event leaves the loop before
    // another graph event is read.
    while (thread_state.load() == kThreadRunning && media_event) {
        LONG code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        const HRESULT hr = media_event->GetEvent(&code, &param1, &param2, 0);
        // With a zero timeout, E_ABORT only means that the queue is empty, so it is not reported
        // as an error.
        if (hr != E_ABORT && !CheckHResult(hr, "GetEvent")) {
            HandleEvent(code, param1);
            // The parameters may own memory, so they are freed after handling, whatever the event
            // was.
            CheckHResult(media_event->FreeEventParams(code, param1, param2), "FreeEventParams");
        }
        WaitForEvents(events, 2, INFINITE);
    }
    // Cleanup polls for this value, so it is set only once the worker is done with the event
    // interface.
    thread_state = kThreadNone;
    CoUninitialize();
}

GraphController::GraphController() : _shared(std::make_shared<Shared>()) {}

GraphController::~GraphController() {
    Cleanup();
}

bool GraphController::Create(CWnd* owner) {
    _owner = owner;
    _created = 1;
    if (_shared->thread_state.load() != kThreadNone)
        Cleanup();
    // Set again because Cleanup clears it.
    _created = 1;
    _shared = std::make_shared<Shared>();
    _shared->owner = WindowHandleOf(owner);

    _graph.CoCreateInstance(1);
    _graph.QueryInterface(IMediaEvent::kIid, _shared->media_event.ReleaseAndGetVoidAddress(), "IMediaEvent", 1);
    _graph.QueryInterface(IMediaControl::kIid, _media_control.ReleaseAndGetVoidAddress(), "IMediaControl", 1);
    _graph.QueryInterface(IMediaSeeking::kIid, _media_seeking.ReleaseAndGetVoidAddress(), "IMediaSeeking", 1);
    // Turns off the graph's own repaint handling, so EC_REPAINT reaches the worker, which only
    // traces it. RestoreRepaintHandling undoes this.
    _shared->media_event->CancelDefaultHandling(EC_REPAINT);
    CheckHResult(_shared->media_event->GetEventHandle(&_shared->event_handle), "_media_event->GetEventHandle", true);
    CAMEvent::FromHandle(reinterpret_cast<HEVENT>(_shared->event_handle))->Reset();

    // Reset before the worker starts, so that a stop asked for at once is never lost.
    _shared->stop_event.Reset();
    _shared->thread_state = kThreadRunning;
    // The thread captures the block and not the controller, so it can outlast the controller after
    // a timed-out Cleanup.
    std::shared_ptr<Shared> shared = _shared;
    _shared->thread = std::thread([shared] {
        SetCurrentThreadName("GraphController");
        shared->Run();
    });
    return true;
}

void GraphController::Cleanup() {
    GateHold hold(_gate);
    const std::shared_ptr<Shared> shared = _shared;
    if (shared->thread_state.load() == kThreadRunning) {
        // The state changes before the event is set; the other way round, the worker could wake,
        // still read kThreadRunning and go on.
        shared->thread_state = kThreadStopping;
        shared->stop_event.Set();
        const uint32_t start = Clock::TickMs();
        bool timed_out = false;
        while (shared->thread_state.load() != kThreadNone) {
            if (Clock::TickMs() - start > kStopTimeoutMs) {
                TracePrintf("GraphController::Cleanup: Thread shutdown timeout\n");
                timed_out = true;
                break;
            }
            Clock::SleepMs(kCleanupPollMs);
        }
        if (shared->thread.joinable()) {
            // A worker that has not ended keeps its own reference to what it uses.
            if (timed_out)
                shared->thread.detach();
            else
                shared->thread.join();
        }
    } else if (shared->thread.joinable()) {
        // A std::thread has to be joined even after its function has returned, since destroying a
        // joinable one terminates the program.
        shared->thread.join();
    }
    // From here on, a worker that was detached finds no window to post to.
    shared->owner = nullptr;
    _media_control.Reset();
    _media_seeking.Reset();
    // A worker that is still alive may be calling this interface, so it is released here only when
    // the thread has ended.
    if (shared->thread_state.load() == kThreadNone)
        shared->media_event.Reset();
    _graph.Clear();
    // A new block keeps the getters valid after Cleanup: not running, and S_OK as last error.
    _shared = std::make_shared<Shared>();
    _created = 0;
}

void GraphController::SetPositions(Timecode frames) {
    _duration = frames;
    _stop_position = frames;
}

bool GraphController::IsRunning() const {
    return _shared->running.load() != 0;
}

HRESULT GraphController::GetLastError() const {
    return _shared->last_error.load();
}

void GraphController::Completion() {
    // GetPosition calls this while it holds the gate itself, so the gate has to allow nested holds
    // by one thread.
    GateHold hold(_gate);
    _shared->Complete();
}

void GraphController::ResetEndWatch() {
    _shared->end_watch = 0;
    _shared->end_watch_time = 0;
    _shared->end_watch_position = 0;
}

Timecode GraphController::GetPosition() {
    GateHold hold(_gate);
    if (!_media_seeking)
        return _current_position;
    // GetFileGraphBytes leaves the interface counting in bytes, so the time format is set again
    // before each read.
    CheckHResult(_media_seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME),
                 "_media_seeking->SetTimeFormat TIME_FORMAT_MEDIA_TIME");
    LONGLONG now = 0;
    if (CheckHResult(_media_seeking->GetCurrentPosition(&now), "_media_seeking->GetCurrentPosition"))
        return 0;
    _current_position = Timecode::FromReferenceTime(now);

    Shared& shared = *_shared;
    // Without a clock the position does not end a run; that is left to the graph's events.
    const bool ends_here = shared.running.load() && !_no_clock;
    // Time counts only while the position stays on the noted frame. If it moves but is still near
    // the stop, the branch below notes the new frame and starts the time again.
    if (shared.end_watch.load() && shared.end_watch_position.load() == _current_position.GetValue()) {
        if (Clock::TickMs() - shared.end_watch_time.load() > kEndWatchTimeoutMs) {
            TracePrintf("Timeout: No EC_COMPLETE received\n");
            if (ends_here)
                Completion();
        }
    } else if (_current_position >= _stop_position - kEndWatchFrames) {
        shared.end_watch = 1;
        shared.end_watch_time = Clock::TickMs();
        shared.end_watch_position = _current_position.GetValue();
    }
    if (_current_position >= _stop_position) {
        // The flag is read afresh, because the timeout above may already have ended this run.
        if (shared.running.load() && !_no_clock)
            Completion();
        // The stop is exclusive: with a stop at frame 100, the highest position reported is 99.
        _current_position = _stop_position - 1;
    }
    return _current_position;
}

void GraphController::CachePosition(Timecode position) {
    GateHold hold(_gate);
    _current_position = position;
}

void GraphController::SetMediaPosition(Timecode start, Timecode stop) {
    GateHold hold(_gate);
    if (!_media_seeking)
        return;
    // With a duration of 300, a stop of -1 or 500 becomes 300.
    if (stop < 0 || stop > _duration)
        stop = _duration;
    _stop_position = stop;
    if (start < 0)
        start = 0;
    if (start > 0 && start >= stop)
        start = stop;
    _current_position = start;

    const int64_t frame = Timecode(1).ToReferenceTime();
    // A fiftieth of a frame moves both times inward, off the exact frame borders where rounding
    // could pick the neighbouring frame. At 25 frames per second a frame is 400000 units and the
    // guard 8000, so frames 10 to 20 become 4008000 to 7992000.
    const int64_t guard = frame / 50;
    LONGLONG start_time = start.ToReferenceTime() + (start != 0 ? guard : 0);
    LONGLONG stop_time = stop.ToReferenceTime() - guard;
    // After the clamp above, this holds only if the duration itself is negative; the graph's stop
    // is then left as it was.
    if (stop < 0)
        _media_seeking->SetPositions(&start_time, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    else
        _media_seeking->SetPositions(&start_time, AM_SEEKING_AbsolutePositioning, &stop_time,
                                     AM_SEEKING_AbsolutePositioning);
}

bool GraphController::Play() {
    GateHold hold(_gate);
    if (!_media_control)
        return false;
    TraceTimedEvent("+ Graph Controller Play", 2, 0.0f);
    // An error held from before the run stays readable; otherwise the run starts with a clean
    // S_OK.
    if (!_shared->error_held.exchange(false))
        _shared->last_error = S_OK;
    // Set before Run, because the end of a very short run may reach the worker before Run returns,
    // and Complete ignores it while the flag is 0.
    _shared->running = 1;
    const HRESULT run = _media_control->Run();
    const bool run_failed = CheckHResult(run, "_media_control->Run");
    if (run_failed) {
        Stop();
        _shared->running = 0;
    }
    // Settles an abort that came before the flag was set: the run ends here and the owner is told.
    if (_shared->abort_pending.exchange(false))
        _shared->Complete();
    OAFilterState state = State_Stopped;
    // A zero timeout does not wait, so a graph that is still on its way to running counts as
    // playing.
    const bool state_failed = CheckHResult(_media_control->GetState(0, &state), "_media_control->GetState");
    TraceTimedEvent("- Graph Controller Play", 2, 0.0f);
    // A graph that could not be run does not play, whatever its state says.
    return !run_failed && !state_failed;
}

bool GraphController::Pause() {
    GateHold hold(_gate);
    if (!_media_control)
        return false;
    TraceTimedEvent("+ Graph Controller Pause", 2, 0.0f);
    if (CheckHResult(_media_control->Pause(), "_media_control->Pause"))
        return false;
    // Waits for the pause to settle and then stores the position. This comes before the flag is
    // cleared, so a run that has reached its stop still gets its completion message.
    if (_shared->running.load()) {
        OAFilterState state = State_Stopped;
        if (FAILED(_media_control->GetState(kStateWaitMs, &state)))
            TracePrintf("GraphController::Pause: NOT PAUSED\n");
        GetPosition();
    }
    _shared->running = 0;
    ResetEndWatch();
    TraceTimedEvent("- Graph Controller Pause", 2, 0.0f);
    return true;
}

bool GraphController::Stop() {
    if (!_media_control)
        return false;
    // Pausing first stores the last position and closes the run before the streams stop.
    if (_shared->running.load())
        Pause();
    const bool failed = CheckHResult(_media_control->Stop(), "_media_control->Stop");
    OAFilterState state = State_Stopped;
    CheckHResult(_media_control->GetState(kStateWaitMs, &state), "_media_control->GetState");
    // A held error or abort belongs to the streams just stopped and must not end the next run;
    // last_error itself stays readable.
    _shared->error_held = false;
    _shared->abort_pending = false;
    return !failed;
}

HRESULT GraphController::GetState(LONG timeout_ms, OAFilterState* state) {
    if (!_media_control) {
        // With no graph the answer is a stopped state and success, and a null state pointer is
        // accepted.
        if (state)
            *state = State_Stopped;
        return S_OK;
    }
    return _media_control->GetState(timeout_ms, state);
}

void GraphController::SetRate(double) {
    _rate = 1.0;
}

void GraphController::SetMediaSeeking(IMediaSeeking* seeking) {
    // Replaces the interface taken from the graph, so position reads and seeks go here instead.
    // Create sets its own again, so this has to follow it.
    _media_seeking = seeking;
}

void GraphController::SetNoClock() {
    ComPtr<IMediaFilter> filter;
    // Without a sync source the graph runs as fast as its filters can deliver, not in real time.
    if (_graph.IsValid() && SUCCEEDED(_graph.RawQueryInterface(IMediaFilter::kIid, filter.ReleaseAndGetVoidAddress())))
        filter->SetSyncSource(nullptr);
    _no_clock = 1;
}

bool GraphController::RestoreRepaintHandling() {
    if (!_shared->media_event)
        return false;
    _shared->media_event->RestoreDefaultHandling(EC_REPAINT);
    return true;
}

int64_t GraphController::GetFileGraphBytes() {
    if (!_media_seeking)
        return 0;
    // Changes the format of the shared seeking interface. A result of 0 can mean no interface, a
    // failed call or a true position of 0.
    if (CheckHResult(_media_seeking->SetTimeFormat(&TIME_FORMAT_BYTE), "GetFileGraphBytes::SetTimeFormat BYTE"))
        return 0;
    LONGLONG bytes = 0;
    if (CheckHResult(_media_seeking->GetCurrentPosition(&bytes), "GetFileGraphBytes::GetCurrentPosition"))
        return 0;
    return bytes;
}

}  // namespace fw
