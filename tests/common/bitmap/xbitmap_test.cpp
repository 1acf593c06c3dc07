#include <gtest/gtest.h>

#include <cstring>

#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/app.h"

namespace fw {
namespace {

void Gradient(Dib& dib, int w, int h, int bits) {
    ASSERT_TRUE(dib.Create(w, h, bits));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) dib.SetPixelValue(x, y, static_cast<DWORD>(0xFF000000u | (x * 16) << 8 | y * 16));
}

TEST(XBitmap, CarriesADibsPixelsBothWays) {
    StartUi();
    Dib source;
    Gradient(source, 8, 6, 32);
    XBitmap bitmap(source);
    ASSERT_TRUE(bitmap.IsValid());
    EXPECT_EQ(bitmap.GetPixel(3, 2), source.GetPixelValue(3, 2));

    Dib back;
    ASSERT_TRUE(back.Create(8, 6, 32));
    ASSERT_TRUE(back.CopyToBitmap(&bitmap));
    EXPECT_EQ(0, std::memcmp(back.Bits(), source.Bits(), source.ImageSize()));

    Dib rgb;
    ASSERT_TRUE(rgb.Create(8, 6, 24));
    ASSERT_TRUE(rgb.CopyToBitmap(&bitmap));
    EXPECT_EQ(rgb.PixelAddress(5, 4)[1], 5 * 16);

    // A pair of depths that is not copied is reported, not passed off as done.
    Dib grey;
    ASSERT_TRUE(grey.Create(8, 6, 8));
    std::memset(grey.Bits(), 7, grey.ImageSize());
    EXPECT_FALSE(grey.CopyToBitmap(&bitmap));
    EXPECT_EQ(grey.Bits()[0], 7);

    Dib made;
    ASSERT_TRUE(made.CreateFromBitmap(&bitmap));
    EXPECT_EQ(made.GetPixelValue(7, 5), source.GetPixelValue(7, 5));
}

TEST(XBitmap, CopiesOnlyBetweenEqualDepths) {
    StartUi();
    Dib a32, a24;
    Gradient(a32, 4, 4, 32);
    Gradient(a24, 4, 4, 24);
    XBitmap wide(a32), narrow(a24), target(a32);
    ASSERT_TRUE(target.IsValid());
    const DWORD before = target.GetPixel(1, 1);
    EXPECT_FALSE(target.Copy(narrow));
    EXPECT_EQ(target.GetPixel(1, 1), before);

    const POINT away{40, 40};
    EXPECT_TRUE(target.Copy(wide, nullptr, &away));

    const RECT corner{2, 2, 4, 4};
    ASSERT_TRUE(target.Copy(wide, &corner));
    EXPECT_EQ(target.GetPixel(3, 3), wide.GetPixel(1, 1));

    // Three bytes read as byte0 << 16 | byte1 << 8 | byte2.
    EXPECT_EQ(narrow.GetPixel(1, 2), 0x001020u);
    EXPECT_EQ(narrow.PixelAddress(4, 0), nullptr);
}

TEST(XBitmap, DrawsTextWithATransparentBackground) {
    StartUi();
    DibSection section;
    ASSERT_TRUE(section.CreateDIBSection(80, 24, 24));
    section.Set(RGB(0, 0, 255));
    {
        DibSectionDC dc(&section);
        const RECT all{0, 0, 80, 24};
        DrawSkinText(&dc, "Wg", all, RGB(255, 255, 255), kNoColor, DT_LEFT | DT_TOP);
    }
    // Blue is the first byte, so it reads 0xFF0000; the glyphs are the only other pixels.
    int inked = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x) inked += section.GetPixelValue(x, y) != 0xFF0000u;
    EXPECT_GT(inked, 10);
    EXPECT_LT(inked, 400);
    EXPECT_EQ(section.GetPixelValue(79, 23), 0xFF0000u);
}

}  // namespace
}  // namespace fw

#include "common/bitmap/xpalette.h"

