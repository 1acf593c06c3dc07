#pragma once

// The common base of every parser of the demultiplexer: a window onto a byte buffer, a position in
// bytes and bits, an end flag, and the two operations through which a derived class refills the
// window (reading) or hands a full window on (writing). Bits are read and written most significant
// first.

#include <cstddef>
#include <cstdint>

namespace fw::demux {

class CBitStream {
public:
    explicit CBitStream(int32_t mode = 0) : _mode(mode) {}
    virtual ~CBitStream() = default;
    CBitStream(const CBitStream&) = delete;
    CBitStream& operator=(const CBitStream&) = delete;

    virtual int Flush() { return NextWriteBuffer(); }
    virtual int IsAtEnd() { return _at_end; }
    // Puts the next bytes to read into the window; nonzero on success, 0 at the end of the data.
    virtual int FillBuffer() = 0;
    // Hands the full window on and provides an empty one; nonzero on success.
    virtual int NextWriteBuffer() = 0;

    // Writes the low `n` (0-32) bits of `value`; 0 when the window could not be handed on.
    int WriteBits(int n, uint32_t value);

    // Reads `n` (0-32) bits, refilling as needed. False (and the end flag set) when the data ended.
    bool ReadBits(int n, uint32_t* value);
    // The next `n` bits, 0 when the data ended (IsAtEnd tells).
    uint32_t Bits(int n) {
        uint32_t value = 0;
        return ReadBits(n, &value) ? value : 0;
    }
    // Skips the rest of a partly read byte (unit 1), or up to the next byte position that is a
    // multiple of `unit` (2 or 4).
    void Align(int unit = 1);
    // Moves over `n` bytes from a byte boundary, refilling as needed; false at the end of the data.
    bool Skip(uint64_t n);
    // Copies `n` bytes from a byte boundary; the bytes copied before the end of the data.
    uint64_t CopyBytes(void* destination, uint64_t n);

    // Bytes completed since the stream was set up (for a parser: its source position).
    uint64_t BytePosition() const { return _byte_count; }
    uint8_t BitOffset() const { return _bit_offset; }
    const uint8_t* Current() const { return _current; }

protected:
    int32_t _mode;
    uint64_t _byte_count = 0;
    uint8_t _bit_offset = 0;
    uint8_t* _current = nullptr;
    uint8_t* _start = nullptr;
    uint8_t* _end = nullptr;
    int32_t _at_end = 0;
};

// A bit stream over one fixed memory area, which is neither refilled nor extended.
class CMemoryBitStream : public CBitStream {
public:
    CMemoryBitStream() = default;
    CMemoryBitStream(uint8_t* data, size_t size) { Attach(data, size); }

    void Attach(uint8_t* data, size_t size) {
        _start = _current = data;
        _end = data + size;
        _byte_count = 0;
        _bit_offset = 0;
        _at_end = 0;
    }
    void Attach(const uint8_t* data, size_t size) { Attach(const_cast<uint8_t*>(data), size); }

    int FillBuffer() override {
        _at_end = 1;
        return 0;
    }
    int NextWriteBuffer() override { return 0; }

    // Bytes between the area's start and the current byte.
    size_t Offset() const { return static_cast<size_t>(_current - _start); }
    // Bits written or read since the area's start.
    uint64_t BitsUsed() const { return Offset() * 8 + _bit_offset; }
};

}  // namespace fw::demux
