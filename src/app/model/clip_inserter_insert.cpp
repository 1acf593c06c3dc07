/*
 * Merges one clip list into another at a given time, either by making room for it (ripple) or by
 * laying it over what is there (overwrite). The insert is copied first, and the helpers then
 * retime, retrack and extend that working copy before it is merged. The selection flag in the
 * target is shared state: helpers set it on clips that the insert replaces, and InsertList later
 * removes the selected clips. The steps therefore depend on their order, with alignment and
 * marking before removal, and removal before the merge. The check for whether an insert is
 * possible runs some of the same helpers on a copy of its own.
 */
#include <algorithm>
#include "app/model/transitions/transition.h"
#include <set>

#include "app/foundation/settings.h"
#include "app/model/clip_change.h"
#include "app/model/clip_inserter.h"
#include "app/model/drop_rules.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/model/titler/titler.h"
#include "app/model/assets/asset_manager.h"

namespace fw {

namespace {

constexpr int kStoryboardView = 1;

bool IsMainVideoTrack(int32_t id) {
    return id == track::kVideo1 || id == track::kVideo2;
}

bool IsMainAudioTrack(int32_t id) {
    return id == track::kAudio1 || id == track::kAudio2;
}

// Picks a filter value from one of two pairs: the drawn pair when the caller works with what is
// shown, the plain selection pair otherwise. IsPicked makes the same choice for a single clip, so
// both must be given the same `drawn`.
int DrawnFilter(bool drawn, bool selected) {
    if (drawn) return selected ? selection::kDrawn : selection::kNotDrawn;
    return selected ? selection::kSelected : selection::kUnselected;
}

bool IsPicked(const Clip& clip, bool drawn) {
    return drawn ? clip.IsShownSelected() : clip.IsSelected();
}

// Returns the front of the list, which need not be the earliest clip in time; FindFirstInTime is
// used where time matters. Null for an empty list.
Clip* FirstClip(ClipList& list) {
    return list.IsEmpty() ? nullptr : list.Clips().front().Get();
}

// A transition of `list` on `track` that covers `position`, passing the selection filter.
Clip* TransitionAt(const ClipList& list, int32_t track_id, Timecode position, int selection_filter) {
    return list.FindClipAt(position, track_id, asset_type::kTransition, selection_filter);
}

// The transition of the partner track that ends the clip ending where the clip before
// `transition` ends: the sound's transition on the picture's cut, though not as long.
Clip* TransitionOnSameCut(const ClipList& list, const Clip& transition) {
    const int32_t partner_track = TrackInfo::GetPartnerTrack(transition.GetTrack());
    const Clip* before = transition.GetPrevious(true);
    // A partner track equal to the clip's own track is treated as having no partner.
    if (partner_track == transition.GetTrack() || !before || before->IsTransition()) return nullptr;
    for (const auto& held : list.Clips()) {
        Clip& x = *held;
        if (x.GetTrack() != partner_track || !x.IsTransition()) continue;
        const Clip* ends = x.GetPrevious(true);
        // Compares the ends of the clips before the two transitions and not the transitions
        // themselves. If both clips end at 100, a sound transition of 10 still matches a picture
        // transition of 20.
        if (ends && !ends->IsTransition() && ends->GetEnd(false) == before->GetEnd(false)) return &x;
    }
    return nullptr;
}

void MarkNeedsAudio(Clip& clip, bool on) {
    clip.SetFlags(on ? clip.GetFlags() | Clip::kNeedsPartnerAudio : clip.GetFlags() & ~Clip::kNeedsPartnerAudio);
}

Timecode MotionMenuDuration() {
    Settings* settings = GetSettings();
    return settings ? Timecode(settings->GetMotionMenuDuration()) : Timecode(30, 0);
}

}  // namespace

// `insert` is left as it is, since the changes go to a copy. `restore` is handed to the steps that
// change the target, while steps that change only the working copy get null. An empty insert
// returns before the target is touched.
void ClipInserter::InsertList(ClipList& target, const ClipList& insert, Timecode position, ClipList* restore) {
    if (insert.IsEmpty()) return;
    const Clip& first = *insert.Clips().front();
    RefPtr<ClipList> work(new ClipList);
    work->CopyFrom(insert, track::kAll, asset_kind::kAnyKind, selection::kAny);
    GetAssetManager().MakeAuxiliaryCopies(work.Get());
    work->UpdateTimes(false);
    // With the main video track in front, the front clip lands on `position`; otherwise the
    // earliest clip does. The whole list moves by one offset, so spacing is kept: an anchor at 40
    // dropped at 100 shifts all clips by 60.
    const Clip* anchor = first.GetTrack() == track::kVideo1 ? FirstClip(*work) : work->FindFirstInTime(selection::kAny);
    if (anchor) work->ShiftAll(position - anchor->GetStart(true));
    work->UpdateTimes(false);
    TraceList("\nInsertList: original list\n", target);
    TraceList("\nInsertList: insert list\n", *work);

    // Sound belonging to a video clip is taken out here and its video clip is flagged, so the
    // steps below move the picture alone. RegeneratePartnerAudio rebuilds the sound from the flags
    // once the picture has its final place.
    if (TrackInfo::PartnerTracksUnlocked(first.GetTrack(), target) && work->SelectionHasPlainAudio())
        StripPartnerAudio(*work);
    RenewLinkIds(target, *work);
    SnapMenuToVideoMenu(target, *work);
    // A title over a picture or video of its own becomes that background on the main track and
    // the title over it on the title track.
    RefPtr<ClipList> prepared(new ClipList);
    Clip* title = FirstClip(*work);
    if (title) prepared->AddTail(title);
    // `prepared` takes over as the working list only if the split succeeds; otherwise `work` goes
    // on unchanged. Clips partnered with the title are carried over, as they would be lost with
    // the old list.
    if (title && GetTitler().SplitBackground(*prepared)) {
        for (const auto& clip : work->Clips()) {
            if (clip.Get() != title && clip->GetPartner() == title) prepared->InsertSorted(clip.Get());
        }
        work = prepared;
        work->UpdateTimes(false);
    }
    ReplaceDiscMenu(target, *work, true);
    const bool replaced = AdjustTransitionPosition(target, *work);
    // Decided once, after the menu and transition steps have settled the start and tracks of the
    // working copy. The -1 makes the test use the front clip's own start.
    const bool ripple = IsRippleInsert(target, work.Get(), -1, false);

    // Before anything is flattened: the clip's end is then the cut before its transition, which
    // the flattening maps to the cut itself.
    SnapInsertToClipEnd(target, *work);
    // The selection of the working copy serves as scratch marks here. It is cleared so that only
    // dangling transitions are marked while the copy's own preroll is removed, then set on all its
    // clips before the target is handled.
    for (auto& clip : work->Clips()) clip->SetSelected(false);
    SelectDanglingTransitions(*work);
    if (ripple)
        RemoveInsertPreroll(*work, nullptr, nullptr, false);
    else
        RemoveOverwritePreroll(*work, nullptr, nullptr, false);
    for (auto& clip : work->Clips()) clip->SetSelected(true);
    if (ripple)
        RemoveInsertPreroll(target, work.Get(), restore, false);
    else
        RemoveOverwritePreroll(target, work.Get(), restore, false);

    ReplaceGraphicOnStoryboard(target, *work);
    work->UpdateTimes(false);
    // Material pushed before time zero is cut off. With an earliest start of -10 the range passed
    // is -10 to 0.
    if (const Clip* earliest = work->FindFirstInTime(selection::kAny); earliest && earliest->GetStart(false) < 0)
        DeleteRange(*work, track::kAll, true, true, earliest->GetStart(false), 0, 0, 0, nullptr);
    if (ripple) SplitPartnerAudio(target, *work, restore);
    RegeneratePartnerAudio(*work);
    // Has to follow the regeneration, so that sound just rebuilt for a locked track is dropped as
    // well.
    RemoveLockedTracks(*work, target);
    // The target's preroll was already removed above, so it has to be put back even though nothing
    // will be inserted.
    if (work->IsEmpty()) {
        RestorePrerollFor(target, restore, !ripple, true);
        target.Notify();
        return;
    }

    if (!ripple) {
        const bool audio_only = IsAudioOnly(*work);
        RemoveSelected(target, restore, track::kAll);
        DeleteAdjust(*work, target, nullptr, true);
        if (!audio_only) LimitToTrackEnd(*work, target);
    } else {
        // The first selected main video clip decides which track the deletion is measured on. If
        // there is none, the delete list stays empty and AdjustInsertPoint does nothing.
        const Clip* selected_video = nullptr;
        for (const auto& clip : target.Clips()) {
            if (clip->IsSelected() && IsMainVideoTrack(clip->GetTrack())) {
                selected_video = clip.Get();
                break;
            }
        }
        RefPtr<ClipList> delete_list(new ClipList);
        // Copied while the selected clips are still in the target, because RemoveSelected below
        // takes them out and DeleteAdjust still needs their times.
        if (selected_video) delete_list->CopyFrom(target, selected_video->GetTrack(), 0, selection::kSelected);
        delete_list->UpdateTimes(false);
        AdjustInsertPoint(*work, target, *delete_list);
        RemoveSelected(target, restore, track::kAll);
        DeleteAdjust(target, *delete_list, restore, false);
        // The room to open is measured on a single track, that of the first main video clip, or of
        // the front clip if there is no main video. Clips on other tracks do not widen it.
        const Clip* lead = work->FindFirstClip(track::kMainVideo, 0, 0);
        if (!lead) lead = FirstClip(*work);
        if (lead) {
            RefPtr<ClipList> opening(new ClipList);
            opening->CopyFrom(*work, lead->GetTrack(), 0, selection::kAny);
            opening->UpdateTimes(false);
            InsertAdjust(target, *opening, restore, false);
        }
        DeleteAdjust(*work, target, nullptr, true);
    }
    work->UpdateTimes(false);
    MergeLists(target, *work, restore);
    // The overwrite form of restoring applies only to a plain overwrite. An insert that replaced a
    // transition takes the ripple form, even when no room was made.
    if (!ripple && !replaced)
        RestoreOverwritePreroll(target, restore);
    else
        RestorePreroll(target, restore, true);
    target.Notify();
}

// Gives new ids to inserted clips whose id is held by an unselected target clip. Selected target
// clips do not reserve their ids, but they do count towards the highest one. With 3 and 5 in the
// target and 5 and 8 in the insert, the highest is 8, so 5 becomes 9 and 8 stays. Id 0 is left
// alone.
void ClipInserter::RenewLinkIds(const ClipList& target, ClipList& work) {
    std::set<int32_t> used;
    int32_t highest = 0;
    for (const auto& clip : target.Clips()) {
        highest = std::max(highest, clip->GetLinkId());
        if (!clip->IsSelected() && clip->GetLinkId() != 0) used.insert(clip->GetLinkId());
    }
    for (const auto& clip : work.Clips()) highest = std::max(highest, clip->GetLinkId());
    for (auto& clip : work.Clips()) {
        if (clip->GetLinkId() != 0 && used.count(clip->GetLinkId())) clip->SetLinkId(++highest);
    }
}

// Returns true if the target must make room and false for an overwrite. The tests run from special
// cases to the general one: a locked partner track forbids moving the main track, a disc menu
// forces a ripple, and FitsFreeSpace decides what is left. Without a front clip FitsFreeSpace
// decides alone.
bool ClipInserter::IsRippleInsert(ClipList& target, ClipList* work, Timecode position, bool drawn) {
    Clip* f = work ? FirstClip(*work) : nullptr;
    if (!f) return !FitsFreeSpace(target, work, position, drawn);
    if (IsMainVideoTrack(f->GetTrack()) && !TrackInfo::PartnerTracksUnlocked(f->GetTrack(), target)) return false;
    if (work->FindFirstClip(track::kAll, asset_type::kDiscMenu, 0)) return true;
    if (work->FindFirstClip(track::kVideo2, 0, 0) && target.FindFirstClip(track::kVideo1, 0, DrawnFilter(drawn, true))) {
        for (const auto& clip : target.Clips()) {
            if (clip->GetTrack() != track::kVideo1 || !IsPicked(*clip, drawn)) continue;
            ClipQuery query;
            query.from = clip->GetStart(false);
            // One short of the clip's end, so a second-track clip that starts exactly at that end
            // is not counted as lying over the picked clip.
            query.to = clip->GetEnd(false) - 1;
            query.track_filter = track::kVideo2;
            query.selection = DrawnFilter(drawn, false);
            if (target.FindClip(query)) return false;
        }
    }
    if (work->FindFirstClip(track::kVideo1, asset_type::kTransition, 0)) return true;
    return !FitsFreeSpace(target, work, position, drawn);
}

bool ClipInserter::FitsFreeSpace(ClipList& target, ClipList* work, Timecode position, bool drawn) {
    bool any_selected = false, following = false, with_partner = false, without_partner = false;
    const Clip* previous = nullptr;
    for (const auto& held : target.Clips()) {
        const Clip& clip = *held;
        // The walk ends at the first clip of another track, so it relies on the list holding the
        // first video and audio tracks at its front.
        if (clip.GetTrack() != track::kVideo1 && clip.GetTrack() != track::kAudio1) break;
        if (IsPicked(clip, drawn)) {
            any_selected = true;
            const Clip* partner = clip.GetPartner();
            const bool partner_picked = partner && IsPicked(*partner, drawn);
            // A normal clip without a partner counts as complete; a transition without one does
            // not.
            if (clip.IsTransition() ? partner_picked : (!partner || partner_picked))
                with_partner = true;
            else
                without_partner = true;
        } else if (previous && IsPicked(*previous, drawn)) {
            following = true;
            break;
        }
        previous = &clip;
    }
    // With a list to insert, both returns give false, so a selection in the target leads
    // IsRippleInsert to a ripple. Without a list, the answer depends on whether a clip follows the
    // picked ones and whether their partners are picked too.
    if (any_selected) {
        if (following) return !work && without_partner && !with_partner;
        return !work;
    }
    if (!work) return false;
    const Clip* f = FirstClip(*work);
    if (!f) return false;
    const int32_t p = position < 0 ? f->GetStart(false) : position;
    const int32_t length = work->GetSelectionSpan(track::kAll, 0);
    ClipQuery span;
    span.from = p;
    span.to = p + length;
    span.track_filter = f->GetTrack();
    span.selection = DrawnFilter(drawn, false);
    // An insert is accepted if its whole span is free or if just its start is. For a start of 100
    // and a length of 50, a clip from 120 to 200 lies in the span but does not cover 100, so the
    // result is still true.
    if (!target.FindClip(span)) return true;
    ClipQuery point = span;
    point.to = p;
    return !target.FindClip(point);
}

// Lines an insert that begins or ends with a transition up with a cut in the target. It may first
// add copies of the target's own transitions to the insert. Returns true if a target transition
// was found and selected for replacement, which also decides how InsertList restores preroll.
bool ClipInserter::AdjustTransitionPosition(ClipList& target, ClipList& work) {
    Clip* f = FirstClip(work);
    if (!f) return false;
    const int32_t t = f->GetTrack();
    const bool pair_unlocked = TrackInfo::PartnerTracksUnlocked(t, target);
    if (!f->IsTransition()) {
        // Looks one unit before the insert for a transition that ends exactly at its start. A copy
        // goes to the head of the insert, so the cut in front of the new clips has a transition
        // too.
        Clip* e = TransitionAt(target, t, f->GetStart(false) - 1, selection::kNotDrawn);
        if (e && e->GetEnd(true) == f->GetStart(false)) {
            RefPtr<Clip> head(e->Clone());
            ResetTransitionOffsets(*head);
            head->SetPosition(f->GetStart(false));
            MarkNeedsAudio(*head, PartnerTransition(target, *e) && pair_unlocked);
            work.AddHead(head.Get());
            f = head.Get();
        }
    }
    Clip* last = work.FindLastClip(t, 0, 0);
    if (last && !last->IsTransition()) {
        // The mirror case: a transition starting exactly where the insert starts is copied behind
        // the last clip of that track, so the new clips also lead into what follows.
        Clip* x = TransitionAt(target, t, f->GetStart(false), selection::kNotDrawn);
        if (x && x->GetStart(false) == f->GetStart(false)) {
            RefPtr<Clip> tail(x->Clone());
            ResetTransitionOffsets(*tail);
            tail->SetPosition(last->GetEnd(false));
            MarkNeedsAudio(*tail, PartnerTransition(target, *x) && pair_unlocked);
            work.InsertSorted(tail.Get());
        }
    }
    work.UpdateTimes(false);
    Clip* begin = FirstClip(work);
    Clip* end = work.IsEmpty() ? nullptr : work.Clips().back().Get();
    if (!(begin && begin->IsTransition()) && !(end && end->IsTransition())) return false;
    f = begin;
    const int32_t f_start = f->GetStart(true);
    Clip* e = TransitionAt(target, t, f_start, selection::kAny);
    if (!e) e = TransitionAt(target, t, f_start - 1, selection::kAny);
    int32_t target_point = f_start;
    if (e) {
        // Selecting the old transition lets RemoveSelected take it out before the merge. Its sound
        // counterpart is found as partner, then by a shared cut, and at last through the partner
        // of the clip that follows; one on a locked track is left in place.
        e->SetSelected(true);
        Clip* partner = PartnerTransition(target, *e);
        if (!partner) partner = TransitionOnSameCut(target, *e);
        if (partner && !target.IsTrackLocked(partner->GetTrack())) {
            partner->SetSelected(true);
        } else if (Clip* after = e->GetNext(true)) {
            const int32_t partner_track = TrackInfo::GetPartnerTrack(t);
            if (Clip* after_partner = after->GetPartner(); after_partner && !target.IsTrackLocked(partner_track)) {
                if (Clip* lead = after_partner->GetPrevious(true); lead && lead->IsTransition()) lead->SetSelected(true);
            }
        }
        // The cut lies inside the transition, its postroll after the start: a start of 90 and a
        // postroll of 10 give 100.
        target_point = e->GetStart(false) + e->GetPostroll();
    } else {
        Clip* previous = nullptr;
        Clip* next = nullptr;
        if (Clip* i = target.FindClipAt(f_start, t, asset_kind::kNotTransition)) {
            // Chooses which end of the covering clip to use. For a clip from 100 to 200, an insert
            // ending at 200 goes to the cut at 200; one from 130 to 150 goes back to the end of
            // the clip before it, or to 100 if there is none.
            if (i->GetStart(false) == f_start || i->GetEnd(true) != f->GetEnd(true)) {
                next = i;
            } else {
                previous = i;
                next = i->GetNext(true);
            }
        } else if (Clip* before = target.FindClipAt(f_start - 1, t)) {
            previous = before;
            next = before->GetNext(true);
        }
        if (next && !previous) previous = next->GetPrevious(true);
        if (previous && previous->IsTransition()) previous = nullptr;
        if (next && next->IsTransition()) next = nullptr;
        if (previous)
            target_point = previous->GetEnd(true);
        else if (next)
            target_point = next->GetStart(true);
    }
    work.ShiftAll(target_point - f_start);
    work.UpdateTimes(false);
    Trace("\nAdjustTransitionPosition: replace=%d, insert list:\n", e ? 1 : 0);
    TraceList("", work);
    return e != nullptr;
}

// Moves the insert left by the length about to be deleted in front of it, since a ripple closes
// that gap. Deleted clips of 50 and 30 before an insert at 200 move it to 120. Only the first
// video track is summed, so deletions on another track cause no shift.
void ClipInserter::AdjustInsertPoint(ClipList& work, ClipList& target, ClipList& delete_list) {
    if (delete_list.IsEmpty()) return;
    TraceList("\nAdjustInsertPoint: insert_list\n", work);
    TraceList("\nAdjustInsertPoint: delete_list\n", delete_list);
    const Clip* f = FirstClip(work);
    if (!f) return;
    int32_t sum = 0;
    const Clip* last_summed = nullptr;
    for (const auto& held : delete_list.Clips()) {
        const Clip& clip = *held;
        if (clip.GetTrack() != track::kVideo1) continue;
        if (clip.GetStart(false) + clip.GetPreroll() >= f->GetStart(false) + f->GetPreroll()) break;
        // A transition counts with preroll plus postroll instead of its duration.
        sum += clip.IsTransition() ? clip.GetPreroll() + clip.GetPostroll() : clip.GetDuration(false).GetValue();
        last_summed = &clip;
    }
    // The shift applies only if the run starting from the last deleted clip reaches the insert.
    // Past a gap, the insert keeps its place.
    if (last_summed && GetRunEnd(target, f->GetTrack(), last_summed->GetStart(false)) >= f->GetStart(false))
        work.ShiftAll(-sum);
}

// Lets an inserted menu take the place of an existing one, or fits it over a video clip. All clips
// of the insert must start together with the menu. `rename` also gates the selecting of target
// clips, so CanInsertList passes false and its check marks nothing in the target.
bool ClipInserter::ReplaceDiscMenu(ClipList& target, ClipList& work, bool rename) {
    Clip* m = work.FindFirstClip(track::kAll, asset_type::kDiscMenu, 0);
    if (!m) return false;
    for (const auto& clip : work.Clips()) {
        if (clip->GetStart(false) != m->GetStart(false)) return false;
    }
    Clip* v = nullptr;
    for (const auto& clip : work.Clips()) {
        if (clip.Get() != m && clip->GetTrack() == track::kVideo1) {
            v = clip.Get();
            break;
        }
    }
    if (work.GetCount() < 2 || v) {
        Clip* e = target.FindClipAt(m->GetStart(false), track::kAll, asset_type::kDiscMenu, selection::kNotDrawn);
        // A menu with the same start on a track other than the graphic one is not taken as
        // replaced here. SnapMenuToVideoMenu offsets the new menu by one to get past this test.
        if (e && (e->GetStart(false) != m->GetStart(false) || e->GetTrack() == track::kGraphic)) {
            if (rename && e->GetAsset()) {
                // The existing menu's asset is cloned and only its file is exchanged for the new
                // one, so its other properties carry over to the inserted menu.
                RefPtr<Asset> renamed(static_cast<Asset*>(e->GetAsset()->Clone()));
                if (m->GetAsset() && m->GetAsset()->IsTemporary())
                    renamed->SetTemporaryWorkingFile(m->GetAsset()->GetPath());
                else
                    renamed->SetWorkingFile(m->GetAsset() ? m->GetAsset()->GetPath() : std::string());
                m->SetAsset(renamed.Get());
                for (auto& clip : target.Clips()) {
                    // If the new menu goes to another track or brings its own video, all target
                    // clips starting with the old menu are marked for removal, not just the menu.
                    if (m->GetTrack() != e->GetTrack() || v) {
                        if (clip->GetStart(false) == e->GetStart(false)) clip->SetSelected(true);
                    }
                }
                e->SetSelected(true);
            }
            m->SetLinkId(e->GetLinkId());
            Timecode duration;
            if (v) {
                duration = v->GetDuration(false);
            } else if (e->GetTrack() != track::kGraphic || m->GetTrack() != track::kVideo1) {
                m->SetTrack(e->GetTrack());
                duration = e->GetDuration(false);
            } else {
                duration = m->GetDuration(false);
            }
            for (auto& clip : work.Clips()) {
                clip->SetPosition(e->GetStart(false));
                clip->SetDuration(duration, false);
            }
            // The menu may have changed track above, so the list order has to be rebuilt before
            // times are updated.
            work.Clips().sort([](const RefPtr<Clip>& a, const RefPtr<Clip>& b) { return a->Compare(*b) < 0; });
            work.UpdateTimes(false);
            return true;
        }
    }
    if (!v && m->GetTrack() == track::kGraphic) {
        Clip* w = target.FindClipAt(m->GetStart(false), track::kVideo1, asset_kind::kNotTransition, selection::kNotDrawn);
        if (w) {
            // The menu may last until the video clip below ends or the next graphic starts, capped
            // by the configured length. With a start of 100, a video end of 500 and a graphic at
            // 250, the room is 150. No room means no change and false.
            int32_t end = w->GetEnd(false);
            ClipQuery query;
            query.from = m->GetStart(false);
            query.to = end - 1;
            query.track_filter = track::kGraphic;
            query.range_only = true;
            if (const Clip* graphic = target.FindClip(query)) end = graphic->GetStart(false);
            const int32_t room = end - m->GetStart(false);
            if (room > 0) {
                m->SetDuration(std::min<int32_t>(room, MotionMenuDuration()), false);
                work.UpdateTimes(false);
                return true;
            }
        }
    }
    return false;
}

bool ClipInserter::SnapMenuToVideoMenu(ClipList& target, ClipList& work) {
    if (work.GetCount() != 1) return false;
    Clip& m = *work.Clips().front();
    if (m.GetAssetType() != asset_type::kDiscMenu || (m.GetTrack() != track::kGraphic && m.GetTrack() != -1))
        return false;
    const Clip* e = target.FindClipAt(m.GetStart(false), track::kVideo1, asset_type::kDiscMenu, selection::kNotDrawn);
    if (!e) return false;
    m.SetTrack(e->GetTrack());
    // The extra unit makes the starts differ, which ReplaceDiscMenu needs to accept the old menu.
    // For an old menu at 200 the new one goes to 201, and ReplaceDiscMenu then sets it back to
    // 200. This step must therefore run first.
    m.SetPosition(e->GetStart(false) + 1);
    work.UpdateTimes(false);
    return true;
}

void ClipInserter::ReplaceGraphicOnStoryboard(ClipList& target, ClipList& work) {
    if (GetViewState().GetMovieView() != kStoryboardView) return;
    Clip* f = FirstClip(work);
    if (!f || f->GetAssetType() != asset_type::kGraphic || f->GetTrack() != track::kGraphic) return;
    Clip* under = target.FindClipAt(f->GetStart(false), track::kGraphic, asset_type::kGraphic);
    if (!under) return;
    // The new graphic takes over the length of the one it is dropped on, and the old one is
    // selected so that InsertList removes it.
    f->SetDuration(under->GetDuration(false), false);
    under->SetSelected(true);
    work.UpdateTimes(false);
}

void ClipInserter::MatchTransitionDuration(ClipList& target, ClipList& work) {
    Clip* t = FirstClip(work);
    if (!t || !t->IsTransition()) return;
    const Clip* x = TransitionAt(target, t->GetTrack(), t->GetStart(false), selection::kAny);
    if (!x) return;
    int32_t duration = x->GetDuration(false);
    // Converts between the two ways of counting length, with a black fade counting double.
    // Replacing a black fade of 60 with another kind gives 30, and the reverse turns 30 into 60.
    if (IsFadeBlack(*x)) duration /= 2;
    if (IsFadeBlack(*t)) duration *= 2;
    t->SetDuration(duration, false);
    work.UpdateTimes(false);
}

void ClipInserter::SelectDanglingTransitions(ClipList& list) {
    for (auto& clip : list.Clips()) {
        // A transition missing a neighbour on either side is added to the selection. Existing
        // marks are not cleared, so the caller does that beforehand.
        if (clip->IsTransition() && (!clip->GetPrevious(false) || !clip->GetNext(false))) clip->SetSelected(true);
    }
}

// Cuts the partner sound clip at the insert point, so that sound opens up where the picture does.
// Nothing is done when a clip already starts there or the point lies in a gap; the early returns
// rely on clips being in time order.
void ClipInserter::SplitPartnerAudio(ClipList& target, ClipList& work, ClipList* restore) {
    const Clip* f = FirstClip(work);
    if (!f || !IsMainVideoTrack(f->GetTrack()) || !TrackInfo::PartnerTracksUnlocked(f->GetTrack(), target)) return;
    const int32_t audio = TrackInfo::GetPartnerTrack(f->GetTrack());
    const int32_t p = f->GetStart(false);
    EditCursor cursor(target);
    Clip* a = nullptr;
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        if (clip->GetTrack() != audio) continue;
        if (clip->GetStart(false) == p) return;
        if (clip->GetStart(false) < p && p < clip->GetEnd(false) && !clip->IsTransition()) {
            a = clip;
            break;
        }
        if (clip->GetStart(false) > p) return;
    }
    if (!a || p == a->GetStartAfterTransition()) return;
    // For an insert at 150 in a sound clip from 100 to 300, the head lasts 50 and the tail 150.
    // The tail's mark-in advances by those 50 after UnscaleBySpeed, so it continues at the source
    // position where the head stops.
    const int32_t head_length = p - a->GetStart(false);
    RefPtr<Clip> head(a->Clone());
    SetExactDuration(*head, head_length, false);
    RefPtr<Clip> tail(a->Clone());
    tail->SetPosition(p);
    SetExactDuration(*tail, a->GetDuration(false) - head_length, true);
    tail->SetMarkIn(a->GetMarkIn() + a->UnscaleBySpeed(head_length));
    // Both pieces go in before the original is removed, and all three edits are recorded in
    // `restore` as one group closed by the separator.
    InsertAtCursor(cursor, head.Get(), restore);
    InsertAtCursor(cursor, tail.Get(), restore);
    RemoveAtCursor(cursor, a, restore);
    target.UpdateTimes(false);
    AddSeparator(restore);
}

