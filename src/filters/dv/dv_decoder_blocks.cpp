#include "filters/dv/dv_decoder_blocks.h"

#include "filters/dv/dv_transform_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace fw::dv {
namespace {

constexpr std::array<int, 4> kClassOffset{6, 3, 0, 1};

// Shifts per quantisation row and area; each is the standard's shift plus the three fractional bits
// that dequantised AC coefficients carry.
constexpr std::array<std::array<uint8_t, 4>, 22> kShifts{{
    {6, 6, 7, 7}, {6, 6, 7, 7}, {5, 6, 6, 7}, {5, 6, 6, 7}, {5, 5, 6, 6}, {5, 5, 6, 6},
    {4, 5, 5, 6}, {4, 5, 5, 6}, {4, 4, 5, 5}, {4, 4, 5, 5}, {3, 4, 4, 5}, {3, 4, 4, 5},
    {3, 3, 4, 4}, {3, 3, 4, 4}, {3, 3, 3, 4}, {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3},
    {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3},
}};

int AreaOf(int position) { return position <= 5 ? 0 : position <= 20 ? 1 : position <= 42 ? 2 : 3; }

}  // namespace

const std::array<uint8_t, 64> kScan88{
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

// Scan of 2-4-8 blocks: scan position to (2v + d) * 8 + h, where v is the field's vertical
// frequency and d is 0 for the sum and 1 for the difference coefficient.
constexpr std::array<uint8_t, 64> kScan248{
    0,  8,  1,  9,  16, 24, 2,  10, 17, 25, 32, 40, 48, 56, 33, 41, 18, 26, 3,  11, 4,  12,
    19, 27, 34, 42, 49, 57, 50, 58, 35, 43, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44, 51, 59,
    52, 60, 37, 45, 22, 30, 7,  15, 23, 31, 38, 46, 53, 61, 54, 62, 39, 47, 55, 63};

// Where each scan position lies in the rows of a block, and its weight.
struct ScanWeights {
    uint8_t index[64];
    float weight[64];
};

struct Transform {
    ScanWeights scan[2];            // 8-8 and 2-4-8 blocks
    double w[8];
    double basis8[8][8];    // [x][u] C(u) cos((2x+1)u pi / 16) / 2
    double basis4[4][4];    // [y][v] C(v) cos((2y+1)v pi / 8) / 2
    double inverse_weight[8][8];    // [v][u] 1 / (8 W(u, v)): removes the fractional bits and the weight
    float weight88[8][8];           // inverse_weight in single precision
    float weight248[4][8];          // [v][h] the same for 2-4-8 blocks
    float horizontal[8][8];         // [u][x] basis8 in single precision
    float vertical88[8][8];         // [y][v] basis8 for 8-8 blocks
    float vertical248[8][8];        // [y][2v + d]: the field sums and differences recombined into lines

    Transform() {
        const double pi = std::numbers::pi;
        auto cs = [&](int k) { return std::cos(k * pi / 16); };
        w[0] = 1;
        w[1] = cs(4) / (4 * cs(7) * cs(2));
        w[2] = cs(4) / (2 * cs(6));
        w[3] = 1 / (2 * cs(5));
        w[4] = 7.0 / 8;
        w[5] = cs(4) / cs(3);
        w[6] = cs(4) / cs(2);
        w[7] = cs(4) / cs(1);
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) inverse_weight[v][u] = 1 / (8 * (w[u] * w[v] / 2));
        }
        for (int x = 0; x < 8; ++x) {
            for (int u = 0; u < 8; ++u) basis8[x][u] = (u ? 1 : std::numbers::sqrt2 / 2) * std::cos((2 * x + 1) * u * pi / 16) / 2;
        }
        for (int y = 0; y < 4; ++y) {
            for (int v = 0; v < 4; ++v) basis4[y][v] = (v ? 1 : std::numbers::sqrt2 / 2) * std::cos((2 * y + 1) * v * pi / 8) / 2;
        }
        for (int a = 0; a < 8; ++a) {
            for (int b = 0; b < 8; ++b) {
                weight88[a][b] = float(inverse_weight[a][b]);
                horizontal[b][a] = float(basis8[a][b]);
                vertical88[a][b] = float(basis8[a][b]);
            }
        }
        for (int v = 0; v < 4; ++v) {
            for (int h = 0; h < 8; ++h) weight248[v][h] = float(inverse_weight[2 * v][h]);
        }
        for (int p = 0; p < 64; ++p) {
            const int i88 = kScan88[size_t(p)], i248 = kScan248[size_t(p)];
            scan[0].index[p] = uint8_t(i88);
            scan[0].weight[p] = weight88[i88 >> 3][i88 & 7];
            scan[1].index[p] = uint8_t(i248);
            scan[1].weight[p] = weight248[i248 >> 4][i248 & 7];
        }
        for (int yf = 0; yf < 4; ++yf) {
            for (int v = 0; v < 4; ++v) {
                const float b = float(basis4[yf][v]);
                vertical248[2 * yf][2 * v] = b;
                vertical248[2 * yf][2 * v + 1] = b;
                vertical248[2 * yf + 1][2 * v] = b;
                vertical248[2 * yf + 1][2 * v + 1] = -b;
            }
        }
    }
};

