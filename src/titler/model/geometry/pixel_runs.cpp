/*
 * Encodes 32-bit pixel rows as packets and draws packet rows, of pixels or of coverage, into
 * 32-bit buffers and 8-bit alpha planes. Each drawing method first asks ClipTo for the visible
 * rectangle, then hands a small function to WalkPixels or WalkCoverage, which decode the packets
 * and report pieces already clipped and in destination coordinates. The drawing functions
 * therefore hold pixel arithmetic and no bounds tests on the destination. Pixel scaling divides by
 * 256, not 255, so the methods that scale pixels treat a factor of 255 apart.
 */
#include "titler/model/geometry/pixel_runs.h"

#include <algorithm>

#include "titler/model/geometry/kcolor.h"

namespace fw::titler {

namespace {

// 127 is the largest positive count a signed byte holds; CompressFrom keeps to it although pixel
// rows have 32-bit control values.
constexpr int kLongestPacket = 127;

std::uint32_t Channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFF; }
std::uint32_t Alpha(std::uint32_t p) { return p >> 24; }

// Every channel, alpha included, times k / 256.
std::uint32_t ScaleAll(std::uint32_t p, std::uint32_t k) {
    // Rounds down, and k = 255 is not neutral: 255 * 255 >> 8 is 254. Callers therefore skip the
    // scaling when their factor is 255.
    return (Channel(p, 24) * k >> 8) << 24 | (Channel(p, 16) * k >> 8) << 16 | (Channel(p, 8) * k >> 8) << 8 |
           (Channel(p, 0) * k >> 8);
}
std::uint32_t WithAlpha(std::uint32_t p, std::uint32_t a) { return (p & 0x00FFFFFFu) | a << 24; }
// The source alpha scaled by k / 256, and the colours too when premultiplied.
std::uint32_t ScaleSource(std::uint32_t s, std::uint32_t k, bool premultiplied) {
    // At k = 128 a straight 0xFF406080 becomes 0x7F406080; premultiplied, the colours have to
    // shrink with the alpha, giving 0x7F203040.
    return premultiplied ? ScaleAll(s, k) : WithAlpha(s, Alpha(s) * k >> 8);
}

// Adding 255 rounds up, so full coverage yields exactly `opacity`: v = 255 at opacity 128 is 32895
// / 256 = 128. AddToPlane and SubtractAlphaFromPlane rely on this when they compare the result
// with `opacity`.
int ScalePlane(int v, int opacity) { return opacity == 255 ? v : (opacity * v + 255) / 256; }

}  // namespace

std::uint32_t BlendOver(std::uint32_t d, std::uint32_t s, bool premultiplied) {
    const std::uint32_t u = Alpha(s);
    // A clear destination has no colour to mix in, so the source replaces it whole, whatever its
    // alpha.
    if (Alpha(d) == 0)
        return s;
    if (premultiplied) {
        std::uint32_t out = 0;
        // Source plus what it lets through of the destination: with u = 128, a destination channel
        // of 200 contributes (200 * 127 + 128) / 256 = 99. The cap at 255 keeps a sum from
        // spilling into the next channel.
        for (int shift : {24, 16, 8, 0})
            out |= std::min<std::uint32_t>(255, Channel(s, shift) + (Channel(d, shift) * (255 - u) + 128) / 256)
                   << shift;
        return out;
    }
    const std::uint32_t a = Alpha(d);
    std::uint32_t new_alpha, weight;
    // A destination of alpha 254 or 255 counts as opaque, so the source alpha alone is the weight
    // and the result is fully opaque.
    if (a > 253) {
        new_alpha = 255, weight = u;
    } else {
        // Union of the two alphas, then the source's share of it in 256ths. With a = u = 128 the
        // union is 256 - 64 = 192 and the weight 128 * 256 / 192 = 170.
        new_alpha = a + u - (u * a + 255) / 256;
        weight = new_alpha ? u * 256 / new_alpha : 0;
    }
    std::uint32_t out = new_alpha << 24;
    for (int shift : {16, 8, 0}) {
        const int dc = int(Channel(d, shift)), sc = int(Channel(s, shift));
        // Integer division truncates towards zero, so the rounding term takes the sign of the
        // difference. At weight 170, going from 100 to 200 gives 100 + 17128 / 256 = 166.
        const int moved = dc + (int(weight) * (sc - dc) + (sc >= dc ? 128 : -128)) / 256;
        out |= std::uint32_t(std::clamp(moved, 0, 255)) << shift;
    }
    return out;
}

