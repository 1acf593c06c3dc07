/*
 * Turns the dequantised-by-table coefficients of a 100 Mb/s segment into pixels, macroblock by
 * macroblock. Each block goes through a kernel picked by scale, mode and group, which leaves
 * 16-bit samples in a slot; the slots are then arranged into a byte picture of luma and chroma per
 * pixel, and that is packed into the output format. The two stages must agree on the macroblock's
 * mode: at reduced scale, mode 1 fills only the upper group's slots and the arranging step reads
 * only those. The tables are built once on first use and are read-only afterwards.
 */
#include "filters/dv/dv_decoder_hd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "filters/dv/dv_decoder_blocks.h"
#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/dv_hd_tables.h"
#include "filters/dv/dv_pixel_colour.h"
#include "filters/dv/dv_transform_kernels.h"

namespace fw::dv {
namespace {

constexpr int kKind422 = 7, kKindRgb24 = 8, kKindRgb32 = 11, kKindYuva = 17;
constexpr int kPlanar = 3;

// Weight w(k) of frequency k in the standard's weighted transform.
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

// Dequantisation weights by scan position: the multiplier of the coefficient's group, class and
// QNO, the removal of the transform's weighting and the output scale of 32. A quantised
// coefficient q stands for 2 x multiplier x q in the weighted transform, whose DC of a flat block m
// is 64 m; the orthonormal coefficient is that over 8 w(u) w(v).
struct HdTables {
    // Indexed by scan position, not by row and column, so a kernel can multiply the coefficient
    // array directly and look up the scan order only to place the result.
    float weights[2][2][16][4][64];    // [720 lines][chroma][qno][class][scan position]
    float horizontal[8][8];            // [u][x] orthonormal basis
    float vertical[8][8];              // [y][v]
    float half[4][4];                  // [x][u]: basis averaged over pixel pairs, for half size
    float quarter[2];                  // basis 0 and 1 averaged over four pixels, for quarter size

