#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "app/capture/output_event_thread.h"
#include "app/capture/outputter.h"
#include "common/graph/egraph.h"
#include "platform/object/com_ptr.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Deck;

// What the outputters share that stream a filter graph into a tape device on IEEE 1394 (the DV
// camcorders and decks, the MicroMV camcorder): the graph with its event thread, the two clip
// lists, the transport, and the deck that is put into record at the right moments so that the
// movie lands on tape. Each device builds its own graph, and pauses, seeks and reports its
// position in its own way.
//
// The movie playee's thread calls the operations; the event thread pauses at the end of the
// stream. One re-entrant lock serialises the transport and the event handling.
class TapeGraphOutputter : public Outputter {
    DECLARE_DYNAMIC(TapeGraphOutputter)

public:
    // Event-thread states.
    static constexpr int kThreadNone = OutputEventThread::kNone, kThreadRunning = OutputEventThread::kRunning,
                         kThreadStopping = OutputEventThread::kStopping;

    bool CanRecordToTape() override { return true; }
    bool HasOwnAudioOutput() override { return true; }
    bool UpdateWindowPosition() override { return true; }
    bool IsPlaying() override;
    // The graph's position in frames, as far as its seeking tells it; the last known one else, and
    // that at once while another thread starts, stops or pauses the graph: the window that asks never
    // waits for a graph or a deck.
    Timecode* GetPosition(Timecode* out) override;
    // Leaves the graph stopped at `position` (the last frame at most); false before the graph is
    // ready or with precision 0.
    bool Seek(Timecode position, int precision) override;
    void SetSeekMode(int mode) override { _seek_mode = mode; }
    bool Play() override;
    bool Stop() override;
    // Stops the deck and the graph, ends the event thread and drops the graph; a close that finds
    // the event thread pausing at the end of the movie is left to that thread.
    bool Close() override;
    bool Open() override;
    // Builds the graph when there is none and prepares both lists.
    bool LoadClips() override;
    bool ListReset() override;
    bool SetClipList(ClipList* clips, int kind) override;
    // False from a Close on, also one that the event thread is still finishing.
    bool IsReady() override;
    std::string GetStatusText() override { return {}; }
    void ShowOverlay() override;
    void HideOverlay() override {}
    void UpdateOverlay() override {}
    bool ListAdd(const std::string&, int64_t, int64_t, int) override { return true; }

    virtual bool BuildGraph() { return false; }
    // Puts the deck into record before the graph runs, when the device records and "Auto record" is on.
    virtual void StartTapeRecording();
    virtual bool InitializeGraph() = 0;
    virtual bool AttachVideoWindow();
    // 0 stopped, 1 paused, 2 running; 1 while the graph is not ready.
    virtual int GetGraphState();

    // Ends the graph's event thread.
    void Cleanup() { _events.Stop(); }

    int GetThreadState() const { return _events.GetState(); }
    bool IsPreviewOn() const { return _preview != 0; }
    int GetAnalogQuality() const { return _analog_quality; }
    Timecode GetDuration() const { return _duration; }
    // Whether the deck was put into record and not yet told to stop.
    bool IsRecording() const { return _recording.load(); }
    // Whether the last play-out stopped because the recording deck stopped on its own before the
    // movie's end: the tape came to its end.
    bool HasTapeEnded() const { return _tape_ended.load(); }
    // Whether the last play-out stopped because the device left (its stream ended as a device no
    // longer connected).
    bool HasDeviceLeft() const { return _device_left.load(); }
    // Whether the last play-out stopped because its stream could not be sent to the device (a
    // transport stream whose clock the bus could not pace).
    bool HasStreamNotSendable() const { return _stream_not_sendable.load(); }

protected:
    // How long, in seconds of the movie, a deck put into record may take to start recording.
    static constexpr int kRecordStartSeconds = 2;

    // `class_name` names the outputter in its traces; `report_deck` is whether a deck that cannot
    // be made ready is reported to the user.
    TapeGraphOutputter(const char* class_name, bool report_deck);

    // The rest of InitializeGraph once the capture graph builder is made: the filter graph, its
    // interfaces and the event thread. False when a step fails.
    bool StartGraph();
    // Sets the graph's streams to `position` (already stored), under the lock.
    virtual void SeekStreams(Timecode position) = 0;
    // The seeking that tells the graph's position, and the position it counts from; null when
    // there is none. Under the lock.
    virtual IMediaSeeking* PositionSeeking(Timecode* base, const char** trace) = 0;
    // A list, prepared, goes to the device's stream (`kind` 0 video, 1 audio).
    virtual void LoadStream(int /*kind*/) {}
    // Just before the graph runs.
    virtual void BeforeRun() {}
    // The filter from which the built graph is traced.
    virtual const EFilter& TracedChain() const = 0;
    // Takes the device away from the deck, when Close drops the graph.
    virtual void DetachDeck() = 0;
    // Lets go of the device's own filters and interfaces, under the lock, before the graph goes.
    virtual void ReleaseFilters() = 0;
    // The deck is told to stop when it was put into record.
    void StopDeck();
    // Puts the deck into record-pause.
    void RecordPause();

    const char* _class_name;
    bool _report_deck;
    OutputEventThread _events;
    std::recursive_mutex _lock;
    std::atomic<int> _playing{0};
    int _preview = 0;
    CWnd* _preview_owner = nullptr;
    Deck* _deck = nullptr;
    std::atomic<bool> _recording{false};
    std::atomic<bool> _tape_ended{false};
    std::atomic<bool> _device_left{false};
    std::atomic<bool> _stream_not_sendable{false};
    // The position last read, for a caller that finds the lock held.
    std::atomic<int32_t> _known_position{0};
    bool _deck_has_recorded = false;
    // Where the last play-out started, in frames.
    Timecode _played_from = 0;
    EGraphBuilder _graph;
    ComPtr<ICaptureGraphBuilder2> _capture_graph_builder;
    ComPtr<IMediaEvent> _media_event;
    ComPtr<IMediaControl> _media_control;
    ComPtr<IVideoWindow> _ivideo_window;
    OAEVENT _event_handle = 0;
    RefPtr<ClipList> _video_clips;
    RefPtr<ClipList> _audio_clips;
    int _initialized = 0;
    int _graph_ready = 0;
    Timecode _duration = 0;
    int _analog_quality = 2;
};

}  // namespace fw
