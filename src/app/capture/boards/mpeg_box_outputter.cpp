/*
 * Holds what outputters playing a finished MPEG file need: format checks, copies of the movie's
 * video and audio lists, and the steps for building a playback graph. Clips arrive through
 * SetClipList, and BeginGraph later picks the first video clip and makes the controller.
 * AddFileSource and PrepareLists then serve the class that completes the graph. The controller
 * doubles as state: IsReady, IsPlaying and the status text depend on it.
 */
#include "app/capture/boards/mpeg_box_outputter.h"

#include "app/capture/boards/board_outputters.h"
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
#include "platform/graph/interfaces.h"
#include "platform/graph/uuids.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {

MpegBoxOutputter::MpegBoxOutputter() : _video(new ClipList), _audio(new ClipList) {}

MpegBoxOutputter::~MpegBoxOutputter() = default;

bool MpegBoxOutputter::IsPlaying() {
    return _controller && _controller->IsRunning();
}

void MpegBoxOutputter::InitMovieFormat(MovieFormat& format, void* context) {
    Outputter::InitMovieFormat(format, context);
    format.SetMpegFormat(5);
}

bool MpegBoxOutputter::AdjustMovieFormat(MovieFormat& format, void* context) {
    // A format that already names MPEG keeps its own settings; any other is overwritten with the
    // preset from InitMovieFormat.
    if (format.GetVideoCompression(true).find("MPEG") == std::string::npos)
        InitMovieFormat(format, context);
    return true;
}

bool MpegBoxOutputter::CanPlayFile(const std::string& path) {
    RefPtr<MediaFile> file = MediaFile::Create(path, 0, 0);
    // Being open is not enough: the file must also be disk-I/O MPEG. It is opened only for this
    // test.
    return file && file->IsOpen() && file->IsDiskIOMpeg();
}

std::string MpegBoxOutputter::GetDefaultExtension() {
    return AString::LoadResourceString(ids::kCaptureFileExtension);
}

std::string MpegBoxOutputter::GetFileFilter() {
    return AString::LoadResourceString(ids::kMpegFileFilter);
}

bool MpegBoxOutputter::ListReset() {
    _video->RemoveAll();
    _audio->RemoveAll();
    return true;
}

bool MpegBoxOutputter::SetClipList(ClipList* clips, int kind) {
    // A null list or another kind is ignored and still reported as success.
    if (!clips || (kind != kVideoList && kind != kAudioList))
        return true;
    (kind == kVideoList ? _video : _audio)
        ->CopyFrom(*clips, track::kAll, asset_kind::kAnyKind, selection::kAny);
    return true;
}

std::string MpegBoxOutputter::GetStatusText() {
    return IsReady() ? std::string() : AString::LoadResourceString(ids::kOutputBoxNotReady);
}

int MpegBoxOutputter::GetSegmentMode() {
    Settings* settings = GetSettings();
    return settings && settings->GetMpegMinimalRendering() ? 1 : 0;
}

Clip* MpegBoxOutputter::FirstVideoClip() const {
    return _video->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
}

Clip* MpegBoxOutputter::BeginGraph() {
    // Without a video window the call ends before the old graph is touched.
    if (!GetVideoWindow())
        return nullptr;
    // The old controller is destroyed before a new one is made. If the video list turns out empty,
    // none is left and IsReady turns false.
    _controller.reset();
    Clip* first = FirstVideoClip();
    if (!first)
        return nullptr;
    _controller = MakePlayerController(GetVideoWindow());
    return _controller ? first : nullptr;
}

bool MpegBoxOutputter::AddFileSource(EFilter& source, EGraphBuilder& graph, const std::string& path) {
    if (!source.CoCreateInstance(graph, CLSID_AsyncReader, "Async File Source", 0))
        return false;
    ComPtr<IFileSourceFilter> loader;
    // The order matters: Load runs only once the interface was obtained. The converted path is a
    // temporary that lives until the whole expression ends, so the pointer holds during the call.
    // The null media type leaves it to the filter to determine the type.
    return source.QueryInterface(IFileSourceFilter::kIid, reinterpret_cast<void**>(loader.GetAddressOf()),
                                 "QI IFileSourceFilter") &&
           SUCCEEDED(loader->Load(reinterpret_cast<LPCOLESTR>(Utf8ToUtf16(path).c_str()), nullptr));
}

void MpegBoxOutputter::PrepareLists(const char* name, GraphController& controller, bool trace_mismatch) {
    PrepareMovieLists(name, controller, *_video, *_audio, trace_mismatch, false);
}

}  // namespace fw
