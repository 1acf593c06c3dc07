#pragma once

// Fixed-point band-limited interpolation of interleaved 16-bit PCM: each output sample is a sum of input samples
// weighted by a Kaiser-windowed sinc, tabulated at 256 points per input sample period.

#include <cstdint>
#include <vector>

namespace fw::audioconv {

struct FilterTable {
    std::vector<int16_t> coefficients;  // right wing, 32767 at the centre
    std::vector<int16_t> differences;   // coefficient i+1 - coefficient i, 0 for the last
    int wing_length = 0;
    int gain_interpolated = 0;
    int gain_plain = 0;
};

// The shared read-only tables, built once.
const FilterTable& LargeFilterTable();
const FilterTable& SmallFilterTable();

class Resampler {
public:
    Resampler() { SetUp(nullptr, false, 1.0, 2); }

    void SetUp(const FilterTable* table, bool interpolate, double factor, int channels);
    // Picks the mode for a quality number and sets up.
    void SetUpForQuality(uint32_t quality, double factor, int channels);

    // Lowers wanted to what available input frames allow, or available to what wanted needs.
    void Count(int32_t& wanted, int32_t& available);
    // Writes count output frames from the input frame at in; returns the input frames consumed.
    int32_t Process(const int16_t* in, int16_t* out, int32_t count);

    int32_t HistoryLength() const { return _history; }
    int32_t LookAhead() const { return _look_ahead; }
    int32_t PositionStep() const { return _step; }
    int32_t Gain() const { return _gain; }

private:
    // The coefficients of one wing of the filter at a phase, into _taps from `at`; returns how many.
    size_t WingTaps(int32_t phase, bool right, size_t at);

    const FilterTable* _table = nullptr;
    bool _interpolate = false;
    bool _linear = false;
    int32_t _position = 0;
    int32_t _step = 32768;
    int32_t _table_step = 32768;
    int32_t _channels = 2;
    int32_t _gain = 0;
    int32_t _history = 0;
    int32_t _look_ahead = 0;
    std::vector<int32_t> _taps;
};

}  // namespace fw::audioconv
