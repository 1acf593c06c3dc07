/*
 * Interpolates values over time between knots: numbers, orientations, or whole objects that can be
 * written as a command call. The spline handler runs Build and then Init; splineval calls
 * Evaluate, which sets the params, prepares tangent handles or sub-splines where needed, and then
 * evaluates. An object is split into one sub-spline per changing argument and one per child node;
 * their results go into a new copy of knot 0's call, which is executed to make the new object.
 * Every lookup uses a knot's param rather than its time, and Evaluate rewrites the params on each
 * call with knots, so a distance map has to be read out before the next one.
 */
#include "titler/model/geometry/spline.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/klist.h"
#include "titler/klang/perform.h"
#include "titler/model/geometry/enum_lookup.h"
#include "titler/model/geometry/mspline.h"
#include "titler/model/geometry/pt.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/geometry/user_messages.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(KQUAT, "quat")
IMPLEMENT_SERIAL(KQUAT, KOBJ, 1)
KOBJ_IMPLEMENT_REGISTRATION(SPLINE, "spln")
IMPLEMENT_SERIAL(SPLINE, KNODE, 1)

namespace kspline {
// Declared ahead of its definition because the error calls below name the routine as a template
// argument.
SPLINE* spline(KListCount list, double time, double increment, double tension, double continuity, double bias,
               std::int32_t dynamic, std::int32_t value);
}

namespace {

// The words accepted in the knot list, also used in reverse by MakeAction. kKnotBezierControl has
// no word: Build assigns it to the two values that follow a bezier knot, so it must never be
// looked up for output.
constexpr EnumChoice kKnotWords[] = {
    {"moveto", kKnotJump, nullptr, 0, 0},       {"lineto", kKnotLine, nullptr, 0, 0},
    {"bezier", kKnotBezier, nullptr, 0, 0},     {"mspline", kKnotSmooth, nullptr, 0, 0},
    {"time", kKnotTime, nullptr, 0, 0},         {"increment", kKnotIncrement, nullptr, 0, 0},
    {"tension", kKnotTension, nullptr, 0, 0},   {"bias", kKnotBias, nullptr, 0, 0},
    {"continuity", kKnotContinuity, nullptr, 0, 0}, {"tcb", kKnotTcb, nullptr, kChoiceLast, 0},
};

// Raises a parameter error against the spline routine. An absent argument becomes an empty string,
// so formats with and without a %s can share this path.
[[noreturn]] void SplineError(const char* format, const char* argument = nullptr) {
    k_param_error(KRoutineOf<&kspline::spline>, 0, format, argument ? argument : "");
}

bool IsNumber(const KVAL& v) { return v.kind == kInt || v.kind == kReal; }
double NumberOf(const KVAL& v) { return v.kind == kInt ? double(v.u.i) : v.u.d; }

// Cubic Bezier in Bernstein form: p0 and p3 are the end values, p1 and p2 the handles, u runs from
// 0 to 1. For 0, 0, 10, 10 at u = 0.5 the last two terms give 3.75 + 1.25 = 5.
double Cubic(double p0, double p1, double p2, double p3, double u) {
    const double w = 1 - u;
    return p0 * w * w * w + 3 * p1 * u * w * w + 3 * p2 * u * u * w + p3 * u * u * u;
}

bool IsNumericSlot(const KVAL& v) { return v.kind == kInt || v.kind == kReal; }

}  // namespace

