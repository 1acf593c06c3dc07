#pragma once

#include <cstdint>
#include <vector>

namespace fw::mpeg {

// Layer I frames made by hand (no layer I encoder is at hand): a silent frame, then `frames` frames
// of 48 kHz, 128 kbit/s stereo, joint stereo with bound 8 in every other frame, subbands 0-9
// allocated with varying codes and scale factors. An independent decoder must agree.
std::vector<uint8_t> HandMadeLayerOneStream(int frames);

}  // namespace fw::mpeg
