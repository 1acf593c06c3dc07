#pragma once

// Writes fields most significant bit first into bytes, as MPEG video streams store them.

#include <cstdint>
#include <vector>

namespace fw::discmenu {

class BitWriter {
public:
    // The low `bits` bits of `value`, 0 to 32 bits.
    void Put(int bits, uint32_t value) {
        for (int i = bits - 1; i >= 0; --i) {
            _acc = static_cast<uint8_t>(_acc << 1 | ((value >> i) & 1));
            if (++_pending == 8) {
                _bytes.push_back(_acc);
                _pending = 0;
                _acc = 0;
            }
        }
    }
    // Zero bits up to the next byte.
    void Align() {
        if (_pending > 0) {
            Put(8 - _pending, 0);
        }
    }
    void StartCode(uint8_t code) {
        Align();
        Put(32, 0x100u | code);
    }

    size_t Bits() const { return _bytes.size() * 8 + _pending; }
    // The bytes written; call Align first.
    const std::vector<uint8_t>& Bytes() const { return _bytes; }
    std::vector<uint8_t> Take() { return std::move(_bytes); }

private:
    std::vector<uint8_t> _bytes;
    uint8_t _acc = 0;
    int _pending = 0;
};

}  // namespace fw::discmenu
