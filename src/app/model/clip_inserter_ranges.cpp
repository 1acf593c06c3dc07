#include <algorithm>
#include <set>
#include <vector>

#include "app/model/clip_change.h"
#include "app/model/clip_inserter.h"
#include "app/model/multi_track_iterator.h"

namespace fw {

namespace {

bool TakesClip(const ClipList& list, int32_t filter, bool linked, const Clip& clip) {
    return filter == track::kAll || clip.MatchesTrack(filter) ||
           (linked && TrackInfo::IsLinkedTrack(filter, clip.GetTrack(), list));
}

bool IsSilentKind(int type) {
    return type == asset_type::kWave || type == asset_type::kCd || type == asset_type::kSonic ||
           type == asset_type::kMp3;
}

// A transition with no clip before it that fades in the head of the clip after it.
const Clip* LeadInto(const Clip& clip) {
    if (!clip.IsTransition() || clip.GetPrevious(true)) return nullptr;
    const Clip* next = clip.GetNext(true);
    return next && !next->IsTransition() ? next : nullptr;
}

// On a track that an edit carries along, a lead-in transition is part of the head of its clip:
// it keeps its place on that clip, wherever the edit cuts or moves the clip.
const Clip* CarriedLeadIn(const Clip& clip, int32_t filter, bool linked) {
    return linked && !clip.MatchesTrack(filter) ? LeadInto(clip) : nullptr;
}

// A difference of frame counts that wraps as the 32-bit counts do, as a clip's end does, for the
// times of a damaged list that lie near the ends of their range.
int32_t Minus(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}

}  // namespace

Timecode ClipInserter::NoLimit() {
    return Timecode(99, 0, 0, 0);
}

Timecode ClipInserter::GetRunEnd(const ClipList& list, int32_t track_filter, Timecode position) {
    int32_t end = position;
    if (track_filter >= 0) {
        // One track: its clips stand together in the list, in order of start.
        if (list.IsTrackLocked(track_filter)) return end;
        bool on_track = false;
        for (const auto& held : list.Clips()) {
            const Clip& clip = *held;
            if (clip.GetTrack() != track_filter) {
                if (on_track) break;
                continue;
            }
            on_track = true;
            if (clip.GetStart(false) > end) break;
            end = std::max<int32_t>(end, clip.GetEnd(false));
        }
        return end;
    }
    MultiTrackIterator walk(list);
    for (Clip* clip = walk.First(); clip; clip = walk.Next()) {
        if (!clip->MatchesTrack(track_filter) || list.IsTrackLocked(clip->GetTrack())) continue;
        if (clip->GetStart(false) > end) break;
        end = std::max<int32_t>(end, clip->GetEnd(false));
    }
    return end;
}

Timecode ClipInserter::GetNextStart(const ClipList& list, int32_t track, Timecode position) {
    ClipQuery query;
    query.from = position;
    query.to = NoLimit();
    query.track_filter = track;
    query.range_only = true;
    const Clip* clip = list.FindClip(query);
    return clip ? clip->GetStart(false) : NoLimit();
}

bool ClipInserter::IsAudioOnly(const ClipList& list) {
    return std::all_of(list.Clips().begin(), list.Clips().end(),
                       [](const RefPtr<Clip>& clip) { return IsSilentKind(clip->GetAssetType()); });
}

void ClipInserter::DeleteRange(ClipList& list, int32_t track_filter, bool linked, bool split, Timecode start,
                               Timecode end, Timecode preroll, Timecode postroll, ClipList* restore) {
    const int32_t s = start, e = end, p7 = preroll, p8 = postroll;
    Trace("\nDeleteRange: start: %d, end: %d, preroll: %d, postroll: %d\n", s, e, p7, p8);
    TraceList("DeleteRange: original list\n", list);
    const size_t recorded = restore ? restore->GetCount() : 0;
    const int32_t removed_span = e - s + p7 + p8;
    // Clips that reach into the range are cut `preroll` before its ends: where the clip before a
    // flattened overlap ends, so that opening an overlap leaves that clip as it is.
    const Timecode block0 = GetRunEnd(list, track_filter == track::kVideo1 ? track::kAll : track_filter, end);

    EditCursor cursor(list);
    bool first = true;
    int32_t current_track = 0;
    int32_t limit = 0, next = 0;
    // Transitions that end a clip which the opened room leaves where it is: they stay with it.
    std::set<const Clip*> staying;
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        Clip& c = *clip;
        if (!TakesClip(list, track_filter, linked, c)) continue;
        if (first || c.GetTrack() != current_track) {
            first = false;
            current_track = c.GetTrack();
            limit = GetRunEnd(list, current_track, block0);
            next = removed_span < 0 ? GetNextStart(list, current_track, limit).GetValue() : 0;
        }
        const int32_t c_start = c.GetStart(false), c_end = c.GetEnd(false), c_duration = c.GetDuration(false);
        if (c_start >= limit) continue;
        if (const Clip* led = CarriedLeadIn(c, track_filter, linked); led && c_start < s) {
            if (led->GetStart(false) < s) continue;
            if (!split && led->GetStart(false) >= e) {
                ClipChange change(c);
                change.Position(c_start - removed_span);
                ModifyClip(cursor, c, change.Get(), restore);
                continue;
            }
        }
        if (c_start < s) {
            if (c_end <= s - p7 && removed_span < 0 && !c.IsTransition()) {
                const Clip* after = c.GetNext(true);
                if (after && after->IsTransition() && !after->GetNext(true)) staying.insert(after);
            }
            if (c_end <= s - p7 || (split && c.IsTransition())) continue;
            ClipChange change(c);
            if (c_end <= e - p7) {
                change.Duration(s - p7 - c_start);
            } else if (!split) {
                change.Duration(Minus(c_duration, removed_span));
                // The head is re-timed only on the edited track, where the range starts at the
                // clip's own first frame. On a linked track whose cut lies elsewhere the clip
                // only stretches at its tail, as room closing there takes it back.
                if (c.GetStartAfterTransition() == start && c.MatchesTrack(track_filter))
                    change.MoveMarkIn(removed_span);
            } else {
                RefPtr<Clip> head(c.Clone());
                SetExactDuration(*head, s - p7 - c_start, false);
                InsertAtCursor(cursor, head.Get(), restore);
                const int32_t tail = c_end - e + p7;
                change.Position(e - p7).MoveHead(c_duration - tail, tail);
            }
            ModifyClip(cursor, c, change.Get(), restore);
        } else if (c_start < e) {
            if (c.IsTransition() && (c_start == s || split)) continue;
            if (c_end - (p7 + p8) <= e) {
                RemoveAtCursor(cursor, clip, restore);
                continue;
            }
            const int32_t duration = c_end - (p7 + p8) - e;
            ClipChange change(c);
            change.Position(split ? e : s).MoveHead(c_duration - duration, duration);
            ModifyClip(cursor, c, change.Get(), restore);
        } else if (!split) {
            // Opening room where a transition ends its clip with nothing after it: it stays with
            // that clip, as it does when the room closes again.
            if (removed_span < 0 && c.IsTransition() && !c.GetNext(true) && staying.count(&c))
                continue;
            // Opened room pushes a block no further than the next block of its track, as
            // inserting room does.
            const int32_t new_start = Minus(c_start, removed_span);
            if (removed_span < 0 && new_start >= next) {
                RemoveAtCursor(cursor, clip, restore);
                continue;
            }
            ClipChange change(c);
            change.Position(new_start);
            if (removed_span < 0 && Minus(c_end, removed_span) > next) change.Duration(next - new_start);
            ModifyClip(cursor, c, change.Get(), restore);
        }
    }
    TraceList("\nDeleteRange: complete\n", list);
    list.UpdateTimes(false);
    if (restore && restore->GetCount() != recorded) AddSeparator(restore);
}

