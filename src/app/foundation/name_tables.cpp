/*
 * Maps numbers to names and back through constant tables in which a name's position is its number.
 * The functions that turn a number into a name check its range first, and the look-ups by name go
 * through FindName. Reordering a table therefore changes the meaning of numbers and names already
 * stored.
 */
#include "app/foundation/name_tables.h"

namespace fw {

namespace {

constexpr const char* kSettingsVideoStandards[] = {"NTSC", "PAL", "SECAM", "PAL-M", "PAL-N"};
// The first three entries agree with the settings table, so 0 to 2 mean the same in both.
constexpr const char* kMovieVideoStandards[] = {"NTSC", "PAL", "SECAM"};
constexpr const char* kMovieVideoFormats[] = {"YUV",  "DV", "MJPEG", "MPEG1",   "MPEG2", "MPEG4", "WMV",
                                              "RM",   "ROZ1", "VRMJPEG", "ZL", "INDEO", "H263"};
constexpr const char* kMovieAudioFormats[] = {"PCM", "LPCM", "MP1", "MP2", "MP3", "AC3", "WMA"};

// The fixed size rejects a surplus row when compiled, but a missing one would leave a null pointer
// at the end for FindName to compare with.
constexpr const char* kTransitionTypes[kTransitionTypeCount] = {
    "None",
    "Dissolve",
    "Fade Black",
    "Alpha Wipe",
    "Slide Left",
    "Slide Up",
    "Slide Right",
    "Slide Down",
    "Slide Up Left",
    "Slide Up Right",
    "Slide Down Left",
    "Slide Down Right",
    "Push Left",
    "Push Up",
    "Push Right",
    "Push Down",
    "Wipe Left",
    "Wipe Up",
    "Wipe Right",
    "Wipe Down",
    "Wipe Top Left Corner",
    "Wipe Top Right Corner",
    "Wipe Bottom Left Corner",
    "Wipe Bottom Right Corner",
    "Wipe Top Left Sides",
    "Wipe Top Right Sides",
    "Wipe Bottom Left Sides",
    "Wipe Bottom Right Sides",
    "Wipe Horizontal Out",
    "Wipe Vertical Out",
    "Wipe Center Out",
    "Wipe Horizontal In",
    "Wipe Vertical In",
    "Wipe Center In",
    "X3DEffect",
    "QFX",
};

// Numbered apart from the transition types, though many names recur: "Wipe Up" is 0 here and 17
// there. "Null Wipe" has to stay at index 20, which kNullWipeKind names.
constexpr const char* kRectangleWipeKinds[kRectangleWipeKindCount] = {
    "Wipe Up",
    "Wipe Down",
    "Wipe Left",
    "Wipe Right",
    "Wipe Top Left Corner",
    "Wipe Top Right Corner",
    "Wipe Bottom Left Corner",
    "Wipe Bottom Right Corner",
    "Wipe Top Left Sides",
    "Wipe Top Right Sides",
    "Wipe Bottom Left Sides",
    "Wipe Bottom Right Sides",
    "Wipe Horizontal Out",
    "Wipe Vertical Out",
    "Wipe Center Out",
    "Wipe Horizontal In",
    "Wipe Vertical In",
    "Wipe Center In",
    "Alpha Wipe",
    "Beta Wipe",
    "Null Wipe",
    "Gamma Wipe",
};

constexpr const char* kXmlSchemaTypes[] = {"boolean", "byte",        "unsignedByte", "short",
                                           "unsignedShort", "int",   "unsignedInt",  "long",
                                           "unsignedLong",  "float", "double",       "string"};

}  // namespace

// Walks the table from the front, so the cost grows with its length and an absent name is compared
// with every entry.
int FindName(std::span<const char* const> table, std::string_view name) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (name == table[i]) return static_cast<int>(i);
    }
    return -1;
}

const char* SettingsVideoStandardName(int standard) {
    // The 5 is the table's length written out, so a new standard needs it raised too; 3 gives
    // "PAL-M" and 7 gives "NTSC".
    return standard >= 0 && standard < 5 ? kSettingsVideoStandards[standard] : kSettingsVideoStandards[0];
}

std::span<const char* const> MovieVideoStandardNames() { return kMovieVideoStandards; }
std::span<const char* const> MovieVideoFormatNames() { return kMovieVideoFormats; }
std::span<const char* const> MovieAudioFormatNames() { return kMovieAudioFormats; }
std::span<const char* const> XmlSchemaTypeNames() { return kXmlSchemaTypes; }

const char* TransitionTypeName(int type) {
    return type >= 0 && type < kTransitionTypeCount ? kTransitionTypes[type] : "";
}

int TransitionTypeFromName(std::string_view name) { return FindName(kTransitionTypes, name); }

const char* RectangleWipeKindName(int kind) {
    // An unknown kind is named as the null wipe, so 22 or -1 gives "Null Wipe", which reads back
    // as 20.
    return kind >= 0 && kind < kRectangleWipeKindCount ? kRectangleWipeKinds[kind] : kRectangleWipeKinds[kNullWipeKind];
}

int RectangleWipeKindFromName(std::string_view name) {
    const int kind = FindName(kRectangleWipeKinds, name);
    // FindName's -1 is replaced here, so callers get an index that is valid in the table.
    return kind < 0 ? kNullWipeKind : kind;
}

}  // namespace fw
