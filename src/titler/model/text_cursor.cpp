// The text cursor: `text_cursor` moves it by letter, word, row and tab field, to a row and
// column, to the letter nearest a point or to a free point; `diddle` exercises it. The style
// follows the text at the cursor when asked.

#include <cmath>

#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/param_routines.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/tablist.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"

namespace fw::titler {

namespace {

// While on, SyncFromText may take the style from the text at the cursor even if nothing is
// selected, unless `apply_to_new_text` is set.
bool g_auto_select = true;
// While on, RowAbove stays on the first row instead of wrapping round to the last.
bool g_vertical_scrolling = false;

// The letter's pen position along the row, in the field's units.
double AlongRow(FIELD* field, LETTER* letter) {
    // In vertical text y falls along the row; the sign is turned so that the value grows in
    // reading order in both cases and LetterAtOnRow can compare with "less than".
    return field->IsVertical() ? -(letter->layout_y + letter->ty) : letter->layout_x + letter->tx;
}

// The letter of the row starting at `start` that stands nearest to `along` (its row end when
// the point lies past the row).
LETTER* LetterAtOnRow(FIELD* field, LETTER* start, double along) {
    LETTER* end = start->RowEnd();
    for (LETTER* letter = start;; letter = letter->NextLetter()) {
        const double left = AlongRow(field, letter);
        // A letter without an advance falls back on its glyph width, so its middle can still be
        // found.
        const double width = letter->advance != 0 ? letter->advance : letter->glyph_width;
        // The middle of a letter decides. With left 10 and width 8, a point at 13 stays on this
        // letter, and one at 15 goes on to the next. The row end takes whatever lies beyond.
        if (along < left + width / 2 || letter == end || !letter->NextLetter())
            return letter;
    }
}

// Carries out single cursor steps for Move. The cursor is read from the document on each call,
// since a step may have moved it. While a selection is being extended, steps past either end of
// the text stay put instead of wrapping round.
class CursorMove {
public:
    CursorMove(KGEN_DOC* document, FIELD* field, bool extending)
        : _document(document), _field(field), _extending(extending) {}

    LETTER* Cursor() { return _document->GetCursorLetter(); }
    // Ignores null, so callers can pass on the result of a search that found nothing.
    void Go(LETTER* letter) {
        if (letter)
            letter->MakeCursor(false);
    }

    void Previous() {
        LETTER* cursor = Cursor();
        if (!cursor)
            return;
        // While extending, the first step back only removes the cursor's offset and leaves it on
        // the same letter.
        if (_extending && _field->GetCursorOffset() != 0) {
            _field->SetCursorOffset(0);
            return;
        }
        LETTER* previous = cursor->PrevLetter();
        // Stepping back over a row end goes through PrevRow, which leads to the start of the row
        // above. On the very first letter PrevRow finds nothing earlier, so the cursor stays.
        if (previous && !previous->EndsRow())
            Go(previous);
        else if (previous || !_extending)
            PrevRow();
    }

    void Next() {
        LETTER* cursor = Cursor();
        if (!cursor)
            return;
        LETTER* next = cursor->NextLetter();
        if (!next) {
            // Asking for the row end with `true` can add to the row, so the next letter is read
            // again before the step is given up.
            cursor->RowEnd(true);
            next = cursor->NextLetter();
        }
        if (next)
            Go(next);
        else if (!_extending)
            NextRow();
    }

    void RowAbove() {
        LETTER* cursor = Cursor();
        if (!cursor)
            return;
        _field->LayoutIfNeeded();
        // The position along the row is taken before moving and includes the cursor's offset, so
        // the cursor keeps its column as closely as the letters of the other row allow.
        const double along = AlongRow(_field, cursor) + _field->GetCursorOffset();
        LETTER* before = cursor->RowStart()->PrevLetter();
        if (!before) {
            if (_extending || g_vertical_scrolling)
                return;
            // Wrap round to the last row.
            Go(LetterAtOnRow(_field, _field->LastLetter()->RowStart(), along));
            return;
        }
        Go(LetterAtOnRow(_field, before->RowStart(), along));
    }

