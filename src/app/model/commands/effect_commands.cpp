/*
 * Adds, removes, reorders and changes effects on the selected clips of the current movie's list,
 * and takes those changes back on undo. A command's `Do` picks its clips with TargetClips, writes
 * undo records to the archive and closes the run with kEndOfRecords; `Undo` reads the same fields
 * in the same order and then lets ClipListCommand read what follows. Value changes go through
 * SetAndForward, which updates both the stored use and the preview and gathers in ValueChanges
 * what the closing refresh needs. The two still-image commands at the end combine adding or
 * removing an effect with swapping the clip's asset.
 */
#include "app/model/commands/effect_commands.h"

#include <algorithm>

#include "app/model/clip_iterator.h"
#include "app/model/command_fields.h"
#include "app/model/effect_list.h"
#include "app/model/effect_registry.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "platform/archive/archive.h"
#include "platform/archive/variant_archive.h"
#include "resources/string_ids.h"

namespace fw {

// The second argument has to name the direct base. Three of these commands derive from another
// concrete command rather than from EffectCommand, and take over part of its record format and its
// undo.
IMPLEMENT_SERIAL(EffectCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(AddEffectCommand, EffectCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(RemoveEffectCommand, EffectCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MoveEffectCommand, EffectCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ModifyEffectCommand, EffectCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ResetEffectCommand, EffectCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ApplyEffectPresetCommand, ResetEffectCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(AddEffectWithParamsCommand, EffectCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ModifyEffectWithParamsCommand, EffectCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ModifyGraphicMotionPanZoomCommand, AddEffectWithParamsCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ModifyGraphicStaticPanZoomCommand, RemoveEffectCommand, VERSIONABLE_SCHEMA | 1)

namespace {

// Closes a run of undo records. It is read in the place where a record's clip index would stand,
// so it works only as long as no clip has the sequence index -1.
constexpr int32_t kEndOfRecords = -1;
// The position handed to Add. The index the use really got comes back through `placed`, and that
// one goes into the undo record.
constexpr int kAppend = 999;
// This and the next three are bits of a parameter id that turn it from a plain parameter index
// into something else. The low byte still holds the index where one is needed: 3 is the value of
// parameter 3, 0x10000003 is its eased flag. The enable id is the sign bit, which is why the code
// tests for it with `id < 0`.
constexpr int32_t kEnableId = int32_t(0x80000000u);
constexpr int32_t kEaseInId = 0x40000000;
constexpr int32_t kEaseOutId = 0x20000000;
constexpr int32_t kEasedFlagId = 0x10000000;
constexpr GUID kPanZoomType = MakeGuid("{FD2EED86-A94A-4231-8D97-860268981181}");
constexpr int kPanZoomValues = 6;

// Looked up anew on each call and null when there is no current list, so callers test the result
// before using it.
ClipList* MainList() {
    return Movie::GetCurrentClipList();
}

COleVariant IntValue(int32_t value) {
    COleVariant made;
    made.vt = VT_I4;
    made.lVal = value;
    return made;
}

COleVariant BoolValue(bool on) {
    COleVariant made;
    made.vt = VT_BOOL;
    made.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return made;
}

// A value in a record or a step: a blob goes by its bytes, and one read back is held by `blob`.
void SerializeVariant(CArchive& ar, COleVariant& value, RefPtr<EffectParamOpaqueValue>& blob) {
    EffectParam::SerializeValue(ar, value, blob);
}


// Takes the value by copy because SerializeLong wants a variable it can refer to; this lets
// callers pass constants and the results of calls.
void WriteLong(CArchive& ar, int32_t value) {
    SerializeLong(ar, value);
}

// The counterpart of WriteLong, for an archive that is loading. An undo loop has to read a
// record's fields to the end even when it then skips the record, or the next read starts in the
// middle of it.
int32_t ReadLong(CArchive& ar) {
    int32_t value = 0;
    SerializeLong(ar, value);
    return value;
}

// The use `nest_level` steps down the analysis chain of the list's use of `type`.
EffectUse* FollowChain(EffectUse* use, int32_t nest_level) {
    // Level 0 is the use itself. With a chain of top, A and B, level 2 gives B and level 3 gives
    // null; a null start also comes back as null, so callers need only one test.
    for (int32_t i = 0; use != nullptr && i < nest_level; ++i)
        use = use->GetChained();
    return use;
}

// How many parameter values the use's key frames hold.
int ParamCount(const EffectUse& use) {
    // Counted on the first key frame alone, the one that SetValue is given throughout this code. A
    // use without key frames counts as having no parameters.
    return use.GetFirstKeyFrame() != nullptr ? use.GetFirstKeyFrame()->GetCount() : 0;
}

// The value that a parameter id addresses, as the undo record keeps it.
COleVariant CurrentValue(const EffectUse& use, int32_t id) {
    // The sign bit is tested first, then the ease bits, and a plain index comes last. The enable
    // and ease ids address the use as a whole, so they return before the low byte is taken for a
    // parameter index. For the remaining ids the caller has to make sure that the index is below
    // ParamCount.
    if (id < 0)
        return BoolValue(use.IsEnabled());
    if ((id & kEaseInId) != 0)
        return IntValue(use.GetEaseIn().GetSamples());
    if ((id & kEaseOutId) != 0)
        return IntValue(use.GetEaseOut().GetSamples());
    if ((id & kEasedFlagId) != 0)
        return IntValue(int32_t(use.GetParamAt(id & 0xFF)->GetFlags() & 1u));
    return COleVariant(*use.GetParamAt(id & 0xFF)->GetVariant());
}

// The clip and the use a record names, or nulls when either no longer resolves.
Clip* RecordedClip(int32_t index) {
    // Resolves the sequence index that `Do` wrote with GetSequenceIndex.
    ClipList* list = MainList();
    return list != nullptr ? list->GetClipByIndex(index, false) : nullptr;
}

// Passes a null clip, a clip without effects and a chain that is too short through as null, so the
// undo loops can chain it straight after RecordedClip.
EffectUse* RecordedUse(Clip* clip, int32_t index, int32_t nest_level) {
    EffectList* effects = clip != nullptr ? clip->GetEffectList() : nullptr;
    return effects != nullptr ? FollowChain(effects->GetAt(index), nest_level) : nullptr;
}

}  // namespace

// EffectCommand ------------------------------------------------------------------------------------

void EffectCommand::SerializeType(CArchive& ar) {
    // The type is stored by its id and not by its pointer, which means nothing in another session.
    // The id goes out field by field, 4 + 2 + 2 + 8 bytes, so the stored form does not depend on
    // how the struct lies in memory. Reading has to keep the same order and widths.
    GUID id{};
    if (ar.IsStoring()) {
        if (_effect_type != nullptr)
            if (auto facts = DescribeEffectType(*_effect_type))
                id = facts->id;
        ar << uint32_t(id.Data1) << uint16_t(id.Data2) << uint16_t(id.Data3);
        for (uint8_t byte : id.Data4)
            ar << byte;
    } else {
        uint32_t data1 = 0;
        uint16_t data2 = 0, data3 = 0;
        ar >> data1 >> data2 >> data3;
        id.Data1 = data1, id.Data2 = data2, id.Data3 = data3;
        for (uint8_t& byte : id.Data4)
            ar >> byte;
        // A command without a type, or whose type has no description, was stored with the blank id
        // from above and comes back with a null type. That is why the commands test `_effect_type`
        // before they touch a clip.
        _effect_type = id == GUID{} ? nullptr : FindEffectType(id);
    }
}

// A missing type or one without a description counts as not audio, so TargetClips then falls back
// to the video tracks.
bool EffectCommand::IsAudioType() const {
    if (_effect_type == nullptr)
        return false;
    auto facts = DescribeEffectType(*_effect_type);
    return facts && (facts->flags & 1u) != 0;
}

// Collects the clips into a vector before the caller changes the first one, so no edit happens
// while the iterator is running. Transitions and clips that are not selected are left out. With
// `create_lists` a clip without effects is given a list; without it such a clip is skipped, so
// callers can use GetEffectList() on the results without a null test.
std::vector<Clip*> EffectCommand::TargetClips(bool check_track, int32_t track_filter, bool create_lists) const {
    std::vector<Clip*> clips;
    ClipList* list = MainList();
    if (list == nullptr)
        return clips;
    // A filter of 0 means that the effect type decides: an audio effect goes to audio tracks,
    // other types go to video tracks. The filter has no effect when `check_track` is false, which
    // is how a removal reaches clips on tracks of either kind.
    const int32_t filter = track_filter != 0 ? track_filter : IsAudioType() ? track::kAnyAudio : track::kAnyVideo;
    ClipIterator all(*list, track::kAll);
    for (Clip* clip = all.First(); clip != nullptr; clip = all.Next()) {
        if (!clip->IsSelected() || clip->IsTransition())
            continue;
        if (check_track && !TrackInfo::TrackMatches(filter, clip->GetTrack()))
            continue;
        if (clip->GetEffectList(create_lists) == nullptr)
            continue;
        clips.push_back(clip);
    }
    return clips;
}

// The one path by which a value reaches an existing use, for both doing and undoing. The caller
// has to record the old value first, since it is overwritten here. `changes` is only added to and
// never reset, so a single object can sum up a whole run over many clips.
void EffectCommand::SetAndForward(Clip& clip, EffectUse& use, int32_t id, const VARIANT& value,
                                  ValueChanges& changes) {
    EffectList* effects = clip.GetEffectList();
    int cleared = 0;
    effects->SetValue(use, use.GetFirstKeyFrame(), id, value, &cleared);
    changes.preset_cleared = changes.preset_cleared || cleared != 0;
    // The two flags steer RefreshAfterChange: `flagged` says that the clip holds an effect that
    // HasListedEffect reports for this type, `lacks` that the preview does not have the effect and
    // could not take the value.
    if (effects->HasListedEffect(_effect_type))
        changes.flagged = true;
    ViewState& view = GetViewState();
    // A preview that has the effect gets the new value directly, which can spare it the full
    // refresh that `lacks` asks for.
    if (view.PreviewLacksEffect(&clip, _effect_type))
        changes.lacks = true;
    else
        view.SetPreviewEffectParameter(&clip, _effect_type, id, value);
    clip.ApplySpeedEffect(_effect_type);
}

// Called once, after the last value. The selection for the effect tool is set only when at least
// one SetValue reported a cleared preset.
void EffectCommand::FinishValueChanges(const ValueChanges& changes) {
    RefreshAfterChange(changes.flagged, changes.lacks);
    if (changes.preset_cleared)
        GetViewState().SetEffectToolPendingSelection(1, -2);
}

// Visits at most one use per clip, the one that Find returns for the type, and passes its index
// along for the undo record. Clips without an effect list are skipped and not given one, so a
// value change leaves them as they were.
template <class Visit>
void EffectCommand::ForEachTargetUse(int32_t track_filter, Visit visit) {
    if (_effect_type == nullptr)
        return;
    for (Clip* clip : TargetClips(true, track_filter, false)) {
        int index = -1;
        if (EffectUse* use = clip->GetEffectList()->Find(_effect_type, &index))
            visit(*clip, *use, index);
    }
}

// During a background render the unused instances are kept; they go at a later call made when no
// such render is running.
void EffectCommand::ReleaseInstances() {
    if (!GetViewState().IsBackgroundRendering())
        ReleaseUnusedEffectInstances();
}

// The undo shared by the two adding commands, whose records have the same form: clip index, then
// the position of the added use. The effect records were written first, so they are read to their
// end before the base reads its own.
void EffectCommand::RemoveAddedUses(CArchive& ar) {
    for (int32_t index = ReadLong(ar); index != kEndOfRecords; index = ReadLong(ar)) {
        // Read before the clip is looked up, so that a clip that no longer resolves still uses up
        // its whole record.
        const int32_t position = ReadLong(ar);
        Clip* clip = RecordedClip(index);
        if (clip == nullptr || clip->GetEffectList() == nullptr)
            continue;
        clip->GetEffectList()->RemoveAt(position);
        clip->ApplySpeedEffect(_effect_type);
    }
    if (ClipList* list = MainList())
        list->RedrawIfSpeedEffect(_effect_type);
    ClipListCommand::Undo(ar);
    _changed = 1;
}

// TargetClips goes by IsSelected, so the flags written here decide which clips the command acts on
// during playback.
void EffectCommand::BeginLog() {
    ClipListCommand::BeginLog();
    // While playing, the command acts on the selection that the views show.
    if (GetViewState().IsPlaying())
        if (ClipList* list = MainList())
            for (auto& clip : list->Clips())
                clip->SetSelected(clip->IsShownSelected());
}

// The assets are prepared ahead of the base's EndLog, and only for audio effects while nothing is
// playing.
void EffectCommand::EndLog(CArchive& ar) {
    if (!GetViewState().IsPlaying() && IsAudioType())
        GetViewState().PrepareClipAssets();
    ClipListCommand::EndLog(ar);
}

// Brings the views and the player in line after a change. The current clip list, the movie and
// `_changed` are taken as they stand, so a command that needs the full path sets `_changed` before
// it calls this. With both arguments true the refresh is forced, whether or not the movie is
// playing.
void EffectCommand::RefreshAfterChange(bool flagged_effect_follows, bool graph_lacks_effect) {
    ClipList* list = MainList();
    Movie* movie = Movie::GetCurrent();
    ViewState& view = GetViewState();
    if (list != nullptr)
        list->RedrawIfSpeedEffect(_effect_type);
    if (movie != nullptr)
        movie->SetModifiedFlag();
    const bool playing = view.IsPlaying();
    // The starting point for a plain value change: a video effect on a stopped movie needs a new
    // picture. An audio effect, or a change the preview took over while playing, does not, and can
    // end at the `_changed` test below.
    bool refresh = !playing && !IsAudioType();
    if (flagged_effect_follows) {
        if (graph_lacks_effect) {
            refresh = true;
        } else if (playing) {
            // A running player that already has the effect is only told to refresh later.
            // Returning here leaves out the seek and the restart of playback.
            view.SetPlayerPendingRefresh();
            return;
        }
    } else if (graph_lacks_effect) {
        refresh = true;
    }
    if (_changed == 0 && !refresh)
        return;
    if (list == nullptr || movie == nullptr)
        return;
    list->Notify();
    Timecode position = movie->GetPosition();
    // The seek should land on something the command touched. If no selected clip lies at the play
    // position, it goes to the start of the first selected one; with nothing selected the position
    // stays.
    if (list->FindClipAt(position, track::kAll, 0, selection::kSelected) == nullptr)
        if (Clip* first = list->GetFirstSelected(false))
            position = first->GetStart(false);
    SeekAfterEdit(position, false, 1);
    // Uses the state read at the top of the function, before the notification and the seek, so
    // playback goes on only if it was running when the change was made.
    if (playing)
        view.StartPlayback();
}

// AddEffectCommand ---------------------------------------------------------------------------------

void AddEffectCommand::Serialize(CArchive& ar) {
    SerializeType(ar);
}

int AddEffectCommand::GetNameId() const {
    return ids::kAddEffectCommand;
}

// Writes one record for each clip that accepted the effect: its index and the place the use got. A
// clip whose list refuses the type leaves no record, so undo does not remove anything from it.
void AddEffectCommand::Do(CArchive& ar) {
    if (!IsEnabled())
        return;
    if (_effect_type != nullptr) {
        for (Clip* clip : TargetClips(true, 0, true)) {
            int placed = -1;
            if (!clip->GetEffectList()->Add(_effect_type, kAppend, &placed))
                continue;
            WriteLong(ar, clip->GetSequenceIndex());
            WriteLong(ar, placed);
            clip->ApplySpeedEffect(_effect_type);
        }
    }
    WriteLong(ar, kEndOfRecords);
    _changed = 1;
    // The effect is chosen for selection before the refresh, here and in the other commands that
    // call this.
    GetViewState().SelectEffectAfterCommand(1, _effect_type);
    RefreshAfterChange(true, true);
    ReleaseInstances();
}

void AddEffectCommand::Undo(CArchive& ar) {
    RemoveAddedUses(ar);
    GetViewState().SetEffectToolPendingSelection(1, -1);
    RefreshAfterChange(true, true);
}

// RemoveEffectCommand ------------------------------------------------------------------------------

void RemoveEffectCommand::Serialize(CArchive& ar) {
    SerializeType(ar);
}

int RemoveEffectCommand::GetNameId() const {
    return ids::kRemoveEffectCommand;
}

// Takes one use of the type from each selected clip, whatever track it is on. The whole use goes
// into the record, because undo has to build it again from nothing else.
void RemoveEffectCommand::Do(CArchive& ar) {
    if (!IsEnabled())
        return;
    GetViewState().SelectEffectToolEntry(-1);
    if (_effect_type != nullptr) {
        for (Clip* clip : TargetClips(false, 0, false)) {
            int position = -1;
            EffectUse* use = clip->GetEffectList()->Find(_effect_type, &position);
            if (use == nullptr)
                continue;
            WriteLong(ar, clip->GetSequenceIndex());
            WriteLong(ar, position);
            // The use is written out before RemoveAt, since the list may hold the last reference
            // and `use` is a plain pointer. Undo reads in this order too: clip index, position,
            // use, preset name.
            use->Serialize(ar);
            // The archive form has no preset name; undo puts it back too.
            std::string preset = use->GetPresetName();
            SerializeText(ar, preset);
            clip->GetEffectList()->RemoveAt(position);
            clip->ApplySpeedEffect(_effect_type);
        }
    }
    WriteLong(ar, kEndOfRecords);
    _changed = 1;
    GetViewState().SetEffectToolPendingSelection(1, -1);
    // A derived command that does more work after the removal sets `_refresh` to 0 and brings the
    // views up to date itself. Undo does not look at this field.
    if (_refresh != 0)
        RefreshAfterChange(true, true);
    ReleaseInstances();
}

void RemoveEffectCommand::Undo(CArchive& ar) {
    for (int32_t index = ReadLong(ar); index != kEndOfRecords; index = ReadLong(ar)) {
        const int32_t position = ReadLong(ar);
        // Read completely, preset name included, before the test for a missing clip or type, so
        // that a skipped record does not shift the ones behind it.
        RefPtr<EffectUse> use = new EffectUse;
        use->Serialize(ar);
        std::string preset;
        SerializeText(ar, preset);
        use->SetPresetName(preset);
        Clip* clip = RecordedClip(index);
        if (clip == nullptr || use->GetType() == nullptr)
            continue;
        // Creates the effect list if the clip has none now, and puts the use back at its old
        // position, which restores the order among the clip's effects.
        clip->GetEffectList(true)->Insert(use.Get(), position);
        clip->ApplySpeedEffect(_effect_type);
    }
    if (ClipList* list = MainList())
        list->RedrawIfSpeedEffect(_effect_type);
    ClipListCommand::Undo(ar);
    _changed = 1;
    GetViewState().SelectEffectAfterCommand(1, _effect_type);
    RefreshAfterChange(true, true);
}

// MoveEffectCommand --------------------------------------------------------------------------------

void MoveEffectCommand::Serialize(CArchive& ar) {
    SerializeType(ar);
    SerializeLong(ar, _delta);
}

int MoveEffectCommand::GetNameId() const {
    return ids::kMoveEffectCommand;
}

void MoveEffectCommand::Do(CArchive& ar) {
    if (!IsEnabled())
        return;
    if (_effect_type != nullptr) {
        for (Clip* clip : TargetClips(true, 0, false)) {
            const int index = clip->GetEffectList()->IndexOf(_effect_type);
            // Clips that lack the effect, or whose list refuses the move, leave no record, so undo
            // does not push an effect that stayed where it was.
            if (index < 0 || FAILED(clip->GetEffectList()->Move(index, _delta)))
                continue;
            WriteLong(ar, clip->GetSequenceIndex());
            WriteLong(ar, index);
        }
    }
    WriteLong(ar, kEndOfRecords);
    _changed = 1;
    GetViewState().SelectEffectAfterCommand(1, _effect_type);
    RefreshAfterChange(true, true);
}

void MoveEffectCommand::Undo(CArchive& ar) {
    for (int32_t index = ReadLong(ar); index != kEndOfRecords; index = ReadLong(ar)) {
        const int32_t old_index = ReadLong(ar);
        // The record holds the index from before the move. With a recorded index of 2 and a
        // `_delta` of -1 the effect now sits at 1, so undo calls Move(1, 1) and it is back at 2.
        if (Clip* clip = RecordedClip(index); clip != nullptr && clip->GetEffectList() != nullptr)
            clip->GetEffectList()->Move(old_index + _delta, -_delta);
    }
    ClipListCommand::Undo(ar);
    _changed = 1;
    GetViewState().SelectEffectAfterCommand(1, _effect_type);
    RefreshAfterChange(true, true);
}

// ModifyEffectCommand ------------------------------------------------------------------------------

void ModifyEffectCommand::Serialize(CArchive& ar) {
    // `_nest_level` and `_param_id` belong to the command and are not repeated in its undo
    // records, so Undo relies on the command still holding the values that `Do` used.
    SerializeType(ar);
    SerializeLong(ar, _nest_level);
    SerializeLong(ar, _key_frame);
    SerializeLong(ar, _param_id);
    SerializeVariant(ar, _value, _value_blob);
}

int ModifyEffectCommand::GetNameId() const {
    return ids::kModifyEffectCommand;
}

// Changes one value on each target clip and records what stood there before. `_changed` is not set
// here, unlike in the adding and removing commands, so RefreshAfterChange can stop early when the
// preview has already taken the value.
void ModifyEffectCommand::Do(CArchive& ar) {
    if (!IsEnabled())
        return;
    ValueChanges changes;
    ForEachTargetUse(0, [&](Clip& clip, EffectUse& top, int index) {
        EffectUse* use = FollowChain(&top, _nest_level);
        if (use == nullptr)
            return;
        // A parameter the use does not have is no value to change.
        const int32_t param = _param_id & 0xFF;
        // The enable and ease ids skip this test because they do not address a parameter. An
        // eased-flag id does: 0x10000002 needs at least three parameters, and on a use with two
        // the clip is passed over without a record.
        if (_param_id >= 0 && (_param_id & (kEaseInId | kEaseOutId)) == 0 &&
            param >= ParamCount(*use))
            return;
        // Read and written out before SetAndForward replaces it. The blob reference keeps an
        // opaque value alive until it is in the archive.
        COleVariant old_value = CurrentValue(*use, _param_id);
        RefPtr<EffectParamOpaqueValue> old_blob = EffectParam::HoldBlob(old_value);
        WriteLong(ar, clip.GetSequenceIndex());
        WriteLong(ar, index);
        SerializeVariant(ar, old_value, old_blob);
        SetAndForward(clip, *use, _param_id, _value, changes);
    });
    WriteLong(ar, kEndOfRecords);
    FinishValueChanges(changes);
}

void ModifyEffectCommand::Undo(CArchive& ar) {
    ValueChanges changes;
    for (int32_t index = ReadLong(ar); index != kEndOfRecords; index = ReadLong(ar)) {
        const int32_t effect_index = ReadLong(ar);
        COleVariant old_value;
        RefPtr<EffectParamOpaqueValue> old_blob;
        // The value has to be read even if the use turns out to be gone, because its length in the
        // archive depends on its kind and it cannot be skipped blindly.
        SerializeVariant(ar, old_value, old_blob);
        Clip* clip = RecordedClip(index);
        EffectUse* use = RecordedUse(clip, effect_index, _nest_level);
        if (use == nullptr)
            continue;
        SetAndForward(*clip, *use, _param_id, old_value, changes);
    }
    if (ClipList* list = MainList())
        list->RedrawIfSpeedEffect(_effect_type);
    ClipListCommand::Undo(ar);
    GetViewState().SelectEffectAfterCommand(1, _effect_type);
    FinishValueChanges(changes);
}

// ResetEffectCommand and ApplyEffectPresetCommand ------------------------------------------------

void ResetEffectCommand::Serialize(CArchive& ar) {
    SerializeType(ar);
    SerializeLong(ar, _key_frame);
}

int ResetEffectCommand::GetNameId() const {
    return ids::kResetEffectCommand;
}

// Walks each target use and the uses chained below it, and lets `change` alter values through
// `set`. Each call of `set` writes a record of its own: clip index, use index, nest level, id, old
// value. Here the level is part of the record, since one run touches several levels. `after` runs
// once per clip, on the top use, when its chain is done.
template <class Change, class After>
void ResetEffectCommand::ChangeChains(CArchive& ar, ValueChanges& changes, Change change, After after) {
    ForEachTargetUse(0, [&](Clip& clip, EffectUse& top, int index) {
        int32_t nest = 0;
        for (EffectUse* use = &top; use != nullptr; use = use->GetChained(), ++nest) {
            EffectType* type = use->GetType();
            // Ends the walk down the chain, and not just this step, at the first use without a
            // type or an instance. Deeper uses are then left unchanged.
            if (type == nullptr || !EffectTypeHasInstance(*type))
                break;
            // Refers to `use`, `nest` and `index` of the current round, so `change` may call it
            // but must not keep it.
            auto set = [&](int32_t id, const VARIANT& value) {
                COleVariant old_value = CurrentValue(*use, id);
                RefPtr<EffectParamOpaqueValue> old_blob = EffectParam::HoldBlob(old_value);
                WriteLong(ar, clip.GetSequenceIndex());
                WriteLong(ar, index);
                WriteLong(ar, nest);
                WriteLong(ar, id);
                SerializeVariant(ar, old_value, old_blob);
                SetAndForward(clip, *use, id, value, changes);
            };
            change(*use, *type, set);
        }
        clip.ApplySpeedEffect(_effect_type);
        after(top);
    });
    WriteLong(ar, kEndOfRecords);
}

void ResetEffectCommand::Do(CArchive& ar) {
    if (!IsEnabled())
        return;
    ValueChanges changes;
    auto reset = [](EffectUse& use, EffectType& type, auto& set) {
        const int count = ParamCount(use);
        // The defaults are gathered before the first value is set. The list ends at the first
        // parameter the type does not describe, so parameters from there on keep their values.
        std::vector<COleVariant> defaults;
        for (int i = 0; i < count; ++i) {
            auto info = GetEffectParameterInfo(type, i);
            if (!info)
                break;
            defaults.push_back(info->fallback);
        }
        for (int i = 0; i < int(defaults.size()); ++i)
            set(i, defaults[size_t(i)]);
        for (int i = 0; i < int(defaults.size()); ++i) {
            COleVariant flag = defaults[size_t(i)];
            VariantChangeType(&flag, &flag, 0, VT_I4);
            set(kEasedFlagId | i, IntValue(flag.vt == VT_I4 ? flag.lVal : 0));
        }
        set(kEaseInId, IntValue(0));
        set(kEaseOutId, IntValue(0));
    };
    ChangeChains(ar, changes, reset, [](EffectUse&) {});
    GetViewState().SelectEffectAfterCommand(1, _effect_type);
    FinishValueChanges(changes);
}

// Reads the records that ChangeChains wrote, for both the reset and the preset command. It stops
// after the end marker and does not call the base's Undo; the caller does that next, as the base's
// record follows in the archive.
void ResetEffectCommand::UndoValues(CArchive& ar, ValueChanges& changes) {
    for (int32_t index = ReadLong(ar); index != kEndOfRecords; index = ReadLong(ar)) {
        const int32_t effect_index = ReadLong(ar);
        const int32_t nest = ReadLong(ar);
        const int32_t id = ReadLong(ar);
        COleVariant old_value;
        RefPtr<EffectParamOpaqueValue> old_blob;
        SerializeVariant(ar, old_value, old_blob);
        Clip* clip = RecordedClip(index);
        if (EffectUse* use = RecordedUse(clip, effect_index, nest))
            SetAndForward(*clip, *use, id, old_value, changes);
    }
    if (ClipList* list = MainList())
        list->RedrawIfSpeedEffect(_effect_type);
}

void ResetEffectCommand::Undo(CArchive& ar) {
    ValueChanges changes;
    UndoValues(ar, changes);
    ClipListCommand::Undo(ar);
    GetViewState().SelectEffectAfterCommand(1, _effect_type);
    FinishValueChanges(changes);
}

// The base part comes first, so a stored preset command starts with the same fields as a reset
// command and the name follows.
void ApplyEffectPresetCommand::Serialize(CArchive& ar) {
    ResetEffectCommand::Serialize(ar);
    SerializeText(ar, _preset_name);
}

int ApplyEffectPresetCommand::GetNameId() const {
    return ids::kApplyEffectPresetCommand;
}

void ApplyEffectPresetCommand::Do(CArchive& ar) {
    if (!IsEnabled())
        return;
    ValueChanges changes;
    auto apply = [this](EffectUse& use, EffectType& type, auto& set) {
        // The preset is loaded into the effect type, from which the values are then read back one
        // by one. This happens for each use of the chain with that use's own type, under the same
        // preset name.
        ApplyEffectPreset(type, _preset_name);
        const int count = ParamCount(use);
        for (int i = 0; i < count; ++i) {
            auto value = GetEffectParameter(type, i);
            if (!value)
                break;
            // Only values that differ are set, so the undo archive holds no records for parameters
            // the preset leaves alone.
            if (!EffectParam::ValuesEqual(*use.GetParamAt(i)->GetVariant(), *value))
                set(i, *value);
        }
    };
    // The name goes on after the values, whose change empties it.
    ChangeChains(ar, changes, apply, [this](EffectUse& top) { top.SetPresetName(_preset_name); });
    GetViewState().SetEffectToolPendingSelection(1, -2);
    FinishValueChanges(changes);
}

void ApplyEffectPresetCommand::Undo(CArchive& ar) {
    ValueChanges changes;
    UndoValues(ar, changes);
    ClipListCommand::Undo(ar);
    GetViewState().SetEffectToolPendingSelection(1, -2);
    FinishValueChanges(changes);
}

// The commands with all values -------------------------------------------------------------------

namespace {

// The stored form of the two commands that carry a full set of values. The type is written through
// a callback because SerializeType is a member of the command and this is a free function.
template <class SerializeType>
void SerializeValues(CArchive& ar, int32_t& track_filter, int32_t& key_frame, std::vector<COleVariant>& values,
                     std::vector<RefPtr<EffectParamOpaqueValue>>& blobs, SerializeType serialize_type) {
    int32_t count = int32_t(values.size());
    SerializeLong(ar, count);
    SerializeLong(ar, track_filter);
    SerializeLong(ar, key_frame);
    serialize_type(ar);
    // The count stands in the archive twice, before and after the other fields. Loading goes by
    // this second one, and leaving either out would shift everything behind it.
    SerializeLong(ar, count);
    if (ar.IsLoading()) {
        // A count that the archive cannot hold is refused rather than allocated.
        if (count < 0 || count > EffectUse::kMaxParams)
            CArchiveException::Throw(CArchiveException::badIndex, ar.m_strFileName);
        values.assign(size_t(count), COleVariant());
    }
    // One holder per value, matched by index. This also runs while storing, where it brings the
    // holders to the same number as the values.
    blobs.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        SerializeVariant(ar, values[i], blobs[i]);
}

// Holds the blobs among a command's values, which may be all that keeps them.
std::vector<RefPtr<EffectParamOpaqueValue>> HoldBlobs(const std::vector<COleVariant>& values) {
    std::vector<RefPtr<EffectParamOpaqueValue>> blobs;
    for (const COleVariant& value : values)
        blobs.push_back(EffectParam::HoldBlob(value));
    return blobs;
}

}  // namespace

AddEffectWithParamsCommand::AddEffectWithParamsCommand(EffectType* type, const VARIANT* values, int32_t count,
                                                       int32_t track_filter)
    : EffectCommand(type), _track_filter(track_filter), _refresh(1) {
    // A null pointer or a count below 1 leaves the list empty; the effect is then added with the
    // values that Add gives it.
    if (values != nullptr && count >= 1)
        _values.assign(values, values + count);
    _blobs = HoldBlobs(_values);
}

void AddEffectWithParamsCommand::Serialize(CArchive& ar) {
    SerializeValues(ar, _track_filter, _key_frame, _values, _blobs, [this](CArchive& a) { SerializeType(a); });
}

int AddEffectWithParamsCommand::GetNameId() const {
    return ids::kAddEffectCommand;
}

// Adds the effect as AddEffectCommand does and then fills in the values. The old values need no
// record, since undo removes the whole use, and the records have the form that RemoveAddedUses
// expects.
void AddEffectWithParamsCommand::Do(CArchive& ar) {
    if (!IsEnabled() || _effect_type == nullptr)
        return;
    for (Clip* clip : TargetClips(true, _track_filter, true)) {
        int placed = -1;
        RefPtr<EffectUse> use = clip->GetEffectList()->Add(_effect_type, kAppend, &placed);
        if (!use)
            continue;
        WriteLong(ar, clip->GetSequenceIndex());
        WriteLong(ar, placed);
        const int count = ParamCount(*use);
        // Bounded on both sides: surplus values are ignored, and parameters without a given value
        // keep what they have. The values go straight to the list and not through SetAndForward,
        // as the refresh below is a forced one.
        for (int i = 0; i < int(_values.size()) && i < count; ++i)
            clip->GetEffectList()->SetValue(*use, use->GetFirstKeyFrame(), i, _values[size_t(i)], nullptr);
        clip->ApplySpeedEffect(_effect_type);
    }
    WriteLong(ar, kEndOfRecords);
    GetViewState().RebuildPhotoToolClip();
    _changed = 1;
    // Set to 0 by the derived still command, which does its own update after swapping the asset.
    // Undo refreshes in either case.
    if (_refresh != 0)
        RefreshAfterChange(true, true);
    ReleaseInstances();
}

void AddEffectWithParamsCommand::Undo(CArchive& ar) {
    RemoveAddedUses(ar);
    RefreshAfterChange(true, true);
}

ModifyEffectWithParamsCommand::ModifyEffectWithParamsCommand(EffectType* type, const VARIANT* values, int32_t count,
                                                             int32_t track_filter)
    : EffectCommand(type), _track_filter(track_filter) {
    if (values != nullptr && count >= 1)
        _values.assign(values, values + count);
    _blobs = HoldBlobs(_values);
}

void ModifyEffectWithParamsCommand::Serialize(CArchive& ar) {
    SerializeValues(ar, _track_filter, _key_frame, _values, _blobs, [this](CArchive& a) { SerializeType(a); });
}

int ModifyEffectWithParamsCommand::GetNameId() const {
    return ids::kModifyEffectCommand;
}

void ModifyEffectWithParamsCommand::Do(CArchive& ar) {
    if (!IsEnabled() || _effect_type == nullptr)
        return;
    ValueChanges changes;
    // One record per clip: clip index, use index, then exactly as many old values as the command
    // has values. The old values are written out before the first new one is set.
    ForEachTargetUse(_track_filter, [&](Clip& clip, EffectUse& use, int index) {
        const int count = std::min<int>(int(_values.size()), ParamCount(use));
        WriteLong(ar, clip.GetSequenceIndex());
        WriteLong(ar, index);
        for (int i = 0; i < int(_values.size()); ++i) {
            // Fills up with empty values, so that the record's length depends on the command
            // alone. With 6 values on a use that has 4 parameters, the record holds 4 old values
            // and 2 empty ones; undo reads 6 and sets 4.
            COleVariant old_value = i < count ? CurrentValue(use, i) : COleVariant();
            RefPtr<EffectParamOpaqueValue> old_blob = EffectParam::HoldBlob(old_value);
            SerializeVariant(ar, old_value, old_blob);
        }
        for (int i = 0; i < count; ++i)
            SetAndForward(clip, use, i, _values[size_t(i)], changes);
        clip.ApplySpeedEffect(_effect_type);
    });
    WriteLong(ar, kEndOfRecords);
    GetViewState().RebuildPhotoToolClip();
    _changed = 1;
    RefreshAfterChange(true, true);
    ReleaseInstances();
}

void ModifyEffectWithParamsCommand::Undo(CArchive& ar) {
    ValueChanges changes;
    for (int32_t index = ReadLong(ar); index != kEndOfRecords; index = ReadLong(ar)) {
        ReadLong(ar);  // the use's index: the use is found by its type
        // The number of values comes from the command and not from the archive, so `_values` must
        // have the same size as when `Do` ran.
        std::vector<COleVariant> old_values(_values.size());
        std::vector<RefPtr<EffectParamOpaqueValue>> old_blobs(_values.size());
        for (size_t i = 0; i < old_values.size(); ++i)
            SerializeVariant(ar, old_values[i], old_blobs[i]);
        Clip* clip = RecordedClip(index);
        EffectUse* use = clip != nullptr && clip->GetEffectList() != nullptr ? clip->GetEffectList()->Find(_effect_type)
                                                                             : nullptr;
        if (use == nullptr)
            continue;
        // Measured again on the use found now, so that no parameter beyond its present count is
        // set; the empty fillers are passed over as well.
        const int count = std::min<int>(int(old_values.size()), ParamCount(*use));
        for (int i = 0; i < count; ++i)
            if (old_values[size_t(i)].vt != VT_EMPTY)
                SetAndForward(*clip, *use, i, old_values[size_t(i)], changes);
    }
    if (ClipList* list = MainList())
        list->RedrawIfSpeedEffect(_effect_type);
    GetViewState().RebuildPhotoToolClip();
    ClipListCommand::Undo(ar);
    _changed = 1;
    RefreshAfterChange(true, true);
}

// The photo tool's pan-and-zoom steps ---------------------------------------------------------------

namespace {

// The selected still under the play position and its asset, or nulls.
std::pair<Clip*, GraphicAsset*> StillAtPosition() {
    // The clip is returned only when its asset really is a GraphicAsset. The two results are
    // therefore both set or both null, and callers test only the clip.
    Movie* movie = Movie::GetCurrent();
    ClipList* list = MainList();
    if (movie == nullptr || list == nullptr)
        return {nullptr, nullptr};
    Clip* clip = list->FindClipAt(movie->GetPosition(), track::kAll, asset_type::kGraphic, selection::kSelected);
    auto* asset = clip != nullptr ? dynamic_cast<GraphicAsset*>(clip->GetAsset()) : nullptr;
    return {asset != nullptr ? clip : nullptr, asset};
}

// Swaps in a copy of the still's asset changed by `change`, as the still commands do.
template <class Change>
void SwapStill(ClipListCommand& command, Clip* clip, GraphicAsset& asset, Change change) {
    // The edit is made on a clone, and the asset that the clip held until now is not altered. The
    // inherited undo of the calling commands deals only with effect records, so getting the old
    // asset back rests on the base's own record of ReplaceClip.
    RefPtr<GraphicAsset> copy = static_cast<GraphicAsset*>(asset.Clone());
    change(*copy);
    RefPtr<Clip> partial = new Clip;
    partial->SetAsset(copy.Get());
    // Marks the asset as the part of this otherwise blank clip that is filled in.
    partial->SetFlags(Clip::kHasAsset);
    ViewState& view = GetViewState();
    view.RebuildPhotoToolClip();
    command.ReplaceClip(clip, *partial);
    command.KeepPositionOnClip(false);
    if (ClipList* list = MainList())
        list->Notify();
    view.RequestPlayerUpdate(true);
}

}  // namespace

ModifyGraphicMotionPanZoomCommand::ModifyGraphicMotionPanZoomCommand() {
    _effect_type = FindEffectType(kPanZoomType);
}

int ModifyGraphicMotionPanZoomCommand::GetNameId() const {
    return ids::kModifyGraphicMotionPanZoomCommand;
}

// Moves a still's fixed framing into a pan-and-zoom effect: the offset and scale are read from the
// asset, handed to the effect as values and then cleared on a copy of the asset. Reading has to
// come first. Undo is inherited: it removes the effect and then runs the base's undo.
void ModifyGraphicMotionPanZoomCommand::Do(CArchive& ar) {
    if (!IsEnabled())
        return;
    auto [clip, asset] = StillAtPosition();
    if (clip == nullptr)
        return;
    double x = 0, y = 0, scale = 0;
    asset->GetOffset(x, y);
    asset->GetScale(scale);
    _values.clear();
    // The same triple twice. A still with scale 2 and offset (0.1, 0.2) gives 2, 0.1, 0.2, 2, 0.1,
    // 0.2. The list is built anew on each run, so values loaded with the command are replaced.
    for (double value : {scale, x, y, scale, x, y}) {
        COleVariant made;
        made.vt = VT_R8;
        made.dblVal = value;
        _values.push_back(made);
    }
    static_assert(kPanZoomValues == 6);
    _track_filter = track::kAnyVideo;
    _key_frame = 0;
    // Keeps the base's `Do` from refreshing between the two steps; SwapStill notifies the list and
    // asks for the player update once both are done.
    _refresh = 0;
    AddEffectWithParamsCommand::Do(ar);
    SwapStill(*this, clip, *asset, [](GraphicAsset& copy) { copy.ClearOffsetAndScale(); });
}

ModifyGraphicStaticPanZoomCommand::ModifyGraphicStaticPanZoomCommand(double offset_x, double offset_y, double scale)
    : RemoveEffectCommand(FindEffectType(kPanZoomType)), _offset_x(offset_x), _offset_y(offset_y), _scale(scale) {}

void ModifyGraphicStaticPanZoomCommand::Serialize(CArchive& ar) {
    RemoveEffectCommand::Serialize(ar);
    // The order offset x, offset y, scale is the stored format, and one loop serves both
    // directions so that they cannot drift apart.
    for (double* value : {&_offset_x, &_offset_y, &_scale}) {
        if (ar.IsStoring())
            ar << *value;
        else
            ar >> *value;
    }
}

int ModifyGraphicStaticPanZoomCommand::GetNameId() const {
    return ids::kModifyGraphicStaticPanZoomCommand;
}

// The reverse of the motion command: removes the pan-and-zoom effect and writes a fixed offset and
// scale into a copy of the asset. Without a selected still at the play position it returns before
// anything is changed.
void ModifyGraphicStaticPanZoomCommand::Do(CArchive& ar) {
    if (!IsEnabled())
        return;
    auto [clip, asset] = StillAtPosition();
    if (clip == nullptr)
        return;
    // The removal is only the first half of the step, so its refresh is left out and SwapStill
    // does the update at the end.
    _refresh = 0;
    RemoveEffectCommand::Do(ar);
    SwapStill(*this, clip, *asset, [this](GraphicAsset& copy) {
        copy.SetOffset(_offset_x, _offset_y);
        copy.SetScale(_scale);
    });
}

}  // namespace fw
