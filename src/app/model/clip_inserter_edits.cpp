/*
 * Edits a list of timed clips by deleting, trimming, retiming, replacing and gap filling. Most
 * edits choose between a ripple, which closes or opens room in time, and an overwrite, which
 * leaves the other clips where they are. They then follow one order: flatten the overlaps under
 * transitions, change or replace clips, and put the overlaps back. Selection doubles as a working
 * argument, since the removal steps act on whatever is selected, so several methods rearrange it
 * before they call others. Retiming and setting durations are built on the trim, and swapping a
 * clip is built on the replacement.
 */
#include <algorithm>
#include "app/model/transitions/transition.h"
#include <set>
#include <vector>

#include "app/foundation/settings.h"
#include "app/model/assets/wave_asset.h"
#include "app/model/clip_change.h"
#include "app/model/clip_inserter.h"
#include "app/model/graphic_asset.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/pan_list.h"
#include "app/foundation/app_services.h"
#include "app/model/titler/titler.h"
#include "app/model/assets/asset_manager.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

Clip* FirstSelectedOn(ClipList& list, int32_t filter) {
    return list.FindFirstClip(filter, 0, selection::kSelected);
}

// Copies of the selected clips on `track`.
RefPtr<ClipList> SelectedCopies(const ClipList& list, int32_t track_id) {
    RefPtr<ClipList> copies(new ClipList);
    copies->CopyFrom(list, track_id, 0, selection::kSelected);
    copies->UpdateTimes(false);
    return copies;
}

// Gives null when no clip carries the index. SetSpeed needs this after an overwrite trim, when a
// new copy stands at the old index and the pointer it held no longer leads into the list.
Clip* FindByIndex(ClipList& list, int index) {
    for (auto& clip : list.Clips()) {
        if (clip->GetSequenceIndex() == index) return clip.Get();
    }
    return nullptr;
}

}  // namespace

// Deletes the selected clips, either leaving their gaps or closing them. Overwrite is the starting
// choice. A selected clip on kVideo1 with unlocked partner tracks turns it to ripple, invert flips
// that result, and the two tests after it can only turn a ripple back into an overwrite.
void ClipInserter::DeleteList(ClipList& list, bool invert, ClipList* restore) {
    TraceList("\nDeleteList: original list\n", list);
    bool overwrite = true;
    if (const Clip* video = FirstSelectedOn(list, track::kVideo1);
        video && TrackInfo::PartnerTracksUnlocked(video->GetTrack(), list))
        overwrite = false;
    if (invert) overwrite = !overwrite;
    if (!overwrite && FitsFreeSpace(list, nullptr, -1, false)) overwrite = true;
    // A ripple follows the selected picture; with none selected the gaps stay, as they do when
    // the ripple is not asked for.
    if (!overwrite && !FirstSelectedOn(list, track::kMainVideo)) overwrite = true;
    if (overwrite) {
        // The order matters: the extension step recognises a removed transition by finding it
        // still in the list and still selected. Once RemoveSelected has run, the clip after it
        // would have another neighbour and would not be extended.
        RemoveOverwritePreroll(list, nullptr, restore, false);
        ExtendAfterRemovedTransitions(list, restore);
        RemoveSelected(list, restore, track::kAll);
        RestoreOverwritePreroll(list, restore);
    } else {
        RemoveInsertPreroll(list, nullptr, restore, false);
        if (const Clip* first = FirstSelectedOn(list, track::kMainVideo)) {
            const int32_t q = first->GetTrack();
            // Both sets of copies are taken before the first DeleteAdjust, because that call
            // changes the list and the partner track must be judged by the selection as it stood
            // before.
            RefPtr<ClipList> on_track = SelectedCopies(list, q);
            const int32_t partner = TrackInfo::GetPartnerTrack(q);
            RefPtr<ClipList> on_partner = SelectedCopies(list, partner);
            DeleteAdjust(list, *on_track, restore, false);
            // A linked partner track has closed its gaps with the first; closing them again would
            // cut into the sound that moved up into them.
            if (!TrackInfo::IsLinkedTrack(q, partner, list)) DeleteAdjust(list, *on_partner, restore, false);
        }
        RemoveSelected(list, restore, track::kAll);
        RestorePreroll(list, restore, false);
    }
    list.Notify();
}

