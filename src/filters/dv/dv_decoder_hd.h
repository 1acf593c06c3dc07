#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/dv/dv_decoder_segment.h"

// The 100 Mb/s path: each macroblock's eight blocks are dequantised and inverse-transformed into a
// 16-bit sample buffer, and one macroblock writer turns that buffer into pixels of the picture.
namespace fw::dv {

// Eight slots of 64 samples: upper group Y0, Y1, CR0, CB0, then lower group Y2, Y3, CR1, CB1.
// Samples are picture values times 32 with a rounding bias of 16 already added.
struct alignas(32) HdSamples {
    int16_t slots[8][64];
};

// Where one macroblock goes: its top-left pixel in the luma (or packed) plane and, for planar
// 4:2:2, in the Cr and Cb planes; wide for the 32 x 8 macroblocks of a 1080-line picture's bottom.
struct HdMacroblockTarget {
    uint8_t* luma;
    uint8_t* cr;
    uint8_t* cb;
    bool wide;
};

// How the macroblocks of a segment are written.
struct HdPicture {
    int kind;           // 7 (4:2:2), 8 (RGB 24), 11 (RGB 32), 17 (Y, Cb, Cr, alpha)
    int packing;        // for kind 7: 1 Y first, -1 chroma first, 3 planar
    int scale;          // 1, 2 or 4
    ptrdiff_t pitch;    // signed; planar chroma lines are half of it
    uint8_t alpha;
    bool lines720;      // the 720-line weights
};

// True when a writer set exists for the picture's kind, packing and scale.
bool HdWriterExists(const HdPicture& picture);

// Reconstructs and writes the five macroblocks of a decoded segment, leaving every coefficient
// slot that it read at zero.
void WriteHdSegment(SegmentBuffer& segment, const HdMacroblockTarget targets[5], const HdPicture& picture);

// The parts of the path, open to tests: the block kernels of one macroblock into `samples` (the
// writer entry is 2 x mode + wide), and the writer of one entry.
void ReconstructHdMacroblock(MacroblockCoefficients& macroblock, const HdPicture& picture, HdSamples& samples);
void WriteHdMacroblock(const HdSamples& samples, int entry, const HdMacroblockTarget& target, const HdPicture& picture);

}  // namespace fw::dv
