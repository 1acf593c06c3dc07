/*
 * Decodes MPEG audio Layer III frames to interleaved 16-bit PCM. DecodeFrame reads the side
 * information, appends the frame's main data to a bit reservoir and starts reading there as far
 * back as the frame asks. Each granule then passes through scale factors, Huffman decoding,
 * requantising, stereo, the hybrid transform and the synthesis filterbank, in that order, because
 * each step works in place on what the one before left in _spectrum. The reservoir, the scale
 * factors, the overlap and the filterbanks carry over from frame to frame, so frames must come in
 * stream order, with Reset after a jump.
 */
#include "filters/mpeg/layer3_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/mpeg/layer3_huffman.h"
#include "filters/mpeg/layer3_kernels.h"

namespace fw::mpeg {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Scale-factor band widths of long and short blocks for the nine sampling frequencies.
constexpr int kLongWidths[9][22] = {
    {4, 4, 4, 4, 4, 4, 6, 6, 8, 8, 10, 12, 16, 20, 24, 28, 34, 42, 50, 54, 76, 158},
    {4, 4, 4, 4, 4, 4, 6, 6, 6, 8, 10, 12, 16, 18, 22, 28, 34, 40, 46, 54, 54, 192},
    {4, 4, 4, 4, 4, 4, 6, 6, 8, 10, 12, 16, 20, 24, 30, 38, 46, 56, 68, 84, 102, 26},
    {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
    {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 18, 22, 26, 32, 38, 46, 54, 62, 70, 76, 36},
    {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
    {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
    {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
    {12, 12, 12, 12, 12, 12, 16, 20, 24, 28, 32, 40, 48, 56, 64, 76, 90, 2, 2, 2, 2, 2},
};
// Each row adds up to 192, so three windows fill the 576 values of a granule; each row of long
// widths adds up to 576 by itself. All widths are even, which keeps the region limits in
// ReadSpectrum even and lets it store values in pairs without passing a limit.
constexpr int kShortWidths[9][13] = {
    {4, 4, 4, 4, 6, 8, 10, 12, 14, 18, 22, 30, 56}, {4, 4, 4, 4, 6, 6, 10, 12, 14, 16, 20, 26, 66},
    {4, 4, 4, 4, 6, 8, 12, 16, 20, 26, 34, 42, 12}, {4, 4, 4, 6, 6, 8, 10, 14, 18, 26, 32, 42, 18},
    {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 32, 44, 12}, {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18},
    {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18}, {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18},
    {8, 8, 8, 12, 16, 20, 24, 28, 36, 2, 2, 2, 26},
};
// Fixed steps that Requantise adds to the long-band scale factors when preflag is set, so that
// high bands are lowered without spending bits on larger factors. Band 17, for example, gets 3
// more.
constexpr int kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
// Bit widths of the lower and the upper scale factors, indexed by scalefac_compress: 5 gives one
// bit to both, 14 gives four bits to the lower bands and two to the upper. A width of 0 reads
// nothing and yields 0.
constexpr int kSlen[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1}, {1, 2}, {1, 3},
                              {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3}};
// Scale factors in each of the four parts of a low-rate granule, by partition table and block kind
// (long, short, mixed).
constexpr int kLowRateParts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},  {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};
constexpr double kAliasCoefficients[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
constexpr int kMaxPow43 = 8206;
// Index of factor 1 in the gain table. It shifts the negative exponents of quiet bands into the
// range of a plain array index.
constexpr int kGainOffset = 512;

struct Tables {
    int long_start[9][23];
    int short_start[9][14];
    float pow43[kMaxPow43 + 1];
    float gain[1024];  // 2^((i - kGainOffset) / 4)
    float alias_cs[8], alias_ca[8];
    float window[4][36];  // by block type; type 2 holds the short window in its first 12
    alignas(16) float imdct36[18][20];  // [k][n], the last two of each row zero
    float imdct12[6][6];
    float intensity[7][2];        // k / (1 + k) and 1 / (1 + k), k = tan(i pi / 12)
    float low_rate_intensity[2][32][2];

    Tables() {
        // Running sums turn the widths into band starts, with one extra entry for the end of the
        // last band. For sample index 0 the long starts go 0, 4, 8 and so on up to 576.
        for (int f = 0; f < 9; ++f) {
            long_start[f][0] = 0;
            for (int b = 0; b < 22; ++b) long_start[f][b + 1] = long_start[f][b] + kLongWidths[f][b];
            short_start[f][0] = 0;
            for (int b = 0; b < 13; ++b) short_start[f][b + 1] = short_start[f][b] + kShortWidths[f][b];
        }
        for (int i = 0; i <= kMaxPow43; ++i) pow43[i] = static_cast<float>(std::pow(double(i), 4.0 / 3.0));
        for (int i = 0; i < 1024; ++i) gain[i] = static_cast<float>(std::pow(2.0, (i - kGainOffset) / 4.0));
        for (int i = 0; i < 8; ++i) {
            // Dividing by the root makes cs² + ca² equal 1, so the butterflies in Hybrid are
            // rotations and keep the energy of each pair. For -0.6 the pair is about 0.857 and
            // -0.514.
            const double root = std::sqrt(1.0 + kAliasCoefficients[i] * kAliasCoefficients[i]);
            alias_cs[i] = static_cast<float>(1.0 / root);
            alias_ca[i] = static_cast<float>(kAliasCoefficients[i] / root);
        }
        // Types 1 and 3 join long and short blocks. Type 1 rises like the long window, stays at 1,
        // falls along the short slope and ends in six zeros; type 3 is its mirror image. The
        // halves must match their neighbours' for the overlap to cancel the aliasing.
        for (int i = 0; i < 36; ++i) {
            const double long_window = std::sin(kPi / 36 * (i + 0.5));
            window[0][i] = static_cast<float>(long_window);
            double start = 0, stop = 0;
            if (i < 18) start = long_window;
            else if (i < 24) start = 1;
            else if (i < 30) start = std::sin(kPi / 12 * (i - 18 + 0.5));
            if (i >= 18) stop = long_window;
            else if (i >= 12) stop = 1;
            else if (i >= 6) stop = std::sin(kPi / 12 * (i - 6 + 0.5));
            window[1][i] = static_cast<float>(start);
            window[3][i] = static_cast<float>(stop);
            window[2][i] = i < 12 ? static_cast<float>(std::sin(kPi / 12 * (i + 0.5))) : 0.0f;
        }
        for (int k = 0; k < 18; ++k) {
            for (int n = 0; n < 20; ++n) {
                imdct36[k][n] = n < 18 ? static_cast<float>(std::cos(kPi / 18 * (n + 0.5) * (k + 0.5))) : 0.0f;
            }
        }
        for (int n = 0; n < 6; ++n) {
            for (int k = 0; k < 6; ++k) imdct12[n][k] = static_cast<float>(std::cos(kPi / 6 * (n + 0.5) * (k + 0.5)));
        }
        for (int i = 0; i < 7; ++i) {
            // Position 6 is the tangent of a right angle, which has no finite value, so its limit
            // is set by hand: all to the left. Position 0 gives all to the right, and position 3
            // gives half to both.
            if (i == 6) {
                intensity[i][0] = 1.0f;
                intensity[i][1] = 0.0f;
                continue;
            }
            const double k = std::tan(i * kPi / 12);
            intensity[i][0] = static_cast<float>(k / (1 + k));
            intensity[i][1] = static_cast<float>(1 / (1 + k));
        }
        for (int scale = 0; scale < 2; ++scale) {
            // Odd positions lower the left channel and even ones the right, while the other stays
            // at 1. With scale 1 a step is 2^-0.5, so position 3 gives 0.5 on the left and 1 on
            // the right.
            const double io = std::pow(2.0, -(scale + 1) / 4.0);
            for (int p = 0; p < 32; ++p) {
                double left = 1, right = 1;
                if (p & 1) left = std::pow(io, (p + 1) / 2);
                else if (p > 0) right = std::pow(io, p / 2);
                low_rate_intensity[scale][p][0] = static_cast<float>(left);
                low_rate_intensity[scale][p][1] = static_cast<float>(right);
            }
        }
    }
};

const Tables& TheTables() {
    // Built once, on the first call; the language guarantees that this happens only once even when
    // several threads get here together.
    static const Tables tables;
    return tables;
}

// `magnitude` with its sign bit set when `negative` is 1.
inline float Signed(float magnitude, uint32_t negative) {
    uint32_t bits;
    std::memcpy(&bits, &magnitude, 4);
    bits |= negative << 31;
    std::memcpy(&magnitude, &bits, 4);
    return magnitude;
}

// Plain reads of the side information, which lies inside the frame.
class SideBits {
public:
    SideBits(const uint8_t* data, size_t bytes) : _data(data), _bits(bytes * 8) {}
    int Read(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i, ++_position) {
            // Past the end the bits read as 0 while the position keeps moving, so a short block
            // cannot cause a read outside it.
            const int bit = _position < _bits ? (_data[_position >> 3] >> (7 - (_position & 7))) & 1 : 0;
            value = value << 1 | bit;
        }
        return value;
    }

private:
    const uint8_t* _data;
    size_t _bits;
    size_t _position = 0;
};

}  // namespace

// Reads the main data, which the reservoir holds with at least 8 zero bytes after its end.
class Layer3Decoder::Bits {
public:
    Bits(const uint8_t* data, int64_t bits) : _data(data), _end(bits) {}
    int64_t Position() const { return _position; }
    // DecodeFrame uses this to go to the exact end of a granule, forwards over unused bits or
    // backwards after a dropped quadruple.
    void Seek(int64_t position) { _position = std::min(position, _end); }
    // The next 32 bits without consuming them; zeros past the end, which is never read beyond.
    // The zero bytes after the data make one eight-byte load safe anywhere before the end.
    uint32_t Peek() const {
        // The eight bytes are turned into a big-endian number so that the first bit of the stream
        // is the highest one. At most 7 bits are shifted out for the position within the byte,
        // which leaves at least 57, more than the 32 returned.
        if (_position >= _end) return 0;
        uint64_t eight;
        std::memcpy(&eight, _data + (_position >> 3), 8);
        return static_cast<uint32_t>((__builtin_bswap64(eight) << (_position & 7)) >> 32);
    }
    int Read(int count) {
        // A width of 0 is common for scale factors and must leave early, since shifting a 32-bit
        // value by 32 is undefined.
        if (count == 0) return 0;
        const uint32_t value = Peek() >> (32 - count);
        _position += count;
        return static_cast<int>(value);
    }
    // One code of `table`. Running past the end leaves the position beyond it, which the caller
    // checks; a bit pattern that is no code of the table does the same.
    int Decode(const HuffmanLookup& table) {
        const uint32_t peek = Peek();
        // The first kRootBits bits index the root level. An entry with its top bit set is a link:
        // bits 24 to 28 tell how many more bits to use, and the low 24 bits tell where the next
        // level starts. Otherwise bits 16 to 20 hold the length of the whole code and the low 16
        // bits its value. So the position moves by the code's length, not by the bits looked at.
        uint32_t entry = table.entries[peek >> (32 - HuffmanLookup::kRootBits)];
        int used = HuffmanLookup::kRootBits;
        while (entry & 0x80000000u) {
            const int level_bits = static_cast<int>((entry >> 24) & 0x1F);
            const uint32_t next = (peek << used) >> (32 - level_bits);
            entry = table.entries[(entry & 0xFFFFFF) + next];
            used += level_bits;
        }
        const int length = static_cast<int>((entry >> 16) & 0x1F);
        if (length == 0) {
            _position = _end + 1;
            return 0;
        }
        _position += length;
        return static_cast<int>(entry & 0xFFFF);
    }
    int64_t End() const { return _end; }
    void Skip(int count) { _position += count; }

private:
    const uint8_t* _data;
    int64_t _end;
    int64_t _position = 0;
};

Layer3Decoder::Layer3Decoder() {
    // Both calls make the shared tables ready now, so that the first frame does not have to pay
    // for building them.
    TheTables();
    Layer3Lookup(1);
    Reset();
}

void Layer3Decoder::Reset() {
    // With an empty reservoir, frames that reach back into earlier data are refused by DecodeFrame
    // until enough main data has gathered again.
    _reservoir_fill = 0;
    std::memset(_overlap, 0, sizeof _overlap);
    _scale[0] = _scale[1] = ScaleFactors{};
    _filterbank[0].Reset();
    _filterbank[1].Reset();
}

// Keeps the newest kReservoirBytes and moves them to the front. The regions may overlap, hence
// memmove. Since _reservoir_fill marks the end of the newest data, main_data_begin can always be
// counted back from it.
void Layer3Decoder::TrimReservoir() {
    if (_reservoir_fill <= kReservoirBytes) return;
    std::memmove(_reservoir, _reservoir + _reservoir_fill - kReservoirBytes, kReservoirBytes);
    _reservoir_fill = kReservoirBytes;
}

void Layer3Decoder::AppendReservoir(const uint8_t* data, size_t bytes) {
    // Trimming before each piece, and limiting a piece to kMaxFrameBytes, keeps the fill at no
    // more than kReservoirBytes + kMaxFrameBytes whatever the length given.
    while (bytes > 0) {
        TrimReservoir();
        const size_t chunk = std::min(bytes, kMaxFrameBytes);
        std::memcpy(_reservoir + _reservoir_fill, data, chunk);
        _reservoir_fill += chunk;
        data += chunk;
        bytes -= chunk;
    }
    TrimReservoir();
}

bool Layer3Decoder::ReadSideInfo(const Layer3Frame& frame, const uint8_t* data, SideInfo* side) const {
    SideBits bits(data, static_cast<size_t>(frame.SideInfoBytes()));
    const int channels = frame.Channels();
    const bool low = frame.LowRate();
    // This is read before anything that can fail. It is the distance in bytes from the frame's own
    // main data back to the place where decoding starts; 0 means that nothing earlier is needed.
    side->main_data_begin = bits.Read(low ? 8 : 9);
    bits.Read(low ? (channels == 1 ? 1 : 2) : (channels == 1 ? 5 : 3));
    if (!low) {
        for (int ch = 0; ch < channels; ++ch) {
            for (int band = 0; band < 4; ++band) side->scfsi[ch][band] = bits.Read(1);
        }
    }
    for (int gr = 0; gr < frame.Granules(); ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            Granule& g = side->granules[gr][ch];
            g = Granule{};
            g.part2_3_length = bits.Read(12);
            // The field can hold 511 pairs, but a granule has room for 288, that is 576 values.
            // Without the limit a damaged count would write past the spectrum.
            g.big_values = std::min(bits.Read(9), 288);
            g.global_gain = bits.Read(8);
            g.scalefac_compress = bits.Read(low ? 9 : 4);
            g.window_switching = bits.Read(1) != 0;
            if (g.window_switching) {
                g.block_type = bits.Read(2);
                // Block type 0 cannot switch windows: the frame is not one the standard allows.
                if (g.block_type == 0) return false;
                g.mixed = bits.Read(1) != 0;
                for (int r = 0; r < 2; ++r) g.table_select[r] = bits.Read(5);
                for (int w = 0; w < 3; ++w) g.subblock_gain[w] = bits.Read(3);
                g.region0_count = g.block_type == 2 && !g.mixed ? 8 : 7;
                g.region1_count = 20 - g.region0_count;
            } else {
                for (int r = 0; r < 3; ++r) g.table_select[r] = bits.Read(5);
                g.region0_count = bits.Read(4);
                g.region1_count = bits.Read(3);
            }
            // Low-rate frames have no bit for this; ReadLowRateScaleFactors derives the flag from
            // scalefac_compress later.
            g.preflag = low ? false : bits.Read(1) != 0;
            g.scalefac_scale = bits.Read(1) != 0;
            g.count1_table = bits.Read(1) != 0;
        }
    }
    return true;
}

void Layer3Decoder::ReadScaleFactors(Bits& bits, const Layer3Frame& frame, SideInfo& side, int granule,
                                     int channel) {
    Granule& g = side.granules[granule][channel];
    if (frame.LowRate()) {
        ReadLowRateScaleFactors(bits, frame, g, channel);
        return;
    }
    // The factors are not cleared first, because the second granule may take over bands from the
    // first.
    ScaleFactors& sf = _scale[channel];
    const int slen1 = kSlen[g.scalefac_compress][0];
    const int slen2 = kSlen[g.scalefac_compress][1];
    if (g.window_switching && g.block_type == 2) {
        int first_short = 0;
        if (g.mixed) {
            // A mixed block has eight long bands and then short bands from the third on. Both
            // parts meet at value 36, which is where long band 8 and short band 3 start.
            for (int b = 0; b < 8; ++b) sf.long_bands[b] = bits.Read(slen1);
            first_short = 3;
        }
        for (int b = first_short; b < 12; ++b) {
            const int slen = b < 6 ? slen1 : slen2;
            for (int w = 0; w < 3; ++w) sf.short_bands[b][w] = bits.Read(slen);
        }
        // No factor is sent for the last band, so it is set to 0 lest a value from an earlier
        // frame be used.
        for (int w = 0; w < 3; ++w) sf.short_bands[12][w] = 0;
        return;
    }
    static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
        const int slen = group < 2 ? slen1 : slen2;
        // Only the second granule may reuse factors, group by group. A reused group takes no bits,
        // so reading it anyway would shift all that follows.
        const bool reuse = granule == 1 && side.scfsi[channel][group] != 0;
        for (int b = kGroupStart[group]; b < kGroupStart[group + 1]; ++b) {
            if (!reuse) sf.long_bands[b] = bits.Read(slen);
        }
    }
    sf.long_bands[21] = sf.long_bands[22] = 0;
}

