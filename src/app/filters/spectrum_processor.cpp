/*
 * Turns audio into a spectrum block by block through two member buffers, so one processor can't
 * serve two calls at once; the factory checks the point count, which the constructor takes as
 * given.
 */
#include "app/filters/spectrum_processor.h"

#include <algorithm>
#include <new>

namespace fw {

SpectrumProcessor::SpectrumProcessor(int points, float sample_rate)
    : _points(points), _sample_rate(sample_rate),
      _window(points, 0, 1, true, AnalysisWindow::kHamming), _spectrum(points), _input(points, 0.0f),
      _output(points, 0.0f) {}

std::unique_ptr<SpectrumProcessor> CreateSpectrumProcessor(int points, float sample_rate) {
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8.
    if (points < 4 || (points & (points - 1)) != 0)
        return nullptr;
    return std::unique_ptr<SpectrumProcessor>(new (std::nothrow) SpectrumProcessor(points, sample_rate));
}

void SpectrumProcessor::Process(SpectrumChannels& input, SpectrumChannels& output, int count) {
    const SpectrumChannels saved_input = input, saved_output = output;
    const int n = _points;
    // Only whole blocks: a shorter tail would have the copy read past the caller's data.
    for (; count >= n; count -= n) {
        // Each block is copied out before its results are written, so input and output may be the
        // same buffer.
        std::copy_n(input.channel[0], n, _input.Data());
        _window.Process(_input, _input);
        _spectrum.Process(_input, _output);
        _output.Abs();
        _output.ToDecibels();
        // A level of -40 dB becomes -0.4.
        for (int k = 0; k < n / 2; ++k)
            output.channel[0][k] = _output[k] * 0.01f;
        std::fill_n(output.channel[0] + n / 2, n / 2, -1.0f);
        for (float*& p : input.channel)
            if (p != nullptr)
                p += n;
        for (float*& p : output.channel)
            if (p != nullptr)
                p += n;
    }
    input = saved_input;
    output = saved_output;
}

void SpectrumProcessor::Process(const float* input, float* output, int count) {
    SpectrumChannels in, out;
    in.channel[0] = const_cast<float*>(input);
    out.channel[0] = output;
    Process(in, out, count);
}

}  // namespace fw
