// The modules a test registers go again when it ends, however it registered them, so that the next
// test in the same process finds only the modules that were there before it and those it
// registers itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/object/module.h"

namespace fw::test {
namespace {

class ModuleCleanup : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { _before = RegisteredModules(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (const ModuleRecord* module : RegisteredModules())
            if (std::find(_before.begin(), _before.end(), module) == _before.end()) UnregisterModule(*module);
    }

private:
    std::vector<const ModuleRecord*> _before;
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ModuleCleanup);
    return true;
}();

}  // namespace
}  // namespace fw::test
