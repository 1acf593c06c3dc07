/*
 * Fills an icon tray with one button more than its first row holds and checks the cell grid, the
 * tray's growth, the selection and the tool tips. Buttons are addressed by their index in the
 * order they were added, and the tip handler finds them by window handle.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/uikit/icon_tray.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

TEST(IconTray, ButtonsFillRowsOfCellsAndTheTrayGrows) {
    test::StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    GetSkinCache()->Flush();
    CWnd editor;
    ASSERT_TRUE(editor.CreateEx(0, WC_DEFAULT, "effects", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr, 0));
    IconTray tray;
    ASSERT_TRUE(tray.Create(2600, &editor, 10, 10, 206, 100));
    ASSERT_EQ(tray.Columns(), 4) << "a 196-pixel middle piece holds four 48-pixel cells";
    // A strip of five icons, each 46 pixels wide; button i cuts its own out at x = 46 * i.
    Dib icons(5 * 46, 40, 24);
    icons.Set(RGB(255, 209, 102));
    RECT first{}, fifth{};
    for (int i = 0; i < 5; ++i) {
        // The second button gets an empty tip on purpose, for the tool tip check further down.
        IconTrayButton* button = tray.AddButton(8000 + i, icons, 46 * i, 0, i == 1 ? "" : "Blur");
        ASSERT_TRUE(button);
        RECT r;
        button->GetWindowRect(&r);
        tray.ScreenToClient(&r);
        if (i == 0) first = r;
        if (i == 4) fifth = r;
    }
    EXPECT_EQ(first.left, tray.CellRect().left);
    EXPECT_EQ(first.top, tray.CellRect().top);
    EXPECT_EQ(fifth.left, first.left);
    EXPECT_EQ(fifth.top, first.bottom + 4);
    EXPECT_EQ(tray.Rows(), 2);
    RECT tray_rect;
    tray.GetClientRect(&tray_rect);
    // Two rows of 43 plus a gap of 4, with 12 above and below; the last row needs no gap: 94 + 24
    // - 4 = 114.
    EXPECT_EQ(tray_rect.bottom, 2 * (43 + 4) + 12 + 12 - 4);
    // The icon lies in the cell's pictures.
    const BYTE* p = tray.Button(0)->GetStateImage(DibButton::kNormal).PixelAddress(10, 10);
    EXPECT_EQ(RGB(p[2], p[1], p[0]), RGB(255, 209, 102));

    tray.Select(2);
    EXPECT_TRUE(tray.Button(2)->IsChecked());
    // Selecting another button unchecks the previous one.
    tray.Select(3);
    EXPECT_FALSE(tray.Button(2)->IsChecked());
    EXPECT_THROW(tray.Select(9), std::out_of_range);

    NMTTDISPINFO tip;
    tip.hdr.code = TTN_NEEDTEXT;
    // With this flag idFrom carries a window handle instead of a numeric id.
    tip.uFlags = TTF_IDISHWND;
    tip.hdr.idFrom = reinterpret_cast<std::uintptr_t>(tray.Button(1)->m_hWnd);
    LRESULT result = 0;
    EXPECT_FALSE(tray.OnNotify(0, reinterpret_cast<LPARAM>(&tip), &result)) << "an empty tool tip gives none";
    tip.hdr.idFrom = reinterpret_cast<std::uintptr_t>(tray.Button(0)->m_hWnd);
    EXPECT_TRUE(tray.OnNotify(0, reinterpret_cast<LPARAM>(&tip), &result));
    EXPECT_STREQ(tip.lpszText, "Blur");
    tray.DestroyWindow();
    editor.DestroyWindow();
}

}  // namespace
}  // namespace fw
