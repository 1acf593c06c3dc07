/*
 * Keeps placement params in step with the matrix they make. Setters, edits and rescaling write the
 * params and then call Changed, which snaps near-neutral values and rebuilds the matrix through
 * BuildMatrix. Loading and duplicating carry the finished matrix across instead. MakeAction goes
 * the other way, turning an object back into the arguments of the command for it. Boxes follow the
 * same object pattern, with four edges and nothing derived.
 */
#include "titler/model/geometry/tform.h"

#include <cmath>
#include <string>

#include "titler/klang/kcommand.h"
#include "titler/klang/perform.h"
#include "titler/klang/utils.h"
#include "titler/model/geometry/quat.h"

namespace fw::titler {
namespace {

constexpr double kDegree = 0.017453292519943295;
// Neutral values in param order, with scales at 1. The archive leaves out params equal to these,
// so changing one would change what stored transforms load as.
constexpr double kDefaults[kParamCount] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Sets only the four entries of the turning plane and relies on a new MAT4 being the identity for
// the rest.
MAT4 Rotation(int axis, double degrees) {
    const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
    MAT4 r;
    if (axis == 0)
        r.m[1][1] = c, r.m[1][2] = s, r.m[2][1] = -s, r.m[2][2] = c;
    else if (axis == 1)
        r.m[0][0] = c, r.m[0][2] = -s, r.m[2][0] = s, r.m[2][2] = c;
    else
        r.m[0][0] = c, r.m[0][1] = s, r.m[1][0] = -s, r.m[1][1] = c;
    return r;
}

}  // namespace

MAT4 EulerMatrix(double rz, double rx, double ry) { return Rotation(1, ry) * Rotation(0, rx) * Rotation(2, rz); }

void ToEulerAngles(const MAT4& m, double* rz, double* rx, double* ry) {
    // EulerMatrix(a, b, c) is the matrix that SetEuler(a, b, c) builds.
    m.DecomposeEuler(rz, rx, ry);
}

namespace {

bool NearZero(double v) { return std::fabs(v) <= kEpsilon; }

// Multiplies translation, minus origin, scale, skew, rotation and plus origin, in that order,
// leaving out neutral factors. The tests are exact, so Changed must snap the params first.
MAT4 BuildMatrix(const std::array<double, kParamCount>& p) {
    MAT4 m;
    if (p[kTx] != 0 || p[kTy] != 0 || p[kTz] != 0)
        m = m * MAT4::Translation(p[kTx], p[kTy], p[kTz]);
    // One flag governs both origin shifts. They bracket scale, skew and rotation and must be
    // applied as a pair, since one alone would displace the result.
    const bool has_origin = p[kOx] != 0 || p[kOy] != 0 || p[kOz] != 0;
    if (has_origin)
        m = m * MAT4::Translation(-p[kOx], -p[kOy], -p[kOz]);
    if (p[kSx] != 1 || p[kSy] != 1 || p[kSz] != 1)
        m = m * MAT4::Scaling(p[kSx], p[kSy], p[kSz]);
    bool skewed = false;
    for (int i = kKxy; i <= kKzy; ++i)
        skewed |= p[i] != 0;
    if (skewed) {
        MAT4 k;
        // For a row vector this entry adds y times the tangent to x, so 45 degrees moves x by the
        // full y.
        k.m[1][0] = std::tan(p[kKxy] * kDegree);
        k.m[2][0] = std::tan(p[kKxz] * kDegree);
        k.m[0][1] = std::tan(p[kKyx] * kDegree);
        k.m[2][1] = std::tan(p[kKyz] * kDegree);
        k.m[0][2] = std::tan(p[kKzx] * kDegree);
        k.m[1][2] = std::tan(p[kKzy] * kDegree);
        m = m * k;
    }
    if (p[kRx] != 0 || p[kRy] != 0 || p[kRz] != 0)
        m = m * EulerMatrix(p[kRz], p[kRx], p[kRy]);
    if (has_origin)
        m = m * MAT4::Translation(p[kOx], p[kOy], p[kOz]);
    return m;
}

// The test against kNoValue is exact. With 5 stored, a value of 3 gives 8 when relative and 3
// otherwise.
void SetComponent(double& component, double value, bool relative) {
    if (value != kNoValue)
        component = value + (relative ? component : 0.0);
}

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(FBOX, "fbox")
IMPLEMENT_SERIAL(FBOX, KOBJ, 1)

FBOX::FBOX() : KOBJ(&FBOX::registration) {}
FBOX::FBOX(double left, double top, double right, double bottom) : KOBJ(&FBOX::registration) {
    box.Set(left, top, right, bottom);
}

void FBOX::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring())
        ar << box.left << box.top << box.right << box.bottom;
    else
        ar >> box.left >> box.top >> box.right >> box.bottom;
    AdjustOnLoad(ar);
}

