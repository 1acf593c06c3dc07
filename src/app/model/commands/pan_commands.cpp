/*
 * Edits a track's envelopes, gain and mute as undoable commands. An edit's Do calls BeginLog,
 * changes the track and writes its own undo data to the archive, then lets EndLog spread the
 * envelope over the clips and finish the base record. Undo reads that data back in the order it
 * was written and ends in the base class's Undo. Single key-frame edits record just a key frame or
 * an index, whole-list edits record a copy of the list, and gain and mute write nothing of their
 * own. Choosing the shown envelope skips BeginLog and EndLog altogether.
 */
#include "app/model/commands/pan_commands.h"

#include "app/model/command_fields.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

// The second argument must name the direct base declared in the header. Archives create these
// objects by class name through the default constructor, so renaming a class cuts it off from data
// already stored.
IMPLEMENT_SERIAL(PanCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(AddPanSettingCommand, PanCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(DeletePanSettingCommand, PanCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ChangePanSettingCommand, PanCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(PanListCommand, PanCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SlidePanCommand, PanListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(FadePanCommand, PanListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(RemovePanSettingsCommand, PanListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(TrackPanCommand, PanCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(TrackMuteCommand, PanCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SelectKeyframeListCommand, PanCommand, VERSIONABLE_SCHEMA | 1)

namespace {

int32_t ReadLong(CArchive& ar) {
    LONG value = 0;
    ar >> value;
    return value;
}

}  // namespace

// ---- The base ------------------------------------------------------------------------------------

void PanCommand::Serialize(CArchive& ar) {
    _setting.Serialize(ar);
    SerializeLong(ar, _track);
    SerializeLong(ar, _index);
    SerializeLong(ar, _kind);
}

int PanCommand::GetNameId() const {
    return ids::kPanCommand;
}

// The cast is unchecked, so the caller must pass a PanCommand. The index is not compared here;
// commands that depend on one key frame have to add that test.
bool PanCommand::MergesWith(const Command& older) const {
    const auto& other = static_cast<const PanCommand&>(older);
    return other._track == _track && other._kind == _kind;
}

PanList* PanCommand::TrackList() const {
    Movie* movie = CurrentMovie();
    return movie ? movie->GetTrackPanList(_track, _kind) : nullptr;
}

void PanCommand::BeginLog() {
    GetViewState().MarkTrackEnvelopesStale(_track);
    ClipListCommand::BeginLog();
}

// The envelope is distributed before the base call, so the clips already carry the result when the
// base record is finished. The envelopes are marked stale again because the edit came after
// BeginLog marked them.
void PanCommand::EndLog(CArchive& ar) {
    ViewState& view = GetViewState();
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (PanList* envelope = TrackList(); envelope && list) envelope->Distribute(*list, _track, _kind);
    view.MarkTrackEnvelopesStale(_track);
    view.RefreshTrackEnvelopes(_track);
    if (!view.IsPlaying()) view.RequestPlayerUpdate(false);
    if (movie) movie->SetModifiedFlag();
    ClipListCommand::EndLog(ar);
}

void PanCommand::Undo(CArchive& ar) {
    if (ClipList* list = MovieList()) list->Notify();
    ClipListCommand::Undo(ar);
}

// Shared tail of the single key-frame undos, called once the track-wide list is corrected. The
// qualified call at the end is needed: a plain Undo(ar) would dispatch to the derived override
// that called this and recurse.
void PanCommand::DistributeAndUndo(CArchive& ar) {
    ClipList* list = MovieList();
    if (PanList* envelope = TrackList(); envelope && list) envelope->Distribute(*list, _track, _kind);
    GetViewState().MarkTrackEnvelopesStale(_track);
    PanCommand::Undo(ar);
}

// ---- Single key frames ---------------------------------------------------------------------------

int AddPanSettingCommand::GetNameId() const {
    return ids::kAddPanSettingCommand;
}

void AddPanSettingCommand::Do(CArchive& ar) {
    BeginLog();
    PanList* envelope = TrackList();
    // Without a list the index is recorded as -1, so that Undo finds a LONG to read in either
    // case.
    const int32_t index = envelope ? envelope->AddSetting(_setting) : -1;
    ar << static_cast<LONG>(index);
    EndLog(ar);
}

void AddPanSettingCommand::Undo(CArchive& ar) {
    const int32_t index = ReadLong(ar);
    if (PanList* envelope = TrackList()) envelope->RemoveSetting(index);
    DistributeAndUndo(ar);
}

int DeletePanSettingCommand::GetNameId() const {
    return ids::kDeletePanSettingCommand;
}

void DeletePanSettingCommand::Do(CArchive& ar) {
    BeginLog();
    PanList* envelope = TrackList();
    // A setting is serialized even when there is no list, which keeps Undo's reads in step with
    // the archive and leaves the base record next in line.
    PanSetting removed = envelope ? envelope->RemoveSetting(_index) : PanSetting();
    removed.Serialize(ar);
    EndLog(ar);
}

void DeletePanSettingCommand::Undo(CArchive& ar) {
    PanSetting removed;
    removed.Serialize(ar);
    // A delete that found no key frame has nothing to put back.
    if (PanList* envelope = TrackList(); envelope && removed.GetWord() != PanSetting::kNoValue)
        envelope->AddSetting(removed);
    DistributeAndUndo(ar);
}

int ChangePanSettingCommand::GetNameId() const {
    return ids::kChangePanSettingCommand;
}

// Dragging key frame 2 and then key frame 3 gives two undo steps, while two drags of key frame 2
// may become one. The index compared is the one before the move.
bool ChangePanSettingCommand::MergesWith(const Command& older) const {
    return PanCommand::MergesWith(older) && static_cast<const ChangePanSettingCommand&>(older)._index == _index;
}

void ChangePanSettingCommand::Do(CArchive& ar) {
    BeginLog();
    PanList* envelope = TrackList();
    int new_index = -1;
    // MoveSetting returns the values from before the move and reports the resulting index through
    // new_index, which stays -1 if there is no list.
    PanSetting old = envelope ? envelope->MoveSetting(_index, _setting, &new_index) : PanSetting();
    old.Serialize(ar);
    // The key frame may have passed a neighbour: undo must find it where it went.
    ar << static_cast<LONG>(new_index);
    EndLog(ar);
}

void ChangePanSettingCommand::Undo(CArchive& ar) {
    PanSetting old;
    old.Serialize(ar);
    int32_t index = ReadLong(ar);
    if (PanList* envelope = TrackList()) {
        // After a merged run of drags the record is the first drag's; the moved key frame holds
        // this command's values.
        if (envelope->GetSetting(index) != _setting || index >= envelope->GetCount()) {
            // Say the first drag recorded index 2 and a later merged one left the key frame at
            // index 4. The setting at 2 then differs from this command's, the scan finds the match
            // at 4, and the old values go there. Of several equal settings the first is taken.
            for (int i = 0; i < envelope->GetCount(); ++i) {
                if (envelope->GetSetting(i) == _setting) {
                    index = i;
                    break;
                }
            }
        }
        // If the scan found nothing and the recorded index is -1 or past the end, no key frame is
        // moved, but the base undo still runs.
        if (index >= 0 && index < envelope->GetCount()) envelope->MoveSetting(index, old);
    }
    DistributeAndUndo(ar);
}

// ---- Whole-list edits ------------------------------------------------------------------------------

void PanListCommand::RecordList(CArchive& ar) {
    // The edit that follows changes the live list in place, so the record needs a clone. With no
    // list an empty one of the same kind is written, and Undo can read a list unconditionally.
    RefPtr<PanList> before;
    if (PanList* envelope = TrackList()) before = envelope->Clone();
    else before = new PanList(_kind, 0);
    SerializeRefPtr(ar, before);
}

void PanListCommand::Undo(CArchive& ar) {
    RefPtr<PanList> before;
    // The list is read even if there is no movie to restore, because the base record follows it in
    // the archive.
    SerializeRefPtr(ar, before);
    ClipList* list = MovieList();
    if (before && list) {
        // The archive keeps only whether a list is the volume.
        before->SetKind(_kind);
        // The recorded list goes straight to the clips; the track-wide list is not edited here.
        before->Distribute(*list, _track, _kind);
    }
    GetViewState().MarkTrackEnvelopesStale(_track);
    PanCommand::Undo(ar);
}

void SlidePanCommand::Serialize(CArchive& ar) {
    PanCommand::Serialize(ar);
    SerializeTime(ar, _start);
}

// A slide shares its name with the change of a single key frame.
int SlidePanCommand::GetNameId() const {
    return ids::kChangePanSettingCommand;
}

void SlidePanCommand::Do(CArchive& ar) {
    BeginLog();
    RecordList(ar);
    if (PanList* envelope = TrackList()) envelope->SlideVolume(_setting, _start);
    EndLog(ar);
}

void FadePanCommand::Serialize(CArchive& ar) {
    PanCommand::Serialize(ar);
    SerializeTime(ar, _position);
    SerializeTime(ar, _length);
    SerializeLong(ar, _fade_in);
}

int FadePanCommand::GetNameId() const {
    return ids::kFadePanCommand;
}

void FadePanCommand::Do(CArchive& ar) {
    BeginLog();
    // The list must be recorded before Fade alters it. Merging is decided by the inherited
    // MergesWith, so fades on the same track and kind qualify even when their positions differ.
    RecordList(ar);
    if (PanList* envelope = TrackList()) envelope->Fade(_position, _length, _fade_in != 0, true, false);
    EndLog(ar);
}

void RemovePanSettingsCommand::Serialize(CArchive& ar) {
    PanCommand::Serialize(ar);
    SerializeTime(ar, _start);
    SerializeTime(ar, _length);
}

int RemovePanSettingsCommand::GetNameId() const {
    return ids::kRemovePanSettingsCommand;
}

bool RemovePanSettingsCommand::IsEnabled() const {
    const ClipList* list = MovieList();
    return list && !list->IsTrackMuted(_track);
}

void RemovePanSettingsCommand::Do(CArchive& ar) {
    BeginLog();
    RecordList(ar);
    if (PanList* envelope = TrackList()) envelope->RemoveRange(_start, _length);
    EndLog(ar);
}

// ---- Track gain, mute and the shown envelope -----------------------------------------------------

void TrackPanCommand::Serialize(CArchive& ar) {
    // Index, kind and key frame are left out. A command read back keeps the default kind 0, which
    // is also what the constructor passes, so EndLog distributes the same envelope either way.
    SerializeLong(ar, _track);
    if (ar.IsStoring())
        ar << _gain;
    else
        ar >> _gain;
}

int TrackPanCommand::GetNameId() const {
    return ids::kTrackPanCommand;
}

void TrackPanCommand::Do(CArchive& ar) {
    BeginLog();
    if (ClipList* list = MovieList()) list->SetTrackGain(_track, _gain);
    EndLog(ar);
}

void TrackMuteCommand::Serialize(CArchive& ar) {
    SerializeLong(ar, _track);
    SerializeLong(ar, _mute);
}

int TrackMuteCommand::GetNameId() const {
    return ids::kTrackMuteCommand;
}

void TrackMuteCommand::Do(CArchive& ar) {
    BeginLog();
    // Nothing is written between BeginLog and EndLog, which is why the inherited Undo can go
    // directly to the base record.
    if (ClipList* list = MovieList()) list->SetTrackMuted(_track, _mute != 0);
    EndLog(ar);
}

void SelectKeyframeListCommand::Serialize(CArchive& ar) {
    SerializeLong(ar, _track);
    SerializeLong(ar, _kind);
}

int SelectKeyframeListCommand::GetNameId() const {
    return ids::kPanCommand;
}

void SelectKeyframeListCommand::Do(CArchive& ar) {
    ViewState& view = GetViewState();
    // The kind shown so far has to be written before ShowPanKind replaces it.
    ar << static_cast<LONG>(_track) << static_cast<LONG>(view.GetShownPanKind(_track));
    if (view.IsPlaying()) SelectAndSeek(view.GetPlayPosition());
    view.ShowPanKind(_track, _kind);
}

void SelectKeyframeListCommand::Undo(CArchive& ar) {
    // Two separate statements fix the reading order, track first and then kind. The base Undo is
    // not called, since Do wrote no base record for it to read.
    const int32_t track = ReadLong(ar);
    const int32_t kind = ReadLong(ar);
    ViewState& view = GetViewState();
    view.ShowPanKind(track, kind);
    view.RefreshTrackEnvelopes(track);
}

}  // namespace fw
