#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/foundation/timecode.h"
#include "app/model/clip_list.h"

namespace fw {

// The recording cursor of the clip inserter: walks every clip of one list forwards and counts
// positions in the list as the walk leaves it behind. Removing the current clip through it is safe:
// the next step gives the clip that followed, with the index the removed clip had.
class EditCursor {
public:
    explicit EditCursor(ClipList& list);

    ClipList& GetList() { return _list; }
    // The current clip, or none past the end and right after a removal.
    Clip* Current() const;
    Clip* First();
    Clip* Next();
    // Steps from the first clip until it stands on `clip`; `clip`, or none (past the end).
    Clip* Contains(const Clip* clip);
    int GetIndex() const { return _index; }

    // The primitives' side of the walk; the clip inserter's recorded primitives use them.
    void EraseCurrent();
    // Inserts before the current clip (at the tail past the end); the index the new clip got.
    int InsertHere(Clip* clip);

private:
    ClipList& _list;
    ClipList::Position _current;
    ClipList::Position _next;
    int _index = -1;
    bool _erased = false;
};

// The engine behind every edit of a clip list: insertion and overwrite, deletion, trims, splits,
// speed and duration changes, replacement, transitions. Every change it makes to a target list
// goes through four recorded primitives (remove, insert, modify, separator) into the caller's
// restore list, so that RestoreClips can take a command back exactly, pass by pass, last pass
// first. Each operation accepts no restore list and then changes the target the same way and
// records nothing.
//
// The restore list is an ordinary ClipList whose clips are journal entries: flags bit 9 a removed
// clip (a clone of it), bit 10 an inserted marker, bit 11 a changed clip holding the previous
// values of the members its mask names, bits 10 and 11 together a separator closing one pass.
// Their sequence index is the position, in the list as the pass left it, of the clip concerned.
//
// Change clips: free clips whose presence bits (Clip::Flag, Clip::Flag2 and the two change-only
// bits kDirectionChange and kChangeThumbnail) name the members to copy; see ApplyChanges.
//
// Has no state: construct one on the stack for each use. UI thread, inside a command that holds
// the movie lock; catches nothing.
class ClipInserter {
public:
    // flags2 bit of a change clip: set the thumbnail offset, then refresh the clip.
    static constexpr uint32_t kChangeThumbnail = 1u << 22;
    static constexpr uint32_t kRemovedEntry = Clip::kHasIndex9;
    static constexpr uint32_t kInsertedEntry = Clip::kHasIndex10;
    static constexpr uint32_t kChangedEntry = Clip::kHasIndex11;
    static constexpr uint32_t kSeparatorEntry = Clip::kHasIndex10 | Clip::kHasIndex11;

    ClipInserter() = default;

    // ---- Edit journal ---------------------------------------------------------------------------
    void RemoveAtCursor(EditCursor& cursor, Clip* clip, ClipList* restore);
    void InsertAtCursor(EditCursor& cursor, Clip* clip, ClipList* restore);
    void AddSeparator(ClipList* restore);
    // Copies the members that `mask` names from `source` to `target`.
    void ApplyChanges(const Clip& mask, const Clip& source, Clip& target);
    // Records the target's previous values of the changed members, then applies `change`.
    void ModifyClip(EditCursor& cursor, Clip& target, Clip& change, ClipList* restore);
    // Removes `clip` (found by identity) and closes the pass.
    void RemoveClip(ClipList& list, Clip* clip, ClipList* restore);
    // ModifyClip on `clip` found by identity; the caller closes the pass.
    void ModifyClipInList(ClipList& list, Clip* clip, Clip& change, ClipList* restore);
    void RemoveSelected(ClipList& list, ClipList* restore, int32_t track_filter);
    // Undoes everything the restore list records. A bad entry is traced and skipped.
    void RestoreClips(ClipList& list, ClipList& restore);
    // Inserts the clips of `insert` into `target` in sort order; the target shares them.
    void MergeLists(ClipList& target, ClipList& insert, ClipList* restore);

