#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "components/scaler/scaler.h"

namespace fw::scaler {

namespace {

// Edge thresholds by filter index 0-51: how large a step across an edge may be and still be taken for
// a block artefact (alpha), and how flat each side must be (beta).
constexpr uint8_t kAlpha[52] = {0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   4,   4,
                                5,  6,  7,  8,  9,  10, 12,  13,  15,  17,  20,  22,  25,  28,  32,  36,  40,  45,
                                50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
constexpr uint8_t kBeta[52] = {0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  2,  2,
                               2, 3, 3, 3, 3,  4,  4,  4,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                               11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};

int Clip3(int lo, int hi, int v) {
    return v < lo ? lo : (v > hi ? hi : v);
}
uint8_t Pixel(int v) {
    return uint8_t(Clip3(0, 255, v));
}

// Filters one run of samples across an edge: q0 is at `q`, the samples on each side lie `step` bytes
// apart. `wide` allows the three-sample changes of luma; chroma touches only the two nearest samples.
void FilterLine(uint8_t* q, ptrdiff_t step, int strength, int index_a, int index_b, bool wide) {
    const int alpha = kAlpha[Clip3(0, 51, index_a)];
    const int beta = kBeta[Clip3(0, 51, index_b)];
    if (alpha == 0 || beta == 0)
        return;
    const int p0 = q[-step], p1 = q[-2 * step], q0 = q[0], q1 = q[step];
    if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta)
        return;
    const int p2 = wide ? q[-3 * step] : p1;
    const int q2 = wide ? q[2 * step] : q1;
    const bool ap = wide && std::abs(p2 - p0) < beta;
    const bool aq = wide && std::abs(q2 - q0) < beta;
    if (strength >= 4) {
        const bool flat = std::abs(p0 - q0) < (alpha >> 2) + 2;
        if (ap && flat) {
            const int p3 = q[-4 * step];
            q[-step] = Pixel((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
            q[-2 * step] = Pixel((p2 + p1 + p0 + q0 + 2) >> 2);
            q[-3 * step] = Pixel((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
        } else {
            q[-step] = Pixel((2 * p1 + p0 + q1 + 2) >> 2);
        }
        if (aq && flat) {
            const int q3 = q[3 * step];
            q[0] = Pixel((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
            q[step] = Pixel((p0 + q0 + q1 + q2 + 2) >> 2);
            q[2 * step] = Pixel((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
        } else {
            q[0] = Pixel((2 * q1 + q0 + p1 + 2) >> 2);
        }
        return;
    }
    const int tc0 = (alpha * strength + 16) >> 5;
    const int tc = wide ? tc0 + (ap ? 1 : 0) + (aq ? 1 : 0) : tc0 + 1;
    const int delta = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
    q[-step] = Pixel(p0 + delta);
    q[0] = Pixel(q0 - delta);
    if (ap)
        q[-2 * step] = uint8_t(p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1));
    if (aq)
        q[step] = uint8_t(q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1));
}

// One component of a layout: its first byte in a pixel group and the bytes from one sample to the next.
struct Channel {
    int offset;
    int step;
};

// Vertical edges lie 4k pixels into the macroblock, byte k of the first strength word; `pixel` is the
// bytes per pixel, `lines` the macroblock height.
template <int kPixel, int kLines, int kEdges, bool kWide, int kChannels>
void VerticalEdges(uint8_t* pixels, int32_t stride, const uint8_t* strengths, const Channel (&channels)[kChannels],
                   int index_a, int index_b) {
    for (int k = 0; k < kEdges; ++k) {
        const int strength = strengths[k];
        if (strength == 0)
            continue;
        const int edge = 4 * k * kPixel;  // byte of the edge within the line
        for (const Channel& c : channels) {
            // The first sample of this component at or right of the edge.
            const int first = c.offset + ((edge - c.offset + c.step - 1) / c.step) * c.step;
            for (int y = 0; y < kLines; ++y)
                FilterLine(pixels + ptrdiff_t(y) * stride + first, c.step, strength, index_a, index_b, kWide);
        }
    }
}

// Horizontal edges lie 4k lines down, word k of the strengths; every byte of the macroblock's width is
// filtered down its column.
void HorizontalEdges(uint8_t* pixels, int32_t stride, const uint8_t* strengths, int bytes, int words, bool wide,
                     int index_a, int index_b) {
    for (int k = 0; k < words; ++k) {
        const int strength = strengths[4 * k];
        if (strength == 0)
            continue;
        uint8_t* row = pixels + ptrdiff_t(4 * k) * stride;
        for (int x = 0; x < bytes; ++x)
            FilterLine(row + x, stride, strength, index_a, index_b, wide);
    }
}

constexpr Channel kOne[1] = {{0, 1}};
constexpr Channel kYuy2[3] = {{0, 2}, {1, 4}, {3, 4}};
constexpr Channel kUyvy[3] = {{1, 2}, {0, 4}, {2, 4}};
constexpr Channel kThree[3] = {{0, 3}, {1, 3}, {2, 3}};
constexpr Channel kFour[3] = {{0, 4}, {1, 4}, {2, 4}};  // the fourth byte (alpha) stays as it is

void LumaV(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    VerticalEdges<1, 16, 4, true>(p, s, st, kOne, a, b);
}
void LumaH(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    HorizontalEdges(p, s, st, 16, 4, true, a, b);
}
void ChromaV(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    VerticalEdges<1, 8, 2, false>(p, s, st, kOne, a, b);  // 8 samples wide: edges at 0 and 4
}
// A 4:2:0 chroma macroblock is 8 lines high, so only the edges at lines 0 and 4 lie inside it.
void Chroma420H(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    HorizontalEdges(p, s, st, 8, 2, false, a, b);
}
void Chroma422H(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    HorizontalEdges(p, s, st, 8, 4, false, a, b);
}
void Yuy2V(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    VerticalEdges<2, 16, 4, true>(p, s, st, kYuy2, a, b);
}
void UyvyV(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    VerticalEdges<2, 16, 4, true>(p, s, st, kUyvy, a, b);
}
void Packed2H(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    HorizontalEdges(p, s, st, 32, 4, true, a, b);
}
void Bytes3V(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    VerticalEdges<3, 16, 4, true>(p, s, st, kThree, a, b);
}
void Bytes3H(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    HorizontalEdges(p, s, st, 48, 4, true, a, b);
}
void Bytes4V(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    VerticalEdges<4, 16, 4, true>(p, s, st, kFour, a, b);
}
void Bytes4H(uint8_t* p, int32_t s, const uint8_t* st, int32_t a, int32_t b) {
    HorizontalEdges(p, s, st, 64, 4, true, a, b);
}

}  // namespace

EdgeLoopFunction GetEdgeLoopFkt(uint32_t fourcc, int32_t bit_count, int32_t vertical, int32_t chroma) {
    int32_t code = 0;
    int32_t order = 0;
    if (FAILED(FormatFromFourcc(fourcc, bit_count, &code, &order)))
        return nullptr;
    const bool v = vertical != 0;
    switch (code) {
        case kFormatPlanar420:
            if (chroma != 0)
                return v ? ChromaV : Chroma420H;
            return v ? LumaV : LumaH;
        case kFormat422:
            if (order == kOrderPlanar) {
                if (chroma != 0)
                    return v ? ChromaV : Chroma422H;
                return v ? LumaV : LumaH;
            }
            // Packed frames are walked whole; their chroma functions are never called on a plane.
            return v ? (order == kOrderChromaFirst ? UyvyV : Yuy2V) : Packed2H;
        case kFormatRgb24:
        case kFormatPacked444:
            return v ? Bytes3V : Bytes3H;
        case kFormatRgb32:
        case kFormatPacked444Alpha:
            return v ? Bytes4V : Bytes4H;
        default:
            return nullptr;
    }
}

}  // namespace fw::scaler
