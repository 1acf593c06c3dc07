/*
 * Keeps 32-bit pixel buffers and 8-bit coverage buffers, each in one memory block laid out as a
 * bottom-up Windows DIB with its header in front. A table of row pointers turns that order round,
 * so the pixel methods count rows from the top. Methods that take a rectangle first cut it to the
 * buffer, a null one meaning the whole box, and two-buffer copies trim source and destination
 * together before any row is touched. A fresh block holds unset pixels, so it has to be filled,
 * loaded or copied into before it is read. Blending works on premultiplied colours, apart from one
 * branch of the mask painting, and the luma and colour keys undo the premultiplication to compare
 * true colours.
 */
#include "titler/render/fbuf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/bitmap/dib.h"
#include "platform/ui/gdi.h"
#include "titler/klang/kerror.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/video_color.h"
#include "titler/render/picture_transform.h"
#include "titler/render/pixarr.h"
#include "titler/render/pixel.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(FBUF, "fbuf")
IMPLEMENT_SERIAL(FBUF, KOBJ, 1)
KOBJ_IMPLEMENT_REGISTRATION(ABUF, "abuf")
IMPLEMENT_SERIAL(ABUF, KOBJ, 1)

namespace {

// The pixel block starts with the 40-byte BITMAPINFOHEADER, then three 4-byte colour masks, so the
// pixels of an FBUF begin at byte 52.
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kMaskBytes = 12;

template <class T>
std::unique_ptr<std::uint8_t[]> AllocateBlock(std::size_t size) {
    // The nothrow form gives null on failure, so that the failure is reported through k_error with
    // the size. The size is capped because the message prints it as an int.
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]);
    if (!block)
        k_error("Could not allocate %d bytes", static_cast<int>(std::min<std::size_t>(size, 0x7FFFFFFF)));
    return block;
}

// Writes byte by byte, lowest first, so neither the alignment of the address nor the byte order of
// the machine matters.
void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
// The top byte is widened to unsigned before its shift, since as an int a value of 128 or more
// would be shifted into the sign bit.
std::uint32_t GetLe32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t GetLe16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// The rectangle, or the box, cut to the box; false when empty.
bool CutToBox(const RECT& box, const RECT* rect, RECT* out) {
    RECT r = rect ? *rect : box;
    r.left = std::max(r.left, box.left);
    r.top = std::max(r.top, box.top);
    r.right = std::min(r.right, box.right);
    r.bottom = std::min(r.bottom, box.bottom);
    *out = r;
    // Strict comparisons make an inverted rectangle count as empty too. The cut rectangle is
    // written out in either case, so callers go by the result.
    return r.left < r.right && r.top < r.bottom;
}

// Byte 0 is blue, 1 green, 2 red and 3 alpha, as in the masks of the header.
std::uint32_t Byte(std::uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }

}  // namespace

// Trims both rectangles by the same amount on each side, the larger of their two overhangs, so
// that every remaining destination pixel still faces the same source pixel. With d->left at -3,
// s->left at 2 and both boxes starting at 0, the overhang is 3: d->left becomes 0 and s->left 5.
// Both are set to zero when nothing is left.
bool ClipJointly(const RECT& dbox, const RECT& sbox, RECT* d, RECT* s) {
    auto empty = [&] {
        *d = *s = RECT{0, 0, 0, 0};
        return false;
    };
    const LONG a = std::max(dbox.left - d->left, sbox.left - s->left);
    if (a > 0)
        d->left += a, s->left += a;
    const LONG b = std::max(d->right - dbox.right, s->right - sbox.right);
    if (b > 0)
        d->right -= b, s->right -= b;
    const LONG c = std::max(dbox.top - d->top, sbox.top - s->top);
    if (c > 0)
        d->top += c, s->top += c;
    const LONG e = std::max(d->bottom - dbox.bottom, s->bottom - sbox.bottom);
    if (e > 0)
        d->bottom -= e, s->bottom -= e;
    if (d->top >= d->bottom || d->left >= d->right || s->top >= s->bottom || s->left >= s->right)
        return empty();
    return true;
}

namespace {

// D (default the destination box) and S of the same size at the offset, clipped jointly.
bool ClipCopy(const RECT& dbox, const RECT& sbox, const RECT* destination, const POINT* offset, RECT* d, RECT* s) {
    *d = destination ? *destination : dbox;
    // The offset is a place in the source, not a shift added to the destination's corner. Without
    // one the source is read from 0, 0.
    const POINT o = offset ? *offset : POINT{0, 0};
    *s = RECT{o.x, o.y, o.x + (d->right - d->left), o.y + (d->bottom - d->top)};
    return ClipJointly(dbox, sbox, d, s);
}

}  // namespace

// ---- FBUF ----

FBUF::FBUF() : KOBJ(&registration) {}

FBUF::FBUF(int width, int height) : KOBJ(&registration) { Allocate(width, height); }

// Allocate leaves the pixels unset, so they are cleared before the array's runs are copied in. An
// array without width or height gives a buffer with no block.
FBUF::FBUF(const PIXARR& array) : KOBJ(&registration) {
    Allocate(array.width, array.height);
    if (_width && _height) {
        Fill(0);
        array.Runs().CopyTo(View());
    }
}

// Makes a block of its own and copies the pixels into it, so the two buffers can change
// independently.
FBUF::FBUF(const FBUF& other) : KOBJ(&registration) {
    Allocate(other._width, other._height);
    Copy(other);
}

FBUF::~FBUF() = default;

KOBJ* FBUF::Duplicate() { return new FBUF(*this); }

