/*
 * Draws six software transitions between two pictures of one size, one pixel at a time. Render
 * looks the effect up by name, uses the category and effect index it gets back to pick a shader,
 * and calls that shader for the top-left pixel of each quality block. Shaders read their inputs
 * through View, which hides row order and padding, and write to a small pixel buffer that Render
 * copies into the destination. The tables also answer the count, name and lookup queries, so their
 * order has to match kShaders. Two generated pictures feed the album pictures, which go through
 * the same Render call.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "components/transfx/transfx.h"

namespace fw::transfx {

using transition_engine::PictureDescriptor;

namespace {

struct Category {
    const char* name;
    std::span<const EffectInfo> effects;
};

// An entry's place in its array is the effect index that callers pass and that kShaders uses. The
// last braces are the default parameters in block order: magic, direction, softness, colour.
constexpr EffectInfo kLight[] = {
    {"Flash", {"Through the colour", "Through the colour"}, {Parameters::kMagic, 0, 30, 0xFFFFFF}},
    {"Iris", {"Open from the middle", "Close to the middle"}, {Parameters::kMagic, 0, 30, 0}},
    {"Glow", {"Brighten", "Darken"}, {Parameters::kMagic, 0, 60, 0}},
};
constexpr EffectInfo kMotion[] = {
    {"Zoom", {"Zoom in", "Zoom out"}, {Parameters::kMagic, 0, 0, 0}},
    {"Spin", {"Clockwise", "Counter-clockwise"}, {Parameters::kMagic, 0, 0, 0}},
    {"Squeeze", {"To the left", "To the right"}, {Parameters::kMagic, 0, 0, 0}},
};
// The place here is the category index, the first index into kShaders.
constexpr Category kCategories[] = {{"QFX Light", kLight}, {"QFX Motion", kMotion}};

bool EqualIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    // The casts to unsigned char matter: tolower is undefined for a negative char, which a byte
    // above 127 can be.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A picture as rows of pixels, whatever their step.
struct View {
    uint8_t* base = nullptr;
    int width = 0, height = 0, row_bytes = 0, bpp = 3;
    // row_bytes may be negative for a picture stored bottom up; the signed arithmetic then walks
    // backwards from base.
    uint8_t* Row(int y) const { return base + static_cast<ptrdiff_t>(y) * row_bytes; }
    const uint8_t* At(int x, int y) const { return Row(y) + x * bpp; }
};

// base is the address of row 0, not of the lowest byte, so with a negative row_bytes
// first_row_offset has to lead to the row highest in memory.
View ViewOf(const PictureDescriptor& d) {
    return View{d.pixels + d.first_row_offset, d.width, d.height, d.row_bytes, d.bit_depth / 8};
}

// A copy of a picture that the destination overwrites while it is read.
View Snapshot(const View& v, std::vector<uint8_t>& store) {
    // The copy is packed without row padding, so its row_bytes is just width times bpp. The
    // returned view points into `store`, which has to outlive it and must not be resized
    // meanwhile.
    const int bytes = v.width * v.bpp;
    store.resize(static_cast<size_t>(bytes) * v.height);
    for (int y = 0; y < v.height; ++y) std::memcpy(store.data() + static_cast<size_t>(y) * bytes, v.Row(y), bytes);
    return View{store.data(), v.width, v.height, bytes, v.bpp};
}

bool Overlaps(const View& a, const View& b) {
    const uint8_t* a0 = a.base;
    const uint8_t* a1 = a.base + static_cast<ptrdiff_t>(a.height) * a.row_bytes;
    const uint8_t* b0 = b.base;
    const uint8_t* b1 = b.base + static_cast<ptrdiff_t>(b.height) * b.row_bytes;
    return std::max(a0, b0) < std::min(a1, b1) + std::abs(a.row_bytes);
}

int Clamp(int v) {
    return std::clamp(v, 0, 255);
}

// One output pixel: the effect's colour at (x, y), written to `out` (bpp bytes).
using Shader = void (*)(int x, int y, uint8_t* out, const View& from, const View& to, double p,
                        const Parameters& parameters, double pixel_aspect);

void Mix(uint8_t* out, const uint8_t* a, const uint8_t* b, int bpp, double t) {
    // Bytes widen to int before the subtraction, so a falling channel works, and 0.5 rounds to
    // nearest. From 200 to 100 at t = 0.25 gives 175.5, stored as 175. t has to stay within 0 to 1
    // for the result to fit a byte.
    for (int c = 0; c < bpp; ++c) out[c] = static_cast<uint8_t>(a[c] + (b[c] - a[c]) * t + 0.5);
}

void Copy(uint8_t* out, const uint8_t* a, int bpp) {
    std::memcpy(out, a, bpp);
}

void Flash(int x, int y, uint8_t* out, const View& from, const View& to, double p, const Parameters& parameters,
           double) {
    // The low byte of the colour goes first, which turns 0x00RRGGBB into the blue, green, red
    // order of the pixels. The fourth byte is used at 32 bits.
    const uint8_t colour[4] = {static_cast<uint8_t>(parameters.colour), static_cast<uint8_t>(parameters.colour >> 8),
                               static_cast<uint8_t>(parameters.colour >> 16), 255};
    // The colour holds longer in the middle the softer the flash.
    const double hold = parameters.softness / 200.0;
    // With softness 30, hold is 0.15: the outgoing picture fades to the colour until 0.425, the
    // colour stands until 0.575, then the incoming picture fades up. For softness up to 100 the
    // divisor 0.5 - hold / 2 stays at 0.25 or more.
    if (p < 0.5 - hold / 2)
        Mix(out, from.At(x, y), colour, from.bpp, p / (0.5 - hold / 2));
    else if (p > 0.5 + hold / 2)
        Mix(out, colour, to.At(x, y), to.bpp, (p - 0.5 - hold / 2) / (0.5 - hold / 2));
    else
        Copy(out, colour, from.bpp);
}

void Iris(int x, int y, uint8_t* out, const View& from, const View& to, double p, const Parameters& parameters,
          double pixel_aspect) {
    // Horizontal distances are scaled by the pixel aspect so that the opening looks round on
    // screen even where pixels are not square.
    const double dx = (x - from.width / 2.0) * pixel_aspect, dy = y - from.height / 2.0;
    const double half_w = from.width / 2.0 * pixel_aspect, half_h = from.height / 2.0;
    const double reach = std::sqrt(half_w * half_w + half_h * half_h);
    // reach is the distance from the middle to a corner. The 0.01 keeps the feather above zero at
    // softness 0, since it divides below.
    const double feather = reach * (0.01 + parameters.softness / 400.0);
    const double d = std::sqrt(dx * dx + dy * dy);
    double t;
    if (parameters.direction == 0) {
        // The radius runs past the corners by one feather width. At p = 1 even a corner has
        // (radius - d) / feather = 1 and shows the incoming picture fully; at p = 0 no pixel does.
        const double radius = p * (reach + feather);
        t = std::clamp((radius - d) / feather, 0.0, 1.0);  // inside the circle: incoming
    } else {
        const double radius = (1.0 - p) * (reach + feather);
        t = 1.0 - std::clamp((radius - d) / feather, 0.0, 1.0);  // inside: still the outgoing
    }
    Mix(out, from.At(x, y), to.At(x, y), from.bpp, t);
}

void Glow(int x, int y, uint8_t* out, const View& from, const View& to, double p, const Parameters& parameters,
          double) {
    // The lift follows half a sine wave, so it vanishes at both ends and the transition starts and
    // finishes on the plain pictures. At softness 60 it peaks at 96 levels halfway.
    const double lift = std::sin(p * 3.14159265358979) * parameters.softness * 1.6;
    const uint8_t* a = from.At(x, y);
    const uint8_t* b = to.At(x, y);
    for (int c = 0; c < from.bpp; ++c) {
        const double v = a[c] + (b[c] - a[c]) * p;
        // The lifted value can leave the byte range, so it is clamped before the narrowing cast,
        // which would otherwise wrap bright pixels to dark.
        out[c] = static_cast<uint8_t>(Clamp(static_cast<int>(parameters.direction ? v - lift : v + lift)));
    }
}

// Takes the nearest source pixel by truncation, without blending. Clamping keeps the read inside
// the picture when a scaled coordinate lands just past an edge.
const uint8_t* Sample(const View& v, double sx, double sy) {
    const int x = std::clamp(static_cast<int>(sx), 0, v.width - 1);
    const int y = std::clamp(static_cast<int>(sy), 0, v.height - 1);
    return v.At(x, y);
}

void Zoom(int x, int y, uint8_t* out, const View& from, const View& to, double p, const Parameters& parameters,
          double) {
    const double cx = from.width / 2.0, cy = from.height / 2.0;
    // Zoom in: the incoming picture grows from the middle; zoom out: the outgoing one shrinks into it.
    const bool in = parameters.direction == 0;
    const double s = in ? p : 1.0 - p;
    const View& small = in ? to : from;
    const View& behind = in ? from : to;
    // s divides below, so a picture shrunk to almost nothing is skipped and the one behind shows
    // alone.
    if (s <= 1e-3) {
        Copy(out, behind.At(x, y), from.bpp);
        return;
    }
    // Maps the output pixel back to the scaled picture. With width 100 and s = 0.5, x = 25 gives 0
    // and x = 75 gives 100, which is outside, so the small picture covers columns 25 to 74.
    const double sx = cx + (x - cx) / s, sy = cy + (y - cy) / s;
    if (sx >= 0 && sx < small.width && sy >= 0 && sy < small.height)
        Copy(out, Sample(small, sx, sy), from.bpp);
    else
        Copy(out, behind.At(x, y), from.bpp);
}

void Spin(int x, int y, uint8_t* out, const View& from, const View& to, double p, const Parameters& parameters,
          double pixel_aspect) {
    const double cx = from.width / 2.0, cy = from.height / 2.0;
    // The outgoing picture makes one full turn over the transition while s shrinks it from full
    // size to nothing, uncovering the incoming one.
    const double angle = (parameters.direction ? -1 : 1) * p * 2 * 3.14159265358979;
    const double s = 1.0 - p;
    if (s <= 1e-3) {
        Copy(out, to.At(x, y), from.bpp);
        return;
    }
    const double dx = (x - cx) * pixel_aspect, dy = y - cy;
    // One rotation for the whole frame.
    thread_local double cached_angle = -1e9, c = 1, n = 0;
    // The sine and cosine depend on the angle alone, so values left from an earlier frame can be
    // reused when it matches. The starting value lies far outside the range of one turn either
    // way, which forces the first calculation.
    if (angle != cached_angle) {
        cached_angle = angle;
        c = std::cos(angle);
        n = std::sin(angle);
    }
    // Inverse rotation and scale. dx was brought to the unit of dy before rotating, so the
    // horizontal result is divided by the aspect again to get back to pixel columns; without this
    // the picture would shear as it turns.
    const double sx = cx + ((dx * c + dy * n) / s) / pixel_aspect, sy = cy + (-dx * n + dy * c) / s;
    if (sx >= 0 && sx < from.width && sy >= 0 && sy < from.height)
        Copy(out, Sample(from, sx, sy), from.bpp);
    else
        Copy(out, to.At(x, y), from.bpp);
}

void Squeeze(int x, int y, uint8_t* out, const View& from, const View& to, double p, const Parameters& parameters,
             double) {
    const int w = from.width;
    const double split = (1.0 - p) * w;  // the outgoing picture's width
    // Direction 1 mirrors the column here and mirrors the sample position back below, so one
    // calculation serves both directions without flipping the pictures.
    const double xx = parameters.direction ? w - 1 - x : x;
    if (xx < split) {
        // With w = 100 and p = 0.25, split is 75: column 30 shows outgoing column 40, and column
        // 80 shows incoming column (80 - 75) * 100 / 25 = 20.
        const double sx = xx * w / std::max(split, 1e-3);
        Copy(out, Sample(from, parameters.direction ? w - 1 - sx : sx, y), from.bpp);
    } else {
        const double sx = (xx - split) * w / std::max(w - split, 1e-3);
        Copy(out, Sample(to, parameters.direction ? w - 1 - sx : sx, y), to.bpp);
    }
}

// Indexed by category, then effect, in the order of kLight and kMotion. An effect added to a table
// needs its shader at the same place here, because Render does no other check on the pair.
constexpr Shader kShaders[2][3] = {{&Flash, &Iris, &Glow}, {&Zoom, &Spin, &Squeeze}};

// The two pictures an album picture is drawn between: a cool sky over a green field with a sun,
// and a warm evening over a dark hill.
void SamplePicture(int which, const View& v) {
    for (int y = 0; y < v.height; ++y) {
        // Positions are fractions of the picture size, so the scene keeps its layout at any size.
        // fy grows downwards.
        const double fy = static_cast<double>(y) / std::max(1, v.height);
        for (int x = 0; x < v.width; ++x) {
            const double fx = static_cast<double>(x) / std::max(1, v.width);
            uint8_t* p = v.Row(y) + x * v.bpp;
            int b, g, r;
            const double hill = which ? 0.55 + 0.2 * std::abs(fx - 0.4) : 0.68 - 0.12 * std::sin(fx * 3.1);
            const double sun = std::hypot((fx - (which ? 0.72 : 0.28)) * 1.3, fy - 0.3);
            // The ground is tested before the sun, so a hill in front of the sun would cover it.
            if (fy > hill) {
                b = which ? 0x48 : 0x3c, g = which ? 0x32 : 0x7a, r = which ? 0x5c : 0x35;
            } else if (sun < 0.11) {
                b = 0xe8, g = 0xf2, r = 0xfa;
            } else {
                b = static_cast<int>(which ? 0x5a + 0x30 * fy : 0xd8 - 0x20 * fy);
                g = static_cast<int>(which ? 0x8a + 0x40 * fy : 0x92 + 0x40 * fy);
                r = static_cast<int>(which ? 0xe6 : 0x50 + 0x70 * fy);
            }
            // Pixels are stored blue, green, red, with an opaque fourth byte at 32 bits.
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
            if (v.bpp == 4) p[3] = 255;
        }
    }
}

}  // namespace

bool ReadParameters(std::span<const uint8_t> bytes, Parameters& out) {
    if (bytes.size() < sizeof(Parameters)) return false;
    Parameters p;
    // The fields are copied one by one because the bytes need not be aligned for a Parameters.
    // `out` is written after the checks have passed, so a failed read leaves the caller's values
    // alone.
    std::memcpy(&p.magic, bytes.data(), 4);
    std::memcpy(&p.direction, bytes.data() + 4, 4);
    std::memcpy(&p.softness, bytes.data() + 8, 4);
    std::memcpy(&p.colour, bytes.data() + 12, 4);
    if (p.magic != Parameters::kMagic) return false;
    // Stored values are brought into range here, which the shaders count on: direction becomes 0
    // or 1, and a softness of 250 becomes 100.
    p.direction = p.direction ? 1 : 0;
    p.softness = std::clamp(p.softness, 0, 100);
    out = p;
    return true;
}

int CategoryCount() {
    return static_cast<int>(std::size(kCategories));
}

const char* CategoryName(int category) {
    return category >= 0 && category < CategoryCount() ? kCategories[category].name : nullptr;
}

int EffectCount(int category) {
    return category >= 0 && category < CategoryCount() ? static_cast<int>(kCategories[category].effects.size()) : 0;
}

const EffectInfo* Effect(int category, int effect) {
    // EffectCount is 0 for a category out of range, so this test covers a bad category too and the
    // table is never indexed with one.
    if (effect < 0 || effect >= EffectCount(category)) return nullptr;
    return &kCategories[category].effects[effect];
}

// The first match in table order wins, so a name used in two categories would reach the earlier
// one alone. Without a match the two outputs keep their old values.
const EffectInfo* FindEffect(const std::string& name, int* category, int* effect) {
    for (int c = 0; c < CategoryCount(); ++c) {
        for (int e = 0; e < EffectCount(c); ++e) {
            if (EqualIgnoringCase(name, kCategories[c].effects[e].name)) {
                if (category) *category = c;
                if (effect) *effect = e;
                return &kCategories[c].effects[e];
            }
        }
    }
    return nullptr;
}

bool Render(const std::string& name, const Parameters& parameters, double progress, const PictureDescriptor& from,
            const PictureDescriptor& to, const PictureDescriptor& destination, int quality, double display_aspect) {
    int category = 0, effect = 0;
    if (!FindEffect(name, &category, &effect)) return false;
    // All checks come before the first write, so a refused call leaves the destination as it was.
    // Row length is compared by absolute value to admit pictures stored bottom up.
    for (const PictureDescriptor* d : {&from, &to, &destination}) {
        if (!d->pixels || d->width <= 0 || d->height <= 0 || (d->bit_depth != 24 && d->bit_depth != 32) ||
            d->width != destination.width || d->height != destination.height || d->bit_depth != destination.bit_depth ||
            std::abs(d->row_bytes) < d->width * d->bit_depth / 8)
            return false;
    }
    View out = ViewOf(destination);
    View a = ViewOf(from), b = ViewOf(to);
    // These buffers may back the views a and b, so they are declared here to live until the last
    // pixel is drawn.
    std::vector<uint8_t> store_a, store_b;
    if (Overlaps(out, a)) a = Snapshot(a, store_a);
    if (Overlaps(out, b)) b = Snapshot(b, store_b);
    // A field is every second row: its pixels stand twice as tall.
    const bool field = std::abs(destination.row_bytes) >= 2 * destination.width * destination.bit_depth / 8;
    const double rows = field ? 2.0 * destination.height : destination.height;
    // The width of a pixel over its height. Halving it for a field in the shader call undoes the
    // doubled rows: a 720 by 240 field at 4:3 has 480 rows here and 0.889, and the shader gets
    // 0.444 for its own tall rows.
    const double pixel_aspect = display_aspect * rows / destination.width;
    const double p = std::clamp(progress, 0.0, 1.0);
    // A quality of 0 or less becomes 1; a step of 0 would never end the loops below.
    const int step = std::clamp(quality, 1, 16);
    const Shader shader = kShaders[category][effect];
    uint8_t pixel[4];
    for (int y = 0; y < out.height; y += step) {
        for (int x = 0; x < out.width; x += step) {
            shader(x, y, pixel, a, b, p, parameters, field ? pixel_aspect / 2 : pixel_aspect);
            // Repeats the one shaded pixel over its block, cut at the right and bottom edges: with
            // width 10 and step 4 the last block covers columns 8 and 9.
            for (int yy = y; yy < std::min(out.height, y + step); ++yy)
                for (int xx = x; xx < std::min(out.width, x + step); ++xx)
                    std::memcpy(out.Row(yy) + xx * out.bpp, pixel, out.bpp);
        }
    }
    return true;
}

// An unusable picture is left untouched without a report. `which` 0 draws the first scene, any
// other value the second.
void DrawSamplePicture(int which, const PictureDescriptor& picture) {
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 || (picture.bit_depth != 24 && picture.bit_depth != 32))
        return;
    SamplePicture(which, ViewOf(picture));
}

bool DrawAlbumPicture(int category, int effect, const PictureDescriptor& picture) {
    const EffectInfo* info = Effect(category, effect);
    if (!info || !picture.pixels || picture.width <= 0 || picture.height <= 0 ||
        (picture.bit_depth != 24 && picture.bit_depth != 32))
        return false;
    const int bpp = picture.bit_depth / 8;
    // The two inputs are packed pictures in the depth of the target, since Render requires equal
    // size and depth; the target may have a row length of its own.
    std::vector<uint8_t> a(static_cast<size_t>(picture.width) * picture.height * bpp), b(a.size());
    const View va{a.data(), picture.width, picture.height, picture.width * bpp, bpp};
    const View vb{b.data(), picture.width, picture.height, picture.width * bpp, bpp};
    SamplePicture(0, va);
    SamplePicture(1, vb);
    PictureDescriptor from{picture.width, picture.height, picture.width * bpp, 0, a.data(), picture.bit_depth};
    PictureDescriptor to = from;
    to.pixels = b.data();
    // Show each effect where it looks most like itself.
    const double progress = category == 0 && effect == 0 ? 0.3 : 0.45;
    // Width over height as the display aspect makes the pixels square. At 0.3 a default Flash is
    // 0.3 / 0.425, about 71 percent, of the way to its colour, while 0.45 would show the bare
    // colour.
    return Render(info->name, info->defaults, progress, from, to, picture, 1,
                  static_cast<double>(picture.width) / picture.height);
}

}  // namespace fw::transfx
