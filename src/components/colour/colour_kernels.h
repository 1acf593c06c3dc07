#pragma once

// Line kernels of the common conversions, chosen at run time for the processor. Each gives exactly
// the bytes of the library's per-pixel BT.601 formulas (RGB to YUV and back, chroma as the rounded
// mean of its samples) and works in whole vectors: it returns how many leading pixels (or pairs, or
// outputs) it converted, and the caller converts the few that are left.

#include <cstdint>

namespace fw::colour {

// Blue, green, red triplets (`width` pixels) into full-resolution Y, U and V lines.
int Bgr24ToYuvLine(const uint8_t* bgr, int width, uint8_t* y, uint8_t* u, uint8_t* v);

// The rounded mean of each 2 x 2 block of two full-resolution chroma lines: out[x] is the mean of
// a[2x], a[2x + 1], b[2x] and b[2x + 1], for `count` outputs.
int MeanOfTwoLines(const uint8_t* a, const uint8_t* b, int count, uint8_t* out);

// Packed 4:2:2 pairs (Y0 U Y1 V, or U Y0 V Y1 when `chroma_first`) into blue, green, red triplets,
// two pixels a pair.
int Packed422ToBgr24Line(const uint8_t* packed, bool chroma_first, int pairs, uint8_t* bgr);

}  // namespace fw::colour
