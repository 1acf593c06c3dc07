#pragma once

// Evaluation of compiled expressions (postfix items) on the current frame's value stack.

#include <cstdint>

#include "titler/klang/kval.h"

namespace fw::titler {

class ACTION;

// Operation codes of postfix items; 1 to 5 push the item itself.
enum : std::uint8_t {
    kOpAssign = 6,
    kOpSubscript = 7,
    kOpMember = 8,
    kOpNegate = 9,
    kOpNot = 10,
    kOpComplement = 11,
    kOpEqual = 12,
    kOpNotEqual = 13,
    kOpLess = 14,
    kOpGreater = 15,
    kOpLessEqual = 16,
    kOpGreaterEqual = 17,
    kOpAdd = 18,
    kOpSubtract = 19,
    kOpMultiply = 20,
    kOpDivide = 21,
    kOpRemainder = 22,
    kOpShiftRight = 23,
    kOpShiftLeft = 24,
    kOpConcat = 25,
    kOpAnd = 26,
    kOpOr = 27,
    kOpXor = 28,
    kOpLogicalAnd = 29,
    kOpLogicalOr = 30,
    kOpFirstCompound = 31,  // += ... ^=: the binary operation of code minus 13, then assignment
    kOpLastCompound = 41,
};

// Names of operation and token codes for messages ("" for unused codes).
const char* k_token_name(int code);

// Runs an EXPRESSION action in the current frame; the result goes to the frame's result value.
void k_eval_expression(ACTION* action);
// Evaluates `n` postfix items (ended early by kind 52) with a stack of the caller's; the result
// is moved into `result`. k_eval_expression is this on the current frame's stack.
void k_eval_items(const KVAL* items, int n, KVAL** stack, int* stack_count, KVAL* result);
void k_deref(KVAL* value);
void k_call_in_expression(KVAL* value);
void k_member_value(ACTION* action);
// Applies one binary operation to two plain values (both already dereferenced); the result
// replaces `left`.
void k_binary_op(int code, KVAL* left, KVAL* right);
void k_unary_op(int code, KVAL* operand);

// How nested calls and member reads reach the play engine and the edit command.
struct EvalServices {
    virtual ~EvalServices() = default;
    // Performs a command action synchronously; its result is moved into `result`.
    virtual void CallNested(ACTION* action, KVAL* result) = 0;
    // The value of member `name`[subscript] of `object` (the creating call's argument).
    virtual void Extract(class KOBJ* object, const char* name, std::int32_t subscript, KVAL* result) = 0;
    // Edits `object` so that member `name`[subscript] takes `value`.
    virtual void EditMember(class KOBJ* object, const char* name, std::int32_t subscript, KVAL* value) = 0;
    // Makes a MEMBER action of object, name and subscript 0.
    virtual ACTION* MakeMember(KVAL* object, KVAL* name) = 0;
};
void SetEvalServices(EvalServices* services);

}  // namespace fw::titler
