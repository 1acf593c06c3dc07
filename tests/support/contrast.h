#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fw::test {

// The relative luminance of a colour stored as 0x00BBGGRR, by the sRGB curve.
inline double RelativeLuminance(uint32_t colour) {
    auto channel = [](uint32_t value) {
        const double c = static_cast<double>(value & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour) + 0.7152 * channel(colour >> 8) + 0.0722 * channel(colour >> 16);
}

// How far a text stands out from what is behind it: 1 for the same colour, 21 for black on white.
inline double ContrastRatio(uint32_t text, uint32_t background) {
    const double a = RelativeLuminance(text), b = RelativeLuminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The least ratio at which a label of ordinary size can be read.
constexpr double kReadableContrast = 4.5;

}  // namespace fw::test
