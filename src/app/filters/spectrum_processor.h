#pragma once

#include <memory>
#include <vector>

namespace fw {

// Turns blocks of audio samples into a magnitude spectrum: a Hamming window, a real-input FFT
// scaled by 1/N, magnitudes in decibels times 0.01 (so -1.0 is the floor of -100 dB). For each
// block of N input floats it writes N/2 values (bin 0 always -1.0) and then N/2 values of -1.0.
class SpectrumProcessor {
public:
    // `points` is a power of two from 4 up.
    SpectrumProcessor(int points, float sample_rate);

    int Points() const { return _points; }
    // `count` is a multiple of the point count; a shorter tail is not read.
    void Process(const float* input, float* output, int count);

private:
    void Fft(std::vector<double>& data) const;

    int _points;
    float _sample_rate;
    std::vector<double> _window;
};

// Null when the point count is not a power of two from 4 up.
std::unique_ptr<SpectrumProcessor> CreateSpectrumProcessor(int points, float sample_rate);

}  // namespace fw
