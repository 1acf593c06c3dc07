/*
 * Changes hue, saturation, lightness and contrast of a 24 or 32 bit picture in place, with 0.5 as
 * the neutral setting of each. Apply runs the HSV step first and the contrast step on its result,
 * and skips a step whose settings are neutral. Pictures of other depths, invalid ones and null are
 * left alone.
 */
#include "app/model/color_effect.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/hsv_color.h"
#include "common/bitmap/dib.h"
#include "platform/archive/archive.h"

namespace fw {

IMPLEMENT_SERIAL(ColorEffect, RefObject, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(ColorEffect, "ColorEffect")

namespace {

// HSV values are integers with 1024 standing for 1.0, and hue wraps at 1024.
constexpr int32_t kScale = 1024;
constexpr int32_t kSepiaHue = 102;
constexpr int32_t kSepiaSaturation = 256;

// s * |s| with s = 2 (x - 0.5): -1 at 0, 0 at 0.5, 1 at 1.
double SignedSquare(double x) {
    const double s = 2.0 * (x - 0.5);
    return s * std::fabs(s);
}

bool Workable(const Dib* picture) {
    return picture != nullptr && picture->IsValid() && (picture->BitCount() == 24 || picture->BitCount() == 32);
}

}  // namespace

ColorEffect::ColorEffect(const ColorEffect& other)
    : RefObject(other), _mode(other._mode), _hue(other._hue), _saturation(other._saturation),
      _lightness(other._lightness), _contrast(other._contrast) {}

RefObject* ColorEffect::Clone() const {
    return new ColorEffect(*this);
}

void ColorEffect::Serialize(CArchive& ar) {
    // Both branches must keep the same field order, since the archive stores bare values without
    // names.
    if (ar.IsStoring()) {
        ar << _mode << _hue << _saturation << _lightness << _contrast;
    } else {
        ar >> _mode >> _hue >> _saturation >> _lightness >> _contrast;
    }
}

bool ColorEffect::operator==(const ColorEffect& other) const {
    return _mode == other._mode && _hue == other._hue && _saturation == other._saturation &&
           _lightness == other._lightness && _contrast == other._contrast;
}

int ColorEffect::Apply(Dib* picture) const {
    // Comparing floats for equality works here because 0.5 has an exact binary form.
    if (_mode == kNormal && _hue == 0.5f && _saturation == 0.5f && _lightness == 0.5f && _contrast == 0.5f)
        return 1;
    if (_hue != 0.5f || _saturation != 0.5f || _lightness != 0.5f || _mode != kNormal)
        ApplyHsv(picture);
    if (_contrast != 0.5f)
        ApplyContrast(picture);
    return 1;
}

void ColorEffect::ApplyHsv(Dib* picture) const {
    if (!Workable(picture))
        return;
    const int32_t shift = int32_t((double(_hue) - 0.5) * kScale);
    // The squared curve makes settings near the middle gentle: 0.75 gives 0.25 * 1024 = 256, while
    // 0.6 gives only about 40.
    int32_t saturation_offset = int32_t(SignedSquare(_saturation) * kScale);
    const int32_t value_offset = int32_t(SignedSquare(_lightness) * kScale);
    // -1 means the pixel keeps its own hue plus the shift. Sepia and colourise replace it with one
    // hue for the whole picture.
    int32_t fixed_hue = -1;
    if (_mode == kSepia) {
        fixed_hue = kSepiaHue;
        saturation_offset += kSepiaSaturation;
    } else if (_mode == kColourise) {
        fixed_hue = int32_t(double(_hue) * kScale);
    }
    const int bytes = picture->BitCount() / 8;
    const int width = picture->Width();
    for (int y = 0; y < picture->Height(); ++y) {
        BYTE* p = picture->Bits() + size_t(y) * picture->Stride();
        for (int x = 0; x < width; ++x, p += bytes) {
            HsvColor colour;
            // The bytes lie in memory as blue, green, red. A fourth byte, if present, is not
            // touched by this step.
            colour.FromArgb(0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
            if (fixed_hue >= 0) {
                colour.hue = fixed_hue;
            } else {
                colour.hue += shift;
                // One correction is enough, as a setting from 0 to 1 shifts by at most 512: hue
                // 900 plus 256 is 1156 and wraps to 132.
                if (colour.hue > kScale - 1)
                    colour.hue -= kScale;
                if (colour.hue < 0)
                    colour.hue += kScale;
            }
            colour.saturation = _mode == kBlackAndWhite ? 0 : std::clamp(colour.saturation + saturation_offset, 0, kScale);
            colour.value = std::clamp(colour.value + value_offset, 0, kScale);
            const uint32_t rgb = colour.ToArgb();
            p[0] = BYTE(rgb & 0xFF);
            p[1] = BYTE((rgb >> 8) & 0xFF);
            p[2] = BYTE((rgb >> 16) & 0xFF);
        }
    }
}

void ColorEffect::ApplyContrast(Dib* picture) const {
    if (!Workable(picture))
        return;
    const long double x = (static_cast<long double>(_contrast) - 0.5L) * 20.0L;
    // Without this return a factor of zero would map every level to 128 and leave a flat grey
    // picture.
    if (x == 0)
        return;
    BYTE table[256];
    for (int i = -128; i < 128; ++i) {
        // Levels are scaled around 128. A setting of 0.75 gives x = 5, so level 138 is 10 above
        // the middle and becomes 128 + 50 = 178; at 0.25 the distance is divided by 5 instead. The
        // clamp keeps results within a byte.
        const long double d = x < 0 ? std::trunc(i / -x) : std::trunc(x * i);
        table[i + 128] = BYTE(std::clamp(int(d) + 128, 0, 255));
    }
    // Counts only pixel bytes, so padding at the end of a row stays unchanged.
    const size_t row_bytes = size_t(picture->Width()) * size_t(picture->BitCount() / 8);
    for (int y = 0; y < picture->Height(); ++y) {
        BYTE* p = picture->Bits() + size_t(y) * picture->Stride();
        for (size_t i = 0; i < row_bytes; ++i)
            p[i] = table[p[i]];
    }
}

}  // namespace fw
