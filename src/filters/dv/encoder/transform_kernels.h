#pragma once

#include <cstdint>

// The separable forward transforms and the quantiser as vector kernels, chosen for the processor at run time. Every
// level adds the same products in the same order, so all give the same floats.
namespace fw::dvencoder::kernels {

// out[v * 8 + h] = gain x the sum over i of vertical[v][i] x (sum over j of horizontal[j][h] x
// x[i][j]), rounded to the nearest integer and held to 16 bits. When `down` is given it receives
// the same with every term but the first rounded toward zero. When `largest` is given it receives
// the largest magnitude of the AC terms (all but the first) of `out` and of `down`, at most 32767.
void TransformFrame(const int16_t* samples, const float* horizontal, const float* vertical, float gain, int32_t* out,
                    int32_t* down = nullptr, int32_t* largest = nullptr);

// The same horizontal pass; then line pairs are summed and differenced and each half takes the
// four-line transform `vertical4[v][z]`: rows 0-3 of `out` from the sums, rows 4-7 from the
// differences. `down` and `largest` as above.
void TransformFields(const int16_t* samples, const float* horizontal, const float* vertical4, int32_t* out,
                     int32_t* down = nullptr, int32_t* largest = nullptr);

// Quantises positions 0..end-1: ((|c| + rounding) x reciprocal) / 256, held at 255, sign kept.
// Gives the positions whose result is nonzero as bits.
uint64_t Quantise(const int16_t* coefficients, const uint16_t* rounding, const uint16_t* reciprocal, int end,
                  int16_t* out);

}  // namespace fw::dvencoder::kernels
