// Run-time dispatched kernels: this file is compiled once for each instruction set.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/mpeg/synthesis_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filters/mpeg/synthesis_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace fw::mpeg {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void SynthesisWindowImpl(const float (*window)[32], const float (*history)[64], int head, int16_t* pcm, int stride) {
    const hn::CappedTag<float, 16> d;
    const hn::Rebind<int32_t, decltype(d)> di;
    const hn::Rebind<int16_t, decltype(d)> d16;
    const size_t lanes = hn::Lanes(d);
    HWY_ALIGN int16_t rounded[32];
    const auto low = hn::Set(d, -32768.0f), high = hn::Set(d, 32767.0f), half = hn::Set(d, 0.5f);
    for (size_t j = 0; j < 32; j += lanes) {
        auto sum = hn::Zero(d);
        for (int step = 0; step < 16; ++step) {
            // Even steps read the first half of a block, odd steps the second half of the next one.
            const float* block = history[(head + step) & 15] + (step & 1) * 32;
            sum = hn::Add(sum, hn::Mul(hn::LoadU(d, window[step] + j), hn::LoadU(d, block + j)));
        }
        const auto clamped = hn::Min(hn::Max(sum, low), high);
        // Conversion truncates, so adding a half of the value's sign rounds half away from zero.
        const auto whole = hn::ConvertTo(di, hn::Add(clamped, hn::CopySign(half, clamped)));
        hn::Store(hn::DemoteTo(d16, whole), d16, rounded + j);
    }
    if (stride == 1) {
        for (int j = 0; j < 32; ++j) pcm[j] = rounded[j];
    } else {
        for (int j = 0; j < 32; ++j) pcm[j * stride] = rounded[j];
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace fw::mpeg
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fw::mpeg {
HWY_EXPORT(SynthesisWindowImpl);
void SynthesisWindow(const float (*window)[32], const float (*history)[64], int head, int16_t* pcm, int stride) {
    HWY_DYNAMIC_DISPATCH(SynthesisWindowImpl)(window, history, head, pcm, stride);
}
}  // namespace fw::mpeg
#endif