void ClipInserter::ExtendClip(EditCursor& cursor, Clip& clip, Timecode amount, Timecode next, ClipList* restore) {
    const int32_t end = clip.GetEnd(false);
    const int32_t growth = std::min(FitGrowthToMedia(clip, amount), static_cast<int32_t>(next) - end);
    const int32_t duration = clip.GetDuration(false) + growth;
    if (duration <= 0) {
        RemoveAtCursor(cursor, &clip, restore);
        return;
    }
    ClipChange change(clip);
    change.Duration(duration);
    ModifyClip(cursor, clip, change.Get(), restore);
}

void ClipInserter::YieldToClosingClip(EditCursor& cursor, Clip& clip, Timecode new_start, Timecode position,
                                      ClipList* restore) {
    // Room closing on a track that follows another track's overlap: the clip before, which stays,
    // gives up its tail rather than lie under the clip that moves back with no transition between.
    Clip* previous = clip.GetPrevious(false);
    if (!previous || previous->IsTransition() || clip.IsTransition()) return;
    if (previous->GetStartAfterTransition() >= position || previous->GetEnd(false) <= new_start) return;
    const int32_t duration = new_start - previous->GetStart(false);
    if (duration < 1) return;
    ClipChange shorter(*previous);
    shorter.Duration(duration);
    ModifyAhead(cursor, *previous, shorter.Get(), restore, -1);
}

