/*
 * Lays out the letters of a text field: a pass walks the field's letter chain, gives letters a
 * row, a position and an advance, and then settles the box around the result. The pen, the row's
 * limits and the tab state live in the field's own layout record, so a pass starts from values the
 * previous one left, such as the first row's offset. Starting a row sets the limits and the pen,
 * placing a letter moves the pen, and closing a row justifies it before the next one replaces that
 * state. Afterwards the text box is measured, the box may grow or move to the safe title area, and
 * the text is either scaled by a fit matrix or shifted by its justification. Heights run upwards,
 * so rows and vertical text advance towards smaller y.
 */
#include "titler/render/field_layout.h"

#include "titler/model/tablist.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "titler/model/dnode.h"
#include "titler/model/font.h"
#include "titler/model/geometry/justify.h"
#include "titler/model/text_edit.h"
#include "titler/render/typeface.h"

namespace fw::titler {

namespace {

enum : std::uint16_t {
    kCodeCenterTab = 1, kCodeRightTab = 2, kCodeDecimalTab = 3, kCodeCenterMarker = 5, kCodeFixed = 6,
    kCodeTab = 9, kCodeReturn = 10, kCodeLeftTab = 11, kCodeSpace = 32,
};
// These values equal the letter codes of the explicit tabs (1, 2, 3 and 11), which lets PlaceTab
// use such a letter's code directly as its kind. Changing one set without the other breaks that.
enum : int { kTabCenter = 1, kTabRight = 2, kTabDecimal = 3, kTabLeft = 11 };

// Gives an empty pointer when there is no font. Callers test the face and fall back on fixed
// proportions, such as 0.7 of the height for capitals and 0.25 for a space.
KPTR<TYPEFACE> TypefaceOf(const FONT* font) {
    if (!font)
        return {};
    return TYPEFACE::Find(font->typeface.empty() ? TYPEFACE::DefaultFontName() : font->typeface, font->bold != 0,
                          font->italic != 0);
}

double FontHeight(const FONT* font) { return font ? font->size : 1.0; }

bool IsSpacer(std::uint16_t c) {
    return c == kCodeCenterTab || c == kCodeRightTab || c == kCodeDecimalTab || c == kCodeCenterMarker ||
           c == kCodeTab || c == kCodeLeftTab;
}
// A row may break after a letter in these ranges without a space, and WrapTest ends a word at such
// a letter.
bool IsEastAsian(std::uint16_t c) {
    return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}
// Covers the tabs, the fixed item and the return, which end a run measured by RunLength. Codes 4
// and 13 are left out and so count as part of a run, as does a space.
bool IsControl(std::uint16_t c) { return c >= 1 && c <= 16 && c != 4 && c != 13; }

// One pass of the layout over a field.
class Layout {
public:
    explicit Layout(FIELD& field) : _f(field), _s(field.layout) {}

    void Run();

private:
    bool Vertical() const { return _mode == 3 || _mode == 4; }
    bool RightToLeft() const { return _mode == 2; }
    double Along(const LETTER& l) const { return Vertical() ? l.fixed_advance_y : l.fixed_advance_x; }
    // Kerning shift of the letter along the row; it is kept apart from the advance, so tab
    // arithmetic has to add it separately.
    double KernAlong(const LETTER& l) const { return Vertical() ? l.ty : l.tx; }
    double& PenAlong() { return Vertical() ? _s.pen_y : _s.pen_x; }
    // Vertical fields count as direction 1 here, the same as left-to-right ones.
    int FieldDirection() const { return RightToLeft() ? 2 : 1; }
    // A row on a path runs the length of its section of the path.
    double RowLength() const {
        // A path length of zero or less means the row takes its length from the box.
        const double path = _f.PathRowLength(_s.row_index);
        return path > 0 ? path : Vertical() ? _box.Height() : _box.Width();
    }

    void Start(LETTER* first);
    void StartRow(LETTER* letter);
    void NewRow(LETTER* letter);
    void PlaceLetter(LETTER* letter);
    void PlaceFixed(LETTER* letter);
    void PlaceTab(LETTER* letter);
    int WrapTest(LETTER* letter, double& pen);
    bool NextWordOverflows(LETTER* letter);
    double RunLength(LETTER* after, std::uint16_t stop) const;
    void JustifyRow(LETTER* first, LETTER* end);
    void SetAdvanceAlong(LETTER& l, double along);
    void ComputeTextBox();
    void GrowWidth();
    void GrowHeight();
    bool AlignToFrame();
    void ComputeFit();
    void AlignRowsInBox();
    void AlignColumnsInBox();

