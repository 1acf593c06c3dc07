/*
 * Navigates, links and repairs the menus, chapter markers and return markers of a clip list. Clips
 * refer to each other by link id, so most queries walk the list and match ids held by jumps and
 * menu buttons. Locate caches the section around a time, and FindNextChapterStart reads that
 * cache, so it has to run first. Edits go through ClipInserter with the undo list, while
 * ReplaceLinkId and ResetMenuItems write in place. Validation first settles markers, then menu
 * buttons, then adds missing returns. Around a drop, PrepareDrop must run before the clips go in
 * and AfterMenuDrop after.
 */
#include "app/model/menu_helper.h"
#include "app/model/transitions/transition.h"

#include <algorithm>
#include <cstdio>

#include "app/model/clip.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/disc_markers.h"
#include "app/model/disc_menu.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/track_info.h"
#include "app/model/menu_drop_services.h"
#include "app/foundation/settings.h"
#include "app/model/commands/disc_menu_commands.h"
#include "app/foundation/app_services.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

// Null gives false here and in the two tests below, so the result of a failed lookup can be passed
// straight in.
bool IsMenu(const Clip* clip) {
    return clip && clip->GetAssetType() == asset_type::kDiscMenu;
}
bool IsChapter(const Clip* clip) {
    return clip && clip->GetAssetType() == asset_type::kDiscChapter;
}
bool IsReturn(const Clip* clip) {
    return clip && clip->GetAssetType() == asset_type::kDiscJump;
}
DiscMenu* MenuOf(const Clip* clip) {
    return clip ? dynamic_cast<DiscMenu*>(clip->GetAsset()) : nullptr;
}
DiscJump* JumpOf(const Clip* clip) {
    return clip ? dynamic_cast<DiscJump*>(clip->GetAsset()) : nullptr;
}

// Every clip of the list in list order.
template <class Visit>
void ForEachClip(ClipList& list, Visit visit) {
    // The visitor returns false to stop the walk. Callers that add or remove clips first collect
    // them in a vector of RefPtr and edit after the walk, so the iterator never runs over a
    // changing list.
    ClipIterator it(list, track::kAll);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (!visit(*clip)) return;
    }
}

}  // namespace

MenuHelper::MenuHelper(ClipList* clips, ClipList* undo) : _clips(clips), _undo(undo) {}

// Leaves the values cached by Locate as they were for the former list; call Locate again before
// asking for the next chapter.
void MenuHelper::SetClipList(ClipList* clips) { _clips = clips; }

// ---- Around a time -------------------------------------------------------------------------------

Timecode MenuHelper::FindFirstMenuStart() const {
    if (!_clips) return -1;
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (IsMenu(clip)) return clip->GetStart(false);
    }
    return -1;
}

// Caches the section around the time. Until something better is found, the section runs to the end
// of the movie and returns to the first menu. Clips that ended by the time only matter as the
// latest menu passed; the first return marker or menu still to end closes the section.
void MenuHelper::Locate(Timecode time) {
    if (!_clips) return;
    _time = time;
    _menu_start = -1;
    _return_menu = FindFirstMenuStart();
    _section_end = _clips->GetDuration();
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (IsMenu(clip) && clip->GetStart(false) <= time) {
            _menu_start = clip->GetStart(false);
            _return_menu = _menu_start;
        }
        if (clip->GetEnd(false) <= time) continue;
        if (IsReturn(clip)) {
            _section_end = clip->GetEnd(false);
            // A jump whose target is gone keeps the menu found so far, so playback still has
            // somewhere to return to.
            if (Clip* target = FindClip(JumpOf(clip)->GetTarget())) _return_menu = target->GetStart(false);
            break;
        }
        if (IsMenu(clip)) {
            _section_end = clip->GetEnd(false);
            _return_menu = clip->GetStart(false);
            break;
        }
    }
    _active_menu = _menu_start;
}

