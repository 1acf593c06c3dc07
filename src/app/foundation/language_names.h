#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// The English name of an installed-language code ("US" gives "English"); "unknown" for a code the
// program does not ship. The code is compared exactly.
const char* GetLanguageName(std::string_view code);
// The name of the installed language ("US" while the installation names none).
const char* GetInstalledLanguageName();

// The language identifier of the user's interface language, which decides the fonts of the user
// interface: taken from the locale the session runs in (LC_ALL, LC_MESSAGES, LANG in this order),
// 1033 (US English) when it names no language the program knows.
uint16_t GetUserInterfaceLanguageId();

// The identifier for a locale name such as "ja_JP.UTF-8" or "pt_BR"; 1033 for one not known.
uint16_t LanguageIdForLocale(std::string_view locale);

}  // namespace fw