// Gives a clip back the frames it shared with a selected transition in front of it, ahead of that
// transition's removal. Transitions themselves are passed over, as are clips whose transition has
// offsets that add up to zero.
void ClipInserter::ExtendAfterRemovedTransitions(ClipList& list, ClipList* restore) {
    bool changed = false;
    EditCursor cursor(list);
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        if (clip->IsTransition()) continue;
        const Clip* before = clip->GetPrevious(true);
        if (!before || !before->IsTransition() || !before->IsSelected()) continue;
        const int32_t overlap = before->GetPreroll() + before->GetPostroll();
        if (overlap == 0) continue;
        ClipChange change(*clip);
        // The offsets of an overlapping transition add up to a negative number, so the start moves
        // earlier and the end stays. With a sum of -10, a clip at 100 lasting 50 becomes one at 90
        // lasting 60, and both end at 150.
        change.Position(clip->GetStart(false) + overlap).MoveHead(overlap, clip->GetDuration(false) - overlap);
        ModifyClip(cursor, *clip, change.Get(), restore);
        changed = true;
    }
    if (!changed) return;
    list.UpdateTimes(false);
    AddSeparator(restore);
}

// Moves one edge of the clip at `index` by `delta`: a positive delta shortens the clip when
// trim_start is set and lengthens it otherwise. The request is first cut down to what the clip,
// its media and its neighbours allow. Each early return comes before the flattening, so a trim
// that comes to nothing leaves the list as it was.
void ClipInserter::Trim(ClipList& list, int index, Timecode position, Timecode delta, bool trim_start, int mode,
                        ClipList* restore, bool restore_preroll) {
    Clip* c = list.GetClipByIndex(index, false);
    if (delta == 0 || !c) return;
    // The trim point is kept as an offset from the clip's start, because flattening can move the
    // clip. It is rebuilt further down from the clone, which is moved along with the flattened
    // list.
    const int32_t rel = position - c->GetStart(false);
    RefPtr<ClipList> work(new ClipList);
    RefPtr<Clip> clone(c->Clone());
    work->AddTail(clone.Get());
    const bool pair_unlocked = TrackInfo::PartnerTracksUnlocked(c->GetTrack(), list);
    const bool ripple_default = c->GetTrack() == track::kVideo1 && pair_unlocked;
    bool overwrite = false;
    // Mode 3 forces an overwrite. Mode 0 takes the clip's default, which is a ripple on kVideo1
    // with unlocked partner tracks and an overwrite elsewhere; mode 1 takes the opposite of that
    // default. Other values ripple.
    switch (mode) {
        case 3: overwrite = true; break;
        case 0: overwrite = !ripple_default; break;
        case 1: overwrite = ripple_default; break;
        default: overwrite = false; break;
    }
    Trace("\nTrim: index: %d, position: %d, delta: %d, trim_start: %d, overwrite: %d\n", index, position.GetValue(),
          delta.GetValue(), trim_start, overwrite);
    TraceList("", list);
    RefPtr<Clip> partner(c->GetPartner());
    // The partner is trimmed separately only in an overwrite. A ripple goes through DeleteRange
    // and InsertRange instead, with no second call for the partner.
    const bool with_partner = overwrite && pair_unlocked && partner;
    if (with_partner) work->AddTail(partner->Clone());
    work->UpdateTimes(false);

    // A trim keeps at least one frame of the clip beyond the overlap at its other end, and stays
    // within its media: a clip no longer than that overlap would lie wholly under the clip it
    // overlaps.
    auto overlap_of = [](const Clip* transition) {
        return transition ? std::max<int32_t>(0, -(transition->GetPreroll() + transition->GetPostroll())) : 0;
    };
    const Clip* head_transition = c->IsTransition() ? nullptr : c->GetTransitionBefore();
    const Clip* tail_transition = c->IsTransition() ? nullptr : c->GetTransitionAfter();
    int32_t d = delta;
    // A partner trimmed along at a speed of its own needs its own media for the same frames.
    auto head_room = [](const Clip& clip, int32_t grow) {
        const Asset* asset = clip.GetAsset();
        if (!asset || !asset->HasSourceTimeline() || grow >= 0) return grow;
        // Two limits apply to growth at the head. The first is the timeline position where the
        // clip's material begins; the second compares the frames needed at the clip's speed with
        // those before its mark-in, and moves `grow` one frame at a time towards zero until they
        // fit.
        grow = std::max<int32_t>(grow, clip.GetAssetInPosition() - clip.GetStart(false));
        while (grow < 0 && clip.UnscaleBySpeed(-grow) > clip.GetMarkIn() - asset->GetInPoint()) ++grow;
        return grow;
    };
    if (trim_start) {
        // For a clip of 50 frames with an overlap of 10 at its tail, the start can move in by at
        // most 39, which leaves 11 frames: the overlap and one more.
        d = std::min<int32_t>(d, c->GetDuration(false) - 1 - overlap_of(tail_transition));
        d = head_room(*c, d);
        if (with_partner) d = head_room(*partner, d);
    } else {
        // The mirror case at the tail: 50 frames with a head overlap of 10 give a lower bound of 1
        // + 10 - 50 = -39, so again 11 frames stay.
        d = std::max<int32_t>(d, 1 + overlap_of(head_transition) - c->GetDuration(false));
        d = FitGrowthToMedia(*c, d);
        // The lower bound of zero keeps a partner that has run out of media from turning growth
        // into a cut. Shortening needs no media, so the partner is not asked then.
        if (with_partner && d > 0) d = std::max<int32_t>(0, FitGrowthToMedia(*partner, d));
    }
    if (d == 0) return;
    if (c->GetAssetType() == asset_type::kDiscMenu && c->GetTrack() == track::kGraphic) {
        // A menu clip on kGraphic may not grow into a menu on kVideo1. With the start at 100 and d
        // at -30, a menu found at 70 that ends at 80 limits d to -20. The cap at zero covers a
        // menu that reaches past the clip's own start.
        if (trim_start && d < 0) {
            const int32_t new_start = c->GetStart(false) + d;
            if (const Clip* menu = list.FindClipAt(new_start, track::kVideo1, asset_type::kDiscMenu)) {
                d = std::min<int32_t>(0, menu->GetEnd(false) - c->GetStart(false));
                if (d == 0) return;
            }
        } else if (!trim_start && d > 0) {
            // Growth at the end looks for a menu in the frames to be added, with the last one
            // included. For an end of 200 and d of 50 the range is 200 to 249, and a menu starting
            // at 230 cuts d to 30. One that starts at or before the end leaves no room at all.
            ClipQuery query;
            query.from = c->GetEnd(false);
            query.to = c->GetEnd(false) + d - 1;
            query.track_filter = track::kVideo1;
            query.kind = asset_type::kDiscMenu;
            query.range_only = true;
            if (const Clip* menu = list.FindClip(query)) {
                d = menu->GetStart(false) - c->GetEnd(false);
                if (d < 1) return;
            }
        }
    }
    // A trim point on one of the clip's edges stays on that edge, wherever flattening puts it.
    const bool at_end = position == c->GetEnd(false) || position == c->GetEndBeforeTransition();
    const bool at_start = position == c->GetStart(false) || position == c->GetStartAfterTransition();
    if (overwrite) {
        // The overlaps flattened are those over the frames the trimmed clip will cover, the ones
        // it grows over included: a clip cut under an overlap would lie wholly under its neighbour.
        RefPtr<ClipList> reach(new ClipList);
        for (const auto& held : work->Clips()) {
            RefPtr<Clip> copy(held->Clone());
            if (d < 0 && trim_start) {
                copy->SetPosition(held->GetStart(false) + d);
                // d is negative here, so subtracting it lengthens the copy: a clip at 100 lasting
                // 50 with d at -20 reaches from 80 to 150.
                SetExactDuration(*copy, held->GetDuration(false) - d, false);
            } else if (d > 0 && !trim_start) {
                SetExactDuration(*copy, held->GetDuration(false) + d, false);
            }
            reach->AddTail(copy.Get());
        }
        reach->UpdateTimes(false);
        // This start is read before the flattening so that the shift applied to `reach` can be
        // measured and given to `work` as well. Without it, the trim point taken from the clone
        // would refer to the old timing.
        const Timecode reach_start = reach->Clips().front()->GetStart(false);
        RemoveOverwritePreroll(list, reach.Get(), restore, true);
        work->ShiftAll(reach->Clips().front()->GetStart(false) - reach_start);
    } else {
        RemoveInsertPreroll(list, work.Get(), restore, true);
    }
    // This is the plain case, for a point inside the clip. A point that lay on the edge being
    // trimmed is replaced by that edge as it stands after flattening.
    int32_t at = clone->GetStart(false) + rel;
    if (!trim_start && at_end)
        at = c->GetEnd(false);
    else if (trim_start && at_start)
        at = c->GetStart(false);
    // The clip's index is unchanged: flattening changes clips but adds or removes none.
    const int32_t t = c->GetTrack();
    if (overwrite) {
        TrimOverwrite(list, index, at, d, trim_start, restore);
        // The partner is found again by what it is: the first trim renumbers the list.
        if (with_partner && list.Find(partner.Get()) != list.Clips().end())
            TrimOverwrite(list, partner->GetSequenceIndex(), at, d, trim_start, restore);
    } else if (trim_start) {
        // With `at` at 100 and d at 10, the range from 100 to 110 is taken out and later material
        // closes up. A negative d asks for -d frames to be inserted at the same point.
        if (d > 0)
            DeleteRange(list, t, true, false, at, at + d, 0, 0, restore);
        else
            InsertRange(list, t, true, at, -d, true, true, nullptr, restore, false);
    } else {
        // Shortening an end at 150 by 10 removes 140 to 150. Lengthening inserts at `at` - 1,
        // frame 149, so that the point falls on the clip's last frame and not on the first frame
        // of whatever follows.
        if (d < 0)
            DeleteRange(list, t, true, false, at + d, at, 0, 0, restore);
        else
            InsertRange(list, t, true, at - 1, d, false, true, nullptr, restore, false);
    }
    // SetSpeed passes false here, because it trims many clips and still has to alter their speed
    // before the overlaps can return; it restores them once at its end.
    if (restore_preroll) RestorePrerollFor(list, restore, overwrite, false);
    list.Notify();
}