// Drops the old block and its contents, then makes one for the new size. A width or height of 0 is
// accepted and leaves the block null and the row table empty, which View and DrawDirect test for.
// The pixels of a new block are not cleared.
void FBUF::Allocate(int width, int height) {
    if (width < 0 || height < 0)
        k_error("Could not allocate %d bytes", 0);
    _width = width;
    _height = height;
    box = RECT{0, 0, width, height};
    _rows.clear();
    _block.reset();
    _block_size = 0;
    if (width == 0 || height == 0)
        return;
    // The factors are widened before multiplying, so a large picture does not overflow int. A 4 x
    // 2 buffer has 32 bytes of pixels and a block of 84.
    const std::size_t pixels = std::size_t(width) * std::size_t(height) * 4;
    _block_size = pixels + kInfoHeaderSize + kMaskBytes;
    _block = AllocateBlock<std::uint8_t>(_block_size);
    std::uint8_t* h = _block.get();
    std::memset(h, 0, kInfoHeaderSize);
    PutLe32(h + 0, 40);
    PutLe32(h + 4, std::uint32_t(width));
    // A positive height declares the rows bottom-up, which must agree with the row table built
    // below.
    PutLe32(h + 8, std::uint32_t(height));
    h[12] = 1;
    h[14] = 32;
    // Compression 3 is BI_BITFIELDS: the three masks after the header say where red, green and
    // blue lie in a pixel.
    PutLe32(h + 16, 3);
    PutLe32(h + 20, std::uint32_t(std::min<std::size_t>(pixels, 0xFFFFFFFFu)));
    PutLe32(h + 40, 0x00FF0000);
    PutLe32(h + 44, 0x0000FF00);
    PutLe32(h + 48, 0x000000FF);
    auto* first = reinterpret_cast<std::uint32_t*>(h + kInfoHeaderSize + kMaskBytes);
    // Row 0 is the top of the picture but the last row in memory. In a 4 x 3 buffer it starts at
    // pixel 8, row 1 at pixel 4 and row 2 at pixel 0.
    _rows.resize(height);
    for (int i = 0; i < height; ++i)
        _rows[i] = first + std::size_t(height - 1 - i) * width;
}

// The view starts at the top row and has a negative stride, counted in pixels, because the next
// row down lies at a lower address.
PixelBufferView FBUF::View() {
    if (_rows.empty())
        return {};
    return PixelBufferView{_rows[0], _width, _height, -std::ptrdiff_t(_width)};
}

