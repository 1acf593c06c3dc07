#pragma once

// Byte-level tests on MPEG video input that the decoder filter makes before it parses anything:
// where units begin, and whether the stream's 32-bit words arrive byte-reversed.

#include <cstddef>
#include <cstdint>

namespace fw::mpeg {

// A picture start code or a sequence header at the start, in either byte order.
bool BeginsUnit(const uint8_t* data, size_t length);
// A reversed sequence header, group or picture start code on a word boundary comes before any
// random-access point in plain order.
bool LooksWordSwapped(const uint8_t* data, size_t length);
// Reverses the bytes of every whole 32-bit word in place.
void SwapWords(uint8_t* data, size_t length);

}  // namespace fw::mpeg
