#pragma once

// Renders timed MIDI events to PCM as fast as the processor allows, through a General MIDI
// synthesiser of its own (the same sound font as the program's synthesiser), apart from the one that
// plays to the sound card. 44100 Hz, 16-bit stereo. One thread at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/multimedia/midi_synth.h"

namespace fw::midi {

inline constexpr int kRenderRate = 44100;
// The loudness and voices of generated music.
inline constexpr double kMusicGain = 0.5;
inline constexpr int kMusicPolyphony = 96;

// The events that play `length_ms` of `sequence` from `from_ms` on, their times from 0: first, at 0,
// the programs, controllers and bends of the sequence before `from_ms`, then the part's events. A
// note begun before the part is not heard, as when the sequencer starts playing there.
std::vector<Event> PartEvents(const Sequence& sequence, double from_ms, double length_ms);
// The 44-byte header of a WAV file of `frames` frames in the renderer's format.
std::array<uint8_t, 44> WaveHeader(uint64_t frames);

class OfflineRenderer {
public:
    OfflineRenderer();
    ~OfflineRenderer();
    OfflineRenderer(const OfflineRenderer&) = delete;
    OfflineRenderer& operator=(const OfflineRenderer&) = delete;

    // Loads the sound font for a synthesiser of that loudness and number of voices; false with the
    // reason when none loads.
    bool Open(std::string* error, double gain = kMusicGain, int polyphony = kMusicPolyphony);
    // Renders exactly `frames` frames of `events` (in time order, ms from 0); each block goes to
    // `sink` (interleaved stereo, `count` frames), which returns false to stop. False when stopped.
    using Sink = std::function<bool(const int16_t* samples, size_t count)>;
    bool Render(const std::vector<Event>& events, uint64_t frames, const Sink& sink);

private:
    struct Synth;
    std::unique_ptr<Synth> _synth;
};

}  // namespace fw::midi
