/*
 * Turns a style, song, version name and length into timed MIDI events, and renders those to a WAV
 * file. Compose resolves the names and runs a Composer, which fits a whole number of bars to the
 * length, adds each bar's parts to an EventList in any order, closes on a tonic chord and sorts
 * the list last. Export composes the piece first, then streams it from the offline renderer
 * through a closing fade into an AtomicFile. Random choices start from the song's seed, so equal
 * arguments give equal events, and MusicEngine itself holds no state.
 */
#include "components/music/music_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "components/music/styles.h"
#include "platform/multimedia/midi_render.h"
#include "platform/system/atomic_file.h"

namespace fw::music {
namespace {

constexpr int kChordChannel = 0;
constexpr int kBassChannel = 1;
constexpr int kLeadChannel = 2;
// Channels count from 0 here. General MIDI keeps this one for percussion, where the note number
// picks a drum and not a pitch.
constexpr int kDrumChannel = 9;
constexpr int kKick = 36, kSnare = 38, kHat = 42, kCrash = 49;
// One step is a sixteenth note; the pattern strings of a style hold one character for each step.
constexpr int kStepsPerBar = 16;
// Semitones above the tonic for the seven steps of the scale.
constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
// Lengths below this get stings in place of arranged versions.
constexpr double kStingBelowSeconds = 8;

enum class Version { kFull, kLight, kRhythm, kSting, kSoftSting };
struct VersionName {
    const char* name;
    Version version;
};
constexpr VersionName kLongVersions[] = {{"Full", Version::kFull}, {"Light", Version::kLight}, {"Rhythm", Version::kRhythm}};
constexpr VersionName kShortVersions[] = {{"Sting", Version::kSting}, {"Soft Sting", Version::kSoftSting}};

struct Arrangement {
    bool chords, bass, drums, lead;
    int chord_velocity;
};

Arrangement ArrangementOf(Version v) {
    switch (v) {
        case Version::kFull: return {true, true, true, true, 72};
        case Version::kLight: return {true, true, false, true, 58};
        // With chords off, the chord velocity of 0 is never read.
        case Version::kRhythm: return {false, true, true, false, 0};
        case Version::kSting: return {true, true, true, true, 80};
        case Version::kSoftSting: return {true, false, false, true, 60};
    }
    return {};
}

// The C library's generator, so that a song comes out the same everywhere.
class Random {
public:
    explicit Random(unsigned seed) : _state(seed) {}
    // Each draw moves the state on, so an added or dropped call changes the rest of the melody.
    // The result is 0 to n - 1, and n must be above 0.
    int Next(int n) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
        _state = _state * 1103515245u + 12345u;
        return int((_state >> 16) & 0x7FFF) % n;
    }

private:
    uint32_t _state;
};

const StyleDescription* FindStyle(const std::string& name) {
    for (const StyleDescription& style : Styles())
        if (style.name == name)
            return &style;
    return nullptr;
}

const SongDescription* FindSong(const StyleDescription& style, const std::string& name) {
    for (const SongDescription& song : style.songs)
        if (song.name == name)
            return &song;
    return nullptr;
}

// Both ends are allowed, and a NaN fails the comparisons.
bool InRange(double seconds) { return seconds >= kShortestSeconds && seconds <= kLongestSeconds; }

std::span<const VersionName> VersionsFor(double seconds) {
    // Exactly 8 seconds already gets the long versions.
    if (seconds < kStingBelowSeconds)
        return kShortVersions;
    return kLongVersions;
}

// The note of scale step `index` (0 the tonic, 7 the tonic an octave up; may be negative).
int ScaleNote(const StyleDescription& style, int key, int index) {
    const int* scale = style.minor ? kMinor : kMajor;
    // Rounds down for negative steps too, where plain division would round toward zero. Index -1
    // gives octave -1 and scale[6], the seventh just below the tonic; index 9 gives octave 1 and
    // scale[2].
    const int octave = index >= 0 ? index / 7 : -((6 - index) / 7);
    return key + 12 * octave + scale[index - 7 * octave];
}

// Root, third and fifth of the chord on `degree` (1 to 7). In a minor key the dominant takes the
// raised leading note, so that it resolves onto the tonic.
std::array<int, 3> ChordNotes(const StyleDescription& style, int key, int degree) {
    // Thirds are stacked by taking every other scale step: degree 5 uses steps 4, 6 and 8, the
    // last one reaching into the next octave.
    const int root = degree - 1;
    std::array<int, 3> notes{ScaleNote(style, key, root), ScaleNote(style, key, root + 2), ScaleNote(style, key, root + 4)};
    // In the minor scale steps 4 and 6 lie 7 and 10 semitones up, a minor third apart; the third
    // becomes 7 + 4 = 11, one semitone below the octave.
    if (style.minor && degree == 5)
        notes[1] = notes[0] + 4;
    return notes;
}

// Events collected in any order, sorted at the end with offs before ons at the same time.
class EventList {
public:
    void Note(int channel, int note, int velocity, double start, double end) {
        // Notes outside the MIDI range, and those with no duration, are dropped whole, so an on is
        // never stored without its off.
        if (note < 0 || note > 127 || end <= start)
            return;
        // Velocity is kept at 1 or more because a MIDI note-on with velocity 0 means note-off.
        _events.push_back({start, BYTE(0x90 | channel), BYTE(note), BYTE(std::clamp(velocity, 1, 127))});
        _events.push_back({end, BYTE(0x80 | channel), BYTE(note), 0});
    }
    void Program(int channel, int program) { _events.push_back({0, BYTE(0xC0 | channel), BYTE(program), 0}); }
    void Control(int channel, int control, int value, double at) {
        _events.push_back({at, BYTE(0xB0 | channel), BYTE(control), BYTE(value)});
    }
    // Moves the events out, so this is called once, after the last part has been added.
    std::vector<midi::Event> Sorted() {
        std::stable_sort(_events.begin(), _events.end(), [](const midi::Event& a, const midi::Event& b) {
            if (a.ms != b.ms)
                return a.ms < b.ms;
            return Rank(a) < Rank(b);
        });
        return std::move(_events);
    }

private:
    // Orders events of the same millisecond: instruments and controls are set before a note
    // sounds, and an old note ends before the same note starts again. The other way round, the off
    // would silence the new note.
    static int Rank(const midi::Event& e) {
        switch (e.status & 0xF0) {
            case 0xC0: return 0;
            case 0xB0: return 1;
            case 0x80: return 2;
            default: return 3;
        }
    }
    std::vector<midi::Event> _events;
};

class Composer {
public:
    // The style and song are held by reference and must outlive the Composer.
    Composer(const StyleDescription& style, const SongDescription& song, Version version, double seconds)
        : _style(style), _song(song), _arrangement(ArrangementOf(version)), _length(seconds * 1000),
          _key(style.key + song.transpose), _random(song.seed) {}

