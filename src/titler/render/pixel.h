#pragma once

// The titler's pixel word: bytes blue, green, red, alpha in memory, 0xAARRGGBB as a word,
// premultiplied by alpha. These are the single-pixel rules every buffer operation applies.
// A colour reference is red in bits 0-7, green in 8-15, blue in 16-23.

#include <cstdint>

class CArchive;

namespace fw::titler {

inline constexpr std::uint32_t PixelAlpha(std::uint32_t p) { return p >> 24; }
inline constexpr std::uint32_t PixelRed(std::uint32_t p) { return (p >> 16) & 0xFF; }
inline constexpr std::uint32_t PixelGreen(std::uint32_t p) { return (p >> 8) & 0xFF; }
inline constexpr std::uint32_t PixelBlue(std::uint32_t p) { return p & 0xFF; }
inline constexpr std::uint32_t MakePixel(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The pixel's colour as a colour reference, alpha dropped.
std::int32_t PackRgb(std::uint32_t pixel);

struct Pixel {
    static std::uint32_t FromColourRef(std::uint32_t colour_ref, std::uint32_t alpha);
    // Colour bytes times alpha / 256; alpha 0 gives the word 0. Answers the alpha.
    static std::uint32_t Premultiply(std::uint32_t& pixel);
    // Colour bytes times 255 / alpha, rounded; a byte above its alpha gives 255.
    static void Unpremultiply(std::uint32_t& pixel);
    // Colour bytes limited to the alpha; alpha 0 gives the word 0. Answers the alpha.
    static std::uint32_t MakeValid(std::uint32_t& pixel);
    static bool IsValid(std::uint32_t pixel);
    // Every byte, alpha included, times `factor`, rounded.
    static void Scale(std::uint32_t& pixel, double factor);
    // Puts `colour` behind the pixel.
    static void CompositeUnder(std::uint32_t& pixel, std::uint32_t colour);
    static void Serialize(std::uint32_t& pixel, CArchive& ar);
};

}  // namespace fw::titler
