/*
 * Reads the pixels of a segment's five macroblocks into 8 x 8 sample blocks and transforms them,
 * filling one segment record. BuildSegment looks up each macroblock's address by segment number,
 * runs a converter for packed input or plane loaders for planar input, then calls Transform on
 * each block. The 100 Mb/s path goes through BuildHdMacroblock instead, which reorders and
 * transforms its own eight blocks. The converter templates take a small pixel reader as parameter,
 * so one loop can serve several byte orders. In the finished record a macroblock's luma blocks
 * come first, then CR, then CB.
 */
#include "filters/dv/encoder/segment_builder.h"

#include <algorithm>
#include <type_traits>

#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/encoder/forward_transform.h"
#include "filters/dv/encoder/picture_kernels.h"

namespace fw::dvencoder {
namespace {

// Halves round up, so Avg(1, 2) is 2; nested calls round at each level.
int Avg(int a, int b) { return (a + b + 1) / 2; }

// Byte access to one line of a packed picture: luma of pixel x, 4:2:2 chroma sample i (one per
// two pixels) and, for 32-bit pixels, the chroma bytes of pixel x.
struct CbFirst {
    static int Y(const uint8_t* l, int x) { return l[2 * x + 1]; }
    static int U(const uint8_t* l, int i) { return l[4 * i]; }
    static int V(const uint8_t* l, int i) { return l[4 * i + 2]; }
};
struct LumaFirst {
    static int Y(const uint8_t* l, int x) { return l[2 * x]; }
    static int U(const uint8_t* l, int i) { return l[4 * i + 1]; }
    static int V(const uint8_t* l, int i) { return l[4 * i + 3]; }
};
// This format has chroma at every pixel. U and V average pixels 2i and 2i + 1 into the 4:2:2
// sample that the other readers find ready, while PixelU and PixelV leave the pixels unmerged for
// the 4:1:1 code.
struct Ycbcr32 {
    static int Y(const uint8_t* l, int x) { return l[4 * x]; }
    static int U(const uint8_t* l, int i) { return Avg(l[8 * i + 1], l[8 * i + 5]); }
    static int V(const uint8_t* l, int i) { return Avg(l[8 * i + 2], l[8 * i + 6]); }
    static int PixelU(const uint8_t* l, int x) { return l[4 * x + 1]; }
    static int PixelV(const uint8_t* l, int x) { return l[4 * x + 2]; }
};

// Chroma filters of the 4:1:1 variants: over 4:2:2 samples (16 taps) or over pixels (24 taps).
constexpr int kI16[16] = {0, -1, -1, 1, 1, -1, 1, 18, 46, 46, 18, 1, -1, 1, 1, -2};
// Row k serves output k with the window fixed at sample 0, so nothing left of the macroblock is
// read. Each row sums to 128, as the other filters here do, so a flat line keeps its value through
// the shift by 7.
constexpr int kL16[4][16] = {{46, 64, 19, 0, 0, 2, 0, -2, -1, 0, 0, 0, 0, 0, 0, 0},
                             {1, 17, 47, 47, 17, 0, -1, 1, 1, -1, -1, 0, 0, 0, 0, 0},
                             {1, 0, 0, 17, 46, 46, 18, 1, -1, 1, 1, -1, -1, 0, 0, 0},
                             {-1, 0, 1, -1, 1, 18, 46, 46, 18, 1, -1, 1, 1, -1, -1, 0}};
// The window stays at samples -8 to 7, where 7 is the last of a 16-pixel macroblock. The two
// heaviest taps move instead, from samples 0 and 1 in the first row to 6 and 7 in the last.
constexpr int kR16[4][16] = {{0, -1, -1, 1, 1, -1, 1, 18, 46, 46, 18, 1, -1, 1, 1, -2},
                             {0, 0, 0, -1, -1, 1, 1, -1, 1, 18, 46, 46, 17, 0, 0, 1},
                             {0, 0, 0, 0, 0, -1, -1, 1, 1, -1, 0, 17, 47, 47, 17, 1},
                             {0, 0, 0, 0, 0, 0, 0, -1, -2, 0, 2, 0, 0, 19, 64, 46}};
constexpr int kI24[24] = {0, 0, 0, -1, 0, -1, 0, 1, 0, 2, 10, 25, 28, 28, 25, 10, 2, 0, 1, 0, -1, 0, -1, 0};
// Outputs 0 to 2 only: from output 3 on, the kI24 window starts at pixel 0 or later.
constexpr int kL24[3][24] = {{28, 53, 35, 12, 2, 1, 1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             {0, 3, 10, 24, 28, 27, 25, 10, 2, 0, 1, 0, -1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             {0, -2, 0, 1, 0, 2, 10, 25, 28, 28, 25, 10, 2, 0, 1, 0, -1, 0, -1, 0, 0, 0, 0, 0}};
// The last two right-edge filters fold the taps that fall past the picture's edge onto its last
// pixel, so that each sums to 128 and grey stays grey.
constexpr int kR24c[24] = {0, 0, 0, 0, 0, 0, 0, -1, 0, -1, 0, 1, 0, 2, 10, 25, 28, 28, 25, 10, 2, 0, 1, -2};
constexpr int kR24d[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, -1, 0, 1, 0, 2, 10, 25, 28, 28, 26, 10};

// A filter sum of 128ths, limited to 0..255.
int Filtered(int sum) { return sum < 0 ? 0 : std::min(sum >> 7, 255); }

// The window covers start to start + kTaps - 1. A negative start reads the macroblock to the left,
// so the caller must pick a table and start that stay inside the line. The sum is shifted without
// a rounding term: 1407 gives 10.
template <int kTaps, class Sample>
int Apply(const int* taps, int start, Sample sample) {
    int sum = 0;
    for (int t = 0; t < kTaps; ++t) sum += taps[t] * sample(start + t);
    return Filtered(sum);
}

// Output k (0..7 of a block row, or 0..3 of a right-edge half row) of one chroma component.
template <class R, bool kCb>
int Chroma411(const uint8_t* line, int k, int kind, bool filtered) {
    const auto u422 = [line](int i) { return kCb ? R::U(line, i) : R::V(line, i); };
    if (!filtered) {
        if constexpr (std::is_same_v<R, Ycbcr32>) {
            const auto q = [line](int x) { return kCb ? R::PixelU(line, x) : R::PixelV(line, x); };
            const int x = 4 * k;
            // The nesting weights the pixels unevenly: about 1/8 each for x + 1 and x + 2, 1/4 for
            // x and 1/2 for x + 3. Pixels 10, 20, 31, 40 give 26, then 18, then 29. Changing the
            // order changes the result.
            return Avg(Avg(Avg(q(x + 1), q(x + 2)), q(x)), q(x + 3));
        } else {
            return Avg(u422(2 * k), u422(2 * k + 1));
        }
    }
    if constexpr (std::is_same_v<R, Ycbcr32>) {
        const auto q = [line](int x) { return kCb ? R::PixelU(line, x) : R::PixelV(line, x); };
        if (kind == kRightEdge) {
            // Outputs 0 and 1 use the interior window, which ends at pixels 11 and 15. For output
            // 2 it would run to pixel 19, past the 16-pixel macroblock, so the last two outputs
            // keep the start at -8 and shift the taps instead.
            switch (k) {
            case 0: return Apply<24>(kI24, -12, q);
            case 1: return Apply<24>(kI24, -8, q);
            case 2: return Apply<24>(kR24c, -8, q);
            default: return Apply<24>(kR24d, -8, q);
            }
        }
        if (kind == kLeftEdge && k < 3) return Apply<24>(kL24[k], 0, q);
        if (kind == kLeftEdge && k == 3) return Apply<24>(kI24, 0, q);
        return Apply<24>(kI24, 4 * k - 12, q);
    } else {
        if (kind == kRightEdge) return Apply<16>(kR16[k], -8, u422);
        if (kind == kLeftEdge && k < 4) return Apply<16>(kL16[k], 0, u422);
        // The heaviest taps fall on samples 2k and 2k + 1. At k = 4 the window starts at 0, which
        // is why the left edge needs its own taps only for outputs 0 to 3. At k = 7 it ends at
        // sample 21, six samples into the macroblock to the right.
        return Apply<16>(kI16, 2 * k - 8, u422);
    }
}

// Blocks 0 to 3 receive luma, 4 CR and 5 CB. A macroblock is 32 x 8 pixels with its luma blocks
// side by side, except at the right edge, where it is 16 x 16 with them two by two.
template <class R>
void Convert411With(const uint8_t* at, ptrdiff_t pitch, bool filtered, int kind, int16_t (*b)[64]) {
    if (kind != kRightEdge) {
        for (int r = 0; r < 8; ++r) {
            const uint8_t* line = at + r * pitch;
            for (int x = 0; x < 32; ++x) b[x / 8][r * 8 + x % 8] = int16_t(R::Y(line, x));
            for (int k = 0; k < 8; ++k) {
                b[4][r * 8 + k] = int16_t(Chroma411<R, false>(line, k, kind, filtered));
                b[5][r * 8 + k] = int16_t(Chroma411<R, true>(line, k, kind, filtered));
            }
        }
        return;
    }
    for (int r = 0; r < 16; ++r) {
        const uint8_t* line = at + r * pitch;
        for (int x = 0; x < 16; ++x) b[(r / 8) * 2 + x / 8][(r % 8) * 8 + x % 8] = int16_t(R::Y(line, x));
        const int row = r % 8, column = r < 8 ? 0 : 4;
        for (int k = 0; k < 4; ++k) {
            b[4][row * 8 + column + k] = int16_t(Chroma411<R, false>(line, k, kind, filtered));
            b[5][row * 8 + column + k] = int16_t(Chroma411<R, true>(line, k, kind, filtered));
        }
    }
}

// Lines of the two chroma rows that each 4:2:0 block row averages, within its field.
constexpr int kFieldLine[8] = {0, 1, 4, 5, 8, 9, 12, 13};

template <class R>
void Convert420With(const uint8_t* at, ptrdiff_t pitch, int16_t (*b)[64]) {
    for (int r = 0; r < 16; ++r) {
        const uint8_t* line = at + r * pitch;
        for (int x = 0; x < 16; ++x) b[(r / 8) * 2 + x / 8][(r % 8) * 8 + x % 8] = int16_t(R::Y(line, x));
    }
    for (int r = 0; r < 8; ++r) {
        const uint8_t* upper = at + kFieldLine[r] * pitch;
        const uint8_t* lower = upper + 2 * pitch;
        for (int i = 0; i < 8; ++i) {
            b[4][r * 8 + i] = int16_t(Avg(R::V(upper, i), R::V(lower, i)));
            b[5][r * 8 + i] = int16_t(Avg(R::U(upper, i), R::U(lower, i)));
        }
    }
}

template <class R>
void Convert422With(const uint8_t* at, ptrdiff_t pitch, int16_t (*b)[64]) {
    for (int r = 0; r < 8; ++r) {
        const uint8_t* line = at + r * pitch;
        for (int x = 0; x < 16; ++x) b[x / 8][r * 8 + x % 8] = int16_t(R::Y(line, x));
        for (int i = 0; i < 8; ++i) {
            b[2][r * 8 + i] = int16_t(R::V(line, i));
            b[3][r * 8 + i] = int16_t(R::U(line, i));
        }
    }
}

template <class R>
void ConvertHdWith(const uint8_t* at, ptrdiff_t pitch, bool half_height, int16_t (*b)[64]) {
    for (int half = 0; half < 2; ++half) {
        const uint8_t* origin = half_height ? at : at + 8 * half * pitch;
        // Counted in pixels, while a chroma sample spans two, hence first / 2 below: the second
        // half of a 32 x 8 macroblock starts at pixel 16 and chroma sample 8.
        const int first = half_height ? 16 * half : 0;
        int16_t(*out)[64] = b + 4 * half;
        for (int r = 0; r < 8; ++r) {
            const uint8_t* line = origin + r * pitch;
            for (int x = 0; x < 16; ++x) out[x / 8][r * 8 + x % 8] = int16_t(4 * R::Y(line, first + x));
            for (int i = 0; i < 8; ++i) {
                out[2][r * 8 + i] = int16_t(4 * R::V(line, first / 2 + i));
                out[3][r * 8 + i] = int16_t(4 * R::U(line, first / 2 + i));
            }
        }
    }
}

// Planar loaders: `columns` x `lines` bytes of a plane into consecutive blocks of eight columns.
void LoadPlane(const uint8_t* at, ptrdiff_t pitch, int columns, int lines, int16_t (*b)[64]) {
    // `lines` must not exceed 8, because r * 8 indexes into one 64-entry block. Sixteen-line luma
    // therefore takes two calls, the second starting 8 lines down and writing from b + 2.
    for (int r = 0; r < lines; ++r) {
        const uint8_t* line = at + r * pitch;
        for (int x = 0; x < columns; ++x) b[x / 8][r * 8 + x % 8] = int16_t(line[x]);
    }
}

// Folds a strip of 4 columns by 16 lines into one block, upper half left and lower half right, the
// same arrangement that Convert411With gives a right-edge macroblock.
void LoadRightEdgeChroma(const uint8_t* at, ptrdiff_t pitch, int16_t* block) {
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 4; ++k) {
            block[r * 8 + k] = int16_t(at[r * pitch + k]);
            block[r * 8 + 4 + k] = int16_t(at[(r + 8) * pitch + k]);
        }
    }
}

// Planar counterpart of the chroma loop in Convert420With: reads 16 lines of one component and
// averages them in pairs within each field.
void LoadFieldAveragedChroma(const uint8_t* at, ptrdiff_t pitch, int16_t* block) {
    for (int r = 0; r < 8; ++r) {
        const uint8_t* upper = at + kFieldLine[r] * pitch;
        for (int i = 0; i < 8; ++i) block[r * 8 + i] = int16_t(Avg(upper[i], upper[2 * pitch + i]));
    }
}

// The mode comes first because it selects the transform: nonzero takes the 2-4-8 form. Either
// transform yields two coefficient sets, rounded to nearest and toward zero. Their peaks can
// differ, so each set gets its own class, both from the same table row.
void Transform(EncodeSegment& segment, int d, int row) {
    segment.mode[d] = LinePairActivity(segment.samples[d]);
    const AcPeaks peaks =
        segment.mode[d] ? ForwardDct248(segment.samples[d], segment.transformed[d], segment.transformedTowardZero[d])
                        : ForwardDct88(segment.samples[d], segment.transformed[d], 1, segment.transformedTowardZero[d]);
    segment.blockClass[d] = ClassOfPeak(peaks.nearest, row);
    segment.blockClassTowardZero[d] = ClassOfPeak(peaks.toward_zero, row);
}

// The class-table row of each block of a macroblock.
const int* ClassRows(Builder builder) {
    static constexpr int kRows6[6] = {0, 1, 2, 3, 4, 5};
    static constexpr int kRowsPlanar4[4] = {0, 1, 4, 5};
    return builder == Builder::kPlanar422 ? kRowsPlanar4 : kRows6;
}

}  // namespace

// `p` is 5 * segment + macroblock within a sequence of 27 segments. The right edge is macroblock 4
// of segments 24 to 26 (5 * 24 + 4 = 124), the left edge macroblock 3 of segments 0 to 5, giving
// 3, 8 and so on up to 28.
int MacroblockKind411(int p) {
    if (p == 124 || p == 129 || p == 134) return kRightEdge;
    if (p <= 28 && p % 5 == 3) return kLeftEdge;
    return kInterior;
}

void Convert411(const uint8_t* at, ptrdiff_t pitch, Reader reader, bool filtered, int kind, int16_t (*blocks)[64]) {
    switch (reader) {
    case Reader::kCbFirst: Convert411With<CbFirst>(at, pitch, filtered, kind, blocks); break;
    case Reader::kLumaFirst: Convert411With<LumaFirst>(at, pitch, filtered, kind, blocks); break;
    default: Convert411With<Ycbcr32>(at, pitch, filtered, kind, blocks); break;
    }
}

// The two packed 4:2:2 orders go to a kernel whose flag tells whether luma comes first; only the
// default uses the template. Either route has to give four luma blocks, then CR, then CB, since
// BuildSegment assigns class rows by position.
void Convert420(const uint8_t* at, ptrdiff_t pitch, Reader reader, int16_t (*blocks)[64]) {
    switch (reader) {
    case Reader::kCbFirst: kernels::Convert420Packed(at, pitch, false, blocks); break;
    case Reader::kLumaFirst: kernels::Convert420Packed(at, pitch, true, blocks); break;
    default: Convert420With<Ycbcr32>(at, pitch, blocks); break;
    }
}

void Convert422(const uint8_t* at, ptrdiff_t pitch, Reader reader, int16_t (*blocks)[64]) {
    switch (reader) {
    case Reader::kCbFirst: Convert422With<CbFirst>(at, pitch, blocks); break;
    case Reader::kLumaFirst: Convert422With<LumaFirst>(at, pitch, blocks); break;
    default: Convert422With<Ycbcr32>(at, pitch, blocks); break;
    }
}

// The default differs from the other converters: kPlanar would be read as luma-first here and as
// 32-bit pixels there, so callers must name a packed format.
void ConvertHd(const uint8_t* at, ptrdiff_t pitch, Reader reader, bool half_height, int16_t (*blocks)[64]) {
    switch (reader) {
    case Reader::kCbFirst: ConvertHdWith<CbFirst>(at, pitch, half_height, blocks); break;
    case Reader::kYcbcr32: ConvertHdWith<Ycbcr32>(at, pitch, half_height, blocks); break;
    default: ConvertHdWith<LumaFirst>(at, pitch, half_height, blocks); break;
    }
}

namespace {

// Converter order Y, Y, CR, CB of each half into the coded order Y Y Y Y, CR CR, CB CB.
constexpr int kHdCodedOrder[8] = {0, 1, 4, 5, 2, 6, 3, 7};

// One field decision, made on the converter's block order before the copy, covers all eight
// blocks. Coded block 3 then takes converted block 5, and coded block 4, the first CR, takes
// converted block 2.
void BuildHdMacroblock(EncodeSegment& segment, const MacroblockAddress& at, ptrdiff_t pitch, Reader reader, int i) {
    int16_t converted[8][64];
    ConvertHd(at.luma, pitch, reader, at.half_height, converted);
    const int mode = DecideFieldsHd(converted);
    for (int n = 0; n < 8; ++n) {
        const int d = 8 * i + n;
        std::copy(converted[kHdCodedOrder[n]], converted[kHdCodedOrder[n]] + 64, segment.samples[d]);
        ForwardDct88(segment.samples[d], segment.transformed[d], 4);
        segment.mode[d] = mode;
        // Provisional: SearchQnoHd writes the classes when it chooses the quantisation number.
        segment.blockClass[d] = 0;
    }
}

}  // namespace

// segmentIndex and blocksPerMacroblock must be set beforehand. The latter has to match the
// builder, because it spaces the macroblocks in the record, and state.addresses needs five
// consecutive entries per segment.
void BuildSegment(EncodeSegment& segment, const EncoderState& state, const BuilderChoice& choice) {
    const int per = segment.blocksPerMacroblock;
    const ptrdiff_t pitch = state.signed_pitch, chroma_pitch = state.chroma_pitch;
    for (int i = 0; i < 5; ++i) {
        const size_t index = size_t(5 * segment.segmentIndex + i);
        const MacroblockAddress& at = state.addresses[index];
        int16_t(*b)[64] = segment.samples + i * per;
        if (choice.builder == Builder::kHd) {
            BuildHdMacroblock(segment, at, pitch, choice.reader, i);
            continue;
        }
        switch (choice.builder) {
        case Builder::kPacked411:
            // Addresses run on across sequences of 135 macroblocks, and the edge rule wants the
            // position within one: index 264 becomes 129, a right edge.
            Convert411(at.luma, pitch, choice.reader, choice.filtered, MacroblockKind411(int(index % 135)), b);
            break;
        case Builder::kPlanar411:
            if (MacroblockKind411(int(index % 135)) == kRightEdge) {
                LoadPlane(at.luma, pitch, 16, 8, b);
                LoadPlane(at.luma + 8 * pitch, pitch, 16, 8, b + 2);
                LoadRightEdgeChroma(at.cr, chroma_pitch, b[4]);
                LoadRightEdgeChroma(at.cb, chroma_pitch, b[5]);
            } else {
                LoadPlane(at.luma, pitch, 32, 8, b);
                LoadPlane(at.cr, chroma_pitch, 8, 8, b + 4);
                LoadPlane(at.cb, chroma_pitch, 8, 8, b + 5);
            }
            break;
        case Builder::kPacked420: Convert420(at.luma, pitch, choice.reader, b); break;
        case Builder::kPlanar420:
        case Builder::kPlanar422To420:
            LoadPlane(at.luma, pitch, 16, 8, b);
            LoadPlane(at.luma + 8 * pitch, pitch, 16, 8, b + 2);
            // Both planar inputs share the luma layout. 4:2:2 chroma has 16 lines per macroblock
            // where 4:2:0 has 8, so only the former is averaged.
            if (choice.builder == Builder::kPlanar420) {
                LoadPlane(at.cr, chroma_pitch, 8, 8, b + 4);
                LoadPlane(at.cb, chroma_pitch, 8, 8, b + 5);
            } else {
                LoadFieldAveragedChroma(at.cr, chroma_pitch, b[4]);
                LoadFieldAveragedChroma(at.cb, chroma_pitch, b[5]);
            }
            break;
        case Builder::kPacked422: Convert422(at.luma, pitch, choice.reader, b); break;
        case Builder::kPlanar422:
            LoadPlane(at.luma, pitch, 16, 8, b);
            LoadPlane(at.cr, chroma_pitch, 8, 8, b + 2);
            LoadPlane(at.cb, chroma_pitch, 8, 8, b + 3);
            break;
        case Builder::kHd: break;
        }
        const int* rows = ClassRows(choice.builder);
        // `per` must not exceed the length of the row table: four for kPlanar422, six otherwise.
        for (int j = 0; j < per; ++j) Transform(segment, i * per + j, rows[j]);
    }
}

}  // namespace fw::dvencoder