// Reads n list items, words and values counted alike, as a small state machine. `next` holds the
// settings for the coming knot and carries them forward, so a tension or a code stays in force
// until changed. With time 0 and increment 1, the list 0, 10, "time", 5, 20 gives knots at times
// 0, 1 and 5.
void SPLINE::Build(int n, double time, double increment, double tension, double continuity, double bias,
                   bool dynamic) {
    _dynamic = dynamic;
    _knots.clear();
    _knots.reserve(std::max(1, n));
    SPLINE_KNOT next;
    next.code = kKnotSmooth;
    next.time = next.param = time;
    next.tension = tension, next.continuity = continuity, next.bias = bias;
    // Code of a setting word whose number is the next item; 0 when none is awaited.
    int pending = 0;
    // Values read so far in the current Bezier group, not counting the knot before it: 1 after the
    // bezier knot, 3 when complete.
    int bezier = 0;
    for (int item_index = 0; item_index < n; ++item_index) {
        KVAL* item = k_next_item();
        if (pending) {
            if (!IsNumber(*item))
                SplineError("Numeric spline value required");
            const double v = NumberOf(*item);
            switch (pending) {
            case kKnotTime:
                // Equal times are accepted, but a decrease is refused, because the knot search and
                // the clamp in EvaluateAt rely on ascending params.
                if (!_knots.empty() && v < _knots.back().time)
                    SplineError("Time values must not decrease");
                next.time = next.param = v;
                break;
            case kKnotIncrement:
                if (v < 0)
                    SplineError("Increment must not be negative");
                // Takes effect one knot late, since next.time was already computed with the old
                // increment. In 0, "increment", 2, 10, 20 from time 0 and increment 1, the value
                // 10 lands at time 1 and 20 at time 3.
                increment = v;
                break;
            case kKnotTension:
                if (v < -1 || v > 1)
                    SplineError("Tension must be in range -1.0 to 1.0");
                next.tension = v;
                break;
            case kKnotBias:
                if (v < -1 || v > 1)
                    SplineError("Bias must be in range -1.0 to 1.0");
                next.bias = v;
                break;
            default:
                if (v < -1 || v > 1)
                    SplineError("Continuity must be in range -1.0 to 1.0");
                next.continuity = v;
                break;
            }
            pending = 0;
            continue;
        }
        if (item->kind == kString) {
            // A string that matches no word falls through and is treated as a knot value, where
            // the type checks reject it.
            if (const EnumChoice* word = find_enum_by_name(kKnotWords, k_string_data(item))) {
                const int code = word->value;
                if (code == kKnotTime || code == kKnotIncrement || code == kKnotTension || code == kKnotBias ||
                    code == kKnotContinuity)
                    pending = code;
                else
                    next.code = std::uint8_t(code);
                continue;
            }
        }
        // A knot value.
        if (_knots.empty()) {
            // The first value fixes the kind of the whole spline. KQUAT has to be tested before
            // the general object case, since it is an object too.
            if (item->kind == kObject && dynamic_cast<KQUAT*>(k_object_or_null(item)))
                _kind = Kind::kQuat;
            else if (item->kind == kObject)
                _kind = Kind::kObject;
            else if (IsNumber(*item))
                _kind = Kind::kNumber;
            else
                SplineError("Spline value required");
        } else if (_kind == Kind::kNumber) {
            if (!IsNumber(*item))
                SplineError("Numeric spline value required");
        } else {
            // Later objects must share the class of knot 0; evaluation depends on it when it casts
            // every knot the same way.
            KOBJ* prototype = k_object_or_null(&_knots[0].value);
            KOBJ* object = item->kind == kObject ? k_object_or_null(item) : nullptr;
            if (!object || !object->SameClass(prototype)) {
                std::string name;
                prototype->GetTypeName(name);
                SplineError("Object of type %s required", name.c_str());
            }
        }
        if (next.code == kKnotBezierControl) {
            // Control values sit at the time of the group's first knot, overriding any time set
            // for them. The knot search therefore stops at the bezier knot and never at a control.
            if (!_knots.empty())
                next.time = next.param = _knots.back().time;
            if (++bezier > 3)
                SplineError("Bezier curves must have four values");
        } else {
            // A complete group is closed by the next ordinary knot. A count of 1 or 2 here means
            // that a word such as "lineto" broke into the group.
            if (bezier == 3)
                bezier = 0;
            if (bezier != 0)
                SplineError("Bezier curves must have four values");
        }
        SPLINE_KNOT knot = next;
        // Quaternions get a KQUAT of their own, so later changes to the caller's object do not
        // reach the knot.
        if (_kind == Kind::kQuat)
            k_set_object(new KQUAT(static_cast<KQUAT*>(k_object_or_null(item))->q), &knot.value);
        else
            k_copy_val(item, &knot.value);
        // There is no segment leading to the first knot, so its code is always a jump, whatever
        // word came before it.
        if (_knots.empty())
            knot.code = kKnotJump;
        _knots.push_back(knot);
        // The curve's four values are the preceding knot, this one and the two controls that
        // follow. After the second control the code falls back to smooth.
        if (knot.code == kKnotBezier) {
            bezier = 1;
            next.code = kKnotBezierControl;
        } else if (knot.code == kKnotBezierControl && bezier == 3) {
            next.code = kKnotSmooth;
        } else {
            // A word given before the first value is kept for the second: "lineto", 0, 10 stores a
            // jump and then a line. Afterwards each knot hands its own code on.
            next.code = knot.code == kKnotJump && _knots.size() == 1 ? next.code : knot.code;
        }
        next.time = next.param = knot.time + increment;
    }
    // A list may end with a complete group, which leaves the count at 3, but not partway through
    // one.
    if (bezier != 0 && bezier != 3)
        SplineError("Bezier curves must have four values");
}

