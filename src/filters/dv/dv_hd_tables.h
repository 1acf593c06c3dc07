#pragma once

#include <cstdint>

// The 100 Mb/s multiplier tables that both frame libraries read: for each weight row, quantisation
// number and class, 64 entries by scan position. Entry 0 is the row's DC weight; every other entry
// is the weight of its position group times the step of the quantisation number and class.
namespace fw::dv {

// Weight rows: 0 1080-line luma, 1 1080-line chroma, 2 720-line luma, 3 720-line chroma.
constexpr int kHdWeightRows = 4;

// The 64 multipliers of one row, quantisation number (0-15) and class (0-3). Built on first use,
// safe from any thread.
const int16_t* HdMultiplierTable(int weight_row, int qno, int block_class);

}  // namespace fw::dv
