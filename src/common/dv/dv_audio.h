#pragma once

// The sound inside a raw DV frame: the audio source pack of its first audio channel (rate, quantising,
// samples in this frame) and the samples themselves, unshuffled from the audio DIF blocks into
// interleaved 16-bit PCM. 16-bit sound is two channels, one in each half of the frame's DIF sequences;
// 12-bit sound (32 kHz) carries a stereo pair in each half, of which the first is read and expanded
// to 16 bits. Frames are only read; every read stays inside the `size` bytes given.

#include <cstddef>
#include <cstdint>

namespace fw {

struct DvAudioInfo {
    int samples_per_second = 0;  // 48000, 44100 or 32000
    int channels = 0;            // 2: the channels unpacked
    int bits = 0;                // as stored: 16, 12 (nonlinear), or 20
    int samples = 0;             // sample frames in this frame
    bool pal = false;            // 625-line frame (12 DIF sequences), else 525 (10)
};

class DvAudio {
public:
    // False when the frame has no audio source pack or states an unknown rate.
    static bool GetInfo(const uint8_t* frame, size_t size, DvAudioInfo* info);
    // Whether Unpack reads this sound: 16 or 12 bits, and no more samples than the layout holds.
    static bool Unpacks(const DvAudioInfo& info);
    // Writes info.samples x 2 channels of 16-bit PCM to `pcm` (room for `pcm_bytes`); the sample
    // frames written, 0 for a frame that cannot be read or sound that Unpacks refuses.
    static int Unpack(const uint8_t* frame, size_t size, int16_t* pcm, size_t pcm_bytes);
    // Writes `samples` sample frames of interleaved two-channel 16-bit PCM at `samples_per_second`
    // (48000, 44100 or 32000) into the audio DIF blocks of a raw frame, channel one in the first half
    // of its DIF sequences and channel two in the second, with the audio source and source control
    // packs in each audio block that carries them; the other packs say "no information". False, with
    // the frame untouched, for another rate, a frame that is too short, or a count that the frame's
    // line system does not hold for the rate (SamplesPerFrame gives the right counts).
    static bool Pack(uint8_t* frame, size_t size, const int16_t* pcm, int samples, int samples_per_second);
    // The sample frames that frame `index` (from 0, the first frame after a seek) carries, so that
    // the sound keeps its rate exactly: 1920 a frame at 48 kHz on 625 lines, 1602 and 1601 in turn
    // (8008 in five frames) on 525.
    static int SamplesPerFrame(int64_t index, bool pal, int samples_per_second);
    // The most sample frames one frame of that line system carries, for sizing buffers.
    static constexpr int kMaxSamplesPerFrame = 1944;
};

}  // namespace fw
