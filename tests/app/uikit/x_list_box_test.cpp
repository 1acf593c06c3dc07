/*
 * Checks the list boxes: hit testing and entry tips of XListBox, the painting of EffectListBox and
 * the lifetime of XCheckListBox. Tips are tested by calling the hit test and the notification
 * handler directly, and once through the real tooltip path. Painting goes into a memory bitmap
 * handed to PaintStripes or DrawItem, whose pixels are then compared with the expected colours, so
 * row positions follow from the row height of 18.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/uikit/x_list_box.h"
#include "common/bitmap/dib_section.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

// The bitmap stores its bytes as blue, green, red, so they are swapped into a COLORREF. A point
// without an address gives 0xFFFFFFFF, which no RGB value can equal because its top byte is zero.
COLORREF PixelAt(const DibSection& picture, int x, int y) {
    const BYTE* p = picture.PixelAddress(x, y);
    return p ? RGB(p[2], p[1], p[0]) : 0xFFFFFFFF;
}

class Rows : public EffectListBox {
public:
    // Text and check mark come from the index alone, so the entries can be added as empty strings,
    // and DrawItem can be called for an index the list doesn't hold.
    void GetItemInfo(int index, DWORD_PTR, std::string& text, int& checked, Dib*&) override {
        text = "Row " + std::to_string(index);
        checked = index == 1;
    }
};

class XListBoxTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 200}, nullptr, 0));
    }
    void TearDown() override { _parent.DestroyWindow(); }
    CWnd _parent;
};

TEST_F(XListBoxTest, FindsTheEntryUnderAPointAndGivesItsTextAsTheTip) {
    XListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, RECT{0, 0, 200, 150}, &_parent, 3001));
    const std::string long_text(120, 'x');
    list.AddString("First");
    list.AddString(long_text);
    PumpPending();
    RECT second{};
    ASSERT_NE(list.GetItemRect(1, &second), LB_ERR);
    BOOL outside = TRUE;
    EXPECT_EQ(list.ItemFromPointEx(POINT{second.left + 2, second.top + 1}, outside), 1);
    EXPECT_FALSE(outside);
    // Two entries don't reach down to y 149, so the point is inside the window but on no entry.
    EXPECT_EQ(list.ItemFromPointEx(POINT{5, 149}, outside), -1);
    EXPECT_TRUE(outside);

    TOOLINFO info;
    ASSERT_EQ(list.OnToolHitTest(CPoint(second.left + 2, second.top + 1), &info), 1);
    // The tool's id is the entry's index. It comes back as idFrom in the text request, which is
    // how the handler knows which entry is meant.
    EXPECT_EQ(info.uId, 1u);
    // The callback value makes the tooltip ask for the text when it is needed, through
    // TTN_NEEDTEXT.
    EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACK);
    EXPECT_EQ(list.OnToolHitTest(CPoint(5, 149), &info), -1);

    NMTTDISPINFO tip;
    tip.hdr.code = TTN_NEEDTEXT;
    tip.hdr.idFrom = 1;
    tip.hdr.hwndFrom = list.m_hWnd;
    LRESULT result = 1;
    ASSERT_TRUE(list.OnNotify(0, reinterpret_cast<LPARAM>(&tip), &result));
    EXPECT_EQ(std::string(tip.lpszText), long_text.substr(0, 79)) << "the tip's buffer keeps 79 characters";
    // A character that would not fit whole is left out, not cut in two.
    std::string accented(78, 'x');
    // The accented letter takes two bytes. After 78 bytes of x it would end at byte 80, one more
    // than the 79 that fit, so the text stops at 78; the "t" behind it isn't pulled forward.
    accented.append("\xC3\xA9t\xC3\xA9");
    list.AddString(accented);
    tip.hdr.idFrom = 2;
    ASSERT_TRUE(list.OnNotify(0, reinterpret_cast<LPARAM>(&tip), &result));
    EXPECT_EQ(std::string(tip.lpszText), std::string(78, 'x'));
    list.DestroyWindow();
}

TEST_F(XListBoxTest, AListTakenOverFromADialogShowsItsEntriesAsTips) {
    // The dialog asks for tips of its own controls; the list's tips of its entries come first.
    _parent.EnableToolTips(TRUE);
    CListBox made;
    ASSERT_TRUE(made.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, RECT{0, 0, 200, 150}, &_parent, 3004));
    // Detach gives up the window without destroying it, so the handle can be taken over by the
    // XListBox, as happens with a control made by a dialog.
    const HWND hwnd = made.Detach();
    XListBox list;
    ASSERT_TRUE(list.SubclassWindow(hwnd));
    list.AddString("First");
    list.AddString("Second entry");
    PumpPending();
    RECT second{};
    ASSERT_NE(list.GetItemRect(1, &second), LB_ERR);
    EXPECT_EQ(ui::ToolTipAt(hwnd, POINT{second.left + 4, second.top + 2}), "Second entry");
    EXPECT_EQ(ui::ToolTipAt(hwnd, POINT{5, 145}), "") << "no entry, no tip";
    list.DestroyWindow();
}

TEST_F(XListBoxTest, EffectRowsAlternateAndTheStripesContinueBelowTheEntries) {
    Rows list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, RECT{0, 0, 200, 150},
                            &_parent, 3002));
    constexpr COLORREF kOdd = RGB(200, 0, 0), kEven = RGB(0, 0, 200);
    list.SetOptions(false, false, kOdd, kEven);
    for (int i = 0; i < 3; ++i) list.AddString("");

    DibSection picture(200, 150, 24);
    DibSectionDC dc(&picture);
    // Three entries of 18 cover y 0 to 53, so the stripes start at 54 with row 3.
    list.PaintStripes(&dc);
    EXPECT_EQ(PixelAt(picture, 10, 3 * 18 + 5), kOdd) << "row 3 continues the parity of the entries";
    EXPECT_EQ(PixelAt(picture, 10, 4 * 18 + 5), kEven);
    // Row 7 covers y 126 to 143, which leaves only 144 to 149 at the bottom. Those six lines take
    // the colour of row 7 instead of starting a row 8 in the other colour.
    EXPECT_EQ(PixelAt(picture, 10, 149), PixelAt(picture, 10, 7 * 18 + 1)) << "the last sliver joins its stripe";

    DRAWITEMSTRUCT item;
    item.CtlType = ODT_LISTBOX;
    item.itemID = 1;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_SELECTED;
    item.hDC = dc.m_hDC;
    // Row 1 stands at its real place, y 18 to 36. The probe at x 150 is right of the short text
    // and hits the fill; x 0 hits the frame.
    item.rcItem = RECT{0, 18, 200, 36};
    list.DrawItem(&item);
    EXPECT_EQ(PixelAt(picture, 150, 27), EffectListBox::kSelectedFill);
    EXPECT_EQ(PixelAt(picture, 0, 27), EffectListBox::kSelectedFrame);
    item.itemID = 2;
    item.itemState = 0;
    item.rcItem = RECT{0, 36, 200, 54};
    list.DrawItem(&item);
    EXPECT_EQ(PixelAt(picture, 150, 45), kEven);
    list.DestroyWindow();
}

// The row's text ink: the pixel of the row that stands furthest from its fill.
COLORREF RowInkAt(const DibSection& picture, const RECT& row, COLORREF fill) {
    auto distance = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
               std::abs(GetBValue(a) - GetBValue(b));
    };
    // The search starts from the fill itself, so a row without text returns its fill. The
    // outermost pixel on each side is skipped, or the frame of a selected row could be taken for
    // ink.
    COLORREF ink = fill;
    for (int y = row.top + 1; y < row.bottom - 1; ++y)
        for (int x = row.left + 1; x < row.right - 1; ++x)
            if (distance(PixelAt(picture, x, y), fill) > distance(ink, fill)) ink = PixelAt(picture, x, y);
    return ink;
}

TEST_F(XListBoxTest, EffectRowTextReadsOnDarkAndLightRows) {
    // Each case pairs a row fill and item state with the theme colour the text should have: "text"
    // on the dark theme fills, "window" on white and on the selection, "disabled" for a disabled
    // row.
    struct Case {
        COLORREF fill;
        UINT state;
        const char* role;
    } const kCases[] = {{GetThemeColor("window"), 0, "text"},
                        {GetThemeColor("panel"), 0, "text"},
                        {RGB(255, 255, 255), 0, "window"},
                        {EffectListBox::kSelectedFill, ODS_SELECTED, "window"},
                        {GetThemeColor("panel"), ODS_DISABLED, "disabled"}};
    Rows list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, RECT{0, 0, 200, 150},
                            &_parent, 3003));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.role);
        // Both stripe colours are set to the same fill, so the parity of the row has no influence.
        list.SetOptions(false, false, c.fill, c.fill);
        DibSection picture(200, 18, 24);
        DibSectionDC dc(&picture);
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_LISTBOX;
        item.itemID = 0;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = c.state;
        item.hDC = dc.m_hDC;
        item.rcItem = RECT{0, 0, 200, 18};
        list.DrawItem(&item);
        const COLORREF ink = RowInkAt(picture, RECT{0, 0, 200, 18}, c.fill), want = GetThemeColor(c.role);
        // The differences of the three channels are added up and may reach 48, as smoothed letters
        // need not contain a pixel of the pure text colour.
        EXPECT_LE(std::abs(GetRValue(ink) - GetRValue(want)) + std::abs(GetGValue(ink) - GetGValue(want)) +
                      std::abs(GetBValue(ink) - GetBValue(want)),
                  48)
            << std::hex << ink;
    }
    // The list as it stands on a dark panel, for looking at.
    list.SetOptions(false, false, GetThemeColor("panel"), GetThemeColor("window"));
    for (int i = 0; i < 4; ++i) list.AddString("");
    list.SetCurSel(1);
    list.RedrawWindow();
    PumpPending();
    EXPECT_TRUE(ui::SaveWindowPicture(list.m_hWnd, ::testing::TempDir() + "effect_rows.png"));
    list.DestroyWindow();
}

TEST(XCheckListBoxTest, CountsItsObjectsAndTakesItsWindowAlong) {
    test::StartTestUi();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "parent", WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0));
    // The class counts its live objects, so the test compares with the count found here and
    // doesn't rely on it being zero.
    const int before = XCheckListBox::class_info.GetCount();
    HWND hwnd = nullptr;
    {
        XCheckListBox list;
        EXPECT_EQ(XCheckListBox::class_info.GetCount(), before + 1);
        ASSERT_TRUE(list.Create(WS_CHILD | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, RECT{0, 0, 90, 90}, &parent, 5));
        // The handle is copied because the list object is gone when the window is checked; its
        // destructor has to destroy the window.
        hwnd = list.m_hWnd;
    }
    EXPECT_EQ(XCheckListBox::class_info.GetCount(), before);
    EXPECT_FALSE(::IsWindow(hwnd));
    parent.DestroyWindow();
}

}  // namespace
}  // namespace fw
