#pragma once

// Integer colour arithmetic of the colour tools: hue in 1024ths of a turn, saturation and value
// on 0..1024, alpha 0..255; a video variant read from luma and chroma; and the tables between
// 8-bit full range and video levels.

#include <cstdint>

#include "titler/model/geometry/video_color.h"

namespace fw::titler {

class KCOLOR;

struct HsvColor {
    int hue = 0, saturation = 0, value = 0, alpha = 255;

    // Each limited to at most 1024.
    void Set(int h, int s, int v, int a);
    bool operator==(const HsvColor&) const = default;

    double HueDegrees() const { return hue * 0.3515625; }
    double SaturationPercent() const { return saturation * 0.09765625; }
    double ValuePercent() const { return value * 0.09765625; }
    double AlphaPercent() const { return alpha * 100.0 / 255.0; }

    void FromRgb(std::uint32_t argb);
    // Alpha forced to 255.
    std::uint32_t ToRgb() const;
    // A hue-saturation-value colour directly, any other through its packed value.
    void FromShader(const KCOLOR& color);
};

// Video levels: the forward tables take 0..255 to 16..235 and -112..+112, the back tables undo them.
int VideoLumaForward(int full);
int VideoChromaForward(int full);
int VideoLumaBack(int luma);
int VideoChromaBack(int chroma);
// The 0..1024 scales of 8-bit values.
int To1024(int byte);
int To255(int scaled);

// Luma and chroma of a hue-saturation-value triple; the alpha passed along.
PackedVideoColor VideoHsvToPixel(int hue, int saturation, int value, int alpha);
HsvColor PixelToVideoHsv(PackedVideoColor pixel);

}  // namespace fw::titler
