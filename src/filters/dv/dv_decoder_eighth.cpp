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

}  // namespace

int32_t DecodeEighthSize(const uint8_t* frame, int code, bool fifty, const EighthSizeTarget& target) {
    const bool known = target.kind == 8 || target.kind == 11 || target.kind == 17 || target.kind == 7;
    if (!known || (target.kind == 7 && target.packing == 3)) return -40;
    if (target.kind == 7 && target.packing != -1 && target.packing != 1) return 1;
    const bool professional = (frame[4] & 1) != 0;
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
