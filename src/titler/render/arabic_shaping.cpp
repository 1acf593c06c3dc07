/*
 * Picks the glyph code to draw for a letter from its joining neighbours. ShapeLetter walks the
 * LETTER chain to fill a JoiningContext, and ShapeCode chooses a form from a constant table. The
 * link to the previous letter is judged by the code already shown for it, so letters have to be
 * shaped from first to last. Codes outside the table come back unchanged, apart from digits and
 * brackets in an Arabic-script language.
 */
#include "titler/render/arabic_shaping.h"

#include <array>

#include "titler/model/dnode.h"
#include "titler/model/font.h"

namespace fw::titler {

namespace {

constexpr std::uint16_t kNone = 0xFFFF;

struct Row { std::uint16_t letter, isolated, final, initial, medial; };

// Built from the presentation forms block: each letter's forms follow one another from U+FE80.
struct Table {
    // Exactly full: 26 letters from 0x0621, 10 from 0x0641 and the 5 rows written out below, so
    // another row needs a larger array.
    std::array<Row, 41> rows{};
    int count = 0;
    Table() {
        std::uint16_t next = 0xFE80;
        // Takes the next one, two or four codes, so letters must be added in code order with the
        // right number of forms; one wrong count shifts all later letters. 0x0621 takes 0xFE80,
        // 0x0622 takes 0xFE81 and 0xFE82.
        auto add = [&](std::uint16_t letter, int forms) {
            Row r{letter, kNone, kNone, kNone, kNone};
            r.isolated = next++;
            if (forms >= 2)
                r.final = next++;
            if (forms == 4)
                r.initial = next++, r.medial = next++;
            rows[std::size_t(count++)] = r;
        };
        for (std::uint16_t c = 0x0621; c <= 0x063A; ++c)
            add(c, c == 0x0621 ? 1 : TwoForms(c) ? 2 : 4);
        for (std::uint16_t c = 0x0641; c <= 0x064A; ++c)
            add(c, TwoForms(c) ? 2 : 4);
        // These rows name their forms outright. Codes 0xE001 to 0xE008 lie in Unicode's private
        // use area; 0xFEF5 to 0xFEFC are its lam-alef ligatures, which have no initial or medial
        // form and so do not join onward.
        rows[std::size_t(count++)] = Row{0x0640, 0xE005, 0xE006, 0xE007, 0xE008};
        rows[std::size_t(count++)] = Row{0xE002, 0xFEF5, 0xFEF6, kNone, kNone};
        rows[std::size_t(count++)] = Row{0xE003, 0xFEF7, 0xFEF8, kNone, kNone};
        rows[std::size_t(count++)] = Row{0xE004, 0xFEF9, 0xFEFA, kNone, kNone};
        rows[std::size_t(count++)] = Row{0xE001, 0xFEFB, 0xFEFC, kNone, kNone};
    }
    static bool TwoForms(std::uint16_t c) {
        return (c >= 0x0622 && c <= 0x0625) || c == 0x0627 || c == 0x0629 || (c >= 0x062F && c <= 0x0632) ||
               c == 0x0648 || c == 0x0649;
    }
    const Row* Find(std::uint16_t code) const {
        // The shown forms of 0x0640 are looked up as the letter itself.
        if (code >= 0xE005 && code <= 0xE008)
            code = 0x0640;
        for (int i = 0; i < count; ++i)
            if (rows[std::size_t(i)].letter == code)
                return &rows[std::size_t(i)];
        return nullptr;
    }
};

const Table& GetTable() {
    static const Table table;
    return table;
}

std::uint16_t FormCode(const Row& r, int form) {
    switch (form) {
    case kFormIsolated: return r.isolated;
    case kFormFinal: return r.final;
    case kFormInitial: return r.initial;
    case kFormMedial: return r.medial;
    default: return kNone;
    }
}

int Available(const Row& r, int form) {
    // Falls back from medial to final to isolated, and from initial straight to isolated. Each row
    // has an isolated form, so the loop ends.
    while (FormCode(r, form) == kNone && form != kFormIsolated)
        form = form == kFormMedial ? kFormFinal : kFormIsolated;
    return form;
}

bool IsBreaking(std::uint16_t code) {
    return code == 32 || (code >= 1 && code <= 3) || (code >= 5 && code <= 12) || (code >= 14 && code <= 16);
}

}  // namespace

bool IsArabicScriptLanguage(int primary) {
    return primary == 1 || primary == 32 || primary == 41 || primary == 89 || primary == 96;
}

std::uint16_t ArabicForm(std::uint16_t code, int form) {
    const Row* r = GetTable().Find(code);
    return r ? FormCode(*r, form) : 0;
}

bool IsTransparentToJoining(std::uint16_t code) {
    return (code >= 0x064B && code <= 0x065F) || code == 0x0670;
}

std::uint16_t ShapeCode(std::uint16_t code, const JoiningContext& c, int primary_language) {
    if (code == 0)
        return code;
    if (IsArabicScriptLanguage(primary_language)) {
        if (code >= '0' && code <= '9')
            return std::uint16_t(0x0660 + (code - '0'));
        switch (code) {
        case '[': return ']';
        case ']': return '[';
        case '{': return '}';
        case '}': return '{';
        default: break;
        }
    }
    const Table& table = GetTable();
    const Row* row = table.Find(code);
    if (!row)
        return code;
    if (IsBreaking(code))
        return row->isolated;
    const Row* previous = c.previous && !IsBreaking(c.previous) ? table.Find(c.previous) : nullptr;
    const Row* next = c.next && !IsBreaking(c.next) ? table.Find(c.next) : nullptr;
    // An initial or medial glyph reaches out to this letter; an isolated or final one does not. In
    // 0x0628 followed by 0x0627, the first is shown as 0xFE91, its initial form, so the second
    // becomes final, 0xFE8E.
    const bool previous_joins = previous && c.previous_shown != previous->isolated && c.previous_shown != previous->final;
    int form = previous_joins ? (next ? kFormMedial : kFormFinal) : (next ? kFormInitial : kFormIsolated);
    form = Available(*row, form);
    if (next && (form == kFormInitial || form == kFormMedial)) {
        // The next letter joins back only when it has a final or medial form.
        const int next_form = Available(*next, c.next_has_next ? kFormMedial : kFormFinal);
        // In this table just 0x0621 lacks a final form: before it an initial form turns isolated
        // and a medial one final.
        if (next_form == kFormIsolated || next_form == kFormInitial)
            form = form == kFormInitial ? kFormIsolated : Available(*row, kFormFinal);
    }
    return FormCode(*row, form);
}

std::uint16_t ShapeLetter(const LETTER& letter) {
    FONT* font = letter.GetFont();
    if (!font || letter.Code() == 0)
        return letter.Code();
    JoiningContext c;
    LETTER* p = letter.PrevLetter();
    while (p && IsTransparentToJoining(p->Code()))
        p = p->PrevLetter();
    if (p) {
        c.previous = p->Code();
        c.previous_shown = p->shown_code ? p->shown_code : p->Code();
    }
    LETTER* n = letter.NextLetter();
    while (n && IsTransparentToJoining(n->Code()))
        n = n->NextLetter();
    if (n) {
        c.next = n->Code();
        LETTER* after = n->NextLetter();
        while (after && IsTransparentToJoining(after->Code()))
            after = after->NextLetter();
        c.next_has_next = after && !IsBreaking(after->Code()) && GetTable().Find(after->Code());
    }
    return ShapeCode(letter.Code(), c, int(font->keyboard_layout & 0x3FF));
}

}  // namespace fw::titler
