/*
 * Checks two helpers of the splice code separately: the conversion between frame numbers and time
 * codes in both directions, and the buffer pool's use counts, block reuse and slot limit.
 */
#include <gtest/gtest.h>

#include "filters/mpegutil/splice_pool.h"
#include "filters/mpegutil/splice_time_code.h"

namespace fw::splice {
namespace {

TEST(SpliceTimeCode, CountsFramesWithAndWithoutTheDropFrameRule) {
    // Drop-frame skips codes 00 and 01 each minute except every tenth, so frame 1800 reads ;02 and
    // ten minutes hold 18000 - 9 * 2 = 17982 frames.
    const struct {
        int32_t rate;
        bool drop;
        int64_t frame;
        const char* text;
    } cases[] = {
        {30000, true, 1799, "Pos    1799 [00;00;59;29]"},
        {30000, true, 1800, "Pos    1800 [00;01;00;02]"},
        {30000, true, 17982, "Pos   17982 [00;10;00;00]"},
        {25000, false, 90000, "Pos   90000 [01:00:00:00]"},
        {29970, false, 1800, "Pos    1800 [00:01:00:00]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TimeCodeClock clock(c.rate, c.drop);
        EXPECT_EQ(clock.PositionText(c.frame, 0), c.text);
        EXPECT_EQ(clock.FrameOf(clock.CodeOf(c.frame)), c.frame);
    }
    const TimeCodeClock drop(30000, true);
    EXPECT_FALSE(drop.IsValid({0, 1, 0, 0}));
    EXPECT_TRUE(drop.IsValid({0, 10, 0, 0}));
    EXPECT_EQ(drop.FrameOf({0, 1, 0, 1}), -1);
    EXPECT_EQ(TimeCodeClock(25000, false).FrameOf({1, 0, 0, 0}), 90000);
}

TEST(SplicePool, ReusesBlocksAndFindsThemByAnyAddressInside) {
    BufferPool pool;
    uint8_t* a = pool.Take(1000);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(pool.Release(a + 500));
    EXPECT_FALSE(pool.Release(a)) << "a free block is never matched";
    uint8_t* b = pool.Take(800);
    EXPECT_EQ(b, a) << "the smallest free block that is large enough";
    EXPECT_TRUE(pool.AddUse(b + 10));
    // The block was taken and then given a second use, so one release leaves it in use.
    EXPECT_TRUE(pool.Release(b));
    EXPECT_EQ(pool.InUse(), 1);
    uint8_t* start = nullptr;
    // Counted from the block's original 1000 bytes, not the 800 last requested.
    EXPECT_EQ(pool.Remaining(b + 100, &start), 900u);
    EXPECT_EQ(start, b);
    // Starts at 1 because `b` still occupies a slot.
    for (int i = 1; i < BufferPool::kSlots; ++i) EXPECT_NE(pool.Take(10), nullptr);
    EXPECT_EQ(pool.Take(10), nullptr) << "every slot is in use";
    pool.FreeAll();
    EXPECT_EQ(pool.InUse(), 0);
}

}  // namespace
}  // namespace fw::splice