// Source pixels from the clamped left edge land in column 0, and `first_row` belongs to the
// clamped top, so a rectangle starting outside the source does not shift the picture. The pixels A
// A B C C are stored as 2 A, -1 B, 2 C, 0 0.
void PIXEL_RUNS::CompressFrom(const PixelBufferView& source, const RECT& rect, int first_row) {
    const int left = std::max<int>(0, rect.left), right = std::min<int>(source.width, rect.right);
    const int top = std::max<int>(0, rect.top), bottom = std::min<int>(source.height, rect.bottom);
    for (int y = top, row = first_row; y < bottom && row < _height; ++y, ++row) {
        // Rows above the array are dropped, but the source still advances with them: first_row =
        // -2 skips two source rows.
        if (row < 0)
            continue;
        std::vector<std::int32_t>& out = _pixel_rows[row];
        out.clear();
        const std::uint32_t* p = source.Row(y);
        int x = left;
        while (x < right) {
            // The last pixel is handled first because the comparison below reads p[x + 1], which
            // must stay inside the rectangle.
            if (x + 1 == right) {
                out.push_back(1), out.push_back(std::int32_t(p[x]));
                ++x;
                continue;
            }
            if (p[x] == p[x + 1]) {
                int e = 2;
                while (x + e < right && p[x + e] == p[x])
                    ++e;
                int left_over = e;
                if (e > kLongestPacket) {
                    // Splits a long run so that the remainder is 1 to 127 and never 0, since a
                    // control value of 0 would mean "to the end of the row". For e = 300 this
                    // gives two packets of 127 and one of 46; for e = 254, two of 127.
                    const int full = (e - 128) / kLongestPacket + 1;
                    for (int k = 0; k < full; ++k)
                        out.push_back(kLongestPacket), out.push_back(std::int32_t(p[x]));
                    left_over = (e - 128) % kLongestPacket + 1;
                }
                out.push_back(left_over), out.push_back(std::int32_t(p[x]));
                x += e;
                continue;
            }
            // Unequal pixels up to the first pair of equal neighbours.
            int count = 0;
            const int most = kLongestPacket;
            // The third test stops before a pair of equal neighbours, leaving them to a run
            // packet. The first pixel is already known to differ from its neighbour, so count is
            // at least 1 and the outer loop always advances.
            while (x + count < right && count < most && !(x + count + 1 < right && p[x + count] == p[x + count + 1]))
                ++count;
            if (x + count + 1 == right && count == most)
                ++count;  // the row's last pixel joins: 128 reaching the end
            out.push_back(-count);
            for (int k = 0; k < count; ++k)
                out.push_back(std::int32_t(p[x + k]));
            x += count;
        }
        // Closing packet: transparent zero up to the array's width. It also covers the columns to
        // the right of a rectangle narrower than the array, and makes an empty rectangle's row
        // wholly clear.
        out.push_back(0), out.push_back(0);
    }
}

// Intersects destination, area and the array placed at (dx, dy), with right and bottom exclusive.
// An array 50 wide at dx = -10 covers columns 0 to 39. Because the result lies within the array,
// the walkers can index rows by y - dy without a check.
std::optional<PIXEL_RUNS::Clip> PIXEL_RUNS::ClipTo(int width, int height, const RECT* area, int dx, int dy) const {
    RECT r{0, 0, width, height};
    if (area)
        r = {std::max<LONG>(0, area->left), std::max<LONG>(0, area->top), std::min<LONG>(width, area->right),
             std::min<LONG>(height, area->bottom)};
    const int left = std::max<int>(r.left, dx), top = std::max<int>(r.top, dy);
    const int right = std::min<int>(r.right, dx + _width), bottom = std::min<int>(r.bottom, dy + _height);
    if (left >= right || top >= bottom)
        return std::nullopt;
    // The offset travels with the rectangle because decoding has to begin at the array's own left
    // edge, even when that is outside the clip.
    return Clip{left, top, right, bottom, dx, dy};
}

