#pragma once

// The one writer of AVI files: headers, interleaved chunks as they come, the index, and OpenDML
// continuations with their standard and super indexes once a RIFF grows past 1 GB, so that files
// above 2 and 4 GB stay readable.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/graph/formats.h"

namespace fw {

class AviWriter {
public:
    // Writes `size` bytes at `offset`; false when the medium refuses.
    using WriteAt = std::function<bool(uint64_t offset, const void* data, uint32_t size)>;

    struct Stream {
        DWORD type = 0;  // 'vids', 'auds', 'iavs'
        DWORD handler = 0;
        DWORD scale = 1;
        DWORD rate = 1;
        DWORD sample_size = 0;  // bytes of one sample of fixed size (PCM), else 0
        LONG width = 0, height = 0;
        std::vector<BYTE> format;  // the stream format chunk
    };

    // A RIFF is closed and an "AVIX" begun once it holds this much.
    static constexpr uint64_t kRiffLimit = 1ull << 30;

    explicit AviWriter(uint64_t riff_limit = kRiffLimit) : _riff_limit(riff_limit) {}

    bool Begin(WriteAt write, std::vector<Stream> streams, DWORD microseconds_per_frame);
    bool WriteChunk(int stream, const BYTE* data, uint32_t size, bool key);
    // Writes the indexes and the final headers; false when a write failed on the way. After a
    // write that the medium refused, the file still reads up to the last whole chunk before it.
    // The file then takes no more chunks until the next Begin.
    bool Finish();
    uint64_t Size() const { return _end; }

private:
    struct IndexEntry {
        uint64_t offset;  // of the chunk header
        uint32_t size;
        bool key;
    };
    struct Segment {
        uint64_t riff;                                 // offset of the "RIFF"
        uint64_t movi;                                 // offset of the "LIST" of the movie data
        std::vector<std::vector<IndexEntry>> entries;  // per stream
    };
    struct SuperEntry {
        uint64_t offset;
        uint32_t size;
        uint32_t duration;
    };

    bool Put(const void* data, uint32_t size);
    bool Put32(DWORD value);
    bool PutAt(uint64_t offset, DWORD value);
    bool WriteHeaders();
    bool StartSegment();
    bool CloseSegment();
    // After a refused write: a file of the whole chunks before it, with no index.
    void CloseInPlace();
    DWORD ChunkId(int stream) const;

    uint64_t _riff_limit;
    WriteAt _write;
    std::vector<Stream> _streams;
    DWORD _usec_per_frame = 0;
    uint64_t _end = 0;
    bool _ok = true;
    bool _finished = false;  // the index is written: no chunk follows it
    std::vector<Segment> _segments;
    std::vector<std::vector<SuperEntry>> _super;  // per stream
    std::vector<uint64_t> _indx_at;               // per stream, offset of its "indx" chunk
    std::vector<uint64_t> _strh_at;               // per stream, offset of its strh data
    std::vector<uint64_t> _units;                 // per stream: frames, or samples of fixed size
    uint64_t _avih_at = 0;
    uint64_t _dmlh_at = 0;
};

// A video stream header's rate over scale for a frame duration in 100-ns units: the NTSC family's
// exact 24000/1001, 30000/1001 and 60000/1001 for the durations rounded from them, else the
// duration's own reduced fraction of a second.
void AviFrameRate(int64_t frame_duration, uint32_t& scale, uint32_t& rate);

}  // namespace fw
