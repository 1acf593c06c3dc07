#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fw::videodecoder {

// Reads the coded bytes of one decode call, most significant bit first. The data is followed
// by eight padding bytes that read as zero; nothing of the caller's memory beyond the data is
// ever read. The reader behaves like a 32-bit window refilled byte by byte while it holds 24
// or fewer bits, which is what `Consumed` counts.
class BitReader {
public:
    void Reset(const uint8_t* data, size_t length) {
        _data = data;
        _length = data ? length : 0;
        _bit = 0;
    }

    // The next 32 stream bits, the first in the most significant position.
    uint32_t Peek() const {
        const size_t byte = _bit >> 3;
        uint64_t word;
        if (byte + 8 <= _length) {
            std::memcpy(&word, _data + byte, 8);
            word = __builtin_bswap64(word);
        } else {
            word = SlowLoad(byte);
        }
        return static_cast<uint32_t>((word << (_bit & 7)) >> 32);
    }

    void Skip(int bits) { _bit += static_cast<unsigned>(bits); }

    uint32_t Get(int bits) {
        const uint32_t value = bits ? Peek() >> (32 - bits) : 0;
        Skip(bits);
        return value;
    }

    bool Bit() { return Get(1) != 0; }

    // The window's value, then consumes it.
    uint32_t Take32() {
        const uint32_t value = Peek();
        Skip(32);
        return value;
    }

    // More bits were consumed than the data and its padding hold.
    bool RanDry() const { return _bit > 8 * (_length + kPadding); }

    // Bytes taken into the 32-bit window so far, padding included.
    size_t Consumed() const {
        const size_t loaded = (_bit >> 3) + 4;
        return loaded < _length + kPadding ? loaded : _length + kPadding;
    }

    // Moves to the next byte-aligned 00 00 01 and leaves the start code in the window; when
    // none follows, the reader runs dry.
    void NextStartCode() {
        _bit = (_bit + 7) & ~size_t{7};
        for (size_t byte = _bit >> 3; byte + 2 < _length; ++byte) {
            const uint8_t* p = static_cast<const uint8_t*>(std::memchr(_data + byte + 2, 1, _length - byte - 2));
            if (!p) {
                break;
            }
            byte = static_cast<size_t>(p - _data) - 2;
            if (_data[byte] == 0 && _data[byte + 1] == 0) {
                _bit = byte * 8;
                return;
            }
        }
        // The padding holds no start code: consume up to the end of it and one byte more.
        _bit = 8 * (_length + kPadding + 1);
    }

private:
    static constexpr size_t kPadding = 8;

    uint64_t SlowLoad(size_t byte) const {
        uint64_t word = 0;
        for (size_t i = 0; i < 8; ++i) {
            word = (word << 8) | (byte + i < _length ? _data[byte + i] : 0);
        }
        return word;
    }

    const uint8_t* _data = nullptr;
    size_t _length = 0;
    size_t _bit = 0;
};

}  // namespace fw::videodecoder
