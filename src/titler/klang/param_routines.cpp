/*
 * Checks bound arguments by reading them through k_int or k_number and answering 1 or 0. The two
 * percentage checks can also rewrite the argument, when the clamping flag is on; that flag is one
 * atomic for the whole process, so switching it affects both checks on every thread.
 */
#include "titler/klang/param_routines.h"

#include <atomic>

namespace fw::titler {
namespace {

std::atomic<bool> g_percent_clamping{false};

}  // namespace

void k_set_percent_clamping(bool on) {
    g_percent_clamping = on;
}
bool k_percent_clamping() {
    return g_percent_clamping;
}

void DefaultNoInt(KVAL* destination) {
    k_set_int(kNoInt, destination);
}
void DefaultNoReal(KVAL* destination) {
    k_set_real(kNoReal, destination);
}

int CheckNonNegative(KVAL* value) {
    return k_int(value) >= 0;
}

int CheckNonNegativeOrNone(KVAL* value) {
    const std::int32_t x = k_int(value);
    return x >= 0 || x == kNoInt;
}

// The range is not symmetric: -182 passes, 182 does not.
int CheckAngle182(KVAL* value) {
    return CheckIntRange<-182, 181>(value);
}
int CheckAngle180(KVAL* value) {
    return CheckIntRange<-180, 179>(value);
}

int CheckCount0To15Or44(KVAL* value) {
    return CheckIntRange<0, 15>(value) || k_int(value) == 44;
}

int CheckPercent(KVAL* value) {
    const std::int32_t x = k_int(value);
    if (x >= 0 && x <= 100)
        return 1;
    if (!g_percent_clamping)
        return 0;
    // The bound is stored back into the argument, so with clamping on 130 becomes 100 and -5
    // becomes 0.
    k_set_int(x < 0 ? 0 : 100, value);
    return 1;
}

int CheckPercentReal(KVAL* value) {
    const double x = k_number(value);
    if (x >= 0.0 && x <= 100.0)
        return 1;
    if (!g_percent_clamping)
        return 0;
    k_set_real(x < 0.0 ? 0.0 : 100.0, value);
    return 1;
}

int CheckRealNonNegative(KVAL* value) {
    return k_number(value) >= 0.0;
}

int CheckSine(KVAL* value) {
    const double x = k_number(value);
    return x >= -1.0 && x <= 1.0;
}

}  // namespace fw::titler
