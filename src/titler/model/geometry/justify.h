#pragma once

// How the letters of a text field are placed along each row and how the rows are placed across
// the field's box, given the letters' laid-out edges. The field supplies its letters in text
// order; the steps move their positions along the row (x, or y for vertical text) and across it.

#include <cstdint>
#include <vector>

#include "titler/model/geometry/dbox.h"

namespace fw::titler {

// Justification codes of a field.
enum : int {
    kJustifyNone = 1, kJustifyStart = 2, kJustifyEnd = 3, kJustifyCentre = 4, kJustifyFullParagraph = 5,
    kJustifyFullEvery = 6, kJustifyTopCode = 7, kJustifyBottomCode = 8, kJustifyKeep = 10, kJustifyFreeze = 11,
};

struct ROW_LETTER {
    double start = 0, end = 0;  // edges along the row
    double along = 0;           // position along the row: moved by JustifyRow
    double across = 0;          // position across the rows: moved by PlaceRows
    bool space = false;
    bool spacer = false;        // codes 1, 2, 3, 5, 9, 11: the row is not justified
    bool row_mark = false;      // the last letter of a wrapped row
    bool row_end = false;       // a line end or wrapped spacer
};

struct ROW_LIMITS {
    double start = 0, end = 0;  // the usable span of the row
    int code = kJustifyNone;    // along-row code: horizontal text's horizontal code, vertical text's vertical
    bool right_to_left = false;
    bool vertical = false;
    double space_weight = 1;
};

// Places the row that starts at `first`; the index after the row's last walked letter, or -1
// when a spacer stopped it.
int JustifyRow(std::vector<ROW_LETTER>& letters, int first, const ROW_LIMITS& limits);

// The offset that moves the block of rows into the box `box` from its extent `extent`, and the
// extra distance between rows for full justification (`rows` rows). For vertical text `code` is
// the field's horizontal code and columns are placed across x.
void BlockOffset(const DBOX& box, const DBOX& extent, int rows, int code, bool vertical, double* offset,
                 double* spread);

// Moves every letter across by the block offset, later rows further by the spread. For vertical
// text `column_advance` takes off the part of the block that does not fill whole columns.
void PlaceRows(std::vector<ROW_LETTER>& letters, double offset, double spread, int rows, int code, bool vertical,
               double block_width, double column_advance);

}  // namespace fw::titler
