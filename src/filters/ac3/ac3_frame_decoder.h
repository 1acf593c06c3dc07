#pragma once

// Turns one AC-3 sync frame into 1536 stereo 16-bit samples: checks the frame's two CRCs, runs the
// decoding core over its six audio blocks with the filter's settings, takes 3/2 streams through
// all six channels and the steered matrix encoder, and counts frames and errors.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "filters/ac3/ac3_decode_core.h"
#include "filters/ac3/matrix_encoder.h"

namespace fw::ac3 {

inline constexpr int kFrameSamples = 1536;
inline constexpr int kConcealLimit = 186;
// The matrix encoder's look-ahead, by which the stage's output of a 3/2 stream trails its input.
inline constexpr int kStageLag = int(LookAheadDelay::kLength);
// The most samples one call hands out: the tail of a 3/2 stream and a frame of another layout.
inline constexpr int kMostFrameSamples = kFrameSamples + kStageLag;

// Six planes of 1536 doubles, plane k holding output slot k.
struct WorkPlanes {
    std::array<std::vector<double>, kSlots> plane;
    WorkPlanes() {
        for (auto& p : plane) p.assign(kFrameSamples, 0.0);
    }
};

// Settings read once per frame or block; written by other threads without a lock.
struct DecodeSettings {
    std::atomic<int32_t> dual_mono{0};        // 0 both programmes, 1 first, 2 second
    std::atomic<int32_t> stereo_mode{0};      // 0 automatic, 1 Lt/Rt, 2 Lo/Ro
    std::atomic<int32_t> compression{2};      // 0, 1 custom, 2 line, 3 RF
    std::atomic<double> cut_scale{1.0}, boost_scale{1.0}, pcm_scale{1.0};
};

class Ac3FrameDecoder {
public:
    Ac3FrameDecoder();

    // Decodes `bytes` bytes of one whole frame (words swapped to the machine's order in place
    // unless `byte_swapped`, whose words already arrive least significant byte first). Never fails:
    // bad frames are concealed or muted and counted.
    //
    // `pcm`, when not null, gets interleaved stereo samples in step with the input: the stage's
    // look-ahead is taken off the start of a 3/2 stream, and a 3/2 stream followed by another
    // layout hands out its tail before that frame. Returns the samples written (at most
    // kMostFrameSamples): 1536 for most frames, fewer at the start of a 3/2 stream. The last
    // written sample is `Lag()` samples before the end of this frame.
    int Decode(uint8_t* frame, uint32_t bytes, bool byte_swapped, WorkPlanes& work, int16_t* pcm);

    // At the end of the input: writes what the stage still holds of a 3/2 stream (at most
    // kStageLag samples) to `pcm` and returns the count; 0 when it holds nothing.
    int DrainTail(WorkPlanes& work, int16_t* pcm);

    // How far the output trails the end of the last frame decoded, in samples.
    int Lag() const { return _stage_running ? kStageLag : 0; }

    // Forgets the overlap and the matrix encoder's delay, so that nothing old plays after a seek.
    void Flush();

    DecodeSettings settings;
    std::atomic<uint32_t> frames{0}, errors{0};
    int core_major = 0, core_minor = 0;

private:
    Ac3DecodeCore _core;
    bool _core_ready = false;
    std::unique_ptr<MatrixEncoderStage> _stage;
    std::array<std::vector<float>, 6> _in;
    std::array<std::vector<float>, 2> _out;
    std::vector<uint16_t> _words;
    float _offset = 1e-10f;
    // The stage has taken 3/2 frames since it was last reset; its first `_lead` output samples
    // still to come are its look-ahead's silence.
    bool _stage_running = false;
    int _lead = 0;

    // Runs `count` samples (at most a frame) of the input planes through the stage into planes 0
    // and 1 of `work`.
    void RunStage(WorkPlanes& work, int count);
    // Planes 0 and 1 of `work`, `count` samples, to `pcm` without the stage's lead; the count written.
    int Emit(const WorkPlanes& work, int count, int16_t* pcm, bool through_stage);
};

}  // namespace fw::ac3
