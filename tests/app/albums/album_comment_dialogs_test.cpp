#include "app/albums/album_comment_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/view_state.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/controls.h"
#include "platform/ui/docview.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "resources/control_ids.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw {
namespace {

class AlbumCommentDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
    }
    test::TestHome _home;
    ResourceModules _modules;
};

TEST_F(AlbumCommentDialogsTest, TheFindDialogShowsAndReturnsItsMode) {
    struct Case {
        int given;
        bool tick;
        int result;
    } cases[] = {{3, false, 3}, {0, true, 2}, {1, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        AlbumCommentFindDlg dialog(nullptr);
        dialog.SetMode(c.given);
        bool second_radio = false, ticked = false;
        test::Script({[&] {
            second_radio = dialog.IsDlgButtonChecked(ids::kControlCommentFindAnyWord) != 0;
            ticked = dialog.IsDlgButtonChecked(AlbumCommentFindDlg::kNegateControl) != 0;
            if (c.tick)
                dialog.CheckDlgButton(AlbumCommentFindDlg::kNegateControl, BST_CHECKED);
            dialog.SetDlgItemText(AlbumCommentFindDlg::kTextControl, "dog cat");
            dialog.OnOK();
        }});
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(second_radio, AlbumCommentFindDlg::AnyWord(c.given));
        EXPECT_EQ(ticked, AlbumCommentFindDlg::Negate(c.given));
        EXPECT_EQ(dialog.GetMode(), c.result);
        EXPECT_EQ(dialog.GetSearchText(), "dog cat");
    }
}

// Records the scene edits that the album commands ask for.
class EditRecorder : public ViewState {
public:
    bool EditScenes(SceneEdit edit, const SceneEditArguments& arguments) override {
        edits.push_back(edit);
        last = arguments;
        return true;
    }
    std::vector<SceneEdit> edits;
    SceneEditArguments last;
};

TEST_F(AlbumCommentDialogsTest, TheFindCommandSearchesWithTheModeKeptForTheRun) {
    EditRecorder view;
    SetViewState(&view);
    auto run = [](bool ok, int tick) {
        test::Script({[=] {
            auto* dialog = static_cast<CDialog*>(CWnd::GetActiveWindow());
            ASSERT_TRUE(dialog);
            if (tick >= 0) dialog->CheckDlgButton(AlbumCommentFindDlg::kNegateControl, tick ? BST_CHECKED : BST_UNCHECKED);
            dialog->SetDlgItemText(AlbumCommentFindDlg::kTextControl, "dog cat");
            input::Key(ok ? VK_RETURN : VK_ESCAPE);
        }});
        return AlbumCommentFindDlg::RunSearch(nullptr);
    };
    EXPECT_TRUE(run(true, 1));
    ASSERT_EQ(view.edits.size(), 1u);
    EXPECT_EQ(view.last.text, "dog cat");
    EXPECT_EQ(view.last.option1, 1);
    EXPECT_EQ(view.last.option2, 1);
    EXPECT_EQ(AlbumCommentFindDlg::GetRememberedMode(), 3);
    // Cancel searches nothing and keeps the mode.
    EXPECT_FALSE(run(false, 0));
    EXPECT_EQ(view.edits.size(), 1u);
    EXPECT_EQ(AlbumCommentFindDlg::GetRememberedMode(), 3);
    SetViewState(nullptr);
}

TEST_F(AlbumCommentDialogsTest, OkInstallsTheKeysAndWritesTheirFile) {
    const ACCEL program[] = {{FVIRTKEY | FCONTROL, 'S', 100}};
    CFrameWnd frame;
    frame.SetAccelerators(CreateAcceleratorTable(program, 1));
    const std::string path = (_home.Root() / "keys.dat").string();
    AlbumCommentAccelDlg dialog(nullptr, &frame, path);
    std::string first_row;
    int rows = 0;
    test::Script({[&] {
        auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(AlbumCommentAccelDlg::kRows));
        rows = list->GetItemCount();
        first_row = list->GetItemText(0, 0);
        list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        static_cast<CHotKeyCtrl*>(dialog.GetDlgItem(AlbumCommentAccelDlg::kHotKey))->SetHotKey('Q', HOTKEYF_SHIFT);
        dialog.SetDlgItemText(AlbumCommentAccelDlg::kTextEdit, "sunset");
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(AlbumCommentAccelDlg::kAssignButton, BN_CLICKED), 0);
        dialog.OnOK();
    }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(first_row, GetKeyName(VK_F3));

    std::vector<ACCEL> installed(size_t(CopyAcceleratorTable(frame.m_hAccelTable, nullptr, 0)));
    CopyAcceleratorTable(frame.m_hAccelTable, installed.data(), static_cast<int>(installed.size()));
    ASSERT_EQ(installed.size(), 26u);
    EXPECT_EQ(installed[0].cmd, 100);
    const auto shift_q = std::find_if(installed.begin(), installed.end(), [](const ACCEL& a) { return a.cmd == 33118; });
    ASSERT_NE(shift_q, installed.end());
    EXPECT_EQ(shift_q->key, 'Q');
    EXPECT_EQ(shift_q->flags, FVIRTKEY | FNOINVERT | FSHIFT);

    CommentAccelerators read;
    read.Load({}, path);
    std::string text;
    ASSERT_TRUE(read.GetCommentText(33118, text));
    EXPECT_EQ(text, "sunset");
    EXPECT_TRUE(AlbumCommentAccelDlg::GetCommentText(33118, text));
}

}  // namespace
}  // namespace fw
