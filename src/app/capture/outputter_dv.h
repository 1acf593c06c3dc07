#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/capture/output_event_thread.h"
#include "app/capture/outputter.h"
#include "app/graph/cut_manager.h"
#include "common/graph/egraph.h"
#include "platform/graph/sync.h"
#include "platform/object/com_ptr.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Deck;
struct IAudioReblocker;

// What the DV devices share: the movie goes out as a DV stream, its pictures and sound read by the
// disk-I/O source from the two cut lists, the sound put into the DV frames, and the deck can be put
// into record at the right moments so that the movie lands on tape. The transport (play, pause,
// stop, seek, position) and the graph's event thread live here; each device builds its own graph.
//
// The movie playee's thread calls the operations; the event thread pauses at the end of the stream.
// One re-entrant lock serialises the transport and the event handling.
class OutputterDv : public Outputter {
    DECLARE_SERIAL(OutputterDv)

public:
    // Event-thread states.
    static constexpr int kThreadNone = OutputEventThread::kNone, kThreadRunning = OutputEventThread::kRunning,
                         kThreadStopping = OutputEventThread::kStopping;

    OutputterDv();
    ~OutputterDv() override;
    OutputterDv* Clone() const override;

    bool CanRecordToTape() override { return true; }
    std::string GetCompressionName() override { return "DV"; }
    bool AdjustMovieFormat(MovieFormat& format, void* context) override;
    bool CanPlayFile(const std::string& path) override;
    bool HasOwnAudioOutput() override { return true; }
    bool UpdateWindowPosition() override { return true; }
    bool IsPlaying() override;
    bool Seek(Timecode position, int precision) override;
    void SetSeekMode(int mode) override { _seek_mode = mode; }
    Timecode* GetPosition(Timecode* out) override;
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Close() override;
    bool Open() override;
    bool ListReset() override;
    bool SetClipList(ClipList* clips, int kind) override;
    bool LoadClips() override;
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
    virtual void ReleaseDevice() {}
    virtual bool InitializeGraph();
    virtual bool AttachVideoWindow();
    // 0 stopped, 1 paused, 2 running; 1 while the graph is not ready.
    virtual int GetGraphState();

    // Ends the graph's event thread.
    void Cleanup() { _events.Stop(); }
    void RecordPause();

    int GetThreadState() const { return _events.GetState(); }
    bool IsPauseMode() const { return _pause_mode != 0; }
    bool IsPreviewOn() const { return _preview != 0; }
    int GetAnalogQuality() const { return _analog_quality; }
    Timecode GetDuration() const { return _duration; }
    // Whether the deck was put into record and not yet told to stop.
    bool IsRecording() const { return _recording.load(); }

protected:
    // The deck is told to stop when it was put into record.
    void StopDeck();

    OutputEventThread _events{"OutputterDv"};
    std::recursive_mutex _lock;
    std::atomic<int> _playing{0};
    int _preview = 0;
    int _reblocker = 1;
    int _pause_mode = 0;
    CWnd* _preview_owner = nullptr;
    Deck* _deck = nullptr;
    std::atomic<bool> _recording{false};
    EGraphBuilder _graph;
    ComPtr<ICaptureGraphBuilder2> _capture_graph_builder;
    ComPtr<IMediaEvent> _media_event;
    ComPtr<IMediaControl> _media_control;
    ComPtr<IVideoWindow> _ivideo_window;
    OAEVENT _event_handle = 0;
    RefPtr<ClipList> _video_clips;
    RefPtr<ClipList> _audio_clips;
    EFilter _source;
    EVideoSource _video_stream;
    EAudioSource _audio_stream;
    EFilter _video_seeker;
    ComPtr<IMediaSeeking> _video_seeking;
    EFilter _audio_seeker;
    ComPtr<IMediaSeeking> _audio_seeking;
    EFilter _audio_reblocker;
    ComPtr<IAudioReblocker> _iaudio_reblocker;
    EFilter _dv_mux;
    ComPtr<IMediaSeeking> _dv_mux_seeking;
    EFilter _smart_tee;
    int _initialized = 0;
    int _graph_ready = 0;
    Timecode _duration = 0;
    Timecode _seek_base = 0;
    int _analog_quality = 2;
    int _pal = 0;
};

// The movie as a DV stream to a camcorder or deck on IEEE 1394, through the DV multiplexer.
class OutputterDv1394 : public OutputterDv {
    DECLARE_SERIAL(OutputterDv1394)

public:
    OutputterDv1394();
    OutputterDv1394* Clone() const override;

    std::string GetStatusText() override;
    bool BuildGraph() override;
    void ReleaseDevice() override { _device = EFilter(); }
    // Finds the DV device, binds it and adds it to the graph.
    virtual bool AddDeviceFilter();

    const EFilter& GetDevice() const { return _device; }
    int GetDeviceKind() const { return _device_kind; }

protected:
    EFilter _device;
    int _device_kind = 0;
};

// The same output to the Eastmere box, which records nothing itself.
class OutputterEastmere : public OutputterDv1394 {
    DECLARE_SERIAL(OutputterEastmere)

public:
    OutputterEastmere();
    OutputterEastmere* Clone() const override;

    bool CanRecordToTape() override { return false; }
    std::string GetStatusText() override { return {}; }
    bool AddDeviceFilter() override;
};

// The Eastmere box's output mode (0-2) by its vendor-dependent AV/C command; false when the box is
// absent or refuses it.
bool SendEastmereOutputMode(int mode);

}  // namespace fw
