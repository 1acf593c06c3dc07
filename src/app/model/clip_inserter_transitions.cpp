#include <algorithm>
#include "app/model/transitions/transition.h"

#include "app/model/clip_change.h"
#include "app/model/clip_inserter.h"

namespace fw {

bool IsFadeBlack(const Clip& clip) {
    return clip.IsTransition() && clip.GetAsset() && IsFadeThroughBlack(*clip.GetAsset());
}

namespace {

bool IsDiscMenu(const Clip* clip) {
    return clip && clip->GetAssetType() == asset_type::kDiscMenu;
}

bool HasFixedLength(const Clip& clip) {
    const Asset* asset = clip.GetAsset();
    return asset && asset->HasLimitedLength() && asset->HasSourceTimeline();
}

bool IsStill(const Clip& clip) {
    return clip.GetAssetType() == asset_type::kGraphic;
}

bool OnMainVideo(const Clip& clip) {
    return clip.GetTrack() == track::kVideo1 || clip.GetTrack() == track::kVideo2;
}

bool OnUnlockedTrack(const ClipList& list, const Clip& clip) {
    return !list.IsTrackLocked(clip.GetTrack());
}

int32_t AssetEnd(const Clip& clip) {
    const Asset* asset = clip.GetAsset();
    return asset ? asset->GetInPoint() + asset->GetDuration() : clip.GetMarkOut().GetValue();
}

int32_t TailRoom(const Clip& clip) {
    return AssetEnd(clip) - clip.GetMarkOut();
}

int32_t HeadRoom(const Clip& clip) {
    const Asset* asset = clip.GetAsset();
    return clip.GetMarkIn() - (asset ? asset->GetInPoint() : Timecode(0));
}

// The visible length of the clip before a transition, and of the clip after it.
int32_t VisibleBefore(const Clip& clip) {
    return clip.GetEnd(false) - clip.GetStartAfterTransition();
}

int32_t VisibleAfter(const Clip& clip) {
    return clip.GetEndBeforeTransition() - clip.GetStart(false);
}

}  // namespace

Clip* ClipInserter::PartnerTransition(const ClipList& list, const Clip& transition) {
    if (!transition.IsTransition()) return nullptr;
    if (Clip* partner = transition.GetPartner(); partner && partner->IsTransition()) return partner;
    const int32_t partner_track = TrackInfo::GetPartnerTrack(transition.GetTrack());
    if (partner_track == transition.GetTrack()) return nullptr;
    return list.FindExactClip(transition.GetStart(false), transition.GetEnd(false), partner_track,
                              asset_type::kTransition, 0, 0);
}

void ClipInserter::ResetTransitionOffsets(Clip& clip) {
    clip.SetPreroll(0);
    clip.SetPostroll(0);
}

void ClipInserter::FitTransition(Clip& transition, Clip* previous, Clip* next, int mode) {
    Clip& t = transition;
    ResetTransitionOffsets(t);
    if (!t.IsTransition()) return;
    if (IsDiscMenu(previous)) previous = nullptr;
    if (IsDiscMenu(next)) next = nullptr;
    if (!previous && !next) return;
    const bool fade_black = IsFadeBlack(t);
    int32_t d = t.GetDuration(false);
    int32_t avail_p = 0, avail_n = 0;
    if (mode == 0) {
        if (previous) {
            avail_p = VisibleBefore(*previous);
            if (avail_p == previous->GetDuration(false)) --avail_p;
        }
        if (next) {
            avail_n = VisibleAfter(*next);
            if (avail_n == next->GetDuration(false)) --avail_n;
        }
    } else if (fade_black) {
        if (previous) avail_p = VisibleBefore(*previous);
        if (next) avail_n = VisibleAfter(*next);
    } else {
        if (previous) avail_p = HasFixedLength(*previous) ? TailRoom(*previous) + VisibleBefore(*previous) : d;
        if (next) {
            if (previous && HasFixedLength(*previous))
                avail_n = HeadRoom(*next) + (previous->GetEnd(false) - next->GetStart(false));
            else
                avail_n = VisibleAfter(*next);
            if (!HasFixedLength(*next)) avail_n = d;
        }
        if (previous && next && previous->IsInSync() && next->IsInSync()) {
            const int32_t room = previous->ScaleBySpeed(AssetEnd(*previous) - previous->GetMarkIn()) -
                                 previous->GetDuration(false) + next->ScaleBySpeed(HeadRoom(*next)) +
                                 (previous->GetEnd(false) - next->GetStart(false));
            d = std::min(d, room);
        }
    }
    if (fade_black || (previous && next && IsStill(*previous) && IsStill(*next))) {
        int32_t h = d / 2;
        if (next) h = std::min(h, avail_n);
        if (previous) h = std::min(h, avail_p);
        t.SetDuration(2 * h, false);
        t.SetPreroll(-h);
        t.SetPostroll(h);
    } else if (previous && (!IsStill(*previous) || !next)) {
        int32_t overlap = std::min(d, avail_p);
        if (next && !IsStill(*next)) overlap = std::min(overlap, avail_n);
        t.SetPreroll(-overlap);
        t.SetPostroll(!next || IsStill(*next) ? overlap : 0);
        t.SetDuration(overlap, false);
    } else {
        t.SetDuration(std::min(d, avail_n), false);
    }
}

void ClipInserter::RemoveInsertPreroll(ClipList& list, ClipList* insert, ClipList* restore, bool skip_centred) {
    const Clip* insert_first = insert && !insert->IsEmpty() ? insert->Clips().front().Get() : nullptr;
    int32_t insert_start = insert_first ? insert_first->GetStart(false).GetValue() : 0;
    const bool insert_on_primary =
        insert_first && (insert_first->GetTrack() == track::kVideo1 || insert_first->GetTrack() == track::kAudio1);
    bool insert_fixed = false;
    bool changed = false;
    RefPtr<ClipList> ripple(new ClipList);
    EditCursor cursor(list);
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        Clip& t = *clip;
        if (!t.IsTransition() || !OnUnlockedTrack(list, t)) continue;
        const int32_t preroll = t.GetPreroll(), postroll = t.GetPostroll();
        if (skip_centred && (IsFadeBlack(t) || preroll == -postroll)) continue;
        if (preroll == 0 && postroll == 0) continue;
        const Clip* before = t.GetPrevious(true);
        const Clip* after = t.GetNext(true);
        const bool quiet = !t.IsSelected() && !(before && before->IsSelected()) && !(after && after->IsSelected());
        if (quiet) {
            if (!insert_first || !insert_on_primary) continue;
            if (t.GetEnd(false) < insert_start || t.GetStart(false) > insert_start) continue;
        }
        if (!changed) TraceList("\nRemoveInsertPreroll: original list\n", list);
        Trace("RemoveInsertPreroll: start: %d preroll: %d\n", t.GetStart(false).GetValue(), preroll);
        const int32_t overlap = preroll + postroll;
        bool keep = false;
        if (overlap != 0 && OnMainVideo(t) && TrackInfo::PartnerTracksUnlocked(t.GetTrack(), list) &&
            (before || !IsFadeBlack(t))) {
            ripple->AddTail(t.Clone());
            keep = true;
        } else if (overlap != 0 && TrackInfo::TrackMatches(track::kAnyAudio, t.GetTrack())) {
            keep = true;
        }
        if (insert_first && insert_first->GetTrack() == t.GetTrack() && insert_start >= t.GetStart(false) &&
            !insert_fixed) {
            if (overlap != 0) {
                if (insert_start == t.GetStart(false)) insert_fixed = true;
                insert_start -= overlap;
            } else if (preroll != 0 && insert_start == t.GetStart(false)) {
                insert_start -= preroll;
            }
        }
        ClipChange change(t);
        if (!keep) change.Position(t.GetStart(false) - preroll);
        change.Preroll(0).Postroll(0);
        ModifyClip(cursor, t, change.Get(), restore);
        changed = true;
    }
    if (!changed) return;
    list.UpdateTimes(false);
    AddSeparator(restore);
    ripple->UpdateTimes(false);
    DeleteAdjust(list, *ripple, restore, false);
    if (insert_first) {
        const int32_t adjust = insert_start - insert_first->GetStart(false);
        Trace("RemoveInsertPreroll: insert_list adjust: %d\n", adjust);
        insert->ShiftAll(adjust);
        TraceList("\nRemoveInsertPreroll: updated insert list\n", *insert);
    }
    TraceList("RemoveInsertPreroll: updated orig_list\n", list);
}

