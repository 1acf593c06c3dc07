#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "filters/dv/dv_decoder_segment.h"

namespace fw::dv {

// Zigzag scan of 8-8 blocks: scan position to row * 8 + column.
extern const std::array<uint8_t, 64> kScan88;

// Quantisation row of a block: its macroblock's QNO plus the offset of its class.
int QuantisationRow(uint32_t qno, uint32_t flags);

// Turns a block into pixels and clears its coefficients. Full size writes 8 lines of 8 bytes, half
// size 4 lines of 4 bytes (the first field for 2-4-8 blocks), quarter size a 2 x 2 tile as 4
// consecutive bytes. `pitch` is the signed step between lines in bytes.
void ReconstructFull(DecodedBlock& block, int row, uint8_t* out, ptrdiff_t pitch);
void ReconstructHalf(DecodedBlock& block, int row, uint8_t* out, ptrdiff_t pitch);
void ReconstructQuarter(DecodedBlock& block, int row, uint8_t* out);

}  // namespace fw::dv