void Layer3Decoder::ReadLowRateScaleFactors(Bits& bits, const Layer3Frame& frame, Granule& g, int channel) {
    ScaleFactors& sf = _scale[channel];
    int slen[4] = {};
    int table = 0;
    int compress = g.scalefac_compress;
    // The right channel of an intensity-coded frame carries stereo positions in place of scale
    // factors, and these are packed by tables of their own.
    const bool intensity_right = channel == 1 && (frame.mode_extension & 1) != 0 && frame.mode == 1;
    bool preflag = false;
    if (!intensity_right) {
        // One number packs the four widths, and its range picks the partition table. 100, for
        // example, gives 6 from the upper part, so widths 1 and 1, and 4 from the lower part, so
        // widths 1 and 0. A long block then reads 6 + 5 + 5 one-bit factors and leaves the last
        // five at 0.
        if (compress < 400) {
            slen[0] = (compress >> 4) / 5, slen[1] = (compress >> 4) % 5;
            slen[2] = (compress & 15) >> 2, slen[3] = compress & 3;
            table = 0;
        } else if (compress < 500) {
            compress -= 400;
            slen[0] = (compress >> 2) / 5, slen[1] = (compress >> 2) % 5, slen[2] = compress & 3;
            table = 1;
        } else {
            compress -= 500;
            slen[0] = compress / 3, slen[1] = compress % 3;
            table = 2;
            preflag = true;
        }
    } else {
        // The lowest bit is no part of the widths: StereoBand takes it from the same field as the
        // intensity scale. A field of 100 leaves 50 here, which gives widths 1, 2 and 2.
        compress >>= 1;
        if (compress < 180) {
            slen[0] = compress / 36, slen[1] = (compress % 36) / 6, slen[2] = compress % 6;
            table = 3;
        } else if (compress < 244) {
            compress -= 180;
            slen[0] = (compress & 63) >> 4, slen[1] = (compress & 15) >> 2, slen[2] = compress & 3;
            table = 4;
        } else {
            compress -= 244;
            slen[0] = compress / 3, slen[1] = compress % 3;
            table = 5;
        }
    }
    g.preflag = preflag;
    const int kind = g.window_switching && g.block_type == 2 ? (g.mixed ? 2 : 1) : 0;
    // Values in reading order, then spread over the bands.
    int values[39] = {};
    int illegal[39] = {};
    int n = 0;
    for (int part = 0; part < 4; ++part) {
        for (int i = 0; i < kLowRateParts[table][kind][part]; ++i, ++n) {
            values[n] = bits.Read(slen[part]);
            // The largest value that fits the width means "no position", so StereoBand leaves
            // intensity coding off for such a band. With three bits it is 7; with no bits it is 0,
            // so a band without a transmitted position is not intensity coded either.
            illegal[n] = (1 << slen[part]) - 1;
        }
    }
    // Low-rate granules never reuse earlier factors, so the old ones can go. This has to happen
    // before the marks of the last bands are set below.
    sf = ScaleFactors{};
    int at = 0;
    // The last band carries no position of its own and is taken as position 0.
    sf.long_illegal[21] = sf.short_illegal[12] = -1;
    if (kind == 0) {
        for (int b = 0; b < 21; ++b, ++at) sf.long_bands[b] = values[at], sf.long_illegal[b] = illegal[at];
        return;
    }
    int first_short = 0;
    if (kind == 2) {
        for (int b = 0; b < 6; ++b, ++at) sf.long_bands[b] = values[at], sf.long_illegal[b] = illegal[at];
        first_short = 3;
    }
    for (int b = first_short; b < 12; ++b) {
        sf.short_illegal[b] = illegal[at];
        for (int w = 0; w < 3; ++w, ++at) sf.short_bands[b][w] = values[at];
    }
}

