// Letters put into text fields: the letter walks over words and rows, the initial letter of an
// empty field or row, the insertion at the cursor and the commands that type.

#include <cmath>
#include <string>

#include "platform/object/utf.h"
#include "platform/text/char_class.h"
#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/klang/sysvar.h"
#include "titler/model/commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"

namespace fw::titler {

// ---- Character classes ----

bool IsControlCode(std::uint16_t code) { return code >= 1 && code <= 16 && code != 4 && code != 13; }

// These are a subset of the control codes. The newline letter, code 10, is left out: it ends a row
// and takes up no space within one.
bool IsSpacerCode(std::uint16_t code) {
    return code == 1 || code == 2 || code == 3 || code == 5 || code == 9 || code == 11;
}

// The plain space joins the control codes here. Codes 4 and 13 give false because IsControlCode
// leaves them out.
bool IsSeparatorCode(std::uint16_t code) { return IsControlCode(code) || code == 32; }

// MakeAction and TypeCharacter use this answer to pass a letter on either as text or by its
// number, so a code that changes sides here also changes how its command is written.
bool IsPrintable(std::uint16_t code) {
    if (IsControlCode(code) || text::IsControl(code))
        return false;
    return text::IsGraphic(code);
}

// Covers kana with its phonetic extensions, half-width katakana and the ideograph blocks. The
// argument is one UTF-16 unit, so an ideograph beyond the basic plane arrives as two surrogates
// and each of them gives false.
bool IsEastAsian(std::uint16_t code) {
    return code == 0x30FC || (code >= 0x3040 && code <= 0x30FF) || (code >= 0x31F0 && code <= 0x31FF) ||
           (code >= 0xFF66 && code <= 0xFF9F) || (code >= 0x3400 && code <= 0x4DBF) ||
           (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF);
}

// Full-width digits are taken out by range and full-width letters by IsAlpha, which leaves the
// symbols. For example 0xFF11, the full-width digit one, lies in the first range but is dropped by
// the 0xFF10 to 0xFF19 test.
bool IsFullWidthSymbol(std::uint16_t code) {
    const bool full_width = (code >= 0xFF01 && code <= 0xFF60) || (code >= 0xFFE0 && code <= 0xFFE6) ||
                            (code >= 0x3000 && code <= 0x303F);
    return full_width && !text::IsAlpha(code) && !(code >= 0xFF10 && code <= 0xFF19);
}

bool IsLower(std::uint16_t code) { return text::IsLower(code); }

bool IsVowelMark(std::uint16_t code) {
    // The dependent vowels of the Thai and Indic scripts that stand above or below their consonant.
    const bool vowel = code == 0xE31 || (code >= 0xE34 && code <= 0xE3A) || (code >= 0xE47 && code <= 0xE4E) ||
                       (code >= 0x93E && code <= 0x94C) || (code >= 0x9BE && code <= 0x9CC);
    // Codes in these ranges that the character table classes as letters are not treated as marks.
    return vowel && !text::IsAlpha(code);
}

// Returns the mark itself rather than a flag, and 0 for a code that stands alone. The letter test
// comes first, so a code that is both a letter and combining counts as a letter.
std::uint16_t CombiningMark(std::uint16_t code) {
    // The Arabic tatweel (kashida) stretches the join; it is a letter of its own.
    if (code == 0x640 || text::IsAlpha(code))
        return 0;
    return text::IsCombining(code) || IsVowelMark(code) ? code : 0;
}

// An inexact comparison folds both codes to upper case, so 'a' matches 'A'. An exact one compares
// the bare codes.
bool SameChar(std::uint16_t a, std::uint16_t b, bool exact) {
    return exact ? a == b : text::ToUpper(char32_t(a)) == text::ToUpper(char32_t(b));
}

// Joins an Arabic lam (0x644) with the alef that follows it into one code, as the script requires:
// 0x644 then 0x627 gives 0xE001. The results lie in Unicode's private use area, so they carry
// meaning only where the drawing side agrees on them. Any other pair gives 0.
std::uint16_t ComposePair(std::uint16_t code, std::uint16_t next) {
    if (code != 0x644)
        return 0;
    switch (next) {
    case 0x627: return 0xE001;
    case 0x622: return 0xE002;
    case 0x623: return 0xE003;
    case 0x625: return 0xE004;
    default: return 0;
    }
}

// ---- Letter walks ----

LETTER* LETTER::RowEnd(bool create) {
    LETTER* letter = RowEnd();
    // With a letter following, the row is known to end before it, so there is nothing to create.
    if (!create || letter->NextLetter())
        return letter;
    // The last letter: a row without an ending letter, or a wrapped spacer at the very end.
    if (!letter->EndsRow() && !letter->HasRowMark()) {
        // The last row has no ending letter yet. One is appended and becomes the row's end, so the
        // caller gets the new letter and not the one found.
        if (FIELD* field = GetField())
            if (LETTER* made = field->MakeInitialLetter(false))
                return made;
    } else if (letter->IsWrapEnd()) {
        // A wrapped spacer already ends its own row. The appended letter opens the row after it,
        // so the spacer is still what is returned.
        if (FIELD* field = GetField())
            field->MakeInitialLetter(false);
    }
    return letter;
}

// Gives null on the last row, because nothing follows its ending letter.
LETTER* LETTER::NextRowStart() { return RowEnd()->NextLetter(); }

// The letter just before this row's start belongs to the row above, whatever its length. On the
// first row there is none and the result is null.
LETTER* LETTER::PrevRowStart() {
    LETTER* before = RowStart()->PrevLetter();
    return before ? before->RowStart() : nullptr;
}

// Looks at the previous letter and never at this one. In "ab cd" a start at 'd' gives 'c', while a
// start at the space gives 'a', the start of the word before it.
LETTER* LETTER::WordStart() {
    LETTER* letter = this;
    while (LETTER* previous = letter->PrevLetter()) {
        if (previous->IsBlank())
            break;
        letter = previous;
    }
    return letter;
}

// The mirror of WordStart: a start on a blank runs on to the end of the word that follows it.
LETTER* LETTER::WordEnd() {
    LETTER* letter = this;
    while (LETTER* next = letter->NextLetter()) {
        if (next->IsBlank())
            break;
        letter = next;
    }
    return letter;
}

// Stops at the first letter even when that is blank too, so the result is never null but may still
// be a separator.
LETTER* LETTER::SkipSeparatorsBack() {
    LETTER* letter = this;
    while (letter->IsBlank() && letter->PrevLetter())
        letter = letter->PrevLetter();
    return letter;
}

// Has the same limit at the other end: in a row of trailing blanks the last one is returned.
LETTER* LETTER::SkipSeparatorsForward() {
    LETTER* letter = this;
    while (letter->IsBlank() && letter->NextLetter())
        letter = letter->NextLetter();
    return letter;
}

// Follows tree order and not sibling links, so it passes from the end of one field into the
// letters of the next.
LETTER* LETTER::NextLetterInTree() {
    for (KNODE* at = KNODE::NextInOrder(this, false); at; at = KNODE::NextInOrder(at, false))
        if (auto* letter = dynamic_cast<LETTER*>(at))
            return letter;
    return nullptr;
}

// Walks forward from the root and keeps the latest letter seen before this one, so the cost grows
// with the position in the tree. The first letter of the document gives null.
LETTER* LETTER::PrevLetterInTree() {
    LETTER* found = nullptr;
    ROOT* root = GetRoot();
    for (KNODE* at = root; at && at != this; at = KNODE::NextInOrder(at, false))
        if (auto* letter = dynamic_cast<LETTER*>(at))
            found = letter;
    return found;
}

// Code 11 is the spacer that InsertLetterAtCursor creates to carry a cursor offset, so it
// qualifies under every justification. A newline qualifies only where the row starts at the left,
// since elsewhere its position follows from the row's width.
bool LETTER::AllowsCursorOffset() {
    if (_code == 11)
        return true;
    FIELD* field = GetField();
    return _code == 10 && field && (field->horizontal == kJustifyOff || field->horizontal == kJustifyLeft);
}

void LETTER::SetRowMark(bool on) {
    if (HasRowMark() == on)
        return;
    if (on) {
        SetLetterFlags(kLetterRowMark);
    } else {
        // Looks for the letter that ends the row once the mark is gone: the next row end or the
        // next marked letter. If the letters run out first, no kerning is exchanged. The swap
        // comes before the flag is cleared.
        LETTER* end = NextLetter();
        while (end && !end->EndsRow() && !end->HasRowMark() && end->NextLetter())
            end = end->NextLetter();
        if (end && (end->EndsRow() || end->HasRowMark()))
            SwapFontKerning(this, end);
        ClearLetterFlags(kLetterRowMark);
    }
    AssignSerial(this);
}

// ---- Field text services ----

LETTER* FIELD::MakeInitialLetter(bool only_when_room) {
    // The field's own font comes first, then the style document's. Either may be missing, which
    // the size and leading below allow for.
    KPTR<FONT> font(GetFont());
    if (!font)
        font = GetStyleDoc()->GetFont();
    LETTER* first = FirstLetter();
    // A field that holds nothing but its newline has no visible text, so that letter simply
    // follows the current font. Its old state is saved for undo first.
    if (first && first->Code() == 10 && first->GetFont() != font.get() && !first->NextLetter()) {
        first->SaveForUndo();
        first->SetFont(font.get());
    }
    const DBOX box = GetBox();
    // Without a font, a sixth of the screen height stands in for the letter size.
    const double height = font ? font->size : ScreenHeight() / 6;
    double baseline = first ? first->layout_y : box.top - height;
    LETTER* last = LastLetter();
    if (last && last != first)
        baseline = last->layout_y;
    // Works out where the next row's baseline would fall; y decreases down the screen. With the
    // last letter at 300, a size of 40 and a leading of 20, it is 300 - 40 * 1.2 = 252, so a box
    // whose bottom is at 260 has no room for it.
    if (last)
        baseline -= height * (1 + (font ? font->leading : 0) * 0.01);
    // Room is tested only when the field already has a letter. An empty field gets its first one
    // even if its box is too low.
    if (only_when_room && last && baseline < box.bottom)
        return nullptr;
    auto* letter = new LETTER(10, font.get(), GetLook(false), 0, 0);
    AttachUndoable(letter, kAttachLastChild);
    MarkForLayout();
    return letter;
}

// With create set the result is not null, because MakeInitialLetter(false) skips its room test.
LETTER* FIELD::LastLetter(bool create) {
    LETTER* last = LastLetter();
    return last || !create ? last : MakeInitialLetter(false);
}

void FIELD::SetWordWrap(bool on) {
    SaveForUndo();
    wordwrap = on ? 1 : 0;
    Changed();
}

void FIELD::SetFitMode(int mode) {
    SaveForUndo();
    auto_size = static_cast<std::uint8_t>(mode);
    // The fit mode decides word wrap as well: modes 2, 3 and 4 turn it off and the others turn it
    // on, replacing what SetWordWrap chose earlier.
    wordwrap = (mode == 2 || mode == 3 || mode == 4) ? 0 : 1;
    if (LETTER* first = FirstLetter())
        first->SetLetterFlags(kLetterRecheck);
    Changed();
    LayoutIfNeeded();
}

// Sets the flag that LayoutIfNeeded reads and does no layout itself, so a run of changes can share
// one Reformat. The document's redraw level is raised to 3 but never lowered.
void FIELD::MarkForLayout() {
    needs_layout = 1;
    if (KGEN_DOC* document = GetDoc())
        if (document->redraw_level < 3)
            document->redraw_level = 3;
}

// The value 10 matches anything on its axis, so (10, v) tests the vertical setting alone.
bool FIELD::JustifyIs(int horizontal_code, int vertical_code) const {
    return (horizontal_code == 10 || horizontal_code == horizontal) && (vertical_code == 10 || vertical_code == vertical);
}

void FIELD::LayoutIfNeeded() {
    if (needs_layout)
        Reformat();
}

namespace {

// Letters whose x offset is their own (not spacers).
bool TakesXOffset(const LETTER* letter) { return !letter->IsSpacer(); }
bool EndsRun(const LETTER* letter) { return letter->LetterFlags() & (kLetterNewline | kLetterWrapEnd | kLetterRowMark); }

// After an insertion, the letters that follow give up the inserted letter's x offset.
void ShiftFollowingLetters(LETTER* letter) {
    // An ordinary letter leaves its neighbours alone. Only a spacer or a letter that ends a run
    // has its offset taken back from those behind it.
    if (!(letter->LetterFlags() & (kLetterSpacer | kLetterNewline | kLetterWrapEnd | kLetterRowMark)))
        return;
    double amount = letter->tx;
    // With an inserted offset of 30, a following letter at 50 goes to 20, and so does each one
    // after it. The first spacer met is left unchanged and sets the amount to 0, which ends the
    // loop. A letter that ends the run is adjusted before the loop stops.
    for (LETTER* at = letter->NextLetter(); at && amount != 0; at = at->NextLetter()) {
        if (TakesXOffset(at)) {
            at->SaveForUndo();
            at->tx -= amount;
            at->Changed();
        } else {
            amount = 0;
        }
        if (EndsRun(at))
            break;
    }
}

}  // namespace

// Puts the letter before the cursor letter, or as last child when the cursor is a field. In
// overwrite mode it then takes the cursor letter's place. A cursor that is neither field nor
// letter is replaced by the active document's cursor node; if that is null too, the letter stays
// unattached.
void InsertLetterAtCursor(LETTER* letter, DNODE* cursor, bool insert) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!dynamic_cast<FIELD*>(cursor) && !dynamic_cast<LETTER*>(cursor))
        cursor = document ? document->CursorNode() : nullptr;
    auto* at = dynamic_cast<LETTER*>(cursor);
    if (!at) {
        if (cursor)
            cursor->AttachUndoable(letter, kAttachLastChild);
        return;
    }
    FIELD* field = at->GetField();
    // The new letter stands where the cursor letter stood and takes its offsets.
    if (at->tx != 0 || at->ty != 0) {
        at->SaveForUndo();
        // A code 5 letter gets no x offset, though the cursor letter still gives its own up.
        // Clearing both offsets below keeps the distance from being counted twice.
        letter->tx = letter->Code() == 5 ? 0 : at->tx;
        letter->ty = at->ty;
        at->tx = at->ty = 0;
    }
    at->AttachUndoable(letter, kAttachBefore);
    // Applies only when the new letter became the first in the field and a cursor offset is
    // pending.
    if (field && at == letter->NextLetter() && !letter->PrevLetter() && field->GetCursorOffset() != 0) {
        // Typing off the field's start: a tab letter carries the distance to the cursor.
        const bool right = !field->IsVertical() && field->horizontal == kJustifyRight;
        // For an offset of 40, a left row gets a code 11 spacer with tx 40, a right-justified row
        // a code 2 spacer with tx -40, and a vertical field a code 11 spacer with ty -40.
        auto* spacer = new LETTER(right ? 2 : 11, letter->GetFont(), letter->GetLook(false), 0, 0);
        if (field->IsVertical())
            spacer->ty = -field->GetCursorOffset();
        else
            spacer->tx = right ? -field->GetCursorOffset() : field->GetCursorOffset();
        letter->AttachUndoable(spacer, kAttachBefore);
        // The spacer holds the distance now. If the offset stayed, a later insertion at the start
        // would add it again.
        field->SetCursorOffset(0);
    }
    ShiftFollowingLetters(letter);
    // Overwriting skips control letters: typing on a newline or tab inserts before it, so rows do
    // not run together.
    if (!insert && !(at->LetterFlags() & kLetterControl)) {
        // The replaced letter may be the one that marks a row, so its mark passes to the
        // replacement.
        if (at->HasRowMark())
            letter->SetLetterFlags(kLetterRowMark);
        // The neighbour is read before Detach breaks the link. It becomes the cursor; at the end
        // of the field a new ending letter is made for the cursor to stand on.
        LETTER* next = at->NextLetter();
        at->Detach();
        if (next && field)
            next->MakeCursor(false);
        else if (field)
            field->MakeInitialLetter(false)->MakeCursor(false);
    }
    if (field)
        field->MarkForLayout();
}

