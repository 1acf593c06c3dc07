/*
 * Finds scene cuts in a video file by playing it through a detector filter into a null renderer.
 * Run builds the graph once, then either makes one pass over the range or file, or replays a small
 * window around each coarse cut to refine it. The detector gathers scenes while the graph plays;
 * GetCuts reads them out afterwards and adds the range's first frame. The run, stop and query
 * methods each take the lock on their own, so a Cancel can come in between two polls.
 */
#include "app/graph/analysis/scene_detector_graph.h"

#include <algorithm>

#include "app/foundation/timecode.h"
#include "app/graph/analysis/analysis_source.h"
#include "app/graph/wrappers/transform_wrappers.h"
#include "app/foundation/astring.h"
#include "common/interfaces/disk_io_source.h"
#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/scene_detect.h"
#include "filters/suite_video/suite_video.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Pause between two looks at a playing graph; it also sets how often the progress moves.
constexpr int kPollMs = 200;
// Longest time that Cancel waits for the graph to end before it traces a failure.
constexpr DWORD kStopWaitMs = 1000;
// Taller pictures are halved by Rgb32From; a height of exactly 288 is kept.
constexpr LONG kFieldHeight = 288;

// The RGB32 type between the MJPEG decompressor and the colour converter: the decompressor's input
// size, one field high for interlaced heights.
CMediaType Rgb32From(const AM_MEDIA_TYPE& input) {
    // Works on a copy, so the input type is untouched. Without a video info header just the
    // subtype is changed.
    CMediaType type(input);
    type.subtype = MEDIASUBTYPE_RGB32;
    if (auto* info = const_cast<VIDEOINFOHEADER*>(MediaTypeUtil::GetVideoInfoHeader(type))) {
        BITMAPINFOHEADER& header = info->bmiHeader;
        header.biBitCount = 32;
        header.biCompression = 0;
        // A 720x576 input becomes 720x288, and both rectangles are halved with it. The absolute
        // value lets top-down pictures, whose height is negative, follow the same rule.
        if (std::abs(header.biHeight) > kFieldHeight) {
            header.biHeight /= 2;
            info->rcSource.bottom /= 2;
            info->rcTarget.bottom /= 2;
        }
        // The size must follow the new height: 720 * 288 * 4 = 829440 bytes. Every sample then has
        // this fixed size and is complete in itself.
        header.biSizeImage = static_cast<DWORD>(header.biWidth * std::abs(header.biHeight) * 4);
        type.lSampleSize = header.biSizeImage;
        type.bFixedSizeSamples = TRUE;
        type.bTemporalCompression = FALSE;
    }
    return type;
}

}  // namespace

SceneDetectorGraph::SceneDetectorGraph(const std::string& path, int mode) : _source_path(path), _mode(mode) {}

// The graph is stopped before the lock is taken, since StopGraph locks for itself, and the filters
// are released before the graph is cleared.
SceneDetectorGraph::~SceneDetectorGraph() {
    StopGraph();
    std::lock_guard lock(_lock);
    _media_seeking = nullptr;
    _detector.Release();
    _source.Release();
    _graph.Clear();
}

// Stores the times, in units of 100 ns, and does not seek; the detection pass applies them. The
// first frame is kept as the offset that GetCuts adds to the detector's frame numbers.
void SceneDetectorGraph::SetRange(int32_t first, int32_t end) {
    _start_time = Timecode(first).ToReferenceTime();
    _stop_time = Timecode(end).ToReferenceTime();
    _duration = _stop_time - _start_time;
    _frame_offset = first;
}

// Switches Run from a single pass to refining. The window is the number of frames looked at on
// either side of a cut.
void SceneDetectorGraph::SetRefineList(const std::vector<int32_t>& cuts, int window) {
    _coarse_cuts = cuts;
    _window = window;
    _refine = true;
}

// A pass over the whole file fills in `_duration`, so after it this gives the file's length in
// frames.
int32_t SceneDetectorGraph::GetDurationFrames() const {
    return Timecode::FromReferenceTime(_duration);
}

