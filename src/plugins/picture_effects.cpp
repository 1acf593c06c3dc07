// The small picture effects: colour adjustment, soften, sharpen, grain, mosaic and deinterlace.
// Each works in place on a picture of 3 or 4 bytes a pixel and leaves a fourth byte as it was.

#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/effect_ids.h"
#include "plugins/effects.h"
#include "plugins/pixels.h"

namespace fw::plugins {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The strides may still differ, so callers must step through each picture by its own Row. Equal
// pixel sizes let them use one column offset for both.
bool SameSize(const FrameView& a, const FrameView& b) {
    return a.Valid() && b.Valid() && a.width == b.width && a.height == b.height &&
           a.bytes_per_pixel == b.bytes_per_pixel;
}

// Lightness, contrast, hue and saturation, each neutral at 50.
class Colour : public RackInstance {
public:
    // These numbers index the parameter table in ColourSpec, and its presets use them too, so the
    // three must keep one order.
    enum { kLightness, kContrast, kHue, kSaturation };

    HRESULT Run(int64_t, int64_t) override {
        const FrameView in = Input();
        const FrameView out = Output();
        if (!SameSize(in, out))
            return E_FAIL;
        CopyPicture(in, out);
        // Maps 0 to 100 onto an offset of -128 to 128 levels; 75 gives 64.
        const double lightness = (Value(kLightness) - 50.0) / 50.0 * 128.0;
        // Every 25 steps double or halve the contrast: 75 gives 2, 25 gives 0.5. The table below
        // pivots on 128, so at contrast 75 and neutral lightness level 160 becomes (160 - 128) * 2
        // + 128 = 192.
        const double contrast = std::pow(2.0, (Value(kContrast) - 50.0) / 25.0);
        uint8_t table[256];
        for (int i = 0; i < 256; ++i)
            table[i] = Clamp8(int(std::lround((i - 128) * contrast + 128 + lightness)));
        // Exact comparison with the neutral value lets an untouched pair of sliders skip its step,
        // so that no rounding alters the picture.
        const bool tone = Value(kLightness) != 50.0 || Value(kContrast) != 50.0;
        const bool tint = Value(kHue) != 50.0 || Value(kSaturation) != 50.0;
        // Hue turns the colour difference around the grey axis; saturation scales it.
        const double angle = (Value(kHue) - 50.0) / 50.0 * kPi;
        const double scale = std::max(0.0, Value(kSaturation)) / 50.0;
        // Fixed point with 1024 as one. Saturation 100 gives a scale of 2; saturation 0 makes both
        // factors zero, which leaves red, green and blue all equal to luma, a grey picture.
        const int cos_q = int(std::lround(std::cos(angle) * scale * 1024));
        const int sin_q = int(std::lround(std::sin(angle) * scale * 1024));
        for (int y = 0; y < out.height; ++y) {
            uint8_t* p = out.Row(y);
            for (int x = 0; x < out.width; ++x, p += out.bytes_per_pixel) {
                int b = p[0], g = p[1], r = p[2];
                if (tint) {
                    // The weights add up to 1024, so a grey pixel has exactly its own level as
                    // luma and both differences are zero; hue and saturation cannot tint it.
                    const int luma = (r * 306 + g * 601 + b * 117) >> 10;
                    const int cb = b - luma, cr = r - luma;
                    const int cb2 = (cb * cos_q - cr * sin_q) >> 10;
                    const int cr2 = (cb * sin_q + cr * cos_q) >> 10;
                    r = luma + cr2;
                    b = luma + cb2;
                    // Green is solved from the luma weights, so that the turned colour keeps the
                    // brightness it had: the changes in red and blue, weighted 306 and 117, are
                    // balanced by green's 601.
                    g = luma - (cr2 * 306 + cb2 * 117) / 601;
                    // The turned values can leave the byte range, and the tone step uses them as
                    // indexes into a table of 256 entries, so they are limited first.
                    r = Clamp8(r), g = Clamp8(g), b = Clamp8(b);
                }
                if (tone) {
                    r = table[r], g = table[g], b = table[b];
                }
                p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
            }
        }
        return S_OK;
    }
};

// A box blur of its own radius across and down.
class Soften : public RackInstance {
public:
    // A radius of 0 skips that direction. The second pass works on the result of the first, which
    // together averages a rectangle of 2 * across + 1 by 2 * down + 1 pixels.
    enum { kAcross, kDown };

