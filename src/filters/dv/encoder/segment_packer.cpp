/*
 * Turns the quantised blocks of one segment into five 80-byte DIF blocks. Pack codes each block
 * into a bit area, collects what does not fit in one spill stream per macroblock, and then drains
 * the streams into free bits, near ones first. Area bytes are written out last, because an area
 * can gain bits until the final stream is done. The PackSegment functions supply the layout,
 * channel nibble and block order.
 */
#include "filters/dv/encoder/segment_packer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "filters/dv/dv_frame_layout.h"

namespace fw::dvencoder {
namespace {

struct AreaLayout {
    int positions;
    std::array<int, 8> offset;
    std::array<int, 8> bits;
};

// The areas tile bytes 4 to 79 without a gap: 112 bits are 14 bytes, 80 bits are 10. Less 12
// header bits each, a macroblock has 4 * 100 + 2 * 68 = 536 AC bits, and five make
// kSegmentBudget6, 2680.
constexpr AreaLayout kLayout6{6, {4, 18, 32, 46, 60, 70, 0, 0}, {112, 112, 112, 112, 80, 80, 0, 0}};
constexpr AreaLayout kLayout8{8, {4, 14, 24, 34, 44, 54, 64, 72}, {80, 80, 80, 80, 80, 80, 64, 64}};

// An empty position of the 4-block layout: DC -1, mode 1, class 3 and the end of block.
constexpr uint32_t kEmptyBlock = 0xFFF6;
// Header plus a four-bit end of block, so an empty 112-bit area still offers 96 bits to spill.
constexpr int kEmptyBlockBits = 16;
constexpr int kHeaderBits = 12;
constexpr int kEndOfBlock = -1;

// `block_of[j]` is the block of the macroblock at position j, or kEndOfBlock for an empty one.
void Pack(const EncodeSegment& segment, uint8_t* dif_blocks, uint8_t nibble, int block_number_base, int sequence,
          const AreaLayout& layout, const std::array<int, 8>& block_of, int blocks_per_macroblock) {
    BlockArea areas[5][8] = {};
    MacroblockSpill spills[5];
    for (int m = 0; m < 5; ++m) {
        uint8_t* dif = dif_blocks + m * dv::kDifBlockBytes;
        dif[0] = 0x9F;
        dif[1] = uint8_t(sequence * 16 + nibble);
        dif[2] = uint8_t(block_number_base + m);
        dif[3] = uint8_t(segment.qno[m] & 15);
        MacroblockSpill& spill = spills[m];
        std::memset(&spill, 0, sizeof spill);
        spill.spillBudget = kSpillBudget;
        for (int j = 0; j < layout.positions; ++j) {
            BlockArea& area = areas[m][j];
            const int bits = layout.bits[size_t(j)];
            if (block_of[size_t(j)] == kEndOfBlock) {
                PutBits(area.bits, 0, kEmptyBlock, kEmptyBlockBits);
                spill.used[j] = kEmptyBlockBits;
                spill.free[j] = bits - kEmptyBlockBits;
                continue;
            }
            const int d = m * blocks_per_macroblock + block_of[size_t(j)];
            PutBits(area.bits, 0, BlockHeader(segment.quantised[d][0], segment.mode[d], segment.blockClass[d]),
                    kHeaderBits);
            int32_t free = bits - kHeaderBits;
            CodeBlock(segment.quantised[d], area, free, bits, spill, segment.lastPosition);
            spill.free[j] = free;
            spill.used[j] = bits - free;
        }
        // Waits until the whole macroblock is coded, since only then are its free bits and spill
        // length final.
        for (int j = 0; j < layout.positions; ++j) {
            MoveSpillBits(areas[m][j], spill.words, spill.used[j], spill.free[j], spill.readPosition,
                          spill.spillLength);
        }
    }
    // A separate loop, so that each macroblock has first use of its own space. Changing the order
    // of streams or areas would change the bitstream.
    for (int m = 0; m < 5; ++m) {
        MacroblockSpill& spill = spills[m];
        for (int k = 0; k < 5 && spill.readPosition < spill.spillLength; ++k) {
            for (int j = 0; j < layout.positions; ++j) {
                MoveSpillBits(areas[k][j], spill.words, spills[k].used[j], spills[k].free[j], spill.readPosition,
                              spill.spillLength);
            }
        }
    }
    for (int k = 0; k < 5; ++k) {
        for (int j = 0; j < layout.positions; ++j) {
            FinishBlockArea(areas[k][j], dif_blocks + k * dv::kDifBlockBytes + layout.offset[size_t(j)],
                            layout.bits[size_t(j)]);
        }
    }
}

}  // namespace

uint8_t ChannelNibble(int channel) {
    switch (channel) {
    case 1: return 15;
    case 2: return 3;
    case 3: return 11;
    default: return 7;
    }
}

// The DC takes nine bits in two's complement: 300 with mode 1 and class 2 gives 44 << 3 | 4 | 2 =
// 0x166.
uint32_t BlockHeader(int16_t quantised_dc, int32_t mode, int32_t block_class) {
    const uint32_t dc = quantised_dc == 0 ? 0x101u : uint32_t(quantised_dc - 256) & 0x1FF;
    return dc << 3 | uint32_t(mode & 1) << 2 | uint32_t(block_class & 3);
}

// Keeps used + free constant. With 50 bits free and 70 unread it moves 32 and then 18, leaving 20
// for the next area; a full area or drained stream changes nothing.
void MoveSpillBits(BlockArea& area, const uint64_t* words, int32_t& used, int32_t& free, int32_t& read_position,
                   int32_t spill_length) {
    int n = std::min(free, spill_length - read_position);
    if (n <= 0) return;
    used += n;
    free -= n;
    int to = used - n;
    while (n > 0) {
        const int piece = std::min(n, 32);
        PutBits(area.bits, to, GetBits(words, read_position, piece), piece);
        to += piece;
        read_position += piece;
        n -= piece;
    }
}

// Byte 9 comes from word 1, shifted right by 48.
void FinishBlockArea(const BlockArea& area, uint8_t* out, int area_bits) {
    for (int i = 0; i < area_bits / 8; ++i) out[i] = uint8_t(area.bits[i / 8] >> (56 - 8 * (i % 8)));
}

// Ignores the channel and uses 7, the nibble ChannelNibble gives for channel 0.
void PackSegment6(const EncodeSegment& segment, uint8_t* dif_blocks, int, int block_number_base, int sequence, bool) {
    Pack(segment, dif_blocks, 7, block_number_base, sequence, kLayout6, {0, 1, 2, 3, 4, 5, 0, 0}, 6);
}

void PackSegment4(const EncodeSegment& segment, uint8_t* dif_blocks, int channel, int block_number_base, int sequence,
                  bool) {
    // The two luma blocks go to positions 0 and 2 and chroma to 4 and 5; positions 1 and 3 stay
    // empty.
    Pack(segment, dif_blocks, ChannelNibble(channel), block_number_base, sequence, kLayout6,
         {0, kEndOfBlock, 1, kEndOfBlock, 2, 3, 0, 0}, 4);
}

void PackSegment8(const EncodeSegment& segment, uint8_t* dif_blocks, int channel, int block_number_base, int sequence,
                  bool) {
    Pack(segment, dif_blocks, ChannelNibble(channel), block_number_base, sequence, kLayout8, {0, 1, 2, 3, 4, 5, 6, 7},
         8);
}

}  // namespace fw::dvencoder
