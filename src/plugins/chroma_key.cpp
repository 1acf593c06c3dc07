// Keys out the pixels near one colour: they become transparent in a picture with alpha (the
// overlay track then shows the main track through them) and black in one without.

#include <cmath>
#include <cstring>

#include "plugins/effect_ids.h"
#include "plugins/effects.h"
#include "plugins/pixels.h"

namespace fw::plugins {

// Copies the top left part that both pictures share, row by row because their strides may differ.
// Nothing happens when either view is invalid or both use one buffer. Going from 3 to 4 bytes per
// pixel makes the copy opaque; going from 4 to 3 drops the alpha.
void CopyPicture(const FrameView& from, const FrameView& to) {
    if (from.bits == to.bits || !from.Valid() || !to.Valid())
        return;
    const int rows = std::min(from.height, to.height);
    const int width = std::min(from.width, to.width);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = from.Row(y);
        uint8_t* out = to.Row(y);
        if (from.bytes_per_pixel == to.bytes_per_pixel) {
            std::memcpy(out, in, size_t(width) * size_t(to.bytes_per_pixel));
            continue;
        }
        for (int x = 0; x < width; ++x, in += from.bytes_per_pixel, out += to.bytes_per_pixel) {
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
            if (to.bytes_per_pixel == 4)
                out[3] = from.bytes_per_pixel == 4 ? in[3] : 255;
        }
    }
}

namespace {

// Positions in the parameter list of ChromaKeySpec. The presets there spell the same positions as
// plain numbers, so a moved parameter has to change in all three places.
enum Param { kColour, kTolerance, kMinimumSaturation, kSoftness, kTransparency, kSpill };

class ChromaKey : public RackInstance {
public:
    HRESULT Run(int64_t, int64_t) override {
        const FrameView in = Input();
        const FrameView out = Output();
        if (!in.Valid() || !out.Valid() || in.width != out.width || in.height != out.height)
            return E_FAIL;
        const Rgb key = FromColour(Int(kColour));
        const int key_hue = HueOf(key.r, key.g, key.b);
        // The colour wheel's sector: 25 degrees at tolerance 0, 180 at 100.
        const double half_width = (25.0 + 1.55 * Value(kTolerance)) / 2.0;
        const double softness = Value(kSoftness);
        // With softness from 0 up, both feathers are at least 1, which matters because BuildTables
        // divides by them. Softness 20 gives 13 degrees of hue and 7 percent of chroma.
        const double hue_feather = 1.0 + softness * 0.6;
        const double saturation_floor = Value(kMinimumSaturation);
        const double saturation_feather = 1.0 + softness * 0.3;
        const double keep = 1.0 - std::clamp(Value(kTransparency), 0.0, 100.0) / 100.0;
        const double spill = std::clamp(Value(kSpill), 0.0, 100.0) / 100.0;

        // Keying depends only on hue and chroma: one table row per chroma, one entry per hue.
        BuildTables(half_width, hue_feather, saturation_floor, saturation_feather);
        const bool alpha_out = out.bytes_per_pixel == 4;
        for (int y = 0; y < in.height; ++y) {
            const uint8_t* src = in.Row(y);
            uint8_t* dst = out.Row(y);
            for (int x = 0; x < in.width; ++x, src += in.bytes_per_pixel, dst += out.bytes_per_pixel) {
                int b = src[0], g = src[1], r = src[2];
                const int high = std::max({r, g, b});
                const int low = std::min({r, g, b});
                const int chroma = high - low;
                int distance = std::abs(HueOf(r, g, b) - key_hue);
                // Hues lie on a circle: 350 against 10 differs by 340, which folds to 20. The fold
                // also keeps the index within the 181 entries of _hue_in.
                if (distance > 180)
                    distance = 360 - distance;
                // A grey has no hue to compare, so it is never keyed, not even at minimum
                // saturation 0, where the chroma table starts at 255.
                const int keyed = chroma == 0 ? 0 : _hue_in[size_t(distance)] * _chroma_in[size_t(chroma)] / 255;
                // Fully keyed pixels are skipped, and the less a pixel is keyed, the more tint it
                // loses: at spill 20, keyed 0 moves it 0.2 of the way to grey, keyed 127 about
                // 0.1.
                if (spill > 0 && keyed < 255 && distance < int(half_width + hue_feather)) {
                    // Takes the key's tint out of what stays, by moving it toward its grey.
                    const double w = spill * (255 - keyed) / 255.0;
                    // The weights add up to 256, so the shift keeps the grey within 0 to 255.
                    const int grey = (r * 77 + g * 150 + b * 29) >> 8;
                    r = int(r + (grey - r) * w);
                    g = int(g + (grey - g) * w);
                    b = int(b + (grey - b) * w);
                }
                // Transparency fades the whole picture, not just the keyed part: at 50 an unkeyed
                // pixel gets 128.
                const int alpha = int((255 - keyed) * keep + 0.5);
                if (alpha_out) {
                    dst[0] = uint8_t(b), dst[1] = uint8_t(g), dst[2] = uint8_t(r);
                    // The source's own alpha is multiplied in, so what was transparent already
                    // stays so.
                    const int before = in.bytes_per_pixel == 4 ? src[3] : 255;
                    dst[3] = uint8_t(before * alpha / 255);
                } else {
                    dst[0] = uint8_t(b * alpha / 255);
                    dst[1] = uint8_t(g * alpha / 255);
                    dst[2] = uint8_t(r * alpha / 255);
                }
            }
        }
        return S_OK;
    }

private:
    void BuildTables(double half_width, double hue_feather, double floor, double feather) {
        // Full up to half_width, then a straight fall to 0 across the feather. Tolerance 40 and
        // softness 20 give 255 at 43 degrees, 128 at 50 and 0 at 57.
        for (int d = 0; d <= 180; ++d)
            _hue_in[size_t(d)] = uint8_t(std::clamp((half_width + hue_feather - d) / hue_feather, 0.0, 1.0) * 255 + 0.5);
        // Here the ramp lies below the floor: floor 30 and feather 7 key nothing under 23 percent
        // and fully from 30.
        for (int c = 0; c < 256; ++c) {
            const double percent = c * 100.0 / 255.0;
            _chroma_in[size_t(c)] = uint8_t(std::clamp((percent - floor + feather) / feather, 0.0, 1.0) * 255 + 0.5);
        }
    }