// Trims by replacement: a changed copy is prepared in `work`, the original is selected and
// removed, frames the copy grows over are cleared, and the copy is merged in. An index that finds
// no clip leaves the list alone. The overlaps must already be flat.
void ClipInserter::TrimOverwrite(ClipList& list, int index, Timecode position, Timecode delta, bool trim_start,
                                 ClipList* restore) {
    (void)position;
    Clip* c = list.GetClipByIndex(index, false);
    if (!c) return;
    // The selected clips of the track are what the trimmed copy replaces.
    c->SetSelected(true);
    const int32_t t = c->GetTrack();
    RefPtr<ClipList> work(new ClipList);
    RefPtr<Clip> trimmed(c->Clone());
    if (trimmed->GetAsset()) trimmed->Update();
    work->AddTail(trimmed.Get());
    // Both edges are read now because they are needed after RemoveSelected has taken the original
    // out of the list.
    const int32_t c_start = c->GetStart(false), c_end = c->GetEnd(false);
    int32_t partner_track = -1;
    if (trim_start) {
        int32_t u = delta;
        // The timeline begins at zero, so a clip at 5 that is asked to grow by 8 grows by 5.
        if (c_start + u < 0) u = -c_start;
        // One frame of the clip stays, however far its start is dragged.
        if (u > c->GetDuration(false) - 1) u = c->GetDuration(false) - 1;
        trimmed->SetPosition(c_start + u);
        ClipChange head(*c);
        head.MoveHead(u, c->GetDuration(false) - u);
        ApplyChanges(head.Get(), head.Get(), *trimmed);
        // A transition that reaches the clip's start has to follow the moved edge. Its copy goes
        // in ahead of the trimmed clip at the new start, and the original is selected so that the
        // same removal takes both.
        if (Clip* before = c->GetTransitionBefore(); before && before->GetEnd(false) >= c_start) {
            RefPtr<Clip> copy(before->Clone());
            ResetTransitionOffsets(*copy);
            copy->SetPosition(c_start + u);
            work->AddHead(copy.Get());
            before->SetSelected(true);
        }
        RemoveSelected(list, restore, t);
        // Only growth needs clearing, and it runs from the new start up to the old one. When the
        // clip shrinks, the frames it gives up are left as a gap.
        if (u < 0) DeleteRange(list, t, false, true, c_start + u, c_start, 0, 0, restore);
    } else {
        // One frame of the clip stays: a clip that a transition covered all but a little of is
        // that little once the transition lies flat.
        const int32_t d = std::max<int32_t>(delta, 1 - c->GetDuration(false));
        SetExactDuration(*trimmed, c->GetDuration(false) + d, false);
        const bool pair_unlocked = TrackInfo::PartnerTracksUnlocked(t, list);
        Clip* next = c->GetNext(true);
        // The following transition goes along if it starts before the new end. With the old end at
        // 150 and a transition at 150, growing by 10 carries it to 160, while shrinking by 10
        // leaves it in place. A clip without a partner on unlocked tracks never takes it along
        // when shrinking.
        if (!(pair_unlocked && !c->GetPartner() && d < 1) && next && next->IsTransition() &&
            next->GetStart(false) < c_end + d) {
            RefPtr<Clip> copy(next->Clone());
            ResetTransitionOffsets(*copy);
            copy->SetPosition(c_start + trimmed->GetDuration(false));
            work->AddTail(copy.Get());
            next->SetSelected(true);
            if (!c->GetPartner() && pair_unlocked) {
                // Only a sound transition on the same cut goes along: one that still overlaps
                // its clips where the picture's lies flat joins other clips than the picture's.
                Clip* partner = PartnerTransition(list, *next);
                if (partner && (partner->GetPreroll() != next->GetPreroll() ||
                                partner->GetPostroll() != next->GetPostroll()))
                    partner = nullptr;
                if (partner) {
                    RefPtr<Clip> partner_copy(partner->Clone());
                    ResetTransitionOffsets(*partner_copy);
                    partner_copy->SetPosition(copy->GetPosition());
                    work->InsertSorted(partner_copy.Get());
                    partner->SetSelected(true);
                    partner_track = partner->GetTrack();
                }
            }
        }
        RemoveSelected(list, restore, t);
        // The sound transition lies on another track, which the removal above does not touch. The
        // same holds for the clearing of the grown range below.
        if (partner_track >= 0) RemoveSelected(list, restore, partner_track);
        if (d > 0) {
            DeleteRange(list, t, false, true, c_end, c_end + d, 0, 0, restore);
            if (partner_track >= 0) DeleteRange(list, partner_track, false, true, c_end, c_end + d, 0, 0, restore);
        }
    }
    work->UpdateTimes(false);
    MergeLists(list, *work, restore);
    list.Notify();
}

