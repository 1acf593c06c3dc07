// Run-time dispatched kernels: this file is compiled once for each instruction set.
#undef HWY_TARGET_INCLUDE
// Does the sample arithmetic of the decoder: the inverse DCT, storing or adding its results,
// motion prediction, and turning picture rows into packed YUV or RGB. foreach_target.h includes
// the path named here once for each instruction set, so the kernels are built repeatedly, each
// time in a namespace of their own, with plain loops for the scalar target and vectors for the
// others. The wrappers at the end are built once and pass each call to the variant for the running
// processor. A change to one branch has to be matched in the other to keep the output the same on
// all processors.
#define HWY_TARGET_INCLUDE "filters/videodecoder/kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filters/videodecoder/kernels.h"
#include "filters/videodecoder/idct_tables.h"

// Turns on the current target's instruction set for the functions up to HWY_AFTER_NAMESPACE, so
// the two must stay paired and outside any namespace.
HWY_BEFORE_NAMESPACE();
namespace fw::videodecoder::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR

// Gives overflow the same result as the saturating vector operations: 40000 becomes 32767 instead
// of wrapping to a negative value.
HWY_INLINE int16_t Saturate16(int32_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}
// Keeps the upper half of the 32-bit product, rounded down: 100 * 13036 = 1303600 gives 19, and -1
// * 13036 gives -1.
HWY_INLINE int16_t MulHigh16(int16_t a, int16_t b) { return static_cast<int16_t>((a * b) >> 16); }
HWY_INLINE int16_t Add16(int16_t a, int16_t b) { return Saturate16(a + b); }
HWY_INLINE int16_t Sub16(int16_t a, int16_t b) { return Saturate16(a - b); }
HWY_INLINE uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Plain code for processors without the vector instructions; the same arithmetic lane by lane.
void InverseDctImpl(int16_t* HWY_RESTRICT block) {
    const IdctTables& tables = GetIdctTables();
    int16_t rows[64];
    for (int v = 0; v < 8; ++v) {
        for (int n = 0; n < 8; ++n) {
            // Row 0's rounder adds 65536 >> 12 = 16, half of the column pass's divisor of 32, and
            // reaches every output through x0. With a single coefficient of 8 at position 0, row 0
            // becomes (65536 + 16384 * 8) >> 12 = 48 throughout, and all 64 outputs come to 1.
            int32_t sum = tables.rounder[v];
            for (int u = 0; u < 8; ++u) {
                sum += tables.weight[v][u][n] * block[8 * v + u];
            }
            // The weights have 15 fraction bits. Dropping 12 here and 5 after the column pass
            // leaves a factor of 1/4, the scale of an 8 by 8 inverse DCT, so neither shift can
            // change alone.
            rows[8 * v + n] = Saturate16(sum >> 12);
        }
    }
    for (int n = 0; n < 8; ++n) {
        const int16_t x0 = rows[n], x1 = rows[8 + n], x2 = rows[16 + n], x3 = rows[24 + n];
        const int16_t x4 = rows[32 + n], x5 = rows[40 + n], x6 = rows[48 + n], x7 = rows[56 + n];
        // tan(3pi/16) as a fraction of 65536 is 43790, too large for a signed 16-bit constant, so
        // kTan3 holds 43790 - 65536 = -21746 and adding x makes up the difference. kCos4 works the
        // same way.
        const auto times_tan3 = [](int16_t x) { return Add16(MulHigh16(x, kTan3), x); };
        const auto times_cos4 = [](int16_t x) { return Add16(MulHigh16(x, kCos4), x); };
        // Odd rows make b0 to b3 and even rows a0 to a3; outputs n and 7 - n are then the sum and
        // difference of one pair. Tangents are enough here because the row weights already contain
        // the matching cosines.
        const int16_t tp17 = Add16(x1, MulHigh16(x7, kTan1));
        const int16_t tm17 = Sub16(MulHigh16(x1, kTan1), x7);
        const int16_t tp35 = Add16(x3, times_tan3(x5));
        const int16_t tm35 = Sub16(times_tan3(x3), x5);
        const int16_t b0 = Add16(tp17, tp35);
        const int16_t b3 = Sub16(tm17, tm35);
        const int16_t u12 = Sub16(tp17, tp35);
        const int16_t u21 = Add16(tm17, tm35);
        const int16_t b1 = times_cos4(Add16(u12, u21));
        const int16_t b2 = times_cos4(Sub16(u12, u21));
        const int16_t tp26 = Add16(x2, MulHigh16(x6, kTan2));
        const int16_t tm26 = Sub16(MulHigh16(x2, kTan2), x6);
        const int16_t tp04 = Add16(x0, x4);
        const int16_t tm04 = Sub16(x0, x4);
        const int16_t a0 = Add16(tp04, tp26);
        const int16_t a3 = Sub16(tp04, tp26);
        const int16_t a1 = Add16(tm04, tm26);
        const int16_t a2 = Sub16(tm04, tm26);
        // Overwriting block is possible because the row pass has already moved all of it into
        // rows. Results lie between -1024 and 1023; limiting them to a byte is left to the store
        // kernels.
        block[n] = static_cast<int16_t>(Add16(a0, b0) >> 5);
        block[8 + n] = static_cast<int16_t>(Add16(a1, b1) >> 5);
        block[16 + n] = static_cast<int16_t>(Add16(a2, b2) >> 5);
        block[24 + n] = static_cast<int16_t>(Add16(a3, b3) >> 5);
        block[32 + n] = static_cast<int16_t>(Sub16(a3, b3) >> 5);
        block[40 + n] = static_cast<int16_t>(Sub16(a2, b2) >> 5);
        block[48 + n] = static_cast<int16_t>(Sub16(a1, b1) >> 5);
        block[56 + n] = static_cast<int16_t>(Sub16(a0, b0) >> 5);
    }
}

