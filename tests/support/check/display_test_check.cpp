#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>

#include "support/display_test.h"

namespace {

// A test that reaches for the display without being declared one fails, display or none, and the
// tool is not run: otherwise it would run beside other tests, or on the user's screen.
TEST(DisplayTests, AnUndeclaredTestThatReachesTheDisplayFails) {
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(fw::test::DisplayReady()), "without being declared");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(fw::test::DisplayTool({"getmouselocation"}), -1), "without being declared");
}

}  // namespace

namespace {

// Keys meant for a window that never comes are not waited for without end: the typist gives up at
// its limit, says which window it waited for, and ends what waited for the keys.
FW_DISPLAY_TEST(DisplayTests, ATypistWhoseWindowNeverComesGivesUpNamingIt) {
    if (!fw::test::DisplayReady()) GTEST_SKIP() << "needs a display and xdotool";
    std::atomic<int> gave_up{0};
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            fw::test::Typist typist("^No window is named so$", {"key Return"}, [&] { ++gave_up; }, 1000);
            EXPECT_FALSE(typist.Join());
        },
        "the keys meant for \"^No window is named so$\" were not typed");
    EXPECT_EQ(gave_up.load(), 1);
}

}  // namespace
