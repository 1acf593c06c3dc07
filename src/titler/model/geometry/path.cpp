/*
 * Turns an outline curve into a spline of transforms that travel along it and turn with its
 * direction. PathFromCurve copies the curve, converts it to Beziers, splits those that are not
 * flat enough and hands the points to PathBuilder. There KnotTangent finds the directions and the
 * kind of corner at a knot, Build chooses which frames to emit, and EmitQuat writes them as TFORM
 * knots. The path command and Outline2SplXform enter the same route with different frames and
 * options.
 */
#include "titler/model/geometry/path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "titler/klang/command_tables.h"
#include "titler/klang/kerror.h"
#include "titler/klang/utils.h"
#include "titler/model/geometry/pt.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/geometry/user_messages.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

namespace kpath {
SPLINE* path(CURVE* curve, CURVE* path2, std::int32_t corners, std::int32_t real_beztang, std::int32_t scale_bez,
             double flatness);
}

namespace {

DVEC3 Normalized(DVEC3 v) {
    v.Normalize();
    return v;
}

DVEC3 CrossOf(const DVEC3& a, const DVEC3& b) {
    DVEC3 r;
    r.Cross(a, b);
    return r;
}

bool Coincide(const DVEC3& a, const DVEC3& b) { return (a - b).Length() <= kEpsilon; }

// d is the direction of travel and u the side direction; Orientation turns the path frame's
// direction and up onto this pair.
struct Frame { DVEC3 d, u; };

class PathBuilder {
public:
    PathBuilder(SPLINE& points, const PathFrame& frame, int corners, bool real_tangents, bool scale_bezier)
        : _in(points), _frame(frame), _corners(corners), _real(real_tangents), _scale(scale_bezier) {}

    SPLINE* Build() {
        const int n = _in.Count();
        _out = new SPLINE;
        _closed_start.assign(n, false);
        // Incoming and Outgoing need these marks to wrap round, so they are set before the first
        // knot is looked at.
        MarkClosedSections();
        DVEC3 previous_normal{0, 0, -1};
        bool flip = false;
        for (int k = 0; k < n; ++k) {
            const int code = Code(k);
            DVEC3 t, in, out;
            double factor = 1;
            const int cls = KnotTangent(k, &t, &in, &out, &factor);
            DVEC3 normal = _frame.normal;
            if (normal.Length() == 0) {
                normal = KnotNormal(k, previous_normal);
                // The first knot settles the sign for the whole path: if its normal faces +z, the
                // normals are reversed.
                if (k == 0)
                    flip = normal.z > 0;
                if (flip)
                    normal = normal * -1;
                // Successive normals must not point opposite ways, or the transform would roll
                // over by half a turn. When KnotNormal answers the previous normal, the flip above
                // reverses it and this test turns it back.
                if (k > 0 && normal.Dot(previous_normal) < 0)
                    normal = normal * -1;
                previous_normal = normal;
            }
            const DVEC3 b = CrossOf(t, normal);
            const bool ends_subpath = k + 1 >= n || Code(k + 1) == kKnotJump;
            const bool straight_before = code == kKnotLine || (code == kKnotJump && Incoming(k) >= 0 &&
                                                               Code(Incoming(k)) == kKnotLine);
            const int r = Outgoing(k);
            const bool straight_after =
                r >= 0 && (Code(r) == kKnotLine || (Code(r) == kKnotJump && r + 1 < n && Code(r + 1) == kKnotLine));
            const Frame incoming{in, CrossOf(in, normal)}, outgoing{out, CrossOf(out, normal)}, averaged{t, b};
            // Without a corner one knot is enough. Class 1 is a Bezier control, where the factor
            // counts only if scaling was asked for.
            if (cls == 0 || cls == 1) {
                Emit(k, averaged, code, cls == 1 && _scale ? factor : 1);
                continue;
            }
            // Two knots at one point make the orientation change abruptly. A subpath's first knot
            // has no incoming frame to show and its last no outgoing one.
            if (_corners == kCornersDiscontinuous) {
                if (code != kKnotJump)
                    Emit(k, incoming, code, 1);
                if (!ends_subpath)
                    Emit(k, outgoing, kKnotLine, 1);
            } else if (cls == 2 && (_corners == kCornersAveraged || _corners == kCornersRounded)) {
                // Two straight sides can share one mitred knot. Beside a curve the averaged
                // direction would not match the curve's end, so both directions are kept.
                if (straight_before && straight_after) {
                    Emit(k, averaged, kKnotLine, factor);
                } else {
                    if (code != kKnotJump)
                        Emit(k, incoming, code, 1);
                    Emit(k, outgoing, kKnotLine, 1);
                }
            } else if (cls == 3 && _corners == kCornersAveraged) {
                // A curved side gets a knot with its own direction next to the mitred one, so that
                // it reaches the corner unbent; a straight side does without.
                if (code != kKnotJump && !straight_before)
                    Emit(k, incoming, code, 1);
                Emit(k, averaged, kKnotLine, factor);
                if (!ends_subpath && !straight_after)
                    Emit(k, outgoing, kKnotLine, 1);
            } else if (cls == 3 && _corners == kCornersRounded) {
                if (code == kKnotJump) {
                    Emit(k, outgoing, kKnotJump, 1);
                } else {
                    Emit(k, incoming, code, 1);
                    // Rounding can push the dot product of two unit vectors just past 1, where
                    // acos gives NaN.
                    const double d = std::acos(std::clamp(out.Dot(in), -1.0, 1.0)) * kRadiansToDegrees;
                    RoundCorner(k, d, Orientation(incoming));
                }
            }
        }
        _out->Init();
        return _out;
    }

private:
    int Code(int k) const { return _in.Knots()[k].code; }
    DVEC3 Point(int k) const {
        auto* pt = dynamic_cast<PT*>(k_object_or_null(&_in.Knots()[k].value));
        return pt ? pt->Vector() : DVEC3{};
    }
    int SubpathStart(int k) const {
        while (k > 0 && Code(k) != kKnotJump)
            --k;
        return k;
    }
    int SubpathEnd(int k) const {
        while (k + 1 < _in.Count() && Code(k + 1) != kKnotJump)
            ++k;
        return k;
    }