    Composition Run() {
        Composition out;
        // The closing chord gets 15% of the length, but never under 0.8 or over 3 seconds.
        const double tail = std::clamp(_length * 0.15, 800.0, 3000.0);
        const double body = _length - tail;
        const double natural_bar = 240000.0 / (_style.tempo * _song.tempo_factor);
        // The bars are stretched or squeezed so that a whole number fills the body. For 10 seconds
        // at tempo 120 the tail is 1500 ms and the body 8500 ms; 8500 / 2000 = 4.25 rounds to 4
        // bars of 2125 ms, and the tempo becomes about 113.
        const int bars = std::max(1, int(std::lround(body / natural_bar)));
        _bar = body / bars;
        _step = _bar / kStepsPerBar;
        // The melody position counts scale steps, not semitones, and starts on a tonic.
        _lead_note = 7 * _style.lead_octave;
        Setup();
        for (int b = 0; b < bars; ++b)
            Bar(b, bars);
        // Ending continues from the last melody note, so it runs after all the bars, and it adds
        // events, so it runs before Sorted.
        out.tonic = Ending(body);
        out.tempo = 240000.0 / _bar;
        out.bars = bars;
        out.ending_ms = body;
        out.sequence.events = _events.Sorted();
        out.sequence.length_ms = _length;
        out.sequence.tracks = 1;
        return out;
    }

private:
    void Setup() {
        _events.Program(kChordChannel, _style.chord_program);
        _events.Program(kBassChannel, _style.bass_program);
        _events.Program(kLeadChannel, _style.lead_program);
        // Controller 7 is the channel volume and 91 the reverb send. The drum channel gets both
        // but no program.
        for (const auto& [channel, volume] : {std::pair{kChordChannel, 88}, {kBassChannel, 100}, {kLeadChannel, 96},
                                             {kDrumChannel, 100}}) {
            _events.Control(channel, 7, volume, 0);
            _events.Control(channel, 91, 40, 0);
        }
    }

