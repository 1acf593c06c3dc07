/*
 * Turns the parts of a 32-bit image whose alpha reaches a level, or a given list of points, into
 * outlines of straight lines and cubic Béziers. TraceAll and FitPoints both load one contour into
 * _points and call FitContour, which smooths it, cuts it at corners and at changes of smoothness,
 * and covers the pieces with lines or with FitCubic. The pieces collect in _beziers, four points
 * each, until Emit appends them to _result. The index and corner helpers read _count and _closed,
 * so they are valid only after FitContour has set both for the current contour.
 */
#include "titler/model/geometry/curve_fitter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "titler/model/geometry/user_messages.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

namespace {

// Has two uses: a relative floor for a singular determinant in FitCubic, and the distance from the
// chord, in frame units, up to which Emit still writes a line.
constexpr double kDeterminantEpsilon = 1e-12;
// Bounds each axis of the sum of the two unit tangents at a smooth point; exactly opposite
// tangents sum to zero.
constexpr double kOpposition = 0.005;
constexpr double kCornerCosine = -0.5;  // cos 120 degrees
// About 148 degrees; directions to the two adjacent points that open wider than this count as
// straight.
constexpr double kNeighbourCosine = -0.85;
constexpr int kReparameterisations = 4;

enum : unsigned {
    kMsgTooManyPoints = 2349, kMsgSmoothing = 2350, kMsgLine = 2351, kMsgCurve = 2352, kMsgTooFewPoints = 2353,
};

// The fallback format is used only when the message lookup gives an empty text. Both numbers are
// always passed, since printf-style formatting ignores surplus arguments; a result over 159
// characters is cut.
std::string Message(unsigned id, const char* fallback, int a = 0, int b = 0) {
    std::string text = ModelMessage(id, a, b);
    if (text.empty()) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, fallback, a, b);
        text = buffer;
    }
    return text;
}

DPOINT Unit(DPOINT v) {
    v.Normalize();
    return v;
}
double Dot(DPOINT a, DPOINT b) { return a.x * b.x + a.y * b.y; }

DPOINT BezierPoint(const DPOINT (&p)[4], double u) {
    const double w = 1 - u;
    return p[0] * (w * w * w) + p[1] * (3 * u * w * w) + p[2] * (3 * u * u * w) + p[3] * (u * u * u);
}
DPOINT BezierFirst(const DPOINT (&p)[4], double u) {
    const double w = 1 - u;
    return (p[1] - p[0]) * (3 * w * w) + (p[2] - p[1]) * (6 * u * w) + (p[3] - p[2]) * (3 * u * u);
}
DPOINT BezierSecond(const DPOINT (&p)[4], double u) {
    return (p[2] - p[1] * 2 + p[0]) * (6 * (1 - u)) + (p[3] - p[2] * 2 + p[1]) * (6 * u);
}

}  // namespace

// Both tolerances are fractions of a unit, a sixth of the frame height: with a height of 480 the
// unit is 80, and a fit fraction of 0.01 allows 0.8. The windows are at least 1 because
// EstimateTangents divides by them.
CURVE_FITTER::CURVE_FITTER(double fit_fraction, int tangent_window, double line_fraction, int smooth_window,
                           bool grid, bool reverse, bool quiet, double frame_width, double frame_height)
    : _grid(grid),
      _frame_width(frame_width),
      _frame_height(frame_height),
      _unit(frame_height / 6),
      _fit_tolerance(_unit * fit_fraction),
      _line_tolerance(_unit * line_fraction),
      _tangent_window(std::max(1, tangent_window)),
      _smooth_window(std::max(1, smooth_window)),
      _reverse(reverse),
      _quiet(quiet) {
    // The floating-point traps stay masked: a zero Newton denominator keeps its parameter instead.
    _points.reserve(kMostPoints);
}

// Rows count downwards while frame coordinates have y up and the origin at the centre, hence the
// opposite signs. TraceAll must have set the pixel sizes first.
DPOINT CURVE_FITTER::PixelCentre(int column, int row) const {
    return {(column + 0.5) * _pixel_width - _frame_width / 2, _frame_height / 2 - (row + 0.5) * _pixel_height};
}

