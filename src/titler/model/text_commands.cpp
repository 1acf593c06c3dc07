// Commands that change how text is entered and arranged (`insert`, `center_row`,
// `tabs_to_spacers`) and the system variables of the text cursor and word wrap.

#include <cmath>

#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kval.h"
#include "titler/klang/sysvar.h"
#include "titler/model/aligner.h"
#include "titler/model/button_info.h"
#include "titler/model/clipboard.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "titler/model/style_doc.h"
#include "titler/model/tablist.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"

namespace fw::titler {

void InstallTypingCommands();
void InstallSelectionCommands();
void InstallCursorCommands();
void InstallFindCommands();
void InstallLayerCommands();
void InstallTextStyleCommands();
void InstallFieldServices();
void InstallTextToFieldCommand();

namespace {

constexpr EnumChoice kOnOff[] = {
    {"on", 1, nullptr, 0, 0},
    {"off", 0, nullptr, kChoiceLast, 0},
};
// The default is 1, so a command using this table turns its setting on when called without an
// argument.
constexpr ParamRecord kValueOnOff[] = {
    {"value", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kOnOff, nullptr, 1, nullptr, 0, nullptr,
     0},
};

void insert(std::int32_t value) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    RecordGraphicData();
    document->insert_mode = value ? 1 : 0;
    if (FIELD* field = document->GetTextField(0))
        field->DropHandles();
    document->RequestRedraw(1);
}

void center_row(std::int32_t value) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    // Called for its effect, as the result is dropped; the cursor letter is read only afterwards.
    document->GetTextField(kTextFieldCursor);
    if (LETTER* letter = document->GetCursorLetter())
        document->CenterRow(letter, value ? 4 : 1);
}

void tabs_to_spacers() {
    if (KGEN_DOC* document = ActiveGraphicDoc())
        document->RefreshLetters();
}

FIELD* WordwrapField() {
    KGEN_DOC* document = ActiveGraphicDoc();
    return document ? document->GetTextField(0) : nullptr;
}

// Without a text field the answer is the word-wrap preference that new fields take.
void get_wordwrap(KVAL* destination, SYSVAR*) {
    FIELD* field = WordwrapField();
    // Without a text field, the preference new fields take.
    k_set_int(field ? (field->wordwrap ? 1 : 0) : (PREFERENCE::Get()->wordwrap ? 1 : 0), destination);
}

int set_wordwrap(KVAL* value, SYSVAR*) {
    FIELD* field = WordwrapField();
    // Reading falls back on the preference, but setting does not: without a text field the set is
    // refused and the preference keeps its value.
    if (!field)
        return 0;
    field->SetWordWrap(k_int(value) != 0);
    return 1;
}

void get_cursor_x(KVAL* d, SYSVAR*) { k_set_real(ActiveGraphicDoc() ? ActiveGraphicDoc()->GetCursorPosition().x : 0, d); }
void get_cursor_y(KVAL* d, SYSVAR*) { k_set_real(ActiveGraphicDoc() ? ActiveGraphicDoc()->GetCursorPosition().y : 0, d); }
void get_cursor_dot(KVAL* d, SYSVAR*) { k_set_real(ActiveGraphicDoc() ? ActiveGraphicDoc()->GetCursorPixel().x : 0, d); }
void get_cursor_line(KVAL* d, SYSVAR*) { k_set_real(ActiveGraphicDoc() ? ActiveGraphicDoc()->GetCursorPixel().y : 0, d); }

// The current style that new text takes.
void get_font(KVAL* destination, SYSVAR*) { k_set_object(GetStyleDoc()->GetFont(), destination); }
void get_look(KVAL* destination, SYSVAR*) { k_set_object(GetStyleDoc()->GetLook(), destination); }
// A value that is not a font is refused with 0, and the current style stays as it is. set_look
// does the same for looks.
int set_font(KVAL* value, SYSVAR*) {
    auto* font = dynamic_cast<FONT*>(k_object_or_null(value));
    if (!font)
        return 0;
    GetStyleDoc()->SetFont(font);
    return 1;
}
int set_look(KVAL* value, SYSVAR*) {
    auto* look = dynamic_cast<LOOK*>(k_object_or_null(value));
    if (!look)
        return 0;
    GetStyleDoc()->SetLook(look);
    return 1;
}

}  // namespace

// ---- Document steps ----