namespace {

constexpr const char* kBothGiven = "Can not specify both 'char' and 'code'";

// Shared by the letter commands and by `type`. It picks the code, builds the letter and, if asked,
// places it. With typing set, an open field block is ignored and the letter goes to the text
// cursor.
LETTER* MakeLetter(const char* character, FONT* font, LOOK* look, double tx, double ty, std::int32_t code,
                   std::int32_t insert, std::int32_t show, std::int32_t attach, bool typing) {
    std::u16string text = Utf8ToUtf16(character ? character : "");
    std::uint16_t chosen = 0;
    if (code == kNoInt)
        code = 0;
    // Text wins over the code, except that a leading '*' gives way to a code that was passed: "*"
    // with 9 makes a tab, "*" alone makes an asterisk. Only the first UTF-16 unit of the text is
    // used.
    if (!text.empty() && !(text[0] == u'*' && code != 0)) {
        if (code != 0 && !typing)
            k_error(kBothGiven);
        chosen = text[0];
    } else {
        chosen = static_cast<std::uint16_t>(code);
    }
    auto* letter = new LETTER(chosen, font ? static_cast<FONT*>(KOBJ::Dup(font)) : nullptr, look,
                              tx == kNoReal ? 0 : tx, ty == kNoReal ? 0 : ty);
    letter->SetVisible(show != 0 ? 1 : 0);
    if (!attach)
        return letter;
    KGEN_DOC* document = ActiveGraphicDoc();
    // Inside a "{" block of a field the letters are its children in the order they come.
    if (FIELD* entered = typing ? nullptr : EnteredField()) {
        if (!letter->GetFont())
            letter->SetFont(entered->GetFont());
        if (!letter->GetLook(false))
            letter->SetLookSilently(entered->GetLook(false));
        InsertLetterAtCursor(letter, entered, true);
        entered->MarkForLayout();
        return letter;
    }
    // Without a field the letter is still returned, but unattached.
    FIELD* field = document ? document->GetTextField(kTextFieldCreate) : nullptr;
    if (!field)
        return letter;
    LETTER* cursor = document->GetCursorLetter();
    // Read before the insertion, which may put a different letter first in the field.
    const bool first_was_control = field->FirstLetter() && (field->FirstLetter()->LetterFlags() & kLetterControl);
    // Text continues in the style around it: a font left out is taken from the cursor letter, else
    // from the field. The look follows the same order.
    if (!letter->GetFont())
        letter->SetFont(cursor && cursor->GetFont() ? cursor->GetFont() : field->GetFont());
    if (!letter->GetLook(false))
        letter->SetLookSilently(cursor ? cursor->GetLook(false) : field->GetLook(false));
    InsertLetterAtCursor(letter, cursor ? static_cast<DNODE*>(cursor) : field,
                         (insert == kNoInt ? 1 : insert) != 0);
    if (first_was_control && !cursor)
        letter->MakeCursor(false);
    // Typing into a field that was only current leaves the text cursor on the letter after
    // the new one, so that the field shows it.
    LETTER* held = field->GetCursorLetter();
    if (held && held->GetField() == field && !dynamic_cast<LETTER*>(document->CursorNode()))
        held->MakeCursor(false);
    // The insertion only marked the field. Its layout is brought up to date here, before the width
    // is clamped.
    field->LayoutIfNeeded();
    field->ClampGrowWidth();
    return letter;
}

LETTER* letter(const char* character, FONT* font, LOOK* look, double tx, double ty, std::int32_t code,
               std::int32_t insert, std::int32_t show, std::int32_t attach) {
    return MakeLetter(character, font, look, tx, ty, code, insert, show, attach, false);
}

// Passes 1 for insert, so a newline goes in between letters even when the document is in overwrite
// mode. text_control does the same.
LETTER* newline(FONT* font, LOOK* look, double tx, double ty, std::int32_t attach) {
    return MakeLetter(nullptr, font, look, tx, ty, 10, 1, 1, attach, false);
}

LETTER* text_control(std::int32_t code, FONT* font, LOOK* look, double tx, double ty, std::int32_t attach) {
    return MakeLetter(nullptr, font, look, tx, ty, code, 1, 1, attach, false);
}

void type(KListCount list) {
    std::string text;
    // Items are joined by single spaces. One that is not a string adds nothing but keeps its
    // separator, so "a", 5, "b" becomes "a  b" with two spaces.
    for (int i = 0; i < list.count; ++i) {
        KVAL* item = k_next_item();
        if (i > 0)
            text += ' ';
        if (item && item->kind == kString)
            text += k_string(item);
    }
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    FONT* font = GetStyleDoc()->GetFont();
    LOOK* look = GetStyleDoc()->GetLook();
    for (char16_t c : Utf8ToUtf16(text)) {
        const std::string one = Utf16ToUtf8(std::u16string(1, c));
        if (!MakeLetter(one.c_str(), font, look, 0, 0, 0, document->insert_mode, 1, 1, true))
            break;
    }
}

}  // namespace