void ClipInserter::RemoveOverwritePreroll(ClipList& list, ClipList* insert, ClipList* restore, bool skip_fade_black) {
    const Clip* insert_first = insert && !insert->IsEmpty() ? insert->Clips().front().Get() : nullptr;
    int32_t insert_start = insert_first ? insert_first->GetStart(false).GetValue() : 0;
    bool changed = false;
    EditCursor cursor(list);
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        Clip& t = *clip;
        if (!t.IsTransition() || !OnUnlockedTrack(list, t)) continue;
        const int32_t preroll = t.GetPreroll(), postroll = t.GetPostroll();
        if (preroll == 0 && postroll == 0) continue;
        if (skip_fade_black && IsFadeBlack(t)) continue;
        Clip* next = t.GetNext(true);
        if (!t.IsSelected() && !(next && next->IsSelected())) {
            if (!insert_first) continue;
            const Clip* first_on = insert->FindFirstClip(t.GetTrack(), 0, 0);
            const Clip* last_on = insert->FindLastClip(t.GetTrack(), 0, 0);
            const int32_t from = first_on ? first_on->GetStart(false).GetValue() : 0;
            const int32_t to = last_on ? last_on->GetEnd(false).GetValue() : 0;
            if (!(t.GetStart(false) < to && from < t.GetEnd(false))) continue;
        }
        if (!changed) TraceList("\nRemoveOverwritePreroll: original list\n", list);
        Trace("RemoveOverwritePreroll: start: %d preroll: %d\n", t.GetStart(false).GetValue(), preroll);
        const int32_t overlap = preroll + postroll;
        if (insert_first && insert_first->GetTrack() == t.GetTrack() && insert_start >= t.GetStart(false)) {
            if (overlap != 0)
                insert_start -= overlap;
            else if (preroll != 0 && insert_start == t.GetStart(false))
                insert_start -= preroll;
        }
        ClipChange change(t);
        change.Position(t.GetStart(false) - preroll).Preroll(0).Postroll(0);
        ModifyClip(cursor, t, change.Get(), restore);
        changed = true;
        if (overlap != 0 && next) {
            ClipChange shifted(*next);
            shifted.Position(next->GetStart(false) - overlap);
            const Clip* after_next = next->GetNext(true);
            // A clip that a transition ends keeps its end there, as one in sync does.
            if (next->IsInSync() || (after_next && after_next->IsTransition())) {
                shifted.MoveHead(-overlap, next->GetDuration(false) + overlap);
            } else if (const Clip* following = next->GetNext(false)) {
                if (next->GetEnd(false) - overlap > following->GetStart(false))
                    shifted.Duration(following->GetStart(false) - (next->GetStart(false) - overlap));
            }
            ModifyAhead(cursor, *next, shifted.Get(), restore, 1);
        }
    }
    if (!changed) return;
    list.UpdateTimes(false);
    AddSeparator(restore);
    if (insert_first) {
        const int32_t adjust = insert_start - insert_first->GetStart(false);
        Trace("RemoveOverwritePreroll: insert_list adjust: %d\n", adjust);
        insert->ShiftAll(adjust);
        TraceList("\nRemoveOverwritePreroll: updated insert list\n", *insert);
    }
    TraceList("RemoveOverwritePreroll: updated orig_list\n", list);
}

