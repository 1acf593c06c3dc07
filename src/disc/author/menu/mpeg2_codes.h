#pragma once

// The variable-length codes that the still-menu encoder writes, taken from the video decoder's
// tables so that writer and reader share one copy of the standard's codes.

#include <cstdint>

#include "disc/author/menu/bit_writer.h"

namespace fw::discmenu::codes {

struct Code {
    uint32_t bits = 0;
    int length = 0;  // 0: no such code
};

void PutAddressIncrement(BitWriter& out, int increment);  // escapes for increments above 33
Code MacroblockTypeI(int type_bits);
Code MacroblockTypeP(int type_bits);
Code CodedBlockPattern(int pattern);
Code MotionCode(int magnitude);
// A DC difference: its size code and the difference bits.
void PutDcDifference(BitWriter& out, bool chroma, int difference);
// One run and level (level not 0) with its sign, by an escape where the table has no code. `first`
// marks the first coefficient of a non-intra block, `table_one` the intra table of intra_vlc_format 1.
void PutCoefficient(BitWriter& out, int run, int level, bool table_one, bool first);
void PutEndOfBlock(BitWriter& out, bool table_one);

}  // namespace fw::discmenu::codes
