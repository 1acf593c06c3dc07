#pragma once

// File names as a cue sheet's FILE line holds them. Any name comes back whole: a double quote, a
// backslash and a control character are written as a backslash and three octal digits, which
// burning programs read back as that byte.

#include <string>

namespace fw {

// The name quoted for a FILE line, quotes included.
std::string CueQuotedName(const std::string& name);
// The name of a FILE line's quoted text: octal escapes give their byte, and any other backslash is a
// folder separator written on another system.
std::string CueSheetFileName(const std::string& text);

}  // namespace fw