// Retimes the selected scenes on video tracks one by one: a trim makes the room for the new
// length, then the speed is written to the clip and its partner. The track of the first main video
// clip decides between overwrite and ripple for all of them. Returns false if there is no main
// video or no clip needed work.
bool ClipInserter::SetSpeed(ClipList& list, float speed, ClipList* restore) {
    const Clip* first = list.FindFirstClip(track::kMainVideo, 0, 0);
    if (!first) return false;
    const bool locked = !TrackInfo::PartnerTracksUnlocked(first->GetTrack(), list);
    if (locked)
        RemoveOverwritePreroll(list, nullptr, restore, false);
    else
        RemoveInsertPreroll(list, nullptr, restore, false);
    bool changed = false;
    std::set<const Clip*> retimed_clips;
    // The search starts over for each clip, since a trim can replace, remove or renumber clips and
    // would leave a running iterator unusable.
    for (;;) {
        Clip* clip = nullptr;
        for (auto& held : list.Clips()) {
            if (held->IsSelected() && held->GetAssetType() == asset_type::kScene &&
                held->MatchesTrack(track::kAnyVideo) && held->GetSpeed() != speed &&
                !retimed_clips.count(held.Get())) {
                clip = held.Get();
                break;
            }
        }
        if (!clip) break;
        const int index = clip->GetSequenceIndex();
        // The speed is tried on a clone first, which shows the resulting length without touching
        // the list. If the clone goes from 100 frames to 50, the trim below receives -50.
        RefPtr<Clip> retimed(clip->Clone());
        retimed->SetSpeed(speed, true);
        // This reference keeps the clip alive through the trim, so that it can still be looked up
        // by identity afterwards.
        RefPtr<Clip> held(clip);
        if (retimed->GetSpeed() != clip->GetSpeed()) {
            // An overwrite trim replaces every selected clip of the track by the trimmed one: the
            // other selected scenes step aside while this one is trimmed.
            std::vector<RefPtr<Clip>> aside;
            for (auto& other : list.Clips()) {
                if (other.Get() != clip && other->IsSelected() && other->GetTrack() == clip->GetTrack()) {
                    aside.push_back(other);
                    other->SetSelected(false);
                }
            }
            Trim(list, index, clip->GetEndBeforeTransition(), retimed->GetDuration(false) - clip->GetDuration(false),
                 false, locked ? 3 : 2, restore, false);
            for (auto& other : aside) other->SetSelected(true);
        }
        // An overwrite trim puts a trimmed copy in the clip's place; a ripple trim keeps the clip
        // itself, or loses it, and then another clip has its index.
        if (locked)
            clip = FindByIndex(list, index);
        else
            clip = list.Find(held.Get()) != list.Clips().end() ? held.Get() : nullptr;
        if (!clip) {
            // The clip was lost in the trim: the movie still gets its transitions back.
            TracePrintf("ClipInserter::SetSpeed missing clip!\n");
            RestorePrerollFor(list, restore, locked, false);
            list.Notify();
            return true;
        }
        EditCursor cursor(list);
        Clip* partner = clip->GetPartner();
        auto retime = [&](Clip& target) {
            if (!cursor.Contains(&target)) return;
            ClipChange change(target);
            // Where the trim could not make all the room (the next block stops a ripple), the clip
            // keeps the length it got and plays less of its material.
            if (target.GetDuration(false) == retimed->GetDuration(false))
                change.Speed(retimed->GetSpeed()).SourceDuration(retimed->GetSourceDuration());
            else
                change.Duration(target.GetDuration(false), *retimed);
            ModifyClip(cursor, target, change.Get(), restore);
        };
        const bool partner_first = partner && partner->GetSequenceIndex() < clip->GetSequenceIndex();
        if (partner_first) retime(*partner);
        retime(*clip);
        if (partner && !partner_first) retime(*partner);
        list.UpdateTimes(false);
        AddSeparator(restore);
        changed = true;
        // A clip whose room made its speed come out inexact is done all the same.
        retimed_clips.insert(clip);
        if (partner) retimed_clips.insert(partner);
    }
    RestorePrerollFor(list, restore, locked, false);
    list.Notify();
    return changed;
}

