// Run-time dispatched kernels: this file is compiled once for each instruction set.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/dv/dv_transform_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filters/dv/dv_transform_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace fw::dv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Products and sums are kept apart (no fused multiply-add), so every level rounds alike.
template <class Store>
HWY_INLINE void Transform(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                          const float vertical[8][8], const Store& store) {
    const hn::CappedTag<float, 8> d;
    const size_t lanes = hn::Lanes(d);
    HWY_ALIGN float transformed[8][8];
    int used[8];
    int count = 0;
    for (int r = 0; r < 8; ++r) {
        if (!row_used[r])
            continue;
        used[count++] = r;
        // Zero terms add nothing, so every term is taken: no branch, the same sums.
        for (size_t x = 0; x < 8; x += lanes) {
            auto sum = hn::Zero(d);
            for (int u = 0; u < 8; ++u) {
                sum = hn::Add(sum, hn::Mul(hn::Set(d, rows[r][u]), hn::LoadU(d, &horizontal[u][x])));
            }
            hn::Store(sum, d, &transformed[r][x]);
        }
    }
    for (int y = 0; y < 8; ++y) {
        for (size_t x = 0; x < 8; x += lanes) {
            auto sum = hn::Zero(d);
            for (int i = 0; i < count; ++i) {
                const int r = used[i];
                sum = hn::Add(sum, hn::Mul(hn::Set(d, vertical[y][r]), hn::Load(d, &transformed[r][x])));
            }
            store(sum, y, x);
        }
    }
}

void InverseTransformBlockImpl(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                               const float vertical[8][8], uint8_t* out, ptrdiff_t pitch) {
    const hn::CappedTag<float, 8> d;
    const hn::Rebind<int32_t, decltype(d)> di;
    const hn::Rebind<uint8_t, decltype(d)> du8;
    const auto half = hn::Set(d, 0.5f);
    Transform(rows, row_used, horizontal, vertical, [&](auto sum, int y, size_t x) {
        const auto whole = hn::ConvertTo(di, hn::Floor(hn::Add(sum, half)));
        hn::StoreU(hn::DemoteTo(du8, whole), du8, out + y * pitch + x);
    });
}

void InverseTransformBlock16Impl(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                                 const float vertical[8][8], int16_t* out) {
    const hn::CappedTag<float, 8> d;
    const hn::Rebind<int32_t, decltype(d)> di;
    const hn::Rebind<int16_t, decltype(d)> d16;
    const auto bias = hn::Set(d, 16.5f);
    Transform(rows, row_used, horizontal, vertical, [&](auto sum, int y, size_t x) {
        const auto whole = hn::ConvertTo(di, hn::Floor(hn::Add(sum, bias)));
        hn::StoreU(hn::DemoteTo(d16, whole), d16, out + y * 8 + x);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace fw::dv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fw::dv {

HWY_EXPORT(InverseTransformBlockImpl);
HWY_EXPORT(InverseTransformBlock16Impl);

void InverseTransformBlock(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                           const float vertical[8][8], uint8_t* out, ptrdiff_t pitch) {
    HWY_DYNAMIC_DISPATCH(InverseTransformBlockImpl)(rows, row_used, horizontal, vertical, out, pitch);
}

void InverseTransformBlock16(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                             const float vertical[8][8], int16_t* out) {
    HWY_DYNAMIC_DISPATCH(InverseTransformBlock16Impl)(rows, row_used, horizontal, vertical, out);
}

}  // namespace fw::dv
#endif