// Writes the knots back as the list that Build would read, emitting a word only where Build's
// running state would differ. Returns null if the command is unknown or there are no knots.
ACTION* SPLINE::MakeAction() {
    KCOMMAND* maker = FindCommand("spline");
    if (!maker || _knots.empty())
        return nullptr;
    auto word = [](int code) { return enum_name(kKnotWords, code); };
    std::vector<KVAL> items;
    // Smooth is also the code Build starts from, so a smooth second knot needs no word.
    int code = kKnotSmooth;
    double running = _knots[0].time;
    // The call's own settings are those after the last knot; the list changes them where needed.
    const double final_tension = _knots.back().tension, final_continuity = _knots.back().continuity,
                 final_bias = _knots.back().bias;
    // The call's arguments set the state Build begins with, so the comparison starts from those
    // final values. If knot 0 has tension 0.5 and the last knot 0, the list opens with "tension",
    // 0.5 and later returns to 0.
    double tension = final_tension, continuity = final_continuity, bias = final_bias;
    for (std::size_t k = 0; k < _knots.size(); ++k) {
        const SPLINE_KNOT& knot = _knots[k];
        // Knot 0 takes its time from the call's time argument and its jump is implied; controls
        // take code and time from their group. None of them needs words.
        if (k > 0 && knot.code != kKnotBezierControl) {
            if (knot.code != code)
                items.emplace_back(word(knot.code));
            // Build returns to smooth after a Bezier group, so two groups in a row each need the
            // word "bezier".
            code = knot.code == kKnotBezier ? int(kKnotSmooth) : int(knot.code);
            if (knot.time != running) {
                items.emplace_back("time");
                items.emplace_back(knot.time);
            }
        }
        auto setting = [&](const char* name, double value, double& current) {
            if (value != current) {
                items.emplace_back(name);
                items.emplace_back(value);
                current = value;
            }
        };
        setting("tension", knot.tension, tension);
        setting("continuity", knot.continuity, continuity);
        setting("bias", knot.bias, bias);
        items.push_back(knot.value);
        // The step of 1 must equal the increment passed below. Knots at times 0, 1 and 5 then need
        // a "time" word only for the third.
        running = knot.time + 1;
    }
    std::vector<KVAL> arguments;
    // A list argument is passed as its item count followed by the items themselves.
    arguments.emplace_back(std::int32_t(items.size()));
    for (KVAL& item : items)
        arguments.push_back(item);
    arguments.emplace_back(_knots[0].time);
    arguments.emplace_back(1.0);
    arguments.emplace_back(final_tension);
    arguments.emplace_back(final_continuity);
    arguments.emplace_back(final_bias);
    arguments.emplace_back(std::int32_t(_dynamic ? 1 : 0));
    arguments.emplace_back(std::int32_t(0));
    return k_action_from_c_args(0, maker, arguments);
}

// Adds a knot without the checks Build makes; the first one still becomes a jump and fixes the
// kind. Tension, continuity and bias stay 0, so a caller that needs them copies them afterwards.
void SPLINE::AddKnot(const KVAL& value, int code, double time) {
    SPLINE_KNOT knot;
    knot.code = std::uint8_t(_knots.empty() ? kKnotJump : code);
    knot.time = knot.param = time;
    k_copy_val(&value, &knot.value);
    if (_knots.empty())
        _kind = value.kind == kObject ? (dynamic_cast<KQUAT*>(k_object_or_null(&value)) ? Kind::kQuat : Kind::kObject)
                                      : Kind::kNumber;
    _knots.push_back(knot);
}

// Runs the preparation once right after the knots are filled, even for a dynamic spline that
// Evaluate prepares again, so objects that do not match raise their error on creation. Without
// knots it does nothing.
void SPLINE::Init() {
    if (_knots.empty())
        return;
    _start = _knots[0].time;
    k_copy_val(&_knots[0].value, &_current);
    if (_kind == Kind::kObject)
        PrepareObject();
    else
        PrepareControls();
    _prepared = true;
}

