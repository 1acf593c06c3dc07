/*
 * Paints a fading line of light into a frame buffer as a small state machine: state 0 prepares,
 * state 1 paints, state 2 is idle. Prepare turns the colour into a table indexed by quarter pixels
 * of distance and sorts the quadrilateral's sides top to bottom; PaintRow then finds each row's
 * span from the sides and blends table entries over the pixels. Start has to come before Step or
 * RunToEnd, and finishing drops both the buffer and the table.
 */
#include "titler/render/light_band.h"

#include <algorithm>
#include <cmath>

#include "titler/klang/sysvar.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/render/pixel.h"

namespace fw::titler {

void LIGHT_BAND::Start(FBUF* target, double x_scale, const std::array<POINT, 4>& quad, DPOINT centre,
                       double angle, double width, const KCOLOR& colour, bool run_now) {
    Start(target, x_scale, quad, centre, angle, width, colour.Packed(), run_now);
}

void LIGHT_BAND::Start(FBUF* target, double x_scale, const std::array<POINT, 4>& quad, DPOINT centre,
                       double angle, double width, std::uint32_t colour, bool run_now) {
    // Comes before the new values are stored, since it clears the target and is what sets the row
    // counter back to 0.
    Release();
    _target = target;
    _x_scale = x_scale;
    _quad = quad;
    _centre = centre;
    // fmod keeps the sign, so -30 stays -30 here and becomes 330 below.
    _angle = std::fmod(angle, 360.0);
    if (_angle < 0)
        _angle += 360.0;
    _half_width = std::max(2, int(std::lround(width)));
    _colour = colour;
    _ramp.assign(std::size_t(4 * _half_width), 0u);
    _state = 0;
    if (run_now)
        RunToEnd();
}

void LIGHT_BAND::Prepare() {
    const int count = 4 * _half_width;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / count;
        // The falloff is a bell curve: t = 0 gives n = 256 and the unchanged colour, t = 0.5 gives
        // n = 79, so a channel of 255 drops to 78. Alpha is scaled with the colours, which keeps
        // them in proportion for the blend.
        const double f = std::pow(2.0, -4.0 * (1.3 * t) * (1.3 * t));
        const auto n = std::uint32_t(256.0 * f);
        std::uint32_t entry = 0;
        for (int shift = 0; shift < 32; shift += 8)
            entry |= ((((_colour >> shift) & 0xFFu) * n) >> 8) << shift;
        _ramp[std::size_t(i)] = entry;
    }
    for (int i = 0; i < 4; ++i) {
        POINT a = _quad[std::size_t(i)], b = _quad[std::size_t((i + 1) % 4)];
        if (b.y < a.y)
            std::swap(a, b);
        Edge& e = _edges[std::size_t(i)];
        e.top_x = a.x, e.top_y = a.y, e.bottom_x = b.x, e.bottom_y = b.y;
        // A level side gets slope 0 and reports only one of its ends; the sides that join it
        // include their end rows and supply the other.
        e.slope = b.y == a.y ? 0.0 : double(b.x - a.x) / double(b.y - a.y);
        e.x = a.x;
    }
    _state = 1;
}

void LIGHT_BAND::PaintRow(int y) {
    bool any = false;
    double low = 0, high = 0;
    for (Edge& e : _edges) {
        if (y < e.top_y || y > e.bottom_y)
            continue;
        e.x = e.top_x + (y - e.top_y) * e.slope;
        low = any ? std::min(low, e.x) : e.x;
        high = any ? std::max(high, e.x) : e.x;
        any = true;
    }
    if (!any)
        return;
    _span_first = int(std::ceil(low));
    _span_last = int(std::trunc(high));

    const double epsilon = k_epsilon();
    // 0 and 90 degrees are handled apart because the general formula divides by the tangent, which
    // is 0 at one and unbounded at the other.
    const bool flat = std::fabs(_angle) <= epsilon;
    const bool upright = std::fabs(_angle - 90.0) <= epsilon;
    const double s = std::tan(_angle * M_PI / 180.0);
    const int count = int(_ramp.size());
    std::uint32_t* row = _target->Row(y);
    const int first = std::max(_span_first, int(_target->box.left));
    const int last = std::min(_span_last, int(_target->box.right) - 1);
    for (int x = first; x <= last; ++x) {
        double d;
        if (flat) {
            d = std::fabs(y - _centre.y);
        } else if (upright) {
            d = std::fabs(x - _centre.x) * _x_scale;
        } else {
            const double X = x - _centre.x, Y = _centre.y - y;
            // t is the x of the foot of the perpendicular on the line, with Y counted upwards. At
            // 45 degrees, X = 2 and Y = 0 give t = 1, a distance of 1.41 at x scale 1, and table
            // entry 6.
            const double t = (Y + X / s) / (s + 1 / s);
            d = std::sqrt((Y - s * t) * (Y - s * t) + ((X - t) * _x_scale) * ((X - t) * _x_scale));
        }
        const double scaled = 4 * d + 0.5;
        if (!(scaled < count))
            continue;
        const std::uint32_t entry = _ramp[std::size_t(scaled)];
        const std::uint32_t a = PixelAlpha(entry);
        if (a == 0)
            continue;
        std::uint32_t& pixel = row[x];
        const std::uint32_t t = PixelAlpha(pixel);
        if (t == 0) {
            pixel = entry;
            continue;
        }
        auto colour = [&](std::uint32_t c, std::uint32_t e) { return (c * (255 - a)) / 256 + e; };
        // Coverage adds up without passing 255: 128 over 128 gives 128 + 128 - 64 = 192.
        const std::uint32_t alpha = t >= 254 ? 255 : t + a - (a * t + 255) / 256;
        pixel = MakePixel(alpha, colour(PixelRed(pixel), PixelRed(entry)), colour(PixelGreen(pixel), PixelGreen(entry)),
                          colour(PixelBlue(pixel), PixelBlue(entry)));
    }
}

int LIGHT_BAND::Step() {
    switch (_state) {
    case 0:
        if (!_target) {
            Release();
            return 0;
        }
        Prepare();
        return 1;
    case 1: {
        // Rows count from 0, so those above the box each use up a step without painting.
        const int y = _next_row++;
        if (y >= _target->box.bottom) {
            _state = 2;
            return 1;
        }
        if (y >= _target->box.top)
            PaintRow(y);
        return 1;
    }
    default:
        Release();
        return 0;
    }
}

void LIGHT_BAND::RunToEnd() {
    while (_state != 2 && Step()) {
    }
    Release();
}

void LIGHT_BAND::Release() {
    _ramp.clear();
    _ramp.shrink_to_fit();
    _target = nullptr;
    _state = 2;
    _next_row = 0;
}

}  // namespace fw::titler
