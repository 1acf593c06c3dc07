#pragma once

// The soft edges of glyphs: a triangular blur of 16-bit coverage planes with a radius that need
// not be whole, one row or column a step so that long renders interleave with other work.

#include <cstdint>
#include <vector>

namespace fw::titler {

// 16.16 radii.
inline std::int32_t FixedOf(double x) { return std::int32_t(x * 65536.0); }
inline int FixedInt(std::int32_t f) { return f >> 16; }
inline int FixedFraction(std::int32_t f) { return f & 0xFFFF; }

// `count` outputs, each the triangular-weighted average (support 2n - 1) around the same input
// position, edges clamped. Output and input must not overlap; n of at least 1.
void TriangleBlurLine(std::uint16_t* output, const std::uint16_t* input, int count, int n);
// Output may be the input.
void FractionalBlurLine(const std::uint16_t* input, int count, std::uint16_t* output, std::int32_t radius);

// A plane of row pointers and its step state.
struct CoveragePlane {
    std::uint16_t** rows = nullptr;
    int row_count = 0;
    int columns = 0;
    int phase = 1;  // 1 rows, 2 columns, anything else finished
    int index = 0;
    std::vector<std::uint16_t> scratch;
};

// Blurs one row or one column of the plane with radius r pixels (rows by r / aspect); 0 while
// work remains, 1 when finished or when there is nothing to do.
int BlurStep(CoveragePlane& plane, double radius, double aspect);

}  // namespace fw::titler
