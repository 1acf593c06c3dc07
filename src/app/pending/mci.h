#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The MCI devices (the CD drive's player and the MIDI sequencer) arrive with the CD and MIDI code.
// Until then none can be opened: recording a CD track or a MIDI file through the sound card fails
// to build, and voice-over recording, which plays nothing, is unaffected.
namespace fw::pending {

class MciPlayer {
public:
    virtual ~MciPlayer() = default;
    virtual bool Open() = 0;
    virtual bool SetTimeFormatMilliseconds() = 0;
    virtual bool SeekAndWait(uint32_t ms) = 0;
    virtual bool Pause() = 0;
    virtual uint32_t GetPosition() = 0;
    virtual bool Play() = 0;
    virtual bool Stop() = 0;
};

// The application's CD device, not owned; null while there is none.
MciPlayer* CdPlayer();
// Where a CD track starts on the disc, in milliseconds.
uint32_t CdTrackStartMs(int track);
// A new player of a MIDI file; null while there is none.
std::unique_ptr<MciPlayer> CreateMidiPlayer(const std::string& path);

}  // namespace fw::pending