// A ripple insert dropped inside a main video clip goes behind it and does not split it: dropped
// at 180 in a clip from 100 to 300 with no transition after it, it moves to 300. A start that
// coincides with a clip's start is kept.
void ClipInserter::SnapInsertToClipEnd(ClipList& target, ClipList& work) {
    if (!IsRippleInsert(target, &work, -1, false)) return;
    const Clip* f = FirstClip(work);
    if (!f || f->GetTrack() != track::kVideo1 || f->IsTransition()) return;
    const int32_t start = f->GetStart(false);
    const Clip* c = nullptr;
    for (const auto& clip : target.Clips()) {
        if (clip->GetTrack() != track::kVideo1) continue;
        if (clip->GetStart(false) == start) return;
        if (!clip->IsTransition() && clip->GetStart(false) < start && start < clip->GetEnd(false)) c = clip.Get();
    }
    if (c) {
        // A clip that fades out at its end keeps its fade: the insert follows the fade.
        const Clip* fade = c->GetTransitionAfter();
        const int32_t end = fade && !fade->GetNext(true) ? c->GetEnd(false).GetValue() : c->GetEndBeforeTransition().GetValue();
        work.ShiftAll(end - start);
        work.UpdateTimes(false);
    }
}

void ClipInserter::StripPartnerAudio(ClipList& list) {
    list.UpdateTimes(false);
    for (auto it = list.Clips().begin(); it != list.Clips().end();) {
        Clip& clip = **it;
        if (IsMainAudioTrack(clip.GetTrack()) && clip.GetPartner()) {
            // The flag has to be set before the removal, while the clip still leads to its
            // partner. Sound without a partner stays in the list.
            MarkNeedsAudio(*clip.GetPartner(), true);
            it = list.RemoveAt(it);
        } else {
            ++it;
        }
    }
    list.UpdateTimes(false);
}

