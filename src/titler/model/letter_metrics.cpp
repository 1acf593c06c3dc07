// What a letter measures before it is laid out or drawn: the code it shows after composition,
// ligatures, Thai and Arabic shaping and small capitals; the direction its glyph runs; its glyph
// width and advance with tracking and pair kerning; and the typeface metrics its look reads.

#include <algorithm>

#include "platform/text/char_class.h"
#include "platform/text/unicode_props.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/thai_shaping.h"
#include "titler/model/text_edit.h"
#include "titler/render/arabic_shaping.h"
#include "titler/render/typeface.h"

namespace fw::titler {
namespace {

// Primary languages whose blanks run right to left: Arabic, Urdu, Farsi, Sindhi and Kashmiri.
constexpr int kRightToLeftLanguages[] = {1, 32, 41, 89, 96};
// UpdateShownCode reads this result as "leave the letter alone" and falls back to the code that
// composition left in shown_code.
constexpr std::uint16_t kNoChange = 0xFFFF;

// The codes that never compose: the blank control letters and the space.
bool IsBlankCode(std::uint16_t c) {
    // The codes 0, 4 and 13 lie outside these ranges; ComposeWithNext rules out 0 with a test of
    // its own.
    return (c >= 1 && c <= 3) || (c >= 5 && c <= 12) || (c >= 14 && c <= 16) || c == 32;
}

// The low ten bits of the layout hold the primary language, so 0x0401 gives 1 and is found in the
// list. A null font gives 0, which is not in it, and counts as left to right.
bool IsRightToLeftLanguage(const FONT* font) {
    const int language = font ? int(font->keyboard_layout & 0x3FF) : 0;
    return std::find(std::begin(kRightToLeftLanguages), std::end(kRightToLeftLanguages), language) !=
           std::end(kRightToLeftLanguages);
}

bool IsLowerCase(std::uint16_t c) { return text::IsLower(char32_t(c)); }

// The field's letters as the Thai shaping walks and adjusts them.
class FieldThaiLetters : public ThaiLetters {
public:
    std::uint16_t Code(Letter l) const override { return Of(l)->Code(); }
    Letter Next(Letter l) const override { return Of(l)->NextLetter(); }
    Letter Previous(Letter l) const override { return Of(l)->PrevLetter(); }
    // The new letter borrows font, look and offsets from `like`, or from `after` when there is no
    // model. It gets a duplicate of the font, so a later change to one letter's font does not
    // reach the other.
    void InsertAfter(Letter after, std::uint16_t code, Letter like) override {
        LETTER* model = like ? Of(like) : Of(after);
        FONT* font = model->GetFont();
        auto* made = new LETTER(code, font ? static_cast<FONT*>(font->Duplicate()) : nullptr, model->GetLook(false),
                                model->tx, model->ty);
        Of(after)->AttachUndoable(made, kAttachAfter);
    }
    void Remove(Letter l) override {
        KPTR<LETTER> keep(Of(l));
        keep->Detach();
    }
    void MoveBefore(Letter l, Letter before) override {
        // The pointer holds the letter between Detach and its new attachment, while the field no
        // longer does.
        KPTR<LETTER> moved(Of(l));
        moved->Detach();
        Of(before)->AttachUndoable(moved.get(), kAttachBefore);
    }

private:
    static LETTER* Of(Letter l) { return static_cast<LETTER*>(l); }
};

}  // namespace

// ---- Typeface metrics ----

double LETTER::GetEmSize() const { return 1.0; }

double LETTER::GetAscent() const {
    const KPTR<TYPEFACE> face = _font ? _font->GetTypeface() : KPTR<TYPEFACE>();
    return face ? face->ascent : DNODE::GetAscent();
}

double LETTER::GetDescent() const {
    // Small capitals are drawn as capitals, so nothing is counted below the baseline. For other
    // letters the result is zero or negative: a face descent of 0.1 becomes 0, while -0.2 stays.
    if (_font && _font->small_cap)
        return 0;
    const KPTR<TYPEFACE> face = _font ? _font->GetTypeface() : KPTR<TYPEFACE>();
    return face ? std::min(0.0, face->descent) : DNODE::GetDescent();
}

double LETTER::GetCapHeight() const {
    const KPTR<TYPEFACE> face = _font ? _font->GetTypeface() : KPTR<TYPEFACE>();
    return face ? face->cap_height : DNODE::GetCapHeight();
}

double LETTER::GetAdvance() const {
    const KPTR<TYPEFACE> face = _font ? _font->GetTypeface() : KPTR<TYPEFACE>();
    if (!face)
        return DNODE::GetAdvance();
    // The result is in ems, before size, width percentage and tracking. Whether the glyph is a
    // small capital is asked of _code, because UpdateShownCode has already put the capital into
    // shown_code.
    return face->GetAdvance(shown_code ? shown_code : _code, _font->small_cap && IsLowerCase(_code));
}

double LETTER::GetUnderlineThickness() const {
    const KPTR<TYPEFACE> face = _font ? _font->GetTypeface() : KPTR<TYPEFACE>();
    return face ? face->underline_size : DNODE::GetUnderlineThickness();
}

double LETTER::GetUnderlinePosition() const {
    const KPTR<TYPEFACE> face = _font ? _font->GetTypeface() : KPTR<TYPEFACE>();
    return face ? face->underline_position : DNODE::GetUnderlinePosition();
}

// ---- Metrics ----

void LETTER::SetRecheck(bool on) {
    if (on)
        _flags |= kLetterRecheck;
    else
        _flags &= ~kLetterRecheck;
}

void LETTER::SetCombined(bool on) {
    if (on)
        _flags |= kLetterCombined;
    else
        _flags &= ~kLetterCombined;
}

// Works by serial numbers: the metrics are stale when the letter, its look or its font has a newer
// serial than the last update. The recheck flag forces the same work without staleness, but then a
// new serial is taken only if the shown code or the advance reports a change.
void LETTER::UpdateMetrics() {
    const LOOK* look = GetLook(false);
    const bool stale = _metrics_serial < Serial() || (look && _metrics_serial < look->Serial()) ||
                       (_font && _metrics_serial < _font->Serial());
    if (!stale && !(_flags & kLetterRecheck))
        return;
    glyph_direction = static_cast<std::uint16_t>(GetGlyphDirection());
    const bool shown_changed = UpdateShownCode();
    const bool advance_changed = UpdateAdvance();
    SetRecheck(false);
    if (!stale && !shown_changed && !advance_changed)
        return;
    // Composition and Thai shaping may have replaced, removed or moved letters since the first
    // call, so the direction is derived again from the row as it now stands.
    glyph_direction = static_cast<std::uint16_t>(GetGlyphDirection());
    FIELD* field = GetField();
    const int orientation = _font ? int(_font->orientation) : int(kLeftToRight);
    // Values 3 and 4 are the column modes that GlyphAdjustment tests for, upright and rotated.
    // Without a field the font's own orientation stands in.
    if (!field)
        row_direction = orientation;
    else if (field->IsVertical())
        row_direction = orientation == kTopToBottomRotated ? 4 : 3;
    else
        row_direction = field->GetDirection();
    // A fresh serial ends the staleness, and GeometrySerial includes it, so users of the geometry
    // see that the metrics moved.
    _metrics_serial = NewObjectSerial();
}

// Returns 2 for right to left and 1 for left to right. The walk goes back from this letter until
// one decides, so an exclamation mark after an Arabic letter gets 2. A row end met on the way
// answers with the field's direction, which keeps earlier rows from having a say.
int LETTER::GetGlyphDirection() const {
    for (const LETTER* l = this; l; l = l->PrevLetter()) {
        if (l->EndsRow())
            if (FIELD* field = l->GetField())
                return field->GetDirection() == 2 ? 2 : 1;
        switch (text::GetBidiCategory(char32_t(l->_code))) {
        case text::BidiCategory::RightToLeft:
        case text::BidiCategory::ArabicLetter: return 2;
        case text::BidiCategory::LeftToRight:
        case text::BidiCategory::EuropeanNumber:
        case text::BidiCategory::EuropeanSeparator:
        case text::BidiCategory::EuropeanTerminator:
        case text::BidiCategory::ArabicNumber: return 1;
        default: break;
        }
        // A space has no direction of its own and takes that of its font's keyboard language. It
        // also ends the walk, so punctuation after a space follows the space and not the word
        // before it.
        if (l->_code == 32)
            return IsRightToLeftLanguage(l->_font.get()) ? 2 : 1;
        if (!l->PrevLetter())
            return l->_font && l->_font->orientation == kRightToLeft ? 2 : 1;
    }
    return 1;
}

// Expects shown_code to hold the plain _code, as UpdateShownCode sets it. A successful merge edits
// the text itself: this letter gets the composed code and the next one leaves the field.
bool LETTER::ComposeWithNext() {
    LETTER* next = NextLetter();
    std::uint16_t a = shown_code;
    const std::uint16_t b = next ? next->_code : 0;
    bool combined = (_flags & kLetterCombined) != 0;
    bool next_combined = next && (next->_flags & kLetterCombined);
    bool composed = false;
    if (a && b && !IsBlankCode(a) && !IsBlankCode(b)) {
        const std::uint16_t mark = CombiningMark(b);
        std::uint16_t candidate = 0;
        if (mark) {
            const char32_t folded = text::ComposeCanonical(char32_t(a), char32_t(mark));
            // Letter codes are 16 bits wide, so a composed character beyond 0xFFFF counts as none.
            // An e with the mark U+0301 gives U+00E9, which fits.
            candidate = folded <= 0xFFFF ? static_cast<std::uint16_t>(folded) : 0;
            // A true combining mark without a composed form stays a letter of its own and is
            // flagged, which makes UpdateAdvance drop the tracking before it.
            if (!candidate && mark == b)
                next_combined = true;
        } else {
            candidate = ComposePair(a, b);
        }
        if (candidate && _font && _font->HasCharacter(candidate)) {
            combined = false;
            SetCode(candidate);
            a = candidate;
            // The merged letter goes; the cursor that stood on it moves on to the letter after.
            FIELD* field = GetField();
            // The reference keeps the letter alive through Detach, and its follower and the cursor
            // test are read first, while it is still linked into the field.
            KPTR<LETTER> gone(next);
            LETTER* after = next->NextLetter();
            const bool was_cursor = field && field->GetCursorLetter() == next;
            next->Detach();
            if (was_cursor)
                field->SetCursorLetter(after ? after : this);
            // Cleared so that the flag update below does not touch the detached letter.
            next = nullptr;
            composed = true;
        }
    }
    bool changed = composed;
    if (a != shown_code)
        shown_code = a, changed = true;
    if (combined != ((_flags & kLetterCombined) != 0))
        SetCombined(combined), changed = true;
    if (next && next_combined != ((next->_flags & kLetterCombined) != 0))
        next->SetCombined(next_combined), changed = true;
    return changed;
}

// The order matters: composition first, then Thai shaping, then ShapeLetter only if Thai left the
// code as it was, and small capitals last. Each call starts over from _code, so the result
// compares with that start and not with the code shown before the call.
bool LETTER::UpdateShownCode() {
    shown_code = _code;
    bool changed = ComposeWithNext();
    FieldThaiLetters letters;
    std::uint16_t t = ThaiDisplayCode(letters, this);
    if (t == _code)
        t = ShapeLetter(*this);
    if (t == kNoChange)
        t = shown_code;
    if (t != shown_code)
        shown_code = t, changed = true;
    // Only shown_code becomes the capital: for an a, 97 stays in _code and 65 is shown. A capital
    // beyond 0xFFFF is not taken.
    if (_font && _font->small_cap && IsLowerCase(shown_code)) {
        const char32_t upper = text::ToUpper(char32_t(shown_code));
        if (upper <= 0xFFFF)
            shown_code = static_cast<std::uint16_t>(upper);
        return true;
    }
    return changed;
}

bool LETTER::UpdateAdvance() {
    LETTER* next = NextLetter();
    // Pair kerning below needs the code the next letter will really show, so that one is brought
    // up to date first.
    if (next)
        next->UpdateShownCode();
    const double before_width = glyph_width, before_advance = advance, before_offset = centring_offset;
    const KPTR<TYPEFACE> face = _font ? _font->GetTypeface() : KPTR<TYPEFACE>();
    const double size = _font ? _font->size : 1.0, width = _font ? _font->width * 0.01 : 1.0;
    const bool vertical_face = _font && !_font->typeface.empty() && _font->typeface[0] == '@';
    if (_font && _font->orientation == kTopToBottom && !vertical_face) {
        // Upright glyphs in a column all take one em.
        glyph_width = size;
    } else {
        const bool small = _font && _font->small_cap && IsLowerCase(_code);
        // The face measures in ems: an advance of 0.5 at size 40 and width 80 percent gives 0.5 *
        // 40 * 0.8 = 16.
        glyph_width = face ? face->GetAdvance(shown_code, small) * size * width : 0;
    }
    // Tracking is a percentage of the size, so kerning 5 at size 40 adds 2.
    double tracking = _font ? _font->kerning * 0.01 * size : 0;
    centring_offset = 0;
    const std::uint16_t c = shown_code;
    // Spacing 1 gives every character the fixed width; spacing 2 only digits, plus and minus.
    const bool fixed_figure = _font && (_font->spacing == 1 ||
                                        (_font->spacing == 2 && ((c >= '0' && c <= '9') || c == '+' || c == '-')));
    if ((_flags & kLetterControl) || ((_flags & kLetterRowMark) && _code == 32)) {
        // Control letters and marked spaces take no pair kerning.
    } else if (fixed_figure) {
        const double figure = face ? face->GetAdvance('0', false) * size * width : glyph_width;
        // With a zero 20 wide and a one 12 wide, the one moves in by 4 and takes up 20.
        // UpdatePlacement adds this offset to the letter's position.
        centring_offset = (figure - glyph_width) * 0.5;
        glyph_width = figure;
    } else if (next && face) {
        const std::uint16_t second = next->shown_code ? next->shown_code : next->_code;
        tracking += face->GetKerning(c, second) * face->line_units / 2048 * size * width;
    }
    // A mark must stay on its base letter, so both tracking and any pair kerning added above are
    // dropped.
    if (next && (next->_flags & kLetterCombined))
        tracking = 0;
    advance = glyph_width + tracking;
    return glyph_width != before_width || advance != before_advance || centring_offset != before_offset;
}

}  // namespace fw::titler
