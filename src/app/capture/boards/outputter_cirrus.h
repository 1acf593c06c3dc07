#pragma once

#include <memory>

#include "app/capture/outputter.h"
#include "app/model/clip_list.h"
#include "common/graph/egraph.h"
#include "platform/object/com_ptr.h"

struct ICirrusSinkControl;

namespace fw {

namespace capture {
struct ICirrusDriver;
}

class GraphController;

// The two models of the maker's external MPEG box built on the Cirrus chip, which play a finished
// MPEG movie out through the box: one file through a small graph whose last filter is the model's
// sink filter. When output ends the box is put back into its capture state.
//
// The movie playee's thread calls it; the graph controller's worker runs beside it.
class OutputterCirrus : public Outputter {
public:
    OutputterCirrus();
    ~OutputterCirrus() override;
    OutputterCirrus* Clone() const override = 0;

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
    bool Seek(Timecode position, int precision) override;
    Timecode* GetPosition(Timecode* out) override;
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
    std::string GetStatusText() override;
    int GetSegmentMode() override;

    virtual bool IsCirrusOutputter() { return true; }
    virtual const GUID& GetSinkClassId() const;

    GraphController* GetController() const { return _controller.get(); }
    bool NeedsReinit() const { return _reinit != 0; }

protected:
    ComPtr<ICirrusSinkControl> _sink_control;
    ComPtr<capture::ICirrusDriver> _device_control;

private:
    bool BuildGraph();
    void ReinitBox();

    std::unique_ptr<GraphController> _controller;
    EFilter _file_source;
    EFilter _sink;
    ComPtr<IBaseFilter> _device_filter;
    RefPtr<ClipList> _video;
    RefPtr<ClipList> _audio;
    int _reinit = 1;
    int _at_start = 0;
    int _paused = 1;
};

class OutputterPelkoB : public OutputterCirrus {
    DECLARE_DYNCREATE(OutputterPelkoB)

public:
    OutputterPelkoB();
    OutputterPelkoB* Clone() const override { return new OutputterPelkoB; }
};

class OutputterClipcaseB : public OutputterCirrus {
    DECLARE_DYNCREATE(OutputterClipcaseB)

public:
    OutputterClipcaseB();
    OutputterClipcaseB* Clone() const override { return new OutputterClipcaseB; }
    const GUID& GetSinkClassId() const override;
    // Percent on the outputter's side, 0 to 252 on the box's, in two straight pieces that meet at
    // 50 % = 129.
    bool SetAudioVolume(int percent) override;
    bool GetAudioVolume(int* percent) override;
    static int ToBoxVolume(int percent);
    static int FromBoxVolume(unsigned value);
};

}  // namespace fw
