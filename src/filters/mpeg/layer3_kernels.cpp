// Run-time dispatched kernels: this file is compiled once for each instruction set.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/mpeg/layer3_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filters/mpeg/layer3_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace fw::mpeg {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// -1 in the lanes of odd subbands, whose odd outputs are negated, from subband `first` on.
template <class D>
HWY_INLINE hn::Vec<D> OddSubbandSigns(D d, size_t first) {
    HWY_ALIGN float signs[16];
    for (size_t lane = 0; lane < hn::Lanes(d); ++lane) signs[lane] = ((first + lane) & 1) ? -1.0f : 1.0f;
    return hn::Load(d, signs);
}

int HybridLongImpl(const float* spectrum, int subbands, const float (*cosines)[20], const float* window,
                    float (*overlap)[32], float (*time)[32]) {
    const hn::CappedTag<float, 16> d;
    const size_t lanes = hn::Lanes(d);
    size_t sb0 = 0;
    for (; sb0 < static_cast<size_t>(subbands); sb0 += lanes) {
        const auto flip = OddSubbandSigns(d, sb0);
        // The group's values, one vector for each of the 18 positions.
        HWY_ALIGN float in[18][16];
        for (size_t lane = 0; lane < lanes; ++lane) {
            const float* values = spectrum + 18 * (sb0 + lane);
            for (int k = 0; k < 18; ++k) in[k][lane] = values[k];
        }
        HWY_ALIGN float dct[18][16];
        for (int n = 0; n < 18; ++n) {
            auto sum = hn::Zero(d);
            for (int k = 0; k < 18; ++k) sum = hn::Add(sum, hn::Mul(hn::Set(d, cosines[k][n]), hn::Load(d, in[k])));
            hn::Store(sum, d, dct[n]);
        }
        for (int i = 0; i < 18; ++i) {
            const auto transformed = i < 9 ? hn::Load(d, dct[i + 9]) : hn::Neg(hn::Load(d, dct[26 - i]));
            const auto out = hn::Mul(transformed, hn::Set(d, window[i]));
            auto sum = hn::Add(out, hn::LoadU(d, overlap[i] + sb0));
            if (i & 1) sum = hn::Mul(sum, flip);
            hn::StoreU(sum, d, time[i] + sb0);
            const int j = i + 18;
            const auto later = j < 27 ? hn::Neg(hn::Load(d, dct[26 - j])) : hn::Neg(hn::Load(d, dct[j - 27]));
            hn::StoreU(hn::Mul(later, hn::Set(d, window[j])), d, overlap[i] + sb0);
        }
    }
    return static_cast<int>(sb0);
}

int HybridShortImpl(const float* spectrum, int subbands, const float (*cosines)[6], const float* window,
                     float (*overlap)[32], float (*time)[32]) {
    const hn::CappedTag<float, 16> d;
    const size_t lanes = hn::Lanes(d);
    size_t sb0 = 0;
    for (; sb0 < static_cast<size_t>(subbands); sb0 += lanes) {
        const auto flip = OddSubbandSigns(d, sb0);
        HWY_ALIGN float in[18][16];
        for (size_t lane = 0; lane < lanes; ++lane) {
            const float* values = spectrum + 18 * (sb0 + lane);
            for (int k = 0; k < 18; ++k) in[k][lane] = values[k];
        }
        // The three windows overlap by half in the middle of the 36 outputs, added in window order.
        HWY_ALIGN float out[36][16];
        for (auto& row : out) hn::Store(hn::Zero(d), d, row);
        HWY_ALIGN float dct[6][16];
        for (int w = 0; w < 3; ++w) {
            for (int n = 0; n < 6; ++n) {
                auto sum = hn::Zero(d);
                for (int k = 0; k < 6; ++k)
                    sum = hn::Add(sum, hn::Mul(hn::Set(d, cosines[n][k]), hn::Load(d, in[3 * k + w])));
                hn::Store(sum, d, dct[n]);
            }
            for (int i = 0; i < 12; ++i) {
                const auto y = i < 3 ? hn::Load(d, dct[i + 3]) : i < 9 ? hn::Neg(hn::Load(d, dct[8 - i]))
                                                                       : hn::Neg(hn::Load(d, dct[i - 9]));
                float* o = out[6 + 6 * w + i];
                hn::Store(hn::Add(hn::Load(d, o), hn::Mul(y, hn::Set(d, window[i]))), d, o);
            }
        }
        for (int i = 0; i < 18; ++i) {
            auto sum = hn::Add(hn::Load(d, out[i]), hn::LoadU(d, overlap[i] + sb0));
            if (i & 1) sum = hn::Mul(sum, flip);
            hn::StoreU(sum, d, time[i] + sb0);
            hn::StoreU(hn::Load(d, out[i + 18]), d, overlap[i] + sb0);
        }
    }
    return static_cast<int>(sb0);
}

}  // namespace HWY_NAMESPACE
}  // namespace fw::mpeg
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fw::mpeg {
HWY_EXPORT(HybridLongImpl);
HWY_EXPORT(HybridShortImpl);
int HybridShort(const float* spectrum, int subbands, const float (*cosines)[6], const float* window,
                float (*overlap)[32], float (*time)[32]) {
    return HWY_DYNAMIC_DISPATCH(HybridShortImpl)(spectrum, subbands, cosines, window, overlap, time);
}
int HybridLong(const float* spectrum, int subbands, const float (*cosines)[20], const float* window,
                float (*overlap)[32], float (*time)[32]) {
    return HWY_DYNAMIC_DISPATCH(HybridLongImpl)(spectrum, subbands, cosines, window, overlap, time);
}
}  // namespace fw::mpeg
#endif