// Rebuilds the sound removed by StripPartnerAudio by cloning the flagged video clips onto the
// partner track. The clones are gathered in a separate list and merged at the end, so the list is
// not changed while it is walked.
void ClipInserter::RegeneratePartnerAudio(ClipList& list) {
    auto marked = [](const Clip* clip) { return clip && (clip->GetFlags() & Clip::kNeedsPartnerAudio) != 0; };
    list.UpdateTimes(false);
    RefPtr<ClipList> sound(new ClipList);
    for (const auto& held : list.Clips()) {
        const Clip& clip = *held;
        if (!IsMainVideoTrack(clip.GetTrack())) continue;
        // A transition also gets sound if a neighbouring clip is flagged, even when it carries no
        // flag itself.
        const bool wanted = marked(&clip) || (clip.IsTransition() && (marked(clip.GetPrevious(true)) ||
                                                                       marked(clip.GetNext(true))));
        if (!wanted) continue;
        RefPtr<Clip> copy(clip.Clone());
        copy->SetEffectList(nullptr);
        copy->SetTrack(TrackInfo::GetPartnerTrack(clip.GetTrack()));
        MarkNeedsAudio(*copy, false);
        if (copy->IsTransition() && copy->GetAsset()) {
            const int kind = GetTransitionKind(*copy->GetAsset());
            // Transitions of other kinds get a dissolve on the sound track. If none can be
            // created, the copy keeps its own asset.
            if (kind != 1 && kind != 2) {
                if (RefPtr<Asset> dissolve = NewDissolveTransition()) copy->SetAsset(dissolve.Get());
            }
        }
        sound->AddTail(copy.Get());
    }
    // The flags are cleared only after the loop, because transitions read them from their
    // neighbours.
    for (auto& clip : list.Clips()) {
        if (IsMainVideoTrack(clip->GetTrack())) MarkNeedsAudio(*clip, false);
    }
    if (sound->IsEmpty()) return;
    sound->Clips().sort([](const RefPtr<Clip>& a, const RefPtr<Clip>& b) { return a->Compare(*b) < 0; });
    sound->UpdateTimes(false);
    MergeLists(list, *sound, nullptr);
}

