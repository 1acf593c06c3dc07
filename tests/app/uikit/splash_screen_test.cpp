/*
 * Creates the splash screen from the loaded skin, checks its size, its two labels and its hidden
 * start, then shows it and can save a picture of it. The resource modules, skin cache and colours
 * are prepared first, because the window is built inside the constructor.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/splash_screen.h"
#include "app/uikit/ui_colors.h"
#include "common/bitmap/dib_section.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

TEST(SplashScreen, TakesThePicturesSizeAndShowsTheVersionOnIt) {
    test::StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    // Skins cached by an earlier test would otherwise be used in place of those from the modules
    // just loaded.
    GetSkinCache()->Flush();
    GetUi()->LoadColors();
    SplashScreen splash(nullptr);
    ASSERT_TRUE(splash.m_hWnd);
    EXPECT_FALSE(splash.IsWindowVisible()) << "the application shows it";
    RECT r;
    splash.GetClientRect(&r);
    EXPECT_EQ(r.right, 420);
    EXPECT_EQ(r.bottom, 260);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(splash.Version().rfind("Framewell", 0), 0u);
    // The style bit is read because IsWindowVisible would be false for both labels while their
    // parent is hidden.
    EXPECT_TRUE(splash.VersionLabel().GetStyle() & WS_VISIBLE);
    EXPECT_EQ(splash.VersionLabel().Text(), splash.Version());
    EXPECT_FALSE(splash.SecondLabel().GetStyle() & WS_VISIBLE);
    EXPECT_EQ(splash.SecondLabel().Text(), "Framewell, the video editor");
    splash.ShowWindow(SW_SHOW);
    splash.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    PumpPending();
    if (const char* folder = std::getenv("FW_SCREENSHOTS")) {
        RECT w;
        splash.GetWindowRect(&w);
        DibSection shot(w.right - w.left, w.bottom - w.top, 24);
        CDC* screen = CDC::FromHandle(::GetDC(nullptr));
        {
            // The inner block ends the drawing context's use of the bitmap before the screen's
            // context is released and the file is written.
            DibSectionDC dc(&shot, screen);
            dc.BitBlt(0, 0, w.right - w.left, w.bottom - w.top, screen, w.left, w.top, SRCCOPY);
        }
        ::ReleaseDC(nullptr, screen->m_hDC);
        shot.SaveToFile(std::string(folder) + "/splash.bmp");
    }
}

}  // namespace
}  // namespace fw
