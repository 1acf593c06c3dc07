/*
 * Aligns letters that already have positions, first along their row and then across the block.
 * JustifyRow handles one row and returns the index where the next begins, so a caller can walk the
 * vector with it. BlockOffset works out one offset for the block and a spread between rows, and
 * PlaceRows adds such values to the letters. Both steps add to the existing positions, so
 * repeating one on the same letters moves them again.
 */
#include "titler/model/geometry/justify.h"

#include <algorithm>
#include <cmath>

namespace fw::titler {

// A row runs to a row_end, a row_mark or the end of the vector. The result is -1 for a bad first
// index or a spacer in the row; both are found before any letter moves.
int JustifyRow(std::vector<ROW_LETTER>& letters, int first, const ROW_LIMITS& limits) {
    const int n = int(letters.size());
    if (first < 0 || first >= n)
        return -1;
    int last = first;
    int spaces = 0, others = 0;
    double span_start = 0, span_end = 0;
    bool have_span = false, marked = false;
    for (int i = first; i < n; ++i) {
        const ROW_LETTER& l = letters[i];
        if (l.spacer)
            return -1;
        last = i;
        // The closing letter belongs to the row and moves with it, but is not counted or measured.
        if (l.row_end)
            break;
        // A space that ends a wrapped row moves with it but takes no part in its measure.
        if (l.row_mark && l.space) {
            marked = true;
            break;
        }
        if (l.space) {
            ++spaces;
        } else {
            ++others;
            // Vertical rows run downwards: their start is the highest edge, their end the lowest.
            const auto before = [&](double a, double b) { return limits.vertical ? a > b : a < b; };
            span_start = have_span && before(span_start, l.start) ? span_start : l.start;
            span_end = have_span && before(l.end, span_end) ? span_end : l.end;
            have_span = true;
        }
        if (l.row_mark) {
            marked = true;
            break;
        }
    }
    // In a vertical row these lengths are negative. With limits 100 to 0 and letters from 90 to
    // 30, the free length is -100 + 60 = -40, and centring shifts by -20 + 100 - 90 = -10, leaving
    // 20 at both ends.
    const double available = limits.end - limits.start;
    const double text = have_span ? span_end - span_start : 0;
    const double free_length = available - text;
    int code = limits.code;
    const int start_code = limits.vertical ? kJustifyTopCode : limits.right_to_left ? kJustifyEnd : kJustifyStart;
    // A row without a mark is the paragraph's last, so it is set to the starting side instead of
    // being stretched; kJustifyFullEvery stretches it as well.
    if (code == kJustifyFullParagraph && !marked)
        code = start_code;
    const bool is_start = code == kJustifyStart || (limits.vertical && code == kJustifyTopCode);
    const bool is_end = code == kJustifyEnd || (limits.vertical && code == kJustifyBottomCode);
    double shift = 0, stretch = 0;
    const bool first_is_space = letters[first].space;
    const double w = limits.space_weight;
    if (is_start) {
        shift = limits.start - span_start;
    } else if (is_end) {
        shift = limits.end - span_end;
    } else if (code == kJustifyCentre) {
        shift = free_length / 2 + limits.start - span_start;
    } else if (code == kJustifyFullParagraph || code == kJustifyFullEvery) {
        const bool rtl = limits.right_to_left && !limits.vertical;
        shift = rtl ? limits.end - span_end : limits.start - span_start;
        if (last > first) {
            const double stretched_spaces = w * (spaces - (first_is_space ? 1 : 0));
            // Right-to-left rows open up at spaces alone, with a negative stretch because the text
            // advances to the left.
            if (rtl) {
                if (spaces > 0 && stretched_spaces != 0)
                    stretch = -free_length / stretched_spaces;
            } else {
                // Each letter after the first weighs 1 and each space w. Four letters and an inner
                // space with w = 2 weigh 2 + 3 = 5, so a free length of 10 gives a stretch of 2
                // and the last letter moves by the full 10.
                const double weights = stretched_spaces + (others - (first_is_space ? 0 : 1));
                if (weights != 0)
                    stretch = free_length / weights;
            }
        }
    } else {
        return last + 1;
    }
    // A row of spaces alone has no measured span, so a shift worked out from its zero start would
    // mean nothing.
    if (!have_span)
        shift = 0;
    if (shift == 0 && stretch == 0)
        return last + 1;
    // Accumulates, so each letter is moved by the shift plus all the gaps opened before it.
    double running = shift;
    for (int i = first; i <= last; ++i) {
        ROW_LETTER& l = letters[i];
        // What ends the row stays next to its last letter.
        if (l.row_end || (l.row_mark && l.space))
            stretch = 0;
        if (i > first) {
            if (l.space)
                running += w * stretch;
            else if (!(limits.right_to_left && !limits.vertical))
                running += stretch;
        }
        l.along += running;
    }
    return last + 1;
}

void BlockOffset(const DBOX& box, const DBOX& extent, int rows, int code, bool vertical, double* offset,
                 double* spread) {
    *offset = 0, *spread = 0;
    if (!vertical) {
        // Spreading divides by rows - 1, so a single row is set to the top instead. With 40 to
        // spare, three rows get a spread of 20.
        if (code == kJustifyFullParagraph && rows < 2)
            code = kJustifyTopCode;
        switch (code) {
        case kJustifyCentre: *offset = box.top - extent.top - (box.Height() - extent.Height()) / 2; break;
        case kJustifyFullParagraph:
            *spread = (box.Height() - extent.Height()) / (rows - 1);
            *offset = box.top - extent.top;
            break;
        case kJustifyTopCode: *offset = box.top - extent.top; break;
        case kJustifyBottomCode: *offset = box.bottom - extent.bottom; break;
        default: break;
        }
        return;
    }
    // A single column falls back to the right side, where vertical text begins.
    if (code == kJustifyFullParagraph && rows < 2)
        code = kJustifyEnd;
    switch (code) {
    case kJustifyStart:
    case 9: *offset = box.left - extent.left; break;
    case kJustifyCentre: *offset = box.left - extent.left + (box.Width() - extent.Width()) / 2; break;
    case kJustifyFullParagraph:
        *spread = (box.Width() - extent.Width()) / (rows - 1);
        *offset = box.right - extent.right;
        break;
    case kJustifyEnd: *offset = box.right - extent.right; break;
    default: break;
    }
}

void PlaceRows(std::vector<ROW_LETTER>& letters, double offset, double spread, int rows, int code, bool vertical,
               double block_width, double column_advance) {
    if (offset == 0 && spread == 0)
        return;
    double running = offset;
    double step = spread;
    // Moves the first column left by what is left over from whole column advances, then takes that
    // back over the remaining steps. With width 250, advance 60 and three rows, the first column
    // moves 10, the second 5 and the last none. The conditions also keep both divisors above zero.
    if (vertical && rows > 1 && column_advance > 0 && (code == kJustifyEnd || code == kJustifyFullParagraph)) {
        const double remainder = std::fmod(block_width, column_advance);
        running -= remainder;
        step = spread - remainder / (rows - 1);
    }
    for (ROW_LETTER& l : letters) {
        l.across += running;
        // Steps after the closing letter has moved, so that letter stays with its own row.
        // Subtracting takes later rows down, or later columns left.
        if (l.row_end || l.row_mark)
            running -= step;
    }
}

}  // namespace fw::titler