void ClipInserter::RemovePreroll(ClipList& list, ClipList* insert, ClipList* restore, bool skip, bool overwrite) {
    if (overwrite)
        RemoveOverwritePreroll(list, insert, restore, skip);
    else
        RemoveInsertPreroll(list, insert, restore, skip);
}

void ClipInserter::RestorePrerollFor(ClipList& list, ClipList* restore, bool overwrite, bool change_durations) {
    if (overwrite)
        RestoreOverwritePreroll(list, restore);
    else
        RestorePreroll(list, restore, change_durations);
}

void ClipInserter::RestorePreroll(ClipList& list, ClipList* restore, bool change_durations) {
    bool changed = false;
    RefPtr<ClipList> ripple(new ClipList);
    EditCursor cursor(list);
    Clip* removed_previous = nullptr;
    bool last_was_removed = false;
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        Clip& t = *clip;
        if (!t.IsTransition() || !OnUnlockedTrack(list, t)) {
            last_was_removed = false;
            continue;
        }
        Clip* previous = last_was_removed ? removed_previous : t.GetPrevious(true);
        Clip* next = t.GetNext(true);
        last_was_removed = false;
        if (previous && next && previous->GetEnd(false) < next->GetStart(false)) next = nullptr;
        if (IsDiscMenu(previous)) previous = nullptr;
        if (IsDiscMenu(next)) next = nullptr;
        if ((!previous && !next) || (next && next->IsTransition())) {
            removed_previous = previous;
            last_was_removed = true;
            RemoveAtCursor(cursor, clip, restore);
            changed = true;
            continue;
        }
        RefPtr<Clip> fitted(t.Clone());
        FitTransition(*fitted, previous, next, 0);
        const Clip* partner = PartnerTransition(list, t);
        const bool follows_partner = TrackInfo::TrackMatches(track::kAnyAudio, t.GetTrack()) && partner &&
                                     partner->IsTransition() && partner->GetPreroll() != t.GetPreroll() &&
                                     partner->GetPreroll() + partner->GetPostroll() != 0;
        if (follows_partner && previous && next) {
            // The picture's overlap moves this track's clips, so the sound transition covers the
            // overlap the picture's transition makes, not one of its own.
            fitted->SetDuration(partner->GetDuration(false), false);
            fitted->SetPreroll(partner->GetPreroll());
            fitted->SetPostroll(partner->GetPostroll());
        }
        const Clip& f = *fitted;
        // A transition over clips that still overlap stays, covering their overlap: without it
        // they would lie over each other bare.
        if (f.GetDuration(false) <= 0 && previous && next && next->GetStart(false) < previous->GetEnd(false)) {
            const int32_t overlap = previous->GetEnd(false) - next->GetStart(false);
            if (t.GetStart(false) == next->GetStart(false) && t.GetDuration(false) == overlap &&
                t.GetPreroll() == -overlap && t.GetPostroll() == 0)
                continue;
            if (!changed) TraceList("\nRestorePreroll: original list\n", list);
            Trace("RestorePreroll: start: %d preroll: %d\n", t.GetStart(false).GetValue(), -overlap);
            ClipChange covering(t);
            covering.Position(next->GetStart(false)).Duration(overlap).Preroll(-overlap).Postroll(0);
            ModifyClip(cursor, t, covering.Get(), restore);
            changed = true;
            continue;
        }
        if (f.GetDuration(false) <= 0) {
            // No material left for it on either side: a transition of no length cannot stay.
            removed_previous = previous;
            last_was_removed = true;
            RemoveAtCursor(cursor, clip, restore);
            changed = true;
            continue;
        }
        // A lead-in transition left apart from the clip it leads into, as the clip it led into
        // was deleted, moves to the clip now after it.
        const bool lead_in_apart = !previous && next && t.GetStart(false) != next->GetStart(false) - f.GetPostroll();
        // A transition that ends its clip follows that clip's end when the clip grew or shrank
        // without it.
        const bool apart = previous && previous->GetEnd(false) + t.GetPreroll() != t.GetStart(false);
        if (f.GetDuration(false) == t.GetDuration(false) && f.GetPreroll() == t.GetPreroll() &&
            f.GetPostroll() == t.GetPostroll() && !lead_in_apart && !apart)
            continue;
        if (!changed) TraceList("\nRestorePreroll: original list\n", list);
        Trace("RestorePreroll: start: %d preroll: %d\n", t.GetStart(false).GetValue(), f.GetPreroll().GetValue());
        const int32_t placed = previous ? previous->GetEnd(false) + f.GetPreroll() : t.GetStart(false) + f.GetPreroll();
        ClipChange change(t);
        if (f.GetPreroll() + f.GetPostroll() != 0 && OnMainVideo(t) &&
            TrackInfo::PartnerTracksUnlocked(t.GetTrack(), list)) {
            // The room closes at the transition's cut by what its overlap grows: all of it for a
            // flattened transition, the difference for one that no edit flattened.
            const int32_t cut = previous ? previous->GetEnd(false).GetValue() : t.GetStart(false) - t.GetPreroll();
            const int32_t had = previous && next ? next->GetStart(false) - previous->GetEnd(false)
                                                 : t.GetPreroll() + t.GetPostroll();
            RefPtr<Clip> moved(f.Clone());
            moved->SetPosition(cut + f.GetPreroll());
            moved->SetPostroll(f.GetPostroll() - had);
            ripple->AddTail(moved.Get());
            // A flattened transition moves with the closing room; one that was not lies before
            // its cut, where the room does not move it.
            if (t.GetPreroll() != 0 || t.GetPostroll() != 0) change.Position(moved->GetPosition());
        } else if (follows_partner) {
            // With nothing after it, nothing else will carry it to its clip's end.
            if (!t.GetNext(true))
                change.Position(placed);
            else if (lead_in_apart)
                change.Position(next->GetStart(false) - f.GetPostroll());
        } else if (f.GetPreroll() != 0) {
            change.Position(placed);
        } else if (lead_in_apart) {
            change.Position(next->GetStart(false) - f.GetPostroll());
        }
        change.Speed(f.GetSpeed()).Duration(f.GetDuration(false), f).Preroll(f.GetPreroll()).Postroll(f.GetPostroll());
        ModifyClip(cursor, t, change.Get(), restore);
        changed = true;
    }
    if (changed) {
        list.UpdateTimes(false);
        AddSeparator(restore);
        ripple->UpdateTimes(false);
        InsertAdjust(list, *ripple, restore, change_durations);
    }
    // Also where no transition changed: the edit itself can have left the tracks to settle.
    SettleSoundTransitions(list, restore);
    if (changed) TraceList("\nRestorePreroll: complete\n", list);
}

