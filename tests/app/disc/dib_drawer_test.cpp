#include "app/disc/dib_drawer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ui/ui_test.h"

namespace fw {
namespace {

// A 24-bit memory context, bottom row stored first.
struct Canvas {
    Canvas(int width, int height) : height(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        bitmap.m_hObject = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels);
        stride = DibRowBytes(width, 24);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
    // Red, green and blue of the pixel at (x, y) counted from the top.
    COLORREF At(int x, int y) const {
        const BYTE* p = static_cast<const BYTE*>(pixels) + stride * size_t(height - 1 - y) + 3 * size_t(x);
        return RGB(p[2], p[1], p[0]);
    }
    CBitmap bitmap;
    CDC dc;
    void* pixels = nullptr;
    size_t stride = 0;
    int height = 0;
};

// A packed 2 x 2 bitmap of 32 bits, its pixels right after the header: top row red, green;
// bottom row blue, white.
std::vector<BYTE> PackedBitmap() {
    std::vector<BYTE> data(sizeof(BITMAPINFOHEADER) + 4 * 4);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = 2;
    header.biHeight = 2;
    header.biPlanes = 1;
    header.biBitCount = 32;
    std::memcpy(data.data(), &header, sizeof header);
    const BYTE pixels[16] = {255, 0, 0, 0, 255, 255, 255, 0,   // stored first: the bottom row, blue and white
                             0, 0, 255, 0, 0, 255, 0, 0};      // the top row, red and green (blue, green, red order)
    std::memcpy(data.data() + sizeof header, pixels, sizeof pixels);
    return data;
}

TEST(DibDrawer, StretchesTheChosenPartOfABitmapIntoTheRectangle) {
    test::StartTestUi();
    const std::vector<BYTE> bitmap = PackedBitmap();
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.data());
    Canvas canvas(8, 8);
    DibDrawer drawer;
    // Drawing needs an opened drawer.
    EXPECT_FALSE(drawer.Draw(canvas.dc.GetSafeHdc(), RECT{0, 0, 8, 8}, header, nullptr, RECT{0, 0, 2, 2}, DDF_NONE));
    ASSERT_TRUE(drawer.Open());

    // The whole bitmap, each pixel four times as wide and high; the pixels follow the header.
    ASSERT_TRUE(drawer.Draw(canvas.dc.GetSafeHdc(), RECT{0, 0, 8, 8}, header, nullptr, RECT{0, 0, 2, 2}, DDF_NONE));
    EXPECT_EQ(canvas.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(6, 2), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(2, 6), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(7, 7), RGB(255, 255, 255));

    // Only the green pixel, into the corner, with the pixels handed over apart from the header.
    const RECT corner{0, 0, 2, 2};
    canvas.dc.FillSolidRect(&corner, RGB(0, 0, 0));
    ASSERT_TRUE(drawer.Draw(canvas.dc.GetSafeHdc(), corner, header, bitmap.data() + sizeof(BITMAPINFOHEADER),
                            RECT{1, 0, 2, 1}, DDF_NONE));
    EXPECT_EQ(canvas.At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(1, 1), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(2, 2), RGB(255, 0, 0)) << "outside the rectangle nothing changes";

    EXPECT_FALSE(drawer.Draw(canvas.dc.GetSafeHdc(), corner, nullptr, nullptr, corner, DDF_NONE));
    drawer.Close();
    EXPECT_FALSE(drawer.IsOpen());
}

}  // namespace
}  // namespace fw
