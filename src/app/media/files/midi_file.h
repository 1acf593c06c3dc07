#pragma once

// Loads a Standard MIDI File, plain or wrapped in a RIFF "RMID" file, into memory and reads its header
// chunk ("MThd", big-endian fields). It prepares the track data for a player; it does not interpret
// the tracks.

#include <cstdint>

#include "app/media/files/wave_file.h"

namespace fw {

class MidiFile : public SoundEffectFile {
public:
    MidiFile() = default;
    ~MidiFile() override = default;

    // Reads the data, then the header.
    bool Parse() override;

    int GetFormat() const { return _format; }
    int GetTrackCount() const { return _tracks; }
    int GetDivision() const { return _division; }
    // The bytes behind the header chunk, valid until Close.
    const BYTE* GetTrackData() const { return _track_data; }
    int GetTrackBytes() const { return _track_bytes; }

private:
    bool ReadData();
    bool ReadHeader();

    int _format = 0;
    int _tracks = 0;
    int _division = 0;
    double _tempo = 0.0;
    const BYTE* _track_data = nullptr;
    int _track_bytes = 0;
};

}  // namespace fw
