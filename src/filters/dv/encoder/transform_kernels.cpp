// Run-time dispatched kernels: this file is compiled once for each instruction set.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further instruction set, so this
// path must follow the file if it is moved or renamed. Code below that is not meant to be repeated
// has to stand under HWY_ONCE.
#define HWY_TARGET_INCLUDE "filters/dv/encoder/transform_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "filters/dv/encoder/transform_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace fw::dvencoder::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Products and sums are kept apart (no fused multiply-add), so that every level rounds alike.
template <class D>
HWY_INLINE void HorizontalPass(D d, const int16_t* HWY_RESTRICT samples, const float* HWY_RESTRICT horizontal,
                               float* HWY_RESTRICT rows) {
    // The tag is capped at eight lanes, and lane counts are powers of two, so steps of `lanes`
    // cover the eight columns exactly, with no remainder to handle.
    const size_t lanes = hn::Lanes(d);
    for (int i = 0; i < 8; ++i) {
        for (size_t h = 0; h < 8; h += lanes) {
            auto sum = hn::Zero(d);
            for (int j = 0; j < 8; ++j) {
                // One sample is spread over all lanes and weighted by row j of the table, so each
                // lane gathers its own column h and nothing has to be shuffled or transposed. With
                // four lanes the block runs twice, for h = 0-3 and 4-7.
                sum = hn::Add(sum, hn::Mul(hn::LoadU(d, horizontal + 8 * j + h), hn::Set(d, float(samples[8 * i + j]))));
            }
            hn::StoreU(sum, d, rows + 8 * i + h);
        }
    }
}

// The largest magnitudes of the AC terms written so far, of `out` and of `down`.
template <class DI>
struct Peaks {
    // Kept per lane while the loops run; StorePeaks folds the lanes into one number at the end.
    hn::Vec<DI> out, down;
};

// Rounds to the nearest integer (halves to even) and holds the result to 16 bits; when `down` is
// given, also writes there the same values rounded toward zero, except the first lane with
// `dc_first` (the DC term, always rounded to the nearest). The AC terms' magnitudes go into `peaks`.
template <class D, class V, class DI>
HWY_INLINE void StoreRounded(D d, V value, bool dc_first, int32_t* HWY_RESTRICT out, int32_t* HWY_RESTRICT down,
                             Peaks<DI>& peaks) {
    const DI di;
    // The clamp comes before both conversions, so neither can meet a float beyond its integer
    // range and both start from the same value: 40000.0 gives 32767 in `out` and in `down`.
    const auto held = hn::Min(hn::Max(value, hn::Set(d, -32768.0f)), hn::Set(d, 32767.0f));
    const auto rounded = hn::NearestInt(held);
    hn::StoreU(rounded, di, out);
    // The mask picks the lanes that count towards the peaks: all of them, or all but lane 0 where
    // that lane holds the DC term.
    const auto ac = dc_first ? hn::Not(hn::FirstN(di, 1)) : hn::FirstN(di, hn::Lanes(di));
    peaks.out = hn::Max(peaks.out, hn::IfThenElseZero(ac, hn::Abs(rounded)));
    if (down == nullptr) return;
    const auto truncated = hn::ConvertTo(di, held);
    // A value of -2.7 is stored as -3 in `out` and -2 in `down`; as the DC term it is -3 in both.
    hn::StoreU(dc_first ? hn::IfThenElse(hn::FirstN(di, 1), rounded, truncated) : truncated, di, down);
    peaks.down = hn::Max(peaks.down, hn::IfThenElseZero(ac, hn::Abs(truncated)));
}

// The peaks as two numbers; a magnitude of 32768 (from -32768) counts as 32767.
template <class DI>
HWY_INLINE void StorePeaks(DI di, const Peaks<DI>& peaks, int32_t* HWY_RESTRICT largest) {
    largest[0] = std::min(hn::GetLane(hn::MaxOfLanes(di, peaks.out)), int32_t(32767));
    // Without a `down` array its peak was never raised from zero, so 0 is reported here.
    largest[1] = std::min(hn::GetLane(hn::MaxOfLanes(di, peaks.down)), int32_t(32767));
}

