/*
 * Stores an outline as one flat list of points, where each kind tells which segment ends at that
 * point: a moveto opens a contour, and a cubic is two handles followed by its end. Lists,
 * archives, boxes and traced polygons are turned into this form and back. Spline points are stored
 * bare, and SplineRunSpans works out their cubics when searching or converting needs them. The
 * editing methods lean on NextIndex and PrevIndex, which walk a closed contour as a ring, and on
 * ApplyConstraint, which restores smooth joints after a move.
 */
#include "titler/model/geometry/curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "titler/klang/command_table.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/model/geometry/enum_lookup.h"
#include "titler/model/geometry/mspline.h"
#include "titler/model/geometry/pt.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(CURVE, "curv")
IMPLEMENT_SERIAL(CURVE, KOBJ, 1)

namespace kgeom {
// Declared ahead of its definition because CurveError names this routine as a template argument.
KOBJ* curve(KListCount list);
}

namespace {

// Absolute distance per axis within which two points count as the same, and so a contour as
// closed. It doesn't scale with the size of the curve.
constexpr double kClosedWithin = 1e-6;
// Half the quarter-circle handle ratio 0.5523, applied to the full size.
constexpr double kEllipseHandle = 0.27615;

constexpr EnumChoice kCurveCodes[] = {
    {"moveto", kMoveto, nullptr, 0, 0},
    {"lineto", kLineto, nullptr, 0, 0},
    {"bezier", kBezier, nullptr, 0, 0},
    {"mspline", kMspline, nullptr, kChoiceLast, 0},
};

// Handles fall into the default too, because MakeAction reaches a cubic at its first handle and
// needs the code of the whole segment.
const char* CodeName(int kind) {
    switch (kind) {
    case kMoveto: return "moveto";
    case kLineto: return "lineto";
    case kMspline: return "mspline";
    default: return "bezier";
    }
}

bool Coincide(const CURVE_POINT& a, const CURVE_POINT& b) {
    return std::fabs(a.x - b.x) <= kClosedWithin && std::fabs(a.y - b.y) <= kClosedWithin &&
           std::fabs(a.z - b.z) <= kClosedWithin;
}

DVEC3 Lerp(const DVEC3& a, const DVEC3& b, double t) { return a + (b - a) * t; }

DVEC3 BezierAt(const DVEC3& p0, const DVEC3& p1, const DVEC3& p2, const DVEC3& p3, double u) {
    const DVEC3 a = Lerp(p0, p1, u), b = Lerp(p1, p2, u), c = Lerp(p2, p3, u);
    return Lerp(Lerp(a, b, u), Lerp(b, c, u), u);
}

// Measures how far a cubic is from an evenly paced straight line, as the largest coordinate of two
// second differences. Points at 0, 1, 2, 3 give 0. Handles on the chord but unevenly spaced give
// more than 0, so such a cubic is still split.
double SecondDifference(const DVEC3& p0, const DVEC3& p1, const DVEC3& p2, const DVEC3& p3) {
    const DVEC3 a = p1 * 2 - p2 - p0, b = p2 * 2 - p1 - p3;
    return std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x), std::fabs(b.y), std::fabs(b.z)});
}

[[noreturn]] void CurveError(const char* text) { k_param_error(KRoutineOf<&kgeom::curve>, 0, "%s", text); }

int CurveCodeOf(KVAL* item) {
    if (item->kind != kString)
        CurveError("Code must be:  moveto, lineto, bezier, mspline");
    const EnumChoice* found = find_enum_by_prefix(kCurveCodes, k_string_data(item));
    // The ambiguous result is a marker and not an entry, so it has to be caught before
    // found->value is read.
    if (found == AmbiguousEnum())
        CurveError("ambiguous code... use moveto, lineto, bezier, mspline");
    if (!found)
        CurveError("Code must be:  moveto, lineto, bezier, mspline");
    return found->value;
}

PT* PointOf(KVAL* item) { return item->kind == kObject ? k_object_of<PT>(item) : nullptr; }

// The next PT of the list, skipping anything else.
PT* NextListPoint() {
    // Has no end test of its own: FromList calls it only while slots remain, and each slot was
    // counted from one PT, so another PT is still ahead.
    for (;;)
        if (PT* point = PointOf(k_next_item()))
            return point;
}

struct SearchBest {
    DVEC3 point;
    double t = 0;
    double distance_sq = 0;
    int segment = -1;

    // A negative segment means nothing has been offered yet. On equal distances the earlier
    // segment stays.
    void Offer(const DVEC3& p, double pt, double d, int seg) {
        if (segment < 0 || d < distance_sq)
            point = p, t = pt, distance_sq = d, segment = seg;
    }
};

// The nearest point of one cubic, halving until flat.
struct BEZIER_SEARCH {
    DVEC3 p0, p1, p2, p3;
    double t0 = 0, t1 = 1;
    DVEC3 query;
    DVEC3 best;
    double best_t = 0;
    double best_distance = 0;
    double flat_limit = 0;

