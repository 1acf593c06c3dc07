#pragma once

// Fixed-point conversions between packed 8-bit RGB (0xAARRGGBB) and two packed video colour
// forms: video-range YCbCr ("YUV (D-1)": luma 16..235, differences -112..+112) and narrow-range
// YUV ("NTSC": luma 63..223, differences -80..+80). Pure functions, safe on any thread.

#include <cstdint>

namespace fw::titler {

// Bytes in memory alpha, luma, blue difference, red difference; as a little-endian word alpha in
// bits 0-7, luma 8-15, blue difference 16-23, red difference 24-31. Differences are signed.
struct PackedVideoColor {
    std::uint32_t value = 0;

    PackedVideoColor() = default;
    explicit PackedVideoColor(std::uint32_t word) : value(word) {}
    PackedVideoColor(int luma, int blue_difference, int red_difference, int alpha)
        : value(std::uint32_t(alpha & 0xFF) | std::uint32_t(luma & 0xFF) << 8 |
                std::uint32_t(blue_difference & 0xFF) << 16 | std::uint32_t(red_difference & 0xFF) << 24) {}

    int Alpha() const { return int(value & 0xFF); }
    int Luma() const { return int((value >> 8) & 0xFF); }
    int BlueDifference() const { return std::int8_t((value >> 16) & 0xFF); }
    int RedDifference() const { return std::int8_t((value >> 24) & 0xFF); }
    bool operator==(const PackedVideoColor&) const = default;
};

// A 3x3 matrix of coefficients in 1/8192, one row per output.
using ColorMatrix = std::int16_t[3][3];
void ApplyColorMatrix(const ColorMatrix& matrix, const std::int16_t (&in)[3], std::int16_t (&out)[3]);

PackedVideoColor RgbToD1(std::uint32_t rgb);
// `in_gamut`, when given, is false when an output needed clipping by more than 1.
std::uint32_t D1ToRgb(PackedVideoColor color, bool* in_gamut = nullptr);
std::uint32_t NtscToRgb(PackedVideoColor color);
PackedVideoColor D1ToNtsc(PackedVideoColor color);
PackedVideoColor NtscToD1(PackedVideoColor color);
bool IsD1InGamut(PackedVideoColor color);

}  // namespace fw::titler