const Transform& Basis() {
    static const Transform t;
    return t;
}

uint8_t Clamp(long v) { return uint8_t(std::clamp<long>(v, 0, 255)); }

// The shift of every scan position, by quantisation row and by whether the class is 3.
struct ShiftTable {
    uint8_t shift[22][2][64];
    int16_t factor[22][2][64];    // 1 << shift: the same low 16 bits by a multiplication
    ShiftTable() {
        for (int row = 0; row < 22; ++row) {
            for (int class3 = 0; class3 < 2; ++class3) {
                for (int p = 0; p < 64; ++p) {
                    shift[row][class3][p] = uint8_t(kShifts[size_t(row)][size_t(AreaOf(p))] + class3);
                    factor[row][class3][p] = int16_t(1 << shift[row][class3][p]);
                }
            }
        }
    }
};

const ShiftTable& Shifts() {
    static const ShiftTable table;
    return table;
}

const uint8_t* ShiftsOf(const DecodedBlock& block, int row) {
    return Shifts().shift[std::min(row, 21)][(block.flags & 3) == 3 ? 1 : 0];
}

const int16_t* FactorsOf(const DecodedBlock& block, int row) {
    return Shifts().factor[std::min(row, 21)][(block.flags & 3) == 3 ? 1 : 0];
}

// The AC coefficient at `position`, shifted in 16 bits as the fixed-point kernels do.
int16_t Shifted(const DecodedBlock& block, const uint8_t* shifts, int position) {
    return int16_t(uint16_t(uint16_t(block.coefficients[position]) << shifts[position]));
}
int16_t Shifted(const DecodedBlock& block, int row, int position) {
    return Shifted(block, ShiftsOf(block, row), position);
}


// Small clears as a few vector stores written out one by one: a loop would become a call or a
// string instruction, whose start-up costs more than the stores.
using Zeros16 = int16_t __attribute__((vector_size(16)));
using Floats4 = float __attribute__((vector_size(16)));
static_assert(sizeof(DecodedBlock::coefficients) == 9 * 16);

template <typename Lane, size_t... kIndex>
void StoreZeros(Lane* lanes, std::index_sequence<kIndex...>) {
    ((lanes[kIndex] = Lane{}), ...);
}

void Clear(DecodedBlock& block) {
    StoreZeros(reinterpret_cast<Zeros16*>(block.coefficients), std::make_index_sequence<9>());
}

void ClearRows(float (&f)[8][8]) { StoreZeros(reinterpret_cast<Floats4*>(&f[0][0]), std::make_index_sequence<16>()); }

}  // namespace

int QuantisationRow(uint32_t qno, uint32_t flags) { return int(qno) + kClassOffset[flags & 3]; }

void ReconstructFull(DecodedBlock& block, int row, uint8_t* out, ptrdiff_t pitch) {
    const Transform& t = Basis();
    const double dc = block.coefficients[0];
    if ((block.flags & kModeBit) == 0 && block.position == kDcOnly) {
        const uint8_t flat = Clamp(long(dc) >> 1);
        for (int y = 0; y < 8; ++y) std::memset(out + y * pitch, flat, 8);
        Clear(block);
        return;
    }
    // Rows of dequantised, weighted coefficients: [v][u] for 8-8 blocks, [2v + d][h] for 2-4-8 blocks.
    // Nothing lies past the last position written; zero terms are stored as the zeros they are.
    alignas(32) float f[8][8];
    ClearRows(f);
    const int last = std::clamp(block.position < 0 ? block.position + 66 : block.position, 0, 63);
    const bool mode248 = (block.flags & kModeBit) != 0;
    const ScanWeights& scan = t.scan[mode248 ? 1 : 0];
    alignas(32) float dequantised[64];
    // Only the nonzero terms are placed: every other slot already holds the zero it would get.
    uint64_t nonzero = DequantiseScan(block.coefficients, FactorsOf(block, row), scan.weight, last + 1, dequantised);
    nonzero &= ((uint64_t(2) << last) - 1) & ~uint64_t(1);
    unsigned used = 1;
    for (; nonzero != 0; nonzero &= nonzero - 1) {
        const int p = __builtin_ctzll(nonzero);
        const int index = scan.index[p];
        (&f[0][0])[index] = dequantised[p];
        used |= 1u << (index >> 3);
    }
    f[0][0] = float(4 * dc);
    bool row_used[8];
    for (int r = 0; r < 8; ++r) row_used[r] = (used >> r) & 1;
    InverseTransformBlock(f, row_used, t.horizontal, mode248 ? t.vertical248 : t.vertical88, out, pitch);
    Clear(block);
}