// Calls visit(x, y, count, value) for each visible run piece, in destination coordinates.
template <class Visit>
void PIXEL_RUNS::WalkCoverage(const Clip& clip, Visit visit) const {
    // Packets have no index, so each row is decoded from its start and pieces left of the clip are
    // passed over. A row that ends early, or is empty, leaves its remaining pixels unvisited.
    for (int y = clip.top; y < clip.bottom; ++y) {
        const std::vector<std::int8_t>& row = _coverage_rows[y - clip.dy];
        int x = clip.dx;  // destination x of the packet's first pixel
        for (std::size_t i = 0; i < row.size() && x < clip.right;) {
            const int c = row[i++];
            if (c >= 0) {
                if (i >= row.size())
                    break;
                const int count = c == 0 ? clip.dx + _width - x : c;
                // Coverage is stored in signed bytes; the cast brings -1 back to 255.
                const int value = std::uint8_t(row[i++]);
                const int from = std::max(x, clip.left), to = std::min(x + count, clip.right);
                if (from < to)
                    visit(from, y, to - from, value);
                x += count;
                if (c == 0)
                    break;
            } else {
                // Literals outside the clip are still consumed, to keep x and i in step with the
                // packet.
                for (int k = 0; k < -c && i < row.size(); ++k, ++x) {
                    const int value = std::uint8_t(row[i++]);
                    if (x >= clip.left && x < clip.right)
                        visit(x, y, 1, value);
                }
            }
        }
    }
}

// The same decoding as WalkCoverage, over 32-bit rows; a change to the packet rules has to be made
// in both and in CompressFrom.
template <class Visit>
void PIXEL_RUNS::WalkPixels(const Clip& clip, Visit visit) const {
    for (int y = clip.top; y < clip.bottom; ++y) {
        const std::vector<std::int32_t>& row = _pixel_rows[y - clip.dy];
        int x = clip.dx;
        for (std::size_t i = 0; i < row.size() && x < clip.right;) {
            const int c = row[i++];
            if (c >= 0) {
                if (i >= row.size())
                    break;
                const int count = c == 0 ? clip.dx + _width - x : c;
                const std::uint32_t value = std::uint32_t(row[i++]);
                const int from = std::max(x, clip.left), to = std::min(x + count, clip.right);
                if (from < to)
                    visit(from, y, to - from, value);
                x += count;
                if (c == 0)
                    break;
            } else {
                for (int k = 0; k < -c && i < row.size(); ++k, ++x) {
                    const std::uint32_t value = std::uint32_t(row[i++]);
                    if (x >= clip.left && x < clip.right)
                        visit(x, y, 1, value);
                }
            }
        }
    }
}

void PIXEL_RUNS::CopyTo(PixelBufferView d, const RECT* area, int dx, int dy) const {
    if (auto clip = ClipTo(d.width, d.height, area, dx, dy))
        WalkPixels(*clip, [&](int x, int y, int count, std::uint32_t s) {
            // Plain replacement, alpha included: transparent pixels of the array overwrite the
            // destination too.
            std::fill_n(d.Row(y) + x, count, s);
        });
}

void PIXEL_RUNS::CompositeColour(PixelBufferView d, std::uint32_t colour, const RECT* area, int dx, int dy) const {
    // Read once before the walk, so one call uses a single colour mode for all its pixels.
    const bool premultiplied = ColorsShaped();
    const std::uint32_t ca = Alpha(colour);
    if (auto clip = ClipTo(d.width, d.height, area, dx, dy))
        WalkCoverage(*clip, [&](int x, int y, int count, int v) {
            if (v == 0)
                return;
            std::uint32_t s = colour;
            if (v != 255)
                s = premultiplied ? ScaleAll(colour, std::uint32_t(v)) : WithAlpha(colour, ca * std::uint32_t(v) >> 8);
            std::uint32_t* p = d.Row(y) + x;
            // Opaque pixels are stored directly; the straight blend's weight of 255 / 256 would
            // not reproduce the source exactly.
            if (Alpha(s) == 255) {
                std::fill_n(p, count, s);
                return;
            }
            for (int k = 0; k < count; ++k)
                p[k] = BlendOver(p[k], s, premultiplied);
        });
}

void PIXEL_RUNS::MaskBuffer(PixelBufferView d, bool invert, const RECT* area, int dx, int dy) const {
    // Destination pixels outside the array's rectangle are not visited and stay as they are, with
    // or without `invert`.
    if (auto clip = ClipTo(d.width, d.height, area, dx, dy))
        WalkCoverage(*clip, [&](int x, int y, int count, int v) {
            const std::uint32_t k = std::uint32_t(invert ? 255 - v : v);
            std::uint32_t* p = d.Row(y) + x;
            if (k == 255)
                return;
            for (int i = 0; i < count; ++i)
                p[i] = k == 0 ? 0 : Alpha(p[i]) != 0 ? ScaleAll(p[i], k) : p[i];
        });
}

