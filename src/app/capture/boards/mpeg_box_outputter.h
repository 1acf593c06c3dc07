#pragma once

#include <memory>
#include <string>

#include "app/capture/outputter.h"
#include "app/model/clip_list.h"
#include "common/graph/egraph.h"

namespace fw {

class Clip;
class GraphController;

// What the boards and boxes that play one finished MPEG file out share: the movie is rendered to
// MPEG (the DVD-compatible preset), they take only disk-I/O MPEG files, keep copies of the movie's
// video and audio lists, and play the file of the first video clip through a graph of their own.
class MpegBoxOutputter : public Outputter {
public:
    MpegBoxOutputter();
    ~MpegBoxOutputter() override;

    std::string GetCompressionName() override { return "MPEG"; }
    void InitMovieFormat(MovieFormat& format, void* context) override;
    bool AdjustMovieFormat(MovieFormat& format, void* context) override;
    bool CanPlayFile(const std::string& path) override;
    bool IsAviOutput() override { return false; }
    bool IsMpegOutput() override { return true; }
    bool HasOwnAudioOutput() override { return true; }
    std::string GetDefaultExtension() override;
    std::string GetFileFilter() override;
    bool UpdateWindowPosition() override {
        UpdateOverlay();
        return true;
    }
    bool Open() override { return true; }
    bool ListReset() override;
    bool SetClipList(ClipList* clips, int kind) override;
    std::string GetStatusText() override;
    int GetSegmentMode() override;
    bool IsPlaying() override;
    bool IsReady() override { return _controller != nullptr; }

    GraphController* GetController() const { return _controller.get(); }

protected:
    // Starts a new graph: the old one goes, and a new controller is made for the player of the video
    // window. Gives the first clip of the video list, whose file is played; null without a video
    // window, a clip or a controller.
    Clip* BeginGraph();
    // The first clip of the video list; null when the list is empty.
    Clip* FirstVideoClip() const;
    // Adds "Async File Source" reading `path` to the graph.
    static bool AddFileSource(EFilter& source, EGraphBuilder& graph, const std::string& path);
    // Hands the video list's length to the controller and traces both lists under `name`; the
    // difference of their lengths too when `trace_mismatch`.
    void PrepareLists(const char* name, GraphController& controller, bool trace_mismatch);

    // The graph the movie plays through; none until it is built.
    std::unique_ptr<GraphController> _controller;
    RefPtr<ClipList> _video;
    RefPtr<ClipList> _audio;
};

}  // namespace fw
