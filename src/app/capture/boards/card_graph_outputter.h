#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "app/capture/outputter.h"
#include "app/graph/cut_manager.h"
#include "app/model/clip_list.h"
#include "common/graph/egraph.h"
#include "common/interfaces/disk_io_source.h"
#include "platform/graph/interfaces.h"
#include "platform/object/com_ptr.h"

namespace fw {

class GraphController;
class OnscreenTarget;

// What the cards and boxes share that take the movie decoded from one graph of their own: the
// movie's video and audio lists read by two disk-I/O source streams, the card's renderer at the end
// of the video path, and a preview window of the player that shows the same picture. While the card
// plays, the preview and the player's picture are hidden; a pause shows them again.
//
// A subclass builds the graph between the sources and the renderer and seeks it; the transport,
// the lists and closing are here. The movie playee's thread calls it; seeking and reading the
// position take the outputter's lock.
class CardGraphOutputter : public Outputter {
public:
    bool UpdateWindowPosition() override {
        UpdateOverlay();
        return true;
    }
    bool IsPlaying() override;
    Timecode* GetPosition(Timecode* out) override;
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Close() override;
    bool Open() override { return true; }
    bool ListReset() override;
    bool LoadClips() override;
    bool SetClipList(ClipList* clips, int kind) override;
    bool IsReady() override { return _controller != nullptr; }
    std::string GetStatusText() override;
    void ShowOverlay() override;
    void HideOverlay() override;
    void UpdateOverlay() override {}

    // Where the last exact seek went; -1 when the graph's place is not known.
    Timecode GetLastSeekPosition() const { return _last_seek; }
    GraphController* GetController() const { return _controller.get(); }

protected:
    // `trace_name` heads the trace of the lists as they are loaded.
    explicit CardGraphOutputter(const char* trace_name);
    ~CardGraphOutputter() override;

    // Builds the graph in a new controller; false leaves what was made for Close.
    virtual bool BuildGraph() = 0;
    // What the card lets go of in Close, after the graph stopped and before it is dropped.
    virtual void ReleaseCard() {}

    // ---- Steps of a build ------------------------------------------------------------------------
    // Drops the preview window and the controller with its graph.
    void DropGraph();
    // A new controller for the player around the video window, in place of any before; false when it
    // cannot be made.
    bool CreateController();
    // "Video source" and "Audio source" in the controller's graph, each with its read-ahead.
    bool AddSources(ComPtr<IDiskIOSource2>& video, ComPtr<IDiskIOSource2>& audio);
    // The video stream of the video source for `type`.
    bool OpenVideoStream(const CMediaType& type);
    // The audio stream of the audio source for `type`, through the program's audio mixer; `out`
    // becomes the mixer's output pin.
    bool OpenAudioThroughMixer(const CMediaType& type, EPin& out);
    // The DV decoder at full resolution, not yet connected.
    EFilter MakeDvDecoder();
    // Connects `pin` straight to `decoder`'s input and continues from its output; a failure traces
    // the video source's chain.
    bool ChainDecoder(EPin& pin, EFilter decoder);
    // The preview window over the video window's client area, rendering `video` and `audio` (none
    // when the card plays the sound), and the controller's own repaints again.
    bool ShowPreview(const EPin& video, const EPin& audio);
    // The sources start, their chains are traced and the player's picture is shown.
    void FinishBuild(IDiskIOSource2* video, IDiskIOSource2* audio);
    // Sets `time` (100 ns) as the current position of `seeking`, leaving its stop; a failure is
    // traced as `what`.
    static void PutPosition(IMediaSeeking* seeking, LONGLONG time, const char* what);

    std::unique_ptr<GraphController> _controller;
    std::unique_ptr<OnscreenTarget> _target;
    EFilter _video_source_filter;
    EFilter _audio_source_filter;
    EFilter _renderer;
    EVideoSource _video_stream;
    EAudioSource _audio_stream;
    ComPtr<IMediaSeeking> _video_seeking;
    ComPtr<IMediaSeeking> _audio_seeking;
    RefPtr<ClipList> _video;
    RefPtr<ClipList> _audio;
    Timecode _last_seek = -1;
    std::recursive_mutex _lock;

private:
    const char* _trace_name;
};

}  // namespace fw
