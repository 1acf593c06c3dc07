#pragma once

// The one reader of RIFF/AVI files: stream headers and formats, and an index of every chunk from the
// file's index, its OpenDML continuations, or, for files without an index, a scan of the data. Every
// size and offset is checked against the file: a truncated or damaged file gives what is there, or an
// error, never a read outside it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graph/formats.h"

namespace fw {

class AviReader {
public:
    // Reads `size` bytes at `offset` into `buffer`; the number read (short at the end), or -1.
    using ReadAt = std::function<long(uint64_t offset, void* buffer, uint32_t size)>;

    struct Chunk {
        uint64_t offset;  // of the data, behind the chunk header
        uint32_t size;
        bool key;
    };

    struct Stream {
        DWORD type = 0;  // 'vids', 'auds', 'iavs', ...
        DWORD handler = 0;
        DWORD scale = 1;
        DWORD rate = 1;
        DWORD start = 0;
        DWORD length = 0;
        DWORD sample_size = 0;     // 0: one chunk is one sample
        std::vector<BYTE> format;  // the stream format chunk as stored
        std::vector<Chunk> chunks;
        uint64_t total_bytes = 0;
    };

    // False with an error text when the file is not an AVI file or its headers cannot be read.
    bool Open(ReadAt read, uint64_t file_size);
    const std::string& Error() const { return _error; }

    const std::vector<Stream>& Streams() const { return _streams; }
    DWORD MicrosecondsPerFrame() const { return _usec_per_frame; }
    bool HadIndex() const { return _had_index; }

private:
    struct ChunkHeader {
        DWORD id;
        DWORD size;
    };
    bool ReadHeader(uint64_t offset, ChunkHeader* header);
    bool ParseHeaderList(uint64_t offset, uint64_t end);
    bool ParseStreamList(uint64_t offset, uint64_t end);
    bool ReadIndex(uint64_t offset, uint32_t size, uint64_t movi_data);
    void ScanMovie(uint64_t offset, uint64_t end);
    int StreamOf(DWORD chunk_id) const;
    void NameDvStreams();

    ReadAt _read;
    uint64_t _size = 0;
    std::string _error;
    DWORD _usec_per_frame = 0;
    bool _had_index = false;
    std::vector<Stream> _streams;
};

}  // namespace fw