// Builds the command that would create this letter again. While a macro is being learned, control
// letters with a command name of their own use that; the rest, and those whose command is not
// found, fall through to `letter`.
ACTION* LETTER::MakeAction() {
    // Clearing the mark goes through SetRowMark, so this call changes the letter and its kerning
    // before the values are read.
    if (HasRowMark())
        SetRowMark(false);
    const KFRAME* frame = k_current_frame();
    const bool learning = frame && (frame->flags & kFrameLearning);
    const std::int32_t attach = Parent() ? 1 : 0;
    auto Int = [](int value) { return KVAL(static_cast<std::int32_t>(value)); };
    if (learning && IsControlCode(_code)) {
        // Control letters that have a name are written by it.
        const KVAL style[] = {KVAL(static_cast<KOBJ*>(_font.get())), KVAL(static_cast<KOBJ*>(GetLook(false))),
                              KVAL(tx), KVAL(ty), Int(attach)};
        if (_code == 10)
            if (KCOMMAND* command = FindCommand("newline"))
                return k_action_from_c_args(0, command, style);
        // The codes that `text_control` names: tab, centerrow, left, center, right, decimal.
        const bool named = _code == 9 || _code == 5 || _code == 11 || _code == 1 || _code == 2 || _code == 3;
        if (named)
            if (KCOMMAND* command = FindCommand("text_control")) {
                // `text_control` takes the code first and then the same five values that `newline`
                // takes.
                const KVAL arguments[] = {Int(_code), style[0], style[1], style[2], style[3], style[4]};
                return k_action_from_c_args(0, command, arguments);
            }
    }
    if (!learning)
        MakePartsUnique();
    KCOMMAND* command = FindCommand("letter");
    if (!command)
        return nullptr;
    // Character and code are never both filled in, which keeps the `letter` command from reporting
    // kBothGiven when the action runs.
    const bool as_text = IsPrintable(_code);
    const std::string character = as_text ? Utf16ToUtf8(std::u16string(1, char16_t(_code))) : std::string();
    const KVAL arguments[] = {KVAL(character.c_str()), KVAL(static_cast<KOBJ*>(_font.get())),
                              KVAL(static_cast<KOBJ*>(GetLook(false))), KVAL(tx), KVAL(ty),
                              Int(as_text ? 0 : _code), Int(1), Int(Visible()), Int(attach)};
    return k_action_from_c_args(0, command, arguments);
}