// The latest boundary at or before the time wins. A menu covering 0 to 100 gives 0 at time 50, but
// 100 at time 150, as what follows a menu is a new section. A return marker counts by its end,
// once passed. The break relies on clips coming in order of start.
Timecode MenuHelper::FindSectionStart(Timecode time, int selection) const {
    Timecode result = 0;
    if (!_clips) return result;
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (!clip->MatchesSelection(selection)) continue;
        if (clip->GetStart(false) > time) break;
        if (IsChapter(clip)) {
            result = clip->GetStart(false);
        } else if (IsMenu(clip)) {
            result = clip->GetEnd(false) > time ? clip->GetStart(false) : clip->GetEnd(false);
        } else if (IsReturn(clip) && clip->GetEnd(false) <= time) {
            result = clip->GetEnd(false);
        }
    }
    return result;
}

// Gives the last frame of the section, inclusive. A return marker belongs to the section it
// closes, so one at 480 gives 480; a chapter or menu at 500 opens the next one and gives 499. With
// neither ahead it is the last frame of the movie.
Timecode MenuHelper::FindSectionEnd(Timecode time, int selection) const {
    if (!_clips) return -1;
    Timecode result = _clips->GetDuration() - 1;
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (!clip->MatchesSelection(selection) || clip->GetStart(false) <= time) continue;
        if (IsReturn(clip)) return clip->GetStart(false);
        if (IsChapter(clip) || IsMenu(clip)) return clip->GetStart(false) - 1;
    }
    return result;
}

// Inside a menu the answer is that menu's own start. Elsewhere it is the next chapter strictly
// after the time and before the cached section end, or else the cached return menu, which is -1
// when the movie has no menu.
Timecode MenuHelper::FindNextChapterStart(Timecode time) const {
    if (!_clips) return -1;
    if (Clip* menu = _clips->FindClipAt(time, track::kAll, asset_type::kDiscMenu)) return menu->GetStart(false);
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (clip->GetStart(false) <= time) continue;
        if (clip->GetStart(false) >= _section_end) break;
        if (IsChapter(clip)) return clip->GetStart(false);
    }
    return _return_menu;
}

// A time exactly on a chapter gives the chapter before it, since the walk stops before recording
// that one. Passing a menu resets the result, so chapters in front of the latest menu are not
// reached and -1 comes back instead.
Timecode MenuHelper::FindPrevChapterStart(Timecode time) const {
    if (!_clips) return -1;
    if (Clip* menu = _clips->FindClipAt(time, track::kAll, asset_type::kDiscMenu)) return menu->GetStart(false);
    Timecode result = -1;
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (clip->GetStart(false) > time) break;
        if (IsMenu(clip)) result = -1;
        if (clip->GetStart(false) == time) break;
        if (IsChapter(clip)) result = clip->GetStart(false);
    }
    return result;
}

// Finds the latest menu begun by the time, even if it has already ended, so a time in the video
// after a menu still yields that menu. MenuAt, in contrast, asks for a menu clip at the time
// itself.
Clip* MenuHelper::FindMenuAt(Timecode time) const {
    if (!_clips) return nullptr;
    Clip* found = nullptr;
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (clip->GetStart(false) > time) break;
        if (IsMenu(clip)) found = clip;
    }
    return found;
}

// ---- Links ---------------------------------------------------------------------------------------

Clip* MenuHelper::FindClip(int32_t link_id) const {
    if (!_clips || link_id == 0) return nullptr;
    Clip* found = nullptr;
    ForEachClip(*_clips, [&](Clip& clip) {
        if (clip.GetLinkId() != link_id) return true;
        found = &clip;
        return false;
    });
    return found;
}

// Button targets and thumbnails count too, even when no clip carries their id. With clips up to 4
// and a button still pointing at 7 the result is 8, so a new clip does not become the target of a
// stale button.
int32_t MenuHelper::NextFreeLinkId() const {
    int32_t largest = 0;
    if (_clips) {
        ForEachClip(*_clips, [&](Clip& clip) {
            largest = std::max(largest, clip.GetLinkId());
            if (DiscMenu* menu = MenuOf(&clip)) {
                for (int i = 0; i < menu->GetButtonCount(); ++i)
                    largest = std::max({largest, menu->GetButtonTarget(i), menu->GetButtonThumbnail(i)});
            }
            return true;
        });
    }
    return largest + 1;
}