KOBJ* FBOX::Duplicate() { return new FBOX(box.left, box.top, box.right, box.bottom); }

ACTION* FBOX::MakeAction() {
    KCOMMAND* command = FindCommand("fbox");
    if (!command)
        return nullptr;
    // The command takes top, bottom, left, right, unlike the constructor's left, top, right,
    // bottom.
    const KVAL arguments[] = {KVAL(box.top), KVAL(box.bottom), KVAL(box.left), KVAL(box.right)};
    return k_action_from_c_args(0, command, arguments);
}

int FBOX::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* fbox = dynamic_cast<FBOX*>(other);
    return fbox && fbox->box == box;
}

void FBOX::Rescale(double factor) {
    box.Set(box.left * factor, box.top * factor, box.right * factor, box.bottom * factor);
    AssignSerial(this);
}

KOBJ_IMPLEMENT_REGISTRATION(TFORM, "xfrm")
IMPLEMENT_SERIAL(TFORM, KOBJ, 1)

TFORM::TFORM() : KOBJ(&TFORM::registration) {}

// The overall scale v[3] is folded into the three axis scales and not kept: 2 with an x scale of
// 1.5 stores 3. The restriction must come before Changed, so that the matrix is built from the
// flattened params.
TFORM::TFORM(const double (&v)[19], bool local) : KOBJ(&TFORM::registration) {
    const double s = v[3];
    _params = {v[0], v[1], v[2], s * v[4], s * v[5], s * v[6], v[7], v[8], v[9],
               v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18]};
    RestrictTo2D();
    _local = local ? 1 : 0;
    Changed();
}

// Edits the params only, so the caller must follow with Changed to bring the matrix up to date.
// With both a z origin and an x rotation present, both are cleared but the message names the x
// rotation, which is checked later.
void TFORM::RestrictTo2D() {
    _two_dimensional = 1;
    struct Check { int param; const char* label; };
    static constexpr Check kChecks[] = {{kOz, "Z origin"}, {kTz, "Z translate"}, {kRx, "X rotate"},
                                        {kRy, "Y rotate"}, {kKxz, "Z skewing"},  {kKyz, "Z skewing"},
                                        {kKzx, "Z skewing"}, {kKzy, "Z skewing"}};
    const char* found = nullptr;
    for (const Check& check : kChecks)
        if (!NearZero(_params[check.param])) {
            _params[check.param] = 0;
            found = check.label;
        }
    if (found) {
        char text[128];
        std::snprintf(text, sizeof text, "Only two-dimensional XFORMs permitted -- no %s!", found);
        ShowStatusString(text);
    }
}

bool TFORM::IsIdentityParams() const {
    for (int i = 0; i < kParamCount; ++i)
        if (std::fabs(_params[i] - kDefaults[i]) > kEpsilon)
            return false;
    return true;
}

ACTION* TFORM::MakeAction() {
    KCOMMAND* maker = FindCommand("xform");
    if (!maker)
        return nullptr;
    const double sx = _params[kSx], sy = _params[kSy], sz = _params[kSz];
    // Equal scales go out as the overall scale with axes of 1, others as an overall 1 with their
    // own axes: 2, 2, 2 becomes 2 and 1, 1, 1. The constructor's multiplication restores either
    // form.
    const bool uniform = std::fabs(sx - sy) <= kEpsilon && std::fabs(sx - sz) <= kEpsilon;
    const double values[19] = {_params[kOx], _params[kOy], _params[kOz], uniform ? sx : 1.0, uniform ? 1.0 : sx,
                               uniform ? 1.0 : sy, uniform ? 1.0 : sz, _params[kRx], _params[kRy], _params[kRz],
                               _params[kTx], _params[kTy], _params[kTz], _params[kKxy], _params[kKxz],
                               _params[kKyx], _params[kKyz], _params[kKzx], _params[kKzy]};
    std::vector<KVAL> arguments;
    for (double value : values)
        arguments.emplace_back(value);
    arguments.emplace_back(std::int32_t(_local));
    return k_action_from_c_args(0, maker, arguments);
}

