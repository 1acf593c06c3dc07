/*
 * Plays a movie or a single file through an Outputter device. Load copies the clips into separate
 * video and audio lists, gives them to the device and seeks to the start position; the transport
 * calls then go to that same device. CanContinue is the check that notices when the device has
 * stopped by itself. Unload drops the device, after which the methods give neutral answers until
 * SetOutputter supplies another.
 */
#include "app/shell/player/video_playee.h"

#include "app/capture/output_manager.h"
#include "app/capture/outputter.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/model/track_info.h"
#include "app/foundation/app_services.h"
#include "app/shell/kestova_app.h"
#include "app/shell/player/player.h"

namespace fw {

namespace {

// Device types that draw into the player's video area; the others have a window of their own.
bool DrawsInPlayer(int32_t type) {
    // This is a range test, so it depends on the order of the type numbers in Outputter. A type
    // added between the two ends counts as drawing in the player unless it is excluded here as
    // well.
    return type >= Outputter::kVrVfw && type <= Outputter::kClipcaseB && type != Outputter::kKiv1394 &&
           type != Outputter::kEastmere;
}

bool ShuttingDown() {
    KestovaApp* app = GetApp();
    return app && app->IsShuttingDown();
}

}  // namespace

namespace {

// The movie playee plays out through whichever device the output manager makes current.
void FollowCurrentOutputter(Outputter* outputter) {
    // The cast gives null both when no playee has this id and when the one found is of another
    // class, so a device change is then ignored.
    if (auto* playee = dynamic_cast<VideoPlayee*>(Playee::FindPlayee(VideoPlayee::kId)))
        playee->SetOutputter(outputter);
}
[[maybe_unused]] const bool g_follows_outputter = (SetCurrentOutputterHandler(&FollowCurrentOutputter), true);

}  // namespace

VideoPlayee::VideoPlayee(int32_t id, ClipList* clips, CWnd* owner, Outputter* outputter)
    : Playee(id, clips, owner), _outputter(outputter) {}

// Destroying a playee that still has its device runs the full Unload, including the message to the
// owner. After an earlier Unload the device is already null and the call returns at once.
VideoPlayee::~VideoPlayee() {
    Unload();
    _outputter = nullptr;
}

// The old device is held in a RefPtr before the member is overwritten, so it stays alive for the
// caller. Neither device is opened or closed here.
RefPtr<Outputter> VideoPlayee::SetOutputter(Outputter* outputter) {
    RefPtr<Outputter> previous = _outputter;
    _outputter = outputter;
    return previous;
}

bool VideoPlayee::Load(Timecode position) {
    if (!_outputter || !_clip_list) return false;
    RefPtr<ClipList> video = new ClipList, audio = new ClipList;
    ClipIterator it(*_clip_list, track::kAll);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        // The device's lists receive clones, so the movie's own list keeps its clips. A clip that
        // yields no clone is left out.
        RefPtr<Clip> copy = clip->Clone();
        if (!copy) continue;
        (TrackInfo::TrackMatches(track::kAnyAudio, clip->GetTrack()) ? audio : video)->AddTail(copy.Get());
    }
    video->UpdateTimes();
    audio->UpdateTimes();
    Player* player = Player::GetCurrent();
    // The owner's window is the default. It is replaced by the player's video window when the
    // device draws there and a player exists.
    CWnd* window = GetOwner();
    if (DrawsInPlayer(_outputter->GetType()) && player) window = player->ShowVideoWindow(true, true, nullptr);
    _outputter->SetVideoWindow(window);
    _outputter->Open();
    _outputter->ListReset();
    _outputter->SetClipList(video.Get(), Outputter::kVideoList);
    _outputter->SetClipList(audio.Get(), Outputter::kAudioList);
    _outputter->LoadClips();
    if (player) player->UpdateDuration(video.Get());
    // A device that is not ready is closed but kept in _outputter, so a later Load can try it
    // again.
    if (!_outputter->IsReady()) {
        _outputter->Close();
        return false;
    }
    _outputter->ApplySettings();
    // The 2 becomes the play mode that Seek passes to the device; this class ignores the last
    // argument.
    ExecuteSeek(position, 2, 1);
    if (video->CountClips(track::kAll, 0, 0) > 0) _outputter->ShowOverlay();
    return true;
}

void VideoPlayee::Unload() {
    if (!_outputter) return;
    _outputter->HideOverlay();
    _outputter->Close();
    // The device is dropped before the name is cleared. The base SetName is named explicitly
    // because this class's own version goes to SetFile, which refuses without a device.
    _outputter = nullptr;
    Playee::SetName(std::string());
    Playee::SetClipList(RefPtr<ClipList>(new ClipList).Get(), 0);
    if (ShuttingDown()) return;
    if (Player* player = Player::GetCurrent()) player->ShowVideoWindow(false, true, nullptr);
    // Posting lets Unload finish before the owner handles the message. The handle is tested
    // because a CWnd object can exist without a window.
    if (CWnd* owner = GetOwner(); owner && owner->m_hWnd) owner->PostMessage(kMsgDeviceReleased, 0, 0);
}

