#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "app/capture/outputter.h"
#include "app/model/clip_list.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class GraphController;
class OnscreenTarget;
class SingleFeedSource;

// The computer's own display as an output device: the movie's clips are read by the single-stream
// source and shown in a window over the video window, which fills the screen while the movie plays.
// It needs no hardware, so it is always listed.
//
// The movie playee's thread calls it; Play, Pause, Stop and Seek take the outputter's lock.
class OutputterVGA : public Outputter {
    DECLARE_SERIAL(OutputterVGA)

public:
    OutputterVGA();
    ~OutputterVGA() override;
    OutputterVGA* Clone() const override;

    std::string GetCompressionName() override { return "DV"; }
    void InitMovieFormat(MovieFormat& format, void* context) override;
    bool AdjustMovieFormat(MovieFormat& format, void* context) override;
    bool CanPlayFile(const std::string& path) override;
    bool PlaysTimeline() override { return false; }
    bool IsAviOutput() override { return true; }
    bool IsMpegOutput() override { return true; }
    std::string GetDefaultExtension() override;
    std::string GetFileFilter() override;
    std::string GetPanelPrompt() override;
    std::string GetPanelStartMessage() override;
    bool UpdateWindowPosition() override { return true; }
    bool IsPlaying() override;
    bool Seek(Timecode position, int precision) override;
    void SetSeekMode(int mode) override { _seek_mode = mode; }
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
    bool EnterFullScreen() override { return true; }
    bool LeaveFullScreen() override;
    bool IsFullScreen() override;
    bool ListAdd(const std::string&, int64_t, int64_t, int) override { return true; }

    // Builds the graph from the clip list into a window over the video window; false without a
    // video window or when a part cannot be made.
    virtual bool BuildGraph();

    // The compression the screen's movie format uses for a movie: "PICVIDEO MJPEG" when most of its
    // scene time is in it, else "VR10 MJPEG" when there is less DV than that, else "DV".
    static std::string ChooseCompression(const ClipList* clips);

    const ClipList& GetClipList() const { return *_clips; }
    Timecode GetDuration() const { return _duration; }
    GraphController* GetController() const { return _controller.get(); }

private:
    void DeleteGraph();

    std::unique_ptr<GraphController> _controller;
    std::unique_ptr<SingleFeedSource> _feed;
    std::unique_ptr<OnscreenTarget> _target;
    std::recursive_mutex _lock;
    RefPtr<ClipList> _clips;
    Timecode _duration = 0;
    std::string _compression = "DV";
};

}  // namespace fw
