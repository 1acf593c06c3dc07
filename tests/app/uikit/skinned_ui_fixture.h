#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/text/resource_library.h"
#include "platform/ui/ui_test.h"

namespace fw::test {

// The program's libraries for a 1024 x 768 screen, so that templates and skins are found, with an
// empty skin cache; the library chain as it was comes back afterwards.
class SkinnedUiTest : public testing::Test {
protected:
    void SetUp() override {
        StartTestUi();
        _saved_chain = resources::Chain();
        _modules = std::make_unique<ResourceModules>();
        _modules->SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules->Load());
        GetSkinCache()->Flush();
    }
    void TearDown() override {
        GetSkinCache()->Flush();
        _modules.reset();
        resources::SetChain(_saved_chain);
    }

private:
    std::unique_ptr<ResourceModules> _modules;
    std::vector<std::shared_ptr<const ResourceLibrary>> _saved_chain;
};

}  // namespace fw::test
