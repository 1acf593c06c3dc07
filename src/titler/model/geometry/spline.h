#pragma once

// Values interpolated over time between knots: numbers, quaternions, or any object that can
// write itself as a command call (keyframes: every numeric argument that changes between the
// knots gets a spline of its own, and the object is rebuilt from its call at every evaluation).

#include <array>
#include <cstdint>
#include <vector>

#include "titler/klang/action.h"
#include "titler/klang/knode.h"
#include "titler/klang/kval.h"
#include "titler/model/geometry/quat.h"

namespace fw::titler {

class LIST;
class TFORM;

// Knot codes of the `spline` list.
enum : std::uint8_t {
    kKnotJump = 1, kKnotLine = 2, kKnotBezier = 3, kKnotSmooth = 4, kKnotTime = 5, kKnotIncrement = 6,
    kKnotBezierControl = 7, kKnotTension = 8, kKnotBias = 9, kKnotContinuity = 10, kKnotTcb = 11,
};

class KQUAT : public KOBJ {
    DECLARE_SERIAL(KQUAT)
    KOBJ_DECLARE_REGISTRATION
public:
    KQUAT() : KOBJ(&KQUAT::registration), q{0, 0, 0, 0} {}
    explicit KQUAT(const QUAT& value) : KOBJ(&KQUAT::registration), q(value) {}
    KOBJ* Duplicate() override { return new KQUAT(q); }

    QUAT q;
};

struct SPLINE_KNOT {
    std::uint8_t code = kKnotSmooth;
    std::uint8_t closed = 0;
    KPTR<ACTION> action;
    double time = 0;
    double param = 0;
    double tension = 0, continuity = 0, bias = 0;
    KVAL value;
};

class SPLINE : public KNODE {
    DECLARE_SERIAL(SPLINE)
    KOBJ_DECLARE_REGISTRATION
public:
    SPLINE() : KNODE(&SPLINE::registration) {}

    // The `spline` call that rebuilds the knots.
    ACTION* MakeAction() override;

    // From the next `n` items of the running call's list; raises the parameter errors of `spline`.
    void Build(int n, double time, double increment, double tension, double continuity, double bias, bool dynamic);
    // From knot values and codes directly.
    void AddKnot(const KVAL& value, int code, double time);
    void Init();
    // The value at `time`, owned by the spline; `normalize` maps the knots onto 0..1 and
    // `geometric` spaces them by distance (points and transforms).
    const KVAL* Evaluate(double time, bool normalize, bool geometric);

    int Count() const { return int(_knots.size()); }
    const std::vector<SPLINE_KNOT>& Knots() const { return _knots; }
    std::vector<SPLINE_KNOT>& Knots() { return _knots; }
    // Knot params: cumulative distance of the points or of the transforms' origins.
    void DistanceParams();
    // (param, time) of every knot.
    LIST* DistanceMap() const;
    // The param of every knot before a jump, then the last one's.
    LIST* SectionEnds() const;

private:
    enum class Kind { kNone, kNumber, kQuat, kObject };
    void PrepareControls();
    void PrepareObject();
    void BuildChildSplines();
    double NumberAt(double t) const;
    QUAT QuatAt(double t) const;
    void EvaluateAt(double t);
    int KnotAtOrAfter(double t) const;

    std::vector<SPLINE_KNOT> _knots;
    Kind _kind = Kind::kNone;
    bool _dynamic = true;
    bool _prepared = false;
    // Numeric handles: out[k] leaves knot k, in[k] enters it.
    std::vector<double> _out, _in;
    // Object splines: the call of knot 0 and one numeric sub-spline per changing argument slot.
    KPTR<ACTION> _template;
    std::vector<std::pair<int, KPTR<SPLINE>>> _arguments;
    // Node keyframes: one spline per child index, evaluated under each new node.
    std::vector<KPTR<SPLINE>> _children;
    // The call's rx, ry, rz slots when a transform's rotations turn as one orientation.
    std::array<int, 3> _rotation_slots{-1, -1, -1};
    KVAL _current;
    double _start = 0;
};

// The param at distance `d` of a (distance, param) table.
double geo2para(LIST* map, double d);
// A transform spline at the time `geo2para` gives for `distance`: a new transform with origin
// and translation at the result's origin, its rotations, unit scales and no skew.
TFORM* SplineXformAtDistance(SPLINE& spline, double distance, LIST* map);

// Gives `spline` and `splineval` their handlers.
void InstallSplineHandlers();

}  // namespace fw::titler
