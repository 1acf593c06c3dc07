/*
 * Checks the dialog for deleting captured files from three sides: its sort order as a pure
 * function, its column clicks without a window, and its closing as a real modal dialog fed with
 * scripted input. The removal of companion files is tested on files in the fixture's home
 * directory, with no dialog at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../model/model_fixture.h"
#include "app/shell/delete_captured_files_dlg.h"
#include "app/uikit/resource_modules.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"

namespace fw::test {
namespace {

// SortOrder moves no data; it returns the input's indexes in display order. By ascending size, 5,
// 1, 3 gives 1, 2, 0: the file of size 1 has index 1, then size 3 at index 2, then size 5 at index
// 0.
TEST(DeleteCapturedFiles, SortsByEachColumnWithTheListsExchangeSort) {
    const std::vector<std::string> paths = {"/b/Zed.avi", "/a/alpha.avi", "/c/Alpha.avi"};
    const std::vector<uint32_t> sizes = {5, 1, 3};
    const std::vector<int64_t> times = {30, 10, 20};
    struct Case {
        int column;
        bool ascending;
        std::vector<int32_t> order;
    };
    // The folders differ on purpose: sorted by full path, /b/Zed.avi would come between the two
    // alphas, so the first case shows that only the title counts. The last case uses a column that
    // does not exist and expects the input order back.
    const Case cases[] = {
        {DeleteCapturedFilesDlg::kByName, true, {1, 2, 0}},   // equal titles side by side, case ignored
        {DeleteCapturedFilesDlg::kBySize, true, {1, 2, 0}},
        {DeleteCapturedFilesDlg::kBySize, false, {0, 2, 1}},
        {DeleteCapturedFilesDlg::kByDate, true, {1, 2, 0}},
        {DeleteCapturedFilesDlg::kByDate, false, {0, 2, 1}},
        {7, true, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << (c.ascending ? " up" : " down"));
        EXPECT_EQ(DeleteCapturedFilesDlg::SortOrder(paths, sizes, times, c.column, c.ascending), c.order);
    }
    EXPECT_TRUE(DeleteCapturedFilesDlg::SortOrder({}, {}, {}, 0, true).empty());
}

class DeleteCapturedFilesTest : public ModelTest {};

// The first click on a new column only switches to it and leaves the direction ascending; the
// second turns it. The click on the date column then switches again and keeps descending.
TEST_F(DeleteCapturedFilesTest, ClickingAColumnTwiceTurnsItAndAnotherColumnKeepsTheDirection) {
    DeleteCapturedFilesDlg dialog;
    EXPECT_EQ(dialog.GetSortColumn(), DeleteCapturedFilesDlg::kByName);
    EXPECT_TRUE(dialog.IsAscending());
    dialog.OnColumnClick(DeleteCapturedFilesDlg::kBySize);
    dialog.OnColumnClick(DeleteCapturedFilesDlg::kBySize);
    EXPECT_EQ(dialog.GetSortColumn(), DeleteCapturedFilesDlg::kBySize);
    EXPECT_FALSE(dialog.IsAscending());
    dialog.OnColumnClick(DeleteCapturedFilesDlg::kByDate);
    EXPECT_EQ(dialog.GetSortColumn(), DeleteCapturedFilesDlg::kByDate);
    EXPECT_FALSE(dialog.IsAscending());
    dialog.OnDelete();  // no rows: nothing happens
}

TEST_F(DeleteCapturedFilesTest, ClosesWithItsOkButtonAndWithEscape) {
    StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    {
        DeleteCapturedFilesDlg dialog;
        // The script must be set before DoModal, which does not return until the dialog closes.
        // Its lambda reads the window handle only when it runs, since there is no window yet at
        // this point.
        Script({[&] {
            const HWND ok = ::GetDlgItem(dialog.m_hWnd, IDOK);
            ASSERT_TRUE(ok);
            RECT r{};
            ::GetClientRect(ok, &r);
            // A client rectangle starts at 0, 0, so half its right and bottom is the button's
            // centre.
            input::Click(ok, POINT{r.right / 2, r.bottom / 2});
        }});
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    DeleteCapturedFilesDlg dialog;
    Script({[] { input::Key(VK_ESCAPE); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// The video itself is never created: the companions are worked out from its path alone. Both kinds
// lose cap.scn and cap.wav, and the MPEG one also cap.mpg.scn, where the extension is added to the
// full name.
TEST_F(DeleteCapturedFilesTest, TheCompanionsOfACaptureGoWithIt) {
    for (const std::string video : {"cap.avi", "cap.mpg"}) {
        SCOPED_TRACE(video);
        const std::string base = HomePath("cap");
        std::vector<std::string> companions = {base + ".scn", base + ".wav"};
        if (video == "cap.mpg") companions.push_back(HomePath(video) + ".scn");
        // Shares the base name with the capture, so it would vanish if everything called cap were
        // deleted.
        const std::string keep = HomePath("cap.txt");
        // The stream is a temporary and closes at the end of the statement, so no file is still
        // open when the deletion runs.
        for (const auto& file : companions) std::ofstream(file) << "x";
        std::ofstream(keep) << "x";
        DeleteCapturedFilesDlg::DeleteCompanions(HomePath(video));
        for (const auto& file : companions) EXPECT_FALSE(std::filesystem::exists(file)) << file;
        EXPECT_TRUE(std::filesystem::exists(keep));
        DeleteCapturedFilesDlg::DeleteCompanions(HomePath(video));  // missing ones are ignored
    }
}

}  // namespace
}  // namespace fw::test
