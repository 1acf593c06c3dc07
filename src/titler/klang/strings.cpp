/*
 * Finds message texts by number. LoadStringRes asks the editor's library, then the program's, and
 * falls back to the wording in BuiltInText, so the messages numbered in that switch exist even
 * with no library at all. LoadFormattedString builds on it and fills in printf arguments.
 */
#include "titler/klang/strings.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "platform/text/resource_library.h"
#include "titler/klang/utils.h"

namespace fw::titler {
namespace {

// Null tells LoadStringRes that the number has no wording here, which is its last source.
const char* BuiltInText(unsigned id) {
    switch (id) {
    case kStringPointOutOfRange: return "Point index out of range";
    case kStringNoWindowsFolder: return "Cannot get the system folder";
    case kStringNoComputerName: return "Cannot get the computer name";
    case kStringCannotStoreObject: return "An object of type %s cannot be stored";
    case kStringWrongObjectClass: return "A %s was expected, but the object is a %s";
    case kStringClearingGlyphs: return "Clearing the glyph cache...";
    case kStringGlyphsCleared: return "The glyph cache is empty";
    case kStringNoTextureSource: return "The picture of this texture is missing";
    case kStringRampTooLarge: return "This colour ramp is too large to render";
    case kStringPolygonIndex: return "Outline point index out of range";
    case kStringGlyphTooWide: return "Unable to render: glyph is too wide";
    case kStringGlyphTooHigh: return "Unable to render: glyph is too high";
    case kStringDamagedShell: return "Unable to render: damaged outline";
    case kStringTextureFitFailed: return "The texture could not be fitted to the frame";
    default: return nullptr;
    }
}

}  // namespace

std::optional<std::string> FindEditorString(unsigned id) {
    // Opened once; a missing library leaves the program's texts.
    static const std::shared_ptr<const ResourceLibrary> own =
        ResourceLibrary::Open(resources::LibraryPath(kEditorLanguageLibrary));
    if (own)
        if (const std::optional<std::string_view> text = own->FindString(id))
            return std::string(*text);
    return resources::FindString(id);
}

bool LoadStringRes(std::string& text, unsigned id) {
    if (std::optional<std::string> found = FindEditorString(id)) {
        text = std::move(*found);
        // Library texts are cut to 767 bytes; the built-in ones are not measured.
        if (text.size() > 767)
            text.resize(767);
        return true;
    }
    if (const char* built_in = BuiltInText(id)) {
        text = built_in;
        return true;
    }
    // The caller's old text is cleared on failure, so a caller that ignores the result shows
    // nothing rather than a stale message.
    text.clear();
    return false;
}

// Arguments must match the placeholders in number, order and type: kStringWrongObjectClass takes
// two C strings, required class first. An unknown number gives an empty string, and output stops
// at 4095 bytes.
std::string LoadFormattedString(unsigned id, ...) {
    std::string format;
    if (!LoadStringRes(format, id))
        return {};
    va_list args;
    va_start(args, id);
    char buffer[4096];
    std::vsnprintf(buffer, sizeof buffer, format.c_str(), args);
    va_end(args);
    return buffer;
}

}  // namespace fw::titler
