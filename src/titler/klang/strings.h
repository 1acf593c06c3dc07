#pragma once

// Texts of the language library that the language itself raises. The editor installs the
// library's loader; without it the built-in wording below is used.

#include <string>

namespace fw::titler {

enum : unsigned {
    kStringPointOutOfRange = 2340,   // "point index out of range"
    kStringNoWindowsFolder = 2341,   // "cannot get the Windows folder"
    kStringNoComputerName = 2342,    // "cannot get the computer name"
    kStringCannotStoreObject = 2701, // argument: the object's type name
    kStringWrongObjectClass = 2702,  // arguments: the required class, the object's type name
};

using StringLoader = bool (*)(unsigned id, std::string& text);
void SetStringLoader(StringLoader loader);

}  // namespace fw::titler
