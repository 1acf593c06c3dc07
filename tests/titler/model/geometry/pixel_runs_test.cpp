/*
 * Exercises run-length rows of pixels and of coverage by filling them, drawing them into small
 * buffers and comparing the results. Buffer owns its pixels and lends them out as a view, so a
 * buffer must outlive the calls that use its view. The colour-shaping switch is shared state: the
 * coverage tests set it before they draw, and the last one puts it back to true.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/pixel_runs.h"

namespace fw::titler {
namespace {

struct Buffer {
    int width, height;
    std::vector<std::uint32_t> pixels;
    Buffer(int w, int h, std::uint32_t fill = 0) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    PixelBufferView View() { return {pixels.data(), width, height}; }
};

TEST(PixelRuns, RowsCompressIntoPacketsAndCopyBack) {
    Buffer source(300, 2);
    std::fill(source.pixels.begin(), source.pixels.begin() + 300, 0xFF112233u);
    // Neighbours in the second row differ in x % 7, so it holds no run of equal pixels, unlike the
    // first row.
    for (int x = 0; x < 300; ++x)
        source.pixels[300 + x] = 0xFF000000u | std::uint32_t(x % 7) << 8 | std::uint32_t(x / 50);
    PIXEL_RUNS runs(300, 2);
    runs.CompressFrom(source.View(), RECT{0, 0, 300, 2}, 0);
    const std::int32_t p = std::int32_t(0xFF112233u);
    // One packet counts at most 127 here: 127 + 127 + 46 = 300, and a 0, 0 pair ends the row.
    EXPECT_EQ(runs.PixelRow(0), (std::vector<std::int32_t>{127, p, 127, p, 46, p, 0, 0}));
    Buffer copy(300, 2);
    runs.CopyTo(copy.View());
    EXPECT_EQ(copy.pixels, source.pixels);

    // Moved wholly outside, nothing is drawn.
    Buffer untouched(300, 2, 7);
    runs.CopyTo(untouched.View(), nullptr, 400, 0);
    EXPECT_EQ(untouched.pixels, std::vector<std::uint32_t>(600, 7));
}

TEST(PixelRuns, CoverageDrawsColoursMasksAndPlanes) {
    SetColorsShaped(true);
    PIXEL_RUNS runs(12, 1);
    // Pairs of count and coverage, where -1 is the byte 255.
    runs.CoverageRow(0) = {10, -1, 2, 0, 0};  // ten at full coverage, then two uncovered
    Buffer target(12, 1);
    runs.CompositeColour(target.View(), 0xFF336699u);
    EXPECT_EQ(std::count(target.pixels.begin(), target.pixels.end(), 0xFF336699u), 10);
    EXPECT_EQ(target.pixels[11], 0u);

    runs.MaskBuffer(target.View(), true);
    EXPECT_EQ(target.pixels[0], 0u);

    std::vector<std::uint8_t> plane(12, 0);
    AlphaPlaneView view{plane.data(), 12, 1};
    runs.AddToPlane(view, 255, false);
    EXPECT_EQ(plane[0], 255);
    runs.SubtractFromPlane(view, 128, nullptr, 0, 0);
    // g = (128 x 255 + 255) / 256 = 128; 255 - (128 x 128 + 255) / 256
    EXPECT_EQ(plane[0], 191);
}

TEST(PixelRuns, StraightHalfCoverOverOpaqueMovesHalfWay) {
    SetColorsShaped(false);
    PIXEL_RUNS runs(1, 1);
    runs.CoverageRow(0) = {1, std::int8_t(128), 0, 0};
    Buffer target(1, 1, 0xFF000000u);
    // 0xC8 is 200, and 128 / 255 of it over black is about 100; the tolerance of 1 allows for
    // rounding.
    runs.CompositeColour(target.View(), 0xFFC8C8C8u);
    EXPECT_EQ(target.pixels[0] >> 24, 255u);
    EXPECT_NEAR(int(target.pixels[0] & 0xFF), 100, 1);
    SetColorsShaped(true);
}

}  // namespace
}  // namespace fw::titler
