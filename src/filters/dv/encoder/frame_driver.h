#pragma once

#include <cstdint>

#include "filters/dv/encoder/encode_segment.h"

// Frame drivers: write a whole DV frame in stored order, the non-video blocks of every DIF
// sequence themselves and the video segments through builder, search and packer.
namespace fw::dvencoder {

// Encodes the prepared picture of `state` into `state.output` for format code `code`: 1, or -40
// before anything is written when the input has no converter, or -89 for a code without driver.
int32_t EncodeFrame(int code, EncoderState& state, uint32_t quality);

// The six non-video blocks of one DIF sequence (480 bytes); `variant` 0..8 selects the system
// byte, the header bytes and the VAUX packs; `display_mode` is 0, 1 or 2.
void WriteNonVideoBlocks(uint8_t* at, int channel, int sequence, int variant, int display_mode);
// The first eight bytes of audio block `block` (0..8) of a sequence, and the audio data bytes
// filled so that no earlier buffer content reaches the frame.
void WriteAudioBlock(uint8_t* at, int channel, int sequence, int block);

}  // namespace fw::dvencoder
