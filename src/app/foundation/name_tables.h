#pragma once

#include <span>
#include <string>
#include <string_view>

namespace fw {

// Names that stored documents carry for numbered values. A look-up by name compares exactly and
// takes the first match.

// The video standard of the settings as the movie's XML names it: 0 "NTSC", 1 "PAL", 2 "SECAM",
// 3 "PAL-M", 4 "PAL-N"; any other value is written as "NTSC".
const char* SettingsVideoStandardName(int standard);

// The movie format's tables.
std::span<const char* const> MovieVideoStandardNames();  // 3 entries
std::span<const char* const> MovieVideoFormatNames();    // 13 entries
std::span<const char* const> MovieAudioFormatNames();    // 7 entries

// Transition types: a type number is its index; above the last one the name is empty.
constexpr int kTransitionTypeCount = 36;
const char* TransitionTypeName(int type);
// -1 when no transition type has that name.
int TransitionTypeFromName(std::string_view name);

// Kinds of the rectangle wipe; a name not in the table reads as the null wipe.
constexpr int kRectangleWipeKindCount = 22;
constexpr int kNullWipeKind = 20;
const char* RectangleWipeKindName(int kind);
int RectangleWipeKindFromName(std::string_view name);

// The names the wipe classes report, from which the wipe factory creates them.
inline constexpr const char kRectangleWipeName[] = "Rectangle Wipe";
inline constexpr const char kCircleWipeName[] = "Circle Wipe";
inline constexpr const char kDiamondWipeName[] = "Diamond Wipe";
inline constexpr const char kDiagonalWipeName[] = "Diagonal Wipe";
inline constexpr const char kClockWipeName[] = "Clock Wipe";
inline constexpr const char kSpiralWipeName[] = "Spiral Wipe";
inline constexpr const char kMatrixWipeName[] = "Matrix Wipe";
inline constexpr const char kBlindsWipeName[] = "Blinds Wipe";
inline constexpr const char kSlatsWipeName[] = "Slats Wipe";
inline constexpr const char kHorizontalStreakName[] = "Horizontal Streak Wipe";
inline constexpr const char kVerticalStreakName[] = "Vertical Streak Wipe";
inline constexpr const char kHorizontalSnakeName[] = "Horizontal Snake Wipe";
inline constexpr const char kVerticalSnakeName[] = "Vertical Snake Wipe";
inline constexpr const char kCheckerboardWipeName[] = "Checkerboard Wipe";
inline constexpr const char kBitmapWipeName[] = "Bitmap Wipe";
inline constexpr const char kPatternWipeName[] = "Pattern Wipe";

// XML Schema type names of the typed XML values, in the order of their value types.
std::span<const char* const> XmlSchemaTypeNames();  // 12 entries

// The index of `name` in `table`, or -1.
int FindName(std::span<const char* const> table, std::string_view name);

}  // namespace fw
