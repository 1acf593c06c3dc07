#pragma once

// The editor's texts from the language library, by number.

#include <string>

namespace fw::titler {

// The text of string `id` in the user's language; empty when the library has none.
std::string LoadTranslatedString(unsigned id);
// The text formatted with one text argument (its "%s"); the bare argument when there is no text.
std::string FormatTranslatedString(unsigned id, const std::string& argument);

}  // namespace fw::titler
