#pragma once

#include <cstdint>
#include <string>

class CFont;

namespace fw {

// The texts of the capture drive's read-outs that both capture faces show.

// Free and used megabytes with their unit: one decimal while both are below 10000, whole numbers
// once either reaches it.
void FormatDriveSpace(double free_mb, double used_mb, std::string& free_text, std::string& used_text);

// The capture time left in words: hours and minutes from an hour on, minutes alone from ten
// minutes, seconds alone below a minute, else minutes and seconds; a count of exactly one takes the
// singular word.
std::string FormatCaptureTimeLeft(uint64_t minutes, uint64_t seconds);

// The fonts of the read-outs: bold for values and headings, plain for captions; both are larger
// at the largest screen size, and Korean captions take the Korean text font.
CFont* ReadoutBoldFont();
CFont* ReadoutPlainFont();
// The theme's read-out colours 130, 140, 150 and 160; any other number gives 180.
uint32_t ReadoutColour(int which);

// Whether the read-outs refresh at the slow period for this much time left.
inline bool RefreshesSlowly(uint64_t minutes) {
    return minutes > 9;
}

}  // namespace fw