void TypeCharacter(std::uint16_t code) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    // Printable codes go as text (what a recorded macro shows), others by number.
    const bool as_text = IsPrintable(code);
    const std::string text = as_text ? Utf16ToUtf8(std::u16string(1, char16_t(code))) : std::string();
    // The slots follow the parameter order of `letter`: character, font, look, tx, ty, code,
    // insert, show, attach. A change to that signature must be made here and in MakeAction too.
    KVAL arguments[9];
    k_set_string(text.c_str(), &arguments[0]);
    k_set_object(GetStyleDoc()->GetFont(), &arguments[1]);
    k_set_object(GetStyleDoc()->GetLook(), &arguments[2]);
    k_set_real(0, &arguments[3]);
    k_set_real(0, &arguments[4]);
    k_set_int(as_text ? 0 : code, &arguments[5]);
    k_set_int(document->insert_mode != 0 ? 1 : 0, &arguments[6]);
    k_set_int(1, &arguments[7]);
    k_set_int(1, &arguments[8]);
    command(1, KRoutineOf<&letter>, arguments);
}

// MakeAction looks up "letter", "newline" and "text_control" by these names, so a renamed command
// must be changed there as well.
void InstallTypingCommands() {
    InstallHandler<&letter>("letter");
    InstallHandler<&newline>("newline");
    InstallHandler<&text_control>("text_control");
    InstallHandler<&type>("type");
}

}  // namespace fw::titler
