#pragma once

// The music engine: composes background music to an exact length from its styles and renders it
// through the General MIDI synthesiser. A style holds songs; a song has versions for each length
// (the full arrangement, a light one without drums, the rhythm alone; short lengths get stings).
// Whatever the length, from 3 seconds to 2 hours, the music closes with a cadence onto the tonic
// that rings out and fades in the last moments, never a cut.

#include <functional>
#include <string>
#include <vector>

#include "platform/multimedia/midi_synth.h"

namespace fw::music {

inline constexpr double kShortestSeconds = 3;
inline constexpr double kLongestSeconds = 2 * 60 * 60;

// What a composition was made of, for callers that judge it.
struct Composition {
    midi::Sequence sequence;
    double tempo = 0;        // beats a minute, as fitted to the length
    int bars = 0;            // before the closing chord
    double ending_ms = 0;    // where the closing chord starts
    std::vector<int> tonic;  // the closing chord's notes
};

class MusicEngine {
public:
    // Style names of a grouping (0 or 1).
    std::vector<std::string> Styles(int grouping) const;
    // Empty for an unknown style.
    std::vector<std::string> Songs(const std::string& style) const;
    // The versions of a song for a length; empty for an unknown song or a length out of range.
    std::vector<std::string> Versions(const std::string& style, const std::string& song, double seconds) const;

    // False for an unknown style, song or version, or a length out of range.
    bool Compose(const std::string& style, const std::string& song, const std::string& version, double seconds,
                 Composition* out) const;

    // Writes exactly `seconds` x 44100 frames of 16-bit stereo WAV to `path`. `progress` gets 0 to 1
    // as the file fills and returns false to cancel. On failure or cancel no file is left, and
    // `error` says why (empty after a cancel).
    using Progress = std::function<bool(double done)>;
    bool Export(const std::string& style, const std::string& song, const std::string& version, int seconds,
                const std::string& path, const Progress& progress, std::string* error) const;
};

}  // namespace fw::music
