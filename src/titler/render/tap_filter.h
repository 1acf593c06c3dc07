#pragma once

// The anti-aliasing tap filter: turns an outline shell's coverage at four sub-samples per pixel
// in x and y into one 16-bit sample per pixel, the 15 x 15 convolution of the coverage with a
// box, tent, Gaussian or Lanczos kernel of a chosen width. A fully covered area gives the
// kernel's full coverage (about 10000). One filter is current for the process; it is rebuilt
// when another type or width is asked for.

#include <array>
#include <cstdint>
#include <vector>

namespace fw::titler {

class XSHELL;

enum : int {
    kFilterBoxWide = 1, kFilterTentWide, kFilterGaussWide, kFilterNice2Wide,
    kFilterBoxNarrow, kFilterTentNarrow, kFilterGaussNarrow, kFilterNice2Narrow,
};
// The font settings' filter qualities.
enum : int { kFilterHard = 0, kFilterMedium = 1, kFilterSoft = 2, kFilterVerySoft = 3, kFilterCustom = 4 };

struct TapFilter {
    int type = 0, taps = 15, width = 0;
    std::array<std::array<std::int32_t, 8>, 8> weights{};  // W[j][m]
    std::int32_t full_coverage = 0;
    std::array<std::array<std::int32_t, 256>, 8> tables{};
    std::array<std::uint8_t, 128> bit_reversal{};
};

// Builds the kernel and its tables for `taps` (15, or 7) at `width` percent.
void BuildFilterKernel(TapFilter& filter, int type, int taps, int width);
// The process's current filter, rebuilt for the quality (custom: the given type and width).
const TapFilter& SelectFilter(int quality, int custom_type, int custom_width);
const TapFilter& CurrentFilter();

// A 16-bit sample bitmap and the row counters of its filling.
struct SampleBitmap {
    std::vector<std::uint16_t> samples;
    std::vector<std::uint16_t*> rows;
    int row_count = 0, row_length = 0;
    int pad_x = 0, pad_y = 0;          // sub-samples between the shell and the bitmap
    int origin_x = 0, origin_y = 0;    // the reference point, in bitmap pixels
    int next_row = 0;                  // the next output row to filter
    // The shell's coverage as bit rows, made on the first filter step.
    std::vector<std::uint64_t> bits;
    std::vector<std::array<int, 2>> bit_extent;  // covered columns first..last + 1 of each row
    int bit_words = 0, bit_first = 0;
};

// Filters one output row of the shell into the bitmap; 0 while rows remain, 1 when done.
// Raises "Filter_15Tap: xy_translate < 0!" for a negative translation.
int Filter_15Tap(const TapFilter& filter, const XSHELL& shell, SampleBitmap& bitmap);
// One filter step with the filter of a glyph builder's quality settings.
int FilterWithPreset(int quality, int custom_type, int custom_width, const XSHELL& shell, SampleBitmap& bitmap);

}  // namespace fw::titler
