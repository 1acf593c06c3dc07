/*
 * Feeds hand-built postfix items straight to the evaluator, without going through script text, and
 * compares the printed result or the error message. Operands come first and their operator after
 * them, as in 1, 0, divide for 1/0. The later tests put references to variables, array elements
 * and system variables in an operand's place, and check that assignments reach the stored value.
 * System variables keep what was assigned from one evaluation to the next, so the order of those
 * checks matters.
 */
#include "titler/klang/eval.h"

#include <gtest/gtest.h>

#include "k_test_support.h"
#include "titler/klang/ksym.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

using testing::ErrorOf;
using testing::Evaluate;
using testing::Int;
using testing::Op;
using testing::Real;
using testing::Str;

// The text a result reads as, or the error it raises.
std::string Outcome(std::vector<KVAL> items) {
    std::string text;
    const std::string error = ErrorOf([&] {
        KVAL result = Evaluate(std::move(items));
        // Strings are put in quotes, so that a string "1" and the number 1 give different
        // outcomes.
        text = result.kind == kString ? std::string("\"") + k_string(&result) + "\"" : k_string(&result);
    });
    return error.empty() ? text : error;
}

TEST(Eval, OperatorsGiveTheLanguagesResults) {
    struct Case { const char* written; std::vector<KVAL> items; const char* expected; };
    // In arithmetic and comparison with an integer, a string of one character counts as its
    // character code: "a" is 97, so "a"*2 is 194 and "1" equals 49, not 1. Integers wrap at 32
    // bits, division cuts toward zero, and shifting by 33 acts as shifting by 1. "x2" sorts before
    // "x10" because digits in strings compare as numbers; character by character it would come
    // after.
    const Case cases[] = {
        {"\"a\"+1", {Str("a"), Int(1), Op(kOpAdd)}, "\"b\""},
        {"\"a\"*2", {Str("a"), Int(2), Op(kOpMultiply)}, "194"},
        {"-7/2", {Int(7), Op(kOpNegate), Int(2), Op(kOpDivide)}, "-3"},
        {"-7%2", {Int(7), Op(kOpNegate), Int(2), Op(kOpRemainder)}, "-1"},
        {"7.5%2", {Real(7.5), Int(2), Op(kOpRemainder)}, "1.5"},
        {"1<<33", {Int(1), Int(33), Op(kOpShiftLeft)}, "2"},
        {"-8>>1", {Int(8), Op(kOpNegate), Int(1), Op(kOpShiftRight)}, "-4"},
        {"1/0", {Int(1), Int(0), Op(kOpDivide)}, "Divide by zero"},
        {"1.5/0.", {Real(1.5), Real(0.0), Op(kOpDivide)}, "Divide by zero"},
        {"2147483647+1", {Int(INT32_MAX), Int(1), Op(kOpAdd)}, "-2147483648"},
        {"-2147483648/-1", {Int(INT32_MIN), Int(1), Op(kOpNegate), Op(kOpDivide)}, "-2147483648"},
        {"1==\"1\"", {Int(1), Str("1"), Op(kOpEqual)}, "0"},
        {"49==\"1\"", {Int(49), Str("1"), Op(kOpEqual)}, "1"},
        {"\"ab\"%%3", {Str("ab"), Int(3), Op(kOpConcat)}, "\"ab3\""},
        {"\"x2\"<\"x10\"", {Str("x2"), Str("x10"), Op(kOpLess)}, "1"},
        {"1.5&&0", {Real(1.5), Int(0), Op(kOpLogicalAnd)}, "0"},
        {"~0", {Int(0), Op(kOpComplement)}, "-1"},
        {"!3", {Int(3), Op(kOpNot)}, "0"},
        {"\"ab\"+\"cd\"", {Str("ab"), Str("cd"), Op(kOpAdd)}, "Illegal arithmetic operation on non-integers"},
        {"1.5+2", {Real(1.5), Int(2), Op(kOpAdd)}, "3.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(c.items), c.expected) << c.written;
}

TEST(Eval, ErrorsPointAtTheOperator) {
    // 17 is an arbitrary position given to the operator item; the operands keep 0, so the error
    // can have taken it only from the operator.
    std::vector<KVAL> items = {Int(1), Int(0), Op(kOpDivide, 17)};
    ErrorOf([&] { Evaluate(items); });
    EXPECT_EQ(k_last_error().position, 17);
}

TEST(Eval, AssignsVariablesArrayElementsAndCompoundOperators) {
    KSYM* symbol = k_make_symbol("$total", kSymGlobal);
    // Builds a new item for each evaluation; a symbol stored as an object stands for the variable
    // itself rather than its value.
    auto reference = [&] {
        KVAL item;
        k_set_object(symbol, &item);
        return item;
    };
    EXPECT_EQ(Outcome({reference(), Int(5), Op(kOpAssign)}), "5");
    EXPECT_EQ(Outcome({reference(), Int(3), Op(kOpFirstCompound + 1)}), "2");  // -=
    // 5 - 3 = 2 must be in the variable too, not only in the result.
    EXPECT_EQ(k_int(&k_symbol_value(symbol)->value), 2);

    // Assigning to an element has to change the variable's serial number as well.
    const std::uint32_t before = symbol->Serial();
    // The subscript yields a reference that can be assigned to; the element is created by the
    // assignment.
    EXPECT_EQ(Outcome({reference(), Int(4), Op(kOpSubscript), Str("four"), Op(kOpAssign)}), "\"four\"");
    EXPECT_NE(symbol->Serial(), before);
    VAR* element = find_array_element(k_symbol_value(symbol), nullptr, 4);
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(k_string(&element->value), "four");
    EXPECT_EQ(Outcome({reference(), Int(4), Op(kOpSubscript), Str("!"), Op(kOpConcat)}), "\"four!\"");
    // A constant on the left has no place to store the value.
    EXPECT_EQ(Outcome({Int(1), Int(2), Op(kOpAssign)}), "Variable required");
}

TEST(Eval, AssignsAndReadsSystemVariables) {
    auto sysvar = [](const char* name) {
        KVAL item;
        k_set_sysvar_ref(sysvar_ref(sysvar_lookup(name, 0)), &item);
        return item;
    };
    EXPECT_EQ(Outcome({sysvar("@colorspace"), Str("hsl"), Op(kOpAssign)}), "\"hsl\"");
    EXPECT_EQ(Outcome({sysvar("@colorspace"), Str("h"), Op(kOpAssign)}), "Invalid assignment to @colorspace");
    EXPECT_EQ(Outcome({sysvar("@version"), Int(1), Op(kOpAssign)}), "Invalid assignment to @version");
    // This stays in force for the following evaluations: 1.0 and 1.4 differ by 0.4, less than 0.5,
    // and so compare as equal.
    EXPECT_EQ(Outcome({sysvar("@epsilon"), Real(0.5), Op(kOpAssign)}), ".5");
    EXPECT_EQ(Outcome({Real(1.0), Real(1.4), Op(kOpEqual)}), "1");  // within the new epsilon
    EXPECT_EQ(Outcome({sysvar("@noval"), sysvar("@noval"), Op(kOpEqual)}), "1");
    // Makes the tolerance tiny again, so that later comparisons in the same process do not run
    // with 0.5. The value is too small for the printed form and shows as zero.
    EXPECT_EQ(Outcome({sysvar("@epsilon"), Real(1e-16), Op(kOpAssign)}), "0.");
}

}  // namespace
}  // namespace fw::titler