namespace fw {
namespace {

TEST(XPalette, MapsColoursToTheNearestEntries) {
    XPalette grey;
    ASSERT_TRUE(grey.CreateGreyPalette(0));
    EXPECT_EQ(grey.GetEntryCount(), 256);
    EXPECT_EQ(grey.GetNearestPaletteIndex(RGB(10, 20, 30)), 20u);

    Dib picture;
    ASSERT_TRUE(picture.Create(2, 1, 8));
    picture.SetPaletteEntry(0, RGB(100, 100, 100));
    picture.SetPaletteEntry(1, RGB(250, 250, 240));
    *picture.PixelAddress(0, 0) = 0;
    *picture.PixelAddress(1, 0) = 1;
    RGBQUAD colours[256] = {};
    picture.GetPaletteRGB(colours);
    picture.MapToPalette(colours, &grey);
    EXPECT_EQ(picture.ColorUsage(), DIB_PAL_COLORS);
    EXPECT_EQ(*picture.PixelAddress(0, 0), 100);
    EXPECT_EQ(*picture.PixelAddress(1, 0), 247);

    // Palette indices read their colours from the application palette.
    XPalette::SetAppPalette(&grey);
    picture.GetPaletteRGB(colours);
    EXPECT_EQ(colours[247].rgbRed, 247);
    StartUi();
    Dib source;
    ASSERT_TRUE(source.Create(2, 1, 8));
    source.SetPaletteRamp(256, 0, 0xFFFFFF);
    source.SetPaletteEntry(3, RGB(90, 90, 90));
    *source.PixelAddress(0, 0) = 3;
    DibSection mapped;
    ASSERT_TRUE(mapped.Create(&source, true));
    EXPECT_EQ(*mapped.PixelAddress(0, 0), 90);
    XPalette::SetAppPalette(nullptr);
}

TEST(DibCopy, CopiesNibblesAndBits) {
    Dib four, copy;
    ASSERT_TRUE(four.Create(5, 1, 4) && copy.Create(5, 1, 4));
    std::memset(copy.Bits(), 0, copy.ImageSize());
    four.RowAddress(0)[0] = 0x12, four.RowAddress(0)[1] = 0x34, four.RowAddress(0)[2] = 0x50;
    const RECT part{0, 0, 4, 1};
    ASSERT_TRUE(copy.Copy(&four, &part));
    EXPECT_EQ(copy.RowAddress(0)[1], 0x34);

    Dib one, bytes;
    ASSERT_TRUE(one.Create(9, 1, 1) && bytes.Create(9, 1, 8));
    one.RowAddress(0)[0] = 0xA0, one.RowAddress(0)[1] = 0x80;
    ASSERT_TRUE(bytes.Copy(&one));
    EXPECT_EQ(*bytes.PixelAddress(0, 0), 1);
    EXPECT_EQ(*bytes.PixelAddress(1, 0), 0);
    EXPECT_EQ(*bytes.PixelAddress(2, 0), 1);
    EXPECT_EQ(*bytes.PixelAddress(8, 0), 1);
}

TEST(DibSection, BlendsPremultipliedPixelsOverAContext) {
    StartUi();
    DibSection back;
    ASSERT_TRUE(back.CreateDIBSection(2, 1, 32));
    back.Set(0xFF000000 | RGB(0, 0, 200));
    DibSection face;
    ASSERT_TRUE(face.CreateDIBSection(2, 1, 32));
    face.Set(0x80000000 | RGB(200, 100, 0));
    {
        DibSectionDC dc(&back);
        ASSERT_TRUE(face.AlphaBlendTo(&dc));
    }
    EXPECT_TRUE(face.IsPremultiplied());
    const BYTE* p = back.PixelAddress(0, 0);
    EXPECT_NEAR(p[2], 100, 1);
    EXPECT_NEAR(p[1], 50, 1);
    EXPECT_NEAR(p[0], 100, 1);
}

}  // namespace
}  // namespace fw