// Reads a packed DIB, a header followed by its table and bits, and answers 1 when loaded and 0
// when refused. An empty buffer takes the size of the picture, while one that has a size accepts
// only a picture of exactly that size. The refusals come before the first write, so a refused
// picture leaves the pixels as they were.
int FBUF::LoadDib(const std::uint8_t* dib, std::size_t size) {
    if (!dib || size < 4)
        return 0;
    const std::uint32_t header_size = GetLe32(dib);
    // Once the header is known to have at least 40 bytes and to lie within the data, the fields
    // read below are within bounds. The old 12-byte header has other field widths and is refused.
    if (header_size == 12 || header_size < 40 || header_size > size)
        return 0;
    const std::int32_t w = std::int32_t(GetLe32(dib + 4));
    const std::int32_t h = std::int32_t(GetLe32(dib + 8));
    const int bits = GetLe16(dib + 14);
    const std::uint32_t compression = GetLe32(dib + 16);
    std::uint32_t colours = GetLe32(dib + 32);
    // INT32_MIN has no positive counterpart, so it has to be ruled out before std::abs is called.
    // A negative height is valid and means rows stored from the top.
    if (w <= 0 || h == 0 || h == INT32_MIN || w > 65535 || std::abs(h) > 65535)
        return 0;
    const int height = std::abs(h);
    const bool bottom_up = h > 0;
    if (_width || _height) {
        if (_width != w || _height != height)
            return 0;
    }
    // Where the bits start, and what describes them.
    std::size_t table_bytes = 0;
    if (bits <= 8) {
        // A count of 0 stands for the full table, and a larger count is cut to it. At 8 bits that
        // is 256 entries of 4 bytes, 1024 bytes in all.
        if (colours == 0 || colours > (1u << bits))
            colours = 1u << bits;
        table_bytes = std::size_t(colours) * 4;
    } else if (compression == 3 && header_size == 40) {
        // With the 40-byte header the masks stand between header and bits. Headers of 52 bytes or
        // more hold them at offset 40 and need no extra room.
        table_bytes = 12;
    }
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        // Run-length data are decoded into rows of their colours first, then read as such.
        Dib packed, decoded;
        if (!packed.CreateFromPacked(dib, size) || !decoded.Create(w, height, 24) || !decoded.Copy(&packed))
            return 0;
        return LoadDib(reinterpret_cast<const std::uint8_t*>(decoded.Info()), decoded.HeaderSize() + decoded.ImageSize());
    }
    // Masks are accepted at 16 and 32 bits only; every other depth must be uncompressed.
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32)))
        return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    // DIB rows are padded to whole 4-byte units. Five pixels at 24 bits are 120 bits, which take 4
    // units or 16 bytes.
    const std::size_t stride = ((std::size_t(w) * bits + 31) / 32) * 4;
    const std::size_t bits_at = header_size + table_bytes;
    // The first test keeps the unsigned subtraction in the second from wrapping round.
    if (bits_at > size || stride * std::size_t(height) > size - bits_at)
        return 0;
    const std::uint8_t* table = dib + header_size;
    const std::uint8_t* data = dib + bits_at;
    // Without masks in the data, 16-bit pixels have five bits for each colour, with red highest.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == 3) {
        const std::uint8_t* m = header_size >= 52 ? dib + 40 : table;
        for (int i = 0; i < 3; ++i)
            masks[i] = GetLe32(m + 4 * i);
    }
    // Comes after the last check, so a refused picture does not give an empty buffer a size.
    if (!_width)
        Allocate(w, height);
    // Takes i from the top of the picture, whichever way round the rows are stored.
    auto source_row = [&](int i) { return data + stride * std::size_t(bottom_up ? height - 1 - i : i); };
    // Moves a masked value down to bit 0 and stretches it to 0-255. With mask 0x7C00 and v 0x4000
    // the shift is 10, the value 16 of at most 31, and the result 131. A zero mask must return
    // first, as the search for its lowest set bit would find none.
    auto channel = [](std::uint32_t v, std::uint32_t mask) -> std::uint32_t {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const std::uint32_t max = mask >> shift;
        return ((v & mask) >> shift) * 255 / max;
    };
    // Pixels already in the buffer's own layout are copied whole, so their fourth byte is kept as
    // alpha. The other formats carry no alpha here and come out opaque.
    const bool plain32 = bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    for (int i = 0; i < height; ++i) {
        const std::uint8_t* s = source_row(i);
        std::uint32_t* d = _rows[i];
        if (plain32) {
            // Exactly width x 4 bytes of each row, whatever the header says its image size is.
            std::memcpy(d, s, std::size_t(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = 0;
            switch (bits) {
            case 24: p = MakePixel(255, s[3 * x + 2], s[3 * x + 1], s[3 * x]); break;
            case 32: {
                const std::uint32_t v = GetLe32(s + 4 * x);
                p = MakePixel(255, channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                break;
            }
            case 16: {
                const std::uint32_t v = GetLe16(s + 2 * x);
                p = MakePixel(255, channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                break;
            }
            default: {
                const int per_byte = 8 / bits;
                // Palette indices are packed from the high bits down. At 4 bits, x = 3 lies in
                // byte 1 with shift 0, the low half of that byte.
                const int shift = 8 - bits * (1 + x % per_byte);
                const std::uint32_t index = (s[x / per_byte] >> shift) & ((1u << bits) - 1);
                // An index past the end of the table takes its last colour instead of reading into
                // the bits. Entries are stored blue, green, red.
                const std::uint8_t* q = table + 4 * std::min<std::uint32_t>(index, colours - 1);
                p = MakePixel(255, q[2], q[1], q[0]);
            }
            }
            d[x] = p;
        }
    }
    return 1;
}

void FBUF::Fill(std::uint32_t colour, const RECT* rect) {
    RECT r;
    if (!CutToBox(box, rect, &r))
        return;
    for (LONG y = r.top; y < r.bottom; ++y)
        std::fill(_rows[y] + r.left, _rows[y] + r.right, colour);
}

// Lays a premultiplied colour over the pixels: each byte, alpha included, is scaled by 255 minus
// the colour's alpha and the colour's byte is added. With alpha 128 an opaque pixel's alpha gives
// (255 * 127 + 128) >> 8 = 127, plus 128 is 255 again. Alpha 0 changes nothing and alpha 255
// simply overwrites.
void FBUF::BlendColour(std::uint32_t colour, const RECT* rect) {
    const std::uint32_t a = PixelAlpha(colour);
    if (a == 0)
        return;
    if (a == 255)
        return Fill(colour, rect);
    RECT r;
    if (!CutToBox(box, rect, &r))
        return;
    const std::uint32_t k = 255 - a;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
            std::uint32_t& p = _rows[y][x];
            std::uint32_t out = 0;
            for (int i = 0; i < 4; ++i)
                out |= ((((Byte(p, i) * k + 128) >> 8) + Byte(colour, i)) & 0xFF) << (8 * i);
            p = out;
        }
}

// Sets the alpha byte alone; the colour bytes are not rescaled to match it.
void FBUF::FillAlpha(std::uint8_t value, const RECT* rect) {
    RECT r;
    if (!CutToBox(box, rect, &r))
        return;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            _rows[y][x] = (_rows[y][x] & 0x00FFFFFFu) | std::uint32_t(value) << 24;
}

void FBUF::Premultiply() {
    for (int y = 0; y < _height; ++y)
        for (int x = 0; x < _width; ++x)
            Pixel::Premultiply(_rows[y][x]);
}

void FBUF::Unpremultiply(const RECT* rect) {
    RECT r;
    if (!CutToBox(box, rect, &r))
        return;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            Pixel::Unpremultiply(_rows[y][x]);
}

// Puts the alpha into all four bytes, so the result is white premultiplied by that same alpha.
void FBUF::AlphaToGrey(const RECT* rect) {
    RECT r;
    if (!CutToBox(box, rect, &r))
        return;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
            const std::uint32_t a = PixelAlpha(_rows[y][x]);
            _rows[y][x] = MakePixel(a, a, a, a);
        }
}

void FBUF::Copy(const FBUF& source, const RECT* destination, const POINT* offset) {
    RECT d, s;
    if (!ClipCopy(box, source.box, destination, offset, &d, &s))
        return;
    // memmove is used because the source may be this same buffer, where the two spans of a row can
    // overlap.
    for (LONG y = 0; y < d.bottom - d.top; ++y)
        std::memmove(_rows[d.top + y] + d.left, source._rows[s.top + y] + s.left, std::size_t(d.right - d.left) * 4);
}

// Lays the source beneath what is already here, so it shows only as far as the destination is
// transparent. Both sides must be premultiplied. With a destination alpha of 55 and a source alpha
// of 255, k is 200 and the new alpha 55 + 199 = 254.
void FBUF::CompositeUnder(const FBUF& source, const RECT* destination, const POINT* offset) {
    RECT d, s;
    if (!ClipCopy(box, source.box, destination, offset, &d, &s))
        return;
    for (LONG y = 0; y < d.bottom - d.top; ++y) {
        std::uint32_t* dp = _rows[d.top + y] + d.left;
        const std::uint32_t* sp = source._rows[s.top + y] + s.left;
        for (LONG x = 0; x < d.right - d.left; ++x) {
            const std::uint32_t sa = PixelAlpha(sp[x]), da = PixelAlpha(dp[x]);
            // A transparent source or an opaque destination leaves the pixel as it is.
            if (sa == 0 || da == 255)
                continue;
            const std::uint32_t k = 255 - da;
            std::uint32_t out = 0;
            for (int i = 0; i < 4; ++i)
                out |= ((Byte(dp[x], i) + ((Byte(sp[x], i) * k + 128) >> 8)) & 0xFF) << (8 * i);
            dp[x] = out;
        }
    }
}

// Adds the source, sampled at a fractional offset, to what the destination already holds, so a
// plain copy needs a cleared destination. Each destination pixel gathers up to four neighbouring
// source pixels, weighted by the fraction. With ox = 2.25 and oy = 0, pixel x takes 191/256 of
// source pixel x + 2 and 63/256 of x + 3.
void FBUF::CopyShifted(const FBUF& source, const RECT* destination, double ox, double oy) {
    // Rounding down, not toward zero, keeps the fraction within 0 to 1 for negative offsets: -0.25
    // becomes whole part -1 and fraction 0.75.
    const double fix = std::floor(ox), fiy = std::floor(oy);
    const double fx = ox - fix, fy = oy - fiy;
    const int ix = static_cast<int>(fix), iy = static_cast<int>(fiy);
    const int w00 = static_cast<int>((1 - fy) * (1 - fx) * 255), w10 = static_cast<int>(fy * (1 - fx) * 255);
    const int w01 = static_cast<int>((1 - fy) * fx * 255), w11 = static_cast<int>(fx * fy * 255);
    const POINT offset{ix, iy};
    RECT d, s;
    if (!ClipCopy(box, source.box, destination, &offset, &d, &s))
        return;
    // Two channels at a time, each in a 16-bit lane: a weighted channel never reaches its
    // neighbour, and each sum wraps within its own byte.
    auto add = [](std::uint32_t& p, int w, std::uint32_t q) {
        constexpr std::uint32_t kLanes = 0x00FF00FFu;
        const auto k = std::uint32_t(w);
        const std::uint32_t even = (p & kLanes) + ((((q & kLanes) * k) >> 8) & kLanes);
        const std::uint32_t odd = ((p >> 8) & kLanes) + (((((q >> 8) & kLanes) * k) >> 8) & kLanes);
        p = (even & kLanes) | ((odd & kLanes) << 8);
    };
    // Each weight's sum is added in a pass of its own: the sums wrap within their bytes, so the
    // order they are added in does not change the result, and a pass of one weight has no test
    // within it. A weight of nought adds nothing and is left out.
    const LONG last_row = source._height - 1;
    const LONG width = d.right - d.left;
    // The columns whose right neighbour lies within the source rectangle.
    const LONG with_right = std::clamp<LONG>(s.right - s.left - 1, 0, width);
    auto pass = [&](std::uint32_t* dp, int w, const std::uint32_t* from, LONG count) {
        if (w > 0)
            for (LONG x = 0; x < count; ++x)
                add(dp[x], w, from[x]);
    };
    for (LONG y = 0; y < d.bottom - d.top; ++y) {
        const LONG sy = s.top + y;
        // Held to the last row so that the pointer taken below stays valid; below_inside decides
        // whether that row is used at all.
        const LONG below = std::min(sy + 1, last_row);
        const bool below_inside = sy + 1 < s.bottom;
        std::uint32_t* dp = _rows[d.top + y] + d.left;
        const std::uint32_t* a = source._rows[sy];
        const std::uint32_t* b = source._rows[below];
        pass(dp, w00, a + s.left, width);
        pass(dp, w01, a + s.left + 1, with_right);
        if (below_inside) {
            pass(dp, w10, b + s.left, width);
            pass(dp, w11, b + s.left + 1, with_right);
        }
        // The column arriving from the left edge.
        if (d.left > 0) {
            // This pixel lies one column left of the clipped rectangle and has the first source
            // column as its right neighbour, so only the two right-hand weights reach it.
            if (w01 > 0)
                add(_rows[d.top + y][d.left - 1], w01, a[s.left]);
            if (w11 > 0 && below_inside)
                add(_rows[d.top + y][d.left - 1], w11, b[s.left]);
        }
    }
    // The row arriving from the top edge.
    if (d.top > 0) {
        // The row just above the clipped rectangle has the first source row as its lower
        // neighbour, so only the two lower weights reach it.
        std::uint32_t* dp = _rows[d.top - 1] + d.left;
        const std::uint32_t* a = source._rows[s.top];
        for (LONG x = 0; x < d.right - d.left; ++x) {
            if (w10 > 0)
                add(dp[x], w10, a[s.left + x]);
            if (w11 > 0 && s.left + x + 1 < s.right)
                add(dp[x], w11, a[s.left + x + 1]);
        }
    }
}

// Paints one colour through a coverage mask. The offset says where the mask's origin lies in this
// buffer, unlike in Copy, where it is a place in the source.
void FBUF::PaintMask(const ABUF& mask, std::uint32_t colour, const RECT* destination, const POINT* offset) {
    // The coverage buffer placed at the offset, in destination coordinates.
    RECT d = destination ? *destination : box;
    const POINT o = offset ? *offset : POINT{0, 0};
    RECT mbox{mask.box.left + o.x, mask.box.top + o.y, mask.box.right + o.x, mask.box.bottom + o.y};
    // Both rectangles are in destination coordinates and start equal, so the joint clipping cuts
    // the area to this buffer and to the placed mask at once.
    RECT s = d;
    if (!ClipJointly(box, mbox, &d, &s))
        return;
    const bool premultiplied = ColorsShaped();
    const std::uint32_t A = PixelAlpha(colour), R = PixelRed(colour), G = PixelGreen(colour), B = PixelBlue(colour);
    for (LONG y = d.top; y < d.bottom; ++y) {
        const std::uint8_t* cov = mask.Row(y - o.y);
        for (LONG x = d.left; x < d.right; ++x) {
            const std::uint32_t h = cov[x - o.x];
            if (h == 0)
                continue;
            std::uint32_t a = A, r = R, g = G, b = B;
            // Coverage 255 takes the colour unchanged; anything less scales its alpha by h/256, so
            // 255 at coverage 128 becomes 127. Premultiplied colour bytes must shrink along with
            // it, while straight ones stay.
            if (h != 255) {
                a = (A * h) >> 8;
                if (a == 0)
                    continue;
                if (premultiplied)
                    r = (R * h) >> 8, g = (G * h) >> 8, b = (B * h) >> 8;
            }
            std::uint32_t& p = _rows[y][x];
            const std::uint32_t u = PixelAlpha(p);
            // Nothing of the old pixel would show through an opaque colour, and a fully
            // transparent pixel has nothing to mix in, so both are replaced.
            if (a == 255 || u == 0) {
                p = MakePixel(a, r, g, b);
                continue;
            }
            if (premultiplied) {
                // The joint alpha is the sum less the product, rounded up: 127 over 128 gives 255
                // - 64 = 191. Above 253 the pixel is taken as opaque, so rounding cannot thin it.
                const std::uint32_t n = u > 253 ? 255 : a + u - ((u * a + 255) >> 8);
                auto mix = [a](std::uint32_t c, std::uint32_t dc) { return (c + ((dc * (255 - a) + 128) >> 8)) & 0xFF; };
                p = MakePixel(n, mix(r, PixelRed(p)), mix(g, PixelGreen(p)), mix(b, PixelBlue(p)));
            } else {
                std::uint32_t n, w;
                if (u > 253) {
                    n = 255, w = a;
                } else {
                    n = a + u - ((u * a + 255) >> 8);
                    // For straight colours the new colour's share is its alpha against the joint
                    // one, in 256ths. Alpha 127 with a joint alpha of 191 gives 170, so each
                    // channel moves 170/256 of the way to the new colour.
                    w = (a * 256) / n;
                }
                auto move = [w](std::uint32_t c, std::uint32_t dc) {
                    // Worked in signed ints, because the difference is negative when the new
                    // channel is darker.
                    return std::uint32_t(int(dc) + (((int(c) - int(dc)) * int(w) + 128) >> 8)) & 0xFF;
                };
                p = MakePixel(n, move(r, PixelRed(p)), move(g, PixelGreen(p)), move(b, PixelBlue(p)));
            }
        }
    }
}

// Replaces rows 1, 3, 5 and so on, which is one field of an interlaced frame. Buffers of different
// size are left alone.
void FBUF::CopyOddRows(const FBUF& source) {
    if (source._width != _width || source._height != _height)
        return;
    for (int y = 1; y < _height; y += 2)
        std::memcpy(_rows[y], source._rows[y], std::size_t(_width) * 4);
}

// Copies one row over all the others within the box; a row outside the buffer changes nothing.
void FBUF::DuplicateRow(int row) {
    if (row < 0 || row >= box.bottom || row >= _height)
        return;
    const std::size_t count = std::size_t(std::max<LONG>(0, box.right - box.left));
    for (LONG i = 0; i < box.bottom && i < _height; ++i)
        if (i != row)
            std::memcpy(_rows[i], _rows[row], count * 4);
}

// Spreads the colour of pixels with alpha above t sideways over up to n neighbours at or below t,
// leaving their alpha as it was. As alpha does not change, colours spread earlier cannot affect
// the test. Where two such pixels share a gap within reach, the right one wins, since the scan
// runs from the left.
void FBUF::Unshape(int n, int t, const RECT* rect) {
    RECT r;
    if (n <= 0 || !CutToBox(box, rect, &r))
        return;
    auto opaque = [t](std::uint32_t p) { return int(PixelAlpha(p)) > t; };
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = _rows[y];
        // Starting n pixels in from either side keeps x - k and x + k within the rectangle.
        for (LONG x = r.left + n; x < r.right - n; ++x) {
            if (!opaque(row[x]))
                continue;
            const std::uint32_t colour = row[x] & 0x00FFFFFFu;
            for (int k = 1; k <= n && !opaque(row[x - k]); ++k)
                row[x - k] = (row[x - k] & 0xFF000000u) | colour;
            for (int k = 1; k <= n && !opaque(row[x + k]); ++k)
                row[x + k] = (row[x + k] & 0xFF000000u) | colour;
        }
    }
}

