#pragma once

// The video raster the titler renders for: a built-in standard (1..25), a custom format (0) or
// none (-1), with picture and total sizes, picture aspect, frame rate and scan kind.

namespace fw::titler {

inline constexpr int kVideoStandardCount = 25;

struct VIDEO_FORMAT {
    int standard = -1;
    int width = 0, height = 0;
    int total_width = 0, total_lines = 0;
    double aspect = 1.0;
    double rate = 0;
    int scan = 0;  // 0 progressive, 1 interlaced, 2 segmented

    void Reset() { *this = VIDEO_FORMAT{}; }
    // A number outside 1..25 gives 0 in every field.
    void SetStandard(int n);
    // A total of -1 is the active size; a rate of -1 is chosen by scan (0: 24, 2: 48, else
    // 60000/1001).
    void SetCustom(int w, int h, double a, int s, double r, int total_w, int total_h);
    void SetValues(int w, int h, int total_w, int total_h, double a, double r, int s);
    bool IsEqual(const VIDEO_FORMAT& other) const;
    int AspectNumerator() const;
    int AspectDenominator() const;
};

int StandardWidth(int n);
int StandardHeight(int n);
int StandardTotalWidth(int n);
int StandardTotalLines(int n);
double StandardAspect(int n);
double StandardFrameRate(int n);
int StandardScan(int n);
int StandardAspectNumerator(int n);
int StandardAspectDenominator(int n);
// The language's name of a standard, or none.
const char* StandardName(int n);

struct VIDEO_FORMAT_ITER {
    int current = 0;

    void Clear() { current = 0; }
    // 0 after the last standard.
    int Next(VIDEO_FORMAT* out);
    int Current() const { return current; }
    bool operator==(int n) const { return current == n; }
};

}  // namespace fw::titler
