/*
 * Reads a MIDI file whole into memory and finds where its tracks start. Parse first loads the
 * bytes, either the data chunk of a RIFF file or the entire plain file, and then decodes the
 * header from that buffer. The track pointer handed to a player points into the same buffer, so it
 * lasts only as long as the buffer is unchanged.
 */
#include "app/media/files/midi_file.h"

#include <cstring>
#include <new>

#include "platform/object/trace.h"

namespace fw {
namespace {

constexpr FOURCC kRmid = MakeFourCC('R', 'M', 'I', 'D');
constexpr FOURCC kData = MakeFourCC('d', 'a', 't', 'a');
constexpr int kChunkHeader = 8;
constexpr uint32_t kMinHeaderLength = 6;

// The bytes are widened to unsigned before shifting, as a top byte of 0x80 or more would not fit a
// signed int.
uint32_t Be32(const BYTE* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// The result is 0 to 65535 and never negative: 01 E0 gives 480, and E7 28 gives 59176, with the
// top bit kept as a plain value.
int Be16(const BYTE* p) { return p[0] << 8 | p[1]; }

}  // namespace

bool MidiFile::Parse() { return ReadData() && ReadHeader(); }

bool MidiFile::ReadData() {
    MMCKINFO riff;
    riff.fccType = kRmid;
    _data_size = 0;
    _data_offset = 0;
    if (mmioDescend(_file, &riff, nullptr, MMIO_FINDRIFF) != 0) {
        // A plain Standard MIDI File: all of it is the data.
        mmioSeek(_file, 0, SEEK_SET);
        // Seeking to the end returns the new position, which is the file's length; a failed seek
        // counts as empty and is turned down later by ReadHeader.
        _data_size = mmioSeek(_file, 0, SEEK_END);
        _data_offset = 0;
        if (_data_size < 0)
            _data_size = 0;
    } else {
        MMCKINFO chunk;
        bool have_data = false;
        while (mmioDescend(_file, &chunk, &riff, 0) == 0) {
            // Added in 64 bits so that large sizes can't wrap. With RIFF data at 8 and a size of
            // 100 the limit is 108: a chunk at 20 may hold 88 bytes, not 89.
            if (uint64_t(chunk.dwDataOffset) + chunk.cksize > uint64_t(riff.dwDataOffset) + riff.cksize) {
                TraceCorruptChunk("RIFF File: %s might be corrupt!\n", _path, riff, chunk);
                return false;
            }
            if (chunk.ckid == kData) {
                if (have_data) {
                    TracePrintf("MidiFile: %s has multiple data chunks?\n", _path.c_str());
                    return false;
                }
                have_data = true;
                _data_size = static_cast<int>(chunk.cksize);
                _data_offset = static_cast<int>(chunk.dwDataOffset);
            }
            // Moves past the chunk's end, so that the next descend reads a chunk header and not
            // this chunk's contents.
            mmioAscend(_file, &chunk, 0);
        }
    }
    try {
        _data.assign(size_t(_data_size), 0);
    } catch (const std::bad_alloc&) {
        TracePrintf("MidiFile:: not enough memory to read file?\n");
        return false;
    }
    // Fewer bytes than announced count as an error, so ReadHeader can rely on _data_size bytes.
    if (mmioSeek(_file, _data_offset, SEEK_SET) < 0 || mmioRead(_file, _data.data(), _data_size) != _data_size) {
        TracePrintf("MidiFile:: error reading file?\n");
        return false;
    }
    return true;
}

bool MidiFile::ReadHeader() {
    _track_data = _data.data();
    _track_bytes = _data_size;
    if (_data_size < kChunkHeader) {
        TracePrintf("MidiFile:: no file header\n");
        return false;
    }
    if (std::memcmp(_data.data(), "MThd", 4) != 0) {
        TracePrintf("MidiFile:: improper MIDI header\n");
        return false;
    }
    const uint32_t length = Be32(_data.data() + 4);
    // A length of at least 6 that also fits the buffer makes the three fields at 8, 10 and 12
    // readable. The size test above keeps the subtraction from going negative.
    if (length < kMinHeaderLength || length > uint32_t(_data_size - kChunkHeader)) {
        TracePrintf("MidiFile:: invalid header length\n");
        return false;
    }
    _format = Be16(_data.data() + 8);
    _tracks = Be16(_data.data() + 10);
    _division = Be16(_data.data() + 12);
    // Uses the stated length, not 6, so a longer header is skipped whole. 100 bytes with a length
    // of 6 leave 86 track bytes from offset 14.
    _track_data = _data.data() + kChunkHeader + length;
    _track_bytes = _data_size - static_cast<int>(length) - kChunkHeader;
    return true;
}

}  // namespace fw
