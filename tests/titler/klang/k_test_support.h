#pragma once

// Small helpers of the language's tests.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "titler/klang/eval.h"
#include "titler/klang/kerror.h"
#include "titler/klang/kval.h"

namespace fw::titler::testing {

// The message of the K error that `run` raises, or "" when it raises none.
inline std::string ErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const FOLIO_EXCEPTION& error) {
        return error.Message();
    }
    return {};
}

// A postfix item: a constant, or an operation code.
inline KVAL Op(int code, std::int32_t position = 0) {
    KVAL item;
    item.kind = static_cast<std::uint8_t>(code);
    item.position = position;
    return item;
}
inline KVAL Int(std::int32_t value) { return KVAL(value); }
inline KVAL Real(double value) { return KVAL(value); }
inline KVAL Str(const char* text) { return KVAL(text); }

// Evaluates postfix items with a stack of its own.
inline KVAL Evaluate(std::vector<KVAL> items) {
    items.push_back(Op(kEndOfElements));
    KVAL* stack = nullptr;
    int count = 0;
    KVAL result;
    try {
        k_eval_items(items.data(), static_cast<int>(items.size()), &stack, &count, &result);
    } catch (...) {
        k_delete_vals(stack);
        throw;
    }
    k_delete_vals(stack);
    return result;
}

}  // namespace fw::titler::testing
