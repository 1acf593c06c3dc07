// The rest of the pixel operations: split-alpha compositing, unshaping, quantising, ramps, frames,
// tiling and blended drawing.

#include <algorithm>
#include <array>
#include <cstring>

#include "common/bitmap/dib.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

// Lookup tables indexed a * 256 + b. divide gives a / b on a 0 to 255 scale, with a capped at b so
// that the quotient fits a byte and with 0 for b = 0: 64 over 128 gives 128. union_of gives the
// combined coverage of two alphas, a + b - ab / 255: 128 with 128 gives 192.
struct DivideTable {
    std::array<BYTE, 65536> divide;
    std::array<BYTE, 65536> union_of;
    DivideTable() {
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                divide[a * 256 + b] = static_cast<BYTE>(b == 0 ? 0 : (std::min(a, b) * 255 + b / 2) / b);
                union_of[a * 256 + b] = static_cast<BYTE>(a + b - (a * b + 128) / 255);
            }
    }
};

const DivideTable& Tables() {
    static const DivideTable tables;
    return tables;
}

}  // namespace

void Dib::CompositePlanes(Dib* target_alpha, const Dib* source, const Dib* source_alpha, const RECT* target_rect,
                    const POINT* source_offset, bool premultiplied) {
    if (!target_alpha || !source || !source_alpha || BitCount() != 24 || target_alpha->BitCount() != 8 ||
        source->BitCount() != 24 || source_alpha->BitCount() != 8 || target_alpha->Width() < Width() ||
        target_alpha->Height() < Height()) {
        TracePrintf("Dib::Composite invalid bitcount\n");
        return;
    }
    RECT target = target_rect ? *target_rect : GetRect();
    const POINT offset = source_offset ? *source_offset : POINT{0, 0};
    RECT from{offset.x, offset.y, offset.x + target.right - target.left, offset.y + target.bottom - target.top};
    RECT bounds = source->GetRect();
    // Colour and alpha are read at the same coordinates, so the readable area is what both source
    // planes cover.
    bounds.right = std::min(bounds.right, static_cast<LONG>(source_alpha->Width()));
    bounds.bottom = std::min(bounds.bottom, static_cast<LONG>(source_alpha->Height()));
    if (!ClipCopyRects(&target, &from, GetRect(), bounds)) return;
    const DivideTable& t = Tables();
    for (int y = 0; y < target.bottom - target.top; ++y) {
        const BYTE* s = source->PixelAddress(from.left, from.top + y);
        const BYTE* sa = source_alpha->PixelAddress(from.left, from.top + y);
        BYTE* d = PixelAddress(target.left, target.top + y);
        BYTE* da = target_alpha->PixelAddress(target.left, target.top + y);
        for (int x = 0; x < target.right - target.left; ++x, s += 3, d += 3, ++sa, ++da) {
            const int e = *sa;
            if (e == 0) continue;
            // An opaque source, or a target pixel still clear, takes the source colour and alpha
            // unblended.
            if (e == 255 || *da == 0) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
                *da = static_cast<BYTE>(e);
                continue;
            }
            *da = t.union_of[e * 256 + *da];
            // The weights e and 256 - e add up to 256, so the shift by 8 restores the scale: 200
            // over 100 at e = 128 gives 150. A premultiplied channel is capped at its alpha, which
            // keeps the sum within a byte; for e = 128 the most is 128 + 127 = 255.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<BYTE>(premultiplied ? std::min<int>(s[c], e) + (d[c] * (256 - e) >> 8)
                                                       : (s[c] * e + d[c] * (256 - e)) >> 8);
        }
    }
}

void Dib::Unshape(const Dib* alpha) {
    if (!alpha || BitCount() != 24 || alpha->BitCount() != 8 || alpha->Width() < Width() || alpha->Height() < Height()) {
        TracePrintf("Dib::Unshape invalid pixel size\n");
        return;
    }
    BYTE levels[256];
    // The alpha's pixels are looked up in this map to get their level; they are not used as levels
    // directly.
    alpha->GetGreyMap(levels);
    const DivideTable& t = Tables();
    for (int y = 0; y < Height(); ++y) {
        BYTE* p = RowAddress(y);
        const BYTE* a = alpha->RowAddress(y);
        for (int x = 0; x < Width(); ++x, p += 3) {
            const int level = levels[a[x]];
            // Dividing by 255 would change nothing, and at 0 there is no coverage to divide by.
            if (level == 0 || level == 255) continue;
            // A channel of 64 at level 128 becomes 128; one brighter than its level becomes 255.
            for (int c = 0; c < 3; ++c) p[c] = t.divide[p[c] * 256 + level];
        }
    }
}