// Computes the handles for numeric splines. Each run of adjacent smooth or tcb knots is solved as
// a unit, together with the knot before it, where its first segment starts. The result depends on
// the params, so it must be repeated when they change.
void SPLINE::PrepareControls() {
    const int n = Count();
    _out.assign(n, 0);
    _in.assign(n, 0);
    if (_kind != Kind::kNumber)
        return;
    // Handles equal to the knot's own value are the starting state; only knots in a smooth or tcb
    // run receive others.
    for (int k = 0; k < n; ++k)
        _out[k] = _in[k] = NumberOf(_knots[k].value);
    auto value = [&](int k) { return NumberOf(_knots[k].value); };
    for (int k = 1; k < n;) {
        const int code = _knots[k].code;
        if (code != kKnotSmooth && code != kKnotTcb) {
            ++k;
            continue;
        }
        int last = k;
        while (last + 1 < n && _knots[last + 1].code == code)
            ++last;
        const int first = k - 1;  // the knot before the run starts its first segment
        if (code == kKnotSmooth) {
            MsplineRun run;
            for (int j = first; j <= last; ++j)
                run.values.push_back(value(j));
            // Knots that share a param would give a zero interval, so the solver is always handed
            // a small positive one.
            for (int j = first; j < last; ++j)
                run.intervals.push_back(std::max(_knots[j + 1].param - _knots[j].param, 1e-9));
            run.start_code = _knots[first].code;
            // The values just outside the run and the codes at its borders are passed along for
            // the solver's end conditions.
            if (first > 0) {
                run.has_before = true;
                run.before = value(first - 1);
            }
            if (last + 1 < n) {
                run.end_code = _knots[last + 1].code;
                run.after = value(last + 1);
            }
            // A run of at least two segments that returns exactly to its starting value is marked
            // closed.
            run.closed = last - first >= 2 && run.values.front() == run.values.back();
            std::vector<double> in, out;
            MsplineSolve(run, in, out);
            // The handle entering the first knot and the one leaving the last belong to
            // neighbouring segments, so they are left alone.
            for (int j = first; j <= last; ++j) {
                if (j > first)
                    _in[j] = in[j - first];
                if (j < last)
                    _out[j] = out[j - first];
            }
        } else {
            // Kochanek-Bartels tangents at the run's inner knots.
            for (int j = first; j <= last; ++j) {
                const SPLINE_KNOT& knot = _knots[j];
                // The end knots of the run have a neighbour on one side only; their handle lies a
                // third of the way towards it, so a segment from 0 to 9 starts with a handle at 3.
                if (j == first || j == last || j + 1 >= n) {
                    const int other = j == first ? j + 1 : j - 1;
                    if (other < 0 || other >= n)
                        continue;
                    const double toward = (value(other) - value(j)) / 3;
                    if (j == first)
                        _out[j] = value(j) + toward;
                    else
                        _in[j] = value(j) + toward;
                    continue;
                }
                // With tension, continuity and bias at 0 and equal intervals, both tangents are
                // the mean of the two differences. For values 0, 10, 30 that is 15, which puts the
                // handles of the middle knot at 5 and 15.
                const double t = knot.tension, c = knot.continuity, b = knot.bias;
                const double d0 = value(j) - value(j - 1), d1 = value(j + 1) - value(j);
                const double dt0 = _knots[j].param - _knots[j - 1].param, dt1 = _knots[j + 1].param - _knots[j].param;
                double td = (1 - t) * ((1 + b) * (1 - c) * d0 + (1 - b) * (1 + c) * d1) / 2;
                double ts = (1 - t) * ((1 + b) * (1 + c) * d0 + (1 - b) * (1 - c) * d1) / 2;
                if (dt0 != dt1 && dt0 + dt1 != 0) {
                    td *= 2 * dt1 / (dt0 + dt1);
                    ts *= 2 * dt0 / (dt0 + dt1);
                }
                _in[j] = value(j) - td / 3;
                _out[j] = value(j) + ts / 3;
            }
        }
        k = last + 1;
    }
}

// Compares the calls of all knots slot by slot and builds a sub-spline for each numeric or object
// argument that changes. Needs at least one knot. Sub-splines take the knots' params, as they
// stand when this runs, for their times.
void SPLINE::PrepareObject() {
    _arguments.clear();
    const int n = Count();
    std::vector<KPTR<ACTION>> calls(n);
    for (int k = 0; k < n; ++k) {
        KOBJ* object = k_object_or_null(&_knots[k].value);
        calls[k] = object ? object->MakeAction() : nullptr;
        // Slots can be compared by position only if every knot writes itself with the same
        // command, so any other mix is an error.
        if (!calls[k] || (k > 0 && calls[k]->Command() != calls[0]->Command())) {
            std::string name;
            if (object)
                object->GetTypeName(name);
            k_error("spline: object mismatch, knot %d (%s)", k + 1, name.c_str());
        }
        _knots[k].action = calls[k];
    }
    _template = calls[0];
    // A transform's rotations turn together, as one orientation, unless the knots are smooth.
    _rotation_slots = {-1, -1, -1};
    bool smooth = false;
    for (const SPLINE_KNOT& knot : _knots)
        smooth |= knot.code == kKnotSmooth && &knot != &_knots[0];
    if (dynamic_cast<TFORM*>(k_object_or_null(&_knots[0].value)) && !smooth) {
        KCOMMAND* command = _template->Command();
        for (int slot = 1; command && slot < _template->slot_count; ++slot) {
            KPARAM* param = command->Param(_template->slots[slot].param_index);
            const std::string name = param ? param->Name() : "";
            if (name == "rx")
                _rotation_slots[0] = slot;
            else if (name == "ry")
                _rotation_slots[1] = slot;
            else if (name == "rz")
                _rotation_slots[2] = slot;
        }
        // The scan starts at slot 1, so a positive index means found. Unless all three were found
        // they are reset, and each angle is treated like any other number.
        if (_rotation_slots[0] > 0 && _rotation_slots[1] > 0 && _rotation_slots[2] > 0) {
            KPTR<SPLINE> turns(new SPLINE);
            QUAT previous;
            for (int k = 0; k < n; ++k) {
                auto* t = static_cast<TFORM*>(k_object_or_null(&_knots[k].value));
                QUAT q = QUAT::FromEuler(t->Param(kRx), t->Param(kRy), t->Param(kRz));
                // A quaternion and its negation are the same orientation. When w jumps by more
                // than 0.9, as from 0.8 to -0.7, the sign is flipped so that the interpolation
                // does not take the long way round.
                if (k > 0 && std::fabs(q.w - previous.w) > 0.9)
                    q = q.Scale(-1);
                previous = q;
                KVAL value(static_cast<KOBJ*>(new KQUAT(q)));
                turns->AddKnot(value, _knots[k].code, _knots[k].param);
            }
            turns->_dynamic = false;
            // QuatAt reads the knots directly and uses no handles, so there is nothing to prepare.
            turns->_prepared = true;
            // Slot -1 marks the one entry that fills three slots; EvaluateAt tests for it.
            _arguments.emplace_back(-1, turns);
        } else {
            _rotation_slots = {-1, -1, -1};
        }
    }
    for (int slot = 0; slot < _template->slot_count; ++slot) {
        if (slot == _rotation_slots[0] || slot == _rotation_slots[1] || slot == _rotation_slots[2])
            continue;
        const KVAL& model = _template->slots[slot];
        const bool numeric = IsNumericSlot(model);
        KOBJ* model_object = model.kind == kObject ? k_object_or_null(&model) : nullptr;
        // Other kinds, such as strings, are not animated; they keep the value from knot 0's call.
        if (!numeric && !model_object)
            continue;
        bool differs = false;
        for (int k = 1; k < n && !differs; ++k) {
            if (slot >= calls[k]->slot_count) {
                differs = true;
                break;
            }
            const KVAL& other = calls[k]->slots[slot];
            if (numeric)
                differs = !IsNumericSlot(other) || NumberOf(other) != NumberOf(model);
            else
                differs = other.kind != kObject || !k_object_or_null(&other) ||
                          !k_object_or_null(&other)->IsEqual(model_object);
        }
        // Arguments that are equal in all knots get no sub-spline, which keeps evaluation down to
        // what really changes.
        if (!differs)
            continue;
        KPTR<SPLINE> sub(new SPLINE);
        for (int k = 0; k < n; ++k) {
            const KVAL& slot_value = calls[k]->slots[slot];
            if (numeric) {
                KVAL v(NumberOf(slot_value));
                sub->AddKnot(v, _knots[k].code, _knots[k].param);
            } else {
                KOBJ* object = slot_value.kind == kObject ? k_object_or_null(&slot_value) : nullptr;
                if (!object || !object->SameClass(model_object)) {
                    std::string name;
                    model_object->GetTypeName(name);
                    k_error("spline: object mismatch, knot %d (%s)", k + 1, name.c_str());
                }
                sub->AddKnot(slot_value, _knots[k].code, _knots[k].param);
            }
            SPLINE_KNOT& added = sub->_knots.back();
            // AddKnot does not set these, and PrepareControls needs them for tcb knots.
            added.tension = _knots[k].tension, added.continuity = _knots[k].continuity, added.bias = _knots[k].bias;
        }
        sub->_dynamic = false;
        sub->_start = sub->_knots[0].time;
        if (numeric)
            sub->PrepareControls();
        else
            sub->PrepareObject();
        sub->_prepared = true;
        _arguments.emplace_back(slot, sub);
    }
    // Children are not part of the parent's own call here, so they are handled separately once the
    // arguments are done.
    BuildChildSplines();
}

