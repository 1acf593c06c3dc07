#pragma once

// The software synthesiser: a General MIDI synthesiser (FluidSynth with a sound font) whose sound
// goes to the sound card (or, with none, to the silent output, in real time) and to every open
// loopback, the recording source that taps it. A MIDI sequence is read from its file into timed
// events; one sequence at a time plays, its events sent to the synthesiser as its time comes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graph/formats.h"

namespace fw {

class SoundInput;

namespace midi {

// One channel message of a sequence, at its time from the start in milliseconds.
struct Event {
    double ms = 0;
    BYTE status = 0;
    BYTE data1 = 0;
    BYTE data2 = 0;
};

struct Sequence {
    std::vector<Event> events;  // in time order
    double length_ms = 0;       // the end of the longest track
    int tracks = 0;
};

// Reads a Standard MIDI File, plain or in a RIFF "RMID" file; false with the reason in `error` for
// bytes that are not one.
bool ParseSequence(const std::vector<BYTE>& bytes, Sequence* sequence, std::string* error);
// The same from a file; false too when the file cannot be read.
bool ReadSequenceFile(const std::string& path, Sequence* sequence, std::string* error);
// The synthesiser's loudness and voices. A part of a sequence rendered to a file with them sounds as
// it plays.
inline constexpr double kSynthGain = 0.6;
inline constexpr int kSynthPolyphony = 256;

// The sound font the synthesiser loads: the one named by SetSoundFont, else the system's General
// MIDI sound font; empty when there is none.
std::string FindSoundFont();
// Names the sound font to use (empty: the system's). A different one resets the synthesiser: every
// sequence then playing stops and the sequencer devices open under the old one must be opened again.
void SetSoundFont(const std::string& path);
// Loads the synthesiser when it is not loaded; false with the reason when no sound font loads.
bool LoadSynth(std::string* error);
// Whether the sound font that the synthesiser would load is there, without loading it; false with
// the reason, as LoadSynth gives it.
bool CheckSoundFont(std::string* error);
// Counts the resets of the synthesiser (sound font changes).
uint64_t SynthGeneration();

// What a sequencer device plays. Times are milliseconds of the sequence.
class Player {
public:
    explicit Player(std::shared_ptr<const Sequence> sequence);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Starts from `from` until `to` (or the end); false when another player sounds.
    bool Play(double from, double to);
    // Stops where it is; the position stays.
    void Pause();
    // Stops and moves to `position`.
    void Seek(double position);
    double Position() const;
    bool IsPlaying() const;
    // Blocks until this player stops (the end, a pause, another command).
    void WaitUntilStopped();
    // Called once on the synthesiser's thread when the play reaches its end (not when paused).
    void SetOnEnd(std::function<void()> on_end);

    struct State;

private:
    std::shared_ptr<State> _state;
};

// The synthesiser's sound as a sound input in `format` (16-bit PCM, 1 or 2 channels, any rate):
// silence while nothing sounds, at the rate of the synthesiser's output.
std::unique_ptr<SoundInput> OpenLoopback(const WAVEFORMATEX& format, std::string* error);

// Volume of the synthesiser's sound, 0 to 1 (1 at start).
void SetSynthVolume(double volume);
double SynthVolume();

}  // namespace midi
}  // namespace fw
