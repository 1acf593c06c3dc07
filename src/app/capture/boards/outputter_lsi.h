#pragma once

#include <memory>

#include "app/capture/boards/mpeg_box_outputter.h"

namespace fw {

class GraphController;

// The MPEG playback board built on the LSI Logic 8100 decoder. The movie is rendered to MPEG; the
// file of the first video clip is read by a file source and handed, through the board's proxy filter,
// to the board's decoder, which plays it out.
//
// The movie playee's thread calls it; the graph controller runs the graph's events beside it.
class OutputterLSIWendal : public MpegBoxOutputter {
    DECLARE_DYNCREATE(OutputterLSIWendal)

public:
    // The board's proxy filter, brought by its driver.
    static constexpr CLSID kProxyClsid = MakeGuid("{9FF14505-F708-44C5-96DB-867B65EB2A1B}");

    OutputterLSIWendal();
    ~OutputterLSIWendal() override;
    OutputterLSIWendal* Clone() const override { return new OutputterLSIWendal; }

    bool PlaysTimeline() override { return true; }
    bool CanSeek() override { return false; }
    bool CanGoToStart() override { return !IsPlaying(); }
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Close() override;
    bool LoadClips() override;
    // The board says nothing of itself while it is not ready.
    std::string GetStatusText() override { return Outputter::GetStatusText(); }


private:
    bool BuildGraph();

    EFilter _source;
    EFilter _decoder;
    EFilter _proxy;
};

}  // namespace fw
