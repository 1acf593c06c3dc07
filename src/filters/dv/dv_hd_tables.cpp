/*
 * Fills one table of multipliers from a weight per position group and a step per quantisation
 * number and class, then hands out pointers to its 64-entry rows. The table is a function-local
 * static, so the pointers stay valid until static objects are destroyed at exit.
 */
#include "filters/dv/dv_hd_tables.h"

namespace fw::dv {
namespace {

constexpr int kWeights[kHdWeightRows][8] = {{16, 2, 2, 4, 4, 4, 4, 8},
                                            {16, 2, 3, 4, 8, 8, 16, 16},
                                            {16, 2, 2, 4, 6, 8, 8, 16},
                                            {16, 3, 4, 8, 16, 16, 32, 32}};
constexpr int kSteps[16][4] = {{1, 1, 1, 1},     {1, 2, 4, 8},     {2, 4, 8, 8},     {3, 6, 12, 12},
                               {4, 8, 8, 8},     {5, 10, 10, 10},  {6, 12, 12, 12},  {7, 14, 14, 14},
                               {8, 8, 8, 8},     {16, 32, 64, 64}, {18, 36, 72, 72}, {20, 40, 80, 80},
                               {22, 44, 88, 88}, {24, 48, 96, 96}, {28, 56, 112, 112}, {52, 104, 104, 104}};

// Picks the column of kWeights for a scan position; column 0 belongs to the DC entry alone.
int Group(int position) {
    if (position == 0) return 0;
    if (position <= 5) return 1;
    if (position <= 20) return 2;
    if (position <= 35) return 3;
    if (position <= 42) return 4;
    if (position <= 48) return 5;
    if (position <= 53) return 6;
    return 7;
}

struct Tables {
    int16_t entries[kHdWeightRows][16][4][64];
    Tables() {
        for (int row = 0; row < kHdWeightRows; ++row) {
            for (int qno = 0; qno < 16; ++qno) {
                for (int c = 0; c < 4; ++c) {
                    for (int p = 0; p < 64; ++p) {
                        // Row 1, number 9, class 2, position 10: weight 3 x step 64 = 192. The
                        // largest product, 32 x 112 = 3584, fits in 16 bits.
                        const int value = p == 0 ? kWeights[row][0] : kWeights[row][Group(p)] * kSteps[qno][c];
                        entries[row][qno][c][p] = int16_t(value);
                    }
                }
            }
        }
    }
};

}  // namespace

const int16_t* HdMultiplierTable(int weight_row, int qno, int block_class) {
    static const Tables tables;
    // The masks wrap out-of-range arguments, so a `qno` of 16 reads row 0.
    return tables.entries[weight_row & 3][qno & 15][block_class & 3];
}

}  // namespace fw::dv
