#pragma once

#include <cstdint>

namespace fw::videodecoder {

// Column constants of the inverse DCT as 16-bit fractions: tan(pi/16), tan(2pi/16),
// tan(3pi/16) - 1 and cos(pi/4) - 1 (the last two are applied as x * c + x).
constexpr int16_t kTan1 = 13036;
constexpr int16_t kTan2 = 27146;
constexpr int16_t kTan3 = -21746;
constexpr int16_t kCos4 = -19195;

// The row pass's weights: weight[v][u][n] multiplies input u of row v into output n. Each row
// pair (0, 4), (1, 7), (2, 6), (3, 5) shares one table of 2^15 cos(k pi / 16) cos(m pi / 16).
struct IdctTables {
    alignas(32) int32_t weight[8][8][8];
    // The same weights as 16-bit pairs for the multiply-add of two products: for row v,
    // (u0, u2), (u4, u6), (u1, u3), (u5, u7), each for outputs 0 to 3.
    alignas(16) int16_t pairs[8][4][8];
    int32_t rounder[8];
    int16_t zero_row[8];  // what the row pass makes of a row of zeros
};

const IdctTables& GetIdctTables();

}  // namespace fw::videodecoder
