/*
 * Runs a clip list's music through an audio scene analyser and collects the scenes it finds.
 * Analyze takes the clips and calls RunGraph, either directly or through a progress dialog that
 * enters by Run and Cancel. RunGraph builds the graph, plays it to its end into a null renderer
 * and stops it. The graph stays alive afterwards because GetScenes reads from the analyser filter;
 * the next SetClipList or the destructor takes it down. _stopping ends the wait loop, while
 * _cancelled makes the whole analysis count as failed.
 */
#include "app/shell/automovie/audio_analyzer.h"

#include "app/foundation/astring.h"
#include "app/graph/composite_source.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/model/track_info.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/controls.h"
#include "resources/string_ids.h"

namespace fw {

namespace {
// How long one wait for completion lasts, and so how often the progress bar moves and a stop is
// noticed.
constexpr LONG kPollMs = 200;
constexpr DWORD kStopWaitMs = 5000;
constexpr int kAudioMode = 2;
}  // namespace

AsaFilterGraph::AsaFilterGraph() = default;

AsaFilterGraph::~AsaFilterGraph() { Teardown(); }

// Takes down the graph of the previous clips first, since Build would otherwise reuse it. The
// music is copied only in Build, so `clips` has to stay valid until then.
void AsaFilterGraph::SetClipList(ClipList& clips) {
    Teardown();
    _clips = &clips;
    _clips->PrepareTimes();
}

// The bar runs five times as fast as the position and is full from 20 percent on: 6 s of 60 s is
// 10 percent and shows 50. An unknown duration of 0 shows 100, and a negative position shows 0.
int AsaFilterGraph::ProgressFor(LONGLONG position, LONGLONG duration) {
    const LONGLONG percent = duration == 0 ? 100 : position * 100 / duration;
    return int(std::min<LONGLONG>(std::max<LONGLONG>(percent * 5, 0), 100));
}

// Creates the filters only when there is no graph yet, then joins source, analyser and null
// renderer. On a finished graph a further call finds the pins connected and just returns true.
bool AsaFilterGraph::Build() {
    if (!_clips) return false;
    if (!_graph) {
        _graph = std::make_unique<EGraphBuilder>();
        if (!_graph->CoCreateInstance(0)) {
            _graph.reset();
            return false;
        }
        _music = new ClipList;
        _music->CopyFrom(*_clips, track::kMusic, 0, 0);
        MovieFormat format;
        format.SetVideoEnabled(false);
        format.SetAudioEnabled(true);
        format.SetPcm(44100, 16, 2);
        _source = std::make_unique<CompositeSource>();
        if (!_source->Build(*_graph, format, _music.Get(), kAudioMode)) return false;
        try {
            _analyzer = EFilter(*_graph, CLSID_AudioSceneAnalyzer, "Talverne Audio Scene Analyzer", 0);
            _null_renderer = EFilter(*_graph, CLSID_NullRenderer, "NULL Renderer", 0);
        } catch (...) {
            TracePrintf("AsaFilterGraph::Build - the analyser cannot be added\n");
            return false;
        }
    }
    // Also catches a graph left half built by an earlier failed call: _graph is set then, so the
    // block above is skipped, and Build keeps failing until Teardown.
    if (!_source || !_analyzer.IsValid() || !_null_renderer.IsValid()) return false;
    EPin out = _source->GetAudioPin();
    if (!out.IsValid()) return false;
    if (!out.IsConnected()) out.ConnectDirect(_analyzer.GetInputPin(0), nullptr, 0);
    EPin analysed = _analyzer.GetOutputPin(0);
    if (!analysed.IsConnected()) analysed.ConnectDirect(_null_renderer.GetInputPin(0), nullptr, 0);
    // The pins' final state decides, not the results of the ConnectDirect calls.
    return out.IsConnected() && analysed.IsConnected();
}

bool AsaFilterGraph::Run() {
    if (!_graph || !_source) return false;
    ComPtr<IMediaControl> control;
    if (FAILED(_graph->RawQueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress())) || !control)
        return false;
    TracePrintf("AsaFilterGraph::LoadClips()\n");
    if (_music) _music->Dump(false);
    _source->LoadClips();
    // RunGraph ends with Stop, which sets this flag; left set, it would make the next wait give up
    // at its first timeout.
    _stopping = false;
    // Without a reference clock the sound goes through as fast as the analyser takes it.
    ComPtr<IMediaFilter> filter;
    _graph->RawQueryInterface(IMediaFilter::kIid, filter.ReleaseAndGetVoidAddress());
    if (filter) filter->SetSyncSource(nullptr);
    return SUCCEEDED(control->Run());
}