// Makes pixels transparent by brightness: dark ones up to the level, or bright ones from the level
// when inverted. Over the next softness steps the alpha rises in proportion. With level 50 and
// softness 9, luma 55 keeps 5/10 of its alpha and luma 60 all of it.
void FBUF::LumaKey(int level, int softness, bool invert, const RECT* rect) {
    RECT r;
    if (!CutToBox(box, rect, &r))
        return;
    // Covers the whole buffer, not just the rectangle, because Premultiply at the end does so too;
    // pixels outside would otherwise be premultiplied twice.
    Unpremultiply();
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
            std::uint32_t& p = _rows[y][x];
            const int luma = RgbToD1(p | 0xFF000000u).Luma();
            const std::uint32_t a = PixelAlpha(p);
            std::uint32_t n = a;
            if (!invert) {
                if (luma <= level)
                    n = 0;
                else if (luma <= level + softness)
                    n = std::uint32_t(std::int64_t(a) * (luma - level) / (softness + 1));
            } else {
                if (luma >= level)
                    n = 0;
                else if (luma >= level - softness)
                    n = std::uint32_t(std::int64_t(a) * (level - luma) / (softness + 1));
            }
            p = (p & 0x00FFFFFFu) | (n & 0xFF) << 24;
        }
    Premultiply();
}

