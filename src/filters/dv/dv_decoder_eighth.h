#pragma once

#include <cstddef>
#include <cstdint>

namespace fw::dv {

// Settings of an eighth-size picture made from the DC terms alone.
struct EighthSizeTarget {
    uint8_t* output;     // first line written: the picture's last line when `pitch` is negative
    ptrdiff_t pitch;     // signed
    int kind;
    int packing;
    uint8_t alpha;
};

// Writes the 90-pixel-wide picture of a standard-definition frame (format code 3 or 4) from the
// first byte of every block's DC coefficient. `fifty` marks a 50 Mb/s stream; a frame whose own
// source pack says 25 Mb/s is read as one whatever `fifty` says. Returns 1, or -40 for an output
// kind it does not write.
int32_t DecodeEighthSize(const uint8_t* frame, int code, bool fifty, const EighthSizeTarget& target);

// Writes the eighth-size picture of one 100 Mb/s picture (code 10: 160 x 135, code 11: 120 x 90)
// from the DC terms. `picture` is the picture's first DIF sequence. Returns 1, or -40 for an output
// kind it does not write.
int32_t DecodeEighthSizeHd(const uint8_t* picture, int code, const EighthSizeTarget& target);

}  // namespace fw::dv
