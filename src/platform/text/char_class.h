#pragma once

#include <string>
#include <string_view>

// Character classes and case mapping of UTF-8 text, the same under any process locale.
namespace fw::text {

// Full Unicode simple case mapping, character by character.
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
char32_t ToLower(char32_t code);
char32_t ToUpper(char32_t code);

// The decimal digits 0-9 only.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char32_t code);
bool IsSpace(char32_t code);
bool IsLower(char32_t code);
bool IsUpper(char32_t code);
// Control characters (general category Cc).
bool IsControl(char32_t code);
// A character of any class: assigned and not a control.
bool IsGraphic(char32_t code);
// Non-spacing and enclosing marks that combine with the character before them.
bool IsCombining(char32_t code);

// The decimal sign of the user's number format (the LC_NUMERIC or LANG of the environment), which
// the program shows to the user; the process itself always formats with a point.
std::string LocaleDecimalSign();

}  // namespace fw::text
