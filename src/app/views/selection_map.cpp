/*
 * Works out which clips a click, a key press or a set of hit clips would select, without changing
 * any clip itself. The constructor copies the selection flags in position order, which is either
 * list order or the order of the multi-track walk. Ranges and steps are computed in positions and
 * turned into clip indexes on the way into the caller's list, which the select methods add to
 * rather than clear. Some paths also read the live clips, so a map is good only until the clips or
 * their selection change.
 */
#include "app/views/selection_map.h"

#include <algorithm>
#include <unordered_map>

#include "app/model/clip_list.h"
#include "app/model/multi_track_iterator.h"
#include "platform/object/trace.h"

namespace fw {

SelectionMap::SelectionMap(const ClipList& list, int32_t anchor_clip_index, bool screen_order)
    : _list(list), _screen_order(screen_order) {
    const size_t count = list.GetCount();
    _selected.reserve(count);
    _clip_of_position.reserve(count);
    if (screen_order) {
        // The walk yields clip pointers, so this table gives back each clip's list index without a
        // search per clip.
        std::unordered_map<const Clip*, int32_t> index_of;
        int32_t index = 0;
        for (const auto& clip : list.Clips()) index_of[clip.Get()] = index++;
        MultiTrackIterator walk(list);
        for (Clip* clip = walk.First(); clip; clip = walk.Next()) {
            _selected.push_back(clip->IsSelected() ? 1u : 0u);
            _clip_of_position.push_back(index_of[clip]);
        }
    } else {
        int32_t index = 0;
        for (const auto& clip : list.Clips()) {
            _selected.push_back(clip->IsSelected() ? 1u : 0u);
            _clip_of_position.push_back(index++);
        }
    }
    // Must follow the filling of the tables, since the conversion searches _clip_of_position. A
    // negative anchor, meaning none, passes through unchanged.
    _anchor = ClipIndexToScreenIndex(anchor_clip_index);
}

int32_t SelectionMap::ClipIndexToScreenIndex(int32_t clip_index) const {
    if (clip_index < 0 || !_screen_order) return clip_index;
    const auto found = std::find(_clip_of_position.begin(), _clip_of_position.end(), clip_index);
    if (found == _clip_of_position.end()) {
        TracePrintf("SelectionMap::ClipIndexToScreenIndex: unexpected state\n");
        return 0;
    }
    return static_cast<int32_t>(found - _clip_of_position.begin());
}

// Any position outside the map gives -1, which callers get as "no clip"; an empty map therefore
// answers -1 to everything.
int32_t SelectionMap::ScreenIndexToClipIndex(int32_t screen_index) const {
    if (screen_index < 0 || screen_index >= Count()) return -1;
    return _screen_order ? _clip_of_position[screen_index] : screen_index;
}

// With nothing selected this falls back to the anchor's position, which may itself be negative, so
// callers clamp after adding a step.
int32_t SelectionMap::FirstSelected() const {
    for (int32_t s = 0; s < Count(); ++s)
        if (_selected[s]) return s;
    return _anchor;
}

int32_t SelectionMap::LastSelected() const {
    for (int32_t s = Count() - 1; s >= 0; --s)
        if (_selected[s]) return s;
    return _anchor;
}

// Both ends are inclusive, and from above to adds nothing. Neighbouring positions can have distant
// clip indexes in screen order, so the result is sorted by clip index afterwards.
void SelectionMap::AddRange(std::vector<int32_t>& list, int32_t from, int32_t to) const {
    for (int32_t s = from; s <= to; ++s) list.push_back(ScreenIndexToClipIndex(s));
    if (list.empty()) return;
    std::sort(list.begin(), list.end());
    RemoveDuplicates(list);
}

void SelectionMap::RemoveIndex(std::vector<int32_t>& list, int32_t clip_index) {
    const auto found = std::find(list.begin(), list.end(), clip_index);
    if (found != list.end()) list.erase(found);
}

// Removes only adjacent repeats, so the list must already be sorted.
void SelectionMap::RemoveDuplicates(std::vector<int32_t>& list) {
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

void SelectionMap::AppendSelected(std::vector<int32_t>& list) const {
    std::vector<uint32_t> selected;
    _list.GetSelectedIndexes(selected);
    for (uint32_t index : selected) list.push_back(static_cast<int32_t>(index));
}

void SelectionMap::SelectViaMouseClick(bool preview, int32_t clip_index, int32_t flags, std::vector<int32_t>& list,
                                       int32_t& current, int32_t& anchor) const {
    const Clip* clip = _list.GetClipByIndex(clip_index, false);
    if (!clip) {
        TracePrintf("SelectionMap::SelectViaMouseClick: missing clip!\n");
        return;
    }
    const int32_t s = ClipIndexToScreenIndex(clip_index);
    const int32_t a = _anchor;
    const bool toggle = (flags & selection_flags::kToggle) != 0;
    // In a preview, pressing on an already selected clip keeps the whole selection; the same plain
    // click without preview reduces it to that clip.
    if (toggle || (preview && clip->IsSelected())) AppendSelected(list);

    // Extending wins over toggling and leaves the anchor in place: with the anchor at 5, a click
    // at 2 adds 2 to 5 and makes 2 current. If toggle is set too, the earlier selection stays as
    // well.
    if (flags & selection_flags::kExtend) {
        AddRange(list, std::min(a, s), std::max(a, s));
        current = ScreenIndexToClipIndex(s);
        anchor = ScreenIndexToClipIndex(a);
        return;
    }
    if (toggle && clip->IsSelected() && !preview) {
        RemoveIndex(list, clip_index);
        const Clip* partner = clip->GetPartner();
        // The partner leaves the selection together with the clip unless the clip's track is
        // locked. Its index is found by comparing pointers along the list.
        if (partner && !_list.IsTrackLocked(clip->GetTrack())) {
            int32_t index = 0;
            for (const auto& each : _list.Clips()) {
                if (each.Get() == partner) {
                    RemoveIndex(list, index);
                    break;
                }
                ++index;
            }
        }
        current = -1;
        anchor = ScreenIndexToClipIndex(a);
    } else if (s >= 0) {
        AddRange(list, s, s);
        current = anchor = clip_index;
    } else {
        current = -1;
        anchor = ScreenIndexToClipIndex(a);
    }
}

void SelectionMap::SelectViaKeyboard(int32_t column_step, int32_t row_step, int32_t kind, bool extend,
                                     std::vector<int32_t>& list, int32_t& current, int32_t& anchor) const {
    using namespace select_key;
    const int32_t n = Count();
    const int32_t a = _anchor;
    int32_t step = 0;
    switch (kind) {
        case kPreviousRow: step = -row_step; break;
        case kNextRow: step = row_step; break;
        case kPreviousClip: step = -column_step; break;
        case kNextClip: step = column_step; break;
        default: break;
    }
    // Relies on the four step kinds having consecutive values; the test for the lower clamp below
    // depends on their order too.
    const bool stepping = kind >= kPreviousRow && kind <= kNextClip;

    // A plain step starts from the edge of the selection in its direction: with 2 to 4 selected,
    // +1 goes to 5 and -1 to 1. The result is a single clip, which also becomes the anchor.
    if (!extend && kind != kAll) {
        int32_t target = 0;
        if (kind == kLast)
            target = n - 1;
        else if (stepping)
            target = step > 0 ? LastSelected() + step : FirstSelected() + step;
        if (kind >= kLast && kind <= kNextClip && target < 0) target = 0;
        if (target >= n) target = n - 1;
        AddRange(list, target, target);
        current = anchor = ScreenIndexToClipIndex(target);
        return;
    }

    int32_t low = 0, high = 0, position = 0;
    if (kind == kFirst) {
        low = 0, high = a, position = 0;
    } else if (kind == kLast) {
        low = a, high = n - 1, position = n - 1;
    } else if (kind == kAll) {
        low = 0, high = n - 1, position = 0;
    } else if (stepping && step > 0) {
        // The end away from the anchor moves. With anchor 2 and 2 to 4 selected, +1 grows the run
        // to 2 to 5; with anchor 5 and 2 to 5 selected, +1 shrinks it to 3 to 5.
        const int32_t last = LastSelected();
        if (last > a) {
            low = a, high = last + step, position = last + step;
        } else {
            const int32_t first = FirstSelected();
            low = first + step, high = a, position = first + step;
        }
    } else if (stepping) {
        const int32_t first = FirstSelected();
        if (a > first) {
            low = first + step, high = a, position = first + step;
        } else {
            const int32_t last = LastSelected();
            low = a, high = last + step, position = last + step;
        }
    }
    // The inner max keeps the clamp bounds in order when there are no clips; position 0 then
    // converts to -1.
    if (stepping) position = std::clamp(position, 0, std::max(n - 1, 0));
    // A step can cross the anchor: with only 3 selected as anchor, +1 gives low 4 and high 3,
    // which becomes 3 to 4.
    if (low > high) std::swap(low, high);
    low = std::max(low, 0);
    high = std::min(high, n - 1);
    AddRange(list, low, high);
    current = ScreenIndexToClipIndex(position);
    anchor = ScreenIndexToClipIndex(a);
}

void SelectionMap::SelectViaIndexList(const std::vector<int32_t>& hits, int32_t flags, std::vector<int32_t>& list,
                                      int32_t& current, int32_t& anchor) const {
    const bool extend = (flags & selection_flags::kExtend) != 0;
    if (flags & selection_flags::kToggle) {
        AppendSelected(list);
        for (int32_t hit : hits) {
            const Clip* clip = _list.GetClipByIndex(hit, false);
            if (!clip) {
                TracePrintf("SelectionMap::SelectViaIndexList: missing clip!\n");
                return;
            }
            // Tests the clip's own state, not the list being built, so a hit repeated in the input
            // is not flipped back; the duplicate is removed later.
            if (clip->IsSelected())
                RemoveIndex(list, hit);
            else
                list.push_back(hit);
        }
    } else {
        if (extend) AppendSelected(list);
        list.insert(list.end(), hits.begin(), hits.end());
    }
    // Without hits the list keeps the earlier selection under toggle or extend and otherwise gains
    // nothing. The anchor survives either way.
    if (hits.empty()) {
        current = -1;
        anchor = ScreenIndexToClipIndex(_anchor);
        return;
    }
    std::sort(list.begin(), list.end());
    RemoveDuplicates(list);
    if (!extend) {
        // Takes the first hit in the caller's order, as only the result list was sorted.
        current = anchor = hits.front();
    } else {
        // A Shift band adds to the selection; it names no clip to go to and keeps the anchor.
        current = -1;
        anchor = ScreenIndexToClipIndex(_anchor);
    }
}

}  // namespace fw
