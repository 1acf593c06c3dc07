/*
 * Converts, checks and blends single pixel words by splitting them into bytes and joining them
 * again. The functions share no state, and those that take a reference change the caller's pixel
 * in place. CompositeUnder needs both of its pixels premultiplied, because it adds colour bytes
 * without weighting the upper one.
 */
#include "titler/render/pixel.h"

#include <algorithm>

#include "platform/archive/archive.h"

namespace fw::titler {

// Red and blue change places: 0xFF112233 becomes 0x332211.
std::int32_t PackRgb(std::uint32_t pixel) {
    return std::int32_t((PixelBlue(pixel) << 16) | (PixelGreen(pixel) << 8) | PixelRed(pixel));
}

// The colour bytes are not multiplied by alpha, so a caller that needs a premultiplied word runs
// Premultiply on the result.
std::uint32_t Pixel::FromColourRef(std::uint32_t colour_ref, std::uint32_t alpha) {
    return MakePixel(alpha & 0xFF, colour_ref & 0xFF, (colour_ref >> 8) & 0xFF, (colour_ref >> 16) & 0xFF);
}

// Opaque pixels are left alone because 255 * 255 >> 8 is 254, which would darken them.
std::uint32_t Pixel::Premultiply(std::uint32_t& p) {
    const std::uint32_t a = PixelAlpha(p);
    if (a == 0)
        p = 0;
    else if (a != 255)
        p = MakePixel(a, PixelRed(p) * a >> 8, PixelGreen(p) * a >> 8, PixelBlue(p) * a >> 8);
    return a;
}

// Does not undo Premultiply exactly: at alpha 128, 200 is premultiplied to 100 and comes back as
// 199.
void Pixel::Unpremultiply(std::uint32_t& p) {
    const std::uint32_t a = PixelAlpha(p);
    if (a == 0 || a == 255)
        return;
    // A colour byte above its alpha would not fit a byte; it is as bright as a byte can be.
    auto straight = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    p = MakePixel(a, straight(PixelRed(p)), straight(PixelGreen(p)), straight(PixelBlue(p)));
}

std::uint32_t Pixel::MakeValid(std::uint32_t& p) {
    const std::uint32_t a = PixelAlpha(p);
    if (a == 0)
        p = 0;
    else
        p = MakePixel(a, std::min(PixelRed(p), a), std::min(PixelGreen(p), a), std::min(PixelBlue(p), a));
    return a;
}

// With alpha 0 only the word 0 passes; with alpha 255 no colour byte can exceed it.
bool Pixel::IsValid(std::uint32_t p) {
    const std::uint32_t a = PixelAlpha(p);
    return a == 255 || p == 0 || (PixelRed(p) <= a && PixelGreen(p) <= a && PixelBlue(p) <= a);
}

void Pixel::Scale(std::uint32_t& p, double factor) {
    auto scaled = [factor](std::uint32_t b) { return std::uint32_t(static_cast<int>(factor * b + 0.5)) & 0xFF; };
    p = MakePixel(scaled(PixelAlpha(p)), scaled(PixelRed(p)), scaled(PixelGreen(p)), scaled(PixelBlue(p)));
}

void Pixel::CompositeUnder(std::uint32_t& p, std::uint32_t colour) {
    const std::uint32_t a = PixelAlpha(p);
    if (a == 255 || PixelAlpha(colour) == 0)
        return;
    if (a == 0) {
        p = colour;
        return;
    }
    // The share of `colour` that shows through. At alpha 128, k is 127, so a byte of 255 behind
    // adds 127 and an opaque backdrop brings alpha to 255.
    const std::uint32_t k = 255 - a;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t gained = (((colour >> shift) & 0xFF) * k + 128) >> 8;
        out |= ((((p >> shift) & 0xFF) + gained) & 0xFF) << shift;
    }
    p = out;
}

void Pixel::Serialize(std::uint32_t& p, CArchive& ar) {
    if (ar.IsStoring())
        ar << static_cast<DWORD>(p);
    else {
        DWORD v = 0;
        ar >> v;
        p = v;
    }
}

}  // namespace fw::titler
