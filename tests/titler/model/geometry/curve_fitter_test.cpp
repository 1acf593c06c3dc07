/*
 * Small bitmaps are drawn, traced into outlines and judged by the flags and positions of the
 * resulting points. Flag 6 starts a contour, 2 ends a straight line and 4 belongs to a curve.
 * Positions are measured from the centre of the frame in units of 2048, so the expected numbers
 * follow from pixel columns and rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "titler/klang/kerror.h"
#include "titler/model/geometry/curve_fitter.h"

namespace fw::titler {
namespace {

// A row-major bitmap, zero for empty and opaque black for ink. Fill leaves out x1 and y1, so 10 to
// 20 covers pixels 10 to 19, and it checks no bounds: the rectangle must lie inside the bitmap.
struct Raster {
    int width, height;
    std::vector<std::uint32_t> pixels;
    Raster(int w, int h) : width(w), height(h), pixels(std::size_t(w) * h, 0) {}
    void Fill(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels[std::size_t(y) * width + x] = 0xFF000000u;
    }
};

// The typeface builder's settings, on a frame of 6 units high and 8 wide.
CURVE_FITTER Fitter() { return CURVE_FITTER(0.01, 3, 0.009, 15, true, false, true, 8, 6); }

std::vector<int> Flags(const TracedOutline& outline) {
    std::vector<int> flags;
    for (const OUTLINE_POINT& p : outline)
        flags.push_back(p.flag);
    return flags;
}

TEST(OutlineTracing, ASquareBecomesFourLines) {
    Raster raster(40, 30);
    raster.Fill(10, 10, 20, 20);
    CURVE_FITTER fitter = Fitter();
    const TracedOutline outline = fitter.TraceAll(raster.pixels.data(), raster.width, raster.height, nullptr, 128);
    // One start and four lines: the last line returns to the first point, which is therefore
    // stored twice.
    EXPECT_EQ(Flags(outline), (std::vector<int>{6, 2, 2, 2, 2}));
    ASSERT_FALSE(outline.empty());
    EXPECT_EQ(outline.front().x, outline.back().x);
    EXPECT_EQ(outline.front().y, outline.back().y);
    // Corners at the pixel centres of the square's corners, in 2048 units per sixth of the frame:
    // columns 10 and 19 of 40 across 8 units lie at -1.9 and -0.1.
    for (const OUTLINE_POINT& p : outline) {
        // Column 10 has its centre at 10.5 / 40 x 8 - 4 = -1.9, which is -3891 after scaling;
        // column 19 gives -0.1 and -205. Rows 10 and 19 lie at equal distances from the middle,
        // 0.9 or 1843, so y is compared without its sign.
        EXPECT_TRUE(std::abs(p.x + 3891) <= 1 || std::abs(p.x + 205) <= 1) << p.x;
        EXPECT_TRUE(std::abs(std::abs(p.y) - 1843) <= 1) << p.y;
    }
}

TEST(OutlineTracing, ADiscBecomesCurvesWithoutCorners) {
    Raster raster(80, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            if (std::hypot(x - 40 + 0.5, y - 30 + 0.5) < 20)
                raster.pixels[std::size_t(y) * 80 + x] = 0xFF000000u;
    CURVE_FITTER fitter = Fitter();
    const TracedOutline outline = fitter.TraceAll(raster.pixels.data(), 80, 60, nullptr, 128);
    ASSERT_GT(outline.size(), 4u);
    EXPECT_EQ(outline.front().flag, 6);
    int curves = 0;
    for (std::size_t i = 1; i < outline.size(); ++i)
        curves += outline[i].flag == 4;
    EXPECT_GT(curves, 0);
    // Every point lies near the circle of radius 20 pixels (in 2048 units: 20 x 0.1 / 1 x 2048).
    for (std::size_t i = 0; i < outline.size(); ++i) {
        // Curve points come in threes after the start, two handles and then an end point. Handles
        // lie off the circle, so only the indices divisible by 3 are measured.
        if (outline[i].flag != 4 || i % 3 == 0) {
            // The trace follows pixel centres, which lie about half a pixel inside the edge, hence
            // 19.5 and not 20. The tolerance is 1.2 pixels.
            EXPECT_NEAR(std::hypot(outline[i].x, outline[i].y), 19.5 * 0.1 * 2048, 0.12 * 2048) << i;
        }
    }
}

TEST(OutlineTracing, SeparateShapesAreSeparateContoursAndDotsAreDropped) {
    Raster raster(60, 30);
    raster.Fill(5, 5, 15, 15);
    raster.Fill(30, 5, 40, 15);
    raster.Fill(50, 20, 51, 21);  // a single pixel: too few points
    CURVE_FITTER fitter = Fitter();
    const TracedOutline outline = fitter.TraceAll(raster.pixels.data(), 60, 30, nullptr, 128);
    int starts = 0;
    for (const OUTLINE_POINT& p : outline)
        starts += p.flag == 6;
    EXPECT_EQ(starts, 2);
    ASSERT_FALSE(outline.empty());
    EXPECT_LT(outline.front().x, 0);  // the left one first

    // Differs from the usual settings only in the sixth argument, which reverses the direction of
    // each contour.
    CURVE_FITTER reversing(0.01, 3, 0.009, 15, true, true, true, 8, 6);
    const TracedOutline reversed = reversing.TraceAll(raster.pixels.data(), 60, 30, nullptr, 128);
    ASSERT_EQ(reversed.size(), outline.size());
    // Points 0 and 4 of a square coincide, so walking it backwards puts the old point 3 at index
    // 1.
    EXPECT_EQ(reversed[1].x, outline[3].x);
    EXPECT_EQ(reversed[1].y, outline[3].y);
}

// The strip is one pixel high, so its boundary runs out and back along 5200 pixels. Tracing must
// give up with an exception instead of returning part of an outline.
TEST(OutlineTracing, AnEndlessBoundaryStops) {
    Raster raster(5200, 3);
    raster.Fill(0, 1, 5200, 2);
    CURVE_FITTER fitter = Fitter();
    EXPECT_THROW(fitter.TraceAll(raster.pixels.data(), 5200, 3, nullptr, 128), FOLIO_EXCEPTION);
}

// Points can be fitted without a bitmap: 41 points on one straight line shrink to a start and a
// single line.
TEST(OutlineTracing, PointListsFitToo) {
    std::vector<DPOINT> points;
    for (int i = 0; i <= 40; ++i)
        points.push_back({i * 0.1, 0});
    CURVE_FITTER fitter(0.01, 3, 0.009, 15, false, false, true, 8, 6);
    const TracedOutline line = fitter.FitPoints(points, false);
    EXPECT_EQ(Flags(line), (std::vector<int>{6, 2}));
}

}  // namespace
}  // namespace fw::titler
