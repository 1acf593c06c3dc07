#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

#include "support/display_test.h"
#include "support/test_home.h"

namespace fw::test {
namespace {
std::unique_ptr<TestHome> g_process_home;
}

const TestHome& ProcessHome() { return *g_process_home; }

}  // namespace fw::test

int main(int argc, char** argv) {
    // Asked by the test discovery, which gives these tests the display label. It asks for the list of
    // tests after the flag, so that a program built before the flag existed lists, and runs, nothing.
    if (argc >= 2 && std::strcmp(argv[1], "--fw_list_display_tests") == 0) {
        for (const auto& name : fw::test::DisplayTests()) std::printf("display test %s\n", name.c_str());
        return 0;
    }
    std::setlocale(LC_ALL, "C");
    testing::InitGoogleTest(&argc, argv);
    fw::test::g_process_home = std::make_unique<fw::test::TestHome>();
    const int result = RUN_ALL_TESTS();
    fw::test::g_process_home.reset();
    return result;
}
