#pragma once

#include <memory>
#include <vector>

#include "app/filters/audio/dsp_modules.h"

namespace fw {

// Two channel pointers, of which the processor reads and writes the first.
struct SpectrumChannels {
    float* channel[2] = {nullptr, nullptr};
};

// Turns blocks of audio samples into a magnitude spectrum: a Hamming window, a real-input FFT
// scaled by 1/N, magnitudes in decibels times 0.01 (so -1.0 is the floor of -100 dB). For each
// block of N input floats it writes N/2 values (bin 0 always -1.0) and then N/2 values of -1.0.
class SpectrumProcessor {
public:
    // `points` is a power of two from 4 up.
    SpectrumProcessor(int points, float sample_rate);
    virtual ~SpectrumProcessor() = default;

    int Points() const { return _points; }
    // `count` is a multiple of the point count; a shorter tail is neither read nor written. The
    // records' pointers are the same after the call as before.
    virtual void Process(SpectrumChannels& input, SpectrumChannels& output, int count);
    void Process(const float* input, float* output, int count);

private:
    int _points;
    float _sample_rate;
    AnalysisWindow _window;
    SpectrumModule _spectrum;
    FloatVector _input;
    FloatVector _output;
};

// Null when the point count is not a power of two from 4 up, or memory runs out.
std::unique_ptr<SpectrumProcessor> CreateSpectrumProcessor(int points, float sample_rate);

}  // namespace fw
