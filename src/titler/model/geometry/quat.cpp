/*
 * Builds, combines and interpolates rotations, and converts them to and from matrices. Products
 * apply the right-hand factor first, and matrices hold the images of the axes in their rows; both
 * conversions depend on that layout. FromFrames builds on FromTwoVectors and Rotate, and
 * InterpolateOrientation on FromFrames and Slerp.
 */
#include "titler/model/geometry/quat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fw::titler {

QUAT QUAT::Mul(const QUAT& q) const {
    return {x * q.w + w * q.x + y * q.z - z * q.y, y * q.w + w * q.y + z * q.x - x * q.z,
            z * q.w + x * q.y + w * q.z - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
}

QUAT QUAT::Inverse() const {
    // Dividing by the squared length makes this a true inverse for lengths other than 1; the
    // quaternion must not be zero.
    const double n = Dot(*this);
    return {-x / n, -y / n, -z / n, w / n};
}

QUAT QUAT::Exp() const {
    // The vector part is axis times half the turning angle; w is ignored. Near zero, sin(a) / a is
    // taken as its limit, 1.
    const double a = std::sqrt(x * x + y * y + z * z);
    const double s = a > 1e-5 ? std::sin(a) / a : 1;
    return {x * s, y * s, z * s, std::cos(a)};
}

QUAT QUAT::Log() const {
    const double a = std::sqrt(x * x + y * y + z * z);
    QUAT r = *this;
    if (a > 0) {
        // atan2 recovers the half angle whatever the quaternion's length, so that length is lost
        // in the result.
        const double s = std::atan2(a, w) / a;
        r.x *= s, r.y *= s, r.z *= s;
    }
    r.w = 0;
    return r;
}

// Multiplies the turning angle by t, taking the half angle from w alone. A quarter turn has w =
// 0.7071, half angle 45 degrees; t = 0.5 leaves 22.5, an eighth of a turn.
void QUAT::Pow(double t) {
    // Rounding may carry w just past 1.
    const double a = std::acos(std::clamp(w, -1.0, 1.0));
    w = std::cos(a * t);
    DVEC3 v{x, y, z};
    v.Normalize();
    v *= std::sin(a * t);
    x = v.x, y = v.y, z = v.z;
}

QUAT QUAT::Bisect(const QUAT& p, const QUAT& q) {
    QUAT r = p.Add(q);
    r.Normalize();
    return r;
}

QUAT QUAT::Reflect(const QUAT& p, const QUAT& q) { return q.Scale(2 * p.Dot(q)).Sub(p); }

void QUAT::Rotate(DVEC3* v) const {
    // Using the inverse, not just the conjugate, cancels the quaternion's length, so the vector is
    // not scaled.
    const QUAT r = Mul({v->x, v->y, v->z, 0}).Mul(Inverse());
    v->Set(r.x, r.y, r.z);
}

MAT4 QUAT::ToMatrix() const {
    MAT4 m;
    const double n = Dot(*this);
    // For a unit quaternion the first test catches turns below about half a degree, which give the
    // default matrix.
    if (std::fabs(w - 1) < 1e-5 || n < 1e-5)
        return m;
    const double s = 2 / n, xs = x * s, ys = y * s, zs = z * s;
    m[0] = 1 - (y * ys + z * zs);
    m[1] = w * zs + x * ys;
    m[2] = x * zs - w * ys;
    m[4] = x * ys - w * zs;
    m[5] = 1 - (x * xs + z * zs);
    m[6] = w * xs + y * zs;
    m[8] = w * ys + x * zs;
    m[9] = y * zs - w * xs;
    m[10] = 1 - (x * xs + y * ys);
    return m;
}

namespace {

QUAT FromLargestDiagonal(const MAT4& m, double epsilon, bool identity_when_small) {
    static constexpr int kNext[3] = {1, 2, 0};
    int i = 0;
    if (m[5] > m[0])
        i = 1;
    if (m[10] > m[i * 5])
        i = 2;
    const int j = kNext[i], k = kNext[j];
    auto at = [&](int row, int column) { return m[row * 4 + column]; };
    // For a rotation matrix r is twice the component at i. Starting from the largest diagonal
    // element keeps the divisions by r away from zero: a half turn about z has diagonal -1, -1, 1,
    // so i = 2, r = 2, z = 1 and w = 0.
    const double r = std::sqrt(at(i, i) - (at(j, j) + at(k, k)) + 1);
    if (identity_when_small && r < epsilon)
        return {};
    double q[3];
    q[i] = r / 2;
    q[j] = (0.5 / r) * (at(i, j) + at(j, i));
    q[k] = (0.5 / r) * (at(i, k) + at(k, i));
    return {q[0], q[1], q[2], (0.5 / r) * (at(j, k) - at(k, j))};
}

}  // namespace

QUAT QUAT::FromMatrix(const MAT4& m, double epsilon) { return FromLargestDiagonal(m, epsilon, true); }

QUAT QUAT::FromMatrixTrace(const MAT4& m) {
    const double t = m[0] + m[5] + m[10];
    // A positive trace means |w| above 1/2, so dividing by r = 2w is well conditioned; otherwise a
    // vector component is the better divisor.
    if (t > 0) {
        const double r = std::sqrt(t + 1);
        return {(0.5 / r) * (m[6] - m[9]), (0.5 / r) * (m[8] - m[2]), (0.5 / r) * (m[1] - m[4]), r / 2};
    }
    return FromLargestDiagonal(m, 0, false);
}

QUAT QUAT::Slerp(const QUAT& p, const QUAT& q, double t) {
    const double c = p.Dot(q);
    if (1 + c > 1e-5) {
        double wp, wq;
        // Nearly equal inputs use linear weights, because sin(a) would approach zero. This also
        // keeps a dot product rounded above 1 away from acos.
        if (1 - c > 1e-5) {
            const double a = std::acos(c);
            wp = std::sin((1 - t) * a) / std::sin(a);
            wq = std::sin(t * a) / std::sin(a);
        } else {
            wp = 1 - t, wq = t;
        }
        return p.Scale(wp).Add(q.Scale(wq));
    }
    const QUAT r{-p.y, p.x, -p.w, p.z};
    const double wp = std::sin((0.5 - t) * std::numbers::pi), wq = std::sin(t * std::numbers::pi);
    return {wp * p.x + wq * r.x, wp * p.y + wq * r.y, wp * p.z + wq * r.z, r.w};
}

QUAT QUAT::FromTwoVectors(const DVEC3& a, const DVEC3& b) {
    // Cosine of half the angle, from the half-angle formula: perpendicular vectors have dot 0 and
    // w = 0.7071. Opposite vectors give w = 0 and a zero cross product, hence the separate choice
    // of axis.
    const double w = std::sqrt(std::max(0.0, (a.Dot(b) + 1) / 2));
    DVEC3 axis;
    if (w > 1e-5) {
        axis.Cross(a, b);
        axis.Normalize();
    } else {
        // Any axis perpendicular to a: cross it with the world axis it is least aligned with.
        const DVEC3 other = std::fabs(a.x) < 0.9 ? DVEC3{1, 0, 0} : DVEC3{0, 1, 0};
        axis.Cross(a, other);
        axis.Normalize();
    }
    const double s = std::sqrt(std::max(0.0, 1 - w * w));
    return {axis.x * s, axis.y * s, axis.z * s, w};
}

namespace {

QUAT HalfTurnAbout(const DVEC3& axis) {
    DVEC3 n = axis;
    n.Normalize();
    return {n.x, n.y, n.z, 0};
}

}  // namespace

// Works in two steps: p turns d1 onto d2, then r rolls about d2 until the carried up meets u2.
// Each up must be perpendicular to its direction.
QUAT QUAT::FromFrames(const DVEC3& d1, const DVEC3& u1, const DVEC3& d2, const DVEC3& u2) {
    const double c = d1.Dot(d2);
    QUAT p;
    if (std::fabs(1 - std::fabs(c)) > 1e-8)
        p = FromTwoVectors(d1, d2);
    else if (c <= 0)
        p = HalfTurnAbout(u2);
    DVEC3 u = u1;
    p.Rotate(&u);
    const double e = u.Dot(u2);
    QUAT r;
    if (std::fabs(1 - std::fabs(e)) > 1e-8) {
        // Normalize keeps the angle held in w and rescales d2 to fit. The dot product e does not
        // tell which way to roll, so both ways are tried and the one ending nearer u2 is kept.
        r = {d2.x, d2.y, d2.z, std::sqrt((e + 1) / 2)};
        r.Normalize();
        DVEC3 forward = u, backward = u;
        r.Rotate(&forward);
        const QUAT inverse = r.Inverse();
        inverse.Rotate(&backward);
        if (backward.Dot(u2) > forward.Dot(u2))
            r = inverse;
    } else if (e <= 0) {
        r = HalfTurnAbout(d2);
    }
    return r.Mul(p);
}

// Compares the frames that a and b produce, so negating either quaternion changes nothing in r. At
// t = 0 the result is a; at t = 1 it has the orientation of b.
QUAT QUAT::InterpolateOrientation(const QUAT& a, const QUAT& b, double t) {
    DVEC3 da{0, 0, -1}, ua{0, 1, 0}, db{0, 0, -1}, ub{0, 1, 0};
    a.Rotate(&da), a.Rotate(&ua), b.Rotate(&db), b.Rotate(&ub);
    const QUAT r = FromFrames(da, ua, db, ub);
    return Slerp(QUAT{}, r, t).Mul(a);
}

}  // namespace fw::titler
