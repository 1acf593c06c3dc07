/*
 * Turns an outline of moves, lines and Bezier curves into the crossings of each scan line, for
 * filling. WalkOutline shifts the path into a new shell and Walk splits it into segments; WalkLine
 * and WalkCubic feed successive positions to PlotSegmentEnd. That method gathers the x extent of
 * the current line and lets Record store crossings only when the line is left. The line a figure
 * starts on is held back until CloseFigure, because its extent is complete only when the outline
 * returns there.
 */
#include "titler/render/outline_walker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "titler/klang/kerror.h"
#include "titler/klang/utils.h"
#include "titler/render/polydata.h"
#include "titler/render/xshell.h"

namespace fw::titler {
namespace {

constexpr std::int32_t kOne = 1 << kWalkFraction;
constexpr std::int32_t kHalf = kOne / 2;
constexpr int kCurveFraction = 30;  // the curve parameter and the forward differences
constexpr int kDifferenceShift = kCurveFraction - kWalkFraction;

// Positions are taken at pixel centres: pixel 5 becomes 5.5, which LineOf maps back to 5.
std::int32_t Fixed(std::int32_t pixel) {
    return pixel * kOne + kHalf;
}
int LineOf(std::int32_t y) {
    return y >> kWalkFraction;
}

}  // namespace

OutlineWalker::OutlineWalker(XSHELL& shell) : _shell(shell) {}

// Right and bottom are exclusive. Curves are checked by their control points alone, which is
// enough because a Bezier curve stays within the hull of those points.
void OutlineWalker::CheckPoint(std::int32_t x, std::int32_t y) const {
    const RECT& box = _shell.box;
    if (x < box.left)
        throw GLYPH_EXCEPTION("glyph: plot_scan_cross: x < box left");
    if (x >= box.right)
        throw GLYPH_EXCEPTION("glyph: plot_scan_cross: x > box right");
    if (y < box.top)
        throw GLYPH_EXCEPTION("glyph: plot_scan_cross: y < box top");
    if (y >= box.bottom || y >= _shell.Rows())
        throw GLYPH_EXCEPTION("glyph: plot_scan_cross: y > box bot");
}

// Besides the extent, this remembers which end was reached last, so that a turn can tell the side
// where the outline arrived from the side where it leaves.
void OutlineWalker::Widen(std::int32_t x) {
    if (x < _low) {
        _low = x;
        _high_set_last = false;
    } else if (x > _high) {
        _high = x;
        _high_set_last = true;
    }
}

// A crossing at the current line; lines skipped since the figure's last crossing get one each,
// their x interpolated.
void OutlineWalker::Record(std::int32_t x) {
    const auto put = [this](int line, std::int32_t at) {
        Crossing& crossing = _shell.NewCrossing(line);
        crossing.x = at;
        crossing.direction = std::int8_t(-_direction);
        crossing.kind = std::uint8_t(_point_index);
    };
    if (_has_crossing && std::abs(_line - _last_line) > 1) {
        const int lines = _line - _last_line, step_sign = lines > 0 ? 1 : -1;
        const std::int32_t step = (x - _last_x) / lines;
        std::int32_t at = _last_x;
        for (int line = _last_line + step_sign; line != _line; line += step_sign) {
            at += step * step_sign;
            put(line, at);
        }
    }
    put(_line, x);
    _has_crossing = true;
    _last_line = _line;
    _last_x = x;
}

void OutlineWalker::PlotSegmentEnd(std::int32_t x, std::int32_t y) {
    if (x < 0)
        ShowStatusString("x < 0 in 'plot_seg_end'!");
    if (y < 0)
        throw GLYPH_EXCEPTION(FormatString("glyph: y < 0 in 'plot_seg_end' (%d)!", LineOf(y)));
    const int line = LineOf(y);
    // The figure has not left its start line yet. The last x seen there is kept for CloseFigure,
    // and the first line outside it fixes the figure's direction without recording anything.
    if (_direction == 0) {
        if (line == _start_line)
            _start_x[1] = x;
        else
            _first_direction = _direction = line > _start_line ? 1 : -1;
        _line = line;
        _low = _high = x;
        return;
    }
    if (line == _line) {
        Widen(x);
        return;
    }
    const int going = line < _line ? -1 : 1;  // -1 up, +1 down
    // Going on in the same direction leaves one crossing on the finished line, at the middle of
    // its extent, or at one end after a level segment.
    if (_direction == going) {
        if (_horizontal)
            Record(going < 0 ? _low : _high);
        else
            Record(_low + (_high - _low) / 2);
    } else {
        // A turn: the end reached first, then the other in the new direction.
        Record(_high_set_last ? _low : _high);
        // Changed between the two calls because Record stamps each crossing with the current
        // direction. A peak reached at 2.5 and left at 8.5 thus gets two crossings of opposite
        // direction, at 2.5 and 8.5.
        _direction = going;
        Record(_high_set_last ? _high : _low);
    }
    _direction = going;
    _horizontal = false;
    _line = line;
    _low = _high = x;
}

void OutlineWalker::WalkLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    _previous_x = x1, _previous_y = y1;
    std::int32_t x = Fixed(x0);
    if (y0 == y1) {
        PlotSegmentEnd(x, Fixed(y0));
        PlotSegmentEnd(Fixed(x1), Fixed(y1));
        _horizontal = true;
        return;
    }
    const int n = std::abs(y1 - y0), dy = y1 > y0 ? 1 : -1;
    // The product is formed in 64 bits because a width in fixed point can exceed 32. n is not 0
    // here, as level segments have returned above.
    const std::int32_t step = std::int32_t(std::int64_t(std::abs(x1 - x0)) * kOne / n) * (x1 >= x0 ? 1 : -1);
    for (int i = 0, y = y0; i <= n; ++i, y += dy, x += step)
        PlotSegmentEnd(x, Fixed(y));
}

