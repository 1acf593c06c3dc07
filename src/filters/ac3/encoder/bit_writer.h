#pragma once

// Writes fields most significant bit first into native 16-bit words, or only counts their bits.

#include <cstdint>

namespace fw::ac3enc {

class BitWriter {
public:
    // A writer with no output only counts.
    explicit BitWriter(uint16_t* out = nullptr) : _out(out), _start(out) {}

    // The low `bits` bits of `value`, bits 0 to 16.
    void Put(int bits, uint32_t value) {
        _count += bits;
        if (!_out) return;
        _acc = (_acc << bits) | (value & ((1u << bits) - 1));
        _pending += bits;
        // At most 15 bits were pending, so at most one word is whole.
        if (_pending >= 16) {
            _pending -= 16;
            *_out++ = static_cast<uint16_t>(_acc >> _pending);
        }
    }
    // Stores a partly filled last word, padded with zeros.
    void Flush() {
        if (_out && _pending > 0) {
            *_out++ = static_cast<uint16_t>(_acc << (16 - _pending));
            _pending = 0;
        }
    }

    int Bits() const { return _count; }
    int Pending() const { return _pending; }
    uint16_t* Position() const { return _out; }
    uint16_t* Start() const { return _start; }

private:
    uint16_t* _out;
    uint16_t* _start;
    uint64_t _acc = 0;
    int _pending = 0;
    int _count = 0;
};

}  // namespace fw::ac3enc
