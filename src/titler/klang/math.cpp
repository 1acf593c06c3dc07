/*
 * Computes the language's trigonometric, root and power functions in long double, rounding to
 * double once at the end. The parameter tables name and check the arguments, and the install
 * functions attach handlers and system-variable routines by name. SetEpsilon keeps the shared
 * coarse tolerance in step with @epsilon, and k_set_field_rate supplies the rate GetTicker uses.
 */
#include "titler/klang/math.h"

#include <cmath>
#include <limits>

#include "platform/system/clock.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kerror.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

constexpr long double kRadiansPerDegree = 0.017453292519943295L;
constexpr long double kDegreesPerRadian = 57.29577951308232L;
constexpr double kCoarseFactor = 10000.0;

double g_coarse_tolerance = 1e-08;
std::int32_t g_field_rate = 0;

// Both ends pass, so asin(1) gives 90; a NaN fails both comparisons and is refused.
int IsUnitRange(KVAL* value) {
    const double x = k_number(value);
    return x >= -1.0 && x <= 1.0;
}

constexpr std::uint32_t kRealParam = kTypeReal;
constexpr std::uint32_t kRealLast = kTypeReal | kParLast;

constexpr ParamRecord kAngle[] = {{"angle", nullptr, kRealLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kSine[] = {{"sine", nullptr, kRealLast, IsUnitRange, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kCosine[] = {
    {"cosine", nullptr, kRealLast, IsUnitRange, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kTangent[] = {{"tangent", nullptr, kRealLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
// Neither argument is range-checked, unlike those of asin and acos: atan2 needs only their signs
// and ratio, so 3 and 3 give 45 degrees.
constexpr ParamRecord kSineCosine[] = {
    {"sine", nullptr, kRealParam, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"cosine", nullptr, kRealLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kInput[] = {{"input", nullptr, kRealLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kNumberPower[] = {
    {"number", nullptr, kRealParam, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"power", nullptr, kRealLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
constexpr ParamRecord kNumber[] = {{"number", nullptr, kRealLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};

void GetClock(KVAL* destination, SYSVAR*) { k_set_int(std::int32_t(Clock::TickMs() / 100u), destination); }

void GetTicker(KVAL* destination, SYSVAR*) {
    // Multiplying before dividing keeps fractions of a second: at 60 fields per second, 50 ms
    // gives 3000 / 1000 = 3. A rate still at 0 gives 0.
    const std::uint32_t fields = Clock::TickMs() * std::uint32_t(g_field_rate);
    k_set_int(std::int32_t(fields / 1000u), destination);
}

int SetEpsilon(KVAL* value, SYSVAR* record) {
    const double epsilon = k_number(value);
    // The negated comparison refuses a NaN as well; a refusal leaves both the stored value and the
    // coarse tolerance as they were.
    if (!(epsilon > 0.0))
        return k_soft_reason("@epsilon must be greater than 0");
    *static_cast<double*>(record->storage) = epsilon;
    g_coarse_tolerance = kCoarseFactor * epsilon;
    return 1;
}

}  // namespace

namespace kmath {

double sin(double angle) { return double(std::sin(angle * kRadiansPerDegree)); }
double cos(double angle) { return double(std::cos(angle * kRadiansPerDegree)); }
double tan(double angle) { return double(std::tan(angle * kRadiansPerDegree)); }
double asin(double sine) { return double(std::asin(static_cast<long double>(sine)) * kDegreesPerRadian); }
double acos(double cosine) { return double(std::acos(static_cast<long double>(cosine)) * kDegreesPerRadian); }
double atan(double tangent) { return double(std::atan2(static_cast<long double>(tangent), 1.0L) * kDegreesPerRadian); }
double atan2(double sine, double cosine) {
    return double(std::atan2(static_cast<long double>(sine), static_cast<long double>(cosine)) * kDegreesPerRadian);
}
double sqrt(double input) { return double(std::sqrt(static_cast<long double>(input))); }
double abs(double number) { return std::fabs(number); }

double power(double number, double exponent) {
    // Zero needs a positive exponent, and a negative number needs a whole exponent of magnitude
    // below 2^31: -2 to the power 3 is -8, while -8 to the 0.5 and 0 to the 0 are errors.
    const bool legal = !(number == 0.0 && exponent <= 0.0) &&
                       !(number < 0.0 && !(std::fabs(exponent) < 2147483648.0 && std::trunc(exponent) == exponent));
    if (!legal)
        k_routine_error(KRoutineOf<&power>, "Not a legal power");
    const double result = double(std::pow(static_cast<long double>(number), static_cast<long double>(exponent)));
    // Tested after narrowing, because a result such as 10 to the 400 may fit a long double yet be
    // infinite as a double.
    if (result == std::numeric_limits<double>::infinity())
        k_routine_error(KRoutineOf<&power>, "Not a legal power");
    return result;
}

}  // namespace kmath

void InstallMathHandlers() {
    InstallHandler<&kmath::sin>("sin", kAngle);
    InstallHandler<&kmath::cos>("cos", kAngle);
    InstallHandler<&kmath::tan>("tan", kAngle);
    InstallHandler<&kmath::asin>("asin", kSine);
    InstallHandler<&kmath::acos>("acos", kCosine);
    InstallHandler<&kmath::atan>("atan", kTangent);
    InstallHandler<&kmath::atan2>("atan2", kSineCosine);
    InstallHandler<&kmath::sqrt>("sqrt", kInput);
    InstallHandler<&kmath::power>("power", kNumberPower);
    InstallHandler<&kmath::abs>("abs", kNumber);
}

void InstallMathSysvars() {
    SetSysvarRoutines("clock", GetClock, nullptr);
    SetSysvarRoutines("ticker", GetTicker, nullptr);
    SetSysvarRoutines("epsilon", nullptr, SetEpsilon);
}

double k_coarse_tolerance() { return g_coarse_tolerance; }
void k_set_field_rate(std::int32_t fields_per_second) { g_field_rate = fields_per_second; }

// Long double holds the product beyond 32 bits: 1 and 3 give 21845.33, cut to 21845, and -1 and 3
// give -21845. `b` must not be 0, and the ratio must fit 32 bits.
std::int32_t FixedRatio(std::int32_t a, std::int32_t b) {
    return std::int32_t(std::trunc(static_cast<long double>(a) * 65536.0L / static_cast<long double>(b)));
}

// For 2, the root 1.414 has a fraction above 0.41 and gives 2; for 5, the root 2.236 also gives 2.
// `n` must not be negative.
std::int32_t RoundedSqrt(std::int32_t n) {
    const long double root = std::sqrt(static_cast<long double>(n));
    const long double whole = std::floor(root);
    return std::int32_t(whole) + (root - whole > 0.41L ? 1 : 0);
}

}  // namespace fw::titler
