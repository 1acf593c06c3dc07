#pragma once

// Texts of the language library that the language itself raises; where the library has none,
// the built-in wording below is used.

#include <optional>
#include <string>

namespace fw::titler {

// The editor's own language library, asked before the program's: the tips numbered by their
// controls' ids are there, as the program's library gives those numbers to texts of its own.
inline constexpr const char* kEditorLanguageLibrary = "LingoResUS";

// The text with that number in the editor's library, else in the program's.
std::optional<std::string> FindEditorString(unsigned id);

enum : unsigned {
    kStringPointOutOfRange = 2340,   // "point index out of range"
    kStringNoWindowsFolder = 2341,   // "cannot get the Windows folder"
    kStringNoComputerName = 2342,    // "cannot get the computer name"
    kStringCannotStoreObject = 2701, // argument: the object's type name
    kStringWrongObjectClass = 2702,  // arguments: the required class, the object's type name
    // The rasteriser's.
    kStringClearingGlyphs = 2303,
    kStringGlyphsCleared = 2304,
    kStringNoTextureSource = 2306,
    kStringRampTooLarge = 2322,
    kStringPolygonIndex = 2344,
    kStringGlyphTooWide = 2460,
    kStringGlyphTooHigh = 2461,
    kStringDamagedShell = 2462,
    kStringTextureFitFailed = 2703,
};

}  // namespace fw::titler
