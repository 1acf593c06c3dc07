#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/filters/spectrum_processor.h"

namespace fw {

// A short history of 32-band spectra, one for each video frame (25 a second) of the preview, kept
// in 128 slots by frame number. The effect's audio thread analyses and stores them; the user
// interface reads them with a falling decay for the spectrum display. A reader always sees a whole
// band set together with its fresh flag.
class SpectrumFrames {
public:
    static constexpr int kBands = 32;
    static constexpr int kSlots = 128;
    static constexpr int kPoints = 1024;
    static constexpr int kBins = kPoints / 2;
    static constexpr float kDecay = 0.02f;

    // The band of each analyser bin; the same for every history.
    static const std::array<int, kBins>& BandOfBin();

    void Init();
    void Release();
    void Clear();
    // Clamps every value to 0..1 and marks the slot of frame `n` fresh.
    void Put(const float values[kBands], int n);
    // Lowers the display by the decay, or raises it to the frame's values when new data is asked
    // for; false (display untouched) when new data is asked for and the frame is not fresh.
    bool Get(float display[kBands], int n, bool new_data);
    // One buffer of the effect's audio, at least 2048 floats: successive calls analyse its first
    // 1024 values and the 1024 from 4096 bytes on in turn. `start` is in 100-ns units; a jump
    // other than to the same or the next frame clears the history first.
    void Analyse(const float* buffer, int64_t start);

    int LastFrame() const { return _last_frame; }

private:
    struct Frame {
        std::array<float, kBands> values{};
        int fresh = 0;
    };
    static int Slot(int n) { return ((n % kSlots) + kSlots) % kSlots; }
    void ClearLocked();

    std::mutex _lock;
    std::array<Frame, kSlots> _frames{};
    std::unique_ptr<SpectrumProcessor> _analyser;
    std::array<float, kBands> _work{};
    int _last_frame = 0;
    int _half = 0;
    std::array<float, kPoints> _output{};
};

}  // namespace fw
