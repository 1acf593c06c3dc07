#include "filters/dv/dv_decoder_eighth.h"

#include <algorithm>
#include <vector>

#include "filters/dv/dv_frame_layout.h"

namespace fw::dv {
namespace {

constexpr int kCb = 70, kCr = 60;
constexpr int kLumaOffsets[4] = {4, 18, 32, 46};

// For every macroblock of the picture in raster order, the offset of its DIF block in the frame.
struct DcTable {
    int rows, columns;
    std::vector<uint32_t> offsets;
};

uint32_t DifBlockOffset(int sequence, int block) {
    return uint32_t((150 * sequence + block + block / 15 + 7) * kDifBlockBytes);
}

DcTable BuildTable(Family family, int sequences, int channels) {
    DcTable table;
    const int columns = family == Family::k411 ? 23 : 45;
    table.rows = (family == Family::k420 ? 3 : 6) * sequences;
    table.columns = columns;
    table.offsets.assign(size_t(table.rows * columns), 0);
    for (int channel = 0; channel < channels; ++channel) {
        for (int sequence = 0; sequence < sequences; ++sequence) {
            for (int segment = 0; segment < kSegmentsPerSequence; ++segment) {
                for (int k = 0; k < kMacroblocksPerSegment; ++k) {
                    const MacroblockSpot spot = PlaceMacroblock(family, sequences, channel, sequence, segment, k);
                    const uint32_t offset = DifBlockOffset(channel * sequences + sequence, segment * 5 + k);
                    table.offsets[size_t(spot.row * columns + spot.column)] = offset;
                    // A right-edge macroblock covers two rows.
                    if (spot.right_edge) table.offsets[size_t((spot.row + 1) * columns + spot.column)] = offset;
                }
            }
        }
    }
    return table;
}

const DcTable& Table(int code, bool fifty, Family family) {
    static const DcTable t411_525 = BuildTable(Family::k411, 10, 1);
    static const DcTable t411_625 = BuildTable(Family::k411, 12, 1);
    static const DcTable t50_525 = BuildTable(Family::k50Mbps, 10, 2);
    static const DcTable t50_625 = BuildTable(Family::k50Mbps, 12, 2);
    static const DcTable t420_625 = BuildTable(Family::k420, 12, 1);
    if (family == Family::k420) return t420_625;
    if (code == kNtscEighth) return fifty ? t50_525 : t411_525;
    return fifty ? t50_625 : t411_625;
}

// The source pack of the frame's first VAUX blocks: its header byte and its signal type, whose
// low five bits are 0 for a 25 Mb/s frame and 4 for a 50 Mb/s one.
constexpr int kSourcePackOffset = kSignalTypeOffset - 3;
constexpr uint8_t kSourcePackHeader = 0x60;
constexpr int kSignal25Mbps = 0x00;

// The caller's 50 Mb/s flag names a frame of two channels, twice the size of the one it reads; a
// 25 Mb/s frame that says so itself is never read as one, since the second channel would lie past
// its end.
bool SaysTwentyFiveMegabit(const uint8_t* frame) {
    return frame[kSourcePackOffset] == kSourcePackHeader && (frame[kSignalTypeOffset] & 0x1F) == kSignal25Mbps;
}

uint8_t Dc(const uint8_t* dif, int at) { return uint8_t(dif[at] + 128); }

uint8_t Clamp(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Emits pixels one at a time in the output kind; each pair of pixels shares one chroma pair.
class PixelWriter {
public:
    PixelWriter(uint8_t* line, const EighthSizeTarget& t) : _out(line), _t(t) {}

    void Pair(uint8_t y0, uint8_t y1, uint8_t cb, uint8_t cr) {
        switch (_t.kind) {
        case 7:
            if (_t.packing == -1) {
                *_out++ = cb, *_out++ = y0, *_out++ = cr, *_out++ = y1;
            } else {
                *_out++ = y0, *_out++ = cb, *_out++ = y1, *_out++ = cr;
            }
            break;
        case 8:
        case 11:
            Rgb(y0, cb, cr);
            Rgb(y1, cb, cr);
            break;
        default:
            *_out++ = y0, *_out++ = cb, *_out++ = cr, *_out++ = _t.alpha;
            *_out++ = y1, *_out++ = cb, *_out++ = cr, *_out++ = _t.alpha;
            break;
        }
    }

private:
    void Rgb(int y, int cb, int cr) {
        *_out++ = Clamp((298 * y + 516 * (cb - 128)) >> 8);
        *_out++ = Clamp((298 * y - 208 * (cr - 128) - 100 * (cb - 128)) >> 8);
        *_out++ = Clamp((298 * y + 409 * (cr - 128)) >> 8);
        if (_t.kind == 11) *_out++ = _t.alpha;
    }

    uint8_t* _out;
    const EighthSizeTarget& _t;
};

// The 100 Mb/s tables, inverted from the shared placement: for each 16 x 16 macroblock position the
// offset of its DIF block from the start of its picture. 1080 lines: 67 rows and the row of 32 x 8
// macroblocks, 80 columns (a bottom macroblock in both columns it covers); 720 lines: 45 rows of 60,
// once for a picture of channels 0 and 1 and once for one of channels 2 and 3.
struct HdDcTables {
    DcTable t1280, t960[2];
    HdDcTables() {
        const std::vector<Placement> p1080 = BuildPlacementTable(kHd1080At60, kLayoutPlanar422, false);
        t1280.rows = 68, t1280.columns = 80;
        t1280.offsets.assign(68 * 80, 0);
        for (size_t i = 0; i < p1080.size(); ++i) {
            const int n = int(i);
            const uint32_t offset = DifBlockOffset(n / kMacroblocksPerSequence, n % kMacroblocksPerSequence);
            const int row = p1080[i].luma_line / 16, column = p1080[i].luma_column / 16;
            t1280.offsets[size_t(row * 80 + column)] = offset;
            if (row == 67) t1280.offsets[size_t(row * 80 + column + 1)] = offset;
        }
        const std::vector<Placement> p720 = BuildPlacementTable(kHd720, kLayoutPlanar422, false);
        for (int half = 0; half < 2; ++half) {
            DcTable& t = t960[half];
            t.rows = 45, t.columns = 60;
            t.offsets.assign(45 * 60, 0);
            for (int n = 0; n < 2700; ++n) {
                const Placement& at = p720[size_t(2700 * half + n)];
                t.offsets[size_t(at.luma_line / 16 * 60 + at.luma_column / 16)] =
                    DifBlockOffset(n / kMacroblocksPerSequence, n % kMacroblocksPerSequence);
            }
        }
    }
};

}  // namespace

int32_t DecodeEighthSizeHd(const uint8_t* picture, int code, const EighthSizeTarget& target) {
    const bool known = target.kind == 8 || target.kind == 11 || target.kind == 17 || target.kind == 7;
    if (!known || (target.kind == 7 && target.packing != -1 && target.packing != 1)) return -40;
    static const HdDcTables tables;
    constexpr int kY[4] = {4, 14, 24, 34};
    constexpr int kCr0 = 44, kCr1 = 54, kCb0 = 64, kCb1 = 72;
    // Channels 2 and 3 carry the second picture of a 720-line frame and are placed by their own rule.
    const bool channels23 = (picture[1] & 4) == 0;
    const DcTable& table = code == kHd720 ? tables.t960[channels23 ? 1 : 0] : tables.t1280;
    const int full_rows = code == kHd720 ? 45 : 67;
    uint8_t* line = target.output;
    for (int row = 0; row < full_rows; ++row) {
        const uint32_t* entries = &table.offsets[size_t(row * table.columns)];
        PixelWriter upper(line, target), lower(line + target.pitch, target);
        for (int c = 0; c < table.columns; ++c) {
            const uint8_t* dif = picture + entries[c];
            upper.Pair(Dc(dif, kY[0]), Dc(dif, kY[1]), Dc(dif, kCb0), Dc(dif, kCr0));
            // A field-coded 1080-line macroblock repeats its first line.
            if (code != kHd720 && (dif[5] & 0x40) != 0) {
                lower.Pair(Dc(dif, kY[0]), Dc(dif, kY[1]), Dc(dif, kCb0), Dc(dif, kCr0));
            } else {
                lower.Pair(Dc(dif, kY[2]), Dc(dif, kY[3]), Dc(dif, kCb1), Dc(dif, kCr1));
            }
        }
        line += 2 * target.pitch;
    }
    if (code != kHd720) {
        const uint32_t* entries = &table.offsets[size_t(67 * table.columns)];
        PixelWriter out(line, target);
        for (int c = 0; c < table.columns; c += 2) {
            const uint8_t* dif = picture + entries[c];
            out.Pair(Dc(dif, kY[0]), Dc(dif, kY[1]), Dc(dif, kCb0), Dc(dif, kCr0));
            out.Pair(Dc(dif, kY[2]), Dc(dif, kY[3]), Dc(dif, kCb1), Dc(dif, kCr1));
        }
    }
    return 1;
}

int32_t DecodeEighthSize(const uint8_t* frame, int code, bool fifty, const EighthSizeTarget& target) {
    const bool known = target.kind == 8 || target.kind == 11 || target.kind == 17 || target.kind == 7;
    if (!known || (target.kind == 7 && target.packing == 3)) return -40;
    if (target.kind == 7 && target.packing != -1 && target.packing != 1) return 1;
    const bool professional = (frame[4] & 1) != 0;
    if (fifty && SaysTwentyFiveMegabit(frame)) fifty = false;
    Family family = Family::k411;
    if (professional && fifty) {
        family = Family::k50Mbps;
    } else if (code == kPalEighth && !professional) {
        family = Family::k420;
    }
    const DcTable& table = Table(code, professional && fifty, family);
    uint8_t* line = target.output;
    for (int row = 0; row < table.rows; ++row) {
        const uint32_t* entries = &table.offsets[size_t(row * table.columns)];
        if (family == Family::k420) {
            PixelWriter upper(line, target), lower(line + target.pitch, target);
            for (int c = 0; c < 45; ++c) {
                const uint8_t* dif = frame + entries[c];
                const uint8_t cb = Dc(dif, kCb), cr = Dc(dif, kCr);
                upper.Pair(Dc(dif, kLumaOffsets[0]), Dc(dif, kLumaOffsets[1]), cb, cr);
                lower.Pair(Dc(dif, kLumaOffsets[2]), Dc(dif, kLumaOffsets[3]), cb, cr);
            }
            line += 2 * target.pitch;
            continue;
        }
        PixelWriter out(line, target);
        if (family == Family::k50Mbps) {
            for (int c = 0; c < 45; ++c) {
                const uint8_t* dif = frame + entries[c];
                out.Pair(Dc(dif, 4), Dc(dif, 32), Dc(dif, kCb), Dc(dif, kCr));
            }
        } else {
            for (int c = 0; c < 22; ++c) {
                const uint8_t* dif = frame + entries[c];
                const uint8_t cb = Dc(dif, kCb), cr = Dc(dif, kCr);
                out.Pair(Dc(dif, kLumaOffsets[0]), Dc(dif, kLumaOffsets[1]), cb, cr);
                out.Pair(Dc(dif, kLumaOffsets[2]), Dc(dif, kLumaOffsets[3]), cb, cr);
            }
            const uint8_t* edge = frame + entries[22];
            const int first = (row & 1) ? 2 : 0;
            out.Pair(Dc(edge, kLumaOffsets[first]), Dc(edge, kLumaOffsets[first + 1]), Dc(edge, kCb), Dc(edge, kCr));
        }
        line += target.pitch;
    }
    return 1;
}

}  // namespace fw::dv
