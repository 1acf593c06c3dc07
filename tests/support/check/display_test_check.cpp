#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/display_test.h"

namespace {

// A test that reaches for the display without being declared one fails, display or none, and the
// tool is not run: otherwise it would run beside other tests, or on the user's screen.
TEST(DisplayTests, AnUndeclaredTestThatReachesTheDisplayFails) {
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(fw::test::DisplayReady()), "without being declared");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(fw::test::DisplayTool({"getmouselocation"}), -1), "without being declared");
}

}  // namespace