// Flattens the incoming transform before EditInPlace copies from it. The incoming one needs its
// own Changed, as its matrix would otherwise still hold the removed parts.
void TFORM::BeforeEdit(KOBJ* other) {
    auto* tform = dynamic_cast<TFORM*>(other);
    if (tform && _two_dimensional) {
        tform->RestrictTo2D();
        tform->Changed();
    }
}

int TFORM::EditInPlace(KOBJ* other) {
    auto* tform = dynamic_cast<TFORM*>(other);
    if (!tform)
        return 0;
    _params = tform->_params;
    _local = tform->_local;
    _two_dimensional = tform->_two_dimensional;
    Changed();
    return 1;
}

QUAT QUAT::FromEuler(double rx, double ry, double rz) {
    const double values[19] = {0, 0, 0, 1, 1, 1, 1, rx, ry, rz, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    KPTR<TFORM> tform(new TFORM(values, false));
    return FromMatrix(tform->Matrix());
}

void QUAT::ToEuler(double* rz, double* rx, double* ry) const { ToEulerAngles(ToMatrix(), rz, rx, ry); }

// One object serves all callers, so changing it through the pointer would change it for each of
// them. The static counted pointer keeps it alive.
TFORM* GetSharedIdentity() {
    static KPTR<TFORM> identity;
    if (!identity)
        identity = new TFORM;
    return identity.get();
}

// Must run after each direct write to the params. Snapping comes first because BuildMatrix, the
// archive mask and IsEqual all compare exactly.
void TFORM::Changed() {
    // Snap what is within epsilon of its neutral value.
    for (int i = 0; i < kParamCount; ++i)
        if (std::fabs(_params[i] - kDefaults[i]) <= kEpsilon)
            _params[i] = kDefaults[i];
    AssignSerial(this);
    _matrix = BuildMatrix(_params);
}

void TFORM::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(2);
        // Bit i stands for param i, and only values that differ from the default follow, in param
        // order. A transform with just a y translation (param 10) writes mask 1024 and one double.
        DWORD mask = 0;
        for (int i = 0; i < kParamCount; ++i)
            if (_params[i] != kDefaults[i])
                mask |= 1u << i;
        ar << mask;
        for (int i = 0; i < kParamCount; ++i)
            if (mask & (1u << i))
                ar << _params[i];
        _matrix.Serialize(ar);
        ar << static_cast<BYTE>(_local) << static_cast<BYTE>(_two_dimensional);
        return;
    }
    const WORD params_schema = SerializeSchema(ar, this, 2);
    // Below schema 2 there is no mask in the stream, so all 18 bits are set and all 18 values are
    // read.
    DWORD mask = (1u << kParamCount) - 1;
    if (params_schema >= 2)
        ar >> mask;
    for (int i = 0; i < kParamCount; ++i) {
        _params[i] = kDefaults[i];
        if (mask & (1u << i))
            ar >> _params[i];
    }
    // The matrix is read, not rebuilt, so it must stay in the stream between the params and the
    // two flags.
    _matrix.Serialize(ar);
    BYTE local = 0, two_dimensional = 0;
    ar >> local >> two_dimensional;
    _local = local, _two_dimensional = two_dimensional;
    AdjustOnLoad(ar);
}

KOBJ* TFORM::Duplicate() {
    auto* copy = new TFORM;
    copy->_params = _params;
    copy->_matrix = _matrix;
    copy->_local = _local;
    copy->_two_dimensional = _two_dimensional;
    return copy;
}

int TFORM::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* tform = dynamic_cast<TFORM*>(other);
    return tform && tform->_matrix == _matrix && tform->_params == _params && tform->_local == _local &&
           tform->_two_dimensional == _two_dimensional;
}

