#pragma once

// The polyphase synthesis filterbank of every MPEG audio layer: turns blocks of 32 subband samples
// of one channel into 32 PCM samples, keeping the history that the 512-tap window needs.

#include <cstdint>

namespace fw::mpeg {

class SynthesisFilterbank {
public:
    SynthesisFilterbank() { Reset(); }

    void Reset();
    // One block: `subbands` holds 32 samples at full scale 1.0; writes 32 samples, `stride` apart,
    // rounded half away from zero and saturated to 16 bits.
    void Run(const float* subbands, int16_t* pcm, int stride);

private:
    // The 16 most recent matrixed blocks, the newest at _head.
    alignas(32) float _history[16][64];
    int _head = 0;
};

}  // namespace fw::mpeg