// Gives the pixel's top left corner, or its centre, at 2048 steps per unit, truncated towards
// zero. The frame is 6 units high, so its top edge lies at 3 units, or 6144.
void CURVE_FITTER::PixelToUnits(int column, int row, bool centre, std::int32_t* x, std::int32_t* y) const {
    const double offset = centre ? 0.5 : 0;
    const double px = (column + offset) * _pixel_width - _frame_width / 2;
    const double py = _frame_height / 2 - (row + offset) * _pixel_height;
    *x = std::int32_t(px / _unit * 2048);
    *y = std::int32_t(py / _unit * 2048);
}

TracedOutline CURVE_FITTER::TraceAll(const std::uint32_t* pixels, int width, int height, const RECT* region, int level) {
    _result.clear();
    if (!pixels || width <= 0 || height <= 0)
        return _result;
    // FitCubic reads this flag to measure steps in whole pixels, which suits the points traced
    // here.
    _grid = true;
    _pixel_width = _frame_width / width;
    _pixel_height = _frame_height / height;
    _pixel_diagonal = std::hypot(_pixel_width, _pixel_height);
    RECT area{0, 0, width, height};
    if (region)
        area = {std::max<LONG>(0, region->left), std::max<LONG>(0, region->top), std::min<LONG>(width, region->right),
                std::min<LONG>(height, region->bottom)};
    // The widening to size_t comes before the multiplication, so a large image cannot overflow
    // int.
    std::vector<std::uint8_t> visited(std::size_t(width) * height, 0);
    auto alpha = [&](int column, int row) { return int(pixels[std::size_t(row) * width + column] >> 24); };
    for (int row = area.top; row < area.bottom; ++row)
        for (int column = area.left; column < area.right; ++column) {
            if (visited[std::size_t(row) * width + column] || alpha(column, row) < level)
                continue;
            // A trace starts only at the left end of a run of pixels. The run to the right of a
            // hole also has such an end, so holes get contours of their own unless that pixel was
            // already visited.
            if (column > area.left && alpha(column - 1, row) >= level)
                continue;
            TraceContour(pixels, width, height, area, level, row, column, visited);
        }
    return _result;
}

void CURVE_FITTER::TraceContour(const std::uint32_t* pixels, int width, int, const RECT& region, int level, int row,
                                int column, std::vector<std::uint8_t>& visited) {
    // The eight neighbours in clockwise order on screen, starting at the right, with rows growing
    // downwards.
    static constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    auto inside = [&](int c, int r) {
        return c >= region.left && c < region.right && r >= region.top && r < region.bottom &&
               int(pixels[std::size_t(r) * width + c] >> 24) >= level;
    };
    _points.clear();
    visited[std::size_t(row) * width + column] = 1;
    _points.push_back(PixelCentre(column, row));
    // The pixel to the left is known to be outside, so the search begins just clockwise of it, at
    // up-left.
    int c = column, r = row, direction = 5;
    for (;;) {
        const int first = direction;
        bool taken = false;
        do {
            const int nc = c + kDx[direction], nr = r + kDy[direction];
            if (inside(nc, nr)) {
                taken = true;
                // Checked before the push, so a contour never grows beyond kMostPoints - 1 points.
                if (int(_points.size()) >= kMostPoints - 1)
                    ThrowError("%s", Message(kMsgTooManyPoints, "An outline has more than %d points.", kMostPoints - 1).c_str());
                _points.push_back(PixelCentre(nc, nr));
                c = nc, r = nr;
                break;
            }
            direction = (direction + 1) & 7;
        } while (direction != first);
        // An isolated pixel ends here with a single point. Otherwise the walk ends on its first
        // return to the start, which has by then been pushed again; FitContour recognises a closed
        // contour by that repeated point.
        if (!taken || (c == column && r == row))
            break;
        visited[std::size_t(r) * width + c] = 1;
        // The way back is direction + 4, so the next search starts one step clockwise of it. After
        // a move right (0) it starts at 5, up-left, which keeps the walk on the boundary.
        direction = (direction + 5) & 7;
    }
    ++_contour;
    _ends = false;
    FitContour();
}

// Points beyond kMostPoints are dropped silently. With ends set, FitContour decides by distance
// whether the contour is closed; otherwise the first and last points must be equal.
TracedOutline CURVE_FITTER::FitPoints(const std::vector<DPOINT>& points, bool ends) {
    _result.clear();
    _points.assign(points.begin(), points.begin() + std::min<std::size_t>(points.size(), kMostPoints));
    _ends = ends;
    ++_contour;
    FitContour();
    return _result;
}