    void RowBelow() {
        LETTER* cursor = Cursor();
        if (!cursor)
            return;
        _field->LayoutIfNeeded();
        const double along = AlongRow(_field, cursor) + _field->GetCursorOffset();
        LETTER* after = cursor->RowEnd(true)->NextLetter();
        if (!after) {
            // On the last row a new letter is tried first. If none is made, the cursor wraps to
            // the first row, except while extending.
            after = _field->MakeInitialLetter(true);
            if (!after) {
                if (!_extending)
                    Go(LetterAtOnRow(_field, _field->FirstLetter(), along));
                return;
            }
            Go(after);
            return;
        }
        // The row end was asked for after the first layout, so the layout is brought up to date
        // again before positions in the row below are compared.
        _field->LayoutIfNeeded();
        Go(LetterAtOnRow(_field, after, along));
    }

    void NextRow() {
        LETTER* cursor = Cursor();
        if (!cursor)
            return;
        // Tries the row below, then a newly made letter, and at last goes back to the field's
        // first letter.
        if (LETTER* after = cursor->RowEnd(true)->NextLetter())
            Go(after);
        else if (LETTER* made = _field->MakeInitialLetter(true))
            Go(made);
        else
            Go(_field->FirstLetter());
    }

    void PrevRow() {
        LETTER* cursor = Cursor();
        if (!cursor)
            return;
        LETTER* start = cursor->RowStart();
        // Inside a row the first step goes only to its start. A second step, from there, reaches
        // the start of the row above.
        if (start != cursor) {
            Go(start);
            return;
        }
        if (LETTER* previous = cursor->PrevLetter())
            Go(previous->RowStart());
    }

    // The tab field: the run of letters between tab-like letters of a row.
    void NextTab() {
        LETTER* cursor = Cursor();
        if (!cursor)
            return;
        LETTER* end = cursor->RowEnd(true);
        // The cursor's own letter is tested too, so standing on a tab moves just past it. A tab
        // with nothing after it is passed over, and without a usable tab the cursor goes to the
        // row's end.
        for (LETTER* at = cursor; at && at != end; at = at->NextLetter())
            if (at->IsTabLike() && at->NextLetter()) {
                Go(at->NextLetter());
                return;
            }
        Go(end);
    }

