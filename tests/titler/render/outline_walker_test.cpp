/*
 * Checks the step that turns a path of moves, lines and cubics into an XSHELL, a table that holds
 * for each pixel line the x positions where the outline crosses it and the direction of each
 * crossing. Most tests build a path with Path, run WalkOutline and read the lines back with RowOf.
 * The last parts drive an OutlineWalker by hand on a shell whose box they set themselves. Expected
 * positions are the path's own, moved so that its top left lands at (3, 3).
 */
#include "titler/render/outline_walker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "titler/klang/kerror.h"
#include "titler/render/polydata.h"
#include "titler/render/xshell.h"

namespace fw::titler {
namespace {

// Gives the centre of a pixel with 14 fraction bits: pixel 3 becomes 3 * 16384 + 8192 = 57344.
constexpr std::int32_t Fixed(int pixel) {
    return pixel * 16384 + 8192;
}

// Entries are (code, x, y) in whole pixels. A cubic takes three kPathBezierTo entries in a row,
// two control points and its end; it starts at the point before them.
KPTR<POLYDATA> Path(std::initializer_list<std::tuple<std::uint8_t, int, int>> points) {
    KPTR<POLYDATA> path = new POLYDATA(int(points.size()));
    for (auto [code, x, y] : points)
        path->AppendPoint(code, x, y);
    return path;
}

// Rows of the shell as (x in pixels, direction) pairs.
std::vector<std::pair<double, int>> RowOf(const XSHELL& shell, int row) {
    std::vector<std::pair<double, int>> out;
    // Undoes Fixed, so 57344 reads as 3 and a crossing at a pixel's centre gives a whole number.
    for (const Crossing& c : shell.Row(row))
        out.emplace_back((c.x - 8192) / 16384.0, c.direction);
    return out;
}

TEST(OutlineWalker, ARectangleCrossesEachOfItsLinesTwiceOnceEachWay) {
    // Pixels (12, 20) to (18, 30): moved by the 3-pixel margin to (3, 3) to (9, 13).
    KPTR<XSHELL> shell = WalkOutline(*Path({{kPathMoveTo, 12, 20},
                                            {kPathLineTo, 18, 20},
                                            {kPathLineTo, 18, 30},
                                            {kPathLineTo, 12, 30},
                                            {kPathLineTo, 12, 20}}));
    // The far edges count as pixels: 3 + 6 + 1 + 3 = 13 across, and 3 + 10 + 1 + 3 = 17 lines
    // down.
    EXPECT_EQ(shell->box.right, 13);
    EXPECT_EQ(shell->Rows(), 17);
    // The origin is the shift from path to shell, here 3 - 12.
    EXPECT_EQ(shell->origin.x, -9);
    for (int row = 0; row < shell->Rows(); ++row) {
        if (row < 3 || row > 13) {
            EXPECT_TRUE(shell->Row(row).empty()) << row;
            continue;
        }
        // The left edge goes up, the right edge down; a vertical edge keeps its x on every line.
        EXPECT_EQ(RowOf(*shell, row), (std::vector<std::pair<double, int>>{{3, +1}, {9, -1}})) << row;
    }
    EXPECT_EQ(shell->RecordBlocks(), 1);  // 22 crossings: one block of 100
}

TEST(OutlineWalker, FiguresCloseThemselvesAndStayNonZero) {
    // An unclosed triangle and a second figure opened by a move: both are closed.
    KPTR<XSHELL> shell = WalkOutline(*Path({{kPathMoveTo, 0, 0},
                                            {kPathLineTo, 20, 20},
                                            {kPathLineTo, 0, 20},
                                            {kPathMoveTo, 30, 0},
                                            {kPathLineTo, 34, 0},
                                            {kPathLineTo, 34, 20},
                                            {kPathLineTo, 30, 20}}));
    shell->FillNonZero();
    int total = 0;
    for (int row = 0; row < shell->Rows(); ++row) {
        const auto& crossings = shell->Row(row);
        // Crossings are used in pairs, the start and end of a filled span, so an odd count would
        // leave a span open.
        ASSERT_EQ(crossings.size() % 2, 0u) << row;
        int winding = 0;
        for (const Crossing& c : crossings)
            winding += c.direction;
        EXPECT_EQ(winding, 0) << row;
        total += int(crossings.size());
    }
    // Empty lines pass the checks above, so this keeps an empty shell from passing the whole test.
    EXPECT_GT(total, 0);
    // Half-way down the triangle covers its left half, the bar its four pixels.
    const auto row = RowOf(*shell, 3 + 10);
    ASSERT_EQ(row.size(), 4u);
    EXPECT_NEAR(row[0].first, 3, 0.01);
    // The slanted edge moves a whole pixel per line, so half a pixel of rounding is allowed; the
    // vertical edges get none.
    EXPECT_NEAR(row[1].first, 13, 0.51);
    EXPECT_NEAR(row[2].first, 33, 0.01);
    EXPECT_NEAR(row[3].first, 37, 0.01);
}

TEST(OutlineWalker, CurvesFollowTheirCubic) {
    // A circle of radius 40 from four cubics.
    const double k = 0.5523 * 40;
    // The control distance 22.092 rounds to 22, since paths hold whole pixels; the one-pixel
    // tolerance below absorbs this.
    const int c = 50, r = 40, q = int(std::lround(k));
    KPTR<XSHELL> shell = WalkOutline(*Path({{kPathMoveTo, c + r, c},
                                            {kPathBezierTo, c + r, c + q},
                                            {kPathBezierTo, c + q, c + r},
                                            {kPathBezierTo, c, c + r},
                                            {kPathBezierTo, c - q, c + r},
                                            {kPathBezierTo, c - r, c + q},
                                            {kPathBezierTo, c - r, c},
                                            {kPathBezierTo, c - r, c - q},
                                            {kPathBezierTo, c - q, c - r},
                                            {kPathBezierTo, c, c - r},
                                            {kPathBezierTo, c + q, c - r},
                                            {kPathBezierTo, c + r, c - q},
                                            {kPathBezierTo, c + r, c}}));
    // The shell starts 3 pixels above and left of the circle's box at (10, 10).
    for (int dy : {-35, -20, 0, 15, 30}) {
        const auto row = RowOf(*shell, 3 + 40 + dy);
        ASSERT_EQ(row.size(), 2u) << dy;
        const double half = std::sqrt(double(r * r - dy * dy));
        EXPECT_NEAR(row[0].first, 3 + 40 - half, 1.0) << dy;
        EXPECT_NEAR(row[1].first, 3 + 40 + half, 1.0) << dy;
        // Only opposite signs are asked for, so the test does not depend on which way round the
        // circle is drawn.
        EXPECT_EQ(row[0].second, -row[1].second) << dy;
    }
    // A curve shorter than a pixel gives only its ends.
    KPTR<XSHELL> tiny = new XSHELL(20);
    tiny->box = RECT{0, 0, 20, 20};
    OutlineWalker walker(*tiny);
    walker.StartFigure(5, 5);
    walker.WalkLine(5, 5, 5, 9);
    const std::int32_t xs[4] = {5, 5, 5, 5}, ys[4] = {9, 9, 9, 9};
    walker.WalkCubic(xs, ys);
    walker.CloseFigure();
    int crossings = 0;
    for (int row = 0; row < 20; ++row)
        crossings += int(tiny->Row(row).size());
    EXPECT_EQ(crossings, 10);  // lines 5..9 down and up again
}

TEST(OutlineWalker, PointsOutsideTheBoxAndAboveZeroFail) {
    KPTR<XSHELL> shell = new XSHELL(10);
    shell->box = RECT{0, 0, 10, 10};
    OutlineWalker walker(*shell);
    struct Case {
        int x, y;
        const char* text;
    } cases[] = {{-1, 5, "glyph: plot_scan_cross: x < box left"},
                 {10, 5, "glyph: plot_scan_cross: x > box right"},
                 {5, -1, "glyph: plot_scan_cross: y < box top"},
                 {5, 10, "glyph: plot_scan_cross: y > box bot"}};
    // The right and bottom edges are outside the box: a coordinate of 10 fails in a box that ends
    // at 10.
    for (const Case& c : cases) {
        try {
            walker.CheckPoint(c.x, c.y);
            ADD_FAILURE() << c.text;
        } catch (const GLYPH_EXCEPTION& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    walker.StartFigure(2, 2);
    try {
        // The y here is fixed point, -2 pixels, and the message gives it in pixels. The x lies
        // inside the box, so only y can cause the failure.
        walker.PlotSegmentEnd(Fixed(3), -16384 * 2);
        ADD_FAILURE();
    } catch (const GLYPH_EXCEPTION& error) {
        EXPECT_STREQ(error.what(), "glyph: y < 0 in 'plot_seg_end' (-2)!");
    }
}

}  // namespace
}  // namespace fw::titler