    // Searches both halves without pruning and hands the nearer result up through best, best_t and
    // best_distance. t0 and t1 carry the piece's range in the whole cubic, so best_t is a
    // parameter of the original and not of the piece.
    void Run(int depth) {
        if (SecondDifference(p0, p1, p2, p3) <= flat_limit || depth > 100) {
            DVEC3 chord_point;
            double u = 0, d = 0;
            // The distance is measured to the chord, while the point returned lies on the cubic at
            // the same u. The two differ by no more than the flatness limit lets the piece bend,
            // unless the depth limit ended the halving.
            NearestOnSegment(query, p0, p3, &chord_point, &u, &d);
            best = BezierAt(p0, p1, p2, p3, u);
            best_t = t0 + (t1 - t0) * u;
            best_distance = d;
            return;
        }
        const DVEC3 a = Lerp(p0, p1, 0.5), b = Lerp(p1, p2, 0.5), c = Lerp(p2, p3, 0.5);
        const DVEC3 d = Lerp(a, b, 0.5), e = Lerp(b, c, 0.5), mid = Lerp(d, e, 0.5);
        const double tm = (t0 + t1) / 2;
        BEZIER_SEARCH first{p0, a, d, mid, t0, tm, query, {}, 0, 0, flat_limit};
        BEZIER_SEARCH second{mid, e, c, p3, tm, t1, query, {}, 0, 0, flat_limit};
        first.Run(depth + 1);
        second.Run(depth + 1);
        // Strictly nearer is required of the second half, so a tie keeps the smaller parameter.
        const BEZIER_SEARCH& winner = second.best_distance < first.best_distance ? second : first;
        best = winner.best, best_t = winner.best_t, best_distance = winner.best_distance;
    }
};

}  // namespace

// Projects q on the segment in x and y only; z plays no part in the distance but is interpolated
// in the point. For q = (3, 4) and a segment from (0, 0) to (10, 0), s is 3, the squared distance
// 25 - 9 = 16 and t = 0.3.
void NearestOnSegment(const DVEC3& q, const DVEC3& a, const DVEC3& b, DVEC3* point, double* t, double* distance_sq) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double qx = q.x - a.x, qy = q.y - a.y;
    const double qa = qx * qx + qy * qy;
    // A chord with no length in x and y has no direction to project on and would divide by zero
    // below, so its start is the answer, as it is for a q behind the start.
    if ((std::fabs(dx) <= kEpsilon && std::fabs(dy) <= kEpsilon) || qx * dx + qy * dy < 0) {
        *point = a, *t = 0, *distance_sq = qa;
        return;
    }
    if (dx * (b.x - q.x) + dy * (b.y - q.y) < 0) {
        const double bx = q.x - b.x, by = q.y - b.y;
        *point = b, *t = 1, *distance_sq = bx * bx + by * by;
        return;
    }
    const double length = std::sqrt(dx * dx + dy * dy);
    const double s = (qx * dx + qy * dy) / length;
    *distance_sq = std::max(0.0, qa - s * s);
    *t = s / length;
    *point = Lerp(a, b, *t);
}

// --- Construction, storage, list form --------------------------------------------------------

CURVE* CURVE::FromBox(double left, double top, double right, double bottom, int shape) {
    // Shape 0 gives a rectangle and 1 an ellipse, both closed by repeating the first point;
    // another value gives an empty curve. The caller gets a new object.
    auto* curve = new CURVE;
    auto add = [&](double x, double y, int kind, int smooth) {
        curve->_points.push_back({x, y, 0, std::uint8_t(kind), std::uint8_t(smooth)});
    };
    if (shape == 0) {
        add(left, top, kMoveto, 0);
        add(right, top, kLineto, 0);
        add(right, bottom, kLineto, 0);
        add(left, bottom, kLineto, 0);
        add(left, top, kLineto, 0);
    } else if (shape == 1) {
        const double cy = (top + bottom) * 0.5, cx = (left + right) * 0.5;
        // ky points from the centre towards top whichever way the y axis runs. With top 100 and
        // bottom 0 it is 27.615, so the first handle sits at 77.615, straight above the left
        // point.
        const double ky = (top - bottom) * kEllipseHandle, kx = (right - left) * kEllipseHandle;
        add(left, cy, kMoveto, 0);
        add(left, cy + ky, kBezcontrol, 0);
        add(cx - kx, top, kBezcontrol, 0);
        add(cx, top, kBezier, 1);
        add(cx + kx, top, kBezcontrol, 0);
        add(right, cy + ky, kBezcontrol, 0);
        add(right, cy, kBezier, 1);
        add(right, cy - ky, kBezcontrol, 0);
        add(cx + kx, bottom, kBezcontrol, 0);
        add(cx, bottom, kBezier, 1);
        add(cx - kx, bottom, kBezcontrol, 0);
        add(left, cy - ky, kBezcontrol, 0);
        add(left, cy, kBezier, 0);
    }
    return curve;
}

CURVE* CURVE::FromList(int n) {
    // A new object floats until someone holds it; an error leaves it to the floating list.
    auto* curve = new CURVE;
    // The first pass only counts the PTs, so the points can be sized once; the list is then
    // restarted and read again with its codes.
    int slots = 0;
    for (int i = 0; i < n; ++i)
        if (PointOf(k_next_item()))
            ++slots;
    if (slots == 0)
        return curve;
    curve->_points.assign(slots, CURVE_POINT{});
    k_restart_items();
    // Only a code clears this. Bare points may open the list, but the first code that appears must
    // be a moveto even after them.
    bool expecting_first_moveto = true;
    // The kind given to a point that has no code before it. Starting with a moveto and then going
    // to lineto lets a plain list of PTs make one polyline.
    int bare_kind = kMoveto;
    auto place = [&](int slot, const PT* point, int kind) {
        CURVE_POINT& p = curve->_points[slot];
        p.x = point->x, p.y = point->y, p.z = point->z;
        p.kind = std::uint8_t(kind);
    };
    for (int slot = 0; slot < slots;) {
        KVAL* item = k_next_item();
        if (item->kind != kObject) {
            const int code = CurveCodeOf(item);
            if (expecting_first_moveto) {
                if (code != kMoveto)
                    CurveError("curve command:  expected a 'moveto' first ... ");
                expecting_first_moveto = false;
                place(slot++, NextListPoint(), kMoveto);
                bare_kind = kLineto;
            } else if (code == kBezier) {
                // One bezier code takes three PTs, two handles and an end. The slot test stops
                // when the list has no more PTs to give.
                for (int kind : {kBezcontrol, kBezcontrol, kBezier})
                    if (slot < slots)
                        place(slot++, NextListPoint(), kind);
                bare_kind = kLineto;
            } else {
                place(slot++, NextListPoint(), code);
                // A lineto or mspline code stays in force for the bare points after it, while a
                // moveto is followed by lines. MakeAction relies on this when it writes one code
                // for a whole run.
                bare_kind = code == kMoveto ? kLineto : code;
            }
            continue;
        }
        PT* point = PointOf(item);
        if (!point)
            CurveError("curve command:  expected a PT K-object");
        place(slot++, point, bare_kind);
        if (bare_kind == kMoveto)
            bare_kind = kLineto;
    }
    return curve;
}