// Clears the pixels whose red, green and blue each lie within d of the key, ends included. A key
// red of 250 with d = 10 accepts 240 to 255.
void FBUF::ColourKey(std::uint32_t key, int d, const RECT* rect) {
    RECT r;
    if (!CutToBox(box, rect, &r))
        return;
    auto window = [d](int c, int* lo, int* hi) {
        *lo = std::clamp(c - d, 0, 255);
        *hi = std::clamp(c + d, 0, 255);
    };
    int rl, rh, gl, gh, bl, bh;
    window(int(PixelRed(key)), &rl, &rh);
    window(int(PixelGreen(key)), &gl, &gh);
    window(int(PixelBlue(key)), &bl, &bh);
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
            std::uint32_t& p = _rows[y][x];
            if (PixelAlpha(p) == 0)
                continue;
            // The comparison uses an unpremultiplied copy, so pixels that stay do not lose
            // precision by being converted there and back.
            std::uint32_t q = p;
            Pixel::Unpremultiply(q);
            const int red = int(PixelRed(q)), green = int(PixelGreen(q)), blue = int(PixelBlue(q));
            if (red >= rl && red <= rh && green >= gl && green <= gh && blue >= bl && blue <= bh)
                p = 0;
        }
}

// Rebuilds the rows of one field from the other, either by repeating a neighbouring row or by
// averaging the two around it. The rows read have the opposite parity and are not written here, so
// the order of rows does not matter.
void FBUF::SuppressMotion(bool odd_field, bool interpolate, const RECT* rect) {
    RECT r;
    // A single row has no other field to rebuild it from.
    if (_height < 2 || !CutToBox(box, rect, &r))
        return;
    for (LONG i = r.top; i < r.bottom; ++i) {
        if ((i & 1) != (odd_field ? 1 : 0))
            continue;
        // The top row has only the row below it and the last row only the one above, so there both
        // neighbours are the same row.
        const LONG above = i == 0 ? i + 1 : i - 1;
        const LONG below = i + 1 >= _height ? i - 1 : i + 1;
        std::uint32_t* row = _rows[i];
        if (!interpolate) {
            std::memcpy(row + r.left, _rows[above] + r.left, std::size_t(r.right - r.left) * 4);
            continue;
        }
        for (LONG x = r.left; x < r.right; ++x) {
            const std::uint32_t a = _rows[above][x], b = _rows[below][x];
            std::uint32_t out = 0;
            for (int k = 0; k < 4; ++k)
                out |= ((Byte(a, k) + Byte(b, k)) >> 1) << (8 * k);
            row[x] = out;
        }
    }
}

