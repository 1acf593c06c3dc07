#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "app/capture/boards/mpeg_box_outputter.h"

namespace fw {

class GraphController;

// The Morvek USB box, which decodes an MPEG stream itself and plays it out. An output graph feeds
// the movie's one MPEG file through the demultiplexer into the box's decoder; a small preview graph
// shows the frame at the current place on the screen while the output is paused or positioned.
// The output can only start where the file's reader can: a seek lands there, and a seek back to
// the start builds the output graph anew.
//
// The movie playee's thread calls it. A seek during playback pauses the output graph on a thread
// of its own, which Play and the destructor wait for.
class OutputterMorvek : public MpegBoxOutputter {
    DECLARE_DYNCREATE(OutputterMorvek)

public:
    OutputterMorvek();
    ~OutputterMorvek() override;
    OutputterMorvek* Clone() const override;

    bool PlaysTimeline() override { return false; }
    bool Seek(Timecode position, int precision) override;
    Timecode* GetPosition(Timecode* out) override;
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Close() override;
    bool LoadClips() override;

    bool IsPreviewShown() const { return _preview_shown != 0; }
    bool IsFresh() const { return _fresh != 0; }
    Timecode GetOutputPosition() const { return _output_position; }
    Timecode GetActualPosition() const { return _actual_position; }
    // How often the output graph has been built.
    int GetBuildCount() const { return _builds; }

private:
    bool BuildGraph();
    bool AddDecoder();
    bool BuildPreviewGraph(const std::string& path);
    void ShowPreview(bool show);
    void SetOnScreen(bool on);
    void SetDecoderMode(LONG mode);
    Timecode ReaderPosition(Timecode position);
    void WaitForPauseThread();

    EGraphBuilder _preview;
    EFilter _source;
    EFilter _decoder;
    EFilter _demux;
    std::thread _pause_thread;
    std::atomic<bool> _pausing{false};
    Timecode _requested = 0;
    Timecode _output_position = -1;
    Timecode _actual_position = -1;
    int _preview_shown = 0;
    int _fresh = 0;
    int _builds = 0;
};

}  // namespace fw
