#include <gtest/gtest.h>

#include "filters/mpeg/splicer/gop_planner.h"

namespace fw::mpeg {
namespace {

constexpr int64_t kFrame = 400000;  // 25 frames per second

// One GOP of `count` frames in decode order I P B B P B B ..., with display-order temporal
// references, its bytes naming its index; then the I frame that starts the next GOP.
struct Feed {
    GopPlanner planner;
    std::vector<std::string> log;
    int64_t index = 0;

    Feed() {
        planner.SetRate(25, 1);
        // The callback holds `this`, so a Feed must stay where it was built for as long as its
        // planner logs.
        planner.SetLog([this](const std::string& line) { log.push_back(line); });
    }
    void Frame(int kind, int tref, int64_t time = -1) {
        PlannedFrame f;
        f.index = index++;
        f.kind = kind;
        f.temporal_reference = tref;
        f.time = time;
        // Three equal bytes a frame: the size of a GOP's bytes divided by three is its frame
        // count, and every third byte tells which frame was kept.
        f.bytes.assign(3, uint8_t(f.index));
        planner.Add(std::move(f));
    }
    // For a count of 12 the references come out as 0, 3 1 2, 6 4 5, 9 7 8, 11 10. The last P frame
    // is held to count - 1 and its second B frame is dropped, so the count is met exactly.
    void Gop(int count, int64_t start_time = -1) {
        Frame(kFrameI, 0, start_time);
        for (int i = 1; i < count; i += 3) {
            Frame(kFrameP, std::min(count - 1, i + 2));
            for (int b = i; b < i + 2 && b < count - 1; ++b) Frame(kFrameB, b);
        }
    }
    bool Logged(const std::string& text) const {
        for (const auto& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST(GopPlanner, LeavesACleanGopAsItIs) {
    Feed f;
    f.Gop(12, 0);
    f.Gop(12, 12 * kFrame);
    PlannedGop gop;
    ASSERT_TRUE(f.planner.Next(&gop));
    EXPECT_EQ(gop.descriptor.flags, uint32_t(kGopAsIs));
    EXPECT_EQ(gop.descriptor.count, 12);
    EXPECT_EQ(gop.descriptor.first, -1);
    EXPECT_EQ(gop.descriptor.last, -1);
    // The table takes four bytes and then four for each frame, here 52.
    EXPECT_EQ(gop.descriptor.table_bytes, 4u + 4 * 12);
    EXPECT_EQ(gop.bytes.size(), 36u);
    EXPECT_FALSE(f.planner.Next(&gop)) << "the second GOP's end has not come";
}

TEST(GopPlanner, CutsAGopWhoseNextSyncTimeComesEarly) {
    Feed f;
    f.Gop(12, 0);
    f.Gop(12, 9 * kFrame);  // three frame durations before the end
    PlannedGop gop;
    ASSERT_TRUE(f.planner.Next(&gop));
    EXPECT_EQ(gop.descriptor.count, 9);
    EXPECT_EQ(gop.descriptor.flags, uint32_t(kGopEncode));
    // 9 * 400000 is the 3600000 named in the log line.
    EXPECT_TRUE(f.Logged("have to cut GOP, due to sync sample @TS 3600000"));
    // The I frame, the P frames, then B frames spread evenly: 1 + 3 + 5 of 8.
    std::vector<uint8_t> kept;
    for (size_t i = 0; i < gop.bytes.size(); i += 3) kept.push_back(gop.bytes[i]);
    ASSERT_EQ(kept.size(), 9u);
    int p_frames = 0;
    for (uint8_t index : kept) p_frames += (index == 1 || index == 4 || index == 7 || index == 10) ? 1 : 0;
    EXPECT_EQ(kept.front(), 0);
    EXPECT_EQ(p_frames, 4);
}

TEST(GopPlanner, RepeatsAFrameInTheMiddleWhenTheNextSyncTimeComesLate) {
    Feed f;
    f.Gop(12, 0);
    f.Gop(12, 14 * kFrame);  // two frame durations after the end
    PlannedGop gop;
    ASSERT_TRUE(f.planner.Next(&gop));
    // The gap is two frames, yet one repeat is planned: 13 frames, not 14.
    EXPECT_EQ(gop.descriptor.count, 13);
    EXPECT_EQ(gop.descriptor.flags, uint32_t(kGopRepeat));
    EXPECT_EQ(gop.descriptor.table_tag, 48u);
    EXPECT_TRUE(f.Logged("have to extend GOP"));
    // The entries step from 0 to 1 after the sixth, in the middle of the GOP.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(gop.descriptor.table[i], i < 6 ? 0 : 1) << i;
    // The next GOP starts where this one's thirteen frames end.
    f.Gop(12, 26 * kFrame);
    ASSERT_TRUE(f.planner.Next(&gop));
    EXPECT_EQ(gop.descriptor.count, 12);
    EXPECT_EQ(gop.descriptor.flags, uint32_t(kGopAsIs));
}

TEST(GopPlanner, ExtendsAGopThatLacksAFrame) {
    Feed f;
    f.Frame(kFrameI, 0, 0);
    // Twelve frames whose highest reference is 12 span 13 positions; reference 1 is the one
    // skipped.
    for (int i = 1; i < 12; ++i) f.Frame(kFrameP, i + 1);  // references up to 12: one frame missing
    // No sync time here, so the references alone make the planner extend.
    f.Frame(kFrameI, 0);
    PlannedGop gop;
    ASSERT_TRUE(f.planner.Next(&gop));
    EXPECT_EQ(gop.descriptor.count, 13);
    EXPECT_EQ(gop.descriptor.flags, uint32_t(kGopRepeat));
    EXPECT_EQ(gop.descriptor.table_tag, 48u);
    EXPECT_EQ(gop.descriptor.table_bytes, 4u + 4 * 13);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(gop.descriptor.table[i], 0);
    EXPECT_TRUE(f.Logged("probably lacking frames in GOP"));
}

TEST(GopPlanner, BoundsAGopLongerThanItsTable) {
    Feed f;
    f.Frame(kFrameI, 0, 0);
    // Taken at its word, this reference would ask for 201 frames.
    f.Frame(kFrameP, 200);  // a damaged temporal reference
    f.Frame(kFrameI, 0);
    PlannedGop gop;
    ASSERT_TRUE(f.planner.Next(&gop));
    EXPECT_LE(gop.descriptor.table_bytes, 4u + 4 * 63);
    EXPECT_LE(gop.descriptor.count, 63);
}

TEST(GopPlanner, TakesTheRestAtTheEndOfTheStream) {
    Feed f;
    f.Gop(7, 0);
    PlannedGop gop;
    EXPECT_FALSE(f.planner.Next(&gop));
    ASSERT_TRUE(f.planner.MarkEnd());
    ASSERT_TRUE(f.planner.Next(&gop));
    EXPECT_TRUE(gop.last);
    EXPECT_EQ(gop.descriptor.count, 7);
    EXPECT_TRUE(f.planner.Empty());
}

TEST(GopPlanner, SpreadsPositionsEvenly) {
    const auto spread = [](int k, int n) {
        std::string s;
        for (bool b : SpreadPositions(k, n)) s += b ? 'x' : '.';
        return s;
    };
    EXPECT_EQ(spread(1, 12), ".....x......");
    // The two gaps fall at positions 2 and 8, six apart, rather than together at one end.
    EXPECT_EQ(spread(10, 12), "xx.xxxxx.xxx");
    EXPECT_EQ(spread(3, 3), "xxx");
    EXPECT_EQ(spread(2, 8), ".x...x..");
}

}  // namespace
}  // namespace fw::mpeg
