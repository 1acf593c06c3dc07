/*
 * These are numeric blocks that work on FloatVectors: a window tapers a block of samples, a
 * transform turns a block into magnitudes, and ToDecibels puts values on a logarithmic scale. The
 * window computes its table once in the constructor, and its Process only reads it. The transform
 * works on a local copy in double precision, so one vector can serve as both its input and its
 * output.
 */
#include "app/filters/audio/dsp_modules.h"

#include <cmath>
#include <iostream>
#include <utility>

namespace fw {

void FloatVector::Abs() {
    for (float& x : _data)
        x = std::fabs(x);
}

// The values should be magnitudes, since the logarithm of a negative number is not a number; Abs
// can be called first. An input of 1 gives 0 dB, 0.5 about -6.02 dB, and the floor limits silence
// to -100 dB.
void FloatVector::ToDecibels() {
    constexpr float kFloor = 0.00001f;
    const double log10_2 = std::log10(2.0);
    for (float& x : _data) {
        if (std::fabs(x) < kFloor)
            x = std::signbit(x) ? -kFloor : kFloor;
        x = float(std::log2(double(x)) * log10_2 * 20.0);
    }
}

// _two_pi is computed from _pi, which works because _pi is declared first in the class.
DspModule::DspModule() : _pi(float(2 * std::asin(1.0))), _two_pi(2 * _pi) {}

// Small arguments use a polynomial in (x / 3.75)^2, large ones a series in 3.75 / |x| scaled by
// exp(|x|) / sqrt(|x|). The split also keeps 0 away from the divisions, and BesselI0(0) is exactly
// 1.
double BesselI0(double x) {
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return 1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }
    const double t = 3.75 / ax;
    const double series =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return series * std::exp(ax) / std::sqrt(ax);
}

AnalysisWindow::AnalysisWindow(int size, int zero_count, int step, bool periodic, int type)
    : _size(size), _zero_count(zero_count), _step(step < 1 ? 1 : step), _periodic(periodic), _type(type),
      _coefficients(size - zero_count > 0 ? size - zero_count : 0) {
    _name = "AnalysisWindow";
    const int m = _coefficients.Size();
    // A periodic window leaves out the repeated end point. For a Hann window of 8, the periodic
    // form peaks at i = 4, while the symmetric one divides by 7 and returns to 0 at i = 7. The
    // triangular and Kaiser cases don't use this divisor.
    const double d = periodic ? m : m - 1;
    const double pi = 2 * std::asin(1.0);
    const double half = (m - 1) / 2.0;
    for (int i = 0; i < m; ++i) {
        double c = 0;
        switch (type) {
        case kRectangular:
            c = 1;
            break;
        case kHamming:
            c = 0.54 - 0.46 * std::cos(2 * pi * i / d);
            break;
        case kHann:
            c = 0.5 - 0.5 * std::cos(2 * pi * i / d);
            break;
        case kTriangular:
            c = half > 0 ? 1 - std::fabs(i - half) / half : 1;
            break;
        case kBlackman:
            c = 0.42 - 0.5 * std::cos(2 * pi * i / d) + 0.08 * std::cos(4 * pi * i / d);
            break;
        case kBlackmanHarris:
            c = 0.35875 - 0.48829 * std::cos(2 * pi * i / d) + 0.14128 * std::cos(4 * pi * i / d) -
                0.01168 * std::cos(6 * pi * i / d);
            break;
        case kKaiser: {
            // The distance is taken from m / 2, so with m = 8 the peak of 1 is at i = 4 and i = 1
            // matches i = 7.
            const double k = i < m / 2 ? m / 2 - i : i - m / 2;
            const double ratio = m > 1 ? 2 * k / (m - 1) : 0;
            // For m = 8, i = 0 gives a ratio of 8/7 and a negative value here; the limit at 0
            // below keeps the square root real.
            const double inside = 1 - ratio * ratio;
            c = BesselI0(6.8 * std::sqrt(inside > 0 ? inside : 0)) / BesselI0(6.8);
            break;
        }
        default:
            break;
        }
        _coefficients[i] = float(c);
    }
    if (type == kKaiser && m > 0)
        _coefficients[0] = 0;
    if (type < kRectangular || type > kKaiser)
        std::cerr << "Warning: invalid window selection!" << std::endl;
}

