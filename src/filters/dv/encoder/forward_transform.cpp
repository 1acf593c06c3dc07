/*
 * Turns 8 x 8 sample blocks into weighted coefficients in scan order and makes the
 * line-arrangement and class choices that go with them. Both transforms hand matrices built once
 * to the vector kernels, take back 64 integers in raster order with the AC peaks, and reorder them
 * through the scan tables. ClassOfPeak turns such a peak into a class number without a second pass
 * over the block, while ChooseClass finds the peak itself. DecideFieldsHd may rearrange the
 * samples in place, so it has to run before the transform.
 */
#include "filters/dv/encoder/forward_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "filters/dv/encoder/transform_kernels.h"

namespace fw::dvencoder {

const uint8_t kZigzag88[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                               12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                               35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                               58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Raster index v * 8 + h, where rows 0-3 hold the sum terms and rows 4-7 the difference terms.
const uint8_t kZigzag248[64] = {0,  32, 1,  33, 8,  40, 2,  34, 9,  41, 16, 48, 24, 56, 17, 49,
                                10, 42, 3,  35, 4,  36, 11, 43, 18, 50, 25, 57, 26, 58, 19, 51,
                                12, 44, 5,  37, 6,  38, 13, 45, 20, 52, 27, 59, 28, 60, 21, 53,
                                14, 46, 7,  39, 15, 47, 22, 54, 29, 61, 30, 62, 23, 55, 31, 63};

namespace {

double Weight(int k) {
    const auto cs = [](int n) { return std::cos(n * std::numbers::pi / 16); };
    switch (k) {
    case 0: return 1;
    case 1: return cs(4) / (4 * cs(7) * cs(2));
    case 2: return cs(4) / (2 * cs(6));
    case 3: return 1 / (2 * cs(5));
    case 4: return 7.0 / 8;
    case 5: return cs(4) / cs(3);
    case 6: return cs(4) / cs(2);
    default: return cs(4) / cs(1);
    }
}

// Each factor of a separable weighted transform: sqrt(1/2) x weight x c(k) / 2 x cosine, so that
// the product of the two factors is 1/2 x w(h) w(v) x the orthonormal transform.
struct Matrices {
    float eight[8][8];    // [frequency][sample]
    // Transposed copy of `eight`, handed to the kernels for their other pass.
    float by_sample[8][8];    // [sample][frequency]
    float four[4][4];     // 4-line transform of the 2-4-8 mode, weighted by w(2v)
    Matrices() {
        for (int k = 0; k < 8; ++k) {
            const double c = k == 0 ? std::sqrt(0.5) : 1.0;
            for (int n = 0; n < 8; ++n) {
                // For k = 0 the entry is sqrt(1/2) x 1 x sqrt(1/2) / 2 = 1/4. Eight equal samples
                // then sum to 2m in one direction and 4m after both, the DC of a flat block m at
                // gain 1.
                eight[k][n] = float(std::sqrt(0.5) * Weight(k) * c / 2 *
                                    std::cos((2 * n + 1) * k * std::numbers::pi / 16));
                by_sample[n][k] = eight[k][n];
            }
        }
        for (int k = 0; k < 4; ++k) {
            const double c = k == 0 ? std::sqrt(0.5) : 1.0;
            for (int n = 0; n < 4; ++n) {
                four[k][n] = float(std::sqrt(0.5) * Weight(2 * k) * c / 2 *
                                   std::cos((2 * n + 1) * k * std::numbers::pi / 8));
            }
        }
    }
};

const Matrices& M() {
    // The language makes this first-use construction thread-safe, so encodes on different threads
    // can share the matrices.
    static const Matrices matrices;
    return matrices;
}

}  // namespace

AcPeaks ForwardDct88(const int16_t* samples, int16_t* scanned, int gain, int16_t* toward_zero) {
    const Matrices& m = M();
    int32_t out[64], down[64], largest[2];
    kernels::TransformFrame(samples, &m.by_sample[0][0], &m.eight[0][0], float(gain), out,
                            toward_zero ? down : nullptr, largest);
    for (int k = 0; k < 64; ++k) scanned[k] = int16_t(out[kZigzag88[k]]);
    if (toward_zero) {
        for (int k = 0; k < 64; ++k) toward_zero[k] = int16_t(down[kZigzag88[k]]);
    }
    // Without `toward_zero` the kernel gets no second output, so the second peak is reported as 0
    // and not read from `largest`.
    return {largest[0], toward_zero ? largest[1] : 0};
}

AcPeaks ForwardDct248(const int16_t* samples, int16_t* scanned, int16_t* toward_zero) {
    const Matrices& m = M();
    int32_t out[64], down[64], largest[2];
    kernels::TransformFields(samples, &m.by_sample[0][0], &m.four[0][0], out, toward_zero ? down : nullptr, largest);
    for (int k = 0; k < 64; ++k) scanned[k] = int16_t(out[kZigzag248[k]]);
    if (toward_zero) {
        for (int k = 0; k < 64; ++k) toward_zero[k] = int16_t(down[kZigzag248[k]]);
    }
    return {largest[0], toward_zero ? largest[1] : 0};
}

int LinePairActivity(const int16_t* samples) {
    int sum = 0;
    for (int pair = 0; pair < 4; ++pair) {
        const int16_t* a = samples + 16 * pair;
        for (int j = 0; j < 8; ++j) sum += std::abs(a[j] - a[j + 8]);
    }
    return sum > 200 ? 1 : 0;
}

namespace {
int16_t SaturatingAdd(int a, int b) { return int16_t(std::clamp(a + b, -32768, 32767)); }
}  // namespace

// Adds the even lines and subtracts the odd ones over all eight blocks, per column and then in
// total. There are 256 line pairs, so 3200 stands for a mean difference of 12.5. The result -1 has
// bit 0 set, the bit EncodeSegment::mode uses for the field arrangement, and the blocks are then
// already split.
int DecideFieldsHd(int16_t (*blocks)[64]) {
    int16_t columns[8] = {};
    for (int b = 7; b >= 0; --b) {
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                const int sample = blocks[b][row * 8 + col];
                columns[col] = SaturatingAdd(columns[col], row % 2 == 0 ? sample : -sample);
            }
        }
    }
    const int16_t a = SaturatingAdd(SaturatingAdd(columns[2], columns[6]), SaturatingAdd(columns[0], columns[4]));
    const int16_t b = SaturatingAdd(SaturatingAdd(columns[3], columns[7]), SaturatingAdd(columns[1], columns[5]));
    if (SaturatingAdd(a, b) <= 3200) return 0;
    SplitFieldsHd(blocks);
    return -1;
}