bool Layer3Decoder::ReadSpectrum(Bits& bits, const Layer3Frame& frame, const Granule& g, int64_t end, int channel) {
    const Tables& t = TheTables();
    // Each value is stored as its magnitude's 4/3 power with its sign, for Requantise to scale.
    float* out = _spectrum[channel];
    const auto power = [&t](int v) {
        const float x = t.pow43[std::min(v < 0 ? -v : v, kMaxPow43)];
        return v < 0 ? -x : x;
    };
    const int big = g.big_values * 2;
    int region1 = 0, region2 = 0;
    if (g.window_switching) {
        // Short blocks: the first three short bands; others: the first eight long bands.
        region1 = g.block_type == 2 ? 3 * t.short_start[frame.sample_index][3] : t.long_start[frame.sample_index][8];
        region2 = 576;
    } else {
        // The counts are numbers of bands less one. With sample index 0, counts of 7 and 5 give
        // band starts 8 and 14, so the regions end at values 36 and 110. The sum can reach 24,
        // hence the limit to 22, the end of the last band.
        region1 = t.long_start[frame.sample_index][std::min(g.region0_count + 1, 22)];
        region2 = t.long_start[frame.sample_index][std::min(g.region0_count + g.region1_count + 2, 22)];
    }
    int i = 0;
    for (int region = 0; region < 3; ++region) {
        const int limit = std::min(big, region == 0 ? region1 : region == 1 ? region2 : 576);
        const HuffmanLookup& table = Layer3Lookup(g.table_select[region]);
        // A table without entries codes a region of zeros and takes no bits from the stream.
        if (table.entries == nullptr) {
            for (; i < limit; ++i) out[i] = 0.0f;
            continue;
        }
        const int linbits = table.linbits;
        for (; i < limit; i += 2) {
            // Most pairs are a code of the first level followed by their signs, all inside the
            // data: one window holds them, and they are taken from it at once.
            if (bits.Position() + HuffmanLookup::kRootBits + 2 <= bits.End()) {
                const uint32_t window = bits.Peek();
                const uint32_t entry = table.entries[window >> (32 - HuffmanLookup::kRootBits)];
                const int length = static_cast<int>((entry >> 16) & 0x1F);
                int x = static_cast<int>(entry >> 4) & 15, y = static_cast<int>(entry) & 15;
                // The quick way needs a code that ends at the root level and no value of 15 in a
                // table with linbits, since such a value is followed by extra bits. All other
                // pairs go through Decode below.
                if ((entry & 0x80000000u) == 0 && length != 0 && (linbits == 0 || (x != 15 && y != 15))) {
                    // Each value that is not zero takes the next bit as its sign: without
                    // branches, as signs are as good as random.
                    uint32_t rest = window << length;
                    const uint32_t has_x = x != 0, has_y = y != 0;
                    const uint32_t sign_x = (rest >> 31) & has_x;
                    rest <<= has_x;
                    const uint32_t sign_y = (rest >> 31) & has_y;
                    bits.Skip(length + static_cast<int>(has_x + has_y));
                    out[i] = Signed(t.pow43[x], sign_x);
                    out[i + 1] = Signed(t.pow43[y], sign_y);
                    continue;
                }
            }
            const int value = bits.Decode(table);
            int x = value >> 4, y = value & 15;
            // 15 is an escape: the extra bits are added to it, so 15 followed by linbits of value
            // 10 means 25. The order in the stream is the extra bits of x, the sign of x, then the
            // same for y.
            if (linbits != 0 && x == 15) x += bits.Read(linbits);
            if (x != 0 && bits.Read(1)) x = -x;
            if (linbits != 0 && y == 15) y += bits.Read(linbits);
            if (y != 0 && bits.Read(1)) y = -y;
            out[i] = power(x);
            out[i + 1] = power(y);
        }
        // Checked once for each region rather than for each pair. That is enough, because a region
        // writes no more than its limit, and reads past the data return zeros. An illegal code
        // also ends up here, since Decode moves the position beyond the end.
        if (bits.Position() > end) return false;
    }
    i = std::max(i, big);
    const HuffmanLookup& quad = Layer3Lookup(g.count1_table ? 33 : 32);
    // The rest of the granule's bits hold quadruples of values 0, 1 and -1. They have no count of
    // their own: the bits run out or the spectrum is full.
    while (i + 4 <= 576 && bits.Position() < end) {
        int v[4];
        // A quadruple's code and its signs take at most ten bits: inside the data, one window.
        const uint32_t window = bits.Position() + 10 <= bits.End() ? bits.Peek() : 0;
        const uint32_t entry = quad.entries[window >> (32 - HuffmanLookup::kRootBits)];
        const int length = static_cast<int>((entry >> 16) & 0x1F);
        if (bits.Position() + 10 <= bits.End() && (entry & 0x80000000u) == 0 && length != 0) {
            uint32_t rest = window << length;
            int used = length;
            for (int k = 0; k < 4; ++k) {
                v[k] = static_cast<int>(entry >> (3 - k)) & 1;
                if (v[k] != 0) {
                    if (rest >> 31) v[k] = -1;
                    rest <<= 1;
                    ++used;
                }
            }
            bits.Skip(used);
        } else {
            const int value = bits.Decode(quad);
            v[0] = (value >> 3) & 1, v[1] = (value >> 2) & 1, v[2] = (value >> 1) & 1, v[3] = value & 1;
            for (int k = 0; k < 4; ++k) {
                if (v[k] != 0 && bits.Read(1)) v[k] = -1;
            }
        }
        // Encoders often let the last quadruple run past the granule's end; it is dropped, as
        // other decoders do, rather than the frame.
        if (bits.Position() > end) break;
        for (int k = 0; k < 4; ++k) out[i + k] = static_cast<float>(v[k]);
        i += 4;
    }
    // From this index on all values are zero. Requantise, Stereo and Hybrid rely on it to leave
    // out work, so a step that fills values above it has to raise it or use the larger limit of
    // both channels.
    _nonzero[channel] = i;
    for (; i < 576; ++i) out[i] = 0.0f;
    return true;
}