// Checks the order that the index arithmetic elsewhere depends on: a moveto first, and handles in
// pairs directly followed by a bezier end, with a point before them. An empty curve passes.
bool CURVE::IsWellFormed() const {
    const int n = Count();
    if (n > 0 && _points[0].kind != kMoveto)
        return false;
    for (int i = 0; i < n; ++i) {
        const int kind = _points[i].kind;
        if (kind < kMoveto || kind > kBezcontrol || _points[i].smooth > kSymmetric)
            return false;
        if (kind == kBezcontrol) {
            if (i + 2 >= n || _points[i + 1].kind != kBezcontrol || _points[i + 2].kind != kBezier || i == 0)
                return false;
            // Together with the loop's own step this jumps past the end of the cubic, so a bezier
            // end met by the loop itself is one without handles.
            i += 2;
        } else if (kind == kBezier) {
            return false;  // a bezier end without its two handles
        }
    }
    return true;
}

void CURVE::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring()) {
        ar << DWORD(_points.size());
        for (const CURVE_POINT& p : _points)
            ar << BYTE(p.kind) << BYTE(p.smooth) << p.x << p.y << p.z;
        return;
    }
    DWORD count = 0;
    ar >> count;
    // Tested before the vector is made, so a damaged count can't ask for a huge allocation.
    if (count > kMostCurvePoints)
        ThrowStoreError();
    // Read into a local list, so a read that throws halfway leaves the present points as they
    // were.
    std::vector<CURVE_POINT> points(count);
    for (CURVE_POINT& p : points) {
        BYTE kind, smooth;
        ar >> kind >> smooth >> p.x >> p.y >> p.z;
        p.kind = kind, p.smooth = smooth;
    }
    _points = std::move(points);
    // Points that other code would walk wrongly are refused, not guessed at.
    if (!IsWellFormed()) {
        _points.clear();
        ThrowStoreError();
    }
    AdjustOnLoad(ar);
}

// Builds the argument list that FromList reads back, with the item count first. A rectangle gives
// moveto, PT, lineto and four PTs, so the count is 7 and there are 8 arguments. Smooth flags are
// not part of this form.
ACTION* CURVE::MakeAction() {
    KCOMMAND* maker = FindCommand("curve");
    if (!maker)
        return nullptr;
    std::vector<KVAL> items;
    const int n = Count();
    auto add_point = [&](int i) {
        const CURVE_POINT& p = _points[i];
        items.emplace_back(static_cast<KOBJ*>(new PT(p.x, p.y, p.z)));
    };
    for (int i = 0; i < n;) {
        const int kind = _points[i].kind;
        items.emplace_back(CodeName(kind));
        if (kind == kMoveto) {
            add_point(i++);
        } else if (kind == kBezier || kind == kBezcontrol) {
            // Each cubic gets its own code, because FromList goes back to lines after the three
            // points of a bezier.
            for (int k = 0; k < 3 && i < n; ++k)
                add_point(i++);
        } else {
            const int run = kind;
            while (i < n && _points[i].kind == run)
                add_point(i++);
        }
    }
    std::vector<KVAL> arguments;
    arguments.emplace_back(std::int32_t(items.size()));
    for (KVAL& item : items)
        arguments.push_back(item);
    return k_action_from_c_args(0, maker, arguments);
}

int CURVE::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* curve = dynamic_cast<CURVE*>(other);
    return curve && curve->_points == _points;
}

void CURVE::Rescale(double factor) {
    AssignSerial(this);
    for (CURVE_POINT& p : _points)
        p.x *= factor, p.y *= factor, p.z *= factor;
}

