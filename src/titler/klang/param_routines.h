#pragma once

// The value checks and default routines that command parameters name. A check answers 1 when the
// bound argument passes; a default routine stores the default into the argument.

#include <cstdint>

#include "titler/klang/kval.h"

namespace fw::titler {

// While on, out-of-range percentages are clamped to 0 or 100 and pass; spline evaluation turns it
// on for its duration.
void k_set_percent_clamping(bool on);
bool k_percent_clamping();

void DefaultNoInt(KVAL* destination);
void DefaultNoReal(KVAL* destination);
// The default routine that stores a real constant, for a parameter table. (A lambda rather than a
// template on the value: not every compiler that builds the fuzz targets takes a real as a
// template argument.)
#define FW_DEFAULT_REAL(constant) \
    (+[](::fw::titler::KVAL* destination) { ::fw::titler::k_set_real((constant), destination); })

int CheckNonNegative(KVAL* value);
int CheckNonNegativeOrNone(KVAL* value);
int CheckAngle182(KVAL* value);
int CheckAngle180(KVAL* value);
int CheckCount0To15Or44(KVAL* value);
int CheckPercent(KVAL* value);
int CheckPercentReal(KVAL* value);
int CheckRealNonNegative(KVAL* value);
int CheckSine(KVAL* value);

// Integer ranges, bounds inclusive: -54..54, -32..32, -30..-18, -16..15, -8..8, -8..7, 0..3,
// 0..15, 0..63, 0..225, 0..255, 1..250, 1..1000.
template <std::int32_t Low, std::int32_t High>
int CheckIntRange(KVAL* value) {
    const std::int32_t x = k_int(value);
    return x >= Low && x <= High;
}
// 0..63, 0..1023, 0..2047, each also passing the integer no-value.
template <std::int32_t Low, std::int32_t High>
int CheckIntRangeOrNone(KVAL* value) {
    const std::int32_t x = k_int(value);
    return x == kNoInt || (x >= Low && x <= High);
}
// 10..10000, 1..10000, 1..1000, 0.1..10, 0.01..100, 0..1000, 0..2000, -1..1, -100..100,
// -200..200, -360..360, -10000..10000, -1000..1000.
#define FW_CHECK_REAL_RANGE(low, high)                           \
    (+[](::fw::titler::KVAL* value) -> int {                     \
        const double x = ::fw::titler::k_number(value);          \
        return x >= (low) && x <= (high);                        \
    })

}  // namespace fw::titler