// Builds one object spline per child of knot 0's node; PrepareObject calls back here, so the whole
// hierarchy below is covered. Does nothing if knot 0 is not a node.
void SPLINE::BuildChildSplines() {
    _children.clear();
    auto* first = dynamic_cast<KNODE*>(k_object_or_null(&_knots[0].value));
    if (!first)
        return;
    const int n = Count();
    for (int index = 0;; ++index) {
        KNODE* model = first->ChildAt(index);
        // Knot 0 decides the number of children. If it has two, a third child in another knot is
        // ignored, while a missing or differently typed one is an error.
        if (!model)
            break;
        KPTR<SPLINE> sub(new SPLINE);
        for (int k = 0; k < n; ++k) {
            auto* node = dynamic_cast<KNODE*>(k_object_or_null(&_knots[k].value));
            KNODE* child = node ? node->ChildAt(index) : nullptr;
            if (!child || !child->SameClass(model))
                k_error("Spline hierarchy mismatch, child %d of knot %d", index + 1, k + 1);
            KVAL value(static_cast<KOBJ*>(child));
            sub->AddKnot(value, _knots[k].code, _knots[k].param);
            SPLINE_KNOT& added = sub->_knots.back();
            added.tension = _knots[k].tension, added.continuity = _knots[k].continuity, added.bias = _knots[k].bias;
        }
        sub->_dynamic = false;
        sub->_start = sub->_knots[0].time;
        sub->PrepareObject();
        sub->_prepared = true;
        _children.push_back(sub);
    }
}

// Index of the first knot whose param is at least t, or the last knot if there is none. Among
// knots with equal params the earliest wins. Callers make sure there are knots, as an empty spline
// would give -1.
int SPLINE::KnotAtOrAfter(double t) const {
    for (int k = 0; k < Count(); ++k)
        if (_knots[k].param >= t)
            return k;
    return Count() - 1;
}

