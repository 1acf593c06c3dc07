/*
 * Exercises the credits control as a scrolling grid and as a single line, each laid out by its own
 * skin. Cells are numbered row by row across two columns, so cell n is in row n / 2, and the tests
 * use that numbering to check geometry, text and the current cell. Edits go through the control's
 * own edit field and reach the cells only when committed, either by a direct call or by a message
 * that moves or clicks elsewhere.
 */
#include <gtest/gtest.h>

#include "app/shell/credits_ctrl.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/ui_test.h"
#include "resources/skin_ids.h"

namespace fw {
namespace {

constexpr uint32_t kControlKey = 0x5A0000;

class CreditsCtrlTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test body be skipped, so no test runs with modules or a
    // parent window missing.
    void SetUp() override {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 300}, nullptr, 0));
    }
    // The skin is a local that ends with this call while the control lives on in the test, so the
    // control must not hold on to it after Create.
    bool Make(CreditsCtrl& control, uint32_t skin_id, bool scrolling) {
        Skin skin;
        return skin.Load(skin_id) && control.Create(skin, kControlKey, &_parent, 100, scrolling);
    }

    ResourceModules _modules;
    CWnd _parent;
};

// The used extent reaches one past the left cell of the row after the last one counted. Four empty
// rows in view are cells 0 to 7, the next row starts at 8, so it is 9; with cell 20 filled, row 11
// starts at 22 and it is 23.
TEST_F(CreditsCtrlTest, LaysOutItsRowsFromTheSkinAndCountsTheCellsInUse) {
    CreditsCtrl grid;
    ASSERT_TRUE(Make(grid, ids::kSkinCreditLines, true));
    EXPECT_EQ(grid.VisibleRows(), 4);
    EXPECT_EQ(grid.RowPitch(), 26);
    EXPECT_EQ(grid.UsedExtent(), 9) << "all empty: the rows in view and one more";
    EXPECT_EQ(grid.CellRect(21).top, 8 + 10 * 26) << "row 10, right column";
    grid.BeginEdit(20);
    grid.Edit().SetWindowText("Camera");
    grid.CommitEdit();
    grid.EndEdit();
    EXPECT_EQ(grid.Cells()[20], "Camera");
    EXPECT_TRUE(grid.IsModified());
    EXPECT_EQ(grid.UsedExtent(), 23);
    grid.Clear();
    EXPECT_FALSE(grid.IsModified());
    EXPECT_EQ(grid.Cells()[20], "");

    CreditsCtrl line;
    ASSERT_TRUE(Make(line, ids::kSkinCreditLine, false));
    EXPECT_EQ(line.VisibleRows(), 1);
    EXPECT_EQ(line.RowPitch(), 22) << "one row: the pitch is the cell's height";
    EXPECT_EQ(line.UsedExtent(), 3);
}

TEST_F(CreditsCtrlTest, MovesBetweenCellsCommittingAndACancelLeavesTheTextAlone) {
    CreditsCtrl grid;
    ASSERT_TRUE(Make(grid, ids::kSkinCreditLines, true));
    grid.BeginEdit(0);
    grid.Edit().SetWindowText("Director");
    grid.SendMessage(WM_COMMAND, CreditsCtrl::kNextCell);
    EXPECT_EQ(grid.Cells()[0], "Director");
    EXPECT_EQ(grid.CurrentCell(), 1);
    grid.Edit().SetWindowText("Ann");
    grid.SendMessage(WM_COMMAND, CreditsCtrl::kCancelEdit);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(grid.Cells()[1], "");
    // A click between the cells ends the edit and starts none.
    grid.BeginEdit(2);
    grid.Edit().SetWindowText("Light");
    // x = 198 falls in the gap between the columns. The text is still committed, unlike with a
    // cancel.
    grid.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(198, 40));
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(grid.Cells()[2], "Light");
    // Same height, but in the right column: rows start at 8 with a pitch of 26, so y = 40 is in
    // row 1, and its right cell is 1 * 2 + 1 = 3.
    grid.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(210, 40));
    EXPECT_EQ(grid.CurrentCell(), 3);
}

}  // namespace
}  // namespace fw