    HRESULT Run(int64_t, int64_t) override {
        const FrameView in = Input();
        const FrameView out = Output();
        if (!SameSize(in, out))
            return E_FAIL;
        CopyPicture(in, out);
        const int across = std::clamp(int(std::lround(Value(kAcross))), 0, 64);
        const int down = std::clamp(int(std::lround(Value(kDown))), 0, 64);
        if (across > 0)
            for (int y = 0; y < out.height; ++y)
                BlurLine(out.Row(y), out.width, out.bytes_per_pixel, across);
        if (down > 0)
            BlurColumns(out, down);
        return S_OK;
    }

private:
    // A running sum over the line padded with its end pixels, all channels at once.
    void BlurLine(uint8_t* line, int count, int step, int radius) {
        // Division by the window is replaced by a multiplication and a shift of 16. With radius 3
        // the window is 7 and the reciprocal 9363; a flat line of level 100 sums to 700, and (700
        // + 3) * 9363 >> 16 is 100 again. At the largest window, 129, a white line gives 32959 *
        // 509 >> 16 = 255, which still fits a byte.
        const int window = 2 * radius + 1;
        const uint32_t reciprocal = (1u << 16) / uint32_t(window) + 1;
        // The line is overwritten while later windows still need its old pixels, so the sums read
        // this padded copy. It holds three channels only, which leaves a fourth byte in the line
        // untouched.
        _line.resize(size_t(count + 2 * radius) * 3);
        uint8_t* padded = _line.data();
        for (int i = -radius; i < count + radius; ++i) {
            const uint8_t* p = line + size_t(std::clamp(i, 0, count - 1)) * size_t(step);
            uint8_t* q = padded + size_t(i + radius) * 3;
            q[0] = p[0], q[1] = p[1], q[2] = p[2];
        }
        // The first window covers padded pixels 0 to 2 * radius, which is centred on the line's
        // pixel 0.
        uint32_t sum[3] = {0, 0, 0};
        for (int i = 0; i < window; ++i)
            for (int c = 0; c < 3; ++c)
                sum[c] += padded[size_t(i) * 3 + size_t(c)];
        for (int i = 0; i < count; ++i) {
            uint8_t* out = line + size_t(i) * size_t(step);
            const uint8_t* add = padded + size_t(i + window) * 3;
            const uint8_t* drop = padded + size_t(i) * 3;
            for (int c = 0; c < 3; ++c) {
                out[c] = uint8_t(((sum[c] + uint32_t(window / 2)) * reciprocal) >> 16);
                // After the last pixel the window must not move on: `add` then points just past
                // the end of the padded copy.
                if (i + 1 < count)
                    sum[c] += uint32_t(add[c]) - drop[c];
            }
        }
    }