// Stops at the first clip in list order that jumps to the id or has a button for it;
// CountReferences uses the same two tests but counts on, adding one for each matching button of a
// menu.
Clip* MenuHelper::FindReferrer(int32_t link_id) const {
    if (!_clips || link_id == 0) return nullptr;
    Clip* found = nullptr;
    ForEachClip(*_clips, [&](Clip& clip) {
        bool refers = IsReturn(&clip) && JumpOf(&clip)->GetTarget() == link_id;
        if (DiscMenu* menu = MenuOf(&clip)) {
            for (int i = 0; i < menu->GetButtonCount() && !refers; ++i) refers = menu->GetButtonTarget(i) == link_id;
        }
        if (!refers) return true;
        found = &clip;
        return false;
    });
    return found;
}

int MenuHelper::CountReferences(const Clip& clip) const {
    const int32_t id = clip.GetLinkId();
    if (id == 0 || !_clips) return 0;
    int count = 0;
    ForEachClip(*_clips, [&](Clip& other) {
        if (IsReturn(&other) && JumpOf(&other)->GetTarget() == id) ++count;
        if (DiscMenu* menu = MenuOf(&other)) {
            for (int i = 0; i < menu->GetButtonCount(); ++i) count += menu->GetButtonTarget(i) == id ? 1 : 0;
        }
        return true;
    });
    return count;
}

// Gives the linked ordinal of the first button that leads to the clip. The result is -1 when
// nothing refers to it or when the first referrer is a return marker.
int MenuHelper::GetLinkNumber(const Clip& clip) const {
    Clip* referrer = FindReferrer(clip.GetLinkId());
    DiscMenu* menu = MenuOf(referrer);
    if (menu == nullptr) return -1;
    for (int i = 0; i < menu->GetButtonCount(); ++i) {
        if (menu->GetButtonTarget(i) == clip.GetLinkId()) return menu->GetLinkedOrdinal(i);
    }
    return -1;
}

// A chapter takes the number of the menu that refers to it, a return marker that of the menu it
// jumps to. Numbers count from 0 in iterator order, and FormatMenuLabel adds the 1 for display.
int MenuHelper::GetMenuNumber(const Clip& clip) const {
    if (!_clips) return -1;
    const Clip* menu = nullptr;
    if (IsChapter(&clip)) {
        menu = FindReferrer(clip.GetLinkId());
    } else if (IsReturn(&clip)) {
        menu = FindClip(JumpOf(&clip)->GetTarget());
    } else if (IsMenu(&clip)) {
        menu = &clip;
    }
    if (!IsMenu(menu)) return -1;
    int number = 0;
    MultiTrackIterator it(*_clips);
    for (Clip* other = it.First(); other; other = it.Next()) {
        if (!IsMenu(other)) continue;
        if (other == menu) return number;
        ++number;
    }
    return -1;
}

std::string MenuHelper::FormatChapterLabel(int n) {
    // Sixteen bytes hold any int: the letter, a sign, ten digits and the terminator make 13.
    // Ordinal 0 reads C1.
    char text[16];
    std::snprintf(text, sizeof text, "C%d", n + 1);
    return text;
}

std::string MenuHelper::FormatMenuLabel(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "M%d", n + 1);
    return text;
}

Clip* MenuHelper::FindMainVideoClipAt(Timecode time) const {
    if (!_clips) return nullptr;
    Clip* found = nullptr;
    ClipIterator it(*_clips, track::kVideo1);
    // There is no early exit, so where two clips overlap the later one in the walk wins. The end
    // is exclusive: a clip from 0 to 100 covers frame 99 but not 100.
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (clip->GetTrack() != track::kVideo1 || clip->IsTransition()) continue;
        if (clip->GetStart(false) <= time && time < clip->GetEnd(false)) found = clip;
    }
    return found;
}

Timecode MenuHelper::FindFirstUnlinkedMenuStart() const {
    if (!_clips) return -1;
    Timecode start = -1;
    ForEachClip(*_clips, [&](Clip& clip) {
        DiscMenu* menu = MenuOf(&clip);
        if (menu == nullptr || menu->GetLinkedCount() > 0) return true;
        start = clip.GetStart(false);
        return false;
    });
    return start;
}

Timecode MenuHelper::GetButtonTargetStart(Clip& menu_clip, int place) const {
    DiscMenu* menu = MenuOf(&menu_clip);
    if (menu == nullptr) return -1;
    Clip* target = FindClip(menu->GetButtonTarget(place));
    return target ? target->GetStart(false) : Timecode(-1);
}

