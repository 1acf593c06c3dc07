/*
 * Drives the find and replace box through its controls and button commands, over one open title
 * with an undo log. The open box is reached through a shared pointer, and its place, texts and
 * options outlive it in a kept state. Each test therefore starts with that state cleared and ends
 * with a box that is still open being destroyed before the title is closed.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/ui_test.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"
#include "titler/ui/editor_documents.h"
#include "titler/ui/panels/find_replace_box.h"

namespace fw::titler {
namespace {

// Sends the notification a pressed button would send its dialog. The call returns only when the
// dialog has handled it, so results can be checked at once. The dialog must hold a control with
// this id, since the looked-up window is used unchecked.
void Click(CWnd& dialog, int id) {
    ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                  reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->m_hWnd));
}

struct FindBox : test::TitleDocument {
    void SetUp() override {
        fw::test::StartTestUi();
        OpenTitle();
        FindReplaceBox::KeptState() = {};
    }
    void TearDown() override {
        // A test may have closed its box already, in which case there is none to destroy.
        if (FindReplaceBox* box = FindReplaceBox::Current())
            box->DestroyWindow();
        CloseTitle();
    }
};

TEST_F(FindBox, AnEmptyFindTextDoesNothing) {
    FindReplaceBox* box = FindReplaceBox::Open(true, nullptr);
    ASSERT_TRUE(box);
    EXPECT_EQ(0, box->FindNext());
    EXPECT_EQ(box, FindReplaceBox::Current()) << "no message box, the box stays";
    EXPECT_FALSE(box->GetDlgItem(FIND_HELP)->IsWindowVisible());
}

TEST_F(FindBox, ReopeningShowsTheOldPlaceTextsAndOptions) {
    FindReplaceBox* box = FindReplaceBox::Open(false, nullptr);
    ASSERT_TRUE(box);
    RECT first{};
    box->GetWindowRect(&first);
    EXPECT_NE(0, FindReplaceBox::KeptState().y) << "placed near the top of the frame";
    // Moves the box 30 to the right and 20 down at the same size, so a box reopened at its first
    // place would miss the later checks by more than their tolerance of 4.
    box->MoveWindow(first.left + 30, first.top + 20, first.right - first.left, first.bottom - first.top);
    box->SetDlgItemText(FIND_TEXT_ID, "old");
    box->SetDlgItemText(REPLACE_TEXT_ID, "new");
    box->CheckDlgButton(FIND_MATCH_CASE, BST_CHECKED);
    // A request stores the texts and options (here one that finds no command to run).
    Click(*box, FIND_REPLACE_ALL);
    Click(*box, IDCANCEL);
    EXPECT_EQ(nullptr, FindReplaceBox::Current()) << "closing forgets the box";

    // The first box is gone, so what the second one shows has to come from the kept state.
    box = FindReplaceBox::Open(false, nullptr);
    ASSERT_TRUE(box);
    RECT again{};
    box->GetWindowRect(&again);
    // The toolkit may count the place from inside the window's frame.
    EXPECT_NEAR(first.left + 30, again.left, 4);
    EXPECT_NEAR(first.top + 20, again.top, 4);
    EXPECT_EQ("old", box->GetDlgItemText(FIND_TEXT_ID));
    EXPECT_EQ("new", box->GetDlgItemText(REPLACE_TEXT_ID));
    EXPECT_EQ(BST_CHECKED, box->IsDlgButtonChecked(FIND_MATCH_CASE));
}

TEST_F(FindBox, ReplaceAllChangesTheTitlesTextInOneUndoStep) {
    // The field is not made the current node, so the replacement has to reach text that no command
    // is pointed at.
    FIELD* field = AddText("cat nap", false);
    FindReplaceBox* box = FindReplaceBox::Open(false, nullptr);
    ASSERT_TRUE(box);
    box->SetDlgItemText(FIND_TEXT_ID, "cat");
    box->SetDlgItemText(REPLACE_TEXT_ID, "dog");
    Click(*box, FIND_REPLACE_ALL);
    EXPECT_EQ("dog nap", field->GetPlainText());
    ASSERT_TRUE(undoer.CanUndo());
    k_execute("undo");
    EXPECT_EQ("cat nap", field->GetPlainText());
}

TEST_F(FindBox, OpeningDeselectsTheTitle) {
    // A field without text is enough, since only its selection flag is looked at.
    auto* field = new FIELD;
    document.GetRoot()->Attach(field, kAttachLastChild);
    field->SetSelected(true);
    ASSERT_TRUE(FindReplaceBox::Open(true, nullptr));
    EXPECT_FALSE(field->IsSelected());
}

}  // namespace
}  // namespace fw::titler