void ClipInserter::SettleSoundTransitions(ClipList& list, ClipList* restore) {
    // Sound clips move only as the picture's overlaps carry them, which need not be the overlap a
    // sound transition was fitted to: each one now covers the overlap its clips have, or lies
    // centred on their cut.
    bool changed = false;
    EditCursor cursor(list);
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        Clip& t = *clip;
        if (!TrackInfo::TrackMatches(track::kAnyAudio, t.GetTrack()) || !OnUnlockedTrack(list, t)) continue;
        if (!t.IsTransition()) {
            // Nor do two sound clips lie over each other with no transition between, as where the
            // picture's overlap carried a clip back under one that its transition left: the later
            // one gives up its head, so that the rest of it stays in step.
            const Clip* before = t.GetPrevious(false);
            const int32_t end = before ? before->GetEnd(false).GetValue() : 0;
            if (before && !before->IsTransition() && end > t.GetStart(false) && t.GetEnd(false) > end) {
                Trace("SettleSoundTransitions: clip at %d starts at %d\n", t.GetStart(false).GetValue(), end);
                const int32_t cut = end - t.GetStart(false);
                ClipChange shorter(t);
                shorter.Position(end).MoveHead(cut, t.GetDuration(false) - cut);
                ModifyClip(cursor, t, shorter.Get(), restore);
                changed = true;
            }
            continue;
        }
        Clip* previous = t.GetPrevious(true);
        Clip* next = t.GetNext(true);
        if (!previous || !next || previous->IsTransition() || next->IsTransition()) continue;
        // Where the sound's cut lies before the picture's, the overlap the picture carries can
        // reach past the sound clip before the cut into the clips before it: the clip after the
        // cut gives up its head there, so that its sound stays in step and no more than the clip
        // before lies under it.
        const int32_t visible = VisibleBefore(*previous);
        const int32_t reach = visible == previous->GetDuration(false) ? visible - 1 : visible;
        const int32_t cut_start = previous->GetEnd(false) - reach;
        if (reach >= 1 && next->GetStart(false) < cut_start && next->GetEnd(false) > cut_start + 1) {
            Trace("SettleSoundTransitions: start: %d, head cut to: %d\n", t.GetStart(false).GetValue(), cut_start);
            const int32_t cut = cut_start - next->GetStart(false);
            ClipChange shorter(*next);
            shorter.Position(cut_start).MoveHead(cut, next->GetDuration(false) - cut);
            // Nor may what is left of it end under the clip before: that one gives up its tail.
            int32_t overlap = reach;
            const int32_t next_end = next->GetEnd(false);
            if (next_end <= previous->GetEnd(false) && next_end - 1 > cut_start) {
                overlap = next_end - 1 - cut_start;
                ClipChange before(*previous);
                before.Duration(next_end - 1 - previous->GetStart(false));
                ModifyAhead(cursor, *previous, before.Get(), restore, -1);
            }
            ClipChange covering(t);
            covering.Position(cut_start).Duration(overlap).Preroll(-overlap).Postroll(0);
            ModifyClip(cursor, t, covering.Get(), restore);
            ModifyAhead(cursor, *next, shorter.Get(), restore, 1);
            changed = true;
            continue;
        }
        // Nor may the clip after the cut end under the clip before it: the clip before gives up
        // its tail, so that the clip after goes on past the overlap.
        const int32_t shown = VisibleAfter(*next);
        const int32_t room = shown == next->GetDuration(false) ? shown - 1 : shown;
        const int32_t cut_end = next->GetStart(false) + room;
        if (room >= 1 && next->GetStart(false) < previous->GetEnd(false) && previous->GetEnd(false) > cut_end &&
            cut_end - previous->GetStart(false) > 1 && previous->GetStartAfterTransition() < cut_end) {
            Trace("SettleSoundTransitions: start: %d, tail cut to: %d\n", t.GetStart(false).GetValue(), cut_end);
            ClipChange shorter(*previous);
            shorter.Duration(cut_end - previous->GetStart(false));
            ModifyAhead(cursor, *previous, shorter.Get(), restore, -1);
            ClipChange covering(t);
            covering.Position(next->GetStart(false)).Duration(room).Preroll(-room).Postroll(0);
            ModifyClip(cursor, t, covering.Get(), restore);
            changed = true;
            continue;
        }
        // A clip after the cut that lies wholly under the clip before, too short to leave any of
        // itself past an overlap: the clip before ends where it starts, with no transition between.
        if (room < 1 && next->GetStart(false) < previous->GetEnd(false) && next->GetEnd(false) <= previous->GetEnd(false) &&
            next->GetStart(false) > previous->GetStartAfterTransition()) {
            Trace("SettleSoundTransitions: start: %d, tail cut to: %d\n", t.GetStart(false).GetValue(),
                  next->GetStart(false).GetValue());
            ClipChange shorter(*previous);
            shorter.Duration(next->GetStart(false) - previous->GetStart(false));
            ModifyAhead(cursor, *previous, shorter.Get(), restore, -1);
            RemoveAtCursor(cursor, clip, restore);
            changed = true;
            continue;
        }
        if (previous->GetEnd(false) + t.GetPreroll() == t.GetStart(false) &&
            next->GetStart(false) == t.GetStart(false) + t.GetPostroll())
            continue;
        const int32_t gap = next->GetStart(false) - previous->GetEnd(false);
        if (gap > 0) continue;
        const int32_t half = t.GetDuration(false) / 2;
        if (gap == 0 && half < 1) {
            RemoveAtCursor(cursor, clip, restore);
            changed = true;
            continue;
        }
        Trace("SettleSoundTransitions: start: %d, overlap: %d\n", t.GetStart(false).GetValue(), -gap);
        ClipChange change(t);
        if (gap < 0)
            change.Position(next->GetStart(false)).Duration(-gap).Preroll(gap).Postroll(0);
        else
            change.Position(previous->GetEnd(false) - half).Duration(2 * half).Preroll(-half).Postroll(half);
        ModifyClip(cursor, t, change.Get(), restore);
        changed = true;
    }
    if (changed) {
        list.UpdateTimes(false);
        AddSeparator(restore);
    }
    KeepClipsWithinMedia(list, restore);
    KeepOverlapsWhole(list, restore);
}