void Layer3Decoder::Requantise(const Layer3Frame& frame, const Granule& g, int channel) {
    const Tables& t = TheTables();
    const ScaleFactors& sf = _scale[channel];
    float* xr = _spectrum[channel];
    const int limit = _nonzero[channel];
    const int shift = g.scalefac_scale ? 2 : 1;
    // The table works in quarter powers of two. A global gain of 210 gives index 512, a factor of
    // 1, and 214 gives a factor of 2. Each step of a scale factor lowers the index by 2 or by 4,
    // depending on the shift.
    const int base = g.global_gain - 210 + kGainOffset;
    // The spectrum holds each value's signed 4/3 power, zero from the limit on: each band is
    // scaled by its gain.
    const auto band = [&](int from, int to, int exponent) {
        const float gain = t.gain[std::clamp(exponent, 0, 1023)];
        for (int k = from; k < to; ++k) xr[k] *= gain;
    };
    int i = 0;
    const bool is_short = g.window_switching && g.block_type == 2;
    if (!is_short || g.mixed) {
        // The long part of a mixed block has eight bands at the first three sample indices and six
        // at the others. Either way it ends where the third short band would, so the short bands
        // can follow without a gap.
        const int long_end = is_short ? (frame.sample_index <= 2 ? 8 : 6) : 22;
        for (int b = 0; b < long_end && i < limit; ++b) {
            const int sfac = (sf.long_bands[b] + (g.preflag ? kPretab[b] : 0)) << shift;
            const int exponent = base - sfac;
            const int stop = t.long_start[frame.sample_index][b + 1];
            if (i < stop) {
                band(i, stop, exponent);
                i = stop;
            }
        }
    }
    if (is_short) {
        i = g.mixed ? t.long_start[frame.sample_index][frame.sample_index <= 2 ? 8 : 6] : 0;
        for (int b = g.mixed ? 3 : 0; b < 13 && i < limit; ++b) {
            const int width = kShortWidths[frame.sample_index][b];
            for (int w = 0; w < 3; ++w) {
                // One step of subblock_gain is 8 quarter powers, so it divides the window's values
                // by 4. The values still lie window after window within each band here; Hybrid
                // interleaves them later.
                const int exponent = base - 8 * g.subblock_gain[w] - (sf.short_bands[b][w] << shift);
                band(i, i + width, exponent);
                i += width;
            }
        }
    }
}

