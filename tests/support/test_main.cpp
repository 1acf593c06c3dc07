#include <gtest/gtest.h>

#include <clocale>
#include <memory>

#include "support/test_home.h"

namespace fw::test {
namespace {
std::unique_ptr<TestHome> g_process_home;
}

const TestHome& ProcessHome() { return *g_process_home; }

}  // namespace fw::test

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    testing::InitGoogleTest(&argc, argv);
    fw::test::g_process_home = std::make_unique<fw::test::TestHome>();
    const int result = RUN_ALL_TESTS();
    fw::test::g_process_home.reset();
    return result;
}
