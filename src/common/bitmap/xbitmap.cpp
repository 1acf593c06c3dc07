/*
 * Wraps a GDI bitmap together with a lazily filled byte copy of its pixels, and adds text, frame
 * and fill drawing to a device context. The creating methods empty the object, make the bitmap and
 * read its description back, and sizes and addresses come from that description. Pixel work goes
 * through the byte copy and is written back with SetBitmapBits, while GDI drawing changes the
 * bitmap alone, so the two can differ. A validity flag decides whether the bitmap may be read or
 * drawn, and a second flag admits it to alpha blending.
 */
#include "common/bitmap/xbitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "platform/object/trace.h"

namespace fw {

// Stays empty and invalid when the Dib is invalid or a step fails. The temporary `rows` may die
// here because CreateBitmap copies the bits it is given.
XBitmap::XBitmap(const Dib& dib) {
    if (!dib.IsValid()) return;
    Dib rows;
    // The bitmap's rows run from the top; a Dib's may not.
    if (rows.Create(dib.Width(), -dib.Height(), dib.BitCount())) {
        // A negative height marks the rows as running from the top, the order in which
        // CreateBitmap takes them.
        rows.Info()->bmiHeader.biHeight = -dib.Height();
        rows.CopyPalette(&dib);
        rows.Copy(&dib);
        if (CreateBitmap(dib.Width(), dib.Height(), 1, static_cast<UINT>(dib.BitCount()), rows.Bits())) {
            Describe();
            _valid = true;
        }
    }
}

// The const_cast is needed because reading the source may fill its pixel cache. An invalid source
// gives an empty bitmap.
XBitmap::XBitmap(const XBitmap& other) : CBitmap() {
    if (other.IsValid()) CreateFrom(const_cast<XBitmap&>(other));
}

// Has to run after each successful creation: width, height, depth, row length and ImageSize() all
// come from `_info`, which is zero until then.
void XBitmap::Describe() {
    _info = {};
    GetBitmap(&_info);
}

// Puts every field back to its starting state, so the creating methods can call it first and a
// failed creation leaves no old size or pixels behind.
void XBitmap::Release() {
    DeleteObject();
    _premultiplied = false;
    _pixels.clear();
    // clear() alone would keep the vector's memory allocated.
    _pixels.shrink_to_fit();
    _info = {};
    _valid = false;
}

// Leaves `_valid` false even on success, since nothing has been put into the bitmap yet. Until
// Copy sets the flag, Draw refuses the bitmap and GetBits answers zeros.
bool XBitmap::Create(int width, int height, int bit_count) {
    Release();
    const bool made = CreateBitmap(width, height, 1, static_cast<UINT>(bit_count), nullptr);
    if (made) Describe();
    return made;
}

// Unlike Create, this marks the bitmap valid at once, so it can be drawn and read straight after
// creation.
bool XBitmap::CreateCompatible(CDC* dc, int width, int height) {
    Release();
    _valid = CreateCompatibleBitmap(dc, width, height);
    if (_valid) Describe();
    return _valid;
}

// Reads the bitmap only while the cache is empty; later calls return the same bytes, whatever GDI
// has drawn since. The pointer holds until Release or CopyFromDib clears the cache. Null means the
// bitmap has no size.
BYTE* XBitmap::GetBits() {
    if (_pixels.empty() && ImageSize()) {
        _pixels.assign(ImageSize(), 0);
        // A bitmap that isn't valid keeps the zeros from assign, so a partial Copy into a fresh
        // one leaves the rest of the picture zero.
        if (_valid) GetBitmapBits(static_cast<DWORD>(_pixels.size()), _pixels.data());
    }
    return _pixels.empty() ? nullptr : _pixels.data();
}

int XBitmap::PixelSize() const {
    switch (BitsPerPixel()) {
        case 1:
        case 4:
        case 8: return 1;
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        // An empty bitmap reports 0 bits and ends up here too.
        default: TracePrintf("XBitmap::PixelSize: unexpected bit count\n"); return 1;
    }
}

// The row offset uses BytesPerRow() rather than width times pixel size, because rows may be
// padded. With 32-bit pixels and rows of 40 bytes, pixel (3, 2) lies at 3 * 4 + 2 * 40 = 92.
BYTE* XBitmap::PixelAddress(int x, int y) {
    BYTE* bits = GetBits();
    if (!bits || x < 0 || x >= Width() || y < 0 || y >= Height()) {
        TracePrintf("XBitmap::PixelAddress invalid pixel\n");
        return nullptr;
    }
    return bits + static_cast<std::size_t>(x) * PixelSize() + static_cast<std::size_t>(y) * BytesPerRow();
}

// The byte order of the result depends on the depth. Bytes 10, 20, 30 (hex) give 0x102030 at 24
// bits, while 10, 20, 30, 40 give 0x40302010 at 32 bits. An invalid position gives 0, which is
// also a possible pixel value.
DWORD XBitmap::GetPixel(int x, int y) {
    const BYTE* p = PixelAddress(x, y);
    if (!p) return 0;
    switch (PixelSize()) {
        case 1: return p[0];
        case 2: return static_cast<DWORD>(p[0] | (p[1] << 8));
        case 3: return (static_cast<DWORD>(p[0]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[2];
        default: return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
                        (static_cast<DWORD>(p[3]) << 24);
    }
}

// The layer's 16-bit bitmaps store plain RGB words, which read as 5-5-5.
bool XBitmap::Is555(bool* is_555) const {
    *is_555 = true;
    return BitsPerPixel() == 16;
}

// Only the size of `target` counts: the bitmap is made anew at that size and filled from its own
// corner. The position in the Dib comes from `source`, counted from the top.
int XBitmap::CopyFromDib(const Dib& dib, const RECT* target, const POINT* source) {
    const RECT r = target ? *target : dib.GetRect();
    const POINT from = source ? *source : POINT{0, 0};
    if (!CreateCompatible(nullptr, r.right - r.left, r.bottom - r.top)) return 0;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(this);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    // For rows stored from the bottom, the start is counted from the lower edge. In a Dib 100 rows
    // high, 20 rows from row 10 give 100 - (10 + 20) = 70.
    const int sy = dib.IsTopDown() ? from.y : dib.Height() - (from.y + h);
    const int rows = dc.StretchDIBits(0, 0, w, h, from.x, sy, w, h, dib.Bits(), dib.Info(), DIB_RGB_COLORS, SRCCOPY);
    dc.SelectObject(old);
    // The drawing went past the cache, so it is dropped and GetBits will read the new picture.
    _pixels.clear();
    return rows;
}

// Copies without scaling. Without a target the whole bitmap goes to the context's origin; `source`
// gives the first bitmap pixel to take.
bool XBitmap::Draw(CDC* dc, const RECT* target, const POINT* source) {
    if (!dc || !_valid) return false;
    const RECT r = target ? *target : GetRect();
    const POINT from = source ? *source : POINT{0, 0};
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(this);
    const BOOL done = dc->BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &memory, from.x, from.y, SRCCOPY);
    // The bitmap has to leave the memory context before that is destroyed, and GDI lets a bitmap
    // be selected into only one context at a time.
    memory.SelectObject(old);
    return done;
}

// The two rectangles may differ in size, and StretchBlt scales between them; either one defaults
// to the bitmap's own rectangle.
bool XBitmap::StretchDraw(CDC* dc, const RECT* target, const RECT* source) {
    if (!dc || !_valid) return false;
    const RECT t = target ? *target : GetRect();
    const RECT s = source ? *source : GetRect();
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(this);
    const BOOL done = dc->StretchBlt(t.left, t.top, t.right - t.left, t.bottom - t.top, &memory, s.left, s.top,
                                     s.right - s.left, s.bottom - s.top, SRCCOPY);
    memory.SelectObject(old);
    return done;
}

// Tiles start at the area's corner and repeat the bitmap from the origin point onwards.
bool XBitmap::Tile(CDC* dc, const RECT* area, const POINT* origin) {
    // A zero width or height would divide by zero below and keep the loops from advancing.
    if (!dc || !_valid || Width() <= 0 || Height() <= 0) return false;
    RECT r;
    if (area) {
        r = *area;
    } else {
        const int kind = dc->GetClipBox(&r);
        if (kind == NULLREGION || kind == ERROR) return false;
    }
    // Adding the size and taking the remainder again brings negative origins into range: with
    // width 10, an x of -3 gives (-3 + 10) % 10 = 7.
    const POINT from = origin ? POINT{((origin->x % Width()) + Width()) % Width(), ((origin->y % Height()) + Height()) % Height()}
                              : POINT{0, 0};
    // Only the first row and column may start inside the bitmap. With width 10 and sx 7, the first
    // tile is 3 pixels wide, x advances by 3, and from then on sx is 0 and tiles are full width.
    // The step has to use sx and sy before they are zeroed.
    for (int y = r.top, sy = from.y; y < r.bottom; y += Height() - sy, sy = 0)
        for (int x = r.left, sx = from.x; x < r.right; x += Width() - sx, sx = 0) {
            // The last tiles are cut at the area's right and bottom edges.
            const RECT tile{x, y, std::min<LONG>(r.right, x + Width() - sx), std::min<LONG>(r.bottom, y + Height() - sy)};
            const POINT at{sx, sy};
            if (!Draw(dc, &tile, &at)) return false;
        }
    return true;
}

// Needs `_premultiplied`, which only Premultiply and IsPremultiplied set, so one of them has to
// succeed after the bitmap is filled. Source and target sizes are equal, so nothing is scaled.
bool XBitmap::AlphaDraw(CDC* dc, const RECT* target, const POINT* source) {
    if (!dc || !_valid || !_premultiplied) return false;
    const RECT r = target ? *target : GetRect();
    const POINT from = source ? *source : POINT{0, 0};
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(this);
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const BOOL done = dc->AlphaBlend(r.left, r.top, w, h, &memory, from.x, from.y, w, h, blend);
    memory.SelectObject(old);
    return done;
}

// Works in the byte copy and then writes all of it back to the bitmap. Each call multiplies again,
// so pixels that are already premultiplied would get darker.
DWORD XBitmap::Premultiply() {
    if (BitsPerPixel() != 32) return 0;
    BYTE* bits = GetBits();
    if (!bits) return 0;
    for (int y = 0; y < Height(); ++y) {
        BYTE* p = bits + static_cast<std::size_t>(y) * BytesPerRow();
        for (int x = 0; x < Width(); ++x, p += 4) {
            const int a = p[3];
            // Opaque pixels are skipped because the shift divides by 256, not 255: 255 * 255 >> 8
            // would give 254. For other alphas, 200 at alpha 128 becomes 100, and no colour ends
            // above its alpha.
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>(p[c] * a >> 8);
        }
    }
    _premultiplied = true;
    return SetBitmapBits(static_cast<DWORD>(ImageSize()), bits);
}

// A true answer also sets the flag that AlphaDraw asks for, so pixels that arrive premultiplied
// can be blended without calling Premultiply.
bool XBitmap::IsPremultiplied() {
    if (BitsPerPixel() != 32) return false;
    const BYTE* bits = GetBits();
    if (!bits) return false;
    for (int y = 0; y < Height(); ++y) {
        const BYTE* p = bits + static_cast<std::size_t>(y) * BytesPerRow();
        for (int x = 0; x < Width(); ++x, p += 4)
            if (p[3] < p[0] || p[3] < p[1] || p[3] < p[2]) return false;
    }
    _premultiplied = true;
    return true;
}

bool XBitmap::ClipRects(RECT* target, RECT* source, const RECT& target_bounds, const RECT& source_bounds) {
    return ClipCopyRects(target, source, target_bounds, source_bounds);
}

// Both pixel copies must exist and both rectangles must be clipped already, as nothing is checked
// here. Each side uses its own row length, since the bitmaps may differ in width.
void XBitmap::CopyPixels(XBitmap& source, const RECT& to, const RECT& from) {
    const BYTE* src = source.GetBits();
    BYTE* dst = GetBits();
    const std::size_t bytes = static_cast<std::size_t>(to.right - to.left) * PixelSize();
    for (int y = 0; y < to.bottom - to.top; ++y)
        std::memmove(dst + static_cast<std::size_t>(to.top + y) * BytesPerRow() + static_cast<std::size_t>(to.left) * PixelSize(),
                     src + static_cast<std::size_t>(from.top + y) * source.BytesPerRow() + static_cast<std::size_t>(from.left) * PixelSize(),
                     bytes);
}

// Changes the byte copy first and then sends the whole of it to the bitmap, which also makes a
// bitmap fresh from Create valid.
bool XBitmap::Copy(XBitmap& source, const RECT* target, const POINT* source_point) {
    if (!source.IsValid()) return false;
    RECT to = target ? *target : GetRect();
    const POINT at = source_point ? *source_point : POINT{0, 0};
    RECT from{at.x, at.y, at.x + to.right - to.left, at.y + to.bottom - to.top};
    // Runs before the depths are compared, so a copy that falls wholly outside counts as done even
    // between different depths.
    if (!ClipRects(&to, &from, GetRect(), source.GetRect())) return true;
    if (source.BitsPerPixel() != BitsPerPixel()) {
        TracePrintf("XBitmap::Copy: bit counts %d and %d differ\n", source.BitsPerPixel(), BitsPerPixel());
        return false;
    }
    BYTE* src = source.GetBits();
    if (!src || !GetBits()) return false;
    auto covers = [this](const RECT& r) { return r.left == 0 && r.top == 0 && r.right == Width() && r.bottom == Height(); };
    // One block copy is possible only when size and depth match and both rectangles cover
    // everything, because then the rows line up byte for byte.
    const bool whole = Width() == source.Width() && Height() == source.Height() && covers(to) && covers(from);
    if (whole) {
        // The whole picture in one go; the pixel copy follows what the bitmap now holds.
        std::memcpy(GetBits(), src, ImageSize());
        _valid = SetBitmapBits(static_cast<DWORD>(ImageSize()), src) != 0;
        return _valid;
    }
    CopyPixels(source, to, from);
    _valid = SetBitmapBits(static_cast<DWORD>(ImageSize()), GetBits()) != 0;
    return _valid;
}

// `source` has to be another bitmap, since this one is emptied before the source is read. The
// premultiplied flag isn't taken over; IsPremultiplied can set it again on the copy.
bool XBitmap::CreateFrom(XBitmap& source) {
    Release();
    BYTE* bits = source.GetBits();
    _valid = CreateBitmap(source.Width(), source.Height(), 1, static_cast<UINT>(source.BitsPerPixel()), bits);
    if (_valid) Describe();
    return _valid;
}

void XDC::SetColors(COLORREF text, COLORREF background) {
    SetTextColor(text);
    // kNoColor is only a marker and must not reach SetBkColor.
    if (background == kNoColor) {
        SetBkMode(TRANSPARENT);
    } else {
        SetBkMode(OPAQUE);
        SetBkColor(background);
    }
}

// Angles are in degrees, anticlockwise from the right, as y is subtracted. LineTo starts at the
// current position, so the caller has to move to the arc's first point beforehand. A negative
// sweep is turned round: start 90 with sweep -30 draws from 60 up to 90.
void XDC::DrawArc(int x, int y, int radius, double start, double sweep) {
    const double first = sweep >= 0 ? start : start + sweep;
    const double last = sweep >= 0 ? start + sweep : start;
    const double to_radians = (1.0 / 360) * 6.283184;
    for (double a = first; a <= last; a += 0.03)
        LineTo(x + static_cast<int>(radius * std::cos(a * to_radians)), y - static_cast<int>(radius * std::sin(a * to_radians)));
}

// Makes the brush on the first call and shares it afterwards, so callers must not delete it. Its
// rows alternate 0x55 and 0xAA, giving a checkerboard of single black and white pixels.
CBrush* XDC::GetHalftoneBrush() {
    static CBrush* brush = [] {
        CBitmap pattern;
        WORD rows[8];
        for (int i = 0; i < 8; ++i) rows[i] = (i & 1) ? 0xAA : 0x55;
        BYTE pixels[8 * 8 * 4];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const BYTE v = (rows[y] >> (7 - x)) & 1 ? 255 : 0;
                BYTE* p = pixels + (y * 8 + x) * 4;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        // The brush keeps its own copy of the pattern, so the bitmap may go when the lambda
        // returns.
        pattern.CreateBitmap(8, 8, 1, 32, pixels);
        auto* made = new CBrush;
        made->CreatePatternBrush(&pattern);
        return made;
    }();
    return brush;
}

// PATINVERT XORs the brush into the context, so a second call with the same arguments erases the
// frame. For the same reason no pixel may be covered twice within a call, as it would vanish.
void XDC::DrawDragFrame(const RECT& rect, int frames) {
    CBrush* old = SelectObject(GetHalftoneBrush());
    RECT r = rect;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    PatBlt(r.left, r.top, w, 2, PATINVERT);
    PatBlt(r.left, r.bottom - 2, w, 2, PATINVERT);
    // The side edges leave out the 2 rows at each end that the top and bottom edges have already
    // inverted.
    PatBlt(r.left, r.top + 2, 2, h - 4, PATINVERT);
    PatBlt(r.right - 2, r.top + 2, 2, h - 4, PATINVERT);
    for (int i = 1; i < frames; ++i) {
        // Each further frame keeps its size and moves 4 pixels up and left. Only the parts not
        // hidden behind the previous frame are drawn, which makes the frames look stacked.
        r.left -= 4, r.top -= 4, r.right -= 4, r.bottom -= 4;
        PatBlt(r.left, r.top, 2, h, PATINVERT);
        PatBlt(r.left + 2, r.top, w - 2, 2, PATINVERT);
        // The top four rows of the right edge; the top edge has drawn the first two.
        PatBlt(r.right - 2, r.top + 2, 2, 2, PATINVERT);
        PatBlt(r.left + 2, r.bottom - 2, 2, 2, PATINVERT);
    }
    SelectObject(old);
}

void XDC::DrawHalftoneRect(const RECT& rect) {
    CBrush* old = SelectObject(GetHalftoneBrush());
    PatBlt(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATINVERT);
    SelectObject(old);
}

void XDC::DrawTextAt(std::string_view text, POINT at, COLORREF colour, COLORREF background, UINT flags) {
    SetColors(colour, background);
    RECT measured{0, 0, 0, 0};
    // DT_CALCRECT only measures; nothing is drawn until the second call.
    DrawText(text, &measured, flags | DT_CALCRECT);
    const int w = measured.right - measured.left;
    const int h = measured.bottom - measured.top;
    // Moves the box so that the point is its right edge, centre or left edge. Text 40 wide and 16
    // high, centred both ways at (100, 50), gets its corner at (80, 42).
    const int dx = (flags & DT_RIGHT) ? -w : (flags & DT_CENTER) ? -w / 2 : 0;
    const int dy = (flags & DT_VCENTER) ? -h / 2 : 0;
    RECT place{at.x + dx, at.y + dy, at.x + dx + w, at.y + dy + h};
    DrawText(text, &place, flags);
}

int DrawSkinText(CDC* dc, std::string_view text, const RECT& rect, COLORREF colour, COLORREF background, UINT flags) {
    dc->SetTextColor(colour);
    if (background == kNoColor) {
        dc->SetBkMode(TRANSPARENT);
    } else {
        dc->SetBkMode(OPAQUE);
        dc->SetBkColor(background);
    }
    // DrawText may change the rectangle it is given, and the caller's is const.
    RECT copy = rect;
    return dc->DrawText(text, &copy, flags);
}

int XDC::DrawTextEndEllipsis(std::string_view text, RECT* rect, COLORREF colour, COLORREF background) {
    SetColors(colour, background);
    return DrawText(text, rect, DT_END_ELLIPSIS);
}

int XDC::DrawTextPathEllipsis(std::string_view text, RECT* rect, COLORREF colour, COLORREF background) {
    SetColors(colour, background);
    return DrawText(text, rect, DT_PATH_ELLIPSIS);
}

void XDC::DrawTextOverBitmap(std::string_view text, const RECT& rect, COLORREF colour, XBitmap* background, UINT flags) {
    if (background) {
        // The background is read at the same coordinates as the target, so it has to be laid out
        // like the context; the matching piece then covers whatever was there.
        const POINT from{rect.left, rect.top};
        background->Draw(this, &rect, &from);
    }
    SetTextColor(colour);
    SetBkMode(TRANSPARENT);
    RECT copy = rect;
    DrawText(text, &copy, flags);
}

void XDC::DrawTextBuffered(std::string_view text, const RECT& rect, COLORREF colour, XBitmap* background, CFont* font,
                           UINT flags) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return;
    // Takes the background's depth when that is 24 bits or more, otherwise 32.
    const int bits = background && background->BitsPerPixel() >= 24 ? background->BitsPerPixel() : 32;
    DibSection buffer;
    if (!buffer.CreateDIBSection(w, h, bits)) return;
    {
        // The inner block ends `section_dc` before the buffer is drawn, so the section is no
        // longer in use by that context.
        DibSectionDC section_dc(&buffer, this);
        if (background && background->IsValid()) {
            CDC memory;
            memory.CreateCompatibleDC(this);
            CBitmap* old = memory.SelectObject(background);
            section_dc.BitBlt(0, 0, w, h, &memory, rect.left, rect.top, SRCCOPY);
            memory.SelectObject(old);
        }
        CFont* old_font = font ? section_dc.SelectObject(font) : nullptr;
        section_dc.SetTextColor(colour);
        section_dc.SetBkMode(TRANSPARENT);
        // The buffer has its own origin, so the text rectangle starts at 0, 0, while the
        // background is read from the position of `rect`.
        RECT inside{0, 0, w, h};
        section_dc.DrawText(text, &inside, flags);
        if (old_font) section_dc.SelectObject(old_font);
    }
    buffer.Draw(this, &rect);
}

// Fills the border between the two rectangles. The top and bottom bands take the full width and
// the side bands only the inner height, so no pixel is filled twice; bands that clipping leaves
// empty are skipped.
void XDC::FillBands(const RECT& outer, const RECT& inner, const RECT& clip, CBrush* brush) {
    const RECT bands[4] = {{outer.left, outer.top, outer.right, inner.top},
                           {outer.left, inner.top, inner.left, inner.bottom},
                           {inner.right, inner.top, outer.right, inner.bottom},
                           {outer.left, inner.bottom, outer.right, outer.bottom}};
    for (const RECT& band : bands) {
        const RECT r{std::max(band.left, clip.left), std::max(band.top, clip.top), std::min(band.right, clip.right),
                     std::min(band.bottom, clip.bottom)};
        if (r.right > r.left && r.bottom > r.top) FillRect(&r, brush);
    }
}

}  // namespace fw