    void PrevTab() {
        LETTER* cursor = Cursor();
        if (!cursor)
            return;
        LETTER* start = cursor->RowStart();
        LETTER* at = cursor->PrevLetter();
        // Step over the tab just before the cursor, then back to the start of that tab field.
        if (at && at->IsTabLike() && cursor != start)
            at = at->PrevLetter();
        // The letter before the row's start serves as the limit, null on the first row. In a, tab,
        // b, c the cursor on c goes back to b; on b it steps over the tab, runs into the limit and
        // lands on a.
        while (at && at != start->PrevLetter() && !at->IsTabLike())
            at = at->PrevLetter();
        Go(at && at != start->PrevLetter() ? at->NextLetter() : start);
    }

private:
    KGEN_DOC* _document;
    FIELD* _field;
    bool _extending;
};

// The moves that the cursor's direction table asks for.
void Move(KGEN_DOC* document, FIELD* field, int direction, double x, double y, bool select) {
    // The extending state comes from the document, so TextCursor has to set it before it calls
    // here.
    CursorMove move(document, field, document->InSelectionUpdate());
    const int d = field->GetDirection();
    // Directions 3 and 4 run vertically and 2 runs right to left. The arrow keys are mapped by
    // what is seen on screen: left is the next letter in right-to-left text and the row below in
    // vertical text.
    const bool vertical = d == 3 || d == 4;
    LETTER* cursor = document->GetCursorLetter();
    switch (direction) {
    case kCursorLeft:
        d == 2 ? move.Next() : vertical ? move.RowBelow() : move.Previous();
        break;
    case kCursorRight:
        d == 2 ? move.Previous() : vertical ? move.RowAbove() : move.Next();
        break;
    case kCursorUp:
        vertical ? move.Previous() : move.RowAbove();
        break;
    case kCursorDown:
        vertical ? move.Next() : move.RowBelow();
        break;
    case kCursorEnd:
        move.Go(field->LastLetter(true));
        break;
    case kCursorHome:
        // Also to the first letter, which is what the key promises.
        move.Go(field->FirstLetter() ? field->FirstLetter() : field->LastLetter(true));
        break;
    case kCursorWordBegin:
        if (cursor)
            move.Go(cursor->WordStart());
        break;
    case kCursorWordEnd:
        if (cursor) {
            LETTER* after = cursor->WordEnd()->NextLetter();
            move.Go(after ? after : field->MakeInitialLetter(false));
        }
        break;
    case kCursorRowBegin:
        if (cursor)
            move.Go(cursor->RowStart());
        break;
    case kCursorRowEnd:
        if (cursor) {
            LETTER* start = cursor->RowStart();
            LETTER* end = cursor->RowEnd(true);
            // In a left-justified row of one letter the offset is dropped, so the row end is the
            // letter's own place.
            if (start == end && field->horizontal == kJustifyLeft)
                field->SetCursorOffset(0);
            move.Go(end);
        }
        break;
    case kCursorNextWord:
        if (cursor) {
            // From a blank the search starts at once; from inside a word it first goes to the
            // word's end. If no word follows the separators, the cursor wraps to the field's first
            // letter.
            LETTER* from = cursor->IsBlank() ? cursor : cursor->WordEnd();
            LETTER* next = from->NextLetter();
            next = next ? next->SkipSeparatorsForward() : nullptr;
            move.Go(next && !next->IsBlank() ? next : field->FirstLetter());
        }
        break;
    case kCursorPrevWord:
        if (cursor) {
            LETTER* start = cursor->WordStart();
            // Inside a word the cursor goes to that word's start. Only when it is there already
            // does it look for the word before, and with none left it wraps to the last letter.
            if (start == cursor) {
                LETTER* before = cursor->PrevLetter();
                before = before ? before->SkipSeparatorsBack() : nullptr;
                start = before && !before->IsBlank() ? before->WordStart() : nullptr;
            }
            move.Go(start ? start : field->LastLetter());
        }
        break;
    case kCursorNextRow:
        move.NextRow();
        break;
    case kCursorPrevRow:
        move.PrevRow();
        break;
    case kCursorNextTab:
        // Fields with tab stops use the document's tab moves, which can add tabs. Other fields
        // step between the tab-like letters already there. The previous-tab case below makes the
        // same choice.
        if (auto* list = dynamic_cast<TABLIST*>(field->GetTablist()); list && list->GetCount() > 0)
            document->NextTab();
        else
            move.NextTab();
        break;
    case kCursorPrevTab:
        if (auto* list = dynamic_cast<TABLIST*>(field->GetTablist()); list && list->GetCount() > 0)
            document->PrevTab();
        else
            move.PrevTab();
        break;
    case kCursorInsertRow:
        if (cursor) {
            LETTER* start = cursor->RowStart();
            start->MakeCursor(false);
            // The newline takes its font and look from the first letter of the cursor's row. The
            // cursor then goes to the start of the newline's own row.
            auto* newline = new LETTER(10, start->GetFont(), start->GetLook(false), 0, 0);
            InsertLetterAtCursor(newline, start, true);
            newline->MakeCursor(false);
            move.Go(newline->RowStart());
        }
        break;
    case kCursorGotoRowColumn: {
        field->LayoutIfNeeded();
        // `y` carries the row and `x` the column, both counted from 1, while `letter->row` counts
        // from 0: row 3 looks for 2. A row that does not exist falls back on the first letter.
        const int row = int(y), column = int(x);
        LETTER* at = field->FirstLetter();
        if (row > 0) {
            LETTER* found = nullptr;
            for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
                if (letter->row == row - 1) {
                    found = letter->RowStart();
                    break;
                }
            at = found ? found : field->FirstLetter();
        }
        // Column 1 is the row's first letter, so column 4 takes three steps. The walk stops at the
        // row end if the row is shorter.
        for (int i = 1; at && i < column && at->NextLetter() && !at->EndsRow(); ++i)
            at = at->NextLetter();
        field->SetCursorOffset(0);
        move.Go(at ? at : field->LastLetter(true));
        break;
    }
    case kCursorNearest:
    case kCursorScroll: {
        DNODE* start = nullptr;
        DNODE* stop = nullptr;
        // While selecting, a point inside the field's box limits the hit test to this field's
        // letters, so another node lying over it is not picked. The test needs the field's own
        // coordinates, hence the inverse matrix.
        if (select && field->FirstLetter()) {
            MAT4 inverse;
            if (field->GetGlobalMatrix().Inverse(&inverse)) {
                const DPOINT p = inverse.Apply(DPOINT{x, y});
                const DBOX b = field->GetBox();
                if (p.x >= b.left && p.x <= b.right && p.y >= b.bottom && p.y <= b.top)
                    start = field->FirstLetter(), stop = field->LastLetter();
            }
        }
        DNODE* hit = document->HitTestNode(DPOINT{x, y}, start, stop, false, false);
        // A letter becomes the cursor and another node becomes the current node. A miss makes the
        // root current.
        if (auto* letter = dynamic_cast<LETTER*>(hit))
            letter->MakeCursor(false);
        else
            document->SetCurrentNode(hit ? hit : document->GetRoot());
        break;
    }
    case kCursorSetPosition: {
        LETTER* last = field->LastLetter(true);
        move.Go(last);
        // If the last row already holds other letters, a new letter is made so that the existing
        // text is not shifted.
        if (last && last->RowStart() != last) {
            last = field->MakeInitialLetter(false);
            move.Go(last);
        }
        if (!last)
            break;
        field->LayoutIfNeeded();
        MAT4 inverse;
        if (!field->GetGlobalMatrix().Inverse(&inverse))
            break;
        const DPOINT p = inverse.Apply(DPOINT{x, y});
        const DBOX b = field->GetBox();
        const double below = last->layout_y - p.y;
        if (below > 0 && last->GetFont()) {
            // The row moves down to the point: its leading grows by the distance.
            last->SaveForUndo();
            // The font is duplicated because other letters may share it, and a change to its
            // leading would move their rows too.
            KOBJ* font = KOBJ::Dup(last->GetFont());
            auto* own = static_cast<FONT*>(font);
            const double height = own->size;
            // Leading is a percentage of the font size: a point 30 below the row with size 20 adds
            // 30 / 20 * 100 = 150. The test keeps a size of zero out of the division.
            if (height > 1e-16)
                own->leading += below / height * 100;
            last->SetFont(own);
            last->Changed();
        }
        // Text typed at the point hangs on an explicit tab letter, left (11) or right (2) for
        // right-to-left fields, that carries the distance from the box's left edge.
        auto* tab = new LETTER(d == 2 ? 2 : 11, last->GetFont(), last->GetLook(false), p.x - b.left, 0);
        InsertLetterAtCursor(tab, last, true);
        break;
    }
    default:
        break;
    }
}

}  // namespace

bool GetAutoSelect() { return g_auto_select; }
void SetAutoSelect(bool on) { g_auto_select = on; }
bool GetVerticalScrolling() { return g_vertical_scrolling; }
void SetVerticalScrolling(bool on) { g_vertical_scrolling = on; }

void STYLE_DOC::SyncFromText(KGEN_DOC* document) {
    FIELD* field = document ? document->GetTextField(0) : nullptr;
    // A selection sets the style whatever the preferences say. Without one, it follows the text
    // only if automatic selection is on and the style is not being kept for new text.
    if (!field || (!document->HasSelection() && (!g_auto_select || apply_to_new_text))) {
        RestoreStyle();
        return;
    }
    LETTER* source = field->GetStyleLetter(-1);
    if (!source)
        return;
    FONT* font = source->GetFont();
    LOOK* look = source->GetLook(false);
    // With both present they are set in one call; otherwise the missing part of the current style
    // is left alone.
    if (font && look)
        SetStyle(font, look);
    else if (font)
        SetFont(font);
    else if (look)
        SetLook(look);
}

int TextCursor(int direction, double x, double y, bool select, bool pixel) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return 0;
    document->RefreshNodes();
    // Scales frame pixels to screen units, with y counted down from the top. For a frame 50 high
    // on a screen from 100 to 0, y = 10 becomes 100 - 10 * 100 / 50 = 80. A frame without size
    // leaves the point as given.
    if (pixel) {
        const ScreenBox& screen = GetScreenBox();
        const double width = document->frame_format.Width(), height = document->frame_format.Height();
        if (width > 0 && height > 0) {
            x = screen.left + x * (screen.right - screen.left) / width;
            y = screen.top - y * (screen.top - screen.bottom) / height;
        }
    }
    // Both are recorded before the selection or the cursor is touched, so they hold the state from
    // before the move.
    RecordSelection();
    RecordCursor();
    FIELD* field = document->GetTextField(kTextFieldCursor);
    if (!field)
        return 0;
    // The old cursor and its offset state are read now because Move replaces both, and SelectRange
    // needs them as the other end of the range.
    LETTER* old_cursor = document->GetCursorLetter();
    const bool old_ends_row = old_cursor && old_cursor->EndsRow() && field->GetCursorOffset() != 0;
    const bool saved = document->InSelectionUpdate();
    // Scrolling with a selection counts as an update, so the selection survives although `select`
    // is off. No return lies between here and the line that puts the old state back, and any new
    // one must restore it too.
    document->SetSelectionUpdate(select || (direction == kCursorScroll && document->HasSelection()));
    if (!document->InSelectionUpdate()) {
        STYLE_DOC* style = GetStyleDoc(false);
        // Comes before the selection is cleared, since the test depends on there still being one.
        if (document->HasSelection() && !g_auto_select && style)
            style->RestoreStyle();
        document->SelectAll(0);
    }
    Move(document, field, direction, x, y, select);
    if (select) {
        LETTER* now = document->GetCursorLetter();
        const bool now_ends_row = now && now->EndsRow() && field->GetCursorOffset() != 0;
        document->SelectRange(old_cursor, now, now_ends_row, old_ends_row);
        document->RecountSelection();
        if (STYLE_DOC* style = GetStyleDoc(false))
            style->SyncFromText(document);
    }
    document->SetSelectionUpdate(saved);
    document->RequestRedraw(1);
    // Tells whether a selection update was already under way when the call began, not whether the
    // cursor moved. The early returns also give 0.
    return saved ? 1 : 0;
}

