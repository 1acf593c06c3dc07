// Run-time dispatched kernels: this file is compiled once for each instruction set.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each instruction set, so the path must
// be this file's own, relative to the include root. Moving or renaming the file means changing it
// here too.
#define HWY_TARGET_INCLUDE "components/colour/colour_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "components/colour/colour_kernels.h"

// Up to HWY_AFTER_NAMESPACE the code is compiled per target, each time in its own HWY_NAMESPACE.
// The three kernels share one loop shape: they run while a whole vector still fits, never touch a
// partial one, and return the count done, which is 0 for a line shorter than one vector.
HWY_BEFORE_NAMESPACE();
namespace fw::colour {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Y = ((66 R + 129 G + 25 B + 128) >> 8) + 16 never leaves 16..235, so it is summed unsigned in 16
// bits; U and V stay within +-28688 before their shift, so they fit signed 16-bit lanes. Neither
// needs clipping.
int Bgr24ToYuvLineImpl(const uint8_t* bgr, int width, uint8_t* y, uint8_t* u, uint8_t* v) {
    const hn::ScalableTag<int16_t> d16;
    const hn::RebindToUnsigned<decltype(d16)> du16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    // The byte tag d8 has as many lanes as d16, so one interleaved load yields exactly n pixels,
    // for example 16 with 256-bit vectors.
    const int n = int(hn::Lanes(d16));
    const auto round = hn::Set(du16, 128);
    const auto luma_base = hn::Set(du16, 16);
    const auto chroma_round = hn::Set(d16, 128);
    int x = 0;
    for (; x + n <= width; x += n) {
        decltype(hn::Zero(d8)) b8, g8, r8;
        hn::LoadInterleaved3(d8, bgr + 3 * x, b8, g8, r8);
        const auto b = hn::PromoteTo(du16, b8);
        const auto g = hn::PromoteTo(du16, g8);
        const auto r = hn::PromoteTo(du16, r8);
        // White shows why the lanes are unsigned: 220 * 255 + 128 = 56228 would overflow a signed
        // lane. Shifted by 8 it gives 219, and adding 16 gives 235.
        auto luma = hn::Add(hn::Mul(r, hn::Set(du16, 66)), hn::Mul(g, hn::Set(du16, 129)));
        luma = hn::Add(hn::Add(luma, hn::Mul(b, hn::Set(du16, 25))), round);
        luma = hn::Add(hn::ShiftRight<8>(luma), luma_base);
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(d16, luma)), d8, y + x);

        // The lanes hold 0..255 here, so reading them as signed changes no value and allows the
        // negative chroma weights.
        const auto bs = hn::BitCast(d16, b), gs = hn::BitCast(d16, g), rs = hn::BitCast(d16, r);
        auto cb = hn::Add(hn::Mul(rs, hn::Set(d16, -38)), hn::Mul(gs, hn::Set(d16, -74)));
        cb = hn::Add(hn::Add(cb, hn::Mul(bs, hn::Set(d16, 112))), chroma_round);
        // The same 128 serves first as rounding and now as the chroma offset. The shift must be
        // arithmetic: pure blue gives 28688 >> 8 = 112 and then 240, while yellow gives -28432 >>
        // 8 = -112 and then 16.
        cb = hn::Add(hn::ShiftRight<8>(cb), chroma_round);
        hn::StoreU(hn::DemoteTo(d8, cb), d8, u + x);
        auto cr = hn::Add(hn::Mul(rs, hn::Set(d16, 112)), hn::Mul(gs, hn::Set(d16, -94)));
        cr = hn::Add(hn::Add(cr, hn::Mul(bs, hn::Set(d16, -18))), chroma_round);
        cr = hn::Add(hn::ShiftRight<8>(cr), chroma_round);
        hn::StoreU(hn::DemoteTo(d8, cr), d8, v + x);
    }
    return x;
}

// Each output uses two bytes of both lines, so a and b must hold 2 * count bytes.
int MeanOfTwoLinesImpl(const uint8_t* a, const uint8_t* b, int count, uint8_t* out) {
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const int n = int(hn::Lanes(d16));
    const auto two = hn::Set(d16, 2);
    int x = 0;
    for (; x + n <= count; x += n) {
        decltype(hn::Zero(d8)) a0, a1, b0, b1;
        hn::LoadInterleaved2(d8, a + 2 * x, a0, a1);
        hn::LoadInterleaved2(d8, b + 2 * x, b0, b1);
        // Four bytes and the rounding 2 add up to at most 1022, far inside a 16-bit lane. Halves
        // round up: 0, 0, 1, 1 gives (2 + 2) >> 2 = 1.
        auto sum = hn::Add(hn::PromoteTo(d16, a0), hn::PromoteTo(d16, a1));
        sum = hn::Add(sum, hn::Add(hn::PromoteTo(d16, b0), hn::PromoteTo(d16, b1)));
        hn::StoreU(hn::DemoteTo(d8, hn::ShiftRight<2>(hn::Add(sum, two))), d8, out + x);
    }
    return x;
}

