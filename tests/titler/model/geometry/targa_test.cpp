/*
 * Builds small Targa pictures byte by byte and checks what DecodeTarga makes of them: pixels, top
 * row first, as alpha, red, green and blue in one word, or an empty result for data it refuses.
 * Header supplies the 18 fixed bytes, and the tests append pixel bytes to it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "titler/model/geometry/targa.h"

namespace fw::titler {
namespace {

std::vector<std::uint8_t> Header(int type, int width, int height, int depth, int descriptor) {
    std::vector<std::uint8_t> h(18, 0);
    h[2] = std::uint8_t(type);
    // Just the low byte of each 16-bit size is written, so sizes here must stay below 256.
    h[12] = std::uint8_t(width), h[14] = std::uint8_t(height);
    h[16] = std::uint8_t(depth), h[17] = std::uint8_t(descriptor);
    return h;
}

TEST(Targa, ABottomUpPictureLoadsUprightAndOpaque) {
    auto data = Header(2, 2, 2, 24, 0);
    // Bottom row first: blue, green, red.
    for (std::uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        data.push_back(b);
    auto picture = DecodeTarga(data);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels, (std::vector<std::uint32_t>{0xFF090807u, 0xFF0C0B0Au, 0xFF030201u, 0xFF060504u}));
}

TEST(Targa, RunsRepeatAndAlphaIsPremultipliedOrRestored) {
    auto data = Header(10, 4, 1, 32, 0x20);
    // 0x83 has the run bit set and a count of 3 + 1 = 4. The pixel is blue 100, green 200, red 40;
    // scaled by 128 / 255 they become 50, 100 and 20.
    for (std::uint8_t b : {0x83, 100, 200, 40, 128})
        data.push_back(b);
    auto picture = DecodeTarga(data);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels, std::vector<std::uint32_t>(4, 0x80146432u));

    // Colour under an alpha of zero comes out opaque, while the picture of zeros below stays
    // transparent.
    auto no_alpha = Header(2, 1, 1, 32, 0);
    for (std::uint8_t b : {10, 20, 30, 0})
        no_alpha.push_back(b);
    EXPECT_EQ(DecodeTarga(no_alpha)->pixels[0], 0xFF1E140Au);
    auto blank = Header(2, 1, 1, 32, 0);
    for (int i = 0; i < 4; ++i)
        blank.push_back(0);
    EXPECT_EQ(DecodeTarga(blank)->pixels[0], 0u);
}

TEST(Targa, ShortOrStrangeDataIsRefused) {
    auto data = Header(2, 2, 2, 24, 0);
    data.resize(data.size() + 11);  // one byte short
    EXPECT_FALSE(DecodeTarga(data));
    EXPECT_FALSE(DecodeTarga(Header(2, 0, 2, 24, 0)));
    EXPECT_FALSE(DecodeTarga(Header(2, 1, 1, 8, 0)));
    EXPECT_FALSE(DecodeTarga(std::vector<std::uint8_t>(10, 0)));
    auto runs = Header(10, 4, 1, 24, 0);
    runs.push_back(0x83);  // a run without its pixel
    EXPECT_FALSE(DecodeTarga(runs));
    EXPECT_FALSE(LoadTargaResource(136));
}

}  // namespace
}  // namespace fw::titler
