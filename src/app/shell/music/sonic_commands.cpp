/*
 * Turns a stored music request into a clip change. Each command's Do builds a new SonicAsset from
 * its strings, gives asset and clip the same duration, and leaves the change to the movie to its
 * base class through InsertClip or ReplaceClip. Serialize carries that request through an archive,
 * so Do needs nothing but the command's own fields and, for an edit, the current selection.
 */
#include "app/shell/music/sonic_commands.h"

#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/shell/music/sonic_asset.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(NewSonicCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(EditSonicCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

NewSonicCommand::NewSonicCommand(const std::string& style, const std::string& cue, const std::string& version,
                                 const std::string& disc_id, const std::string& disc_title, Timecode duration,
                                 Timecode position, int32_t track)
    : _style(style),
      _cue(cue),
      _version(version),
      _disc_id(disc_id),
      _disc_title(disc_title),
      _duration(duration),
      _position(position < 0 ? Timecode(0) : position),
      _track(track) {}

int NewSonicCommand::GetNameId() const {
    return ids::kNewSonicCommandName;
}

// The archive holds no field names, so reading must follow the order of writing: position,
// duration, track, then the five strings.
void NewSonicCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t(_position) << int32_t(_duration) << _track;
        ar << _style << _cue << _version << _disc_id << _disc_title;
        return;
    }
    // Times travel as 32-bit integers, so they are read into locals of that width before going
    // into the Timecode fields.
    int32_t position = 0, duration = 0;
    ar >> position >> duration >> _track;
    _position = position;
    _duration = duration;
    ar >> _style >> _cue >> _version >> _disc_id >> _disc_title;
}

void NewSonicCommand::Do(CArchive&) {
    RefPtr<SonicAsset> asset = new SonicAsset(_style, _cue, _version, _disc_id, _disc_title);
    asset->SetDuration(_duration);
    RefPtr<Clip> clip = new Clip(asset.Get(), _position, _track);
    clip->SetDuration(_duration, false);
    InsertClip(clip.Get(), true);
}

EditSonicCommand::EditSonicCommand(const std::string& style, const std::string& cue,
                                   const std::string& version, const std::string& disc_id,
                                   const std::string& disc_title, Timecode duration)
    : _style(style),
      _cue(cue),
      _version(version),
      _disc_id(disc_id),
      _disc_title(disc_title),
      _duration(duration) {}

int EditSonicCommand::GetNameId() const {
    return ids::kEditSonicCommandName;
}

// The same layout as the new-clip command without position and track, since an edit works on a
// clip that already has its place.
void EditSonicCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t(_duration);
        ar << _style << _cue << _version << _disc_id << _disc_title;
        return;
    }
    int32_t duration = 0;
    ar >> duration;
    _duration = duration;
    ar >> _style >> _cue >> _version >> _disc_id >> _disc_title;
}

// Takes its target from the selection when it runs. With no list, no selected clip or a clip of
// another asset type it returns without changing anything.
void EditSonicCommand::Do(CArchive&) {
    ClipList* list = MovieList();
    Clip* clip = list ? list->GetFirstSelected(false) : nullptr;
    if (!clip || !clip->GetAsset() || clip->GetAsset()->GetType() != asset_type::kSonic)
        return;
    // The edits go to a clone, so the clip in the list stays as it was until ReplaceClip gets
    // both.
    RefPtr<Clip> clone = clip->Clone();
    RefPtr<SonicAsset> asset = new SonicAsset(_style, _cue, _version, _disc_id, _disc_title);
    asset->SetDuration(_duration);
    clone->SetAsset(asset.Get());
    clone->SetComment(clip->GetComment());
    clone->SetDuration(_duration, false);
    // What the replacement changes: the asset, the length and the comment.
    clone->SetFlags(Clip::kHasAsset | Clip::kHasSourceDuration | Clip::kHasComment);
    ReplaceClip(clip, *clone);
    if (Movie* movie = CurrentMovie())
        movie->SetModifiedFlag();
    list->Notify();
}

}  // namespace fw