// With Y' = Y - 16, D = U - 128 and E = V - 128, the formulas (298 Y' + 409 E + 128) >> 8 and the
// like are split into a whole part and a remainder below 2^15: 298 = 256 + 42, 409 = 256 + 153,
// -208 = -256 + 48, 516 = 512 + 4. The shift of the remainder is exact, since the whole part is a
// multiple of 256, and saturating to bytes is the clip.
int Packed422ToBgr24LineImpl(const uint8_t* packed, bool chroma_first, int pairs, uint8_t* bgr) {
    const hn::ScalableTag<int16_t> d16;
    const hn::RebindToUnsigned<decltype(d16)> du16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const int n = int(hn::Lanes(d16));
    const auto zero = hn::Zero(d16);
    const auto full = hn::Set(d16, 255);
    // Clipping has to come before join, which ORs two values into one word: a negative or too
    // large low value would spill into the byte of its neighbour.
    const auto clip = [&](auto value) { return hn::Min(hn::Max(value, zero), full); };
    const auto join = [&](auto low, auto high) { return hn::BitCast(du16, hn::Or(low, hn::ShiftLeft<8>(high))); };
    auto* out = reinterpret_cast<uint16_t*>(bgr);
    int p = 0;
    for (; p + n <= pairs; p += n) {
        decltype(hn::Zero(d8)) c0, c1, c2, c3;
        hn::LoadInterleaved4(d8, packed + 4 * p, c0, c1, c2, c3);
        const auto luma0 = hn::Sub(hn::PromoteTo(d16, chroma_first ? c1 : c0), hn::Set(d16, 16));
        const auto luma1 = hn::Sub(hn::PromoteTo(d16, chroma_first ? c3 : c2), hn::Set(d16, 16));
        const auto d = hn::Sub(hn::PromoteTo(d16, chroma_first ? c0 : c1), hn::Set(d16, 128));
        const auto e = hn::Sub(hn::PromoteTo(d16, chroma_first ? c2 : c3), hn::Set(d16, 128));
        const auto red_rest = hn::Add(hn::Mul(e, hn::Set(d16, 153)), hn::Set(d16, 128));
        const auto green_rest =
            hn::Add(hn::Add(hn::Mul(d, hn::Set(d16, -100)), hn::Mul(e, hn::Set(d16, 48))), hn::Set(d16, 128));
        const auto blue_rest = hn::Add(hn::Mul(d, hn::Set(d16, 4)), hn::Set(d16, 128));
        const auto d2 = hn::Add(d, d);
        // Both pixels of a pair share the chroma terms, and only the luma differs. For Y = 235
        // with neutral chroma, luma is 219 and the remainder (42 * 219 + 128) >> 8 is 36, so each
        // channel is 255. The largest remainder, red's, is 42 * 239 + 153 * 127 + 128 = 29597,
        // which still fits a signed lane.
        const auto pixel = [&](auto luma, auto* r, auto* g, auto* b) {
            const auto base = hn::Mul(luma, hn::Set(d16, 42));
            *r = clip(hn::Add(hn::Add(luma, e), hn::ShiftRight<8>(hn::Add(base, red_rest))));
            *g = clip(hn::Add(hn::Sub(luma, e), hn::ShiftRight<8>(hn::Add(base, green_rest))));
            *b = clip(hn::Add(hn::Add(luma, d2), hn::ShiftRight<8>(hn::Add(base, blue_rest))));
        };
        decltype(hn::Zero(d16)) r0, g0, b0, r1, g1, b1;
        pixel(luma0, &r0, &g0, &b0);
        pixel(luma1, &r1, &g1, &b1);
        // Six bytes a pair as three little-endian words: B0 G0, R0 B1, G1 R1.
        hn::StoreInterleaved3(join(b0, g0), join(r0, b1), join(g1, r1), du16, out + 3 * p);
    }
    return p;
}

}  // namespace HWY_NAMESPACE
}  // namespace fw::colour
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fw::colour {

// HWY_ONCE lets this part through on a single pass, otherwise the wrappers would be defined once
// per target. Each export builds the table of one kernel's per-target versions, from which
// HWY_DYNAMIC_DISPATCH picks by processor.
HWY_EXPORT(Bgr24ToYuvLineImpl);
HWY_EXPORT(MeanOfTwoLinesImpl);
HWY_EXPORT(Packed422ToBgr24LineImpl);

int Bgr24ToYuvLine(const uint8_t* bgr, int width, uint8_t* y, uint8_t* u, uint8_t* v) {
    return HWY_DYNAMIC_DISPATCH(Bgr24ToYuvLineImpl)(bgr, width, y, u, v);
}
int MeanOfTwoLines(const uint8_t* a, const uint8_t* b, int count, uint8_t* out) {
    return HWY_DYNAMIC_DISPATCH(MeanOfTwoLinesImpl)(a, b, count, out);
}
int Packed422ToBgr24Line(const uint8_t* packed, bool chroma_first, int pairs, uint8_t* bgr) {
    return HWY_DYNAMIC_DISPATCH(Packed422ToBgr24LineImpl)(packed, chroma_first, pairs, bgr);
}

}  // namespace fw::colour
#endif  // HWY_ONCE