    HdTables() {
        const double pi = std::numbers::pi;
        double basis[8][8];    // [x][u]
        // Entry [x][u] is the value at pixel x of frequency u; the factor sqrt(2) / 2 on u = 0
        // makes the basis orthonormal. The smaller tables below are averages of these rows.
        for (int x = 0; x < 8; ++x) {
            for (int u = 0; u < 8; ++u) basis[x][u] = (u ? 1 : std::numbers::sqrt2 / 2) * std::cos((2 * x + 1) * u * pi / 16) / 2;
        }
        for (int a = 0; a < 8; ++a) {
            // The same numbers are stored in both orders: `horizontal` has the frequency first,
            // `vertical` the pixel first.
            for (int b = 0; b < 8; ++b) {
                horizontal[b][a] = float(basis[a][b]);
                vertical[a][b] = float(basis[a][b]);
            }
        }
        for (int x = 0; x < 4; ++x) {
            for (int u = 0; u < 4; ++u) half[x][u] = float((basis[2 * x][u] + basis[2 * x + 1][u]) / 2);
        }
        // Only the left four pixels are averaged. Over the right four, frequency 0 has the same
        // mean and frequency 1 the opposite one, so the quarter-size kernel gets the other half by
        // changing signs.
        for (int u = 0; u < 2; ++u) quarter[u] = float((basis[0][u] + basis[1][u] + basis[2][u] + basis[3][u]) / 4);
        for (int set = 0; set < 2; ++set) {
            for (int part = 0; part < 2; ++part) {
                for (int qno = 0; qno < 16; ++qno) {
                    for (int c = 0; c < 4; ++c) {
                        // The first argument numbers the tables 0 to 3: 1080-line luma, 1080-line
                        // chroma, 720-line luma, 720-line chroma.
                        const int16_t* multipliers = HdMultiplierTable(2 * set + part, qno, c);
                        for (int p = 0; p < 64; ++p) {
                            const int v = kScan88[size_t(p)] >> 3, u = kScan88[size_t(p)] & 7;
                            // At position 0 both transform weights are 1, so the result is 64 x
                            // multiplier / 8, or 8 times the multiplier.
                            weights[set][part][qno][c][p] =
                                float(32.0 * 2 * multipliers[p] / (8 * Weight(u) * Weight(v)));
                        }
                    }
                }
            }
        }
    }
};

const HdTables& Tables() {
    static const HdTables tables;
    return tables;
}

// The segment decoder stores only nonzero values, so any coefficient left here would show up in
// the next block decoded into the same buffer.
void Clear(DecodedBlock& block) { std::memset(block.coefficients, 0, sizeof block.coefficients); }

// The clamp comes before the conversion because converting a float outside the range of int16_t is
// undefined. Rounding is downward, also for negative values.
int16_t Saturate(float v) { return int16_t(std::clamp(std::floor(v), -32768.0f, 32767.0f)); }

// Full 8 x 8 reconstruction.
void KernelFull(DecodedBlock& block, const float* weights, int16_t* slot) {
    if (block.position == kDcOnly) {
        // The block header gives a DC of 0 to 511, so the product is at most 8176 and fits. A DC
        // of 256 gives 4096, which becomes byte 128 after the shift by 5.
        const int16_t flat = int16_t(block.coefficients[0] * 16);
        for (int i = 0; i < 64; ++i) slot[i] = flat;
        return;
    }
    // Must start at zero, since the loop skips zero coefficients and writes nothing for them.
    // `row_used` records which vertical frequencies hold a coefficient, for the transform to use.
    alignas(32) float rows[8][8] = {};
    bool row_used[8] = {};
    for (int p = 0; p < 64; ++p) {
        if (block.coefficients[p] == 0) continue;
        const int index = kScan88[size_t(p)];
        rows[index >> 3][index & 7] = float(block.coefficients[p]) * weights[p];
        row_used[index >> 3] = true;
    }
    const HdTables& t = Tables();
    InverseTransformBlock16(rows, row_used, t.horizontal, t.vertical, slot);
    Clear(block);
}

// 4 x 4 reconstruction from the first 32 coefficients, into rows 0-3, samples 0-3.
void KernelHalf(DecodedBlock& block, const float* weights, int16_t* slot) {
    const HdTables& t = Tables();
    float f[4][4] = {};    // [v][u]
    // In zigzag order the last frequency of the 4 x 4 corner, (3, 3), sits at position 24, so 32
    // positions cover the whole corner. Frequencies outside it are dropped.
    for (int p = 0; p < 32; ++p) {
        if (block.coefficients[p] == 0) continue;
        const int index = kScan88[size_t(p)];
        const int v = index >> 3, u = index & 7;
        if (v < 4 && u < 4) f[v][u] = float(block.coefficients[p]) * weights[p];
    }
    // Separable transform: this pass goes across each row of frequencies, the next one down the
    // columns. Both use the pair-averaged basis, so each result stands for a 2 x 2 square of
    // pixels.
    float rows[4][4];    // [v][x]
    for (int v = 0; v < 4; ++v) {
        for (int x = 0; x < 4; ++x) {
            float sum = 0;
            for (int u = 0; u < 4; ++u) sum += f[v][u] * t.half[x][u];
            rows[v][x] = sum;
        }
    }
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            float sum = 0;
            for (int v = 0; v < 4; ++v) sum += rows[v][x] * t.half[y][v];
            // 16 is the rounding bias that the later shift by 5 expects, and 0.5 turns the floor
            // in the saturation into rounding to nearest. Rows stay 8 samples apart, as in a full
            // block.
            slot[y * 8 + x] = Saturate(sum + 16.5f);
        }
    }
    Clear(block);
}

// 2 x 2 reconstruction into samples 0-3 of row 0: top-left, top-right, bottom-left, bottom-right.
void KernelQuarter(DecodedBlock& block, const float* weights, int16_t* slot) {
    const HdTables& t = Tables();
    const float q0 = t.quarter[0], q1 = t.quarter[1];
    // Positions 1, 2 and 4 hold the first horizontal, first vertical and first diagonal frequency.
    // Their signs below flip between left and right, between top and bottom, and with both.
    const float p0 = float(block.coefficients[0]) * weights[0] * q0 * q0;
    const float p1 = float(block.coefficients[1]) * weights[1] * q1 * q0;
    const float p2 = float(block.coefficients[2]) * weights[2] * q0 * q1;
    const float p4 = float(block.coefficients[4]) * weights[4] * q1 * q1;
    slot[0] = Saturate(p0 + p1 + p2 + p4);
    slot[1] = Saturate(p0 - p1 + p2 - p4);
    slot[2] = Saturate(p0 + p1 - p2 - p4);
    slot[3] = Saturate(p0 - p1 - p2 + p4);
    Clear(block);
}

