#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/toolbar.h"
#include "ui_test.h"

namespace {

constexpr UINT kFirst = 41000, kSecond = 41001, kThird = 41002;

// The bar's owner: it answers the buttons' updates and counts the commands it gets.
class Owner : public CWnd {
public:
    Owner() {
        Commands().On(kFirst, [this] { commands.push_back(kFirst); }).Update([this](CCmdUI* ui) {
            ui->SetCheck(first_checked ? 1 : 0);
        });
        Commands().On(kSecond, [this] { commands.push_back(kSecond); }).Update([this](CCmdUI* ui) {
            ui->Enable(second_enabled);
        });
    }
    bool first_checked = false, second_enabled = true;
    std::vector<UINT> commands;
};

struct Bar : ::testing::Test {
    void SetUp() override {
        fw::test::StartTestUi();
        ASSERT_TRUE(owner.CreateEx(0, WC_DEFAULT, "owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 60}, nullptr, 0));
        ASSERT_TRUE(bar.Create(&owner, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS, 0xE800));
        pictures.CreateBitmap(48, 16, 1, 32, nullptr);
        ASSERT_TRUE(bar.SetBitmap(&pictures));
        const UINT ids[] = {kFirst, kSecond, ID_SEPARATOR, kThird};
        ASSERT_TRUE(bar.SetButtons(ids, 4));
    }
    void TearDown() override { owner.DestroyWindow(); }
    void Click(int index) {
        RECT r;
        bar.GetItemRect(index, &r);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        bar.SendMessage(WM_LBUTTONUP, 0, at);
    }
    Owner owner;
    CToolBar bar;
    CBitmap pictures;
};

TEST_F(Bar, TheOwnersUpdatesCheckAndDisableButtonsAndADisabledButtonSendsNothing) {
    owner.first_checked = true;
    owner.second_enabled = false;
    bar.OnUpdateCmdUI(&owner, FALSE);
    EXPECT_TRUE(bar.GetButtonStyle(0) & TBBS_CHECKED);
    EXPECT_TRUE(bar.GetButtonStyle(1) & TBBS_DISABLED);
    EXPECT_FALSE(bar.GetButtonStyle(3) & TBBS_DISABLED) << "no handler: stays enabled";
    Click(0);
    Click(1);
    EXPECT_EQ(std::vector<UINT>{kFirst}, owner.commands);
    bar.OnUpdateCmdUI(&owner, TRUE);
    EXPECT_TRUE(bar.GetButtonStyle(3) & TBBS_DISABLED) << "no handler, asked to disable";
    owner.first_checked = false;
    owner.second_enabled = true;
    bar.OnUpdateCmdUI(&owner, FALSE);
    EXPECT_FALSE(bar.GetButtonStyle(0) & TBBS_CHECKED);
    Click(1);
    EXPECT_EQ((std::vector<UINT>{kFirst, kSecond}), owner.commands);
    EXPECT_EQ(TBBS_SEPARATOR, bar.GetButtonStyle(2)) << "separators take no state";
}

TEST_F(Bar, ACheckedButtonIsDrawnPressedIn) {
    auto shot = [&] {
        bar.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        CClientDC screen(&bar);
        RECT r;
        bar.GetItemRect(0, &r);
        return screen.GetPixel((r.left + r.right) / 2, r.top + 1);
    };
    const COLORREF plain = shot();
    bar.SetButtonStyle(0, TBBS_CHECKBOX | TBBS_CHECKED);
    bar.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_NE(plain, shot());
}

}  // namespace
