/*
 * Checks the toolbar and the routing of pointer, keyboard and cursor shape around disabled
 * windows. A fixture builds an owner window with a four-item bar, and button clicks come back to
 * the owner as commands that it logs. Button states flow the other way: the bar asks the owner's
 * update handlers, so a changed flag in the owner shows on the bar only after an update pass. Some
 * tests send mouse messages straight to the bar, while the disabled-window tests go through the
 * input layer, whose events are queued and need pumping before the counts are read.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/toolbar.h"
#include "ui_test.h"

namespace {

constexpr UINT kFirst = 41000, kSecond = 41001, kThird = 41002;

// The bar's owner: it answers the buttons' updates and counts the commands it gets.
class Owner : public CWnd {
public:
    // Each command gets a handler that logs it and an update handler that reads a flag when
    // called, so a test can change the flag at any time. kThird is left without either, to show
    // how the bar treats a command nobody handles.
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
        // These positions are the indexes the tests use: 0 and 1 are the handled commands, 2 is
        // the separator and 3 is the command without a handler.
        const UINT ids[] = {kFirst, kSecond, ID_SEPARATOR, kThird};
        ASSERT_TRUE(bar.SetButtons(ids, 4));
    }
    // Only the owner is destroyed here; the bar is its child window and goes with it.
    void TearDown() override { owner.DestroyWindow(); }
    // Sends press and release at the middle of the item directly to the bar, without the input
    // queue, so the resulting command can be checked right after the call.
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
    // FALSE leaves buttons without a handler as they are, while the later pass with TRUE disables
    // them. That is why button 3 changes between the two passes although nothing in the owner did.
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
    // Button 1 keeps its disabled style until this pass reads the new flag, so it has to run
    // before the next click.
    bar.OnUpdateCmdUI(&owner, FALSE);
    EXPECT_FALSE(bar.GetButtonStyle(0) & TBBS_CHECKED);
    Click(1);
    EXPECT_EQ((std::vector<UINT>{kFirst, kSecond}), owner.commands);
    // Compares the whole style and not one bit, so a disabled or checked bit left by any of the
    // three passes would show.
    EXPECT_EQ(TBBS_SEPARATOR, bar.GetButtonStyle(2)) << "separators take no state";
}

TEST_F(Bar, ACheckedButtonIsDrawnPressedIn) {
    // Redraws at once and samples one pixel just below the button's top edge, at mid-width, where
    // a pressed button is expected to look different from a raised one.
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

// A child that notes the clicks, moves and keys it is given, and where the pointer was last.
class Listener : public CWnd {
public:
    int clicks = 0, moves = 0, keys = 0;
    POINT last{-1, -1};

protected:
    // Counts and then passes everything on, so the window still behaves as an ordinary one. The
    // position is noted for presses and moves alike, in the window's own client coordinates.
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_LBUTTONDOWN) ++clicks;
        if (message == WM_MOUSEMOVE) ++moves;
        if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE)
            last = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        if (message == WM_KEYDOWN) ++keys;
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

TEST_F(Bar, WhatLiesInADisabledWindowTakesNoClicksNorKeys) {
    // A modal dialog disables its owner's frame; the bars and views in it must not take input.
    Listener panel, view;
    ASSERT_TRUE(panel.CreateEx(0, WC_DEFAULT, "", WS_CHILD | WS_VISIBLE, RECT{0, 30, 300, 60}, &owner, 1));
    ASSERT_TRUE(view.CreateEx(0, WC_DEFAULT, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 30}, &panel, 2));
    owner.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r;
    bar.GetItemRect(0, &r);
    const POINT button{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    auto poke = [&] {
        // Our own windows' input is queued, as the system's is: the loop hands it out.
        fw::input::Click(bar.m_hWnd, button);
        fw::PumpPending();
        fw::input::Click(view.m_hWnd, POINT{10, 10});
        fw::PumpPending();
        // Keys go to the window with the focus, so each round asks for it again before pressing
        // one.
        view.SetFocus();
        fw::input::Key('A');
        fw::PumpPending();
    };
    poke();
    // This first round, with everything enabled, proves that the input does arrive; only then do
    // unchanged counts after disabling mean anything.
    ASSERT_EQ(std::vector<UINT>{kFirst}, owner.commands);
    ASSERT_EQ(1, view.clicks);
    ASSERT_EQ(1, view.keys);
    owner.EnableWindow(FALSE);
    poke();
    EXPECT_EQ(std::vector<UINT>{kFirst}, owner.commands) << "the bar took a click";
    EXPECT_EQ(1, view.clicks) << "a grandchild took a click";
    EXPECT_EQ(1, view.keys) << "a grandchild took a key";
    // The parent doesn't inherit the refused click, since it lies in the disabled owner too.
    EXPECT_EQ(0, panel.clicks);
    owner.EnableWindow(TRUE);
    poke();
    EXPECT_EQ((std::vector<UINT>{kFirst, kFirst}), owner.commands);
    EXPECT_EQ(2, view.clicks);
    EXPECT_EQ(2, view.keys);
}

TEST_F(Bar, ThePointerOverADisabledChildIsItsParents) {
    // A disabled control takes no pointer input; its parent gets it, at the same place, and can
    // show the control's tip.
    Listener panel, view;
    ASSERT_TRUE(panel.CreateEx(0, WC_DEFAULT, "", WS_CHILD | WS_VISIBLE, RECT{0, 30, 300, 60}, &owner, 1));
    ASSERT_TRUE(view.CreateEx(0, WC_DEFAULT, "", WS_CHILD | WS_VISIBLE, RECT{20, 0, 120, 30}, &panel, 2));
    view.EnableWindow(FALSE);
    fw::input::MoveTo(view.m_hWnd, POINT{10, 10});
    fw::PumpPending();
    EXPECT_EQ(0, view.moves);
    EXPECT_EQ(1, panel.moves);
    // The view starts at x = 20 in the panel, so its point 10, 10 is the panel's 30, 10. The click
    // at 12, 11 below becomes x = 32 in the same way.
    EXPECT_EQ(30, panel.last.x);
    EXPECT_EQ(10, panel.last.y);
    fw::input::Click(view.m_hWnd, POINT{12, 11});
    fw::PumpPending();
    EXPECT_EQ(0, view.clicks);
    EXPECT_EQ(1, panel.clicks);
    EXPECT_EQ(32, panel.last.x);
    view.EnableWindow(TRUE);
    fw::input::Click(view.m_hWnd, POINT{12, 11});
    fw::PumpPending();
    EXPECT_EQ(1, view.clicks);
    EXPECT_EQ(1, panel.clicks);
}

// A child that shows its own pointer shape over its client area.
class Shaped : public CWnd {
public:
    explicit Shaped(const char* shape) : _shape(shape) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        // The low word of lparam tells which part of the window the pointer is over. Only the
        // client area gets the own shape, and returning TRUE keeps the base class from choosing
        // another.
        if (message == WM_SETCURSOR && LOWORD(static_cast<DWORD_PTR>(lparam)) == HTCLIENT) {
            ::SetCursor(::LoadCursor(_shape));
            return TRUE;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }

private:
    // Only the pointer is kept, so what it refers to must outlive the window; the tests pass IDC_
    // constants.
    const char* _shape;
};

TEST_F(Bar, ThePointerIsTheArrowOverADisabledWindowAndTheModalPopupKeepsItsOwnShapes) {
    Shaped view(IDC_IBEAM), field(IDC_CROSS);
    ASSERT_TRUE(view.CreateEx(0, WC_DEFAULT, "", WS_CHILD | WS_VISIBLE, RECT{0, 30, 100, 60}, &owner, 1));
    CWnd popup;
    // The popup is owned by the owner but isn't its child, so disabling the owner leaves the popup
    // and its field working, as with a modal dialog.
    ASSERT_TRUE(popup.CreateEx(0, WC_DEFAULT, "popup", WS_POPUP | WS_VISIBLE, RECT{0, 100, 200, 160}, &owner, 0));
    ASSERT_TRUE(field.CreateEx(0, WC_DEFAULT, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 30}, &popup, 2));
    auto over = [](CWnd& window) {
        fw::input::MoveTo(window.m_hWnd, POINT{10, 10});
        // The cursor is set while the queued move is handled, so reading it before this pump would
        // give the previous shape.
        fw::PumpPending();
        return ::GetCursor();
    };
    EXPECT_EQ(::LoadCursor(IDC_IBEAM), over(view));
    owner.EnableWindow(FALSE);
    EXPECT_EQ(::LoadCursor(IDC_CROSS), over(field)) << "the popup's own field sets its shape";
    // The pointer comes from the field with the cross showing, so the arrow must be set actively;
    // leaving the cursor alone would fail here.
    EXPECT_EQ(::LoadCursor(IDC_ARROW), over(view)) << "a disabled view keeps promising text";
    EXPECT_EQ(::LoadCursor(IDC_CROSS), over(field));
    owner.EnableWindow(TRUE);
    EXPECT_EQ(::LoadCursor(IDC_IBEAM), over(view));
    popup.DestroyWindow();
}

}  // namespace