// Brings each selected clip to `duration`, or as near as its media allows, through one end trim
// per clip. Returns true if a trim was asked for.
bool ClipInserter::SetDurations(ClipList& list, Timecode duration, ClipList* restore) {
    const Clip* s = FirstSelectedOn(list, track::kAll);
    if (!s) return false;
    const bool locked = !TrackInfo::PartnerTracksUnlocked(s->GetTrack(), list);
    const int mode = locked ? 3 : 2;
    // The selection is parked in two marks. The shown selection is the work list, cleared as clips
    // are dealt with, while kAwaitingDuration stays on the clips so that the selection can be
    // rebuilt at the end.
    for (auto& clip : list.Clips()) {
        clip->SetShownSelected(false);
        if (clip->IsSelected()) {
            clip->SetSelected(false);
            clip->SetShownSelected(true);
            clip->SetFlags(clip->GetFlags() | Clip::kAwaitingDuration);
        }
    }
    bool changed = false;
    for (;;) {
        Clip* clip = nullptr;
        for (auto& held : list.Clips()) {
            Clip& c = *held;
            if (!c.IsShownSelected() || c.IsTransition() || c.GetDuration(false) == duration) continue;
            // A clip that is too long can be cut, but one that is too short qualifies only while
            // media remains beyond its end. Otherwise it would be picked without being able to
            // grow.
            if (c.GetDuration(false) > duration || c.GetEnd(false) < c.GetAssetOutPosition()) {
                clip = &c;
                break;
            }
        }
        if (!clip) break;
        // For a start of 100 and a duration of 50 the wanted end is 150. If the media ends at 130,
        // that becomes the new end, and a clip now ending at 120 grows by 10.
        const int32_t new_end = std::min<int32_t>(clip->GetStart(false) + duration, clip->GetAssetOutPosition());
        // The trim must see just this clip, and its partner if that was chosen too, because an
        // overwrite trim replaces whatever is selected on the track.
        list.ClearSelection();
        clip->SetSelected(true);
        Clip* partner = clip->GetPartner();
        if (partner && partner->IsShownSelected()) partner->SetSelected(true);
        const int32_t delta = new_end - clip->GetEnd(false);
        const int index = clip->GetSequenceIndex();
        RefPtr<Clip> held(clip);
        RefPtr<Clip> held_partner(partner);
        if (delta != 0) Trim(list, index, clip->GetEndBeforeTransition(), delta, false, mode, restore, true);
        for (Clip* done : {held.Get(), held_partner.Get()}) {
            if (!done) continue;
            done->SetSelected(false);
            done->SetShownSelected(false);
        }
        // A clip that could not change is not asked again.
        held->SetShownSelected(false);
        AddSeparator(restore);
        changed = changed || delta != 0;
    }
    for (auto& clip : list.Clips()) {
        if (clip->GetFlags() & Clip::kAwaitingDuration) {
            clip->SetSelected(true);
            clip->SetFlags(clip->GetFlags() & ~Clip::kAwaitingDuration);
        }
    }
    RestorePrerollFor(list, restore, locked, false);
    list.Notify();
    return changed;
}

