/*
 * Opens the find and replace boxes, presses their buttons through messages and checks each report
 * that follows. The boxes are modeless: Create returns at once, and every press calls back into a
 * subclass that stores a copy of the request. The tests then compare the flags and texts of the
 * stored requests in the order of the presses.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/find_dialog.h"
#include "platform/ui/snapshot.h"
#include "ui_test.h"

namespace {

// Stores a copy each time, because the dialog keeps a single m_fr and later presses change it.
struct Recording : CFindReplaceDialog {
    std::vector<FINDREPLACE> requests;
    void OnFindReplace() override { requests.push_back(m_fr); }
};

// Sends the command a real button would send. SendMessage returns after the handler has run, so
// the request is already recorded. The id must belong to an existing control, as its window is
// read here.
void Click(CWnd& dialog, int id) {
    ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                  reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->m_hWnd));
}

TEST(FindDialog, TheReplaceBoxShowsItsTextsAndOptionsAndReportsEachButton) {
    fw::test::StartTestUi();
    auto* box = new Recording;
    ASSERT_TRUE(box->Create(FALSE, "cat", "dog", FR_DOWN | FR_MATCHCASE, nullptr));
    EXPECT_EQ("cat", box->GetDlgItemText(FIND_TEXT_ID));
    EXPECT_EQ("dog", box->GetDlgItemText(REPLACE_TEXT_ID));
    EXPECT_EQ(BST_CHECKED, box->IsDlgButtonChecked(FIND_MATCH_CASE));
    EXPECT_EQ(BST_UNCHECKED, box->IsDlgButtonChecked(FIND_WHOLE_WORD));
    EXPECT_FALSE(box->GetDlgItem(FIND_HELP)->IsWindowVisible()) << "help only with FR_SHOWHELP";
    fw::ui::SaveWindowPicture(box->m_hWnd, ::testing::TempDir() + "replace_box.png");

    box->SetDlgItemText(FIND_TEXT_ID, "mouse");
    box->CheckDlgButton(FIND_WHOLE_WORD, BST_CHECKED);
    Click(*box, IDOK);
    Click(*box, FIND_REPLACE);
    Click(*box, FIND_REPLACE_ALL);
    ASSERT_EQ(3u, box->requests.size());
    // The mask keeps only the action bits, since options such as FR_MATCHCASE share the same
    // field.
    EXPECT_EQ(DWORD(FR_FINDNEXT), box->requests[0].Flags & (FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL));
    EXPECT_EQ(DWORD(FR_REPLACE), box->requests[1].Flags & (FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL));
    EXPECT_EQ(DWORD(FR_REPLACEALL), box->requests[2].Flags & (FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL));
    EXPECT_EQ("mouse", box->requests[0].find_what);
    EXPECT_TRUE(box->requests[0].Flags & FR_WHOLEWORD);
    EXPECT_TRUE(box->requests[0].Flags & FR_MATCHCASE);
    EXPECT_EQ(box, CFindReplaceDialog::GetNotifier(reinterpret_cast<LPARAM>(&box->m_fr)));

    // Cancel is reported as well, with FR_DIALOGTERM. It destroys the window but not the object,
    // which the test still reads and then deletes.
    Click(*box, IDCANCEL);
    ASSERT_EQ(4u, box->requests.size());
    EXPECT_TRUE(box->requests[3].Flags & FR_DIALOGTERM);
    EXPECT_EQ(nullptr, box->m_hWnd);
    delete box;
}

TEST(FindDialog, TheFindBoxHasADirection) {
    fw::test::StartTestUi();
    Recording box;
    ASSERT_TRUE(box.Create(TRUE, "x", nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, box.GetDlgItem(REPLACE_TEXT_ID));
    // Without FR_DOWN in the flags the box starts with the upward direction.
    EXPECT_EQ(BST_CHECKED, box.IsDlgButtonChecked(FIND_UP));
    box.CheckRadioButton(FIND_UP, FIND_DOWN, FIND_DOWN);
    Click(box, IDOK);
    ASSERT_EQ(1u, box.requests.size());
    EXPECT_TRUE(box.requests[0].Flags & FR_DOWN);
    box.DestroyWindow();
}

}  // namespace