Timecode MenuHelper::GetButtonTargetStartAt(Timecode time, int place) const {
    if (!_clips) return -1;
    Clip* menu = _clips->FindClipAt(time, track::kAll, asset_type::kDiscMenu);
    return menu ? GetButtonTargetStart(*menu, place) : Timecode(-1);
}

DiscMenu* MenuHelper::MenuAt(Timecode time) const {
    return _clips ? MenuOf(_clips->FindClipAt(time, track::kAll, asset_type::kDiscMenu)) : nullptr;
}

// The direction is the position of the neighbour among the four outputs of GetButtonNeighbours, 0
// to 3. Any other value, a time without a menu or a failed query gives kNone.
int MenuHelper::GetNeighbour(Timecode time, int place, int direction) const {
    DiscMenu* menu = MenuAt(time);
    int n[4] = {menu_index::kNone, menu_index::kNone, menu_index::kNone, menu_index::kNone};
    if (!menu || direction < 0 || direction > 3 || !menu->GetButtonNeighbours(place, &n[0], &n[1], &n[2], &n[3]))
        return menu_index::kNone;
    return n[direction];
}

int MenuHelper::HitTestAt(Timecode time, const RECT& rect, POINT point, bool linked_only) const {
    DiscMenu* menu = MenuAt(time);
    return menu ? menu->HitTest(rect, point, linked_only) : menu_index::kNone;
}

bool MenuHelper::DrawHighlightAt(Timecode time, Dib& picture, int place, bool selected) const {
    // With no place chosen the menu is not even looked up, and false tells the caller that nothing
    // was drawn.
    DiscMenu* menu = place == menu_index::kNone ? nullptr : MenuAt(time);
    return menu && menu->RenderHighlight(place, picture, selected, false);
}

void MenuHelper::ResetMenuItems() {
    if (!_clips) return;
    ForEachClip(*_clips, [](Clip& clip) {
        if (DiscMenu* menu = MenuOf(&clip)) menu->SetCurrentItem(menu->GetFirstLinked());
        return true;
    });
}

// ---- Edits ---------------------------------------------------------------------------------------

void MenuHelper::InsertChapterAt(Timecode time) {
    if (!_clips || _clips->FindClipAt(time, track::kAll, asset_type::kDiscChapter)) return;
    RefPtr<Clip> marker = new Clip(new DiscChapter, time, track::kMenu);
    marker->SetSourceDuration(1, false);
    RefPtr<ClipList> one = new ClipList;
    one->AddTail(marker.Get());
    ClipInserter inserter;
    inserter.AddSeparator(_undo.Get());
    inserter.MergeLists(*_clips, *one, _undo.Get());
    inserter.AddSeparator(_undo.Get());
}

// A clip with a positive id keeps it, as others may already refer to it. Without a clip list the
// id is set directly and no undo entry is made.
int32_t MenuHelper::AssignLinkId(Clip& clip) {
    if (clip.GetLinkId() > 0) return clip.GetLinkId();
    const int32_t id = NextFreeLinkId();
    if (!_clips) {
        clip.SetLinkId(id);
        return id;
    }
    // This clip serves as a patch: its flags name the fields to take over. Clearing the first set
    // and raising only the link id flag leaves the rest of the real clip alone.
    RefPtr<Clip> change = new Clip;
    change->SetFlags(0);
    change->SetFlags2(Clip::kHasLinkId);
    change->SetLinkId(id);
    ClipInserter inserter;
    inserter.AddSeparator(_undo.Get());
    inserter.ModifyClipInList(*_clips, &clip, *change, _undo.Get());
    inserter.AddSeparator(_undo.Get());
    return id;
}

// ---- Validation ----------------------------------------------------------------------------------

void MenuHelper::ValidateAll() {
    if (!_clips) return;
    bool any = false;
    ForEachClip(*_clips, [&](Clip& clip) {
        any = IsMenu(&clip) || IsChapter(&clip) || IsReturn(&clip);
        // The walk ends at the first menu, chapter or return marker; a movie with none skips the
        // validation altogether.
        return !any;
    });
    if (!any) return;
    // The order matters: AddAutoReturns reads button targets and section ends, so the markers and
    // the button lists have to be settled before it runs. Null makes it go through every menu with
    // auto return.
    ValidateMarkers();
    ValidateButtons();
    AddAutoReturns(nullptr);
}