// The horizontal pass leaves an 8 x 8 block of floats in `rows`; each output row v is then the sum
// of those rows weighted by row v of the vertical table. The gain multiplies the finished sum,
// just before rounding.
void TransformFrameImpl(const int16_t* HWY_RESTRICT samples, const float* HWY_RESTRICT horizontal,
                        const float* HWY_RESTRICT vertical, float gain, int32_t* HWY_RESTRICT out,
                        int32_t* HWY_RESTRICT down, int32_t* HWY_RESTRICT largest) {
    using DI = hn::RebindToSigned<hn::CappedTag<float, 8>>;
    const hn::CappedTag<float, 8> d;
    const DI di;
    const size_t lanes = hn::Lanes(d);
    HWY_ALIGN float rows[64];
    HorizontalPass(d, samples, horizontal, rows);
    Peaks<DI> peaks{hn::Zero(di), hn::Zero(di)};
    for (int v = 0; v < 8; ++v) {
        for (size_t h = 0; h < 8; h += lanes) {
            auto sum = hn::Zero(d);
            for (int i = 0; i < 8; ++i) {
                sum = hn::Add(sum, hn::Mul(hn::Set(d, vertical[8 * v + i]), hn::LoadU(d, rows + 8 * i + h)));
            }
            // Only the block that starts at row 0, column 0 contains the DC term. With four lanes
            // the block at column 4 of the same row is AC throughout.
            StoreRounded(d, hn::Mul(sum, hn::Set(d, gain)), v == 0 && h == 0, out + 8 * v + h,
                         down ? down + 8 * v + h : nullptr, peaks);
        }
    }
    StorePeaks(di, peaks, largest);
}

void TransformFieldsImpl(const int16_t* HWY_RESTRICT samples, const float* HWY_RESTRICT horizontal,
                         const float* HWY_RESTRICT vertical4, int32_t* HWY_RESTRICT out,
                         int32_t* HWY_RESTRICT down, int32_t* HWY_RESTRICT largest) {
    using DI = hn::RebindToSigned<hn::CappedTag<float, 8>>;
    const hn::CappedTag<float, 8> d;
    const DI di;
    const size_t lanes = hn::Lanes(d);
    HWY_ALIGN float rows[64];
    HorizontalPass(d, samples, horizontal, rows);
    Peaks<DI> peaks{hn::Zero(di), hn::Zero(di)};
    for (size_t h = 0; h < 8; h += lanes) {
        decltype(hn::Zero(d)) sums[4], differences[4];
        for (int z = 0; z < 4; ++z) {
            const auto upper = hn::LoadU(d, rows + 16 * z + h), lower = hn::LoadU(d, rows + 16 * z + 8 + h);
            sums[z] = hn::Add(upper, lower);
            differences[z] = hn::Sub(upper, lower);
        }
        for (int v = 0; v < 4; ++v) {
            auto s = hn::Zero(d), t = hn::Zero(d);
            for (int z = 0; z < 4; ++z) {
                const auto weight = hn::Set(d, vertical4[4 * v + z]);
                s = hn::Add(s, hn::Mul(weight, sums[z]));
                t = hn::Add(t, hn::Mul(weight, differences[z]));
            }
            StoreRounded(d, s, v == 0 && h == 0, out + 8 * v + h, down ? down + 8 * v + h : nullptr, peaks);
            // The first term of the differences, at row 4, column 0, is treated as AC: it is
            // truncated in `down` and takes part in the peaks.
            StoreRounded(d, t, false, out + 8 * (v + 4) + h, down ? down + 8 * (v + 4) + h : nullptr, peaks);
        }
    }
    StorePeaks(di, peaks, largest);
}

