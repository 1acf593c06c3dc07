/*
 * Builds anti-aliasing kernels and runs them over an outline's coverage, one output row per call.
 * A kernel keeps one quarter of its symmetric weights plus lookup tables, so that a 15-column
 * window costs two table reads. The first filtering call turns the shell's spans into bit rows
 * kept in the bitmap; later calls reuse them and advance its row counter. The process holds one
 * kernel, rebuilt under a mutex.
 */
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

// Only the quadrant up to the centre at [k][k] is computed; the others mirror it. Types 5 to 8
// give the same weights as 1 to 4, but f.type keeps the number asked for.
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
            // At width 60 with 15 taps one sub-sample is about 0.208 of t, so the box keeps
            // distances up to 2: a 5 x 5 square with weights of 400.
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
    // The block leaves out the centre column, so four turned copies and the centre cover the
    // kernel once: 4 x 56 + 1 = 225 cells for 15 taps.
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
    // Summed from the truncated weights, not taken from unit, so that it equals what Filter_15Tap
    // adds up under full coverage.
    f.full_coverage = static_cast<std::int32_t>(f.weights[k][k] + 4 * full_block);
    for (int b = 0; b < 8; ++b)
        for (int pattern = 0; pattern < 256; ++pattern) {
            std::int32_t sum = 0;
            for (int e = 0; e < 8; ++e)
                if (pattern & (1 << e))
                    sum += f.weights[b][e];
            f.tables[b][pattern] = sum;
        }
    // Mirrors seven bits, so that the right half of a window can use the left half's table: bit 6,
    // the outermost column, becomes bit 0.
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

// The shell's rows as bits, column `first` at bit 0 of each row.
void MakeBitRows(const XSHELL& shell, SampleBitmap& bm, int first, int columns) {
    bm.bit_first = first;
    // The spare words let Bits15 read the word after the one in which a window starts.
    bm.bit_words = (columns + 63) / 64 + 2;
    bm.bits.assign(std::size_t(bm.bit_words) * shell.Rows(), 0);
    bm.bit_extent.assign(std::size_t(shell.Rows()), {0, 0});
    for (int r = 0; r < shell.Rows(); ++r) {
        const auto& row = shell.Row(r);
        std::uint64_t* words = bm.bits.data() + std::size_t(r) * bm.bit_words;
        int lo = 1 << 30, hi = -(1 << 30);
        for (std::size_t i = 0; i + 1 < row.size(); i += 2) {
            const int a = std::max((row[i].x >> 14) - first, 0), b = std::min((row[i + 1].x >> 14) - first, columns);
            if (a >= b)
                continue;
            lo = std::min(lo, a), hi = std::max(hi, b);
            // Fills word by word: columns 60 to 69 set four bits in word 0 and six in word 1.
            for (int c = a; c < b;) {
                const int w = c >> 6, o = c & 63;
                const int n = std::min(64 - o, b - c);
                // A full word needs its own mask, since a shift by 64 is undefined.
                const std::uint64_t mask = n == 64 ? ~0ull : ((1ull << n) - 1) << o;
                words[w] |= mask;
                c += n;
            }
        }
        if (lo < hi)
            bm.bit_extent[r] = {lo, hi};
    }
}

// 15 bits from column p on: bit i is column p + i.
std::uint32_t Bits15(const std::uint64_t* words, int p) {
    const int w = p >> 6, o = p & 63;
    std::uint64_t v = words[w] >> o;
    // Fewer than 15 bits are left in this word. The test also keeps offset 0 from shifting by 64.
    if (o > 49)
        v |= words[w + 1] << (64 - o);
    return std::uint32_t(v & 0x7FFF);
}

}  // namespace

int Filter_15Tap(const TapFilter& f, const XSHELL& shell, SampleBitmap& bm) {
    if (bm.pad_x < 0 || bm.pad_y < 0)
        throw GLYPH_EXCEPTION("Filter_15Tap: xy_translate < 0!");
    if (bm.next_row < 0)
        throw GLYPH_EXCEPTION("Filter_15Tap: skip_count < 0!");
    if (bm.next_row >= bm.row_count)
        return 1;
    // Output sample i has its centre on shell sub-sample 4 i - (pad + 6) in x and y.
    const int tx = bm.pad_x + 6, ty = bm.pad_y + 6;
    const int first = -tx - 8;
    // The bit rows are made once, so the shell and the padding must stay the same until the
    // bitmap's last row is done.
    if (bm.bit_words == 0)
        MakeBitRows(shell, bm, first, bm.row_length * 4 + 32);
    const int oy = bm.next_row++;
    // With no padding, output row 0 has its centre at shell row -6, so only shell rows 0 and 1
    // reach its window.
    const int cy = 4 * oy - ty;
    std::uint16_t* out = bm.rows[oy];
    for (int dy = -7; dy <= 7; ++dy) {
        const int row = cy + dy;
        if (row < 0 || row >= shell.Rows())
            continue;
        const auto extent = bm.bit_extent[row];
        if (extent[0] >= extent[1])
            continue;
        const int b = 7 - std::abs(dy);
        const auto& table = f.tables[b];
        std::int32_t full = 0;
        for (int e = 0; e < 8; ++e)
            full += f.weights[b][e];
        full = 2 * full - f.weights[b][7];
        const std::uint64_t* words = bm.bits.data() + std::size_t(row) * bm.bit_words;
        // Only samples whose window reaches a covered column.
        const int lo = std::max(0, (extent[0] + first + tx - 7 + 3) / 4 - 1);
        const int hi = std::min(bm.row_length, (extent[1] + first + tx + 7) / 4 + 1);
        for (int ox = lo; ox < hi; ++ox) {
            const int p = 4 * ox - tx - 7 - first;
            if (p < 0)
                continue;
            const std::uint32_t v = Bits15(words, p);
            if (v == 0)
                continue;
            // The low byte holds the centre column at bit 7; the mirrored seven bits leave that
            // bit clear, so the centre is counted once.
            const std::int32_t add = v == 0x7FFF ? full : table[v & 0xFF] + table[f.bit_reversal[v >> 8]];
            // Up to 15 shell rows add to the same sample, so the output row must start at zero.
            out[ox] = std::uint16_t(std::min<std::int32_t>(0xFFFF, out[ox] + add));
        }
    }
    return bm.next_row >= bm.row_count ? 1 : 0;
}

int FilterWithPreset(int quality, int custom_type, int custom_width, const XSHELL& shell, SampleBitmap& bitmap) {
    return Filter_15Tap(SelectFilter(quality, custom_type, custom_width), shell, bitmap);
}

}  // namespace fw::titler
