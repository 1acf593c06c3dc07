#pragma once

// The Huffman codes of layer III main data and their decoding tables.

#include <cstddef>
#include <cstdint>

namespace fw::mpeg {

struct Layer3CodeTable {
    int table;          // 1-33; 32 and 33 are the quadruple tables
    int size;           // values per dimension of a pair table; 0 for a quadruple table
    const char* codes;  // bit strings separated by blanks, in the order of their values
};

extern const Layer3CodeTable kLayer3CodeTables[];
extern const size_t kLayer3CodeTableCount;

// A decoding table: a first level looked up by the next kRootBits bits, with entries that either
// give a value and its code length or lead to a second level.
struct HuffmanLookup {
    static constexpr int kRootBits = 8;
    // Entry: bit 31 set for a further level (bits 0-23 its start, 24-28 its bits), else
    // value in bits 0-15 and code length in bits 16-20. A length of 0 marks a code not in the table.
    // The value of a pair table is x << 4 | y; that of a quadruple table its bits v w x y.
    const uint32_t* entries = nullptr;
    int linbits = 0;
    int size = 0;  // values per dimension; 0 for table 0
};

// The table of a big-value table number (0-31) or of a count1 table (32, 33).
const HuffmanLookup& Layer3Lookup(int table);

}  // namespace fw::mpeg