void Layer3Decoder::StereoBand(const Layer3Frame& frame, const Granule& right, int start, int width,
                              bool intensity, int position, int illegal, bool ms) {
    const Tables& t = TheTables();
    float* l = _spectrum[0] + start;
    float* r = _spectrum[1] + start;
    constexpr float kHalfRoot = 0.70710678118654752f;
    float kl = 0, kr = 0;
    // In an intensity band the left spectrum holds the one signal that was sent, and the position
    // sets its share in both channels. A position that is marked illegal, or is 7 at the higher
    // rates, turns intensity off for the band, and it then falls back to mid/side if that is on.
    if (intensity && frame.LowRate() && position != illegal) {
        const int scale = right.scalefac_compress & 1;
        kl = t.low_rate_intensity[scale][std::min(position, 31)][0];
        kr = t.low_rate_intensity[scale][std::min(position, 31)][1];
    } else if (intensity && !frame.LowRate() && position < 7) {
        kl = t.intensity[position][0];
        kr = t.intensity[position][1];
    } else {
        intensity = false;
    }
    for (int k = 0; k < width; ++k) {
        if (intensity) {
            const float x = l[k];
            l[k] = x * kl;
            r[k] = x * kr;
        } else if (ms) {
            const float m = l[k], s = r[k];
            l[k] = (m + s) * kHalfRoot;
            r[k] = (m - s) * kHalfRoot;
        }
    }
}