// Blocks until the graph has played out, failed or been stopped, so with a dialog it must not run
// on the UI thread.
bool AsaFilterGraph::WaitWithProgress(CWnd* progress) {
    if (!_graph) return false;
    ComPtr<IMediaEvent> events;
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaFilter> filter;
    _graph->RawQueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
    _graph->RawQueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress());
    _graph->RawQueryInterface(IMediaFilter::kIid, filter.ReleaseAndGetVoidAddress());
    if (!events) return false;
    LONGLONG duration = 0;
    if (seeking) {
        seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
        seeking->GetDuration(&duration);
    }
    if (filter) filter->SetSyncSource(nullptr);
    HRESULT done = S_OK;
    do {
        LONG code = 0;
        // E_ABORT here means that the 200 ms passed without completion, so the loop goes on; any
        // other result ends it.
        done = events->WaitForCompletion(kPollMs, &code);
        LONGLONG position = 0;
        if (seeking) seeking->GetCurrentPosition(&position);
        // The worker posts: the control belongs to the UI thread.
        if (progress && progress->m_hWnd)
            progress->PostMessage(PBM_SETPOS, WPARAM(ProgressFor(position, duration)), 0);
        // Checked only after a timeout: a graph that completes just as Stop is called still counts
        // as played out, which is why RunGraph tests _cancelled as well.
        if (_stopping && done == E_ABORT) return false;
    } while (done == E_ABORT);
    return SUCCEEDED(done);
}

bool AsaFilterGraph::Stop() {
    // Set before the graph is touched, so that a wait on another thread sees it at its next
    // timeout.
    _stopping = true;
    if (!_graph) return false;
    ComPtr<IMediaControl> control;
    if (FAILED(_graph->RawQueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress())) || !control)
        return false;
    const HRESULT stopped = control->Stop();
    OAFilterState state = 0;
    // Stopping may finish later than the call, so this waits up to 5 s for it. The returned value
    // reports the Stop call alone.
    control->GetState(kStopWaitMs, &state);
    return SUCCEEDED(stopped);
}

// Works from the connections inwards: pins apart, filters out of the graph, wrappers dropped, then
// source, graph and the copied music. Each step checks what exists, so it also suits a half-built
// graph or a repeated call.
void AsaFilterGraph::Teardown() {
    if (_source) {
        EPin out = _source->GetAudioPin();
        if (out.IsValid()) out.Disconnect();
    }
    if (_analyzer.IsValid()) {
        _analyzer.GetInputPin(0).Disconnect();
        _analyzer.GetOutputPin(0).Disconnect();
        if (_graph) _graph->RemoveFilter(_analyzer);
    }
    if (_null_renderer.IsValid() && _graph) _graph->RemoveFilter(_null_renderer);
    _analyzer = EFilter();
    _null_renderer = EFilter();
    _source.reset();
    if (_graph) _graph->Clear();
    _graph.reset();
    _music = nullptr;
}

// Null until Build has added the filter, so the SetParameters overloads return false before that.
ComPtr<IAudioSceneAnalyzer> AsaFilterGraph::Analyzer() const {
    ComPtr<IAudioSceneAnalyzer> analyzer;
    if (_analyzer.IsValid())
        _analyzer.RawQueryInterface(IAudioSceneAnalyzer::kIid, analyzer.ReleaseAndGetVoidAddress());
    return analyzer;
}

