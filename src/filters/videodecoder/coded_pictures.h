#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fw::videodecoder {

// Cuts an elementary video stream into the units that one decode call takes: each unit holds
// the headers before one picture (sequence, GOP, extensions, user data), the picture and its
// slices. Bytes before the first start code go with the first unit, a sequence end code with
// the unit before it. A stream without a picture gives one unit of all its bytes.
std::vector<std::span<const uint8_t>> SplitCodedPictures(std::span<const uint8_t> stream);

}  // namespace fw::videodecoder