void Layer3Decoder::Stereo(const Layer3Frame& frame, const Granule& right) {
    const bool ms = frame.mode == 1 && (frame.mode_extension & 2) != 0;
    const bool intensity = frame.mode == 1 && (frame.mode_extension & 1) != 0;
    if (!intensity && !ms) return;
    const Tables& t = TheTables();
    const int f = frame.sample_index;
    if (!intensity) {
        // Mid/side alone treats all bands alike, so the whole spectrum is one band. The larger
        // limit is needed, as one channel may have values where the other has none.
        const int limit = std::max(_nonzero[0], _nonzero[1]);
        StereoBand(frame, right, 0, limit, false, 0, 0, true);
        return;
    }
    const ScaleFactors& sf = _scale[1];
    const float* r = _spectrum[1];
    const bool is_short = right.window_switching && right.block_type == 2;
    const int long_end = is_short ? (right.mixed ? (f <= 2 ? 8 : 6) : 0) : 22;
    const int long_limit = t.long_start[f][long_end];
    bool short_has_data = false;
    if (is_short) {
        const int first = right.mixed ? 3 : 0;
        for (int w = 0; w < 3; ++w) {
            // Intensity coding starts above the band that holds this window's last non-zero value.
            int from = first;
            for (int b = 12; b >= first; --b) {
                // Three windows lie one after another in each band. With sample index 0 and no
                // long part, window 1 of band 5 starts at 3 * 22 + 8 = 74.
                const int start = long_limit + (t.short_start[f][b] - t.short_start[f][first]) * 3 +
                                  w * kShortWidths[f][b];
                bool nonzero = false;
                for (int k = 0; k < kShortWidths[f][b]; ++k) nonzero |= r[start + k] != 0.0f;
                if (nonzero) {
                    from = b + 1;
                    short_has_data = true;
                    break;
                }
            }
            // The search above has to finish for a window before this loop runs, because
            // StereoBand writes into the right spectrum that was searched. The windows do not
            // overlap, so filling one does not mislead the search of the next.
            for (int b = first; b < 13; ++b) {
                const int start = long_limit + (t.short_start[f][b] - t.short_start[f][first]) * 3 +
                                  w * kShortWidths[f][b];
                StereoBand(frame, right, start, kShortWidths[f][b], b >= from, sf.short_bands[b][w],
                           sf.short_illegal[b], ms);
            }
        }
    }
    if (long_end == 0) return;
    // Non-zero data in the short part of a mixed block means that the right channel reaches above
    // all the long bands, so none of them is intensity coded.
    int from = long_end;
    if (!short_has_data) {
        int last = -1;
        for (int i = long_limit - 1; i >= 0; --i) {
            if (r[i] != 0.0f) {
                last = i;
                break;
            }
        }
        from = 0;
        // With sample index 0 and the last non-zero value at 40, band 8 (36 to 43) holds it and
        // intensity starts at band 9. If the right channel is all zero, the start stays at 0 and
        // each band may be intensity coded.
        for (int b = long_end - 1; b >= 0 && last >= 0; --b) {
            if (last >= t.long_start[f][b]) {
                from = b + 1;
                break;
            }
        }
    }
    for (int b = 0; b < long_end; ++b) {
        StereoBand(frame, right, t.long_start[f][b], kLongWidths[f][b], b >= from, sf.long_bands[b],
                   sf.long_illegal[b], ms);
    }
}