// Makes the source, loads the file, creates the detector, links the two by the way that fits the
// video type and ends with a null renderer. Once it has succeeded, further calls return at once.
HRESULT SceneDetectorGraph::Build(const std::string& path) {
    if (_built)
        return S_OK;
    if (!_graph.CoCreateInstance(0))
        return E_FAIL;
    AnalysisSource source;
    if (FAILED(MakeAnalysisSource(_graph, path, source)))
        return E_FAIL;
    _source = source.filter;

    bool loaded = false;
    // A served file is opened as a new stream of its own type. When that is not possible or fails,
    // the plain file loader below is tried, and just its failure ends the build.
    if (source.managed && source.disk_io && source.has_types) {
        LONG stream = -1;
        const std::u16string wide = Utf8ToUtf16(path);
        if (SUCCEEDED(source.disk_io->CreateNewStream(&source.own_type, &stream, 0)) &&
            SUCCEEDED(source.disk_io->SetFile(stream, wide.c_str(), nullptr, nullptr))) {
            _stream_id = stream;
            loaded = true;
        }
    }
    if (!loaded) {
        ComPtr<IFileSourceFilter> loader;
        const std::u16string wide = Utf8ToUtf16(path);
        if (_source.RawQueryInterface(IID_IFileSourceFilter, &loader) != S_OK || !loader ||
            FAILED(loader->Load(wide.c_str(), nullptr)))
            return E_FAIL;
    }

    if (!_detector.CoCreateInstance(_graph, CLSID_SceneDetectFilter, "VX Scene Detect", 0))
        return E_FAIL;
    ComPtr<ISceneDetect> detect;
    // The mode is set and old results are cleared before the detector is connected.
    if (_detector.QueryInterface(ISceneDetect::kIid, &detect, "ISceneDetect") && detect) {
        detect->SetMode(_mode);
        detect->Reset(1);
    }

    const int index = _source.FindVideoOutput();
    // When no video output is found the index is negative, and the first output pin is used.
    EPin current = _source.GetOutputPin(index >= 0 ? index : 0);
    const AM_MEDIA_TYPE& delivered = source.delivered_type;
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(delivered);
    const bool uncompressed = header && header->biCompression == 0;
    EScaler scaler;
    EFilter avi_decompressor;
    // The direct chains below are for detection by content. Any other mode goes to the last
    // branch, whatever the video type.
    if (_mode == kSceneByContent && source.mjpeg) {
        EFilter decompressor, converter;
        decompressor.CoCreateInstance(_graph, suitevideo::CLSID_MjpegDecompressor,
                                      "Talverne MJPEG Decompressor", 0);
        converter.CoCreateInstance(_graph, CLSID_Colour, "Color Space Converter", 0);
        scaler.Create(_graph);
        scaler.SetMode(0);
        CMediaType input;
        // The RGB32 type is derived from the type agreed on this connection, so the decompressor's
        // input must be linked before the type can be read.
        if (!LinkPins(current, decompressor.GetInputPin(0)) ||
            !decompressor.GetInputPin(0).ConnectionMediaType(&input))
            return E_FAIL;
        const CMediaType rgb32 = Rgb32From(input);
        if (!LinkPins(decompressor.GetOutputPin(0), converter.GetInputPin(0), &rgb32) ||
            !LinkPins(converter.GetOutputPin(0), scaler.GetInputPin(0)) ||
            !LinkPins(scaler.GetOutputPin(0), _detector.GetInputPin(0)))
            return E_FAIL;
    } else if (_mode == kSceneByContent && MediaTypeUtil::IsYuy2(delivered)) {
        // The detector takes YUY2 as it is, so no converter or scaler is made.
        if (!LinkPins(current, _detector.GetInputPin(0)))
            return E_FAIL;
    } else if (_mode == kSceneByContent && !uncompressed &&
               (source.disk_io_mpeg || MediaTypeUtil::IsRoz1(source.own_type))) {
        // ROZ1 video needs the pass filter before the decoder; after it, both kinds share the same
        // chain.
        if (MediaTypeUtil::IsRoz1(source.own_type)) {
            EFilter pass;
            pass.CoCreateInstance(_graph, suitevideo::CLSID_AviPass, "AVI Pass", 0);
            if (!LinkPins(current, pass.GetInputPin(0)))
                return E_FAIL;
            current = pass.GetOutputPin(0);
        }
        EFilter decoder, converter;
        decoder.CoCreateInstance(_graph, CLSID_TalverneMpeg2Decoder, "MPEG Decompressor", 0);
        converter.CoCreateInstance(_graph, suitevideo::CLSID_Yuy2ToRgb24, "YUY2 to RGB24", 0);
        scaler.Create(_graph);
        scaler.SetMode(0);
        if (!LinkPins(current, decoder.GetInputPin(0)) ||
            !LinkPins(decoder.GetOutputPin(0), converter.GetInputPin(0)) ||
            !LinkPins(converter.GetOutputPin(0), scaler.GetInputPin(0)) ||
            !LinkPins(scaler.GetOutputPin(0), _detector.GetInputPin(0)))
            return E_FAIL;
    } else {
        // The scaler and the AVI decompressor are put into the graph first so that Connect has
        // them at hand when it works out a path to the detector. The ones it leaves unused are
        // removed at the end of the build.
        scaler.Create(_graph);
        scaler.SetMode(0);
        avi_decompressor.CoCreateInstance(_graph, CLSID_AVIDec, "Avi Decompressor", 0);
        if (!_graph.Connect(current, _detector.GetInputPin(0), 0))
            return E_FAIL;
    }

    EFilter renderer;
    renderer.CoCreateInstance(_graph, CLSID_NullRenderer, "Null Renderer", 0);
    if (!LinkPins(_detector.GetOutputPin(0), renderer.GetInputPin(0))) {
        TracePrintf("Null Renderer not connected\n");
        return E_FAIL;
    }
    {
        // The block ends the lock before the rest of the build goes on; the position queries read
        // this pointer under the same lock.
        std::lock_guard lock(_lock);
        _graph.RawQueryInterface(IID_IMediaSeeking, &_media_seeking);
    }
    // In the direct chains the scaler's input is linked and it stays. After Connect it may have
    // been left out, and then it would sit unconnected in the graph.
    if (scaler.IsValid() && !scaler.GetInputPin(0).IsConnected())
        scaler.RemoveFromGraph();
    if (avi_decompressor.IsValid() && !avi_decompressor.GetInputPin(0).IsConnected())
        avi_decompressor.RemoveFromGraph();
    RunFreely(_graph);
    _built = true;
    _source.DumpChain(0);
    return S_OK;
}

