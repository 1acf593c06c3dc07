#pragma once

#include <memory>

#include "app/capture/outputter.h"
#include "app/model/clip_list.h"
#include "common/graph/egraph.h"

namespace fw {

class GraphController;

// The MPEG playback board built on the LSI Logic 8100 decoder. The movie is rendered to MPEG; the
// file of the first video clip is read by a file source and handed, through the board's proxy filter,
// to the board's decoder, which plays it out.
//
// The movie playee's thread calls it; the graph controller runs the graph's events beside it.
class OutputterLSIWendal : public Outputter {
    DECLARE_DYNCREATE(OutputterLSIWendal)

public:
    // The board's proxy filter, brought by its driver.
    static constexpr CLSID kProxyClsid = MakeGuid("{9FF14505-F708-44C5-96DB-867B65EB2A1B}");

    OutputterLSIWendal();
    ~OutputterLSIWendal() override;
    OutputterLSIWendal* Clone() const override { return new OutputterLSIWendal; }

    std::string GetCompressionName() override { return "MPEG"; }
    void InitMovieFormat(MovieFormat& format, void* context) override;
    bool AdjustMovieFormat(MovieFormat& format, void* context) override;
    bool CanPlayFile(const std::string& path) override;
    bool PlaysTimeline() override { return true; }
    bool IsAviOutput() override { return false; }
    bool IsMpegOutput() override { return true; }
    bool HasOwnAudioOutput() override { return true; }
    std::string GetDefaultExtension() override;
    std::string GetFileFilter() override;
    bool UpdateWindowPosition() override {
        UpdateOverlay();
        return true;
    }
    bool IsPlaying() override;
    bool CanSeek() override { return false; }
    bool CanGoToStart() override { return !IsPlaying(); }
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Close() override;
    bool Open() override { return true; }
    bool ListReset() override;
    bool LoadClips() override;
    bool SetClipList(ClipList* clips, int kind) override;
    bool IsReady() override { return _controller != nullptr; }
    int GetSegmentMode() override;

    GraphController* GetController() const { return _controller.get(); }

private:
    bool BuildGraph();

    std::unique_ptr<GraphController> _controller;
    EFilter _source;
    EFilter _decoder;
    EFilter _proxy;
    RefPtr<ClipList> _video;
    RefPtr<ClipList> _audio;
};

}  // namespace fw