void Dib::Posterize(double low, double high) {
    if (BitCount() != 8) return;
    // With 256 colours, 0.25 and 0.75 give bounds 64 and 192: values to 64 become 0, 65 to 128
    // become 128, 129 to 191 become 192 and the rest 255.
    const int f = static_cast<int>(ColorCount() * low + 0.5);
    const int e = static_cast<int>(ColorCount() * high + 0.5);
    for (int y = 0; y < Height(); ++y) {
        BYTE* p = RowAddress(y);
        for (int x = 0; x < Width(); ++x) {
            const int v = p[x];
            p[x] = v <= f ? 0 : v >= e ? 255 : v > f + (e - f) / 2 ? 192 : 128;
        }
    }
}

void Dib::FillRamp(const RECT* rect) {
    if (!IsValid()) return;
    RECT r = rect ? *rect : GetRect();
    r.left = std::max<LONG>(r.left, 0), r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, Width()), r.bottom = std::min<LONG>(r.bottom, Height());
    const int w = r.right - r.left;
    // A zero width would be a divisor below; a rectangle without height just skips the loop.
    if (w <= 0) return;
    const int size = PixelSize();
    for (int y = r.top; y < r.bottom; ++y) {
        BYTE* p = PixelAddress(r.left, y);
        // Four pixels get 0, 63, 127 and 191; 255 is not reached, because x stays below w. The
        // fill covers the whole pixel, an alpha byte included.
        for (int x = 0; x < w; ++x) std::memset(p + x * size, x * 255 / w, static_cast<std::size_t>(size));
    }
}

// Top and bottom bands take the full width and the side bands just the height of inner, so no
// pixel is copied twice while inner lies within outer.
void Dib::CopyOutside(const Dib* source, const RECT& outer, const RECT& inner) {
    const RECT bands[4] = {{outer.left, outer.top, outer.right, inner.top},
                           {outer.left, inner.top, inner.left, inner.bottom},
                           {inner.right, inner.top, outer.right, inner.bottom},
                           {outer.left, inner.bottom, outer.right, outer.bottom}};
    for (const RECT& band : bands) {
        if (band.right <= band.left || band.bottom <= band.top) continue;
        const POINT at{band.left, band.top};
        Copy(source, &band, &at);
    }
}

bool Dib::Tile(const Dib* source, const RECT* rect, const POINT* source_offset) {
    // The loops advance by the source's size, so with a zero width or height they would not
    // finish.
    if (!source || !source->IsValid() || source->Width() <= 0 || source->Height() <= 0) return false;
    const RECT r = rect ? *rect : GetRect();
    for (int y = r.top; y < r.bottom; y += source->Height())
        for (int x = r.left; x < r.right; x += source->Width()) {
            // The last column and row of tiles are cut at the rectangle's edge.
            const RECT tile{x, y, std::min<LONG>(r.right, x + source->Width()), std::min<LONG>(r.bottom, y + source->Height())};
            if (!Copy(source, &tile, source_offset)) return false;
        }
    return true;
}

bool Dib::DrawTiled(CDC* dc, const RECT* rect, const POINT* source_offset) const {
    if (!dc || !IsValid() || Width() <= 0 || Height() <= 0) return false;
    RECT r;
    if (rect) {
        r = *rect;
    } else {
        const int kind = dc->GetClipBox(&r);
        if (kind == NULLREGION || kind == ERROR) return false;
    }
    for (int y = r.top; y < r.bottom; y += Height())
        for (int x = r.left; x < r.right; x += Width()) {
            const RECT tile{x, y, std::min<LONG>(r.right, x + Width()), std::min<LONG>(r.bottom, y + Height())};
            if (!Draw(dc, &tile, source_offset)) return false;
        }
    return true;
}

bool Dib::DrawBlended(CDC* dc, const RECT* target_rect, const POINT* source_offset) const {
    if (!dc || !IsValid()) return false;
    if (BitCount() != 32) return Draw(dc, target_rect, source_offset);
    const RECT t = target_rect ? *target_rect : GetRect();
    const POINT o = source_offset ? *source_offset : POINT{0, 0};
    Dib blended;
    if (!blended.Create(t.right - t.left, t.bottom - t.top, 24)) return false;
    for (int y = 0; y < blended.Height(); ++y)
        for (int x = 0; x < blended.Width(); ++x) {
            BYTE* d = blended.PixelAddress(x, y);
            // Coordinates outside the picture are held at its edge, so a larger target repeats the
            // border pixels.
            const BYTE* s = PixelAddress(std::clamp(o.x + x, 0, Width() - 1), std::clamp(o.y + y, 0, Height() - 1));
            const int a = s[3];
            const COLORREF screen = dc->GetPixel(t.left + x, t.top + y);
            const int back[3] = {GetBValue(screen), GetGValue(screen), GetRValue(screen)};
            // The two end cases are taken apart because the shift by 8 would darken them: 255 *
            // 255 >> 8 is 254.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<BYTE>(a == 255 ? s[c] : a == 0 ? back[c] : (s[c] * a + back[c] * (255 - a)) >> 8);
        }
    return blended.Draw(dc, &t);
}

}  // namespace fw
