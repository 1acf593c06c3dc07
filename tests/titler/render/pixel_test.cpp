/*
 * Checks the arithmetic on 32-bit pixels: premultiplying, its reverse, compositing and packing.
 * Expected values are exact, so a change in rounding shows.
 */
#include <gtest/gtest.h>

#include "titler/render/pixel.h"

namespace fw::titler {
namespace {

std::uint32_t Bgra(std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) { return MakePixel(a, r, g, b); }

TEST(Pixel, PremultipliesAndUnpremultipliesWithTheByteArithmetic) {
    struct Case { std::uint32_t in, premultiplied; };
    // 200 * 128 / 256 gives 100. Opaque pixels must stay whole: 1 * 255 / 256 would cut to 0.
    for (const Case& c : {Case{Bgra(200, 100, 50, 128), Bgra(100, 50, 25, 128)}, Case{Bgra(9, 9, 9, 0), 0},
                          Case{Bgra(1, 2, 3, 255), Bgra(1, 2, 3, 255)}}) {
        std::uint32_t p = c.in;
        Pixel::Premultiply(p);
        EXPECT_EQ(p, c.premultiplied);
    }
    std::uint32_t p = Bgra(100, 50, 25, 128);
    Pixel::Unpremultiply(p);
    // Results round to nearest: 50 * 255 / 128 = 99.6 gives 100. Blue returns as 199, not 200.
    EXPECT_EQ(p, Bgra(199, 100, 50, 128));
}

TEST(Pixel, UnpremultiplyingAColourAboveItsAlphaGivesFullBrightness) {
    std::uint32_t p = Bgra(200, 10, 100, 100);  // blue beyond alpha: not a valid pixel
    Pixel::Unpremultiply(p);
    // 200 * 255 / 100 = 510 is held at 255 and must not spill into the next channel.
    EXPECT_EQ(PixelBlue(p), 255u);
    EXPECT_EQ(PixelGreen(p), 26u);
    EXPECT_EQ(PixelRed(p), 255u);
}

TEST(Pixel, CompositesUnderAndPacksColourReferences) {
    std::uint32_t p = Bgra(10, 20, 30, 128);
    Pixel::CompositeUnder(p, 0xFFFFFFFF);
    // White shows through with weight 255 - 128 = 127.
    EXPECT_EQ(p, Bgra(10 + 127, 20 + 127, 30 + 127, 255));
    std::uint32_t transparent = 0;
    Pixel::CompositeUnder(transparent, 0x80402010);
    EXPECT_EQ(transparent, 0x80402010u);
    EXPECT_EQ(PackRgb(Bgra(1, 2, 3, 77)), 0x010203);
    EXPECT_EQ(Pixel::FromColourRef(0x010203, 9), Bgra(1, 2, 3, 9));
    std::uint32_t q = Bgra(200, 10, 0, 100);
    Pixel::MakeValid(q);
    EXPECT_TRUE(Pixel::IsValid(q));
    EXPECT_EQ(PixelBlue(q), 100u);
}

}  // namespace
}  // namespace fw::titler
