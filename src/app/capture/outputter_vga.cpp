/*
 * Plays the clips on the screen through a graph controller, a feed that reads the clip list and a
 * target that shows the result. SetClipList gathers copies of the clips, and LoadClips builds the
 * graph if there is none and loads them into the feed. After that Play, Pause, Stop and Seek act
 * on the controller; while it is absent they answer false. Play takes the target to full screen
 * and Stop brings it back. Close empties the list and dismantles the graph.
 */
#include "app/capture/outputter_vga.h"

#include "app/export/render/single_feed_source.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/monitor_manager.h"
#include "app/foundation/settings.h"
#include "app/graph/graph_controller.h"
#include "app/uikit/onscreen_target.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/movie_format.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/model/track_info.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(OutputterVGA, Outputter, VERSIONABLE_SCHEMA | 1)

OutputterVGA::OutputterVGA() : _clips(new ClipList) {
    _name = AString::LoadResourceString(ids::kOutputScreenName);
    _type = kScreen;
}

OutputterVGA::~OutputterVGA() {
    Close();
}

// The clone starts with its own empty clip list and no graph.
OutputterVGA* OutputterVGA::Clone() const {
    TracePrintf("OutputterVGA: missing copy constructor\n");
    return new OutputterVGA;
}

// Picks the compression with the largest share among the clips, and DV when there is no list. Ties
// matter: PICVIDEO MJPEG has to beat both others, so shares of 40, 40 and 20 for PICVIDEO, VR10
// and DV give VR10, while 50, 0 and 50 give DV.
std::string OutputterVGA::ChooseCompression(const ClipList* clips) {
    if (!clips)
        return "DV";
    const int mjpeg = clips->GetCompressorShare("PICVIDEO MJPEG");
    const int vr10 = clips->GetCompressorShare("VR10 MJPEG");
    const int dv = clips->GetCompressorShare("DV");
    if (mjpeg > dv && mjpeg > vr10)
        return "PICVIDEO MJPEG";
    if (dv < vr10)
        return "VR10 MJPEG";
    return "DV";
}

// The context has to be a ClipList or null, since the cast cannot check it. The chosen compression
// is kept in the member for AdjustMovieFormat.
void OutputterVGA::InitMovieFormat(MovieFormat& format, void* context) {
    format.SetDefaults();
    _compression = ChooseCompression(static_cast<const ClipList*>(context));
    format.SetVideoCompression(_compression);
    // The size depends on the video standard, so the defaults that settle it have to be set
    // before.
    format.SetFrameSize(Settings::GetFrameWidthFor(format.IsPal()),
                        Settings::GetFrameHeightFor(format.IsPal()));
    format.SetVideoDataRate(3600000);
    format.SetPcm(48000, 16, 2);
    format.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
    // Both MJPEG variants share one profile, and only they are given a quality.
    if (_compression != "DV") {
        format.SetVideoQuality(95);
        format.SetProfileName("MJPEG");
        format.SetProfileDescription(AString::LoadResourceString(ids::kCaptureAviHighText));
    } else {
        format.SetProfileName(AString::LoadResourceString(ids::kCaptureFormatDv));
        format.SetProfileDescription(AString::LoadResourceString(ids::kCaptureDvText));
    }
}

// Relies on the compression that the last InitMovieFormat chose. Frame size, data rate and sound
// stay as the caller has them.
bool OutputterVGA::AdjustMovieFormat(MovieFormat& format, void*) {
    format.SetVideoCompression(_compression);
    format.SetStandardFrameRate(format.IsPal());
    return true;
}

// The format is not compared: a file passes when its compressor is known and found in the
// compressor list.
bool OutputterVGA::CanPlayFile(const std::string& path) {
    RefPtr<MediaFile> file = MediaFile::Create(path, 0, 0);
    if (!file || !file->IsOpen())
        return false;
    Compressor* compressor = file->GetMatchingCompressor();
    return compressor && GetCompressors().FindByName(compressor->GetName());
}

std::string OutputterVGA::GetDefaultExtension() {
    return AString::LoadResourceString(ids::kMovieFileExtension);
}
std::string OutputterVGA::GetFileFilter() {
    return AString::LoadResourceString(ids::kAlbumVideoFilter);
}
std::string OutputterVGA::GetPanelPrompt() {
    return AString::LoadResourceString(ids::kOutputScreenReady);
}
std::string OutputterVGA::GetPanelStartMessage() {
    return AString::LoadResourceString(ids::kOutputScreenRunning);
}

bool OutputterVGA::IsPlaying() {
    return _controller && _controller->IsRunning();
}

// A null pointer is allowed and comes straight back. Without a controller the position is 0.
Timecode* OutputterVGA::GetPosition(Timecode* out) {
    if (out)
        *out = _controller ? _controller->GetPosition() : Timecode(0);
    return out;
}

bool OutputterVGA::Seek(Timecode position, int precision) {
    if (!_controller)
        return false;
    // The last valid position is one before the end: with a duration of 300, both 300 and 450
    // become 299. A duration of 0 limits nothing.
    if (_duration > 0 && position >= _duration)
        position = _duration - 1;
    // With precision 0 a seek to the place where the graph is already paused is skipped. The
    // comparison uses the limited position, so it has to follow the step above. Other precisions
    // always set the position again.
    if (precision == 0) {
        OAFilterState state = 0;
        _controller->GetState(50, &state);
        if (state == State_Paused && _controller->GetCachedPosition() == position)
            return true;
    }
    std::lock_guard hold(_lock);
    // Pause takes the same lock again, so the lock has to be re-entrant.
    Pause();
    _controller->SetMediaPosition(position, -1);
    return true;
}