    // ---- Insertion ------------------------------------------------------------------------------
    // Puts copies of the clips of `insert` into `target`, so that its anchor clip starts at
    // `position`, rippling or overwriting as the situation at the insert point asks.
    void InsertList(ClipList& target, const ClipList& insert, Timecode position, ClipList* restore);
    // True for insert (ripple) mode, false for overwrite. `position` -1: the work list's start.
    bool IsRippleInsert(ClipList& target, ClipList* work, Timecode position, bool drawn);
    bool FitsFreeSpace(ClipList& target, ClipList* work, Timecode position, bool drawn);
    // Transition rules at the insert point; true when a target transition is replaced.
    bool AdjustTransitionPosition(ClipList& target, ClipList& work);
    void AdjustInsertPoint(ClipList& work, ClipList& target, ClipList& delete_list);
    bool ReplaceDiscMenu(ClipList& target, ClipList& work, bool rename);
    bool SnapMenuToVideoMenu(ClipList& target, ClipList& work);
    void ReplaceGraphicOnStoryboard(ClipList& target, ClipList& work);
    void MatchTransitionDuration(ClipList& target, ClipList& work);
    void SelectDanglingTransitions(ClipList& list);
    void SplitPartnerAudio(ClipList& target, ClipList& work, ClipList* restore);
    void SnapInsertToClipEnd(ClipList& target, ClipList& work);
    // Drops audio clips that only repeat their video's sound, marking the video for regeneration.
    void StripPartnerAudio(ClipList& list);
    void RegeneratePartnerAudio(ClipList& list);
    void RemoveLockedTracks(ClipList& work, const ClipList& target);
    void LimitToTrackEnd(ClipList& work, ClipList& target);
    void RetargetInsertList(ClipList& list, int32_t track);
    // Whether `insert` may be dropped on `track` at `position`.
    bool CanInsertList(ClipList& target, const ClipList& insert, int32_t track, Timecode position);

    // ---- Range edits ----------------------------------------------------------------------------
    // Removes [start, end) plus the margins on the filter's tracks (and the linked ones); `split`
    // leaves a gap instead of rippling.
    void DeleteRange(ClipList& list, int32_t track_filter, bool linked, bool split, Timecode start, Timecode end,
                     Timecode preroll, Timecode postroll, ClipList* restore);
    // Opens (or with a negative amount closes) room at `position` by moving the block after it.
    void InsertRange(ClipList& list, int32_t track_filter, bool linked, Timecode position, Timecode amount,
                     bool extend_start, bool trimming, ClipList* insert_list, ClipList* restore,
                     bool change_durations);
    void DeleteAdjust(ClipList& list, ClipList& delete_list, ClipList* restore, bool overwrite);
    void InsertAdjust(ClipList& list, ClipList& insert_list, ClipList* restore, bool change_durations);
    void ExtendClipHead(Timecode amount, Clip& clip, Timecode block_limit, EditCursor& cursor, ClipList* restore);
    // Splits the selected clips and the clip of `sequence_index` at `position`.
    void SplitClips(ClipList& list, Timecode position, int sequence_index, ClipList* restore);
    // Moves the cut at `position` of the track of the clip at `index` by `amount`.
    void RollEdit(ClipList& list, int index, Timecode position, Timecode amount, ClipList* restore);
    // The end of the contiguous block on the filter that covers or touches `position`.
    Timecode GetRunEnd(const ClipList& list, int32_t track_filter, Timecode position);
    // The start of the first clip on `track` at or after `position`; "no limit" without one.
    Timecode GetNextStart(const ClipList& list, int32_t track, Timecode position);
    bool IsAudioOnly(const ClipList& list);
    // Compares greater than every real position.
    static Timecode NoLimit();

    // ---- Transitions and preroll ----------------------------------------------------------------
    // Sizes `transition` between its neighbours; mode 0 for ripple layouts, 1 for overwrite.
    void FitTransition(Clip& transition, Clip* previous, Clip* next, int mode);
    void ResetTransitionOffsets(Clip& clip);
    void RemoveInsertPreroll(ClipList& list, ClipList* insert, ClipList* restore, bool skip_centred);
    void RemoveOverwritePreroll(ClipList& list, ClipList* insert, ClipList* restore, bool skip_fade_black);
    void RemovePreroll(ClipList& list, ClipList* insert, ClipList* restore, bool skip, bool overwrite);
    void RestorePreroll(ClipList& list, ClipList* restore, bool change_durations);
    void RestoreOverwritePreroll(ClipList& list, ClipList* restore);
    void RestorePrerollFor(ClipList& list, ClipList* restore, bool overwrite, bool change_durations);
    // Repairs stored offsets of a freshly loaded list; records nothing.
    void VerifyPreroll(ClipList& list);
    bool RippleTransition(ClipList& list, ClipList* restore);
    bool RemoveSelectedTransitions(ClipList& list, ClipList* restore);
    void SetTransitionDuration(ClipList& list, int index, Timecode delta, ClipList* restore);

