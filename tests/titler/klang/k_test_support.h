#pragma once

// Small helpers of the language's tests.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "titler/klang/eval.h"
#include "titler/klang/host_commands.h"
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

// An undo store that writes down what the interpreter asks of it.
struct LoggingUndoStore : UndoStore {
    std::vector<std::string> log;
    bool enabled = true;
    bool by_statement_text = false;
    void Undo() override { log.push_back("undo"); }
    void Redo() override { log.push_back("redo"); }
    bool CheckpointsEnabled() const override { return enabled; }
    void OpenCheckpoint(bool for_frame, bool undo_command) override {
        log.push_back(std::string("open") + (for_frame ? " frame" : "") + (undo_command ? " undo" : ""));
    }
    void NameCheckpoint(const std::string& name, const std::string& text) override {
        log.push_back("name " + name + "|" + text);
    }
    bool NamesByStatementText() const override { return by_statement_text; }
    void CloseCheckpoint() override { log.push_back("close"); }
    void AbandonCheckpoint() override { log.push_back("abandon"); }
};

}  // namespace fw::titler::testing
