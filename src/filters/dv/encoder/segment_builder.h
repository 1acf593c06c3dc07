#pragma once

#include <cstdint>

#include "filters/dv/encoder/encode_segment.h"

// Segment builders: read the five macroblocks of a segment from the picture, resample the chroma
// to the variant's sampling, choose each block's DCT mode, transform it and choose its class.
namespace fw::dvencoder {

enum class Builder {
    kPacked411,      // codes 0, 5, 6 from packed 4:2:2 or 32-bit input
    kPlanar411,      // codes 0, 5, 6 from planar 4:1:1
    kPacked420,      // code 1 from packed 4:2:2 or 32-bit input
    kPlanar420,      // code 1 from planar 4:2:0
    kPlanar422To420, // code 1 from planar 4:2:2
    kPacked422,      // codes 7, 8 from packed 4:2:2 or 32-bit input
    kPlanar422,      // codes 7, 8 from planar 4:2:2
    kHd,             // codes 9, 10, 11 from packed 4:2:2 or 32-bit input
};

enum class Reader { kCbFirst, kLumaFirst, kYcbcr32, kPlanar };

struct BuilderChoice {
    Builder builder;
    Reader reader;
    bool filtered;     // the 4:1:1 chroma filters rather than averages
};

// Macroblock kinds of the 4:1:1 variants.
constexpr int kInterior = 1;
constexpr int kLeftEdge = 0;
constexpr int kRightEdge = -1;
int MacroblockKind411(int position_in_sequence);

// Fills the samples, coefficients, modes and classes of segment `segment.segmentIndex`; the 25 and
// 50 Mb/s builders also fill the coefficients rounded toward zero and their classes.
void BuildSegment(EncodeSegment& segment, const EncoderState& state, const BuilderChoice& choice);

// The converters, one macroblock at a time, exposed for their own checks. `at` is the
// macroblock's top-left luma byte, `pitch` the signed line pitch.
void Convert411(const uint8_t* at, ptrdiff_t pitch, Reader reader, bool filtered, int kind, int16_t (*blocks)[64]);
void Convert420(const uint8_t* at, ptrdiff_t pitch, Reader reader, int16_t (*blocks)[64]);
void Convert422(const uint8_t* at, ptrdiff_t pitch, Reader reader, int16_t (*blocks)[64]);
// 100 Mb/s, samples times four: a 16 x 16 macroblock as the 4:2:2 rule on lines 0-7 then 8-15, or
// a 32 x 8 bottom-row macroblock on columns 0-15 then 16-31 (Y, Y, CR, CB each).
void ConvertHd(const uint8_t* at, ptrdiff_t pitch, Reader reader, bool half_height, int16_t (*blocks)[64]);

}  // namespace fw::dvencoder
