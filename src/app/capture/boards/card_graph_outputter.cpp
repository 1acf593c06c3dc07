/*
 * Runs the transport of a card's playback graph and supplies the steps from which a subclass's
 * BuildGraph assembles it. Clip lists are gathered first; LoadClips then builds the graph if there
 * is no controller yet and hands the lists to the two source streams. The controller doubles as
 * the ready flag: without it Play, Pause and Stop return false. A build needs the controller
 * first, then the sources, then the streams and what follows them, because each step uses what the
 * one before stored.
 */
#include "app/capture/boards/card_graph_outputter.h"

#include "app/capture/boards/board_outputters.h"
#include "app/capture/boards/player_link.h"
#include "app/foundation/astring.h"
#include "app/graph/graph_controller.h"
#include "app/graph/mixer_wrappers.h"
#include "app/uikit/onscreen_target.h"
#include "app/model/track_info.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/dv_codec.h"
#include "platform/graph/uuids.h"
#include "platform/object/trace.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr int kDvResolutionFull = 1000;
// What the disk-I/O sources read ahead, in their own units.
constexpr double kVideoReadAhead = 12000000.0;
constexpr double kAudioReadAhead = 3000000.0;

}  // namespace

CardGraphOutputter::CardGraphOutputter(const char* trace_name)
    : _video(new ClipList), _audio(new ClipList), _trace_name(trace_name) {}

// A subclass closes: the card's own steps run while it still exists.
CardGraphOutputter::~CardGraphOutputter() = default;

bool CardGraphOutputter::IsPlaying() {
    return _controller && _controller->IsRunning();
}

// Answers 0 when there is no video seeking interface or the query fails, so a caller can't tell a
// failure from the start of the movie. A null `out` comes back as null.
Timecode* CardGraphOutputter::GetPosition(Timecode* out) {
    Timecode position = 0;
    if (_video_seeking) {
        std::lock_guard hold(_lock);
        // The position is read in 100 ns units, which FromReferenceTime expects: 10,000,000 is one
        // second.
        if (FAILED(_video_seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME)))
            TracePrintf("_video_seeking->SetTimeFormat TIME_FORMAT_MEDIA_TIME\n");
        LONGLONG current = 0;
        if (SUCCEEDED(_video_seeking->GetCurrentPosition(&current)))
            position = Timecode::FromReferenceTime(current);
        else
            TracePrintf("_video_seeking->GetCurrentPosition\n");
    }
    if (out)
        *out = position;
    return out;
}

bool CardGraphOutputter::Play() {
    if (!_controller)
        return false;
    HideOverlay();
    ShowPlayerVideo(GetVideoWindow(), false);
    // Once the graph runs, the place of the last exact seek no longer holds.
    _last_seek = -1;
    return _controller->Play();
}

bool CardGraphOutputter::Pause() {
    if (!_controller)
        return false;
    // The result is kept for the caller only; the picture and the preview come back even when the
    // pause fails.
    const bool paused = _controller->Pause();
    ShowPlayerVideo(GetVideoWindow(), true);
    ShowOverlay();
    // Where the graph stands after a pause is not known here: the next seek, to frame 1 too, is
    // always made.
    _last_seek = -1;
    return paused;
}

bool CardGraphOutputter::Stop() {
    if (!_controller)
        return false;
    _last_seek = -1;
    return _controller->Stop();
}

// Also the cleanup after a failed build, so each member may still be unset here. The graph is
// stopped while its controller exists, then the card lets go, then the references into the graph
// are released, and the controller goes last.
bool CardGraphOutputter::Close() {
    if (_controller)
        Stop();
    ReleaseCard();
    _video->RemoveAll();
    _audio->RemoveAll();
    _video_stream.Reset();
    _audio_stream.Reset();
    _video_source_filter.Reset();
    _audio_source_filter.Reset();
    _renderer.Reset();
    _video_seeking.Reset();
    _audio_seeking.Reset();
    DropGraph();
    return true;
}

bool CardGraphOutputter::ListReset() {
    _video->RemoveAll();
    _audio->RemoveAll();
    return true;
}

bool CardGraphOutputter::LoadClips() {
    // A graph that already exists is used again for new lists. After a failed build Close empties
    // the lists too, so the clips must be set again before another try.
    if (!_controller && !BuildGraph()) {
        Close();
        return false;
    }
    PrepareMovieLists(_trace_name, *_controller, *_video, *_audio, true, false, &_video_stream,
                      &_audio_stream);
    return true;
}

bool CardGraphOutputter::SetClipList(ClipList* clips, int kind) {
    // A null list or an unknown kind is ignored, yet still reported as success.
    if (!clips || (kind != kVideoList && kind != kAudioList))
        return true;
    (kind == kVideoList ? _video : _audio)
        ->CopyFrom(*clips, track::kAll, asset_kind::kAnyKind, selection::kAny);
    return true;
}

std::string CardGraphOutputter::GetStatusText() {
    return _controller ? std::string() : AString::LoadResourceString(ids::kOutputBoxNotReady);
}

void CardGraphOutputter::ShowOverlay() {
    if (_target)
        _target->Show();
}

void CardGraphOutputter::HideOverlay() {
    if (_target)
        _target->Hide();
}

