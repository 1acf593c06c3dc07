// Alpha, compositing, fills, whole-picture operations and drawing to a device context.

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "common/bitmap/dib.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

// Two 256 by 256 lookup tables indexed by a * 256 + b, so that the inner loop of Composite does no
// division. Both operands must lie in 0..255, as nothing checks the index.
struct BlendTables {
    std::array<BYTE, 65536> union_of;
    std::array<BYTE, 65536> multiply;
    BlendTables() {
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                // Coverage of two layers together, a + b - a * b / 255, with the product rounded.
                // For 128 and 128 this is 256 - 16512 / 255 = 256 - 64 = 192. An operand of 0
                // returns the other one, and an operand of 255 gives 255, so the result fits a
                // byte.
                union_of[a * 256 + b] = static_cast<BYTE>(a + b - (a * b + 128) / 255);
                // The product scaled back to 0..255 and cut off, not rounded: 200 at coverage 128
                // gives 25600 / 255 = 100. An operand of 255 returns the other one unchanged.
                multiply[a * 256 + b] = static_cast<BYTE>(a * b / 255);
            }
    }
};

// The tables are built on the first call and shared by all later ones; the language makes that
// first construction happen once even when threads race for it.
const BlendTables& Tables() {
    static const BlendTables tables;
    return tables;
}

// The overlap of two rectangles whose right and bottom edges are exclusive. Without an overlap the
// result is all zeros, so loops that run from left to right and from top to bottom do nothing.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return {};
    return r;
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// Fills with a colour at 24 and 32 bits and with the low byte of the value, taken as an index, at
// 8 bits. At any other depth a rectangle is refused, and without one each byte of the image is set
// to that low byte.
void Dib::Set(COLORREF value, const RECT* rect) {
    if (!IsValid()) return;
    const int bits = BitCount();
    if (bits != 8 && bits != 24 && bits != 32) {
        if (rect) {
            TracePrintf("Dib::Set invalid bitcount\n");
            return;
        }
        std::memset(_bits, static_cast<int>(value & 0xFF), ImageSize());
        return;
    }
    const RECT r = rect ? Intersect(*rect, GetRect()) : GetRect();
    if (IsEmpty(r)) return;
    // Pixels are stored blue, green, red, then alpha, the reverse of a COLORREF. The alpha comes
    // from the top byte of the value, so a plain 0xFFFFFF gives a 32-bit picture white pixels with
    // alpha 0.
    const BYTE colour[4] = {GetBValue(value), GetGValue(value), GetRValue(value), static_cast<BYTE>(value >> 24)};
    const int size = PixelSize();
    for (int y = r.top; y < r.bottom; ++y) {
        BYTE* p = PixelAddress(r.left, y);
        for (int x = r.left; x < r.right; ++x, p += size) {
            if (size == 1)
                *p = static_cast<BYTE>(value & 0xFF);
            else
                std::memcpy(p, colour, static_cast<std::size_t>(size));
        }
    }
}

// Paints the part of the outer rectangle that the inner one leaves free. A missing rectangle
// stands for the whole picture, so without an inner one nothing is painted. Painting goes through
// Set with a rectangle, which restricts it to 8, 24 and 32 bits.
void Dib::SetOutside(COLORREF value, const RECT* outer_rect, const RECT* inner_rect) {
    const RECT outer = Intersect(outer_rect ? *outer_rect : GetRect(), GetRect());
    const RECT inner = Intersect(inner_rect ? *inner_rect : GetRect(), GetRect());
    // Bands above, below, right and left of the inner rectangle. They overlap at the corners,
    // which does no harm because Set overwrites and does not blend. Each is cut to the outer
    // rectangle before painting, as the inner one may reach beyond it.
    const RECT bands[4] = {{outer.left, outer.top, outer.right, inner.top},
                           {outer.left, inner.bottom, outer.right, outer.bottom},
                           {inner.right, outer.top, outer.right, outer.bottom},
                           {outer.left, outer.top, inner.left, outer.bottom}};
    for (const RECT& band : bands) {
        const RECT r = Intersect(band, outer);
        if (!IsEmpty(r)) Set(value, &r);
    }
}