    // Runs the vertical sums for a whole row at a time, so that memory is read in order.
    void BlurColumns(const FrameView& picture, int radius) {
        // Counts the bytes of a row without its stride padding; the copy below is packed at this
        // width.
        const int values = picture.width * picture.bytes_per_pixel;
        const int bpp = picture.bytes_per_pixel;
        const int window = 2 * radius + 1;
        const uint32_t reciprocal = (1u << 16) / uint32_t(window) + 1;
        const uint32_t half = uint32_t(window / 2);
        _sums.assign(size_t(values), 0);
        _copy.resize(size_t(values) * size_t(picture.height));
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(&_copy[size_t(y) * size_t(values)], picture.Row(y), size_t(values));
        // Rows beyond either edge repeat the edge row. With radius 2 the window of row 0 therefore
        // sums rows 0, 0, 0, 1 and 2, and moving to row 1 adds row 3 and drops one of the zeros.
        auto row = [&](int y) { return &_copy[size_t(std::clamp(y, 0, picture.height - 1)) * size_t(values)]; };
        for (int i = -radius; i <= radius; ++i) {
            const uint8_t* r = row(i);
            for (int v = 0; v < values; ++v)
                _sums[size_t(v)] += r[v];
        }
        uint32_t* sums = _sums.data();
        for (int y = 0; y < picture.height; ++y) {
            uint8_t* dst = picture.Row(y);
            // These come from the copy, since the picture's own rows are already blurred up to the
            // current one.
            const uint8_t* add = row(y + radius + 1);
            const uint8_t* drop = row(y - radius);
            for (int x = 0; x < picture.width; ++x) {
                const int at = x * bpp;
                for (int c = 0; c < 3; ++c) {
                    const int v = at + c;
                    dst[v] = uint8_t(((sums[v] + half) * reciprocal) >> 16);
                    // The difference may be negative and wrap in unsigned arithmetic, but the sum
                    // wraps back to its true value, which is never below zero.
                    sums[v] += uint32_t(add[v]) - uint32_t(drop[v]);
                }
            }
        }
    }

