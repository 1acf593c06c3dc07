#pragma once

#include <cstdint>

#include "filters/dv/encoder/block_coder.h"
#include "filters/dv/encoder/encode_segment.h"

// Writes the five video DIF blocks of one segment from its quantised blocks: IDs and QNO, block
// headers, each block's codes in its own area, then the surplus of every macroblock over the free
// space of its own blocks and finally over that of the whole segment.
namespace fw::dvencoder {

// Channel nibble of the DIF block IDs: channel 0 gives 7, 1 gives 15, 2 gives 3, 3 gives 11.
uint8_t ChannelNibble(int channel);

// `dif_blocks` is the first of five consecutive 80-byte blocks; nothing after them is written.
void PackSegment6(const EncodeSegment& segment, uint8_t* dif_blocks, int channel, int block_number_base, int sequence,
                  bool end_flag);
void PackSegment4(const EncodeSegment& segment, uint8_t* dif_blocks, int channel, int block_number_base, int sequence,
                  bool end_flag);
void PackSegment8(const EncodeSegment& segment, uint8_t* dif_blocks, int channel, int block_number_base, int sequence,
                  bool end_flag);

// Moves as many unread bits of a spill stream as the area has free, after its used bits.
void MoveSpillBits(BlockArea& area, const uint64_t* words, int32_t& used, int32_t& free, int32_t& read_position,
                   int32_t spill_length);

// Writes the area's first `area_bits` bits, most significant first.
void FinishBlockArea(const BlockArea& area, uint8_t* out, int area_bits);

// The 12-bit header of a coded block: DC (quantised DC less 256; 0 gives -255), mode, class.
uint32_t BlockHeader(int16_t quantised_dc, int32_t mode, int32_t block_class);

}  // namespace fw::dvencoder
