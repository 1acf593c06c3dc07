#include <gtest/gtest.h>

#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/small_dialogs.h"
#include "platform/ui/input.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

class SmallDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
    }
    ResourceModules _modules;
};

TEST_F(SmallDialogsTest, AWarningGrowsWithItsTextAndAnEmptyDetailAddsNoBlankLines) {
    struct Case {
        UINT detail;
        bool has_blank_lines;
    } cases[] = {{0, false}, {54673, true}};
    int heights[2] = {};
    for (int i = 0; i < 2; ++i) {
        WarningDlg dialog(54673, cases[i].detail, nullptr);
        test::Script({[&] {
            RECT r;
            dialog.GetWindowRect(&r);
            heights[i] = r.bottom - r.top;
            input::Key(VK_SPACE);  // the check box has the focus first
            dialog.CheckDlgButton(2010, BST_CHECKED);
            dialog.OnOK();
        }});
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.Text().find("\r\n\r\n") != std::string::npos, cases[i].has_blank_lines);
        EXPECT_EQ(dialog.Text().find("PRODUCT_TOKEN"), std::string::npos);
        EXPECT_EQ(dialog.DoNotShowAgain(), 1);
    }
    EXPECT_GT(heights[1], heights[0]) << "the longer text makes the taller dialog";
}

TEST_F(SmallDialogsTest, SceneLengthIsReadFromItsEdit) {
    SceneDlg dialog(nullptr);
    std::string shown;
    test::Script({[&] {
        shown = dialog.GetDlgItemText(SceneDlg::kSecondsControl);
        dialog.SetDlgItemText(SceneDlg::kSecondsControl, "30");
        dialog.OnOK();
    }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, "5");
    EXPECT_EQ(dialog._seconds, 30);
}

TEST_F(SmallDialogsTest, TheUpdateChoiceIsReadOnCancelTooAndLocksDisableTheirControls) {
    SoftwareUpdateDlg update(nullptr);
    test::Script({[&] {
        update.CheckRadioButton(2658, 2660, 2660);
        input::Key(VK_ESCAPE);
    }});
    EXPECT_EQ(update.DoModal(), IDCANCEL);
    EXPECT_EQ(update.GetChoice(), 2);

    MakeDiscAdvancedDlg advanced(nullptr);
    advanced.LockBitrateMode(true);
    advanced.SetDraftMode(1);
    bool bitrate_enabled = true, draft_checked = false;
    test::Script({[&] {
        bitrate_enabled = advanced.GetDlgItem(2662)->IsWindowEnabled() != 0;
        draft_checked = advanced.IsDlgButtonChecked(2683) != 0;
        advanced.CheckDlgButton(2684, BST_CHECKED);
        advanced.OnOK();
    }});
    EXPECT_EQ(advanced.DoModal(), IDOK);
    EXPECT_FALSE(bitrate_enabled);
    EXPECT_TRUE(draft_checked);
    EXPECT_EQ(advanced.GetProgressive(), 1);
}

TEST_F(SmallDialogsTest, OkAndCancelAreSkinnedButtonsThatStillAnswer) {
    SceneDlg dialog(nullptr);
    bool skinned = false;
    CRect ok, cancel;
    test::Script({[&] {
                      skinned = dialog.Buttons().Ok().m_hWnd && dialog.Buttons().Cancel().m_hWnd &&
                                dialog.Buttons().Ok().Kind() == 1 &&
                                dialog.Buttons().Ok().GetStateImage(DibButton::kNormal).IsValid() &&
                                dialog.Buttons().Cancel().GetStateImage(DibButton::kNormal).IsValid();
                      dialog.Buttons().Ok().GetWindowRect(&ok);
                      dialog.Buttons().Cancel().GetWindowRect(&cancel);
                      ui::SaveWindowPicture(dialog.m_hWnd, ::testing::TempDir() + "scene_dialog.png");
                  },
                  [&] { input::Click(dialog.Buttons().Cancel().m_hWnd, POINT{10, 10}); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "a click on the skinned Cancel closes the dialog";
    EXPECT_TRUE(skinned);
    EXPECT_FALSE(ok.IntersectRect(ok, cancel)) << "the two buttons do not overlap";
}

}  // namespace
}  // namespace fw
