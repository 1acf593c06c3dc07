#include "titler/render/tap_filter.h"

#include <cmath>
#include <mutex>

#include "titler/klang/kerror.h"
#include "titler/render/xshell.h"

namespace fw::titler {

namespace {

std::mutex g_filter_mutex;
TapFilter g_filter;

double Sinc(double u) { return u == 0 ? 1.0 : std::sin(u) / u; }

}  // namespace

void BuildFilterKernel(TapFilter& f, int type, int taps, int width) {
    f.type = type, f.taps = taps, f.width = width;
    const int k = taps / 2;
    const double scale = width == 0 ? 0.001 : 100.0 / width;
    const double step = taps == 7 ? 0.25 : 0.125;
    double w[8][8] = {};
    const int kind = type > 4 ? type - 4 : type;
    for (int j = 0; j <= k; ++j)
        for (int m = 0; m <= k; ++m) {
            const double x = k - j, y = k - m;
            const double distance = kind == 1 ? std::max(x, y) : kind == 2 ? x + y : std::sqrt(x * x + y * y);
            const double t = distance * step * scale;
            double v;
            switch (kind) {
            case 1: v = std::fabs(t) <= 0.5 ? 1 : 0; break;
            case 2: v = std::fabs(t) < 1 ? 1 - std::fabs(t) : 0; break;
            case 4: v = std::fabs(t) >= 2 ? 0 : Sinc(M_PI * t) * Sinc(M_PI * t / 2); break;
            default: v = std::pow(2.0, -4 * t * t); break;
            }
            w[j][m] = v;
        }
    double block = 0;
    for (int j = 0; j <= k; ++j)
        for (int m = 0; m < k; ++m)
            block += w[j][m];
    const double norm = 4 * block + w[k][k];
    const double unit = taps == 7 ? 256 : 10000;
    std::int64_t full_block = 0;
    f.weights = {};
    for (int j = 0; j <= k; ++j)
        for (int m = 0; m <= k; ++m) {
            f.weights[j][m] = norm != 0 ? static_cast<std::int32_t>(w[j][m] * unit / norm) : 0;
            if (m < k)
                full_block += f.weights[j][m];
        }
    f.full_coverage = static_cast<std::int32_t>(f.weights[k][k] + 4 * full_block);
    for (int b = 0; b < 8; ++b)
        for (int pattern = 0; pattern < 256; ++pattern) {
            std::int32_t sum = 0;
            for (int e = 0; e < 8; ++e)
                if (pattern & (1 << e))
                    sum += f.weights[b][e];
            f.tables[b][pattern] = sum;
        }
    for (int i = 0; i < 128; ++i) {
        int r = 0;
        for (int bit = 0; bit < 7; ++bit)
            if (i & (1 << bit))
                r |= 1 << (6 - bit);
        f.bit_reversal[i] = std::uint8_t(r);
    }
}

const TapFilter& SelectFilter(int quality, int custom_type, int custom_width) {
    int type = kFilterGaussWide, width = 60;
    switch (quality) {
    case kFilterHard: width = 40; break;
    case kFilterSoft: width = 80; break;
    case kFilterVerySoft: width = 100; break;
    case kFilterCustom: type = custom_type, width = custom_width; break;
    default: break;
    }
    if (type < 1 || type > 8)
        type = kFilterGaussWide;
    std::lock_guard hold(g_filter_mutex);
    if (g_filter.type != type || g_filter.width != width || g_filter.taps != 15)
        BuildFilterKernel(g_filter, type, 15, width);
    return g_filter;
}

const TapFilter& CurrentFilter() {
    std::lock_guard hold(g_filter_mutex);
    if (g_filter.type == 0)
        BuildFilterKernel(g_filter, kFilterGaussWide, 15, 60);
    return g_filter;
}

namespace {

// The covered sub-samples of one shell row as bits, from column `first` on.
struct BitRow {
    std::vector<std::uint64_t> words;
    int first = 0;
    bool empty = true;

    void Build(const std::vector<Crossing>& row, int first_column, int columns) {
        first = first_column;
        words.assign(std::size_t((columns + 63) / 64 + 2), 0);
        empty = true;
        for (std::size_t i = 0; i + 1 < row.size(); i += 2) {
            int a = (row[i].x >> 14) - first, b = (row[i + 1].x >> 14) - first;
            a = std::max(a, 0), b = std::min(b, columns);
            for (int c = a; c < b; ++c)
                words[std::size_t(c) >> 6] |= 1ull << (c & 63);
            if (a < b)
                empty = false;
        }
    }
    bool At(int column) const {
        const int c = column - first;
        if (c < 0 || (std::size_t(c) >> 6) >= words.size())
            return false;
        return (words[std::size_t(c) >> 6] >> (c & 63)) & 1;
    }
    // Bit k of the result is column `centre` + 7 - k, k = 0..14.
    std::uint32_t Window(int centre) const {
        std::uint32_t window = 0;
        for (int k = 0; k < 15; ++k)
            if (At(centre + 7 - k))
                window |= 1u << k;
        return window;
    }
};

}  // namespace

int Filter_15Tap(const TapFilter& f, const XSHELL& shell, SampleBitmap& bm) {
    if (bm.pad_x < 0 || bm.pad_y < 0)
        throw GLYPH_EXCEPTION("Filter_15Tap: xy_translate < 0!");
    if (bm.next_row >= bm.row_count)
        return 1;
    // Output sample i has its centre on shell sub-sample 4 i - (pad + 6) in x and y.
    const int tx = bm.pad_x + 6, ty = bm.pad_y + 6;
    const int oy = bm.next_row++;
    const int cy = 4 * oy - ty;
    const int columns = bm.row_length * 4 + 32;
    const int first_column = -tx - 8;
    std::uint16_t* out = bm.rows[oy];
    for (int dy = -7; dy <= 7; ++dy) {
        const int row = cy + dy;
        if (row < 0 || row >= shell.Rows() || shell.Row(row).empty())
            continue;
        BitRow bits;
        bits.Build(shell.Row(row), first_column, columns);
        if (bits.empty)
            continue;
        const auto& table = f.tables[7 - std::abs(dy)];
        std::int32_t full = 0;
        for (int e = 0; e < 8; ++e)
            full += f.weights[7 - std::abs(dy)][e];
        full = 2 * full - f.weights[7 - std::abs(dy)][7];
        for (int ox = 0; ox < bm.row_length; ++ox) {
            const std::uint32_t window = bits.Window(4 * ox - tx);
            if (window == 0)
                continue;
            const std::int32_t add = window == 0x7FFF ? full
                                                      : table[window & 0xFF] + table[f.bit_reversal[window >> 8]];
            out[ox] = std::uint16_t(std::min<std::int32_t>(0xFFFF, out[ox] + add));
        }
    }
    return bm.next_row >= bm.row_count ? 1 : 0;
}

}  // namespace fw::titler