    void MarkClosedSections() {
        for (int s = 0; s < _in.Count(); s = SubpathEnd(s) + 1) {
            const int e = SubpathEnd(s);
            // A triangle whose last point repeats the first spans 3 steps and counts as closed; a
            // line out and back spans 2 and does not. The flag is also written into the caller's
            // spline.
            if (e - s > 2 && Coincide(Point(s), Point(e))) {
                _closed_start[s] = true;
                _in.Knots()[s].closed = 1;
            }
        }
    }

    // A closed subpath's start and end are one point: its neighbours wrap around.
    int Incoming(int k) const {
        // The wrap steps over the duplicate point: in a closed square with knots 0 to 4, knot 0
        // comes from 3 and knot 4 leads to 1. An open end answers -1.
        const int s = SubpathStart(k);
        if (k == s)
            return _closed_start[s] ? SubpathEnd(k) - 1 : -1;
        return k - 1;
    }
    int Outgoing(int k) const {
        const int s = SubpathStart(k), e = SubpathEnd(k);
        if (k == e)
            return _closed_start[s] ? s + 1 : -1;
        return k + 1;
    }

    // Answers 0 for no corner, 1 for a Bezier control, and 2 or 3 for a corner by the sign of its
    // turn about z: from +x to +y is 2. The factor is one over the cosine between the tangent and
    // the incoming side, the stretch that a mitre needs; a right angle gives 1.414.
    int KnotTangent(int k, DVEC3* t, DVEC3* in, DVEC3* out, double* factor) {
        const int code = Code(k);
        const bool first_control = code == kKnotBezier;
        const bool second_control = code == kKnotBezierControl && k >= 1 && Code(k - 1) == kKnotBezier;
        if ((first_control || second_control) && k >= 1) {
            // The knot where the Bezier begins: one before its first control, two before its
            // second.
            const int start = first_control ? k - 1 : k - 2;
            if (start + 3 < _in.Count()) {
                const DVEC3 p0 = Point(start), p1 = Point(start + 1), p2 = Point(start + 2), p3 = Point(start + 3);
                DVEC3 a, b;
                BezierEndTangents(p0, p1, p2, p3, first_control, &a, &b);
                if (_real) {
                    // The controls stand for the points one and two thirds along the curve, and d
                    // is the cubic's derivative there.
                    const double u = first_control ? 1.0 / 3 : 2.0 / 3;
                    const DVEC3 d = (p1 - p0) * (3 * (1 - u) * (1 - u)) + (p2 - p1) * (6 * (1 - u) * u) +
                                    (p3 - p2) * (3 * u * u);
                    *t = d.Length() > 0 ? Normalized(d) : Normalized(a + b);
                } else {
                    *t = Normalized(a + b);
                }
                a = Normalized(a);
                *factor = t->Length() > 0 ? 1 / std::max(std::fabs(t->Dot(a)), 0.0001) : 1;
                *in = *out = *t;
                return 1;
            }
        }
        const DVEC3 p = Point(k);
        // At the end of a Bezier the previous knot is a control point, so the difference to it is
        // the curve's own end direction.
        const int q = Incoming(k), r = Outgoing(k);
        DVEC3 j = q >= 0 ? Normalized(p - Point(q)) : DVEC3{};
        DVEC3 i = r >= 0 ? Normalized(Point(r) - p) : DVEC3{};
        const bool has_j = j.Length() > 0.5, has_i = i.Length() > 0.5;
        *in = j, *out = i, *factor = 1;
        if (has_i && !has_j) {
            *t = i, *in = i;
            return 0;
        }
        if (has_j && !has_i) {
            *t = j, *out = j;
            return 0;
        }
        if (!has_i && !has_j) {
            *t = {1, 0, 0};
            *in = *out = *t;
            return 0;
        }
        *t = Normalized(i + j);
        // The path doubles back and the two directions cancel, so a perpendicular replaces the
        // average. The lower limit on the cosine caps the factor at 10000.
        if (t->Length() < 0.5)
            *t = CrossOf({0, 0, 1}, j);
        *factor = 1 / std::max(std::fabs(t->Dot(j)), 0.0001);
        // A difference of 0.02 is a turn of about 1.15 degrees; anything up to that passes as
        // smooth.
        if ((i - j).Length() <= 0.02)
            return 0;
        return CrossOf(j, i).z >= 0 ? 2 : 3;
    }