// Brings each marker to one frame, moves it off transitions, then decides whether it may stay.
// Markers are collected first because the loop edits the list, and the spacing test expects them
// in ascending time. The movie's end is taken without the menu track, so markers cannot extend it.
void MenuHelper::ValidateMarkers() {
    if (!_clips) return;
    Timecode movie_end = 0;
    std::vector<RefPtr<Clip>> markers;
    ForEachClip(*_clips, [&](Clip& clip) {
        if (clip.GetTrack() != track::kMenu) movie_end = std::max(movie_end, clip.GetEnd(false));
        if (IsChapter(&clip) || IsReturn(&clip)) markers.emplace_back(&clip);
        return true;
    });
    ClipInserter inserter;
    // Starting one spacing below zero lets a chapter at frame 0 pass the distance test.
    Timecode last_chapter = -kMarkerSpacing;
    bool removed_any = false;
    for (const RefPtr<Clip>& marker : markers) {
        const bool is_return = IsReturn(marker.Get());
        // One frame long; a return marker keeps its last frame where it was.
        Timecode start = marker->GetStart(false);
        if (marker->GetDuration(false) != 1) {
            RefPtr<Clip> change = new Clip;
            // A return marker from 100 to 110 becomes 109 to 110, which needs the position flag as
            // well. A chapter is cut at its end and keeps its start, so for it only the duration
            // is flagged.
            change->SetFlags(is_return ? Clip::kHasSourceDuration | Clip::kHasPosition : uint32_t(Clip::kHasSourceDuration));
            change->SetSourceDuration(1, false);
            if (is_return) start = marker->GetEnd(false) - 1;
            change->SetPosition(start);
            inserter.ModifyClipInList(*_clips, marker.Get(), *change, _undo.Get());
        }
        bool remove = start >= movie_end || start < 0 ||
                      _clips->FindClipAt(start, track::kAll, asset_type::kDiscMenu) != nullptr;
        // A marker on a transition is moved to one of its edges or to the neighbouring clip's
        // edge. Menus do not count as neighbours. With clips on both sides the marker goes to the
        // end of the transition, or to the start of the following clip for a fade through black.
        if (Clip* transition = _clips->FindClipAt(start, track::kAll, asset_type::kTransition)) {
            Clip* before = transition->GetPrevious(true);
            Clip* after = transition->GetNext(true);
            if (IsMenu(before)) before = nullptr;
            if (IsMenu(after)) after = nullptr;
            Timecode anchor = transition->GetEnd(false);
            if (before && after) {
                const bool black = transition->GetAsset() && IsFadeThroughBlack(*transition->GetAsset());
                anchor = black ? after->GetStart(false) : transition->GetEnd(false);
            } else if (after) {
                anchor = is_return ? transition->GetEnd(false) : after->GetStart(false);
            } else if (before) {
                anchor = is_return ? before->GetEnd(false) : transition->GetStart(false);
            }
            // The anchor is compared with the start of a chapter but with the end of a return
            // marker, whose one frame lies just before the cut. For an anchor of 200 a chapter
            // starts at 200 and a return marker at 199.
            const Timecode current = is_return ? Timecode(start + 1) : start;
            if (current != anchor) {
                start = is_return ? Timecode(anchor - 1) : anchor;
                RefPtr<Clip> change = new Clip;
                change->SetFlags(Clip::kHasPosition);
                change->SetPosition(start);
                inserter.ModifyClipInList(*_clips, marker.Get(), *change, _undo.Get());
            }
        }
        if (!is_return) {
            // Of two chapters closer than the spacing the earlier stays. With a spacing of 15 and
            // one kept at 100, a chapter at 114 goes and one at 115 stays.
            if (start < last_chapter + kMarkerSpacing || FindReferrer(marker->GetLinkId()) == nullptr) {
                remove = true;
            } else {
                last_chapter = start;
                // The first frame after this section. If it comes too soon and no chapter stands
                // there, this chapter goes, and the distance is reset so that a removed marker
                // does not count against the next one. If a chapter does stand there, its own turn
                // in the loop settles the spacing.
                const Timecode bound = FindSectionEnd(start, 0) + 1;
                Clip* at_bound = _clips->FindClipAt(bound, track::kMenu);
                if (start < bound && bound < start + kMarkerSpacing && !IsChapter(at_bound)) {
                    remove = true;
                    last_chapter = -kMarkerSpacing;
                }
            }
        } else {
            Clip* target = FindClip(JumpOf(marker.Get())->GetTarget());
            if (target == nullptr) remove = true;
            Clip* menu_clip = FindMenuAt(start);
            DiscMenu* menu = MenuOf(menu_clip);
            // Under a menu with auto return, a return marker is only kept where a section really
            // ends: at the end of the movie or directly before a chapter or a menu. One left in
            // mid-section, say after its following chapter was deleted, is dropped.
            if (!remove && menu && menu->IsAutoReturn()) {
                const Timecode end = start + 1;
                Clip* next = marker->GetNextLink();
                const bool before_chapter = IsChapter(next) && next->GetStart(false) == end;
                remove = !(end == movie_end || before_chapter ||
                           _clips->FindClipAt(end, track::kAll, asset_type::kDiscMenu) != nullptr);
            }
        }
        if (remove) {
            inserter.RemoveClip(*_clips, marker.Get(), _undo.Get());
            removed_any = true;
        }
    }
    if (removed_any) {
        // Times are updated and the undo list gets its separator only after a removal; resizing or
        // moving markers alone does not reach this.
        _clips->UpdateTimes(false);
        inserter.AddSeparator(_undo.Get());
    }
}

