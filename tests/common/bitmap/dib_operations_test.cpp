// Operations of the bitmap class on small pictures, judged by worked values.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/bitmap/dib.h"
#include "platform/archive/archive.h"
#include "platform/system/file.h"

namespace fw {
namespace {

// An 8-bit picture whose pixel (x, y) is 10 × y + x.
void FillNumbered(Dib& dib) {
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
            row += v == 0 ? '.' : v == 255 ? '#' : char('0' + v % 10);
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(DibOperations, FillsAndCopiesAroundAHole) {
    struct Case {
        const char* name;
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
    ASSERT_TRUE(frame.InterleaveFields(&first, &second));
    EXPECT_EQ((std::vector<std::string>{"111", "555", "222", "666"}), Rows(frame));
    EXPECT_FALSE(frame.InterleaveFields(&first, nullptr));
}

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
        std::memset(target.Bits(), 0x11, target.ImageSize());
        const int size = source.PixelSize();
        // The corner's colour again at (2, 0) and (1, 1); other colours elsewhere.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                BYTE* p = source.PixelAddress(x, y);
                const bool key = (x == 0 && y == 0) || (x == 2 && y == 0) || (x == 1 && y == 1);
                for (int b = 0; b < size; ++b) p[b] = key ? BYTE(40 + b) : BYTE(90 + x + b);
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
    Dib wrong(3, 2, 24), source(3, 2, 24);
    EXPECT_FALSE(wrong.KeyFromCorner(&source));
}

TEST(DibOperations, ThePackedFormIsTheArchiveFormAndReadsBack) {
    Dib dib(3, 2, 8);
    for (int i = 0; i < 256; ++i) dib.SetPaletteEntry(i, RGB(i, 255 - i, i / 2));
    FillNumbered(dib);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        dib.StoreToArchive(ar);
    }
    const std::size_t length = static_cast<std::size_t>(file.GetLength());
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
    EXPECT_FALSE(back.CreateFromPacked(packed.data(), packed.size() - 1)) << "bytes that end early";
    EXPECT_FALSE(back.IsValid());
    std::vector<BYTE> damaged = packed;
    damaged[4] = 0, damaged[5] = 0, damaged[6] = 0, damaged[7] = 0;  // no width
    EXPECT_FALSE(back.CreateFromPacked(damaged.data(), damaged.size()));
    EXPECT_FALSE(back.CreateFromPacked(nullptr, 0));
}

}  // namespace
}  // namespace fw
