#include "app/capture/boards/outputter_lsi.h"

#include "app/capture/boards/player_link.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/graph/graph_controller.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/movie_format.h"
#include "app/model/track_info.h"
#include "common/graph/check_hresult.h"
#include "common/graph/device_lookup.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/uuids.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr GUID AM_KSCATEGORY_CAPTURE = MakeGuid("{65E8773D-8F56-11D0-A3B9-00A0C9223196}");

}  // namespace

IMPLEMENT_DYNCREATE(OutputterLSIWendal, Outputter)

OutputterLSIWendal::OutputterLSIWendal() : _video(new ClipList), _audio(new ClipList) {
    _name = AString::LoadResourceString(ids::kCapturerWendal);
    _type = kLsiWendal;
}

OutputterLSIWendal::~OutputterLSIWendal() {
    Close();
}

void OutputterLSIWendal::InitMovieFormat(MovieFormat& format, void* context) {
    Outputter::InitMovieFormat(format, context);
    format.SetMpegFormat(5);
}

bool OutputterLSIWendal::AdjustMovieFormat(MovieFormat& format, void* context) {
    if (format.GetVideoCompression(true).find("MPEG") == std::string::npos)
        InitMovieFormat(format, context);
    return true;
}

bool OutputterLSIWendal::CanPlayFile(const std::string& path) {
    RefPtr<MediaFile> file = MediaFile::Create(path, 0, 0);
    return file && file->IsOpen() && file->IsDiskIOMpeg();
}

std::string OutputterLSIWendal::GetDefaultExtension() {
    return AString::LoadResourceString(ids::kCaptureFileExtension);
}

std::string OutputterLSIWendal::GetFileFilter() {
    return AString::LoadResourceString(ids::kMpegFileFilter);
}

bool OutputterLSIWendal::IsPlaying() {
    return _controller && _controller->IsRunning();
}

bool OutputterLSIWendal::BuildGraph() {
    CWnd* window = GetVideoWindow();
    if (!window)
        return false;
    _controller.reset();
    Clip* first = _video->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
    if (!first)
        return false;
    const std::string path = first->GetName();
    _controller = std::make_unique<GraphController>();
    try {
        if (!_controller->Create(PlayerWindowOf(window)))
            return false;
    } catch (ComException* error) {
        delete error;
        return false;
    }
    EGraphBuilder& graph = _controller->GetGraph();
    _source.Reset();
    _decoder.Reset();
    _proxy.Reset();
    if (!_source.CoCreateInstance(graph, CLSID_AsyncReader, "Async File Source", 0))
        return false;
    ComPtr<IFileSourceFilter> loader;
    if (!_source.QueryInterface(IFileSourceFilter::kIid, reinterpret_cast<void**>(loader.GetAddressOf()),
                                "QI IFileSourceFilter") ||
        FAILED(loader->Load(reinterpret_cast<LPCOLESTR>(Utf8ToUtf16(path).c_str()), nullptr)))
        return false;

    DeviceLookup lookup(AM_KSCATEGORY_CAPTURE);
    if (!lookup.FindLsiCodec()) {
        TracePrintf("Can't find Wendal filter \n");
        return false;
    }
    ComPtr<IBaseFilter> filter;
    if (!lookup.BindFilter(filter.GetAddressOf()) || !filter) {
        TracePrintf("Cannot bind Wendal decoder\n");
        return false;
    }
    if (!_decoder.Attach(filter.Get(), graph, "LSI Logic 8100"))
        return false;
    if (!_proxy.CoCreateInstance(graph, kProxyClsid, "LSI Proxy Filter", 0))
        return false;
    return _source.GetOutputPin(0).ConnectDirect(_proxy.GetInputPin(0), nullptr, 0) &&
           _proxy.GetOutputPin(0).ConnectDirect(_decoder.GetInputPin(1), nullptr, 0);
}

bool OutputterLSIWendal::LoadClips() {
    if (!_controller && !BuildGraph()) {
        Close();
        return false;
    }
    const Timecode video = _video->GetDuration(), audio = _audio->GetDuration();
    if (video != audio)
        TracePrintf("OutputterLSIWendal duration mismatch, audio: %d, video: %d\n", static_cast<int>(audio),
                    static_cast<int>(video));
    _controller->SetPositions(video);
    TracePrintf("OutputterLSIWendal: load video clips\n");
    _video->PrepareTimes();
    _video->Dump(false);
    TracePrintf("OutputterLSIWendal: load audio clips\n");
    _audio->PrepareTimes();
    _audio->Dump(false);
    return true;
}

bool OutputterLSIWendal::Play() {
    return _controller && _controller->Play();
}

bool OutputterLSIWendal::Pause() {
    return _controller && _controller->Pause();
}

bool OutputterLSIWendal::Stop() {
    return _controller && _controller->Stop();
}

bool OutputterLSIWendal::Close() {
    if (_controller)
        Stop();
    _video->RemoveAll();
    _audio->RemoveAll();
    _source.Reset();
    _decoder.Reset();
    _proxy.Reset();
    _controller.reset();
    return true;
}

bool OutputterLSIWendal::ListReset() {
    _video->RemoveAll();
    _audio->RemoveAll();
    return true;
}

bool OutputterLSIWendal::SetClipList(ClipList* clips, int kind) {
    if (!clips || (kind != kVideoList && kind != kAudioList))
        return true;
    (kind == kVideoList ? _video : _audio)
        ->CopyFrom(*clips, track::kAll, asset_kind::kAnyKind, selection::kAny);
    return true;
}

int OutputterLSIWendal::GetSegmentMode() {
    Settings* settings = GetSettings();
    return settings && settings->GetMpegMinimalRendering() ? 1 : 0;
}

}  // namespace fw