namespace {

bool OnUnlocked(const ClipList& list, const Clip& clip) {
    return !list.IsTrackLocked(clip.GetTrack());
}

}  // namespace

Clip* ClipInserter::SoundInStep(const ClipList& list, const Clip& picture) {
    if (!TrackInfo::TrackMatches(track::kAnyVideo, picture.GetTrack())) return nullptr;
    Clip* sound = picture.GetPartner();
    if (!sound || sound->GetTrack() != TrackInfo::GetPartnerTrack(picture.GetTrack()) ||
        list.IsTrackLocked(sound->GetTrack()))
        return nullptr;
    if (sound->GetStart(false) != picture.GetStart(false) || sound->GetEnd(false) != picture.GetEnd(false) ||
        sound->GetMarkIn() != picture.GetMarkIn() || sound->GetSpeed() != picture.GetSpeed())
        return nullptr;
    return sound;
}

void ClipInserter::MendWithSound(const ClipList& list, Clip& picture, const std::function<void(Clip&)>& mend) {
    // A picture's sound that was in step with it takes the same mend, as it follows every edit of
    // its picture: it neither plays on past its picture nor starts before it.
    const RefPtr<Clip> sound = SoundInStep(list, picture);
    mend(picture);
    if (sound) mend(*sound);
}

bool ClipInserter::MendClipOverlap(ClipList& list, ClipList* restore) {
    Clip* last = nullptr;
    int32_t before_last = 0;
    bool has_before_last = false;
    for (const auto& held : list.Clips()) {
        Clip& x = *held;
        if (last && last->GetTrack() != x.GetTrack()) {
            last = nullptr;
            has_before_last = false;
        }
        if (!OnUnlocked(list, x) || x.IsTransition()) continue;
        const int32_t start = x.GetStart(false), end = x.GetEnd(false);
        if (last) {
            const int32_t last_end = last->GetEnd(false);
            // No more than two clips lie over each other: the later one gives up its head to the
            // end of the clip before the one it overlaps, or goes when nothing of it is left.
            if (has_before_last && start < before_last) {
                Trace("KeepOverlapsWhole: clip at %d starts at %d\n", start, before_last);
                MendWithSound(list, x, [&](Clip& c) {
                    if (end - before_last < 1) {
                        RemoveClip(list, &c, restore);
                    } else {
                        ClipChange shorter(c);
                        shorter.Position(before_last).MoveHead(before_last - start, end - before_last);
                        ModifyClipInList(list, &c, shorter.Get(), restore);
                    }
                });
                return true;
            }
            // A clip wholly under the clip before: that one ends where it starts, when that leaves
            // it a frame of its own, else the clip goes.
            if (start < last_end && end <= last_end) {
                Trace("KeepOverlapsWhole: clip at %d lies under the clip before\n", start);
                const int32_t own_start = has_before_last ? std::max<int32_t>(before_last, last->GetStart(false))
                                                          : last->GetStart(false).GetValue();
                if (start - own_start >= 1) {
                    const Timecode duration = start - last->GetStart(false);
                    MendWithSound(list, *last, [&](Clip& c) {
                        ClipChange shorter(c);
                        shorter.Duration(duration);
                        ModifyClipInList(list, &c, shorter.Get(), restore);
                    });
                } else {
                    MendWithSound(list, x, [&](Clip& c) { RemoveClip(list, &c, restore); });
                }
                return true;
            }
            // Two clips over each other with no transition between: the later one gives up its head.
            const Clip* between = x.GetPrevious(false);
            if (start < last_end && !(between && between->IsTransition() && between->GetPrevious(false) == last)) {
                Trace("KeepOverlapsWhole: clip at %d starts at %d\n", start, last_end);
                MendWithSound(list, x, [&](Clip& c) {
                    ClipChange shorter(c);
                    shorter.Position(last_end).MoveHead(last_end - start, end - last_end);
                    ModifyClipInList(list, &c, shorter.Get(), restore);
                });
                return true;
            }
            has_before_last = true;
            before_last = last_end;
        }
        last = &x;
    }
    return false;
}

