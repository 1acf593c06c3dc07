#pragma once

// The maker's own video format, "tlvn": each frame is its rows of 24-bit pixels, bottom row first,
// each row packed in runs. A run starts with a count byte c: c < 128 copies the next c + 1 pixels,
// c >= 128 repeats the next pixel c - 126 times. A frame starts with the 4 bytes "TLV1", then the
// width and the height as 16-bit little-endian values.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/multimedia/frame_decompressor.h"

namespace fw {

inline constexpr std::uint32_t kTlvnFourcc = 'n' << 24 | 'v' << 16 | 'l' << 8 | 't';

std::unique_ptr<FrameDecompressor> OpenTlvnDecompressor();
// Packs 24-bit rows (bottom row first, rows padded to 4 bytes) into one frame.
std::vector<std::uint8_t> EncodeTlvnFrame(const std::uint8_t* pixels, int width, int height);

}  // namespace fw