void ClipInserter::InsertRange(ClipList& list, int32_t track_filter, bool linked, Timecode position, Timecode amount,
                               bool extend_start, bool trimming, ClipList* insert_list, ClipList* restore,
                               bool change_durations) {
    Trace("\nInsertRange: position: %d adjust: %d extend_start: %d trimming: %d\n", position.GetValue(),
          amount.GetValue(), extend_start, trimming);
    const size_t recorded = restore ? restore->GetCount() : 0;
    const int32_t p = position, a = amount;
    bool transition_mode = false;
    if (track_filter == track::kVideo1 && insert_list) {
        const Clip* first_video = insert_list->FindFirstClip(track::kVideo1, 0, 0);
        transition_mode = first_video && first_video->IsTransition() && !IsFadeBlack(*first_video);
    }
    const Timecode block0 = GetRunEnd(list, track_filter == track::kVideo1 ? track::kAll : track_filter, position);

    std::set<const Clip*> extended;
    std::set<const Clip*> left;
    EditCursor cursor(list);
    bool first = true;
    int32_t current_track = 0;
    int32_t limit = 0, next = 0, shift = 0;
    const Clip* skipped_transition = nullptr;
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        Clip& c = *clip;
        if (!TakesClip(list, track_filter, linked, c)) continue;
        if (first || c.GetTrack() != current_track) {
            first = false;
            current_track = c.GetTrack();
            limit = GetRunEnd(list, current_track, block0);
            next = GetNextStart(list, current_track, limit);
            shift = a;
            skipped_transition = nullptr;
        }
        const int32_t c_start = c.GetStart(false), c_end = c.GetEnd(false);
        if (c_start >= limit) continue;
        if (c_start >= p && c_start + a >= next) {
            RemoveAtCursor(cursor, clip, restore);
            continue;
        }
        const int32_t partner = TrackInfo::GetPartnerTrack(c.GetTrack());
        const bool insert_on_track = insert_list && (insert_list->FindFirstClip(c.GetTrack(), 0, 0) ||
                                                     (partner != c.GetTrack() && insert_list->FindFirstClip(partner, 0, 0)));
        if (linked && !c.MatchesTrack(track_filter) && c.IsTransition() && !c.GetNext(true)) {
            // A transition that ends a clip which the room leaves where it is stays on that end.
            const Clip* ends = c.GetPrevious(true);
            if (ends && left.count(ends)) continue;
        }
        if (const Clip* led = CarriedLeadIn(c, track_filter, linked)) {
            if (led->GetStart(false) < p) continue;
            ClipChange change(c);
            change.Position(c_start + shift);
            ModifyClip(cursor, c, change.Get(), restore);
            continue;
        }
        const Clip* before = c.GetTransitionBefore();
        const int32_t after_transition =
            before && CarriedLeadIn(*before, track_filter, linked) ? c_start : c.GetStartAfterTransition().GetValue();
        if (!insert_on_track) {
            // A clip whose head lies under a transition grows from its own start.
            if (extend_start && (after_transition == p || (c_start == p && c.GetTransitionBefore()))) {
                ExtendClipHead(amount, c, next, cursor, restore);
                extended.insert(&c);
                continue;
            }
            if (c_end > p && (after_transition < p || (trimming && after_transition == p))) {
                ExtendClip(cursor, c, amount, next, restore);
                extended.insert(&c);
                continue;
            }
            if (!trimming && !c.IsTransition() && a < 0 && c_start < p - a) {
                const Clip* previous = c.GetPrevious(false);
                if (previous && !previous->IsTransition() && !extended.count(previous) &&
                    previous->GetEnd(false) >= c_start + a) {
                    ExtendClip(cursor, c, amount, next, restore);
                    extended.insert(&c);
                    continue;
                }
            }
        }
        if (transition_mode && !trimming && c_start >= p && TrackInfo::TrackMatches(track::kPrimary, track_filter) &&
            (c.GetTrack() == track::kVideo2 || c.GetTrack() == track::kAudio2 || c.GetTrack() == track::kGraphic)) {
            auto matched = [&](const Clip& t) {
                return insert_list->FindExactClip(t.GetStart(false), t.GetEnd(false), t.GetTrack(), 0, 0, 0) ||
                       insert_list->FindExactClip(t.GetStart(false), t.GetEnd(false),
                                                  TrackInfo::GetPartnerTrack(t.GetTrack()), 0, 0, 0);
            };
            if (c.IsTransition() && !IsFadeBlack(c) && c_start + c.GetPreroll() <= p && matched(c)) {
                Trace("InsertRange: Adjust: %d Skipping Transition: %d on Track: %s \n", a, c.GetSequenceIndex(),
                      ClipList::TrackName(c.GetTrack()).c_str());
                skipped_transition = &c;
                continue;
            }
            const Clip* r = skipped_transition;
            if (r && c.GetPrevious(false) == r && r->GetStart(false) + r->GetPreroll() + r->GetDuration(false) >= p) {
                if (change_durations) {
                    Trace("InsertRange: Changing Clip duration by : %d, Clip: %d on Track: %s \n", a,
                          c.GetSequenceIndex(), ClipList::TrackName(c.GetTrack()).c_str());
                    ClipChange change(c);
                    change.Duration(c.GetDuration(false) + a);
                    ModifyClip(cursor, c, change.Get(), restore);
                } else {
                    Trace("InsertRange: Adjust: %d Skipping Clip: %d on Track: %s \n", a, c.GetSequenceIndex(),
                          ClipList::TrackName(c.GetTrack()).c_str());
                    shift = 0;
                }
                continue;
            }
        }
        if (after_transition < p || (c.IsTransition() && c_start == p && !c.GetNext(true))) {
            left.insert(&c);
            continue;
        }
        const int32_t new_start = c_start + shift;
        if (c_end + shift >= next && next - new_start <= 0) {
            // Pushed past the start of the next block: nothing of it is left to truncate.
            RemoveAtCursor(cursor, clip, restore);
            continue;
        }
        ClipChange change(c);
        if (shift < 0 && !c.MatchesTrack(track_filter)) YieldToClosingClip(cursor, c, new_start, p, restore);
        change.Position(new_start);
        if (c_end + shift >= next) change.Duration(next - new_start);
        if (shift < 0 && !c.MatchesTrack(track_filter)) {
            // Where the clip before is too short to give way, the clip that moves back gives up
            // its head instead, so that its later frames stay in step with the edited track.
            const Clip* previous = c.GetPrevious(false);
            const int32_t new_end = std::min<int32_t>(c_end + shift, next);
            if (previous && !previous->IsTransition() && !c.IsTransition() && previous->GetEnd(false) > new_start &&
                previous->GetEnd(false) < new_end) {
                const int32_t cut = previous->GetEnd(false) - new_start;
                change.Position(previous->GetEnd(false)).MoveHead(cut, new_end - new_start - cut);
            }
        }
        ModifyClip(cursor, c, change.Get(), restore);
    }
    list.UpdateTimes(false);
    if (restore && restore->GetCount() != recorded) {
        AddSeparator(restore);
        TraceList("InsertRange: complete\n", list);
    }
}

