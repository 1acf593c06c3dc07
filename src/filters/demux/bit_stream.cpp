/*
 * Packs values of up to 32 bits into the window, highest bit first, and asks the derived class for
 * a new window when more bits remain and the current one is full.
 */
#include "filters/demux/bit_stream.h"

namespace fw::demux {

int CBitStream::WriteBits(int n, uint32_t value) {
    uint32_t count = n <= 0 ? 0 : n > 32 ? 32 : static_cast<uint32_t>(n);
    int result = 1;
    // 64 bits so that a shift by the full count of 32 stays defined.
    uint64_t bits = count < 32 ? value & ((1u << count) - 1) : value;
    while (count > 0 && result) {
        if (_current < _end) {
            // Bits are ORed in, so a byte must be zero before its first bit arrives.
            if (_bit_offset == 0)
                *_current = 0;
            const uint32_t room = 8u - _bit_offset;
            // At bit offset 6 the five bits 10110 split: 10 fills this byte, then 110 enters the
            // next one shifted left by 5.
            if (count >= room) {
                count -= room;
                *_current |= static_cast<uint8_t>(bits >> count);
                bits ^= (bits >> count) << count;
                _bit_offset = 0;
            } else {
                *_current |= static_cast<uint8_t>(bits << (room - count));
                _bit_offset = static_cast<uint8_t>(_bit_offset + count);
                count = 0;
            }
            if (_bit_offset == 0) {
                ++_current;
                ++_byte_count;
                if (_current < _end)
                    *_current = 0;
            }
        } else {
            result = NextWriteBuffer();
            _bit_offset = 0;
            _current = _start;
        }
    }
    return result;
}

}  // namespace fw::demux
