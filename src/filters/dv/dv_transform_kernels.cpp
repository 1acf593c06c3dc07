// Run-time dispatched kernels: this file is compiled once for each instruction set.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further instruction set, so the string has to
// match the file's own path from the include root.
#define HWY_TARGET_INCLUDE "filters/dv/dv_transform_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filters/dv/dv_transform_kernels.h"

#include <cstring>

// Switches on the code generation of the current instruction set for the functions below, up to
// the matching HWY_AFTER_NAMESPACE.
HWY_BEFORE_NAMESPACE();
namespace fw::dv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Products and sums are kept apart (no fused multiply-add), so every level rounds alike.
template <class Store>
HWY_INLINE void Transform(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                          const float vertical[8][8], const Store& store) {
    // The cap of 8 lanes makes one vector a full line or an even part of it: with 4 lanes both
    // passes run for x = 0 and x = 4.
    const hn::CappedTag<float, 8> d;
    const size_t lanes = hn::Lanes(d);
    HWY_ALIGN float transformed[8][8];
    // Packs the indices of the used rows to the front: rows 0 and 3 give used = {0, 3} and count =
    // 2. Both passes then loop over count only, so unused rows cost nothing.
    int used[8];
    int count = 0;
    for (int r = 0; r < 8; ++r) {
        if (row_used[r])
            used[count++] = r;
    }
    // Each sum takes its terms in the order of the frequencies (zero terms add nothing, so all are
    // taken); the basis is loaded once for all rows, and every line of a column chunk is summed at once.
    for (size_t x = 0; x < 8; x += lanes) {
        // The caller's arrays carry no alignment promise, so they take unaligned loads;
        // `transformed` is declared aligned and may use the aligned forms.
        const auto h0 = hn::LoadU(d, &horizontal[0][x]), h1 = hn::LoadU(d, &horizontal[1][x]);
        const auto h2 = hn::LoadU(d, &horizontal[2][x]), h3 = hn::LoadU(d, &horizontal[3][x]);
        const auto h4 = hn::LoadU(d, &horizontal[4][x]), h5 = hn::LoadU(d, &horizontal[5][x]);
        const auto h6 = hn::LoadU(d, &horizontal[6][x]), h7 = hn::LoadU(d, &horizontal[7][x]);
        for (int i = 0; i < count; ++i) {
            const float* row = rows[used[i]];
            auto sum = hn::Mul(hn::Set(d, row[0]), h0);
            sum = hn::Add(sum, hn::Mul(hn::Set(d, row[1]), h1));
            sum = hn::Add(sum, hn::Mul(hn::Set(d, row[2]), h2));
            sum = hn::Add(sum, hn::Mul(hn::Set(d, row[3]), h3));
            sum = hn::Add(sum, hn::Mul(hn::Set(d, row[4]), h4));
            sum = hn::Add(sum, hn::Mul(hn::Set(d, row[5]), h5));
            sum = hn::Add(sum, hn::Mul(hn::Set(d, row[6]), h6));
            sum = hn::Add(sum, hn::Mul(hn::Set(d, row[7]), h7));
            // The result keeps its original row index. Unused rows of `transformed` stay
            // uninitialised, so the second pass may read it only through `used`.
            hn::Store(sum, d, &transformed[used[i]][x]);
        }
    }
    for (size_t x = 0; x < 8; x += lanes) {
        // Starting from zero also covers a block with no used row: count is 0, and the store
        // callback still gets zero sums for the whole block.
        auto s0 = hn::Zero(d), s1 = hn::Zero(d), s2 = hn::Zero(d), s3 = hn::Zero(d);
        auto s4 = hn::Zero(d), s5 = hn::Zero(d), s6 = hn::Zero(d), s7 = hn::Zero(d);
        for (int i = 0; i < count; ++i) {
            const int r = used[i];
            const auto t = hn::Load(d, &transformed[r][x]);
            s0 = hn::Add(s0, hn::Mul(hn::Set(d, vertical[0][r]), t));
            s1 = hn::Add(s1, hn::Mul(hn::Set(d, vertical[1][r]), t));
            s2 = hn::Add(s2, hn::Mul(hn::Set(d, vertical[2][r]), t));
            s3 = hn::Add(s3, hn::Mul(hn::Set(d, vertical[3][r]), t));
            s4 = hn::Add(s4, hn::Mul(hn::Set(d, vertical[4][r]), t));
            s5 = hn::Add(s5, hn::Mul(hn::Set(d, vertical[5][r]), t));
            s6 = hn::Add(s6, hn::Mul(hn::Set(d, vertical[6][r]), t));
            s7 = hn::Add(s7, hn::Mul(hn::Set(d, vertical[7][r]), t));
        }
        // The callback gets the unrounded sums of line y from column x on; rounding, clamping and
        // the output layout are left to it.
        store(s0, 0, x), store(s1, 1, x), store(s2, 2, x), store(s3, 3, x);
        store(s4, 4, x), store(s5, 5, x), store(s6, 6, x), store(s7, 7, x);
    }
}