// Only lengths scale. With factor 2 a translation of 10 becomes 20, while scales and angles stay
// as they are.
void TFORM::Rescale(double factor) {
    for (int i : {kOx, kOy, kOz, kTx, kTy, kTz})
        _params[i] *= factor;
    Changed();
}

void TFORM::SetOrigin(double x, double y, double z, bool relative) {
    SetComponent(_params[kOx], x, relative);
    SetComponent(_params[kOy], y, relative);
    SetComponent(_params[kOz], z, relative);
    Changed();
}

void TFORM::SetTranslation(double x, double y, double z, bool relative) {
    SetComponent(_params[kTx], x, relative);
    SetComponent(_params[kTy], y, relative);
    SetComponent(_params[kTz], z, relative);
    Changed();
}

// Relative scales multiply. The overall value goes in first and the axis values work on its
// result: from 2, a relative 3 gives 6, and a relative x of 0.5 then gives 3. When not relative, a
// given axis value replaces the overall one for that axis.
void TFORM::SetScale(double s, double sx, double sy, double sz, bool relative) {
    if (s != kNoValue)
        for (int i = kSx; i <= kSz; ++i)
            _params[i] = s * (relative ? _params[i] : 1.0);
    const double axes[3] = {sx, sy, sz};
    for (int i = 0; i < 3; ++i)
        if (axes[i] != kNoValue)
            _params[kSx + i] = axes[i] * (relative ? _params[kSx + i] : 1.0);
    // Clamped after both steps, so two negative relative factors can still cancel out.
    for (int i = kSx; i <= kSz; ++i)
        if (_params[i] < 0)
            _params[i] = 0;
    Changed();
}

void TFORM::SetRotation(double rx, double ry, double rz, bool relative) {
    if (!relative) {
        SetComponent(_params[kRx], rx, false);
        SetComponent(_params[kRy], ry, false);
        SetComponent(_params[kRz], rz, false);
    } else {
        // The order y, x, z matters, because each step may rewrite all three angles and the next
        // starts from them.
        double angles[3] = {_params[kRx], _params[kRy], _params[kRz]};
        if (ry != kNoValue)
            AddRotationToAngles(angles, 1, ry);
        if (rx != kNoValue)
            AddRotationToAngles(angles, 0, rx);
        if (rz != kNoValue)
            AddRotationToAngles(angles, 2, rz);
        _params[kRx] = angles[0], _params[kRy] = angles[1], _params[kRz] = angles[2];
    }
    Changed();
}

// Adding to one angle is exact only if no turn stands before that axis in Ry Rx Rz. So y always
// adds, x needs ry near zero, and z needs both near zero: (10, 0, 30) plus 20 about x is (30, 0,
// 30). Plain sums are not wrapped, so 350 plus 20 about y stays 370.
void AddRotationToAngles(double (&angles)[3], int axis, double v) {
    double& rx = angles[0];
    double& ry = angles[1];
    double& rz = angles[2];
    if (axis == 1) {
        ry += v;
        return;
    }
    if (axis == 0 && NearZero(ry)) {
        rx += v;
        return;
    }
    if (axis == 2 && NearZero(rx) && NearZero(ry)) {
        rz += v;
        return;
    }
    // Otherwise the new turn goes in front of the current matrix and all three angles are taken
    // out again. A matrix cannot tell 0 from 360 degrees, so whole turns are lost here.
    const MAT4 current = EulerMatrix(rz, rx, ry);
    const MAT4 turned = (axis == 0 ? EulerMatrix(0, v, 0) : EulerMatrix(v, 0, 0)) * current;
    ToEulerAngles(turned, &rz, &rx, &ry);
}

void TFORM::SetSkew(const double (&k)[6], bool relative) {
    // Relies on the six skew params being consecutive and in the same order as k.
    for (int i = 0; i < 6; ++i)
        SetComponent(_params[kKxy + i], k[i], relative);
    Changed();
}

void SerializeFboxPtr(KPTR<FBOX>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }
void SerializeTformPtr(KPTR<TFORM>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

}  // namespace fw::titler