    static void BezierEndTangents(const DVEC3& p0, const DVEC3& p1, const DVEC3& p2, const DVEC3& p3, bool first,
                                  DVEC3* a, DVEC3* b) {
        if (Coincide(p0, p1) && Coincide(p1, p2) && Coincide(p2, p3)) {
            ShowStatusString("get_path_tang: Bezier curve is null");
            *a = *b = {1, 0, 0};
            return;
        }
        if ((Coincide(p0, p1) && Coincide(p1, p2)) || (Coincide(p1, p2) && Coincide(p2, p3))) {
            *a = *b = p3 - p0;
            return;
        }
        // With the cases above gone, stepping over one coinciding point still leaves a leg of
        // non-zero length.
        if (first) {
            *a = Coincide(p0, p1) ? p2 - p0 : p1 - p0;
            *b = Coincide(p1, p2) ? p3 - p1 : p2 - p1;
        } else {
            *a = Coincide(p1, p2) ? p2 - p0 : p2 - p1;
            *b = Coincide(p2, p3) ? p3 - p1 : p3 - p2;
        }
    }

    // The binormal of the curve at the knot, from its neighbours; the previous one when flat.
    DVEC3 KnotNormal(int k, const DVEC3& previous) const {
        const int q = Incoming(k), r = Outgoing(k);
        if (q >= 0 && r >= 0) {
            const DVEC3 e = Normalized(Point(k) - Point(q)), g = Normalized(Point(r) - Point(k));
            const DVEC3 binormal = CrossOf(e, g);
            // For unit vectors this length is the sine of the angle between them, so a nearly
            // straight knot reuses the previous normal instead of a direction made of rounding
            // error.
            if (binormal.Length() >= 0.0001)
                return Normalized(binormal);
        }
        return previous;
    }

    QUAT Orientation(const Frame& f) const { return QUAT::FromFrames(_frame.direction, _frame.up, f.d, f.u); }

