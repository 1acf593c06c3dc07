/*
 * Turns small square outlines into shells and checks what they cover. Plain shells come straight
 * from XSHELL::FromOutline and a non-zero fill, while shadows and edges come from the builder of a
 * shape glyph, which needs its base shell first. The results are judged by covered area, by the
 * first covered cell and by subtracting or intersecting one shell with another: an empty
 * difference shows that the first lies wholly inside the second.
 */
#include <gtest/gtest.h>

#include "glyph_fixtures.h"
#include "titler/render/polydata.h"
#include "titler/render/xshell.h"

namespace fw::titler {
namespace {

using namespace fw::titler::testing;

// A square outline of `size` design units with its corner at the origin; clockwise when `turn`
// is 1, counter-clockwise when -1.
KPTR<POLYDATA> Square(int x, int y, int size, int turn = 1) {
    KPTR<POLYDATA> p = new POLYDATA(5);
    p->AppendPoint(kPathMoveTo, x, y);
    if (turn > 0) {
        p->AppendPoint(kPathLineTo, x, y + size);
        p->AppendPoint(kPathLineTo, x + size, y + size);
        p->AppendPoint(kPathLineTo, x + size, y);
    } else {
        p->AppendPoint(kPathLineTo, x + size, y);
        p->AppendPoint(kPathLineTo, x + size, y + size);
        p->AppendPoint(kPathLineTo, x, y + size);
    }
    // Back to the start, the fifth point, so that the outline is closed in both turns.
    p->AppendPoint(kPathLineTo, x, y);
    return p;
}

// The 4 sets the sub-samples along a unit, so a square of 10 units covers 40 columns by 40 rows,
// an area of 1600. The areas expected below are counted in these sub-samples, not in pixels.
KPTR<XSHELL> ShellOf(const POLYDATA& outline, const MAT4& m = MAT4::Identity()) {
    DPOINT reference{0, 0};
    KPTR<XSHELL> shell = XSHELL::FromOutline(outline, &reference, 4, m);
    shell->FillNonZero();
    return shell;
}

// A builder over a 20 x 20 pixel square at 57.5 pixels to the node unit.
struct SquareBuilder {
    SquareBuilder() {
        SHAPE_GLYPH_DESC::ShapeSource source;
        source.outline = Square(0, 0, 712);  // 20 pixels at 57.5 per unit
        source.look = FaceLook();
        owner_object = new LOOK;
        ValueGlyphOwner owner(owner_object.get());
        desc = new SHAPE_GLYPH_DESC(&owner, MAT4::Scaling(57.5, 57.5, 1) * MAT4::Translation(100, 100, 0),
                                    SizeBox{720, 720, 1.0}, 2, source);
        // The order matters: the base shell has to be built before it can be selected as the
        // source that shadows and edges start from.
        builder = desc->CreateBuilder();
        builder->BuildBaseShell();
        base = builder->SelectSourceShell(1);
    }
    KPTR<KOBJ> owner_object;
    KPTR<SHAPE_GLYPH_DESC> desc;
    std::unique_ptr<DNODE_RENDER> builder;
    XSHELL* base = nullptr;
};

// Where a shell's spans lie, relative to its reference point: the first row and column covered.
POINT FirstCovered(const XSHELL& shell) {
    // Rows run downwards and x holds a column in its bits above the lowest 14, hence the shift. An
    // empty shell gives 0, 0, the same answer as a shell that starts at its reference point.
    for (int row = 0; row < shell.Rows(); ++row)
        if (!shell.Row(row).empty())
            return POINT{(shell.Row(row)[0].x >> 14) - shell.origin.x, row - shell.origin.y};
    return POINT{0, 0};
}

TEST(OutlineShells, ScanConversionFillsByTheNonZeroRule) {
    KPTR<XSHELL> square = ShellOf(*Square(0, 0, 10));
    EXPECT_EQ(square->Area(), 40 * 40);
    // Columns 0 to 40 and 20 to 60 overlap, and their union is 60 wide.
    KPTR<XSHELL> same = ShellOf(*Square(0, 0, 10)->Concat(*Square(5, 0, 10)));
    EXPECT_EQ(same->Area(), 60 * 40) << "same turn: the overlap is filled";
    KPTR<XSHELL> hole = ShellOf(*Square(0, 0, 10)->Concat(*Square(2, 2, 6, -1)));
    EXPECT_EQ(hole->Area(), 40 * 40 - 24 * 24) << "opposite turns: a hole";
    KPTR<POLYDATA> stroke = Square(0, 0, 10);
    stroke = new POLYDATA(5);
    // A line out to 40 and back along itself encloses nothing, so no span may remain.
    stroke->AppendPoint(kPathMoveTo, 0, 0);
    stroke->AppendPoint(kPathLineTo, 0, 0);
    stroke->AppendPoint(kPathLineTo, 40, 0);
    stroke->AppendPoint(kPathLineTo, 40, 0);
    stroke->AppendPoint(kPathLineTo, 0, 0);
    EXPECT_TRUE(ShellOf(*stroke)->IsEmpty());
}

TEST(OutlineShells, SpansThatTouchMergeIntoOne) {
    XSHELL shell(1);
    shell.InsertSpan(0, 1, 10 * kShellColumn, 1, 0);
    shell.InsertSpan(10 * kShellColumn, 2, 20 * kShellColumn, 2, 0);
    // A row stores crossings, two to a span. Two entries therefore mean one span, from column 0 to
    // 20, with the inner pair at column 10 gone.
    ASSERT_EQ(shell.Row(0).size(), 2u);
    EXPECT_EQ(shell.Row(0)[1].x, 20 * kShellColumn);
}

TEST(OutlineShells, ADropShadowAtNinetyDegreesMovesRightByTheRoundedUpDistance) {
    SquareBuilder b;
    ASSERT_NEAR(b.builder->PixelsPerUnit(), 57.5, 1e-9);
    // 1 % of a unit at 57.5 pixels is 0.575 pixels: 2.3 sub-sample columns.
    KPTR<XSHELL> shadow = b.builder->BuildDropShadowShell(*b.base, 90, 1);
    const POINT face = FirstCovered(*b.base), moved = FirstCovered(*shadow);
    EXPECT_EQ(moved.x - face.x, 3);
    EXPECT_EQ(moved.y, face.y);
    KPTR<XSHELL> up = b.builder->BuildDropShadowShell(*b.base, 0, 1);
    EXPECT_EQ(FirstCovered(*up).x, face.x) << "straight up gains no column from rounding";
    // Up is towards smaller rows, so the same 2.3 rounded up to 3 appears here as -3.
    EXPECT_EQ(FirstCovered(*up).y - face.y, -3);
    KPTR<XSHELL> extruded = b.builder->BuildExtrudedShadowShell(*b.base, 90, 0);
    EXPECT_EQ(extruded->Area(), b.base->Area());
}

TEST(OutlineShells, ADeepShadowSweepsTheFaceAlongTheOffset) {
    SquareBuilder b;
    // 10 % at 135 degrees: down and to the right.
    KPTR<XSHELL> drop = b.builder->BuildDropShadowShell(*b.base, 135, 10);
    // 10 % of a unit is 5.75 pixels, or 23 sub-samples along the diagonal.
    KPTR<XSHELL> deep = b.builder->BuildExtrudedShadowShell(*b.base, 135, 10);
    EXPECT_GT(deep->Area(), drop->Area());
    EXPECT_EQ(XSHELL::Subtract(*drop, *deep)->Area(), 0) << "the deep shadow reaches the drop shadow's place";
    EXPECT_EQ(XSHELL::Subtract(*b.base, *deep)->Area(), 0) << "and starts under the face";
}

TEST(OutlineShells, AnOuterEdgeLeavesTheFaceUncoveredAndAnEdgeOfNoSizeIsACopy) {
    SquareBuilder b;
    KPTR<XSHELL> outer = b.builder->BuildEdgeShell(*b.base, 2, 5, 1);
    EXPECT_GT(outer->Area(), 0);
    EXPECT_TRUE(XSHELL::Intersect(*outer, *b.base, 0, 0)->IsEmpty());
    // Kind 1 is the face together with its outer edge. Kind 2 is that edge alone, so the two areas
    // differ by exactly the face.
    KPTR<XSHELL> filled = b.builder->BuildEdgeShell(*b.base, 1, 5, 1);
    EXPECT_EQ(filled->Area(), outer->Area() + b.base->Area());
    KPTR<XSHELL> inner = b.builder->BuildEdgeShell(*b.base, 3, 5, 2);
    EXPECT_EQ(XSHELL::Subtract(*inner, *b.base)->Area(), 0) << "an inner edge lies inside the face";
    EXPECT_EQ(b.builder->BuildEdgeShell(*b.base, 1, 0, 1)->Area(), b.base->Area());
    EXPECT_TRUE(b.builder->BuildEdgeShell(*b.base, 2, 0, 1)->IsEmpty());
}

TEST(OutlineShells, TranslatingPastTheFirstRowDropsThoseCrossings) {
    KPTR<XSHELL> square = ShellOf(*Square(0, 0, 10));  // 40 rows below a margin of 12
    // The square's first row goes from 12 to 12 - 20 = -8, so 8 rows of 40 columns fall off the
    // top.
    KPTR<XSHELL> moved = translate_xshell(*square, square->origin, 0, 20);
    EXPECT_EQ(moved->Area(), square->Area() - 8 * 40);
}

}  // namespace
}  // namespace fw::titler