namespace {

int16_t SatAdd(int a, int b) { return int16_t(std::clamp(a + b, -32768, 32767)); }
int16_t SatSub(int a, int b) { return int16_t(std::clamp(a - b, -32768, 32767)); }
int16_t Wrap(int v) { return int16_t(uint16_t(v)); }
int16_t High(int a, int c) { return int16_t((int32_t(a) * c) >> 16); }

// The four-point step of the half-size kernels on frequencies 0..3.
void FourPoint(const int16_t in[4], int16_t out[4]) {
    const int16_t e = SatAdd(in[0], 16);
    const int16_t cq = High(Wrap(in[2] << 2), 18725);
    const int16_t e0 = SatAdd(e, cq), e1 = SatSub(e, cq);
    const int16_t twice_b = SatAdd(in[1], in[1]);
    const int16_t m = High(Wrap(SatAdd(twice_b, in[3]) << 1), 23170);
    const int16_t n = SatSub(SatSub(twice_b, in[3]), m);
    out[0] = SatAdd(e0, m);
    out[1] = SatAdd(e1, n);
    out[2] = SatSub(e1, n);
    out[3] = SatSub(e0, m);
}

}  // namespace

void ReconstructHalf(DecodedBlock& block, int row, uint8_t* out, ptrdiff_t pitch) {
    // [v][h] for the four lowest frequencies; sums and differences apart for 2-4-8 blocks.
    int16_t f[2][4][4] = {};
    const bool mode248 = (block.flags & kModeBit) != 0;
    const int16_t dc = Wrap(block.coefficients[0] << 4);
    for (int p = 1; p < 48; ++p) {
        if (mode248) {
            const int index = kScan248[size_t(p)];
            const int v = index >> 4, d = (index >> 3) & 1, h = index & 7;
            if (v < 4 && h < 4) f[d][v][h] = Shifted(block, row, p);
        } else if (p < 32) {
            const int v = kScan88[size_t(p)] >> 3, u = kScan88[size_t(p)] & 7;
            if (v < 4 && u < 4) f[0][v][u] = Shifted(block, row, p);
        }
    }
    f[0][0][0] = dc;
    int16_t horizontal[4][4];    // [v][x]
    for (int v = 0; v < 4; ++v) {
        FourPoint(f[0][v], horizontal[v]);
        if (mode248) {
            int16_t other[4];
            FourPoint(f[1][v], other);
            for (int x = 0; x < 4; ++x) horizontal[v][x] = SatAdd(horizontal[v][x], other[x]);
        }
    }
    for (int x = 0; x < 4; ++x) {
        const int16_t column[4] = {horizontal[0][x], horizontal[1][x], horizontal[2][x], horizontal[3][x]};
        int16_t pixels[4];
        FourPoint(column, pixels);
        for (int y = 0; y < 4; ++y) out[y * pitch + x] = Clamp(pixels[y] >> 5);
    }
    Clear(block);
}

void ReconstructQuarter(DecodedBlock& block, int row, uint8_t* out) {
    const int d16 = Wrap(block.coefficients[0] << 4);
    int dc, horizontal, vertical, diagonal;
    if (block.flags & kModeBit) {
        dc = d16 + Shifted(block, row, 1);
        horizontal = Shifted(block, row, 2) + Shifted(block, row, 3);
        vertical = Shifted(block, row, 4) + Shifted(block, row, 5);
        diagonal = Shifted(block, row, 8) + Shifted(block, row, 9);
    } else {
        dc = d16;
        horizontal = Shifted(block, row, 1);
        vertical = Shifted(block, row, 2);
        diagonal = Shifted(block, row, 4);
    }
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            const int sc = c ? -1 : 1, sr = r ? -1 : 1;
            out[2 * r + c] = Clamp((dc + sc * horizontal + sr * vertical + sc * sr * diagonal) >> 5);
        }
    }
    Clear(block);
}

}  // namespace fw::dv
