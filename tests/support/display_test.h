#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A test that types or points into its windows through a real display server, with an outside tool,
// is declared with these in place of TEST and TEST_F. The declaration gives it the "display" label:
// the test script runs those tests one at a time on a display server of its own and every other test
// without any display, so that keys typed by one test never reach another window, nor the user's.
// The tool is reached only through the functions below, which fail a test that was not declared so;
// the build refuses a test source that calls the tool itself.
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

// How long the tool may wait on the display, at most: for one step, for a window to come and take
// the focus, for a dialog to close once its keys are typed. Only a display that never gets there
// meets it; a busy machine stays well within.
inline constexpr int kDisplayLimitMs = 30000;

// Runs the display tool (xdotool) once for each step, with the step's arguments, through the shell,
// in order and stopping at the first that fails; 0 when all succeeded. A step still running after
// kDisplayLimitMs is stopped and fails. The failed step is written to the test's error output with
// what the tool said. A test not declared a display test fails and nothing is run.
int DisplayTool(const std::vector<std::string>& steps);

// The tool's pattern for a window whose name is `title`, whole and as it stands.
std::string ExactName(const std::string& title);

// Gives the keyboard focus to the window whose name matches `name` (the tool's pattern) once it is
// shown on the display and can take it: a window that exists but is not yet mapped is waited for,
// and a try that loses a race with the window's own showing is made again, until `limit_ms` has
// passed. `between` runs between tries: a caller on the UI thread passes its pump, so that its
// windows reach the display. True once the window has the focus; otherwise the test fails, naming
// the window and what the tool last said.
bool FocusWindow(const std::string& name, const std::function<void()>& between = {}, int limit_ms = kDisplayLimitMs);

// Waits until a window whose name matches `name` is shown on the display (mapped, so that the
// pointer and the keys can reach it) or, with `focused`, until it also has the keyboard focus, which
// the program gave it itself; `between` and `limit_ms` as for FocusWindow. True once it is so;
// otherwise the test fails, naming the window.
bool WaitForWindow(const std::string& name, bool focused = false, const std::function<void()>& between = {},
                   int limit_ms = kDisplayLimitMs);

// Keys typed into a window by a person while the UI thread waits in the window's modal loop: from
// a thread of its own, the window is given the focus (FocusWindow) and the steps are run
// (DisplayTool); they are meant to end the loop, and Join is called once it has ended. When a step
// fails, or the loop has not ended `limit_ms` after the keys were typed, the test fails naming the
// window and `give_up` runs on the typist's thread: it ends the loop (a dialog's end posted to the
// UI thread), so that the test ends at once instead of waiting for keys that never come.
class Typist {
public:
    Typist(std::string window, std::vector<std::string> steps, std::function<void()> give_up,
           int limit_ms = kDisplayLimitMs);
    ~Typist();
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    // Tells the typist that the loop has ended and waits for its thread; true when every step was
    // typed and the loop ended by itself.
    bool Join();

private:
    void Type();

    std::string _window;
    std::vector<std::string> _steps;
    std::function<void()> _give_up;
    int _limit_ms;
    std::mutex _mutex;
    std::condition_variable _ended_signal;
    bool _ended = false;
    bool _typed = false;
    std::thread _thread;
};

}  // namespace fw::test
