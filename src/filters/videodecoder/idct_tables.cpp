#include "filters/videodecoder/idct_tables.h"

#include <cmath>

namespace fw::videodecoder {
namespace {

// Rounders of the row pass: row 0's carries the column pass's rounding to every output, the
// others offset the bias of the truncating column products.
constexpr int32_t kRowRounder[8] = {65536, 5802, 3408, 4520, 2048, 1024, 910, 746};
// The cosine index whose product with the column scaling weights each row.
constexpr int kRowScale[8] = {4, 1, 2, 3, 4, 3, 2, 1};

IdctTables Build() {
    IdctTables tables{};
    const double pi = std::acos(-1.0);
    const auto cosine = [&](int m) { return std::cos(m * pi / 16); };
    for (int v = 0; v < 8; ++v) {
        const double row_scale = cosine(kRowScale[v]);
        for (int u = 0; u < 8; ++u) {
            for (int n = 0; n < 8; ++n) {
                double basis;
                if (u == 0) {
                    basis = cosine(4);
                } else {
                    // cos((2n + 1) u pi / 16) is plus or minus cos(m pi / 16) for one m in 0..8.
                    const int angle = ((2 * n + 1) * u) % 32;
                    const int m = angle <= 8 ? angle : angle <= 16 ? 16 - angle : angle <= 24 ? angle - 16 : 32 - angle;
                    const double sign = (angle > 8 && angle < 24) ? -1.0 : 1.0;
                    basis = sign * cosine(m);
                }
                tables.weight[v][u][n] = static_cast<int32_t>(std::lround(32768.0 * row_scale * basis));
            }
        }
        constexpr int kPairs[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};
        for (int p = 0; p < 4; ++p) {
            for (int n = 0; n < 4; ++n) {
                tables.pairs[v][p][2 * n] = static_cast<int16_t>(tables.weight[v][kPairs[p][0]][n]);
                tables.pairs[v][p][2 * n + 1] = static_cast<int16_t>(tables.weight[v][kPairs[p][1]][n]);
            }
        }
        tables.rounder[v] = kRowRounder[v];
        tables.zero_row[v] = static_cast<int16_t>(kRowRounder[v] >> 12);
    }
    return tables;
}

}  // namespace

const IdctTables& GetIdctTables() {
    static const IdctTables tables = Build();
    return tables;
}

}  // namespace fw::videodecoder