// Steps along the curve by forward differences, with a step size that adapts so that a move is at
// most about a pixel on either axis. The start point is not plotted, since the figure already
// stands on it.
void OutlineWalker::WalkCubic(const std::int32_t (&px)[4], const std::int32_t (&py)[4]) {
    _previous_x = px[3], _previous_y = py[3];
    std::int64_t x[4], y[4];
    for (int i = 0; i < 4; ++i)
        x[i] = Fixed(px[i]), y[i] = Fixed(py[i]);
    const auto polygon = [](const std::int64_t(&v)[4]) {
        return std::llabs(v[1] - v[0]) + std::llabs(v[2] - v[1]) + std::llabs(v[3] - v[2]);
    };
    const std::int64_t length_x = polygon(x), length_y = polygon(y);
    if (length_x <= kOne && length_y <= kOne) {
        PlotSegmentEnd(std::int32_t(x[0]), std::int32_t(y[0]));
        PlotSegmentEnd(std::int32_t(x[3]), std::int32_t(y[3]));
        return;
    }
    // x(t) = a t^3 + b t^2 + c t + d from the Bezier basis.
    const double ax = double(-x[0] + 3 * x[1] - 3 * x[2] + x[3]), bx = double(3 * x[0] - 6 * x[1] + 3 * x[2]);
    const double cx = double(-3 * x[0] + 3 * x[1]);
    const double ay = double(-y[0] + 3 * y[1] - 3 * y[2] + y[3]), by = double(3 * y[0] - 6 * y[1] + 3 * y[2]);
    const double cy = double(-3 * y[0] + 3 * y[1]);
    // The control polygon is at least as long as the curve, so it gives a first guess for the step
    // count: 100 pixels give k = 7, or 128 steps.
    const std::int64_t whole = std::max(length_x, length_y) >> kWalkFraction;
    int k = 0;
    while (k < 18 && (std::int64_t(1) << k) <= whole)
        ++k;
    constexpr std::int64_t kUnit = std::int64_t(1) << kCurveFraction;
    std::int64_t t = 0;
    // Forward differences at t for the step 2^-k, with 16 more fraction bits than positions:
    // first = p(t + h) - p(t); second and third advance as first += second + third,
    // second += third.
    std::int64_t first_x = 0, second_x = 0, third_x = 0, first_y = 0, second_y = 0, third_y = 0;
    // Has to run again whenever k changes, because all three differences depend on the step. They
    // are computed afresh from t, which also drops the rounding gathered in them so far.
    const auto set_up = [&] {
        const double h = std::ldexp(1.0, -k), u = double(t) / double(kUnit),
                     scale = double(1 << kDifferenceShift);
        const auto differences = [&](double a, double b, double c, std::int64_t* f, std::int64_t* s,
                                     std::int64_t* th) {
            *f = std::llround(
                (a * (3 * u * u * h + 3 * u * h * h + h * h * h) + b * (2 * u * h + h * h) + c * h) * scale);
            *s = std::llround((6 * a * u * h * h + 2 * b * h * h) * scale);
            *th = std::llround(6 * a * h * h * h * scale);
        };
        differences(ax, bx, cx, &first_x, &second_x, &third_x);
        differences(ay, by, cy, &first_y, &second_y, &third_y);
    };
    set_up();
    std::int64_t cx_at = x[0], cy_at = y[0];
    constexpr std::int64_t kSmall = std::int64_t(1) << (kCurveFraction - 1), kLarge = kUnit;
    for (;;) {
        // With a power of two as the limit, the OR of both sizes is below it exactly when each of
        // them is, so one comparison covers x and y.
        std::int64_t size = std::llabs(first_x) | std::llabs(first_y);
        if (size < kSmall) {
            // Steps under half a pixel are doubled, once per round. When the step is already half
            // the curve or more, the rest is left to the end point after the loop.
            if (k < 2)
                break;
            --k;
            set_up();
            size = std::llabs(first_x) | std::llabs(first_y);
        }
        while (size > kLarge && k < kCurveFraction) {
            ++k;
            set_up();
            size = std::llabs(first_x) | std::llabs(first_y);
        }
        t += kUnit >> k;
        // After a doubling, t need not be a multiple of the step and can jump past the end; the
        // exact end point is then plotted below.
        if (t > kUnit)
            break;
        cx_at += first_x >> kDifferenceShift;
        cy_at += first_y >> kDifferenceShift;
        first_x += second_x + third_x, second_x += third_x;
        first_y += second_y + third_y, second_y += third_y;
        // Staying on the current line only widens its extent. Before the figure has a direction
        // the point has to go through PlotSegmentEnd, which keeps the start line's x.
        if (_direction != 0 && LineOf(std::int32_t(cy_at)) == _line)
            Widen(std::int32_t(cx_at));
        else
            PlotSegmentEnd(std::int32_t(cx_at), std::int32_t(cy_at));
    }
    if (LineOf(std::int32_t(y[3])) != _line)
        PlotSegmentEnd(std::int32_t(x[3]), std::int32_t(y[3]));
}

