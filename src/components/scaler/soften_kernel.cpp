// Run-time dispatched kernel: this file is compiled once for each instruction set.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "components/scaler/soften_kernel.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "components/scaler/soften_kernel.h"

HWY_BEFORE_NAMESPACE();
namespace fw::scaler {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The difference times the weight can reach 65280, beyond 16 bits; below the full weight it is
// taken as the high half of (2 x difference) x (128 x weight), which is the same rounded-down
// quotient by 256.
int SoftenLineImpl(const uint8_t* above, const uint8_t* current, const uint8_t* below, int count, int weight,
                   uint8_t* out) {
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const int n = int(hn::Lanes(d16));
    const bool whole = weight >= 256;
    const auto scaled = hn::Set(d16, int16_t(whole ? 0 : weight * 128));
    const auto two = hn::Set(d16, 2);
    int x = 0;
    for (; x + n <= count; x += n) {
        const auto c = hn::PromoteTo(d16, hn::LoadU(d8, current + x));
        const auto a = hn::PromoteTo(d16, hn::LoadU(d8, above + x));
        const auto b = hn::PromoteTo(d16, hn::LoadU(d8, below + x));
        const auto filtered = hn::ShiftRight<2>(hn::Add(hn::Add(a, b), hn::Add(hn::Add(c, c), two)));
        const auto difference = hn::Sub(filtered, c);
        const auto step = whole ? difference : hn::MulHigh(hn::Add(difference, difference), scaled);
        hn::StoreU(hn::DemoteTo(d8, hn::Add(c, step)), d8, out + x);
    }
    return x;
}

}  // namespace HWY_NAMESPACE
}  // namespace fw::scaler
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fw::scaler {

HWY_EXPORT(SoftenLineImpl);

int SoftenLine(const uint8_t* above, const uint8_t* current, const uint8_t* below, int count, int weight,
               uint8_t* out) {
    return HWY_DYNAMIC_DISPATCH(SoftenLineImpl)(above, current, below, count, weight, out);
}

}  // namespace fw::scaler
#endif  // HWY_ONCE
