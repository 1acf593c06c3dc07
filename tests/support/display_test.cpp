#include "support/display_test.h"

#include <algorithm>
#include <cstdlib>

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
    std::string command;
    for (const std::string& step : steps) command += (command.empty() ? "xdotool " : " && xdotool ") + step;
    return std::system(command.c_str());
}

}  // namespace fw::test