void KGEN_DOC::CenterRow(LETTER* letter, int mode) {
    // Works in three passes: spacers inside the row are removed, horizontal offsets are set to
    // zero, and then modes 3 and 4 put a mark in front. Other modes stop after the clearing.
    FIELD* field = letter ? letter->GetField() : nullptr;
    if (!field)
        return;
    LETTER* start = letter->RowStart();
    LETTER* end = start->RowEnd(true);
    LETTER* first = nullptr;
    for (LETTER* at = start; at;) {
        // Read before the letter may be detached, because the walk cannot go on from a letter that
        // is no longer linked in.
        LETTER* next = at->NextLetter();
        // The row's last letter is kept even if it is a spacer, since removing it would take away
        // the row's end.
        const bool last = at == end || at->EndsRow() || at->HasRowMark();
        if (at->IsSpacer() && !last) {
            // The cursor steps off the spacer first, so it is not left on a detached letter.
            if (at == field->GetCursorLetter() && next)
                next->MakeCursor(false);
            // Holds a reference so that the letter outlives its own Detach.
            KPTR<LETTER> keep(at);
            at->Detach();
        } else if (!first) {
            first = at;
        }
        if (last)
            break;
        at = next;
    }
    if (!first)
        return;
    for (LETTER* at = first; at; at = at->NextLetter()) {
        // Letters without an offset are passed by, which keeps them out of the undo record.
        if (at->tx != 0) {
            at->SaveForUndo();
            at->tx = 0;
            at->Changed();
        }
        if (at->EndsRow() || at->HasRowMark())
            break;
    }
    // Mode 3 puts in a right tab letter, code 2, as wide as the field's box. Mode 4 puts in a
    // letter of code 5 without a fixed width.
    if (mode == 3 || mode == 4) {
        auto* mark = new LETTER(mode == 3 ? 2 : 5, nullptr, nullptr, 0, 0);
        if (mode == 3)
            mark->fixed_advance_x = field->GetBox().Width();
        first->AttachUndoable(mark, kAttachBefore);
    }
    field->MarkForLayout();
    field->LayoutIfNeeded();
}

void KGEN_DOC::RefreshLetters() {
    // Freezing changes a letter in place and leaves it linked, so the walk can continue from it.
    // Each freeze brings the field's layout up to date first, so later spacers are measured with
    // the earlier ones already fixed.
    for (KNODE* at = GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* letter = dynamic_cast<LETTER*>(at); letter && letter->IsSpacer())
            letter->FreezeSpacer();
}

// A spacer keeps the width the layout gave it, as a fixed spacer.
void LETTER::FreezeSpacer() {
    if (!IsSpacer())
        return;
    FIELD* field = GetField();
    if (!field)
        return;
    // The width is worked out from laid-out positions, so the layout has to be current before
    // anything is read.
    field->LayoutIfNeeded();
    SaveForUndo();
    LETTER* previous = PrevLetter();
    LETTER* next = NextLetter();
    const bool vertical = field->IsVertical();
    const DBOX box = field->GetBox();
    double far = vertical ? box.top : (field->GetDirection() == 2 ? box.right : box.left);
    // The gap begins where the letter before it ends. If there is none, or it closes the row
    // above, the gap begins at the edge of the box where the row starts.
    if (previous && !previous->EndsRow() && !previous->HasRowMark())
        far = vertical ? previous->layout_y - previous->advance : previous->layout_x + previous->advance;
    double near = vertical ? box.bottom : (field->GetDirection() == 2 ? box.left : box.right);
    if (next)
        near = vertical ? next->layout_y : next->layout_x;
    // With the previous letter at x 10 and advance 4, and the next at x 30, the width is 30 - 14 =
    // 16. In vertical text y falls along the row, so the difference is taken the other way: from
    // 85 down to 60 gives 25.
    const double width = vertical ? far - near : near - far;
    if (vertical) {
        // The fixed width now stands for the whole gap, so the offset is set to zero rather than
        // added on top.
        fixed_advance_y = width;
        ty = 0;
    } else {
        fixed_advance_x = width;
        tx = 0;
    }
    SetCode(6);
    Changed();
}

void InstallTextCommands() {
    InstallTypingCommands();
    InstallSelectionCommands();
    InstallCursorCommands();
    InstallAlignCommands();
    InstallFindCommands();
    InstallLayerCommands();
    InstallTextStyleCommands();
    InstallTabCommands();
    InstallButtonCommands();
    InstallFieldServices();
    InstallClipboardCommands();
    InstallTextToFieldCommand();
    InstallHandler<&insert>("insert", kValueOnOff);
    InstallHandler<&center_row>("center_row", kValueOnOff);
    InstallHandler<&tabs_to_spacers>("tabs_to_spacers");
    SetSysvarRoutines("wordwrap", get_wordwrap, set_wordwrap);
    SetSysvarRoutines("font", get_font, set_font);
    SetSysvarRoutines("look", get_look, set_look);

    // These four have no set routine. The first two give the position and the last two the pixel;
    // without a document they read as 0.
    SetSysvarRoutines("cursor_x", get_cursor_x, nullptr);
    SetSysvarRoutines("cursor_y", get_cursor_y, nullptr);
    SetSysvarRoutines("cursor_dot", get_cursor_dot, nullptr);
    SetSysvarRoutines("cursor_line", get_cursor_line, nullptr);
}

}  // namespace fw::titler

