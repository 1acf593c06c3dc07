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

// The identifier for a locale name such as "ja_JP.UTF-8" or "pt_BR"; 1033 for one not known.
uint16_t LanguageIdForLocale(std::string_view locale);

}  // namespace fw