    uint8_t _hue_in[181] = {};
    uint8_t _chroma_in[256] = {};
};

}  // namespace

// The spec is built on the first call and lives until the program ends, so instances can keep a
// pointer to it.
const EffectSpec& ChromaKeySpec() {
    static const EffectSpec spec{
        kChromaKeyEffect,
        "Chroma key",
        "Overlay",
        kEffectPinned,
        41,
        kPluginVideo,
        {
            {"Key colour", " ", 13, VT_I4, 0, 0xFFFFFF, 0x00FF00, 1},
            {"Colour tolerance", " ", 2, VT_I4, 0, 100, 40, 1},
            {"Minimum saturation", " ", 2, VT_I4, 0, 100, 30, 1},
            {"Softness", " ", 2, VT_I4, 0, 100, 20, 1},
            {"Transparency", " ", 2, VT_I4, 0, 100, 0, 1},
            {"Colour spill", " ", 2, VT_I4, 0, 100, 20, 1},
        },
        {
            {"Green screen", {{0, 0x00FF00}, {1, 40}, {2, 30}, {3, 20}, {4, 0}, {5, 20}}},
            {"Blue screen", {{0, 0x0000FF}, {1, 40}, {2, 30}, {3, 20}, {4, 0}, {5, 20}}},
            {"Narrow green", {{0, 0x00FF00}, {1, 15}, {2, 45}, {3, 10}, {4, 0}, {5, 30}}},
        },
        {},
        {},
        0,
        0,
        [] { return new ChromaKey; },
    };
    return spec;
}

}  // namespace fw::plugins
