/*
 * Plays the movie's CD clips on the drive itself and translates between movie time and disc time.
 * SetPosition finds the clip and stores three millisecond values that GetMediaPosition uses for
 * the way back, so a seek has to precede Play. PollPosition follows the drive and reports the
 * clip's end to the player.
 */
#include "app/shell/cd/cd_playee.h"

#include "app/media/audio/cd_device.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/assets/asset.h"
#include "app/shell/cd/cd_asset.h"
#include "app/shell/player/player.h"
#include "platform/multimedia/mci.h"

namespace fw {

CdPlayee::CdPlayee(int32_t id, ClipList* clips, CWnd* owner, CdDevice* device)
    : Playee(id, clips, owner), _device(device) {
    _name = "CdPlayee";
}

CdDevice* CdPlayee::Device() const { return _device ? _device : GetCdDevice(); }

void CdPlayee::Attach(PreviewGraph* graph) {
    // No graph is kept, since the drive makes the sound; detaching only stops it.
    if (!graph) Stop();
    _graph = nullptr;
}

Timecode CdPlayee::GetDuration() { return _clip_list ? _clip_list->GetDuration() : Timecode(0); }

void CdPlayee::SetPosition(Timecode position) {
    // Cached first, so the position holds even when no CD clip lies there or the drive does not
    // open.
    SetCachedPosition(position);
    Clip* clip = _clip_list ? _clip_list->FindClipAt(position, track::kAll, asset_type::kCd) : nullptr;
    auto* asset = clip ? dynamic_cast<CdAsset*>(clip->GetAsset()) : nullptr;
    CdDevice* device = Device();
    if (!asset || !device) return;
    if (!device->IsOpen() && !device->Open()) return;
    _track_offset = device->GetTrackPosition(asset->GetTrackIndex()) + DWORD(clip->GetMarkIn().ToMilliseconds());
    _stop_position = _track_offset + DWORD(clip->GetDuration(false).ToMilliseconds());
    _clip_start = DWORD(clip->GetStart(false).ToMilliseconds());
    // With the track at 180000 ms and a mark-in of 5000, the offset is 185000. For a clip starting
    // at 60000, movie time 62000 seeks to 187000. Signed 64-bit arithmetic lets a negative result
    // be clamped to 0 instead of wrapping.
    const int64_t target = int64_t(position.ToMilliseconds()) + _track_offset - _clip_start;
    device->Seek(MCI_TO, DWORD(target < 0 ? 0 : target), int(MCI_FORMAT_MILLISECONDS));
}

void CdPlayee::ExecuteSeek(Timecode position, int mode, int /*pauses_player*/) {
    SetPlayMode(mode);
    SetPosition(position);
}

void CdPlayee::Play() {
    CdDevice* device = Device();
    if (!device || !device->IsOpen()) return;
    if (device->Play()) _playing = 1;
}

void CdPlayee::Pause() {
    if (CdDevice* device = Device(); device && device->IsOpen()) device->Pause();
    _playing = 0;
}

void CdPlayee::Stop() {
    if (CdDevice* device = Device(); device && device->IsOpen()) device->Stop();
    _playing = 0;
}

Timecode CdPlayee::GetMediaPosition() {
    CdDevice* device = Device();
    if (!device || !device->IsOpen()) return _position;
    DWORD at = device->GetPosition();
    // Asking for the position also enforces the clip's end: the drive is stopped there, because
    // the disc would otherwise play on past it.
    if (_playing && at >= _stop_position) {
        Stop();
        at = _stop_position;
    }
    const int64_t ms = int64_t(_clip_start) + int64_t(at) - int64_t(_track_offset);
    return Timecode::FromMilliseconds(int32_t(ms < 0 ? 0 : ms));
}

Timecode CdPlayee::PollPosition() {
    if (!_playing) return _position;
    const Timecode position = GetMediaPosition();
    SetCachedPosition(position);
    // Playback was on at entry, so a cleared flag means the end was reached in this very call.
    // Later polls return early, and the message is posted once per playback.
    if (!_playing)
        if (Player* player = Player::GetCurrent(); player && player->m_hWnd)
            player->PostMessage(Player::kMsgEndOfPlayee, 0, 0);
    return position;
}

bool CdPlayee::CheckEnd() {
    PollPosition();
    return !_playing;
}

}  // namespace fw
