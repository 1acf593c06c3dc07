// The modules a test registers go again when it ends, however it registered them, and those it took
// away come back, so that the next test in the same process finds the modules that were there
// before it, in their order, and those it registers itself. The list of compressors, which is made
// once from the modules there when it is first asked for, goes with them.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/model/render/compressor_list.h"
#include "platform/object/module.h"

namespace fw::test {
namespace {

class ModuleCleanup : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { _before = RegisteredModules(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        DeleteCompressors();
        for (const ModuleRecord* module : RegisteredModules())
            if (std::find(_before.begin(), _before.end(), module) == _before.end()) UnregisterModule(*module);
        if (RegisteredModules() == _before) return;
        for (const ModuleRecord* module : RegisteredModules()) UnregisterModule(*module);
        for (const ModuleRecord* module : _before) RegisterModule(*module);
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