// Puts a copy of `insert` in place of the selected clips of `target`, and evens out any difference
// in length by closing, opening or clearing the range behind it. `insert` itself is not changed,
// and an empty one does nothing.
void ClipInserter::ReplaceList(ClipList& target, const ClipList& insert, ClipList* restore) {
    if (insert.IsEmpty()) return;
    RefPtr<ClipList> s(new ClipList);
    s->CopyFrom(insert, track::kAll, 0, selection::kAny);
    GetAssetManager().MakeAuxiliaryCopies(s.Get());
    s->UpdateTimes(false);
    const Clip& f = *s->Clips().front();
    const bool ripple = IsRippleInsert(target, s.Get(), -1, false);
    const int32_t track_id = ripple ? track::kAll : f.GetTrack();
    for (auto& clip : s->Clips()) clip->SetSelected(true);
    TraceList("\nReplaceList: original list\n", target);
    TraceList("\nReplaceList: insert list\n", *s);
    const Clip* old_first = FirstSelectedOn(target, track::kAll);
    // The new clips are lined up with the old selection. With nothing selected they keep the
    // positions they came with.
    if (old_first) s->ShiftAll(old_first->GetStartAfterTransition() - f.GetStart(true));
    s->UpdateTimes(false);
    AdjustTransitionPosition(target, *s);
    // Both lists are flattened in the same way, so that the spans compared below are free of
    // overlaps on either side.
    if (ripple) {
        RemoveInsertPreroll(*s, nullptr, nullptr, false);
        RemoveInsertPreroll(target, s.Get(), restore, false);
    } else {
        RemoveOverwritePreroll(*s, nullptr, nullptr, false);
        RemoveOverwritePreroll(target, s.Get(), restore, false);
    }
    RegeneratePartnerAudio(*s);
    // Selected again after the sound is regenerated, because the span below is measured over
    // selected clips. The old span also has to be taken before RemoveSelected empties that
    // selection.
    for (auto& clip : s->Clips()) clip->SetSelected(true);
    const int32_t new_span = s->GetSelectionSpan(track::kAll, asset_kind::kNotTransition);
    const int32_t old_span = target.GetSelectionSpan(track::kAll, asset_kind::kNotTransition);
    RemoveSelected(target, restore, track::kAll);
    const int32_t start = s->IsEmpty() ? 0 : static_cast<int32_t>(s->Clips().front()->GetStart(false));
    if (new_span < old_span) {
        // With a start of 100, an old span of 50 and a new one of 30, the leftover range is 130 to
        // 150: a ripple closes it and an overwrite clears it.
        DeleteRange(target, track_id, ripple, !ripple, start + new_span, start + old_span, 0, 0, restore);
    } else if (new_span > old_span) {
        // With a new span of 70 instead, 20 more frames are needed from 150 on. A ripple opens
        // them there, and an overwrite clears 150 to 170 on the one track.
        if (ripple)
            InsertRange(target, track_id, true, start + old_span, new_span - old_span, false, false, nullptr, restore,
                        false);
        else
            DeleteRange(target, track_id, false, true, start + old_span, start + new_span, 0, 0, restore);
    }
    MergeLists(target, *s, restore);
    RestorePrerollFor(target, restore, !ripple, false);
    target.Notify();
}

