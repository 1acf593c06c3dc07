#pragma once

// The soft band of light a ramp can draw across its area: a straight line at an angle through a
// centre, the colour at full strength on the line and fading off to both sides, painted into a
// frame buffer inside a quadrilateral one scan line per step.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/object/gdi_types.h"
#include "titler/model/geometry/vectors.h"
#include "titler/render/fbuf.h"

namespace fw::titler {

class KCOLOR;

class LIGHT_BAND {
public:
    // Lets go of anything held, then takes the buffer and the band: `x_scale` multiplies
    // horizontal distances (the pixel aspect), `quad` clips in pixels, `angle` is in degrees and
    // `width` is the fade's width in pixels (at least 2). With `run_now` it paints at once.
    void Start(FBUF* target, double x_scale, const std::array<POINT, 4>& quad, DPOINT centre, double angle,
               double width, const KCOLOR& colour, bool run_now);
    // The same with the colour already a pixel word.
    void Start(FBUF* target, double x_scale, const std::array<POINT, 4>& quad, DPOINT centre, double angle,
               double width, std::uint32_t colour, bool run_now);
    // 1 while work remains, 0 once done: prepares, then paints one row a step, then lets go.
    int Step();
    void RunToEnd();
    void Release();

    int State() const { return _state; }
    double Angle() const { return _angle; }
    int HalfWidth() const { return _half_width; }
    const std::vector<std::uint32_t>& Ramp() const { return _ramp; }

private:
    struct Edge {
        int top_x = 0, top_y = 0, bottom_x = 0, bottom_y = 0;
        double slope = 0, x = 0;
    };

    void Prepare();
    void PaintRow(int y);

    KPTR<FBUF> _target;
    double _x_scale = 1;
    std::array<POINT, 4> _quad{};
    DPOINT _centre;
    double _angle = 0;
    int _half_width = 2;
    std::uint32_t _colour = 0;
    int _state = 2;
    int _next_row = 0;
    std::array<Edge, 4> _edges{};
    int _span_first = 0, _span_last = -1;
    std::vector<std::uint32_t> _ramp;
};

}  // namespace fw::titler