// The code of knot k describes the segment from k - 1 to k. For the knot after a Bezier group, k -
// 1 is the last control, which is also the curve's end value.
double SPLINE::NumberAt(double t) const {
    const int k = KnotAtOrAfter(t);
    auto value = [&](int i) { return NumberOf(_knots[i].value); };
    // Exactly on a bezier knot the curve has already ended, so the last control answers: with 0 at
    // time 0 and bezier values 10, 20, 30 at time 1, the result at 1 is 30.
    if (_knots[k].param == t || k == 0) {
        int last = k;
        while (last + 1 < Count() && _knots[last + 1].code == kKnotBezierControl)
            ++last;
        return value(_knots[k].code == kKnotBezier ? last : k);
    }
    const double t0 = _knots[k - 1].param, t1 = _knots[k].param;
    const double u = t1 > t0 ? (t - t0) / (t1 - t0) : 1;
    switch (_knots[k].code) {
    // A jump holds the previous value until its own param is reached.
    case kKnotJump: return value(k - 1);
    case kKnotLine: return value(k - 1) + (value(k) - value(k - 1)) * u;
    case kKnotBezier: {
        if (k + 2 >= Count())
            k_error("Unexpected spline code!!");
        return Cubic(value(k - 1), value(k), value(k + 1), value(k + 2), u);
    }
    case kKnotSmooth:
    case kKnotTcb: {
        const int code = _knots[k].code;
        // A run of a single smooth or tcb knot has just one segment and is drawn as a straight
        // line; handles are used only when a neighbouring segment has the same code.
        const bool several = (k >= 2 && _knots[k - 1].code == code) || (k + 1 < Count() && _knots[k + 1].code == code);
        if (!several)
            return value(k - 1) + (value(k) - value(k - 1)) * u;
        return Cubic(value(k - 1), _out[k - 1], _in[k], value(k), u);
    }
    default: k_error("Unexpected spline code!!");
    }
}

// Follows the same segment rules as NumberAt, but blends orientations. Tcb segments are treated
// like lines, without their tension, continuity or bias, and smooth ones raise an error.
QUAT SPLINE::QuatAt(double t) const {
    const int k = KnotAtOrAfter(t);
    auto value = [&](int i) { return static_cast<KQUAT*>(k_object_or_null(&_knots[i].value))->q; };
    if (_knots[k].param == t || k == 0) {
        int last = k;
        while (last + 1 < Count() && _knots[last + 1].code == kKnotBezierControl)
            ++last;
        return value(_knots[k].code == kKnotBezier ? last : k);
    }
    const double t0 = _knots[k - 1].param, t1 = _knots[k].param;
    const double u = t1 > t0 ? (t - t0) / (t1 - t0) : 1;
    switch (_knots[k].code) {
    case kKnotJump: return value(k - 1);
    case kKnotLine:
    case kKnotTcb: return QUAT::InterpolateOrientation(value(k - 1), value(k), u);
    case kKnotBezier: {
        if (k + 2 >= Count())
            k_param_error(KRoutineOf<&kspline::spline>, 0, "invalid Bezier order for quaternions");
        QUAT p[4] = {value(k - 1), value(k), value(k + 1), value(k + 2)};
        // De Casteljau's scheme: four orientations are blended pairwise to three, then two, then
        // one. Working in place needs ascending i, since p[i + 1] must still hold the value of the
        // level before.
        for (int level = 3; level > 0; --level)
            for (int i = 0; i < level; ++i)
                p[i] = QUAT::InterpolateOrientation(p[i], p[i + 1], u);
        return p[0];
    }
    case kKnotSmooth: k_param_error(KRoutineOf<&kspline::spline>, 0, "MSPLINE not implemented for quaternions");
    default: k_error("Unexpected spline code!!");
    }
}

// Leaves the value at t in _current. Works on the params and preparation as they stand, which is
// why sub-splines are evaluated through it and not through Evaluate.
void SPLINE::EvaluateAt(double t) {
    if (_knots.empty())
        return;
    // Outside the knots the first or last value is held; nothing is extrapolated.
    t = std::clamp(t, _knots.front().param, _knots.back().param);
    if (_kind == Kind::kNumber) {
        // The result is a real even if the knots were integers.
        k_set_real(NumberAt(t), &_current);
        return;
    }
    if (_kind == Kind::kQuat) {
        k_set_object(new KQUAT(QuatAt(t)), &_current);
        return;
    }
    // Rebuild the object from its call with the animated arguments in place.
    KPTR<ACTION> call(k_object_or_null(&_knots[0].value)->MakeAction());
    for (auto& [slot, sub] : _arguments) {
        if (!sub)
            k_error("Missing subspline!!");
        sub->EvaluateAt(t);
        if (slot < 0) {
            auto* turn = dynamic_cast<KQUAT*>(k_object_or_null(&sub->_current));
            if (!turn)
                k_param_error(KRoutineOf<&kspline::spline>, 0, "must be a quaternion");
            double rz = 0, rx = 0, ry = 0;
            turn->q.ToEuler(&rz, &rx, &ry);
            k_set_real(rx, &call->slots[_rotation_slots[0]]);
            k_set_real(ry, &call->slots[_rotation_slots[1]]);
            k_set_real(rz, &call->slots[_rotation_slots[2]]);
            continue;
        }
        if (sub->_kind != Kind::kNumber) {
            k_copy_val(&sub->_current, &call->slots[slot]);
            continue;
        }
        const double v = k_number(&sub->_current);
        // Knot 0's call decides the type. An integer slot stays an integer, rounded to nearest
        // with halves away from zero, so 2.5 becomes 3.
        if (call->slots[slot].kind == kInt)
            k_set_int(std::int32_t(std::lround(v)), &call->slots[slot]);
        else
            k_set_real(v, &call->slots[slot]);
    }
    // The new object comes from running the call as command text, so it passes through the
    // command's own argument handling.
    const std::string text = k_command_text(0, call.get());
    KVAL made = k_execute(text.c_str());
    k_copy_val(&made, &_current);
    auto* parent = dynamic_cast<KNODE*>(k_object_or_null(&_current));
    for (KPTR<SPLINE>& child : _children) {
        child->EvaluateAt(t);
        auto* node = dynamic_cast<KNODE*>(k_object_or_null(&child->_current));
        if (parent && node) {
            // A node has to leave its old parent before it is attached. Attaching as last child,
            // in index order, keeps the order of knot 0's children.
            if (node->Parent())
                node->Detach();
            parent->Attach(node, kAttachLastChild);
        }
    }
}

