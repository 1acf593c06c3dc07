#pragma once

// Rotations as quaternions: x, y, z the vector part, w the scalar part. Angles inside are radians.

#include "titler/model/geometry/vectors.h"

namespace fw::titler {

struct QUAT {
    double x = 0, y = 0, z = 0, w = 1;

    static QUAT Identity() { return {}; }
    void Set(double px, double py, double pz, double pw) { x = px, y = py, z = pz, w = pw; }
    QUAT Add(const QUAT& q) const { return {x + q.x, y + q.y, z + q.z, w + q.w}; }
    QUAT Sub(const QUAT& q) const { return {x - q.x, y - q.y, z - q.z, w - q.w}; }
    QUAT Scale(double s) const { return {x * s, y * s, z * s, w * s}; }
    double Dot(const QUAT& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    bool operator==(const QUAT&) const = default;

    // this := this . q (Hamilton product, this on the left).
    void MulInPlace(const QUAT& q) { *this = Mul(q); }
    QUAT Mul(const QUAT& q) const;
    QUAT Inverse() const;
    QUAT Exp() const;
    QUAT Log() const;
    void Pow(double t);
    // Keeps the angle; makes the vector part a unit axis times sin(angle).
    void Normalize() { Pow(1); }
    static QUAT Bisect(const QUAT& p, const QUAT& q);
    static QUAT Reflect(const QUAT& p, const QUAT& q);
    // v := vector part of q (v, 0) q^-1.
    void Rotate(DVEC3* v) const;
    MAT4 ToMatrix() const;
    // By the largest diagonal element; the identity when degenerate (below `epsilon`).
    static QUAT FromMatrix(const MAT4& m, double epsilon = kEpsilon);
    static QUAT FromMatrixTrace(const MAT4& m);
    // No sign flip for the shorter arc.
    static QUAT Slerp(const QUAT& p, const QUAT& q, double t);
    // Between two unit vectors.
    static QUAT FromTwoVectors(const DVEC3& a, const DVEC3& b);
    // The rotation taking direction d1 with up u1 onto d2 with up u2 (all unit).
    static QUAT FromFrames(const DVEC3& d1, const DVEC3& u1, const DVEC3& d2, const DVEC3& u2);
    static QUAT InterpolateOrientation(const QUAT& a, const QUAT& b, double t);
    // Through a two-dimensional transform of those rotations (degrees): only the turn about z
    // survives, with the transform's status note when rx or ry were not 0.
    static QUAT FromEuler(double rx, double ry, double rz);
    // The matrix's rotation angles in degrees.
    void ToEuler(double* rz, double* rx, double* ry) const;
};

}  // namespace fw::titler