// With add, value is a correction to the sample already in the picture. Without it, value is
// centred on zero and gets an offset of 128: 0 is stored as 128, and -200 becomes -72 and is
// clamped to 0.
HWY_INLINE uint8_t StoreValue(uint8_t sample, int16_t value, bool add) {
    return add ? ClampByte(sample + value) : ClampByte(Add16(value, 128));
}

// Puts two 8 by 8 blocks side by side as eight rows of 16 bytes. The rows need not be adjacent: a
// stride of twice the picture's pitch fills every other line.
void StoreLumaRowsImpl(const int16_t* HWY_RESTRICT left, const int16_t* HWY_RESTRICT right,
                       uint8_t* HWY_RESTRICT dst, ptrdiff_t stride, bool add) {
    for (int r = 0; r < 8; ++r, dst += stride) {
        for (int i = 0; i < 8; ++i) {
            dst[i] = StoreValue(dst[i], left[8 * r + i], add);
            dst[8 + i] = StoreValue(dst[8 + i], right[8 * r + i], add);
        }
    }
}

// The chroma plane is interleaved, so cb goes to the even bytes and cr to the odd ones, again 16
// bytes a row.
void StoreChromaRowsImpl(const int16_t* HWY_RESTRICT cb, const int16_t* HWY_RESTRICT cr,
                         uint8_t* HWY_RESTRICT dst, ptrdiff_t stride, bool add) {
    for (int r = 0; r < 8; ++r, dst += stride) {
        for (int i = 0; i < 8; ++i) {
            dst[2 * i] = StoreValue(dst[2 * i], cb[8 * r + i], add);
            dst[2 * i + 1] = StoreValue(dst[2 * i + 1], cr[8 * r + i], add);
        }
    }
}

// Predicts rows of 16 bytes. step is the distance to the next sample of the same component: 1 for
// plain samples, 2 for interleaved chroma. half_x reads step bytes beyond the 16 and half_y one
// row beyond rows, so the source must extend that far.
void PredictRowsImpl(const uint8_t* HWY_RESTRICT src, ptrdiff_t src_stride, uint8_t* HWY_RESTRICT dst,
                     ptrdiff_t dst_stride, int rows, bool half_x, bool half_y, int step, bool average) {
    for (int r = 0; r < rows; ++r, src += src_stride, dst += dst_stride) {
        for (int i = 0; i < 16; ++i) {
            int p = src[i];
            if (half_x && half_y) {
                p = (p + src[i + step] + src[i + src_stride] + src[i + src_stride + step] + 2) >> 2;
            } else if (half_x) {
                p = (p + src[i + step] + 1) >> 1;
            } else if (half_y) {
                p = (p + src[i + src_stride] + 1) >> 1;
            }
            // Averages with what dst already holds, so the first of two predictions has to be
            // written without average. This rounds a second time, after the half-sample step.
            dst[i] = static_cast<uint8_t>(average ? (dst[i] + p + 1) >> 1 : p);
        }
    }
}