void SerializeCurvePtr(KPTR<CURVE>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

// --- Geometry --------------------------------------------------------------------------------

int CURVE::FindKind(int kind, int from) const {
    for (int i = std::max(from, 0); i < Count(); ++i)
        if (_points[i].kind == kind)
            return i;
    return -1;
}

// Solves a run of j spline points for its cubics without changing the curve. start is the point
// before the run, so j + 1 positions give j spans. j must be at least 1, and start + j a valid
// index.
std::vector<CURVE::Span> CURVE::SplineRunSpans(int start, int j) const {
    // Chord lengths of at least 0.01 as the intervals.
    std::vector<double> intervals(j);
    // The floor keeps repeated points from giving an interval of zero length.
    for (int k = 0; k < j; ++k)
        intervals[k] = std::max(0.01, (_points[start + k + 1].Position() - _points[start + k].Position()).Length());
    const bool closed = Coincide(_points[start], _points[start + j]);
    const int after = start + j + 1;
    std::vector<double> channel_in[3], channel_out[3];
    // x, y and z are solved one at a time over the same intervals. Each solve yields a handle
    // position on either side of every point of the run.
    for (int c = 0; c < 3; ++c) {
        auto coordinate = [&](const CURVE_POINT& p) { return c == 0 ? p.x : c == 1 ? p.y : p.z; };
        MsplineRun run;
        run.intervals = intervals;
        for (int k = 0; k <= j; ++k)
            run.values.push_back(coordinate(_points[start + k]));
        run.start_code = _points[start].kind;
        if (start > 0) {
            run.has_before = true;
            run.before = coordinate(_points[start - 1]);
        }
        // A following segment of the same contour shapes the end of the run. If it is a cubic, the
        // point found there is its first handle, which is reported as bezier.
        if (after < Count() && _points[after].kind != kMoveto) {
            run.end_code = _points[after].kind == kBezcontrol ? int(kBezier) : int(_points[after].kind);
            run.after = coordinate(_points[after]);
        }
        run.closed = closed;
        MsplineSolve(run, channel_in[c], channel_out[c]);
    }
    std::vector<Span> spans(j);
    for (int k = 0; k < j; ++k) {
        spans[k].p0 = _points[start + k].Position();
        // Span k leaves point k by its outgoing handle and arrives at point k + 1 by that point's
        // incoming one, hence the shifted index below.
        spans[k].p1 = {channel_out[0][k], channel_out[1][k], channel_out[2][k]};
        spans[k].p2 = {channel_in[0][k + 1], channel_in[1][k + 1], channel_in[2][k + 1]};
        spans[k].p3 = _points[start + k + 1].Position();
    }
    return spans;
}

// Replaces the j spline points after start with 3j cubic points; start itself stays. Two spline
// points after a moveto become handle, handle, end, handle, handle, end. The smooth flags of the
// replaced points are not carried over.
void CURVE::ConvertSplineRun(int start) {
    if (start < 0 || start + 1 >= Count() || _points[start + 1].kind != kMspline)
        return;
    int j = 0;
    while (start + j + 1 < Count() && _points[start + j + 1].kind == kMspline)
        ++j;
    const std::vector<Span> spans = SplineRunSpans(start, j);
    std::vector<CURVE_POINT> replaced;
    replaced.reserve(3 * j);
    for (const Span& span : spans) {
        CURVE_POINT c1, c2, end;
        c1.SetPosition(span.p1), c1.kind = kBezcontrol;
        c2.SetPosition(span.p2), c2.kind = kBezcontrol;
        end.SetPosition(span.p3), end.kind = kBezier;
        replaced.push_back(c1), replaced.push_back(c2), replaced.push_back(end);
    }
    _points.erase(_points.begin() + start + 1, _points.begin() + start + 1 + j);
    _points.insert(_points.begin() + start + 1, replaced.begin(), replaced.end());
}

void CURVE::SplinesToBeziers() {
    // Searching again from the same index moves on, since a handle now stands where the spline
    // point was. A spline at index 0 has no point before it and ends the loop.
    for (int found = FindKind(kMspline, 0); found > 0; found = FindKind(kMspline, found)) {
        ConvertSplineRun(found - 1);
    }
}

// i is the point before the first handle. Too few points give 0, which reads as flat and stops
// Refine.
double CURVE::Flatness(int i) const {
    if (i < 0 || i + 3 >= Count())
        return 0;
    return SecondDifference(_points[i].Position(), _points[i + 1].Position(), _points[i + 2].Position(),
                            _points[i + 3].Position());
}

// Cuts the cubic that starts at i into two that trace the same path. It grows from i..i + 3 to
// i..i + 6, with the new joint at i + 3; later indices shift by 3.
void CURVE::SplitBezier(int i, double t) {
    if (i < 0 || i + 3 >= Count())
        return;
    const DVEC3 p0 = _points[i].Position(), p1 = _points[i + 1].Position(), p2 = _points[i + 2].Position(),
                p3 = _points[i + 3].Position();
    const DVEC3 a = Lerp(p0, p1, t), b = Lerp(p1, p2, t), c = Lerp(p2, p3, t);
    const DVEC3 d = Lerp(a, b, t), e = Lerp(b, c, t), m = Lerp(d, e, t);
    CURVE_POINT five[5];
    const DVEC3 positions[5] = {a, d, m, e, c};
    const std::uint8_t kinds[5] = {kBezcontrol, kBezcontrol, kBezier, kBezcontrol, kBezcontrol};
    for (int k = 0; k < 5; ++k)
        five[k].SetPosition(positions[k]), five[k].kind = kinds[k];
    // Only the two handles are erased. The old end stays in place after the five new points and
    // keeps its smooth flag.
    _points.erase(_points.begin() + i + 1, _points.begin() + i + 3);
    _points.insert(_points.begin() + i + 1, five, five + 5);
}

bool CURVE::WithinPixel(int i, double pixel_size) const {
    if (i < 0 || i + 3 >= Count())
        return true;
    const DVEC3 p0 = _points[i].Position();
    for (int k = 1; k <= 3; ++k)
        if ((_points[i + k].Position() - p0).Length() > pixel_size)
            return false;
    return true;
}

// Splits each cubic until its pieces are flat or no larger than a pixel; a tolerance near 0 turns
// this off. t must lie strictly between 0 and 1, as at either end one piece would be the whole
// cubic again.
void CURVE::Refine(double t, double tolerance, double unit, double pixel_size) {
    if (std::fabs(tolerance) <= kEpsilon)
        return;
    const double limit = unit * tolerance;
    // f + 2 is the end of the piece just finished, so the next handle found belongs to the
    // remainder left by the last split, or to the next cubic.
    for (int f = FindKind(kBezcontrol, 0); f > 0; f = FindKind(kBezcontrol, f + 2)) {
        const int start = f - 1;
        while (!WithinPixel(start, pixel_size) && Flatness(start) > limit)
            SplitBezier(start, t);
    }
}

// Searches the lines, cubics and splines for the point nearest in x and y, with cubics halved to a
// flatness of a hundredth of the frame height. When there is no segment to search the outputs are
// left untouched, so callers should preset segment to -1, as InsertAtNearest does.
void CURVE::NearestPoint(double x, double y, double z, DVEC3* point, double* t, double* distance_sq, int* segment,
                         double frame_height) const {
    const DVEC3 query{x, y, z};
    SearchBest best;
    const int n = Count();
    for (int i = 0; i < n;) {
        const int kind = _points[i].kind;
        if (kind == kLineto && i > 0) {
            DVEC3 p;
            double u, d;
            NearestOnSegment(query, _points[i - 1].Position(), _points[i].Position(), &p, &u, &d);
            best.Offer(p, u, d, i - 1);
            ++i;
        } else if (kind == kBezcontrol && i > 0 && i + 1 < n) {
            BEZIER_SEARCH search{_points[i - 1].Position(), _points[i].Position(), _points[i + 1].Position(),
                                 _points[std::min(i + 2, n - 1)].Position(), 0, 1, query, {}, 0, 0,
                                 0.01 * frame_height};
            search.Run(0);
            best.Offer(search.best, search.best_t, search.best_distance, i - 1);
            i += 3;
        } else if (kind == kMspline && i > 0) {
            int j = 0;
            while (i + j < n && _points[i + j].kind == kMspline)
                ++j;
            for (const Span& span : SplineRunSpans(i - 1, j)) {
                BEZIER_SEARCH search{span.p0, span.p1, span.p2, span.p3, 0, 1, query, {}, 0, 0, 0.01 * frame_height};
                search.Run(0);
                best.Offer(search.best, search.best_t, search.best_distance, i - 1);
            }
            i += j;
        } else {
            // moveto, or a point that breaks the kinds: nothing to search, and never stuck.
            ++i;
        }
    }
    if (best.segment < 0)
        return;
    *point = best.point, *t = best.t, *distance_sq = best.distance_sq, *segment = best.segment;
}

// Converts a copy, so the curve keeps its splines. Flag 6 marks a moveto, 2 a line and 4 each of
// the three points of a cubic; z is not put out.
TracedOutline CURVE::ToPolydata(const MAT4& matrix) const {
    TracedOutline polygon;
    if (Count() == 0)
        return polygon;
    CURVE copy(*this);
    copy.SplinesToBeziers();
    polygon.reserve(copy.Count());
    for (const CURVE_POINT& p : copy._points) {
        std::uint8_t flag = 0;
        switch (p.kind) {
        case kMoveto: flag = 6; break;
        case kLineto: flag = 2; break;
        case kBezier:
        case kBezcontrol: flag = 4; break;
        default: continue;  // no polygon point for another kind
        }
        DPOINT q{p.x, p.y};
        q.TransformBy(matrix);
        // Truncation goes towards zero: 12.9 becomes 12 and -0.7 becomes 0.
        polygon.push_back({std::int32_t(std::trunc(q.x)), std::int32_t(std::trunc(q.y)), flag});
    }
    return polygon;
}

CURVE* CURVE::FromPolydata(const TracedOutline& polygon, const MAT4& matrix, double frame_height) {
    auto* curve = new CURVE;
    int in_cubic = 0;
    for (const OUTLINE_POINT& p : polygon) {
        // The lowest bit is masked off before the kinds are compared, so 3 reads as a line just as
        // 2 does.
        const int flag = p.flag & ~1;
        CURVE_POINT point;
        DVEC3 v{double(p.x), double(p.y), 0};
        v.TransformBy(matrix);
        point.SetPosition(v);
        if (flag == 6) {
            point.kind = kMoveto, in_cubic = 0;
        } else if (flag == 4) {
            // Flag 4 doesn't tell handles from ends, so position decides: flags 6, 4, 4, 4, 2
            // become moveto, handle, handle, bezier end, lineto. A moveto or a line starts the
            // count again.
            point.kind = in_cubic < 2 ? kBezcontrol : kBezier;
            in_cubic = (in_cubic + 1) % 3;
        } else {
            point.kind = kLineto, in_cubic = 0;
        }
        curve->_points.push_back(point);
    }
    // A traced polygon holds no smooth flags, so they are derived from the geometry once all
    // points and kinds are in place.
    curve->ReclassifyAll(frame_height);
    return curve;
}

// --- Contours --------------------------------------------------------------------------------

int CURVE::ContourStart(int i) const {
    if (Count() == 0)
        return 0;
    i = std::clamp(i, 0, Count() - 1);
    while (i > 0 && _points[i].kind != kMoveto)
        --i;
    return i;
}

int CURVE::ContourEnd(int i) const {
    if (Count() == 0)
        return 0;
    i = std::clamp(i, 0, Count() - 1);
    while (i + 1 < Count() && _points[i + 1].kind != kMoveto)
        ++i;
    return i;
}

// A closed contour stores its joint twice, as its moveto and as its last point. A contour of a
// single point doesn't count as closed.
bool CURVE::IsClosedAt(int i) const {
    if (Count() == 0)
        return false;
    const int start = ContourStart(i), end = ContourEnd(i);
    return end > start && Coincide(_points[start], _points[end]);
}

// Steps along the contour, and round the joint if it is closed. With points 0 to 4 closed, 3 leads
// to 0 and both 0 and 4 lead to 1, so a walk from 0 visits the joint once. An open contour ends
// with -1.
int CURVE::NextIndex(int i) const {
    if (i < 0 || i >= Count())
        return -1;
    const int start = ContourStart(i), end = ContourEnd(i);
    if (IsClosedAt(i)) {
        if (i == end)
            return start + 1 <= end ? start + 1 : -1;
        if (i + 1 == end)
            return start;
        return i + 1;
    }
    return i + 1 <= end ? i + 1 : -1;
}

int CURVE::PrevIndex(int i) const {
    if (i < 0 || i >= Count())
        return -1;
    const int start = ContourStart(i), end = ContourEnd(i);
    // From the start of a closed contour the step skips the duplicate last point: with points 0 to
    // 4 it gives 3, not 4.
    if (i == start)
        return IsClosedAt(i) && end - 1 > start ? end - 1 : -1;
    return i - 1;
}

// Compares squared distances in x and y. A radius of 0 or less sets no limit, and a tie goes to
// the lower index, so the moveto of a closed contour wins over a last point at the very same
// place.
int CURVE::NearestVertex(double x, double y, double radius) const {
    int best = -1;
    double best_d = 0;
    for (int i = 0; i < Count(); ++i) {
        const double dx = _points[i].x - x, dy = _points[i].y - y, d = dx * dx + dy * dy;
        if (best < 0 || d < best_d)
            best = i, best_d = d;
    }
    if (best >= 0 && radius > 0 && best_d > radius * radius)
        return -1;
    return best;
}

namespace {
// The moveto of a closed contour stands for its closing point.
int JointKind(const CURVE& curve, int i) {
    const int kind = curve.Kind(i);
    return kind == kMoveto && curve.IsClosedAt(i) ? curve.Kind(curve.ContourEnd(i)) : kind;
}
}  // namespace

// A joint needs a neighbour on both sides and at least one handle to turn. Two lines have none,
// and next to a spline point there is no stored handle to align.
bool CURVE::CanBeSmooth(int i) const {
    if (i < 0 || i >= Count())
        return false;
    const int prev = PrevIndex(i), next = NextIndex(i);
    if (prev < 0 || next < 0 || _points[prev].kind == kMspline || _points[next].kind == kMspline)
        return false;
    const int kind = JointKind(*this, i), next_kind = _points[next].kind;
    return (kind == kLineto && next_kind == kBezcontrol) ||
           (kind == kBezier && (next_kind == kBezcontrol || next_kind == kLineto));
}

bool CURVE::CanBeSymmetric(int i) const {
    // The order of the tests matters: CanBeSmooth has already refused a point without a next one,
    // so NextIndex can be used as an index here.
    return CanBeSmooth(i) && JointKind(*this, i) == kBezier && _points[NextIndex(i)].kind == kBezcontrol;
}

// Derives the flag from positions and kinds alone. Neighbours at offsets (-1, 0) and (3, 0) are
// opposite but unequal, which is smooth; at (-1, 0) and (1, 0) with a cubic on both sides they are
// symmetric.
int CURVE::ClassifySmooth(int i, double frame_height) const {
    if (Count() == 0 || !CanBeSmooth(i))
        return kCorner;
    const int prev = PrevIndex(i), next = NextIndex(i);
    if (prev < 0 || next < 0)
        return kCorner;
    DVEC3 a = _points[prev].Position() - _points[i].Position();
    DVEC3 b = _points[next].Position() - _points[i].Position();
    const double la = a.Length(), lb = b.Length();
    if (la <= 1e-6 || lb <= 1e-6)
        return kCorner;
    // The shorter arm is stretched to the length of the longer one, so the two cancel out only if
    // they point in opposite directions.
    if (la < lb)
        a *= lb / la;
    else
        b *= la / lb;
    if (!(a + b).NearlyEqual(DVEC3{}, 0.001, frame_height))
        return kCorner;
    return CanBeSymmetric(i) && std::fabs(la - lb) <= 1e-6 ? kSymmetric : kSmooth;
}

void CURVE::ReclassifyAll(double frame_height) {
    for (int i = 0; i < Count(); ++i)
        _points[i].smooth = std::uint8_t(ClassifySmooth(i, frame_height));
}

// Only lowers flags that the kinds no longer allow, symmetric to smooth where that still fits and
// otherwise to corner. Positions are not looked at.
void CURVE::ValidateSmoothFlags() {
    for (int i = 0; i < Count(); ++i) {
        std::uint8_t& flag = _points[i].smooth;
        if (flag == kSmooth && !CanBeSmooth(i))
            flag = kCorner;
        else if (flag == kSymmetric && !CanBeSymmetric(i))
            flag = CanBeSmooth(i) ? kSmooth : kCorner;
    }
}

// Puts the opposite handle at the same distance on the far side: centre 5 and handle 3 give 7.
void CURVE::MirrorHandle(int handle, int centre, int opposite) {
    if (!Point(handle) || !Point(centre) || !Point(opposite))
        return;
    _points[opposite].SetPosition(_points[centre].Position() * 2 - _points[handle].Position());
}

// Turns the opposite handle to point away from this one but keeps its own length. With the centre
// at the origin, a handle at (2, 0) and an opposite at (0, 5), the opposite goes to (-5, 0).
void CURVE::AlignHandle(int handle, int centre, int opposite) {
    if (!Point(handle) || !Point(centre) || !Point(opposite))
        return;
    const DVEC3 c = _points[centre].Position();
    const DVEC3 h = _points[handle].Position() - c;
    const double lh = h.Length();
    // A handle lying on its centre gives no direction, so the opposite one stays where it is.
    if (lh <= kEpsilon)
        return;
    const double lo = (_points[opposite].Position() - c).Length();
    _points[opposite].SetPosition(c - h * (lo / lh));
}

// Treats moved as fixed and adjusts the neighbour on the other side of point to suit point's flag.
// A corner changes nothing.
void CURVE::ApplyConstraint(int moved, int point) {
    // The guard bounds the passes by the number of points, since a chain of smooth joints round a
    // closed contour could otherwise go on without end.
    for (int guard = 0; guard < Count() && Point(point) && Point(moved); ++guard) {
        const int other = NextIndex(point) == moved ? PrevIndex(point) : NextIndex(point);
        if (other < 0)
            return;
        const int flag = _points[point].smooth;
        if (flag == kSymmetric) {
            MirrorHandle(moved, point, other);
            return;
        }
        if (flag != kSmooth)
            return;
        AlignHandle(moved, point, other);
        // Keep going while the adjusted point is itself a smooth joint.
        if (!Point(other) || _points[other].smooth != kSmooth || _points[other].kind == kBezcontrol)
            return;
        // The far end of a line was just shifted and is smooth too, so its own far side has to
        // follow in the next pass.
        moved = point;
        point = other;
    }
}

bool CURVE::SetSmooth(int i, int flag) {
    if (!Point(i) || (flag == kSmooth && !CanBeSmooth(i)) || (flag == kSymmetric && !CanBeSymmetric(i)))
        return false;
    int target = i;
    // For a closed contour the flag goes to the moveto and not to its duplicate, since the ring
    // walk arrives at the start.
    if (IsClosedAt(i) && i == ContourEnd(i))
        target = ContourStart(i);
    _points[target].smooth = std::uint8_t(flag);
    // The neighbour before the joint is held, and the one after it is turned or mirrored to fit.
    const int prev = PrevIndex(target);
    if (prev >= 0)
        ApplyConstraint(prev, target);
    return true;
}

void CURVE::MovePoint(int i, double dx, double dy, double dz) {
    if (!Point(i))
        return;
    const DVEC3 d{dx, dy, dz};
    const int start = ContourStart(i), end = ContourEnd(i);
    // The two ends of a closed contour are one point and move together.
    const int partner = IsClosedAt(i) ? (i == start ? end : i == end ? start : -1) : -1;
    _points[i].SetPosition(_points[i].Position() + d);
    if (partner >= 0)
        _points[partner].SetPosition(_points[partner].Position() + d);
}

void CURVE::MoveRange(int first, int last, double dx, double dy, double dz) {
    if (!Point(first) || !Point(last))
        return;
    // A smooth end between two cubics takes both handles along. The three keep their relative
    // positions, so the joint stays as it was and no constraint is applied.
    if (first == last && _points[first].kind == kBezier && _points[first].smooth != kCorner) {
        const int next = NextIndex(first);
        if (next >= 0 && _points[next].kind == kBezcontrol) {
            const int prev = PrevIndex(first);
            if (prev >= 0) {
                MovePoint(prev, dx, dy, dz);
                MovePoint(first, dx, dy, dz);
                MovePoint(next, dx, dy, dz);
                return;
            }
        }
    }
    // A range whose last index is below its first runs across the joint of a closed contour.
    const bool wraps = last < first;
    for (int i = first;; i = NextIndex(i)) {
        if (i < 0)
            break;
        MovePoint(i, dx, dy, dz);
        if (i == last)
            break;
    }
    auto fix_end = [&](int end, int neighbour) {
        if (neighbour < 0)
            return;
        // At a border of the range a corner that moved disturbs a smooth neighbour outside, which
        // then adjusts its far side. If the border point itself is smooth, the neighbour outside
        // is held and the side within the range gives way.
        if (_points[end].smooth == kCorner && _points[neighbour].smooth != kCorner)
            ApplyConstraint(end, neighbour);
        else if (_points[end].smooth != kCorner && (_points[end].kind == kBezier || wraps))
            ApplyConstraint(neighbour, end);
    };
    fix_end(first, PrevIndex(first));
    fix_end(last, NextIndex(last));
}

void CURVE::InsertPointRaw(const DVEC3& point, int kind, int i, int smooth) {
    i = std::clamp(i, 0, Count());
    CURVE_POINT p;
    p.SetPosition(point);
    p.kind = std::uint8_t(kind), p.smooth = std::uint8_t(smooth);
    _points.insert(_points.begin() + i, p);
}

void CURVE::RemovePointRaw(int i) {
    if (Point(i))
        _points.erase(_points.begin() + i);
}

// Adds a segment ending at point. A cubic gets its handles at a third and two thirds of the way,
// so it starts out straight: from 0 to 3 they sit at 1 and 2. i must not fall inside an existing
// cubic, whose three points have to stay together.
void CURVE::InsertSegment(const DVEC3& point, int kind, int i, int smooth) {
    i = std::clamp(i, 0, Count());
    if (kind == kBezier) {
        // At index 0 there is no point to come from, so both handles fall on the point itself.
        const DVEC3 from = i >= 1 && i - 1 < Count() ? _points[i - 1].Position() : point;
        InsertPointRaw(Lerp(from, point, 1.0 / 3), kBezcontrol, i, 0);
        InsertPointRaw(Lerp(from, point, 2.0 / 3), kBezcontrol, i + 1, 0);
        InsertPointRaw(point, kBezier, i + 2, smooth);
    } else {
        InsertPointRaw(point, kind, i, smooth);
    }
    // The new segment changes the neighbours' surroundings, and flags that no longer fit are
    // lowered.
    ValidateSmoothFlags();
}

// Removes the point along with whatever can't stand without it, and returns the index to go on
// from, or -1 when the curve is empty. An index outside the list deletes nothing and gives the
// nearest valid one.
int CURVE::DeletePoint(int i) {
    if (Count() == 0)
        return -1;
    if (i >= Count())
        return Count() - 1;
    if (i < 0)
        return 0;
    const bool was_last = i == Count() - 1;
    const int kind = _points[i].kind;
    int next = i;
    // A moveto in front of a cubic goes together with both handles, and the end of that cubic
    // becomes the new moveto.
    if (i == 0 && kind == kMoveto && Count() > 3 && _points[1].kind == kBezcontrol) {
        _points.erase(_points.begin(), _points.begin() + 3);
        _points[0].kind = kMoveto;
        next = 0;
    } else if (kind == kBezcontrol) {
        // Both handles of the segment go; its end becomes a spline point.
        const int first = (i > 0 && _points[i - 1].kind == kBezcontrol) ? i - 1 : i;
        // The end is found and changed before the handles are erased, because the erase shifts its
        // index.
        const int end = first + 2;
        if (end < Count() && _points[end].kind == kBezier)
            _points[end].kind = kMspline;
        _points.erase(_points.begin() + first, _points.begin() + std::min(first + 2, Count()));
        next = first;
    } else if (kind == kBezier && i >= 2 && _points[i - 1].kind == kBezcontrol && _points[i - 2].kind == kBezcontrol) {
        // Deleting the end of a cubic takes its handles too. In moveto, cubic, cubic, deleting
        // index 3 removes 1 to 3, and the second cubic then starts from the moveto.
        _points.erase(_points.begin() + i - 2, _points.begin() + i + 1);
        next = i - 2;
    } else {
        _points.erase(_points.begin() + i);
    }
    if (Count() == 0)
        return -1;
    next = std::min(next, Count() - 1);
    // The new last point lost the segment that followed it, so it no longer has two sides to keep
    // in line.
    if (was_last)
        _points.back().smooth = kCorner;
    return next;
}

bool CURVE::AppendToContour(const DVEC3& point, int kind, int i) {
    if (Count() == 0) {
        // A cubic needs a point to start from, which an empty curve can't offer.
        if (kind == kBezier)
            return false;
        InsertSegment(point, kind, 0, 0);
        return true;
    }
    // Goes in before the moveto of the next contour: with moveto, lineto, moveto, lineto and i =
    // 0, the index is 2.
    InsertSegment(point, kind, ContourEnd(i) + 1, 0);
    return true;
}

void CURVE::DeleteContourEnd(int i) {
    if (Count() > 0)
        DeletePoint(ContourEnd(i));
}

// Replaces the segment ending at i by one of another kind with the same end point, by deleting and
// inserting again. Returns 0 when refused, 1 when the kind is already right, and otherwise the new
// index of the point.
int CURVE::ChangeKind(int i, int kind) {
    if (!Point(i))
        return 0;
    if (_points[i].kind == kind)
        return 1;
    // The first point has no segment before it, and a handle is not the end of one.
    if (i == 0 || _points[i].kind == kBezcontrol)
        return 0;
    const CURVE_POINT old = _points[i];
    const bool was_bezier = old.kind == kBezier;
    DeletePoint(i);
    // Deleting a cubic removes i - 2 to i, so the new segment goes in at i - 2. A bezier end at 3
    // turned into a line lands at 1; a line at 1 turned into a cubic has its end at 3.
    const int at = was_bezier ? i - 2 : i;
    InsertSegment(old.Position(), kind, at, old.smooth);
    const int index = kind == kBezier ? at + 2 : at;
    const int prev = PrevIndex(index);
    if (prev >= 0)
        ApplyConstraint(prev, index);
    return index;
}

void CURVE::Reverse() {
    const int n = Count();
    if (n < 2)
        return;
    // A kind describes the segment that ends at its point: reversed, the segment before
    // reversed point k is the one that ended at original point n - k.
    std::vector<CURVE_POINT> reversed(_points.rbegin(), _points.rend());
    // Smooth flags travel with their points, but kinds are shifted by one. Moveto, handle, handle,
    // end first becomes moveto, end, handle, handle, which the next loop puts in order.
    for (int k = 1; k < n; ++k)
        reversed[k].kind = _points[n - k].kind;
    // A reversed cubic reads end, handle, handle: handles first and the end last again.
    for (int k = 1; k + 2 < n; ++k)
        if (reversed[k].kind == kBezier && reversed[k + 1].kind == kBezcontrol && reversed[k + 2].kind == kBezcontrol) {
            reversed[k].kind = kBezcontrol;
            reversed[k + 2].kind = kBezier;
            k += 2;
        }
    // Whatever kind ended the old curve, its last point now opens the first contour.
    reversed[0].kind = kMoveto;
    reversed[0].smooth = 0;
    if (reversed.back().kind == kBezier)
        reversed.back().smooth = 0;
    _points = std::move(reversed);
}

void CURVE::Append(const CURVE& other) {
    // The copy makes appending a curve to itself work, as inserting a vector's own range into it
    // is not allowed.
    const std::vector<CURVE_POINT> copy = other._points;
    _points.insert(_points.end(), copy.begin(), copy.end());
}

// Smooth flags are left alone: an affine matrix keeps opposite handles opposite and the ratio of
// their lengths.
void CURVE::Transform(const MAT4& matrix) {
    for (CURVE_POINT& p : _points) {
        DVEC3 v = p.Position();
        v.TransformBy(matrix);
        p.SetPosition(v);
    }
}

void CURVE::Translate(double dx, double dy, double dz) {
    for (CURVE_POINT& p : _points)
        p.x += dx, p.y += dy, p.z += dz;
}

void CURVE::ScaleAxes(double sx, double sy, double sz) {
    for (CURVE_POINT& p : _points)
        p.x *= sx, p.y *= sy, p.z *= sz;
}

// Adds a point on the curve at the place nearest to the one given and returns its index, or -1
// when there is no segment.
int CURVE::InsertAtNearest(double x, double y, double z, double frame_height) {
    DVEC3 point;
    double t = 0, d = 0;
    int segment = -1;
    NearestPoint(x, y, z, &point, &t, &d, &segment, frame_height);
    if (segment < 0)
        return -1;
    const int next = segment + 1;
    const int kind = Kind(next);
    if (kind == kLineto || kind == kMoveto || kind == 0) {
        InsertPointRaw(point, kLineto, next, 0);
        return next;
    }
    if (kind == kMspline) {
        InsertPointRaw(point, kMspline, next, 0);
        return next;
    }
    // t belongs to this same cubic, so the split puts its joint at the point found and leaves the
    // shape unchanged. Both halves share a tangent there, which is why the joint is marked smooth.
    SplitBezier(segment, t);
    _points[segment + 3].smooth = kSmooth;
    return segment + 3;
}

// The `curve` command.
namespace kgeom {
KOBJ* curve(KListCount list) { return CURVE::FromList(list.count); }
}  // namespace kgeom

}  // namespace fw::titler
