// Run-time dispatched kernels: this file is compiled once for each instruction set.
#undef HWY_TARGET_INCLUDE
// Splits a packed 4:2:2 macroblock into four luma blocks and two 4:2:0 chroma blocks with Highway
// vectors. The define must name this very file, because foreach_target.h includes it again for
// each further instruction set. The part under HWY_ONCE is compiled a single time and holds the
// public function, which picks a version at run time.
#define HWY_TARGET_INCLUDE "filters/dv/encoder/picture_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filters/dv/encoder/picture_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace fw::dvencoder::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Lines of the two chroma rows that each 4:2:0 block row averages, within its field.
constexpr int kFieldLine[8] = {0, 1, 4, 5, 8, 9, 12, 13};

void Convert420PackedImpl(const uint8_t* HWY_RESTRICT at, ptrdiff_t pitch, bool luma_first,
                          int16_t (*HWY_RESTRICT b)[64]) {
    // At most eight lanes, so a store cannot run past an 8-sample block row; with fewer lanes the
    // loops take more steps.
    const hn::CappedTag<uint8_t, 8> d8;
    const hn::Rebind<uint16_t, decltype(d8)> d16;
    const hn::Rebind<int16_t, decltype(d8)> di16;
    const size_t lanes = hn::Lanes(d8);
    const auto widened = [&](auto bytes) { return hn::BitCast(di16, hn::PromoteTo(d16, bytes)); };
    for (int r = 0; r < 16; ++r) {
        const uint8_t* line = at + r * pitch;
        int16_t* left = b[(r / 8) * 2] + (r % 8) * 8;
        int16_t* right = b[(r / 8) * 2 + 1] + (r % 8) * 8;
        for (size_t x = 0; x < 16; x += lanes) {
            hn::Vec<decltype(d8)> first, second;
            hn::LoadInterleaved2(d8, line + 2 * x, first, second);
            int16_t* to = x < 8 ? left + x : right + (x - 8);
            hn::StoreU(widened(luma_first ? first : second), di16, to);
        }
    }
    for (int r = 0; r < 8; ++r) {
        const uint8_t* upper = at + kFieldLine[r] * pitch;
        const uint8_t* lower = upper + 2 * pitch;
        for (size_t i = 0; i < 8; i += lanes) {
            hn::Vec<decltype(d8)> a0, cb_up, a1, cr_up, c0, cb_low, c1, cr_low;
            // Four bytes a pixel pair: Y Cb Y Cr, or Cb Y Cr Y.
            if (luma_first) {
                hn::LoadInterleaved4(d8, upper + 4 * i, a0, cb_up, a1, cr_up);
                hn::LoadInterleaved4(d8, lower + 4 * i, c0, cb_low, c1, cr_low);
            } else {
                hn::LoadInterleaved4(d8, upper + 4 * i, cb_up, a0, cr_up, a1);
                hn::LoadInterleaved4(d8, lower + 4 * i, cb_low, c0, cr_low, c1);
            }
            // CR is block 4 and CB block 5. AverageRound rounds halves up: 10 and 13 give 12.
            hn::StoreU(widened(hn::AverageRound(cr_up, cr_low)), di16, b[4] + r * 8 + i);
            hn::StoreU(widened(hn::AverageRound(cb_up, cb_low)), di16, b[5] + r * 8 + i);
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace fw::dvencoder::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fw::dvencoder::kernels {

// Builds the table of compiled versions that HWY_DYNAMIC_DISPATCH selects from.
HWY_EXPORT(Convert420PackedImpl);

void Convert420Packed(const uint8_t* at, ptrdiff_t pitch, bool luma_first, int16_t (*blocks)[64]) {
    HWY_DYNAMIC_DISPATCH(Convert420PackedImpl)(at, pitch, luma_first, blocks);
}

}  // namespace fw::dvencoder::kernels
#endif
