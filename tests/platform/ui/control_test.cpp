#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/tooltip.h"
#include "ui_test.h"

namespace {

// A panel whose owner-drawn button is painted through WM_DRAWITEM and whose children have tips.
class Panel : public CWnd {
public:
    int draws = 0;
    UINT last_state = 0;
    std::vector<UINT_PTR> asked;
    int clicks = 0;

protected:
    void OnDrawItem(int, DRAWITEMSTRUCT* item) override {
        ++draws;
        last_state = item->itemState;
        CDC* dc = CDC::FromHandle(item->hDC);
        dc->FillSolidRect(&item->rcItem, RGB(47, 198, 168));
    }
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        if (header->code == TTN_NEEDTEXT) {
            auto* info = reinterpret_cast<NMTTDISPINFO*>(lparam);
            asked.push_back(header->idFrom);
            std::snprintf(info->szText, sizeof(info->szText), "Split the clip");
            info->lpszText = info->szText;
            return TRUE;
        }
        return CWnd::OnNotify(wparam, lparam, result);
    }
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
        if (LOWORD(wparam) == 5 && HIWORD(wparam) == BN_CLICKED) ++clicks;
        return CWnd::OnCommand(wparam, lparam);
    }
};

TEST(Controls, OwnerDrawnButtonsAreDrawnByTheirParentAndClick) {
    fw::test::StartTestUi();
    Panel panel;
    ASSERT_TRUE(panel.CreateEx(0, nullptr, "Panel", WS_POPUP | WS_VISIBLE, RECT{0, 0, 120, 80}, nullptr, 0));
    CButton button;
    ASSERT_TRUE(button.Create("Split", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{10, 10, 50, 40}, &panel, 5));
    fw::PumpPending();  // the window reaches the screen
    const int before = panel.draws;
    panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ASSERT_GT(panel.draws, before) << "an update now reaches owner-drawn controls at once";
    CClientDC dc(&button);
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(47, 198, 168));
    fw::input::Click(button.m_hWnd, POINT{10, 10});
    fw::PumpPending();
    EXPECT_EQ(panel.clicks, 1);
    panel.DestroyWindow();
}

TEST(Controls, ToolTipsAskTheOwnerForTheirText) {
    fw::test::StartTestUi();
    Panel panel;
    ASSERT_TRUE(panel.CreateEx(0, nullptr, "Panel", WS_POPUP | WS_VISIBLE, RECT{0, 0, 120, 80}, nullptr, 0));
    CButton button;
    ASSERT_TRUE(button.Create("Split", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{10, 10, 50, 40}, &panel, 5));
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&panel));
    ASSERT_TRUE(tips.AddTool(&button));
    MSG move;
    move.hwnd = button.m_hWnd;
    move.message = WM_MOUSEMOVE;
    POINT inside{20, 20};
    ::ClientToScreen(panel.m_hWnd, &inside);
    move.pt = inside;
    tips.RelayEvent(&move);
    EXPECT_EQ(tips.ShownText(), "Split the clip");
    ASSERT_EQ(panel.asked.size(), 1u);
    EXPECT_EQ(panel.asked[0], reinterpret_cast<UINT_PTR>(button.m_hWnd));
    POINT outside{100, 70};
    ::ClientToScreen(panel.m_hWnd, &outside);
    move.pt = outside;
    tips.RelayEvent(&move);
    EXPECT_EQ(tips.ShownText(), "");
    // The window's own hit test names the child under a point, with its id.
    TOOLINFO info;
    EXPECT_EQ(panel.OnToolHitTest(CPoint(20, 20), &info), 5);
    EXPECT_EQ(info.uId, reinterpret_cast<UINT_PTR>(button.m_hWnd));
    EXPECT_EQ(panel.OnToolHitTest(CPoint(100, 70), nullptr), -1);
    panel.DestroyWindow();
}

TEST(Controls, ListsAndCombosFindByPrefixAndKeepItemData) {
    fw::test::StartTestUi();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, RECT{0, 0, 200, 200}, nullptr, 0));
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_NOTIFY, RECT{0, 0, 100, 100}, &parent, 10));
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{0, 100, 100, 200}, &parent, 11));
    for (const char* name : {"Sunset", "beach", "Harbour", "Night"}) {
        const int at = list.AddString(name);
        list.SetItemData(at, static_cast<DWORD_PTR>(std::string(name).size()));
        combo.SetItemData(combo.AddString(name), 7);
    }
    EXPECT_EQ(list.GetText(0), "beach") << "a sorted list ignores case";
    EXPECT_EQ(list.FindString(-1, "ha"), 1);
    EXPECT_EQ(list.FindStringExact(-1, "NIGHT"), 2);
    EXPECT_EQ(list.FindString(-1, "x"), LB_ERR);
    EXPECT_EQ(list.GetItemData(3), 6u);
    EXPECT_EQ(list.SelectString(-1, "n"), 2);
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(combo.GetLBText(0), "Sunset") << "an unsorted combo keeps the order";
    EXPECT_EQ(combo.SelectString(-1, "har"), 2);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(combo.GetItemData(2), 7u);
    EXPECT_EQ(combo.DeleteString(9), CB_ERR);
    parent.DestroyWindow();
}

}  // namespace

namespace {

TEST(Controls, HotKeyFieldsTakeAKeyWithItsModifiers) {
    fw::test::StartTestUi();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 60}, nullptr, 0));
    CHotKeyCtrl field;
    ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{4, 4, 150, 28}, &parent, 12));
    EXPECT_EQ(field.GetHotKey(), 0u);
    field.SetHotKey(VK_F5, HOTKEYF_CONTROL | HOTKEYF_SHIFT);
    EXPECT_EQ(field.GetHotKeyName(), "Ctrl+Shift+F5");
    field.SetFocus();
    fw::input::Key('J', fw::input::kAlt);
    WORD key = 0, modifiers = 0;
    field.GetHotKey(key, modifiers);
    EXPECT_EQ(key, 'J');
    EXPECT_EQ(modifiers, HOTKEYF_ALT);
    MONITORINFO monitor;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(parent.m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor));
    EXPECT_EQ(CRect(monitor.rcMonitor).Width(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(monitor.dwFlags, MONITORINFOF_PRIMARY);
    parent.DestroyWindow();
}

}  // namespace

namespace {

TEST(Controls, LabelsAndCheckBoxesAskTheirParentForTheirColours) {
    fw::test::StartTestUi();
    class Skinned : public CWnd {
    public:
        std::set<int> asked;

    protected:
        HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) override {
            if (kind == WM_CTLCOLORSTATIC - WM_CTLCOLORMSGBOX && wnd) asked.insert(wnd->GetDlgCtrlID());
            dc->SetTextColor(RGB(255, 209, 102));
            return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        }
    } parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 80}, nullptr, 0));
    CStatic label;
    ASSERT_TRUE(label.Create("Volume", WS_CHILD | WS_VISIBLE, RECT{4, 4, 100, 20}, &parent, 20));
    CButton check;
    ASSERT_TRUE(check.Create("Loud", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{4, 30, 100, 50}, &parent, 21));
    fw::PumpPending();
    parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(parent.asked, (std::set<int>{20, 21}));
    parent.DestroyWindow();
}

}  // namespace