void Dib::ColorBars() {
    // COLORREF values hold red in the lowest byte: 0x00BFBF is yellow and 0xBFBF00 is cyan. The
    // bars run white, yellow, cyan, green, magenta, red, blue, black.
    static constexpr COLORREF kBars[8] = {0xFFFFFF, 0x00BFBF, 0xBFBF00, 0x00BF00, 0xBF00BF, 0x0000BF, 0xBF0000, 0};
    for (int i = 0; i < 8; ++i) {
        // Multiplying before dividing lets neighbouring bars share an edge and the last one end at
        // the full width. At 100 pixels the edges are 0, 12, 25, 37, 50, 62, 75, 87 and 100. Below
        // 8 pixels some bars have no width, and Set skips them.
        const RECT r{i * Width() / 8, 0, (i + 1) * Width() / 8, Height()};
        Set(kBars[i], &r);
    }
}

// Writes the coverage and leaves the colour bytes and the HasAlpha flag as they are. A rectangle
// wholly outside the picture still counts as success.
bool Dib::SetAlpha(BYTE value, const RECT* rect) {
    const int bits = BitCount();
    if (bits != 8 && bits != 32) {
        TracePrintf("Dib::SetAlpha: invalid bitcount\n");
        return false;
    }
    // The rectangle is clipped: a caller's rectangle may reach past the picture.
    const RECT r = rect ? Intersect(*rect, GetRect()) : GetRect();
    const int size = PixelSize();
    for (int y = r.top; y < r.bottom; ++y) {
        // The coverage is the last byte of a pixel: the fourth one at 32 bits, the pixel itself at
        // 8 bits. The other alpha methods find it with the same sum.
        BYTE* p = PixelAddress(r.left, y) + size - 1;
        for (int x = r.left; x < r.right; ++x, p += size) *p = value;
    }
    return true;
}

void Dib::InvertAlpha(const RECT* rect) {
    if (BitCount() != 8 && BitCount() != 32) return;
    const RECT r = rect ? Intersect(*rect, GetRect()) : GetRect();
    const int size = PixelSize();
    for (int y = r.top; y < r.bottom; ++y) {
        BYTE* p = PixelAddress(r.left, y) + size - 1;
        for (int x = r.left; x < r.right; ++x, p += size) *p = static_cast<BYTE>(255 - *p);
    }
}

