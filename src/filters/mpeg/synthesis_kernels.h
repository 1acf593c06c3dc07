#pragma once

// The vector kernels of the polyphase synthesis, chosen at run time for the processor, with the
// same results on every level: sums of products taken in the same order, no fused multiply-add.

#include <cstdint>

namespace fw::mpeg {

// One block of output: sample j is the sum over the sixteen steps s of window[s][j] times
// history[(head + s) & 15][(s & 1) * 32 + j], taken in the order of the steps; it is held to the
// 16-bit range, rounded half away from zero, and written to pcm[j * stride].
void SynthesisWindow(const float (*window)[32], const float (*history)[64], int head, int16_t* pcm, int stride);

}  // namespace fw::mpeg