// For the lower group at reduced scale in mode 1: the samples are not needed, but the coefficients
// must still be removed. The slot keeps whatever it held before.
void KernelClear(DecodedBlock& block, const float*, int16_t*) { Clear(block); }

using Kernel = void (*)(DecodedBlock&, const float*, int16_t*);

// [scale 1, 2, 4][mode][upper, lower group]
constexpr Kernel kKernels[3][2][2] = {
    {{KernelFull, KernelFull}, {KernelFull, KernelFull}},
    {{KernelHalf, KernelHalf}, {KernelFull, KernelClear}},
    {{KernelQuarter, KernelQuarter}, {KernelHalf, KernelClear}},
};

// Coded block order Y0, Y1, Y2, Y3, CR0, CR1, CB0, CB1 to sample slots.
constexpr int kSlotOf[8] = {0, 1, 4, 5, 2, 6, 3, 7};

// Values other than 2 and 4 select the full-size kernels.
int ScaleIndex(int scale) { return scale == 4 ? 2 : scale == 2 ? 1 : 0; }

// Sample-to-byte rules of the writers.
uint8_t Single(int s) { return uint8_t(std::clamp(s >> 5, 0, 255)); }
// The sum of two biased samples is 64 times their average plus 32, so a shift by 6 rounds it.
// Pixels 100 and 101 are stored as 3216 and 3248; the sum 6464 gives 101.
uint8_t Pair(int a, int b) { return uint8_t(std::clamp(std::clamp(a + b, -32768, 32767) >> 6, 0, 255)); }

// A macroblock in bytes: luma and chroma of every pixel, before packing.
struct Shaped {
    // The arrays hold the largest shapes, 16 x 16 and 32 x 8. Chroma is stored for every pixel, so
    // the packing code need not know how it was sampled.
    int width = 0, lines = 0;
    uint8_t y[16][32];
    uint8_t cb[16][32];
    uint8_t cr[16][32];
};

// One row operation: row `r` of group `g` to line `line` from pixel `x0`.
void RowFull(const HdSamples& s, int g, int r, Shaped& out, int line, int x0) {
    // Within a group the slots are two luma blocks, then Cr, then Cb. The two luma rows sit side
    // by side, and each chroma sample covers two of the 16 pixels.
    const int16_t* y0 = s.slots[4 * g] + 8 * r;
    const int16_t* y1 = s.slots[4 * g + 1] + 8 * r;
    const int16_t* cr = s.slots[4 * g + 2] + 8 * r;
    const int16_t* cb = s.slots[4 * g + 3] + 8 * r;
    for (int i = 0; i < 8; ++i) {
        out.y[line][x0 + i] = Single(y0[i]);
        out.y[line][x0 + 8 + i] = Single(y1[i]);
        out.cb[line][x0 + 2 * i] = out.cb[line][x0 + 2 * i + 1] = Single(cb[i]);
        out.cr[line][x0 + 2 * i] = out.cr[line][x0 + 2 * i + 1] = Single(cr[i]);
    }
}

// `n` samples of each luma block and n / 2 of each chroma block, single.
void RowReduced(const HdSamples& s, int g, const int* at, int n, Shaped& out, int line, int x0) {
    // Writes 2n pixels: n from each luma block, with each of the n chroma samples doubled. `at`
    // lists sample positions because the half-size kernel spaces its rows by 8 while the
    // quarter-size one puts all four samples in row 0.
    for (int i = 0; i < n; ++i) {
        out.y[line][x0 + i] = Single(s.slots[4 * g][at[i]]);
        out.y[line][x0 + n + i] = Single(s.slots[4 * g + 1][at[i]]);
        out.cb[line][x0 + 2 * i] = out.cb[line][x0 + 2 * i + 1] = Single(s.slots[4 * g + 3][at[i]]);
        out.cr[line][x0 + 2 * i] = out.cr[line][x0 + 2 * i + 1] = Single(s.slots[4 * g + 2][at[i]]);
    }
}