// The smallest rectangle around the pixels whose coverage is not 0. An unsuitable depth and a
// picture without coverage both give an empty rectangle, so a caller cannot tell them apart by the
// result.
RECT Dib::GetAlphaRect(const RECT* rect) const {
    if (BitCount() != 8 && BitCount() != 32) {
        TracePrintf("Dib::GetAlphaRect: invalid bitcount\n");
        return {};
    }
    const RECT r = rect ? Intersect(*rect, GetRect()) : GetRect();
    // Starts inside out, so that the first covered pixel sets all four edges. If right is still
    // INT_MIN after the loops, no pixel was found.
    RECT found{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    const int size = PixelSize();
    for (int y = r.top; y < r.bottom; ++y) {
        const BYTE* p = PixelAddress(r.left, y) + size - 1;
        for (int x = r.left; x < r.right; ++x, p += size) {
            if (!*p) continue;
            found.left = std::min<LONG>(found.left, x);
            found.top = std::min<LONG>(found.top, y);
            // The right and bottom edges are exclusive, hence the 1: a single covered pixel at (5,
            // 7) gives {5, 7, 6, 8}.
            found.right = std::max<LONG>(found.right, x + 1);
            found.bottom = std::max<LONG>(found.bottom, y + 1);
        }
    }
    return found.right == INT_MIN ? RECT{} : found;
}

// Stops at the first pixel whose coverage is below 255. Depths without a coverage byte count as
// opaque, and so does a rectangle that clipping leaves empty.
bool Dib::IsOpaque(const RECT* rect) const {
    if (BitCount() != 8 && BitCount() != 32) {
        TracePrintf("Dib::IsOpaque: invalid bitcount\n");
        return true;
    }
    const RECT r = rect ? Intersect(*rect, GetRect()) : GetRect();
    const int size = PixelSize();
    for (int y = r.top; y < r.bottom; ++y) {
        const BYTE* p = PixelAddress(r.left, y) + size - 1;
        for (int x = r.left; x < r.right; ++x, p += size)
            if (*p != 255) return false;
    }
    return true;
}

bool Dib::ExtractAlpha(const Dib* source) {
    if (BitCount() != 8) {
        TracePrintf("Dib::ExtractAlpha: target bitcount != 8\n");
        return false;
    }
    if (!source || source->BitCount() != 32) {
        TracePrintf("Dib::ExtractAlpha: source bitcount != 32\n");
        return false;
    }
    // The grey ramp makes the 8-bit picture show its coverage, from black for 0 to white for 255.
    // The previous colour table is lost.
    SetPaletteRamp(256, 0, 0xFFFFFF);
    // Sizes may differ: the common top left part is copied, and pixels of this picture beyond it
    // keep their values.
    const int w = std::min(Width(), source->Width());
    const int h = std::min(Height(), source->Height());
    for (int y = 0; y < h; ++y) {
        const BYTE* src = source->RowAddress(y);
        BYTE* dst = RowAddress(y);
        for (int x = 0; x < w; ++x) dst[x] = src[4 * x + 3];
    }
    return true;
}

// Source and target may mix 8 and 32 bits, because each side steps by its own pixel size. The
// colour bytes of a 32-bit target and the colour table of an 8-bit one stay as they are.
bool Dib::CopyAlpha(const Dib* source, const RECT* target_rect, const POINT* source_offset) {
    if (!source || !source->IsValid() || (source->BitCount() != 8 && source->BitCount() != 32)) {
        TracePrintf("Dib::CopyAlpha: invalid source bitmap\n");
        return false;
    }
    if (!IsValid() || (BitCount() != 8 && BitCount() != 32)) {
        TracePrintf("Dib::CopyAlpha: invalid target bitmap\n");
        return false;
    }
    RECT target = target_rect ? *target_rect : GetRect();
    const POINT offset = source_offset ? *source_offset : POINT{0, 0};
    RECT from{offset.x, offset.y, offset.x + target.right - target.left, offset.y + target.bottom - target.top};
    // Clipping changes both rectangles together, so the pixel pairs still match afterwards.
    // Nothing left to copy is reported as success.
    if (!ClipCopyRects(&target, &from, GetRect(), source->GetRect())) return true;
    const int src_size = source->PixelSize();
    const int dst_size = PixelSize();
    for (int y = 0; y < target.bottom - target.top; ++y) {
        const BYTE* src = source->PixelAddress(from.left, from.top + y) + src_size - 1;
        BYTE* dst = PixelAddress(target.left, target.top + y) + dst_size - 1;
        for (int x = 0; x < target.right - target.left; ++x, src += src_size, dst += dst_size) *dst = *src;
    }
    return true;
}

// Scales the colour bytes by the coverage of another picture, which must be at least as wide and
// as high as this one; otherwise nothing changes. A 32-bit target keeps its own alpha byte.
void Dib::ApplyAlpha(const Dib* alpha) {
    if (!alpha || (BitCount() != 24 && BitCount() != 32) || (alpha->BitCount() != 8 && alpha->BitCount() != 32) ||
        alpha->Width() < Width() || alpha->Height() < Height())
        return;
    const int size = PixelSize();
    const int alpha_size = alpha->PixelSize();
    for (int y = 0; y < Height(); ++y) {
        BYTE* p = RowAddress(y);
        const BYTE* a = alpha->RowAddress(y) + alpha_size - 1;
        for (int x = 0; x < Width(); ++x, p += size, a += alpha_size) {
            // Full coverage has to be skipped because the shift below divides by 256: 255 * 255 >>
            // 8 would give 254 and darken opaque pixels. At 128, a value of 200 becomes 25600 >> 8
            // = 100.
            if (*a == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>(p[c] * *a >> 8);
        }
    }
}

// Scales each pixel's colour by its own alpha, in place. Nothing records that this was done, and a
// second call scales again: at alpha 128, 200 becomes 100 and then 50. Afterwards no colour byte
// exceeds its alpha, which is what IsPremultiplied tests.
void Dib::PremultiplyAlpha() {
    if (BitCount() != 32) return;
    for (int y = 0; y < Height(); ++y) {
        BYTE* p = RowAddress(y);
        for (int x = 0; x < Width(); ++x, p += 4) {
            if (p[3] == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>(p[c] * p[3] >> 8);
        }
    }
}

// A colour byte above its alpha proves that the picture is not premultiplied. The reverse is no
// proof: a fully opaque picture passes, and so does a dark one with straight alpha.
bool Dib::IsPremultiplied() const {
    if (BitCount() != 32) return false;
    for (int y = 0; y < Height(); ++y) {
        const BYTE* p = RowAddress(y);
        for (int x = 0; x < Width(); ++x, p += 4)
            if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) return false;
    }
    return true;
}

bool Dib::IsFullyTransparent() const {
    if (BitCount() != 32) return false;
    for (int y = 0; y < Height(); ++y) {
        const BYTE* p = RowAddress(y);
        for (int x = 0; x < Width(); ++x, p += 4)
            if (p[3]) return false;
    }
    return true;
}

// Writes coverage alone; the colour bytes of a 32-bit target stay. The match is exact, so a pixel
// one level away from the key gets 255, while a pixel of the key colour in the middle of the
// picture gets 0.
bool Dib::KeyFromCorner(const Dib* source) {
    if (BitCount() != 8 && BitCount() != 32) {
        TracePrintf("Dib::KeyFromCorner invalid bitcount\n");
        return false;
    }
    if (!source || !source->IsValid() || !IsValid()) return false;
    if (BitCount() == 8) SetPaletteRamp(256, 0, 0xFFFFFF);
    const int src_size = source->PixelSize();
    // Colour images are keyed on their colour alone; indexed and 16-bit ones on the whole pixel.
    const int compared = src_size >= 3 ? 3 : src_size;
    BYTE key[4] = {};
    std::memcpy(key, source->PixelAddress(0, 0), static_cast<std::size_t>(std::max(compared, 1)));
    const int w = std::min(Width(), source->Width());
    const int h = std::min(Height(), source->Height());
    const int size = PixelSize();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool keyed = std::memcmp(source->PixelAddress(x, y), key, static_cast<std::size_t>(compared)) == 0;
            PixelAddress(x, y)[size - 1] = keyed ? 0 : 255;
        }
    return true;
}

// Takes its key from the first source pixel, row by row from the top, whose last byte is 255; in a
// 32-bit source that is the first opaque pixel. Matching pixels become 0 in all their bytes, and
// the others get 255 in their last byte and keep the rest.
bool Dib::SelfKey(const Dib* source) {
    if (BitCount() != 8 && BitCount() != 32) {
        TracePrintf("Dib::SelfKey invalid bitcount\n");
        return false;
    }
    if (!source || !source->IsValid()) return false;
    if (BitCount() == 8) SetPaletteRamp(256, 0, 0xFFFFFF);
    const int src_size = source->PixelSize();
    // At 32 bits the alpha is left out of the comparison, so pixels of the key colour match
    // whatever their coverage.
    const int compared = source->BitCount() == 32 ? 3 : src_size;
    BYTE key[4] = {};
    bool found = false;
    for (int y = 0; y < source->Height() && !found; ++y)
        for (int x = 0; x < source->Width(); ++x) {
            const BYTE* p = source->PixelAddress(x, y);
            if (p[src_size - 1] == 255) {
                std::memcpy(key, p, static_cast<std::size_t>(compared));
                found = true;
                break;
            }
        }
    // Without a key no pixel is touched, but an 8-bit target has already received the grey ramp.
    if (!found) return false;
    const int w = std::min(Width(), source->Width());
    const int h = std::min(Height(), source->Height());
    const int size = PixelSize();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE* s = source->PixelAddress(x, y);
            BYTE* d = PixelAddress(x, y);
            if (std::memcmp(s, key, static_cast<std::size_t>(compared)) == 0)
                std::memset(d, 0, static_cast<std::size_t>(size));
            else
                d[size - 1] = 255;
        }
    return true;
}

