/*
 * Describes video rasters from one constant table of built-in standards, and fills, walks and
 * compares formats built from it. Lookups by number go through a range-checked row search, so an
 * unknown number yields 0 or null instead of a read outside the table. A format copies the row's
 * values when it is set and then keeps no tie to the table but its standard number. That number
 * decides equality, while custom formats are compared by value.
 */
#include "titler/model/geometry/video_format.h"

namespace fw::titler {

namespace {

constexpr double kNtscRate = 60000.0 / 1001.0;
// The cropped aspect is 4/3 narrowed by 704/720: 4 * 704 = 2816 over 3 * 720 = 2160. AspectPair
// compares with ==, so an aspect must be the same double to be recognised.
constexpr double k4x3 = 4.0 / 3.0, k16x9 = 16.0 / 9.0, kCropped = 2816.0 / 2160.0;

struct StandardRow {
    const char* name;
    int width, height, total_width, total_lines;
    double aspect, rate;
    int scan;
};

// A row's position is its standard number less one, so inserting or reordering rows renumbers the
// standards. Too few rows would compile and leave zero-filled ones at the end.
constexpr StandardRow kStandards[kVideoStandardCount] = {
    {"ntsc", 720, 486, 858, 525, k4x3, kNtscRate, 1},
    {"pal", 720, 576, 864, 625, k4x3, 50, 1},
    {"ntsc_16x9", 720, 486, 858, 525, k16x9, kNtscRate, 1},
    {"pal_16x9", 720, 576, 864, 625, k16x9, 50, 1},
    {nullptr, 720, 486, 858, 525, k4x3, kNtscRate, 2},
    {"hd720p", 1280, 720, 1650, 750, k16x9, kNtscRate, 0},
    {nullptr, 1280, 720, 1650, 750, k16x9, 60, 0},
    {"hd1035i", 1920, 1035, 2200, 1125, k16x9, kNtscRate, 1},
    {nullptr, 1920, 1035, 2200, 1125, k16x9, 60, 1},
    {"hd1080i", 1920, 1080, 2376, 1250, k16x9, 50, 1},
    {nullptr, 1920, 1080, 2200, 1125, k16x9, kNtscRate, 1},
    {nullptr, 1920, 1080, 2200, 1125, k16x9, 60, 1},
    {nullptr, 1920, 1080, 2750, 1125, k16x9, 24000.0 / 1001.0, 0},
    {"hd1080p", 1920, 1080, 2750, 1125, k16x9, 24, 0},
    {nullptr, 1920, 1080, 2750, 1125, k16x9, 48000.0 / 1001.0, 2},
    {nullptr, 1920, 1080, 2750, 1125, k16x9, 48, 2},
    {"vga", 640, 480, 640, 525, k4x3, kNtscRate, 1},
    {"palvga", 768, 576, 768, 625, k4x3, 50, 1},
    {"dpsntsc", 720, 480, 858, 525, k4x3, kNtscRate, 1},
    {"dpsntsc_16x9", 720, 480, 858, 525, k16x9, kNtscRate, 1},
    {"pal572", 720, 572, 864, 625, k4x3, 50, 1},
    {"pal572_16x9", 720, 572, 864, 625, k16x9, 50, 1},
    {"multimedia", 320, 240, 320, 240, k4x3, 15, 0},
    {"dpsntsc_cropped", 704, 480, 858, 525, kCropped, kNtscRate, 1},
    {"pal_cropped", 704, 576, 864, 625, kCropped, 50, 1},
};

const StandardRow* Row(int n) { return n >= 1 && n <= kVideoStandardCount ? &kStandards[n - 1] : nullptr; }

// The first match wins: a 640x480 raster at 4/3 gives 4 and 3, not 640 and 480. The last branch
// truncates to hundredths without reducing, so 1.5 on 720x486 gives 150 and 100. An unknown
// standard arrives as all zeros; the height test then avoids a division by zero and the pair is 0
// and 100.
void AspectPair(double aspect, int width, int height, int* numerator, int* denominator) {
    if (aspect == k4x3)
        *numerator = 4, *denominator = 3;
    else if (aspect == k16x9)
        *numerator = 16, *denominator = 9;
    else if (aspect == kCropped)
        *numerator = 2816, *denominator = 2160;
    else if (height != 0 && aspect == double(width) / double(height))
        *numerator = width, *denominator = height;
    else
        *numerator = int(aspect * 100), *denominator = 100;
}

}  // namespace

int StandardWidth(int n) { return Row(n) ? Row(n)->width : 0; }
int StandardHeight(int n) { return Row(n) ? Row(n)->height : 0; }
int StandardTotalWidth(int n) { return Row(n) ? Row(n)->total_width : 0; }
int StandardTotalLines(int n) { return Row(n) ? Row(n)->total_lines : 0; }
double StandardAspect(int n) { return Row(n) ? Row(n)->aspect : 0; }
double StandardFrameRate(int n) { return Row(n) ? Row(n)->rate : 0; }
int StandardScan(int n) { return Row(n) ? Row(n)->scan : 0; }
const char* StandardName(int n) { return Row(n) ? Row(n)->name : nullptr; }

int StandardAspectNumerator(int n) {
    int numerator = 0, denominator = 0;
    AspectPair(StandardAspect(n), StandardWidth(n), StandardHeight(n), &numerator, &denominator);
    return numerator;
}

int StandardAspectDenominator(int n) {
    int numerator = 0, denominator = 0;
    AspectPair(StandardAspect(n), StandardWidth(n), StandardHeight(n), &numerator, &denominator);
    return denominator;
}

void VIDEO_FORMAT::SetStandard(int n) {
    // The number is stored even when no row has it: 30 leaves standard 30 with zero fields.
    standard = n;
    SetValues(StandardWidth(n), StandardHeight(n), StandardTotalWidth(n), StandardTotalLines(n), StandardAspect(n),
              StandardFrameRate(n), StandardScan(n));
}

void VIDEO_FORMAT::SetCustom(int w, int h, double a, int s, double r, int total_w, int total_h) {
    standard = 0;
    if (r == -1)
        r = s == 0 ? 24 : s == 2 ? 48 : kNtscRate;
    // SetValues takes the totals before aspect, rate and scan, unlike SetCustom, and int and
    // double convert silently, so a swapped argument would still compile.
    SetValues(w, h, total_w == -1 ? w : total_w, total_h == -1 ? h : total_h, a, r, s);
}

void VIDEO_FORMAT::SetValues(int w, int h, int total_w, int total_h, double a, double r, int s) {
    width = w, height = h, total_width = total_w, total_lines = total_h, aspect = a, rate = r, scan = s;
}

bool VIDEO_FORMAT::IsEqual(const VIDEO_FORMAT& o) const {
    if (standard != o.standard)
        return false;
    // Equal non-zero numbers settle it without looking at the fields, so two unset formats (-1)
    // are equal too.
    if (standard != 0)
        return true;
    return aspect == o.aspect && width == o.width && height == o.height && rate == o.rate && scan == o.scan &&
           total_width == o.total_width && total_lines == o.total_lines;
}

int VIDEO_FORMAT::AspectNumerator() const {
    int numerator = 0, denominator = 0;
    AspectPair(aspect, width, height, &numerator, &denominator);
    return numerator;
}

int VIDEO_FORMAT::AspectDenominator() const {
    int numerator = 0, denominator = 0;
    AspectPair(aspect, width, height, &numerator, &denominator);
    return denominator;
}

int VIDEO_FORMAT_ITER::Next(VIDEO_FORMAT* out) {
    // At the end `out` is left untouched. The count starts at 0 and is raised before use, so the
    // first call gives standard 1.
    if (current >= kVideoStandardCount)
        return 0;
    ++current;
    out->SetStandard(current);
    return 1;
}

}  // namespace fw::titler