void FBUF::ColourBars(const RECT* rect) {
    static constexpr std::uint32_t kBars[8] = {0xFFFFFFFF, 0xFFBFBF00, 0xFF00BFBF, 0xFF00BF00,
                                               0xFFBF00BF, 0xFFBF0000, 0xFF0000BF, 0xFF000000};
    RECT r;
    if (!CutToBox(box, rect, &r))
        return;
    const LONG w = r.right - r.left;
    for (int i = 0; i < 8; ++i) {
        // Each edge is computed from the full width, so neighbouring bars share an edge and the
        // last one ends at the right side. A width of 20 gives edges at 0, 2, 5, 7, 10, 12, 15, 17
        // and 20.
        RECT bar{r.left + i * w / 8, r.top, r.left + (i + 1) * w / 8, r.bottom};
        Fill(kBars[i], &bar);
    }
}

// Does no clipping of its own: the source area has to lie within the buffer, which Draw sees to
// before calling.
void FBUF::DrawDirect(CDC* dc, const RECT* destination, const POINT* offset) {
    if (!dc || !_block)
        return;
    const RECT d = destination ? *destination : box;
    const POINT o = offset ? *offset : POINT{0, 0};
    const int w = d.right - d.left, h = d.bottom - d.top;
    if (w <= 0 || h <= 0)
        return;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(_block.get());
    // Rows are stored bottom-up: the first source row counts from the bottom.
    dc->StretchDIBits(d.left, d.top, w, h, o.x, _height - (o.y + h), w, h, _block.get() + kInfoHeaderSize + kMaskBytes,
                      info, DIB_RGB_COLORS, SRCCOPY);
}

