#pragma once

#include <cstdint>

namespace fw::dv {

// Quantised coefficients of one DCT block, in the scan order of its DCT mode.
struct alignas(32) DecodedBlock {
    int16_t coefficients[64 + 8];    // [0] is the DC plus 256; a spare tail keeps every write inside
    uint32_t flags;                  // bit 2 DCT mode (1 = 2-4-8), bits 1-0 class number
    int32_t position;                // last index written; after the end of block that index minus 66
};

constexpr uint32_t kModeBit = 4;
constexpr int32_t kDcOnly = -66;

struct MacroblockCoefficients {
    DecodedBlock blocks[8];
    uint32_t qno;
};

// One video segment: five macroblocks in stream order. The coefficient slots must be zero before a
// segment is decoded into it; the block kernels clear what they read.
struct SegmentBuffer {
    MacroblockCoefficients macroblocks[5];
};

enum class SegmentDecoder {
    kFull,       // all three passes, every coefficient
    kReduced,    // each block from its own area, positions below 44
    kSmall,      // the first 64 bits of each area, positions below 10
};

// Decodes the five macroblocks of the segment whose first video DIF block is at `segment` (five
// 80-byte blocks follow one another). `eight_blocks` selects the high-definition block layout.
void DecodeSegment(const uint8_t* segment, SegmentBuffer& out, SegmentDecoder decoder, bool eight_blocks);

}  // namespace fw::dv