HRESULT SceneDetectorGraph::RunGraph() {
    std::lock_guard lock(_lock);
    return RunAnalysisGraph(_graph);
}

HRESULT SceneDetectorGraph::StopGraph() {
    std::lock_guard lock(_lock);
    return StopAnalysisGraph(_graph);
}

// Holds the lock while it waits, so other graph calls are delayed by up to the timeout.
bool SceneDetectorGraph::IsRunning(DWORD timeout) {
    std::lock_guard lock(_lock);
    return GraphIsRunning(_graph, timeout);
}

int64_t SceneDetectorGraph::GetCurrentPosition() {
    std::lock_guard lock(_lock);
    LONGLONG position = 0;
    if (_media_seeking)
        _media_seeking->GetCurrentPosition(&position);
    return position;
}

// Gives 0 when there is no detector. DetectScenes uses it to tell whether frames have reached the
// detector yet.
LONG SceneDetectorGraph::DetectorCount() {
    std::lock_guard lock(_lock);
    ComPtr<ISceneDetect> detect;
    LONG count = 0;
    if (_detector.RawQueryInterface(ISceneDetect::kIid, &detect) == S_OK && detect)
        detect->GetFrameCount(&count);
    return count;
}

// Runs the job on the calling thread and blocks until it is over. The caption is set before the
// report, so that the failure text is there when the dialog hears of the end.
void SceneDetectorGraph::Run(ProgressDlg* dialog) {
    _cancelled = false;
    _failed = FAILED(Build(_source_path));
    if (!_failed) {
        if (_refine)
            RefineScenes(dialog);
        else
            DetectScenes(dialog);
    }
    // A graph that could not be built found nothing: the dialog must say so, not report success,
    // and a failing job names its failure, with the file, in the dialog's caption before it reports.
    if (!dialog)
        return;
    if (_failed)
        SetJobCaption(dialog, FailureText());
    ReportJobDone(dialog, _failed);
}

std::string SceneDetectorGraph::FailureText() const {
    AString text;
    text.FormatResource(ids::kDetectScenesFailedFor, _source_path.c_str());
    return text;
}

// Stopping the graph is what ends the polling loops, since they watch IsRunning and not the flag.
// The flag keeps RefineScenes from starting on further cuts.
void SceneDetectorGraph::Cancel(ProgressDlg*) {
    StopGraph();
    if (IsRunning(kStopWaitMs))
        TracePrintf("SceneDetectorGraph::Cancel - can't stop graph\n");
    _cancelled = true;
}

// Appends the detector's scenes to `_cuts`, so results gather until DetectRange clears them. The
// current scene is read before the next is asked for. With a range starting at 490, detector frame
// 10 becomes 500. The result refers to the member, so copy it before another pass.
const std::vector<int32_t>& SceneDetectorGraph::GetCuts() {
    std::lock_guard lock(_lock);
    ComPtr<ISceneDetect> detect;
    if (_detector.RawQueryInterface(ISceneDetect::kIid, &detect) != S_OK || !detect)
        return _cuts;
    for (;;) {
        LONG frame = -1;
        if (detect->GetScene(nullptr, nullptr, &frame) != S_OK)
            break;
        _cuts.push_back(_frame_offset + frame);
        if (detect->NextScene() != S_OK)
            break;
    }
    return _cuts;
}