void Layer3Decoder::Hybrid(const Layer3Frame& frame, const Granule& g, int channel) {
    const Tables& t = TheTables();
    float* xr = _spectrum[channel];
    const bool is_short = g.window_switching && g.block_type == 2;
    // Reordering moves values of short blocks within their band, so for them the band that holds
    // the last value that may not be zero bounds the subbands in use; mixed blocks are looked at whole.
    const int nonzero = std::max(_nonzero[0], _nonzero[1]);
    // The extra subband is there because alias reduction carries values across the boundary into
    // the next one. A limit of 100 covers 6 subbands, so 7 are transformed. The larger limit of
    // both channels counts, since Stereo may have filled the channel that had fewer values.
    int used_subbands = std::min(32, (nonzero + 17) / 18 + 1);
    if (is_short) {
        used_subbands = 32;
        if (!g.mixed) {
            for (int b = 0; b < 13; ++b) {
                const int end = 3 * t.short_start[frame.sample_index][b + 1];
                if (end >= nonzero) {
                    // With sample index 0 and a limit of 100, the band that ends at 120 is the
                    // first to cover it, which makes 7 subbands.
                    used_subbands = std::min(32, (end + 17) / 18);
                    break;
                }
            }
        }
    }
    // Short blocks: order each band's values by frequency, the three windows interleaved.
    if (is_short) {
        const int f = frame.sample_index;
        const int first = g.mixed ? 3 : 0;
        const int base = g.mixed ? t.long_start[f][f <= 2 ? 8 : 6] : 0;
        float reordered[576];
        for (int b = first; b < 13; ++b) {
            const int width = kShortWidths[f][b];
            const int start = base + (t.short_start[f][b] - t.short_start[f][first]) * 3;
            for (int w = 0; w < 3; ++w) {
                // In a band of width 4 starting at 0, value 2 of window 1 moves from index 6 to
                // index 7. The short transform below counts on this order when it reads every
                // third value. A separate buffer is needed, as the places written are still to be
                // read.
                for (int k = 0; k < width; ++k) reordered[start + 3 * k + w] = xr[start + w * width + k];
            }
        }
        std::memcpy(xr + base, reordered + base, (576 - base) * sizeof(float));
    }
    // Alias reduction between long-block subbands.
    if (!is_short || g.mixed) {
        // Only boundaries between long-block subbands are treated. A mixed block has just one of
        // them here, between its first two subbands.
        const int boundaries = is_short ? 1 : std::min(31, used_subbands);
        for (int sb = 1; sb <= boundaries; ++sb) {
            float* p = xr + 18 * sb;
            for (int i = 0; i < 8; ++i) {
                const float a = p[-1 - i], b = p[i];
                p[-1 - i] = a * t.alias_cs[i] - b * t.alias_ca[i];
                p[i] = b * t.alias_cs[i] + a * t.alias_ca[i];
            }
        }
    }
    // One window for every subband: the transform runs on vectors of subbands.
    int first = 0;
    // The vector kernels need one window for all subbands, so mixed blocks stay out of them. They
    // return the subband at which the plain loop below goes on.
    if (!g.window_switching || (g.block_type != 2 && !g.mixed)) {
        first = HybridLong(xr, used_subbands, t.imdct36, t.window[g.window_switching ? g.block_type : 0],
                           _overlap[channel], _time[channel]);
    } else if (is_short && !g.mixed) {
        first = HybridShort(xr, used_subbands, t.imdct12, t.window[2], _overlap[channel], _time[channel]);
    }
    for (int sb = first; sb < 32; ++sb) {
        float (*overlap)[32] = _overlap[channel];
        const float* in = xr + 18 * sb;
        float out[36];
        // The lowest two subbands of a mixed block use the normal long window whatever the block
        // type says.
        const int block_type = g.window_switching && !(g.mixed && sb < 2) ? g.block_type : 0;
        bool silent = sb >= used_subbands;
        if (!silent) {
            silent = true;
            for (int k = 0; k < 18; ++k) silent &= in[k] == 0.0f;
        }
        // A subband without input still has to give out the second half of the previous block. The
        // overlap is then cleared, or the same tail would sound again in the next granule.
        if (silent) {
            for (int i = 0; i < 18; ++i) {
                _time[channel][i][sb] = overlap[i][sb];
                overlap[i][sb] = 0.0f;
            }
        } else if (block_type != 2) {
            // Column by column, so that the compiler can use vectors; rows are padded to 20.
            alignas(16) float dct[20] = {};
            for (int k = 0; k < 18; ++k) {
                const float x = in[k];
                const float* column = t.imdct36[k];
                for (int n = 0; n < 20; ++n) dct[n] += column[n] * x;
            }
            const float* w = t.window[block_type];
            // The 36 outputs are not computed one by one: 18 cosine sums hold them all, and the
            // rest follow by symmetry. Output 0 is sum 9, output 9 is sum 17 negated, output 26 is
            // sum 0 negated, and output 35 is sum 8 negated.
            for (int i = 0; i < 9; ++i) out[i] = dct[i + 9] * w[i];
            for (int i = 9; i < 27; ++i) out[i] = -dct[26 - i] * w[i];
            for (int i = 27; i < 36; ++i) out[i] = -dct[i - 27] * w[i];
            // The first half is completed with the tail of the previous granule and the second
            // half is kept for the next one. This is why a decoder that was just reset starts with
            // a granule that lacks its earlier half.
            for (int i = 0; i < 18; ++i) {
                _time[channel][i][sb] = out[i] + overlap[i][sb];
                overlap[i][sb] = out[i + 18];
            }
        } else {
            std::fill(out, out + 36, 0.0f);
            const float* w = t.window[2];
            for (int window = 0; window < 3; ++window) {
                float dct[6];
                for (int n = 0; n < 6; ++n) {
                    float sum = 0.0f;
                    for (int k = 0; k < 6; ++k) sum += t.imdct12[n][k] * in[3 * k + window];
                    dct[n] = sum;
                }
                float y[12];
                for (int i = 0; i < 3; ++i) y[i] = dct[i + 3];
                for (int i = 3; i < 9; ++i) y[i] = -dct[8 - i];
                for (int i = 9; i < 12; ++i) y[i] = -dct[i - 9];
                // The three short windows of 12 values start at 6, 12 and 18, so each overlaps the
                // next by half and their values are added. Outputs 0 to 5 and 30 to 35 stay zero.
                for (int i = 0; i < 12; ++i) out[6 + 6 * window + i] += y[i] * w[i];
            }
            for (int i = 0; i < 18; ++i) {
                _time[channel][i][sb] = out[i] + overlap[i][sb];
                overlap[i][sb] = out[i + 18];
            }
        }
        // The filterbank expects odd subbands with every other time sample negated, as their
        // spectrum is mirrored. It applies to the silent branch too, since the overlap is stored
        // without this change.
        if (sb & 1) {
            for (int i = 1; i < 18; i += 2) _time[channel][i][sb] = -_time[channel][i][sb];
        }
    }
}