bool VideoPlayee::SetFile(const std::string& path) {
    // The name and clips are replaced after the device has accepted the path and a list has been
    // built, so a refusal up to that point leaves the earlier ones in place.
    if (!_outputter || !_outputter->CanPlayFile(path)) return false;
    RefPtr<ClipList> clips = Player::MakeClipListForFile(path);
    if (!clips) return false;
    Playee::SetClipList(clips.Get(), 0);
    return Playee::SetName(path);
}

bool VideoPlayee::CanContinue() {
    Player* player = Player::GetCurrent();
    if (!_outputter || !player || player->GetPlayState() != Player::kPlaying) return true;
    if (_outputter->IsPlaying()) return false;
    // Called for its side effect: it stores the place where the device stopped before the player
    // is told of the end.
    GetPosition();
    if (player->m_hWnd) player->PostMessage(Player::kMsgEndOfPlayee, 0, 0);
    return true;
}

void VideoPlayee::Attach(PreviewGraph* graph) {
    if (!graph) Unload();
    Playee::Attach(graph);
}

// Unlike GetMediaPosition, this also updates the cached position. Without a device both return 0,
// and 0 is what gets cached.
Timecode VideoPlayee::GetPosition() {
    const Timecode position = GetMediaPosition();
    SetCachedPosition(position);
    return position;
}

Timecode VideoPlayee::GetMediaPosition() {
    Timecode position = 0;
    if (_outputter) _outputter->GetPosition(&position);
    return position;
}

void VideoPlayee::SetPlayMode(int mode) {
    Playee::SetPlayMode(mode);
    if (_outputter) _outputter->SetSeekMode(mode);
}

void VideoPlayee::Seek(Timecode position) {
    // A movie (no file of its own) keeps the preview in step with the device.
    if (_name.empty() && GetGraph()) Playee::Seek(position);
    if (_outputter) _outputter->Seek(position, GetPlayMode());
    SetCachedPosition(position);
}

void VideoPlayee::Play() {
    if (_outputter) _outputter->Play();
}

void VideoPlayee::Pause() {
    if (!_outputter) return;
    _outputter->Pause();
    // Read after the device has paused, so the preview is moved to the place where the device came
    // to rest.
    const Timecode position = GetPosition();
    if (_name.empty() && GetGraph()) Playee::Seek(position);
}

void VideoPlayee::Stop() {
    if (_outputter) _outputter->Stop();
}

void VideoPlayee::OnEnd() {
    if (_outputter) _outputter->LeaveFullScreen();
}

void VideoPlayee::ExecuteSeek(Timecode position, int precision, int) {
    if (!_outputter) return;
    // The mode must be set first, because Seek reads it back through GetPlayMode.
    SetPlayMode(precision);
    Seek(position);
}

int VideoPlayee::Custom1(int percent) { return _outputter && _outputter->SetAudioVolume(percent) ? 1 : 0; }

int VideoPlayee::Custom2(int) {
    int percent = -1;
    if (!_outputter) return 0;
    return _outputter->GetPlaybackVolume(&percent) ? percent : -1;
}

int VideoPlayee::Custom3(int) {
    int percent = -1;
    if (!_outputter) return 0;
    return _outputter->GetAudioVolume(&percent) ? percent : -1;
}

void VideoPlayee::Poll(int, int) {
    if (_outputter) _outputter->UpdateWindowPosition();
}

bool VideoPlayee::IsValid() { return _outputter && _outputter->PlaysTimeline(); }

bool VideoPlayee::DescribeFormat(MovieFormat& format) {
    if (!_outputter) return false;
    format.SetVideoCompression(_outputter->GetCompressionName());
    return true;
}

std::string VideoPlayee::GetDescription() { return _outputter ? _outputter->GetStatusText() : std::string(); }

bool VideoPlayee::CanScan() { return !_outputter || _outputter->CanSeek(); }

bool VideoPlayee::CanRewind() { return !_outputter || _outputter->CanGoToStart(); }

bool VideoPlayee::EnterFullScreen() { return _outputter && _outputter->EnterFullScreen(); }

bool VideoPlayee::ExitFullScreen() {
    if (!_outputter) return false;
    // The result is taken before the player is stopped, and the stop follows even when the device
    // reports false. CancelFullScreen leaves the player alone.
    const bool left = _outputter->LeaveFullScreen();
    if (Player* player = Player::GetCurrent()) player->OnStop();
    return left;
}

bool VideoPlayee::IsFullScreen() { return _outputter && _outputter->IsFullScreen(); }

bool VideoPlayee::CancelFullScreen() { return _outputter ? _outputter->LeaveFullScreen() : Playee::CancelFullScreen(); }

}  // namespace fw
