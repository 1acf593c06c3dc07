/*
 * Turns the AC coefficients of a quantised block into variable-length codes and packs them into
 * bit strings. Build derives two tables from the shared code list, one with the codes and one with
 * their lengths, and BuildVlcTables must have run before a block is coded. CodeBlock walks the
 * nonzero coefficients and hands each run and magnitude to an Emitter, which chooses the codes and
 * writes them with PutBits, first into the block's own area and then into the macroblock's spill
 * stream. The length table has to predict exactly what the Emitter writes, so a change to one
 * choice of codes needs the same change in the other.
 */
#include "filters/dv/encoder/block_coder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "filters/dv/dv_vlc_codes.h"

namespace fw::dvencoder {

uint32_t VlcTable[23][16];
uint8_t VlcLengthTable[kLengthRuns][256];

namespace {

constexpr uint32_t kZeroRunEscapeCode = 0x1F80;    // 1111110 and the 6-bit run
constexpr uint32_t kAmplitudeEscapeCode = 0x7F;    // 1111111, then 8 bits of magnitude and the sign
constexpr int kMaxTableAmplitude = 22;

void Build() {
    std::memset(VlcTable, 0, sizeof VlcTable);
    for (const dv::VlcCode& entry : dv::kVlcCodes) {
        // Moves the left-aligned code down to bit 0: 0x4000 with length 3 becomes 2 (binary 010),
        // stored as 0x20003. The sign place ends up in bit 0, where EmitTable can set it.
        const uint32_t code = uint32_t(entry.code) >> (16 - entry.length);
        VlcTable[entry.amplitude][entry.run] = code << 16 | entry.length;
    }
    // The run index stands for one zero more than its value, as in the code list: index 6 gives
    // 0x1F86, the escape for 7 zeros.
    for (uint32_t run = 6; run < 16; ++run) VlcTable[0][run] = (kZeroRunEscapeCode | run) << 16 | 13;

    std::memset(VlcLengthTable, 0, sizeof VlcLengthTable);
    for (const dv::VlcCode& entry : dv::kVlcCodes) VlcLengthTable[entry.run][entry.amplitude] = entry.length;
    for (int run = 6; run < kLengthRuns; ++run) VlcLengthTable[run][0] = 13;
    for (int amplitude = kMaxTableAmplitude + 1; amplitude < 256; ++amplitude) VlcLengthTable[0][amplitude] = 16;
    // Pairs without a code of their own cost a zero run plus the coefficient at run 0. Magnitude
    // 100 after 10 zeros takes 13 + 16 = 29 bits. The entries for magnitude 0 and for run 0 must
    // be filled before this loop, which reads both.
    for (int amplitude = 1; amplitude < 256; ++amplitude) {
        for (int run = 1; run < kLengthRuns; ++run) {
            if (VlcLengthTable[run][amplitude] == 0) {
                VlcLengthTable[run][amplitude] = uint8_t(VlcLengthTable[run - 1][0] + VlcLengthTable[0][amplitude]);
            }
        }
    }
}

// Places codes into the area, then into the spill stream once the area is full.
struct Emitter {
    BlockArea& area;
    // Refers to the caller's counter, so the area's fill state outlives the Emitter.
    int32_t& free_bits;
    int32_t area_bits;
    MacroblockSpill& spill;
    bool spilled = false;
    bool dropped = false;

    void ToSpill(uint32_t code, int length) {
        // Once one code is dropped, later ones are dropped too, even if they would fit; otherwise
        // the stream would have a gap in its middle.
        if (dropped) return;
        spill.spillBudget -= length;
        if (spill.spillBudget < 0) {
            dropped = true;
            return;
        }
        PutBits(spill.words, spill.spillLength, code, length);
        spill.spillLength += length;
    }

    void Emit(uint32_t code, int length) {
        if (spilled) {
            ToSpill(code, length);
            return;
        }
        // The area fills from the front, so the write position is its size less the free bits.
        const int at = area_bits - free_bits;
        if (length <= free_bits) {
            PutBits(area.bits, at, code, length);
            free_bits -= length;
            return;
        }
        // The area ends inside this code: its leading bits fill it, the rest starts the spill.
        const int lead = free_bits, rest = length - lead;
        // With 4 bits free, a 10-bit code puts its top 4 bits here and its low 6 bits in the
        // spill. With none free, the whole code goes to the spill.
        if (lead > 0) PutBits(area.bits, at, code >> rest, lead);
        free_bits = 0;
        spilled = true;
        ToSpill(code & ((1u << rest) - 1), rest);
    }

    void EmitTable(uint32_t word, uint32_t sign) { Emit((word >> 16) | sign, int(word & 0xFFFF)); }