void Dib::Composite(const Dib* source, const Dib* alpha, const RECT* target_rect, const POINT* source_offset,
                    bool premultiplied) {
    const int dst_bits = BitCount();
    if (!source || !alpha || !IsValid() || !source->IsValid() || !alpha->IsValid() ||
        (dst_bits != 24 && dst_bits != 32) || (source->BitCount() != 24 && source->BitCount() != 32) ||
        (alpha->BitCount() != 8 && alpha->BitCount() != 32)) {
        TracePrintf("Dib::Composite invalid bitcount\n");
        return;
    }
    RECT target = target_rect ? *target_rect : GetRect();
    const POINT offset = source_offset ? *source_offset : POINT{0, 0};
    RECT from{offset.x, offset.y, offset.x + target.right - target.left, offset.y + target.bottom - target.top};
    // The alpha plane is read at the source's coordinates, so it bounds the source too.
    RECT source_bounds = source->GetRect();
    // With a source of 100 columns and an alpha picture of 80, the last 20 source columns are not
    // drawn.
    source_bounds = Intersect(source_bounds, alpha->GetRect());
    if (!ClipCopyRects(&target, &from, GetRect(), source_bounds)) return;
    const BlendTables& t = Tables();
    const int src_size = source->PixelSize();
    const int dst_size = PixelSize();
    const int alpha_size = alpha->PixelSize();
    for (int y = 0; y < target.bottom - target.top; ++y) {
        const BYTE* s = source->PixelAddress(from.left, from.top + y);
        const BYTE* a = alpha->PixelAddress(from.left, from.top + y) + alpha_size - 1;
        BYTE* d = PixelAddress(target.left, target.top + y);
        for (int x = 0; x < target.right - target.left; ++x, s += src_size, a += alpha_size, d += dst_size) {
            const int e = *a;
            if (e == 0) continue;
            // Coverage of 254 is treated as full, which spares the arithmetic. The target still
            // stores the value itself, so 254 stays 254.
            if (e >= 254) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
                if (dst_size == 4) d[3] = static_cast<BYTE>(e);
                continue;
            }
            // A target pixel with alpha 0 shows nothing, so its leftover colour must not mix into
            // the result. The source colour and coverage replace it.
            if (dst_size == 4 && d[3] == 0) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
                d[3] = static_cast<BYTE>(e);
                continue;
            }
            if (dst_size == 4) d[3] = t.union_of[d[3] * 256 + e];
            for (int c = 0; c < 3; ++c) {
                if (premultiplied)
                    d[c] = static_cast<BYTE>(std::min<int>(s[c], e) + (d[c] * (256 - e) >> 8));
                else
                    d[c] = static_cast<BYTE>(t.multiply[s[c] * 256 + e] + t.multiply[d[c] * 256 + (255 - e)]);
            }
        }
    }
}

