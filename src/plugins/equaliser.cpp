// A ten-band graphic equaliser over the octaves from 31 Hz to 16 kHz, each band a peaking filter
// of up to 12 dB cut or boost. Its first parameter is shown as the spectrum display, whose ten
// sliders are the ten bands; a value of 0.5 leaves a band flat.
//
// Sound comes as interleaved 32-bit floats; format values 0 to 3 are the frames, the channels, the
// bytes a sample and the rate.

#include <array>
#include <cmath>
#include <vector>

#include "plugins/effect_ids.h"
#include "plugins/effects.h"

namespace fw::plugins {
namespace {

constexpr int kBands = 10;
constexpr double kCentres[kBands] = {31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr double kRange = 24.0;  // dB from slider bottom to top
constexpr double kQ = 1.41;
constexpr double kPi = 3.14159265358979323846;

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

class Equaliser : public RackInstance {
public:
    HRESULT Run(int64_t time, int64_t) override {
        const PluginInstance::Pin& in = _input_pins[0];
        const PluginInstance::Pin& out = _output_pins[0];
        const int frames = in.values[0];
        const int channels = in.values[1];
        const int rate = in.values[3] > 0 ? in.values[3] : 48000;
        if (frames <= 0 || channels <= 0 || channels > 8 || (in.values[2] != 0 && in.values[2] != 4))
            return E_FAIL;
        UpdateFilters(rate, channels);
        // A jump in time starts the filters afresh, as after a seek.
        if (time < _last_time)
            for (auto& state : _state)
                state.fill(0.0);
        _last_time = time;

        const auto* src = static_cast<const float*>(in.data);
        auto* dst = static_cast<float*>(out.data);
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                double value = src[size_t(f) * size_t(channels) + size_t(c)];
                for (int b = 0; b < kBands; ++b) {
                    if (_flat[size_t(b)])
                        continue;
                    const Biquad& q = _filters[size_t(b)];
                    double* z = &_state[size_t(c)][size_t(b) * 2];
                    const double y = q.b0 * value + z[0];
                    z[0] = q.b1 * value - q.a1 * y + z[1];
                    z[1] = q.b2 * value - q.a2 * y;
                    value = y;
                }
                dst[size_t(f) * size_t(channels) + size_t(c)] = float(value);
            }
        }
        return S_OK;
    }

private:
    void UpdateFilters(int rate, int channels) {
        std::array<double, kBands> gains{};
        for (int b = 0; b < kBands; ++b)
            gains[size_t(b)] = (std::clamp(Value(b), 0.0, 1.0) - 0.5) * kRange;
        if (rate == _rate && gains == _gains && int(_state.size()) == channels)
            return;
        if (int(_state.size()) != channels)
            _state.assign(size_t(channels), {});
        _rate = rate;
        _gains = gains;
        for (int b = 0; b < kBands; ++b) {
            _flat[size_t(b)] = std::abs(gains[size_t(b)]) < 0.01 || kCentres[b] >= rate / 2.0;
            const double a = std::pow(10.0, gains[size_t(b)] / 40.0);
            const double w = 2 * kPi * kCentres[b] / rate;
            const double alpha = std::sin(w) / (2 * kQ);
            const double norm = 1 + alpha / a;
            Biquad& q = _filters[size_t(b)];
            q.b0 = (1 + alpha * a) / norm;
            q.b1 = -2 * std::cos(w) / norm;
            q.b2 = (1 - alpha * a) / norm;
            q.a1 = q.b1;
            q.a2 = (1 - alpha / a) / norm;
        }
    }

    std::array<Biquad, kBands> _filters{};
    std::array<bool, kBands> _flat{};
    std::array<double, kBands> _gains{};
    std::vector<std::array<double, kBands * 2>> _state;
    int _rate = 0;
    int64_t _last_time = 0;
};

ParamSpec Band(const char* name, int kind) {
    return {name, " ", kind, VT_R4, 0, 1, 0.5, 0.01};
}

}  // namespace

const EffectSpec& EqualiserSpec() {
    static const EffectSpec spec{
        kEqualiserEffect, "Equaliser", "Sound", kEffectAudio, 52, kPluginAudio,
        {Band("31 Hz", 14), Band("62 Hz", 3), Band("125 Hz", 3), Band("250 Hz", 3), Band("500 Hz", 3),
         Band("1 kHz", 3), Band("2 kHz", 3), Band("4 kHz", 3), Band("8 kHz", 3), Band("16 kHz", 3)},
        {
            {"Flat", {{0, 0.5}, {1, 0.5}, {2, 0.5}, {3, 0.5}, {4, 0.5}, {5, 0.5}, {6, 0.5}, {7, 0.5}, {8, 0.5}, {9, 0.5}}},
            {"More bass", {{0, 0.8}, {1, 0.75}, {2, 0.65}, {3, 0.55}, {4, 0.5}, {5, 0.5}, {6, 0.5}, {7, 0.5}, {8, 0.5}, {9, 0.5}}},
            {"More treble", {{0, 0.5}, {1, 0.5}, {2, 0.5}, {3, 0.5}, {4, 0.5}, {5, 0.5}, {6, 0.55}, {7, 0.65}, {8, 0.75}, {9, 0.8}}},
            {"Voice", {{0, 0.2}, {1, 0.3}, {2, 0.4}, {3, 0.5}, {4, 0.6}, {5, 0.65}, {6, 0.65}, {7, 0.6}, {8, 0.45}, {9, 0.35}}},
        },
        {}, {}, 0, 0, [] { return new Equaliser; },
    };
    return spec;
}

}  // namespace fw::plugins