void Layer3Decoder::Synthesise(int channel, int16_t* pcm, int stride) {
    // Each of the 18 time slots yields 32 samples, 576 for a granule. The stride leaves room for
    // the other channel between them.
    for (int i = 0; i < 18; ++i) _filterbank[channel].Run(_time[channel][i], pcm + i * 32 * stride, stride);
}

int Layer3Decoder::DecodeFrame(const Layer3Frame& frame, const uint8_t* payload, size_t payload_bytes, int16_t* pcm) {
    const size_t side_start = frame.crc ? 2 : 0;
    const size_t side_bytes = static_cast<size_t>(frame.SideInfoBytes());
    // The payload comes without the 4 header bytes, so they are added for the size check. A
    // payload too short for the checksum and side information is refused before it touches the
    // reservoir.
    if (payload_bytes + 4 > kMaxFrameBytes || payload_bytes < side_start + side_bytes) return -1;
    SideInfo side;
    const bool allowed = ReadSideInfo(frame, payload + side_start, &side);
    const uint8_t* main = payload + side_start + side_bytes;
    const size_t main_bytes = payload_bytes - side_start - side_bytes;
    // Room is made first. The main data are then stored even if this frame turns out not to be
    // decodable, because later frames may reach back into them.
    TrimReservoir();
    const size_t earlier = _reservoir_fill;
    std::memcpy(_reservoir + _reservoir_fill, main, main_bytes);
    _reservoir_fill += main_bytes;
    std::memset(_reservoir + _reservoir_fill, 0, 8);
    // The frame's data begin main_data_begin bytes before its own; without them it is skipped.
    if (!allowed || static_cast<size_t>(side.main_data_begin) > earlier) return -1;
    // With 400 bytes held before this frame and a main_data_begin of 100, reading starts at byte
    // 300, and 100 bytes plus the frame's own are available.
    const size_t start = earlier - static_cast<size_t>(side.main_data_begin);
    const int64_t available = static_cast<int64_t>(_reservoir_fill - start) * 8;
    int64_t needed = 0;
    const int channels = frame.Channels();
    for (int gr = 0; gr < frame.Granules(); ++gr) {
        for (int ch = 0; ch < channels; ++ch) needed += side.granules[gr][ch].part2_3_length;
    }
    // Once the sum fits, the end of each granule lies within the data, so the checks against that
    // end below also cover the end of the reservoir.
    if (needed > available) return -1;
    Bits bits(_reservoir + start, available);
    const int out_channels = OutputChannels(frame);
    int produced = 0;
    for (int gr = 0; gr < frame.Granules(); ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            Granule& g = side.granules[gr][ch];
            // The length covers scale factors and spectrum together, so the end is fixed before
            // either is read.
            const int64_t end = bits.Position() + g.part2_3_length;
            ReadScaleFactors(bits, frame, side, gr, ch);
            // A granule that fails ends the frame, and the result is the count of samples finished
            // per channel so far, 0 or 576. It differs from -1, which means that no granule was
            // begun.
            if (bits.Position() > end || !ReadSpectrum(bits, frame, g, end, ch)) return produced;
            // Granules start where the side information says, not where the last code ended, so
            // one with padding does not disturb the next.
            bits.Seek(end);
            Requantise(frame, g, ch);
        }
        if (channels == 2) {
            Stereo(frame, side.granules[gr][1]);
            // A single output channel is always transformed in slot 0, so the average is written
            // there. The limit has to rise to the larger one, as values from the right channel may
            // lie above the left channel's.
            if (out_channels == 1 && _selection == 3) {
                for (int i = 0; i < 576; ++i) _spectrum[0][i] = 0.5f * (_spectrum[0][i] + _spectrum[1][i]);
                _nonzero[0] = std::max(_nonzero[0], _nonzero[1]);
            } else if (out_channels == 1 && _selection == 1) {
                // The right channel moves to slot 0 together with its limit, after Stereo, which
                // needs both spectra as they were sent.
                std::memcpy(_spectrum[0], _spectrum[1], sizeof _spectrum[0]);
                _nonzero[0] = _nonzero[1];
            }
        }
        int16_t* out = pcm + static_cast<size_t>(gr) * 576 * static_cast<size_t>(out_channels);
        for (int ch = 0; ch < out_channels; ++ch) {
            const Granule& g = side.granules[gr][out_channels == 1 && _selection == 1 ? 1 : ch];
            Hybrid(frame, g, ch);
            Synthesise(ch, out + ch, out_channels);
        }
        produced += 576;
    }
    return produced;
}

}  // namespace fw::mpeg
