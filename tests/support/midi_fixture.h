/*
 * Builds the bytes of a one-track MIDI file in memory and can save them to disk. The track is
 * composed first because its chunk header needs the finished length; the file header and the
 * optional RIFF wrapper then go around it, and WriteMidi stores the result.
 */
#pragma once

// Small Standard MIDI Files for tests (header only): one track of notes played one after another on
// an instrument (a piano unless told), at a tempo, plain or wrapped in a RIFF "RMID" file.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fw::test {

struct MidiNotes {
    std::vector<int> keys = {60, 64, 67};  // one beat each
    int division = 480;                    // ticks per beat
    uint32_t tempo = 500000;               // microseconds per beat (120 a minute)
    int program = 0;                       // the instrument (0 a piano)
    bool rmid = false;
};

inline std::vector<uint8_t> MakeMidi(const MidiNotes& notes) {
    std::vector<uint8_t> track;
    // Appends a MIDI variable-length number: seven bits a byte, high group first, the top bit set
    // on all but the last. 480 splits into 3 and 0x60 and is written 0x83 0x60. Four bytes hold
    // values below 2^28.
    auto number = [&](uint32_t v) {
        uint8_t bytes[4];
        int n = 0;
        do {
            bytes[n++] = uint8_t(v & 0x7F);
            v >>= 7;
        } while (v);
        for (int i = n - 1; i >= 0; --i)
            track.push_back(uint8_t(bytes[i] | (i ? 0x80 : 0)));
    };
    number(0);
    // The tempo takes three bytes, high first: 500000 becomes 07 A1 20.
    track.insert(track.end(), {0xFF, 0x51, 0x03, uint8_t(notes.tempo >> 16), uint8_t(notes.tempo >> 8),
                               uint8_t(notes.tempo)});
    number(0);
    track.insert(track.end(), {0xC0, uint8_t(notes.program)});
    for (int key : notes.keys) {
        number(0);
        track.insert(track.end(), {0x90, uint8_t(key), 100});
        number(uint32_t(notes.division));
        track.insert(track.end(), {0x80, uint8_t(key), 0});
    }
    number(0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    auto be32 = [](std::vector<uint8_t>& to, uint32_t v) {
        to.insert(to.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    be32(file, 6);
    file.insert(file.end(), {0, 0, 0, 1, uint8_t(notes.division >> 8), uint8_t(notes.division)});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    be32(file, uint32_t(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    if (!notes.rmid)
        return file;
    auto le32 = [](std::vector<uint8_t>& to, uint32_t v) {
        to.insert(to.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    std::vector<uint8_t> riff = {'R', 'I', 'F', 'F'};
    // The size counts "RMID", the data chunk's header, the file and its pad byte. The default
    // notes give 63 bytes, so this is 76, while the data chunk's own length stays 63.
    le32(riff, uint32_t(4 + 8 + file.size() + (file.size() & 1)));
    riff.insert(riff.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    le32(riff, uint32_t(file.size()));
    riff.insert(riff.end(), file.begin(), file.end());
    if (file.size() & 1)
        riff.push_back(0);
    return riff;
}

inline std::string WriteMidi(const std::filesystem::path& path, const MidiNotes& notes = {}) {
    const std::vector<uint8_t> bytes = MakeMidi(notes);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

}  // namespace fw::test