void PIXEL_RUNS::CompositeImage(PixelBufferView d, int opacity, const AlphaPlaneView* mask, const RECT* area, int dx,
                                int dy) const {
    const bool premultiplied = ColorsShaped();
    if (auto clip = ClipTo(d.width, d.height, area, dx, dy))
        WalkPixels(*clip, [&](int x, int y, int count, std::uint32_t source) {
            std::uint32_t s = source;
            // Opacity above 255 acts as full and below 0 as none. Scaling happens once per piece,
            // since its pixels share one value.
            if (opacity < 255)
                s = ScaleSource(s, std::uint32_t(std::max(opacity, 0)), premultiplied);
            std::uint32_t* p = d.Row(y) + x;
            if (!mask && Alpha(s) == 255) {
                std::fill_n(p, count, s);
                return;
            }
            for (int i = 0; i < count; ++i) {
                std::uint32_t pixel = s;
                if (mask) {
                    // The mask is indexed by destination coordinates and is not moved by dx and
                    // dy. Past its right or bottom edge it reads as 0, which hides the pixel.
                    const int mx = x + i, my = y;
                    const int m = mx < mask->width && my < mask->height ? mask->Row(my)[mx] : 0;
                    if (Alpha(pixel) == 0 || m == 0)
                        continue;
                    // Opacity and mask multiply: alpha 255 at opacity 128 is 127, and a mask of
                    // 128 then makes it 63.
                    if (m < 255)
                        pixel = ScaleSource(pixel, std::uint32_t(m), premultiplied);
                    if (Alpha(pixel) == 0)
                        continue;
                }
                p[i] = Alpha(pixel) == 255 ? pixel : BlendOver(p[i], pixel, premultiplied);
            }
        });
}

void PIXEL_RUNS::AddToPlane(AlphaPlaneView d, int opacity, bool max_mode, const RECT* area, int dx, int dy) const {
    if (auto clip = ClipTo(d.width, d.height, area, dx, dy))
        WalkCoverage(*clip, [&](int x, int y, int count, int v) {
            const int f = ScalePlane(v, opacity);
            std::uint8_t* p = d.Row(y) + x;
            for (int i = 0; i < count; ++i) {
                const int old = p[i];
                // Max mode keeps the stronger value, so overlapping shapes do not build up where
                // they meet.
                if (max_mode)
                    p[i] = std::uint8_t(std::max(old, f));
                else if (f == opacity || old == 0)
                    p[i] = std::uint8_t(f);
                else if (f != 0 && opacity > 0)
                    p[i] = std::uint8_t(std::clamp(old + f - f * old / opacity, 0, 255));
            }
        });
}

void PIXEL_RUNS::SubtractFromPlane(AlphaPlaneView d, int opacity, const RECT* area, int dx, int dy) const {
    if (auto clip = ClipTo(d.width, d.height, area, dx, dy))
        WalkCoverage(*clip, [&](int x, int y, int count, int v) {
            const int g = ScalePlane(v, opacity);
            if (g <= 0)
                return;
            std::uint8_t* p = d.Row(y) + x;
            for (int i = 0; i < count; ++i)
                if (p[i] != 0)
                    p[i] = p[i] < g ? 0 : std::uint8_t(p[i] - (g * g + 255) / 256);
        });
}

void PIXEL_RUNS::SubtractAlphaFromPlane(AlphaPlaneView d, int opacity, const RECT* area, int dx, int dy) const {
    if (auto clip = ClipTo(d.width, d.height, area, dx, dy))
        WalkPixels(*clip, [&](int x, int y, int count, std::uint32_t s) {
            const int g = ScalePlane(int(Alpha(s)), opacity);
            std::uint8_t* p = d.Row(y) + x;
            for (int i = 0; i < count; ++i) {
                if (g == opacity)
                    p[i] = 0;
                else if (p[i] != 0 && g != 0)
                    p[i] = p[i] >= g ? std::uint8_t(p[i] - g) : 0;
            }
        });
}

}  // namespace fw::titler
