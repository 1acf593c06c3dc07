#pragma once

// The beats of a movie's music: the music track's clips played as fast as they go through the audio
// scene analyser, which passes the sound on to a null renderer and keeps every beat it finds. The
// analysis runs here or as the job of a progress dialog, whose cancel stops the graph.

#include <atomic>
#include <memory>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/uikit/progress_dialog.h"
#include "common/graph/egraph.h"
#include "common/interfaces/audio_scene.h"

class CWnd;

namespace fw {

class ClipList;
class CompositeSource;

class AsaFilterGraph {
public:
    AsaFilterGraph();
    virtual ~AsaFilterGraph();
    AsaFilterGraph(const AsaFilterGraph&) = delete;
    AsaFilterGraph& operator=(const AsaFilterGraph&) = delete;

    void SetClipList(ClipList& clips);
    bool Build();
    bool Run();
    // Waits for the end, showing progress five times as fast as the sound goes; true when the sound
    // played to its end.
    bool WaitWithProgress(CWnd* progress);
    bool Stop();
    void Teardown();

    bool SetParameters(DWORD window_size);
    bool SetParameters(DWORD window_size, DWORD hop_size);
    bool SetParameters(double threshold, double silence_db, double min_gap);
    bool SetParameters(DWORD restart, DWORD, DWORD, DWORD, DWORD, DWORD);

    // Progress percent for a position in a duration, as the dialog shows it.
    static int ProgressFor(LONGLONG position, LONGLONG duration);

protected:
    ComPtr<IAudioSceneAnalyzer> Analyzer() const;

    RefPtr<ClipList> _clips;
    RefPtr<ClipList> _music;
    std::unique_ptr<EGraphBuilder> _graph;
    EFilter _analyzer;
    EFilter _null_renderer;
    std::unique_ptr<CompositeSource> _source;
    std::atomic<bool> _stopping{false};
};

class AudioAnalyzer : public AsaFilterGraph, public ProgressDlgCallback {
public:
    AudioAnalyzer();
    ~AudioAnalyzer() override;

    // True when the analysis ran to the end and was not cancelled.
    bool Analyze(ClipList& clips, bool with_dialog);
    // Appends the beats of the last analysis.
    void GetScenes(std::vector<AudioScene>& scenes);

    void Run(ProgressDlg* dialog) override;
    void Cancel(ProgressDlg* dialog) override;

private:
    bool RunGraph(CWnd* progress);

    CWnd* _progress = nullptr;
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _result{false};
};

}  // namespace fw