void ClipInserter::ExtendClipHead(Timecode amount, Clip& clip, Timecode block_limit, EditCursor& cursor,
                                  ClipList* restore) {
    int32_t use = amount, shortfall = 0;
    const Asset* asset = clip.GetAsset();
    if (!asset || asset->HasLimitedLength()) {
        const int32_t room = clip.GetStart(false) - clip.GetAssetInPosition();
        use = std::min<int32_t>(amount, room);
        shortfall = amount - use;
    }
    const int32_t end = clip.GetEnd(false);
    const bool tight = block_limit - end < shortfall + use;
    const int32_t grow = tight ? block_limit - end : use;
    ClipChange change(clip);
    change.MoveHead(-grow, clip.GetDuration(false) + grow).Position(clip.GetStart(false) + (tight ? 0 : shortfall));
    ModifyClip(cursor, clip, change.Get(), restore);
}

void ClipInserter::DeleteAdjust(ClipList& list, ClipList& delete_list, ClipList* restore, bool overwrite) {
    if (delete_list.IsEmpty()) return;
    Trace("\nDeleteAdjust: start %s\n", overwrite ? "overwrite" : "insert");
    TraceList("", list);
    TraceList("\nDeleteAdjust: delete_list\n", delete_list);
    const int32_t filter = overwrite ? track::kAll : delete_list.Clips().front()->GetTrack();
    struct Run {
        Clip* first;
        Clip* last;
    };
    std::vector<Run> runs;
    for (const auto& held : delete_list.Clips()) {
        Clip* clip = held.Get();
        if (!clip->MatchesTrack(filter)) continue;
        // Two transitions in a row are two runs: each one's range is its own overlap, and nothing
        // of the clip between them is deleted.
        if (!runs.empty() && runs.back().last->GetNext(true) == clip &&
            !(runs.back().last->IsTransition() && clip->IsTransition()))
            runs.back().last = clip;
        else
            runs.push_back({clip, clip});
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const Clip& first = *run->first;
        const Clip& last = *run->last;
        const Timecode start = first.GetStart(false);
        const Timecode end = last.IsTransition() ? last.GetStart(false) : last.GetEnd(false);
        DeleteRange(list, first.GetTrack(), !overwrite, overwrite, start, end, first.GetPreroll(), last.GetPostroll(),
                    restore);
    }
}

