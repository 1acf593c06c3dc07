#pragma once

#include <cstddef>
#include <cstdint>

namespace fw::dv {

// The two passes of an inverse block transform, chosen at run time for the processor, with the same
// results on every level: `rows` holds eight rows of eight dequantised, weighted coefficients, of
// which only those with `row_used` set are read; `horizontal[u][x]` turns a row into eight samples,
// `vertical[y][r]` combines the eight transformed rows into line y. Lines are rounded to the
// nearest integer, clamped to 0..255 and written `pitch` bytes apart.
void InverseTransformBlock(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                           const float vertical[8][8], uint8_t* out, ptrdiff_t pitch);

// The same passes into 16-bit samples: each line sum is rounded down after adding 16.5 and held to
// the signed 16-bit range; `out` takes eight rows of eight samples.
void InverseTransformBlock16(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                             const float vertical[8][8], int16_t* out);

// out[p] = the low 16 bits of coefficients[p] x factors[p], as a signed number, times weights[p],
// for p below `count` rounded up to a multiple of 8 (all three arrays must hold that many). Returns
// the positions p of that range whose coefficient is not zero, as bit p.
uint64_t DequantiseScan(const int16_t* coefficients, const int16_t* factors, const float* weights, int count,
                        float* out);

}  // namespace fw::dv
