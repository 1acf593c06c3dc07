/*
 * Turns the layer III Huffman code strings into tables that a decoder indexes with the next bits
 * of the stream. The first request for a table builds all of them: ParseCodes reads the strings,
 * BuildLevel spreads the codes over the slots they cover, and Lookups points the table numbers at
 * the results. Table numbers that differ only in linbits share one pool of entries.
 */
#include "filters/mpeg/layer3_huffman.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace fw::mpeg {
namespace {

constexpr int kLinbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
constexpr uint32_t kNextLevel = 0x80000000u;

struct Code {
    uint32_t bits;  // most significant first, right-aligned
    int length;
    uint16_t value;
};

// A code's value is its position in the string, so the order matters and the blanks must be
// single: an empty word would still use up a value. In a pair table of size 16, position 35
// becomes 2 << 4 | 3 = 0x23.
std::vector<Code> ParseCodes(const Layer3CodeTable& table) {
    std::vector<Code> codes;
    std::string_view text(table.codes);
    uint16_t value = 0;
    while (!text.empty()) {
        const size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        // Pair tables keep x and y in the value's two low nibbles, so that decoding divides nothing.
        const uint16_t split = table.size > 0 ? static_cast<uint16_t>((value / table.size) << 4 | value % table.size)
                                              : value;
        ++value;
        Code code{0, static_cast<int>(word.size()), split};
        for (const char c : word) code.bits = code.bits << 1 | (c == '1' ? 1u : 0u);
        codes.push_back(code);
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    }
    return codes;
}

// Fills `pool` from `start` with a level of `bits` bits for the codes whose first `skip` bits have
// been consumed; longer codes go to further levels appended to the pool.
void BuildLevel(std::vector<uint32_t>& pool, size_t start, int bits, int skip, const std::vector<Code>& codes) {
    for (const Code& code : codes) {
        const int rest = code.length - skip;
        if (rest > bits) continue;
        // A short code owns each slot that begins with it: in the 8-bit root, code 01 gives prefix
        // 64 and fills slots 64 to 127. The stored length is the whole code's, earlier levels
        // included.
        const uint32_t prefix = (code.bits & ((1u << rest) - 1)) << (bits - rest);
        for (uint32_t fill = 0; fill < (1u << (bits - rest)); ++fill) {
            pool[start + (prefix | fill)] = code.value | static_cast<uint32_t>(code.length) << 16;
        }
    }
    // Longer codes grouped by their next `bits` bits.
    for (uint32_t slot = 0; slot < (1u << bits); ++slot) {
        std::vector<Code> longer;
        int longest = 0;
        for (const Code& code : codes) {
            const int rest = code.length - skip;
            if (rest <= bits || ((code.bits >> (rest - bits)) & ((1u << bits) - 1)) != slot) continue;
            longer.push_back(code);
            longest = std::max(longest, rest - bits);
        }
        if (longer.empty()) continue;
        // A 12-bit code leaves 4 bits after the root, so alone it needs a level of 16 entries. The
        // pool may move when it grows, hence indices instead of pointers.
        const int next_bits = std::min(longest, HuffmanLookup::kRootBits);
        const size_t next = pool.size();
        pool.resize(next + (size_t{1} << next_bits), 0);
        pool[start + slot] = kNextLevel | static_cast<uint32_t>(next_bits) << 24 | static_cast<uint32_t>(next);
        BuildLevel(pool, next, next_bits, skip + bits, longer);
    }
}

struct Lookups {
    std::vector<uint32_t> pools[34];
    HuffmanLookup tables[34];

    Lookups() {
        for (size_t i = 0; i < kLayer3CodeTableCount; ++i) {
            const Layer3CodeTable& source = kLayer3CodeTables[i];
            std::vector<uint32_t>& pool = pools[source.table];
            pool.assign(size_t{1} << HuffmanLookup::kRootBits, 0);
            BuildLevel(pool, 0, HuffmanLookup::kRootBits, 0, ParseCodes(source));
            tables[source.table].size = source.size;
        }
        // The entry pointers lead into the pools, so this waits until no pool will grow again.
        for (int t = 0; t < 34; ++t) {
            // Tables 17-23 and 25-31 share the codes of 16 and 24.
            const int codes = t > 16 && t < 24 ? 16 : t > 24 && t < 32 ? 24 : t;
            tables[t].entries = pools[codes].empty() ? nullptr : pools[codes].data();
            tables[t].size = tables[codes].size;
            tables[t].linbits = t < 32 ? kLinbits[t] : 0;
        }
    }
};

}  // namespace

const HuffmanLookup& Layer3Lookup(int table) {
    // Built once, on the first call, even with several threads. The table number is not checked
    // and must be 0 to 33.
    static const Lookups lookups;
    return lookups.tables[table];
}

}  // namespace fw::mpeg
