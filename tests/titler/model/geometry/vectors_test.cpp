/*
 * Checks points, matrices, quads, boxes and quaternions on small cases whose answers can be worked
 * by hand. Points multiply as row vectors, so in a product the left matrix acts first. Boxes list
 * left, top, right and bottom, with y usually growing upwards, unlike a screen RECT.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/object/gdi_types.h"
#include "geometry_test_support.h"
#include "titler/model/geometry/dbox.h"
#include "titler/model/geometry/quat.h"

namespace fw::titler {
namespace {

using testing::LoadBytes;
using testing::StoredBytes;

TEST(Vectors, PointsNormaliseMeasureAndTurn) {
    DPOINT tiny{1e-17, 0};
    // The true length comes back, but a vector this short becomes zero instead of being scaled up
    // to length 1.
    EXPECT_DOUBLE_EQ(tiny.Normalize(), 1e-17);
    EXPECT_EQ(tiny, (DPOINT{0, 0}));
    DPOINT v{3, 4};
    EXPECT_DOUBLE_EQ(v.Normalize(), 5);
    EXPECT_DOUBLE_EQ(v.x, 0.6);

    const DPOINT origin{0, 0};
    // The angle runs from the first argument to the second as seen from this point, positive
    // counter-clockwise.
    EXPECT_NEAR(origin.AngleTo({1, 0}, {0, 1}), 90, 1e-9);
    EXPECT_NEAR(origin.AngleTo({0, 1}, {1, 0}), -90, 1e-9);

    const DPOINT p{5, 3};
    EXPECT_DOUBLE_EQ(p.SegmentDistanceSq({0, 0}, {10, 0}), 9);   // perpendicular
    EXPECT_DOUBLE_EQ(p.SegmentDistanceSq({6, 0}, {10, 0}), 10);  // before the start
    EXPECT_DOUBLE_EQ(p.SegmentDistanceSq({5, 0}, {5, 0}), 9);    // a point
}

TEST(Vectors, MatrixBuildersMapAsRowVectors) {
    MAT4 rotate;
    rotate.SetRotateZ(90);
    DPOINT p{1, 0};
    p.TransformBy(rotate);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);

    MAT4 kept = MAT4::Translation(1, 2, 3);
    const MAT4 before = kept;
    kept.SetByType(9, 5, 5, 5);
    EXPECT_EQ(kept, before);

    const DBOX box{-1, 1, 1, -1};
    const RECT rect{0, 0, 100, 50};
    // The box's top left (-1, 1) lands on (0, 0), so the mapping flips y as well as scaling by 50
    // and 25.
    const MAT4 to_rect = MatrixBoxToRect(box, rect);
    DPOINT centre{0, 0}, corner{-1, 1};
    centre.TransformBy(to_rect);
    corner.TransformBy(to_rect);
    EXPECT_EQ(centre, (DPOINT{50, 25}));
    EXPECT_EQ(corner, (DPOINT{0, 0}));
}

TEST(Vectors, EulerAnglesComeBackFromTheMatrix) {
    MAT4 m;
    m.SetEuler(30, 40, 50);
    double a = 0, b = 0, c = 0;
    ASSERT_TRUE(m.DecomposeEuler(&a, &b, &c));
    EXPECT_NEAR(a, 30, 1e-9);
    EXPECT_NEAR(b, 40, 1e-9);
    EXPECT_NEAR(c, 50, 1e-9);
}

TEST(Vectors, InversionUndoesAMatrixAndRefusesASingularOne) {
    MAT4 m;
    m.SetEuler(10, 20, 30);
    m = m * MAT4::Scaling(2, 3, 4) * MAT4::Translation(5, -6, 7);
    // Invert works in place, so m is kept for the product.
    MAT4 inverse = m;
    ASSERT_TRUE(inverse.Invert());
    EXPECT_TRUE((m * inverse).IsIdentityWithin(1e-12));

    // A zero scale flattens y, which no inverse can restore.
    MAT4 flat = MAT4::Scaling(1, 0, 1);
    EXPECT_FALSE(flat.Invert());

    // The 2-D projective inverse of a perspective-free matrix.
    DPOINT q{3, 4}, back;
    MAT4 planar;
    planar.SetRotateZ(30);
    planar.AddTranslate(5, 6, 0);
    q.TransformBy(planar);
    q.InverseTransform(&back, planar);
    EXPECT_NEAR(back.x, 3, 1e-12);
    EXPECT_NEAR(back.y, 4, 1e-12);
}

TEST(Vectors, MatrixStoresOnlyWhatIsNeitherZeroNorOne) {
    const auto identity = StoredBytes([](CArchive& ar) { MAT4{}.Serialize(ar); });
    EXPECT_EQ(identity, (std::vector<std::uint8_t>{0xDE, 0x7B, 0x21, 0x84}));

    MAT4 halves;
    for (auto& row : halves.m)
        for (double& value : row)
            value = 0.5;
    const auto bytes = StoredBytes([&](CArchive& ar) { halves.Serialize(ar); });
    // Sixteen doubles of 8 bytes plus the 4 bytes that the identity takes above: 128 + 4 = 132.
    EXPECT_EQ(bytes.size(), 132u);
    MAT4 loaded;
    LoadBytes(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(loaded, halves);
}

TEST(Vectors, QuadsBoundRotateAndMeasure) {
    const DQUAD q = DQUAD::FromBox({0, 10, 20, 0});
    EXPECT_EQ(q.Corner(0), (DPOINT{0, 0}));
    EXPECT_EQ(q.Corner(2), (DPOINT{20, 10}));
    EXPECT_TRUE(q.IsAxisAligned());
    EXPECT_DOUBLE_EQ(q.DistanceSq({10, 13}), 9);
    DQUAD turned = q;
    // Sine first, then cosine, so 1, 0 is a quarter turn. The 20 by 10 box about (10, 5) becomes
    // 10 by 20: x from 5 to 15, y from -5 to 15.
    turned.RotateAbout(1, 0, {10, 5});
    EXPECT_EQ(turned.Bounds(), (DBOX{5, 15, 15, -5}));
    DQUAD moved = q;
    moved.Offset(3, -2);
    EXPECT_TRUE(moved.IsTranslationOf(q));
    EXPECT_FALSE(turned.IsTranslationOf(q));
}

TEST(Boxes, ContainIntersectUniteAndComeFromRectangles) {
    const DBOX box{0, 10, 10, 0};
    // Left and top edges belong to the box, right and bottom do not, so two boxes side by side
    // never both claim a point on their shared edge.
    EXPECT_TRUE(box.Contains({0, 10}));
    EXPECT_FALSE(box.Contains({10, 5}));
    EXPECT_FALSE(box.Contains({5, 0}));

    DBOX overlap = box;
    EXPECT_FALSE(overlap.Intersect({20, 30, 30, 20}));
    // The left edge is max(0, 20) = 20 and the top min(10, 30) = 10; right and bottom are then
    // moved to meet them, leaving a box of no size.
    EXPECT_EQ(overlap, (DBOX{20, 10, 20, 10}));

    DBOX empty;
    EXPECT_TRUE(empty.Union({1, 5, 4, 2}));
    EXPECT_EQ(empty, (DBOX{1, 5, 4, 2}));

    MAT4 m;
    m[0] = 2, m[5] = -2, m[12] = 10, m[13] = 100;
    // FromRect undoes m: x gives (10 - 10) / 2 = 0 and (30 - 10) / 2 = 10, y gives (100 - 100) /
    // -2 = 0 and (80 - 100) / -2 = 10.
    EXPECT_EQ(DBOX::FromRect(RECT{10, 100, 30, 80}, m), (DBOX{0, 0, 10, 10}));
}

TEST(Quaternions, RotateAndInterpolate) {
    EXPECT_TRUE((QUAT{0, 0, 0, 1.000001}).ToMatrix().IsIdentity());
    // The sine of 45 degrees, half of the 90 degree turn, because quaternions hold half angles.
    const double h = std::sin(std::acos(-1.0) / 4);
    DVEC3 v{1, 0, 0};
    v.TransformBy(QUAT{0, 0, h, h}.ToMatrix());
    EXPECT_NEAR(v.x, 0, 1e-12);
    EXPECT_NEAR(v.y, 1, 1e-12);

    const QUAT p{0, 0, h, h};
    for (double t : {0.0, 0.3, 1.0}) {
        // Equal ends have no angle between them, where the usual formula would divide by the sine
        // of zero.
        const QUAT same = QUAT::Slerp(p, p, t);
        EXPECT_NEAR(same.z, p.z, 1e-12);
        EXPECT_NEAR(same.w, p.w, 1e-12);
    }
    const QUAT back = QUAT::FromMatrix(p.ToMatrix());
    EXPECT_NEAR(back.z, p.z, 1e-12);
    EXPECT_NEAR(back.w, p.w, 1e-12);

    const DVEC3 d{0, 0, -1}, u{0, 1, 0};
    const QUAT none = QUAT::FromFrames(d, u, d, u);
    EXPECT_EQ(none, QUAT{});
    const QUAT half = QUAT::FromFrames(d, u, DVEC3{0, 0, 1}, u);
    // A half turn about y has w = 0, and y may be 1 or -1, since both signs describe the same
    // rotation.
    EXPECT_NEAR(std::fabs(half.y), 1, 1e-12);
    EXPECT_NEAR(half.w, 0, 1e-12);
}

}  // namespace
}  // namespace fw::titler
