/*
 * Keeps pending output in one flat array to which a bit writer and direct copies append in turn. A
 * direct copy first flushes the bit writer, and Sync() then reattaches it behind the new bytes.
 * The copies do not check for space, so HasRoom() has to succeed first.
 */
#include "filters/mpeg/mux/mux_output_buffer.h"

#include <new>

namespace fw::mpeg {

namespace {
// The bit writer stores whole 64-bit words, so the tail keeps room for one.
constexpr size_t kSlack = 16;
}  // namespace

bool MuxOutputBuffer::Reserve(size_t capacity) {
    FlushBits();
    if (_data.size() >= capacity + kSlack)
        return true;
    try {
        _data.resize(capacity + kSlack);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Sync();
    return true;
}

void MuxOutputBuffer::Reset() {
    _bits.ResetBits();
    _read = _write = 0;
    _base = 0;
    Sync();
}

bool MuxOutputBuffer::HasRoom(size_t bytes) {
    FlushBits();
    if (_data.size() - _write >= bytes + kSlack)
        return true;
    // Raising _base by the distance moved keeps stream positions stable: with _base 0, _read 1000
    // and _write 1500, position 1200 moves from index 1200 to 200. Pointers from Pending() or At()
    // do not survive this.
    if (_read > 0) {
        std::memmove(_data.data(), _data.data() + _read, _write - _read);
        _base += _read;
        _write -= _read;
        _read = 0;
        Sync();
    }
    return _data.size() - _write >= bytes + kSlack;
}

void MuxOutputBuffer::FlushBits() {
    if (!_bits.output) {
        Sync();
        return;
    }
    _bits.FlushBits();
    Sync();
}

void MuxOutputBuffer::PutBytes(const uint8_t* data, size_t length) {
    FlushBits();
    if (length == 0)
        return;
    std::memcpy(_data.data() + _write, data, length);
    _write += length;
    Sync();
}

void MuxOutputBuffer::PutFill(uint8_t value, size_t count) {
    FlushBits();
    std::memset(_data.data() + _write, value, count);
    _write += count;
    Sync();
}

uint8_t* MuxOutputBuffer::At(uint64_t position) {
    if (position < _base + _read || position >= _base + _write)
        return nullptr;
    return _data.data() + (position - _base);
}

}  // namespace fw::mpeg