void ClipInserter::RemoveLockedTracks(ClipList& work, const ClipList& target) {
    for (auto it = work.Clips().begin(); it != work.Clips().end();) {
        // Track -1 means not yet assigned, so such clips are kept without asking for a lock.
        if ((*it)->GetTrack() >= 0 && target.IsTrackLocked((*it)->GetTrack()))
            it = work.RemoveAt(it);
        else
            ++it;
    }
    work.UpdateTimes(false);
}

// Trims an overwrite at the end of the target's track, but only if the front clip ends before it.
// With a track end of 300, a front clip ending at 280 has the rest cut from 300 on; one ending at
// 300 or later leaves the list whole.
void ClipInserter::LimitToTrackEnd(ClipList& work, ClipList& target) {
    const Clip* f = FirstClip(work);
    if (!f) return;
    const Clip* last = target.FindLastClip(f->GetTrack(), 0, 0);
    if (!last || f->GetEnd(false) >= last->GetEnd(false)) return;
    const Timecode end = last->GetEnd(false);
    DeleteRange(work, f->GetTrack(), true, true, end, end + work.GetDuration(), 0, 0, nullptr);
}

void ClipInserter::RetargetInsertList(ClipList& list, int32_t track_id) {
    const Clip* first = FirstClip(list);
    if (!first) return;
    if (IsMainVideoTrack(first->GetTrack()) && track_id != first->GetTrack() && list.SelectionHasPlainAudio())
        StripPartnerAudio(list);
    list.UpdateTimes(false);
    // A list spanning several tracks keeps its own tracks, except when it is aimed at the second
    // video track. This comes before the partner lookup, which must use the final track.
    if (track_id != track::kVideo2 && list.SpansSeveralTracks()) track_id = track::kAll;
    const int32_t partner = TrackInfo::GetPartnerTrack(track_id);
    DropRules rules(list);
    for (auto& held : list.Clips()) {
        Clip& clip = *held;
        if (track_id == track::kAll) {
            if (clip.GetTrack() == -1 && clip.GetAsset()) clip.SetTrack(clip.GetAsset()->GetDefaultTrack());
            continue;
        }
        if (clip.GetTrack() == track_id || clip.GetTrack() == partner) continue;
        int32_t goes_to = track_id;
        // Sound from a list aimed at a video track goes to that track's partner, and likewise
        // video aimed at an audio track.
        const bool video_audio = (IsMainVideoTrack(track_id) && IsMainAudioTrack(clip.GetTrack())) ||
                                 (IsMainAudioTrack(track_id) && IsMainVideoTrack(clip.GetTrack()));
        if (video_audio) goes_to = partner;
        // A clip whose asset the new track refuses is neither moved nor removed. CanInsertList
        // later checks that something did land on the wanted track.
        if (rules.AcceptsAsset(goes_to, clip.GetAsset())) clip.SetTrack(goes_to);
    }
    list.Clips().sort([](const RefPtr<Clip>& a, const RefPtr<Clip>& b) { return a->Compare(*b) < 0; });
    list.UpdateTimes(false);
}