    void EmitAmplitudeEscape(uint32_t magnitude, uint32_t sign) {
        // Seven escape bits, 8 magnitude bits and the sign: magnitude 30, negative, gives 0xFE3D.
        // Only the low 8 bits of the magnitude are kept, so it must not exceed 255.
        Emit(kAmplitudeEscapeCode << 9 | (magnitude & 0xFF) << 1 | sign, 16);
    }

    // Needs a run of 1 to 16, since entry r stands for r + 1 zeros: three zeros use entry 2.
    void EmitZeros(int run) { EmitTable(VlcTable[0][run - 1], 0); }

    void EmitCoefficient(int run, uint32_t magnitude, uint32_t sign) {
        // Runs from 16 on lie outside VlcTable and go first, which keeps the lookups below within
        // its bounds. Such a run takes the zero-run escape, then the coefficient as if its run
        // were 0.
        if (run >= 16) {
            Emit(kZeroRunEscapeCode | uint32_t(run - 1), 13);
            if (magnitude <= kMaxTableAmplitude) {
                EmitTable(VlcTable[magnitude][0], sign);
            } else {
                EmitAmplitudeEscape(magnitude, sign);
            }
        } else if (magnitude > kMaxTableAmplitude) {
            if (run > 0) EmitZeros(run);
            EmitAmplitudeEscape(magnitude, sign);
        } else if (VlcTable[magnitude][run] != 0) {
            EmitTable(VlcTable[magnitude][run], sign);
        } else {
            // The pair has no joint code, so it is split in two. This needs a run of at least 1
            // here, and so a run-0 code for each table magnitude.
            EmitZeros(run);
            EmitTable(VlcTable[magnitude][0], sign);
        }
    }
};

}  // namespace

void BuildVlcTables() {
    static std::once_flag once;
    std::call_once(once, Build);
}

void PutBits(uint64_t* words, int at, uint32_t code, int length) {
    if (length <= 0) return;
    // Drops bits above `length`. The words are then only ORed into, so the target bits must be
    // zero beforehand.
    const uint64_t value = uint64_t(code) & ((uint64_t(1) << length) - 1);
    const int word = at >> 6, offset = at & 63;
    const int room = 64 - offset;
    if (length <= room) {
        words[word] |= value << (room - length);
    } else {
        // The code crosses a word boundary: at = 60 and length 10 leave room for 4 bits at the
        // bottom of this word, and the other 6 go to the top of the next.
        words[word] |= value >> (length - room);
        words[word + 1] |= value << (64 - (length - room));
    }
}

uint32_t GetBits(const uint64_t* words, int at, int length) {
    if (length <= 0) return 0;
    const int word = at >> 6, offset = at & 63;
    const int room = 64 - offset;
    uint64_t value;
    if (length <= room) {
        value = words[word] >> (room - length);
    } else {
        // Joins the two parts as PutBits split them; the next word is read only when the field
        // crosses into it. The mask below removes the bits in front of the field.
        value = words[word] << (length - room) | words[word + 1] >> (64 - (length - room));
    }
    return uint32_t(value & ((uint64_t(1) << length) - 1));
}

void CodeBlock(const int16_t* coefficients, BlockArea& area, int32_t& free_bits, int32_t area_bits,
               MacroblockSpill& spill, int last_position) {
    Emitter out{area, free_bits, area_bits, spill};
    // Only the nonzero positions are visited; the run is the gap since the previous one.
    uint64_t nonzero = 0;
    const int last = std::min(last_position, 63);
    // Starts at 1 because position 0 is not an AC coefficient. Bit p of the mask stands for
    // position p.
    for (int position = 1; position <= last; ++position) nonzero |= uint64_t(coefficients[position] != 0) << position;
    int previous = 0;
    while (nonzero != 0) {
        const int position = std::countr_zero(nonzero);
        // Clears the lowest set bit, the position just taken.
        nonzero &= nonzero - 1;
        const int c = coefficients[position];
        // Nonzero values at positions 1 and 5 give runs of 0 and 3. Zeros after the last nonzero
        // value are not coded; the end-of-block code covers them.
        out.EmitCoefficient(position - previous - 1, uint32_t(std::abs(c)), c < 0 ? 1 : 0);
        previous = position;
    }
    // The end-of-block code 0110 takes the same path as the others, so it too may be split,
    // spilled or dropped.
    out.Emit(0x6, 4);
    // ToSpill leaves the budget negative when it drops a code; zero keeps it a valid count for the
    // blocks that follow.
    if (out.dropped) spill.spillBudget = 0;
}

}  // namespace fw::dvencoder
