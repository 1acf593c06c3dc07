// Run-time dispatched kernels: this file is compiled once for each instruction set.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further instruction set, so it has to name
// this very file; the #undef above lets every pass define it afresh.
#define HWY_TARGET_INCLUDE "filters/ac3/encoder/analysis_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filters/ac3/encoder/analysis_kernels.h"

// Switches the compiler to the current target's instructions for the functions up to
// HWY_AFTER_NAMESPACE, so the two have to stay paired.
HWY_BEFORE_NAMESPACE();
namespace fw::ac3enc {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void ConditionChannelsImpl(const double (*in)[8], int channels, double gain, double keep, double leak_gain,
                           const Section* sections, double* filter_state, SectionState (*section_state)[2],
                           double (*filtered)[8], double (*quarter)[4]) {
    // At most 8 lanes, so that a group never reaches past a row of eight. With 6 channels and 4
    // lanes the groups start at 0 and 4, and the second one loads and stores columns 4 to 7: the
    // unused columns of `in` must be readable, and those of `filtered` are overwritten.
    const hn::CappedTag<double, 8> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto g = hn::Set(d, gain), k = hn::Set(d, keep), l = hn::Set(d, leak_gain);
    const Section& p = sections[0];
    const Section& q = sections[1];
    const auto pb0 = hn::Set(d, p.b0), pb1 = hn::Set(d, p.b1), pb2 = hn::Set(d, p.b2);
    const auto pa1 = hn::Set(d, p.a1), pa2 = hn::Set(d, p.a2);
    const auto qb0 = hn::Set(d, q.b0), qb1 = hn::Set(d, q.b1), qb2 = hn::Set(d, q.b2);
    const auto qa1 = hn::Set(d, q.a1), qa2 = hn::Set(d, q.a2);
    // Each group of channels runs on its own; its states stay in registers over the block.
    for (int c0 = 0; c0 < channels; c0 += lanes) {
        // Row 0 holds the input filter's state, rows 1 to 4 the first section's, 5 to 8 the
        // second's and row 9 the peaks. Zeroing gives lanes without a channel a defined start.
        HWY_ALIGN double lane[10][8] = {};
        const int count = channels - c0 < lanes ? channels - c0 : lanes;
        for (int c = 0; c < count; ++c) {
            const SectionState& a = section_state[c0 + c][0];
            const SectionState& b = section_state[c0 + c][1];
            lane[0][c] = filter_state[c0 + c];
            lane[1][c] = a.x1, lane[2][c] = a.x2, lane[3][c] = a.y1, lane[4][c] = a.y2;
            lane[5][c] = b.x1, lane[6][c] = b.x2, lane[7][c] = b.y1, lane[8][c] = b.y2;
        }
        auto s = hn::Load(d, lane[0]);
        auto ax1 = hn::Load(d, lane[1]), ax2 = hn::Load(d, lane[2]), ay1 = hn::Load(d, lane[3]), ay2 = hn::Load(d, lane[4]);
        auto bx1 = hn::Load(d, lane[5]), bx2 = hn::Load(d, lane[6]), by1 = hn::Load(d, lane[7]), by2 = hn::Load(d, lane[8]);
        for (int part = 0; part < 4; ++part) {
            auto peak = hn::Zero(d);
            for (int n = 64 * part; n < 64 * (part + 1); ++n) {
                const auto x = hn::LoadU(d, in[n] + c0);
                // The output takes the state from before this sample, so this has to come ahead of
                // the update of s.
                const auto y = hn::Sub(hn::Mul(g, x), s);
                s = hn::Add(hn::Mul(k, s), hn::Mul(l, x));
                hn::StoreU(y, d, filtered[n] + c0);
                // The last output's term is taken last, so that one sample waits on the one before
                // for a product and a difference only.
                const auto h0 = hn::Sub(hn::Sub(hn::Add(hn::Add(hn::Mul(pb0, y), hn::Mul(pb1, ax1)), hn::Mul(pb2, ax2)),
                                                hn::Mul(pa2, ay2)),
                                        hn::Mul(pa1, ay1));
                // The older value is moved first; the other way round, both delays would hold the
                // newest sample.
                ax2 = ax1, ax1 = y, ay2 = ay1, ay1 = h0;
                const auto h1 = hn::Sub(hn::Sub(hn::Add(hn::Add(hn::Mul(qb0, h0), hn::Mul(qb1, bx1)), hn::Mul(qb2, bx2)),
                                                hn::Mul(qa2, by2)),
                                        hn::Mul(qa1, by1));
                bx2 = bx1, bx1 = h0, by2 = by1, by1 = h1;
                // Only the second section's output is measured, so a quarter's peak covers what is
                // left after both high-pass sections.
                peak = hn::Max(peak, hn::Abs(h1));
            }
            hn::Store(peak, d, lane[9]);
            // Unlike `filtered`, `quarter` and the states are written for real channels only, so
            // those arrays need just `channels` entries.
            for (int c = 0; c < count; ++c) quarter[c0 + c][part] = lane[9][c];
        }
        hn::Store(s, d, lane[0]);
        hn::Store(ax1, d, lane[1]), hn::Store(ax2, d, lane[2]), hn::Store(ay1, d, lane[3]), hn::Store(ay2, d, lane[4]);
        hn::Store(bx1, d, lane[5]), hn::Store(bx2, d, lane[6]), hn::Store(by1, d, lane[7]), hn::Store(by2, d, lane[8]);
        for (int c = 0; c < count; ++c) {
            SectionState& a = section_state[c0 + c][0];
            SectionState& b = section_state[c0 + c][1];
            filter_state[c0 + c] = lane[0][c];
            a = {lane[1][c], lane[2][c], lane[3][c], lane[4][c]};
            b = {lane[5][c], lane[6][c], lane[7][c], lane[8][c]};
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace fw::ac3enc
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fw::ac3enc {
// Builds the table of all compiled variants. It sits under HWY_ONCE because the table and the
// public function may be defined in only one of the passes.
HWY_EXPORT(ConditionChannelsImpl);
void ConditionChannels(const double (*in)[8], int channels, double gain, double keep, double leak_gain,
                       const Section* sections, double* filter_state, SectionState (*section_state)[2],
                       double (*filtered)[8], double (*quarter)[4]) {
    HWY_DYNAMIC_DISPATCH(ConditionChannelsImpl)
    (in, channels, gain, keep, leak_gain, sections, filter_state, section_state, filtered, quarter);
}
}  // namespace fw::ac3enc
#endif
