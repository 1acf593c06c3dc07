#pragma once

// Plain geometry values of the title model: 2-D points, 3-D and homogeneous 4-D vectors,
// four-corner quads and 4x4 matrices of row vectors (p' = p x M, translation in m12, m13, m14,
// m3, m7, m11 the perspective column). Copied by value; no ownership, no locks. Model units
// have y growing upward.

#include <cstdint>

#include "platform/archive/archive.h"

struct RECT;

namespace fw::titler {

// The near-zero test of the geometry: an absolute 1e-16.
inline constexpr double kEpsilon = 1e-16;
// Degrees to radians and back.
inline constexpr double kDegreesToRadians = 0.017453292519943295;
inline constexpr double kRadiansToDegrees = 57.29577951308232;

struct MAT4;

struct DPOINT {
    double x = 0, y = 0;

    void Set(double px, double py) { x = px, y = py; }
    DPOINT operator+(DPOINT o) const { return {x + o.x, y + o.y}; }
    DPOINT operator-(DPOINT o) const { return {x - o.x, y - o.y}; }
    DPOINT operator*(double s) const { return {x * s, y * s}; }
    DPOINT operator-() const { return {-x, -y}; }
    DPOINT& operator+=(DPOINT o) { x += o.x, y += o.y; return *this; }
    DPOINT& operator-=(DPOINT o) { x -= o.x, y -= o.y; return *this; }
    DPOINT& operator*=(double s) { x *= s, y *= s; return *this; }
    bool operator==(const DPOINT&) const = default;

    double Distance(DPOINT other) const;
    double Dot(double px, double py) const { return px * x + py * y; }
    double Length() const;
    // Returns the old length; left alone when already of unit length (within 1e-16 in the
    // squared length), set to 0 when the length is within 1e-16 of 0.
    double Normalize();
    // Squared distance of this point to the segment a-b.
    double SegmentDistanceSq(DPOINT a, DPOINT b) const;
    // Signed angle in degrees at this point, from the direction to a to the direction to b,
    // positive counter-clockwise.
    double AngleTo(DPOINT a, DPOINT b) const;
    void TransformBy(const MAT4& matrix);
    void Transform(DPOINT* out, const MAT4& matrix) const;
    // Without the translation.
    void TransformVector(DPOINT* out, const MAT4& matrix) const;
    // The point that the matrix's 2-D projective part maps onto this one.
    void InverseTransform(DPOINT* out, const MAT4& matrix) const;
    void Serialize(CArchive& ar);
};

struct DVEC3 {
    double x = 0, y = 0, z = 0;

    DVEC3() = default;
    DVEC3(double px, double py, double pz) : x(px), y(py), z(pz) {}
    explicit DVEC3(DPOINT p) : x(p.x), y(p.y), z(0) {}