// Blends at one opacity for the whole rectangle. The rectangle is not clipped: unless it lies
// inside both pictures nothing is drawn, and without one the source must be at least as large as
// this picture.
void Dib::Composite(const Dib* source, double opacity, const RECT* rect) {
    if (!source || !IsValid() || !source->IsValid()) return;
    const RECT r = rect ? *rect : GetRect();
    if (IsEmpty(r) || r.left < 0 || r.top < 0 || r.right > Width() || r.bottom > Height() || r.right > source->Width() ||
        r.bottom > source->Height())
        return;
    if (opacity < 1.0 / 256) return;
    // From here up the source is handed to Copy, which leaves f between 1 and 254 for the blending
    // below.
    if (opacity >= 255.0 / 256) {
        POINT at{r.left, r.top};
        Copy(source, &r, &at);
        return;
    }
    const int f = static_cast<int>(opacity * 256);
    if (BitCount() == 24 && source->BitCount() == 24) {
        // Between two 24-bit pictures the source's top left pixel names the transparent colour. It
        // is read at (0, 0) of the picture, not at the corner of the rectangle.
        const BYTE* key = source->PixelAddress(0, 0);
        for (int y = r.top; y < r.bottom; ++y) {
            const BYTE* s = source->PixelAddress(r.left, y);
            BYTE* d = PixelAddress(r.left, y);
            for (int x = r.left; x < r.right; ++x, s += 3, d += 3) {
                if (std::memcmp(s, key, 3) == 0) continue;
                for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>(d[c] + ((s[c] - d[c]) * f >> 8));
            }
        }
        return;
    }
    if (BitCount() == 24 && source->BitCount() == 32) {
        for (int y = r.top; y < r.bottom; ++y) {
            const BYTE* s = source->PixelAddress(r.left, y);
            BYTE* d = PixelAddress(r.left, y);
            for (int x = r.left; x < r.right; ++x, s += 4, d += 3) {
                if (!s[3]) continue;
                // Opacity and pixel alpha combine into one weight: f = 128 with alpha 128 gives
                // 16384 / 255 = 64.
                const int h = f * s[3] / 255;
                for (int c = 0; c < 3; ++c) {
                    // The additive flag is that of the target, not of the source. Adding can pass
                    // 255, for example 200 + 120 = 320, and the clamp below holds it at 255; the
                    // mixing form stays in range by itself.
                    const int v = IsAdditive() ? d[c] + (s[c] * h >> 8) : d[c] + ((s[c] - d[c]) * h >> 8);
                    d[c] = static_cast<BYTE>(std::clamp(v, 0, 255));
                }
            }
        }
        return;
    }
    TracePrintf("Dib::Composite unimplemented format\n");
}

