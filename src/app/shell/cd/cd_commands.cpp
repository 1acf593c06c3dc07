/*
 * Rebuilds CD clips from plain stored values: each Do makes a fresh CdAsset from the command's
 * fields, then inserts a new clip or replaces the selected one. Serialize has to restore those
 * fields before Do can repeat a loaded command. The archive passed to Do is not used.
 */
#include "app/shell/cd/cd_commands.h"

#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/shell/cd/cd_asset.h"
#include "resources/string_ids.h"

namespace fw {

// Both name ClipListCommand as the base because CdClipCommand, which lies between, declares no
// serial class of its own.
IMPLEMENT_SERIAL(NewCdCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(EditCdCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

CdClipCommand::CdClipCommand(const std::string& album_title, const std::string& disc_id, int32_t track_index,
                             const std::string& song_title, Timecode asset_length, Timecode mark_in,
                             Timecode duration)
    : _album_title(album_title),
      _disc_id(disc_id),
      _track_index(track_index),
      _song_title(song_title),
      _asset_length(asset_length),
      _mark_in(mark_in),
      _duration(duration) {}

int CdClipCommand::GetNameId() const { return ids::kCdCommandName; }

// Returns a new object that nobody holds yet; both callers put it straight into a RefPtr. It has
// no working file, so its sound must still be prepared.
CdAsset* CdClipCommand::MakeAsset() const {
    return new CdAsset(_album_title, _asset_length, _disc_id, _track_index, _song_title);
}

// Position sits between the song title and the track index, and the clip's track comes last. A
// null pointer leaves its field out of the stream, so writing and reading must pass the same
// choice of pointers, and both branches must keep the same order.
void CdClipCommand::SerializeFields(CArchive& ar, Timecode* position, int32_t* track) {
    if (ar.IsStoring()) {
        ar << _album_title << _disc_id << _asset_length << _mark_in << _duration << _song_title;
        if (position) ar << *position;
        ar << _track_index;
        if (track) ar << *track;
        return;
    }
    ar >> _album_title >> _disc_id >> _asset_length >> _mark_in >> _duration >> _song_title;
    if (position) ar >> *position;
    ar >> _track_index;
    if (track) ar >> *track;
}

NewCdCommand::NewCdCommand(const std::string& album_title, const std::string& disc_id, int32_t track_index,
                           const std::string& song_title, Timecode asset_length, Timecode mark_in,
                           Timecode duration, Timecode position, int32_t track)
    : CdClipCommand(album_title, disc_id, track_index, song_title, asset_length, mark_in, duration),
      _position(position),
      _track(track) {}

void NewCdCommand::Serialize(CArchive& ar) { SerializeFields(ar, &_position, &_track); }

void NewCdCommand::Do(CArchive&) {
    RefPtr<CdAsset> asset = MakeAsset();
    // The clip goes to the stored track, which is 4 in a default-made command until Serialize
    // fills it.
    RefPtr<Clip> clip = new Clip(asset.Get(), _position, _track);
    clip->SetDuration(_duration, false);
    clip->SetMarkIn(_mark_in);
    InsertClip(clip.Get(), true);
}

void EditCdCommand::Serialize(CArchive& ar) { SerializeFields(ar, nullptr, nullptr); }

void EditCdCommand::Do(CArchive&) {
    ClipList* list = MovieList();
    Clip* clip = list ? list->GetFirstSelected(false) : nullptr;
    // Without a movie list, a selection or a CD asset on the first selected clip, the command
    // changes nothing.
    if (!clip || !clip->GetAsset() || clip->GetAsset()->GetType() != asset_type::kCd) return;
    // The edit is made on a clone and handed to ReplaceClip, so the selected clip is not altered
    // directly here. Whatever the clone carries beyond asset, duration, mark-in and flags comes
    // from the old clip.
    RefPtr<Clip> clone = clip->Clone();
    RefPtr<CdAsset> asset = MakeAsset();
    clone->SetAsset(asset.Get());
    clone->SetDuration(_duration, false);
    clone->SetMarkIn(_mark_in);
    clone->SetFlags(Clip::kHasAsset | Clip::kHasSourceDuration | Clip::kHasMarkIn);
    ReplaceClip(clip, *clone);
    if (Movie* movie = CurrentMovie()) movie->SetModifiedFlag();
    list->Notify();
}

}  // namespace fw
