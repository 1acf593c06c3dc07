#pragma once

// The music engine's own styles: how the songs of each sound (tempo, key, harmony, instruments,
// drum and bass patterns, how chords are played) and the songs each holds.

#include <string_view>
#include <vector>

namespace fw::music {

// How a style plays its chords.
enum class ChordManner { kHeld, kArpeggio, kStabs };

struct SongDescription {
    std::string_view name;
    unsigned seed;         // of the melody and the small choices
    double tempo_factor;   // on the style's tempo
    int transpose;         // semitones on the style's key
    std::string_view plan; // sections of four bars: I intro, V verse, C chorus, B bridge
};

struct StyleDescription {
    std::string_view name;
    int grouping;  // 0 or 1
    double tempo;  // beats a minute, four beats a bar
    int key;       // MIDI note of the tonic
    bool minor;
    // Scale degrees (1 to 7), one chord a bar.
    std::vector<int> verse, chorus, bridge;
    int chord_program, bass_program, lead_program;  // General MIDI programs, from 0
    ChordManner manner;
    // Sixteen steps a bar: 'x' a hit, 'o' a soft one, '.' none. Empty: the instrument rests.
    std::string_view kick, snare, hat;
    std::string_view bass;   // 'x' the chord's root, 'o' its fifth
    std::string_view stabs;  // for ChordManner::kStabs
    double swing;            // how late the off eighths fall, as a share of an eighth
    int lead_octave;         // octaves above the key
    std::vector<SongDescription> songs;
};

// Every style, the first grouping first.
const std::vector<StyleDescription>& Styles();

}  // namespace fw::music