// On a closed contour of 9 points n is 8, so -1 becomes 7 and 8 becomes 0; the second addition of
// n handles negative remainders. On an open one, indices past an end stick to that end.
int CURVE_FITTER::Wrap(int i) const {
    if (_closed) {
        const int n = _count - 1;  // the last point repeats the first
        return ((i % n) + n) % n;
    }
    return std::clamp(i, 0, _count - 1);
}

// Both tangents point away from point i, left towards earlier points and right towards later ones,
// so along a smooth curve they are nearly opposite. Averaging over the window damps pixel steps.
void CURVE_FITTER::EstimateTangents(int i, int window, DPOINT* left, DPOINT* right) const {
    DPOINT after{0, 0}, before{0, 0};
    for (int k = 1; k <= window; ++k) {
        after += _points[Wrap(i + k)];
        before += _points[Wrap(i - k)];
    }
    *right = Unit(after * (1.0 / window) - _points[i]);
    *left = Unit(before * (1.0 / window) - _points[i]);
}

// A corner must turn to about 120 degrees or less across three points each way and must also bend
// at its direct neighbours. One step before a right-angled vertex on unit steps, the first cosine
// is -0.45 and passes, but the neighbours give -1, so only the vertex itself qualifies.
bool CURVE_FITTER::IsCorner(int i) const {
    if (_count < 4)
        ThrowErrorBox("%s", Message(kMsgTooFewPoints, "An outline needs at least 4 points.").c_str());
    if (!_closed && (i == 0 || i == _count - 1))
        return true;
    const DPOINT u = Unit(_points[Wrap(i - 3)] - _points[i]), v = Unit(_points[Wrap(i + 3)] - _points[i]);
    if (u.Length() < 0.5 || v.Length() < 0.5 || Dot(u, v) < kCornerCosine)
        return false;
    const DPOINT a = Unit(_points[Wrap(i - 1)] - _points[i]), b = Unit(_points[Wrap(i + 1)] - _points[i]);
    return !(Dot(a, b) < kNeighbourCosine);
}

// The window does not wrap, even on a closed contour, so points near either end of the array are
// never smooth. In that case left and right are not written.
bool CURVE_FITTER::IsSmoothPoint(int i, DPOINT* left, DPOINT* right) const {
    if (i - _smooth_window < 0 || i + _smooth_window > _count - 1)
        return false;
    EstimateTangents(i, _smooth_window, left, right);
    return std::fabs(right->x + left->x) < kOpposition && std::fabs(right->y + left->y) < kOpposition;
}

// Adjacent indices have nothing between them and count as straight.
bool CURVE_FITTER::IsStraight(int a, int b, double d) const {
    if (a == b)
        return false;
    const DPOINT pa = _points[a], pb = _points[b];
    // The box rejects points that lie on the chord's line but run past its ends. For a whole
    // closed contour the chord is zero and only this box, d around the start, decides.
    const double low_x = std::min(pa.x, pb.x) - d, high_x = std::max(pa.x, pb.x) + d;
    const double low_y = std::min(pa.y, pb.y) - d, high_y = std::max(pa.y, pb.y) + d;
    const DPOINT chord = pb - pa;
    const double length = chord.Length();
    for (int i = a + 1; i < b; ++i) {
        const DPOINT p = _points[i];
        if (p.x < low_x || p.x > high_x || p.y < low_y || p.y > high_y)
            return false;
        // A chord with no x extent is measured directly, which also avoids dividing by the zero
        // length of coincident ends.
        const double off = chord.x == 0 ? std::fabs(p.x - pa.x)
                                        : std::fabs((p.x - pa.x) * chord.y - (p.y - pa.y) * chord.x) / length;
        if (off > d)
            return false;
    }
    return true;
}

void CURVE_FITTER::AddSegment(DPOINT p0, DPOINT p1, DPOINT p2, DPOINT p3) {
    _beziers.push_back(p0), _beziers.push_back(p1), _beziers.push_back(p2), _beziers.push_back(p3);
}