    void EmitQuat(int k, const QUAT& q, const DVEC3& p, int code, double factor) {
        double rz = 0, rx = 0, ry = 0;
        ToEulerAngles(q.ToMatrix(), &rz, &rx, &ry);
        // The factor goes to the axes that `up` uses and the others stay at 1: up (0, 1, 0) with
        // factor 1.414 gives scales 1, 1.414, 1.
        auto scale = [&](double component) { return component == 0 ? 1.0 : component * factor; };
        const double values[19] = {p.x, p.y, p.z, 1, scale(_frame.up.x), scale(_frame.up.y), scale(_frame.up.z),
                                   rx, ry, rz, p.x, p.y, p.z, 0, 0, 0, 0, 0, 0};
        KVAL value(static_cast<KOBJ*>(new TFORM(values, false)));
        const SPLINE_KNOT& from = _in.Knots()[k];
        // Knots made from one source knot share its time, so a corner takes up none.
        _out->AddKnot(value, code, from.time);
        SPLINE_KNOT& added = _out->Knots().back();
        added.code = std::uint8_t(_out->Count() == 1 ? kKnotJump : code);
        added.param = from.param;
        added.tension = from.tension, added.continuity = from.continuity, added.bias = from.bias;
    }

    void Emit(int k, const Frame& f, int code, double factor) { EmitQuat(k, Orientation(f), Point(k), code, factor); }

    void RoundCorner(int k, double d, const QUAT& start) {
        // A wider turn is built from arcs of at most a quarter: 135 degrees becomes 90 and then
        // 45, the second starting where the first ends.
        if (d > 90) {
            RoundCorner(k, 90, start);
            const QUAT quarter{0, 0, std::sin(-90 * kDegreesToRadians / 2), std::cos(-90 * kDegreesToRadians / 2)};
            RoundCorner(k, d - 90, start.Mul(quarter));
            return;
        }
        const double r = d * kDegreesToRadians;
        if (std::fabs(std::sin(r)) < 1e-12)
            return;
        // The handle length of a cubic that follows a unit arc, held as an angle and a stretch. At
        // 90 degrees it is 0.5523, so e is 28.9 degrees and s is 1.142, and the controls sit at
        // 28.9 and 61.1 degrees.
        const double e = std::atan2(4 * (2 * std::cos(r / 2) - std::cos(r) - 1) / (3 * std::sin(r)), 1);
        const double s = 1 / std::cos(e);
        const double e_degrees = e * kRadiansToDegrees, g = d - e_degrees;
        auto turn = [&](double a) {
            // Quaternions take half the angle; the sign is negative because class 3 corners turn
            // that way about z.
            const double h = -a * kDegreesToRadians / 2;
            return start.Mul(QUAT{0, 0, std::sin(h), std::cos(h)});
        };
        EmitQuat(k, turn(e_degrees), Point(k), kKnotBezier, s);
        EmitQuat(k, turn(g), Point(k), kKnotBezierControl, s);
        EmitQuat(k, turn(d), Point(k), kKnotBezierControl, 1);
    }

    SPLINE& _in;
    PathFrame _frame;
    int _corners;
    bool _real, _scale;
    SPLINE* _out = nullptr;
    std::vector<bool> _closed_start;
};

}  // namespace

SPLINE* CurveToPtSpline(const CURVE& curve) {
    auto* spline = new SPLINE;
    double time = 0;
    const auto& points = curve.Points();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const CURVE_POINT& p = points[i];
        int code = kKnotLine;
        switch (p.kind) {
        case kMoveto: code = kKnotJump; break;
        case kLineto: code = kKnotLine; break;
        case kMspline: code = kKnotSmooth; break;
        // A Bezier is two control points and an end point: the first becomes kKnotBezier, the
        // other two kKnotBezierControl.
        case kBezcontrol: code = i > 0 && points[i - 1].kind == kBezcontrol ? kKnotBezierControl : kKnotBezier; break;
        default: code = kKnotBezierControl; break;
        }
        // A segment takes one unit of time, shared by the three knots of a Bezier: a move and two
        // Beziers get 0, 1, 1, 1, 2, 2, 2.
        if (i > 0 && code != kKnotBezierControl)
            time += 1;
        KVAL value(static_cast<KOBJ*>(new PT(p.x, p.y, p.z)));
        spline->AddKnot(value, code, time);
    }
    spline->Init();
    return spline;
}

