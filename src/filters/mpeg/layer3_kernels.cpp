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

// The 18 values of each subband of the group from `sb0`, as one vector of subbands for each position.
template <class D>
HWY_INLINE void GatherGroup(D d, const float* spectrum, size_t sb0, float (*in)[16]) {
    for (size_t lane = 0; lane < hn::Lanes(d); ++lane) {
        const float* values = spectrum + 18 * (sb0 + lane);
        for (int k = 0; k < 18; ++k) in[k][lane] = values[k];
    }
}

// The long block's 18-point inverse transform, windowed, into the group's 36 outputs.
template <class D>
HWY_INLINE void InverseTransform(D d, const float (*in)[16], const float (*cosines)[20], const float* window,
                                 float (*out)[16]) {
    HWY_ALIGN float dct[18][16];
    for (int n = 0; n < 18; ++n) {
        auto sum = hn::Zero(d);
        for (int k = 0; k < 18; ++k)
            sum = hn::Add(sum, hn::Mul(hn::Set(d, cosines[k][n]), hn::Load(d, in[k])));
        hn::Store(sum, d, dct[n]);
    }
    for (int i = 0; i < 18; ++i) {
        const auto transformed = i < 9 ? hn::Load(d, dct[i + 9]) : hn::Neg(hn::Load(d, dct[26 - i]));
        hn::Store(hn::Mul(transformed, hn::Set(d, window[i])), d, out[i]);
        const int j = i + 18;
        const auto later = j < 27 ? hn::Neg(hn::Load(d, dct[26 - j])) : hn::Neg(hn::Load(d, dct[j - 27]));
        hn::Store(hn::Mul(later, hn::Set(d, window[j])), d, out[j]);
    }
}

// The three short windows' 6-point inverse transforms, windowed: they overlap by half in the middle
// of the 36 outputs, added in window order.
template <class D>
HWY_INLINE void InverseTransform(D d, const float (*in)[16], const float (*cosines)[6], const float* window,
                                 float (*out)[16]) {
    for (int i = 0; i < 36; ++i) hn::Store(hn::Zero(d), d, out[i]);
    HWY_ALIGN float dct[6][16];
    for (int w = 0; w < 3; ++w) {
        for (int n = 0; n < 6; ++n) {
            auto sum = hn::Zero(d);
            for (int k = 0; k < 6; ++k)
                sum = hn::Add(sum, hn::Mul(hn::Set(d, cosines[n][k]), hn::Load(d, in[3 * k + w])));
            hn::Store(sum, d, dct[n]);
        }
        for (int i = 0; i < 12; ++i) {
            const auto y = i < 3   ? hn::Load(d, dct[i + 3])
                           : i < 9 ? hn::Neg(hn::Load(d, dct[8 - i]))
                                   : hn::Neg(hn::Load(d, dct[i - 9]));
            float* o = out[6 + 6 * w + i];
            hn::Store(hn::Add(hn::Load(d, o), hn::Mul(y, hn::Set(d, window[i]))), d, o);
        }
    }
}

// Both block kinds, a group of subbands at a time: the first half of the outputs plus the overlap
// goes to the time samples, and the second half becomes the next overlap.
template <class Cosines>
HWY_INLINE int HybridImpl(const float* spectrum, int subbands, Cosines cosines, const float* window,
                          float (*overlap)[32], float (*time)[32]) {
    const hn::CappedTag<float, 16> d;
    size_t sb0 = 0;
    for (; sb0 < static_cast<size_t>(subbands); sb0 += hn::Lanes(d)) {
        HWY_ALIGN float in[18][16];
        GatherGroup(d, spectrum, sb0, in);
        HWY_ALIGN float out[36][16];
        InverseTransform(d, in, cosines, window, out);
        const auto flip = OddSubbandSigns(d, sb0);
        for (int i = 0; i < 18; ++i) {
            auto sum = hn::Add(hn::Load(d, out[i]), hn::LoadU(d, overlap[i] + sb0));
            if (i & 1) sum = hn::Mul(sum, flip);
            hn::StoreU(sum, d, time[i] + sb0);
            hn::StoreU(hn::Load(d, out[i + 18]), d, overlap[i] + sb0);
        }
    }
    return static_cast<int>(sb0);
}

int HybridLongImpl(const float* spectrum, int subbands, const float (*cosines)[20], const float* window,
                   float (*overlap)[32], float (*time)[32]) {
    return HybridImpl(spectrum, subbands, cosines, window, overlap, time);
}

int HybridShortImpl(const float* spectrum, int subbands, const float (*cosines)[6], const float* window,
                    float (*overlap)[32], float (*time)[32]) {
    return HybridImpl(spectrum, subbands, cosines, window, overlap, time);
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
