#pragma once

// Registers a module's classes as its installer does, through the module's own
// DllRegisterServer entry, for tests that create them by class id afterwards.

#include <gtest/gtest.h>

#include "platform/object/module.h"

namespace fw::test {

inline void RegisterLibrary(const ModuleRecord& module) {
    using RegisterFunction = HRESULT (*)();
    const auto entry = reinterpret_cast<RegisterFunction>(FindEntry(module, "DllRegisterServer"));
    ASSERT_NE(entry, nullptr) << module.file_name << " has no DllRegisterServer";
    ASSERT_EQ(entry(), S_OK) << module.file_name << " did not register";
}

}  // namespace fw::test