    // ---- Editing operations ---------------------------------------------------------------------
    // Deletes the selected clips; `invert` swaps ripple and overwrite.
    void DeleteList(ClipList& list, bool invert, ClipList* restore);
    void ExtendAfterRemovedTransitions(ClipList& list, ClipList* restore);
    // Trims the start or end of the clip at `index` by `delta`. Mode 0: overwrite unless the clip
    // is on Video_1 with its pair unlocked; 1 the opposite; 2 ripple; 3 overwrite.
    void Trim(ClipList& list, int index, Timecode position, Timecode delta, bool trim_start, int mode,
              ClipList* restore, bool restore_preroll);
    void TrimOverwrite(ClipList& list, int index, Timecode position, Timecode delta, bool trim_start,
                       ClipList* restore);
    // Gives the selected scenes `speed`; whether any clip changed.
    bool SetSpeed(ClipList& list, float speed, ClipList* restore);
    bool SetDurations(ClipList& list, Timecode duration, ClipList* restore);
    void ReplaceList(ClipList& target, const ClipList& insert, ClipList* restore);
    void SwapClip(ClipList& list, Clip* old_clip, Clip* new_clip, ClipList* restore);
    // Gives the video clips of `list` sound when it has none; `reference` is the movie.
    void AddPartnerAudio(const ClipList& reference, ClipList& list);
    // Silence (Audio_1) or black in the gaps of `track`, up to the list's duration + `extra`.
    void FillHoles(ClipList& list, int32_t track, Timecode extra);
    static std::string GetSilentWavePath();

    // The process-wide clip-edit trace switch: starts off; nothing in the program turns it on.
    static bool IsTracing();
    static void SetTracing(bool on);

private:
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void TraceList(const char* title, const ClipList& list);
    void ExtendClip(EditCursor& cursor, Clip& clip, Timecode amount, Timecode next, ClipList* restore);
    // Refits the sound transitions that the picture's ripple left off their clips; one recorded pass.
    void SettleSoundTransitions(ClipList& list, ClipList* restore);
    // Shortens clips that an edit left reading past their media's end; one recorded pass.
    void KeepClipsWithinMedia(ClipList& list, ClipList* restore);
    // Mends, one at a time, what still breaks the tracks' check; each mend its own pass.
    void KeepOverlapsWhole(ClipList& list, ClipList* restore);
    bool MendClipOverlap(ClipList& list, ClipList* restore);
    // The sound partner of a picture clip, on its unlocked partner track, when it starts and ends
    // with the picture at the same source frames; else null.
    static Clip* SoundInStep(const ClipList& list, const Clip& picture);
    // Runs `mend` on the picture and then on its sound in step with it.
    void MendWithSound(const ClipList& list, Clip& picture, const std::function<void(Clip&)>& mend);
    bool MendTransitionPlace(ClipList& list, ClipList* restore);
    // Before `clip` moves back to `new_start` while room closes at `position` on a linked track:
    // shortens the clip before it that would otherwise lie under it with no transition between.
    void YieldToClosingClip(EditCursor& cursor, Clip& clip, Timecode new_start, Timecode position, ClipList* restore);
    // The transition's partner on the partner track: its partner link, else the transition there
    // with the same start and end (the list pairs a transition only when it meets it in its walk).
    static Clip* PartnerTransition(const ClipList& list, const Clip& transition);
    // Gives work clips whose link id an unselected target clip already uses a fresh one.
    void RenewLinkIds(const ClipList& target, ClipList& work);
    // ModifyClip on a clip `ahead` places after the cursor's current one.
    void ModifyAhead(EditCursor& cursor, Clip& target, Clip& change, ClipList* restore, int ahead);
};

// Whether a clip's asset is a transition that fades through black.
bool IsFadeBlack(const Clip& clip);

}  // namespace fw