    void Set(double px, double py, double pz) { x = px, y = py, z = pz; }
    DVEC3 operator+(const DVEC3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    DVEC3 operator-(const DVEC3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    DVEC3 operator*(double s) const { return {x * s, y * s, z * s}; }
    DVEC3& operator+=(const DVEC3& o) { x += o.x, y += o.y, z += o.z; return *this; }
    DVEC3& operator-=(const DVEC3& o) { x -= o.x, y -= o.y, z -= o.z; return *this; }
    DVEC3& operator*=(double s) { x *= s, y *= s, z *= s; return *this; }
    bool operator==(const DVEC3&) const = default;

    double Length() const;
    double Dot(const DVEC3& o) const { return x * o.x + y * o.y + z * o.z; }
    // this = a x b; returns its length.
    double Cross(const DVEC3& a, const DVEC3& b);
    // 0 when within 1e-16.
    double Distance(const DVEC3& o) const;
    void Lerp(const DVEC3& a, const DVEC3& b, double t);
    // Every coordinate differs by less than `frame_height` x tolerance.
    bool NearlyEqual(const DVEC3& o, double tolerance, double frame_height) const;
    void Negate() { x = -x, y = -y, z = -z; }
    double Normalize();
    void TransformBy(const MAT4& matrix);
    void Transform(DVEC3* out, const MAT4& matrix) const;
};

struct DVEC4 {
    double x = 0, y = 0, z = 0, w = 0;

    DVEC4() = default;
    DVEC4(double px, double py, double pz, double pw) : x(px), y(py), z(pz), w(pw) {}
    explicit DVEC4(const DVEC3& v) : x(v.x), y(v.y), z(v.z), w(1) {}
    explicit DVEC4(DPOINT p) : x(p.x), y(p.y), z(0), w(1) {}

    void Set(double px, double py, double pz, double pw) { x = px, y = py, z = pz, w = pw; }
    DVEC4 operator+(const DVEC4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    DVEC4 operator-(const DVEC4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    DVEC4 operator*(double s) const { return {x * s, y * s, z * s, w * s}; }
    bool operator==(const DVEC4&) const = default;

    double Length() const;
    double Dot(const DVEC4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    double Distance(const DVEC4& o) const;
    void Lerp(const DVEC4& a, const DVEC4& b, double t);
    double Normalize();
    // x, y, z become the full row-vector products (w times the translation row); w is kept.
    void TransformBy(const MAT4& matrix);
};

struct DBOX;

// Four corners; from a box in the order bottom-left, bottom-right, top-right, top-left.
struct DQUAD {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;

    static DQUAD FromBox(const DBOX& box);
    static DQUAD FromBox(const DBOX& box, const MAT4& matrix);
    static DQUAD FromPoints(DPOINT p0, DPOINT p1, DPOINT p2, DPOINT p3);
    static DQUAD FromInts(int a0, int b0, int a1, int b1, int a2, int b2, int a3, int b3);

    DPOINT Corner(int i) const;
    void SetCorner(int i, DPOINT p);
    void Clear() { *this = DQUAD{}; }
    bool IsZero() const;
    bool operator==(const DQUAD&) const = default;
    DBOX Bounds() const;
    double MinX() const;
    double MaxX() const;
    double MinY() const;
    double MaxY() const;
    void TransformBy(const MAT4& matrix);
    void Offset(double dx, double dy);
    void RotateAbout(double sine, double cosine, DPOINT centre);
    // All four corners moved by the same vector, within 1e-6 per coordinate.
    bool IsTranslationOf(const DQUAD& other) const;
    bool IsAxisAligned() const;
    // The smallest squared distance to the four edges.
    double DistanceSq(DPOINT point) const;
};

// Row-major 4x4; element i is m[i / 4][i % 4], also reachable as (*this)[i].
struct MAT4 {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    double& operator[](int i) { return m[i >> 2][i & 3]; }
    double operator[](int i) const { return m[i >> 2][i & 3]; }
    bool operator==(const MAT4&) const = default;

    static MAT4 Identity() { return {}; }
    static MAT4 Translation(double x, double y, double z);
    static MAT4 Scaling(double x, double y, double z);
    MAT4 operator*(const MAT4& other) const;
    // The 2-D point through the matrix, divided by its w when that is neither 0 nor 1.
    DPOINT Apply(DPOINT point) const;
    // False for a singular matrix (the result is then the identity).
    bool Inverse(MAT4* result) const;

    // Builders; each starts from the identity except AddTranslate.
    void SetIdentity() { *this = MAT4{}; }
    void SetScale(double sx, double sy, double sz);
    void SetTranslate(double tx, double ty, double tz);
    void AddTranslate(double dx, double dy, double dz);
    void SetRotateX(double degrees);
    void SetRotateY(double degrees);
    void SetRotateZ(double degrees);
    // Angle pairs in degrees: a skews x (by y, by z), b skews y (by x, by z), c skews z (by x, by y).
    void SetSkew(const double (&a)[2], const double (&b)[2], const double (&c)[2]);
    void SetEuler(double a, double b, double c);
    void SetPerspective(double d);
    void SetBoxToBox(const DBOX& from, const DBOX& to);
    void SetRectToRect(const RECT& from, const RECT& to);
    // 0 identity, 1 scale, 2 translate, 3 Euler, 4-6 rotate about x, y, z (a), 7 perspective (a);
    // any other type leaves the matrix alone.
    void SetByType(int type, double a, double b, double c);
    void SetRectToBox(const RECT& rect, const DBOX& box);

    bool IsIdentity() const;
    bool IsIdentityWithin(double tolerance) const;
    bool HasRotation() const;
    void MultiplyBy(const MAT4& b) { *this = *this * b; }
    static void Product(const MAT4& a, const MAT4& b, MAT4* out) { *out = a * b; }
    void ScaleAll(double s);
    bool NearlyEqual(const MAT4& other, double tolerance = 1e-8) const;
    // Gauss-Jordan with full pivoting, in place; false (the matrix partly changed) when singular.
    bool Invert();
    // The angles of SetEuler in degrees; false when no rebuild matches within 1e-8.
    bool DecomposeEuler(double* a, double* b, double* c) const;
    // The sine of the angle between the images of the x and y axes.
    double ShearSine() const;
    void AxisScales(double xscale, double* height, double* width) const;
    // A 16-bit mask of elements exactly 0, one of elements exactly 1, then the other elements.
    void Serialize(CArchive& ar);
};

// The matrix that maps `box` (y up) onto `rect` (y down, measured from 0, 0).
MAT4 MatrixBoxToRect(const DBOX& box, const RECT& rect);

}  // namespace fw::titler
