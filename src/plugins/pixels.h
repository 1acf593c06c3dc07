#pragma once

// Small pixel helpers shared by the video effects.

#include <algorithm>
#include <cstdint>

namespace fw::plugins {

inline uint8_t Clamp8(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// 0x00RRGGBB into its parts.
struct Rgb {
    int r, g, b;
};
inline Rgb FromColour(int32_t colour) {
    return {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
}

// Hue in degrees 0..359 of a colour (0 red, 120 green, 240 blue); 0 for grey.
inline int HueOf(int r, int g, int b) {
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    const int chroma = high - low;
    if (chroma == 0)
        return 0;
    int hue;
    if (high == r)
        hue = 60 * (g - b) / chroma;
    else if (high == g)
        hue = 120 + 60 * (b - r) / chroma;
    else
        hue = 240 + 60 * (r - g) / chroma;
    return hue < 0 ? hue + 360 : hue;
}

// Composites a straight-alpha colour over a straight-alpha pixel (blue, green, red, alpha).
inline void BlendOver(uint8_t* pixel, int r, int g, int b, int alpha, bool has_alpha) {
    if (alpha <= 0)
        return;
    if (!has_alpha || alpha >= 255) {
        const int keep = 255 - alpha;
        pixel[0] = uint8_t((b * alpha + pixel[0] * keep + 127) / 255);
        pixel[1] = uint8_t((g * alpha + pixel[1] * keep + 127) / 255);
        pixel[2] = uint8_t((r * alpha + pixel[2] * keep + 127) / 255);
        if (has_alpha)
            pixel[3] = 255;
        return;
    }
    const int below = pixel[3] * (255 - alpha) / 255;
    const int total = alpha + below;
    if (total == 0)
        return;
    pixel[0] = uint8_t((b * alpha + pixel[0] * below) / total);
    pixel[1] = uint8_t((g * alpha + pixel[1] * below) / total);
    pixel[2] = uint8_t((r * alpha + pixel[2] * below) / total);
    pixel[3] = uint8_t(total);
}

}  // namespace fw::plugins
