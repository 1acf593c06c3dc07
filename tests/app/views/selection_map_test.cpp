/*
 * Checks which clips a SelectionMap selects for keyboard steps, mouse clicks and selection
 * rectangles. The tests build a ClipList, construct a map over it with an anchor, call a SelectVia
 * method and compare its outputs: the selected clip indexes, the current clip and the anchor. They
 * look at the returned list, not at the clips' own flags. The last test covers the translation
 * between screen order and list order.
 */
#include <gtest/gtest.h>

#include "app/model/model_fixture.h"
#include "app/views/selection_map.h"

namespace fw::test {

namespace {

using Indexes = std::vector<int32_t>;

// Ten clips laid end to end on the main track, so screen and clip order agree.
RefPtr<ClipList> TenClips(const Indexes& selected) {
    RefPtr<ClipList> list = new ClipList;
    // The clips start at 0, 10, 20 and so on up to 90. MakeClip's result dies with the statement,
    // so the list has to hold its own reference.
    for (int i = 0; i < 10; ++i) list->AddTail(MakeClip(2, i * 10, 10, 0).Get());
    list->UpdateTimes();
    for (int32_t index : selected) list->GetClipByIndex(index, false)->SetSelected(true);
    return list;
}

// No case expects -99, so an output that a call leaves unwritten fails its comparison.
struct Outcome {
    Indexes list;
    int32_t current = -99;
    int32_t anchor = -99;
};

}  // namespace

TEST(SelectionMap, KeyboardStepsGrowShrinkAndMove) {
    using namespace select_key;
    // In a shifted step the anchor is the fixed end of the range and the other end moves. With 3,
    // 4, 5 selected and the anchor at 5, shift+next moves 3 to 4 and leaves 4, 5; with the anchor
    // at 3 it moves 5 to 6.
    struct Case {
        const char* name;
        Indexes selected;
        int32_t anchor, kind;
        bool extend;
        Outcome want;
    };
    const Case cases[] = {
        {"shift+next grows at the end", {3, 4, 5}, 3, kNextClip, true, {{3, 4, 5, 6}, 6, 3}},
        {"shift+next shrinks at the start", {3, 4, 5}, 5, kNextClip, true, {{4, 5}, 4, 5}},
        {"next moves past the selection", {3, 4, 5}, 5, kNextClip, false, {{6}, 6, 6}},
        {"previous stops at the first clip", {0}, 0, kPreviousClip, false, {{0}, 0, 0}},
        {"next row steps by the row", {2}, 2, kNextRow, false, {{6}, 6, 6}},
        {"last clip", {2}, 2, kLast, false, {{9}, 9, 9}},
        {"shift+first", {}, 4, kFirst, true, {{0, 1, 2, 3, 4}, 0, 4}},
        {"shift+last", {}, 7, kLast, true, {{7, 8, 9}, 9, 7}},
        {"select all without shift", {5}, 5, kAll, false, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 5}},
        {"select all with shift", {5}, 5, kAll, true, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 5}},
        {"shift+previous past the start clamps", {0, 1}, 1, kPreviousRow, true, {{0, 1}, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = TenClips(c.selected);
        SelectionMap map(*list, c.anchor, true);
        Outcome got;
        // The 4 is the row length: kNextRow takes clip 2 to 2 + 4 = 6, and kPreviousRow from clip
        // 0 would reach -4 and is held at 0.
        map.SelectViaKeyboard(1, 4, c.kind, c.extend, got.list, got.current, got.anchor);
        EXPECT_EQ(got.list, c.want.list);
        EXPECT_EQ(got.current, c.want.current);
        EXPECT_EQ(got.anchor, c.want.anchor);
    }
}

TEST(SelectionMap, EmptyListSelectsNothing) {
    RefPtr<ClipList> list = new ClipList;
    SelectionMap map(*list, 0, true);
    Outcome move, all;
    map.SelectViaKeyboard(1, 1, select_key::kNextClip, false, move.list, move.current, move.anchor);
    // A step in an empty list reports the single index -1, while select all reports an empty list,
    // so a caller has to cope with both forms.
    EXPECT_EQ(move.list, Indexes{-1});
    EXPECT_EQ(move.current, -1);
    EXPECT_EQ(move.anchor, -1);
    map.SelectViaKeyboard(1, 1, select_key::kAll, false, all.list, all.current, all.anchor);
    EXPECT_TRUE(all.list.empty());
    EXPECT_EQ(all.current, -1);
}

TEST(SelectionMap, ClicksSelectExtendAndToggle) {
    // Extend selects from the anchor to the click, 2 to 4 in the third case, and toggle added to
    // it keeps clip 8 as well. Toggling off the only selected clip leaves no current clip (-1),
    // yet the anchor is the clicked clip. With preview, a press on clip 3 keeps 2, 3 and 7.
    struct Case {
        const char* name;
        Indexes selected;
        int32_t anchor, clicked, flags;
        bool preview;
        Outcome want;
    };
    const Case cases[] = {
        {"plain click", {1, 2}, 1, 6, 0, false, {{6}, 6, 6}},
        {"shift-click from the initial anchor", {}, 0, 3, selection_flags::kExtend, false, {{0, 1, 2, 3}, 3, 0}},
        {"shift+ctrl adds the range", {8}, 2, 4, selection_flags::kExtend | selection_flags::kToggle, false,
         {{2, 3, 4, 8}, 4, 2}},
        {"ctrl-click adds", {1}, 1, 5, selection_flags::kToggle, false, {{1, 5}, 5, 5}},
        {"ctrl-click on the only selected clip", {4}, 4, 4, selection_flags::kToggle, false, {{}, -1, 4}},
        {"press on a selected clip previews all", {2, 3, 7}, 2, 3, 0, true, {{2, 3, 7}, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = TenClips(c.selected);
        SelectionMap map(*list, c.anchor, true);
        Outcome got;
        map.SelectViaMouseClick(c.preview, c.clicked, c.flags, got.list, got.current, got.anchor);
        EXPECT_EQ(got.list, c.want.list);
        EXPECT_EQ(got.current, c.want.current);
        EXPECT_EQ(got.anchor, c.want.anchor);
    }
}

TEST(SelectionMap, CtrlClickLeavesAPartnerOnALockedTrackAlone) {
    RefPtr<ClipList> list = new ClipList;
    RefPtr<Clip> video = MakeClip(2, 0, 10, 0), sound = MakeClip(2, 0, 10, 2), other = MakeClip(2, 10, 10, 0);
    for (auto* clip : {video.Get(), other.Get(), sound.Get()}) list->InsertSorted(clip);
    list->UpdateTimes();
    video->SetPartner(sound.Get());
    sound->SetPartner(video.Get());
    for (auto& clip : list->Clips()) clip->SetSelected(true);
    list->SetTrackLocked(0, true);

    // In list order the main track comes first: video is 0, other is 1 and sound, the partner, is
    // 2.
    const int32_t video_index = 0;
    SelectionMap map(*list, video_index, false);
    Outcome got;
    map.SelectViaMouseClick(false, video_index, selection_flags::kToggle, got.list, got.current, got.anchor);
    EXPECT_EQ(got.list, (Indexes{1, 2}));
    EXPECT_EQ(got.current, -1);
}

TEST(SelectionMap, RectanglesReplaceExtendAndToggle) {
    struct Case {
        const char* name;
        Indexes selected, hits;
        int32_t flags;
        Outcome want;
    };
    const Case cases[] = {
        {"band replaces", {0}, {5, 3}, 0, {{3, 5}, 5, 5}},
        {"shift band adds, no current, anchor kept", {0}, {5, 3}, selection_flags::kExtend, {{0, 3, 5}, -1, 7}},
        {"ctrl band over the selection empties it", {2, 3}, {2, 3}, selection_flags::kToggle, {{}, 2, 2}},
        {"empty band", {1}, {}, 0, {{}, -1, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = TenClips(c.selected);
        // No case hits clip 7, so a 7 in the result means the map's initial anchor came through.
        // The hits arrive as 5, 3 and the result is ascending.
        SelectionMap map(*list, 7, false);
        Outcome got;
        map.SelectViaIndexList(c.hits, c.flags, got.list, got.current, got.anchor);
        EXPECT_EQ(got.list, c.want.list);
        EXPECT_EQ(got.current, c.want.current);
        EXPECT_EQ(got.anchor, c.want.anchor);
    }
}

TEST(SelectionMap, ScreenOrderMergesTracksByStart) {
    RefPtr<ClipList> list = new ClipList;
    // List order: the main track's two clips, then the music clip that starts between them.
    for (auto clip : {MakeClip(2, 0, 10, 0), MakeClip(2, 10, 10, 0), MakeClip(3, 5, 10, 6)})
        list->InsertSorted(clip.Get());
    list->UpdateTimes();
    // By start time the screen shows 0, 5, 10, which are list indexes 0, 2, 1. Screen place 1 is
    // therefore clip 2, clip 1 stands at place 2, and place 3 is past the end. The next-clip key
    // follows the screen, so from clip 0 it reaches clip 2.
    SelectionMap map(*list, 0, true);
    EXPECT_EQ(map.ScreenIndexToClipIndex(1), 2);
    EXPECT_EQ(map.ClipIndexToScreenIndex(1), 2);
    EXPECT_EQ(map.ScreenIndexToClipIndex(3), -1);
    Outcome got;
    map.SelectViaKeyboard(1, 1, select_key::kNextClip, false, got.list, got.current, got.anchor);
    EXPECT_EQ(got.list, Indexes{2});
}

}  // namespace fw::test