    char Section(int bar) const {
        const std::string_view plan = _song.plan;
        // Each letter of the plan covers four bars. With the plan IABC, bar 16 is section 4, past
        // the end, and takes plan[1 + 3 % 3], the A; a plan that can run out therefore needs a
        // second letter.
        const size_t section = size_t(bar / 4);
        if (section < plan.size())
            return plan[section];
        // Past the plan its body comes round again; the intro does not.
        return plan[1 + (section - 1) % (plan.size() - 1)];
    }

    // The last two bars leave the style's progression for degrees 4 and 5, so that the tonic chord
    // of Ending completes the cadence. A piece of one bar has only the 5.
    int Degree(int bar, int bars) const {
        if (bar == bars - 1)
            return 5;
        if (bar == bars - 2)
            return 4;
        const char section = Section(bar);
        const std::vector<int>& progression =
            section == 'C' ? _style.chorus : section == 'B' ? _style.bridge : _style.verse;
        // A progression shorter than four chords repeats within the section, and chords after the
        // fourth are not reached.
        return progression[size_t(bar % 4) % progression.size()];
    }

    // When step `s` of a bar sounds: off eighths fall late by the style's swing.
    double StepTime(double bar_start, int s) const {
        // Moves only steps 2, 6, 10 and 14. With a swing of 0.25 they sound half a step late.
        const double swing = (s % 4 == 2) ? _style.swing * 2 * _step : 0;
        return bar_start + s * _step + swing;
    }

    void Bar(int bar, int bars) {
        const double start = bar * _bar;
        const char section = Section(bar);
        // The cadence bars are never treated as intro, so a short piece still closes with its full
        // arrangement.
        const bool intro = section == 'I' && bar < bars - 2;
        const int degree = Degree(bar, bars);
        const std::array<int, 3> chord = ChordNotes(_style, _key, degree);
        if (_arrangement.chords)
            Chords(start, chord, intro);
        // In an intro the bass waits for the third bar of the section.
        if (_arrangement.bass && !(intro && bar % 4 < 2))
            Bass(start, chord);
        if (_arrangement.drums)
            Drums(start, bar, bars, section, intro);
        if (_arrangement.lead && !intro)
            Lead(start, chord, section == 'C');
    }

    void Chords(double start, const std::array<int, 3>& chord, bool intro) {
        const int velocity = _arrangement.chord_velocity - (intro ? 10 : 0);
        const std::array<int, 4> voiced{chord[0], chord[1], chord[2], chord[0] + 12};
        switch (_style.manner) {
            case ChordManner::kHeld:
                // Ends 5 ms before the bar line, so a note shared with the next chord is struck
                // anew.
                for (const int note : voiced)
                    _events.Note(kChordChannel, note, velocity, start, start + _bar - 5);
                break;
            case ChordManner::kArpeggio: {
                constexpr int kOrder[8] = {0, 1, 2, 3, 2, 1, 0, 2};
                for (int e = 0; e < 8; ++e) {
                    // Eight eighth notes run up and down the voiced chord, every second one softer
                    // by 8. Each lasts 2.5 steps, a little into the next, but ends before its own
                    // pitch returns.
                    const double at = StepTime(start, 2 * e);
                    _events.Note(kChordChannel, voiced[size_t(kOrder[e])], velocity - (e % 2) * 8, at, at + 2.5 * _step);
                }
                break;
            }
            case ChordManner::kStabs:
                // A pattern shorter than a bar leaves the remaining steps silent.
                for (int s = 0; s < kStepsPerBar && s < int(_style.stabs.size()); ++s)
                    if (_style.stabs[size_t(s)] != '.')
                        for (const int note : voiced)
                            _events.Note(kChordChannel, note, velocity, StepTime(start, s),
                                         StepTime(start, s) + 1.5 * _step);
                break;
        }
    }

