/*
 * Packed RGB colours are converted to video levels and to hue models and back, and lines of
 * coverage samples are blurred with a triangle filter. The functions are called directly on small
 * inputs whose results can be worked out by hand. Exact comparisons are used where the integer
 * arithmetic must hit the value, and tolerances where a round trip loses a step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "titler/model/geometry/coverage_blur.h"
#include "titler/model/geometry/hsv_color.h"
#include "titler/model/geometry/video_color.h"

namespace fw::titler {
namespace {

// Luma runs from 16 for black to 235 for white, and the two colour differences are signed,
// reaching 112 at most. White and black have no colour, so both differences are 0.
TEST(VideoColor, PrimariesConvertToVideoRangeAndBack) {
    struct Case { std::uint32_t rgb; int luma, cb, cr; };
    for (const Case& c : {Case{0xFFFF0000u, 81, -37, 112}, Case{0xFF00FF00u, 145, -73, -93},
                          Case{0xFF0000FFu, 41, 112, -17}, Case{0xFFFFFFFFu, 235, 0, 0}, Case{0xFF000000u, 16, 0, 0}}) {
        SCOPED_TRACE(c.rgb);
        const PackedVideoColor d1 = RgbToD1(c.rgb);
        EXPECT_EQ(d1.Luma(), c.luma);
        EXPECT_EQ(d1.BlueDifference(), c.cb);
        EXPECT_EQ(d1.RedDifference(), c.cr);
        EXPECT_EQ(d1.Alpha(), 255);
    }
    EXPECT_EQ(D1ToRgb(RgbToD1(0xFFFFFFFFu)), 0xFFFFFFFFu);
    EXPECT_EQ(D1ToRgb(RgbToD1(0xFF000000u)), 0xFF000000u);
    // Black and white survive the round trip, but red returns with 1 in its blue channel: the
    // video form is too coarse to hold it exactly.
    EXPECT_EQ(D1ToRgb(RgbToD1(0xFFFF0000u)), 0xFFFF0001u);
}

// Luma 255 is treated as 235 and so gives white; a blue difference of 127 is treated as 112 and so
// gives the same colour as 112.
TEST(VideoColor, ClampsInputsAndReportsOutOfGamut) {
    EXPECT_EQ(D1ToRgb(PackedVideoColor(255, 0, 0, 255)), 0xFFFFFFFFu);
    EXPECT_EQ(D1ToRgb(PackedVideoColor(128, 127, 0, 255)), D1ToRgb(PackedVideoColor(128, 112, 0, 255)));
    // Each component is within its own range, but white-level luma plus the largest red difference
    // needs more red than a channel can hold. The question is asked twice because the answer must
    // not change on a repeat.
    const PackedVideoColor hot(235, 0, 112, 255);
    EXPECT_FALSE(IsD1InGamut(hot));
    EXPECT_FALSE(IsD1InGamut(hot));
    EXPECT_TRUE(IsD1InGamut(RgbToD1(0xFF336699u)));
    EXPECT_EQ(NtscToD1(PackedVideoColor(0, 0, 0, 255)).Luma(), 0);
    EXPECT_EQ(NtscToD1(PackedVideoColor(63, 0, 0, 255)).Luma(), 16);
}

TEST(HueModels, RedAndGreyAndVideoLevels) {
    HsvColor red;
    red.FromRgb(0xFFFF0000u);
    EXPECT_EQ(red, (HsvColor{0, 1024, 1024, 255}));
    EXPECT_EQ(red.ToRgb(), 0xFFFF0000u);
    HsvColor grey;
    grey.FromRgb(0xFF808080u);
    EXPECT_EQ(grey.saturation, 0);
    // The 0..1024 scales are integer, so a channel may come back one lower; the sectors must hold.
    for (std::uint32_t rgb : {0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu, 0xFF336699u}) {
        HsvColor c;
        c.FromRgb(rgb);
        const std::uint32_t back = c.ToRgb();
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((back >> shift) & 0xFF), int((rgb >> shift) & 0xFF), 1) << std::hex << rgb;
    }
    // Levels outside 16 to 235 are clamped on the way back: 255 gives the same as 235, and 15
    // gives 0.
    EXPECT_EQ(VideoLumaBack(235), 255);
    EXPECT_EQ(VideoLumaBack(255), 255);
    EXPECT_EQ(VideoLumaBack(15), 0);
    EXPECT_EQ(VideoLumaForward(0), 16);
    EXPECT_EQ(VideoLumaForward(255), 235);
    EXPECT_EQ(VideoChromaForward(0), -112);
}

TEST(HueModels, VideoHueRoundTripsThroughAPixel) {
    for (int hue : {0, 128, 300, 600, 900}) {
        SCOPED_TRACE(hue);
        const HsvColor back = PixelToVideoHsv(VideoHsvToPixel(hue, 1024, 800, 200));
        // The trip goes through a pixel with coarser steps than the hue scale, so hue may drift by
        // up to 8. Alpha is not converted and must return exactly.
        EXPECT_NEAR(back.hue, hue, 8);
        EXPECT_GT(back.saturation, 950);
        EXPECT_EQ(back.alpha, 200);
    }
    // Only saturation is checked for grey, since hue means nothing without colour.
    const HsvColor grey = PixelToVideoHsv(VideoHsvToPixel(0, 0, 512, 255));
    EXPECT_EQ(grey.saturation, 0);
}

// Radius 3 weighs the samples 1, 2, 3, 2, 1 out of 9, so 900 becomes 300 in the middle with 200
// and 100 on each side, and the sum stays 900.
TEST(CoverageBlur, SpreadsASampleAsATriangle) {
    std::vector<std::uint16_t> line(11, 0), out(11);
    line[5] = 900;
    TriangleBlurLine(out.data(), line.data(), 11, 3);
    EXPECT_EQ(out, (std::vector<std::uint16_t>{0, 0, 0, 100, 200, 300, 200, 100, 0, 0, 0}));

    // A constant line must come out unchanged up to its ends, so the blur may not darken the
    // borders.
    std::vector<std::uint16_t> flat(50, 777);
    for (double radius : {1.0, 2.0, 2.5, 7.25}) {
        std::vector<std::uint16_t> blurred(50);
        FractionalBlurLine(flat.data(), 50, blurred.data(), FixedOf(radius));
        EXPECT_EQ(blurred, flat) << radius;
    }
}

TEST(CoverageBlur, FractionalRadiusBlendsTheTwoNeighbours) {
    std::vector<std::uint16_t> line(21, 0);
    // At the peak, radius 2 gives 36000 x 2/4 = 18000 and radius 3 gives 36000 x 3/9 = 12000, so
    // radius 2.5 must give about 15000.
    line[10] = 36000;
    std::vector<std::uint16_t> two(21), three(21), half(21);
    TriangleBlurLine(two.data(), line.data(), 21, 2);
    TriangleBlurLine(three.data(), line.data(), 21, 3);
    FractionalBlurLine(line.data(), 21, half.data(), FixedOf(2.5));
    for (int i = 0; i < 21; ++i)
        EXPECT_NEAR(half[i], (two[i] + three[i]) / 2.0, 1.0) << i;
    std::vector<std::uint16_t> whole(21);
    FractionalBlurLine(line.data(), 21, whole.data(), FixedOf(2.0));
    EXPECT_EQ(whole, two);
}

TEST(CoverageBlur, StepsRowsThenColumnsAndSkipsSmallRadii) {
    std::vector<std::uint16_t> storage(5 * 7, 0);
    storage[2 * 7 + 3] = 8100;
    std::vector<std::uint16_t*> rows;
    for (int r = 0; r < 5; ++r)
        rows.push_back(&storage[r * 7]);

    CoveragePlane small;
    small.rows = rows.data(), small.row_count = 5, small.columns = 7;
    // A radius below one is finished at the first call and leaves the samples alone. The second
    // plane uses the same storage and relies on that.
    EXPECT_EQ(BlurStep(small, 0.9, 1.0), 1);
    EXPECT_EQ(storage[2 * 7 + 3], 8100);

    CoveragePlane plane;
    plane.rows = rows.data(), plane.row_count = 5, plane.columns = 7;
    int steps = 0;
    // Each call that returns 0 has done one line, so 5 rows and 7 columns make 12 calls before the
    // one that reports the end.
    while (BlurStep(plane, 3.0, 1.0) == 0)
        ++steps;
    EXPECT_EQ(steps, 5 + 7);
    EXPECT_EQ(storage[2 * 7 + 3], 900);  // 8100 x 3/9 x 3/9
    EXPECT_EQ(storage[0 * 7 + 1], 100);  // 8100 x 1/9 x 1/9
}

// The window is about 3000 samples wide, so sums grow large and, near the ends, much of it lies
// outside the line. Neither may change a constant input.
TEST(CoverageBlur, LongLinesAndLargeRadiiFit) {
    std::vector<std::uint16_t> line(6000, 500), out(6000);
    FractionalBlurLine(line.data(), 6000, out.data(), FixedOf(1500.5));
    EXPECT_EQ(out, line);
}

}  // namespace
}  // namespace fw::titler