// Tries the insert on a copy: retargets the clips, applies the menu steps without renaming, then
// checks the drop rules and the times. An empty insert cannot be inserted.
bool ClipInserter::CanInsertList(ClipList& target, const ClipList& insert, int32_t track_id, Timecode position) {
    if (insert.IsEmpty()) return false;
    RefPtr<ClipList> work(new ClipList);
    work->CopyFrom(insert, track::kAll, asset_kind::kAnyKind, selection::kAny);
    work->UpdateTimes(false);
    if (track_id != track::kVideo1 && work->FindFirstClip(track::kVideo1, 0, 0) && work->SelectionHasPlainAudio())
        StripPartnerAudio(*work);
    RetargetInsertList(*work, track_id);
    if (work->IsEmpty()) return false;
    // The later checks need one definite track, so a request for all tracks becomes the first
    // video track for a mixed list and the front clip's track otherwise.
    if (track_id == track::kAll) track_id = work->SpansSeveralTracks() ? track::kVideo1 : FirstClip(*work)->GetTrack();
    SnapMenuToVideoMenu(target, *work);
    ReplaceDiscMenu(target, *work, false);
    DropRules rules(target);
    if (rules.CanDrop(track_id, *work, position)) return false;
    if (!work->FindFirstClip(track_id, 0, 0)) return false;
    return work->VerifyTimes(false, true);
}

}  // namespace fw
