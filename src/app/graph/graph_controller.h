#pragma once

// Owns one filter graph and runs it: creates the graph, keeps its control, event and seeking
// interfaces, starts, pauses and stops it, seeks and reads positions in timeline frames, notices the
// end of playback and runs the worker thread "GraphController" that drains the graph's events.
//
// Positions given and returned are frame counts (Timecode) on the movie's timeline; the graph is
// driven in 100-ns media time. Every operation is called on the owner's thread (the UI thread for the
// preview); the worker only posts messages to the owner window, never sends them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "app/foundation/timecode.h"
#include "common/graph/egraph.h"
#include "platform/graph/errors.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/sync.h"

class CWnd;

namespace fw {

// Posted to the owner window, without parameters.
inline constexpr UINT kMsgPlaybackDone = 3028;
inline constexpr UINT kMsgFullScreenLost = 3079;

// A manual-reset event that is created signalled and never reset: taking it never blocks, so nested
// takes on one thread are harmless. Callers bracket their graph work with it.
class Gate {
public:
    Gate() { _event.Set(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    // Always true at once: the event is never reset.
    bool Take() const { return _event.Wait(0) != FALSE; }

private:
    mutable CAMEvent _event{TRUE};
};

// Takes a gate for the life of the object.
class GateHold {
public:
    explicit GateHold(const Gate& gate) { gate.Take(); }
};

class GraphController {
public:
    GraphController();
    GraphController(const GraphController&) = delete;
    GraphController& operator=(const GraphController&) = delete;
    virtual ~GraphController();

    // Makes the graph, takes its interfaces and starts the worker. Failures throw ComException (a
    // pointer; the catcher deletes it). Always true otherwise.
    bool Create(CWnd* owner);
    // Stops the worker, lets the interfaces go and empties the graph; Create may follow again.
    void Cleanup();
    // The graph the caller builds into before playing.
    EGraphBuilder& GetGraph() { return _graph; }

    // Sets both the duration and the stop position.
    void SetPositions(Timecode frames);
    Timecode GetDuration() const { return _duration; }
    Timecode GetStopPosition() const { return _stop_position; }
    // The position last read, without asking the graph.
    Timecode GetCachedPosition() const { return _current_position; }
    // Where a graph that is built again starts: the position of the list it is given, not of the last.
    void CachePosition(Timecode position);
    // Asks the graph; a position at or past the stop position ends playback (posts 3028 once) and
    // reads as stop - 1. A graph stuck within 30 frames of the stop for 7.5 s is ended the same way.
    Timecode GetPosition();
    // Seeks: a stop below 0 or past the duration becomes the duration; the start is kept within it.
    void SetMediaPosition(Timecode start, Timecode stop);

    // False when the graph could not be run (the graph is then stopped again).
    bool Play();
    bool Pause();
    bool Stop();
    // The graph's IMediaControl::GetState result; `state` is 0 (stopped) without a graph.
    HRESULT GetState(LONG timeout_ms, OAFilterState* state);
    bool IsRunning() const;
    // The graph always plays at normal speed: the rate stays 1.0 whatever is asked.
    void SetRate(double rate);
    double GetRate() const { return _rate; }

    // Replaces the interface that positions are read and set through (a render graph's writer).
    void SetMediaSeeking(IMediaSeeking* seeking);
    // Removes the graph's reference clock so that it runs as fast as it can.
    void SetNoClock();
    // Gives the graph back its own handling of repaint events; false without a graph.
    bool RestoreRepaintHandling();
    // The byte position of a file graph, 0 when it has none.
    virtual int64_t GetFileGraphBytes();

    // The last error that aborted the graph (EC_ERRORABORT) or that a stream reported as it played
    // on without part of its data (EC_STREAM_ERROR_STILLPLAYING), S_OK when none; cleared by Play,
    // unless it came while the graph was paused before that run.
    HRESULT GetLastError() const;

    // Worker states.
    static constexpr int kThreadNone = 0, kThreadRunning = 1, kThreadStopping = 2;
    // What the end watch waits for before it ends a graph that sends no completion.
    static constexpr uint32_t kEndWatchTimeoutMs = 7500;
    static constexpr int kEndWatchFrames = 30;
    static constexpr uint32_t kStopTimeoutMs = 10000;

private:
    // What the worker shares with the controller. The worker holds its own reference, so a worker that
    // outlives Cleanup's wait still finds its interfaces and events alive.
    struct Shared;
    void Completion();
    void ResetEndWatch();

    CWnd* _owner = nullptr;
    EGraphBuilder _graph;
    ComPtr<IMediaControl> _media_control;
    ComPtr<IMediaSeeking> _media_seeking;
    int32_t _created = 0;
    double _rate = 1.0;
    Timecode _duration;
    Timecode _stop_position;
    Timecode _current_position;
    int32_t _no_clock = 0;
    Gate _gate;
    std::shared_ptr<Shared> _shared;
};

}  // namespace fw