bool ClipInserter::MendTransitionPlace(ClipList& list, ClipList* restore) {
    for (const auto& held : list.Clips()) {
        Clip& t = *held;
        if (!OnUnlocked(list, t) || !t.IsTransition()) continue;
        Clip* previous = t.GetPrevious(true);
        Clip* next = t.GetNext(true);
        const bool sits = (!previous || previous->GetEnd(false) + t.GetPreroll() == t.GetStart(false)) &&
                          (!next || next->GetStart(false) == t.GetStart(false) + t.GetPostroll());
        if (sits && t.GetDuration(false) > 0 && !(next && next->IsTransition()) &&
            !(previous && previous->IsTransition()))
            continue;
        Trace("KeepOverlapsWhole: transition at %d\n", t.GetStart(false).GetValue());
        ClipChange change(t);
        if (previous && next && !previous->IsTransition() && !next->IsTransition()) {
            const int32_t gap = next->GetStart(false) - previous->GetEnd(false);
            const int32_t half = t.GetDuration(false) / 2;
            if (gap < 0) {
                change.Position(next->GetStart(false)).Duration(-gap).Preroll(gap).Postroll(0);
            } else if (gap == 0 && half >= 1) {
                change.Position(previous->GetEnd(false) - half).Duration(2 * half).Preroll(-half).Postroll(half);
            } else {
                RemoveClip(list, &t, restore);
                return true;
            }
        } else if (previous && !next && !previous->IsTransition() && t.GetDuration(false) > 0) {
            change.Position(previous->GetEnd(false) + t.GetPreroll());
        } else if (next && !previous && !next->IsTransition() && t.GetDuration(false) > 0) {
            change.Position(next->GetStart(false) - t.GetPostroll());
        } else {
            RemoveClip(list, &t, restore);
            return true;
        }
        ModifyClipInList(list, &t, change.Get(), restore);
        return true;
    }
    return false;
}

void ClipInserter::KeepClipsWithinMedia(ClipList& list, ClipList* restore) {
    // Room that flattening opened stretches clips of the linked tracks at their tails, and room
    // that never closes again, as where the clip before an overlap was deleted, leaves them so: a
    // clip does not read past its media's end. A transition after it is put back on it below.
    bool changed = false;
    EditCursor cursor(list);
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        Clip& c = *clip;
        if (c.IsTransition() || list.IsTrackLocked(c.GetTrack()) || c.GetSpeed() < 1.0f)
            continue;
        const Asset* asset = c.GetAsset();
        if (!asset || !asset->HasSourceTimeline() || asset->GetDuration() <= 0) continue;
        if (c.GetMarkOut() <= asset->GetInPoint() + asset->GetDuration()) continue;
        const int32_t duration = FitDurationToMedia(c, c.GetDuration(false));
        Trace("KeepClipsWithinMedia: clip at %d ends at %d\n", c.GetStart(false).GetValue(),
              c.GetStart(false).GetValue() + duration);
        ClipChange shorter(c);
        shorter.Duration(duration);
        ModifyClip(cursor, c, shorter.Get(), restore);
        changed = true;
    }
    if (!changed) return;
    list.UpdateTimes(false);
    AddSeparator(restore);
}

void ClipInserter::KeepOverlapsWhole(ClipList& list, ClipList* restore) {
    // Whatever the rules above leave, every track ends each edit as its check asks: no clip
    // wholly under another, no three over each other, a transition between every two that
    // overlap, and every transition on the clips it joins. A picture's sound in step with it takes
    // the picture's mend; nothing else follows: the mends only take up what the ripple rules left
    // over. Each mend is a pass of its own.
    for (int mends = 0; mends < 4 * static_cast<int>(list.GetCount()) + 4; ++mends) {
        if (!MendClipOverlap(list, restore) && !MendTransitionPlace(list, restore)) return;
        list.UpdateTimes(false);
        AddSeparator(restore);
    }
}

