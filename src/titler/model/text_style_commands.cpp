// Commands that change the spacing, case and font attributes of text and the sizing of fields:
// `kern`, `leading`, `row_exchange`, `shift_row`, `case`, `bold`, `italic`, `small_cap`,
// `font_change`, `wordwrap` and `field_size`; and the two that accept their arguments and
// change nothing (`layers_to_bgd`, `grab`).

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <vector>

#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kerror.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"

namespace fw::titler {

// Runs text commands by turning their arguments into edits of letters, fields and the style's font
// and look. InstallTextStyleCommands, at the end, ties command names to handlers and parameter
// tables. A typical handler takes the active graphic document, gives up quietly when it finds
// nothing to work on, and edits through the LETTER methods defined first. Leading and kerning live
// in the font as percentages of its size, so a spacing edit saves the letter for undo, alters a
// duplicate font and sets that on the letter. Row edits harden automatic row breaks first and look
// up the row's end again afterwards, because hardening can add letters.
double LETTER::GetLineSpacing() const {
    FONT* font = GetFont();
    return font ? font->size * font->leading / 100 : 0;
}

// Converts a distance into leading points of the letter's own font size: an offset of 6 at size 40
// adds 6 / 40 * 100 = 15. A missing font, a size near zero or a zero offset returns before
// SaveForUndo, so such calls leave no undo entry.
void LETTER::AddLineSpacing(double offset) {
    FONT* font = GetFont();
    if (!font || std::fabs(font->size) <= 1e-16 || offset == 0)
        return;
    SaveForUndo();
    // The edit goes into a duplicate because other letters may hold the same FONT object; writing
    // to it directly would respace them too. The KPTR holds the duplicate until the function ends.
    auto* own = static_cast<FONT*>(font->Duplicate());
    KPTR<FONT> keep(own);
    own->leading += offset / own->size * 100;
    SetFont(own);
    Changed();
}

// Same conversion as AddLineSpacing, into kerning: 2 units at size 40 add 5. Spacers are left
// alone, so a caller that spreads an amount over letters gets no kerning from them.
void LETTER::Kern(double amount) {
    FONT* font = GetFont();
    if (IsSpacer() || !font || std::fabs(font->size) <= 1e-16)
        return;
    SaveForUndo();
    auto* own = static_cast<FONT*>(font->Duplicate());
    KPTR<FONT> keep(own);
    own->kerning += amount / own->size * 100;
    SetFont(own);
    Changed();
}

// Makes the automatic breaks around this letter's row explicit by means of letters with code 10,
// so that later edits in the row do not move its boundaries. The break before the row is p, the
// last letter of the previous row; the row's own end is q. With both_ends off, a row mark on q is
// left as it is, while a wrap end at q is still handled.
void LETTER::HardenRow(bool both_ends) {
    FIELD* field = GetField();
    if (!field)
        return;
    LETTER* start = RowStart();
    LETTER* p = start->PrevLetter();
    LETTER* q = RowEnd(true);
    // The new newline borrows the font and look of the letter it is put beside, so it starts with
    // that letter's size and leading.
    auto newline_like = [](LETTER* model) { return new LETTER(10, model->GetFont(), model->GetLook(false), 0, 0); };
    if (p && p->IsWrapEnd()) {
        p->AttachUndoable(newline_like(p), kAttachBefore);
    } else if (p && p->HasRowMark()) {
        // A space that carries the row mark becomes the newline itself, so no letter is added. Its
        // mark is cleared because the code now makes the break. After other letters a newline is
        // inserted instead, which keeps the visible letter.
        if (p->Code() == 32) {
            p->SaveForUndo();
            p->SetCode(10);
            p->ClearLetterFlags(kLetterRowMark);
            p->Changed();
        } else {
            p->AttachUndoable(newline_like(p), kAttachAfter);
        }
    }
    if (q && q->IsWrapEnd())
        q->AttachUndoable(newline_like(q), kAttachBefore);
    if (both_ends && q && q->HasRowMark()) {
        if (q->Code() == 6) {
            q->SaveForUndo();
            q->SetCode(10);
            q->Changed();
        } else {
            q->AttachUndoable(newline_like(q), kAttachAfter);
        }
    }
    // Rows are laid out again at once, since callers go on to ask for RowStart, RowEnd and row
    // numbers. The row's end may now be a different letter from the one found before the call.
    field->MarkForLayout();
    field->LayoutIfNeeded();
}

namespace {

// Choice values match the kCursor direction codes: up 5, down 6, left 3, right 4. The parameter
// records hold bare pointers to these tables, so kChoiceLast must stay on the final entry when
// choices are added.
constexpr EnumChoice kUpDown[] = {{"up", 5, nullptr, 0, 0}, {"down", 6, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kRightLeft[] = {{"right", 4, nullptr, 0, 0}, {"left", 3, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kOnOff[] = {{"on", 1, nullptr, 0, 0}, {"off", 0, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kKernWhat[] = {
    {"cursor", kSelectCursorLetter, nullptr, 0, 0}, {"selected", kSelectSelected, nullptr, 0, 0},
    {"word", kSelectWord, nullptr, 0, 0},           {"row", kSelectRow, nullptr, 0, 0},
    {"rowend", kSelectRowEnd, nullptr, 0, 0},       {"tabend", kSelectTabEnd, nullptr, 0, 0},
    {"all", kSelectAll, nullptr, 0, 0},             {"field", kSelectField, nullptr, 0, 0},
    {"font", kSelectFont, nullptr, 0, 0},           {"look", kSelectLook, nullptr, 0, 0},
    {"style", kSelectStyle, nullptr, kChoiceLast, 0},
};
constexpr EnumChoice kCaseFuncs[] = {
    {"capitalize", 0, nullptr, 0, 0}, {"lower", 1, nullptr, 0, 0}, {"upper", 2, nullptr, kChoiceLast, 0}};
// Used by `case` alone and resolved in change_case before the selection code sees it. 32 is free
// among the kSelect kinds, which go from 31 to 33.
constexpr int kSelectOrAll = 32;
constexpr EnumChoice kCaseWhat[] = {
    {"selected", kSelectSelected, nullptr, 0, 0}, {"letter", kSelectLetter, nullptr, 0, 0},
    {"node", kSelectNode, nullptr, 0, 0},         {"word", kSelectWord, nullptr, 0, 0},
    {"row", kSelectRow, nullptr, 0, 0},           {"rowend", kSelectRowEnd, nullptr, 0, 0},
    {"field", kSelectField, nullptr, 0, 0},       {"all", kSelectAll, nullptr, 0, 0},
    {"select_or_all", kSelectOrAll, nullptr, kChoiceLast, 0},
};
constexpr EnumChoice kAutoSizes[] = {
    {"off", kAutoSizeOff, nullptr, 0, 0},           {"scale_to_fit", kScaleToFit, nullptr, 0, 0},
    {"shrink_to_fit", kShrinkToFit, nullptr, 0, 0}, {"grow_width", kGrowWidth, nullptr, 0, 0},
    {"grow_height", kGrowHeight, nullptr, kChoiceLast, 0},
};

// The three macros fill the same record layout. `last` is combined into the flags and is 0 except
// on a table's final record, which passes kParLast.
#define FW_CHOICE(name, choices, value, last) \
    {name, nullptr, kTypeChoice | kParConstantDefault | (last), nullptr, choices, nullptr, value, nullptr, 0, nullptr, 0}
#define FW_SWITCH(name, value, last) \
    {name, nullptr, kTypeInt | kParSwitch | kParConstantDefault | (last), nullptr, nullptr, nullptr, value, nullptr, 0, nullptr, 0}
#define FW_REAL(name, last) \
    {name, nullptr, kTypeReal | kParConstantDefault | (last), nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}

// Records stand in the order of the handler's parameters, here and in the tables below; reordering
// one side alone would hand values to the wrong arguments.
constexpr ParamRecord kLeadingParams[] = {
    FW_REAL("amount", 0), FW_CHOICE("direction", kUpDown, 5, 0), FW_SWITCH("select", 0, 0), FW_SWITCH("pixel", 0, 0),
    FW_SWITCH("individual", 1, kParLast),
};
constexpr ParamRecord kRowExchangeParams[] = {FW_CHOICE("direction", kUpDown, 6, kParLast)};
constexpr ParamRecord kShiftRowParams[] = {FW_REAL("amount", 0), FW_SWITCH("pixel", 0, kParLast)};
constexpr ParamRecord kKernParams[] = {
    FW_REAL("kern", 0), FW_CHOICE("direction", kRightLeft, 4, 0), FW_CHOICE("what", kKernWhat, kSelectSelected, 0),
    FW_SWITCH("pixel", 0, kParLast),
};
constexpr ParamRecord kCaseParams[] = {FW_CHOICE("func", kCaseFuncs, 0, 0),
                                       FW_CHOICE("what", kCaseWhat, kSelectOrAll, kParLast)};
// Shared by bold, italic, small_cap and wordwrap; a command given without a status means on.
constexpr ParamRecord kStatusParams[] = {FW_CHOICE("status", kOnOff, 1, kParLast)};
constexpr ParamRecord kFontChangeParams[] = {
    {"name", nullptr, kTypeString | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0, nullptr, 0},
    FW_REAL("size", kParLast),
};
constexpr ParamRecord kGrabParams[] = {FW_SWITCH("two_frames", 0, kParLast)};
constexpr ParamRecord kFieldSizeParams[] = {
    {"auto_size", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kAutoSizes, nullptr, kAutoSizeOff,
     nullptr, 0, "autosize", 0},
};

// Turns the marker for a real that was not given into 0, so it never enters the arithmetic.
double Real(double value) { return value == kNoReal ? 0 : value; }

// Pixels to screen units across and up the frame.
double PixelsAcross(KGEN_DOC* document, double amount) {
    // Scales by screen width over frame width: with a box 4 units wide and a frame of 1920 pixels,
    // 480 pixels give 1 unit. A frame without a width returns the amount unscaled instead of
    // dividing by zero.
    const ScreenBox& screen = GetScreenBox();
    const int width = document->frame_format.Width();
    return width > 0 ? amount * (screen.right - screen.left) / width : amount;
}
double PixelsUp(KGEN_DOC* document, double amount) {
    const ScreenBox& screen = GetScreenBox();
    const int height = document->frame_format.Height();
    return height > 0 ? amount * (screen.top - screen.bottom) / height : amount;
}

// Spreads or tightens rows around a reference row that keeps its place. The first row takes a lump
// offset and each later row takes `amount`, so the sums cancel at the reference. With rows 0 to 3,
// the reference in row 2 and an amount of 6, the rows get -12, 6, 6 and 6, which add up to -12,
// -6, 0 and 6.
void leading(double amount, std::int32_t direction, std::int32_t select, std::int32_t pixel, std::int32_t individual) {
    KGEN_DOC* document = ActiveGraphicDoc();
    FIELD* field = document ? document->GetTextField(0) : nullptr;
    if (!field || !field->FirstLetter())
        return;
    amount = Real(amount);
    LETTER* first;
    LETTER* last;
    LETTER* reference;
    // The whole field is used unless `select` is 1 and the field itself is not selected. The
    // reference is then the first letter for a selected field, otherwise the cursor letter.
    if (field->IsSelected() || select != 1) {
        first = field->FirstLetter(), last = field->LastLetter();
        reference = field->IsSelected() ? first : document->GetCursorLetter();
    } else {
        first = field->FirstSelectedLetter();
        if (!first)
            return;
        last = first;
        // Walks to the end of the field to find the last selected letter, so unselected rows lying
        // between selected ones are respaced as well.
        for (LETTER* letter = first; letter; letter = letter->NextLetter())
            if (letter->IsSelected())
                last = letter;
        // Direction matters only for selected letters: up holds the last selected row in place,
        // down holds the first.
        reference = direction == 5 ? last : first;
    }
    if (!reference)
        reference = first;
    if (pixel == 1)
        amount = PixelsAcross(document, amount);
    field->LayoutIfNeeded();
    LETTER* first_end = first->RowEnd(true);
    LETTER* last_end = last->RowEnd(true);
    field->LayoutIfNeeded();
    // Everything lies in one row, so there is no distance between rows to change.
    if (first_end == last_end)
        return;
    // With `individual` off the amount is the total for the block: 12 over four rows has three
    // gaps and gives 4 for each. The row test keeps the divisor from being zero.
    if (individual != 1 && last_end->row != first_end->row)
        amount /= double(last_end->row - first_end->row);
    // Read before the loop, because hardening the rows inserts letters and lays the field out
    // again.
    const int reference_row = reference->RowEnd()->row;
    LETTER* row_start = first->RowStart();
    for (bool first_row = true; row_start; first_row = false) {
        // Hardening comes before the end lookup, as the spacing has to go on the letter that ends
        // the row now.
        row_start->HardenRow(true);
        LETTER* end = row_start->RowEnd(true);
        const double offset = first_row ? double(end->row - reference_row) * amount : amount;
        if (!first_row || offset != 0)
            end->AddLineSpacing(first_row ? offset : amount);
        if (end == last_end)
            break;
        row_start = end->NextLetter();
    }
    field->MarkForLayout();
    field->LayoutIfNeeded();
}

// Swaps the contents of the cursor's row with the row above or below, while the two end letters
// stay where they are. Rows AB and CD, each closed by a newline, become CD and AB with the same
// newlines in the same places, so fonts and leading held by the ends stay with the position.
void row_exchange(std::int32_t direction) {
    KGEN_DOC* document = ActiveGraphicDoc();
    FIELD* field = document ? document->GetTextField(0) : nullptr;
    LETTER* cursor = document ? document->GetCursorLetter() : nullptr;
    if (!field || !cursor)
        return;
    LETTER* upper_start;
    LETTER* lower_start;
    if (direction == 5) {
        lower_start = cursor->RowStart();
        upper_start = lower_start->PrevLetter() ? lower_start->PrevLetter()->RowStart() : nullptr;
    } else {
        upper_start = cursor->RowStart();
        lower_start = cursor->RowEnd(true)->NextLetter();
    }
    // The top row has nothing above it and the bottom row nothing below it; the command then does
    // nothing.
    if (!upper_start || !lower_start)
        return;
    upper_start->HardenRow(false);
    lower_start->HardenRow(false);
    // The ends are looked up only after both rows are hardened, since either call may have
    // inserted the newline that now closes a row.
    LETTER* upper_end = upper_start->RowEnd(true);
    LETTER* lower_end = lower_start->RowEnd(true);
    // Noted before the letters move. Since end letters stay put, a cursor on one must go to the
    // other end to follow its row; a cursor on any other letter moves with that letter.
    const bool cursor_on_end = cursor == upper_end || cursor == lower_end;
    // Both rows are collected in full before anything is detached, because NextLetter follows the
    // tree that Detach changes.
    std::vector<KPTR<LETTER>> upper, lower;
    for (LETTER* at = upper_start; at && at != upper_end; at = at->NextLetter())
        upper.emplace_back(at);
    for (LETTER* at = lower_start; at && at != lower_end; at = at->NextLetter())
        lower.emplace_back(at);
    // The moved letters are held while they are out of the tree.
    for (KPTR<LETTER>& letter : upper)
        letter->Detach();
    for (KPTR<LETTER>& letter : lower)
        letter->Detach();
    // Inserting each letter just before the fixed end keeps the order: C, then D, ends up as CD.
    for (KPTR<LETTER>& letter : lower)
        upper_end->AttachUndoable(letter.get(), kAttachBefore);
    for (KPTR<LETTER>& letter : upper)
        lower_end->AttachUndoable(letter.get(), kAttachBefore);
    if (cursor_on_end)
        (cursor == upper_end ? lower_end : upper_end)->MakeCursor(false);
    else
        cursor->MakeCursor(false);
    field->MarkForLayout();
    field->LayoutIfNeeded();
}

// Moves the cursor's row by changing the leading on its end letter. The sign is reversed: an
// amount of 3 at size 30 takes 10 off the leading. Both ends are hardened first, so the row's end
// is settled before its font changes.
void shift_row(double amount, std::int32_t pixel) {
    KGEN_DOC* document = ActiveGraphicDoc();
    FIELD* field = document ? document->GetTextField(0) : nullptr;
    LETTER* cursor = document ? document->GetCursorLetter() : nullptr;
    if (!field || !cursor)
        return;
    amount = Real(amount);
    if (pixel == 1)
        amount = PixelsUp(document, amount);
    field->SetJustify(10, 11);
    cursor->HardenRow(true);
    cursor->RowEnd(true)->AddLineSpacing(-amount);
    field->MarkForLayout();
    field->LayoutIfNeeded();
}

// Widens or narrows runs of letters in all fields of the document, row by row; each row receives
// the full amount, not a part of it. The first text field only serves as a check that there is
// one.
void kern(double amount, std::int32_t direction, std::int32_t what, std::int32_t pixel) {
    KGEN_DOC* document = ActiveGraphicDoc();
    FIELD* field = document ? document->GetTextField(0) : nullptr;
    if (!field)
        return;
    amount = Real(amount);
    if (pixel == 1)
        amount = PixelsAcross(document, amount);
    // For kinds other than `selected`, the command makes its own selection, kerns it and clears it
    // at the end, so a selection the user had before is gone afterwards.
    const bool temporary = what != kSelectSelected;
    if (temporary) {
        document->SelectAll(0);
        document->SelectByKind(what == kNoInt ? kSelectCursorLetter : what);
    }
    for (KNODE* at = document->GetRoot(); at; at = KNODE::NextInOrder(at, false)) {
        auto* row_field = dynamic_cast<FIELD*>(at);
        if (!row_field)
            continue;
        for (LETTER* start = row_field->FirstLetter(); start;) {
            LETTER* end = start->RowEnd();
            std::vector<LETTER*> kerned;
            // The loop has no null test: it relies on RowEnd being reachable from start through
            // NextLetter. The end letter is examined before the loop stops.
            for (LETTER* letter = start;; letter = letter->NextLetter()) {
                if ((letter->IsSelected() || row_field->IsSelected()) && !letter->IsBreakChar())
                    kerned.push_back(letter);
                if (letter == end)
                    break;
            }
            const std::size_t n = kerned.size();
            // The last letter of a run gets no kerning, as space after it would not widen the run.
            // Four letters and an amount of 6 give a share of 2 to the first three. One letter
            // takes the whole amount, and the nested limits keep an empty row from underflowing n
            // - 1 or dividing by zero.
            const double share = amount / double(std::max<std::size_t>(n > 0 ? n - 1 : 1, 1));
            for (std::size_t i = 0; i < n; ++i)
                if (i + 1 < n || n == 1)
                    kerned[i]->Kern(share);
            // Kerning to the left keeps the run's right end where it was.
            if (direction == 3 && n > 0) {
                kerned.front()->SaveForUndo();
                kerned.front()->tx -= amount;
                kerned.front()->Changed();
            }
            start = end->NextLetter();
        }
        row_field->MarkForLayout();
        row_field->LayoutIfNeeded();
    }
    if (temporary)
        document->SelectAll(0);
}

void change_case(std::int32_t func, std::int32_t what) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document || !document->GetCursorLetter())
        return;
    // Without a selection the change covers the field. The placeholder kind and a missing argument
    // must both be replaced here, before ApplyToSelection is called.
    if (what == kSelectOrAll || what == kNoInt)
        what = document->HasSelection() ? kSelectSelected : kSelectField;
    // Fields reached by the walk are passed over, since ChangeCase is called on letters only.
    document->ApplyToSelection(what, [func](DNODE* node) {
        if (auto* letter = dynamic_cast<LETTER*>(node))
            letter->ChangeCase(func);
    });
    if (FIELD* field = document->GetTextField(0))
        field->LayoutIfNeeded();
}

// A font attribute for the selection, or for the style when nothing is selected.
template <std::uint8_t FONT::*Attribute>
void SetAttribute(std::int32_t status, int scope) {
    // The member pointer picks the font flag, so three commands share one body. A selection is
    // edited and the style left alone; with no selection or no document, the style's font changes
    // instead. Status values other than 0 count as on.
    KGEN_DOC* document = ActiveGraphicDoc();
    const std::uint8_t value = status == 0 ? 0 : 1;
    if (!document || !document->HasSelection()) {
        STYLE_DOC* style = GetStyleDoc();
        auto* font = static_cast<FONT*>(style->GetFont()->Duplicate());
        KPTR<FONT> keep(font);
        font->*Attribute = value;
        style->SetFont(font);
        return;
    }
    document->ApplyToSelection(scope, [value](DNODE* node) {
        auto* letter = dynamic_cast<LETTER*>(node);
        auto* field = dynamic_cast<FIELD*>(node);
        FONT* font = letter ? letter->GetFont() : field ? field->GetFont() : nullptr;
        // Nodes that already have the value are skipped, which spares them an undo entry and a
        // private font. A font found here also proves that the node is a letter or a field, which
        // the final else relies on.
        if (!font || font->*Attribute == value)
            return;
        node->SaveForUndo();
        auto* own = static_cast<FONT*>(font->Duplicate());
        KPTR<FONT> keep(own);
        own->*Attribute = value;
        if (letter)
            letter->SetFont(own);
        else
            field->SetFont(own);
        node->Changed();
    });
}

void bold(std::int32_t status) { SetAttribute<&FONT::bold>(status, kScopeWithChildren); }
void italic(std::int32_t status) { SetAttribute<&FONT::italic>(status, kScopeWithChildren); }
void small_cap(std::int32_t status) { SetAttribute<&FONT::small_cap>(status, kSelectSelected); }

// An empty name or a size of 0 means leave that part as it is. Unlike bold and italic, nothing
// happens to the style when there is no selection.
void font_change(const char* name, double size) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document || !document->HasSelection())
        return;
    const std::string typeface = name ? name : "";
    size = Real(size);
    document->ApplyToSelection(kScopeWithChildren, [&](DNODE* node) {
        auto* letter = dynamic_cast<LETTER*>(node);
        auto* field = dynamic_cast<FIELD*>(node);
        FONT* font = letter ? letter->GetFont() : field ? field->GetFont() : nullptr;
        if (!font)
            return;
        const bool rename = !typeface.empty() && typeface != font->typeface;
        // The tolerance keeps rounding noise in a size from counting as a change.
        const bool resize = size != 0 && std::fabs(size - font->size) > 0.000001;
        if (!rename && !resize)
            return;
        node->SaveForUndo();
        // Name and size go into one duplicate, so a node changed in both ways is saved and set
        // once.
        auto* own = static_cast<FONT*>(font->Duplicate());
        KPTR<FONT> keep(own);
        if (rename)
            own->SetTypefaceName(typeface);
        if (resize)
            own->SetSize(size);
        if (letter)
            letter->SetFont(own);
        else
            field->SetFont(own);
        node->Changed();
    });
    document->SyncFieldStyles();
}

void wordwrap(std::int32_t status) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (FIELD* field = document ? document->GetTextField(0) : nullptr) {
        field->SetWordWrap(status != 0);
        field->LayoutIfNeeded();
    }
}

void field_size(std::int32_t auto_size) {
    KGEN_DOC* document = ActiveGraphicDoc();
    FIELD* field = document ? document->GetTextField(0) : nullptr;
    if (!field)
        return;
    field->SaveForUndo();
    field->auto_size = static_cast<std::uint8_t>(auto_size);
    // Wrapping follows the sizing mode: scaling, shrinking and growing in width turn it off, while
    // `off` and growing in height turn it on. This overrides an earlier `wordwrap` command.
    field->wordwrap = (auto_size == kScaleToFit || auto_size == kShrinkToFit || auto_size == kGrowWidth) ? 0 : 1;
    if (FBOX* box = field->GetFbox(false))
        KOBJ::AssignSerial(box);
    field->Changed();
    field->LayoutIfNeeded();
}

// Every detail of that kind in a look (a private copy of it) takes the shader or the hidden state.
LOOK* WithDetailShader(LOOK* look, std::uint32_t tag, SHADER* shader, bool hide) {
    // A null result means there is nothing to change, and callers then leave the look they have in
    // place.
    if (!look || !look->FindDetail(tag))
        return nullptr;
    auto* copy = static_cast<LOOK*>(look->Duplicate());
    for (int i = 0; i < copy->GetDetailCount(); ++i) {
        DETAIL* detail = copy->GetDetail(i);
        if (detail->Tag() != tag)
            continue;
        // The detail is duplicated as well, because the copied look may still share its details
        // with the source. Hiding leaves the shader in place; giving a shader also makes a hidden
        // detail visible.
        auto* changed = static_cast<DETAIL*>(detail->Duplicate());
        if (hide) {
            changed->hide = 1;
        } else {
            changed->shader = shader;
            changed->hide = 0;
        }
        copy->ReplaceDetail(i, changed);
    }
    return copy;
}

// Takes either a shader or `hide`, not both and not neither. An object that is not a SHADER counts
// as missing when `hide` is off. Unlike the font attributes, the style's look is changed even when
// there is a selection.
template <std::uint32_t Tag>
void detail_shader(KOBJ* given, std::int32_t hide) {
    const bool hidden = hide == 1;
    auto* shader = dynamic_cast<SHADER*>(given);
    if (given && hidden)
        k_error("Can't specify both shader and hide");
    if (!hidden && !shader)
        k_error("Shader required");
    KGEN_DOC* document = ActiveGraphicDoc();
    if (document && document->HasSelection())
        document->ApplyToSelection(kSelectSelected, [&](DNODE* node) {
            if (LOOK* changed = WithDetailShader(node->GetLook(false), Tag, shader, hidden)) {
                KPTR<LOOK> keep(changed);
                node->SetLook(changed);
            }
        });
    STYLE_DOC* style = GetStyleDoc();
    if (LOOK* changed = WithDetailShader(style->GetLook(), Tag, shader, hidden)) {
        KPTR<LOOK> keep(changed);
        style->SetLook(changed);
    }
}

// The shader may be left undefined so that `hide` can be given alone; detail_shader checks the
// combination itself.
constexpr ParamRecord kShaderParams[] = {
    {"shader", nullptr, kTypeObject | kParMayBeUndefined, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    FW_SWITCH("hide", 0, kParLast),
};

// These two take their arguments and leave the graphic as it is.
void layers_to_bgd() {}
void grab(std::int32_t) {}

}  // namespace

// Binds names to handlers; a table must fit its handler's signature. `case` runs change_case
// because the plain name is a C++ keyword. The five shader commands differ only in the
// four-character detail tag, where a trailing space counts.
void InstallTextStyleCommands() {
    InstallHandler<&leading>("leading", kLeadingParams);
    InstallHandler<&row_exchange>("row_exchange", kRowExchangeParams);
    InstallHandler<&shift_row>("shift_row", kShiftRowParams);
    InstallHandler<&kern>("kern", kKernParams);
    InstallHandler<&change_case>("case", kCaseParams);
    InstallHandler<&bold>("bold", kStatusParams);
    InstallHandler<&italic>("italic", kStatusParams);
    InstallHandler<&small_cap>("small_cap", kStatusParams);
    InstallHandler<&font_change>("font_change", kFontChangeParams);
    InstallHandler<&wordwrap>("wordwrap", kStatusParams);
    InstallHandler<&field_size>("field_size", kFieldSizeParams);
    InstallHandler<&layers_to_bgd>("layers_to_bgd");
    InstallHandler<&grab>("grab", kGrabParams);
    InstallHandler<&detail_shader<KTag("face")>>("face_shader", kShaderParams);
    InstallHandler<&detail_shader<KTag("edg ")>>("edge_shader", kShaderParams);
    InstallHandler<&detail_shader<KTag("shad")>>("shadow_shader", kShaderParams);
    InstallHandler<&detail_shader<KTag("ulin")>>("underline_shader", kShaderParams);
    InstallHandler<&detail_shader<KTag("frm ")>>("frame_shader", kShaderParams);
}

}  // namespace fw::titler
