/*
 * Reads bits and skips or copies bytes, moving the pointer and the byte count together so that the
 * position stays right across refills. Each loop refills only when it needs more and the window is
 * used up, so consuming the very last byte does not yet set the end flag. Skip and CopyBytes first
 * drop the rest of a partly read byte through Align.
 */
#include <algorithm>
#include <cstring>

#include "filters/demux/bit_stream.h"

namespace fw::demux {

bool CBitStream::ReadBits(int n, uint32_t* value) {
    uint64_t bits = 0;
    while (n > 0) {
        if (_current >= _end) {
            // A refill that reports success but leaves the window empty also counts as the end;
            // otherwise the loop would spin.
            if (!FillBuffer() || _current >= _end) {
                _at_end = 1;
                *value = static_cast<uint32_t>(bits);
                return false;
            }
            continue;
        }
        const int room = 8 - _bit_offset;
        const int take = std::min(n, room);
        // Bit offset 3 and n 4 give room 5 and take 4: the byte shifts right by 1 and the mask
        // keeps 4 bits.
        const uint32_t piece = (static_cast<uint32_t>(*_current) >> (room - take)) & ((1u << take) - 1);
        bits = (bits << take) | piece;
        n -= take;
        _bit_offset = static_cast<uint8_t>(_bit_offset + take);
        if (_bit_offset == 8) {
            _bit_offset = 0;
            ++_current;
            ++_byte_count;
        }
    }
    *value = static_cast<uint32_t>(bits);
    return true;
}

void CBitStream::Align(int unit) {
    if (_bit_offset != 0) {
        _bit_offset = 0;
        ++_current;
        ++_byte_count;
    }
    if (unit == 2 || unit == 4) {
        // At byte 5 with unit 4 this gives 3; at byte 8 the outer modulo turns 4 into 0.
        const uint64_t rest = (unit - _byte_count % unit) % unit;
        Skip(rest);
    }
}

bool CBitStream::Skip(uint64_t n) {
    Align(1);
    while (n > 0) {
        if (_current >= _end) {
            if (!FillBuffer() || _current >= _end) {
                _at_end = 1;
                return false;
            }
            continue;
        }
        const uint64_t take = std::min<uint64_t>(n, static_cast<uint64_t>(_end - _current));
        _current += take;
        _byte_count += take;
        n -= take;
    }
    return true;
}

uint64_t CBitStream::CopyBytes(void* destination, uint64_t n) {
    Align(1);
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t copied = 0;
    while (copied < n) {
        if (_current >= _end) {
            if (!FillBuffer() || _current >= _end) {
                _at_end = 1;
                break;
            }
            continue;
        }
        const uint64_t take = std::min<uint64_t>(n - copied, static_cast<uint64_t>(_end - _current));
        std::memcpy(out + copied, _current, take);
        _current += take;
        _byte_count += take;
        copied += take;
    }
    return copied;
}

}  // namespace fw::demux