void ClipInserter::InsertAdjust(ClipList& list, ClipList& insert_list, ClipList* restore, bool change_durations) {
    if (insert_list.IsEmpty()) return;
    TraceList("\nInsertAdjust: start\n", list);
    TraceList("\nInsertAdjust: insert_list\n", insert_list);
    const int32_t lead_track = insert_list.Clips().front()->GetTrack();
    std::vector<std::pair<Clip*, Clip*>> runs;
    for (const auto& held : insert_list.Clips()) {
        Clip* clip = held.Get();
        if (!runs.empty() && runs.back().second->GetTrack() == clip->GetTrack() &&
            clip->GetStart(false) <= runs.back().second->GetEnd(false))
            runs.back().second = clip;
        else
            runs.emplace_back(clip, clip);
    }
    int32_t accumulated = 0;
    for (const auto& [first, last] : runs) {
        const int32_t s = first->GetStart(false) - (first->IsTransition() ? first->GetPreroll() : Timecode(0));
        const int32_t e = last->IsTransition() ? last->GetStart(false) + last->GetPostroll() : last->GetEnd(false).GetValue();
        const int32_t track_id = first->GetTrack();
        const bool linked = (track_id == track::kVideo1 || track_id == track::kVideo2) &&
                            TrackInfo::PartnerTracksUnlocked(track_id, list);
        const int32_t offset = track_id == lead_track ? accumulated : 0;
        InsertRange(list, track_id, linked, s + offset, e - s, false, false, &insert_list, restore, change_durations);
        if (track_id == lead_track) accumulated += e - s;
    }
}