// Replaces the params by the distance travelled from knot 0, leaving the times alone. Knot 0's
// class decides whether points or transform origins are measured; other kinds raise an error.
void SPLINE::DistanceParams() {
    if (_knots.empty())
        return;
    KOBJ* prototype = k_object_or_null(&_knots[0].value);
    auto* point = dynamic_cast<PT*>(prototype);
    auto* tform = dynamic_cast<TFORM*>(prototype);
    if (!point && !tform)
        k_param_error(KRoutineOf<&kspline::spline>, 0, "Scaling based on distance applies to PT or TFORM splines");
    auto position = [&](int k) {
        KOBJ* object = k_object_or_null(&_knots[k].value);
        if (auto* p = dynamic_cast<PT*>(object))
            return p->Vector();
        auto* t = static_cast<TFORM*>(object);
        return DVEC3{t->Param(kOx), t->Param(kOy), t->Param(kOz)};
    };
    double distance = 0;
    _knots[0].param = 0;
    for (int k = 1; k < Count(); ++k) {
        // A transform path does not count the jump into a new subpath.
        if (!(tform && _knots[k].code == kKnotJump))
            distance += (position(k) - position(k - 1)).Length();
        _knots[k].param = distance;
    }
    // The knots of a Bezier group take the param of the group's last knot.
    for (int k = 0; k < Count(); ++k)
        if (_knots[k].code == kKnotBezier) {
            // Distance inside a group is summed along its control values, not along the curve: x =
            // 0 followed by bezier values 1, 2, 4 gives all three the param 4.
            int last = k;
            while (last + 1 < Count() && _knots[last + 1].code == kKnotBezierControl)
                ++last;
            for (int j = k; j <= last; ++j)
                _knots[j].param = _knots[last].param;
        }
}

// The returned pointer refers to _current, which the next evaluation overwrites. Without knots it
// is returned as it stands.
const KVAL* SPLINE::Evaluate(double time, bool normalize, bool geometric) {
    if (_knots.empty())
        return &_current;
    // Starting again from the times keeps a scale set by an earlier call from carrying over.
    for (SPLINE_KNOT& knot : _knots)
        knot.param = knot.time;
    if (geometric)
        DistanceParams();
    // Must follow the distance step, since it rescales whatever params are there. Times 2, 3 and 6
    // become 0, 0.25 and 1.
    if (normalize) {
        const double first = _knots.front().param, last = _knots.back().param;
        // Knots all at one place: every param is 0, and the first value answers.
        const double span = last - first;
        for (SPLINE_KNOT& knot : _knots)
            knot.param = span != 0 ? (knot.param - first) / span : 0;
    }
    if (_dynamic || !_prepared) {
        if (_kind == Kind::kObject)
            PrepareObject();
        else
            PrepareControls();
        _prepared = true;
    } else if (_kind == Kind::kNumber) {
        PrepareControls();  // the params may have changed scale
    }
    EvaluateAt(time);
    // A dynamic spline drops its preparation after each use, so changes made to the knot objects
    // in between are picked up by the next call.
    if (_dynamic) {
        _template = nullptr;
        _arguments.clear();
        _children.clear();
        for (SPLINE_KNOT& knot : _knots)
            knot.action = nullptr;
        _prepared = false;
    }
    return &_current;
}

// Returns a new list of param and time in turn, the layout geo2para reads. The params are
// distances only if DistanceParams ran and no Evaluate on another scale came after it.
LIST* SPLINE::DistanceMap() const {
    auto* list = new LIST(2 * Count());
    for (int k = 0; k < Count(); ++k) {
        k_set_real(_knots[k].param, &list->items[2 * k]);
        k_set_real(_knots[k].time, &list->items[2 * k + 1]);
    }
    return list;
}

