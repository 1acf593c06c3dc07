#pragma once

// The line of the scaler's vertical low-pass, chosen at run time for the processor.

#include <cstdint>

namespace fw::scaler {

// out[x] = current[x] + ((filtered - current[x]) * weight >> 8), where filtered is
// (above[x] + 2 current[x] + below[x] + 2) >> 2 and the shift rounds down; weight is 0 to 256.
// Works in whole vectors and returns how many leading bytes it wrote; the caller does the rest.
int SoftenLine(const uint8_t* above, const uint8_t* current, const uint8_t* below, int count, int weight,
               uint8_t* out);

}  // namespace fw::scaler
