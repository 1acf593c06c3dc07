#pragma once

// The window onto a byte buffer that every parser of the demultiplexer reads through, and the
// most-significant-bit-first writer with which headers are built. A derived class says how the
// window is refilled (reading) and where a full window goes (writing).

#include <cstdint>

namespace fw::demux {

class CBitStream {
public:
    explicit CBitStream(uint32_t mode = 0) : _mode(mode) {}
    virtual ~CBitStream() = default;

    CBitStream(const CBitStream&) = delete;
    CBitStream& operator=(const CBitStream&) = delete;

    // Hands the written window on; nonzero on success.
    virtual int Flush() { return NextWriteBuffer(); }
    virtual int IsAtEnd() { return _at_end; }
    // Brings the next bytes to read into the window; nonzero when there are some.
    virtual int FillBuffer() = 0;
    // Passes the full window on and provides an empty one; nonzero on success.
    virtual int NextWriteBuffer() = 0;

    // Writes the low `count` (0..32) bits of `value`, most significant first. A byte is cleared when
    // its first bit is written. Zero when the window is full and cannot be passed on; the bits that
    // did not fit are lost and the window starts over.
    int WriteBits(uint32_t count, uint32_t value);

    // The window: [start, end), reading or writing at `current`.
    void SetWindow(uint8_t* start, uint8_t* end) {
        _start = _current = start;
        _end = end;
        _bit_offset = 0;
    }
    uint8_t* Current() const { return _current; }
    uint64_t ByteCount() const { return _byte_count; }
    uint8_t BitOffset() const { return _bit_offset; }

protected:
    uint32_t _mode;
    uint64_t _byte_count = 0;  // bytes completed since the stream was set up
    uint8_t _bit_offset = 0;   // bits already used in the current byte
    uint8_t* _current = nullptr;
    uint8_t* _start = nullptr;
    uint8_t* _end = nullptr;
    int _at_end = 0;
};

// A bit stream over one fixed memory area: it can be neither refilled nor extended.
class CMemoryBitStream : public CBitStream {
public:
    CMemoryBitStream() = default;
    CMemoryBitStream(uint8_t* start, uint8_t* end) { SetWindow(start, end); }

    int FillBuffer() override {
        _at_end = 1;
        return 0;
    }
    int NextWriteBuffer() override { return 0; }
};

}  // namespace fw::demux
