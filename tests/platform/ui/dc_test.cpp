/*
 * Checks what drawing through device contexts leaves in stored bitmaps, in windows and on the
 * screen. The bitmap tests build a MemoryCanvas, draw through its context, and then compare the
 * raw bytes or the colours read back with values worked out by hand. The window tests draw through
 * short-lived client contexts and read the result through the same context or a later one. Each
 * test starts the test UI first and makes its own windows and canvases, so the tests share no
 * drawing state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"
#include "ui_test.h"

namespace {

// A memory context on a new bitmap of the given depth, bottom row first as stored bitmaps are.
struct MemoryCanvas {
    // Builds the section in three steps: a header in a buffer with room for a colour table, the
    // bitmap from that header, then a context with the bitmap selected. A top-down picture is
    // asked for by a negative height, while the height field keeps the positive number for Row.
    MemoryCanvas(int width, int height, int bits, bool top_down = false) {
        BITMAPINFO info;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = top_down ? -height : height;
        info.bmiHeader.biBitCount = static_cast<WORD>(bits);
        // BITMAPINFO declares room for one table entry only, but an 8-bit bitmap has up to 256, so
        // the header is copied into a buffer large enough for all of them.
        std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        std::memcpy(header.data(), &info.bmiHeader, sizeof(BITMAPINFOHEADER));
        auto* table = reinterpret_cast<RGBQUAD*>(header.data() + sizeof(BITMAPINFOHEADER));
        // Entry i is the grey of level i. Only 8-bit canvases look their colours up here; at 24
        // and 32 bits the pixels hold the colours themselves.
        for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        // The call sets pixels to the section's own memory, so that pointer is good only while the
        // bitmap exists.
        bitmap.m_hObject = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(header.data()), DIB_RGB_COLORS, &pixels);
        stride = DibRowBytes(width, bits);
        this->height = height;
        this->top_down = top_down;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
    // Takes y counted from the top of the picture and finds the row in memory. With height 8 and
    // bottom-up storage, Row(0) is stored row 7 and Row(2) is stored row 5. The row number is not
    // checked, so callers must keep it from 0 to height - 1.
    BYTE* Row(int y) { return static_cast<BYTE*>(pixels) + stride * static_cast<std::size_t>(top_down ? y : height - 1 - y); }

    // Declared before the context, so the context, destroyed in reverse order, goes first, while
    // the bitmap selected into it still exists.
    CBitmap bitmap;
    CDC dc;
    void* pixels = nullptr;
    std::size_t stride = 0;
    int height = 0;
    bool top_down = false;
};

// Fills through one context and reads through another, so the colour must have reached something
// the two share, not just the state of the first context.
TEST(DeviceContext, FillOnAWindowReachesItsSurfaceWithNoEventLoop) {
    fw::test::StartTestUi();
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Canvas", WS_POPUP | WS_VISIBLE, RECT{0, 0, 64, 48}, nullptr, 0));
    {
        // The inner scope ends this context before the reader is made.
        CClientDC dc(&window);
        const RECT area{8, 8, 24, 20};
        dc.FillSolidRect(&area, RGB(47, 198, 168));
    }
    // No loop has run: the pixels are in the window's surface already.
    CClientDC reader(&window);
    EXPECT_EQ(reader.GetPixel(10, 10), RGB(47, 198, 168));
    // Right and bottom edges are exclusive: the fill covers x 8-23 and y 8-19, so (23, 19) is its
    // last pixel and (24, 19) the first one outside.
    EXPECT_EQ(reader.GetPixel(23, 19), RGB(47, 198, 168));
    EXPECT_EQ(reader.GetPixel(24, 19), RGB(0, 0, 0)) << "pixels never drawn stay transparent";
    window.DestroyWindow();
}

TEST(DeviceContext, DrawsIntoStoredBitmapsInTheirRowOrder) {
    fw::test::StartTestUi();
    for (const int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        MemoryCanvas canvas(16, 8, bits);
        const RECT top_rows{0, 0, 16, 2};
        canvas.dc.FillSolidRect(&top_rows, RGB(10, 20, 30));
        // The first two rows on the screen are the last two stored.
        const BYTE* stored = canvas.Row(0);
        EXPECT_EQ(stored[0], 30);  // blue first
        EXPECT_EQ(stored[1], 20);
        EXPECT_EQ(stored[2], 10);
        // Row 2 is the first below the fill and still holds the zeros of the new bitmap.
        EXPECT_EQ(canvas.Row(2)[0], 0);
        // Goes to the memory without Row, so a mistake in Row's flip cannot hide one in the
        // drawing. Eight rows put the top one at stored row 7.
        EXPECT_EQ(static_cast<BYTE*>(canvas.pixels)[canvas.stride * 7], 30) << "the top row is stored last";
    }
}

// A solid fill keeps to the clip and the viewport in every row order: top-down pictures are filled
// directly, bottom-up ones through the painter.
TEST(DeviceContext, SolidFillsKeepToTheClipAndTheViewport) {
    fw::test::StartTestUi();
    for (const bool top_down : {true, false}) {
        SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
        MemoryCanvas canvas(24, 16, 32, top_down);
        const RECT all{0, 0, 24, 16};
        // Gives the pixels outside the later fill a known colour to keep.
        canvas.dc.FillSolidRect(&all, RGB(9, 9, 9));
        // Logical (0, 0) now lies at device (4, 2). The clip calls below take logical units, so
        // the origin has to be set before them.
        canvas.dc.SetViewportOrg(4, 2);
        // In logical units the clip keeps x 0-9 and drops a hole at x 3-4, y 1-2.
        canvas.dc.IntersectClipRect(0, 0, 10, 20);
        canvas.dc.ExcludeClipRect(3, 1, 5, 3);
        // This form takes a position and a size: x -2 to 17, y 0 to 5. It runs past the clip on
        // both sides, so the clip alone decides that x 0-9 changes, and row 6 is the first one
        // below it.
        canvas.dc.FillSolidRect(-2, 0, 20, 6, RGB(200, 100, 50));
        // Read from memory: the context answers only inside its clip. Logical x, y lie at x + 4, y + 2.
        const auto at = [&](int x, int y) {
            // Four bytes a pixel, stored blue, green, red, alpha. at(0, 0) reads Row(2) from byte
            // 16 and returns the channels as red, green, blue, alpha.
            const BYTE* p = canvas.Row(y + 2) + 4 * (x + 4);
            return std::vector<int>{p[2], p[1], p[0], p[3]};
        };
        // The 255 at the end requires both fills to have written opaque alpha, which a colour read
        // with GetPixel would not show.
        const std::vector<int> filled{200, 100, 50, 255}, old{9, 9, 9, 255};
        EXPECT_EQ(at(0, 0), filled);
        EXPECT_EQ(at(9, 5), filled);
        // The hole's right edge is exclusive, so x 5 is the first filled column beside it.
        EXPECT_EQ(at(5, 1), filled);
        EXPECT_EQ(at(-1, 0), old) << "left of the clip";
        EXPECT_EQ(at(10, 0), old) << "right of the clip";
        EXPECT_EQ(at(3, 1), old) << "in the hole";
        EXPECT_EQ(at(4, 2), old) << "in the hole";
        EXPECT_EQ(at(0, 6), old) << "below the fill";
        // GetPixel takes logical units too: this reads device (4, 2).
        EXPECT_EQ(canvas.dc.GetPixel(0, 0), RGB(200, 100, 50));
        EXPECT_EQ(canvas.dc.GetBkColor(), RGB(200, 100, 50)) << "the fill sets the background colour";
    }
}

// A piece of a stored picture lands where it is asked for, in the picture's own row order and
// depth, and what the source rectangle takes from beyond the picture draws clear.
TEST(DeviceContext, StretchDibitsDrawsThePieceOfAStoredPictureItNames) {
    fw::test::StartTestUi();
    constexpr int kWidth = 40, kHeight = 30;
    // Each pixel's colour tells where it lies: red x * 5, green y * 7, blue 99.
    const auto colour_at = [](int x, int y) { return RGB(x * 5, y * 7, 99); };
    for (const int bits : {8, 16, 24, 32}) {
        for (const bool top_down : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (top_down ? " top-down" : " bottom-up"));
            const std::size_t stride = DibRowBytes(kWidth, bits);
            std::vector<BYTE> pixels(stride * kHeight);
            std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
            auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
            info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info->bmiHeader.biWidth = kWidth;
            info->bmiHeader.biHeight = top_down ? -kHeight : kHeight;
            info->bmiHeader.biPlanes = 1;
            info->bmiHeader.biBitCount = static_cast<WORD>(bits);
            // At 16 bits, BI_RGB means five bits a channel with the top bit unused, which is how
            // the pixels are packed below.
            info->bmiHeader.biCompression = BI_RGB;
            auto* table = reinterpret_cast<RGBQUAD*>(header.data() + sizeof(BITMAPINFOHEADER));
            // RGBQUAD lists blue first, so index i is red 255 - i, green i, blue 99. Pixels use
            // index x + y, at most 39 + 29 = 68.
            for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{99, static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 0};
            // The expected colour of a pixel as the depth can hold it.
            const auto held = [&](int x, int y) -> COLORREF {
                const COLORREF c = colour_at(x, y);
                if (bits == 8) return RGB(255 - (x + y), x + y, 99);
                if (bits == 16) {
                    // Cuts a channel to five bits and spreads it over 0-255 again. Red 50 becomes
                    // 6, then 6 * 255 / 31 = 49, so the expected colour differs from the one put
                    // in.
                    const auto five = [](int v) { return (v >> 3) * 255 / 31; };
                    return RGB(five(GetRValue(c)), five(GetGValue(c)), five(GetBValue(c)));
                }
                return c;
            };
            for (int y = 0; y < kHeight; ++y) {
                BYTE* row = pixels.data() + stride * static_cast<std::size_t>(top_down ? y : kHeight - 1 - y);
                for (int x = 0; x < kWidth; ++x) {
                    const COLORREF c = colour_at(x, y);
                    if (bits == 8) {
                        row[x] = static_cast<BYTE>(x + y);
                    } else if (bits == 16) {
                        // Red goes to bits 10-14, green to 5-9 and blue to 0-4; the shifts bind
                        // tighter than the ors. The next line stores the low byte first.
                        const unsigned v = (GetRValue(c) >> 3) << 10 | (GetGValue(c) >> 3) << 5 | GetBValue(c) >> 3;
                        row[2 * x] = static_cast<BYTE>(v), row[2 * x + 1] = static_cast<BYTE>(v >> 8);
                    } else {
                        BYTE* p = row + x * (bits / 8);
                        p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
                        if (bits == 32) p[3] = 0;  // drawn opaque all the same
                    }
                }
            }
            MemoryCanvas canvas(32, 24, 32);
            const RECT all{0, 0, 32, 24};
            canvas.dc.FillSolidRect(&all, RGB(1, 2, 3));
            // Picture pixels x 10-21, y 4-11 (counted from the top) at 2, 3 of the canvas.
            const int sy = top_down ? 4 : kHeight - (4 + 8);
            // The return value is the number of rows, 8 here. Source and target sizes are equal,
            // so nothing is scaled and colours can be compared exactly.
            ASSERT_EQ(canvas.dc.StretchDIBits(2, 3, 12, 8, 10, sy, 12, 8, pixels.data(), info, DIB_RGB_COLORS, SRCCOPY), 8);
            // Three corners and two other points; a piece shifted by one pixel or flipped would
            // give different colours at them.
            for (const POINT at : {POINT{0, 0}, POINT{5, 7}, POINT{11, 7}, POINT{11, 0}, POINT{3, 2}}) {
                SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
                EXPECT_EQ(canvas.dc.GetPixel(2 + at.x, 3 + at.y), held(10 + at.x, 4 + at.y));
            }
            EXPECT_EQ(canvas.dc.GetPixel(1, 3), RGB(1, 2, 3)) << "nothing is drawn beside the piece";
            // The piece covers x 2-13 and y 3-10, so this is the first pixel to the right of its
            // last row.
            EXPECT_EQ(canvas.dc.GetPixel(14, 10), RGB(1, 2, 3));
            // A source rectangle that runs past the picture's right edge: the part beyond is clear.
            const int past_y = top_down ? 0 : kHeight - 4;
            // Source x 36-43 in a picture 40 wide: columns 36-39 exist and land on x 20-23,
            // columns 40-43 do not and fall on x 24-27.
            ASSERT_EQ(canvas.dc.StretchDIBits(20, 16, 8, 4, 36, past_y, 8, 4, pixels.data(), info, DIB_RGB_COLORS, SRCCOPY), 4);
            EXPECT_EQ(canvas.dc.GetPixel(20, 16), held(36, 0));
            EXPECT_EQ(canvas.dc.GetPixel(23, 19), held(39, 3));
            // Zero here, not the canvas colour (1, 2, 3), shows that the part beyond the picture
            // replaces what was there.
            EXPECT_EQ(canvas.dc.GetPixel(24, 16) & 0xFFFFFF, RGB(0, 0, 0));
        }
    }
}

// Draws each shape twice with exclusive or and compares the whole memory, alpha bytes included,
// with a copy taken before.
TEST(DeviceContext, ExclusiveOrTwiceLeavesThePixelsAsTheyWere) {
    fw::test::StartTestUi();
    MemoryCanvas canvas(32, 32, 32, true);
    const RECT all{0, 0, 32, 32};
    canvas.dc.FillSolidRect(&all, RGB(30, 60, 90));
    const std::vector<BYTE> before(static_cast<BYTE*>(canvas.pixels), static_cast<BYTE*>(canvas.pixels) + canvas.stride * 32);

    CBrush brush(RGB(255, 0, 255));
    canvas.dc.SelectObject(&brush);
    canvas.dc.PatBlt(4, 4, 10, 10, PATINVERT);
    // Red 30 turns into 225 and blue 90 into 165; green is combined with 0 and stays 60. Checking
    // this between the two calls proves that the first one drew at all.
    EXPECT_EQ(canvas.dc.GetPixel(5, 5), RGB(30 ^ 255, 60, 90 ^ 255));
    canvas.dc.PatBlt(4, 4, 10, 10, PATINVERT);

    CPen pen(PS_DOT, 1, RGB(255, 255, 255));
    canvas.dc.SelectObject(&pen);
    canvas.dc.SetROP2(R2_XORPEN);
    for (int pass = 0; pass < 2; ++pass) {
        // LineTo moves the current position, so each pass has to start from the same point for its
        // dots to fall on the same pixels.
        canvas.dc.MoveTo(0, 16);
        canvas.dc.LineTo(31, 16);
        // With no brush, Rectangle draws just its outline. DrawFocusRect combines by exclusive or
        // on its own, so the second pass undoes it as well.
        canvas.dc.SelectStockObject(NULL_BRUSH);
        canvas.dc.Rectangle(2, 2, 30, 30);
        const RECT focus{6, 6, 20, 20};
        canvas.dc.DrawFocusRect(&focus);
    }
    const std::vector<BYTE> after(static_cast<BYTE*>(canvas.pixels), static_cast<BYTE*>(canvas.pixels) + canvas.stride * 32);
    EXPECT_EQ(before, after);
}

TEST(DeviceContext, TernaryRasterOperationsFollowTheirTruthTables) {
    fw::test::StartTestUi();
    // In binary the values are 00001111, 00110011 and 01010101, so the eight bits of the red
    // channel run through all eight combinations of target, source and brush. One red byte thus
    // checks an operation's whole truth table.
    struct Case {
        DWORD rop;
        COLORREF expected;  // target 0x0F0F0F, source 0x333333, brush 0x550055
    };
    // The two codes written as numbers choose by the source bit. The first takes the target where
    // the source is 1 and the brush elsewhere: red is 0x44 | 0x03 = 0x47. The second does the
    // reverse: 0x0C | 0x11 = 0x1D.
    const Case cases[] = {
        {SRCCOPY, RGB(0x33, 0x33, 0x33)},   {SRCPAINT, RGB(0x3F, 0x3F, 0x3F)},
        {SRCAND, RGB(0x03, 0x03, 0x03)},    {SRCINVERT, RGB(0x3C, 0x3C, 0x3C)},
        {NOTSRCCOPY, RGB(0xCC, 0xCC, 0xCC)}, {DSTINVERT, RGB(0xF0, 0xF0, 0xF0)},
        {PATCOPY, RGB(0x55, 0x00, 0x55)},   {BLACKNESS, RGB(0, 0, 0)},
        {0x00B8074A, RGB((0x55 & ~0x33) | (0x0F & 0x33), 0x0F & 0x33, (0x55 & ~0x33) | (0x0F & 0x33))},  // PSDPxax
        {0x00E20746, RGB((0x0F & ~0x33) | (0x55 & 0x33), 0x0F & ~0x33, (0x0F & ~0x33) | (0x55 & 0x33))},  // DSPDxax
    };
    MemoryCanvas source(4, 4, 32, true);
    const RECT all{0, 0, 4, 4};
    source.dc.FillSolidRect(&all, RGB(0x33, 0x33, 0x33));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop);
        // Each operation changes its target, so each case gets a new one; the source is only read
        // and serves them all.
        MemoryCanvas target(4, 4, 32, true);
        target.dc.FillSolidRect(&all, RGB(0x0F, 0x0F, 0x0F));
        CBrush brush(RGB(0x55, 0x00, 0x55));
        target.dc.SelectObject(&brush);
        target.dc.BitBlt(0, 0, 4, 4, &source.dc, 0, 0, c.rop);
        EXPECT_EQ(target.dc.GetPixel(1, 1), c.expected);
    }
}

// Fills a triangle with a palette index in place of a colour, then gathers every byte value in the
// bitmap, so that a single blended edge pixel would show up as a third value.
TEST(DeviceContext, EightBitTargetsHoldPaletteIndicesWithoutSmoothing) {
    fw::test::StartTestUi();
    MemoryCanvas mask(32, 32, 8, true);
    CBrush brush(PALETTEINDEX(200));
    // Without an outline pen, just the fill writes to the bitmap.
    CPen none(PS_NULL, 0, 0);
    mask.dc.SelectObject(&brush);
    mask.dc.SelectObject(&none);
    const POINT triangle[] = {{0, 0}, {31, 0}, {0, 31}};
    mask.dc.Polygon(triangle, 3);
    std::set<int> values;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) values.insert(mask.Row(y)[x]);
    }
    EXPECT_EQ(values, (std::set<int>{0, 200})) << "an unsmoothed fill has no in-between values";
    // The slanted side follows x + y = 31: (2, 2) lies well inside it and (30, 30) well outside.
    EXPECT_EQ(mask.Row(2)[2], 200);
    EXPECT_EQ(mask.Row(30)[30], 0);
}

TEST(DeviceContext, TextMeasuresAndDraws) {
    fw::test::StartTestUi();
    MemoryCanvas canvas(200, 40, 32, true);
    const RECT all{0, 0, 200, 40};
    canvas.dc.FillSolidRect(&all, RGB(0, 0, 0));
    CFont font;
    // A negative height asks for the size of the characters themselves; a positive one would
    // include the space above them.
    ASSERT_TRUE(font.CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_RASTER_PRECIS, CLIP_CHARACTER_PRECIS,
                                DEFAULT_QUALITY, 0, "Arial"));
    canvas.dc.SelectObject(&font);
    RECT measured{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and sets the rectangle to the text's size. As it starts at 0, its
    // right edge is the width, which GetTextExtent must match.
    canvas.dc.DrawText(std::string_view("Summer trip"), &measured, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(measured.right, 40);
    EXPECT_LT(measured.right, 150);
    EXPECT_EQ(canvas.dc.GetTextExtent("Summer trip").cx, measured.right);

    canvas.dc.SetTextColor(RGB(255, 255, 255));
    canvas.dc.SetBkMode(TRANSPARENT);
    RECT box{0, 0, 60, 40};
    std::string long_name = "A very long name for a clip";
    // DT_MODIFYSTRING writes the shortened text back into the string, so the string is both input
    // and result here.
    canvas.dc.DrawText(long_name, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING | DT_VCENTER);
    EXPECT_NE(long_name, "A very long name for a clip");
    EXPECT_NE(long_name.find("\xE2\x80\xA6"), std::string::npos) << long_name;
    int lit = 0, beyond = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Anything not black counts, so faint smoothed edges are caught beyond x 59 too.
            const bool on = canvas.dc.GetPixel(x, y) != RGB(0, 0, 0);
            lit += on;
            beyond += on && x >= 60;
        }
    }
    EXPECT_GT(lit, 30);
    EXPECT_EQ(beyond, 0) << "text is clipped to its rectangle";
}

// The faces that stood for dialog text, and the fixed-pitch face of time codes, read as large as
// the labels: their text is as wide as the same text in the label font. A text face asked for at
// a small size stays small.
TEST(DeviceContext, DialogTextFacesReadAsLargeAsTheLabels) {
    fw::test::StartTestUi();
    MemoryCanvas canvas(200, 40, 32, true);
    const std::string_view text = "0:00:00.00 Name";
    canvas.dc.SelectObject(GetStockObject(DEFAULT_GUI_FONT));
    const int label = canvas.dc.GetTextExtent(text).cx;
    // If both widths were 0, the equality checks below would pass without measuring anything.
    ASSERT_GT(label, 0);
    // The lower-case "courier" shows that case does not matter in the face name, and "Courier New"
    // that the whole name has to match, not just its beginning.
    const struct {
        const char* face;
        int height;
        bool as_label;
    } cases[] = {{"MS Shell Dlg", 12, true}, {"MS Sans Serif", 10, true}, {"Courier", -10, true},
                 {"Courier", -9, true},      {"courier", -10, true},      {"Arial", 12, false},
                 {"Courier New", 12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
        CFont font;
        ASSERT_TRUE(font.CreateFont(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_RASTER_PRECIS,
                                    CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, 0, c.face));
        canvas.dc.SelectObject(&font);
        const int width = canvas.dc.GetTextExtent(text).cx;
        if (c.as_label)
            EXPECT_EQ(width, label);
        else
            EXPECT_LT(width, label);
    }
    CFont larger;
    ASSERT_TRUE(larger.CreateFont(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_RASTER_PRECIS,
                                  CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, 0, "Courier"));
    canvas.dc.SelectObject(&larger);
    EXPECT_GT(canvas.dc.GetTextExtent(text).cx, label) << "a larger size is kept";
}

// Premultiplied source over an opaque target: result = source + target * (255 - alpha) / 255. Red
// is 100 + 0, and blue is 0 + 200 * 127 / 255, about 99.6. The tolerance of 1 leaves room for
// either way of rounding.
TEST(DeviceContext, AlphaBlendComposesPremultipliedPixels) {
    fw::test::StartTestUi();
    MemoryCanvas target(4, 4, 32, true);
    const RECT all{0, 0, 4, 4};
    target.dc.FillSolidRect(&all, RGB(0, 0, 200));
    MemoryCanvas source(4, 4, 32, true);
    // Red at half coverage, premultiplied: (100, 0, 0, 128).
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            BYTE* px = source.Row(y) + 4 * x;
            px[0] = 0;
            px[1] = 0;
            px[2] = 100;
            px[3] = 128;
        }
    }
    // The constant alpha of 255 adds no fading, so only each pixel's own alpha counts.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(target.dc.AlphaBlend(0, 0, 4, 4, &source.dc, 0, 0, 4, 4, blend));
    const COLORREF c = target.dc.GetPixel(2, 2);
    EXPECT_NEAR(GetRValue(c), 100, 1);
    EXPECT_NEAR(GetBValue(c), 99, 1);
}

TEST(DeviceContext, OverChildrenDrawingLiesOnTheOverlayUntilRepainted) {
    fw::test::StartTestUi();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 80, 80}, nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "Child", WS_CHILD | WS_VISIBLE, RECT{10, 10, 50, 50}, &parent, 1));
    {
        CClientDC dc(&parent);
        // The marker crosses the child, which covers x 10-49 and y 10-49 of the parent; the point
        // read below, (30, 21), lies on both.
        const RECT marker{0, 20, 80, 22};
        dc.FillSolidRect(&marker, RGB(255, 107, 94));
        EXPECT_EQ(dc.GetPixel(30, 21), RGB(255, 107, 94));
    }
    // The parent's own pixels are untouched; painting the area again clears the marker.
    parent.ModifyStyle(0, WS_CLIPCHILDREN);
    {
        // Made while the parent clips its children, this context reads the parent's own surface,
        // where the marker must not have gone.
        CClientDC surface(&parent);
        EXPECT_EQ(surface.GetPixel(30, 21), RGB(0, 0, 0));
    }
    // The style has to come off again before the last read. With it on, the context would skip the
    // overlay and read black even if the marker were still there.
    parent.ModifyStyle(WS_CLIPCHILDREN, 0);
    // RDW_UPDATENOW paints before the call returns, which matters as no message loop runs here.
    parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    {
        CClientDC dc(&parent);
        EXPECT_EQ(dc.GetPixel(30, 21), RGB(0, 0, 0));
    }
    parent.DestroyWindow();
}

// A child's pixels that were never drawn read as what the screen shows there: the windows it lies
// in, through it. A context that blends a picture over what it reads gets the panel behind a rounded
// button's corners, not black.
TEST(DeviceContext, AChildReadsWhatShowsThroughItsPixelsNeverDrawn) {
    fw::test::StartTestUi();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Panel", WS_POPUP | WS_VISIBLE, RECT{0, 0, 80, 60}, nullptr, 0));
    {
        CClientDC dc(&parent);
        const RECT all{0, 0, 80, 60}, stripe{0, 30, 80, 32};
        dc.FillSolidRect(&all, RGB(32, 35, 42));
        dc.FillSolidRect(&stripe, RGB(255, 107, 94));
    }
    CWnd box, button;
    ASSERT_TRUE(box.Create(nullptr, "Box", WS_CHILD | WS_VISIBLE, RECT{10, 10, 70, 50}, &parent, 1));
    ASSERT_TRUE(button.Create(nullptr, "Button", WS_CHILD | WS_VISIBLE, RECT{5, 5, 45, 35}, &box, 2));
    {
        CClientDC dc(&box);
        // This patch ends at x 3 of the box, and the button starts at x 5, so it cannot show
        // through the button.
        const RECT corner{0, 0, 4, 4};
        dc.FillSolidRect(&corner, RGB(44, 48, 57));
    }
    CClientDC dc(&button);
    // Button (30, 10) is box (35, 15) and panel (45, 25), above the stripe. Five rows lower is
    // panel (45, 30), the stripe's first row.
    EXPECT_EQ(dc.GetPixel(30, 10), RGB(32, 35, 42)) << "the panel, through the box and the button";
    EXPECT_EQ(dc.GetPixel(30, 15), RGB(255, 107, 94)) << "the panel's stripe, at the button's own place";
    {
        CClientDC on_box(&box);
        EXPECT_EQ(on_box.GetPixel(1, 1), RGB(44, 48, 57)) << "what the box drew itself";
    }
    const RECT face{2, 2, 10, 10};
    dc.FillSolidRect(&face, RGB(47, 198, 168));
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(47, 198, 168)) << "what the button drew itself";
    // Just outside the face: drawing some of the button's pixels must not stop the others from
    // showing the panel.
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(32, 35, 42));
    button.DestroyWindow();
    box.DestroyWindow();
    parent.DestroyWindow();
}

// A label as the program draws many: its text in red with nothing behind it, repainted (without
// erasing) when its text changes.
class BareLabel : public CWnd {
public:
    // The base class handles the message first, so the new text is in place when the window is
    // marked for painting. Marking does not paint yet; UpdateWindow in the test does.
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        const LRESULT result = CWnd::WindowProc(message, wparam, lparam);
        if (message == WM_SETTEXT) Invalidate(FALSE);
        return result;
    }

protected:
    // Draws the text and nothing else, so painting here covers no pixel of the earlier text.
    void OnPaint() override {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 0, 0));
        dc.DrawText(GetWindowText(), &client, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    // A nonzero result says the background is dealt with, though nothing is drawn, so the parent's
    // panel stays visible behind the text.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

TEST(DeviceContext, ALabelsNewTextShowsNothingOfTheTextBeforeIt) {
    fw::test::StartTestUi();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Panel", WS_POPUP | WS_VISIBLE, RECT{0, 0, 320, 40}, nullptr, 0));
    {
        CClientDC dc(&parent);
        const RECT all{0, 0, 320, 40};
        dc.FillSolidRect(&all, RGB(40, 40, 48));
    }
    BareLabel label;
    ASSERT_TRUE(label.Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{10, 10, 310, 30}, &parent, 1));
    // Paints what is pending, then counts red pixels from column from_x to the label's right edge.
    // The panel's red is 40 and the text's 255, so the limit of 128 separates them.
    const auto red = [&](int from_x) {
        label.UpdateWindow();
        CClientDC dc(&label);
        int count = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = from_x; x < 300; ++x) count += GetRValue(dc.GetPixel(x, y)) > 0x80 ? 1 : 0;
        return count;
    };
    label.SetWindowText(std::string(30, 'W'));
    // Without this the last check would prove nothing: a long text that was not drawn leaves no
    // pixels behind either.
    ASSERT_GT(red(150), 20) << "the long text reaches past the middle";
    label.SetWindowText("Wi");
    EXPECT_GT(red(0), 0) << "the short text is drawn";
    EXPECT_EQ(red(40), 0) << "no pixel of the long text is left";
    label.DestroyWindow();
    parent.DestroyWindow();
}

}  // namespace

namespace {

// Reads through the context of the whole screen, so the window's place matters: its centre (30,
// 25) becomes (130, 145) on the screen.
TEST(DeviceContext, TheScreensContextReadsWhatTheScreenShows) {
    fw::test::StartTestUi();
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Swatch", WS_POPUP | WS_VISIBLE, RECT{100, 120, 160, 170}, nullptr, 0));
    fw::PumpPending();
    {
        CClientDC dc(&window);
        const RECT all{0, 0, 60, 50};
        dc.FillSolidRect(&all, RGB(255, 209, 102));
    }
    // Handles pending events after the fill and before the screen is read.
    fw::PumpPending();
    POINT centre{30, 25};
    ::ClientToScreen(window.m_hWnd, &centre);
    const HDC screen = ::GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(CDC::FromHandle(screen)->GetPixel(centre.x, centre.y), RGB(255, 209, 102));
    ::ReleaseDC(nullptr, screen);
    window.DestroyWindow();
}

}  // namespace
