/*
 * Places a real transition between two stills with the same insert command the program has, then
 * opens a TransitionTool on it. The tests check the shortest length the tool accepts and which of
 * its controls each kind of transition gets.
 */
#include <gtest/gtest.h>

#include "app/model/commands/placement_commands.h"
#include "app/model/transitions/qfx_transition.h"
#include "app/model/transitions/wipe.h"
#include "app/model/undoer.h"
#include "app/tools/transition_tool.h"
#include "tools_fixture.h"

namespace fw::test {
namespace {

class TransitionToolTest : public ToolsTest {
protected:
    // Two stills and the transition between them, selected, with the tool open on it.
    Clip* Open(Transition* transition) {
        AddStill(0, 100, false);
        AddStill(100, 100, false);
        // The command inserts a list of clips, not a single one, so the transition gets its own
        // list with its times fixed. The target, frame 100, is where the two stills meet.
        RefPtr<ClipList> dropped = new ClipList;
        RefPtr<Clip> clip = new Clip(transition, 0, track::kVideo1);
        clip->SetDuration(20, false);
        dropped->AddTail(clip.Get());
        dropped->FixTimes();
        InsertClipsCommand insert(*dropped, 100, track::kVideo1, true);
        EXPECT_TRUE(insert.IsEnabled());
        insert.Execute(true);
        Clip* placed = List().FindFirstClip(track::kVideo1, asset_type::kTransition, selection::kAny);
        EXPECT_NE(placed, nullptr);
        // An ASSERT cannot be used in a function that returns a value, so a failure is passed on
        // as null and the callers assert on it.
        if (!placed) return nullptr;
        placed->SetSelected(true);
        GetMovie().SeekPlayee(placed->GetStart(false) + 5);
        EXPECT_TRUE(_tool.Create(&_parent, 0, 0));
        _tool.UpdateDisplay();
        return placed;
    }

    TransitionTool _tool;
};

}  // namespace

TEST_F(TransitionToolTest, ALengthUnderTwoFramesBecomesTwo) {
    Clip* transition = Open(new Transition(Transition::kDissolve, 0));
    ASSERT_NE(transition, nullptr);
    ASSERT_NE(_tool.GetClip(), nullptr);
    const size_t steps = GetUndoer().GetUndoCount();
    _tool.SetDuration(1);
    Clip* now = List().FindFirstClip(track::kVideo1, asset_type::kTransition, selection::kAny);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetDuration(false), 2);
    EXPECT_GT(GetUndoer().GetUndoCount(), steps);
}

TEST_F(TransitionToolTest, OnlyWipesAndEngineTransitionsOfferTheirDirection) {
    struct Case {
        Transition* transition;
        bool reversible;
        bool editable;
    };
    for (const Case c : {Case{new Transition(Transition::kDissolve, 0), false, false},
                         Case{new CircleWipe(6343), true, false}}) {
        SCOPED_TRACE(c.transition->GetTypeName());
        // Open adds two new stills every time, so the list has to be empty before the next case.
        List().RemoveAll();
        ASSERT_NE(Open(c.transition), nullptr);
        EXPECT_EQ(_tool.ReverseBox().IsWindowEnabled() != 0, c.reversible);
        EXPECT_EQ(_tool.EditButton().IsWindowVisible() != 0, c.editable);
        // The next call of Open creates the same _tool again, so its window has to go first.
        _tool.DestroyWindow();
    }
}

}  // namespace fw::test
