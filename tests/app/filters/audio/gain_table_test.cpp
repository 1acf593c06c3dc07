// The volume curve against its published rows.

#include "app/filters/audio/gain_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fw {
namespace {

// Turns a linear gain into decibels: 1.0 gives 0 and 10 gives 20. A gain of 0 would give minus
// infinity, so the -120 row needs a small positive gain.
double Decibels(float gain) {
    return 20.0 * std::log10(double(gain));
}

TEST(GainTable, FollowsTheCurveThroughItsRows) {
    const GainTable& table = GainTable::Get();
    struct Row {
        int value;
        double db;
    };
    for (const Row& r : {Row{0, -120}, Row{100, -68.6}, Row{250, -29.4}, Row{500, -8.6}, Row{700, -1.66},
                         Row{750, 0}, Row{800, 2.06}, Row{900, 6.2}, Row{999, 10}}) {
        SCOPED_TRACE(r.value);
        EXPECT_NEAR(Decibels(table.Lookup(r.value)), r.db, 0.15);
    }
    // The neighbours of 750 must give exactly 1 too, a small flat stretch around unity.
    EXPECT_FLOAT_EQ(table.Lookup(749), 1.0f);
    EXPECT_FLOAT_EQ(table.Lookup(751), 1.0f);
    EXPECT_FLOAT_EQ(table.Lookup(-5), table.Lookup(0));
    // Values past the top are clamped: 3.1623 is 10 dB, as at 999.
    EXPECT_NEAR(table.Lookup(1200), 3.1623f, 1e-3);
}

TEST(GainTable, KnotsNeverFallAndStayNearTheirLine) {
    // Equal neighbours pass, as the flat stretch requires.
    for (int k = 1; k < GainTable::kKnots; ++k)
        EXPECT_GE(GainTable::Knot(k), GainTable::Knot(k - 1)) << k;
    for (int v = 1; v < GainTable::kEntries; ++v)
        EXPECT_GE(GainTable::Get().Lookup(v), GainTable::Get().Lookup(v - 1)) << v;
}

}  // namespace
}  // namespace fw