// `end` may be at most 64, as each position owns one bit of the result. Products are formed in 32
// signed bits, so the tables must keep (|c| + rounding) x reciprocal below 2^31.
uint64_t QuantiseImpl(const int16_t* HWY_RESTRICT coefficients, const uint16_t* HWY_RESTRICT rounding,
                      const uint16_t* HWY_RESTRICT reciprocal, int end, int16_t* HWY_RESTRICT out) {
    const hn::CappedTag<int32_t, 8> d;
    const hn::Rebind<int16_t, decltype(d)> d16;
    const hn::Rebind<uint16_t, decltype(d)> du16;
    const size_t lanes = hn::Lanes(d);
    const auto zero = hn::Zero(d);
    const auto largest = hn::Set(d, 255);
    uint64_t nonzero = 0;
    int p = 0;
    // Only whole vectors are taken here, so nothing at or past `end` is read or written.
    for (; p + int(lanes) <= end; p += int(lanes)) {
        const auto c = hn::PromoteTo(d, hn::LoadU(d16, coefficients + p));
        const auto m = hn::Min(hn::Abs(c), hn::Set(d, 32767));
        const auto sum = hn::Add(m, hn::PromoteTo(d, hn::LoadU(du16, rounding + p)));
        const auto recip = hn::BitCast(d, hn::PromoteTo(hn::RebindToUnsigned<decltype(d)>(), hn::LoadU(du16, reciprocal + p)));
        // With c = -100, rounding 2 and reciprocal 512 the product is 102 x 512 = 52224, which
        // shifted by 8 gives 204; the sign then makes it -204.
        const auto q = hn::Min(hn::ShiftRight<8>(hn::Mul(sum, recip)), largest);
        const auto signed_q = hn::IfThenElse(hn::Lt(c, zero), hn::Neg(q), q);
        hn::StoreU(hn::DemoteTo(d16, signed_q), d16, out + p);
        // At most eight lanes means that the first byte holds the whole mask, but the library may
        // write up to eight bytes, hence the size of the array.
        uint8_t bits[8] = {};
        hn::StoreMaskBits(d, hn::Ne(q, zero), bits);
        nonzero |= uint64_t(bits[0]) << p;
    }
    // Positions left over when `end` is not a multiple of the lane count. The arithmetic must stay
    // equal to the vector loop's, or results would differ between processors: with eight lanes and
    // end = 10, positions 8 and 9 come here, with four lanes also 8 and 9, with two lanes none.
    for (; p < end; ++p) {
        const int c = coefficients[p];
        const int m = c < 0 ? (c == -32768 ? 32767 : -c) : c;
        int q = (m + rounding[p]) * reciprocal[p] >> 8;
        q = q > 255 ? 255 : q;
        out[p] = int16_t(c < 0 ? -q : q);
        if (q != 0) nonzero |= uint64_t(1) << p;
    }
    return nonzero;
}

}  // namespace HWY_NAMESPACE
}  // namespace fw::dvencoder::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fw::dvencoder::kernels {

// Builds the table of per-target versions from which HWY_DYNAMIC_DISPATCH picks at the call.
HWY_EXPORT(TransformFrameImpl);
HWY_EXPORT(TransformFieldsImpl);
HWY_EXPORT(QuantiseImpl);

uint64_t Quantise(const int16_t* coefficients, const uint16_t* rounding, const uint16_t* reciprocal, int end,
                  int16_t* out) {
    return HWY_DYNAMIC_DISPATCH(QuantiseImpl)(coefficients, rounding, reciprocal, end, out);
}

void TransformFrame(const int16_t* samples, const float* horizontal, const float* vertical, float gain, int32_t* out,
                    int32_t* down, int32_t* largest) {
    // The kernels write both peaks unconditionally, so a caller who wants none gets a scratch
    // array. A null `down` is passed on as it is, since StoreRounded tests for it.
    int32_t ignored[2];
    HWY_DYNAMIC_DISPATCH(TransformFrameImpl)(samples, horizontal, vertical, gain, out, down, largest ? largest : ignored);
}

void TransformFields(const int16_t* samples, const float* horizontal, const float* vertical4, int32_t* out,
                     int32_t* down, int32_t* largest) {
    int32_t ignored[2];
    HWY_DYNAMIC_DISPATCH(TransformFieldsImpl)(samples, horizontal, vertical4, out, down, largest ? largest : ignored);
}

}  // namespace fw::dvencoder::kernels
#endif