void OutlineWalker::StartFigure(std::int32_t x, std::int32_t y) {
    if (_open)
        CloseFigure();
    _open = true;
    _direction = _first_direction = 0;
    _start_line = _line = LineOf(Fixed(y));
    _start_x[0] = _start_x[1] = _low = _high = Fixed(x);
    _start_px = _previous_x = x, _start_py = _previous_y = y;
    _has_crossing = false;
    _horizontal = false;
    _point_index = 0;
}

void OutlineWalker::CloseFigure() {
    if (!_open)
        return;
    // Walk stops counting at 4, so 5 marks the crossings recorded while closing.
    _point_index = 5;
    // The figure returns to where it began.
    if (_previous_x != _start_px || _previous_y != _start_py)
        WalkLine(_previous_x, _previous_y, _start_px, _start_py);
    // A figure that never left its scan line covers nothing.
    if (_direction != 0) {
        // Joins the extent from the beginning of the figure to that of its return, in the order
        // the outline ran, so that the last end reached is the one it first left from.
        Widen(_start_x[0]);
        Widen(_start_x[1]);
        if (_direction == _first_direction) {
            Record(_low + (_high - _low) / 2);
        } else {
            Record(_high_set_last ? _low : _high);
            _direction = _first_direction;
            Record(_high_set_last ? _high : _low);
        }
    }
    _open = false;
    _line = 0;
}

void OutlineWalker::Walk(const POLYDATA& path) {
    const int n = path.Size();
    for (int i = 0; i < n; ++i) {
        // The lowest bit is a flag on the point and does not change its kind. Figures are closed
        // by the next move or by the end of the path.
        const int code = path.CodeAt(i) & ~1;
        const POINT p = path.PointAt(i);
        switch (code) {
            case kPathMoveTo:
                CheckPoint(p.x, p.y);
                StartFigure(p.x, p.y);
                break;
            case kPathLineTo:
                CheckPoint(p.x, p.y);
                // A path that begins without a move starts its figure at its first point.
                if (!_open) {
                    StartFigure(p.x, p.y);
                    break;
                }
                WalkLine(_previous_x, _previous_y, p.x, p.y);
                _previous_x = p.x, _previous_y = p.y;
                break;
            case kPathBezierTo: {
                if (i + 2 >= n)
                    throw GLYPH_EXCEPTION("glyph: a curve without its three points");
                const POINT q = path.PointAt(i + 1), r = path.PointAt(i + 2);
                CheckPoint(p.x, p.y), CheckPoint(q.x, q.y), CheckPoint(r.x, r.y);
                if (!_open)
                    StartFigure(p.x, p.y);
                const std::int32_t xs[4] = {_previous_x, p.x, q.x, r.x}, ys[4] = {_previous_y, p.y, q.y, r.y};
                WalkCubic(xs, ys);
                _previous_x = r.x, _previous_y = r.y;
                // The loop's own increment passes the third point.
                i += 2;
                break;
            }
            default:
                break;
        }
        _point_index = std::min(_point_index + 1, 4);
    }
    CloseFigure();
}

KPTR<XSHELL> WalkOutline(const POLYDATA& path) {
    const RECT bounds = path.GetBounds(false);
    const std::int32_t dx = 3 - bounds.left, dy = 3 - bounds.top;
    KPTR<POLYDATA> moved = new POLYDATA(path.Size());
    for (int i = 0; i < path.Size(); ++i)
        moved->AppendPoint(path.CodeAt(i), path.PointAt(i).x + dx, path.PointAt(i).y + dy);
    // Leaves three free pixels on each side: with bounds 10 to 20, dx is -7, the points lie at 3
    // to 13 and the width is 17.
    const int width = bounds.right - bounds.left + 7, height = bounds.bottom - bounds.top + 7;
    KPTR<XSHELL> shell = new XSHELL(height);
    shell->box = RECT{0, 0, width, height};
    // Keeps the shift, so that shell positions can be taken back to the path's coordinates by
    // subtracting it.
    shell->origin = POINT{dx, dy};
    OutlineWalker walker(*shell);
    walker.Walk(*moved);
    // Crossings arrive in outline order and are put in order from left to right here; those with
    // equal x end up in no particular order.
    for (int row = 0; row < shell->Rows(); ++row)
        std::sort(shell->Row(row).begin(), shell->Row(row).end(),
                  [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    return shell;
}

}  // namespace fw::titler
