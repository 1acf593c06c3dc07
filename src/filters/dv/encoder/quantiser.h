#pragma once

#include <cstdint>

#include "filters/dv/encoder/encode_segment.h"

// Quantisation, bit counting and the rate control that picks one quantisation number per video
// segment so that its codes fill the segment's space as closely as they can without exceeding it.
namespace fw::dvencoder {

// Builds the step tables; safe to call more than once and from several threads.
void BuildQuantTables();

// Quantises `transformed` (scan order) into `quantised` at quantisation number `qno` for a block
// of class `block_class`, and gives the AC bits that CodeBlock will need, end of block included.
// Positions 0..15 are always processed, groups of four beyond them while `last_position` reaches
// them; magnitudes that would not fit the code's eight bits are held at 255.
int32_t QuantiseCountSd(const int16_t* transformed, int16_t* quantised, int block_class, int qno, int last_position);
void QuantiseSd(const int16_t* transformed, int16_t* quantised, int block_class, int qno, int last_position);

// The 100 Mb/s form with 64 multipliers for one index and class; -1 when a quantised AC
// magnitude reaches 256.
int32_t QuantiseCountHd(const int16_t* transformed, int16_t* quantised, const int16_t* multipliers,
                        int last_position);

// As QuantiseCountHd, with every AC magnitude held at 255 and nothing counted.
void QuantiseHdHeld(const int16_t* transformed, int16_t* quantised, const int16_t* multipliers, int last_position);

// Multipliers of the 100 Mb/s formats in the encoding direction: [weight row][qno][class][64].
// Rows 0, 1 serve 1080-line luma and chroma, rows 2, 3 the 720-line format.
const int16_t* HdMultipliers(int weight_row, int qno, int block_class);

// Budgets: the AC space of one segment.
constexpr int32_t kSegmentBudget6 = 2680;
constexpr int32_t kSegmentBudget4 = 2640;
constexpr int32_t kSegmentBudget8 = 2560;

// The AC space of a 25 or 50 Mb/s segment, and the bits its blocks take at `qno` (the quantised
// blocks of that number are left in the record).
int32_t SegmentBudgetSd(const EncodeSegment& segment);
int32_t CountSegmentSd(EncodeSegment& segment, int qno);

// Chooses the segment's quantisation number, leaves the quantised blocks of that number in the
// record and writes it to every `qno` entry and to `qnoStart`.
void SearchQnoSd(EncodeSegment& segment);
// `weight_rows` is 0 for the 1080-line formats and 2 for the 720-line format; writes the classes too.
void SearchQnoHd(EncodeSegment& segment, int weight_rows);

}  // namespace fw::dvencoder