void InverseTransformBlockImpl(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                               const float vertical[8][8], uint8_t* out, ptrdiff_t pitch) {
    const hn::CappedTag<float, 8> d;
    const hn::Rebind<int32_t, decltype(d)> di;
    const hn::Rebind<uint8_t, decltype(d)> du8;
    const auto half = hn::Set(d, 0.5f);
    Transform(rows, row_used, horizontal, vertical, [&](auto sum, int y, size_t x) {
        // Floor after adding one half sends ties upwards: 127.5 becomes 128 and -0.5 becomes 0.
        // DemoteTo then saturates, so 300 is stored as 255 and -3 as 0.
        const auto whole = hn::ConvertTo(di, hn::Floor(hn::Add(sum, half)));
        hn::StoreU(hn::DemoteTo(du8, whole), du8, out + y * pitch + x);
    });
}

void InverseTransformBlock16Impl(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                                 const float vertical[8][8], int16_t* out) {
    const hn::CappedTag<float, 8> d;
    const hn::Rebind<int32_t, decltype(d)> di;
    const hn::Rebind<int16_t, decltype(d)> d16;
    // 16 is an offset added to each sample and 0.5 does the rounding: a sum of 0 gives 16, and -20
    // gives floor(-3.5) = -4.
    const auto bias = hn::Set(d, 16.5f);
    Transform(rows, row_used, horizontal, vertical, [&](auto sum, int y, size_t x) {
        const auto whole = hn::ConvertTo(di, hn::Floor(hn::Add(sum, bias)));
        // Lines lie 8 samples apart with no pitch; DemoteTo saturates to the signed 16-bit range.
        hn::StoreU(hn::DemoteTo(d16, whole), d16, out + y * 8 + x);
    });
}

uint64_t DequantiseScanImpl(const int16_t* coefficients, const int16_t* factors, const float* weights, int count,
                            float* out) {
    const hn::CappedTag<float, 8> d;
    const hn::Rebind<int32_t, decltype(d)> di;
    const hn::Rebind<int16_t, decltype(d)> d16;
    const int lanes = int(hn::Lanes(d));
    uint64_t nonzero = 0;
    // Works in whole vectors, so with 8 lanes a count of 10 also handles positions 10 to 15. The
    // count must not exceed 64, because p is a shift distance in a 64-bit mask.
    for (int p = 0; p < count; p += lanes) {
        const auto quantised = hn::LoadU(d16, coefficients + p);
        // Keeps the low 16 bits of the product: 300 x 200 = 60000 becomes -5536. The widening to
        // 32 bits comes only afterwards.
        const auto product = hn::Mul(quantised, hn::LoadU(d16, factors + p));
        const auto value = hn::ConvertTo(d, hn::PromoteTo(di, product));
        hn::StoreU(hn::Mul(value, hn::LoadU(d, weights + p)), d, out + p);
        uint8_t bits[8] = {};
        // Tests the coefficient and not the product, so a product that wraps to 0 still counts as
        // nonzero. Lane i becomes bit i of the first byte.
        hn::StoreMaskBits(d16, hn::Ne(quantised, hn::Zero(d16)), bits);
        uint64_t lane_bits;
        std::memcpy(&lane_bits, bits, 8);
        // Moves the lane bits to their scan positions: a nonzero coefficient at 10, with 8 lanes,
        // is lane 2 of the chunk at p = 8, so 0x04 << 8 sets bit 10.
        nonzero |= lane_bits << p;
    }
    return nonzero;
}

}  // namespace HWY_NAMESPACE
}  // namespace fw::dv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fw::dv {

// Builds a table of pointers to the compiled variants. It belongs in the HWY_ONCE part, since the
// rest of the file is compiled repeatedly.
HWY_EXPORT(InverseTransformBlockImpl);
HWY_EXPORT(InverseTransformBlock16Impl);
HWY_EXPORT(DequantiseScanImpl);

void InverseTransformBlock(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                           const float vertical[8][8], uint8_t* out, ptrdiff_t pitch) {
    // Calls the variant for the best instruction set that was compiled in and that the processor
    // supports.
    HWY_DYNAMIC_DISPATCH(InverseTransformBlockImpl)(rows, row_used, horizontal, vertical, out, pitch);
}

void InverseTransformBlock16(const float rows[8][8], const bool row_used[8], const float horizontal[8][8],
                             const float vertical[8][8], int16_t* out) {
    HWY_DYNAMIC_DISPATCH(InverseTransformBlock16Impl)(rows, row_used, horizontal, vertical, out);
}

uint64_t DequantiseScan(const int16_t* coefficients, const int16_t* factors, const float* weights, int count,
                        float* out) {
    return HWY_DYNAMIC_DISPATCH(DequantiseScanImpl)(coefficients, factors, weights, count, out);
}

}  // namespace fw::dv
#endif