bool OutputterVGA::Play() {
    if (!_controller)
        return false;
    std::lock_guard hold(_lock);
    // In the display's theatre mode the picture already goes to the television full size.
    if (_target && !GetMonitorManager().IsTheatreModeActive())
        _target->EnterFullScreen();
    return _controller->Play();
}

// The target stays in full screen during a pause; leaving it is left to Stop and LeaveFullScreen.
bool OutputterVGA::Pause() {
    if (!_controller)
        return false;
    std::lock_guard hold(_lock);
    return _controller->Pause();
}

bool OutputterVGA::Stop() {
    if (!_controller)
        return false;
    std::lock_guard hold(_lock);
    // The controller's answer is kept, because leaving full screen afterwards must not change the
    // result.
    const bool stopped = _controller->Stop();
    if (_target && _target->IsFullScreen())
        _target->ExitFullScreen();
    return stopped;
}

bool OutputterVGA::Close() {
    // Stop comes before DeleteGraph, as it needs the target to leave full screen and DeleteGraph
    // destroys it.
    if (_controller)
        Stop();
    _clips->RemoveAll();
    _duration = 0;
    DeleteGraph();
    return true;
}

// The target and the feed work on the controller's graph, so they go first and the controller
// last. The tests for null let this run on a graph that was only partly built, or not at all.
void OutputterVGA::DeleteGraph() {
    if (_target)
        _target->Disconnect();
    _target.reset();
    _feed.reset();
    if (_controller)
        _controller->Cleanup();
    _controller.reset();
}

// Only the list is emptied. The graph and the duration stay until LoadClips or Close.
bool OutputterVGA::ListReset() {
    _clips->RemoveAll();
    return true;
}

// Pictures and sound end up in the same list. A null list, or a kind other than these two, changes
// nothing and still counts as success.
bool OutputterVGA::SetClipList(ClipList* clips, int kind) {
    if (!clips)
        return true;
    if (kind == kVideoList) {
        _clips->CopyFrom(*clips, track::kAll, asset_kind::kAnyKind, selection::kAny);
    } else if (kind == kAudioList) {
        ClipIterator it(*clips, track::kAll);
        for (Clip* clip = it.First(); clip; clip = it.Next()) {
            // The track is changed on a copy, so the caller's clip keeps its own. A clip that
            // cannot be cloned is left out.
            RefPtr<Clip> copy = clip->Clone();
            if (!copy)
                continue;
            copy->SetTrack(track::kAudio1);
            _clips->AddTail(copy.Get());
        }
    }
    return true;
}

// Needs a video window and replaces any earlier graph. The controller comes first, because the
// feed and the target are both given its graph.
bool OutputterVGA::BuildGraph() {
    CWnd* window = GetVideoWindow();
    if (!window)
        return false;
    DeleteGraph();
    _controller = std::make_unique<GraphController>();
    // The player that holds the video window hears of the end of the movie.
    CWnd* player = window->GetParent();
    // A window without a parent is notified itself.
    if (!_controller->Create(player ? player : window))
        return false;
    MovieFormat format;
    _clips->GetMovieFormat(format, std::string());
    format.SetVideoCompression(std::string());
    _feed = std::make_unique<SingleFeedSource>();
    if (!_feed->SetClipList(&_controller->GetGraph(), &format, _clips.Get(), 0))
        return false;
    // Either pin may stay invalid, hence the tests before the chains are traced.
    EPin video, audio;
    _feed->GetVideoPin(video);
    _feed->GetAudioPin(audio);
    _target = std::make_unique<OnscreenTarget>();
    RECT rect{};
    window->GetClientRect(&rect);
    if (!_target->Connect(window, rect, _controller->GetGraph(), video, audio))
        return false;
    if (video.IsValid())
        video.Filter().DumpChain(0);
    if (audio.IsValid())
        audio.Filter().DumpChain(0);
    return true;
}

bool OutputterVGA::LoadClips() {
    // An existing graph is used again for new clips. After a failed build Close is needed, since a
    // controller left behind would make the next call take the graph for complete.
    if (!_controller && !BuildGraph()) {
        Close();
        return false;
    }
    // Seek uses this duration as its limit, so it is refreshed with each load.
    _duration = _clips->GetDuration();
    _controller->SetPositions(_duration);
    _feed->LoadClips(_clips.Get());
    return true;
}

std::string OutputterVGA::GetStatusText() {
    return _controller ? std::string() : AString::LoadResourceString(ids::kOutputScreenNotReady);
}

void OutputterVGA::ShowOverlay() {
    if (_target)
        _target->Show();
}

void OutputterVGA::HideOverlay() {
    if (_target)
        _target->Hide();
}

// Answers true also when the target was not in full screen or does not exist.
bool OutputterVGA::LeaveFullScreen() {
    if (_target && _target->IsFullScreen())
        _target->ExitFullScreen();
    return true;
}

bool OutputterVGA::IsFullScreen() {
    return _target && _target->IsFullScreen();
}

}  // namespace fw
