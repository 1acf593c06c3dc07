#include "support/display_test.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace fw::test {
namespace {

std::vector<std::string>& Declared() {
    static std::vector<std::string> tests;
    return tests;
}

// Fails the running test unless it was declared a display test.
bool RunningTestIsDeclared() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return false;
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    if (std::find(Declared().begin(), Declared().end(), name) != Declared().end()) return true;
    ADD_FAILURE() << name << " uses the display without being declared with FW_DISPLAY_TEST or "
                  << "FW_DISPLAY_TEST_F, so it would run beside other tests and on the user's screen";
    return false;
}

// `text` as one word of the shell, whatever it holds.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs one step of the tool, stopped after `limit_ms`; its status as the shell gives it, and what the
// tool printed in `said`.
int RunStep(const std::string& step, int limit_ms, std::string& said) {
    // The step's own words go to the shell as they stand: a step may redirect its output.
    const std::string command = "timeout -k 5 " + std::to_string((limit_ms + 999) / 1000) + " xdotool " + step + " 2>&1";
    said.clear();
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) {
        said = "the shell could not be started";
        return -1;
    }
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) said.append(buffer, n);
    const int status = ::pclose(out);
    if (status != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 124) {
        while (!said.empty() && said.back() == '\n') said.pop_back();
        said += (said.empty() ? "" : "; ") + std::string("still running after ") + std::to_string(limit_ms / 1000) +
                " s: stopped";
    }
    while (!said.empty() && said.back() == '\n') said.pop_back();
    return status;
}

// Tries `done` (given a limit for each run of the tool, and where to put what it said) until it holds
// or `limit_ms` has passed, running `between` between tries; on the time-out false, with `failure`
// saying what did not happen (`what`) and what the tool last said.
bool TryUntil(const std::function<bool(int, std::string&)>& done, const std::string& what,
              const std::function<void()>& between, int limit_ms, std::string& failure) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    std::string said;
    for (int tries = 1;; ++tries) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (done(static_cast<int>(std::clamp<long long>(left.count(), 1000, 10000)), said)) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            failure = what + " within " + std::to_string(limit_ms / 1000) + " s (" + std::to_string(tries) + " tries)" +
                      (said.empty() ? "" : "; the tool said: " + said);
            return false;
        }
        if (between) between();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// FocusWindow's work; on failure false, with what went wrong in `failure`.
bool Focus(const std::string& name, const std::function<void()>& between, int limit_ms, std::string& failure) {
    // Only a viewable window can take the focus: one that is found before it is mapped refuses it
    // (the tool ends on the server's error), and a window may lose the focus again to its own
    // showing, so the whole is tried again.
    const std::string step = "search --onlyvisible --name " + Quoted(name) + " windowfocus --sync";
    return TryUntil([&step](int limit, std::string& said) { return RunStep(step, limit, said) == 0; },
                    "no window named \"" + name + "\" took the focus", between, limit_ms, failure);
}

}  // namespace

bool DeclareDisplayTest(const char* suite, const char* name) {
    Declared().push_back(std::string(suite) + "." + name);
    return true;
}

const std::vector<std::string>& DisplayTests() { return Declared(); }

bool DisplayReady() {
    if (!RunningTestIsDeclared()) return false;
    return std::getenv("DISPLAY") && std::system("command -v xdotool > /dev/null 2>&1") == 0;
}

int DisplayTool(const std::vector<std::string>& steps) {
    if (!RunningTestIsDeclared()) return -1;
    for (const std::string& step : steps) {
        std::string said;
        if (const int status = RunStep(step, kDisplayLimitMs, said); status != 0) {
            std::cerr << "xdotool " << step << ": failed (status " << status << ")" << (said.empty() ? "" : ": ")
                      << said << std::endl;
            return status;
        }
    }
    return 0;
}

std::string ExactName(const std::string& title) {
    std::string pattern = "^";
    for (const char c : title) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

bool FocusWindow(const std::string& name, const std::function<void()>& between, int limit_ms) {
    if (!RunningTestIsDeclared()) return false;
    std::string failure;
    if (Focus(name, between, limit_ms, failure)) return true;
    ADD_FAILURE() << failure;
    return false;
}

bool WaitForWindow(const std::string& name, bool focused, const std::function<void()>& between, int limit_ms) {
    if (!RunningTestIsDeclared()) return false;
    const std::string search = "search --onlyvisible --name " + Quoted(name);
    const auto done = [&](int limit, std::string& said) {
        if (RunStep(search, limit, said) != 0) return false;
        if (!focused) return true;
        const std::string shown = "\n" + said + "\n";
        std::string focus;
        if (RunStep("getwindowfocus", limit, focus) != 0) {
            said = focus;
            return false;
        }
        said = "the focus is on window " + focus + ", it is shown as " + said;
        return shown.find("\n" + focus + "\n") != std::string::npos;
    };
    std::string failure;
    if (TryUntil(done, "no window named \"" + name + (focused ? "\" was shown with the focus" : "\" was shown"), between,
                 limit_ms, failure)) {
        return true;
    }
    ADD_FAILURE() << failure;
    return false;
}

Typist::Typist(std::string window, std::vector<std::string> steps, std::function<void()> give_up, int limit_ms)
    : _window(std::move(window)), _steps(std::move(steps)), _give_up(std::move(give_up)), _limit_ms(limit_ms) {
    // Checked here, on the test's thread, where the running test is known.
    if (!RunningTestIsDeclared()) {
        if (_give_up) _give_up();
        return;
    }
    _thread = std::thread([this] { Type(); });
}

Typist::~Typist() { Join(); }

bool Typist::Join() {
    {
        std::lock_guard lock(_mutex);
        _ended = true;
    }
    _ended_signal.notify_all();
    if (_thread.joinable()) _thread.join();
    return _typed;
}

void Typist::Type() {
    const auto give_up = [this](const std::string& why) {
        ADD_FAILURE() << "the keys meant for \"" << _window << "\" " << why;
        if (_give_up) _give_up();
    };
    if (std::string failure; !Focus(_window, {}, _limit_ms, failure)) return give_up("were not typed: " + failure);
    for (const std::string& step : _steps) {
        std::string said;
        if (const int status = RunStep(step, _limit_ms, said); status != 0) {
            return give_up("were not all typed: \"" + step + "\" failed (status " + std::to_string(status) + ")" +
                           (said.empty() ? "" : ": " + said));
        }
    }
    std::unique_lock lock(_mutex);
    if (!_ended_signal.wait_for(lock, std::chrono::milliseconds(_limit_ms), [this] { return _ended; })) {
        lock.unlock();
        return give_up("were typed, but it was still open " + std::to_string(_limit_ms / 1000) + " s later");
    }
    _typed = true;
}

}  // namespace fw::test
