#pragma once

#include <cstdint>

// The DV forward transforms with the standard's weighting built in, their scan orders, the DCT
// mode decisions and the class choice.
namespace fw::dvencoder {

// Scan orders: position k holds the coefficient at raster index v * 8 + h.
extern const uint8_t kZigzag88[64];
extern const uint8_t kZigzag248[64];

// 8-8 transform of 64 samples (row by row) into `scanned` in zigzag order, each term rounded to the
// nearest integer. `gain` is 1 for the 25 and 50 Mb/s formats (a flat block m gives DC 4m) and 4
// for the 100 Mb/s formats. When `toward_zero` is given it receives the same terms with the AC
// ones rounded toward zero: within 1 of the exact values all the same, and the smallest of them
// zero, which saves bits where a segment is short of space.
// The result is the largest AC magnitude of each, found in the same pass, for the class choice.
struct AcPeaks {
    int nearest = 0, toward_zero = 0;
};
AcPeaks ForwardDct88(const int16_t* samples, int16_t* scanned, int gain = 1, int16_t* toward_zero = nullptr);

// 2-4-8 transform: sums and differences of line pairs, each a 4-line transform; `toward_zero` and
// the result as above.
AcPeaks ForwardDct248(const int16_t* samples, int16_t* scanned, int16_t* toward_zero = nullptr);

// 1 when the block's line pairs differ by more than 200 in all (the 2-4-8 DCT serves it better).
int LinePairActivity(const int16_t* samples);

// For a 100 Mb/s macroblock of eight blocks in converter order (Y0, Y1, CR, CB of the upper 8
// lines, then the same of the lower 8): -1 and the lines reordered into fields, or 0.
int DecideFieldsHd(int16_t (*blocks)[64]);
void SplitFieldsHd(int16_t (*blocks)[64]);

// Class number of a transformed block (scan order) for class-table row `row` (0-3 luma, 4 CR, 5 CB).
int ChooseClass(const int16_t* scanned, int row);

// The same from the block's largest AC magnitude (the absolute value of -32768 counting as 32767).
int ClassOfPeak(int largest, int row);

}  // namespace fw::dvencoder