void PackYuvRowImpl(const uint8_t* HWY_RESTRICT luma, const uint8_t* HWY_RESTRICT chroma,
                    uint8_t* HWY_RESTRICT dst, int bytes, bool uyvy) {
    for (int byte = 0; byte < bytes; ++byte) {
        // Luma sits on even bytes, or on odd ones with uyvy. Bytes 0 to 3 are thus luma 0, chroma
        // 0, luma 1, chroma 1, and each luma and chroma pair swaps places for uyvy.
        const bool luma_byte = ((byte & 1) == 0) != uyvy;
        dst[byte] = luma_byte ? luma[byte / 2] : chroma[byte / 2];
    }
}

#else

using D8 = hn::FixedTag<uint8_t, 16>;
using D8Half = hn::FixedTag<uint8_t, 8>;
using D16 = hn::FixedTag<int16_t, 8>;
using DU16 = hn::FixedTag<uint16_t, 8>;

void InverseDctImpl(int16_t* HWY_RESTRICT block) {
    const D16 d16;
#if !HWY_ARCH_X86 || HWY_TARGET == HWY_EMU128
    // At most eight 32-bit lanes: a 128-bit target gets four and needs two turns of the loop over
    // half, a 256-bit one gets eight and needs one.
    const hn::CappedTag<int32_t, 8> d32;
    const hn::Rebind<int16_t, decltype(d32)> d16r;
#endif
    const IdctTables& tables = GetIdctTables();
    alignas(16) int16_t rows[64];

    // Row pass: each row is weighted by its own table, which folds in the column scaling.
    for (int v = 0; v < 8; ++v) {
        const int16_t* in = block + 8 * v;
        int16_t* out = rows + 8 * v;
        const auto coefficients = hn::Load(d16, in);
        // A row of zeros does not leave the pass as zeros but as its rounder >> 12, which is 16
        // for row 0 and 1 for row 1. The shortcut has to store that constant to agree with the
        // full sum.
        if (hn::AllTrue(d16, hn::Eq(coefficients, hn::Zero(d16)))) {
            hn::Store(hn::Set(d16, tables.zero_row[v]), d16, out);
            continue;
        }
#if HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128
        // Even and odd halves as sums of paired products: outputs 0-3 are even + odd, outputs
        // 7-4 even - odd.
        __m128i x = coefficients.raw;
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xD8), 0xD8);  // x0 x2 x1 x3 x4 x6 x5 x7
        const auto* pairs = reinterpret_cast<const __m128i*>(tables.pairs[v]);
        // Each 32-bit shuffle repeats one input pair across the register, to be multiplied by the
        // weights of outputs 0 to 3. The rounder is added to the even half alone, since that half
        // enters both the sum and the difference exactly once.
        const __m128i even = _mm_add_epi32(
            _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(x, 0x00), _mm_load_si128(pairs + 0)),
                          _mm_madd_epi16(_mm_shuffle_epi32(x, 0xAA), _mm_load_si128(pairs + 1))),
            _mm_set1_epi32(tables.rounder[v]));
        const __m128i odd = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(x, 0x55), _mm_load_si128(pairs + 2)),
                                          _mm_madd_epi16(_mm_shuffle_epi32(x, 0xFF), _mm_load_si128(pairs + 3)));
        // Packing saturates to 16 bits. The differences come out in the order 7, 6, 5, 4, so the
        // shuffle by 0x1B reverses the upper four lanes.
        const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(even, odd), 12),
                                               _mm_srai_epi32(_mm_sub_epi32(even, odd), 12));
        _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_shufflehi_epi16(packed, 0x1B));