// Replaces one clip by another at the same start. `new_clip` itself is repositioned, updated and
// stripped of its waveform data, and the caller's selection is dropped. If either clip is null,
// nothing happens.
void ClipInserter::SwapClip(ClipList& list, Clip* old_clip, Clip* new_clip, ClipList* restore) {
    if (!old_clip || !new_clip) return;
    // The range deletion below can take the old clip out of the list while it is still needed
    // afterwards.
    RefPtr<Clip> held_old(old_clip);
    RefPtr<ClipList> work(new ClipList);
    new_clip->SetPosition(old_clip->GetStart(false));
    new_clip->Update();
    new_clip->SetWaveformData(nullptr);
    work->AddTail(new_clip);
    work->UpdateTimes(false);
    list.ClearSelection();
    list.ClearDrawnSelection();
    if (RefPtr<ClipList> probe = new ClipList; true) {
        // Only the answer about the background clip is used; the probe list is then discarded, and
        // `work` is what gets inserted.
        probe->CopyFrom(*work, track::kAll, 0, selection::kAny);
        if (Clip* title = probe->IsEmpty() ? nullptr : probe->Clips().front().Get();
            title && title->GetTrack() == track::kVideo1 && GetTitler().MakeBackgroundClip(title)) {
            DeleteRange(list, track::kAll, true, false, old_clip->GetStart(false), old_clip->GetEnd(false), 0, 0,
                        restore);
            InsertList(list, *work, work->Clips().front()->GetStart(false), restore);
        }
    }
    // ReplaceList finds what to replace through the selection, which was cleared above so that the
    // old clip alone is meant.
    old_clip->SetSelected(true);
    ReplaceList(list, *work, restore);
    list.SelectPartners(false);
}

// Builds the sound side of a picture-only list by copying its clips to the partner track. It does
// nothing if the list already has audio, has no main video, or its video track has no separate
// partner.
void ClipInserter::AddPartnerAudio(const ClipList& reference, ClipList& list) {
    if (list.FindFirstClip(track::kAnyAudio, 0, 0)) return;
    const Clip* first = list.FindFirstClip(track::kMainVideo, 0, 0);
    if (!first) return;
    const int32_t v = first->GetTrack();
    const int32_t a = TrackInfo::GetPartnerTrack(v);
    if (a == v) return;
    auto has_sound = [](const Clip* clip) { return clip && clip->GetAsset() && clip->GetAsset()->HasAudio(); };
    RefPtr<ClipList> sound(new ClipList);
    for (const auto& held : list.Clips()) {
        const Clip& clip = *held;
        if (clip.GetTrack() != v) continue;
        bool wanted = false;
        if (clip.GetAssetType() == asset_type::kScene) {
            wanted = has_sound(&clip);
        } else if (clip.IsTransition()) {
            // A transition gets a sound twin if a neighbour in the list has sound. At the edge of
            // the list a neighbour may be absent, and then `reference` is asked.
            wanted = has_sound(clip.GetPrevious(true)) || has_sound(clip.GetNext(true));
            if (!wanted) {
                // Both sides of the cut are tried: for a transition at 200, frames 200 and 199.
                // One of them must have a picture and a sound clip at the same time.
                for (const Timecode at : {clip.GetStart(false), Timecode(clip.GetStart(false) - 1)}) {
                    if (reference.FindClipAt(at, v, asset_kind::kNotTransition) &&
                        reference.FindClipAt(at, a, asset_kind::kNotTransition)) {
                        wanted = true;
                        break;
                    }
                }
            }
        }
        if (!wanted) continue;
        RefPtr<Clip> copy(clip.Clone());
        copy->SetEffectList(nullptr);
        copy->SetTrack(a);
        if (copy->IsTransition() && copy->GetAsset()) {
            const int kind = GetTransitionKind(*copy->GetAsset());
            // A transition of any other kind is exchanged for a dissolve on the sound track. If
            // none can be created, the copy keeps the asset it has.
            if (kind != 1 && kind != 2) {
                if (RefPtr<Asset> dissolve = NewDissolveTransition()) copy->SetAsset(dissolve.Get());
            }
        }
        sound->AddTail(copy.Get());
    }
    sound->UpdateTimes(false);
    MergeLists(list, *sound, nullptr);
}