void ClipInserter::RestoreOverwritePreroll(ClipList& list, ClipList* restore) {
    bool changed = false;
    EditCursor cursor(list);
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        Clip& t = *clip;
        if (!t.IsTransition() || !OnUnlockedTrack(list, t)) continue;
        Clip* previous = t.GetPrevious(true);
        Clip* next = t.GetNext(true);
        if (previous && next && previous->GetEnd(false) < next->GetStart(false)) next = nullptr;
        if (IsDiscMenu(previous)) previous = nullptr;
        if (IsDiscMenu(next)) next = nullptr;
        if ((!previous && !next) || (next && next->IsTransition())) {
            RemoveAtCursor(cursor, clip, restore);
            changed = true;
            continue;
        }
        RefPtr<Clip> fitted(t.Clone());
        FitTransition(*fitted, previous, next, 1);
        Clip& f = *fitted;
        // The overlap lies over the end of the clip before, which nothing here lengthens beyond
        // what a shortfall of the clip after asks: it is no longer than that clip shows.
        if (previous && f.GetPreroll() < 0 && -f.GetPreroll() > VisibleBefore(*previous)) {
            const int32_t room = std::max(0, VisibleBefore(*previous) - 1);
            const bool centred = f.GetPostroll() == -f.GetPreroll() && f.GetDuration(false) == 2 * f.GetPostroll();
            f.SetDuration(centred ? 2 * room : room, false);
            if (f.GetPostroll() != 0) f.SetPostroll(room);
            f.SetPreroll(-room);
        }
        if (f.GetDuration(false) <= 0) {
            RemoveAtCursor(cursor, clip, restore);
            changed = true;
            continue;
        }
        // A transition whose clip under its overlap was removed keeps offsets that no longer
        // match the clips it now lies between: it is refitted even when its size stays.
        const bool sits = (!previous || previous->GetEnd(false) + t.GetPreroll() == t.GetStart(false)) &&
                          (!next || !previous || next->GetStart(false) == t.GetStart(false) + t.GetPostroll());
        if (f.GetDuration(false) == t.GetDuration(false) && f.GetPreroll() == t.GetPreroll() &&
            f.GetPostroll() == t.GetPostroll() && sits) {
            // A lead-in transition that stands apart from its clip still moves to it.
            if (!previous && next && t.GetStart(false) != next->GetStart(false) - t.GetPostroll()) {
                ClipChange lead(t);
                if (HasFixedLength(*next)) {
                    lead.Position(next->GetStart(false) - t.GetPostroll());
                    ModifyClip(cursor, t, lead.Get(), restore);
                } else {
                    ClipChange grown(*next);
                    grown.Position(t.GetStart(false) + t.GetPostroll())
                        .Duration(next->GetDuration(false) + (next->GetStart(false) - t.GetPostroll() - t.GetStart(false)));
                    ModifyAhead(cursor, *next, grown.Get(), restore, 1);
                }
                changed = true;
            }
            continue;
        }
        if (!changed) TraceList("\nRestoreOverwritePreroll: original list\n", list);
        Trace("RestoreOverwritePreroll: start: %d preroll: %d\n", t.GetStart(false).GetValue(), f.GetPreroll().GetValue());
        int32_t overlap = f.GetPreroll() + f.GetPostroll();
        int32_t position = t.GetStart(false);
        if (f.GetPreroll() != 0)
            position = previous ? previous->GetEnd(false) + f.GetPreroll() : t.GetStart(false) + f.GetPreroll();
        int32_t duration = f.GetDuration(false);
        int32_t preroll = f.GetPreroll();
        int32_t shortfall = 0;
        int32_t postroll = f.GetPostroll();
        bool change_next = overlap != 0 && next;
        if (change_next && previous && next->GetStart(false) < previous->GetEnd(false)) {
            // The clips overlap already, as where this transition was not flattened: it covers
            // that overlap and neither clip moves.
            const int32_t existing = next->GetStart(false) - previous->GetEnd(false);
            overlap = existing;
            position = next->GetStart(false);
            duration = -existing;
            preroll = existing;
            postroll = 0;
            change_next = false;
        }
        ClipChange next_change(next ? *next : t);
        if (change_next) {
            const Clip& speed_of = next->GetPartner() ? *next->GetPartner() : *next;
            if (next->IsInSync()) {
                const int32_t head = next->ScaleBySpeed(HeadRoom(*next));
                if (head < -overlap) {
                    shortfall = overlap + head;
                    overlap = -head;
                    position = next->GetStart(false) - head;
                    duration = head;
                    preroll = -head;
                    if (overlap == 0) change_next = false;
                }
                if (change_next)
                    next_change.Position(next->GetStart(false) + overlap)
                        .MoveHead(overlap, next->GetDuration(false) - overlap);
            } else {
                const int32_t room = next->ScaleBySpeed(AssetEnd(*next) - next->GetMarkIn());
                next_change.Position(next->GetStart(false) + overlap)
                    .Duration(FitDurationToMedia(*next, std::min(room, next->GetDuration(false) - overlap)), speed_of);
            }
        }
        if (shortfall != 0 && previous) {
            const int32_t room = previous->ScaleBySpeed(AssetEnd(*previous) - previous->GetMarkIn());
            const int32_t longer = FitDurationToMedia(*previous, std::min(room, previous->GetDuration(false) - shortfall));
            const int32_t extra = longer - previous->GetDuration(false);
            if (extra != 0) {
                // The previous clip lends its tail; it lies before the cursor, so it is changed in
                // a pass of its own.
                const Clip& speed_of = previous->GetPartner() ? *previous->GetPartner() : *previous;
                ClipChange lend(*previous);
                lend.Position(previous->GetStart(false)).Duration(longer, speed_of);
                ModifyAhead(cursor, *previous, lend.Get(), restore, -1);
                AddSeparator(restore);
                duration += extra;
                preroll -= extra;
            }
        }
        if (change_next) {
            ModifyAhead(cursor, *next, next_change.Get(), restore, 1);
            AddSeparator(restore);
        }
        if (!previous && next && duration > 0 && position != next->GetStart(false) - postroll) {
            // A lead-in transition whose clip before was taken away leads into its clip.
            if (HasFixedLength(*next)) {
                position = next->GetStart(false) - postroll;
            } else {
                ClipChange grown(*next);
                grown.Position(position + postroll)
                    .Duration(next->GetDuration(false) + (next->GetStart(false) - postroll - position));
                ModifyAhead(cursor, *next, grown.Get(), restore, 1);
            }
        }
        if (duration > 0) {
            ClipChange change(t);
            change.Position(position).Speed(f.GetSpeed()).Duration(duration, f).Preroll(preroll).Postroll(postroll);
            ModifyClip(cursor, t, change.Get(), restore);
        } else {
            RemoveAtCursor(cursor, clip, restore);
        }
        AddSeparator(restore);
        changed = true;
    }
    if (changed) {
        list.UpdateTimes(false);
        AddSeparator(restore);
    }
    // Removing the clips a sound transition joined can leave sound clips over each other.
    SettleSoundTransitions(list, restore);
    if (changed) TraceList("\nRestoreOverwritePreroll: complete\n", list);
}