#else
        // Eight 32-bit sums in as few vectors as the target holds.
        for (size_t half = 0; half < 8; half += hn::Lanes(d32)) {
            auto sum = hn::Set(d32, tables.rounder[v]);
            for (int u = 0; u < 8; ++u) {
                // A zero input adds nothing to the sum, so its load and multiplication can be left
                // out.
                if (in[u] != 0) {
                    sum = hn::Add(sum, hn::Mul(hn::Set(d32, in[u]), hn::Load(d32, tables.weight[v][u] + half)));
                }
            }
            hn::StoreU(hn::DemoteTo(d16r, hn::ShiftRight<12>(sum)), d16r, out + half);
        }
#endif
    }

    // Column pass: the butterfly with high-half products; a negative constant stands for
    // value - 1, so the product adds x back.
    const auto x0 = hn::Load(d16, rows + 0), x1 = hn::Load(d16, rows + 8);
    const auto x2 = hn::Load(d16, rows + 16), x3 = hn::Load(d16, rows + 24);
    const auto x4 = hn::Load(d16, rows + 32), x5 = hn::Load(d16, rows + 40);
    const auto x6 = hn::Load(d16, rows + 48), x7 = hn::Load(d16, rows + 56);
    const auto tan1 = hn::Set(d16, kTan1), tan2 = hn::Set(d16, kTan2);
    const auto tan3 = hn::Set(d16, kTan3), cos4 = hn::Set(d16, kCos4);
    const auto times_tan3 = [&](auto x) { return hn::SaturatedAdd(hn::MulHigh(x, tan3), x); };
    const auto times_cos4 = [&](auto x) { return hn::SaturatedAdd(hn::MulHigh(x, cos4), x); };

    // The steps and their order are those of the scalar branch. Every product rounds and every sum
    // saturates on its own, so regrouping them could change results.
    const auto tp17 = hn::SaturatedAdd(x1, hn::MulHigh(x7, tan1));
    const auto tm17 = hn::SaturatedSub(hn::MulHigh(x1, tan1), x7);
    const auto tp35 = hn::SaturatedAdd(x3, times_tan3(x5));
    const auto tm35 = hn::SaturatedSub(times_tan3(x3), x5);
    const auto b0 = hn::SaturatedAdd(tp17, tp35);
    const auto b3 = hn::SaturatedSub(tm17, tm35);
    const auto u12 = hn::SaturatedSub(tp17, tp35);
    const auto u21 = hn::SaturatedAdd(tm17, tm35);
    const auto b1 = times_cos4(hn::SaturatedAdd(u12, u21));
    const auto b2 = times_cos4(hn::SaturatedSub(u12, u21));

    const auto tp26 = hn::SaturatedAdd(x2, hn::MulHigh(x6, tan2));
    const auto tm26 = hn::SaturatedSub(hn::MulHigh(x2, tan2), x6);
    const auto tp04 = hn::SaturatedAdd(x0, x4);
    const auto tm04 = hn::SaturatedSub(x0, x4);
    const auto a0 = hn::SaturatedAdd(tp04, tp26);
    const auto a3 = hn::SaturatedSub(tp04, tp26);
    const auto a1 = hn::SaturatedAdd(tm04, tm26);
    const auto a2 = hn::SaturatedSub(tm04, tm26);

    hn::Store(hn::ShiftRight<5>(hn::SaturatedAdd(a0, b0)), d16, block + 0);
    hn::Store(hn::ShiftRight<5>(hn::SaturatedAdd(a1, b1)), d16, block + 8);
    hn::Store(hn::ShiftRight<5>(hn::SaturatedAdd(a2, b2)), d16, block + 16);
    hn::Store(hn::ShiftRight<5>(hn::SaturatedAdd(a3, b3)), d16, block + 24);
    hn::Store(hn::ShiftRight<5>(hn::SaturatedSub(a3, b3)), d16, block + 32);
    hn::Store(hn::ShiftRight<5>(hn::SaturatedSub(a2, b2)), d16, block + 40);
    hn::Store(hn::ShiftRight<5>(hn::SaturatedSub(a1, b1)), d16, block + 48);
    hn::Store(hn::ShiftRight<5>(hn::SaturatedSub(a0, b0)), d16, block + 56);
}

