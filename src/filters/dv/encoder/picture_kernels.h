#pragma once

#include <cstddef>
#include <cstdint>

// Picture-to-block conversion of packed 4:2:2 lines as vector kernels, chosen for the processor at
// run time; they give exactly the numbers of the plain converters.
namespace fw::dvencoder::kernels {

// A 16 x 16 macroblock of packed 4:2:2 lines (two bytes a pixel; luma in the first byte of each
// pair when `luma_first`, else in the second, the chroma bytes alternating Cb, Cr) into the four
// 8 x 8 luma blocks (upper left, upper right, lower left, lower right) and the CR and CB blocks of
// 4:2:0, each chroma row the rounded-up average of two lines two apart within one field (lines
// 0 and 2, 1 and 3, 4 and 6, ...).
void Convert420Packed(const uint8_t* at, ptrdiff_t pitch, bool luma_first, int16_t (*blocks)[64]);

}  // namespace fw::dvencoder::kernels