void ClipInserter::VerifyPreroll(ClipList& list) {
    bool corrected = false;
    for (auto& held : list.Clips()) {
        Clip& t = *held;
        if (!t.IsTransition()) continue;
        Clip* previous = t.GetPrevious(true);
        Clip* next = t.GetNext(true);
        const int32_t preroll = previous ? t.GetStart(false) - previous->GetEnd(false) : 0;
        if (previous && next && next->GetAssetType() == asset_type::kGraphic &&
            next->GetStart(false) < previous->GetEnd(false))
            next->MoveStart(previous->GetEnd(false));
        const int32_t postroll = next ? next->GetStart(false) - t.GetStart(false) : t.GetDuration(false).GetValue();
        if (preroll != t.GetPreroll() || postroll != t.GetPostroll()) {
            Trace("VerifyPreroll: start: %d, preroll: %d, postroll: %d\n", t.GetStart(false).GetValue(), preroll,
                  postroll);
            t.SetPreroll(preroll);
            t.SetPostroll(postroll);
            corrected = true;
        }
    }
    if (!corrected) return;
    list.SelectTrack(track::kAll, true);
    RemoveInsertPreroll(list, nullptr, nullptr, false);
    RestorePreroll(list, nullptr, false);
    list.ClearSelection();
}

namespace {

// The flatten of a transition command: insert mode for a primary-track transition of an unlocked pair.
bool FlattensByInsert(const ClipList& list, const Clip& transition) {
    return (transition.GetTrack() == track::kVideo1 || transition.GetTrack() == track::kAudio1) &&
           TrackInfo::PartnerTracksUnlocked(transition.GetTrack(), list);
}

}  // namespace

bool ClipInserter::RippleTransition(ClipList& list, ClipList* restore) {
    const Clip* chosen = nullptr;
    for (const auto& clip : list.Clips()) {
        if (clip->IsSelected() && !clip->IsTransition()) {
            chosen = clip.Get();
            break;
        }
    }
    if (!chosen) return false;
    RefPtr<Clip> source(chosen->GetTransitionBefore());
    if (!source) source = chosen->GetTransitionAfter();
    if (!source) return false;
    const bool by_insert = FlattensByInsert(list, *source);
    if (by_insert)
        RemoveInsertPreroll(list, nullptr, restore, false);
    else
        RemoveOverwritePreroll(list, nullptr, restore, false);
    const int32_t source_track = source->GetTrack();
    const int32_t partner = TrackInfo::GetPartnerTrack(source_track);
    bool inserted = false;
    EditCursor cursor(list);
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        if (!clip->IsSelected()) continue;
        clip->SetSelected(false);
        if (clip->IsTransition() || clip->GetTransitionBefore()) continue;
        const int32_t t = clip->GetTrack();
        if (t != source_track && !TrackInfo::TrackMatches(source_track, t) && t != partner) continue;
        RefPtr<Clip> copy(source->Clone());
        copy->SetTrack(t);
        copy->SetPosition(clip->GetStart(false));
        copy->SetSelected(true);
        InsertAtCursor(cursor, copy.Get(), restore);
        inserted = true;
    }
    list.UpdateTimes(false);
    if (inserted) AddSeparator(restore);
    TraceList("\nRippleTransition: updated list\n", list);
    if (by_insert)
        RestorePreroll(list, restore, false);
    else
        RestoreOverwritePreroll(list, restore);
    return inserted;
}

bool ClipInserter::RemoveSelectedTransitions(ClipList& list, ClipList* restore) {
    const Clip* first = list.FindFirstClip(track::kAll, asset_type::kTransition, 0);
    const bool by_insert = first && FlattensByInsert(list, *first);
    if (by_insert)
        RemoveInsertPreroll(list, nullptr, restore, false);
    else
        RemoveOverwritePreroll(list, nullptr, restore, false);
    bool removed = false;
    EditCursor cursor(list);
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        if (!clip->IsTransition() || !clip->IsSelected()) continue;
        const Clip* before = clip->GetPrevious(true);
        if (before && before->IsTransition()) continue;
        RemoveAtCursor(cursor, clip, restore);
        removed = true;
    }
    list.UpdateTimes(false);
    if (removed) AddSeparator(restore);
    if (by_insert)
        RestorePreroll(list, restore, false);
    else
        RestoreOverwritePreroll(list, restore);
    return removed;
}

void ClipInserter::SetTransitionDuration(ClipList& list, int index, Timecode delta, ClipList* restore) {
    Clip* t = list.GetClipByIndex(index, false);
    if (!t || !t->IsTransition()) return;
    const int32_t minimum = IsFadeBlack(*t) ? 2 : 1;
    const int32_t duration = std::max<int32_t>(t->GetDuration(false) + delta, minimum);
    list.ClearSelection();
    list.ClearDrawnSelection();
    t->SetSelected(true);
    RefPtr<ClipList> resized(new ClipList);
    auto add = [&](const Clip& from) {
        RefPtr<Clip> copy(from.Clone());
        copy->SetPosition(from.GetStart(false) - t->GetStart(false));
        copy->SetDuration(duration, false);
        ResetTransitionOffsets(*copy);
        resized->AddTail(copy.Get());
    };
    add(*t);
    Clip* partner = PartnerTransition(list, *t);
    if (partner && !list.IsTrackLocked(partner->GetTrack())) {
        partner->SetSelected(true);
        add(*partner);
    }
    resized->UpdateTimes(false);
    InsertList(list, *resized, t->GetStart(false), restore);
}

}  // namespace fw
