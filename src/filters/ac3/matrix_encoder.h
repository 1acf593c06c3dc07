#pragma once

// Six planar float channels (L, R, C, LFE, Ls, Rs) matrix-encoded into a surround-compatible stereo
// pair (Lt, Rt). Single precision; every array is allocated at creation, none while processing.

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "filters/ac3/ac3_vectors.h"

namespace fw::ac3 {

class MatrixEncoderStage {
public:
    virtual ~MatrixEncoderStage() = default;
    // Processes `count` samples in pieces of at most the block length; returns the last piece's size.
    virtual size_t Process(const float* const in[6], float* const out[2], size_t count) = 0;
    virtual void Reserved(void*, void*) {}
    virtual void Reset() = 0;
    virtual void SetLfeGainDb(float) {}
    virtual void EnableLfe(bool) {}
};

// Type 1: fixed matrix; type 2: steered surrounds with a 2048-sample look-ahead. Null otherwise.
std::unique_ptr<MatrixEncoderStage> CreateMatrixEncoderStage(size_t block_length, int type);

// A sixth-order all-pass filter; set 1 differs from set 0 in phase by about 90 degrees.
class AllPassNetwork {
public:
    explicit AllPassNetwork(int set);
    void Run(const float* in, float* out, size_t count);
    void Reset() { _state.fill(0.0f); }

    // Four networks as the four lanes of one vector, a sample of each at a time: lane k gives
    // exactly what network k's Run would. Store puts the states back.
    class Lanes {
    public:
        // Inline, like Step: the states then stay in registers from one sample to the next.
        explicit Lanes(const std::array<AllPassNetwork, 4>& networks) {
            for (int i = 0; i < 7; ++i) {
                for (int k = 0; k < 4; ++k) {
                    _b[i][k] = networks[k]._b[i];
                    _a[i][k] = networks[k]._a[i];
                    _s[i][k] = networks[k]._state[i];
                }
            }
        }
        Floats4 Step(Floats4 x) {
            const Floats4 y = _b[0] * x + _s[0];
            for (int i = 0; i < 6; ++i) _s[i] = _b[i + 1] * x + _s[i + 1] - _a[i + 1] * y;
            return y;
        }
        void Store(std::array<AllPassNetwork, 4>& networks) const {
            for (int i = 0; i < 7; ++i) {
                for (int k = 0; k < 4; ++k) networks[k]._state[i] = _s[i][k];
            }
        }

    private:
        Floats4 _b[7], _a[7], _s[7];
    };

private:
    std::array<float, 7> _b{}, _a{};
    std::array<float, 7> _state{};
};

// Two channels delayed by 2048 samples.
class LookAheadDelay {
public:
    static constexpr size_t kLength = 2048;
    LookAheadDelay();
    // The outputs must not overlap the inputs.
    void Run(const float* in0, const float* in1, float* out0, float* out1, size_t count);
    void Reset();

private:
    std::vector<float> _ring[2];
    size_t _position = 0;
};

}  // namespace fw::ac3
