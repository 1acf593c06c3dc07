#include <gtest/gtest.h>

#include "app/uikit/x_list_box.h"
#include "common/bitmap/dib_section.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

COLORREF PixelAt(const DibSection& picture, int x, int y) {
    const BYTE* p = picture.PixelAddress(x, y);
    return p ? RGB(p[2], p[1], p[0]) : 0xFFFFFFFF;
}

class Rows : public EffectListBox {
public:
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
    EXPECT_EQ(list.ItemFromPointEx(POINT{5, 149}, outside), -1);
    EXPECT_TRUE(outside);

    TOOLINFO info;
    ASSERT_EQ(list.OnToolHitTest(CPoint(second.left + 2, second.top + 1), &info), 1);
    EXPECT_EQ(info.uId, 1u);
    EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACK);
    EXPECT_EQ(list.OnToolHitTest(CPoint(5, 149), &info), -1);

    NMTTDISPINFO tip;
    tip.hdr.code = TTN_NEEDTEXT;
    tip.hdr.idFrom = 1;
    tip.hdr.hwndFrom = list.m_hWnd;
    LRESULT result = 1;
    ASSERT_TRUE(list.OnNotify(0, reinterpret_cast<LPARAM>(&tip), &result));
    EXPECT_EQ(std::string(tip.lpszText), long_text.substr(0, 79)) << "the tip's buffer keeps 79 characters";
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
    list.PaintStripes(&dc);
    EXPECT_EQ(PixelAt(picture, 10, 3 * 18 + 5), kOdd) << "row 3 continues the parity of the entries";
    EXPECT_EQ(PixelAt(picture, 10, 4 * 18 + 5), kEven);
    EXPECT_EQ(PixelAt(picture, 10, 149), PixelAt(picture, 10, 7 * 18 + 1)) << "the last sliver joins its stripe";

    DRAWITEMSTRUCT item;
    item.CtlType = ODT_LISTBOX;
    item.itemID = 1;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_SELECTED;
    item.hDC = dc.m_hDC;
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

TEST(XCheckListBoxTest, CountsItsObjectsAndTakesItsWindowAlong) {
    test::StartTestUi();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "parent", WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0));
    const int before = XCheckListBox::class_info.GetCount();
    HWND hwnd = nullptr;
    {
        XCheckListBox list;
        EXPECT_EQ(XCheckListBox::class_info.GetCount(), before + 1);
        ASSERT_TRUE(list.Create(WS_CHILD | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, RECT{0, 0, 90, 90}, &parent, 5));
        hwnd = list.m_hWnd;
    }
    EXPECT_EQ(XCheckListBox::class_info.GetCount(), before);
    EXPECT_FALSE(::IsWindow(hwnd));
    parent.DestroyWindow();
}

}  // namespace
}  // namespace fw