void MenuHelper::ValidateButtons() {
    if (!_clips) return;
    std::vector<RefPtr<Clip>> menus;
    ForEachClip(*_clips, [&](Clip& clip) {
        if (IsMenu(&clip)) menus.emplace_back(&clip);
        return true;
    });
    ClipInserter inserter;
    for (const RefPtr<Clip>& clip : menus) {
        DiscMenu* menu = MenuOf(clip.Get());
        // The call with true only asks whether the chapter list is out of date. The rebuild is
        // then done on a clone that replaces the asset through the inserter, so the old menu stays
        // intact for undo.
        if (!menu->CreateChapterList(*clip, *_clips, true)) continue;
        RefPtr<DiscMenu> rebuilt = static_cast<DiscMenu*>(menu->Clone());
        if (!rebuilt->CreateChapterList(*clip, *_clips, false))
            TracePrintf("MenuHelper::ValidateButtons did not modify menu as expected\n");
        inserter.AddSeparator(_undo.Get());
        RefPtr<Clip> change = new Clip;
        change->SetFlags(Clip::kHasAsset);
        change->SetAsset(rebuilt.Get());
        inserter.ModifyClipInList(*_clips, clip.Get(), *change, _undo.Get());
    }
}

// Null handles each menu that has auto return, collected beforehand because adding markers changes
// the list. For one menu, each button's target gets a return marker on the last frame of its
// section: a target at 300 with the next chapter at 500 gets one at 499. Targets that are menus
// are passed over.
void MenuHelper::AddAutoReturns(Clip* menu_clip) {
    if (!_clips) return;
    if (menu_clip == nullptr) {
        std::vector<RefPtr<Clip>> menus;
        ForEachClip(*_clips, [&](Clip& clip) {
            if (DiscMenu* menu = MenuOf(&clip); menu && menu->IsAutoReturn()) menus.emplace_back(&clip);
            return true;
        });
        for (const RefPtr<Clip>& clip : menus) AddAutoReturns(clip.Get());
        return;
    }
    DiscMenu* menu = MenuOf(menu_clip);
    if (menu == nullptr || !menu->IsAutoReturn()) return;
    for (int place = 0; place < menu->GetButtonCount(); ++place) {
        Clip* target = FindClip(menu->GetButtonTarget(place));
        if (target == nullptr || IsMenu(target)) continue;
        const Timecode end = FindSectionEnd(target->GetStart(false), 0);
        // A section that already ends in a return marker reports that marker's frame, so running
        // this again adds no second one.
        if (_clips->FindClipAt(end, track::kMenu, asset_type::kDiscJump) || !CanPlaceMarker(end, asset_type::kDiscJump, 0))
            continue;
        RefPtr<Clip> marker = new Clip(new DiscJump(AssignLinkId(*menu_clip)), end, track::kMenu);
        marker->SetSourceDuration(1, false);
        RefPtr<ClipList> one = new ClipList;
        one->AddTail(marker.Get());
        ClipInserter inserter;
        inserter.AddSeparator(_undo.Get());
        inserter.MergeLists(*_clips, *one, _undo.Get());
    }
}