bool AsaFilterGraph::SetParameters(DWORD window_size) {
    ComPtr<IAudioSceneAnalyzer> analyzer = Analyzer();
    return analyzer && SUCCEEDED(analyzer->SetWindowSize(window_size));
}

bool AsaFilterGraph::SetParameters(DWORD window_size, DWORD hop_size) {
    ComPtr<IAudioSceneAnalyzer> analyzer = Analyzer();
    // The hop size is tried only after the window size was accepted; if it is refused, the new
    // window size stays.
    return analyzer && SUCCEEDED(analyzer->SetWindowSize(window_size)) && SUCCEEDED(analyzer->SetHopSize(hop_size));
}

bool AsaFilterGraph::SetParameters(double threshold, double silence_db, double min_gap) {
    ComPtr<IAudioSceneAnalyzer> analyzer = Analyzer();
    return analyzer && SUCCEEDED(analyzer->SetParameters(threshold, silence_db, min_gap, 0, 0, 0));
}

bool AsaFilterGraph::SetParameters(DWORD restart, DWORD a, DWORD b, DWORD c, DWORD d, DWORD e) {
    ComPtr<IAudioSceneAnalyzer> analyzer = Analyzer();
    return analyzer && SUCCEEDED(analyzer->SetParameters(restart, a, b, c, d, e));
}

// ---- The analysis --------------------------------------------------------------------------------

AudioAnalyzer::AudioAnalyzer() = default;
AudioAnalyzer::~AudioAnalyzer() = default;

bool AudioAnalyzer::RunGraph(CWnd* progress) {
    if (!Build()) return false;
    // A graph that does not run or play to its end found no beats worth cutting to.
    const bool ran = AsaFilterGraph::Run() && WaitWithProgress(progress);
    // Stops even when the run failed, but keeps the graph so that the scenes can still be read.
    Stop();
    return ran && !_cancelled;
}

// Uses the dialog only when the main window is visible; otherwise the analysis runs on the calling
// thread and blocks it.
bool AudioAnalyzer::Analyze(ClipList& clips, bool with_dialog) {
    _result = false;
    SetClipList(clips);
    CWnd* main = AfxGetMainWnd();
    if (with_dialog && main && main->IsWindowVisible()) {
        ProgressDlg dialog(AString::LoadResourceString(ids::kBeatAnalysisTitle),
                           AString::LoadResourceString(ids::kBeatAnalysisText), this, main);
        dialog.SetTellsFailure(false);
        _cancelled = false;
        dialog.DoModal();
        // What DoModal returns is not used: the outcome comes from the flags that Run and Cancel
        // have set.
        return !_cancelled && _result;
    }
    _cancelled = false;
    _result = RunGraph(_progress);
    return _result;
}

// Appends to `scenes` without clearing it, and ends at the first answer other than S_OK. Without
// an analyser the vector stays as it was.
void AudioAnalyzer::GetScenes(std::vector<AudioScene>& scenes) {
    ComPtr<IAudioSceneAnalyzer> analyzer = Analyzer();
    if (!analyzer) return;
    AudioScene scene;
    while (analyzer->NextScene(&scene) == S_OK) scenes.push_back(scene);
}

void AudioAnalyzer::Run(ProgressDlg* dialog) {
    _progress = dialog ? dialog->GetDlgItem(ProgressDlg::kBarControl) : nullptr;
    // The range matches the 0 to 100 that ProgressFor returns.
    if (_progress) _progress->PostMessage(PBM_SETRANGE32, 0, 100);
    _result = RunGraph(_progress);
    // Posted after _result is stored, so the outcome is in place when the dialog hears of it; 0
    // stands for success, 1 for failure.
    if (dialog) dialog->PostMessage(MSG_PROGRESS_DONE, _result ? 0 : 1, 0);
}

void AudioAnalyzer::Cancel(ProgressDlg*) {
    // Set before Stop, so that RunGraph finds it once the wait has been released.
    _cancelled = true;
    Stop();
}

}  // namespace fw