    // Working storage that keeps its capacity from frame to frame. Each pass refills what it
    // reads, so nothing carries over, but two runs of one instance must not overlap.
    std::vector<uint8_t> _line, _copy;
    std::vector<uint32_t> _sums;
};

// Unsharp masking against the 3 x 3 mean.
class Sharpen : public RackInstance {
public:
    HRESULT Run(int64_t, int64_t) override {
        // Every pixel reads its eight neighbours as they were before sharpening, so an input that
        // shares the output's buffer has to be read from a copy.
        const FrameView in = CopyInputIfInPlace();
        const FrameView out = Output();
        if (!SameSize(in, out))
            return E_FAIL;
        // Fixed point with 256 as one: slider 50 adds the whole difference from the mean, 100 adds
        // it twice. A value of 100 over a mean of 80 becomes 120 at slider 50 and 140 at slider
        // 100.
        const int amount = int(std::lround(std::clamp(Value(0), 0.0, 100.0) / 50.0 * 256));
        const int bpp = in.bytes_per_pixel;
        for (int y = 0; y < in.height; ++y) {
            // At the borders the edge row or column stands in for the missing neighbour, so the
            // mean always has nine terms.
            const uint8_t* above = in.Row(std::max(y - 1, 0));
            const uint8_t* here = in.Row(y);
            const uint8_t* below = in.Row(std::min(y + 1, in.height - 1));
            uint8_t* dst = out.Row(y);
            for (int x = 0; x < in.width; ++x) {
                const int l = std::max(x - 1, 0) * bpp, m = x * bpp, r = std::min(x + 1, in.width - 1) * bpp;
                for (int c = 0; c < 3; ++c) {
                    const int mean = (above[l + c] + above[m + c] + above[r + c] + here[l + c] + here[m + c] +
                                      here[r + c] + below[l + c] + below[m + c] + below[r + c]) / 9;
                    const int v = here[m + c];
                    dst[m + c] = Clamp8(v + (((v - mean) * amount) >> 8));
                }
                // The output was not filled from the input beforehand, so the fourth byte has to
                // be carried over here.
                if (bpp == 4)
                    dst[m + 3] = here[m + 3];
            }
        }
        return S_OK;
    }
};

// Grain that changes every frame but is the same for the same frame each time it is drawn.
class Grain : public RackInstance {
public:
    HRESULT Run(int64_t time, int64_t) override {
        const FrameView in = Input();
        const FrameView out = Output();
        if (!SameSize(in, out))
            return E_FAIL;
        CopyPicture(in, out);
        // Gives a strength of 0 to 80 levels. Slider values under 1.25 truncate to 0 and leave the
        // plain copy.
        const int amount = int(std::clamp(Value(0), 0.0, 100.0) * 0.8);
        if (amount == 0)
            return S_OK;
        // The seed depends on nothing but the low 32 bits of the time, which is what makes a
        // redrawn frame repeat its grain. Keeping state from one call to the next would break
        // that.
        uint32_t seed = uint32_t(time) * 2654435761u + 12345u;
        for (int y = 0; y < out.height; ++y) {
            uint8_t* p = out.Row(y);
            for (int x = 0; x < out.width; ++x, p += out.bytes_per_pixel) {
                // The sequence advances once a pixel in storage order, so the pattern also depends
                // on the picture's width.
                seed = seed * 1664525u + 1013904223u;
                // Takes the top byte because the low bits of such a generator repeat after short
                // periods. The range is -128 to 127; at strength 24 that becomes a change of -24
                // to 23 levels.
                const int noise = int((seed >> 24) & 0xFF) - 128;
                const int delta = noise * amount / 128;
                // All three channels get the same change, so the grain varies brightness rather
                // than colour.
                p[0] = Clamp8(p[0] + delta), p[1] = Clamp8(p[1] + delta), p[2] = Clamp8(p[2] + delta);
            }
        }
        return S_OK;
    }
};

// Blocks of one colour each, the mean of the block.
class Mosaic : public RackInstance {
public:
    HRESULT Run(int64_t, int64_t) override {
        const FrameView in = Input();
        const FrameView out = Output();
        if (!SameSize(in, out))
            return E_FAIL;
        CopyPicture(in, out);
        // Blocks measure 2 to 32 pixels a side; the default slider value of 20 gives 8.
        const int block = 2 + int(std::clamp(Value(0), 0.0, 100.0) * 0.3);
        const int bpp = out.bytes_per_pixel;
        // `top` and `bottom` are storage rows, and storage begins with the bottom of the picture.
        // Blocks that do not fit are cut short at the picture's upper and right edges.
        for (int top = 0; top < out.height; top += block) {
            const int bottom = std::min(top + block, out.height);
            for (int left = 0; left < out.width; left += block) {
                const int right = std::min(left + block, out.width);
                int sum[3] = {0, 0, 0};
                for (int y = top; y < bottom; ++y) {
                    const uint8_t* p = out.Row(y) + left * bpp;
                    for (int x = left; x < right; ++x, p += bpp)
                        sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
                }
                // Never zero, since a block holds at least one pixel. The count of the cut block
                // is used, so edge blocks keep a true mean.
                const int count = (bottom - top) * (right - left);
                const uint8_t mean[3] = {uint8_t(sum[0] / count), uint8_t(sum[1] / count), uint8_t(sum[2] / count)};
                for (int y = top; y < bottom; ++y) {
                    uint8_t* p = out.Row(y) + left * bpp;
                    for (int x = left; x < right; ++x, p += bpp)
                        p[0] = mean[0], p[1] = mean[1], p[2] = mean[2];
                }
            }
        }
        return S_OK;
    }
};

// Removes the comb of an interlaced picture: either blends each line with the next, or keeps the
// upper field and fills the lower field's lines from it.
class Deinterlace : public RackInstance {
public:
    HRESULT Run(int64_t, int64_t) override {
        const FrameView in = Input();
        const FrameView out = Output();
        if (!SameSize(in, out))
            return E_FAIL;
        CopyPicture(in, out);
        const size_t values = size_t(out.width) * size_t(out.bytes_per_pixel);
        // Rows are stored bottom first: the top line is the last row.
        if (Int(0) == 1) {
            for (int line = 1; line < out.height; line += 2) {
                const int row = out.height - 1 - line;
                std::memcpy(out.Row(row), out.Row(row + 1), values);
            }
            return S_OK;
        }
        // Going upwards in storage, each row is mixed with a next row that has not been changed
        // yet; the other direction would smear lines down the picture. The last row, the top line,
        // has no partner and stays as it is.
        for (int row = 0; row + 1 < out.height; ++row) {
            uint8_t* a = out.Row(row);
            const uint8_t* b = out.Row(row + 1);
            for (size_t v = 0; v < values; ++v)
                a[v] = uint8_t((a[v] + b[v] + 1) >> 1);
        }
        return S_OK;
    }
};

}  // namespace

