#pragma once

// The language's real-valued functions (angles in degrees), the timing system variables @clock
// and @ticker, the tolerance @epsilon, and two integer helpers of the editor's panels.

#include <cstdint>

#include "titler/klang/kcommand.h"

namespace fw::titler {

// The handlers of the function commands; their own namespace keeps the C library's names free.
namespace kmath {
double sin(double angle);
double cos(double angle);
double tan(double angle);
double asin(double sine);
double acos(double cosine);
double atan(double tangent);
double atan2(double sine, double cosine);
double sqrt(double input);
double power(double number, double power);
double abs(double number);
}  // namespace kmath

// Gives the real-valued functions of the colour-and-mathematics table their handlers.
void InstallMathHandlers();

// Installs the routines of @clock, @ticker and @epsilon into the system-variable table.
void InstallMathSysvars();

// The coarser tolerance of the model's comparisons: 10000 times @epsilon.
double k_coarse_tolerance();
// Video fields per second of the current standard, which @ticker counts; 0 until set.
void k_set_field_rate(std::int32_t fields_per_second);

// a * 65536 / b truncated toward zero: the 16.16 fixed-point ratio of two integers.
std::int32_t FixedRatio(std::int32_t a, std::int32_t b);
// The square root's integer part, plus 1 when its fraction exceeds 0.41.
std::int32_t RoundedSqrt(std::int32_t n);

}  // namespace fw::titler
