#pragma once

// Kernels chosen at run time must give the same results on every instruction set: runs a body once
// with plain code, then once for each instruction set this processor has, and compares.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <functional>

namespace fw::test {

template <class Result>
void ExpectTheSameOnEveryInstructionSet(const std::function<Result()>& body) {
    hwy::SetSupportedTargetsForTest(HWY_SCALAR);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    const Result expected = body();
    hwy::SetSupportedTargetsForTest(0);
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        SCOPED_TRACE(hwy::TargetName(target));
        hwy::SetSupportedTargetsForTest(target);
        hwy::GetChosenTarget().Update(hwy::SupportedTargets());
        EXPECT_TRUE(body() == expected);
    }
    hwy::SetSupportedTargetsForTest(0);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

}  // namespace fw::test
