#pragma once

#include <cstdint>
#include <vector>

namespace fw {

class ClipList;

// Selection flags of a mouse gesture, as the views pass them.
namespace selection_flags {
constexpr int32_t kExtend = 4;   // Shift: a range from the anchor
constexpr int32_t kToggle = 8;   // Ctrl: add to or remove from the selection
}  // namespace selection_flags

// Key kinds of a keyboard selection step.
namespace select_key {
constexpr int32_t kFirst = 0, kLast = 1, kPreviousRow = 2, kNextRow = 3, kPreviousClip = 4, kNextClip = 5,
                  kAll = 6;
}  // namespace select_key

// Works out a new clip selection from one gesture (a click, a key, the clips a rubber band hit)
// over a snapshot of the clips' selected flags. Built on the stack for one gesture; it changes no
// clip. Ranges and steps go by screen index (the order in which the views show clips: all tracks
// merged by start time when screen order is on, else list order); results are clip indexes.
//
// Every rule appends to `list` (passed in empty), which on return holds the complete new selection
// sorted ascending without duplicates, and writes the clip that becomes current (-1: none) and the
// new anchor. The clip list must not change while the map lives. UI thread.
class SelectionMap {
public:
    SelectionMap(const ClipList& list, int32_t anchor_clip_index, bool screen_order);

    int32_t ClipIndexToScreenIndex(int32_t clip_index) const;
    // -1 outside the list.
    int32_t ScreenIndexToClipIndex(int32_t screen_index) const;

    // `flags`: selection_flags. With `preview` a press on a selected clip keeps the whole
    // selection (so it can be dragged). Returns early, with the outputs untouched, when no clip has
    // `clip_index`.
    void SelectViaMouseClick(bool preview, int32_t clip_index, int32_t flags, std::vector<int32_t>& list,
                             int32_t& current, int32_t& anchor) const;
    // `column_step` 1 and `row_step` the clips of a row; `kind` a select_key.
    void SelectViaKeyboard(int32_t column_step, int32_t row_step, int32_t kind, bool extend,
                           std::vector<int32_t>& list, int32_t& current, int32_t& anchor) const;
    // `hits` are clip indexes in the caller's order. With extend and hits there is no new current
    // clip (-1) and the anchor stays.
    void SelectViaIndexList(const std::vector<int32_t>& hits, int32_t flags, std::vector<int32_t>& list,
                            int32_t& current, int32_t& anchor) const;

    // Appends the clip indexes of screen positions `from` to `to`, then sorts and makes unique.
    void AddRange(std::vector<int32_t>& list, int32_t from, int32_t to) const;
    static void RemoveIndex(std::vector<int32_t>& list, int32_t clip_index);
    // On a sorted list.
    static void RemoveDuplicates(std::vector<int32_t>& list);
    // The lowest and highest selected screen positions; the anchor when nothing is selected.
    int32_t FirstSelected() const;
    int32_t LastSelected() const;

    int32_t Count() const { return static_cast<int32_t>(_clip_of_position.size()); }
    // The anchor as a screen index.
    int32_t Anchor() const { return _anchor; }

private:
    void AppendSelected(std::vector<int32_t>& list) const;

    const ClipList& _list;
    bool _screen_order;
    int32_t _anchor = 0;
    std::vector<uint32_t> _selected;
    std::vector<int32_t> _clip_of_position;
};

}  // namespace fw