// Mixes two pictures of equal depth with one weight for all pixels, without a key colour or pixel
// alpha. Unlike Composite with an opacity, it clips the rectangle to both pictures.
void Dib::Dissolve(const Dib* source, double opacity, const RECT* rect) {
    if (!source || !IsValid() || !source->IsValid()) {
        TracePrintf("Dib::Dissolve no bitmap\n");
        return;
    }
    const RECT r = Intersect(rect ? *rect : GetRect(), Intersect(GetRect(), source->GetRect()));
    if (IsEmpty(r) || opacity < 1.0 / 256) return;
    // Nearly full opacity goes to Copy before the depths are compared, so the demand for equal
    // depths applies to real mixing alone.
    if (opacity >= 255.0 / 256) {
        POINT at{r.left, r.top};
        Copy(source, &r, &at);
        return;
    }
    if (BitCount() != source->BitCount() || (BitCount() != 8 && BitCount() != 24 && BitCount() != 32)) {
        TracePrintf("Dib::Dissolve unimplemented format\n");
        return;
    }
    const int f = static_cast<int>(opacity * 255);
    const std::size_t bytes = static_cast<std::size_t>(r.right - r.left) * PixelSize();
    for (int y = r.top; y < r.bottom; ++y) {
        const BYTE* s = source->PixelAddress(r.left, y);
        BYTE* d = PixelAddress(r.left, y);
        // Runs over bytes, not pixels, so the alpha of 32-bit pictures is mixed as well. At 8 bits
        // the stored values are mixed, not the colours they stand for. With opacity 0.5, f is 127,
        // and 100 towards 200 gives 100 + (12700 >> 8) = 149.
        for (std::size_t i = 0; i < bytes; ++i) d[i] = static_cast<BYTE>(d[i] + ((s[i] - d[i]) * f >> 8));
    }
}

void Dib::Fade(double factor) {
    if (!IsValid()) return;
    const int f = static_cast<int>(std::clamp(factor, 0.0, 1.0) * 255);
    // Scales every stored byte, alpha and row padding included. Since f is at most 255 and the
    // shift divides by 256, a factor of 1 turns 200 into 199.
    for (std::size_t i = 0; i < ImageSize(); ++i) _bits[i] = static_cast<BYTE>(_bits[i] * f >> 8);
}

void Dib::Deinterlace(int field) {
    if (!IsValid()) return;
    const int h = Height();
    const std::size_t stride = Stride();
    // Field 0 keeps the even lines and rebuilds the odd ones; any other value does the reverse.
    // The lines read belong to the kept field, so rebuilt lines do not feed into later ones.
    for (int r = field == 0 ? 1 : 0; r < h; r += 2) {
        const BYTE* above = RowAddress(r == 0 ? 0 : r - 1);
        const BYTE* below = RowAddress(r + 1 < h ? r + 1 : h - 1);
        BYTE* row = RowAddress(r);
        // The added 1 rounds halves up: 10 and 13 give 12.
        for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<BYTE>((above[i] + below[i] + 1) >> 1);
    }
}

bool Dib::InterleaveFields(const Dib* first, const Dib* second) {
    if (!first || !second || !first->IsValid() || !second->IsValid() || !IsValid()) return false;
    // The shortest of the three strides keeps each copy inside its row in all the pictures.
    const std::size_t bytes = std::min({Stride(), first->Stride(), second->Stride()});
    for (int i = 0; i < Height() / 2 && i < first->Height() && i < second->Height(); ++i) {
        std::memcpy(RowAddress(2 * i), first->RowAddress(i), bytes);
        std::memcpy(RowAddress(2 * i + 1), second->RowAddress(i), bytes);
    }
    return true;
}

bool Dib::SplitFields(RefPtr<Dib>* first, RefPtr<Dib>* second) const {
    if (BitCount() != 24 || Compression() != BI_RGB) return false;
    RefPtr<Dib> even(new Dib);
    RefPtr<Dib> odd(new Dib);
    const int half = Height() / 2;
    // Both halves have the width and depth of this picture and therefore its stride, so whole rows
    // can be copied. The caller's pointers are not set until both exist. With an odd height the
    // last line goes into neither.
    if (!even->Create(Width(), half, 24) || !odd->Create(Width(), half, 24)) return false;
    for (int i = 0; i < half; ++i) {
        std::memcpy(even->RowAddress(i), RowAddress(2 * i), Stride());
        std::memcpy(odd->RowAddress(i), RowAddress(2 * i + 1), Stride());
    }
    *first = even;
    *second = odd;
    return true;
}