void FBUF::Draw(CDC* dc, const RECT* destination, const POINT* offset) {
    if (!dc)
        return;
    RECT d = destination ? *destination : box;
    const POINT o = offset ? *offset : POINT{0, 0};
    RECT s{o.x, o.y, o.x + (d.right - d.left), o.y + (d.bottom - d.top)};
    // The far sides are the destination's own, so on the device side only negative coordinates are
    // cut off.
    const RECT area{0, 0, d.right, d.bottom};
    if (!ClipJointly(area, box, &d, &s))
        return;
    const POINT at{s.left, s.top};
    // The whole buffer can go out straight from its block; a part is first copied into a buffer of
    // its own size and drawn from there in full.
    if (s.left == box.left && s.top == box.top && s.right == box.right && s.bottom == box.bottom && _block) {
        DrawDirect(dc, &d, &at);
        return;
    }
    FBUF part(s.right - s.left, s.bottom - s.top);
    part.Copy(*this, nullptr, &at);
    part.DrawDirect(dc, &d, nullptr);
}

// Draws the buffer between the outer and inner rectangles, taking each pixel from the same
// coordinates as it is drawn at. With no inner area the outer rectangle is drawn whole.
void FBUF::DrawAround(CDC* dc, const RECT* outer, const RECT* inner) {
    const bool inner_empty = !inner || inner->left >= inner->right || inner->top >= inner->bottom;
    if (inner_empty) {
        const POINT at = outer ? POINT{outer->left, outer->top} : POINT{0, 0};
        Draw(dc, outer, &at);
        return;
    }
    if (!outer || outer->left >= outer->right || outer->top >= outer->bottom)
        return;
    const RECT& o = *outer;
    const RECT& i = *inner;
    // The strips above and below run the full width and those at the sides only between them, so
    // no pixel is drawn twice. Strips that come out empty or inverted are skipped.
    const RECT strips[4] = {
        {o.left, o.top, o.right, std::min(i.top, o.bottom)},
        {o.left, std::max(i.bottom, o.top), o.right, o.bottom},
        {o.left, std::max(i.top, o.top), std::min(i.left, o.right), std::min(i.bottom, o.bottom)},
        {std::max(i.right, o.left), std::max(i.top, o.top), o.right, std::min(i.bottom, o.bottom)},
    };
    for (const RECT& strip : strips) {
        if (strip.left >= strip.right || strip.top >= strip.bottom)
            continue;
        const POINT at{strip.left, strip.top};
        Draw(dc, &strip, &at);
    }
}

// Looks at alpha alone, so leftover colour bytes do not matter, whereas IsZero wants all four
// bytes to be 0. A buffer without pixels answers 1 to both.
int FBUF::IsTransparent() const {
    for (int y = 0; y < _height; ++y)
        for (int x = 0; x < _width; ++x)
            if (PixelAlpha(_rows[y][x]))
                return 0;
    return 1;
}

int FBUF::IsZero() const {
    for (int y = 0; y < _height; ++y)
        for (int x = 0; x < _width; ++x)
            if (_rows[y][x])
                return 0;
    return 1;
}

// Compares size and pixel bytes, alpha included; a null pointer is unequal.
int FBUF::Equals(const FBUF* other) const {
    if (!other)
        return 0;
    if (other == this)
        return 1;
    if (other->_width != _width || other->_height != _height)
        return 0;
    for (int y = 0; y < _height; ++y)
        if (std::memcmp(_rows[y], other->_rows[y], std::size_t(_width) * 4) != 0)
            return 0;
    return 1;
}

// Splits part of a row into four planes of 16-bit values. The range is cut to the buffer first and
// index 0 holds the first column left, so from = -3 puts column 0 into r[0]. WriteRow counts
// differently.
void FBUF::ReadRow(int row, int from, int to, std::int16_t* r, std::int16_t* g, std::int16_t* b,
                   std::int16_t* a) const {
    if (row < 0 || row >= _height)
        return;
    from = std::max(from, 0), to = std::min(to, _width);
    for (int x = from, i = 0; x < to; ++x, ++i) {
        const std::uint32_t p = _rows[row][x];
        r[i] = std::int16_t(PixelRed(p)), g[i] = std::int16_t(PixelGreen(p)), b[i] = std::int16_t(PixelBlue(p));
        a[i] = std::int16_t(PixelAlpha(p));
    }
}

// Works down a column as ReadRow does along a row, with the same shift of indices when the range
// is cut.
void FBUF::ReadColumn(int column, int from, int to, std::int16_t* r, std::int16_t* g, std::int16_t* b,
                      std::int16_t* a) const {
    if (column < 0 || column >= _width)
        return;
    from = std::max(from, 0), to = std::min(to, _height);
    for (int y = from, i = 0; y < to; ++y, ++i) {
        const std::uint32_t p = _rows[y][column];
        r[i] = std::int16_t(PixelRed(p)), g[i] = std::int16_t(PixelGreen(p)), b[i] = std::int16_t(PixelBlue(p));
        a[i] = std::int16_t(PixelAlpha(p));
    }
}

namespace {

// Filtered planes may run outside the byte range, so alpha is held to 0-255 and each colour to
// 0-alpha, which keeps the pixel validly premultiplied. With alpha 100, red 120 becomes 100 and
// green -5 becomes 0.
std::uint32_t PlanePixel(std::int16_t r, std::int16_t g, std::int16_t b, std::int16_t a) {
    auto limit = [](int v, int hi) { return std::uint32_t(std::clamp(v, 0, hi)); };
    const std::uint32_t alpha = limit(a, 255);
    return MakePixel(alpha, limit(r, int(alpha)), limit(g, int(alpha)), limit(b, int(alpha)));
}

}  // namespace