void AnalysisWindow::Process(const FloatVector& input, FloatVector& output) {
    if (input.Size() != _size || output.Size() < _size) {
        std::cerr << "Warning: window size does not match data size!" << std::endl;
        return;
    }
    // The zeros are split between both ends: with size 8 and a zero count of 2, elements 0 and 7
    // are cleared and 1 to 6 are multiplied by the six coefficients.
    const int h = _zero_count / 2;
    for (int i = 0; i < h; i += _step)
        output[i] = 0;
    for (int i = h; i < _size - h; ++i)
        output[i] = _coefficients[i - h] * input[i];
    for (int i = _size - h; i < _size; i += _step)
        output[i] = 0;
}

SpectrumModule::SpectrumModule(int size) : _size(size), _half_size(size / 2), _work(size) {
    _name = "SpectrumModule";
    _block_size = size;
}

// Even samples serve as real parts and odd ones as imaginary parts, so a complex transform of half
// the length is enough. A short input is padded with zeros and the excess of a long one is
// ignored. The output needs room for at least N/2 values; its size is not checked.
void SpectrumModule::Process(const FloatVector& input, FloatVector& output) {
    const int n = _size;
    const int complex_n = _half_size;
    // The N real values as N/2 complex ones, transformed in double precision.
    std::vector<double> z(static_cast<size_t>(n));
    for (int i = 0; i < n && i < input.Size(); ++i)
        z[size_t(i)] = input[i];

    // Bit-reversal permutation of the complex pairs.
    for (int i = 0, j = 0; i < complex_n; ++i) {
        // Swapping only when i < j exchanges each pair once; a second swap would undo the first.
        // With 4 complex values, only 1 and 2 change places.
        if (i < j) {
            std::swap(z[size_t(2 * i)], z[size_t(2 * j)]);
            std::swap(z[size_t(2 * i + 1)], z[size_t(2 * j + 1)]);
        }
        // This adds one to j with the carry running from the highest bit down, so j stays the bit
        // reversal of i.
        int bit = complex_n >> 1;
        for (; bit > 0 && (j & bit); bit >>= 1)
            j ^= bit;
        j |= bit;
    }
    // Butterflies, twiddles by the trigonometric recurrence.
    for (int step = 2; step <= complex_n; step <<= 1) {
        const double theta = -2.0 * double(_pi) / step;
        const double s = std::sin(0.5 * theta);
        // wpr equals cos(theta) - 1, written through the half angle to keep precision when theta
        // is small.
        const double wpr = -2.0 * s * s, wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int m = 0; m < step / 2; ++m) {
            for (int i = m; i < complex_n; i += step) {
                const size_t a = size_t(2 * i), b = size_t(2 * (i + step / 2));
                const double tr = wr * z[b] - wi * z[b + 1];
                const double ti = wr * z[b + 1] + wi * z[b];
                z[b] = z[a] - tr;
                z[b + 1] = z[a + 1] - ti;
                z[a] += tr;
                z[a + 1] += ti;
            }
            // The old real part is saved because the imaginary update needs it after wr has
            // changed.
            const double t = wr;
            wr += t * wpr - wi * wpi;
            wi += wi * wpr + t * wpi;
        }
    }
    // Split into the transform of the real sequence: X[k] = E[k] + W^k O[k] with
    // E = (Z[k] + conj Z[N/2-k]) x 0.5 and O = (Z[k] - conj Z[N/2-k]) x -0.5 i.
    const double theta = -double(_pi) / complex_n;
    output[0] = 0;
    // The loop starts at 1 because the partner of k = 0 would lie just past the end of z. A
    // constant offset therefore never shows in output[0].
    for (int k = 1; k < complex_n; ++k) {
        const size_t a = size_t(2 * k), b = size_t(2 * (complex_n - k));
        const double er = 0.5 * (z[a] + z[b]), ei = 0.5 * (z[a + 1] - z[b + 1]);
        const double or_ = 0.5 * (z[a + 1] + z[b + 1]), oi = -0.5 * (z[a] - z[b]);
        const double wr = std::cos(theta * k), wi = std::sin(theta * k);
        // Dividing by N makes the level independent of the block size: a sine of amplitude 1 that
        // falls exactly on a bin reads 0.5.
        const double re = (er + wr * or_ - wi * oi) / n;
        const double im = (ei + wr * oi + wi * or_) / n;
        _work[k] = float(std::sqrt(re * re + im * im));
        output[k] = _work[k];
    }
}

}  // namespace fw
