#pragma once

#include <cstdint>

// The DV AC variable-length coder: turns one quantised block into codes, fills the block's own
// area with them and sends what does not fit to its macroblock's spill stream.
namespace fw::dvencoder {

// [amplitude 0..22][run 0..15]: the code right-aligned in the upper 16 bits (sign place 0 for
// amplitudes above 0), its length in the lower 16; 0 where the pair has no code.
extern uint32_t VlcTable[23][16];
// [run][magnitude 0..255]: bits that CodeBlock writes for `run` zeros and then one coefficient of
// this magnitude, sign included (for magnitude 0: run + 1 zeros). Runs reach 62, before position 63.
constexpr int kLengthRuns = 63;
extern uint8_t VlcLengthTable[kLengthRuns][256];

// Fills both tables; safe to call more than once and from several threads.
void BuildVlcTables();

constexpr int kSpillWords = 57;
constexpr int kSpillBudget = 3080;

// A block area as a bit string: bit 0 is the most significant bit of bits[0].
struct BlockArea {
    uint64_t bits[2];
};

// The spill stream of one macroblock and the fill state of its block areas.
struct MacroblockSpill {
    int32_t spillLength;      // bits written to the stream
    int32_t spillBudget;      // bits that may still be written
    int32_t readPosition;     // bits already moved out of the stream
    int32_t used[8];          // per position: bits of the area taken
    int32_t free[8];          // per position: bits of the area still free
    uint64_t words[kSpillWords];   // most significant bit first
};

// Appends `length` (at most 32) low bits of `code` to a bit string at bit position `at`.
void PutBits(uint64_t* words, int at, uint32_t code, int length);
// Reads `length` (at most 32) bits of a bit string from bit position `at`.
uint32_t GetBits(const uint64_t* words, int at, int length);

// Codes positions 1..last_position of `coefficients` (zigzag order) after the 12-bit header that
// `area` already holds. `free_bits` is the area's size minus 12 on entry and its free bits on
// return (0 once the block spilled). Codes that find no room in the spill budget are dropped with
// every later code of the block, and the budget becomes 0.
void CodeBlock(const int16_t* coefficients, BlockArea& area, int32_t& free_bits, int32_t area_bits,
               MacroblockSpill& spill, int last_position);

}  // namespace fw::dvencoder