// The folder and the name are joined directly, so the folder has to end in a separator. Without
// settings the result is the bare file name.
std::string ClipInserter::GetSilentWavePath() {
    Settings* settings = GetSettings();
    return (settings ? settings->GetProgramsFolder() : std::string()) + "silent.wav";
}

// Covers the gaps of a track with filler clips, silence for kAudio1 and empty pictures otherwise,
// up to the list's duration plus `extra`. The fillers are gathered in a list of their own and
// merged after the walk, so the list does not change under the iterator.
void ClipInserter::FillHoles(ClipList& list, int32_t track_id, Timecode extra) {
    const bool audio = track_id == track::kAudio1;
    const int32_t filter = audio ? track::kAnyAudio : track_id;
    const int32_t total = list.GetDuration() + extra;
    const std::string silent = GetSilentWavePath();
    RefPtr<WaveAsset> silence;
    auto make_asset = [&]() -> RefPtr<Asset> {
        if (audio) {
            RefPtr<WaveAsset> wave(new WaveAsset(silent));
            if (!silence) silence = wave;
            return RefPtr<Asset>(wave.Get());
        }
        // Black: an empty picture, which the still source of the track shows (a bare asset is
        // no still, so the track's pictures would end where the filler begins).
        return RefPtr<Asset>(new GraphicAsset());
    };
    RefPtr<ClipList> fillers(new ClipList);
    auto add_filler = [&](int32_t from, int32_t to) {
        RefPtr<Asset> asset = make_asset();
        RefPtr<Clip> filler(new Clip(asset.Get(), from, track_id));
        filler->SetDuration(to - from, false);
        fillers->AddTail(filler.Get());
    };
    int32_t cursor = 0;
    MultiTrackIterator walk(list);
    for (Clip* clip = walk.First(); clip; clip = walk.Next()) {
        if (!clip->MatchesTrack(filter) || clip->IsTransition()) continue;
        // Sound at another speed does not move the cursor, so its span is treated as a gap.
        if (audio && clip->GetSpeed() != 1.0f) continue;
        if (clip->GetStart(false) > cursor) {
            if (!clip->GetPanList(0)) clip->CreateDefaultPanKeys();
            add_filler(cursor, clip->GetStart(false));
        }
        // The maximum keeps the cursor from going back when clips overlap: after 0 to 100, a clip
        // from 40 to 60 leaves it at 100.
        cursor = std::max<int32_t>(cursor, clip->GetEnd(false));
    }
    if (cursor < total) {
        int32_t from = cursor;
        if (audio) {
            const RefPtr<Asset> probe = make_asset();
            // The last audio filler is no longer than the silent wave and sits against the end.
            // With the cursor at 100, a total of 500 and a wave of 300 frames, it runs from 200 to
            // 500.
            if (probe->GetDuration() > 0) from = std::max<int32_t>(cursor, total - probe->GetDuration());
        }
        add_filler(from, total);
    }
    if (fillers->IsEmpty()) return;
    fillers->Clips().sort([](const RefPtr<Clip>& a, const RefPtr<Clip>& b) { return a->Compare(*b) < 0; });
    fillers->UpdateTimes(false);
    fillers->PrepareTimes();
    MergeLists(list, *fillers, nullptr);
    // Both envelopes are collected from the track and spread over it again, now that the fillers
    // are among its clips.
    for (const int kind : {pan_kind::kVolume, pan_kind::kLeftRight}) {
        RefPtr<PanList> envelope(new PanList);
        envelope->Extract(list, track_id, kind);
        envelope->Distribute(list, track_id, kind);
    }
    TraceList("FillHoles\n", list);
}

}  // namespace fw
