/*
 * Tests how a curve becomes a path, a spline whose knots hold TFORMs that carry an object along
 * it. Polyline or CURVE::FromBox makes the curve, PathFromCurve, PathToXform or Outline2SplXform
 * turns it into a spline, and At reads the transform of a knot. The later tests go through the
 * path command and through placement by distance. The commands must be registered before any
 * spline is built, which Polyline does as a side effect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "titler/klang/eval.h"
#include "titler/klang/frame.h"
#include "titler/klang/host_commands.h"
#include "titler/klang/kerror.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/path.h"
#include "titler/klang/klist.h"
#include "titler/model/geometry/tform.h"

namespace fw::titler {
namespace {

KPTR<CURVE> Polyline(std::initializer_list<DPOINT> points) {
    // Point and transform splines rebuild their knots through the commands.
    k_register_builtins();
    InstallGeometryHandlers();
    KPTR<CURVE> c(new CURVE);
    int i = 0;
    for (const DPOINT& p : points) {
        c->InsertPointRaw({p.x, p.y, 0}, i == 0 ? kMoveto : kLineto, i, 0);
        ++i;
    }
    return c;
}

// Null when the knot's value is not a transform.
TFORM* At(SPLINE& s, int k) { return dynamic_cast<TFORM*>(k_object_or_null(&s.Knots()[k].value)); }

// The direction along x is what gets turned to the tangent, so a stretch running along +x needs no
// turn.
PathFrame TextFrame() {
    PathFrame frame;
    frame.normal = {0, 0, -1};
    frame.direction = {1, 0, 0};
    return frame;
}

TEST(Paths, TextIsTurnedAboutZByTheTangent) {
    KPTR<CURVE> line = Polyline({{0, 0}, {10, 10}});
    KPTR<SPLINE> path(PathFromCurve(*line, TextFrame(), kCornersDiscontinuous, true, false, 0, 100));
    ASSERT_EQ(path->Count(), 2);
    for (int k = 0; k < 2; ++k) {
        TFORM* t = At(*path, k);
        ASSERT_TRUE(t);
        // The line climbs at 45 degrees; the sign of the turn is left open.
        EXPECT_NEAR(std::fabs(t->Param(kRz)), 45, 1e-9) << k;
        EXPECT_EQ(t->Param(kRx), 0);
        EXPECT_EQ(t->Param(kRy), 0);
    }
    EXPECT_EQ(At(*path, 1)->Param(kTx), 10);
    EXPECT_EQ(At(*path, 1)->Param(kOx), 10);
}

TEST(Paths, CornersSplitOrMitre) {
    KPTR<CURVE> corner = Polyline({{0, 0}, {10, 0}, {10, -10}});
    KPTR<SPLINE> split(PathFromCurve(*corner, TextFrame(), kCornersDiscontinuous, true, false, 0, 100));
    // The corner gets one knot for each direction, both at the same time, so three points give
    // four knots.
    ASSERT_EQ(split->Count(), 4);
    EXPECT_EQ(split->Knots()[1].time, split->Knots()[2].time);
    EXPECT_EQ(split->Knots()[2].code, kKnotLine);
    KPTR<SPLINE> mitre(PathFromCurve(*corner, TextFrame(), kCornersAveraged, true, false, 0, 100));
    ASSERT_EQ(mitre->Count(), 3);
    // Averaging keeps one knot at the corner and stretches it to fill the mitre: half of the 90
    // degree turn is 45, and 1 / cos 45 is about 1.414.
    EXPECT_NEAR(At(*mitre, 1)->Param(kSy), 1 / std::cos(std::acos(-1.0) / 4), 1e-9);
}

TEST(Paths, AClosedSquareMarksItsFirstKnot) {
    // Called for its command registration; the empty curve is dropped.
    Polyline({});
    KPTR<CURVE> square(CURVE::FromBox(0, 10, 10, 0, 0));
    KPTR<SPLINE> points(CurveToPtSpline(*square));
    KPTR<SPLINE> path(PathToXform(*points, TextFrame(), kCornersDiscontinuous, true, false));
    EXPECT_EQ(points->Knots()[0].closed, 1);
    // Every corner, the first one too, turns there: two knots at each of the four.
    EXPECT_EQ(path->Count(), 1 + 2 * 3 + 1);
}

TEST(Paths, ThePathCommandCarriesAnObjectAlongACurve) {
    k_register_builtins();
    InstallGeometryHandlers();
    std::string error;
    KVAL value = k_execute_safe("$a = point 0 0\n$b = point 100 0\n$c = curve moveto $a lineto $b\n"
                                "$p = path $c flatness=0\nsplineval $p 0.5", error);
    ASSERT_EQ(error, "");
    auto* t = value.kind == kObject ? dynamic_cast<TFORM*>(k_object_or_null(&value)) : nullptr;
    ASSERT_TRUE(t);
    // Halfway along a straight line from 0 to 100.
    EXPECT_NEAR(t->Param(kTx), 50, 1e-9);
    EXPECT_THROW(Outline2SplXform(nullptr, 0, true, 1, 100), FOLIO_EXCEPTION);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST(Paths, TextIsPlacedByDistanceAlongTheWholePath) {
    Polyline({});
    KPTR<CURVE> square(CURVE::FromBox(0, 10, 10, 0, 0));
    KPTR<SPLINE> path(Outline2SplXform(square.get(), 0, true, 1, 100));
    // This changes the path in place, so the map and the section ends are read after it.
    path->DistanceParams();
    KPTR<LIST> map(path->DistanceMap());
    KPTR<LIST> ends(path->SectionEnds());
    ASSERT_EQ(ends->count, 1);
    // One closed outline gives one section, as long as the square's four sides of 10.
    EXPECT_DOUBLE_EQ(k_number(&ends->items[0]), 40);
    struct Case { double d, x, y, rz; };
    // The path starts at (0, 10) and runs clockwise. Distance 15 is the whole top side and 5 down
    // the right one, hence (10, 5) and a turn of -90; 35 is 5 up the left side.
    for (const Case& c : {Case{5, 5, 10, 0}, Case{15, 10, 5, -90}, Case{35, 0, 5, 90}}) {
        SCOPED_TRACE(c.d);
        KPTR<TFORM> at(SplineXformAtDistance(*path, c.d, map.get()));
        EXPECT_NEAR(at->Param(kTx), c.x, 1e-9);
        EXPECT_NEAR(at->Param(kTy), c.y, 1e-9);
        EXPECT_NEAR(at->Param(kRz), c.rz, 1e-9);
    }
}

TEST(Paths, EulerTurnsKeepOnlyTheTurnAboutZ) {
    const QUAT q = QUAT::FromEuler(0, 0, 30);
    double rz, rx, ry;
    q.ToEuler(&rz, &rx, &ry);
    EXPECT_NEAR(rz, 30, 1e-9);
    EXPECT_NEAR(rx, 0, 1e-9);
    // FromEuler takes the turn about z last, while ToEuler returns it first. The 20 about x is
    // dropped and comes back as 0.
    const QUAT flat = QUAT::FromEuler(20, 0, 30);
    flat.ToEuler(&rz, &rx, &ry);
    EXPECT_NEAR(rx, 0, 1e-9);
    EXPECT_NEAR(rz, 30, 1e-9);
}

}  // namespace
}  // namespace fw::titler
