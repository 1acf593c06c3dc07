#pragma once

#include <cstdint>

namespace fw::dv {

struct Rgb {
    uint8_t r, g, b;
};

// Limited-range BT.601 to RGB in the fixed point of the packers: 16-bit lanes, floor high-half
// products and saturating sums. Every RGB writer of the decoder converts through this.
Rgb ToRgb(uint8_t y, uint8_t cb, uint8_t cr);

}  // namespace fw::dv
