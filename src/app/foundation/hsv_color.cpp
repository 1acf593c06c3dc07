/*
 * Converts packed pixels to hue, saturation and value and back in integer arithmetic. Two lookup
 * tables, built on first use, carry channels between bytes and the 1024-step scale on which both
 * conversions work. Going in, the largest channel picks the hue's third of the circle; going out,
 * the hue's sixth decides which channel is high, low or in between.
 */
#include "app/foundation/hsv_color.h"

#include <algorithm>
#include <array>

namespace fw {

namespace {

constexpr int32_t kFullScale = 1024;

// Both divisions round down, so a byte can come back one lower: 128 becomes 514, which becomes
// 127.
struct ScaleTables {
    std::array<int32_t, kFullScale + 1> to_byte;  // i * 255 / 1024
    std::array<int32_t, 256> from_byte;           // j * 1024 / 255
};

const ScaleTables& Tables() {
    static const ScaleTables tables = [] {
        ScaleTables built{};
        for (int32_t i = 0; i <= kFullScale; ++i) built.to_byte[i] = i * 255 / kFullScale;
        for (int32_t j = 0; j < 256; ++j) built.from_byte[j] = j * kFullScale / 255;
        return built;
    }();
    return tables;
}

// Values out of range (a saturation above full scale, say) are held at the table's ends.
uint32_t ToByte(int32_t scaled) { return static_cast<uint32_t>(Tables().to_byte[std::clamp(scaled, 0, kFullScale)]); }

}  // namespace

void HsvColor::FromArgb(uint32_t pixel) {
    const auto& from_byte = Tables().from_byte;
    alpha = static_cast<int32_t>(pixel >> 24);
    const int32_t r = from_byte[(pixel >> 16) & 0xFF];
    const int32_t g = from_byte[(pixel >> 8) & 0xFF];
    const int32_t b = from_byte[pixel & 0xFF];
    const int32_t largest = std::max({r, g, b});
    const int32_t smallest = std::min({r, g, b});
    value = largest;
    if (largest == 0) return;
    saturation = (largest - smallest) * kFullScale / largest;
    // Equal channels have no hue, and leaving here keeps d from being zero in the divisions below.
    if (saturation == 0) return;
    const int32_t d = largest - smallest;
    int32_t h;
    if (r == largest) {
        h = (g - b) * kFullScale / d;
    } else if (g == largest) {
        h = (b - r) * kFullScale / d + 2 * kFullScale;
    } else {
        h = (r - g) * kFullScale / d + 4 * kFullScale;
    }
    hue = h / 6;
    // Only red's case can go negative: full magenta gives h = -1024, then -170, which wraps to
    // 854.
    if (hue < 0) hue += kFullScale;
    if (hue >= kFullScale) hue -= kFullScale;
}

uint32_t HsvColor::ToArgb() const {
    if (saturation == 0) {
        const uint32_t grey = ToByte(value);
        return (static_cast<uint32_t>(alpha & 0xFF) << 24) | (grey << 16) | (grey << 8) | grey;
    }
    const int32_t h = std::clamp(hue >= kFullScale ? hue - kFullScale : hue, 0, kFullScale - 1);
    const int32_t c = value * saturation / kFullScale;
    // The remainder of 6 * h is the position inside the sixth, scaled here by c. Hue 256 at full
    // saturation and value gives sixth 1 and x = 512, so red is 127, green 255 and blue 0.
    const int32_t x = (6 * h % kFullScale) * c / kFullScale;
    const uint32_t m_hi = ToByte(value);
    const uint32_t m_lo = ToByte(value - c);
    const uint32_t up = ToByte(value - c + x);
    const uint32_t down = ToByte(value - x);
    uint32_t red, green, blue;
    switch (6 * h / kFullScale) {
        case 0: red = m_hi, green = up, blue = m_lo; break;
        case 1: red = down, green = m_hi, blue = m_lo; break;
        case 2: red = m_lo, green = m_hi, blue = up; break;
        case 3: red = m_lo, green = down, blue = m_hi; break;
        case 4: red = up, green = m_lo, blue = m_hi; break;
        default: red = m_hi, green = m_lo, blue = down; break;
    }
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

}  // namespace fw
