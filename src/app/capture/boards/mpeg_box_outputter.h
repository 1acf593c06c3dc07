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

protected:
    // The first clip of the video list, whose file is played; null when the list is empty.
    Clip* FirstVideoClip() const;
    // A new controller for the player of the video window; null when it cannot be made.
    std::unique_ptr<GraphController> MakeController() const;
    // Adds "Async File Source" reading `path` to the graph.
    static bool AddFileSource(EFilter& source, EGraphBuilder& graph, const std::string& path);
    // Hands the video list's length to the controller and traces both lists under `name`; the
    // difference of their lengths too when `trace_mismatch`.
    void PrepareLists(const char* name, GraphController& controller, bool trace_mismatch);

    RefPtr<ClipList> _video;
    RefPtr<ClipList> _audio;
};

}  // namespace fw
