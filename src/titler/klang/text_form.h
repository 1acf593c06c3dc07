#pragma once

// The text form of numbers and objects: everything the titler shows or stores as command text is
// written in the language itself. Internal separators mark break points while text is built:
// code 4 stands for a blank and code 3 for a tab.

#include <cstdint>
#include <string>

namespace fw::titler {

class KOBJ;

inline constexpr char kSepBlank = 4;
inline constexpr char kSepTab = 3;
inline constexpr int kWrapWidth = 72;

void IntToString(std::string& text, std::int32_t value);
// Locale-independent.
void FormatReal(std::string& text, double value);
void TrimReal(std::string& text);

// The command call that would make the object again, or "" (also for none and actions).
std::string ObjectText(KOBJ* object, int flags = 0);
std::string ObjectTextKeepSeparators(KOBJ* object, int flags = 0);
// The name the object is known by (its variable, or with `allow_sysvars` its system variable), or "".
std::string ObjectName(KOBJ* object, bool allow_sysvars);
// An object used as an argument: its name, else "(" + its text + ")".
std::string ObjectArgumentText(KOBJ* object, bool allow_sysvars);

void ShowSeparators(std::string& text);
// Width 0 or less means 72.
void WrapText(std::string& text, int width);
void QuoteText(std::string& text);
void AppendSetting(std::string& text, const char* name, const std::string& value, const std::string& reference);

// The call text of an action; supplied by the command-call writer.
using ActionTextWriter = std::string (*)(class ACTION* action, int flags);
void SetActionTextWriter(ActionTextWriter writer);
// Whether a text must be quoted to read back as the same single word.
bool NeedsQuotes(const std::string& text);

}  // namespace fw::titler