void ClipInserter::SplitClips(ClipList& list, Timecode position, int sequence_index, ClipList* restore) {
    EditCursor cursor(list);
    for (Clip* clip = cursor.First(); clip; clip = cursor.Next()) {
        Clip& c = *clip;
        const bool chosen = c.IsSelected() || c.IsShownSelected() || c.GetSequenceIndex() == sequence_index;
        // Only inside the part that no transition overlaps: a cut under a transition would put the
        // tail before the transition that starts earlier, out of the list's order.
        if (!chosen || c.IsTransition() ||
            !(c.GetStartAfterTransition() < position && position < c.GetEndBeforeTransition()))
            continue;
        const int32_t head_length = position - c.GetStart(false);
        const int32_t tail_length = c.GetDuration(false) - head_length;
        // The source frames are shared out whole, each part at the speed that plays them in its
        // length.
        if (c.GetSourceDuration() < 2) continue;
        const int32_t head_source =
            std::clamp<int32_t>(c.UnscaleBySpeed(head_length), 1, c.GetSourceDuration() - 1);
        const int32_t tail_source = c.GetSourceDuration() - head_source;
        RefPtr<Clip> head(c.Clone());
        head->SetSourceDuration(head_source, false);
        head->SetSpeed(static_cast<float>(static_cast<double>(head_source) / head_length), false);
        head->SetSelected(true);
        RefPtr<Clip> tail(c.Clone());
        if (const Asset* asset = c.GetAsset(); asset && (asset->GetType() == asset_type::kCd ||
                                                         asset->GetType() == asset_type::kMp3 ||
                                                         asset->GetType() == asset_type::kSonic ||
                                                         asset->GetType() == asset_type::kMidi))
            tail->SetAsset(static_cast<Asset*>(asset->Clone()));
        tail->ShiftPanLists(position);
        tail->SetPosition(position);
        tail->SetSourceDuration(tail_source, true);
        tail->SetSpeed(static_cast<float>(static_cast<double>(tail_source) / tail_length), false);
        tail->SetMarkIn(c.GetMarkIn() + head_source);
        tail->SetSelected(true);
        InsertAtCursor(cursor, head.Get(), restore);
        InsertAtCursor(cursor, tail.Get(), restore);
        RemoveAtCursor(cursor, clip, restore);
    }
    list.UpdateTimes(false);
    AddSeparator(restore);
    list.Notify();
}

void ClipInserter::RollEdit(ClipList& list, int index, Timecode position, Timecode amount, ClipList* restore) {
    const Clip* clip = list.GetClipByIndex(index, false);
    if (amount == 0 || !clip) return;
    const int32_t t = clip->GetTrack();
    const int32_t p = position;
    // The partner track rolls with it only where it has the same plain cut: elsewhere a roll would
    // cut into a clip that a transition or a gap ends.
    auto plain_cut = [&](int32_t track_id) {
        const Clip* left = list.FindClipAt(p - 1, track_id, asset_kind::kNotTransition);
        const Clip* after = left ? left->GetNext(true) : nullptr;
        return left && left->GetEnd(false) == p && after && !after->IsTransition() && after->GetStart(false) == p;
    };
    int32_t t2 = TrackInfo::PartnerTracksUnlocked(t, list) ? TrackInfo::GetPartnerTrack(t) : t;
    if (t2 != t && !plain_cut(t2)) t2 = t;
    // The cut moves no further than both clips on each track allow: one frame stays of each that
    // no transition covers, and neither reaches past its media.
    int32_t a = amount;
    for (int32_t track_id : {t, t2}) {
        const Clip* left = list.FindClipAt(p - 1, track_id, asset_kind::kNotTransition);
        const Clip* right = list.FindClipAt(position, track_id, asset_kind::kNotTransition);
        if (a > 0) {
            if (left) a = std::min<int32_t>(a, FitGrowthToMedia(*left, a));
            if (right && right->GetStart(false) == p)
                a = std::min<int32_t>(a, right->GetEndBeforeTransition() - p - 1);
        } else {
            if (left) a = std::max<int32_t>(a, left->GetStartAfterTransition() - p + 1);
            if (right && right->GetStart(false) == p)
                a = std::max<int32_t>(a, right->GetAssetInPosition() - right->GetStart(false));
        }
    }
    if ((amount > 0 && a <= 0) || (amount < 0 && a >= 0)) return;
    const Timecode from = std::min(p, p + a), to = std::max(p, p + a);
    DeleteRange(list, t, false, true, from, to, 0, 0, restore);
    if (t2 != t) DeleteRange(list, t2, false, true, from, to, 0, 0, restore);
    for (int32_t track_id : {t, t2}) {
        EditCursor cursor(list);
        Clip* found = nullptr;
        const Timecode at = a > 0 ? Timecode(p - 1) : position;
        for (Clip* c = cursor.First(); c; c = cursor.Next()) {
            if (c->GetTrack() == track_id && !c->IsTransition() && c->GetStart(false) <= at && at < c->GetEnd(false)) {
                found = c;
                break;
            }
        }
        if (!found) break;
        ClipChange change(*found);
        if (a > 0)
            change.Duration(found->GetDuration(false) + a);
        else
            change.Position(p + a).MoveHead(a, found->GetDuration(false) - a);
        ModifyClip(cursor, *found, change.Get(), restore);
        list.UpdateTimes(false);
        AddSeparator(restore);
        if (t2 == t) break;
    }
    list.Notify();
}

}  // namespace fw
