/*
 * Quantises transformed blocks and finds one quantiser number per segment whose coded size fits
 * the segment's bit budget. BuildQuantTables must have run first, as all the other quantising code
 * reads its tables. Both searches quantise the whole segment at a trial number, compare the size
 * with the budget and narrow a bracket, guessing the next step from how far off they were. They
 * leave the quantised blocks, `qno` and the next start number in the segment. The scales run in
 * opposite directions: a higher number is finer at 25 and 50 Mb/s and coarser at 100 Mb/s.
 */
#include "filters/dv/encoder/quantiser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <mutex>

#include "filters/dv/dv_hd_tables.h"
#include "filters/dv/encoder/block_coder.h"
#include "filters/dv/encoder/transform_kernels.h"

namespace fw::dvencoder {
namespace {

constexpr int kSteps[16][4] = {{8, 8, 16, 16}, {8, 8, 16, 16}, {4, 8, 8, 16}, {4, 8, 8, 16},
                               {4, 4, 8, 8},   {4, 4, 8, 8},   {2, 4, 4, 8},  {2, 4, 4, 8},
                               {2, 2, 4, 4},   {2, 2, 4, 4},   {1, 2, 2, 4},  {1, 2, 2, 4},
                               {1, 1, 2, 2},   {1, 1, 2, 2},   {1, 1, 1, 2},  {1, 1, 1, 1}};
// Added to the number to pick a row of kSteps: number 9 with class 1 gives row 12, steps 1, 1, 2,
// 2. Class 0 gets the finest row for a given number.
constexpr int kClassOffset[4] = {6, 3, 0, 1};
constexpr int kMaxMagnitude = 255;

int AreaOf(int position) { return position <= 5 ? 0 : position <= 20 ? 1 : position <= 42 ? 2 : 3; }

struct QuantTables {
    // [class 3?][index][position]
    uint16_t reciprocal[2][16][64];
    uint16_t rounding[2][16][64];
};
QuantTables g_quant;

// [row][qno][class][position]
int16_t g_hd_multipliers[4][16][4][64];

void Build() {
    for (int index = 0; index < 16; ++index) {
        for (int p = 0; p < 64; ++p) {
            if (p == 0) {
                // Only a placeholder, since Quantise overwrites the DC term after the kernel has
                // run.
                for (int k = 0; k < 2; ++k) g_quant.reciprocal[k][index][0] = 0, g_quant.rounding[k][index][0] = 1;
                continue;
            }
            const int step = kSteps[index][AreaOf(p)];
            const int half = step / 2;
            g_quant.reciprocal[0][index][p] = uint16_t(256 / step);
            g_quant.rounding[0][index][p] = uint16_t(half / 2);
            // Class 3 halves the reciprocal and so quantises twice as coarsely. Step 8 gives
            // reciprocal 32 with rounding 2 for classes 0 to 2, and 16 with rounding 4 for class
            // 3.
            g_quant.reciprocal[1][index][p] = uint16_t((256 / step) / 2);
            g_quant.rounding[1][index][p] = uint16_t(half);
        }
    }
    for (int row = 0; row < 4; ++row) {
        for (int qno = 0; qno < 16; ++qno) {
            for (int c = 0; c < 4; ++c) {
                const int16_t* values = dv::HdMultiplierTable(row, qno, c);
                // Used with a shift by 16, this divides by twice the table value: value 16 gives
                // 2048, and a magnitude of 100 becomes 204800 >> 16 = 3. The quotient fits int16_t
                // for values from 2 up.
                for (int p = 0; p < 64; ++p) g_hd_multipliers[row][qno][c][p] = int16_t(32768 / values[p]);
            }
        }
    }
}

int Magnitude(int16_t c) { return c == -32768 ? 32767 : std::abs(int(c)); }

// Positions processed at this last position: 0..15 always, then whole groups of four.
int ProcessedEnd(int last_position) {
    // Last position 44 gives an end of 48, so up to three positions beyond the last one are still
    // quantised; 15 or less gives 16.
    int end = 16;
    while (end < 64 && last_position >= end) end += 4;
    return end;
}

// The product of the rounded magnitude and the reciprocal is taken whole, so that magnitudes
// beyond eight bits are held at 255 rather than wrapped.
template <bool kCount>
int32_t Quantise(const int16_t* transformed, int16_t* quantised, int block_class, int qno, int last_position) {
    // High numbers share the finest row: class 0 reaches it from number 9 on.
    const int index = std::min(qno + kClassOffset[block_class & 3], 15);
    const int table = block_class == 3 ? 1 : 0;
    const int end = ProcessedEnd(last_position);
    uint64_t nonzero =
        kernels::Quantise(transformed, g_quant.rounding[table][index], g_quant.reciprocal[table][index], end, quantised);
    {
        const int m = Magnitude(transformed[0]);
        // The DC term is halved with halves rounded up and held at 511, whatever the number or
        // class: 1023 would give 512 and becomes 511.
        const int q = std::min((m + 1) / 2, 511);
        quantised[0] = int16_t(transformed[0] < 0 ? -q : q);
    }
    // The end-of-block code takes 4 bits; the DC term is not counted.
    int32_t bits = 4;
    if constexpr (kCount) {
        nonzero &= ~uint64_t(1);
        int previous = 0;
        while (nonzero != 0) {
            const int p = std::countr_zero(nonzero);
            nonzero &= nonzero - 1;
            const int q = quantised[p];
            // The run is the count of zeros since the previous nonzero term: terms at positions 1
            // and 5 have runs 0 and 3. Zeros after the last one cost nothing.
            bits += VlcLengthTable[p - previous - 1][q < 0 ? -q : q];
            previous = p;
        }
    }
    return bits;
}

}  // namespace

void BuildQuantTables() {
    static std::once_flag once;
    // Callers that arrive during the build wait for it to finish; after that the tables are only
    // read.
    std::call_once(once, Build);
}

int32_t QuantiseCountSd(const int16_t* transformed, int16_t* quantised, int block_class, int qno, int last_position) {
    return Quantise<true>(transformed, quantised, block_class, qno, last_position);
}

void QuantiseSd(const int16_t* transformed, int16_t* quantised, int block_class, int qno, int last_position) {
    Quantise<false>(transformed, quantised, block_class, qno, last_position);
}

int32_t QuantiseCountHd(const int16_t* transformed, int16_t* quantised, const int16_t* multipliers,
                        int last_position) {
    const int end = ProcessedEnd(last_position);
    int32_t bits = 4;
    int run = 0;
    for (int group = 0; group < end; group += 4) {
        bool too_large = false;
        for (int p = group; p < group + 4; ++p) {
            const int c = transformed[p];
            const int m = Magnitude(int16_t(c));
            const int q = int((int32_t(m) * multipliers[p]) >> 16);
            quantised[p] = int16_t(c < 0 ? -q : q);
            if (p == 0) continue;
            if (q >= 256) {
                too_large = true;
            } else if (q == 0) {
                ++run;
            } else {
                bits += VlcLengthTable[run][q];
                run = 0;
            }
        }
        // -1 means an AC term reached 256, past the end of the code range. The later groups are
        // then not written, so the caller must quantise the block again with another class or
        // through QuantiseHdHeld.
        if (too_large) return -1;
    }
    return bits;
}

void QuantiseHdHeld(const int16_t* transformed, int16_t* quantised, const int16_t* multipliers, int last_position) {
    const int end = ProcessedEnd(last_position);
    for (int p = 0; p < end; ++p) {
        const int c = transformed[p];
        const int q = int((int32_t(Magnitude(int16_t(c))) * multipliers[p]) >> 16);
        // The DC term is exempt from the limit of 255.
        const int held = p == 0 ? q : std::min(q, kMaxMagnitude);
        quantised[p] = int16_t(c < 0 ? -held : held);
    }
}

const int16_t* HdMultipliers(int weight_row, int qno, int block_class) {
    return g_hd_multipliers[weight_row & 3][qno & 15][block_class & 3];
}

int32_t SegmentBudgetSd(const EncodeSegment& segment) {
    return segment.blocksPerMacroblock >= 6 ? kSegmentBudget6 : kSegmentBudget4;
}

// Also leaves every block quantised at `qno`, which SearchQnoSd relies on when its last trial is
// the one it keeps.
int32_t CountSegmentSd(EncodeSegment& segment, int qno) {
    int32_t total = 0;
    for (int d = 0; d < 5 * segment.blocksPerMacroblock; ++d) {
        total += QuantiseCountSd(segment.transformed[d], segment.quantised[d], segment.blockClass[d], qno,
                                 segment.lastPosition);
    }
    return total;
}

void SearchQnoSd(EncodeSegment& segment) {
    const int blocks = 5 * segment.blocksPerMacroblock;
    const int32_t budget = SegmentBudgetSd(segment);
    // How far below the budget a size may lie and still end the search at once: 100 bits at last
    // position 63, 176 at 44.
    const int32_t margin = 4 * (88 - segment.lastPosition);
    const auto total_at = [&](int qno) { return CountSegmentSd(segment, qno); };
    // `lo` is the finest number known to fit and `hi` the coarsest known not to. 1 and 16 stand in
    // for them untested, so 1 is the answer even if it does not fit.
    int lo = 1, hi = 16, q = std::clamp(int(segment.qnoStart), 1, 15);
    int result;
    for (;;) {
        const int32_t total = total_at(q);
        if (total > budget) {
            if (q == 1 || q == lo + 1) {
                result = lo;
                // The blocks still hold the trial at q, which was too big, so they are quantised
                // again at `lo`.
                if (lo != q) {
                    for (int d = 0; d < blocks; ++d) {
                        QuantiseSd(segment.transformed[d], segment.quantised[d], segment.blockClass[d], lo,
                                   segment.lastPosition);
                    }
                }
                break;
            }
            hi = q;
            if (total < budget + 220) {
                q = q - 1;
            } else if (total < budget + 350 && lo < q - 2) {
                q = q - 2;
            } else if (total < budget + 350) {
                q = q - 1;
            } else {
                // Far off the budget, halve the bracket. From 9 with `lo` 1 the next trial is 5,
                // and if that is far too small the one after is (5 + 9) / 2 = 7.
                q = (q + lo) / 2;
            }
        } else {
            lo = q;
            if (total >= budget - margin || hi == q + 1) {
                result = q;
                break;
            }
            if (total >= budget - 220) {
                q = q + 1;
            } else if (total >= budget - 350 && hi > q + 2) {
                // Taken only while q + 2 stays below `hi`, so a number known to be too big is not
                // tried again.
                q = q + 2;
            } else if (total >= budget - 350) {
                q = q + 1;
            } else {
                q = (q + hi) / 2;
            }
        }
    }
    for (int32_t& qno : segment.qno) qno = result;
    segment.qnoStart = result;
}

void SearchQnoHd(EncodeSegment& segment, int weight_rows) {
    constexpr int kBlocks = 40;
    // The size reported when a block fits no class. It lies in the band from 2780 to 2909, which
    // moves the search two numbers coarser where there is room.
    constexpr int32_t kFailedPass = 2860;
    const int32_t margin = 4 * (88 - segment.lastPosition);
    int passed_qno = -1;
    bool pass_failed = false;
    // Quantises every block at `qno`, each with the first class that keeps its magnitudes in
    // eight bits; a block that fails all four ends the pass.
    const auto total_at = [&](int qno) {
        int32_t total = 0;
        passed_qno = qno;
        pass_failed = false;
        for (int d = 0; d < kBlocks; ++d) {
            // The first four blocks of a macroblock use one multiplier row and the last four the
            // next.
            const int row = weight_rows + ((d % 8) < 4 ? 0 : 1);
            int32_t bits = -1;
            for (int c = 0; c < 4 && bits < 0; ++c) {
                bits = QuantiseCountHd(segment.transformed[d], segment.quantised[d], HdMultipliers(row, qno, c),
                                       segment.lastPosition);
                segment.blockClass[d] = c;
            }
            if (bits < 0) {
                pass_failed = true;
                return kFailedPass;
            }
            total += bits;
        }
        return total;
    };
    // Here `lo` is the side that is too big and `best` the side that fits. 15 is the answer when
    // nothing fits, and 0 is tried only when the search starts there.
    int lo = 0, best = 15, q = std::clamp(int(segment.qnoStart), 0, 15);
    int result;
    for (;;) {
        const int32_t total = total_at(q);
        if (total > kSegmentBudget8) {
            if (q == 15 || q == best - 1) {
                result = best;
                break;
            }
            lo = q;
            if (total < 2780) {
                q = q + 1;
            } else if (total < 2910 && best > q + 2) {
                q = q + 2;
            } else if (total < 2910) {
                q = q + 1;
            } else {
                q = (q + best) / 2;
            }
        } else {
            best = q;
            if (total >= kSegmentBudget8 - margin || lo == q - 1 || q == 0) {
                result = q;
                break;
            }
            if (total >= 2340) {
                q = q - 1;
            } else if (total >= 2210 && lo < q - 2) {
                q = q - 2;
            } else if (total >= 2210) {
                q = q - 1;
            } else {
                q = (q + lo) / 2;
            }
        }
    }
    // Nothing to redo when the last pass ran at the chosen number and completed, as its blocks are
    // still in place.
    if (passed_qno != result || pass_failed) {
        // Every block must hold the chosen number's quantisation, also those after a block that
        // no class kept within eight bits; such a block is held at 255 in the coarsest class.
        total_at(result);
        if (pass_failed) {
            for (int d = 0; d < kBlocks; ++d) {
                const int row = weight_rows + ((d % 8) < 4 ? 0 : 1);
                int32_t bits = -1;
                for (int c = 0; c < 4 && bits < 0; ++c) {
                    bits = QuantiseCountHd(segment.transformed[d], segment.quantised[d],
                                           HdMultipliers(row, result, c), segment.lastPosition);
                    segment.blockClass[d] = c;
                }
                // The loop above has already left this block's class at 3, matching the
                // multipliers used here.
                if (bits < 0) QuantiseHdHeld(segment.transformed[d], segment.quantised[d],
                                             HdMultipliers(row, result, 3), segment.lastPosition);
            }
        }
    }
    for (int32_t& qno : segment.qno) qno = result;
    segment.qnoStart = result;
}

}  // namespace fw::dvencoder