    void Bass(double start, const std::array<int, 3>& chord) {
        // Folds the chord root into the octave from 36 to 47, given a root of 36 or more: 67
        // becomes 36 + 31 % 12 = 43.
        const int root = 36 + (chord[0] - 36) % 12;
        const int fifth = root + 7;
        const std::string_view pattern = _style.bass;
        for (int s = 0; s < kStepsPerBar && s < int(pattern.size()); ++s) {
            if (pattern[size_t(s)] == '.')
                continue;
            // A note lasts until the next one in the pattern, but at most four steps, less 5 ms.
            // Step 16 counts as the start of the next bar, with no swing.
            int next = s + 1;
            while (next < kStepsPerBar && next < int(pattern.size()) && pattern[size_t(next)] == '.')
                ++next;
            const double at = StepTime(start, s);
            const double end = std::min(StepTime(start, next), at + 4 * _step) - 5;
            _events.Note(kBassChannel, pattern[size_t(s)] == 'o' ? fifth : root, 92, at, end);
        }
    }

    void Drums(double start, int bar, int bars, char section, bool intro) {
        // An x is a loud hit and any other character except a dot a soft one.
        const auto hits = [&](std::string_view pattern, int note, int loud, int soft) {
            for (int s = 0; s < kStepsPerBar && s < int(pattern.size()); ++s)
                if (pattern[size_t(s)] != '.') {
                    const double at = StepTime(start, s);
                    _events.Note(kDrumChannel, note, pattern[size_t(s)] == 'x' ? loud : soft, at, at + _step);
                }
        };
        hits(_style.hat, kHat, 70, 45);
        // An intro has the hi-hat alone.
        if (intro)
            return;
        hits(_style.kick, kKick, 105, 70);
        // The last bar gets no fill, since the closing chord follows it and not another section.
        const bool fill = bar % 4 == 3 && bar < bars - 1;
        if (fill) {
            // The last beat of a section rolls into the next.
            hits(_style.snare.substr(0, std::min<size_t>(12, _style.snare.size())), kSnare, 100, 60);
            // The four hits of the fill grow louder: 70, 80, 90, 100.
            for (int s = 12; s < kStepsPerBar; ++s)
                _events.Note(kDrumChannel, kSnare, 70 + 10 * (s - 12), StepTime(start, s), StepTime(start, s) + _step);
        } else {
            hits(_style.snare, kSnare, 100, 60);
        }
        if (bar % 4 == 0 && section == 'C')
            _events.Note(kDrumChannel, kCrash, 100, start, start + _bar);
    }

    // A melody that walks the scale and lands on chord notes on the strong beats.
    void Lead(double start, const std::array<int, 3>& chord, bool chorus) {
        const int velocity = chorus ? 96 : 82;
        // Keeps the walk from two scale steps below the lead octave's tonic to nine above it.
        const int low = 7 * _style.lead_octave - 2, high = 7 * _style.lead_octave + 9;
        for (int beat = 0; beat < 4; ++beat) {
            const double at = start + beat * 4 * _step;
            // Of ten outcomes, 0 to 3 give one quarter note, 4 to 8 two eighths, and 9 a rest. A
            // rest draws no further numbers and leaves the melody where it was.
            const int choice = _random.Next(10);
            if (choice >= 9)
                continue;  // a rest
            const int notes = choice < 4 ? 1 : 2;
            for (int n = 0; n < notes; ++n) {
                // Moves by -2 to 2 scale steps from the previous note, across bars as well.
                _lead_note = std::clamp(_lead_note + _random.Next(5) - 2, low, high);
                int note = ScaleNote(_style, _key, _lead_note);
                // Only the first note of beats 0 and 2 is pulled to the chord. The walk itself
                // keeps its unadjusted position.
                if (n == 0 && beat % 2 == 0)
                    note = Nearest(chord, note);
                // The second of two eighths goes through StepTime as step 2 of its beat, so it
                // swings like the other parts.
                const double from = notes == 1 ? at : StepTime(at, 2 * n);
                _events.Note(kLeadChannel, note, velocity, from, from + (notes == 1 ? 4 : 2) * _step - 10);
            }
        }
    }

