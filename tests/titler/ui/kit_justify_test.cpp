/*
 * Checks where the vertical justification popup goes beside a docked tool bar, which button it
 * marks, and that a choice reaches the text field as one undoable step. The fixture swaps the
 * resource chain for a single picture library, opens a title and builds the dialog template in
 * memory. TearDown puts the chain back.
 */
#include <gtest/gtest.h>

#include "platform/text/resource_library.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_test.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"
#include "titler/ui/editor_documents.h"
#include "titler/ui/kit/vertical_justify_popup.h"

namespace fw::titler {
namespace {

TEST(VerticalJustify, ThePopupGoesBesideTheDockedToolBar) {
    const RECT bar{100, 50, 140, 450};
    const SIZE popup{120, 30};
    struct Case {
        VerticalJustifyPopup::Dock dock;
        POINT at;
    };
    // The popup touches the bar's inner side: x is 140 for a left dock and 100 - 120 = -20 for a
    // right one, and y is 50 - 30 = 20 for a bottom dock. Along the bar it starts 52 below the top
    // of a vertical bar and 54 from the left end of a horizontal one.
    for (const Case& c : {Case{VerticalJustifyPopup::kDockLeft, {140, 102}}, Case{VerticalJustifyPopup::kDockRight, {-20, 102}},
                          Case{VerticalJustifyPopup::kDockBottom, {154, 20}}, Case{VerticalJustifyPopup::kDockTop, {154, 450}}}) {
        const POINT at = VerticalJustifyPopup::Place(bar, c.dock, popup);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
    }
}

struct PopupOnATitle : test::TitleDocument {
    void SetUp() override {
        fw::test::StartTestUi();
        // Saved before it is replaced, since the chain is shared and TearDown must restore it for
        // later tests.
        _chain = resources::Chain();
        resources::SetChain({ResourceLibrary::Open(resources::LibraryPath("FaceResBmp"))});
        OpenTitle();
        ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Editor", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        // The template as the dialogs library holds it.
        shape.style = WS_POPUP | WS_BORDER;
        // Five buttons of 20 with a margin of 2 at both ends make 104 by 24.
        shape.cx = 104, shape.cy = 24;
        int x = 2;
        for (const char* name : {"TITLER_VJUSTIFY_OFF", "TITLER_VJUSTIFY_TOP", "TITLER_VJUSTIFY_CENTER",
                                 "TITLER_VJUSTIFY_BOTTOM", "TITLER_VJUSTIFY_FULL"}) {
            // x runs through 2, 22, 42, 62 and 82, so the division gives 0 to 4 and pairs each
            // caption with the choice at the same place in kChoices. A change to the margin or the
            // button width must be made here as well.
            const int id = int(VerticalJustifyPopup::kChoices[size_t((x - 2) / 20)].id);
            shape.items.push_back({WC_BUTTON, name, id, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, x, 2, 20, 20});
            x += 20;
        }
    }
    void TearDown() override {
        parent.DestroyWindow();
        CloseTitle();
        resources::SetChain(_chain);
    }
    CWnd parent;
    fw::DialogTemplate shape;
    std::vector<std::shared_ptr<const ResourceLibrary>> _chain;
};

TEST_F(PopupOnATitle, MarksTheCurrentPlacementAndAppliesAnotherInOneStep) {
    FIELD* field = AddText("Rows", true);
    VerticalJustifyPopup popup(&parent, RECT{0, 0, 40, 300}, VerticalJustifyPopup::kDockLeft);
    ASSERT_TRUE(popup.CreateIndirect(shape, &parent));
    // Every button found its picture by its caption; "off" is the field's placement now.
    for (size_t i = 0; i < 5; ++i) EXPECT_NE(popup.Button(i).NormalBitmap(), nullptr) << i;
    EXPECT_EQ(popup.Button(0).GetValue(), 1);
    EXPECT_EQ(popup.Button(1).GetValue(), 0);
    popup.SendMessage(WM_COMMAND, MAKEWPARAM(1546, BN_CLICKED), 0);
    EXPECT_EQ(int(field->vertical), 7);
    EXPECT_EQ(CurrentVerticalJustify(), 7);
    // The same placement again runs no command.
    EXPECT_EQ(SetVerticalJustify(7), 7);
    // One undo must reach the starting value 1. Had the repeated 7 been logged as a step, this
    // undo would leave the field at 7.
    k_execute("undo");
    EXPECT_EQ(int(field->vertical), 1);
    popup.DestroyWindow();
}

TEST_F(PopupOnATitle, WithoutATextFieldTheCodeIsOff) {
    // No field is added in this test, so the code for "off", 1, stands in for the missing value,
    // and setting it returns the same code.
    EXPECT_EQ(CurrentVerticalJustify(), 1);
    EXPECT_EQ(SetVerticalJustify(1), 1);
}

}  // namespace
}  // namespace fw::titler
