#include "filters/audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace fw::audioconv {
namespace {

int32_t Round(double v) { return int32_t(v + 0.5); }

double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

FilterTable MakeTable(int wing_length, int gain_interpolated, int gain_plain) {
    FilterTable t;
    t.wing_length = wing_length;
    t.gain_interpolated = gain_interpolated;
    t.gain_plain = gain_plain;
    t.coefficients.resize(size_t(wing_length));
    t.differences.assign(size_t(wing_length), 0);
    const double i0_beta = BesselI0(9.0);
    for (int i = 0; i < wing_length; ++i) {
        const double x = 0.9 * i / 256.0;
        const double sinc = i == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double r = double(i) / double(wing_length - 1);
        const double w = BesselI0(9.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0_beta;
        t.coefficients[size_t(i)] = int16_t(std::lround(32767.0 * sinc * w));
    }
    for (int i = 0; i + 1 < wing_length; ++i)
        t.differences[size_t(i)] = int16_t(t.coefficients[size_t(i) + 1] - t.coefficients[size_t(i)]);
    return t;
}

int32_t RoundedProduct(int32_t c, int32_t sample) {
    const int32_t t = c * sample;
    return (t + (t & (1 << 13))) >> 14;
}

int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

const FilterTable& LargeFilterTable() {
    static const FilterTable table = MakeTable(8192, 14746, 14684);
    return table;
}

const FilterTable& SmallFilterTable() {
    static const FilterTable table = MakeTable(1536, 14746, 14702);
    return table;
}

void Resampler::SetUp(const FilterTable* table, bool interpolate, double factor, int channels) {
    _table = table;
    _interpolate = table && interpolate;
    _linear = !table && interpolate;
    _channels = channels;
    _position = 0;
    _step = Round(32768.0 / factor);
    _table_step = Round(std::min(256.0, 256.0 * factor) * 128.0);
    if (table) {
        const int gain = _interpolate ? table->gain_interpolated : table->gain_plain;
        _gain = factor < 1.0 ? Round(gain * factor) : gain;
        const int history = table->wing_length / 256 + 1;
        _history = factor < 1.0 ? Round(history * (1.0 / factor)) : history;
        _look_ahead = _history;
    } else {
        _gain = 0;
        _history = 0;
        _look_ahead = _linear ? 1 : 0;
    }
}

void Resampler::SetUpForQuality(uint32_t quality, double factor, int channels) {
    if (quality < 1000) SetUp(nullptr, false, factor, channels);
    else if (quality < 2500) SetUp(nullptr, true, factor, channels);
    else if (quality < 5000) SetUp(&SmallFilterTable(), false, factor, channels);
    else if (quality < 7000) SetUp(&SmallFilterTable(), true, factor, channels);
    else if (quality < 9000) SetUp(&LargeFilterTable(), false, factor, channels);
    else SetUp(&LargeFilterTable(), true, factor, channels);
}

void Resampler::Count(int32_t& wanted, int32_t& available) {
    _position &= 0x7FFF;
    const int64_t needed = _look_ahead + ((int64_t(_position) + int64_t(_step) * wanted) >> 15);
    if (available < needed) {
        const int64_t w = ((int64_t(available) - _look_ahead) * 32768 - _position) / _step;
        wanted = int32_t(std::max<int64_t>(0, w));
    } else {
        available = int32_t(needed);
    }
}

size_t Resampler::WingTaps(int32_t phase, bool right, size_t at) {
    const int32_t limit = right ? _table->wing_length - 1 : _table->wing_length;
    const int16_t* coefficients = _table->coefficients.data();
    const int16_t* differences = _table->differences.data();
    // A tap each input sample: 256 table points apart, or fewer when the filter is stretched to
    // cut below the output's Nyquist frequency.
    const int32_t step = _step > 32767 ? _table_step : 256 * 128;
    int32_t h = _step > 32767 ? (phase * _table_step) >> 15 : phase;
    if (right && phase == 0) h += step;
    const size_t count = h >> 7 < limit ? size_t(((limit << 7) - 1 - h) / step + 1) : 0;
    if (_taps.size() < at + count) _taps.resize(at + count);
    int32_t* taps = _taps.data() + at;
    for (size_t k = 0; k < count; ++k, h += step) {
        int32_t c = coefficients[h >> 7];
        if (_interpolate) c += (differences[h >> 7] * (h & 127)) >> 7;
        taps[k] = c;
    }
    return count;
}

int32_t Resampler::Process(const int16_t* in, int16_t* out, int32_t count) {
    const int ch = _channels;
    if (_step == 32768) {
        std::memcpy(out, in, size_t(count) * size_t(ch) * sizeof(int16_t));
        return count;
    }
    if (!_table && !_linear) {
        int32_t moved = 0;
        for (int32_t i = 0; i < count; ++i, out += ch) {
            std::memcpy(out, in + size_t(moved) * ch, size_t(ch) * sizeof(int16_t));
            _position += _step;
            while (_position >= 32767) {
                ++moved;
                _position -= 32768;
            }
        }
        return moved;
    }
    int32_t position = _position & 0x7FFF;
    for (int32_t i = 0; i < count; ++i, out += ch, position += _step) {
        const int32_t n = position >> 15;
        const int32_t f = position & 0x7FFF;
        if (_linear) {
            for (int c = 0; c < ch; ++c) {
                const int16_t* x = in + ptrdiff_t(n) * ch + c;
                out[c] = Clamp16((int64_t(x[ch]) * f + int64_t(x[0]) * (32768 - f) + 16384) >> 15);
            }
            continue;
        }
        // The phase's coefficients serve every channel: the left wing runs back from the sample
        // before the output's place, the right wing forward from the one after it.
        const size_t left = WingTaps(f, false, 0);
        const size_t right = WingTaps((32768 - f) & 32767, true, left);
        const int32_t* taps = _taps.data();
        for (int c = 0; c < ch; ++c) {
            const int16_t* x = in + ptrdiff_t(n) * ch + c;
            int32_t v = 0;
            for (size_t k = 0; k < left; ++k) v += RoundedProduct(taps[k], x[-ptrdiff_t(k) * ch]);
            for (size_t k = 0; k < right; ++k) v += RoundedProduct(taps[left + k], x[ptrdiff_t(k + 1) * ch]);
            out[c] = Clamp16((int64_t(_gain) * (v >> 2) + 4096) >> 13);
        }
    }
    _position = position;
    return position >> 15;
}

}  // namespace fw::audioconv
