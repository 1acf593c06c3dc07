#include "app/filters/spectrum_processor.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace fw {

SpectrumProcessor::SpectrumProcessor(int points, float sample_rate)
    : _points(points), _sample_rate(sample_rate), _window(static_cast<size_t>(points)) {
    // A periodic Hamming window.
    for (int i = 0; i < points; ++i) _window[i] = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / points);
}

std::unique_ptr<SpectrumProcessor> CreateSpectrumProcessor(int points, float sample_rate) {
    if (points < 4 || (points & (points - 1)) != 0) return nullptr;
    return std::make_unique<SpectrumProcessor>(points, sample_rate);
}

// The real-input transform of N values packed as N/2 complex ones: a radix-2 complex FFT, then the
// split into the spectrum of the real sequence. data[0] and data[1] receive DC and Nyquist.
void SpectrumProcessor::Fft(std::vector<double>& data) const {
    const int n = _points;
    const int complex_n = n / 2;
    // Bit reversal over the complex pairs.
    for (int i = 0, j = 0; i < complex_n; ++i) {
        if (i < j) {
            std::swap(data[2 * i], data[2 * j]);
            std::swap(data[2 * i + 1], data[2 * j + 1]);
        }
        int bit = complex_n >> 1;
        for (; bit && (j & bit); bit >>= 1) j ^= bit;
        j |= bit;
    }
    for (int length = 2; length <= complex_n; length <<= 1) {
        const double theta = -2.0 * std::numbers::pi / length;
        const double wpr = -2.0 * std::sin(0.5 * theta) * std::sin(0.5 * theta), wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int m = 0; m < length / 2; ++m) {
            for (int i = m; i < complex_n; i += length) {
                const int j = i + length / 2;
                const double tr = wr * data[2 * j] - wi * data[2 * j + 1];
                const double ti = wr * data[2 * j + 1] + wi * data[2 * j];
                data[2 * j] = data[2 * i] - tr;
                data[2 * j + 1] = data[2 * i + 1] - ti;
                data[2 * i] += tr;
                data[2 * i + 1] += ti;
            }
            const double t = wr;
            wr += t * wpr - wi * wpi;
            wi += wi * wpr + t * wpi;
        }
    }
    // Split: X[k] = (Z[k] + conj(Z[N/2-k]))/2 - i e^{-2 pi i k/N} (Z[k] - conj(Z[N/2-k]))/2.
    const double theta = -std::numbers::pi / complex_n;
    std::vector<double> out(static_cast<size_t>(n));
    for (int k = 1; k < complex_n; ++k) {
        const double zr = data[2 * k], zi = data[2 * k + 1];
        const double cr = data[2 * (complex_n - k)], ci = -data[2 * (complex_n - k) + 1];
        const double er = 0.5 * (zr + cr), ei = 0.5 * (zi + ci);
        const double or_ = 0.5 * (zr - cr), oi = 0.5 * (zi - ci);
        const double wr = std::cos(theta * k), wi = std::sin(theta * k);
        // -i * w * o
        const double tr = wr * or_ - wi * oi, ti = wr * oi + wi * or_;
        out[2 * k] = er + ti;
        out[2 * k + 1] = ei - tr;
    }
    out[0] = data[0] + data[1];
    out[1] = data[0] - data[1];
    data.swap(out);
}

void SpectrumProcessor::Process(const float* input, float* output, int count) {
    const int n = _points;
    std::vector<double> work(static_cast<size_t>(n));
    for (; count >= n; count -= n, input += n, output += n) {
        for (int i = 0; i < n; ++i) work[i] = _window[i] * input[i];
        Fft(work);
        output[0] = -1.0f;
        for (int k = 1; k < n / 2; ++k) {
            const double re = work[2 * k] / n, im = work[2 * k + 1] / n;
            double magnitude = std::sqrt(re * re + im * im);
            if (magnitude < 0.00001) magnitude = 0.00001;
            output[k] = static_cast<float>(0.01 * 20.0 * std::log10(magnitude));
        }
        for (int k = n / 2; k < n; ++k) output[k] = -1.0f;
    }
}

}  // namespace fw
