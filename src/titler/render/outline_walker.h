#pragma once

// The scan-line walker of glyph outlines: a path of move, line and cubic Bezier points in pixel
// coordinates becomes a shell of crossings, one list per scan line, each crossing with its x (14
// fraction bits), its direction (+1 where the outline goes up, -1 where it goes down) and the
// index of the path point within its figure (0-3, 4 for the rest, 5 while the figure closes).
// Lines are stepped one scan line at a time; cubics are flattened by forward differencing with a
// step that doubles and halves to stay near one pixel; where a stretch of the outline stays on
// one scan line, the crossings go to its ends or its middle as the outline turns or passes.

#include <cstdint>

#include "titler/klang/kobj.h"

namespace fw::titler {

class POLYDATA;
class XSHELL;

// One fixed-point coordinate: pixel p is p x 16384 + 8192 (the pixel's centre).
inline constexpr int kWalkFraction = 14;

class OutlineWalker {
public:
    explicit OutlineWalker(XSHELL& shell);

    // Walks every point of the path (the close-figure bit of a code is ignored) and closes the
    // last figure. Raises GLYPH_EXCEPTION for a point outside the shell's box.
    void Walk(const POLYDATA& path);

    // Checks a pixel point against the shell's box.
    void CheckPoint(std::int32_t x, std::int32_t y) const;
    // Feeds one fixed-point point of the outline to the crossing logic.
    void PlotSegmentEnd(std::int32_t x, std::int32_t y);
    // Each walk ends at its last point, which becomes the previous point.
    void WalkLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    // From the previous point (x0, y0) through the three points of a cubic, in pixels.
    void WalkCubic(const std::int32_t (&x)[4], const std::int32_t (&y)[4]);
    void StartFigure(std::int32_t x, std::int32_t y);
    void CloseFigure();

private:
    void Record(std::int32_t x);
    void Widen(std::int32_t x);

    XSHELL& _shell;
    int _direction = 0, _first_direction = 0;
    int _line = 0;
    std::int32_t _low = 0, _high = 0;
    bool _high_set_last = false;
    int _start_line = 0;
    std::int32_t _start_x[2] = {0, 0};
    std::int32_t _start_px = 0, _start_py = 0, _previous_x = 0, _previous_y = 0;
    bool _horizontal = false;
    bool _has_crossing = false;
    int _last_line = 0;
    std::int32_t _last_x = 0;
    bool _open = false;
    int _point_index = 0;
};

// A new shell of the path: its box is the path's bounding box grown by 3 pixels on each side and
// moved to start at 0 (the origin is where the path's (0, 0) lies), one row a scan line, each
// row's crossings sorted by x. Raises GLYPH_EXCEPTION when the walk fails.
KPTR<XSHELL> WalkOutline(const POLYDATA& path);

}  // namespace fw::titler
