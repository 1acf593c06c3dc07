#pragma once

#include <cstdint>

namespace fw::dv {

struct Rgb {
    uint8_t r, g, b;
};

// The fixed-point constants of the YCbCr-to-RGB conversion, as the packers read them: the Y gain,
// the Cb-to-B and Cr-to-R weights and the signed green pair.
struct ColourConstants {
    int16_t y_gain, cb_to_b, cr_to_r, cb_to_g, cr_to_g;
};

// Limited-range BT.601 to RGB in the fixed point of the packers: 16-bit lanes, floor high-half
// products and saturating sums. Every RGB writer of the decoder converts through this.
Rgb ToRgb(uint8_t y, uint8_t cb, uint8_t cr);

// Takes the conversion coefficients from the colour library's matrix; when it gives none, the
// coefficients in force stay (the BT.601 defaults until a load succeeds). Shared by every decoder,
// safe on any thread.
void LoadColourCoefficients();

// The constants in force.
ColourConstants CurrentColourConstants();

}  // namespace fw::dv