void SceneDetectorGraph::DetectRange() {
    {
        // This block must end before RunGraph, which takes the lock itself. Resetting the detector
        // and clearing the cuts keeps the last window's scenes out of this one.
        std::lock_guard lock(_lock);
        ComPtr<ISceneDetect> detect;
        if (_detector.RawQueryInterface(ISceneDetect::kIid, &detect) == S_OK && detect)
            detect->Reset(1);
        _cuts.clear();
        if (_duration > 0 && _media_seeking)
            _media_seeking->SetPositions(&_start_time, AM_SEEKING_AbsolutePositioning, &_stop_time,
                                         AM_SEEKING_AbsolutePositioning);
    }
    RunGraph();
    if (_duration == 0) {
        std::lock_guard lock(_lock);
        ComPtr<IMediaPosition> position;
        REFTIME seconds = 0;
        if (_graph.RawQueryInterface(IMediaPosition::kIid, &position) == S_OK && position &&
            SUCCEEDED(position->get_Duration(&seconds)))
            _duration = static_cast<int64_t>(seconds * 1e7);
    }
    // The pass is over when the range has played out.
    while (IsRunning(0))
        Sleep(kPollMs);
}

// Plays the range or the whole file once and shows the progress. `total` is in milliseconds and
// the dialog counts tenths of a second, so 60 seconds give 60000 and a range of 600.
void SceneDetectorGraph::DetectScenes(ProgressDlg* dialog) {
    if (_two_pass && dialog) {
        SetJobRange(dialog, 0, 100);
        SetJobProgress(dialog, 50);
    }
    int64_t total = 0;
    if (_duration > 0) {
        std::lock_guard lock(_lock);
        if (_media_seeking)
            _media_seeking->SetPositions(&_start_time, AM_SEEKING_AbsolutePositioning, &_stop_time,
                                         AM_SEEKING_AbsolutePositioning);
        total = _duration / 10000;
    }
    // Noted before the run, because `_duration` is filled in below. A duration of 0 stands for the
    // whole file.
    const bool whole_file = _duration == 0;
    RunGraph();
    if (whole_file) {
        std::lock_guard lock(_lock);
        ComPtr<IMediaPosition> position;
        REFTIME seconds = 0;
        if (_graph.RawQueryInterface(IMediaPosition::kIid, &position) == S_OK && position &&
            SUCCEEDED(position->get_Duration(&seconds))) {
            // The length in seconds is kept in two units: 2.5 seconds are 2500 ms here and
            // 25000000 units of 100 ns in `_duration`.
            total = static_cast<int64_t>(seconds * 1000);
            _duration = static_cast<int64_t>(seconds * 1e7);
        }
    }
    if (dialog) {
        SetJobRange(dialog, 0, static_cast<int>(total / 100));
        // With two passes this one takes the second half of the bar: for 60 seconds it starts at
        // 300 of 600 and, 30 seconds in, stands at 300 + 150 = 450. A single pass would show 300
        // at that point.
        SetJobProgress(dialog, _two_pass ? static_cast<int>(total / 200) : 0);
        SetJobStep(dialog, 1);
    }
    while (IsRunning(0)) {
        // The bar stays where it is until the detector has counted a frame.
        if (DetectorCount() > 0 && dialog) {
            const int64_t elapsed = (GetCurrentPosition() - _start_time) / 10000;
            SetJobProgress(dialog, _two_pass ? static_cast<int>(total / 200 + elapsed / 200)
                                          : static_cast<int>(elapsed / 100));
        }
        Sleep(kPollMs);
    }
    if (dialog)
        SetJobProgress(dialog, static_cast<int>(total / 100));
}

// Replays a short range around each coarse cut and collects the results apart from `_cuts`, which
// every DetectRange clears.
void SceneDetectorGraph::RefineScenes(ProgressDlg* dialog) {
    if (dialog)
        SetJobRange(dialog, 0, static_cast<int>(_coarse_cuts.size() + 1));
    size_t next = 0;
    for (; next < _coarse_cuts.size() && !_cancelled; ++next) {
        const int32_t cut = _coarse_cuts[next];
        if (dialog)
            SetJobProgress(dialog, static_cast<int>(next + 1));
        // A cut at 500 with a window of 10 is searched from 490 to 510; one at 5 is searched from
        // 0 to 15, as the start cannot fall below 0.
        SetRange(std::max(cut - _window, 0), cut + _window);
        DetectRange();
        const std::vector<int32_t>& found = GetCuts();
        // Two or more scenes in the window give the second one as the refined cut. A single scene
        // keeps the coarse cut, and a window without scenes drops it.
        if (found.size() >= 2)
            _refined_cuts.push_back(found[1]);
        else if (found.size() == 1)
            _refined_cuts.push_back(cut);
    }
    // After a cancel, the cuts that were not reached are taken over unrefined, so the list still
    // covers the rest of the video.
    for (; next < _coarse_cuts.size(); ++next)
        _refined_cuts.push_back(_coarse_cuts[next]);
    // Replaces the last window's scenes with the final list.
    _cuts = _refined_cuts;
}

}  // namespace fw
