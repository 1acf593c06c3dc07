/*
 * Runs the controls on real windows and checks what the user sees and what the parent window
 * hears. Small parent classes record the notices and draw requests that reach them, while the
 * tests send input, pump messages and then compare the records or single pixels. Messages mostly
 * have to be pumped before a pixel or a click counter is read, since drawing and input may wait in
 * the queue. The controls are locals of each test, and destroying the parent window at the end
 * closes their windows too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/resource.h"
#include "platform/ui/tooltip.h"
#include "support/test_home.h"
#include "ui_test.h"

namespace {

// A panel whose owner-drawn button is painted through WM_DRAWITEM and whose children have tips.
class Panel : public CWnd {
public:
    int draws = 0;
    // The state flags that came with the latest draw request.
    UINT last_state = 0;
    // The idFrom of each request for a tip's text, in order of arrival.
    std::vector<UINT_PTR> asked;
    int clicks = 0;

protected:
    // Fills the whole item with one plain colour, so a test can tell from a single pixel that the
    // parent did the drawing.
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
            // The text goes into the notice's own buffer and lpszText points there, so it lives as
            // long as the notice does. TRUE says the request was answered.
            std::snprintf(info->szText, sizeof(info->szText), "Split the clip");
            info->lpszText = info->szText;
            return TRUE;
        }
        return CWnd::OnNotify(wparam, lparam, result);
    }
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
        // Counts just the clicks of control 5, then lets the base class go on with the command as
        // usual.
        if (LOWORD(wparam) == 5 && HIWORD(wparam) == BN_CLICKED) ++clicks;
        return CWnd::OnCommand(wparam, lparam);
    }
};

TEST(Controls, OwnerDrawnButtonsAreDrawnByTheirParentAndClick) {
    fw::test::StartTestUi();
    // Made owner-drawn when created, or later, as a dialog's button is when a skin takes it over.
    for (const bool later : {false, true}) {
        // Names the round in a failure message, since both rounds run the same lines.
        SCOPED_TRACE(later);
        Panel panel;
        ASSERT_TRUE(panel.CreateEx(0, nullptr, "Panel", WS_POPUP | WS_VISIBLE, RECT{0, 0, 120, 80}, nullptr, 0));
        CButton button;
        ASSERT_TRUE(button.Create("Split", WS_CHILD | WS_VISIBLE | (later ? BS_PUSHBUTTON : BS_OWNERDRAW),
                                  RECT{10, 10, 50, 40}, &panel, 5));
        if (later) button.SetButtonStyle(BS_OWNERDRAW);
        fw::PumpPending();  // the window reaches the screen
        // Pumping may already have drawn the button, so the test compares with the count so far
        // instead of expecting a fixed number.
        const int before = panel.draws;
        panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        ASSERT_GT(panel.draws, before) << "an update now reaches owner-drawn controls at once";
        CClientDC dc(&button);
        // The point is in the button's own coordinates, and its colour is the one OnDrawItem fills
        // with.
        EXPECT_EQ(dc.GetPixel(5, 5), RGB(47, 198, 168));
        // A button invalidated for a new state (a checked look) is drawn again once the loop is idle.
        const int shown = panel.draws;
        button.Invalidate(FALSE);
        // Invalidate only marks the button, and its drawing may take more than one turn of the
        // loop. The limit of 100 turns makes a lost redraw fail instead of hanging.
        for (int i = 0; i < 100 && panel.draws == shown; ++i) fw::PumpPending();
        EXPECT_GT(panel.draws, shown) << "an invalidated owner-drawn button is drawn again";
        fw::input::Click(button.m_hWnd, POINT{10, 10});
        fw::PumpPending();
        EXPECT_EQ(panel.clicks, 1);
        panel.DestroyWindow();
    }
}

// A child made without WS_VISIBLE before its window is first shown stays hidden: showing the
// window does not bring it up, as a sheet's hidden Help button showed a cut-off "Help".
TEST(Controls, AChildMadeHiddenStaysHiddenWhenItsWindowIsShown) {
    fw::test::StartTestUi();
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Window", WS_POPUP, RECT{0, 0, 120, 80}, nullptr, 0));
    CButton hidden;
    ASSERT_TRUE(hidden.Create("Help", WS_CHILD | BS_PUSHBUTTON, RECT{10, 10, 90, 40}, &window, 9));
    window.ShowWindow(SW_SHOW);
    fw::PumpPending();
    const auto folder = fw::test::ProcessHome().MakeFolder("hidden_child");
    // Saves the window as it looks now and returns the bytes of the file, so that comparing two
    // strings compares two pictures.
    auto picture = [&](const char* name) {
        const std::string path = (folder / name).string();
        EXPECT_TRUE(fw::ui::SaveWindowPicture(window.m_hWnd, path));
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string opened = picture("opened.png");
    // The button is shown and hidden again to get a picture that surely lacks it. The shown
    // picture has to differ from that one; otherwise two equal pictures would prove nothing.
    hidden.ShowWindow(SW_SHOW);
    fw::PumpPending();
    const std::string shown = picture("shown.png");
    hidden.ShowWindow(SW_HIDE);
    fw::PumpPending();
    const std::string hidden_again = picture("hidden.png");
    EXPECT_FALSE(hidden.IsWindowVisible());
    EXPECT_NE(shown, hidden_again) << "the button shows once it is shown";
    EXPECT_EQ(opened, hidden_again) << "before it was shown the button did not show";
    window.DestroyWindow();
}

TEST(Controls, AWindowOwnedByADisabledWindowStillTakesTheMouse) {
    // A modal dialog disables its owner while it runs; its own buttons must still click.
    fw::test::StartTestUi();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
    Panel dialog;
    ASSERT_TRUE(dialog.CreateEx(0, nullptr, "Dialog", WS_POPUP | WS_VISIBLE, RECT{20, 20, 140, 100}, &owner, 0));
    CButton button;
    ASSERT_TRUE(button.Create("Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{10, 10, 70, 40}, &dialog, 5));
    CButton off;
    // Has the same number 5 as the other button, so a click that got through would raise the same
    // counter.
    ASSERT_TRUE(off.Create("Off", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{10, 45, 70, 75}, &dialog, 5));
    off.EnableWindow(FALSE);
    fw::PumpPending();
    // Done after the owned window is up, in the order in which a modal dialog shuts off its owner.
    owner.EnableWindow(FALSE);
    fw::input::Click(button.m_hWnd, POINT{10, 10});
    fw::PumpPending();
    EXPECT_EQ(dialog.clicks, 1) << "the owned window's button clicks while its owner is disabled";
    // Its own disabled button stays disabled, also when the owner is enabled again.
    owner.EnableWindow(TRUE);
    // The counter is still 1 from the first button, so an unchanged count shows that this click
    // did nothing.
    fw::input::Click(off.m_hWnd, POINT{10, 10});
    fw::PumpPending();
    EXPECT_EQ(dialog.clicks, 1);
    dialog.DestroyWindow();
    owner.DestroyWindow();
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
    // The mouse move is made up by hand and passed straight to the tip control, so the real
    // pointer plays no part.
    MSG move;
    move.hwnd = button.m_hWnd;
    move.message = WM_MOUSEMOVE;
    // The point is within the button, which covers 10 to 50 across and 10 to 40 down in the panel.
    // A message carries its position in screen coordinates, hence the conversion.
    POINT inside{20, 20};
    ::ClientToScreen(panel.m_hWnd, &inside);
    move.pt = inside;
    tips.RelayEvent(&move);
    EXPECT_EQ(tips.ShownText(), "Split the clip");
    ASSERT_EQ(panel.asked.size(), 1u);
    // The tool was added as a window, so its identity in the notice is the window handle and not
    // the control number 5.
    EXPECT_EQ(panel.asked[0], reinterpret_cast<UINT_PTR>(button.m_hWnd));
    // Still within the 120 by 80 panel but off the button, so the tip has to go.
    POINT outside{100, 70};
    ::ClientToScreen(panel.m_hWnd, &outside);
    move.pt = outside;
    tips.RelayEvent(&move);
    EXPECT_EQ(tips.ShownText(), "");
    // The window's own hit test names the child under a point, with its id.
    TOOLINFO info;
    // The return value is the control number, while uId holds the window handle. The second call
    // shows that the details may be left out and that -1 means no child is there.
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
        // The data is set at once, with the index AddString has just returned, because later
        // entries move earlier ones in a sorted list. Sunset goes in at 0 and ends at 3, and its
        // data, 6, has to move with it.
        list.SetItemData(at, static_cast<DWORD_PTR>(std::string(name).size()));
        combo.SetItemData(combo.AddString(name), 7);
    }
    EXPECT_EQ(list.GetText(0), "beach") << "a sorted list ignores case";
    // Starting from -1 searches from the first entry. The sorted order is beach, Harbour, Night,
    // Sunset, so "ha" finds 1.
    EXPECT_EQ(list.FindString(-1, "ha"), 1);
    EXPECT_EQ(list.FindStringExact(-1, "NIGHT"), 2);
    EXPECT_EQ(list.FindString(-1, "x"), LB_ERR);
    EXPECT_EQ(list.GetItemData(3), 6u);
    EXPECT_EQ(list.SelectString(-1, "n"), 2);
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(combo.GetLBText(0), "Sunset") << "an unsorted combo keeps the order";
    // The combo keeps the order of adding, Sunset, beach, Harbour, Night, so the same name is at 2
    // here and at 1 in the list.
    EXPECT_EQ(combo.SelectString(-1, "har"), 2);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(combo.GetItemData(2), 7u);
    // An index past the end is answered with an error, not ignored.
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
    // Zero means that no key has been set.
    EXPECT_EQ(field.GetHotKey(), 0u);
    field.SetHotKey(VK_F5, HOTKEYF_CONTROL | HOTKEYF_SHIFT);
    EXPECT_EQ(field.GetHotKeyName(), "Ctrl+Shift+F5");
    field.SetFocus();
    // The typed key replaces the earlier one together with its modifiers: Ctrl and Shift must be
    // gone, and only Alt is left.
    fw::input::Key('J', fw::input::kAlt);
    WORD key = 0, modifiers = 0;
    field.GetHotKey(key, modifiers);
    EXPECT_EQ(key, 'J');
    EXPECT_EQ(modifiers, HOTKEYF_ALT);
    MONITORINFO monitor;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(parent.m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor));
    // The monitor under the window has to agree with the system's screen width, and the next line
    // expects it to be the primary one.
    EXPECT_EQ(CRect(monitor.rcMonitor).Width(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(monitor.dwFlags, MONITORINFOF_PRIMARY);
    parent.DestroyWindow();
}

}  // namespace

namespace {

TEST(Controls, LabelsAndCheckBoxesAskTheirParentForTheirColours) {
    fw::test::StartTestUi();
    // Plays a skinned dialog: it notes which controls ask for colours and gives them a text colour
    // and an empty brush.
    class Skinned : public CWnd {
    public:
        std::set<int> asked;

    protected:
        HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) override {
            // The kind is the colour message counted from WM_CTLCOLORMSGBOX. Only requests of the
            // static kind are noted, so the check box has to ask in the same way as the label.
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
    // A set, because a control may ask more than once while it is drawn.
    EXPECT_EQ(parent.asked, (std::set<int>{20, 21}));
    parent.DestroyWindow();
}

}  // namespace

namespace {

// The parent of a report list: it keeps the notices, draws row 1 itself and colours row 2.
class ListParent : public CWnd {
public:
    // The codes of all notices except custom draw, which come with every repaint and are counted
    // apart.
    std::vector<UINT> codes;
    std::vector<NMLISTVIEW> changes;
    // The item data of each removed row, taken from its notice.
    std::vector<LPARAM> deleted;
    // The rows the list has offered for drawing, whatever the number of repaints.
    std::set<int> offered;
    int prepaints = 0, postpaints = 0;

protected:
    // Notes each notice first and then answers custom drawing itself. Anything else goes on to the
    // base class, so recording does not change how the list behaves.
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        if (header->code != NM_CUSTOMDRAW) codes.push_back(header->code);
        // Copies the whole structure, since the pointer is good only during the call.
        if (header->code == LVN_ITEMCHANGED) changes.push_back(*reinterpret_cast<NMLISTVIEW*>(lparam));
        if (header->code == LVN_DELETEITEM) deleted.push_back(reinterpret_cast<NMLISTVIEW*>(lparam)->lParam);
        if (header->code == NM_CUSTOMDRAW) {
            auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lparam);
            switch (draw->nmcd.dwDrawStage) {
                // The list offers single rows only after this answer; with the default answer the
                // item stages below would not come.
                case CDDS_PREPAINT: ++prepaints; *result = CDRF_NOTIFYITEMDRAW; return TRUE;
                case CDDS_ITEMPREPAINT:
                    offered.insert(static_cast<int>(draw->nmcd.dwItemSpec));
                    if (draw->nmcd.dwItemSpec == 1) {
                        // Row 1 is painted here, and CDRF_SKIPDEFAULT keeps the list from drawing
                        // over it. The other rows ask for a notice after painting, so postpaints
                        // counts those and not row 1.
                        CDC::FromHandle(draw->nmcd.hdc)->FillSolidRect(&draw->nmcd.rc, RGB(255, 107, 94));
                        *result = CDRF_SKIPDEFAULT;
                    } else {
                        if (draw->nmcd.dwItemSpec == 2) draw->clrTextBk = RGB(47, 198, 168);
                        *result = CDRF_NOTIFYPOSTPAINT;
                    }
                    return TRUE;
                case CDDS_ITEMPOSTPAINT: ++postpaints; *result = CDRF_DODEFAULT; return TRUE;
                default: *result = CDRF_DODEFAULT; return TRUE;
            }
        }
        return CWnd::OnNotify(wparam, lparam, result);
    }
};

// A strip of two 16 x 16 pictures: red on the left, blue with a see-through corner on the right.
void MakeStrip(CBitmap& strip) {
    // Each value is alpha, red, green and blue from the top byte down, so 0xFFFF0000 is solid red
    // and 0 is fully see-through.
    std::vector<std::uint32_t> bgra(32 * 16);
    // The see-through part covers x from 28 to 31 in the top four lines, which is x from 12 to 15
    // within the second picture.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) bgra[y * 32 + x] = x < 16 ? 0xFFFF0000u : (x >= 28 && y < 4 ? 0x00000000u : 0xFF0000FFu);
    strip.CreateBitmap(32, 16, 1, 32, bgra.data());
}

TEST(Controls, ReportListsSpeakTheirMessagesAndLetTheParentDrawRows) {
    fw::test::StartTestUi();
    ListParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Files", WS_POPUP | WS_VISIBLE, RECT{0, 0, 320, 200}, nullptr, 0));
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 320, 200}, &parent, 40));
    EXPECT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 180), 0);
    EXPECT_EQ(list.InsertColumn(1, "Size", LVCFMT_RIGHT, 100), 1);

    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32, 2, 2));
    CBitmap strip;
    MakeStrip(strip);
    // One strip 32 pixels wide is cut into two pictures of 16. The answer is the index of the
    // first, so 0 goes with a count of 2.
    EXPECT_EQ(images.Add(&strip, static_cast<CBitmap*>(nullptr)), 0);
    EXPECT_EQ(images.GetImageCount(), 2);
    // SetImageList returns the list used before, and there was none.
    EXPECT_EQ(list.SetImageList(&images, LVSIL_SMALL), nullptr);
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), &images);
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb;
    HICON second = images.ExtractIcon(1);
    ASSERT_TRUE(GetIconPixels(second, &w, &h, &argb));
    // Index 0 is the top left pixel and 15 the top right one, which lies in the see-through
    // corner.
    EXPECT_EQ(argb[0], 0xFF0000FFu);
    EXPECT_EQ(argb[15] >> 24, 0u);  // the corner stays see-through
    // ExtractIcon makes a new icon that belongs to the caller.
    DestroyCursor(second);

    const char* names[] = {"clip.dv", "beach.mpg", "title.png"};
    for (int i = 0; i < 3; ++i) {
        // The pictures alternate 0, 1, 0. The sizes run from 100 to 300 MB and the data from
        // 0xC0DE0 to 0xC0DE2, so each row can be told apart by any of them.
        ASSERT_EQ(list.InsertItem(i, names[i], i % 2), i);
        list.SetItemText(i, 1, std::to_string((i + 1) * 100) + " MB");
        list.SetItemData(i, static_cast<DWORD_PTR>(0xC0DE0 + i));
    }
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(1, 0), "beach.mpg");
    EXPECT_EQ(list.GetItemText(2, 1), "300 MB");
    EXPECT_EQ(list.GetItemData(2), 0xC0DE2u);
    LVITEM item;
    // Only the fields named in the mask are asked for.
    item.mask = LVIF_IMAGE | LVIF_PARAM;
    item.iItem = 1;
    ASSERT_TRUE(list.GetItem(&item));
    EXPECT_EQ(item.iImage, 1);
    EXPECT_EQ(item.lParam, 0xC0DE1);
    // There is no row 7; the call has to fail and must not add one.
    EXPECT_FALSE(list.SetItemText(7, 0, "none"));

    // Selecting tells the parent which item changed, from what to what.
    parent.changes.clear();
    // The second value is the new state, the third the mask of flags to change. The notices of the
    // insertions were cleared just before, so exactly one is expected.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_EQ(parent.changes.size(), 1u);
    EXPECT_EQ(parent.changes[0].iItem, 2);
    EXPECT_EQ(parent.changes[0].uNewState, LVIS_SELECTED);
    EXPECT_EQ(parent.changes[0].lParam, 0xC0DE2);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);

    fw::PumpPending();
    list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_GT(parent.prepaints, 0);
    // All three rows are offered to the parent, also row 1, which the list then does not draw.
    EXPECT_EQ(parent.offered, (std::set<int>{0, 1, 2}));
    EXPECT_GE(parent.postpaints, 2);  // rows 0 and 2; row 1 was the parent's own
    RECT row{};
    ASSERT_TRUE(list.GetItemRect(1, &row, LVIR_BOUNDS));
    EXPECT_GT(row.bottom, row.top);
    // Takes the middle of the rectangle the list gave for row 1, so the two answers have to agree.
    EXPECT_EQ(list.HitTest(POINT{(row.left + row.right) / 2, (row.top + row.bottom) / 2}), 1);
    CClientDC dc(&list);
    // Reads the colour the parent filled row 1 with, which shows that the list drew nothing over
    // it there.
    EXPECT_EQ(dc.GetPixel(row.left + 60, (row.top + row.bottom) / 2), RGB(255, 107, 94));
    // Saves a picture only when the variable names a file, for looking at the list by eye; no
    // check depends on it.
    if (const char* shot = std::getenv("FW_LIST_PICTURE")) fw::ui::SaveWindowPicture(parent.m_hWnd, shot);

    // A click on a row is a click notice and a change of selection.
    parent.codes.clear();
    parent.changes.clear();
    // Row 2 was selected above, so clicking row 1 has to move the selection and not just set it.
    fw::input::Click(list.m_hWnd, POINT{40, (row.top + row.bottom) / 2});
    fw::PumpPending();
    EXPECT_NE(std::find(parent.codes.begin(), parent.codes.end(), NM_CLICK), parent.codes.end());
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    // The two changes are gathered over all the notices, so neither their order nor further
    // notices matter.
    bool row1_selected = false, row2_unselected = false;
    for (const auto& change : parent.changes) {
        row1_selected |= change.iItem == 1 && change.uNewState == LVIS_SELECTED;
        row2_unselected |= change.iItem == 2 && change.uOldState == LVIS_SELECTED && change.uNewState == 0;
    }
    EXPECT_TRUE(row1_selected);
    EXPECT_TRUE(row2_unselected);

    EXPECT_TRUE(list.DeleteItem(0));
    // The notice carries the data of the removed row, which is when a program can free what the
    // data stands for. The rows below move up, so beach.mpg is now row 0.
    EXPECT_EQ(parent.deleted, (std::vector<LPARAM>{0xC0DE0}));
    EXPECT_EQ(list.GetItemText(0, 0), "beach.mpg");
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    // One from DeleteItem and two from DeleteAllItems: clearing the list reports each row as well.
    EXPECT_EQ(parent.deleted.size(), 3u);
    parent.DestroyWindow();
}

TEST(Controls, IconListsSetPicturesSideBySideWithLabelsUnderThem) {
    fw::test::StartTestUi();
    ListParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Files", WS_POPUP | WS_VISIBLE, RECT{0, 0, 320, 200}, nullptr, 0));
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_ICON, RECT{0, 0, 320, 200}, &parent, 41));
    // Two 32 x 32 pictures: red, then blue.
    CImageList images;
    ASSERT_TRUE(images.Create(32, 32, ILC_COLOR32, 2, 2));
    std::vector<std::uint32_t> bgra(64 * 32);
    // i % 64 is the column, so the left 32 columns are red and the others blue.
    for (int i = 0; i < 64 * 32; ++i) bgra[i] = i % 64 < 32 ? 0xFFFF0000u : 0xFF0000FFu;
    CBitmap strip;
    strip.CreateBitmap(64, 32, 1, 32, bgra.data());
    EXPECT_EQ(images.Add(&strip, static_cast<CBitmap*>(nullptr)), 0);
    list.SetImageList(&images, LVSIL_NORMAL);
    const char* names[] = {"clip.dv", "beach.mpg", "title.png"};
    // Items 0 and 1 get the red picture and item 2 the blue one, so the colours on the screen show
    // which picture was used.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(list.InsertItem(i, names[i], i == 2 ? 1 : 0), i);
    fw::PumpPending();
    list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (const char* shot = std::getenv("FW_ICON_LIST_PICTURE")) fw::ui::SaveWindowPicture(parent.m_hWnd, shot);
    auto middle_of = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };

    RECT cell[3];
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.GetItemRect(i, &cell[i], LVIR_BOUNDS));
    EXPECT_EQ(cell[1].top, cell[0].top);
    // A cell may touch its neighbour but not overlap it.
    EXPECT_GE(cell[1].left, cell[0].right);
    EXPECT_GE(cell[2].left, cell[1].right);
    RECT icon{}, label{};
    ASSERT_TRUE(list.GetItemRect(2, &icon, LVIR_ICON));
    ASSERT_TRUE(list.GetItemRect(2, &label, LVIR_LABEL));
    EXPECT_EQ(icon.right - icon.left, 32);
    EXPECT_EQ(icon.bottom - icon.top, 32);
    // The label begins at or below the lower edge of the picture.
    EXPECT_GE(label.top, icon.bottom);
    // What the screen shows at a point of the list.
    list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    fw::PumpPending();
    // Reads from the screen itself and not from the list, so the check covers what really arrived
    // there.
    const HDC screen = ::GetDC(nullptr);
    auto seen_at = [&](POINT p) {
        ::ClientToScreen(list.m_hWnd, &p);
        return CDC::FromHandle(screen)->GetPixel(p.x, p.y);
    };
    EXPECT_EQ(seen_at(middle_of(icon)), RGB(0, 0, 255));
    ASSERT_TRUE(list.GetItemRect(0, &icon, LVIR_ICON));
    // icon now holds the rectangle of item 0, whose picture is the red one.
    EXPECT_EQ(seen_at(middle_of(icon)), RGB(255, 0, 0));
    // The parent still draws item 1 itself, within its cell only.
    EXPECT_EQ(parent.offered, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(seen_at(middle_of(cell[1])), RGB(255, 107, 94));
    // Four pixels below the cell, the parent's colour must not show: FillSolidRect was given the
    // rectangle of this item only.
    EXPECT_NE(seen_at(POINT{cell[1].left + 2, cell[1].bottom + 4}), RGB(255, 107, 94));
    ::ReleaseDC(nullptr, screen);

    const POINT middle = middle_of(cell[2]);
    EXPECT_EQ(list.HitTest(middle), 2);
    // A point near the lower right corner, away from the three items, belongs to none of them.
    EXPECT_EQ(list.HitTest(POINT{310, 190}), -1);
    parent.codes.clear();
    fw::input::Click(list.m_hWnd, middle);
    fw::PumpPending();
    EXPECT_NE(std::find(parent.codes.begin(), parent.codes.end(), NM_CLICK), parent.codes.end());
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);

    // The list mode runs its items down a column.
    CListCtrl column;
    ASSERT_TRUE(column.Create(WS_CHILD | WS_VISIBLE | LVS_LIST, RECT{0, 0, 320, 200}, &parent, 42));
    // Both entries stand one under the other: the same left edge, with the second starting no
    // higher than the first one ends.
    for (int i = 0; i < 2; ++i) column.InsertItem(i, names[i], 0);
    fw::PumpPending();
    RECT first{}, second{};
    ASSERT_TRUE(column.GetItemRect(0, &first, LVIR_BOUNDS));
    ASSERT_TRUE(column.GetItemRect(1, &second, LVIR_BOUNDS));
    EXPECT_EQ(second.left, first.left);
    EXPECT_GE(second.top, first.bottom);
    parent.DestroyWindow();
}

}  // namespace

namespace {

// Records the control number from each change of a check mark. The notice names the list, not the
// entry, so a program has to ask the list which box changed.
class CheckParent : public CWnd {
public:
    std::vector<int> changes;

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
        if (HIWORD(wparam) == CLBN_CHKCHANGE) changes.push_back(LOWORD(wparam));
        return CWnd::OnCommand(wparam, lparam);
    }
};

TEST(Controls, CheckListsGiveEveryEntryABoxAndDrawEntriesForTheirOwner) {
    fw::test::StartTestUi();
    CheckParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Import", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 160}, nullptr, 0));
    CCheckListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, RECT{0, 0, 240, 160}, &parent, 12));
    for (const char* title : {"Title 1", "Title 2", "Title 3"}) list.AddString(title);
    // Entries start unticked without being told to.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.GetCheck(i), 0);
    fw::PumpPending();

    // The program's own changes make no notice; the user's click on a box does.
    list.SetCheck(2, 1);
    EXPECT_TRUE(parent.changes.empty());
    RECT row{};
    ASSERT_NE(list.GetItemRect(1, &row), LB_ERR);
    // Ten pixels from the left edge of the row falls on the box and not on the text.
    fw::input::Click(list.m_hWnd, POINT{row.left + 10, (row.top + row.bottom) / 2});
    fw::PumpPending();
    EXPECT_EQ(list.GetCheck(1), 1);
    // One notice, from list 12. The SetCheck call above has added nothing.
    EXPECT_EQ(parent.changes, std::vector<int>{12});

    // An owner draws an entry through the list's own drawing: a ticked box, then the text.
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmap canvas;
    ASSERT_TRUE(canvas.CreateBitmap(120, 20, 1, 32, nullptr));
    // A new memory context holds only a one-pixel bitmap, so there is nothing to draw on until the
    // canvas is selected.
    CGdiObject* old = memory.SelectObject(&canvas);
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_LISTBOX;
    // Entry 2 is the one ticked by SetCheck above, so its box has to be drawn with a tick.
    item.itemID = 2;
    item.hDC = memory.m_hDC;
    item.rcItem = RECT{0, 0, 120, 20};
    list.DrawItem(&item);
    EXPECT_EQ(memory.GetPixel(100, 1), RGB(0x16, 0x18, 0x1d));  // the window colour behind
    EXPECT_EQ(memory.GetPixel(3, 10), RGB(0xe8, 0xea, 0xee));   // the box's left edge
    bool ticked = false;
    // Looks for the tick's colour anywhere inside the box, so the exact shape of the mark may
    // change without breaking the test.
    for (int x = 4; x < 16; ++x)
        for (int y = 4; y < 16; ++y) ticked |= memory.GetPixel(x, y) == RGB(0x2f, 0xc6, 0xa8);
    EXPECT_TRUE(ticked);
    // Puts the first bitmap back before the canvas goes: locals are destroyed in reverse order, so
    // the canvas would otherwise go while still selected.
    memory.SelectObject(old);
    parent.DestroyWindow();
}

}  // namespace