void CardGraphOutputter::DropGraph() {
    // The preview was connected into the controller's graph, so it goes before the controller.
    _target.reset();
    _controller.reset();
}

bool CardGraphOutputter::CreateController() {
    DropGraph();
    _controller = MakePlayerController(GetVideoWindow());
    return _controller != nullptr;
}

bool CardGraphOutputter::AddSources(ComPtr<IDiskIOSource2>& video, ComPtr<IDiskIOSource2>& audio) {
    EGraphBuilder& graph = _controller->GetGraph();
    _video_source_filter = EFilter(graph, CLSID_DiskIOSource, "Video source", 0);
    _audio_source_filter = EFilter(graph, CLSID_DiskIOSource, "Audio source", 0);
    // The checks stop at the first failure, so `video` may already be set when false is returned.
    if (!_video_source_filter.IsValid() || !_audio_source_filter.IsValid() ||
        !_video_source_filter.QueryInterface(IDiskIOSource2::kIid, video.ReleaseAndGetVoidAddress(),
                                             "QI IDiskIOSource2") ||
        !_audio_source_filter.QueryInterface(IDiskIOSource2::kIid, audio.ReleaseAndGetVoidAddress(),
                                             "QI IDiskIOSource2"))
        return false;
    video->SetFileParameter(0, kVideoReadAhead);
    audio->SetFileParameter(0, kAudioReadAhead);
    return true;
}

bool CardGraphOutputter::OpenVideoStream(const CMediaType& type) {
    _video_stream = EVideoSource();
    // Only the EFilter part is assigned: the stream starts out new but stands on the source filter
    // AddSources made.
    _video_stream.EFilter::operator=(_video_source_filter);
    return _video_stream.SetMediaType(_controller->GetGraph(), track::kAll, -1, &type,
                                      program::MediaTypeUtil::Describe(type, false, true));
}

// `out` is written only after every connection has succeeded; on failure the caller's pin is
// unchanged.
bool CardGraphOutputter::OpenAudioThroughMixer(const CMediaType& type, EPin& out) {
    EGraphBuilder& graph = _controller->GetGraph();
    _audio_stream = EAudioSource();
    _audio_stream.EFilter::operator=(_audio_source_filter);
    if (!_audio_stream.SetMediaType(graph, track::kAll, -1, &type,
                                    program::MediaTypeUtil::Describe(type, false, true)))
        return false;
    EAudioMixer mixer;
    if (!mixer.Create(graph, 0) || !mixer.AddPin() ||
        !_audio_stream.GetOutputPin().ConnectDirect(mixer.GetInputPin(0), nullptr, 0))
        return false;
    out = mixer.GetOutputPin(0);
    return true;
}

EFilter CardGraphOutputter::MakeDvDecoder() {
    EFilter decoder(_controller->GetGraph(), CLSID_DvDecoderFilter, "DV Decoder", 0);
    ComPtr<IIPDVDec> settings;
    // A decoder without this interface is still returned, at its own default resolution. An
    // invalid one is returned as well, and ChainDecoder turns it down.
    if (decoder.IsValid() &&
        SUCCEEDED(decoder.RawQueryInterface(IIPDVDec::kIid, settings.ReleaseAndGetVoidAddress())))
        settings->put_IPDisplay(kDvResolutionFull);
    return decoder;
}

// `pin` moves on only on success, so calls can follow one another: source to decoder, then decoder
// output to the next filter.
bool CardGraphOutputter::ChainDecoder(EPin& pin, EFilter decoder) {
    if (!decoder.IsValid() || !pin.ConnectDirect(decoder.GetInputPin(0), nullptr, 0)) {
        _video_source_filter.DumpChain(0);
        return false;
    }
    pin = decoder.GetOutputPin(0);
    return true;
}

bool CardGraphOutputter::ShowPreview(const EPin& video, const EPin& audio) {
    CWnd* window = GetVideoWindow();
    _target = std::make_unique<OnscreenTarget>();
    _target->SetRendererClsid(OnscreenTarget::GetDefaultRendererClsid());
    RECT rect{};
    window->GetClientRect(&rect);
    // Repaint handling is restored only once the preview is connected. On failure `_target` stays
    // set until DropGraph.
    return _target->Connect(window, rect, _controller->GetGraph(), video, audio) &&
           _controller->RestoreRepaintHandling();
}

void CardGraphOutputter::FinishBuild(IDiskIOSource2* video, IDiskIOSource2* audio) {
    video->InitStreams();
    audio->InitStreams();
    _video_source_filter.DumpChain(0);
    _audio_source_filter.DumpChain(0);
    ShowPlayerVideo(GetVideoWindow(), true);
    _last_seek = -1;
}

// A null `seeking` is skipped without a trace, so a graph lacking one of the two interfaces can
// use the same call. `stop` is only a placeholder, as NoPositioning makes the graph ignore it.
void CardGraphOutputter::PutPosition(IMediaSeeking* seeking, LONGLONG time, const char* what) {
    LONGLONG stop = 0;
    if (seeking &&
        FAILED(seeking->SetPositions(&time, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning)))
        TracePrintf("%s\n", what);
}

}  // namespace fw
