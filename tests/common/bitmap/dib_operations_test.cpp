// Operations of the bitmap class on small pictures, judged by worked values.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "common/bitmap/xbitmap.h"
#include "platform/archive/archive.h"
#include "platform/ui/app.h"
#include "platform/system/file.h"

namespace fw {
namespace {

// An 8-bit picture whose pixel (x, y) is 10 × y + x.
void FillNumbered(Dib& dib) {
    // Pixels are reached through PixelAddress, so the numbering follows the picture from its top,
    // whichever way the rows are stored. Values stay distinct in pictures as small as these: 5 × 4
    // ends at 34.
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x) *dib.PixelAddress(x, y) = static_cast<BYTE>(10 * y + x);
}

// The 8-bit picture as rows of digits, '.' for 0 and '#' for 255.
std::vector<std::string> Rows(const Dib& dib) {
    std::vector<std::string> rows;
    for (int y = 0; y < dib.Height(); ++y) {
        std::string row;
        for (int x = 0; x < dib.Width(); ++x) {
            const BYTE v = *dib.PixelAddress(x, y);
            // Other values keep just their last digit, 5 printing as '5' and 12 as '2', so the
            // text suits small numbers.
            row += v == 0 ? '.' : v == 255 ? '#' : char('0' + v % 10);
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(DibOperations, FillsAndCopiesAroundAHole) {
    struct Case {
        const char* name;
        // Right and bottom edges lie outside a rectangle: the clip {1, 0, 4, 2} covers columns 1
        // to 3 of rows 0 and 1.
        RECT clip, hole;
        std::vector<std::string> filled;
    };
    const Case cases[] = {
        {"a hole in the middle", {0, 0, 5, 4}, {1, 1, 4, 3}, {"#####", "#...#", "#...#", "#####"}},
        {"a hole at the edge", {0, 0, 5, 4}, {0, 0, 2, 4}, {"..###", "..###", "..###", "..###"}},
        {"a clip smaller than the image", {1, 0, 4, 2}, {2, 1, 3, 2}, {".###.", ".#.#.", ".....", "....."}},
        {"a hole larger than the clip", {1, 1, 3, 3}, {0, 0, 5, 4}, {".....", ".....", ".....", "....."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The negative height makes the rows run from the top. Five 8-bit pixels are padded to 8
        // bytes a row, and clearing ImageSize bytes covers that padding too.
        Dib dib(5, -4, 8);
        std::memset(dib.Bits(), 0, dib.ImageSize());
        dib.SetOutside(255, &c.clip, &c.hole);
        EXPECT_EQ(c.filled, Rows(dib));

        // The same strips, copied at their own places from a numbered picture.
        Dib source(5, -4, 8), copy(5, -4, 8);
        FillNumbered(source);
        std::memset(copy.Bits(), 0, copy.ImageSize());
        copy.CopyOutside(&source, c.clip, c.hole);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // The pattern checked above now serves as a mask. In the first case pixel (4, 2)
                // is '#' and must hold the source's 24; a '.' pixel must still hold the 0 of the
                // memset.
                const bool strip = c.filled[std::size_t(y)][std::size_t(x)] == '#';
                EXPECT_EQ(strip ? *source.PixelAddress(x, y) : 0, *copy.PixelAddress(x, y)) << x << "," << y;
            }
    }
}

TEST(DibOperations, InterleavesTwoFieldsRowByRow) {
    Dib first(3, -2, 8), second(3, -2, 8), frame(3, -4, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            *first.PixelAddress(x, y) = static_cast<BYTE>(1 + y);
            *second.PixelAddress(x, y) = static_cast<BYTE>(5 + y);
        }
    // Row k of the first field goes to frame row 2k and row k of the second to row 2k + 1, so the
    // frame is as high as both fields together.
    ASSERT_TRUE(frame.InterleaveFields(&first, &second));
    EXPECT_EQ((std::vector<std::string>{"111", "555", "222", "666"}), Rows(frame));
    EXPECT_FALSE(frame.InterleaveFields(&first, nullptr));
}

// KeyFromCorner writes coverage 0 where a source pixel has the colour of pixel (0, 0), and a
// nonzero coverage elsewhere. The coverage is the last byte of a target pixel: the alpha at 32
// bits, the single byte at 8 bits.
TEST(DibOperations, KeysOutTheColourOfTheTopLeftPixel) {
    struct Case {
        const char* name;
        int target_bits, source_bits;
    };
    for (const Case& c : {Case{"8-bit coverage of a colour picture", 8, 24}, Case{"32-bit coverage", 32, 24},
                          Case{"coverage of a 32-bit picture keys its colour alone", 8, 32},
                          Case{"coverage of an indexed picture", 8, 8}}) {
        SCOPED_TRACE(c.name);
        Dib source(3, -2, c.source_bits), target(3, -2, c.target_bits);
        // The nonzero filling would print as '#', so a '.' proves that the call wrote the pixel.
        // It also lets the colour bytes of a 32-bit target be checked for staying as they were.
        std::memset(target.Bits(), 0x11, target.ImageSize());
        const int size = source.PixelSize();
        // The corner's colour again at (2, 0) and (1, 1); other colours elsewhere.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                BYTE* p = source.PixelAddress(x, y);
                const bool key = (x == 0 && y == 0) || (x == 2 && y == 0) || (x == 1 && y == 1);
                for (int b = 0; b < size; ++b) p[b] = key ? BYTE(40 + b) : BYTE(90 + x + b);
                // The three key pixels get alpha 0, 120 and 61, so comparing whole 32-bit pixels
                // would miss two of them.
                if (size == 4) p[3] = BYTE(x * 60 + y);  // the alpha byte never decides
            }
        ASSERT_TRUE(target.KeyFromCorner(&source));
        std::vector<std::string> coverage;
        for (int y = 0; y < 2; ++y) {
            std::string row;
            for (int x = 0; x < 3; ++x)
                row += target.PixelAddress(x, y)[target.PixelSize() - 1] == 0 ? '.' : '#';
            coverage.push_back(row);
        }
        EXPECT_EQ((std::vector<std::string>{".#.", "#.#"}), coverage);
        if (c.target_bits == 8) {
            EXPECT_EQ(0x7F, target.Palette()[0x7F].rgbRed) << "an 8-bit target gets the grey ramp";
        } else {
            EXPECT_EQ(0x11, target.PixelAddress(1, 0)[0]) << "only the coverage byte changes";
        }
    }
    // A 24-bit target has no byte that could hold the coverage.
    Dib wrong(3, 2, 24), source(3, 2, 24);
    EXPECT_FALSE(wrong.KeyFromCorner(&source));
}

TEST(DibOperations, ThePackedFormIsTheArchiveFormAndReadsBack) {
    Dib dib(3, 2, 8);
    // The channels run differently, entry 200 being (200, 55, 100), so swapped channels or shifted
    // entries fail the comparison of the tables below.
    for (int i = 0; i < 256; ++i) dib.SetPaletteEntry(i, RGB(i, 255 - i, i / 2));
    FillNumbered(dib);
    CMemFile file;
    {
        // The archive ends with this scope, so what it stored has reached the file before the
        // length is taken.
        CArchive ar(&file, CArchive::store);
        dib.StoreToArchive(ar);
    }
    const std::size_t length = static_cast<std::size_t>(file.GetLength());
    // That is 40 bytes of header, 256 × 4 of colour table and two rows of 4 bytes: 1072.
    ASSERT_EQ(dib.HeaderSize() + dib.ImageSize(), length) << "nothing of its own before the header";
    std::vector<BYTE> packed(length);
    file.SeekToBegin();
    file.Read(packed.data(), static_cast<UINT>(length));

    Dib back;
    ASSERT_TRUE(back.CreateFromPacked(packed.data(), packed.size()));
    EXPECT_EQ(3, back.Width());
    EXPECT_EQ(2, back.Height());
    EXPECT_EQ(0, std::memcmp(back.Palette(), dib.Palette(), 256 * 4));
    EXPECT_EQ(Rows(dib), Rows(back));
    // One missing byte is enough for a refusal, and the good picture that the object held before
    // is gone too: a failed create leaves it invalid.
    EXPECT_FALSE(back.CreateFromPacked(packed.data(), packed.size() - 1)) << "bytes that end early";
    EXPECT_FALSE(back.IsValid());
    std::vector<BYTE> damaged = packed;
    // Bytes 4 to 7 are biWidth, behind the four bytes of biSize.
    damaged[4] = 0, damaged[5] = 0, damaged[6] = 0, damaged[7] = 0;  // no width
    EXPECT_FALSE(back.CreateFromPacked(damaged.data(), damaged.size()));
    EXPECT_FALSE(back.CreateFromPacked(nullptr, 0));
}

// A 24-bit picture whose pixel (x, y) has blue 10 × x, green 10 × y and red 200.
void FillColours(Dib& dib) {
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x) {
            BYTE* p = dib.PixelAddress(x, y);
            p[0] = static_cast<BYTE>(10 * x), p[1] = static_cast<BYTE>(10 * y), p[2] = 200;
        }
}

TEST(DibOperations, CopiesADrawableBitmapsPixelsIntoARectangleKeepingOrMakingAlpha) {
    StartUi();
    Dib colours(6, 4, 24);
    FillColours(colours);
    XBitmap bitmap(colours);
    ASSERT_TRUE(bitmap.IsValid());
    for (const bool keeps_alpha : {true, false}) {
        SCOPED_TRACE(keeps_alpha ? "CopyFromBitmap" : "CopyToBitmap");
        Dib target(5, -3, 32);
        // From the top byte down the value is alpha, blue, green, red, so an untouched pixel reads
        // 1, 2, 3, 0x40 in memory.
        target.Set(0x40010203);
        const RECT into{1, 1, 4, 3};
        const POINT from{2, 0};
        // Both calls read the bitmap and write the target. They differ in the fourth byte: the
        // first keeps the target's alpha, the second sets 255 inside the rectangle.
        ASSERT_TRUE(keeps_alpha ? target.CopyFromBitmap(&bitmap, &into, &from) : target.CopyToBitmap(&bitmap, &into, &from));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                const BYTE* p = target.PixelAddress(x, y);
                const bool inside = x >= 1 && x < 4 && y >= 1;
                // The rectangle's corner (1, 1) takes the bitmap's pixel (2, 0).
                const int sx = x - 1 + 2, sy = y - 1;
                EXPECT_EQ(inside ? 10 * sx : 1, p[0]);
                EXPECT_EQ(inside ? 10 * sy : 2, p[1]);
                EXPECT_EQ(inside ? 200 : 3, p[2]);
                EXPECT_EQ(inside && !keeps_alpha ? 255 : 0x40, p[3]);
            }
    }
    Dib grey(6, 4, 8);
    std::memset(grey.Bits(), 7, grey.ImageSize());
    EXPECT_FALSE(grey.CopyFromBitmap(&bitmap)) << "a pair of depths it does not copy";
    EXPECT_EQ(7, grey.Bits()[0]);
    EXPECT_FALSE(grey.CopyFromBitmap(nullptr));
}

TEST(DibOperations, CopiesASectionInItsOwnRowOrderWithAnEmptyColourTable) {
    StartUi();
    for (const bool from_the_top : {false, true}) {
        SCOPED_TRACE(from_the_top ? "rows from the top" : "rows from the bottom");
        BITMAPINFO header{};
        header.bmiHeader.biWidth = 3;
        header.bmiHeader.biHeight = from_the_top ? -2 : 2;
        header.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits);
        ASSERT_TRUE(section && bits);
        // The first stored row holds 1, 2, 3...; the second 101, 102, 103...
        auto* bytes = static_cast<BYTE*>(bits);
        // Three 24-bit pixels take 9 bytes, padded to 12, so the second stored row starts at byte
        // 12.
        for (int i = 0; i < 9; ++i) bytes[i] = static_cast<BYTE>(1 + i), bytes[12 + i] = static_cast<BYTE>(101 + i);
        Dib copy;
        ASSERT_TRUE(copy.CreateFromSection(section));
        EXPECT_EQ(3, copy.Width());
        EXPECT_EQ(2, copy.Height());
        EXPECT_EQ(24, copy.BitCount());
        EXPECT_EQ(from_the_top, copy.IsTopDown());
        // Counted from the bottom, the second stored row is the picture's top one: pixel (0, 0)
        // starts with 101, and the bottom row ends with 9.
        EXPECT_EQ(from_the_top ? 1 : 101, copy.PixelAddress(0, 0)[0]) << "the top row of the picture";
        EXPECT_EQ(from_the_top ? 109 : 9, copy.PixelAddress(2, 1)[2]);
        // The section remains the caller's to delete; the copy has its own pixels.
        DeleteObject(section);
    }
    DibSection indexed(4, 2, 8);
    ASSERT_TRUE(indexed.GetSection());
    // Entry 255 of the source becomes white, so the zero found in the copy below shows that its
    // table was not taken over.
    indexed.MakeRampPalette(256, 0, 0xFFFFFF);
    *indexed.PixelAddress(3, 1) = 77;
    Dib copy;
    ASSERT_TRUE(copy.CreateFromSection(indexed.GetSection()));
    EXPECT_EQ(77, *copy.PixelAddress(3, 1));
    EXPECT_EQ(1064u, copy.HeaderSize());
    EXPECT_EQ(0, copy.ColorTable()[255].rgbRed) << "the colour table stays zero";

    Dib colours(2, 2, 24);
    FillColours(colours);
    XBitmap drawable(colours);
    // An XBitmap has a bitmap handle too, but not that of a section. The refusal also drops the
    // picture that copy held until now.
    EXPECT_FALSE(copy.CreateFromSection(static_cast<HBITMAP>(drawable.m_hObject))) << "not a section";
    EXPECT_FALSE(copy.IsValid());
    EXPECT_FALSE(copy.CreateFromSection(nullptr));
}

TEST(DibOperations, RampsRunFromTheFirstColourToTheLastAndTheRestIsGrey) {
    Dib dib(4, 4, 8);
    EXPECT_EQ(256, dib.MakeRampPalette(256, 0, 0xFFFFFF));
    for (const int i : {0, 1, 128, 255}) EXPECT_EQ(i, dib.ColorTable()[i].rgbGreen);
    EXPECT_TRUE(dib.IsGreyPalette());
    // The result is the size of the whole table, even when the ramp fills 100 entries; those
    // behind it become grey 192.
    EXPECT_EQ(256, dib.MakeRampPalette(100, 0, 0xFFFFFF));
    EXPECT_EQ(255 * 99 / 99, dib.ColorTable()[99].rgbRed);
    for (const int i : {100, 255}) EXPECT_EQ(192, dib.ColorTable()[i].rgbBlue);
    // From blue to red in four steps: 0x00BBGGRR values.
    dib.MakeRampPalette(4, 0xFF0000, 0x0000FF);
    // Four entries have three steps between them, 255 / 3 = 85 each.
    const int blues[] = {255, 170, 85, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(blues[i], dib.ColorTable()[i].rgbBlue) << i;
        EXPECT_EQ(255 - blues[i], dib.ColorTable()[i].rgbRed) << i;
        EXPECT_EQ(0, dib.ColorTable()[i].rgbGreen) << i;
    }
}

// A packed 16-bit picture: header, masks when given, one pixel row.
std::vector<BYTE> Packed16(DWORD compression, DWORD used, DWORD red, DWORD green, DWORD blue) {
    BITMAPINFOHEADER h;
    h.biWidth = 2;
    h.biHeight = 1;
    h.biBitCount = 16;
    h.biCompression = compression;
    h.biClrUsed = used;
    h.biSizeImage = 4;
    std::vector<BYTE> packed(sizeof h);
    std::memcpy(packed.data(), &h, sizeof h);
    // The masks depend on the compression alone, not on the colour count, so a picture with count
    // 0 still carries them: 40 + 12 + 4 = 56 bytes, against 44 without masks.
    if (compression == BI_BITFIELDS)
        for (const DWORD mask : {red, green, blue})
            for (int b = 0; b < 4; ++b) packed.push_back(static_cast<BYTE>(mask >> (8 * b)));
    packed.resize(packed.size() + 4, 0);
    return packed;
}

// Get16BitFormat goes by the masks even when the colour count is 0, while Is555 then reports the
// layout as unknown. That difference is what the fourth case holds fast.
TEST(DibOperations, KnowsTheSixteenBitLayoutsWithOrWithoutTheirColourCount) {
    struct Case {
        const char* name;
        DWORD compression, used, red, green, blue;
        bool known, is_555, known_with_count;
    };
    const Case cases[] = {
        {"plain", BI_RGB, 0, 0, 0, 0, true, true, true},
        {"5-5-5 masks", BI_BITFIELDS, 3, 0x7C00, 0x03E0, 0x001F, true, true, true},
        {"5-6-5 masks", BI_BITFIELDS, 3, 0xF800, 0x07E0, 0x001F, true, false, true},
        {"5-6-5 masks, no count", BI_BITFIELDS, 0, 0xF800, 0x07E0, 0x001F, true, false, false},
        {"other masks", BI_BITFIELDS, 3, 0x00FF, 0xFF00, 0x0000, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packed = Packed16(c.compression, c.used, c.red, c.green, c.blue);
        Dib dib;
        ASSERT_TRUE(dib.CreateFromPacked(packed.data(), packed.size()));
        // Starting from the opposite value exposes a call that leaves the flag unwritten. The last
        // case yields true for a layout that is not known, so the flag counts only together with
        // the result.
        bool is_555 = !c.is_555;
        EXPECT_EQ(c.known, dib.Get16BitFormat(&is_555));
        EXPECT_EQ(c.is_555, is_555);
        EXPECT_EQ(c.known_with_count, dib.Is555(&is_555));
    }
    Dib wide(2, 2, 24);
    bool is_555 = false;
    EXPECT_FALSE(wide.Get16BitFormat(&is_555));
}

}  // namespace
}  // namespace fw