// Starts at knot 1 because knot 0 is itself a jump that ends no section. Params 0, 10, 10, 20 with
// a jump at the third knot give 10 and 20.
LIST* SPLINE::SectionEnds() const {
    std::vector<double> ends;
    for (int k = 1; k < Count(); ++k)
        if (_knots[k].code == kKnotJump)
            ends.push_back(_knots[k - 1].param);
    if (Count() > 0)
        ends.push_back(_knots.back().param);
    auto* list = new LIST(int(ends.size()));
    for (std::size_t i = 0; i < ends.size(); ++i)
        k_set_real(ends[i], &list->items[i]);
    return list;
}

// Looks up d in ascending distance and param pairs and interpolates linearly. In the table 0, 0,
// 10, 1, 30, 2 the distance 20 gives 1 + 10 / 20 = 1.5. A null list or one without a full pair
// raises an error; an odd last entry is ignored.
double geo2para(LIST* map, double d) {
    const int m = map ? map->count / 2 : 0;
    if (m <= 0)
        ThrowError("geo2para: mapping table has less than 2 entries!");
    auto distance = [&](int i) { return k_number(&map->items[2 * i]); };
    auto param = [&](int i) { return k_number(&map->items[2 * i + 1]); };
    // Distances beyond the table take the value at its nearest end.
    d = std::clamp(d, distance(0), distance(m - 1));
    for (int i = 0; i < m; ++i) {
        if (distance(i) < d)
            continue;
        // An exact hit returns the first matching entry, so where a jump repeats a distance, the
        // end of the earlier section answers.
        if (distance(i) == d)
            return param(i);
        if (i == 0)
            break;
        const double d0 = distance(i - 1), d1 = distance(i);
        return param(i - 1) + (param(i) - param(i - 1)) * (d - d0) / (d1 - d0);
    }
    ThrowError("geo2para: invalid distance");
}

// Evaluating sets the spline's params back to its times, so the map has to be taken beforehand.
// Raises an error if the result is not a TFORM.
TFORM* SplineXformAtDistance(SPLINE& spline, double distance, LIST* map) {
    const double time = geo2para(map, distance);
    // The map holds raw knot times; evaluated on that scale so that the whole path is used.
    const KVAL* value = spline.Evaluate(time, false, false);
    auto* at = value->kind == kObject ? dynamic_cast<TFORM*>(k_object_or_null(value)) : nullptr;
    if (!at)
        ThrowError("spl_euclid_xform: spline requires XFORMs");
    const double ox = at->Param(kOx), oy = at->Param(kOy), oz = at->Param(kOz);
    const double values[19] = {ox, oy, oz, 1, 1, 1, 1, at->Param(kRx), at->Param(kRy), at->Param(kRz),
                               ox, oy, oz, 0, 0, 0, 0, 0, 0};
    return new TFORM(values, false);
}

namespace kspline {

// Only the list's count is used here; Build fetches the items from the running call. Init has to
// come after Build because it reads the finished knots.
SPLINE* spline(KListCount list, double time, double increment, double tension, double continuity, double bias,
               std::int32_t dynamic, std::int32_t value) {
    (void)value;
    auto* made = new SPLINE;
    made->Build(list.count, time, increment, tension, continuity, bias, dynamic != 0);
    made->Init();
    return made;
}

// Passes the switches on as booleans and returns the spline's own current value, not a copy. The
// attach argument has no effect here.
const KVAL* splineval(SPLINE* spline_object, double time, std::int32_t normalize, std::int32_t attach,
                      std::int32_t geometric) {
    (void)attach;
    if (!spline_object)
        k_param_error(KRoutineOf<&splineval>, 0, "SPLINE required");
    return spline_object->Evaluate(time, normalize != 0, geometric != 0);
}

#define FW_REAL0(name) {name, nullptr, kTypeReal | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}
// The records stand in the order of the handler's parameters, with kParLast on the final one.
constexpr ParamRecord kSplineParams[] = {
    {"list", nullptr, kTypeAny | kParList, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    FW_REAL0("time"),
    {"increment", nullptr, kTypeReal | kParConstantDefault, nullptr, nullptr, nullptr, 1, nullptr, 0, nullptr, 0},
    FW_REAL0("tension"), FW_REAL0("continuity"), FW_REAL0("bias"),
    {"dynamic", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 1, nullptr, 0,
     nullptr, 0},
    // Named in the command's table; the knots come from the list.
    {"value", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
#undef FW_REAL0
// The first argument is restricted by the tag "spln", the same one SPLINE is registered with, so
// the two have to stay equal.
constexpr ParamRecord kSplinevalParams[] = {
    {"spline", nullptr, kTypeObject, nullptr, nullptr, nullptr, 0, nullptr, KTag("spln"), nullptr, 0},
    {"time", nullptr, kTypeReal, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"normalize", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 1, nullptr, 0,
     nullptr, 0},
    {"attach", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 1, nullptr, 0, nullptr,
     0},
    {"geometric", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0,
     nullptr, 0, nullptr, 0},
};

}  // namespace kspline

// The static initialiser runs once, so repeated calls install nothing further.
void InstallSplineHandlers() {
    static const bool installed = [] {
        InstallHandler<&kspline::spline>("spline", kspline::kSplineParams);
        InstallHandler<&kspline::splineval>("splineval", kspline::kSplinevalParams);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
