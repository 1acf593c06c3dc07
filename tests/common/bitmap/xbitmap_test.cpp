/*
 * Checks that pixels keep their values on the way between memory bitmaps, DIB sections and GDI
 * bitmaps, and that text, drag frames, palettes and blending change just the pixels they should. A
 * typical case fills a small Dib, builds an XBitmap or DibSection from it, acts on it directly or
 * through a device context, and compares pixels with values worked out by hand. Cases that draw or
 * make GDI bitmaps call StartUi first. The application palette is shared state, so the case that
 * sets it clears it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/app.h"

namespace fw {
namespace {

// The value depends on both x and y, so a shifted or swapped copy shows up: pixel (3, 2) gets
// 0xFF003020. From x = 16 on, x * 16 outgrows its byte and spills into bits 16 and up.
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
    // Here back is the side that gets written, whatever the name suggests, and it must already
    // have its size and depth.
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
    // The rectangle is the place in the target, while the source is read from its own corner:
    // target (3, 3) changes from 0xFF003030 to the 0xFF001010 of wide (1, 1).
    ASSERT_TRUE(target.Copy(wide, &corner));
    EXPECT_EQ(target.GetPixel(3, 3), wide.GetPixel(1, 1));

    // The whole picture at once reaches the bitmap itself, not only its pixel copy.
    Dib other;
    ASSERT_TRUE(other.Create(4, 4, 32));
    other.Set(0xFF123456);
    XBitmap solid(other);
    ASSERT_TRUE(target.Copy(solid));
    std::vector<BYTE> held(target.ImageSize());
    // GDI hands back the bytes it stores itself. Set takes blue in bits 16 to 23, so 0xFF123456
    // lies in memory as 12 34 56 FF.
    target.GetBitmapBits(static_cast<DWORD>(held.size()), held.data());
    EXPECT_EQ(held[0], 0x12);  // blue
    EXPECT_EQ(held[held.size() - 2], 0x56);  // red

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
    // Of 1920 pixels, more than 10 changed means text was drawn, and fewer than 400 means no box
    // was filled behind it.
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
    // For (250, 250, 240), grey 247 has a squared distance of 9 + 9 + 49 = 67 and grey 246 has 16
    // + 16 + 36 = 68, so 247 wins.
    EXPECT_EQ(*picture.PixelAddress(1, 0), 247);

    // Palette indices read their colours from the application palette.
    XPalette::SetAppPalette(&grey);
    picture.GetPaletteRGB(colours);
    EXPECT_EQ(colours[247].rgbRed, 247);
    StartUi();
    Dib source;
    ASSERT_TRUE(source.Create(2, 1, 8));
    source.SetPaletteRamp(256, 0, 0xFFFFFF);
    // Entry 3 no longer has its near-black ramp colour, so a plain copy of index 3 cannot pass for
    // a mapped one.
    source.SetPaletteEntry(3, RGB(90, 90, 90));
    *source.PixelAddress(0, 0) = 3;
    DibSection mapped;
    ASSERT_TRUE(mapped.Create(&source, true));
    EXPECT_EQ(*mapped.PixelAddress(0, 0), 90);
    // grey is a local object, so the shared palette must be cleared before it goes out of scope.
    XPalette::SetAppPalette(nullptr);
}

TEST(DibCopy, CopiesNibblesAndBits) {
    Dib four, copy;
    ASSERT_TRUE(four.Create(5, 1, 4) && copy.Create(5, 1, 4));
    // Cleared first, so that the 0x34 checked below can only come from the copy.
    std::memset(copy.Bits(), 0, copy.ImageSize());
    four.RowAddress(0)[0] = 0x12, four.RowAddress(0)[1] = 0x34, four.RowAddress(0)[2] = 0x50;
    const RECT part{0, 0, 4, 1};
    ASSERT_TRUE(copy.Copy(&four, &part));
    EXPECT_EQ(copy.RowAddress(0)[1], 0x34);

    Dib one, bytes;
    ASSERT_TRUE(one.Create(9, 1, 1) && bytes.Create(9, 1, 8));
    // The highest bit is the leftmost pixel: 0xA0 is 1010 0000 and sets pixels 0 and 2, and 0x80
    // in the second byte sets pixel 8. Widening gives the indices 0 and 1, not black and white
    // levels.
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
        // face is premultiplied by this call, as the check after it shows. With alpha 128, red
        // becomes 200 * 128 / 255, about 100, green about 50, and the blue behind keeps 200 * 127
        // / 255, about 100.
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

namespace fw {
namespace {

TEST(XBitmap, PremultipliesBeforeItBlendsOverAContext) {
    StartUi();
    Dib face;
    ASSERT_TRUE(face.Create(2, 1, 32));
    face.Set(0x80000000 | RGB(200, 100, 0));
    XBitmap bitmap(face);
    ASSERT_TRUE(bitmap.IsValid());
    EXPECT_FALSE(bitmap.IsPremultiplied());

    DibSection back;
    ASSERT_TRUE(back.CreateDIBSection(2, 1, 32));
    back.Set(0xFF000000 | RGB(0, 0, 200));
    {
        DibSectionDC dc(&back);
        // Straight pixels would be blended wrongly, so they are refused until premultiplied.
        EXPECT_FALSE(bitmap.AlphaDraw(&dc));
        // A 32-bit pixel reads as 0xAARRGGBB, so blue 200 (0xC8) is in the low byte, although Set
        // took it in bits 16 to 23. A 24-bit pixel reads the other way round, with blue on top.
        EXPECT_EQ(back.GetPixelValue(1, 0), 0xFF0000C8u);
        EXPECT_GT(bitmap.Premultiply(), 0u);
        EXPECT_EQ(bitmap.GetPixel(0, 0) & 0xFFFFFF, 0x643200u);  // red 200 * 128 >> 8, green 100 * 128 >> 8
        EXPECT_TRUE(bitmap.IsPremultiplied());
        EXPECT_TRUE(bitmap.AlphaDraw(&dc));
    }
    const BYTE* p = back.PixelAddress(1, 0);
    EXPECT_NEAR(p[2], 100, 1);
    EXPECT_NEAR(p[1], 50, 1);
    EXPECT_NEAR(p[0], 100, 1);

    Dib grey;
    ASSERT_TRUE(grey.Create(2, 2, 24));
    XBitmap rgb(grey);
    EXPECT_EQ(rgb.Premultiply(), 0u);
}

TEST(XDC, BufferedTextKeepsTheBackgroundAroundTheGlyphs) {
    StartUi();
    Dib picture;
    Gradient(picture, 60, 20, 32);
    XBitmap background(picture);
    Dib green;
    ASSERT_TRUE(green.Create(60, 20, 32));
    green.Set(0xFF00FF00);
    XBitmap target(green);
    const RECT rect{10, 2, 50, 18};
    {
        XDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap* old = dc.SelectObject(&target);
        dc.DrawTextBuffered("Wg", rect, RGB(255, 255, 255), &background, nullptr, DT_LEFT | DT_TOP);
        dc.SelectObject(old);
    }
    // Outside the rectangle nothing changed; inside, the background's own pixels or the white text.
    EXPECT_EQ(target.GetPixel(5, 5), 0xFF00FF00u);
    // This is the last pixel inside the rectangle, far from text aligned left and top. The top
    // byte is masked off because GDI text does not maintain alpha.
    EXPECT_EQ(target.GetPixel(49, 17) & 0xFFFFFF, picture.GetPixelValue(49, 17) & 0xFFFFFF);
    int white = 0, wrong = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const DWORD v = target.GetPixel(x, y) & 0xFFFFFF;
            white += v == 0xFFFFFF;
            // The gradient itself holds neither pure green nor white, so a green pixel is one the
            // background failed to cover, and a white one is text.
            wrong += v == 0x00FF00;
        }
    EXPECT_GT(white, 5);
    EXPECT_EQ(wrong, 0);
}

TEST(XDC, DragFramesStackBehindTheFirstAndASecondCallErasesThem) {
    StartUi();
    Dib white;
    ASSERT_TRUE(white.Create(64, 48, 32));
    white.Set(0xFFFFFFFF);
    const RECT rect{20, 16, 50, 40};
    // One frame alone, and a stack of three whose further frames lie up and left, behind it.
    auto draw = [&](XBitmap& target, int frames, int times) {
        XDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap* old = dc.SelectObject(&target);
        // Drawing inverts the pixels, so a second call with the same arguments restores them.
        for (int i = 0; i < times; ++i) dc.DrawDragFrame(rect, frames);
        dc.SelectObject(old);
    };
    XBitmap one(white), three(white), twice(white);
    draw(one, 1, 1);
    draw(three, 3, 1);
    draw(twice, 3, 2);
    int inverted = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool in_frame = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom &&
                                  (x < rect.left + 2 || x >= rect.right - 2 || y < rect.top + 2 || y >= rect.bottom - 2);
            // The first frame looks the same with others behind it.
            if (in_frame) {
                EXPECT_EQ(three.GetPixel(x, y), one.GetPixel(x, y)) << x << "," << y;
            }
            inverted += (three.GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF && !in_frame;
            EXPECT_EQ(twice.GetPixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
        }
    EXPECT_GT(inverted, 0);
}

TEST(Dib, MakesScreenBitmapsOfItsPixels) {
    StartUi();
    Dib dib;
    Gradient(dib, 5, 4, 24);
    CBitmap screen;
    ASSERT_TRUE(screen.Attach(dib.CreateDDB()));
    BITMAP description{};
    screen.GetBitmap(&description);
    EXPECT_EQ(description.bmWidth, 5);
    // A screen bitmap takes the display's depth, not the Dib's 24 bits, so this expects a 32-bit
    // display.
    EXPECT_EQ(description.bmBitsPixel, 32);
    std::vector<BYTE> rows(5 * 4 * 4);
    screen.GetBitmapBits(static_cast<DWORD>(rows.size()), rows.data());
    // Row 3 from the top, column 2: green 32, red 48.
    const BYTE* p = rows.data() + (3 * 5 + 2) * 4;
    EXPECT_EQ(p[1], 32);
    EXPECT_EQ(p[2], 48);
    EXPECT_EQ(Dib().CreateDDB(), nullptr);

    XBitmap copy = dib.ToBitmap();
    EXPECT_EQ(copy.GetPixel(2, 3), dib.GetPixelValue(2, 3));
    EXPECT_FALSE(dib.IsResource());
}

}  // namespace
}  // namespace fw
