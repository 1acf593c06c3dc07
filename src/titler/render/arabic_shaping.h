#pragma once

// Arabic joining: the code of the glyph to draw for a letter, from the letters around it. Arabic
// letters take their contextual presentation form (isolated, final, initial or medial); in an
// Arabic-script typeface digits become Arabic-Indic digits and brackets are mirrored.

#include <cstdint>

namespace fw::titler {

class LETTER;

enum : int { kFormIsolated = 1, kFormFinal = 2, kFormInitial = 3, kFormMedial = 4 };

// Whether a primary language (the low ten bits of a language identifier) writes with Arabic
// script: Arabic, Urdu, Farsi, Sindhi, Kashmiri.
bool IsArabicScriptLanguage(int primary_language);
// The table's code of a letter's form, or 0xFFFF when it has none; 0 for a code outside the table.
std::uint16_t ArabicForm(std::uint16_t code, int form);
// Marks that neither join nor break joining (the Arabic harakat, superscript alef).
bool IsTransparentToJoining(std::uint16_t code);

// The neighbours of one letter: the previous and next letters that are not transparent to joining
// (0 when none) and the code already shown for the previous one.
struct JoiningContext {
    std::uint16_t previous = 0, previous_shown = 0;
    std::uint16_t next = 0;
    bool next_has_next = false;  // the next letter has a joining letter after it
};
std::uint16_t ShapeCode(std::uint16_t code, const JoiningContext& context, int primary_language);

// The code to draw for a letter of a field (its font's keyboard layout gives the language).
std::uint16_t ShapeLetter(const LETTER& letter);

}  // namespace fw::titler
