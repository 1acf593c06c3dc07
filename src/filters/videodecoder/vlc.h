#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace fw::videodecoder {

// One code of a variable-length code table, written as the standard prints it ("0000 0011 0"),
// and the value it stands for. Sign bits are not part of the code.
struct VlcCode {
    std::string_view bits;
    int16_t value;
    uint8_t extra = 0;
};

// What a look-up answers: the value and the code's length in bits; length 0 means that the
// leading bits match no code.
struct VlcEntry {
    int16_t value = 0;
    uint8_t extra = 0;
    uint8_t length = 0;
};

// A code table indexed by the number of leading zero bits and then by the bits after the first
// one, so that a code is found with one count and one look-up. Built once from the printed codes,
// which must outlive it.
class VlcTable {
public:
    explicit VlcTable(std::span<const VlcCode> codes);

    // `window` holds the next stream bits, the first in the most significant position.
    VlcEntry Lookup(uint32_t window) const {
        const int zeros = window ? __builtin_clz(window) : 32;
        if (_zero_code.length && zeros >= _zero_code.length) {
            return _zero_code;
        }
        if (zeros > _max_zeros) {
            return {};
        }
        const Row& row = _rows[zeros];
        const uint32_t rest = zeros + 1 < 32 ? window << (zeros + 1) : 0;
        const uint32_t index = row.index_bits ? rest >> (32 - row.index_bits) : 0;
        return _entries[row.first + index];
    }

    // The sum of 2^-length over all codes: 1 for a complete table.
    double KraftSum() const { return _kraft; }
    // False when one code is a prefix of another.
    bool PrefixFree() const { return _prefix_free; }
    // The printed codes the table was built from, for writers of the same codes.
    std::span<const VlcCode> Codes() const { return _codes; }

private:
    struct Row {
        int first = 0;
        int index_bits = 0;
    };
    static constexpr int kMaxZeros = 24;
    Row _rows[kMaxZeros + 1];
    int _max_zeros = -1;
    VlcEntry _zero_code;  // a code of zeros only, as in the DC size tables
    VlcEntry _entries[1 << 12];
    double _kraft = 0;
    bool _prefix_free = true;
    std::span<const VlcCode> _codes;
};

// The standard's tables. Values of the coefficient tables: `value` is the run (kEndOfBlock,
// kEscape for the two special codes), `extra` the level.
namespace vlc {
constexpr int16_t kEndOfBlock = 64;
constexpr int16_t kEscape = 65;
constexpr int16_t kIncrementEscape = -1;    // adds 33 to the increment
constexpr int16_t kIncrementStuffing = -2;  // is skipped

const VlcTable& AddressIncrement();   // macroblock_address_increment
const VlcTable& MacroblockTypeI();
const VlcTable& MacroblockTypeP();
const VlcTable& MacroblockTypeB();
const VlcTable& CodedBlockPattern();
const VlcTable& MotionCode();         // magnitude only; a sign bit follows a code other than 0
const VlcTable& DcSizeLuma();
const VlcTable& DcSizeChroma();
const VlcTable& CoefficientsZero();       // table zero, later coefficients
const VlcTable& CoefficientsZeroFirst();  // table zero, first coefficient of a non-intra block
const VlcTable& CoefficientsOne();        // table one

// Raster index of each scan position.
extern const uint8_t kZigZag[64];
extern const uint8_t kAlternateScan[64];
extern const uint8_t kDefaultIntraMatrix[64];  // raster order
}  // namespace vlc

}  // namespace fw::videodecoder
