/*
 * Checks that the test process runs with a home folder of its own, and that a second one made
 * inside it takes over the environment variables only for its lifetime.
 */
#include "support/test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fw::test {

TEST(TestHome, GivesEachProcessAHomeOutsideTheUsers) {
    // Read before this test asks for ProcessHome(), so the variable must already have been
    // switched when the body starts.
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(home, ProcessHome().Root().string());
    EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")), ProcessHome().ConfigDir().string());
    EXPECT_TRUE(std::filesystem::is_directory(ProcessHome().Root() / "Videos"));
}

TEST(TestHome, ANestedHomeIsEmptyAndRemovedWithItsVariablesRestored) {
    std::filesystem::path nested_root;
    {
        TestHome nested;
        nested_root = nested.Root();
        EXPECT_NE(nested_root, ProcessHome().Root());
        EXPECT_EQ(std::string(std::getenv("XDG_STATE_HOME")), nested.StateDir().string());
        EXPECT_FALSE(std::filesystem::exists(nested.ConfigDir() / "framewell"));
    }
    EXPECT_FALSE(std::filesystem::exists(nested_root));
    EXPECT_EQ(std::string(std::getenv("XDG_STATE_HOME")), ProcessHome().StateDir().string());
}

}  // namespace fw::test
