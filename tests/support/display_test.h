#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A test that types or points into its windows through a real display server, with an outside tool,
// is declared with these in place of TEST and TEST_F. The declaration gives it the "display" label:
// the test script runs those tests one at a time on a display server of its own and every other test
// without any display, so that keys typed by one test never reach another window, nor the user's.
// The tool is reached only through DisplayTool(), which fails a test that was not declared so; the
// build refuses a test source that calls the tool itself.
#define FW_DISPLAY_TEST(suite, name)                                                                 \
    [[maybe_unused]] static const bool fw_display_test_##suite##_##name =                            \
        ::fw::test::DeclareDisplayTest(#suite, #name);                                               \
    TEST(suite, name)

#define FW_DISPLAY_TEST_F(fixture, name)                                                             \
    [[maybe_unused]] static const bool fw_display_test_##fixture##_##name =                          \
        ::fw::test::DeclareDisplayTest(#fixture, #name);                                             \
    TEST_F(fixture, name)

namespace fw::test {

// Records the test as one that uses the display; always true (it runs at static initialisation).
bool DeclareDisplayTest(const char* suite, const char* name);

// The declared display tests of this program, as "Suite.Name", in the order declared.
const std::vector<std::string>& DisplayTests();

// Whether the running test can use the display: a display server is named and the tool is
// installed. A test not declared a display test fails here, with or without a display.
bool DisplayReady();

// Runs the display tool (xdotool) once for each step, with the step's arguments, through the shell,
// in order and stopping at the first that fails; 0 when all succeeded. A test not declared a display
// test fails and nothing is run.
int DisplayTool(const std::vector<std::string>& steps);

}  // namespace fw::test