// Least-squares fit of one cubic to the points first to last. The ends are fixed and t1 and t2 are
// unit directions pointing into the piece, so only the two handle lengths are solved for. If the
// error stays too large, the piece is split and both parts are fitted recursively.
void CURVE_FITTER::FitCubic(int first, int last, DPOINT t1, DPOINT t2, int depth) {
    const DPOINT p0 = _points[first], p3 = _points[last];
    const double chord = p0.Distance(p3);
    // Handles a third of the chord long, for pieces too short to fit or split too deeply; a chord
    // of 9 gives handles of 3.
    auto third = [&] { AddSegment(p0, p0 + t1 * (chord / 3), p3 + t2 * (chord / 3), p3); };
    if (last - first < 2 || depth > 64) {
        third();
        return;
    }
    // Chord-length parameters; on the pixel grid a step is a pixel's width, height or diagonal.
    std::vector<double> u(last - first + 1, 0);
    for (int i = first + 1; i <= last; ++i) {
        const DPOINT a = _points[i - 1], b = _points[i];
        double step = a.Distance(b);
        if (_grid)
            step = a.y == b.y ? _pixel_width : a.x == b.x ? _pixel_height : _pixel_diagonal;
        u[i - first] = u[i - first - 1] + step;
    }
    // Coincident points can add up to no length at all, which would make the division below fail.
    if (u.back() <= 0) {
        third();
        return;
    }
    for (double& value : u)
        value /= u.back();

    // Errors are compared as squared distances, so the tolerance is squared too.
    const double e = _fit_tolerance * _fit_tolerance;
    DPOINT bez[4];
    int worst = (first + last) / 2;
    // Solves the two-by-two normal equations for the current parameters, fills bez, records the
    // worst point and returns its squared error.
    auto fit = [&] {
        double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
        for (int i = first; i <= last; ++i) {
            const double t = u[i - first], w = 1 - t;
            const double b0 = w * w * w, b1 = 3 * t * w * w, b2 = 3 * t * t * w, b3 = t * t * t;
            const DPOINT a1 = t1 * b1, a2 = t2 * b2;
            c00 += Dot(a1, a1), c01 += Dot(a1, a2), c11 += Dot(a2, a2);
            const DPOINT rest = _points[i] - (p0 * (b0 + b1) + p3 * (b2 + b3));
            x0 += Dot(rest, a1), x1 += Dot(rest, a2);
        }
        double det = c00 * c11 - c01 * c01;
        if (det == 0)
            det = c00 * c11 * kDeterminantEpsilon;
        double alpha1 = -1, alpha2 = -1;
        if (det != 0) {
            alpha1 = (x0 * c11 - x1 * c01) / det;
            alpha2 = (c00 * x1 - c01 * x0) / det;
        }
        // A negative length would put a handle behind its end point, so both lengths fall back to
        // a third of the chord.
        if (det == 0 || alpha1 < 0 || alpha2 < 0)
            alpha1 = alpha2 = chord / 3;
        bez[0] = p0, bez[1] = p0 + t1 * alpha1, bez[2] = p3 + t2 * alpha2, bez[3] = p3;
        double error = 0;
        worst = (first + last) / 2;
        for (int i = first + 1; i < last; ++i) {
            const DPOINT d = BezierPoint(bez, u[i - first]) - _points[i];
            const double squared = Dot(d, d);
            if (squared > error)
                error = squared, worst = i;
        }
        return error;
    };
    double error = fit();
    if (error < e) {
        AddSegment(bez[0], bez[1], bez[2], bez[3]);
        return;
    }
    // Adjusting parameters is tried only when the error is already near: ten times the squared
    // tolerance is about 3.2 times the distance. Larger errors go straight to the split.
    if (error < 10 * e) {
        for (int round = 0; round < kReparameterisations; ++round) {
            for (int i = first + 1; i < last; ++i) {
                double& t = u[i - first];
                // One Newton step moves each parameter towards the nearest point of the current
                // cubic, where the offset q is perpendicular to the tangent q1.
                const DPOINT q = BezierPoint(bez, t) - _points[i], q1 = BezierFirst(bez, t), q2 = BezierSecond(bez, t);
                const double denominator = Dot(q, q2) + Dot(q1, q1);
                if (denominator != 0)
                    t -= Dot(q, q1) / denominator;
            }
            error = fit();
            if (error < e) {
                AddSegment(bez[0], bez[1], bez[2], bez[3]);
                return;
            }
        }
    }
    // Keeps a point strictly inside the piece, so both parts are shorter than the whole.
    worst = std::clamp(worst, first + 1, last - 1);
    DPOINT left, right;
    EstimateTangents(worst, _tangent_window, &left, &right);
    // Points backwards, as the first part needs at its end; the second part takes the negated
    // vector, so the two cubics meet without a kink.
    const DPOINT centre = Unit((left - right) * 0.5);
    FitCubic(first, worst, t1, centre, depth + 1);
    FitCubic(worst, last, centre * -1, t2, depth + 1);
}

