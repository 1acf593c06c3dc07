/*
 * Reads clock values and a small brightness picture straight from a compressed DV frame, without
 * decoding it. The public readers first ask Sequences how many sequences the frame holds, and a
 * frame too short for its system ends in an empty result or false. ReadTimeCode and
 * ReadRecordingTime then scan fixed pack places and share Decode, while DcThumbnail finds its
 * macroblocks through a table built once per system. DropFrameCorrected stands apart and works on
 * a frame number alone.
 */
#include "filters/video/dv_frame_info.h"

#include <algorithm>
#include <vector>

#include "filters/dv/dv_frame_layout.h"

namespace fw::video {

namespace {

// One sequence is 150 blocks of 80 bytes.
constexpr size_t kSequenceBytes = 12000;
constexpr size_t kBlockBytes = 80;

int Sequences(const uint8_t* frame, size_t size) {
    if (size < 4)
        return 0;
    // The top bit of byte 3 selects twelve sequences over ten, so a full frame needs 144000 or
    // 120000 bytes.
    const int sequences = (frame[3] & 0x80) ? 12 : 10;
    // A short frame carries no packs.
    return size >= kSequenceBytes * size_t(sequences) ? sequences : 0;
}

// The bytes hold decimal digits, one per half byte, and the mask strips the flag bits above them.
// The last byte comes first in the result. A first byte of 0xD2 is masked to 0x12 and read as 12.
ClockReading Decode(const uint8_t* data) {
    const uint32_t v = (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                        uint32_t(data[3]) << 24) &
                       0x3F7F7F3Fu;
    auto byte = [v](int i) { return int((v >> (8 * i)) & 0xFF); };
    return {(byte(3) & 0x0F) + 10 * ((byte(3) >> 4) & 0x3), (byte(2) & 0x0F) + 10 * ((byte(2) >> 4) & 0x7),
            (byte(1) & 0x0F) + 10 * ((byte(1) >> 4) & 0x7), (byte(0) & 0x0F) + 10 * ((byte(0) >> 4) & 0x3)};
}

}  // namespace

std::optional<ClockReading> ReadTimeCode(const uint8_t* frame, size_t size) {
    const int sequences = Sequences(frame, size);
    for (int i = 0; i < sequences; ++i)
        for (int j = 0; j < 12; ++j) {
            // Six groups of 8 bytes lie in block 1 and six in block 2, after a 3-byte block
            // header; j = 7 starts at 160 + 3 + 8 = 171. The pack begins at sync[3].
            const uint8_t* sync = frame + size_t(i) * kSequenceBytes + kBlockBytes * (1 + j / 6) + 3 + 8 * (j % 6);
            if (sync[3] != 0x13)
                continue;
            const ClockReading r = Decode(sync + 4);
            if (r.frames <= 30 && r.seconds <= 60 && r.minutes <= 60 && r.hours <= 3)
                return r;
            // The first pack with the wanted identifier decides; later copies are not tried when
            // it fails the test.
            return std::nullopt;
        }
    return std::nullopt;
}

std::optional<ClockReading> ReadRecordingTime(const uint8_t* frame, size_t size) {
    const int sequences = Sequences(frame, size);
    for (int i = 0; i < sequences; ++i)
        for (int k = 0; k < 3; ++k)
            for (int p = 0; p < 15; ++p) {
                // 243 is three blocks plus a 3-byte header. Each of the next three blocks holds 15
                // packs of 5 bytes.
                const uint8_t* pack = frame + size_t(i) * kSequenceBytes + 243 + kBlockBytes * k + 5 * p;
                if (pack[0] != 0x63)
                    continue;
                ClockReading r = Decode(pack + 1);
                // A frame byte of 0xFF is masked to 0x3F and decodes as 15 + 30 = 45, which is no
                // frame number.
                if (r.frames == 45)
                    r.frames = 0;
                return r;
            }
    return std::nullopt;
}

namespace {

// The bytes of the compressed macroblock that lies at each picture spot, for one system: 16 x 16
// spots in 625/50 frames, 32 x 8 in 525/60 frames, as the DV shuffle scatters them over the frame.
struct SpotTable {
    int rows = 0, columns = 0;
    std::vector<uint32_t> offsets;
};

SpotTable BuildSpots(bool fifty) {
    const dv::Family family = fifty ? dv::Family::k420 : dv::Family::k411;
    const int sequences = fifty ? 12 : 10;
    SpotTable t;
    t.columns = fifty ? 45 : 23;
    t.rows = (fifty ? 3 : 6) * sequences;
    t.offsets.assign(size_t(t.rows) * size_t(t.columns), 0);
    for (int sequence = 0; sequence < sequences; ++sequence)
        for (int segment = 0; segment < dv::kSegmentsPerSequence; ++segment)
            for (int k = 0; k < dv::kMacroblocksPerSegment; ++k) {
                const dv::MacroblockSpot spot = dv::PlaceMacroblock(family, sequences, 0, sequence, segment, k);
                // Spots skipped here keep offset 0 in the table.
                if (spot.right_edge || spot.row >= t.rows || spot.column >= t.columns)
                    continue;
                const int block = segment * 5 + k;
                // Each sequence opens with 7 header, subcode and VAUX blocks; an audio block precedes
                // every 15 video blocks.
                const uint32_t offset =
                    uint32_t((150 * sequence + block + block / 15 + 7) * dv::kDifBlockBytes);
                t.offsets[size_t(spot.row) * size_t(t.columns) + size_t(spot.column)] = offset;
            }
    return t;
}

const SpotTable& Spots(bool fifty) {
    // Both tables are built on the first call, whichever is asked for, and shared afterwards; the
    // language makes that initialisation thread-safe.
    static const SpotTable pal = BuildSpots(true);
    static const SpotTable ntsc = BuildSpots(false);
    return fifty ? pal : ntsc;
}

// The first byte of each luma block: the upper eight bits of its DC term.
int LumaDcSum(const uint8_t* macroblock) {
    int sum = 0;
    for (const int at : {4, 18, 32, 46})
        sum += int8_t(macroblock[at]);
    return sum;
}

}  // namespace

// The caller provides kThumbnailColumns bytes for each of 18 rows if tall, else 15. On false,
// cells is untouched.
bool DcThumbnail(const uint8_t* frame, size_t size, bool tall, uint8_t* cells) {
    const int sequences = Sequences(frame, size);
    if (sequences == 0)
        return false;
    const bool fifty = sequences == 12;
    const SpotTable& t = Spots(fifty);
    const int rows = tall ? 18 : 15;
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < kThumbnailColumns; ++cx) {
            int sum = 0;
            for (int m = 0; m < 4; ++m) {
                // 625/50: two by two macroblocks; 525/60: one column of four.
                const int row = fifty ? 2 * cy + m / 2 : 4 * cy + m;
                const int column = fifty ? 2 * cx + m % 2 : cx;
                if (row >= t.rows)
                    continue;
                sum += LumaDcSum(frame + t.offsets[size_t(row) * size_t(t.columns) + size_t(column)]);
            }
            // Sixteen signed bytes sum to between -2048 and 2032, which maps to 0 to 255; a sum of
            // 0 gives 128.
            cells[cy * kThumbnailColumns + cx] = uint8_t(std::clamp((sum + 2048) / 16, 0, 255));
        }
    return true;
}

int32_t DropFrameCorrected(int32_t a, int rate) {
    if (rate != 30)
        return a;
    // Takes off two numbers per minute except in every tenth: 1800 becomes 1798, and 18000 becomes
    // 18000 + 2 * (1 - 10) = 17982.
    return a + 2 * (a / 18000 - a / 1800);
}

}  // namespace fw::video