// Turns sixteen 16-bit values into bytes, low_values for bytes 0 to 7 and high_values for 8 to 15.
// dst is read only when add is set, and writing the result is left to the caller.
template <class V>
HWY_INLINE hn::Vec<D8> StoreValues(V low_values, V high_values, uint8_t* dst, bool add) {
    const D8 d8;
    const D8Half d8h;
    const D16 d16;
    if (add) {
        const auto samples = hn::LoadU(d8, dst);
        // The samples are widened as unsigned, so that 200 stays 200, and only then viewed as
        // signed for the addition.
        const auto low = hn::BitCast(d16, hn::PromoteTo(DU16(), hn::LowerHalf(d8h, samples)));
        const auto high = hn::BitCast(d16, hn::PromoteTo(DU16(), hn::UpperHalf(d8h, samples)));
        low_values = hn::SaturatedAdd(low, low_values);
        high_values = hn::SaturatedAdd(high, high_values);
    } else {
        const auto bias = hn::Set(d16, 128);
        low_values = hn::SaturatedAdd(low_values, bias);
        high_values = hn::SaturatedAdd(high_values, bias);
    }
    // Narrowing saturates to 0 to 255, so 200 + 100 = 300 ends as 255. Combine takes the upper
    // half first.
    return hn::Combine(d8, hn::DemoteTo(d8h, high_values), hn::DemoteTo(d8h, low_values));
}

void StoreLumaRowsImpl(const int16_t* HWY_RESTRICT left, const int16_t* HWY_RESTRICT right,
                       uint8_t* HWY_RESTRICT dst, ptrdiff_t stride, bool add) {
    const D16 d16;
    for (int r = 0; r < 8; ++r, dst += stride) {
        hn::StoreU(StoreValues(hn::Load(d16, left + 8 * r), hn::Load(d16, right + 8 * r), dst, add), D8(), dst);
    }
}

void StoreChromaRowsImpl(const int16_t* HWY_RESTRICT cb, const int16_t* HWY_RESTRICT cr,
                         uint8_t* HWY_RESTRICT dst, ptrdiff_t stride, bool add) {
    const D16 d16;
    for (int r = 0; r < 8; ++r, dst += stride) {
        const auto b = hn::Load(d16, cb + 8 * r);
        const auto c = hn::Load(d16, cr + 8 * r);
        // Interleaving the 16-bit values before narrowing puts them in the cb, cr order of the
        // bytes in dst, so the same StoreValues serves luma and chroma.
        const auto low = hn::InterleaveLower(d16, b, c);
        const auto high = hn::InterleaveUpper(d16, b, c);
        hn::StoreU(StoreValues(low, high, dst, add), D8(), dst);
    }
}

// Sums all four samples at 16 bits and rounds once. Two nested AverageRound calls would round
// twice: 0, 0, 0, 1 gives (1 + 2) >> 2 = 0 here, but 1 when averaged in pairs.
HWY_INLINE hn::Vec<D8> Average4(hn::Vec<D8> a, hn::Vec<D8> b, hn::Vec<D8> c, hn::Vec<D8> d) {
    const D8 d8;
    const D8Half d8h;
    const DU16 du16;
    const D16 d16;
    const auto widen_low = [&](hn::Vec<D8> v) { return hn::PromoteTo(du16, hn::LowerHalf(d8h, v)); };
    const auto widen_high = [&](hn::Vec<D8> v) { return hn::PromoteTo(du16, hn::UpperHalf(d8h, v)); };
    const auto two = hn::Set(du16, 2);
    const auto low = hn::ShiftRight<2>(
        hn::Add(hn::Add(hn::Add(widen_low(a), widen_low(b)), hn::Add(widen_low(c), widen_low(d))), two));
    const auto high = hn::ShiftRight<2>(
        hn::Add(hn::Add(hn::Add(widen_high(a), widen_high(b)), hn::Add(widen_high(c), widen_high(d))), two));
    // The averages are at most 255, so viewing them as signed for the narrowing changes no value.
    return hn::Combine(d8, hn::DemoteTo(d8h, hn::BitCast(d16, high)), hn::DemoteTo(d8h, hn::BitCast(d16, low)));
}

