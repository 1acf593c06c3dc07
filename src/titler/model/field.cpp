/*
 * Implements a text field as a chain of LETTER children, each with a code, a font, a look and a
 * position, together with the reading, editing, hit testing and storing of both classes. Text
 * comes in through FillFromText, SetText or SetRowText, which turn each character into a LETTER,
 * and goes out through walks over the same chain. Edits that alter a shared font or box follow one
 * order: save for undo, make the part unique, change it, assign a serial, call Changed.
 * FIELD::Changed marks the layout stale, and several methods here read what layout leaves on the
 * letters, such as row, layout_x and glyph_width. The language code is shared by the whole program
 * and picks the typeface of letters inserted by SetText and SetRowText.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/object/utf.h"
#include "platform/text/char_class.h"
#include "platform/text/code_page.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/curve.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/perform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "titler/model/presets_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/tablist.h"

namespace fw::titler {
namespace {

// Classes a code by its number alone. Several flags can be set at once: 9 is blank, spacer and
// control, 10 is blank, newline and control, while 32 is only blank. Codes 4 and 13 get nothing,
// like ordinary characters. SetCode clears just the low eight bits before merging this result, so
// each flag returned here has to fit in that byte.
std::uint32_t CodeFlags(std::uint16_t code) {
    std::uint32_t flags = 0;
    if ((code >= 1 && code <= 3) || (code >= 5 && code <= 12) || (code >= 14 && code <= 16) || code == 32)
        flags |= kLetterBlank;
    if (code == 1 || code == 2 || code == 3 || code == 5 || code == 9 || code == 11)
        flags |= kLetterSpacer;
    if (code == 10)
        flags |= kLetterNewline;
    if (code == 6)
        flags |= kLetterFlag8;
    if (code >= 1 && code <= 16 && code != 4 && code != 13)
        flags |= kLetterControl;
    return flags;
}

// Rounding noise such as -4e-7 becomes an exact 0. LETTER::Serialize tests tx and ty against 0 to
// decide whether to write them, so noise would otherwise be stored as a real offset.
double Snap(double value) { return std::fabs(value) < 1e-6 ? 0.0 : value; }

// "US" has no row in DefaultTypefaceFor, so until SetLanguageCode is called new letters keep the
// font they are given.
std::string g_language = "US";

// The font new letters take in place of `font` for the editor's language.
FONT* LanguageFont(FONT* font) {
    // Gives back either the font passed in or a changed duplicate of it, never an edited shared
    // font. A null font stays null, and the LETTER constructor then falls back to the style's
    // font.
    const LanguageTypeface choice = DefaultTypefaceFor(GetLanguageCode());
    if (!choice.typeface || !font)
        return font;
    auto* copy = static_cast<FONT*>(font->Duplicate());
    copy->SetTypefaceName(choice.typeface);
    if (choice.bold)
        copy->bold = 1;
    return copy;
}

// The letter codes of a text: UTF-8, or Windows-1252 when it is not valid UTF-8.
std::u16string Letters(const std::string& text) { return Utf8ToUtf16(StoredTextToUtf8(text)); }

// Letters for the characters of `text`, inserted before `before`.
void InsertLettersBefore(LETTER* before, const std::string& text) {
    // The font is worked out once, so all the inserted letters start out sharing one object; code
    // that later changes one letter's font must call MakeUnique first. The KPTR holds a possible
    // duplicate while the letters are being made.
    KPTR<FONT> font(LanguageFont(before->GetFont()));
    // Each letter goes directly in front of `before`, hence behind the one inserted just earlier,
    // which keeps the text in reading order.
    for (char16_t c : Letters(text))
        before->Attach(new LETTER(c, font.get(), before->GetLook(false), 0, 0), kAttachBefore);
}

// True for 32 to 126 and from 0xA0 up; 127 and the control range 0x80 to 0x9F are left out.
bool Printable(std::uint16_t code) { return code >= 32 && code != 127 && !(code >= 0x80 && code < 0xA0); }

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(FIELD, "tfld")
IMPLEMENT_SERIAL(FIELD, LAYER, 1)

// A new field wraps its rows as the preferences say.
FIELD::FIELD() : LAYER(&FIELD::registration, nullptr, nullptr, nullptr, 0, 1, 0, nullptr) {
    wordwrap = PREFERENCE::NewFieldWordwrap();
}

// The cast is needed because EditInPlace takes a non-const pointer. Called from a constructor, it
// runs FIELD's own version, so a class derived from FIELD has to copy its own members itself.
FIELD::FIELD(const FIELD& other) : LAYER(other), SCALABLE() { EditInPlace(const_cast<FIELD*>(&other)); }

FIELD::~FIELD() = default;

// The factor is not used: flagging the first letter and marking the field is enough to have the
// layout worked out again at the new scale.
void FIELD::Rescale(double) {
    if (LETTER* first = FirstLetter())
        first->SetLetterFlags(kLetterRecheck);
    MarkForLayout();
}

void FIELD::Serialize(CArchive& ar) {
    // When storing, the lowest schema that can hold the field is asked for: 3 if maintain_aspect
    // is set, otherwise 2 if there is a path, otherwise 1. Loading passes 3, and the schema that
    // comes back decides which optional parts are read.
    const WORD schema = SerializeSchema(ar, this, ar.IsLoading() || maintain_aspect ? 3 : _path ? 2 : 1);
    LAYER::Serialize(ar);
    SerializeFontPtr(_font, ar);
    SerializeObjectPtr(_tablist.Slot(), ar, nullptr);
    if (ar.IsStoring()) {
        ar << text;
        if (schema >= 2)
            SerializeObjectPtr(_path.Slot(), ar, RUNTIME_CLASS(CURVE));
        // Two justifications share a byte, the first in the low four bits and the second in the
        // high four, so each must stay below 16. With horizontal 2 and horizontal2 3 the byte is
        // 0x32.
        ar << static_cast<BYTE>(wordwrap) << static_cast<BYTE>(horizontal | (horizontal2 << 4));
        // The aspect value sits between the horizontal and vertical bytes. The loading branch
        // below has to read in exactly this order, or every later value shifts.
        if (schema >= 3)
            ar << static_cast<LONG>(maintain_aspect);
        ar << static_cast<BYTE>(vertical | (vertical2 << 4)) << static_cast<BYTE>(auto_size) << extra_space
           << static_cast<BYTE>(string_usage) << frequency;
        return;
    }
    ar >> text;
    if (schema >= 2)
        SerializeObjectPtr(_path.Slot(), ar, RUNTIME_CLASS(CURVE));
    BYTE wrap = 0, horizontal_pair = 0, vertical_pair = 0, size = 0, usage = 0;
    ar >> wrap >> horizontal_pair;
    LONG aspect = 0;
    if (schema >= 3)
        ar >> aspect;
    ar >> vertical_pair >> size >> extra_space >> usage >> frequency;
    wordwrap = wrap;
    horizontal = horizontal_pair & 0x0F;
    // A high half of zero reads as 1, so a byte of 0x02 gives horizontal 2 and horizontal2 1. The
    // vertical pair follows the same rule.
    horizontal2 = (horizontal_pair >> 4) ? (horizontal_pair >> 4) : 1;
    vertical = vertical_pair & 0x0F;
    vertical2 = (vertical_pair >> 4) ? (vertical_pair >> 4) : 1;
    maintain_aspect = aspect;
    auto_size = size;
    string_usage = usage;
    // Layout results are not part of the stream, so a field that has been read in must be laid out
    // before its rows mean anything.
    needs_layout = 1;
    AdjustOnLoad(ar);
}

KOBJ* FIELD::Duplicate() { return new FIELD(*this); }

// EditInPlace does not copy the cursor letter; this step is what carries the cursor over to the
// other field.
void FIELD::BeforeEdit(KOBJ* other) {
    LAYER::BeforeEdit(other);
    if (auto* field = dynamic_cast<FIELD*>(other))
        field->_cursor_letter = _cursor_letter.get();
}

// Takes over the settings of another field and returns 0, with nothing of FIELD's own changed,
// when the other object is no FIELD or the base class refuses. The copy constructor relies on it
// too, so a new member has to be added here to survive duplication.
int FIELD::EditInPlace(KOBJ* other) {
    auto* field = dynamic_cast<FIELD*>(other);
    if (!field || !LAYER::EditInPlace(other))
        return 0;
    _font = static_cast<FONT*>(KOBJ::Dup(field->_font.get()));
    _path = KOBJ::Dup(field->_path.get());
    _tablist = KOBJ::Dup(field->_tablist.get());
    wordwrap = field->wordwrap;
    horizontal = field->horizontal, vertical = field->vertical;
    horizontal2 = field->horizontal2, vertical2 = field->vertical2;
    auto_size = field->auto_size;
    maintain_aspect = field->maintain_aspect;
    extra_space = field->extra_space;
    text = field->text;
    string_usage = field->string_usage;
    frequency = field->frequency;
    direction = field->direction;
    needs_layout = 1;
    return 1;
}

int FIELD::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* field = dynamic_cast<FIELD*>(other);
    if (!field || !LAYER::IsEqual(other))
        return 0;
    // Two missing parts count as equal, while a missing part never equals a present one. The null
    // tests come first, so IsEqual is called only when both exist.
    auto same = [](KOBJ* a, KOBJ* b) { return (!a && !b) || (a && b && a->IsEqual(b)); };
    return same(_font.get(), field->_font.get()) && same(_path.get(), field->_path.get()) &&
           same(_tablist.get(), field->_tablist.get()) && horizontal == field->horizontal &&
           vertical == field->vertical && extra_space == field->extra_space && auto_size == field->auto_size &&
           maintain_aspect == field->maintain_aspect && text == field->text &&
           string_usage == field->string_usage && frequency == field->frequency;
}

// A null font means "leave the font alone"; the base class still gets the call so that the look
// can be applied.
void FIELD::SetStyle(FONT* font, LOOK* look, int flag) {
    if (font) {
        SaveForUndo();
        _font = font;
    }
    LAYER::SetStyle(font, look, flag);
}

// Sets the flag before the base class is told, so whatever the base call triggers already finds
// the layout marked stale.
void FIELD::Changed() {
    needs_layout = 1;
    LAYER::Changed();
}

// Yields one character per letter: ASCII capitals become lower case, unprintable codes become
// spaces, and characters from 0xA0 up stay as they are. The letters A, newline, B give "a b".
std::string FIELD::GetDescription() {
    std::u16string description;
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter()) {
        const std::uint16_t code = letter->Code();
        description += !Printable(code) ? u' ' : code < 128 ? char16_t(std::tolower(code)) : char16_t(code);
    }
    return Utf16ToUtf8(description);
}

bool FIELD::HitTest(DPOINT point, double* distance) {
    // Only the border of the box counts as a hit, not its inside; ContainsPoint answers for the
    // inside. A miss reports 1000 screen heights, which also stands when the matrix has no
    // inverse.
    const double h = ScreenHeight();
    *distance = 1000 * h;
    MAT4 inverse;
    if (!GetGlobalMatrix().Inverse(&inverse))
        return false;
    // Bringing the point into the field's own space lets plain range tests work for a rotated or
    // scaled field.
    const DPOINT p = inverse.Apply(point);
    const DBOX b = GetBox();
    // Each edge is a band reaching 2 percent of the screen height to both sides. With a height of
    // 10 the reach is 0.2, so a left edge at 1 is hit from x 0.8 to 1.2.
    const double t = 0.02 * h;
    auto in = [](double v, double low, double high) { return v >= low && v <= high; };
    const bool hit = (in(p.x, b.left - t, b.left + t) && in(p.y, b.bottom - t, b.top + t)) ||
                     (in(p.x, b.right - t, b.right + t) && in(p.y, b.bottom - t, b.top + t)) ||
                     (in(p.y, b.top - t, b.top + t) && in(p.x, b.left - t, b.right + t)) ||
                     (in(p.y, b.bottom - t, b.bottom + t) && in(p.x, b.left - t, b.right + t));
    if (hit)
        *distance = 0;
    return hit;
}

bool FIELD::ContainsPoint(DPOINT point) {
    MAT4 inverse;
    if (!GetGlobalMatrix().Inverse(&inverse))
        return false;
    const DPOINT p = inverse.Apply(point);
    const DBOX b = GetBox();
    return p.x >= b.left && p.x <= b.right && p.y >= b.bottom && p.y <= b.top;
}

void FIELD::Translate(double x, double y, double, bool) {
    SaveForUndo();
    // GetFbox(true) comes first because _box is used directly below, and MakeUnique keeps the move
    // from reaching other holders of the same box.
    GetFbox(true);
    KOBJ::MakeUnique(_box.Slot());
    _box->box.Offset(x, y);
    AssignSerial(_box.get());
    // A field moved by hand no longer sits where its justification would put it, so that is
    // switched off. A move by zero keeps it.
    if (x != 0 || y != 0)
        horizontal2 = vertical2 = kJustifyOff;
    Changed();
}

void FIELD::ScaleBox(double s, double sx, double sy, double sz, bool relative) {
    LAYER::ScaleBox(s, sx, sy, sz, relative);
    // Scaling gives the field a width of its own. One that used to grow sideways with its text
    // would lose that width again, so it now wraps its rows and grows in height instead.
    if (auto_size == kGrowWidth) {
        SaveForUndo();
        auto_size = kGrowHeight;
        wordwrap = 1;
        AssignSerial(_box.get());
    }
}

void FIELD::GetLayerBox(DBOX* box, bool with_box) {
    DBOX result;
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter()) {
        // Without the field's box, hidden letters are left out as well; with it, hidden letters
        // count too. A field with no letters and with_box false yields a default DBOX.
        if (!with_box && !letter->Visible())
            continue;
        result.Union(letter->GetPlacedBox());
    }
    if (with_box)
        result.Union(GetBox().Transform(GetGlobalMatrix()));
    *box = result;
}

int FIELD::GetDirection() {
    // 0 means not worked out yet; 2 is right to left and 1 is left to right, which is also the
    // answer without a font. The result is kept for later calls.
    if (direction == 0)
        direction = _font && _font->orientation == kRightToLeft ? 2 : 1;
    return direction;
}

void FIELD::FillFromText(const std::string& source) {
    // The first letter's font and look are taken over before the children are detached, so
    // replaced text keeps the style it started with.
    if (LETTER* first = FirstLetter()) {
        _font = first->GetFont();
        SetLookSilently(first->GetLook(false));
    }
    DetachChildren();
    FONT* font = _font.get();
    LOOK* look = GetLook(false);
    // Text is UTF-8 (older titles: Windows-1252); every character, also one after an escape,
    // becomes its whole code.
    const std::u16string codes = Letters(source);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::uint16_t code = codes[i];
        if (code == 27 && i + 1 < codes.size()) {
            const char16_t kind = codes[i + 1];
            // An escape, U and five decimal digits name one code: escape U00233 becomes letter
            // 233. The test makes sure the last digit, at i + 6, is inside the text. An escape
            // that is cut short or of another kind is kept as a letter with code 27, and the
            // characters after it are read as usual.
            if (kind == u'U' && i + 7 <= codes.size()) {
                std::string digits;
                for (std::size_t k = i + 2; k < i + 7; ++k)
                    digits += codes[k] < 128 ? char(codes[k]) : '?';
                char* end = nullptr;
                // A character that is no digit stops strtol early, so end is not at the terminator
                // and the code becomes 0. A value over 65535 keeps its low 16 bits, so 65601 gives
                // 65.
                const long value = std::strtol(digits.c_str(), &end, 10);
                code = (end && *end == '\0') ? static_cast<std::uint16_t>(value) : 0;
                // Six steps here and one from the loop pass the escape, the U and the five digits.
                i += 6;
            } else if ((kind == u'F' || kind == u'L' || kind == u'S') && i + 3 < codes.size()) {
                // A font and/or look preset (a single digit) for this letter and the ones after it;
                // a preset that is missing keeps the current one.
                const char16_t digit = codes[i + 2];
                if (digit >= u'0' && digit <= u'9') {
                    // Without a presets document the escape is still consumed, and the font and
                    // look stay as they were.
                    if (PRESETS_DOC* presets = GetPresetsDoc()) {
                        const int preset = digit - u'0';
                        // F changes only the font, L only the look, and S fails both exclusions
                        // and so changes both.
                        if (kind != u'L')
                            if (FONT* chosen = presets->GetFont(preset))
                                font = chosen;
                        if (kind != u'F')
                            if (LOOK* chosen = presets->GetLook(preset))
                                look = chosen;
                    }
                }
                // The character after the digit is taken literally: escape, F, 3, A makes the
                // letter A in font preset 3. It is skipped together with the escape even when the
                // digit was not valid.
                code = codes[i + 3];
                i += 3;
            }
        }
        auto* letter = new LETTER(code, font, look, 0, 0);
        Attach(letter, kAttachLastChild);
    }
    // For an empty source the first letter is null, which clears the cursor so it does not keep
    // pointing at a detached letter.
    SetCursorLetter(FirstLetter());
    Changed();
}

// The document's selection count is tested first, so the chain is not walked when nothing at all
// is selected.
LETTER* FIELD::FirstSelectedLetter() const {
    KGEN_DOC* document = GetDoc();
    if (!document || document->selection_count <= 0)
        return nullptr;
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter())
        if (letter->IsSelected())
            return letter;
    return nullptr;
}

bool FIELD::HasSelectedLetters(DNODE* node) {
    auto* field = dynamic_cast<FIELD*>(node);
    return field && field->FirstSelectedLetter();
}

// Returns true when the resulting box is empty, not when something was found. The caller's box is
// reset in either case.
bool FIELD::GetSelectionBox(DBOX* box, bool use_highlight) {
    *box = DBOX{};
    for (LETTER* letter = FirstSelectedLetter(); letter; letter = letter->NextLetter()) {
        if (!letter->IsSelected())
            continue;
        DBOX part;
        if (use_highlight) {
            DBOX highlight;
            letter->GetHighlightBox(&highlight);
            part = highlight.Transform(letter->GetLocalMatrix());
        } else {
            letter->GetLocalBox(&part);
        }
        box->Union(part);
    }
    return box->IsEmpty();
}

// Sets 0 for a simple selection, meaning one unbroken run in a single row or whole rows that
// follow each other, provided it is also small; other selections get 1. With no selection in the
// document the earlier value stays.
void FIELD::UpdateSelectionShape() {
    KGEN_DOC* document = GetDoc();
    if (!document || document->selection_count <= 0)
        return;
    // A field selected as a whole, or one that is not the field being edited, gets 1 without a
    // look at its letters.
    if (IsSelected() || document->GetTextField() != this) {
        selection_shape = 1;
        return;
    }
    // Row by row: whether it is untouched, wholly selected or partly selected, and how.
    struct RowState { int selected = 0, letters = 0, runs = 0; bool last = false; };
    std::vector<RowState> rows;
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    bool any = false, first_offset = true;
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter()) {
        // Rows come from the last layout. A negative row number is counted as row 0, since it
        // could not index the table.
        const auto row = static_cast<std::size_t>(std::max(letter->row, 0));
        if (rows.size() <= row)
            rows.resize(row + 1);
        RowState& state = rows[row];
        ++state.letters;
        const bool selected = letter->IsSelected();
        if (selected) {
            ++state.selected;
            // A run starts where a selected letter follows an unselected one in the same row. The
            // pattern selected, selected, not, selected gives 2 runs.
            if (!state.last)
                ++state.runs;
            // A tab-like letter's own tx is not used: as the first selected letter it counts as 0,
            // later as the smallest x so far, so it cannot widen the range by itself.
            const double x = letter->IsTabLike() && first_offset ? 0 : (letter->IsTabLike() ? min_x : letter->tx);
            if (!any)
                min_x = max_x = x, min_y = max_y = letter->ty, any = true;
            min_x = std::min(min_x, x), max_x = std::max(max_x, x);
            min_y = std::min(min_y, letter->ty), max_y = std::max(max_y, letter->ty);
            first_offset = false;
        }
        state.last = selected;
    }
    int shape = 0;
    std::vector<std::size_t> touched;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].selected)
            touched.push_back(r);
    if (touched.size() == 1) {
        shape = rows[touched[0]].runs == 1 ? 0 : 1;
    } else {
        for (std::size_t i = 0; i < touched.size(); ++i) {
            const RowState& state = rows[touched[i]];
            // Over several rows each touched row must be wholly selected and directly follow the
            // previous touched one. Rows 0 and 2 without row 1 give 1.
            if (state.selected != state.letters || (i > 0 && touched[i] != touched[i - 1] + 1))
                shape = 1;
        }
    }
    // Even a regular selection gets 1 once its letter positions spread over more than a tenth of
    // the screen height in either direction.
    const double limit = 0.1 * ScreenHeight();
    if (max_x - min_x > limit || max_y - min_y > limit)
        shape = 1;
    selection_shape = shape;
}

// Relies on the row number layout gave the last letter, whereas CountRows walks the chain and
// tests EndsRow, so after an edit this answer is current only once layout has run.
int FIELD::GetRowCount() const {
    LETTER* last = LastLetter();
    return last ? last->row + 1 : 0;
}

LETTER* FIELD::FirstLetter() const { return dynamic_cast<LETTER*>(FirstChild()); }
LETTER* FIELD::LastLetter() const { return dynamic_cast<LETTER*>(LastChild()); }

std::string FIELD::GetHostText() const {
    std::u16string result;
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter()) {
        const std::uint16_t code = letter->Code();
        result += (code == 9 || code == 10 || Printable(code)) ? char16_t(code) : u' ';
    }
    // The last character is dropped whatever it is, unless it is the only one: A, B, newline gives
    // "AB".
    if (result.size() > 1)
        result.pop_back();
    return Utf16ToUtf8(result);
}

std::string FIELD::GetPlainText() const {
    std::u16string result;
    LETTER* last = LastLetter();
    bool in_blanks = false;
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter()) {
        if (letter == last && letter->EndsRow())
            break;
        if (letter->IsBlank()) {
            in_blanks = true;
            continue;
        }
        // A run of blanks is remembered and written as one space only when another character
        // follows. Leading and trailing blanks therefore disappear: two blanks, a, newline, b,
        // blank gives "a b".
        if (in_blanks && !result.empty())
            result += u' ';
        in_blanks = false;
        result += char16_t(letter->Code());
    }
    return Utf16ToUtf8(result);
}

std::string FIELD::GetRowText(int wanted) const {
    std::u16string result;
    int row = 0;
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter()) {
        if (letter->EndsRow()) {
            if (row == wanted)
                return Utf16ToUtf8(result);
            ++row;
            continue;
        }
        if (row == wanted)
            result += letter->IsBlank() ? u' ' : char16_t(letter->Code());
    }
    // Reached when no row end closed the wanted row: the last row returns its letters, and a row
    // beyond the end returns an empty string. Rows count from 0.
    return row == wanted ? Utf16ToUtf8(result) : std::string();
}

int FIELD::CountRows() const {
    if (!FirstLetter())
        return 0;
    int rows = 1;
    // A row end opens another row only if a letter follows it, so both A, newline, B and A,
    // newline, B, newline count as 2.
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter())
        if (letter->EndsRow() && letter->NextLetter())
            ++rows;
    return rows;
}

// Stops are numbered from 1, and smaller numbers are treated as 1. Past the last stop the answer
// is the default kind for the reading direction at position 0.
std::pair<std::uint8_t, double> FIELD::GetTabStop(int n) {
    n = std::max(n, 1);
    const bool right_to_left = GetDirection() == 2;
    const auto* tablist = dynamic_cast<const TABLIST*>(_tablist.get());
    const int count = tablist ? tablist->GetCount() : 0;
    if (count < n)
        return {right_to_left ? kTabKindRight : kTabKindLeft, 0.0};
    // In right-to-left text the list is used from its far end: with 3 stops, stop 1 is index 2 and
    // stop 3 is index 0.
    const TABLIST::Stop& stop = tablist->GetStop(right_to_left ? count - n : n - 1);
    return {stop.kind, stop.position};
}

int FIELD::GetTabCount() const {
    const auto* tablist = dynamic_cast<const TABLIST*>(_tablist.get());
    return tablist ? tablist->GetCount() : 0;
}

int FIELD::CountLetters(bool include_blank) const {
    int count = 0;
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter())
        count += include_blank || !letter->IsBlank();
    return count;
}

int FIELD::CountWords() const {
    int words = 0;
    bool in_word = false;
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter()) {
        if (!letter->IsBlank() && !in_word)
            ++words;
        in_word = !letter->IsBlank();
    }
    return words;
}

// Replaces the letters of one row, counted from 0, and keeps the letter that ends it, so the rows
// below stay separate. A row that does not exist changes nothing.
void FIELD::SetRowText(int wanted, const std::string& new_text) {
    LETTER* first = FirstLetter();
    for (int row = 0; first && row < wanted; ++row) {
        while (first && !first->EndsRow())
            first = first->NextLetter();
        first = first ? first->NextLetter() : nullptr;
    }
    if (!first)
        return;
    KPTR<LETTER> keep(first);
    // The new letters go in before the old ones leave, because the old first letter supplies the
    // font, the look and the place to insert at.
    InsertLettersBefore(first, new_text);
    for (LETTER* letter = first; letter && !letter->EndsRow();) {
        // The next letter is fetched before Detach, which takes this one out of the chain. In a
        // row without text, `first` is the row end itself and the loop removes nothing.
        LETTER* next = letter->NextLetter();
        letter->Detach();
        letter = next;
    }
    Changed();
}

void FIELD::SetText(const std::string& new_text) {
    // A field without letters is left alone, since there is no letter to take a font and look
    // from. Otherwise all old letters go, including row ends, so new_text must bring its own.
    LETTER* first = FirstLetter();
    if (!first)
        return;
    KPTR<LETTER> keep(first);
    InsertLettersBefore(first, new_text);
    for (LETTER* letter = first; letter;) {
        LETTER* next = letter->NextLetter();
        letter->Detach();
        letter = next;
    }
    Changed();
}

void FIELD::SetCursorLetter(LETTER* letter) { _cursor_letter = letter; }

// Returns null when the text has fewer rows than asked for; a wanted row of 0 or less gives the
// first letter.
LETTER* FIELD::FirstLetterOfRow(int wanted) const {
    LETTER* letter = FirstLetter();
    for (int row = 0; letter && row < wanted; ++row) {
        while (letter && !letter->EndsRow())
            letter = letter->NextLetter();
        letter = letter ? letter->NextLetter() : nullptr;
    }
    return letter;
}

// Picks the letter whose style new typing should follow: the first selected one, else one next to
// the cursor. A negative mode means the document's insert mode.
LETTER* FIELD::GetStyleLetter(int mode) const {
    KGEN_DOC* document = GetDoc();
    if (document && document->selection_count > 0)
        for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter())
            if (letter->IsSelected())
                return letter;
    if (mode < 0)
        mode = document ? document->insert_mode : 0;
    LETTER* cursor = _cursor_letter.get();
    LETTER* before = cursor ? cursor->PrevLetter() : nullptr;
    // On a break character, or with a nonzero mode, the letter before the cursor is used: in A, B,
    // newline with the cursor on the newline that is B. A newline before the cursor is passed over
    // because it belongs to the row above. Without a cursor the result is null.
    if (before && before->Code() != 10 && (mode || cursor->IsBreakChar()))
        return before;
    return cursor;
}

ACTION* FIELD::MakeAction() {
    KCOMMAND* command = FindCommand("field");
    if (!command)
        return nullptr;
    const KFRAME* frame = k_current_frame();
    const bool learning = frame && (frame->flags & kFrameLearning);
    KOBJ* tablist = _tablist.get();
    // While learning, equal fonts and looks are merged, so the call and the letters written after
    // it can refer to the same objects. Otherwise the parts are made unique, so that the action
    // does not share them with other holders.
    if (learning) {
        ShareLetterStyles();
        // A list without stops is the default one, which the call need not name.
        if (auto* own = dynamic_cast<TABLIST*>(tablist); !own || own->GetCount() == 0)
            tablist = nullptr;
    } else {
        MakePartsUnique();
        KOBJ::MakeUnique(reinterpret_cast<KOBJ**>(_font.Slot()));
    }
    // The call attaches the field only if it has a parent now and the current frame does not carry
    // the no-record flag.
    const bool attach = Parent() && !(frame && (frame->flags & kFrameNoRecord));
    // The letters are written after the call; a text that made them would make them twice.
    const std::string string = string_usage == 0 && FirstLetter() ? std::string() : text;
    // Casting to int32 makes every small integer member pick the same KVAL constructor, whatever
    // its declared type.
    auto Int = [](int value) { return KVAL(static_cast<std::int32_t>(value)); };
    // The arguments are matched by position, so their order and number must agree with the
    // parameters of the "field" command. `string` is a named local so that its c_str pointer lasts
    // through the call below.
    const KVAL arguments[] = {
        KVAL(static_cast<KOBJ*>(GetFbox(true))),  KVAL(static_cast<KOBJ*>(GetLook(false))),
        KVAL(static_cast<KOBJ*>(GetTform(true))), KVAL(static_cast<KOBJ*>(_font.get())),
        KVAL(_path.get()),                        KVAL(tablist),
        Int(horizontal),                          Int(vertical),
        Int(horizontal2),                         Int(vertical2),
        KVAL(extra_space),                        Int(wordwrap),
        Int(auto_size),                           KVAL(string.c_str()),
        Int(string_usage),                        KVAL(frequency),
        Int(same_priority),                       Int(Visible()),
        Int(attach ? 1 : 0),                      Int(0),
        Int(maintain_aspect != 0 ? 1 : 0),        Int(GetLock()),
        KVAL(GetButtonInfo()),
    };
    return k_action_from_c_args(0, command, arguments);
}

// Replaces equal but separate fonts and looks by the first one met. The field's own font is
// entered first, so letters that match it end up sharing it. With fonts X, a copy of X, and Y, the
// list holds X and Y and the second letter is switched to X.
void FIELD::ShareLetterStyles() {
    std::vector<FONT*> fonts;
    std::vector<LOOK*> looks;
    if (_font)
        fonts.push_back(_font.get());
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter()) {
        if (FONT* font = letter->GetFont()) {
            auto same = std::find_if(fonts.begin(), fonts.end(), [&](FONT* f) { return f->IsEqual(font); });
            if (same == fonts.end())
                fonts.push_back(font);
            else if (*same != font) {
                letter->SetFont(*same);
                AssignSerial(*same);
            }
        }
        if (LOOK* look = letter->GetLook(false)) {
            auto same = std::find_if(looks.begin(), looks.end(), [&](LOOK* l) { return l->IsEqual(look); });
            if (same == looks.end())
                looks.push_back(look);
            else if (*same != look) {
                // The silent setter is enough, since the new look equals the old one and nothing
                // visible changes.
                letter->SetLookSilently(*same);
                AssignSerial(*same);
            }
        }
    }
}

const std::string& GetLanguageCode() { return g_language; }
void SetLanguageCode(const std::string& code) { g_language = code; }

LanguageTypeface DefaultTypefaceFor(const std::string& language) {
    struct Row { const char* code; LanguageTypeface typeface; };
    static constexpr Row kRows[] = {
        {"CZ", {"Arial CE", false}}, {"PL", {"Arial CE", false}}, {"RU", {"Arial Cyr", false}},
        {"JP", {"System", true}},    {"CS", {"Arial Black", false}}, {"TW", {"Arial", true}},
        {"CN", {"Arial", true}},     {"KR", {"Arial", true}},
    };
    // Codes must match exactly, including case. A language without a row gives a null typeface,
    // which LanguageFont takes as "keep the font".
    for (const Row& row : kRows)
        if (language == row.code)
            return row.typeface;
    return {nullptr, false};
}

void FIELD::SetCursorOffset(double x) {
    // Negative offsets and rounding noise become 0. Only the offset along the text direction is
    // used, and the other is cleared so that a value from an earlier direction does not linger.
    if (x < 0 || std::fabs(x) < 1e-6)
        x = 0;
    if (IsVertical())
        cursor_offset_along = 0, cursor_offset_across = x;
    else
        cursor_offset_along = x, cursor_offset_across = 0;
}

KOBJ_IMPLEMENT_REGISTRATION(LETTER, "tltr")
IMPLEMENT_SERIAL(LETTER, DNODE, 1)

// A letter made to be read in starts with no font and no look of the style's.
LETTER::LETTER() : DNODE(&LETTER::registration, nullptr, nullptr, nullptr, 1, nullptr) { SetLookSilently(nullptr); }

LETTER::LETTER(std::uint16_t code, FONT* font, LOOK* look, double x, double y)
    : DNODE(&LETTER::registration, nullptr, look, nullptr, 1, nullptr), tx(Snap(x)), ty(Snap(y)), _font(font) {
    // A letter made without a font takes the style's, if there is a style document; otherwise it
    // stays without one, which is why the methods below test _font.
    if (!_font)
        if (STYLE_DOC* style = GetStyleDoc(false))
            _font = style->FontSlot();
    SetCode(code);
}

LETTER::LETTER(const LETTER& other) : DNODE(other), SCALABLE() { EditInPlace(const_cast<LETTER*>(&other)); }

LETTER::~LETTER() = default;

void LETTER::SetCode(std::uint16_t code) {
    // A letter whose code was still 0 gets its first code without a new serial; only replacing an
    // existing code counts as an edit.
    const bool had_code = _code != 0;
    _code = code;
    shown_code = code;
    // Only the low eight flags follow from the code. Those above them are kept when the code
    // changes.
    _flags = (_flags & ~0xFFu) | CodeFlags(code);
    if (had_code)
        AssignSerial(this);
}

void LETTER::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    DNODE::Serialize(ar);
    _box = nullptr;
    SerializeFontPtr(_font, ar);
    if (ar.IsStoring()) {
        // The bits tell which values follow: 1 for tx, 2 for ty, 4 for tz, while 8 is the row mark
        // and has no value. A marked letter with only tx set writes flags 9 and then tx alone.
        WORD flags = 0;
        if (tx != 0)
            flags |= 1;
        if (ty != 0)
            flags |= 2;
        if (tz != 0)
            flags |= 4;
        if (HasRowMark())
            flags |= 8;
        ar << static_cast<WORD>(_code) << flags;
        if (flags & 1)
            ar << tx;
        if (flags & 2)
            ar << ty;
        if (flags & 4)
            ar << tz;
        return;
    }
    WORD code = 0, flags = 0;
    ar >> code >> flags;
    // Offsets absent from the stream are zero, so they are cleared before the optional reads.
    tx = ty = tz = 0;
    if (flags & 1)
        ar >> tx;
    if (flags & 2)
        ar >> ty;
    if (flags & 4)
        ar >> tz;
    // A stored code 13 is read as a space carrying the row mark, the same result as code 32 with
    // bit 8. The mark is added after SetCode, which rebuilds part of the flags.
    const bool mark = (flags & 8) || code == 13;
    SetCode(code == 13 ? 32 : code);
    if (mark)
        _flags |= kLetterRowMark;
    AdjustOnLoad(ar);
}

KOBJ* LETTER::Duplicate() { return new LETTER(*this); }

void LETTER::BeforeEdit(KOBJ* other) {
    auto* letter = dynamic_cast<LETTER*>(other);
    if (!letter)
        return;
    letter->RebuildSelectedLook();
    // The screen box is handed over before this letter's own is cleared; the other way round the
    // other letter would receive an empty box.
    letter->SetScreenBox(GetScreenBox());
    SetScreenBox(DBOX{});
    SetGlyph(nullptr);
    Changed();
}

int LETTER::EditInPlace(KOBJ* other) {
    auto* letter = dynamic_cast<LETTER*>(other);
    if (!letter || !DNODE::EditInPlace(other))
        return 0;
    _font = static_cast<FONT*>(KOBJ::Dup(letter->_font.get()));
    tx = letter->tx, ty = letter->ty, tz = letter->tz;
    glyph_direction = letter->glyph_direction;
    row_direction = letter->row_direction;
    // The code and flags are copied directly, not through SetCode, so flags that do not follow
    // from the code come along and no serial is assigned here.
    _code = letter->_code;
    shown_code = letter->shown_code;
    _flags = letter->_flags;
    RebuildSelectedLook();
    return 1;
}

int LETTER::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* letter = dynamic_cast<LETTER*>(other);
    if (!letter || !DNODE::IsEqual(other) || letter->_code != _code)
        return 0;
    return (!_font && !letter->_font) || (_font && letter->_font && _font->IsEqual(letter->_font.get()));
}

void LETTER::MakePartsUnique() {
    DNODE::MakePartsUnique();
    KOBJ::MakeUnique(_font.Slot());
}

// A fine-grained letter has grain 0; otherwise the font's resolution applies, or 1 when there is
// no font.
int LETTER::GetGrainX() const { return (_flags & kLetterFineGrain) ? 0 : _font ? _font->xresolution : 1; }
int LETTER::GetGrainY() const { return (_flags & kLetterFineGrain) ? 0 : _font ? _font->yresolution : 1; }

void LETTER::Scale(double s, double sx, double sy, double sz, bool relative) { ScaleBox(s, sx, sy, sz, relative); }

void LETTER::ScaleKeepingCorner(double s, double sx, double sy, double sz, bool relative, int corner) {
    if (corner == kCornerNone || corner == kCornerSw)
        ScaleBox(s, sx, sy, sz, relative);
    else
        ScaleBoxKeepingCorner(s, sx, sy, sz, relative, corner);
}

void LETTER::ScaleBoxKeepingCorner(double s, double sx, double sy, double sz, bool relative, int corner) {
    if (corner == kCornerNone || corner == kCornerSw) {
        ScaleBox(s, sx, sy, sz, relative);
        return;
    }
    if (IsTabLike() || !_font)
        return;
    // The letter stands on its baseline at its left edge: keeping the right edge or the top
    // moves it by what it loses or gains there.
    DBOX before;
    GetTransformedBox(&before);
    // Width and cap size are read before ScaleBox, which changes the font they depend on.
    const double width = before.Width();
    const double cap = _font->GetCapSize();
    ScaleBox(s, sx, sy, sz, relative);
    // With a width of 10 and a factor of 0.8 the right edge would fall back by 2, so the letter
    // moves 2 to the right. A factor of 1.5 moves it by -5. The same rule with the cap size keeps
    // the top in place.
    const double dx = corner == kCornerSe || corner == kCornerNe ? (1 - s * sx) * width : 0;
    const double dy = corner == kCornerNw || corner == kCornerNe ? (1 - s * sy) * cap : 0;
    if (dx != 0 || dy != 0)
        Translate(dx, dy, 0, true);
}

// Only the first of the six values is used, and it is added to the font's skew. kNoValue and 0
// both end the call before an undo step is recorded.
void LETTER::Skew(const double (&k)[6], bool) {
    if (IsTabLike() || !_font || k[0] == kNoValue || k[0] == 0)
        return;
    SaveForUndo();
    // Letters often share a font, so without a unique copy the change would spread to the others.
    KOBJ::MakeUnique(_font.Slot());
    _font->skew += k[0];
    AssignSerial(_font.get());
    Changed();
}

void LETTER::SkewKeepingCorner(const double (&k)[6], int, bool relative) { Skew(k, relative); }

void LETTER::ScaleBox(double s, double sx, double sy, double, bool) {
    if (!_font)
        return;
    SaveForUndo();
    KOBJ::MakeUnique(_font.Slot());
    // A zero factor would leave nothing to scale back: keep a small positive size.
    const double fy = std::max(s * sy, 1e-6), fx = std::max(s * sx, 1e-6);
    // The size is capped at two screen heights. Width acts as a proportion of size, so it changes
    // only by fx / fy: s 2, sx 1.5 and sy 1 give fy 2 and fx 3, doubling the size below the cap
    // and multiplying the width by 1.5.
    _font->size = std::min(_font->size * fy, 2 * ScreenHeight());
    _font->width = _font->width * fx / fy;
    AssignSerial(_font.get());
    Changed();
}

// Only the turn about z applies to a letter; it adds to the angle held in the font.
void LETTER::Rotate(double, double, double rz, bool) {
    if (IsTabLike() || !_font || rz == kNoValue)
        return;
    SaveForUndo();
    KOBJ::MakeUnique(_font.Slot());
    _font->rotate += rz;
    AssignSerial(_font.get());
    Changed();
}

FIELD* LETTER::GetField() const { return dynamic_cast<FIELD*>(Parent()); }
LETTER* LETTER::NextLetter() const { return dynamic_cast<LETTER*>(Next()); }
LETTER* LETTER::PrevLetter() const { return dynamic_cast<LETTER*>(Previous()); }

namespace {

// Whether the letter's look underlines or frames it, by the kind of `detail` (any such detail
// when none); a space counts only when the detail covers spaces.
bool CarriesRunDetail(const LETTER* letter, const DETAIL* detail) {
    // A null letter answers false, so UpdateRunPosition can pass a missing neighbour without a
    // test. Control codes and a space with the row mark never carry a detail, so a run stops at
    // them.
    if (!letter || (letter->LetterFlags() & kLetterControl) || (letter->HasRowMark() && letter->Code() == 32))
        return false;
    LOOK* look = letter->GetLook(true);
    if (!look)
        return false;
    const bool space = letter->Code() == 32;
    for (int i = 0; i < look->GetDetailCount(); ++i) {
        DETAIL* d = look->GetDetail(i);
        const bool underline = dynamic_cast<UNDERLINE*>(d) != nullptr, frame = dynamic_cast<FRAME*>(d) != nullptr;
        if (!underline && !frame)
            continue;
        // When a detail is given, classes must match exactly: an underline does not continue a
        // frame.
        if (detail && d->GetRuntimeClass() != detail->GetRuntimeClass())
            continue;
        const std::uint8_t spaces = underline ? static_cast<UNDERLINE*>(d)->spaces : static_cast<FRAME*>(d)->spaces;
        if (!space || spaces)
            return true;
    }
    return false;
}

bool SameLook(const LETTER* a, const LETTER* b) {
    LOOK* x = a->GetLook(false);
    LOOK* y = b->GetLook(false);
    return x == y || (x && y && x->IsEqual(y));
}

}  // namespace

// Stops just behind the previous letter that ends a row or has a row mark. This letter's own row
// end is not tested, so calling it on a newline finds the start of the row it closes.
LETTER* LETTER::RowStart() {
    LETTER* letter = this;
    while (LETTER* previous = letter->PrevLetter()) {
        if (previous->EndsRow() || previous->HasRowMark())
            break;
        letter = previous;
    }
    return letter;
}

LETTER* LETTER::RowEnd() {
    LETTER* letter = this;
    // The letter that ends the row belongs to it and is returned; the last letter of the field
    // closes a row without one.
    while (!letter->EndsRow() && !letter->HasRowMark() && letter->NextLetter())
        letter = letter->NextLetter();
    return letter;
}

// Finds where shading that spans several letters begins. Without a detail or a shader the span is
// the letter itself. GetShaderSpanEnd applies the same grouping tests in the other direction, so a
// change to one has to be made in both.
DNODE* LETTER::GetShaderSpanStart(DETAIL* detail) {
    const std::uint8_t group = detail && detail->shader ? detail->shader->Group() : std::uint8_t(kGroupLetter);
    if (group == kGroupRow)
        return RowStart();
    if (group != kGroupWord)
        return this;
    const bool run = dynamic_cast<UNDERLINE*>(detail) || dynamic_cast<FRAME*>(detail);
    if (run) {
        if (!CarriesRunDetail(this, detail))
            return this;
        LETTER* letter = this;
        // For an underline or frame the word group means an unbroken run with the same look, so it
        // can cross spaces if the detail covers them.
        while (LETTER* previous = letter->PrevLetter()) {
            if (!CarriesRunDetail(previous, detail) || !SameLook(previous, this))
                break;
            letter = previous;
        }
        return letter;
    }
    if (IsBlank())
        return this;
    LETTER* letter = this;
    // For other details a word is bounded by blanks: in "ab cd" the letter d has its span from c
    // to d.
    while (letter->PrevLetter() && !letter->PrevLetter()->IsBlank())
        letter = letter->PrevLetter();
    return letter;
}

DNODE* LETTER::GetShaderSpanEnd(DETAIL* detail) {
    const std::uint8_t group = detail && detail->shader ? detail->shader->Group() : std::uint8_t(kGroupLetter);
    if (group == kGroupRow) {
        LETTER* end = RowEnd();
        // The row-ending letter is left out of the span, so from A in A, B, newline the end is B.
        // It stays in when it is this letter itself or has nothing before it.
        return end->EndsRow() && end != this && end->PrevLetter() ? end->PrevLetter() : end;
    }
    if (group != kGroupWord)
        return this;
    const bool run = dynamic_cast<UNDERLINE*>(detail) || dynamic_cast<FRAME*>(detail);
    if (run) {
        if (!CarriesRunDetail(this, detail))
            return this;
        LETTER* letter = this;
        while (LETTER* next = letter->NextLetter()) {
            if (!CarriesRunDetail(next, detail) || !SameLook(next, this))
                break;
            letter = next;
        }
        return letter;
    }
    if (IsBlank())
        return this;
    LETTER* letter = this;
    while (letter->NextLetter() && !letter->NextLetter()->IsBlank())
        letter = letter->NextLetter();
    return letter;
}

// Numbers the letter's place in its run: 1 first, 2 inside, 3 last, 4 alone or without such a
// detail. Three underlined letters between plain ones get 1, 2 and 3.
void LETTER::UpdateRunPosition() {
    if (!CarriesRunDetail(this, nullptr)) {
        run_position = 4;
        return;
    }
    std::uint8_t position = 2;
    if (!CarriesRunDetail(PrevLetter(), nullptr))
        position = 1;
    if (!CarriesRunDetail(NextLetter(), nullptr))
        position = position == 1 ? 4 : 3;
    run_position = position;
}

namespace {

// From the letter's layout coordinates to graphic space.
MAT4 LayoutToWorld(LETTER* letter) {
    FIELD* field = letter->GetField();
    // A letter outside a field has no layout to map from, so its coordinates are taken as they
    // are.
    return field ? field->layout.fit_matrix * field->GetGlobalMatrix() : MAT4::Identity();
}

// The letter's box in its layout coordinates.
DBOX LayoutBox(LETTER* letter) {
    FONT* font = letter->GetFont();
    // The box is estimated from the font size rather than the glyph's outline: one size above the
    // baseline and a quarter below. Size 0.4 at y 1 spans 0.9 to 1.4. Without a font the size
    // counts as 1, and a negative glyph width as 0.
    const double size = font ? font->size : 1.0;
    return DBOX{letter->layout_x, letter->layout_y + size, letter->layout_x + std::max(letter->glyph_width, 0.0),
                letter->layout_y - 0.25 * size};
}

}  // namespace

DBOX LETTER::LaidOutBox() { return LayoutBox(this).Transform(LayoutToWorld(this)); }

bool LETTER::HitTest(DPOINT point, double* distance) {
    const DBOX box = LayoutBox(this);
    const MAT4 to_world = LayoutToWorld(this);
    // The distance to the centre is set even on a miss, so letters can be compared by nearness
    // when the point lies inside none of them.
    const DPOINT centre = to_world.Apply(box.Center());
    *distance = std::hypot(point.x - centre.x, point.y - centre.y);
    MAT4 inverse;
    if (!to_world.Inverse(&inverse))
        return false;
    const DPOINT p = inverse.Apply(point);
    return p.x >= box.left && p.x <= box.right && p.y >= box.bottom && p.y <= box.top;
}

bool LETTER::IsAfterMidpoint(DPOINT point) {
    MAT4 inverse;
    if (!LayoutToWorld(this).Inverse(&inverse))
        return false;
    const double x = inverse.Apply(point).x, middle = LayoutBox(this).Center().x;
    // In right-to-left text "after" lies to the left, so the comparison turns round. A point
    // exactly on the middle counts as not after.
    return glyph_direction == 2 ? x < middle : x > middle;
}

void LETTER::MakeCursor(bool temporary) {
    KGEN_DOC* document = GetDoc();
    if (!document)
        return;
    // The previous node is held because SetCurrentNode replaces it. It is put back only if the
    // document still owns it, and the field's cursor letter stays on this one even for a temporary
    // call.
    KPTR<DNODE> previous(document->CurrentNode());
    document->SetCurrentNode(this);
    if (FIELD* field = GetField())
        field->SetCursorLetter(this);
    if (temporary && previous && document->OwnsNode(previous.get()))
        document->SetCurrentNode(previous.get());
}

// Swaps kerning and size between two letters that both close a row, by newline, wrap or row mark.
// If either letter lacks a font or closes no row, or the values agree, it returns before an undo
// step is recorded.
void LETTER::SwapFontKerning(LETTER* a, LETTER* b) {
    const std::uint32_t ends = kLetterNewline | kLetterWrapEnd | kLetterRowMark;
    if (!a || !b || !(a->_flags & ends) || !(b->_flags & ends) || !a->_font || !b->_font)
        return;
    const bool kerning = a->_font->kerning != b->_font->kerning;
    const bool height = a->_font->size != b->_font->size;
    if (!kerning && !height)
        return;
    a->SaveForUndo();
    b->SaveForUndo();
    // Both fonts are made unique before the swap, since other letters may share them and would
    // change as well.
    KOBJ::MakeUnique(a->_font.Slot());
    KOBJ::MakeUnique(b->_font.Slot());
    if (kerning)
        std::swap(a->_font->kerning, b->_font->kerning);
    if (height)
        std::swap(a->_font->size, b->_font->size);
    AssignSerial(a->_font.get());
    AssignSerial(b->_font.get());
    a->Changed();
    b->Changed();
}

namespace {

bool InCodePage(char32_t c) {
    std::string utf8;
    text::AppendUtf8(utf8, c);
    // A result of a single zero character means the code page has no place for the character,
    // because zero is the substitute asked for. Code 0 itself therefore also counts as absent.
    return text::Windows1252FromUtf8(utf8, '\0') != std::string(1, '\0');
}

// Case changes keep to the 8-bit code page: a character whose other case it lacks, or that it
// lacks itself, stays as it is.
std::uint16_t CodePageCase(std::uint16_t code, bool upper) {
    // With upper set, 233 (é) becomes 201 (É), while U+0107 is not in the code page and stays. The
    // size test comes before the cast, so no result is cut to 16 bits.
    const char32_t changed = upper ? text::ToUpper(char32_t(code)) : text::ToLower(char32_t(code));
    return changed != code && changed <= 0xFFFF && InCodePage(code) && InCodePage(changed)
               ? static_cast<std::uint16_t>(changed)
               : code;
}

}  // namespace

// Mode 1 lowers and mode 2 raises the letter. Mode 0 raises it only at the start of a word and
// does not lower the rest, so "hELLO" becomes "HELLO".
void LETTER::ChangeCase(int mode) {
    std::uint16_t code = _code;
    if (mode == 1)
        code = CodePageCase(code, false);
    else if (mode == 2 || (mode == 0 && (!PrevLetter() || PrevLetter()->IsBlank())))
        code = CodePageCase(code, true);
    // Letters without a change leave no undo step and cause no new layout.
    if (code != _code) {
        SaveForUndo();
        SetCode(code);
        Changed();
    }
}

}  // namespace fw::titler
