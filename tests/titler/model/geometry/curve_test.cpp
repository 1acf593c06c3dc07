/*
 * Curves are built from language text or by direct calls, then edited, stored, split and
 * converted, with the sequence of point kinds as the main evidence. In the digit strings 1 is a
 * moveto, 2 a lineto, 3 the end of a bezier, 4 a spline point and 5 a handle. A cubic is thus the
 * triple 553, and it starts at the point before it. Most edits are checked for keeping such
 * triples whole, since a handle without its partner and end point describes no segment.
 */
#include <gtest/gtest.h>

#include <string>

#include "geometry_test_support.h"
#include "titler/klang/eval.h"
#include "titler/klang/frame.h"
#include "titler/klang/host_commands.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/perform.h"
#include "titler/model/geometry/curve.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/pt.h"

namespace fw::titler {
namespace {

using testing::LoadBytes;
using testing::StoredBytes;

constexpr double kFrameHeight = 1000;

// The answer and the error of one run together; an empty error means that the text ran through.
struct KRun {
    KVAL value;
    std::string error;
};

// Registers the commands on every call, because these tests have no fixture to do it and may each
// run alone.
KRun K(const std::string& text) {
    k_register_builtins();
    InstallGeometryHandlers();
    KRun run;
    run.value = k_execute_safe(text.c_str(), run.error);
    return run;
}

// "moveto" 1 2 ... with points written as (point x y).
std::string Points(const char* items) {
    // The curve command comes last, so its object is the value of the whole text.
    std::string text = "$p1 = point 1 1\n$p2 = point 2 2\n$p3 = point 3 3\n$p4 = point 4 4\ncurve ";
    text.append(items);
    return text;
}

// One digit for each point, so a whole curve compares as a short string. This works because the
// kinds are below 10.
std::string Kinds(const CURVE& c) {
    std::string text;
    for (const CURVE_POINT& p : c.Points())
        text += char('0' + p.kind);
    return text;
}

TEST(Curves, BuildFromTheLanguagesList) {
    struct Case { const char* items; const char* kinds; const char* error; };
    // A code stays in force for the points after it, and extra points after a moveto become
    // linetos: the first row gives 1, 2 and then the triple 553. Codes may be shortened while they
    // stay unique, so "mo" works but "m" could also be mspline. Arguments that are not points are
    // passed over, which leaves the last curve empty.
    const Case cases[] = {
        {"moveto $p1 $p2 bezier $p3 $p4 $p1", "12553", nullptr},
        {"lineto $p1", nullptr, "curve command:  expected a 'moveto' first ... "},
        {"m $p1", nullptr, "ambiguous code... use moveto, lineto, bezier, mspline"},
        {"mo $p1", "1", nullptr},
        {"moveto 5 $p1", "1", nullptr},
        {"moveto $p1 moveto $p2 $p3", "112", nullptr},
        {"moveto $p1 mspline $p2 $p3", "144", nullptr},
        {"moveto $p1 xyz $p2", nullptr, "Code must be:  moveto, lineto, bezier, mspline"},
        {"\"moveto\" 3 4", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        KRun run = K(Points(c.items));
        // The message is searched for inside the error and not compared whole, so text around it
        // does not matter.
        if (c.error) {
            EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
            continue;
        }
        ASSERT_EQ(run.error, "");
        auto* curve = dynamic_cast<CURVE*>(k_object_or_null(&run.value));
        ASSERT_TRUE(curve);
        EXPECT_EQ(Kinds(*curve), c.kinds);
    }
}

TEST(Curves, WriteThemselvesBackAsTheirCommand) {
    KRun run = K(Points("moveto $p1 lineto $p2 $p3 bezier $p4 $p1 $p2 mspline $p3 $p4"));
    auto* curve = dynamic_cast<CURVE*>(k_object_or_null(&run.value));
    ASSERT_TRUE(curve) << run.error;
    EXPECT_EQ(Kinds(*curve), "122553" "44");
    // The curve is turned into an action, the action into text, and the text is run again; the
    // rebuilt curve must equal the first.
    KPTR<ACTION> action(curve->MakeAction());
    ASSERT_TRUE(action);
    const std::string text = k_command_text(0, action.get());
    KRun again = K(text);
    auto* rebuilt = dynamic_cast<CURVE*>(k_object_or_null(&again.value));
    ASSERT_TRUE(rebuilt) << text << ": " << again.error;
    EXPECT_TRUE(rebuilt->IsEqual(curve)) << text;
}

TEST(Curves, BoxesMakeRectanglesAndEllipses) {
    // The box is given as left, top, right, bottom. A rectangle has five points because the first
    // is repeated to close it.
    KPTR<CURVE> rect(CURVE::FromBox(0, 10, 20, 0, 0));
    ASSERT_EQ(rect->Count(), 5);
    EXPECT_EQ(rect->Points()[0].Position(), (DVEC3{0, 10, 0}));
    EXPECT_EQ(rect->Points()[1].Position(), (DVEC3{20, 10, 0}));
    KPTR<CURVE> ellipse(CURVE::FromBox(0, 10, 20, 0, 1));
    // One moveto and four arcs of three points each make 13.
    ASSERT_EQ(ellipse->Count(), 13);
    EXPECT_EQ(Kinds(*ellipse), "1553553553553");
    EXPECT_EQ(ellipse->Points()[0].Position(), (DVEC3{0, 5, 0}));
    // The path leaves the middle of the left side upwards. Its first handle lies at 5 + 10 x
    // 0.27615 = 7.7615, the usual offset for a quarter ellipse, halved because 10 is the full
    // height.
    EXPECT_DOUBLE_EQ(ellipse->Points()[1].y, 5 + 10 * 0.27615);
    // An unknown shape gives an empty curve, not a null pointer.
    KPTR<CURVE> none(CURVE::FromBox(0, 10, 20, 0, 7));
    EXPECT_EQ(none->Count(), 0);
}

TEST(Curves, StoreTheirPointsAndRefuseBrokenOnes) {
    KPTR<CURVE> ellipse(CURVE::FromBox(0, 10, 20, 0, 1));
    const auto bytes = StoredBytes([&](CArchive& ar) { ellipse->Serialize(ar); });
    // Two bytes, a four-byte count and 26 bytes for each of the 13 points: 344 in all. The offsets
    // used below depend on this layout.
    EXPECT_EQ(bytes.size(), 2u + 4 + 13 * 26);
    KPTR<CURVE> loaded(new CURVE);
    LoadBytes(bytes, [&](CArchive& ar) { loaded->Serialize(ar); });
    EXPECT_TRUE(loaded->IsEqual(ellipse.get()));

    // Overwrites the count, lowest byte first, and leaves the points as they were.
    auto with_count = [&](std::uint32_t count) {
        auto copy = bytes;
        for (int i = 0; i < 4; ++i)
            copy.at(2 + i) = std::uint8_t(count >> (8 * i));
        return copy;
    };
    // Loads into a fresh curve each time, so one broken image cannot influence the next. Any
    // exception counts as a refusal.
    auto refused = [&](const std::vector<std::uint8_t>& image) {
        KPTR<CURVE> target(new CURVE);
        try {
            LoadBytes(image, [&](CArchive& ar) { target->Serialize(ar); });
        } catch (...) {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused(with_count(5'000'001)));
    auto empty = with_count(0);
    empty.resize(6);
    EXPECT_FALSE(refused(empty));
    // Byte 6 is the kind of the first point and byte 32 that of the second. The value 9 is no kind
    // at all; the value 2 is a valid kind but breaks up a triple.
    for (std::size_t offset : {std::size_t(6), std::size_t(6 + 26)}) {  // a moveto made 9, a handle made 2
        auto broken = bytes;
        broken.at(offset) = offset == 6 ? 9 : 2;
        EXPECT_TRUE(refused(broken)) << offset;
    }

    KPTR<CURVE> flagged(new CURVE(*ellipse));
    // Equality covers the smooth flag too, not just kinds and positions.
    flagged->Points()[3].smooth = 2;
    EXPECT_FALSE(flagged->IsEqual(ellipse.get()));
}

TEST(Curves, SplineRunsBecomeCubicsThroughTheirPoints) {
    KPTR<CURVE> c(new CURVE);
    c->InsertPointRaw({0, 0, 0}, kMoveto, 0, 0);
    c->InsertPointRaw({10, 10, 0}, kMspline, 1, 0);
    c->InsertPointRaw({20, 0, 0}, kMspline, 2, 0);
    c->InsertPointRaw({30, 10, 0}, kMspline, 3, 0);
    c->SplinesToBeziers();
    // Three spans become three cubics, 1 + 3 x 3 points, and the original spline points end up at
    // indices 3, 6 and 9.
    EXPECT_EQ(c->Count(), 10);
    EXPECT_EQ(Kinds(*c), "1553553553");
    EXPECT_EQ(c->Points()[3].Position(), (DVEC3{10, 10, 0}));
    EXPECT_EQ(c->Points()[9].Position(), (DVEC3{30, 10, 0}));
    // Smooth at the joints: the handles on either side of a point are opposite.
    const DVEC3 in = c->Points()[2].Position() - c->Points()[3].Position();
    const DVEC3 out = c->Points()[4].Position() - c->Points()[3].Position();
    DVEC3 cross;
    // A zero cross product puts both handles on one line through the point, and the negative dot
    // product puts them on opposite sides.
    EXPECT_NEAR(cross.Cross(in, out), 0, 1e-6);
    EXPECT_LT(in.Dot(out), 0);
}

TEST(Curves, SplitRefineAndFindTheNearestPoint) {
    KPTR<CURVE> ellipse(CURVE::FromBox(-10, 10, 10, -10, 1));
    KPTR<CURVE> split(new CURVE(*ellipse));
    // Halving one cubic adds three points, and the new joint lands at index 3. The first arc runs
    // from (-10, 0) to (0, 10), so its middle has x equal to -y.
    split->SplitBezier(0, 0.5);
    EXPECT_EQ(split->Count(), 16);
    const DVEC3 middle = split->Points()[3].Position();
    EXPECT_NEAR(middle.Length(), 10, 0.03);
    EXPECT_NEAR(middle.x, -middle.y * -1 * -1, 1e-9);

    KPTR<CURVE> same(new CURVE(*ellipse));
    // The first call must add nothing, while the finer values of the second must add points.
    same->Refine(0.5, 0, 200, 1);
    EXPECT_TRUE(same->IsEqual(ellipse.get()));
    same->Refine(0.5, 0.0001, 200, 0.01);
    EXPECT_GT(same->Count(), 13);

    KPTR<CURVE> line(new CURVE);
    line->InsertPointRaw({0, 0, 0}, kMoveto, 0, 0);
    line->InsertPointRaw({10, 0, 0}, kLineto, 1, 0);
    DVEC3 p;
    double t = -1, d = -1;
    int segment = -1;
    // The query lies beyond the end of the line, so the result is held at t = 1 and the end point
    // instead of running on to x = 15.
    line->NearestPoint(15, 3, 0, &p, &t, &d, &segment, kFrameHeight);
    EXPECT_EQ(segment, 0);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(p, (DVEC3{10, 0, 0}));
    line->NearestPoint(-4, 3, 0, &p, &t, &d, &segment, kFrameHeight);
    EXPECT_EQ(t, 0);
    // The distance is squared: (-4, 3) is 4 and 3 away from the start, and 16 + 9 = 25.
    EXPECT_EQ(d, 25);
    segment = -1;
    ellipse->NearestPoint(0, 30, 0, &p, &t, &d, &segment, kFrameHeight);
    EXPECT_EQ(segment, 0);  // the top is the end of the first arc and the start of the second
    EXPECT_NEAR(p.y, 10, 1e-6);

    KPTR<CURVE> only_moves(new CURVE);
    only_moves->InsertPointRaw({0, 0, 0}, kMoveto, 0, 0);
    // Reset so that an earlier answer cannot pass for this one. A lone moveto has no segment, so
    // -1 must remain.
    segment = -1;
    only_moves->NearestPoint(1, 1, 0, &p, &t, &d, &segment, kFrameHeight);
    EXPECT_EQ(segment, -1);
}

TEST(Curves, ClosedContoursWrapAndKeepTheirConstraints) {
    KPTR<CURVE> square(CURVE::FromBox(0, 10, 10, 0, 0));
    EXPECT_TRUE(square->IsClosedAt(2));
    // Point 4 repeats point 0, so stepping round the square skips it: 3 is followed by 0, and 0 is
    // preceded by 3.
    EXPECT_EQ(square->NextIndex(3), 0);
    EXPECT_EQ(square->PrevIndex(0), 3);
    // A corner between two straight lines has no handles to align, so the flag is refused.
    EXPECT_FALSE(square->SetSmooth(1, kSymmetric));
    square->MovePoint(0, 1, 1, 0);
    // Moving the first point must carry its closing copy along, from (0, 10) to (1, 11), or the
    // contour would open.
    EXPECT_EQ(square->Points()[4].Position(), (DVEC3{1, 11, 0}));

    KPTR<CURVE> ellipse(CURVE::FromBox(-10, 10, 10, -10, 1));
    EXPECT_EQ(ellipse->ClassifySmooth(3, kFrameHeight), kSymmetric);
    EXPECT_EQ(ellipse->ClassifySmooth(5, kFrameHeight), kCorner);  // a handle
    // Moving a symmetric point's handle mirrors the other one.
    ASSERT_TRUE(ellipse->SetSmooth(3, kSymmetric));
    ellipse->MovePoint(4, 2, 1, 0);
    // The first index is the handle that was moved and the second the point it belongs to; the
    // handle on the other side is the one adjusted.
    ellipse->ApplyConstraint(4, 3);
    const DVEC3 top = ellipse->Points()[3].Position();
    EXPECT_EQ(ellipse->Points()[2].Position(), top * 2 - ellipse->Points()[4].Position());
    // A smooth one keeps the other handle's length and turns it opposite.
    ellipse->Points()[3].smooth = kSmooth;
    const double length = (ellipse->Points()[2].Position() - top).Length();
    ellipse->MovePoint(4, 0, 3, 0);
    ellipse->ApplyConstraint(4, 3);
    const DVEC3 in = ellipse->Points()[2].Position() - top, out = ellipse->Points()[4].Position() - top;
    EXPECT_NEAR(in.Length(), length, 1e-9);
    DVEC3 cross;
    EXPECT_NEAR(cross.Cross(in, out), 0, 1e-9);

    KPTR<CURVE> cut(CURVE::FromBox(-10, 10, 10, -10, 1));
    // Deleting one handle takes its partner too, 13 to 11, and the end point that loses them
    // becomes a spline point.
    cut->DeletePoint(1);
    EXPECT_EQ(cut->Count(), 11);
    EXPECT_EQ(cut->Kind(1), kMspline);
}

TEST(Curves, ReverseKeepsEachSegmentWithItsEnd) {
    KPTR<CURVE> c(new CURVE);
    c->InsertPointRaw({0, 0, 0}, kMoveto, 0, 0);        // A
    c->InsertPointRaw({1, 1, 0}, kBezcontrol, 1, 0);    // c1
    c->InsertPointRaw({2, 1, 0}, kBezcontrol, 2, 0);    // c2
    c->InsertPointRaw({3, 0, 0}, kBezier, 3, 0);        // B
    c->InsertPointRaw({5, 0, 0}, kLineto, 4, 0);        // C
    c->Reverse();
    // A kind describes the segment that arrives at its point, so kinds cannot simply travel with
    // their points. The order becomes C, B, c2, c1, A, and B now ends the line while A ends the
    // cubic.
    EXPECT_EQ(Kinds(*c), "12553");
    EXPECT_EQ(c->Points()[0].Position(), (DVEC3{5, 0, 0}));
    EXPECT_EQ(c->Points()[2].Position(), (DVEC3{2, 1, 0}));
    EXPECT_EQ(c->Points()[4].Position(), (DVEC3{0, 0, 0}));
    EXPECT_TRUE(c->IsWellFormed());
}

TEST(Curves, EditsKeepTheTriplesWhole) {
    KPTR<CURVE> c(new CURVE);
    c->InsertSegment({0, 0, 0}, kMoveto, 0, 0);
    c->InsertSegment({9, 0, 0}, kBezier, 1, 0);
    EXPECT_EQ(Kinds(*c), "1553");
    // A bezier inserted by its end point alone gets handles at the thirds of the straight line,
    // here x = 3 and x = 6.
    EXPECT_EQ(c->Points()[1].Position(), (DVEC3{3, 0, 0}));
    EXPECT_TRUE(c->AppendToContour({9, 9, 0}, kLineto, 0));
    EXPECT_EQ(Kinds(*c), "15532");
    // The answer is the point's new index: two handles are inserted in front of it, so 4 becomes
    // 6.
    EXPECT_EQ(c->ChangeKind(4, kBezier), 6);
    EXPECT_EQ(Kinds(*c), "1553553");
    // A handle cannot change its kind on its own; the answer is 0 and the curve stays as it is.
    EXPECT_EQ(c->ChangeKind(1, kLineto), 0);  // a handle
    EXPECT_EQ(c->DeletePoint(3), 1);          // a bezier point goes with its handles
    EXPECT_EQ(Kinds(*c), "1553");
    const int inserted = c->InsertAtNearest(4.5, 1, 0, kFrameHeight);
    // The cubic is split at the place nearest to (4.5, 1), and the answer is the index of the new
    // joint, after the two handles of the first half.
    EXPECT_EQ(inserted, 3);
    EXPECT_EQ(Kinds(*c), "1553553");
    EXPECT_TRUE(c->IsWellFormed());
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST(Curves, BecomeOutlinePolygonsAndBack) {
    KPTR<CURVE> line(new CURVE);
    line->InsertPointRaw({0.7, -1.9, 0}, kMoveto, 0, 0);
    line->InsertPointRaw({10, 5, 0}, kLineto, 1, 0);
    const TracedOutline two = line->ToPolydata(MAT4{});
    ASSERT_EQ(two.size(), 2u);
    // Fractions are cut off towards zero, not rounded: 0.7 becomes 0 and -1.9 becomes -1.
    EXPECT_EQ(two[0], (OUTLINE_POINT{0, -1, 6}));
    EXPECT_EQ(two[1], (OUTLINE_POINT{10, 5, 2}));

    KPTR<CURVE> ellipse(CURVE::FromBox(0, 2048, 4096, 0, 1));
    const TracedOutline polygon = ellipse->ToPolydata(MAT4{});
    ASSERT_EQ(polygon.size(), 13u);
    EXPECT_EQ(polygon[0].flag, 6);
    EXPECT_EQ(polygon[12].flag, 4);
    KPTR<CURVE> back(CURVE::FromPolydata(polygon, MAT4{}, 1000));
    // The way back must restore handles and end points as separate kinds, so that the four arcs
    // are whole triples again.
    EXPECT_EQ(Kinds(*back), "1553553553553");
    EXPECT_NE(back->SmoothFlag(3), kCorner);  // whole units: smooth, lengths no longer exactly equal
}

}  // namespace
}  // namespace fw::titler
