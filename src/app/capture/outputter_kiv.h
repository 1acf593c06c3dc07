#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/capture/output_event_thread.h"
#include "app/capture/outputter.h"
#include "common/graph/egraph.h"
#include "platform/graph/sync.h"
#include "platform/object/com_ptr.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Deck;

// The movie, already made as one MPEG-2 program-stream file, recorded by a MicroMV camcorder: the
// file is remultiplexed into a transport stream and streamed into the camcorder's tape subunit,
// which the deck puts into record at the right moments. The graph is never paused by the
// transport: Pause stops it.
//
// The movie playee's thread calls the operations; the graph's event thread stops the graph at the
// end of the stream. One re-entrant lock serialises them.
class OutputterKiv : public Outputter {
    DECLARE_SERIAL(OutputterKiv)

public:
    // Event-thread states.
    static constexpr int kThreadNone = OutputEventThread::kNone, kThreadRunning = OutputEventThread::kRunning,
                         kThreadStopping = OutputEventThread::kStopping;

    OutputterKiv();
    ~OutputterKiv() override;
    OutputterKiv* Clone() const override;

    bool CanRecordToTape() override { return true; }
    std::string GetCompressionName() override { return "MPEG"; }
    void InitMovieFormat(MovieFormat& format, void* context) override;
    bool AdjustMovieFormat(MovieFormat& format, void* context) override;
    bool CanPlayFile(const std::string& path) override;
    bool IsAviOutput() override { return false; }
    bool IsMpegOutput() override { return false; }
    bool HasOwnAudioOutput() override { return true; }
    int GetDefaultPausePlayPreroll() override { return 3500; }
    std::string GetDefaultExtension() override;
    std::string GetFileFilter() override;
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
    bool IsReady() override { return _graph_ready != 0; }
    std::string GetStatusText() override { return {}; }
    int GetSegmentMode() override { return 0; }
    void ShowOverlay() override;
    void HideOverlay() override {}
    void UpdateOverlay() override {}
    bool ListAdd(const std::string&, int64_t, int64_t, int) override { return true; }

    virtual bool BuildGraph() { return false; }
    // Puts the deck into record before the graph runs, when "Auto record" is on.
    virtual void StartTapeRecording();
    virtual bool AddDeviceFilter() { return false; }
    virtual bool InitializeGraph();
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

protected:
    // The deck is told to stop when it was put into record.
    void StopDeck();

    OutputEventThread _events{"OutputterKiv"};
    std::recursive_mutex _lock;
    int _playing = 0;
    int _preview = 0;
    CWnd* _owner_window = nullptr;
    Deck* _deck = nullptr;
    std::atomic<bool> _recording{false};
    ComPtr<ICaptureGraphBuilder2> _capture_graph_builder;
    EGraphBuilder _graph;
    OAEVENT _event_handle = 0;
    ComPtr<IMediaEvent> _media_event;
    ComPtr<IMediaControl> _media_control;
    ComPtr<IMediaSeeking> _media_seeking;
    ComPtr<IVideoWindow> _video_window_interface;
    RefPtr<ClipList> _video_clips;
    RefPtr<ClipList> _audio_clips;
    int _initialized = 0;
    int _graph_ready = 0;
    Timecode _duration = 0;
    Timecode _seek_target = 0;
    EFilter _source;
    EFilter _remux;
    EFilter _device;
    EFilter _tee;
    int _analog_quality = 2;
};

// The MicroMV camcorder on IEEE 1394.
class OutputterKiv1394 : public OutputterKiv {
    DECLARE_SERIAL(OutputterKiv1394)

public:
    OutputterKiv1394();
    OutputterKiv1394* Clone() const override;

    std::string GetStatusText() override;
    bool BuildGraph() override;
    bool AddDeviceFilter() override;

    const EFilter& GetDevice() const { return _device; }

private:
    // Shows the transport stream's pictures through the tee's second output.
    bool RenderPreview();
};

}  // namespace fw
