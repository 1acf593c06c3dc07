#pragma once

// Most-significant-bit-first reader over an MPEG elementary stream held in memory. It never touches
// memory outside [begin, end): reads past the end give zero bits.

#include <cstdint>

namespace fw {

struct MpegBitReader {
    uint32_t window = 0;  // the next unread bits, most significant first
    int32_t valid = 0;    // leading bits of the window that are valid (0-32)
    const uint8_t* next = nullptr;
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    int32_t more = 0;  // non-zero while data remains

    void Attach(const uint8_t* data, size_t length) {
        begin = next = data;
        end = data + length;
        window = 0;
        valid = 0;
        more = 1;
        Refill();
    }

    void Refill() {
        while (valid <= 24 && next < end) {
            window |= static_cast<uint32_t>(*next++) << (24 - valid);
            valid += 8;
        }
    }

    // Reads n bits (0-24), right-aligned.
    uint32_t Read(int n) {
        if (n <= 0) return 0;
        const uint32_t value = window >> (32 - n);
        window = n == 32 ? 0 : window << n;
        valid -= n;
        if (valid < 0) valid = 0;
        Refill();
        return value;
    }
    bool Flag() { return Read(1) != 0; }
    void Skip(int n) {
        while (n > 24) {
            Read(24);
            n -= 24;
        }
        Read(n);
    }
    void ByteAlign() { Skip(valid % 8); }

    void SkipByte() {
        window <<= 8;
        valid = valid > 8 ? valid - 8 : 0;
        if (next < end) {
            Refill();
        } else {
            more = valid > 0 ? 1 : 0;
        }
    }

    // Used only with a full window: the next four bytes replace it.
    void SkipWord() {
        if (end - next < 4) {
            more = 0;
            next = end;
            valid = 0;
            window = 0;
            return;
        }
        window = (static_cast<uint32_t>(next[0]) << 24) | (static_cast<uint32_t>(next[1]) << 16) |
                 (static_cast<uint32_t>(next[2]) << 8) | next[3];
        next += 4;
        valid = 32;
    }

    // The next start code (0x100-0x1FF), not consumed; -1 when the data ran out.
    int32_t NextStartCode() {
        ByteAlign();
        while (more) {
            if (valid >= 24 && (window >> 8) == 0x000001) break;
            const uint32_t last = window & 0xFF;
            if (valid == 32 && last != 0 && last != 1) {
                SkipWord();
            } else {
                SkipByte();
            }
        }
        if (valid == 32 && (window >> 8) == 0x000001) return static_cast<int32_t>(window);
        return -1;
    }

    // Bits consumed so far.
    int64_t Position() const { return (next - begin) * 8 - valid; }
};

}  // namespace fw
