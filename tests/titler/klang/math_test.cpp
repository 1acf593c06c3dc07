/*
 * Checks the mathematical commands, their argument checks and the numeric system variables.
 * Commands are found by name in the registered tables and run through their unpacking routine, so
 * the tests cover the records as well as the arithmetic. Call returns the real result and
 * CallError the message of a thrown error. Tests register the built-ins themselves before a
 * lookup, which lets them run in any order.
 */
#include "titler/klang/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "titler/klang/kerror.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

// Calls a registered function command through its unpacking routine, as the play engine does.
double Call(const char* name, std::vector<double> arguments) {
    k_register_builtins();
    KCOMMAND* command = k_find_command(name);
    EXPECT_NE(command, nullptr) << name;
    std::vector<KVAL> slots(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i)
        k_set_real(arguments[i], &slots[i]);
    // The routine reads its arguments from the slots and writes the result over slot 0, so at
    // least one argument is needed to give it room.
    command->record->unpack(slots.data(), 0);
    EXPECT_EQ(slots[0].kind, kReal);
    return slots[0].u.d;
}

// Gives an empty text when the call succeeds; the result itself is dropped.
std::string CallError(const char* name, std::vector<double> arguments) {
    try {
        Call(name, std::move(arguments));
    } catch (const FOLIO_EXCEPTION& error) {
        return error.Message();
    }
    return "";
}

TEST(MathFunctions, WorkInDegrees) {
    const struct {
        const char* name;
        std::vector<double> arguments;
        double result;
    } cases[] = {
        {"sin", {90}, 1.0},       {"cos", {60}, 0.5},      {"tan", {45}, 1.0},      {"asin", {0.5}, 30.0},
        {"acos", {0}, 90.0},      {"atan", {1}, 45.0},     {"atan2", {1, -1}, 135.0}, {"atan2", {-1, -1}, -135.0},
        {"sqrt", {2}, std::sqrt(2.0)}, {"power", {-2, 3}, -8.0}, {"power", {0, 2}, 0.0}, {"power", {2, 0.5}, std::sqrt(2.0)},
        {"abs", {-3.5}, 3.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance absorbs the rounding of the conversion between degrees and radians.
        EXPECT_NEAR(Call(c.name, c.arguments), c.result, 1e-12);
    }
    // A negative root is not an error: it comes back as NaN.
    EXPECT_TRUE(std::isnan(Call("sqrt", {-1})));
    // The magnitude is beyond the range of a double, and the odd exponent makes the infinity
    // negative. This one is returned, not refused.
    EXPECT_EQ(Call("power", {-10, 401}), -std::numeric_limits<double>::infinity());
}

TEST(MathFunctions, RefuseIllegalPowers) {
    // Zero to the power 0 or -1 is refused, as is the fractional power of a negative base, which
    // has no real value. 10 to the 400 exceeds the largest double, about 1.8e308.
    for (const auto& arguments : std::vector<std::vector<double>>{{0, 0}, {0, -1}, {-8, 0.5}, {10, 400}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(CallError("power", arguments), "[power]  Not a legal power");
    }
}

TEST(MathFunctions, CheckArcArgumentsBeforeTheyRun) {
    k_register_builtins();
    for (const char* name : {"asin", "acos"}) {
        // The check belongs to the parameter record and can be called without running the command.
        // Both limits count as inside, so 1.0 passes and 1.0001 does not.
        const ParamRecord& param = k_find_command(name)->record->params[0];
        ASSERT_NE(param.check, nullptr);
        KVAL inside(1.0), outside(1.0001), below(-1.5);
        EXPECT_TRUE(param.check(&inside)) << name;
        EXPECT_FALSE(param.check(&outside)) << name;
        EXPECT_FALSE(param.check(&below)) << name;
    }
}

TEST(MathSysvars, EpsilonRefusesWhatIsNotPositive) {
    k_register_builtins();
    SYSVAR* epsilon = sysvar_lookup("@epsilon", 0);
    ASSERT_NE(epsilon, nullptr);
    KVAL zero(0.0), small(1e-10);
    // Saved first because a refused setting, reported by 0, must leave both tolerances as they
    // were, whatever they were.
    const double epsilon_before = k_epsilon(), coarse_before = k_coarse_tolerance();
    EXPECT_EQ(k_set_sysvar(&zero, epsilon), 0);
    EXPECT_EQ(k_epsilon(), epsilon_before);
    EXPECT_EQ(k_coarse_tolerance(), coarse_before);
    EXPECT_NE(k_set_sysvar(&small, epsilon), 0);
    EXPECT_EQ(k_epsilon(), 1e-10);
    // The coarse tolerance follows epsilon, so setting one moves both.
    EXPECT_DOUBLE_EQ(k_coarse_tolerance(), 1e-06);
}

TEST(MathSysvars, ClockCountsTenthsAndTickerCountsFields) {
    k_register_builtins();
    KVAL clock, ticker;
    k_get_sysvar(sysvar_lookup("@clock", 0), &clock);
    EXPECT_EQ(clock.kind, kInt);
    // With a rate of zero no fields go by, which makes the ticker exactly 0 however long the
    // process has run.
    k_set_field_rate(0);
    k_get_sysvar(sysvar_lookup("@ticker", 0), &ticker);
    EXPECT_EQ(ticker.kind, kInt);
    EXPECT_EQ(ticker.u.i, 0);
}

TEST(MathHelpers, RatioAndRoundedRoot) {
    // The ratio is scaled by 65536: a half gives 32768, and -65536 / 3 = -21845.33 gives -21845.
    EXPECT_EQ(FixedRatio(1, 2), 32768);
    EXPECT_EQ(FixedRatio(-1, 3), -21845);
    EXPECT_EQ(RoundedSqrt(10), 3);
    EXPECT_EQ(RoundedSqrt(12), 4);
    EXPECT_EQ(RoundedSqrt(16), 4);
}

}  // namespace
}  // namespace fw::titler