// Pair-averaged row `r` of the upper group holding `n` samples a block row (8 or 4): n / 2 pixels
// of each luma block; chroma averaged by pairs, or taken sample by sample for `own_chroma`.
void RowAveraged(const HdSamples& s, int r, int n, bool own_chroma, Shaped& out, int line, int x0) {
    const int16_t* y0 = s.slots[0] + 8 * r;
    const int16_t* y1 = s.slots[1] + 8 * r;
    const int16_t* cr = s.slots[2] + 8 * r;
    const int16_t* cb = s.slots[3] + 8 * r;
    const int half = n / 2;
    for (int i = 0; i < half; ++i) {
        out.y[line][x0 + i] = Pair(y0[2 * i], y0[2 * i + 1]);
        out.y[line][x0 + half + i] = Pair(y1[2 * i], y1[2 * i + 1]);
    }
    // The row is n pixels wide and the chroma block has n samples. With `own_chroma` each pixel
    // gets its own sample; otherwise two neighbours are averaged and both pixels of the pair share
    // the result.
    for (int x = 0; x < n; ++x) {
        if (own_chroma) {
            out.cb[line][x0 + x] = Single(cb[x]);
            out.cr[line][x0 + x] = Single(cr[x]);
        } else {
            const int k = x / 2;
            out.cb[line][x0 + x] = Pair(cb[2 * k], cb[2 * k + 1]);
            out.cr[line][x0 + x] = Pair(cr[2 * k], cr[2 * k + 1]);
        }
    }
}

// Bit 0 of `entry` means a wide macroblock, bit 1 that the two groups hold alternate lines instead
// of separate 8-line halves. `scale` must be 1, 2 or 4, and the bits must match the mode used for
// reconstruction.
void Shape(const HdSamples& s, int entry, int scale, bool own_chroma, Shaped& out) {
    const bool wide = (entry & 1) != 0;
    const bool interleaved = (entry & 2) != 0;
    const int group_width = 16 / scale;
    out.width = wide ? 2 * group_width : group_width;
    out.lines = wide ? 8 / scale : 16 / scale;
    if (scale == 1) {
        for (int r = 0; r < 8; ++r) {
            for (int g = 0; g < 2; ++g) {
                if (!interleaved) {
                    RowFull(s, g, r, out, wide ? r : 8 * g + r, wide ? 16 * g : 0);
                } else if (!wide) {
                    RowFull(s, g, r, out, 2 * r + g, 0);
                } else {
                    RowFull(s, g, r, out, 2 * (r % 4) + g, 16 * (r / 4));
                }
            }
        }
        return;
    }
    if (!interleaved) {
        for (int g = 0; g < 2; ++g) {
            if (scale == 2) {
                static constexpr int kAt[4][4] = {{0, 1, 2, 3}, {8, 9, 10, 11}, {16, 17, 18, 19}, {24, 25, 26, 27}};
                for (int r = 0; r < 4; ++r) RowReduced(s, g, kAt[r], 4, out, wide ? r : 4 * g + r, wide ? 8 * g : 0);
            } else {
                static constexpr int kAt[2][2] = {{0, 1}, {2, 3}};
                for (int r = 0; r < 2; ++r) RowReduced(s, g, kAt[r], 2, out, wide ? r : 2 * g + r, wide ? 4 * g : 0);
            }
        }
        return;
    }
    // The upper group alone, reconstructed one size larger, is averaged down.
    const int n = scale == 2 ? 8 : 4;
    // One group holds every second line, so its rows already give the reduced height and only the
    // width needs averaging. At scale 2 a wide macroblock puts rows 0-3 at pixel 0 and rows 4-7 at
    // pixel 8, making 16 x 4.
    for (int r = 0; r < n; ++r) {
        const int half_rows = n / 2;
        if (wide) {
            RowAveraged(s, r, n, own_chroma, out, r % half_rows, (r / half_rows) * group_width);
        } else {
            RowAveraged(s, r, n, own_chroma, out, r, 0);
        }
    }
}

}  // namespace

// Planar 4:2:2 is accepted at full size only, while packed 4:2:2 works at all three scales. The
// other kinds ignore `packing`. The writer does not repeat this check: it treats an unknown kind
// as 32-bit RGB.
bool HdWriterExists(const HdPicture& picture) {
    if (picture.scale != 1 && picture.scale != 2 && picture.scale != 4) return false;
    switch (picture.kind) {
    case kKind422:
        if (picture.packing == kPlanar) return picture.scale == 1;
        return picture.packing == 1 || picture.packing == -1;
    case kKindRgb24:
    case kKindRgb32:
    case kKindYuva: return true;
    default: return false;
    }
}