void Dib::Flip(bool horizontal, bool vertical) {
    if ((BitCount() != 24 && BitCount() != 32) || (!horizontal && !vertical)) return;
    Dib old;
    // The storage moves to a temporary Dib, which is read while this one is built anew. When
    // Create fails, the pixels are not moved back.
    old.TakeFrom(this);
    if (!Create(old.Width(), old.Height(), old.BitCount())) return;
    const int size = PixelSize();
    for (int y = 0; y < Height(); ++y) {
        const BYTE* src = old.RowAddress(vertical ? Height() - 1 - y : y);
        BYTE* dst = RowAddress(y);
        for (int x = 0; x < Width(); ++x)
            std::memcpy(dst + x * size, src + (horizontal ? Width() - 1 - x : x) * size, static_cast<std::size_t>(size));
    }
}

void Dib::Rotate90(bool clockwise, bool mirror) {
    if (BitCount() != 24 && BitCount() != 32) return;
    Dib old;
    old.TakeFrom(this);
    const int w = old.Width();
    const int h = old.Height();
    // Width and height change places: a picture of 4 by 3 becomes 3 by 4.
    if (!Create(h, w, old.BitCount())) return;
    const int size = PixelSize();
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x) {
            // Turning clockwise brings the old bottom left pixel to the top left; the other
            // direction brings the old top right one there. For 4 by 3, target (0, 0) reads (0, 2)
            // or (3, 0).
            const BYTE* src = clockwise ? old.PixelAddress(y, h - 1 - x) : old.PixelAddress(w - 1 - y, x);
            // Mirroring acts on the turned picture, left to right, by changing the column written
            // to.
            std::memcpy(PixelAddress(mirror ? h - 1 - x : x, y), src, static_cast<std::size_t>(size));
        }
}

// Reverses each row in its own storage, so unlike Flip it also handles 8 and 16 bits. Below 8 bits
// several pixels share a byte, which a copy by whole bytes cannot reverse.
void Dib::Mirror() {
    if (BitCount() < 8) return;
    const int size = PixelSize();
    std::vector<BYTE> row(static_cast<std::size_t>(Width()) * size);
    for (int y = 0; y < Height(); ++y) {
        BYTE* p = RowAddress(y);
        // The row is copied out first; writing straight into it would overwrite pixels of the
        // right half before they are read.
        std::memcpy(row.data(), p, row.size());
        for (int x = 0; x < Width(); ++x)
            std::memcpy(p + x * size, row.data() + (Width() - 1 - x) * size, static_cast<std::size_t>(size));
    }
}

// Looks at every stored byte, so a black 32-bit picture with alpha 255 is not blank. An empty Dib
// is.
bool Dib::IsBlank() const {
    if (!IsValid()) return true;
    return std::all_of(_bits, _bits + ImageSize(), [](BYTE b) { return b == 0; });
}

int Dib::StretchDraw(CDC* dc, const RECT* target_rect, const RECT* source_rect) const {
    if (!dc || !IsValid()) return 0;
    const RECT t = target_rect ? *target_rect : GetRect();
    const RECT s = source_rect ? *source_rect : GetRect();
    const int sy = IsTopDown() ? s.top : Height() - s.bottom;
    return dc->StretchDIBits(t.left, t.top, t.right - t.left, t.bottom - t.top, s.left, sy, s.right - s.left,
                             s.bottom - s.top, _bits, _info, static_cast<UINT>(_color_usage), SRCCOPY);
}

bool Dib::Draw(CDC* dc, const RECT* target_rect, const POINT* source_offset) const {
    if (!dc || !_info) return false;
    const RECT t = target_rect ? *target_rect : GetRect();
    const POINT o = source_offset ? *source_offset : POINT{0, 0};
    // The source rectangle takes the size of the target, so the picture is drawn unscaled, shifted
    // by the offset.
    const RECT s{o.x, o.y, o.x + t.right - t.left, o.y + t.bottom - t.top};
    return StretchDraw(dc, &t, &s) != 0;
}

}  // namespace fw
