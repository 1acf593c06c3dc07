#pragma once

// Finds scene cuts in a video file by playing it, as fast as the filters allow, through the scene
// detection filter into a null renderer. Detection finds all cuts of a range; refinement looks again
// at a window of frames around each cut of a coarse list and moves each cut to what it finds there.
// Runs under a progress dialog; the dialog is closed when the run ends, as a failure when the graph
// could not be built.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/progress_job.h"
#include "common/graph/egraph.h"

struct IMediaSeeking;

namespace fw {

class SceneDetectorGraph : public ProgressDlgCallback {
public:
    // `mode` is the detection mode (1 by picture content).
    SceneDetectorGraph(const std::string& path, int mode);
    ~SceneDetectorGraph() override;
    SceneDetectorGraph(const SceneDetectorGraph&) = delete;
    SceneDetectorGraph& operator=(const SceneDetectorGraph&) = delete;

    void Run(ProgressDlg* dialog) override;
    void Cancel(ProgressDlg* dialog) override;

    // Frames `first` up to `end`; an empty range is the whole file.
    void SetRange(int32_t first, int32_t end);
    void SetTwoPass(bool on) { _two_pass = on; }
    void SetRefineList(const std::vector<int32_t>& cuts, int window);
    int32_t GetDurationFrames() const;

    // The cuts the filter still holds, appended to those collected before (absolute frame numbers).
    const std::vector<int32_t>& GetCuts();
    bool Failed() const { return _failed; }
    // Why a failed run found nothing, naming the file: what the dialog is told.
    std::string FailureText() const;

    HRESULT Build(const std::string& path);
    HRESULT RunGraph();
    HRESULT StopGraph();
    bool IsRunning(DWORD timeout);
    int64_t GetCurrentPosition();

private:
    void DetectRange();
    void DetectScenes(ProgressDlg* dialog);
    void RefineScenes(ProgressDlg* dialog);
    LONG DetectorCount();

    std::recursive_mutex _lock;
    EFilter _source;
    EFilter _detector;
    ComPtr<IMediaSeeking> _media_seeking;
    EGraphBuilder _graph;
    std::string _source_path;
    int64_t _start_time = 0, _stop_time = 0, _duration = 0;
    std::vector<int32_t> _cuts;
    int32_t _frame_offset = 0;
    bool _built = false;
    int _mode = 1;
    std::atomic<bool> _cancelled{false};
    bool _refine = false;
    std::vector<int32_t> _coarse_cuts;
    std::vector<int32_t> _refined_cuts;
    int _window = 10;
    bool _two_pass = false;
    LONG _stream_id = -1;
    bool _failed = false;
};

}  // namespace fw
