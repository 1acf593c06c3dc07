#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the stages of one encode share: the instance state behind the control record and the work
// record of one video segment, which a frame driver keeps on its stack.
namespace fw::dvencoder {

constexpr int kMaxBlocksPerMacroblock = 8;
constexpr int kSegmentBlocks = 5 * kMaxBlocksPerMacroblock;

struct MacroblockAddress {
    const uint8_t* luma;    // or the packed picture
    const uint8_t* cr;
    const uint8_t* cb;
    ptrdiff_t luma_offset;
    ptrdiff_t chroma_offset;
    bool half_height;       // a 32 x 8 macroblock of the 1080-line bottom row
};

// Flag word of the instance.
constexpr uint32_t kOffsetsStale = 2;
constexpr uint32_t kAddressesStale = 4;
constexpr uint32_t kBottomUp = 8;
constexpr uint32_t kLineShift = 16;
constexpr uint32_t kSecondPicture = 32;
constexpr int kDisplayModeShift = 6;
constexpr uint32_t kDisplayModeMask = 7u << kDisplayModeShift;
constexpr uint32_t kStaleBits = kOffsetsStale | kAddressesStale;

struct EncoderState {
    int format = 0;                  // input pixel format; 0 until resolved
    int packing = 3;
    ptrdiff_t pitch = 0;             // effective line pitch, positive
    int explicit_pitch = 0;
    int scale = 1;
    uint32_t quality = 63;
    const uint8_t* prepared_input = nullptr;
    const uint8_t* planes[3] = {};   // Y, CB, CR, each at its first line in display order
    ptrdiff_t signed_pitch = 0;      // negative for bottom-up pictures
    ptrdiff_t chroma_pitch = 0;      // signed like the luma pitch
    uint8_t* output = nullptr;
    std::vector<MacroblockAddress> addresses;
    uint32_t flags = kStaleBits;
};

// One video segment: five macroblocks of 4, 6 or 8 blocks. Block d of the segment is macroblock
// d / blocksPerMacroblock, block d % blocksPerMacroblock.
struct alignas(32) EncodeSegment {
    int16_t samples[kSegmentBlocks][64];        // picture samples row by row
    int16_t transformed[kSegmentBlocks][64];    // coefficients in scan order
    int16_t quantised[kSegmentBlocks][64];      // quantised coefficients in scan order
    int32_t mode[kSegmentBlocks];               // bit 0: 2-4-8 DCT, or field arrangement at 100 Mb/s
    int32_t blockClass[kSegmentBlocks];         // class number 0..3
    // The same coefficients with the AC terms rounded toward zero, and their classes (25 and
    // 50 Mb/s): what a segment short of space is coded from.
    int16_t transformedTowardZero[kSegmentBlocks][64];
    int32_t blockClassTowardZero[kSegmentBlocks];
    int32_t qno[5];
    int32_t lastPosition;
    int32_t blocksPerMacroblock;
    int32_t segmentIndex;                       // running number of the segment in the frame
    int32_t qnoStart;                           // first number the next search tries
};

}  // namespace fw::dvencoder
