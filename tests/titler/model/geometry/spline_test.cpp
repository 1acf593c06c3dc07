/*
 * Builds splines from script text and from C++ calls, evaluates them and checks the values against
 * hand-worked ones. K runs a script and returns its value with any error, and Number reduces that
 * to a double for the numeric cases. K installs the built-in commands and geometry handlers before
 * each script, so the script tests need no setup of their own. The object tests read the
 * interpolated point, transform or node tree out of the returned value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "titler/klang/eval.h"
#include "titler/klang/frame.h"
#include "titler/klang/host_commands.h"
#include "titler/klang/kerror.h"
#include "titler/klang/klist.h"
#include "titler/klang/perform.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/pt.h"
#include "titler/model/commands.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/spline.h"
#include "titler/model/geometry/tform.h"

namespace fw::titler {
namespace {

struct KRun {
    KVAL value;
    std::string error;
};

// The last statement gives the value, so a test can assign $s on one line and evaluate it on the
// next.
KRun K(const std::string& text) {
    k_register_builtins();
    InstallGeometryHandlers();
    KRun run;
    run.value = k_execute_safe(text.c_str(), run.error);
    return run;
}

double Number(const std::string& text) {
    KRun run = K(text);
    EXPECT_EQ(run.error, "") << text;
    // -999 lies outside the values expected here, so a result of the wrong kind shows up in checks
    // for a fixed number.
    return run.value.kind == kReal || run.value.kind == kInt ? k_number(&run.value) : -999;
}

TEST(Splines, InterpolateNumbersBetweenKnots) {
    EXPECT_DOUBLE_EQ(Number("$s = spline 0 10\nsplineval $s 0.5"), 5);
    // Knots without a time sit one unit apart, here at 0, 1 and 2, so 1.5 is halfway from 10 to
    // 20. Without -nonormalize the parameter runs from 0 to 1 over the whole spline.
    EXPECT_DOUBLE_EQ(Number("$s = spline 0 lineto 10 20\nsplineval $s 1.5 -nonormalize"), 15);
    EXPECT_DOUBLE_EQ(Number("$s = spline 0 time 2 10\nsplineval $s 1 -nonormalize"), 5);
    // A moveto holds the earlier value up to its knot instead of ramping, so halfway is still 0.
    EXPECT_DOUBLE_EQ(Number("$s = spline 0 moveto 10\nsplineval $s 0.5"), 0);
    // Knots all at one time normalise to one place: the first value, not a division by zero.
    EXPECT_DOUBLE_EQ(Number("$s = spline 3 time 0 8\nsplineval $s 0.5"), 3);
    // A cubic from 0 with handles 1 and 2 to 3 is the straight ramp.
    EXPECT_NEAR(Number("$s = spline 0 bezier 1 2 3\nsplineval $s 0.5"), 1.5, 1e-12);
    // A smooth run passes through its knots and bends between them.
    EXPECT_NEAR(Number("$s = spline 0 10 0\nsplineval $s 0.5"), 10, 1e-9);
    // ... and is smooth there: the slopes on either side of the middle knot agree.
    const double h = 1e-4;
    // std::to_string writes six decimals, so a step of 1e-4 survives as 0.499900 and 0.500100; one
    // far below 1e-6 would round away.
    const double before = Number("$s = spline 0 10 5\nsplineval $s " + std::to_string(0.5 - h));
    const double at = Number("$s = spline 0 10 5\nsplineval $s 0.5");
    const double after = Number("$s = spline 0 10 5\nsplineval $s " + std::to_string(0.5 + h));
    EXPECT_NEAR(at, 10, 1e-9);
    EXPECT_NEAR((at - before) / h, (after - at) / h, 0.05);
    // A straight line from 0 to 10 would give 5 here, halfway through the first of two equal
    // spans.
    EXPECT_NE(Number("$s = spline 0 10 5\nsplineval $s 0.25"), 5);
}

TEST(Splines, RefuseBadLists) {
    struct Case { const char* text; const char* error; };
    for (const Case& c : {Case{"spline 0 time 2 10 time 1 5", "Time values must not decrease"},
                          Case{"spline 0 bezier 1 2", "Bezier curves must have four values"},
                          Case{"spline 0 tension 1.5 10", "Tension must be in range -1.0 to 1.0"},
                          Case{"spline 0 increment -1 10", "Increment must not be negative"},
                          Case{"spline 0 \"x\"", "Numeric spline value required"}}) {
        SCOPED_TRACE(c.text);
        // Matched as a substring, so text around the message does not matter. A list that is
        // wrongly accepted leaves no message to find and fails too.
        EXPECT_NE(K(c.text).error.find(c.error), std::string::npos) << K(c.text).error;
    }
}

TEST(Splines, AnimateTheNumbersOfObjects) {
    KRun run = K("$a = point 0 0\n$b = point 10 20\n$s = spline $a $b\nsplineval $s 0.25");
    auto* point = run.value.kind == kObject ? dynamic_cast<PT*>(k_object_or_null(&run.value)) : nullptr;
    ASSERT_TRUE(point) << run.error;
    EXPECT_NEAR(point->x, 2.5, 1e-9);
    EXPECT_NEAR(point->y, 5, 1e-9);
    // Spaced by distance: the second leg is twice as long.
    KRun spaced = K("$a = point 0 0\n$b = point 10 0\n$c = point 30 0\n$s = spline $a lineto $b $c\n"
                    "splineval $s 0.5 -geometric");
    // The legs are 10 and 20 long, so half of the total 30 lies 5 into the second leg, at x = 15.
    // By knot time alone 0.5 would fall on $b, at x = 10.
    auto* middle = spaced.value.kind == kObject ? dynamic_cast<PT*>(k_object_or_null(&spaced.value)) : nullptr;
    ASSERT_TRUE(middle) << spaced.error;
    EXPECT_NEAR(middle->x, 15, 1e-9);
}

TEST(Splines, MapDistancesToParams) {
    // Flat pairs of distance and parameter: 0 gives 0 and 10 gives 2. Distance 5 is halfway and
    // gives 1, and -3 is held at the first pair's parameter.
    KPTR<LIST> map(new LIST(4));
    k_set_real(0, &map->items[0]), k_set_real(0, &map->items[1]);
    k_set_real(10, &map->items[2]), k_set_real(2, &map->items[3]);
    EXPECT_DOUBLE_EQ(geo2para(map.get(), 5), 1);
    EXPECT_DOUBLE_EQ(geo2para(map.get(), -3), 0);
    // One item is less than a pair, so the lookup throws instead of returning a parameter.
    KPTR<LIST> empty(new LIST(1));
    EXPECT_THROW(geo2para(empty.get(), 1), FOLIO_EXCEPTION);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST(Splines, WriteThemselvesBackAsTheirCall) {
    for (const char* list : {"0 lineto 10 time 5 20", "0 bezier 1 2 3 tension 0.5 tcb 7 9 mspline 4 6",
                             "2 moveto 4 lineto 8"}) {
        SCOPED_TRACE(list);
        KRun made = K(std::string("$s = spline ") + list + "\n$s");
        auto* spline = made.value.kind == kObject ? dynamic_cast<SPLINE*>(k_object_or_null(&made.value)) : nullptr;
        ASSERT_TRUE(spline) << made.error;
        // The spline is turned back into its command and printed. Comparing values at four places
        // checks that the text rebuilds the same curve without fixing its exact wording.
        KPTR<ACTION> action(spline->MakeAction());
        ASSERT_TRUE(action);
        const std::string text = k_command_text(0, action.get());
        for (double t : {0.1, 0.37, 0.5, 0.9}) {
            const std::string at = std::to_string(t);
            EXPECT_NEAR(Number(std::string("$s = spline ") + list + "\nsplineval $s " + at),
                        Number("$s = " + text + "\nsplineval $s " + at), 1e-9)
                << text;
        }
    }
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST(Splines, KeyframeNodeTreesChildByChild) {
    k_register_builtins();
    InstallGeometryHandlers();
    InstallModelCommands();
    // Slot 10 carries the x translation that the checks below read back as kTx.
    auto tform = [](double tx) {
        const double values[19] = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, tx, 0, 0, 0, 0, 0, 0, 0, 0};
        return new TFORM(values, false);
    };
    auto tree = [&](double tx, double child_tx) {
        auto* root = new DNODE(nullptr, nullptr, nullptr, tform(tx), 1, nullptr);
        root->Attach(new DNODE(nullptr, nullptr, nullptr, tform(child_tx), 1, nullptr), kAttachLastChild);
        return root;
    };
    // The knots are given raw pointers, while these KPTRs hold the trees until the test ends.
    KPTR<DNODE> first(tree(0, 0)), second(tree(10, 20));
    KPTR<SPLINE> spline(new SPLINE);
    spline->AddKnot(KVAL(static_cast<KOBJ*>(first.get())), kKnotSmooth, 0);
    spline->AddKnot(KVAL(static_cast<KOBJ*>(second.get())), kKnotLine, 1);
    // Init follows the last knot and comes before Evaluate. Halfway, the root's 0 to 10 gives 5
    // and its child's 0 to 20 gives 10.
    spline->Init();
    const KVAL* value = spline->Evaluate(0.5, true, false);
    auto* node = value->kind == kObject ? dynamic_cast<DNODE*>(k_object_or_null(value)) : nullptr;
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->GetTform(false));
    EXPECT_NEAR(node->GetTform(false)->Param(kTx), 5, 1e-9);
    auto* child = dynamic_cast<DNODE*>(node->FirstChild());
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->GetTform(false));
    EXPECT_NEAR(child->GetTform(false)->Param(kTx), 10, 1e-9);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST(Splines, TransformsTurnTheShortWayRound) {
    k_register_builtins();
    InstallGeometryHandlers();
    KRun turned = K("$a = xform rz=350\n$b = xform rz=10 tx=8\n$s = spline $a lineto $b\nsplineval $s 0.5");
    auto* t = turned.value.kind == kObject ? dynamic_cast<TFORM*>(k_object_or_null(&turned.value)) : nullptr;
    ASSERT_TRUE(t) << turned.error;
    // From 350 to 10 the short way is 20 degrees through 360, so the middle is a full turn and not
    // 180. std::remainder lets both 0 and 360 pass.
    EXPECT_NEAR(std::remainder(t->Param(kRz), 360.0), 0, 1e-6);
    EXPECT_NEAR(t->Param(kTx), 4, 1e-9);
}

}  // namespace
}  // namespace fw::titler