// The counterpart of AddAutoReturns, working from the same section ends. It acts only on menus
// whose auto return is off, so the flag has to be cleared before the call.
void MenuHelper::RemoveAutoReturns(Clip* menu_clip) {
    if (!_clips) return;
    if (menu_clip == nullptr) {
        std::vector<RefPtr<Clip>> menus;
        ForEachClip(*_clips, [&](Clip& clip) {
            if (DiscMenu* menu = MenuOf(&clip); menu && !menu->IsAutoReturn()) menus.emplace_back(&clip);
            return true;
        });
        for (const RefPtr<Clip>& clip : menus) RemoveAutoReturns(clip.Get());
        return;
    }
    DiscMenu* menu = MenuOf(menu_clip);
    if (menu == nullptr || menu->IsAutoReturn()) return;
    for (int place = 0; place < menu->GetButtonCount(); ++place) {
        Clip* target = FindClip(menu->GetButtonTarget(place));
        if (target == nullptr || IsMenu(target)) continue;
        if (Clip* marker = _clips->FindClipAt(FindSectionEnd(target->GetStart(false), 0), track::kMenu,
                                              asset_type::kDiscJump))
            ClipInserter().RemoveClip(*_clips, marker, _undo.Get());
    }
}

// Tells whether a marker of that kind fits at the time. Frames below 1 are accepted at once. An
// existing marker of the same kind is fine for a chapter and refuses a return.
bool MenuHelper::CanPlaceMarker(Timecode time, int kind, int selection) const {
    if (time < 1) return true;
    if (!_clips) return false;
    if (Clip* there = _clips->FindClipAt(time, track::kMenu, kind, selection))
        return kind == asset_type::kDiscChapter && IsChapter(there);
    // A return marker is measured from its end, the frame where the next section would begin. With
    // a spacing of 15 and a section starting at 300, a chapter at 310 is too near, while one at
    // exactly 300 is not.
    const Timecode reference = kind == asset_type::kDiscJump ? Timecode(time + 1) : time;
    const Timecode section_start = FindSectionStart(time, selection);
    const bool near_start = section_start < reference && reference < section_start + kMarkerSpacing;
    const Timecode bound = FindSectionEnd(time, selection) + 1;
    const bool near_end = reference < bound && bound < reference + kMarkerSpacing;
    if (!near_start && !near_end) return true;
    // The frame before is tried as well, since a return marker that closes a section at 500
    // occupies frame 499.
    auto menu_track_clip = [this](Timecode at) {
        Clip* clip = _clips->FindClipAt(at, track::kMenu);
        return clip ? clip : _clips->FindClipAt(at - 1, track::kMenu);
    };
    Clip* neighbour = near_start ? menu_track_clip(section_start) : menu_track_clip(bound);
    // No marker at the near boundary means it is a menu on another track or an edge of the movie,
    // which needs no distance.
    if (neighbour == nullptr) return true;
    // A chapter may follow closely after a return marker, and a return marker may stand closely
    // before a chapter. The opposite order would leave a section shorter than the spacing and is
    // refused.
    if (kind == asset_type::kDiscChapter && IsReturn(neighbour)) return !near_end;
    if (kind == asset_type::kDiscJump && IsChapter(neighbour)) return !near_start;
    return false;
}