void ReconstructHdMacroblock(MacroblockCoefficients& macroblock, const HdPicture& picture, HdSamples& samples) {
    const HdTables& t = Tables();
    // The first block's mode bit decides for all eight blocks, whereas the class is taken from
    // each block's own flags and the QNO is shared.
    const int mode = (macroblock.blocks[0].flags & kModeBit) ? 1 : 0;
    const int scale = ScaleIndex(picture.scale);
    const int qno = int(macroblock.qno & 15);
    const auto& set = t.weights[picture.lines720 ? 1 : 0];
    for (int b = 0; b < 8; ++b) {
        DecodedBlock& block = macroblock.blocks[b];
        // Blocks are coded with all luma first, but slots are grouped by half. Block 4, the first
        // Cr, goes to slot 2, and block 5 to slot 6 in the lower group.
        const int slot = kSlotOf[b];
        const int group = slot >> 2;
        const float* weights = set[b >= 4 ? 1 : 0][qno][block.flags & 3];
        kKernels[scale][mode][group](block, weights, samples.slots[slot]);
    }
}

void WriteHdMacroblock(const HdSamples& samples, int entry, const HdMacroblockTarget& target, const HdPicture& picture) {
    Shaped shaped;
    // Only the Y, Cb, Cr, alpha kind keeps a separate chroma value for each pixel; the others
    // share one per pair.
    Shape(samples, entry, picture.scale, picture.kind == kKindYuva, shaped);
    const ptrdiff_t pitch = picture.pitch;
    for (int l = 0; l < shaped.lines; ++l) {
        const uint8_t* y = shaped.y[l];
        const uint8_t* cb = shaped.cb[l];
        const uint8_t* cr = shaped.cr[l];
        uint8_t* out = target.luma + l * pitch;
        switch (picture.kind) {
        case kKind422:
            if (picture.packing == kPlanar) {
                std::memcpy(out, y, size_t(shaped.width));
                uint8_t* out_cr = target.cr + l * (pitch / 2);
                uint8_t* out_cb = target.cb + l * (pitch / 2);
                // Chroma was doubled when the macroblock was shaped, so taking every second entry
                // restores one sample per pair.
                for (int i = 0; i < shaped.width / 2; ++i) out_cr[i] = cr[2 * i], out_cb[i] = cb[2 * i];
            } else if (picture.packing == -1) {
                for (int i = 0; i < shaped.width / 2; ++i, out += 4) {
                    out[0] = cb[2 * i], out[1] = y[2 * i], out[2] = cr[2 * i], out[3] = y[2 * i + 1];
                }
            } else {
                for (int i = 0; i < shaped.width / 2; ++i, out += 4) {
                    out[0] = y[2 * i], out[1] = cb[2 * i], out[2] = y[2 * i + 1], out[3] = cr[2 * i];
                }
            }
            break;
        case kKindYuva:
            for (int x = 0; x < shaped.width; ++x, out += 4) out[0] = y[x], out[1] = cb[x], out[2] = cr[x], out[3] = picture.alpha;
            break;
        default: {
            const int bytes = picture.kind == kKindRgb24 ? 3 : 4;
            for (int x = 0; x < shaped.width; ++x, out += bytes) {
                // Both pixels of a pair take the chroma of the even one. The bytes are written as
                // blue, green, red.
                const Rgb rgb = ToRgb(y[x], cb[x & ~1], cr[x & ~1]);
                out[0] = rgb.b, out[1] = rgb.g, out[2] = rgb.r;
                if (bytes == 4) out[3] = picture.alpha;
            }
            break;
        }
        }
    }
}

void WriteHdSegment(SegmentBuffer& segment, const HdMacroblockTarget targets[5], const HdPicture& picture) {
    // One buffer serves all five macroblocks and is not cleared between them, so slots skipped by
    // reconstruction hold stale or unset samples that the writer must not read.
    HdSamples samples;
    for (int k = 0; k < kMacroblocksPerSegment; ++k) {
        MacroblockCoefficients& macroblock = segment.macroblocks[k];
        const int mode = (macroblock.blocks[0].flags & kModeBit) ? 1 : 0;
        ReconstructHdMacroblock(macroblock, picture, samples);
        // The entry is built from the same mode bit that chose the kernels. A wide macroblock in
        // mode 1 gives entry 3.
        WriteHdMacroblock(samples, 2 * mode + (targets[k].wide ? 1 : 0), targets[k], picture);
    }
}

}  // namespace fw::dv
