/*
 * Turns audio buffers into band levels and keeps them by video frame number. Analyse folds the
 * analyser's bins into bands through the BandOfBin table and hands them to Put, and Get moves a
 * display towards a stored frame. The slots are guarded by a mutex that is not recursive, so
 * ClearLocked is for code that already holds it.
 */
#include "app/uikit/spectrum_frames.h"

#include <algorithm>
#include <cmath>

namespace fw {

const std::array<int, SpectrumFrames::kBins>& SpectrumFrames::BandOfBin() {
    static const std::array<int, kBins> table = [] {
        std::array<int, kBins> bands{};
        // Band d starts at 31 Hz x 2^(d x 9/31), the starts pushed on past bins already taken.
        for (int d = 0; d < kBands; ++d) {
            const float frequency = 31.0f * std::pow(2.0f, static_cast<float>(d) * 0.29032257f);
            // The factor is 1024 / 48000, bins per hertz. Bands 0, 1 and 2 all reach bin 0: band 1
            // replaces band 0, whose mark 0 also means empty, and band 2 moves on to bin 1.
            int bin = static_cast<int>(frequency * 0.021333333f);
            while (bin < kBins && bands[bin] != 0) ++bin;
            if (bin < kBins) bands[bin] = d;
        }
        int current = 0;
        for (int bin = 0; bin < kBins; ++bin) {
            if (bands[bin] != 0) current = bands[bin];
            bands[bin] = current;
        }
        return bands;
    }();
    return table;
}

void SpectrumFrames::Init() {
    // Clear takes the lock itself, so it must run before the guard below.
    Clear();
    _analyser = CreateSpectrumProcessor(kPoints, 48000.0f);
    std::lock_guard lock(_lock);
    _last_frame = 0;
    _half = 0;
    BandOfBin();
}

void SpectrumFrames::Release() { _analyser.reset(); }

void SpectrumFrames::ClearLocked() {
    for (auto& frame : _frames) frame = Frame{};
}

void SpectrumFrames::Clear() {
    std::lock_guard lock(_lock);
    ClearLocked();
}

void SpectrumFrames::Put(const float values[kBands], int n) {
    std::lock_guard lock(_lock);
    Frame& frame = _frames[Slot(n)];
    for (int i = 0; i < kBands; ++i) frame.values[i] = std::clamp(values[i], 0.0f, 1.0f);
    frame.fresh = 1;
}

bool SpectrumFrames::Get(float display[kBands], int n, bool new_data) {
    std::lock_guard lock(_lock);
    Frame& frame = _frames[Slot(n)];
    if (new_data && !frame.fresh) return false;
    for (int i = 1; i < kBands; ++i) {
        // With a display at 0.50, a frame value of 0.30 gives 0.48 and one of 0.70 gives 0.70.
        if (new_data && !(display[i] - kDecay > frame.values[i])) display[i] = frame.values[i];
        else display[i] = display[i] - kDecay;
    }
    display[0] = 0.0f;
    frame.fresh = 0;
    return true;
}

void SpectrumFrames::Analyse(const float* buffer, int64_t start) {
    if (!_analyser || !buffer) return;
    const float* input = _half == 0 ? buffer : buffer + 4096 / sizeof(float);
    _half ^= 1;
    _work.fill(-1.0f);
    _analyser->Process(input, _output.data(), kPoints);
    const auto& bands = BandOfBin();
    for (int bin = 0; bin < kBins; ++bin) _work[bands[bin]] = std::max(_work[bands[bin]], 2.0f * _output[bin] + 1.0f);
    // 400000 units are 40 ms, which is frame 1.
    const int frame = static_cast<int>(start / 10000 * 25 / 1000);
    {
        std::lock_guard lock(_lock);
        if (_last_frame != frame && _last_frame != frame - 1) ClearLocked();
        _last_frame = frame;
    }
    Put(_work.data(), frame);
}

}  // namespace fw