void PredictRowsImpl(const uint8_t* HWY_RESTRICT src, ptrdiff_t src_stride, uint8_t* HWY_RESTRICT dst,
                     ptrdiff_t dst_stride, int rows, bool half_x, bool half_y, int step, bool average) {
    const D8 d8;
    for (int r = 0; r < rows; ++r, src += src_stride, dst += dst_stride) {
        auto p = hn::LoadU(d8, src);
        if (half_x && half_y) {
            p = Average4(p, hn::LoadU(d8, src + step), hn::LoadU(d8, src + src_stride),
                         hn::LoadU(d8, src + src_stride + step));
        } else if (half_x) {
            // AverageRound computes (a + b + 1) >> 1 without overflow, which is the formula of the
            // scalar branch.
            p = hn::AverageRound(p, hn::LoadU(d8, src + step));
        } else if (half_y) {
            p = hn::AverageRound(p, hn::LoadU(d8, src + src_stride));
        }
        if (average) {
            p = hn::AverageRound(hn::LoadU(d8, dst), p);
        }
        hn::StoreU(p, d8, dst);
    }
}

void PackYuvRowImpl(const uint8_t* HWY_RESTRICT luma, const uint8_t* HWY_RESTRICT chroma,
                    uint8_t* HWY_RESTRICT dst, int bytes, bool uyvy) {
    const D8 d8;
    int i = 0;
    // Each turn writes 32 bytes from 16 luma and 16 chroma bytes, and only while all 32 fit, so
    // nothing beyond bytes is written. For 70 bytes, two turns write 64 and the loop below the
    // last 6.
    for (; (i + 16) * 2 <= bytes; i += 16) {
        const auto y = hn::LoadU(d8, luma + i);
        const auto c = hn::LoadU(d8, chroma + i);
        if (uyvy) {
            hn::StoreU(hn::InterleaveLower(d8, c, y), d8, dst + 2 * i);
            hn::StoreU(hn::InterleaveUpper(d8, c, y), d8, dst + 2 * i + 16);
        } else {
            hn::StoreU(hn::InterleaveLower(d8, y, c), d8, dst + 2 * i);
            hn::StoreU(hn::InterleaveUpper(d8, y, c), d8, dst + 2 * i + 16);
        }
    }
    for (int byte = 2 * i; byte < bytes; ++byte) {
        const bool luma_byte = ((byte & 1) == 0) != uyvy;
        dst[byte] = luma_byte ? luma[byte / 2] : chroma[byte / 2];
    }
}

#endif  // HWY_TARGET == HWY_SCALAR

// Halves the width only: each output sample is the rounded average of two neighbours in the same
// row, and choosing the rows is left to the caller. It is plain code shared by all targets.
void PackQuarterYuvRowImpl(const uint8_t* HWY_RESTRICT luma, const uint8_t* HWY_RESTRICT chroma,
                           uint8_t* HWY_RESTRICT dst, int bytes, bool uyvy) {
    for (int byte = 0; byte < bytes; ++byte) {
        const int pixel = byte / 2;
        const bool luma_byte = ((byte & 1) == 0) != uyvy;
        if (luma_byte) {
            dst[byte] = static_cast<uint8_t>((luma[2 * pixel] + luma[2 * pixel + 1] + 1) >> 1);
        } else {
            // Output chroma byte k averages the same component of source pairs 2j and 2j + 1.
            const int k = byte / 2;
            // The source holds interleaved pairs, so samples of one component are two bytes apart.
            // Output byte k = 3 gives first = 4 * 1 + 1 = 5 and averages chroma bytes 5 and 7.
            const int first = 4 * (k / 2) + (k & 1);
            dst[byte] = static_cast<uint8_t>((chroma[first] + chroma[first + 2] + 1) >> 1);
        }
    }
}