    // The chord note (in any octave) nearest to `note`.
    static int Nearest(const std::array<int, 3>& chord, int note) {
        int best = note, distance = 128;
        for (const int c : chord)
            for (int octave = -3; octave <= 3; ++octave) {
                const int candidate = c + 12 * octave;
                // The strict comparison lets the earlier chord note win a tie, with the root tried
                // first.
                if (std::abs(candidate - note) < distance) {
                    distance = std::abs(candidate - note);
                    best = candidate;
                }
            }
        return best;
    }

    // The closing tonic chord at `at`, ringing to the end; its notes.
    std::vector<int> Ending(double at) {
        const double end = _length - 20;
        const std::array<int, 3> tonic = ChordNotes(_style, _key, 1);
        // Holds only what the arrangement really plays: for the rhythm version, the bass root
        // alone.
        std::vector<int> notes;
        if (_arrangement.chords)
            for (const int note : {tonic[0], tonic[1], tonic[2], tonic[0] + 12}) {
                _events.Note(kChordChannel, note, _arrangement.chord_velocity + 6, at, end);
                notes.push_back(note);
            }
        if (_arrangement.bass) {
            const int root = 36 + (tonic[0] - 36) % 12;
            _events.Note(kBassChannel, root, 96, at, end);
            notes.push_back(root);
        }
        if (_arrangement.lead) {
            const int top = Nearest(tonic, ScaleNote(_style, _key, _lead_note));
            // Raises the chord note to the next tonic at or above it. With the tonic 60 and top
            // 67, -7 % 12 + 12 = 5, which gives 72; the added 12 is needed because % keeps the
            // sign.
            const int root_above = top + ((tonic[0] - top) % 12 + 12) % 12;
            _events.Note(kLeadChannel, root_above, 90, at, end);
            notes.push_back(root_above);
        }
        if (_arrangement.drums) {
            _events.Note(kDrumChannel, kCrash, 110, at, end);
            _events.Note(kDrumChannel, kKick, 110, at, at + _step);
        }
        // Controller 123 is All Notes Off. It comes 1 ms before the end, after the chord's own
        // offs at 20 ms before.
        for (const int channel : {kChordChannel, kBassChannel, kLeadChannel, kDrumChannel})
            _events.Control(channel, 123, 0, _length - 1);
        return notes;
    }

    const StyleDescription& _style;
    const SongDescription& _song;
    Arrangement _arrangement;
    double _length;
    int _key;
    Random _random;
    double _bar = 0, _step = 0;
    int _lead_note = 0;
    EventList _events;
};

}  // namespace

std::vector<std::string> MusicEngine::Styles(int grouping) const {
    std::vector<std::string> names;
    // Qualified, since a plain Styles here would find the member function.
    for (const StyleDescription& style : music::Styles())
        if (style.grouping == grouping)
            names.emplace_back(style.name);
    return names;
}

std::vector<std::string> MusicEngine::Songs(const std::string& style) const {
    std::vector<std::string> names;
    if (const StyleDescription* found = FindStyle(style))
        for (const SongDescription& song : found->songs)
            names.emplace_back(song.name);
    return names;
}

std::vector<std::string> MusicEngine::Versions(const std::string& style, const std::string& song,
                                               double seconds) const {
    std::vector<std::string> names;
    const StyleDescription* found = FindStyle(style);
    if (!found || !FindSong(*found, song) || !InRange(seconds))
        return names;
    for (const VersionName& v : VersionsFor(seconds))
        names.emplace_back(v.name);
    return names;
}

