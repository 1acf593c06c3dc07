#pragma once

// The bytes that the multiplexing engine has written and the output pin has not yet delivered.
// Headers go in bit by bit through the 64-bit bit writer, payloads are copied in straight; the
// engine asks for room for a whole pack first, so a pack never waits half-written.

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/codec/video_stream.h"
#include "platform/graph/sync.h"

namespace fw::mpeg {

class MuxOutputBuffer {
public:
    // Keeps at least `capacity` bytes of room; pending bytes are kept.
    bool Reserve(size_t capacity);
    // Drops everything and counts from zero again.
    void Reset();

    // True when `bytes` more fit (moving the pending bytes to the front if need be).
    bool HasRoom(size_t bytes);

    void PutBits(uint64_t value, int bits) { _bits.PutBits(value, bits); }
    // Completes the last byte with zero bits and makes everything written count.
    void FlushBits();
    void PutBytes(const uint8_t* data, size_t length);
    void PutFill(uint8_t value, size_t count);

    // Bits written since the last Reset, the bits still in the accumulator included.
    uint64_t BitPosition() const { return (_base + _write) * 8 + _bits.count * 8 + (64 - _bits.free); }
    uint64_t BytePosition() const { return BitPosition() / 8; }
    // Overwrites bytes already written (scan information) at their stream position.
    uint8_t* At(uint64_t position);

    // Bytes written and not yet taken; the caller holds Lock().
    const uint8_t* Pending() const { return _data.data() + _read; }
    size_t PendingBytes() const { return _write - _read; }
    // Stream position of the first pending byte.
    uint64_t PendingPosition() const { return _base + _read; }
    void Take(size_t bytes) { _read += bytes; }

    CCritSec* Lock() { return &_lock; }

private:
    void Sync() {
        _write += _bits.count;
        _bits.AttachOutput(_data.data() + _write, uint32_t(_data.size() - _write));
    }

    CCritSec _lock;
    std::vector<uint8_t> _data;
    size_t _read = 0;
    size_t _write = 0;
    uint64_t _base = 0;  // stream position of _data[0]
    MpegBitWriter _bits;
};

}  // namespace fw::mpeg