void CURVE_FITTER::FitContour() {
    _count = int(_points.size());
    if (_count < 4)
        return;
    _beziers.clear();
    if (_ends) {
        const DPOINT d = _points.back() - _points.front();
        // Ends within 1 percent of the frame on both axes are joined; otherwise each end sample is
        // replaced by its neighbour.
        _closed = std::fabs(d.x) <= 0.01 * _frame_width && std::fabs(d.y) <= 0.01 * _frame_height;
        if (_closed) {
            _points.back() = _points.front();
        } else {
            _points.front() = _points[1];
            _points.back() = _points[_count - 2];
        }
    } else {
        _closed = _points.back() == _points.front();
    }

    if (!_quiet)
        ReportText(Message(kMsgSmoothing, "Smoothing the outline...").c_str());
    // The filter reads the unsmoothed copy, so no average includes an already smoothed point. The
    // weights 1, 2, 1 turn 0, 4, 0 into 2 in the middle. The copy also lets corners get back their
    // exact position later.
    _raw = _points;
    for (int i = 1; i + 1 < _count; ++i)
        _points[i] = (_raw[i - 1] + _raw[i] * 2 + _raw[i + 1]) * 0.25;
    if (_closed) {
        // The last point repeats the first, so the predecessor of point 0 is at _count - 2.
        _points[0] = (_raw[_count - 2] + _raw[0] * 2 + _raw[1]) * 0.25;
        _points[_count - 1] = _points[0];
    }

    // Start the splits at a corner, else at a smooth point.
    DPOINT start_left, start_right;
    bool start_tangents = false;
    int start = -1;
    // An open contour stops at index 0, because IsCorner accepts its ends; only a closed one can
    // need the rotation below.
    for (int i = 0; i < _count - (_closed ? 1 : 0); ++i)
        if (IsCorner(i)) {
            start = i;
            break;
        }
    int start_corner = 0;
    if (start >= 0) {
        start_corner = 1;
        _points[start] = _raw[start];
    } else {
        for (int i = 0; i < _count; ++i)
            if (IsSmoothPoint(i, &start_left, &start_right)) {
                start = i;
                start_tangents = true;
                break;
            }
    }
    if (start > 0 && _closed) {
        const int n = _count - 1;
        // Makes the chosen start index 0. The repeated last point stays out of the rotation and is
        // rewritten afterwards, and _raw turns along so that its indices still match.
        std::rotate(_points.begin(), _points.begin() + start, _points.begin() + n);
        std::rotate(_raw.begin(), _raw.begin() + start, _raw.begin() + n);
    }
    if (_closed) {
        _points[_count - 1] = _points[0];
        _raw[_count - 1] = _raw[0];
    }
    if (start_corner || !start_tangents)
        EstimateTangents(0, _tangent_window, &start_left, &start_right);
    // With neither a corner nor a smooth point, both sides of the start get one common direction,
    // so the closing joint does not kink.
    if (start < 0 && _closed) {
        const DPOINT t = Unit((start_right - start_left) * 0.5);
        start_right = t, start_left = t * -1;
    }
    start_tangents = start >= 0 || _closed;

    _splits.clear();
    _splits.push_back({0, start_corner, start_left, start_right});
    DPOINT previous_left, previous_right;
    bool previous_smooth = IsSmoothPoint(1, &previous_left, &previous_right);
    for (int i = 1; i <= _count - 2; ++i) {
        DPOINT left, right;
        const bool smooth = IsSmoothPoint(i, &left, &right);
        if (IsCorner(i)) {
            // Undoes the smoothing that would round the corner off, before the tangents are taken
            // from it.
            _points[i] = _raw[i];
            EstimateTangents(i, _tangent_window, &left, &right);
            _splits.push_back({i, 1, left, right});
        } else if (i >= 2 && smooth != previous_smooth) {
            if (smooth) {
                // Both sides along the curve's direction through the point.
                const DPOINT t = Unit((right - left) * 0.5);
                _splits.push_back({i, 0, t * -1, t});
            } else if (_splits.back().index != i - 1) {
                // A smooth stretch ended at the previous point. The zero tangents make the fit
                // below use the chord's direction instead.
                _splits.push_back({i - 1, 0, {0, 0}, {0, 0}});
            }
        }
        previous_smooth = smooth;
    }
    DPOINT end_left, end_right;
    EstimateTangents(_count - 1, _tangent_window, &end_left, &end_right);
    // On a closed contour the incoming tangent is that of the start, so the last piece joins the
    // first correctly.
    _splits.push_back({_count - 1, _splits[0].corner, start_tangents && _closed ? start_left : end_left, end_right});

    // Separates repeated points by moving the earlier one halfway back: 0, 4, 4 becomes 0, 2, 4.
    // The first and last points never move.
    for (int i = 1; i < _count; ++i)
        if (_points[i] == _points[i - 1] && i >= 2)
            _points[i - 1] = (_points[i - 2] + _points[i]) * 0.5;

    const int last_split = int(_splits.size()) - 1;
    for (int s = 0; s < last_split;) {
        int reached = -1;
        // Tries the farthest split first, so one line covers as many splits as the tolerance
        // allows.
        for (int j = last_split; j > s; --j)
            if (IsStraight(_splits[s].index, _splits[j].index, _line_tolerance)) {
                reached = j;
                break;
            }
        if (reached > 0) {
            const DPOINT a = _points[_splits[s].index], b = _points[_splits[reached].index];
            // Handles placed on the end points mark a line, which Emit recognises by their zero
            // distance from the chord.
            AddSegment(a, a, b, b);
            if (!_quiet)
                ReportText(Message(kMsgLine, "Outline %d: %d segments", _contour, int(_beziers.size() / 4)).c_str());
            s = reached;
            continue;
        }
        const FIT_SPLIT& from = _splits[s];
        const FIT_SPLIT& to = _splits[s + 1];
        // Directions have length 1 or, when undefined, 0; half separates the two.
        auto usable = [](DPOINT t, DPOINT fallback) { return t.Length() > 0.5 ? t : fallback; };
        const DPOINT chord = Unit(_points[to.index] - _points[from.index]);
        FitCubic(from.index, to.index, usable(from.right, chord), usable(to.left, chord * -1), 0);
        if (!_quiet)
            ReportText(Message(kMsgCurve, "Outline %d: %d segments", _contour, int(_beziers.size() / 4)).c_str());
        ++s;
    }
    Emit(_result);
}