bool MusicEngine::Compose(const std::string& style, const std::string& song, const std::string& version,
                          double seconds, Composition* out) const {
    const StyleDescription* found_style = FindStyle(style);
    const SongDescription* found_song = found_style ? FindSong(*found_style, song) : nullptr;
    if (!found_song || !InRange(seconds))
        return false;
    // A version must belong to the length: Full is refused for 5 seconds, as Sting is for 30. On
    // failure `out` stays as it was.
    for (const VersionName& v : VersionsFor(seconds))
        if (version == v.name) {
            *out = Composer(*found_style, *found_song, v.version, seconds).Run();
            return true;
        }
    return false;
}

bool MusicEngine::Export(const std::string& style, const std::string& song, const std::string& version, int seconds,
                         const std::string& path, const Progress& progress, std::string* error) const {
    // The pointer is used at once and must not be null. An error still empty after a failure tells
    // the caller that it was a cancel.
    error->clear();
    Composition composition;
    if (!Compose(style, song, version, seconds, &composition)) {
        *error = "there is no version \"" + version + "\" of \"" + song + "\" in \"" + style + "\" for " +
                 std::to_string(seconds) + " seconds";
        return false;
    }
    midi::OfflineRenderer renderer;
    // Opened before the output file is touched, so a synthesiser that fails to open leaves the
    // path alone.
    if (!renderer.Open(error))
        return false;
    const uint64_t frames = uint64_t(seconds) * midi::kRenderRate;
    AtomicFile file(path);
    // The file's own reason names it already.
    const auto cannot_write = [&] {
        const std::string& why = file.LastError();
        return why.find(file.TargetPath()) != std::string::npos ? why : "can't write " + path + ": " + why;
    };
    if (!file.IsReady()) {
        *error = cannot_write();
        return false;
    }
    // The closing chord rings a moment, then fades to nothing by the last sample.
    const uint64_t ending = uint64_t(composition.ending_ms * midi::kRenderRate / 1000);
    // The first quarter of the tail keeps its full level. For 10 seconds the chord starts at 8.5 s
    // and the fade at 8.875 s.
    const uint64_t fade_from = ending + (frames - ending) / 4;
    uint64_t done = 0;
    std::vector<int16_t> faded;
    bool cancelled = false;
    try {
        // The length is known beforehand, so the header can go first and never needs rewriting.
        const auto header = midi::WaveHeader(frames);
        file.Write(header.data(), uint32_t(header.size()));
        const bool rendered = renderer.Render(composition.sequence.events, frames, [&](const int16_t* samples, size_t count) {
            const int16_t* out = samples;
            // The renderer's samples are read-only, so a block that reaches into the fade is
            // copied; earlier blocks are written as they come.
            if (done + count > fade_from) {
                faded.assign(samples, samples + 2 * count);
                for (size_t i = 0; i < count; ++i) {
                    const uint64_t at = done + i;
                    if (at < fade_from)
                        continue;
                    // The + 1 makes x exactly 1 on the last frame, where the cosine curve gives a
                    // gain of 0. Halfway through the fade the gain is 0.5.
                    const double x = double(at - fade_from + 1) / double(frames - fade_from);
                    const double gain = 0.5 * (1 + std::cos(std::numbers::pi * std::min(1.0, x)));
                    faded[2 * i] = int16_t(std::lround(faded[2 * i] * gain));
                    faded[2 * i + 1] = int16_t(std::lround(faded[2 * i + 1] * gain));
                }
                out = faded.data();
            }
            // A frame is two 16-bit samples, 4 bytes.
            file.Write(out, uint32_t(count * 4));
            done += count;
            // Asked after each block, the last one included, so a cancel at 100% still discards
            // the file.
            if (progress && !progress(double(done) / double(frames))) {
                cancelled = true;
                return false;
            }
            return true;
        });
        if (!rendered) {
            file.Discard();
            if (!cancelled)
                *error = "the synthesiser stopped";
            return false;
        }
    } catch (const std::exception&) {
        *error = cannot_write();
        file.Discard();
        return false;
    }
    if (!file.Commit()) {
        *error = cannot_write();
        return false;
    }
    return true;
}

}  // namespace fw::music
