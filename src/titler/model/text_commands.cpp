// Commands that change how text is entered and arranged (`insert`, `center_row`,
// `tabs_to_spacers`) and the system variables of the text cursor and word wrap.

#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kval.h"
#include "titler/klang/sysvar.h"
#include "titler/model/aligner.h"
#include "titler/model/kgen_doc.h"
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

namespace {

constexpr EnumChoice kOnOff[] = {
    {"on", 1, nullptr, 0, 0},
    {"off", 0, nullptr, kChoiceLast, 0},
};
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
    k_set_int(field ? (field->wordwrap ? 1 : 0) : 0, destination);
}

int set_wordwrap(KVAL* value, SYSVAR*) {
    FIELD* field = WordwrapField();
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
    FIELD* field = letter ? letter->GetField() : nullptr;
    if (!field)
        return;
    LETTER* start = letter->RowStart();
    LETTER* end = start->RowEnd(true);
    LETTER* first = nullptr;
    for (LETTER* at = start; at;) {
        LETTER* next = at->NextLetter();
        const bool last = at == end || at->EndsRow() || at->HasRowMark();
        if (at->IsSpacer() && !last) {
            if (at == field->GetCursorLetter() && next)
                next->MakeCursor(false);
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
        if (at->tx != 0) {
            at->SaveForUndo();
            at->tx = 0;
            at->Changed();
        }
        if (at->EndsRow() || at->HasRowMark())
            break;
    }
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
    field->LayoutIfNeeded();
    SaveForUndo();
    LETTER* previous = PrevLetter();
    LETTER* next = NextLetter();
    const bool vertical = field->IsVertical();
    const DBOX box = field->GetBox();
    double far = vertical ? box.top : (field->GetDirection() == 2 ? box.right : box.left);
    if (previous && !previous->EndsRow() && !previous->HasRowMark())
        far = vertical ? previous->layout_y - previous->advance : previous->layout_x + previous->advance;
    double near = vertical ? box.bottom : (field->GetDirection() == 2 ? box.left : box.right);
    if (next)
        near = vertical ? next->layout_y : next->layout_x;
    const double width = vertical ? far - near : near - far;
    if (vertical) {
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
    InstallHandler<&insert>("insert", kValueOnOff);
    InstallHandler<&center_row>("center_row", kValueOnOff);
    InstallHandler<&tabs_to_spacers>("tabs_to_spacers");
    SetSysvarRoutines("wordwrap", get_wordwrap, set_wordwrap);
    SetSysvarRoutines("font", get_font, set_font);
    SetSysvarRoutines("look", get_look, set_look);

    SetSysvarRoutines("cursor_x", get_cursor_x, nullptr);
    SetSysvarRoutines("cursor_y", get_cursor_y, nullptr);
    SetSysvarRoutines("cursor_dot", get_cursor_dot, nullptr);
    SetSysvarRoutines("cursor_line", get_cursor_line, nullptr);
}

}  // namespace fw::titler