// Gives clips about to be inserted a new id where theirs is taken by an unselected clip here. A
// temporary helper over the inserted list does the replacing, so links among the inserted clips
// stay whole. Ids are gathered first because replacing alters them.
void MenuHelper::RenumberLinks(ClipList& insert) {
    if (!_clips) return;
    int32_t next = NextFreeLinkId();
    MenuHelper inserted(&insert);
    std::vector<int32_t> ids;
    ForEachClip(insert, [&](Clip& clip) {
        if (clip.GetLinkId() > 0) ids.push_back(clip.GetLinkId());
        return true;
    });
    for (int32_t id : ids) {
        Clip* here = FindClip(id);
        if (here && !here->IsSelected()) inserted.ReplaceLinkId(id, next++);
    }
}

// Changes the id on the clip that carries it and in the jumps and button targets that point to it,
// in place and without an undo entry.
void MenuHelper::ReplaceLinkId(int32_t old_id, int32_t new_id) {
    if (!_clips) return;
    ForEachClip(*_clips, [&](Clip& clip) {
        if (clip.GetLinkId() == old_id) {
            clip.SetLinkId(new_id);
        } else if (DiscJump* jump = JumpOf(&clip); jump && jump->GetTarget() == old_id) {
            jump->SetTarget(new_id);
        } else if (DiscMenu* menu = MenuOf(&clip)) {
            for (int i = 0; i < menu->GetButtonCount(); ++i) {
                if (menu->GetButtonTarget(i) == old_id) menu->SetButtonTarget(i, new_id);
            }
        }
        return true;
    });
}

}  // namespace fw

// ---- Around a drop -------------------------------------------------------------------------------

namespace fw {

// Sets the drop state: 0 when no menu is being dropped, 1 when one is and its place is free, 2
// when the time falls inside an existing menu. A menu that starts exactly at the time only counts
// on the graphic track, as the new one can otherwise go in before it.
void MenuHelper::PrepareDrop(const ClipList& insert, Timecode time) {
    _drop_state = 0;
    if (!_clips) return;
    bool menu = false;
    for (const RefPtr<Clip>& clip : insert.Clips()) menu = menu || IsMenu(clip.Get());
    if (!menu) return;
    _drop_state = 1;
    for (const RefPtr<Clip>& clip : _clips->Clips()) {
        if (!IsMenu(clip.Get()) || clip->GetStart(false) > time || clip->GetEnd(false) <= time) continue;
        if (clip->GetStart(false) < time || clip->GetTrack() == track::kGraphic) {
            _drop_state = 2;
            return;
        }
    }
}

void MenuHelper::AfterMenuDrop() {
    if (!_clips || _drop_state != 1) return;
    // The dropped menu is recognised by being selected, so the selection must not change between
    // the insertion and this call.
    if (Clip* menu = _clips->FindFirstClip(track::kAll, asset_type::kDiscMenu, selection::kSelected)) {
        const Timecode start = menu->GetStart(false);
        MenuSetLinkCommand link(start, 0, start);
        MenuAutoReturnCommand auto_return(start, true);
        if (link.IsEnabled()) {
            Settings* settings = GetSettings();
            bool linked = false, returns = false;
            // 1 links the menu, 2 also makes it return by itself, 3 asks the user and other values
            // leave it unlinked. Without settings the user is asked.
            switch (settings ? settings->GetDefaultMenu() : 3) {
            case 1:
                linked = true;
                break;
            case 2:
                linked = returns = true;
                break;
            case 3: {
                MenuDropServices* services = GetMenuDropServices();
                // The condition tests whether there is an answer, not its value: an answer of
                // false still links the menu, only without returns.
                if (const std::optional<bool> answer = services ? services->AskSceneIndex() : std::nullopt) {
                    linked = true;
                    returns = *answer;
                }
                break;
            }
            default:
                break;
            }
            if (linked) {
                // The link comes first, then the scene index, and auto return last, as returns are
                // placed by the targets of the buttons.
                link.Execute(true);
                MenuSceneIndexCommand(start, true).Execute(true);
                if (returns) auto_return.Execute(true);
            }
        }
    }
    // Runs whether or not the menu was linked. The tool opens only for the movie's first menu, and
    // not when that menu is its only clip.
    int menus = 0;
    for (const RefPtr<Clip>& clip : _clips->Clips()) menus += IsMenu(clip.Get()) ? 1 : 0;
    if (menus == 1 && _clips->GetCount() > 1)
        if (MenuDropServices* services = GetMenuDropServices()) services->OpenMenuTool();
}

}  // namespace fw