SPLINE* PathToXform(SPLINE& points, const PathFrame& frame, int corners, bool real_bezier_tangents,
                    bool scale_bezier) {
    PathBuilder builder(points, frame, corners, real_bezier_tangents, scale_bezier);
    return builder.Build();
}

SPLINE* PathFromCurve(const CURVE& source, const PathFrame& frame, int corners, bool real_bezier_tangents,
                      bool scale_bezier, double flatness, double unit) {
    KPTR<CURVE> curve(new CURVE(source));
    curve->SplinesToBeziers();
    if (std::fabs(flatness) > kEpsilon) {
        const double limit = flatness * unit;
        // Halving converges; the cap only guards a curve of non-finite points.
        for (int f = curve->FindKind(kBezcontrol, 0), splits = 0; f > 0 && splits < 100000;
             f = curve->FindKind(kBezcontrol, f + 2)) {
            // The Bezier starts at f - 1. After a split its first half is still there and is
            // tested again; once that is flat, the search from f + 2 finds the next piece.
            while (curve->Flatness(f - 1) > limit && splits++ < 100000)
                curve->SplitBezier(f - 1, 0.5);
        }
    }
    KPTR<SPLINE> points(CurveToPtSpline(*curve));
    return PathToXform(*points, frame, corners, real_bezier_tangents, scale_bezier);
}

SPLINE* Outline2SplXform(const CURVE* curve, double flatness, bool facing, int axis_mode, double unit) {
    if (!curve)
        ThrowError("outline2spl_xform: no CURVE supplied!");
    PathFrame frame;
    // A zero normal makes Build work one out at each knot from the curve.
    frame.normal = facing ? DVEC3{0, 0, -1} : DVEC3{};
    frame.direction = axis_mode == 1 ? DVEC3{1, 0, 0} : DVEC3{0, 0, -1};
    frame.up = {0, 1, 0};
    return PathFromCurve(*curve, frame, kCornersDiscontinuous, true, false, flatness, unit);
}

namespace kpath {

SPLINE* path(CURVE* curve, CURVE* path2, std::int32_t corners, std::int32_t real_beztang, std::int32_t scale_bez,
             double flatness) {
    (void)path2;
    if (!curve)
        k_param_error(KRoutineOf<&path>, 0, "CURVE required");
    const double unit = ScreenHeight() / 6;
    // An omitted `corners` or `scale_bez` arrives as kNoInt and means discontinuous and no
    // scaling.
    return PathFromCurve(*curve, PathFrame{}, corners == kNoInt ? kCornersDiscontinuous : corners, real_beztang != 0,
                         scale_bez != 0 && scale_bez != kNoInt, flatness, unit);
}

constexpr EnumChoice kCornerChoices[] = {
    {"discontinuous", kCornersDiscontinuous, nullptr, 0, 0},
    {"averaged", kCornersAveraged, nullptr, 0, 0},
    {"rounded", kCornersRounded, nullptr, kChoiceLast, 0},
};

// The records must keep the order of path's parameters.
constexpr ParamRecord kPathParams[] = {
    {"path", nullptr, kTypeObject, nullptr, nullptr, nullptr, 0, nullptr, KTag("curv"), nullptr, 0},
    {"path2", nullptr, kTypeObject | kParMayBeUndefined, nullptr, nullptr, nullptr, 0, nullptr, KTag("curv"), nullptr,
     0},
    {"corners", nullptr, kTypeChoice | kParConstantDefault, nullptr, kCornerChoices, nullptr, kCornersDiscontinuous,
     nullptr, 0, nullptr, 0},
    {"real_beztang", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 1, nullptr, 0,
     nullptr, 0},
    {"scale_bez", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
    {"flatness", nullptr, kTypeReal | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};

}  // namespace kpath

void InstallPathHandler() {
    // The static initialiser runs once, so further calls do not install the handler again.
    static const bool installed = [] {
        InstallHandler<&kpath::path>("path", kpath::kPathParams);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