// Defined apart from ClampByte because RgbRowImpl is built for every target, while ClampByte
// exists only in the scalar branch.
HWY_INLINE uint8_t Clamp255(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Converts one row to blue, green, red byte order in fixed point. At quarter size two luma samples
// make one pixel, and each pixel has a chroma pair of its own.
void RgbRowImpl(const uint8_t* HWY_RESTRICT luma, const uint8_t* HWY_RESTRICT chroma, uint8_t* HWY_RESTRICT dst,
                int pixels, int bytes_per_pixel, bool quarter) {
    for (int i = 0; i < pixels; ++i, dst += bytes_per_pixel) {
        // Full size: pixel i uses chroma pair i / 2; quarter size: pair i, whose columns it averages.
        const int pair = quarter ? i : i / 2;
        const int y = quarter ? (luma[2 * i] + luma[2 * i + 1] + 1) >> 1 : luma[i];
        const int u = chroma[2 * pair] - 128;
        const int v = chroma[2 * pair + 1] - 128;
        // Scales by 4 * 19071 / 65536, about 1.164, after removing the black level of 16. Luma
        // below 16 counts as black, and 235 gives (219 * 4 * 19071) >> 16 = 254.
        const int scaled_y = ((std::max(y - 16, 0) * 4) * 19071) >> 16;
        const int bu = ((u * 8) * 16531) >> 16;
        int rv, g;
        if (quarter) {
            rv = ((v * 4) * 26149) >> 16;
            // Each product is shifted on its own here, whereas full size adds first and shifts
            // once, so the two can differ by one: u = 3 and v = 1 give -1 + -2 = -3 here and -2
            // below.
            g = (((v * 2) * -26640) >> 16) + ((u * -25625) >> 16);
        } else {
            rv = ((v * 8) * 13074) >> 16;
            g = (u * -12812 + v * -26640) >> 15;
        }
        // The sums can leave the byte range, as chroma may push a bright or dark pixel past either
        // end, so each component is clamped separately.
        dst[0] = Clamp255(scaled_y + bu);
        dst[1] = Clamp255(scaled_y + g);
        dst[2] = Clamp255(scaled_y + rv);
        if (bytes_per_pixel == 4) {
            dst[3] = 0;
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace fw::videodecoder::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fw::videodecoder::kernels {

// Each export collects the variants of one kernel from all target namespaces, so a kernel must be
// defined in both branches above or outside them. This part is under HWY_ONCE to keep the tables
// and wrappers from being defined again in each pass.
HWY_EXPORT(InverseDctImpl);
HWY_EXPORT(StoreLumaRowsImpl);
HWY_EXPORT(StoreChromaRowsImpl);
HWY_EXPORT(PredictRowsImpl);
HWY_EXPORT(PackYuvRowImpl);
HWY_EXPORT(PackQuarterYuvRowImpl);
HWY_EXPORT(RgbRowImpl);

// Transforms block in place; it must be 16-byte aligned, as the vector variants use aligned loads
// and stores.
void InverseDct(int16_t* block) { HWY_DYNAMIC_DISPATCH(InverseDctImpl)(block); }

// left and right need 16-byte alignment for the same reason, and so do cb and cr below, while dst
// may start at any address.
void StoreLumaRows(const int16_t* left, const int16_t* right, uint8_t* dst, ptrdiff_t stride, bool add) {
    HWY_DYNAMIC_DISPATCH(StoreLumaRowsImpl)(left, right, dst, stride, add);
}

void StoreChromaRows(const int16_t* cb, const int16_t* cr, uint8_t* dst, ptrdiff_t stride, bool add) {
    HWY_DYNAMIC_DISPATCH(StoreChromaRowsImpl)(cb, cr, dst, stride, add);
}

// src and dst must not overlap, since the kernels declare them restrict.
void PredictRows(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, int rows,
                 bool half_x, bool half_y, int step, bool average) {
    HWY_DYNAMIC_DISPATCH(PredictRowsImpl)(src, src_stride, dst, dst_stride, rows, half_x, half_y, step, average);
}

// bytes counts output bytes, two for each pixel, not pixels.
void PackYuvRow(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, int bytes, bool uyvy) {
    HWY_DYNAMIC_DISPATCH(PackYuvRowImpl)(luma, chroma, dst, bytes, uyvy);
}

void PackQuarterYuvRow(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, int bytes, bool uyvy) {
    HWY_DYNAMIC_DISPATCH(PackQuarterYuvRowImpl)(luma, chroma, dst, bytes, uyvy);
}

// pixels counts output pixels: at quarter size, n pixels read 2n luma and 2n chroma bytes. With 4
// bytes per pixel the last is set to 0; otherwise only three are written.
void RgbRow(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, int pixels, int bytes_per_pixel,
            bool quarter) {
    HWY_DYNAMIC_DISPATCH(RgbRowImpl)(luma, chroma, dst, pixels, bytes_per_pixel, quarter);
}

}  // namespace fw::videodecoder::kernels
#endif