void SplitFieldsHd(int16_t (*blocks)[64]) {
    for (int k = 0; k < 4; ++k) {
        int16_t lines[16][8];
        for (int l = 0; l < 8; ++l) {
            std::memcpy(lines[l], blocks[k] + 8 * l, sizeof lines[l]);
            std::memcpy(lines[l + 8], blocks[k + 4] + 8 * l, sizeof lines[l]);
        }
        for (int l = 0; l < 8; ++l) {
            std::memcpy(blocks[k] + 8 * l, lines[2 * l], sizeof lines[l]);
            std::memcpy(blocks[k + 4] + 8 * l, lines[2 * l + 1], sizeof lines[l]);
        }
    }
}

int ChooseClass(const int16_t* scanned, int row) {
    int largest = 0;
    // Starts at 1 because the DC term has no part in the class.
    for (int k = 1; k < 64; ++k) largest = std::max(largest, std::min(std::abs(int(scanned[k])), 32767));
    return ClassOfPeak(largest, row);
}

// A peak above 35 gives class 3 whatever the row. Below that the row matters: a peak of 20 falls
// in the middle band and gives class 1 for luma, 2 for row 4 and 3 for row 5.
int ClassOfPeak(int largest, int row) {
    static constexpr int kTable[6][3] = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {1, 2, 3}, {2, 3, 3}};
    if (largest > 35) return 3;
    const int activity = largest <= 11 ? 0 : largest <= 24 ? 1 : 2;
    return kTable[std::clamp(row, 0, 5)][activity];
}

}  // namespace fw::dvencoder