namespace fw::titler {

// ---- Field services ----

void FIELD::SetCursorFromLetter(LETTER* letter) {
    if (!letter)
        return;
    const double x = letter->layout_x, y = letter->layout_y;
    // Starts as a single point at the pen. A newline keeps that empty box; other letters widen it
    // by the glyph and extend it down by the font size: x 10, y 50, width 6 and size 12 give right
    // 16 and bottom 38.
    cursor_box = DBOX{x, y, x, y};
    if (letter->Code() != 10) {
        const double height = letter->GetFont() ? letter->GetFont()->size : 0;
        cursor_box.right += letter->glyph_width;
        cursor_box.bottom -= height;
    }
    cursor_offset_along = cursor_offset_across = 0;
}

int FIELD::CursorAnchor(DPOINT* point) {
    // Gives the point and a side letter, 'L', 'C' or 'R', and changes nothing in the field.
    // Without a cursor letter the corner of the cursor box and 'L' are the answer.
    DPOINT at{cursor_box.right, cursor_box.bottom};
    LETTER* cursor = GetCursorLetter();
    int side = 'L';
    if (cursor) {
        const double s = cursor->GetFont() ? cursor->GetFont()->size : 0;
        const bool vertical = IsVertical();
        auto move = [&](double by) {
            if (vertical)
                at.y -= by;
            else
                at.x += by;
        };
        LETTER* previous = cursor->PrevLetter();
        // The side differs from 'L' only when text stands before the cursor in the same row.
        if (previous && !previous->IsBreakChar()) {
            if (cursor->IsBreakChar()) {
                move(s / 2);
                side = 'C';
            } else {
                // The offset is measured against the font size. At size 20, an offset of 5 stays
                // 'L', 15 moves the point by 10 and gives 'C', and 25 moves it by 20 and gives
                // 'R'.
                const double a = std::fabs(vertical ? cursor->ty : cursor->tx);
                if (a > s) {
                    move(s);
                    side = 'R';
                } else if (a > s / 2) {
                    move(s / 2);
                    side = 'C';
                }
            }
        }
    }
    if (point)
        *point = at;
    return side;
}

FIELD* FindNextFieldSibling(DNODE* node, bool wrap) {
    if (!node)
        return nullptr;
    // Later siblings come first. With `wrap` the search starts again at the parent's first child
    // and stops before the node, so the node itself is not returned.
    for (KNODE* at = node->Next(); at; at = at->Next())
        if (auto* field = dynamic_cast<FIELD*>(at))
            return field;
    if (wrap && node->Parent())
        for (KNODE* at = node->Parent()->FirstChild(); at && at != node; at = at->Next())
            if (auto* field = dynamic_cast<FIELD*>(at))
                return field;
    return nullptr;
}

namespace {

// The row that holds the letter, from its start (past a wrapped spacer) to its end.
LETTER* RowBeginning(LETTER* letter) {
    LETTER* start = letter;
    while (LETTER* previous = start->PrevLetter()) {
        if (previous->EndsRow() || previous->HasRowMark())
            break;
        start = previous;
    }
    // A wrapped spacer belongs to the break and not to the visible row, so the letter after it is
    // the one to move. If nothing follows, the spacer itself is used.
    if (start->IsWrapEnd() && start->NextLetter())
        start = start->NextLetter();
    return start;
}

void MoveRow(FIELD* field, LETTER* letter, double to, bool vertical) {
    if (!field || !letter)
        return;
    field->LayoutIfNeeded();
    LETTER* start = RowBeginning(letter);
    const double now = vertical ? start->layout_y : start->layout_x;
    // Differences down to rounding size are ignored, which saves an undo record and a layout for a
    // row that is already in place.
    if (std::fabs(to - now) > 1e-9) {
        start->SaveForUndo();
        (vertical ? start->ty : start->tx) += to - now;
        start->Changed();
        field->MarkForLayout();
        field->LayoutIfNeeded();
    }
    // The cursor goes to the letter that was passed in, not to the row's start, and does so even
    // when the row did not have to move.
    letter->MakeCursor(false);
}

}  // namespace

void MoveRowToX(FIELD* field, LETTER* letter, double x) { MoveRow(field, letter, x, false); }
void MoveRowToY(FIELD* field, LETTER* letter, double y) { MoveRow(field, letter, y, true); }

namespace {

void get_layer_number(KVAL* destination, SYSVAR*) {
    FIELD* field = CurrentTextField();
    k_set_int(field ? GetLayerNumber(field) : 0, destination);
}

int set_layer_number(KVAL* value, SYSVAR*) {
    KGEN_DOC* document = ActiveGraphicDoc();
    const std::int32_t number = k_int(value);
    // Negative numbers are turned away before GetLayer is asked. Zero, which the getter gives when
    // there is no text field, cannot be set either.
    if (!document || number < 0)
        return 0;
    LAYER* layer = document->GetLayer(number);
    if (!layer || number == 0)
        return 0;
    // Clearing comes first so that the layer ends up as the only selected node, and the recount
    // follows once the flags are final.
    document->SelectAll(0);
    document->SetCurrentNode(layer);
    layer->SetSelected(true);
    document->RecountSelection();
    return 1;
}

}  // namespace

void InstallFieldServices() { SetSysvarRoutines("layer_number", get_layer_number, set_layer_number); }

}  // namespace fw::titler
