/*
 * Maps a format code to its frame geometry, recognises a frame from its header bytes and works out
 * where each macroblock of the stream lies on the picture. BuildPlacementTable walks channels,
 * sequences, segments and macroblocks in that nesting, takes a row and column in macroblock units
 * from PlaceMacroblock or, for codes 10 and 11, PlaceHdMacroblock, and scales them to lines and
 * byte columns. The shared tables are constants, so no call depends on an earlier one.
 */
#include "filters/dv/dv_frame_layout.h"

#include <array>

namespace fw::dv {
namespace {

// Indexed by format code, so the order must follow FormatCode; the zero row holds the place of
// kDetect. Frame bytes equal sequences x channels x 12000, as in 12 x 4 x 12000 = 576000, except
// in the last row, whose 480000 bytes hold two pictures.
constexpr std::array<FrameFormat, 12> kFormats{{
    {720, 480, 10, 1, 120000},
    {720, 576, 12, 1, 144000},
    {0, 0, 0, 0, 0},
    {90, 60, 10, 1, 120000},
    {90, 72, 12, 1, 144000},
    {720, 480, 10, 1, 120000},
    {720, 576, 12, 1, 144000},
    {720, 576, 12, 2, 288000},
    {720, 480, 10, 2, 240000},
    {1440, 1080, 12, 4, 576000},
    {1280, 1080, 10, 4, 480000},
    {960, 720, 10, 2, 480000},
}};

// Shuffling of the five macroblocks of a segment over the super blocks.
constexpr std::array<int, 5> kRowStep{2, 6, 8, 0, 4};
constexpr std::array<int, 5> kSuperBlockColumn{2, 1, 3, 0, 4};

struct Spot { int8_t row, column; };
using Pattern = std::array<Spot, 27>;

// Snakes down and up columns of six rows; four columns take 24 spots, so the fifth has just rows 0
// to 2.
constexpr Pattern kPatternA{{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}, {4, 1}, {3, 1},
                             {2, 1}, {1, 1}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2},
                             {5, 3}, {4, 3}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 4}, {1, 4}, {2, 4}}};