// Writes the planes to columns from up to to, and clears the margins from start to from and from
// to to end. Index 0 belongs to column from even when that lies outside the buffer: such columns
// are skipped but still counted, so the rest keep their place.
void FBUF::WriteRow(int row, int start, int from, int to, int end, const std::int16_t* r, const std::int16_t* g,
                    const std::int16_t* b, const std::int16_t* a) {
    if (row < 0 || row >= _height)
        return;
    auto at = [&](int x) -> std::uint32_t* { return x >= 0 && x < _width ? &_rows[row][x] : nullptr; };
    for (int x = start; x < from; ++x)
        if (auto* p = at(x))
            *p = 0;
    for (int x = from, i = 0; x < to; ++x, ++i)
        if (auto* p = at(x))
            *p = PlanePixel(r[i], g[i], b[i], a[i]);
    for (int x = to; x < end; ++x)
        if (auto* p = at(x))
            *p = 0;
}

// The same as WriteRow down a column, with the margins above and below cleared.
void FBUF::WriteColumn(int column, int start, int from, int to, int end, const std::int16_t* r,
                       const std::int16_t* g, const std::int16_t* b, const std::int16_t* a) {
    if (column < 0 || column >= _width)
        return;
    auto at = [&](int y) -> std::uint32_t* { return y >= 0 && y < _height ? &_rows[y][column] : nullptr; };
    for (int y = start; y < from; ++y)
        if (auto* p = at(y))
            *p = 0;
    for (int y = from, i = 0; y < to; ++y, ++i)
        if (auto* p = at(y))
            *p = PlanePixel(r[i], g[i], b[i], a[i]);
    for (int y = to; y < end; ++y)
        if (auto* p = at(y))
            *p = 0;
}

// Fits the picture into the target size with its proportions kept and centres it; the margins stay
// transparent. An empty source box stands for the whole buffer with square pixels. The unnamed
// parameters have no effect.
KPTR<FBUF> FBUF::Resample(const SizeBox& target, SizeBox source, int quality, bool, const char*) const {
    if (source.IsEmpty())
        source = SizeBox{_width, _height, _height ? double(_width) / _height : 0};
    KPTR<FBUF> result = new FBUF(target.width, target.height);
    result->Fill(0);
    // Must come before the divisions by the source's size and aspect below.
    if (source.IsEmpty() || target.IsEmpty())
        return result;
    double sy = double(target.height) / source.height;
    double sx = (target.width / target.aspect) / (source.width / source.aspect);
    int w = static_cast<int>(source.width * sx), h = target.height;
    // The height is fitted first; if that makes the picture too wide, both scales shrink. A 400 x
    // 200 source of aspect 2 in a 100 x 100 target of aspect 1 starts at scale 0.5 and width 200,
    // so t = 0.5 gives scale 0.25 and a picture of 100 x 50.
    if (w > target.width) {
        const double t = double(target.width) / w;
        h = static_cast<int>(target.height * t);
        sx *= t, sy *= t;
        w = target.width;
    }
    // The margins are divided by the scale because the shift is applied before scaling. With 50
    // spare rows at scale 0.25, dy is 200; half of it, 100, scales back to a top margin of 25
    // rows.
    const int dx = static_cast<int>((target.width - w) / sx), dy = static_cast<int>((target.height - h) / sy);
    // Moved first, then scaled.
    const MAT4 m = MAT4::Translation(dx / 2, dy / 2, 0) * MAT4::Scaling(sx, sy, 1);
    RenderThroughMatrix(*this, m, *result, quality);
    return result;
}

// ---- ABUF ----

ABUF::ABUF() : KOBJ(&registration) {}

ABUF::ABUF(int width, int height) : KOBJ(&registration) {
    if (width < 0 || height < 0)
        k_error("Could not allocate %d bytes", 0);
    // Rows of an 8-bit DIB must fill whole 4-byte units, so the width is rounded up and the box
    // with it: asking for 5 columns gives 8. As in FBUF, the samples are left unset.
    _width = (width + 3) / 4 * 4;
    _height = height;
    box = RECT{0, 0, _width, height};
    if (_width == 0 || height == 0)
        return;
    const std::size_t bytes = std::size_t(_width) * height;
    _block = AllocateBlock<std::uint8_t>(bytes + 44);
    std::uint8_t* h = _block.get();
    std::memset(h, 0, 44);
    PutLe32(h, 40);
    PutLe32(h + 4, std::uint32_t(_width));
    PutLe32(h + 8, std::uint32_t(height));
    h[12] = 1;
    h[14] = 8;
    PutLe32(h + 20, std::uint32_t(std::min<std::size_t>(bytes, 0xFFFFFFFFu)));
    // The same reversal as in FBUF: row 0 is the top of the picture and lies last in the block.
    _rows.resize(height);
    for (int i = 0; i < height; ++i)
        _rows[i] = h + 44 + std::size_t(height - 1 - i) * _width;
}

ABUF::~ABUF() = default;

// Begins at the top row with a negative stride, here in bytes, one for each sample.
AlphaPlaneView ABUF::View() {
    if (_rows.empty())
        return {};
    return AlphaPlaneView{_rows[0], _width, _height, -std::ptrdiff_t(_width)};
}

void ABUF::Fill(std::uint8_t value, const RECT* rect) {
    RECT r;
    if (!CutToBox(box, rect, &r))
        return;
    for (LONG y = r.top; y < r.bottom; ++y)
        std::memset(_rows[y] + r.left, value, std::size_t(r.right - r.left));
}

// Clips and places the copy just as FBUF::Copy does, with one byte for each pixel.
void ABUF::Copy(const ABUF& source, const RECT* destination, const POINT* offset) {
    RECT d, s;
    if (!ClipCopy(box, source.box, destination, offset, &d, &s))
        return;
    for (LONG y = 0; y < d.bottom - d.top; ++y)
        std::memmove(_rows[d.top + y] + d.left, source._rows[s.top + y] + s.left, std::size_t(d.right - d.left));
}

}  // namespace fw::titler
