#pragma once

#include <string>
#include <string_view>

namespace fw {

// The English name of an installed-language code ("US" gives "English"); "unknown" for a code the
// program does not ship. The code is compared exactly.
const char* GetLanguageName(std::string_view code);

}  // namespace fw