namespace {

constexpr EnumChoice kDirections[] = {
    {"home", kCursorHome, nullptr, 0, 0},
    {"end", kCursorEnd, nullptr, 0, 0},
    {"left", kCursorLeft, nullptr, 0, 0},
    {"right", kCursorRight, nullptr, 0, 0},
    {"up", kCursorUp, nullptr, 0, 0},
    {"down", kCursorDown, nullptr, 0, 0},
    {"wordbegin", kCursorWordBegin, nullptr, 0, 0},
    {"wordend", kCursorWordEnd, nullptr, 0, 0},
    {"rowbegin", kCursorRowBegin, nullptr, 0, 0},
    {"rowend", kCursorRowEnd, nullptr, 0, 0},
    {"nextword", kCursorNextWord, nullptr, 0, 0},
    {"prevword", kCursorPrevWord, nullptr, 0, 0},
    {"nextrow", kCursorNextRow, nullptr, 0, 0},
    {"prevrow", kCursorPrevRow, nullptr, 0, 0},
    {"nexttab", kCursorNextTab, nullptr, 0, 0},
    {"prevtab", kCursorPrevTab, nullptr, 0, 0},
    {"insert_row", kCursorInsertRow, nullptr, 0, 0},
    {"goto_row_column", kCursorGotoRowColumn, "Go to the row and column specified in x and y", 0, 0},
    {"nearest", kCursorNearest, "Set cursor to nearest character to x and y", 0, 0},
    {"scroll", kCursorScroll, "Scroll document to position x and y", 0, 0},
    {"set_position", kCursorSetPosition, "Set cursor position to x and y", kChoiceLast, 0},
};
constexpr ParamRecord kTextCursorParams[] = {
    {"direction", nullptr, kTypeChoice | kParConstantDefault, nullptr, kDirections, nullptr, kCursorHome, nullptr, 0,
     nullptr, 0},
    {"x", nullptr, kTypeReal, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0, nullptr, 0},
    {"y", nullptr, kTypeReal, nullptr, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0, nullptr, 0},
    {"select", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0},
    {"pixel", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kDiddleParams[] = {
    {"count", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 500, nullptr, 0, nullptr,
     0},
};

void text_cursor(std::int32_t direction, double x, double y, std::int32_t select, std::int32_t pixel) {
    // Coordinates that were not given arrive as kNoReal and are taken as 0.
    TextCursor(direction, x == kNoReal ? 0 : x, y == kNoReal ? 0 : y, select == 1, pixel == 1);
}

void diddle(std::int32_t count) {
    // Each round is one step right and one step left through the full cursor path, including its
    // recording and redraw requests. The default is 500 rounds, and a count of zero or less does
    // nothing.
    for (int i = 0; i < count; ++i) {
        TextCursor(kCursorRight, 0, 0, false, false);
        TextCursor(kCursorLeft, 0, 0, false, false);
    }
}

}  // namespace

void InstallCursorCommands() {
    InstallHandler<&text_cursor>("text_cursor", kTextCursorParams);
    InstallHandler<&diddle>("diddle", kDiddleParams);
}

}  // namespace fw::titler
