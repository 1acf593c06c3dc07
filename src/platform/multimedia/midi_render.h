#pragma once

// Renders timed MIDI events to PCM as fast as the processor allows, through a General MIDI
// synthesiser of its own (the same sound font as the program's synthesiser), apart from the one that
// plays to the sound card. 44100 Hz, 16-bit stereo. One thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/multimedia/midi_synth.h"

namespace fw::midi {

inline constexpr int kRenderRate = 44100;

class OfflineRenderer {
public:
    OfflineRenderer();
    ~OfflineRenderer();
    OfflineRenderer(const OfflineRenderer&) = delete;
    OfflineRenderer& operator=(const OfflineRenderer&) = delete;

    // Loads the sound font; false with the reason when none loads.
    bool Open(std::string* error);
    // Renders exactly `frames` frames of `events` (in time order, ms from 0); each block goes to
    // `sink` (interleaved stereo, `count` frames), which returns false to stop. False when stopped.
    using Sink = std::function<bool(const int16_t* samples, size_t count)>;
    bool Render(const std::vector<Event>& events, uint64_t frames, const Sink& sink);

private:
    struct Synth;
    std::unique_ptr<Synth> _synth;
};

}  // namespace fw::midi
