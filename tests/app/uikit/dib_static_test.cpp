// A picture static shows the picture it is given on the screen.

#include <gtest/gtest.h>

#include "app/uikit/dib_static.h"
#include "common/bitmap/dib.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

// Checks by screen pixels that the static repaints when its picture is replaced and leaves the
// panel around it alone.
TEST(DibStaticTest, AnOwnerDrawnStaticShowsItsPictureAndItsChanges) {
    test::StartTestUi();
    CWnd panel;
    ASSERT_TRUE(panel.CreateEx(0, WC_DEFAULT, "panel", WS_POPUP | WS_VISIBLE, RECT{600, 500, 700, 580}, nullptr, 0));
    DibStatic picture;
    // The static is 40 x 30, the size of the pictures below, and covers the screen from (610, 510)
    // to (650, 540).
    ASSERT_TRUE(picture.Create(1388, DibStatic::kDrawnStyle, "", &panel, RECT{10, 10, 50, 40}, POINT{0, 0}, nullptr));
    const auto show = [&](BYTE blue, BYTE green, BYTE red) {
        Dib image(40, 30, 24);
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x) {
                // Rows are Stride() bytes apart, and a pixel takes three bytes in the order blue,
                // green, red.
                BYTE* p = image.Bits() + size_t(y) * image.Stride() + size_t(x) * 3;
                // The left half in the colour, the right half white.
                p[0] = x < 20 ? blue : 255, p[1] = x < 20 ? green : 255, p[2] = x < 20 ? red : 255;
            }
        picture.SetDib(image);
        // The panel is redrawn together with its child, so the static has painted before a pixel
        // is read.
        panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpPending();
    };
    const auto pixel = [](int x, int y) {
        CDC* screen = CDC::FromHandle(::GetDC(nullptr));
        const COLORREF colour = screen->GetPixel(x, y);
        ::ReleaseDC(nullptr, screen->m_hDC);
        return colour;
    };
    show(0, 0, 0);
    // Screen x 615 is picture column 5, in the coloured half; 645 is column 35, in the white half.
    EXPECT_EQ(pixel(615, 520), RGB(0, 0, 0));
    EXPECT_EQ(pixel(645, 520), RGB(255, 255, 255));
    show(30, 160, 200);
    EXPECT_EQ(pixel(615, 520), RGB(200, 160, 30)) << "a new picture replaces the old one";
    EXPECT_EQ(pixel(605, 505), pixel(695, 575)) << "the panel shows around the picture";
    panel.DestroyWindow();
}

}  // namespace
}  // namespace fw