    FIELD& _f;
    FIELD::LayoutState& _s;
    // The field's box as read at the start of the pass. Growing and aligning change the FBOX
    // itself, so Run reads this copy again before fitting.
    DBOX _box;
    int _mode = 1;
    // The letter that closed the row above, null during the first row; its font sets the line
    // step.
    LETTER* _previous = nullptr;
};

void Layout::SetAdvanceAlong(LETTER& l, double along) {
    if (Vertical())
        l.fixed_advance_x = 0, l.fixed_advance_y = along;
    else
        l.fixed_advance_x = along, l.fixed_advance_y = 0;
}

// Measures the letters after `after` up to a control code, the `stop` character or the end of the
// text. It looks ahead at letters not yet placed, hence the metrics update. The result is negative
// for vertical text. The kerning difference of the two ends is added: advances of 10, 10 and 10
// with a first shift of 1 and a last of 3 give 32.
double Layout::RunLength(LETTER* after, std::uint16_t stop) const {
    double length = 0;
    LETTER* first = nullptr;
    LETTER* last = nullptr;
    for (LETTER* l = after ? after->NextLetter() : nullptr; l; l = l->NextLetter()) {
        if (IsControl(l->Code()) || l->Code() == stop)
            break;
        l->UpdateMetrics();
        length += Vertical() ? -l->advance : l->advance;
        if (!first)
            first = l;
        last = l;
    }
    if (first)
        length += KernAlong(*last) - KernAlong(*first);
    return length;
}

void Layout::Start(LETTER* first) {
    // StartRow increments the index, so the first row becomes 0.
    _s.row_index = -1;
    const FONT* font = _f.GetFont();
    _mode = font ? font->orientation : 1;
    if (_mode < 1 || _mode > 4)
        _mode = 1;
    // Has to be set before StartRow, because GetLineAdvance reads the field's direction to choose
    // between a row step and a column step.
    _f.direction = _mode;
    const KPTR<TYPEFACE> face = TypefaceOf(font);
    const double c = face ? face->cap_height : 0.7, s = face ? face->line_scale : 1.0, h = FontHeight(font);
    _s.run_direction = RightToLeft() ? 2 : 1;
    // StartRow takes a full line step off this value, so it begins above the first baseline by
    // that step. With a height of 100, a cap height of 0.7, a line scale of 1.2, no leading and a
    // box top of 500, it is 550 here and 430 after the step: the capitals' tops touch the box top.
    if (Vertical())
        _s.baseline = _box.right;
    else if (RightToLeft())
        _s.baseline = _box.top + (s - c) * h;
    else
        _s.baseline = _box.top - _s.first_row_offset + (s - c) * h;
    StartRow(first);
    _s.first_baseline = _s.baseline;
}

// Resets the tab state, sets the row's limits and moves the baseline one step on. A null letter is
// valid: it comes from a return at the end of the text, and the pen then stands in the new empty
// row.
void Layout::StartRow(LETTER* letter) {
    if (letter)
        letter->UpdateMetrics();
    ++_s.row_index;
    _s.row_first_letter = letter;
    _s.tab_flags = 0;
    _s.tab_index = 0;
    // The line step takes its leading from the letter that ends the paragraph, since the place
    // where this row will wrap is not known yet.
    LETTER* end = letter;
    while (end && end->Code() != kCodeReturn && end->NextLetter())
        end = end->NextLetter();
    const double advance = GetLineAdvance(_f, _previous, end);
    if (Vertical()) {
        _s.row_start = _box.top;
        // The row runs downwards, so its end is smaller than its start; the tab and wrap
        // arithmetic relies on that sign.
        _s.row_end = _s.row_start - RowLength();
        _s.baseline -= advance;
        _s.pen_x = _s.baseline, _s.pen_y = _s.row_start;
    } else {
        _s.row_start = _box.left;
        _s.row_end = _s.row_start + RowLength();
        _s.baseline -= advance;
        // A right-to-left row keeps its start at the left edge and its end at the right; the pen
        // is what begins at the far side.
        _s.pen_x = RightToLeft() ? _s.row_end : _s.row_start;
        _s.pen_y = _s.baseline;
    }
}

// Moves `pen` over one letter and returns 1 when it reaches or passes the row's end, 0 when the
// word ends here and fits, and -1 when the word goes on. Touching the end counts as passing: in a
// row from 0 to 100, a pen at 90 gives 1 for an advance of 10 and -1 for an advance of 9. A row
// whose tabs are all other than left tabs (flags equal to 1) does not wrap.
int Layout::WrapTest(LETTER* l, double& pen) {
    if (!_f.wordwrap || _s.tab_flags == 1)
        return 0;
    const std::uint16_t c = l->Code();
    if ((l->LetterFlags() & kLetterBlank) && c != kCodeRightTab && c != kCodeLeftTab)
        return 0;
    double advance;
    if (c == kCodeRightTab || c == kCodeLeftTab) {
        // These tabs are judged by the text that follows them, not by a width of their own.
        advance = RunLength(l, 0);
    } else {
        l->UpdateMetrics();
        advance = Vertical() ? -l->advance : l->advance;
    }
    // For horizontal text the two negations leave the sign PlaceLetter will store: positive for a
    // left-to-right glyph and negative for a right-to-left one, whichever way the field runs.
    if (l->glyph_direction != FieldDirection())
        advance = -advance;
    if (RightToLeft())
        advance = -advance;
    pen += advance;
    const bool passed = RightToLeft() ? pen <= _s.row_start : Vertical() ? pen <= _s.row_end : pen >= _s.row_end;
    if (passed)
        return 1;
    return IsEastAsian(c) ? 0 : -1;
}

// Tries the coming word on a copy of the pen, so the layout state stays as it is. Running out of
// letters means the word fits.
bool Layout::NextWordOverflows(LETTER* letter) {
    double pen = PenAlong();
    for (LETTER* l = letter->NextLetter(); l; l = l->NextLetter()) {
        const int test = WrapTest(l, pen);
        if (test == 1)
            return true;
        if (test == 0)
            return false;
    }
    return false;
}

// Places one letter at the pen, then decides whether the row ends after it. A row mark on the
// letter records such a break.
void Layout::PlaceLetter(LETTER* letter) {
    letter->UpdateMetrics();
    // A letter advances the way its own glyph runs: leftwards when it runs right to left.
    SetAdvanceAlong(*letter, Vertical() || letter->glyph_direction == 2 ? -letter->advance : letter->advance);
    // A run of the other direction is laid out backwards from where it starts.
    const std::uint16_t direction = letter->glyph_direction == 2 ? 2 : 1;
    // The pen jumps across a run of the other direction when it starts and again when it ends. In
    // a left-to-right field with the pen at 50, a right-to-left run 30 wide starts at 80 and its
    // letters step back to 50; the next left-to-right letter finds a stored sum of -30 and the pen
    // returns to 80.
    if (direction != _s.run_direction) {
        _s.run_direction = direction;
        double back = 0;
        if (direction == FieldDirection()) {
            // Back in the field's direction: sum the stored advances of the run just placed. The
            // row check stops the walk at the row's start, since the pen began afresh there.
            for (LETTER* l = letter->PrevLetter(); l && l->glyph_direction != direction && l->row == letter->row;
                 l = l->PrevLetter())
                back += Along(*l);
        } else {
            // Entering the other direction: the run is still unplaced, so its width is summed from
            // fresh metrics and not from stored advances.
            for (LETTER* l = letter; l && l->glyph_direction == direction && l->Code() != kCodeReturn; l = l->NextLetter()) {
                l->UpdateMetrics();
                back += Vertical() ? -l->advance : l->advance;
            }
        }
        PenAlong() -= direction == 2 && !RightToLeft() ? -back : back;
    }
    letter->layout_x = _s.pen_x, letter->layout_y = _s.pen_y;
    // A combined letter leaves the pen alone, so the letter after it is placed from the same
    // point.
    if (!(letter->LetterFlags() & kLetterCombined)) {
        _s.pen_x += letter->fixed_advance_x;
        _s.pen_y += letter->fixed_advance_y;
    }
    const std::uint16_t c = letter->Code();
    // The space or East Asian letter stays at the end of the old row and the next letter opens the
    // new one.
    if ((c == kCodeSpace || IsEastAsian(c)) && NextWordOverflows(letter)) {
        letter->SetLetterFlags(kLetterRowMark);
        NewRow(letter);
        return;
    }
    if (LETTER* next = letter->NextLetter(); next && next->Code() != kCodeReturn && !IsSpacer(next->Code())) {
        double pen = PenAlong();
        // A word longer than the row breaks before the letter that would pass its end.
        if (c != kCodeSpace && WrapTest(next, pen) == 1 && letter != _s.row_first_letter) {
            letter->SetLetterFlags(kLetterRowMark);
            NewRow(letter);
            return;
        }
    }
    // Removes a mark an earlier pass may have left; a stale one would be handed to the
    // justification as a row break.
    letter->ClearLetterFlags(kLetterRowMark);
}

// No wrap test follows, so the layout does not wrap right after a fixed item.
void Layout::PlaceFixed(LETTER* letter) {
    letter->UpdateMetrics();
    letter->layout_x = _s.pen_x, letter->layout_y = _s.pen_y;
    SetAdvanceAlong(*letter, Vertical() ? -letter->advance : letter->advance);
    _s.pen_x += letter->fixed_advance_x;
    _s.pen_y += letter->fixed_advance_y;
}

// Moves the pen to the tab's target and stores the gap as the tab's own advance. The target is
// found first, then shifted by the length of the text that follows, according to the kind of tab.
void Layout::PlaceTab(LETTER* letter) {
    letter->ClearLetterFlags(kLetterWrapEnd);
    letter->layout_x = _s.pen_x, letter->layout_y = _s.pen_y;
    LETTER* previous = letter->PrevLetter();
    // The gap starts where the previous letter really stands, its kerning shift included.
    if (previous && !IsControl(previous->Code()))
        (Vertical() ? letter->layout_y : letter->layout_x) += KernAlong(*previous);
    const std::uint16_t c = letter->Code();
    double target;
    int kind;
    if (c == kCodeCenterMarker) {
        target = (_s.row_start + _s.row_end) / 2;
        kind = kTabCenter;
    } else if (auto* list = dynamic_cast<TABLIST*>(_f.GetTablist());
               c == kCodeTab && list && list->GetCount() > 0) {
        // A plain tab goes to the next stop of its row, a percentage of the row from its start;
        // past the last stop it ends the row and the text goes on at the first stop of the next.
        const int count = list->GetCount();
        // With three stops, the fourth plain tab of a row gives 4 > 3 and starts a new row. The
        // index is set to 1 after NewRow because StartRow clears it.
        if (++_s.tab_index > count) {
            letter->SetLetterFlags(kLetterWrapEnd);
            NewRow(letter);
            _s.tab_index = 1;
        }
        const int index = _s.tab_index;
        const TABLIST::Stop& stop = list->GetStop(RightToLeft() ? count - index : index - 1);
        kind = stop.kind;
        // In a row from 100 to 500 a stop at 25 lands on 200; in a vertical row from 500 down to
        // 100 it lands on 400.
        target = _s.row_start + (_s.row_end - _s.row_start) * stop.position * 0.01;
    } else if (c == kCodeTab) {
        // A field without tab stops advances a plain tab by one space width.
        const KPTR<TYPEFACE> face = TypefaceOf(letter->GetFont());
        const double space = (face ? face->GetAdvance(32, false) : 0.25) * FontHeight(letter->GetFont()) *
                             (letter->GetFont() ? letter->GetFont()->width * 0.01 : 1.0);
        // Returning early leaves the tab flags unset, so a row with such tabs can still wrap and
        // be justified.
        SetAdvanceAlong(*letter, Vertical() ? -space : RightToLeft() ? -space : space);
        _s.pen_x += letter->fixed_advance_x;
        _s.pen_y += letter->fixed_advance_y;
        return;
    } else {
        kind = c;
        target = _s.row_start + KernAlong(*letter);
    }
    // JustifyRow leaves the row alone for either bit, while WrapTest stops wrapping only when bit
    // 1 stands alone; a left tab in the row keeps wrapping on.
    _s.tab_flags |= kind == kTabLeft ? 2 : 1;
    // A decimal tab aligns on its tab list's decimal character (the preference's without a list).
    std::uint16_t decimal = 0;
    if (kind == kTabDecimal) {
        const auto* list = dynamic_cast<TABLIST*>(_f.GetTablist());
        decimal = std::uint16_t(list ? list->DecimalChar() : DecimalTabPreference());
    }
    // For a decimal tab the run stops before the decimal character. With digits 10 wide and a stop
    // at 300, "12.50" measures 20 and starts at 280, which puts the point at 300. Without that
    // character the run is measured to its end, so its end meets the stop.
    const double run = RunLength(letter, decimal);
    switch (kind) {
    case kTabCenter: target -= run / 2; break;
    case kTabRight: if (!RightToLeft()) target -= run; break;
    case kTabDecimal: target -= run; break;
    case kTabLeft: if (RightToLeft()) target -= run; break;
    default: break;
    }
    PenAlong() = target;
    // Negative in a left-to-right row when the target lies behind the tab's position.
    SetAdvanceAlong(*letter, PenAlong() - (Vertical() ? letter->layout_y : letter->layout_x));
}

// Copies the row, `end` included, into plain records, lets the shared justification move them and
// writes back the positions along the row. Advances and positions across the row stay as they
// were.
void Layout::JustifyRow(LETTER* first, LETTER* end) {
    // A row with tabs stays where its tab stops put it.
    if (!first || _s.tab_flags)
        return;
    std::vector<LETTER*> row;
    std::vector<ROW_LETTER> walked;
    for (LETTER* l = first; l; l = l->NextLetter()) {
        const std::uint16_t c = l->Code();
        ROW_LETTER r;
        r.along = Vertical() ? l->layout_y : l->layout_x;
        r.across = Vertical() ? l->layout_x : l->layout_y;
        r.space = c == kCodeSpace;
        r.spacer = IsSpacer(c);
        r.row_mark = l->HasRowMark();
        r.row_end = c == kCodeReturn || l->IsWrapEnd();
        // The letter's edges along the row from its laid-out position and width.
        const double width = std::fabs(Vertical() ? l->fixed_advance_y : l->glyph_width);
        // A right-to-left glyph lies to the left of its position: at 80 with a width of 10 it
        // covers 70 to 80. A vertical one lies below its position.
        if (Vertical())
            r.start = r.along, r.end = r.along - width;
        else if (l->glyph_direction == 2)
            r.start = r.along - width, r.end = r.along;
        else
            r.start = r.along, r.end = r.along + width;
        row.push_back(l);
        walked.push_back(r);
        if (l == end)
            break;
    }
    ROW_LIMITS limits;
    limits.start = _s.row_start, limits.end = _s.row_end;
    limits.code = Vertical() ? _f.vertical : _f.horizontal;
    limits.right_to_left = RightToLeft();
    limits.vertical = Vertical();
    limits.space_weight = _f.extra_space;
    const int past = fw::titler::JustifyRow(walked, 0, limits);
    // A negative result means nothing is to be moved; otherwise it is the number of leading
    // records to write back.
    if (past < 0)
        return;
    for (int i = 0; i < past; ++i)
        (Vertical() ? row[i]->layout_y : row[i]->layout_x) = walked[i].along;
}

// Closes the row at `letter`, which may be a return, the last letter before a wrap or a tab past
// the last stop, and opens the next one.
void Layout::NewRow(LETTER* letter) {
    if (letter->Code() == kCodeReturn) {
        letter->layout_x = _s.pen_x, letter->layout_y = _s.pen_y;
        // A return gets the rest of the row as its advance, so its extent reaches the row's end.
        if (Vertical())
            letter->fixed_advance_x = 0, letter->fixed_advance_y = _s.row_end - _s.pen_y;
        else
            letter->fixed_advance_x = RightToLeft() ? _s.row_start - _s.pen_x : _s.row_end - _s.pen_x,
            letter->fixed_advance_y = 0;
    }
    // Has to come before StartRow, which overwrites the first letter, the limits and the tab flags
    // this call depends on.
    JustifyRow(_s.row_first_letter, letter);
    _previous = letter;
    StartRow(letter->NextLetter());
}

// Joins the cells of the letters, from cap height to descent, into the field's text box. Returns
// are skipped, as their advance spans the unused rest of a row and would stretch the box to the
// row's end.
void Layout::ComputeTextBox() {
    bool any = false;
    DBOX box;
    for (LETTER* l = _f.FirstLetter(); l; l = l->NextLetter()) {
        if (l->Code() == kCodeReturn)
            continue;
        const KPTR<TYPEFACE> face = TypefaceOf(l->GetFont());
        const double h = FontHeight(l->GetFont());
        const double ascent = (face ? face->cap_height : 0.7) * h, descent = (face ? face->descent * face->line_units / 2048 : -0.2) * h;
        DBOX cell;
        if (Vertical()) {
            // A column's letter stands right of its column line: an upright glyph across its
            // width, a turned one across the span from its descent to its cap height.
            const bool turned = l->GetFont() && l->GetFont()->orientation == kTopToBottomRotated;
            const double across = turned ? ascent - descent : l->glyph_width;
            const double y0 = std::min(l->layout_y, l->layout_y + l->fixed_advance_y);
            const double y1 = std::max(l->layout_y, l->layout_y + l->fixed_advance_y);
            cell = DBOX{l->layout_x, y1, l->layout_x + across, y0};
        } else {
            // Advances can be negative, so the two ends are sorted before they are joined.
            const double x0 = std::min(l->layout_x, l->layout_x + l->fixed_advance_x);
            const double x1 = std::max(l->layout_x, l->layout_x + l->fixed_advance_x);
            cell = DBOX{x0, l->layout_y + ascent, x1, l->layout_y + descent};
        }
        // The first cell replaces the empty box; joining it instead would pull the box's initial
        // corner into the result.
        if (!any)
            box = cell, any = true;
        else
            box = DBOX{std::min(box.left, cell.left), std::max(box.top, cell.top), std::max(box.right, cell.right),
                       std::min(box.bottom, cell.bottom)};
    }
    // A field with no letters has its own box as text box.
    _s.text_box = any ? box : _box;
}

// Sets the box's right edge from the measured text, for horizontal left-to-right fields that grow
// in width. Letters are not moved, so this must follow ComputeTextBox.
void Layout::GrowWidth() {
    if (_f.auto_size != kGrowWidth || Vertical() || RightToLeft())
        return;
    FBOX* fbox = _f.GetFbox(true);
    DBOX& box = fbox->box;
    const DBOX& text = _s.text_box;
    if (text.left == box.left && text.top == box.top && text.right == box.right && text.bottom == box.bottom)
        return;
    double right;
    if (!_f.FirstLetter()) {
        const KPTR<TYPEFACE> face = TypefaceOf(_f.GetFont());
        const FONT* font = _f.GetFont();
        // An empty field stays one space wide.
        right = _s.row_start + (face ? face->GetAdvance(32, false) : 0.25) * FontHeight(font) *
                                   (font ? font->width * 0.01 : 1.0);
    } else {
        // A margin of the node's unit box (as wide as the box is in heights) through its matrix.
        const MAT4& m = _f.GetLocalMatrix();
        const double ratio = box.Height() != 0 ? box.Width() / box.Height() : 0;
        double lo = 1e300, hi = -1e300, low_y = 1e300, high_y = -1e300;
        for (double x : {0.0, ratio})
            for (double y : {0.0, 1.0}) {
                const DPOINT p = m.Apply(DPOINT{x, y});
                lo = std::min(lo, p.x), hi = std::max(hi, p.x), low_y = std::min(low_y, p.y), high_y = std::max(high_y, p.y);
            }
        // The margin is the width of the box around the four transformed corners, or zero when
        // that box has no area.
        const double margin = (hi - lo) * (high_y - low_y) != 0 ? hi - lo : 0;
        right = _s.row_start + text.Width() + margin;
    }
    // The stored row end moves with the box so that both describe the same edge.
    _s.row_end = right;
    box.right = right;
}

// Sets the bottom edge to the text's, which can shrink the box as well as extend it. Fields that
// grow in width grow in height too.
void Layout::GrowHeight() {
    if (_f.auto_size != kGrowWidth && _f.auto_size != kGrowHeight)
        return;
    FBOX* fbox = _f.GetFbox(true);
    DBOX& box = fbox->box;
    if (!_f.FirstLetter()) {
        const KPTR<TYPEFACE> face = TypefaceOf(_f.GetFont());
        box.bottom = box.top - (face ? face->line_scale : 1.0) * FontHeight(_f.GetFont());
        return;
    }
    const DBOX& text = _s.text_box;
    // Text rising above the box lifts its top, and the offset absorbs the lift so the next pass
    // keeps the same baseline. A top of 400 with offset 0 and text reaching 420 gives an offset of
    // 20 and a top of 420; 420 - 20 is again the 400 that Start works from.
    if (text.Height() > box.Height() && text.top > box.top) {
        _s.first_row_offset = text.top - (box.top - _s.first_row_offset);
        box.top = text.top;
    }
    box.bottom = text.bottom;
}

// Moves the field's box so that it stands where its layer justification puts it in the safe
// title area; true when it moved.
bool Layout::AlignToFrame() {
    const DBOX frame = SafeTitleBox();
    FBOX* fbox = _f.GetFbox(true);
    DBOX& box = fbox->box;
    double dx = 0, dy = 0;
    // The value kJustifyOff, which Run sets for its second pass, leaves the box where it is on
    // that axis.
    switch (_f.horizontal2) {
    case kJustifyLeft: dx = frame.left - box.left; break;
    case kJustifyRight: dx = frame.right - box.right; break;
    case kJustifyCenter: dx = frame.Center().x - box.Center().x; break;
    default: break;
    }
    switch (_f.vertical2) {
    case kJustifyCenter: dy = frame.Center().y - box.Center().y; break;
    case kJustifyTop: dy = frame.top - box.top; break;
    case kJustifyBottom: dy = frame.bottom - box.bottom; break;
    default: break;
    }
    if (dx == 0 && dy == 0)
        return false;
    box.Offset(dx, dy);
    return true;
}

// Builds the matrix that maps the text box into the field's box. It stays the identity for fields
// that do not scale and for text without area, which also keeps the divisions below from a zero
// divisor.
void Layout::ComputeFit() {
    _s.fit_matrix = MAT4::Identity();
    const DBOX& text = _s.text_box;
    if (_f.auto_size == kAutoSizeOff || _f.auto_size == kGrowWidth || _f.auto_size == kGrowHeight ||
        text.Width() <= 0 || text.Height() <= 0)
        return;
    double sx = _box.Width() / text.Width(), sy = _box.Height() / text.Height();
    // Text of 200 x 50 in a box of 100 x 100 gives 0.5 and 2; keeping the aspect uses 0.5 for
    // both, so the text becomes 100 x 25 and 75 of the height is spare.
    if (_f.maintain_aspect)
        sx = sy = std::min(sx, sy);
    if (_f.auto_size == kShrinkToFit) {
        sx = std::min(sx, 1.0), sy = std::min(sy, 1.0);
        if (sx == 1 && sy == 1)
            return;
    }
    double x0 = _box.left, y0 = _box.top;
    const double spare_x = _box.Width() - text.Width() * sx, spare_y = _box.Height() - text.Height() * sy;
    if (_f.horizontal == kJustifyRight)
        x0 += spare_x;
    else if (_f.horizontal == kJustifyCenter)
        x0 += spare_x / 2;
    // Since y runs upwards, centring lowers the top by half the spare height: 37.5 in a case with
    // 75 to spare.
    if (_f.vertical == kJustifyCenter)
        y0 -= spare_y / 2;
    else if (_f.vertical == kJustifyBottom)
        y0 = _box.bottom + text.Height() * sy;
    // Brings the text's top left corner to the origin, scales there, then moves it to its place;
    // scaling before the first move would scale the corner's own offset as well.
    _s.fit_matrix = MAT4::Translation(-text.left, -text.top, 0) * MAT4::Scaling(sx, sy, 1) * MAT4::Translation(x0, y0, 0);
}

// Shifts the rows as a block and, for full justification, widens the steps between them. Positions
// change in place, so it relies on freshly laid out letters.
void Layout::AlignRowsInBox() {
    if (Vertical()) {
        AlignColumnsInBox();
        return;
    }
    const int code = _f.vertical;
    if (code != kJustifyCenter && code != kJustifyFull && code != kJustifyTop && code != kJustifyBottom)
        return;
    // Full justification spreads the rows over the box: the first at its top, the last at its
    // bottom, the rest evenly between; a single row sits at the top.
    int rows = 0;
    for (LETTER* l = _f.FirstLetter(); l; l = l->NextLetter())
        rows = std::max(rows, l->row + 1);
    double offset = 0, spread = 0;
    BlockOffset(_box, _s.text_box, rows, code, false, &offset, &spread);
    if (offset == 0 && spread == 0)
        return;
    // An offset of -10 with a spread of 5 moves row 0 by -10 and row 2 by -20.
    for (LETTER* l = _f.FirstLetter(); l; l = l->NextLetter())
        l->layout_y += offset - spread * std::max(l->row, 0);
    _s.text_box.top += offset;
    // The bottom follows the last row's shift, so the text box need not be measured again.
    _s.text_box.bottom += offset - spread * std::max(rows - 1, 0);
}

// Vertical text places its columns across the box by the horizontal justification.
void Layout::AlignColumnsInBox() {
    const int code = _f.horizontal;
    if (code != kJustifyLeft && code != kJustifyRight && code != kJustifyCenter && code != kJustifyFull && code != 9)
        return;
    std::vector<LETTER*> letters;
    std::vector<ROW_LETTER> walked;
    int columns = 0;
    for (LETTER* l = _f.FirstLetter(); l; l = l->NextLetter()) {
        ROW_LETTER r;
        r.across = l->layout_x;
        r.row_end = l->Code() == kCodeReturn || l->IsWrapEnd();
        r.row_mark = l->HasRowMark();
        letters.push_back(l);
        walked.push_back(r);
        columns = std::max(columns, l->row + 1);
    }
    if (letters.empty())
        return;
    double offset = 0, spread = 0;
    BlockOffset(_box, _s.text_box, columns, code, true, &offset, &spread);
    const double column_advance = GetLineAdvance(_f, nullptr, nullptr);
    // Works on the records' positions across the columns; the loop below copies them back, and the
    // text box is measured again because the columns have moved.
    PlaceRows(walked, offset, spread, columns, code, true, _s.text_box.Width(), column_advance);
    for (std::size_t i = 0; i < letters.size(); ++i)
        letters[i]->layout_x = walked[i].across;
    ComputeTextBox();
}

// Performs the whole pass in a fixed order: place, measure, grow, align to the frame, then fit or
// justify. Later steps read the text box and the box that earlier ones have set.
void Layout::Run() {
    _f.needs_layout = 0;
    _box = _f.GetBox();
    // Each pass measures every letter once more: neighbours may have changed around it.
    for (LETTER* l = _f.FirstLetter(); l; l = l->NextLetter())
        l->SetRecheck(true);
    LETTER* first = _f.FirstLetter();
    Start(first);
    LETTER* last = nullptr;
    for (LETTER* l = first; l; l = l->NextLetter()) {
        // Set before placing, because PlaceLetter compares rows. A letter that closes a row keeps
        // that row's index, as NewRow raises the counter only afterwards.
        l->row = _s.row_index;
        const std::uint16_t c = l->Code();
        if (c == kCodeReturn)
            NewRow(l);
        else if (IsSpacer(c))
            PlaceTab(l);
        else if (c == kCodeFixed)
            PlaceFixed(l);
        else
            PlaceLetter(l);
        last = l;
    }
    // The last row has no NewRow to justify it, unless the text ends in a return, which has
    // already done so.
    if (last && last->Code() != kCodeReturn)
        JustifyRow(_s.row_first_letter, last);
    // Kept from before the measurement, to tell below whether the text's extent has changed.
    const DBOX before = _s.text_box;
    ComputeTextBox();
    GrowWidth();
    GrowHeight();
    if (AlignToFrame()) {
        // Once more in the moved box, with the layer justification off for that pass.
        const std::uint8_t horizontal = _f.horizontal2, vertical = _f.vertical2;
        _f.horizontal2 = _f.vertical2 = kJustifyOff;
        // The nested pass shares the field's layout state and carries out the fitting and
        // justification itself; going on after it would shift the rows a second time. Switching
        // the layer justification off also limits the nesting to one level.
        Layout(_f).Run();
        _f.horizontal2 = horizontal, _f.vertical2 = vertical;
        return;
    }
    _box = _f.GetBox();
    // A changed text box makes the earlier fit out of date, so its serial is cleared.
    if (_f.auto_size == kScaleToFit || _f.auto_size == kShrinkToFit)
        if (before.left != _s.text_box.left || before.top != _s.text_box.top || before.right != _s.text_box.right ||
            before.bottom != _s.text_box.bottom)
            _s.fit_serial = 0;
    ComputeFit();
    // With a fit matrix the justification is already part of the matrix; shifting the rows as well
    // would apply it twice.
    if (_s.fit_matrix == MAT4::Identity())
        AlignRowsInBox();
    if (!_f.CursorLetter())
        _f.SetCursorOffset(0);
}

}  // namespace

// Distance from one baseline or column to the next: the size above times its line scale, plus the
// leading of the font below as a percentage of its size. A size of 40 with scale 1.2 over a size
// of 50 with leading 10 gives 48 + 5 = 53. The field's font stands in for a missing letter on
// either side.
double GetLineAdvance(const FIELD& field, const LETTER* previous, const LETTER* row_end) {
    const FONT* above = previous ? previous->GetFont() : field.GetFont();
    const FONT* below = row_end ? row_end->GetFont() : field.GetFont();
    const KPTR<TYPEFACE> face = TypefaceOf(above);
    const double scale = face ? face->line_scale : 1.0;
    // Columns of vertical text stand side by side: the font's width is their step.
    const bool vertical = field.direction == kTopToBottom || field.direction == kTopToBottomRotated;
    const double across = vertical && above ? above->size * above->width * 0.01 : FontHeight(above);
    return across * scale + FontHeight(below) * (below ? below->leading : 0) * 0.01;
}

void FIELD::Reformat() { Layout(*this).Run(); }

// Turns a field that grew past the safe title area into one that wraps within it. It lays the text
// out first to learn the present width, and does nothing further while the box fits.
void FIELD::ClampGrowWidth() {
    if (auto_size != kGrowWidth)
        return;
    Reformat();
    const DBOX frame = SafeTitleBox();
    const DBOX box = GetBox();
    if (box.left >= frame.left && box.right <= frame.right)
        return;
    // A line typed wider than the safe title area wraps inside it from now on.
    SaveForUndo();
    GetFbox(true);
    KOBJ::MakeUnique(_box.Slot());
    // Read after MakeUnique, which is given the slot and so may change what it points to.
    FBOX* fbox = _box.get();
    // Edges inside the frame stay put: with a frame from 0 to 600, a box from 50 to 700 becomes 50
    // to 600.
    fbox->box.left = std::max(box.left, frame.left);
    fbox->box.right = std::min(box.right, frame.right);
    AssignSerial(fbox);
    // The mode change makes later calls return at the first test, and growing in height gives the
    // wrapped rows room.
    auto_size = kGrowHeight;
    wordwrap = 1;
    if (LETTER* first = FirstLetter())
        first->SetLetterFlags(kLetterRecheck);
    // Lays the text out again, now wrapped to the narrower box.
    Reformat();
    Changed();
}

}  // namespace fw::titler
