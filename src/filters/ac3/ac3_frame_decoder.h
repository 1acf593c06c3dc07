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
    // unless `byte_swapped`, whose words already arrive least significant byte first). `pcm`, when
    // not null, gets 1536 interleaved stereo samples. Never fails: bad frames are concealed or
    // muted and counted.
    void Decode(uint8_t* frame, uint32_t bytes, bool byte_swapped, WorkPlanes& work, int16_t* pcm);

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
};

}  // namespace fw::ac3