const EffectSpec& ColourSpec() {
    // Built on the first call and kept for the life of the program, so racks can hold its address.
    static const EffectSpec spec{
        kColourEffect, "Colour", "Colour balance", 0, 42, kPluginVideo,
        {
            {"Lightness", " ", 2, VT_R8, 0, 100, 50, 1, int(0x80000000u)},
            {"Contrast", " ", 2, VT_R8, 0, 100, 50, 1, int(0x80000000u)},
            {"Hue", " ", 2, VT_R8, 0, 100, 50, 1, int(0x80000000u)},
            {"Saturation", " ", 2, VT_R8, 0, 100, 50, 1, int(0x80000000u)},
        },
        {
            {"Neutral", {{0, 50}, {1, 50}, {2, 50}, {3, 50}}},
            {"Black and white", {{0, 50}, {1, 50}, {2, 50}, {3, 0}}},
            {"Vivid", {{0, 52}, {1, 58}, {2, 50}, {3, 75}}},
            {"Warm", {{0, 52}, {1, 50}, {2, 46}, {3, 60}}},
        },
        {}, {}, 0, 0, [] { return new Colour; },
    };
    return spec;
}

const EffectSpec& SoftenSpec() {
    // The sliders end at 20, well inside the radius of 64 that Run accepts. The Streak preset sets
    // Down to 0, which leaves out the vertical pass.
    static const EffectSpec spec{
        kSoftenEffect, "Soften", "Style", 0, 43, kPluginVideo,
        {
            {"Across", " ", 2, VT_R8, 0, 20, 3, 1, int(0x80000000u)},
            {"Down", " ", 2, VT_R8, 0, 20, 3, 1, int(0x80000000u)},
        },
        {{"Slight", {{0, 1}, {1, 1}}}, {"Strong", {{0, 8}, {1, 8}}}, {"Streak", {{0, 15}, {1, 0}}}},
        {}, {}, 0, 0, [] { return new Soften; },
    };
    return spec;
}

const EffectSpec& SharpenSpec() {
    static const EffectSpec spec{
        kSharpenEffect, "Sharpen", "Cleaning", 0, 44, kPluginVideo,
        {{"Amount", " ", 2, VT_R8, 0, 100, 50, 1, int(0x80000000u)}},
        {{"Slight", {{0, 25}}}, {"Strong", {{0, 90}}}},
        {}, {}, 0, 0, [] { return new Sharpen; },
    };
    return spec;
}

const EffectSpec& GrainSpec() {
    static const EffectSpec spec{
        kGrainEffect, "Film grain", "Fun", 0, 45, kPluginVideo,
        {{"Amount", " ", 2, VT_R8, 0, 100, 30, 1, int(0x80000000u)}},
        {{"Fine", {{0, 15}}}, {"Coarse", {{0, 60}}}},
        {}, {}, 0, 0, [] { return new Grain; },
    };
    return spec;
}

const EffectSpec& MosaicSpec() {
    // The presets give blocks of 3 and 20 pixels: 2 + int(1.5) and 2 + 18.
    static const EffectSpec spec{
        kMosaicEffect, "Mosaic", "Fun", 0, 46, kPluginVideo,
        {{"Block size", " ", 2, VT_R8, 0, 100, 20, 1, int(0x80000000u)}},
        {{"Small tiles", {{0, 5}}}, {"Large tiles", {{0, 60}}}},
        {}, {}, 0, 0, [] { return new Mosaic; },
    };
    return spec;
}

const EffectSpec& DeinterlaceSpec() {
    // The two choices in the description stand in the order of the values Run tests: 0 blends, 1
    // doubles.
    static const EffectSpec spec{
        kDeinterlaceEffect, "Deinterlace", "Cleaning", 0, 47, kPluginVideo,
        {{"Method", " ", 7, VT_I4, 0, 1, 0, 1, 0, "Blend the fields;Double the upper field"}},
        {{"Blend", {{0, 0}}}, {"Double lines", {{0, 1}}}},
        {}, {}, 0, 0, [] { return new Deinterlace; },
    };
    return spec;
}

}  // namespace fw::plugins
