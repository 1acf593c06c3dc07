#pragma once

// A stream that reads its source bit by bit through a 16 KiB buffer, or byte-wise by passing reads,
// writes and seeks on; and on it an MPEG-1/MPEG-2 program-stream reader that copies one pack at a
// time and lists the stream ids of its packets.

#include <cstdint>
#include <vector>

#include "disc/access/streams.h"

namespace fw::disc::content {

class TBitStream : public TStream {
public:
    static constexpr int kBufferSize = 16384;
    TBitStream(TStream* source, bool owns_source);
    ~TBitStream() override;

    void Attach(TStream* source);
    uint32_t GetBit();
    uint32_t GetBits(int n);
    uint32_t PeekBits(int n);
    bool NextStartCode(uint32_t code, int width, int64_t limit);
    void SkipPacket();
    bool EndOfData() const { return _end; }
    int64_t BitsRead() const { return _bits_read; }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override { return _source->Size(); }

protected:
    void SetMode(int mode);
    void Refill();
    void Advance();
    TStream* _source;
    bool _owns;
    int64_t _source_size;
    std::vector<uint8_t> _buffer;
    int64_t _buffer_position = 0;
    int _count = 0;
    int _index = 0;
    int _bits_left = 8;
    int64_t _bits_read = 0;
    bool _end = false;
    int _mode = 0;  // 0 byte mode, 1 bit mode
};

// What the pack reader learns of a pack.
struct TPackInfo {
    bool IsMPEG2 = false;
    int64_t Position = 0;     // of the pack start code
    uint8_t PacketCount = 0;
    uint8_t StreamIds[8] = {};
    bool LastPack = false;    // fewer than 2324 bytes of the source follow the pack
};

class TMPEGVideoBitStream : public TBitStream {
public:
    using TBitStream::TBitStream;
    bool ReadPackHeader(TPackInfo& info);
    // Copies the next pack (at most `capacity` bytes); 0 when there is none.
    int64_t ReadPack(uint8_t* buffer, int64_t capacity, TPackInfo& info);

    bool IsMPEG2 = false;
    bool HasSystemHeader = false;
    uint8_t AudioBound = 0;
    uint8_t VideoBound = 0;
};

}  // namespace fw::disc::content