void CURVE_FITTER::Emit(TracedOutline& out) {
    const int segments = int(_beziers.size() / 4);
    if (segments == 0)
        return;
    // Reversing every point, handles included, runs the contour backwards while each group of four
    // remains a valid cubic.
    if (_reverse) {
        std::vector<DPOINT> reversed;
        for (int s = segments - 1; s >= 0; --s)
            for (int k = 3; k >= 0; --k)
                reversed.push_back(_beziers[4 * s + k]);
        _beziers = std::move(reversed);
    }
    auto units = [&](DPOINT p, std::uint8_t flag) {
        return OUTLINE_POINT{std::int32_t(p.x / _unit * 2048 + 0.5), std::int32_t(p.y / _unit * 2048 + 0.5), flag};
    };
    // Each piece starts where the one before ended, so only the first start point is written.
    out.push_back(units(_beziers[0], 6));
    for (int s = 0; s < segments; ++s) {
        const DPOINT p0 = _beziers[4 * s], p1 = _beziers[4 * s + 1], p2 = _beziers[4 * s + 2], p3 = _beziers[4 * s + 3];
        const DPOINT chord = p3 - p0;
        const double length = chord.Length();
        auto off = [&](DPOINT p) {
            return length == 0 ? p.Distance(p0) : std::fabs((p.x - p0.x) * chord.y - (p.y - p0.y) * chord.x) / length;
        };
        if (off(p1) <= kDeterminantEpsilon && off(p2) <= kDeterminantEpsilon) {
            out.push_back(units(p3, 2));
        } else {
            out.push_back(units(p1, 4));
            out.push_back(units(p2, 4));
            out.push_back(units(p3, 4));
        }
    }
}

}  // namespace fw::titler