// Begins with rows 3 to 5 of its first column, the half that pattern A leaves open in its last, so
// neighbouring super blocks interlock.
constexpr Pattern kPatternB{{{3, 0}, {4, 0}, {5, 0}, {5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 1},
                             {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {5, 3}, {4, 3}, {3, 3},
                             {2, 3}, {1, 3}, {0, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}};
constexpr Pattern kPatternD{{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}, {0, 2}, {1, 2}, {2, 2},
                             {2, 3}, {1, 3}, {0, 3}, {0, 4}, {1, 4}, {2, 4}, {2, 5}, {1, 5}, {0, 5},
                             {0, 6}, {1, 6}, {2, 6}, {2, 7}, {1, 7}, {0, 7}, {0, 8}, {1, 8}, {2, 8}}};
// The right-edge macroblocks that end the fifth column's pattern.
constexpr std::array<int, 3> kRightEdgeRows{0, 2, 4};
// Column 22 starts at pixel 22 x 32 = 704 and leaves 16 of 720, so macroblocks there are half as
// wide and two rows tall, hence rows 0, 2 and 4.
constexpr int kRightEdgeColumn = 22;

// Byte 0 lands in the low bits on any host, as the header constants expect: bytes 1F 07 00 3F give
// 0x3F00071F, which kHeaderMask reduces to kHeader525.
uint32_t ReadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

const FrameFormat* FindFrameFormat(int code) {
    if (code < 0 || code >= int(kFormats.size()) || code == kDetect) return nullptr;
    return &kFormats[size_t(code)];
}

DetectedFormat DetectFormat(const uint8_t* frame, size_t available) {
    DetectedFormat none;
    if (frame == nullptr || available < 120000) return none;
    const uint32_t first = ReadWord(frame) & kHeaderMask;
    size_t size;
    bool pal;
    if (first == kHeader625) {
        size = 144000;
        pal = true;
    } else if (first == kHeader525) {
        size = 120000;
        pal = false;
    } else {
        return none;
    }
    if (available < size) return none;
    if (available >= 2 * size) {
        const uint32_t next = ReadWord(frame + size) & kHeaderMask;
        // A channel 1 header one frame size further on means the data continues in a second
        // channel. The next test then looks past both channels, so four-channel data grows from
        // 120000 to 240000 to 480000.
        if (next != first && (next == kChannel1Header625 || next == kChannel1Header525)) size *= 2;
        if (available >= 2 * size) {
            const uint32_t later = ReadWord(frame + size) & kHeaderMask;
            if (later != first && (later == kChannel2Header625 || later == kChannel2Header525)) size *= 2;
        }
    }
    DetectedFormat found;
    found.frame_bytes = int(size);
    if ((frame[4] & 1) == 0) {
        found.code = pal ? kPalConsumer : kNtscConsumer;
        return found;
    }
    switch (size) {
    case 120000: found.code = kNtsc25; break;
    case 144000: found.code = kPal25; break;
    case 240000: found.code = kNtsc50; break;
    case 288000: found.code = kPal50; break;
    case 576000: found.code = kHd1080At50; break;
    // The one size that two formats share, so the signal type has to tell them apart.
    case 480000: found.code = (frame[kSignalTypeOffset] & 0x1F) == kSignal720Lines ? kHd720 : kHd1080At60; break;
    default: return none;
    }
    return found;
}

int ReadDisplayMode(const uint8_t* frame, size_t available) {
    if (frame == nullptr || available <= 456) return 0;
    switch (frame[kDisplayModeOffset] & 7) {
    case 0: return 0;
    case 2:
    case 7: return 2;
    case 6: return 5;
    default: return 1;
    }
}

// Leaves `family` untouched when it returns false, so callers must test the result before reading
// it.
bool FamilyOf(int code, Family& family) {
    switch (code) {
    case kNtscConsumer:
    case kNtsc25:
    case kPal25: family = Family::k411; return true;
    case kPalConsumer: family = Family::k420; return true;
    case kPal50:
    case kNtsc50: family = Family::k50Mbps; return true;
    default: return false;
    }
}

MacroblockSpot PlaceMacroblock(Family family, int rows_per_channel, int channel, int sequence, int segment, int k) {
    // The steps stay distinct modulo 10 and 12, so the five macroblocks of a segment come from
    // five different super block rows. With 10 rows, sequence 9 and k = 2 give (9 + 8) % 10 = 7.
    const int super_row = (sequence + kRowStep[size_t(k)]) % rows_per_channel;
    if (family == Family::k411) {
        static constexpr std::array<const Pattern*, 5> kPatterns{&kPatternA, &kPatternB, &kPatternB, &kPatternA,
                                                                  &kPatternA};
        static constexpr std::array<int, 5> kFirstColumn{9, 4, 13, 0, 18};
        // Replaces the last three spots of pattern A, which would count rows 0 to 2 in column 22.
        // Sequence 0, segment 25 gives super row 4 and row 24 + 2 = 26.
        if (k == 4 && segment >= 24) {
            return {6 * super_row + kRightEdgeRows[size_t(segment - 24)], kRightEdgeColumn, true};
        }
        const Spot spot = (*kPatterns[size_t(k)])[size_t(segment)];
        return {6 * super_row + spot.row, kFirstColumn[size_t(k)] + spot.column, false};
    }
    const Spot spot = kPatternD[size_t(segment)];
    const int column = 9 * kSuperBlockColumn[size_t(k)] + spot.column;
    if (family == Family::k420) return {3 * super_row + spot.row, column, false};
    // The two channels share each super block of six rows: channel 0 fills the upper three and
    // channel 1 the lower three.
    return {6 * super_row + spot.row + (channel == 1 ? 3 : 0), column, false};
}

namespace {

// The 100 Mb/s shuffle: macroblock row and column (16 x 16 units; row 67 of the 1080-line
// raster holds 32 x 8 macroblocks at even columns) of macroblock k of segment t of sequence s in
// channel j.
MacroblockSpot PlaceHdMacroblock(int code, int j, int s, int t, int k) {
    static constexpr std::array<int, 5> kDelta{-4, 0, 2, -6, -2};
    static constexpr std::array<int, 5> kColumn{2, 1, 3, 0, 4};
    // Five sequences form one run of 135 segments. For s = 7 and t = 13, h = 1, l = 67, big_k = 13
    // and q = 2; with j = 0 and k = 0 that makes b = 11 and d = 7.
    const int h = s / 5, l = 27 * (s % 5) + t, big_k = l / 5, q = l % 5;
    const int b = 6 + 4 * j + h + 2 * q;
    const int d = (b + kDelta[size_t(k)] + 10) % 10, e = kColumn[size_t(k)];
    if (code == kHd720) {
        int column, row;
        // Two super blocks share nine rows of six columns. The even one ends halfway through row
        // 4, and the odd one starts there at column 3, hence the offset of 3.
        if (d % 2 == 1) {
            column = 6 * e + (big_k + 3) % 6;
            row = 9 * (d / 2) + (big_k + 3) / 6 + 4;
        } else {
            column = 6 * e + big_k % 6;
            row = 9 * (d / 2) + big_k / 6;
        }
        return {row, column % 6 + 6 * (j % 2) + 12 * (column / 6), false};
    }
    const int x = big_k % 9 + 9 * e;
    const int big_x = x % 9 + 9 * (j % 2) + 18 * (x / 9);
    // Positions first fall on a grid of 90 x 60 macroblocks. Columns 0 to 79 stay in place four
    // rows down; the ten columns beyond the 1280-pixel width are folded into rows 0 to 3 and 64 to
    // 67.
    const int y = j / 2 + 6 * d + 2 * (big_k / 9);
    if (big_x < 80) return {y + 4, big_x, false};
    if (y < 32) return {y % 4, big_x + 10 * (y / 4) - 80, false};
    // These 40 macroblocks are twice as wide, so they take even columns: y = 57 and big_x = 83
    // give 2 x (83 - 70) = 26.
    if (y > 55) return {67, 2 * (big_x + 2 * (5 * y - 320)), false};
    return {(y - 32) % 3 + 64, big_x + 10 * ((y - 32) / 3) - 80, false};
}

// Codes 10 and 11 (both pictures of a 720-line frame, the second on the first's positions).
std::vector<Placement> BuildHdPlacementTable(int code, int layout, bool line_shift) {
    constexpr int kBottomRow = 67;
    std::vector<Placement> table;
    table.reserve(4 * 10 * kMacroblocksPerSequence);
    for (int channel = 0; channel < 4; ++channel) {
        for (int sequence = 0; sequence < 10; ++sequence) {
            for (int segment = 0; segment < kSegmentsPerSequence; ++segment) {
                for (int k = 0; k < kMacroblocksPerSegment; ++k) {
                    const MacroblockSpot spot = PlaceHdMacroblock(code, channel, sequence, segment, k);
                    Placement entry{};
                    entry.luma_line = int16_t(16 * spot.row);
                    entry.chroma_line = entry.luma_line;
                    entry.luma_column = int16_t(16 * spot.column * (layout <= kLayoutNative ? 1 : layout));
                    entry.chroma_column = int16_t(8 * spot.column);
                    if (line_shift && code == kHd1080At60) {
                        entry.luma_line = int16_t(entry.luma_line + (spot.row == kBottomRow ? -1 : 1));
                    }
                    table.push_back(entry);
                }
            }
        }
    }
    return table;
}

}  // namespace

std::vector<Placement> BuildPlacementTable(int code, int layout, bool line_shift) {
    if (code == kHd1080At60 || code == kHd720) {
        if (layout < 0 || layout >= kLayoutKinds) return {};
        return BuildHdPlacementTable(code, layout, line_shift);
    }
    Family family;
    const FrameFormat* format = FindFrameFormat(code);
    // The order matters: `family` has a value only once FamilyOf has returned true.
    if (format == nullptr || !FamilyOf(code, family) || layout < 0 || layout >= kLayoutKinds) return {};
    if (family == Family::k50Mbps && layout == kLayoutNative) return {};
    const int rows = format->sequences;
    // Lines of one macroblock row and pixels of one macroblock column.
    const int line_step = family == Family::k420 ? 16 : 8;
    const int pixel_step = family == Family::k411 ? 32 : 16;
    const int last_row = (family == Family::k420 ? 3 : 6) * rows - 1;
    std::vector<Placement> table;
    table.reserve(size_t(format->channels * rows * kMacroblocksPerSequence));
    for (int channel = 0; channel < format->channels; ++channel) {
        for (int sequence = 0; sequence < rows; ++sequence) {
            for (int segment = 0; segment < kSegmentsPerSequence; ++segment) {
                for (int k = 0; k < kMacroblocksPerSegment; ++k) {
                    const MacroblockSpot spot = PlaceMacroblock(family, rows, channel, sequence, segment, k);
                    Placement entry{};
                    entry.luma_line = int16_t(line_step * spot.row);
                    entry.chroma_line = entry.luma_line;
                    if (layout == kLayoutNative && family == Family::k420) entry.chroma_line = int16_t(8 * spot.row);
                    if (layout <= kLayoutNative) {
                        entry.luma_column = int16_t(pixel_step * spot.column);
                        // Native 4:1:1 has a quarter of the luma width in chroma, planar 4:2:2
                        // half: column 22 gives 176 or 352.
                        const int chroma_divisor = family == Family::k411 && layout == kLayoutNative ? 4 : 2;
                        entry.chroma_column = int16_t(pixel_step * spot.column / chroma_divisor);
                    } else {
                        // Packed pixels carry their own chroma, so the chroma column stays zero.
                        entry.luma_column = int16_t(pixel_step * spot.column * layout);
                    }
                    if (line_shift) {
                        // A right-edge macroblock covers two rows, so it touches the bottom from
                        // one row higher: in 480 lines, row 58 starts at 464 and ends at 480.
                        const bool bottom = spot.row == last_row || (spot.right_edge && spot.row + 1 == last_row);
                        entry.luma_line = int16_t(entry.luma_line + (bottom ? -1 : 1));
                    }
                    table.push_back(entry);
                }
            }
        }
    }
    return table;
}

}  // namespace fw::dv
