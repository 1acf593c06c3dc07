/*
 * Carries out the arithmetic of points, vectors, quads and matrices. Points multiply from the
 * left, so in a product the left matrix acts first. Quads are transformed corner by corner through
 * DPOINT, which reads no perspective column; MAT4::Apply is the path that divides by w. The MAT4
 * builders overwrite the whole matrix, and the decompositions measure the images of the unit axes
 * or rebuild a matrix to check their answer.
 */
#include "titler/model/geometry/vectors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/object/gdi_types.h"
#include "titler/model/geometry/dbox.h"

namespace fw::titler {

namespace {

// Degrees to radians as the axis rotations compute it.
double AxisRadians(double degrees) { return degrees * std::numbers::pi * (1.0 / 180.0); }

// The caller passes the squared length, which lets one body serve two, three and four components.
template <class V>
double NormalizeVector(V& v, double squared) {
    const double length = std::sqrt(squared);
    // Doubles next to 1 lie more than 1e-16 away, so this passes only for a squared length of
    // exactly 1.
    if (std::fabs(squared - 1.0) <= kEpsilon)
        return length;
    if (length <= kEpsilon) {
        v = V{};
        return length;
    }
    v = v * (1.0 / length);
    return length;
}

// Snaps rounding noise to -1, 0 or 1 and passes other values through: 0.999999995 gives 1, 3e-9
// gives 0, 0.5 stays.
double ClampUnit(double value) {
    if (value > 0.99999999)
        return 1;
    if (value < -0.99999999)
        return -1;
    if (std::fabs(value) < 1e-8)
        return 0;
    return value;
}

}  // namespace

// --- DPOINT ---------------------------------------------------------------------------------

double DPOINT::Distance(DPOINT other) const { return std::hypot(x - other.x, y - other.y); }

double DPOINT::Length() const { return std::sqrt(x * x + y * y); }

double DPOINT::Normalize() { return NormalizeVector(*this, x * x + y * y); }

// The signs of two dot products tell whether the point lies before a, past b or beside the
// segment. For a (0,0), b (4,0) and point (2,3) both are 8, the cross product is -12, and 144 / 16
// gives 9.
double DPOINT::SegmentDistanceSq(DPOINT a, DPOINT b) const {
    const DPOINT d = b - a;
    const DPOINT pa = *this - a;
    // A segment of no length would make the last division 0 / 0, so the distance to a is returned.
    if (std::fabs(d.x) <= kEpsilon && std::fabs(d.y) <= kEpsilon)
        return pa.x * pa.x + pa.y * pa.y;
    if (pa.x * d.x + pa.y * d.y < 0)
        return pa.x * pa.x + pa.y * pa.y;
    const DPOINT bp = b - *this;
    if (d.x * bp.x + d.y * bp.y < 0)
        return bp.x * bp.x + bp.y * bp.y;
    const double cross = pa.x * d.y - pa.y * d.x;
    return cross * cross / (d.x * d.x + d.y * d.y);
}

// The law of cosines gives the size and the cross product of u and v the sign: from the origin, a
// (1,0) and b (0,1) give 90, swapped -90. Both points must differ from this one, or the quotient
// is 0 / 0.
double DPOINT::AngleTo(DPOINT a, DPOINT b) const {
    const DPOINT u = a - *this, v = b - *this, w = a - b;
    const double uu = u.x * u.x + u.y * u.y, vv = v.x * v.x + v.y * v.y, ww = w.x * w.x + w.y * w.y;
    // Rounding can push the cosine just past 1.
    const double cosine = std::clamp((uu + vv - ww) / (2 * std::sqrt(uu) * std::sqrt(vv)), -1.0, 1.0);
    double angle = std::acos(cosine) * kRadiansToDegrees;
    if (u.x * v.y - u.y * v.x < 0)
        angle = -angle;
    return angle;
}

// The coordinates are copied first because TransformBy passes this point as out; otherwise the new
// x would feed into y.
void DPOINT::Transform(DPOINT* out, const MAT4& m) const {
    const double px = x, py = y;
    out->x = px * m[0] + py * m[4] + m[12];
    out->y = px * m[1] + py * m[5] + m[13];
}

void DPOINT::TransformBy(const MAT4& matrix) { Transform(this, matrix); }

void DPOINT::TransformVector(DPOINT* out, const MAT4& m) const {
    const double px = x, py = y;
    out->x = px * m[0] + py * m[4];
    out->y = px * m[1] + py * m[5];
}

// Cross-multiplying the two projective equations leaves a linear 2x2 system, solved here by
// Cramer's rule. The two denominators are negatives of each other; without perspective they are
// plus and minus m0 * m5 - m4 * m1, which must not be 0.
void DPOINT::InverseTransform(DPOINT* out, const MAT4& m) const {
    const double px = x, py = y;
    out->x = ((m[7] * m[12] - m[15] * m[4]) * py + (m[15] * m[5] - m[7] * m[13]) * px + (m[4] * m[13] - m[12] * m[5])) /
             (px * (m[7] * m[1] - m[5] * m[3]) + py * (m[4] * m[3] - m[7] * m[0]) + (m[5] * m[0] - m[4] * m[1]));
    out->y = (py * (m[12] * m[3] - m[15] * m[0]) + px * (m[15] * m[1] - m[13] * m[3]) + (m[13] * m[0] - m[12] * m[1])) /
             (px * (m[5] * m[3] - m[7] * m[1]) + py * (m[7] * m[0] - m[4] * m[3]) + (m[4] * m[1] - m[5] * m[0]));
}

void DPOINT::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << x << y;
    else
        ar >> x >> y;
}

// --- DVEC3 ----------------------------------------------------------------------------------

double DVEC3::Length() const { return std::sqrt(x * x + y * y + z * z); }

// The product is completed in r before the assignment, so a or b may be this vector.
double DVEC3::Cross(const DVEC3& a, const DVEC3& b) {
    const DVEC3 r{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    *this = r;
    return Length();
}

double DVEC3::Distance(const DVEC3& o) const {
    const double d = (*this - o).Length();
    return d <= kEpsilon ? 0 : d;
}

// t is not limited to 0..1; values outside it extrapolate along the line.
void DVEC3::Lerp(const DVEC3& a, const DVEC3& b, double t) { *this = a + (b - a) * t; }

// The comparison is strict: height 480 and tolerance 0.001 allow anything under 0.48, while a
// tolerance of 0 rejects even identical vectors.
bool DVEC3::NearlyEqual(const DVEC3& o, double tolerance, double frame_height) const {
    const double limit = frame_height * tolerance;
    return std::fabs(x - o.x) < limit && std::fabs(y - o.y) < limit && std::fabs(z - o.z) < limit;
}

double DVEC3::Normalize() { return NormalizeVector(*this, x * x + y * y + z * z); }

// Treats the vector as having w 1, so the translation row is added in full.
void DVEC3::Transform(DVEC3* out, const MAT4& m) const {
    const DVEC3 p = *this;
    out->x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    out->y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    out->z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
}

void DVEC3::TransformBy(const MAT4& matrix) { Transform(this, matrix); }

// --- DVEC4 ----------------------------------------------------------------------------------

double DVEC4::Length() const { return std::sqrt(Dot(*this)); }

double DVEC4::Distance(const DVEC4& o) const {
    const double d = (*this - o).Length();
    return d <= kEpsilon ? 0 : d;
}

void DVEC4::Lerp(const DVEC4& a, const DVEC4& b, double t) { *this = a + (b - a) * t; }

double DVEC4::Normalize() { return NormalizeVector(*this, Dot(*this)); }

// With w 0 the translation drops out, so a direction is turned and scaled but not moved.
void DVEC4::TransformBy(const MAT4& m) {
    const DVEC4 p = *this;
    x = p.x * m[0] + p.y * m[4] + p.z * m[8] + p.w * m[12];
    y = p.x * m[1] + p.y * m[5] + p.z * m[9] + p.w * m[13];
    z = p.x * m[2] + p.y * m[6] + p.z * m[10] + p.w * m[14];
}

// --- DQUAD ----------------------------------------------------------------------------------

DQUAD DQUAD::FromBox(const DBOX& b) {
    // Corners run round the outline, which the edge tests in IsAxisAligned and DistanceSq depend
    // on.
    return {b.left, b.bottom, b.right, b.bottom, b.right, b.top, b.left, b.top};
}

DQUAD DQUAD::FromBox(const DBOX& box, const MAT4& matrix) {
    DQUAD q = FromBox(box);
    q.TransformBy(matrix);
    return q;
}

DQUAD DQUAD::FromPoints(DPOINT p0, DPOINT p1, DPOINT p2, DPOINT p3) {
    return {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y};
}

DQUAD DQUAD::FromInts(int a0, int b0, int a1, int b1, int a2, int b2, int a3, int b3) {
    return {double(a0), double(b0), double(a1), double(b1), double(a2), double(b2), double(a3), double(b3)};
}

// The mask wraps the index, so 4 is corner 0 and -1 is corner 3.
DPOINT DQUAD::Corner(int i) const {
    switch (i & 3) {
    case 0: return {x0, y0};
    case 1: return {x1, y1};
    case 2: return {x2, y2};
    default: return {x3, y3};
    }
}

void DQUAD::SetCorner(int i, DPOINT p) {
    switch (i & 3) {
    case 0: x0 = p.x, y0 = p.y; break;
    case 1: x1 = p.x, y1 = p.y; break;
    case 2: x2 = p.x, y2 = p.y; break;
    default: x3 = p.x, y3 = p.y; break;
    }
}

bool DQUAD::IsZero() const { return *this == DQUAD{}; }

double DQUAD::MinX() const { return std::min({x0, x1, x2, x3}); }
double DQUAD::MaxX() const { return std::max({x0, x1, x2, x3}); }
double DQUAD::MinY() const { return std::min({y0, y1, y2, y3}); }
double DQUAD::MaxY() const { return std::max({y0, y1, y2, y3}); }

DBOX DQUAD::Bounds() const { return {MinX(), MaxY(), MaxX(), MinY()}; }

void DQUAD::TransformBy(const MAT4& matrix) {
    for (int i = 0; i < 4; ++i) {
        DPOINT p = Corner(i);
        p.TransformBy(matrix);
        SetCorner(i, p);
    }
}

void DQUAD::Offset(double dx, double dy) {
    x0 += dx, x1 += dx, x2 += dx, x3 += dx;
    y0 += dy, y1 += dy, y2 += dy, y3 += dy;
}

// A positive angle turns counter-clockwise with y up: sine 1 and cosine 0 about the origin take
// (1,0) to (0,1).
void DQUAD::RotateAbout(double sine, double cosine, DPOINT centre) {
    // Leaving early for no rotation keeps the corners bit for bit; subtracting and re-adding the
    // centre could round them.
    if (sine == 0 && cosine == 1)
        return;
    for (int i = 0; i < 4; ++i) {
        const DPOINT d = Corner(i) - centre;
        SetCorner(i, {centre.x + cosine * d.x - sine * d.y, centre.y + cosine * d.y + sine * d.x});
    }
}

// Corner 0 sets the shift that the others must share. Corners are paired by index, so the same
// outline listed from another corner does not match.
bool DQUAD::IsTranslationOf(const DQUAD& other) const {
    const double dx = x0 - other.x0, dy = y0 - other.y0;
    for (int i = 1; i < 4; ++i) {
        const DPOINT d = Corner(i) - other.Corner(i);
        if (std::fabs(d.x - dx) > 1e-6 || std::fabs(d.y - dy) > 1e-6)
            return false;
    }
    return true;
}

// The first form has a vertical first edge, the second a horizontal one, as FromBox yields.
// Equality is exact, so a rotation that leaves rounding in a coordinate fails the test.
bool DQUAD::IsAxisAligned() const {
    return (x0 == x1 && y1 == y2 && x2 == x3 && y3 == y0) || (y0 == y1 && x1 == x2 && y2 == y3 && x3 == x0);
}

// Measures to the outline, not the area: the middle of a 10 x 10 square gives 25, not 0. The
// wrapped index closes the last edge from corner 3 to corner 0.
double DQUAD::DistanceSq(DPOINT point) const {
    double best = point.SegmentDistanceSq(Corner(0), Corner(1));
    for (int i = 1; i < 4; ++i)
        best = std::min(best, point.SegmentDistanceSq(Corner(i), Corner((i + 1) & 3)));
    return best;
}

// --- MAT4 -----------------------------------------------------------------------------------

MAT4 MAT4::Translation(double x, double y, double z) {
    MAT4 result;
    result.SetTranslate(x, y, z);
    return result;
}

MAT4 MAT4::Scaling(double x, double y, double z) {
    MAT4 result;
    result.SetScale(x, y, z);
    return result;
}

// Translation(1,0,0) * Scaling(2,2,2) sends the origin to (2,0), the reverse order to (1,0). The
// separate result lets MultiplyBy assign over its own operand.
MAT4 MAT4::operator*(const MAT4& other) const {
    MAT4 result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[row][k] * other.m[k][column];
            result.m[row][column] = sum;
        }
    return result;
}

DPOINT MAT4::Apply(DPOINT point) const {
    const double x = point.x * m[0][0] + point.y * m[1][0] + m[3][0];
    const double y = point.x * m[0][1] + point.y * m[1][1] + m[3][1];
    const double w = point.x * m[0][3] + point.y * m[1][3] + m[3][3];
    // A w of 0 has no finite image, so the undivided numerators are returned instead.
    if (w != 1.0 && w != 0.0)
        return {x / w, y / w};
    return {x, y};
}

// Invert can stop half way with a changed matrix, so it runs on a copy and this matrix stays
// intact.
bool MAT4::Inverse(MAT4* result) const {
    MAT4 copy = *this;
    if (!copy.Invert()) {
        *result = MAT4{};
        return false;
    }
    *result = copy;
    return true;
}

void MAT4::SetScale(double sx, double sy, double sz) {
    SetIdentity();
    m[0][0] = sx, m[1][1] = sy, m[2][2] = sz;
}

void MAT4::SetTranslate(double tx, double ty, double tz) {
    SetIdentity();
    AddTranslate(tx, ty, tz);
}

// Equals multiplying by a translation on the right as long as the perspective column is 0, 0, 0,
// 1.
void MAT4::AddTranslate(double dx, double dy, double dz) { m[3][0] += dx, m[3][1] += dy, m[3][2] += dz; }

// The rows hold the images of the axes, so a positive angle turns y towards z.
void MAT4::SetRotateX(double degrees) {
    SetIdentity();
    const double r = AxisRadians(degrees), c = std::cos(r), s = std::sin(r);
    (*this)[5] = c, (*this)[6] = s, (*this)[9] = -s, (*this)[10] = c;
}

// A positive angle turns z towards x, which is why the minus sign sits in element 2 here.
void MAT4::SetRotateY(double degrees) {
    SetIdentity();
    const double r = AxisRadians(degrees), c = std::cos(r), s = std::sin(r);
    (*this)[0] = c, (*this)[2] = -s, (*this)[8] = s, (*this)[10] = c;
}

// A positive angle turns x towards y, counter-clockwise with y up.
void MAT4::SetRotateZ(double degrees) {
    SetIdentity();
    const double r = AxisRadians(degrees), c = std::cos(r), s = std::sin(r);
    (*this)[0] = c, (*this)[1] = s, (*this)[4] = -s, (*this)[5] = c;
}

// Each tangent lands in the row of the source axis and the column of the skewed one: a[0] of 45
// degrees gives x' = x + y.
void MAT4::SetSkew(const double (&a)[2], const double (&b)[2], const double (&c)[2]) {
    SetIdentity();
    auto t = [](double degrees) { return std::tan(degrees * kDegreesToRadians); };
    (*this)[4] = t(a[0]), (*this)[8] = t(a[1]);
    (*this)[1] = t(b[0]), (*this)[9] = t(b[1]);
    (*this)[2] = t(c[0]), (*this)[6] = t(c[1]);
}

// Equals RotateY(c) * RotateX(b) * RotateZ(a), so a point turns about y by c first, then about x
// by b, then about z by a. DecomposeEuler relies on exactly this layout.
void MAT4::SetEuler(double a, double b, double c) {
    SetIdentity();
    // The formulas would turn zero angles into negative zeros, such as element 2, which Serialize
    // writes out as full doubles.
    if (a == 0 && b == 0 && c == 0)
        return;
    const double sa = std::sin(a * kDegreesToRadians), ca = std::cos(a * kDegreesToRadians);
    const double sb = std::sin(b * kDegreesToRadians), cb = std::cos(b * kDegreesToRadians);
    const double sc = std::sin(c * kDegreesToRadians), cc = std::cos(c * kDegreesToRadians);
    MAT4& e = *this;
    e[0] = ca * cc - sc * sb * sa;
    e[1] = sb * ca * sc + cc * sa;
    e[2] = -sc * cb;
    e[4] = -sa * cb;
    e[5] = ca * cb;
    e[6] = sb;
    e[8] = ca * sc + cc * sb * sa;
    e[9] = sc * sa - ca * cc * sb;
    e[10] = cc * cb;
}

// Flattens z and makes w = 1 + z / d, so d must not be 0. Apply starts from z 0 and sees the
// effect only once a matrix that tilts the plane is multiplied in front.
void MAT4::SetPerspective(double d) {
    SetIdentity();
    (*this)[10] = 0;
    (*this)[11] = 1 / d;
}

// Carries over sizes only, not positions. The zero z scale makes the matrix singular, so Invert
// returns false for it; a source side of 0 would divide by zero.
void MAT4::SetBoxToBox(const DBOX& from, const DBOX& to) {
    SetIdentity();
    (*this)[0] = to.Width() / from.Width();
    (*this)[5] = to.Height() / from.Height();
    (*this)[10] = 0;
}

// The casts avoid integer division: from 2 to 3 pixels must give 1.5, not 1.
void MAT4::SetRectToRect(const RECT& from, const RECT& to) {
    SetIdentity();
    (*this)[0] = double(to.right - to.left) / double(from.right - from.left);
    (*this)[5] = double(to.bottom - to.top) / double(from.bottom - from.top);
    (*this)[10] = 0;
}

void MAT4::SetByType(int type, double a, double b, double c) {
    switch (type) {
    case 0: SetIdentity(); break;
    case 1: SetScale(a, b, c); break;
    case 2: SetTranslate(a, b, c); break;
    case 3: SetEuler(a, b, c); break;
    case 4: SetRotateX(a); break;
    case 5: SetRotateY(a); break;
    case 6: SetRotateZ(a); break;
    case 7: SetPerspective(a); break;
    default: break;
    }
}

// Input is measured from the rectangle's own corner, as left and top enter only through the size.
// The minus sign turns y upward: with 200 pixels onto a height of 100, element 5 is -0.5 and row
// 200 lands 100 below box.top.
void MAT4::SetRectToBox(const RECT& rect, const DBOX& box) {
    SetIdentity();
    (*this)[0] = box.Width() / double(rect.right - rect.left);
    (*this)[5] = -(box.Height() / double(rect.bottom - rect.top));
    (*this)[10] = 1;
    (*this)[12] = box.left;
    (*this)[13] = box.top;
}

bool MAT4::IsIdentity() const { return *this == MAT4{}; }

bool MAT4::IsIdentityWithin(double tolerance) const { return NearlyEqual(MAT4{}, tolerance); }

// Tests the off-diagonal elements of the upper 3x3 part exactly, so a skew counts too, while
// mirroring by a negative scale does not.
bool MAT4::HasRotation() const {
    const MAT4& e = *this;
    return e[1] != 0 || e[2] != 0 || e[4] != 0 || e[6] != 0 || e[8] != 0 || e[9] != 0;
}

// Element 15 is scaled as well, so Apply divides the factor out again, while the Transform methods
// show it.
void MAT4::ScaleAll(double s) {
    for (auto& row : m)
        for (double& value : row)
            value *= s;
}

// A difference equal to the tolerance still passes, unlike in DVEC3::NearlyEqual.
bool MAT4::NearlyEqual(const MAT4& other, double tolerance) const {
    for (int i = 0; i < 16; ++i)
        if ((*this)[i] != other[i] && std::fabs((*this)[i] - other[i]) > tolerance)
            return false;
    return true;
}

// Elements below 1e-16 are cleared first so that rounding noise is not taken for a pivot. This
// changes the matrix even if the inversion then fails.
bool MAT4::Invert() {
    for (auto& row : m)
        for (double& value : row)
            if (std::fabs(value) < kEpsilon)
                value = 0;
    int row_of[4], column_of[4];
    bool pivoted[4] = {false, false, false, false};
    for (int step = 0; step < 4; ++step) {
        double largest = -1;
        int prow = -1, pcol = -1;
        for (int r = 0; r < 4; ++r) {
            if (pivoted[r])
                continue;
            // The largest element left in unused rows and columns becomes the pivot, which keeps
            // the divisors large and rounding errors small.
            for (int c = 0; c < 4; ++c)
                if (!pivoted[c] && std::fabs(m[r][c]) > largest) {
                    largest = std::fabs(m[r][c]);
                    prow = r, pcol = c;
                }
        }
        if (pcol < 0 || pivoted[pcol])
            return false;
        pivoted[pcol] = true;
        // Swapping rows puts the pivot on the diagonal; the pair is recorded so that the last loop
        // can undo it.
        if (prow != pcol)
            for (int c = 0; c < 4; ++c)
                std::swap(m[prow][c], m[pcol][c]);
        row_of[step] = prow, column_of[step] = pcol;
        const double pivot = m[pcol][pcol];
        // A largest element of 0 means that all remaining ones are 0, so the matrix is singular.
        if (pivot == 0)
            return false;
        // Writing 1 before the division leaves 1 / pivot here, so the inverse grows in the same
        // storage.
        m[pcol][pcol] = 1;
        for (int c = 0; c < 4; ++c)
            m[pcol][c] /= pivot;
        for (int r = 0; r < 4; ++r) {
            if (r == pcol)
                continue;
            // The factor is saved before its cell is cleared; the subtraction then leaves the
            // inverse's element there.
            const double factor = m[r][pcol];
            m[r][pcol] = 0;
            for (int c = 0; c < 4; ++c)
                m[r][c] -= m[pcol][c] * factor;
        }
    }
    // A row swap of the matrix is a column swap of its inverse, and the swaps must be undone last
    // first.
    for (int step = 3; step >= 0; --step)
        if (row_of[step] != column_of[step])
            for (int r = 0; r < 4; ++r)
                std::swap(m[r][row_of[step]], m[r][column_of[step]]);
    return true;
}

// Element 6 is the sine of b, which fixes the cosine only up to its sign, so both signs are tried.
// The rebuild compares all 16 elements, so scale, skew or translation makes it fail; the outputs
// then hold the second attempt's angles.
bool MAT4::DecomposeEuler(double* a, double* b, double* c) const {
    const MAT4& e = *this;
    // Limiting the sine to -1..1 keeps the square root below from getting a negative argument.
    const double s = ClampUnit(e[6]);
    auto solve = [&](double k) {
        *b = std::atan2(s, k) * kRadiansToDegrees;
        // With b at 90 or -90 degrees, a and c turn about the same line and cannot be told apart;
        // c is set to 0 and a takes the whole turn.
        if (std::fabs(k) <= kEpsilon) {
            *c = 0;
            *a = std::atan2(ClampUnit(e[1]), ClampUnit(e[0])) * kRadiansToDegrees;
        } else {
            *a = std::atan2(ClampUnit(-e[4] / k), ClampUnit(e[5] / k)) * kRadiansToDegrees;
            *c = std::atan2(ClampUnit(-e[2] / k), ClampUnit(e[10] / k)) * kRadiansToDegrees;
        }
        MAT4 rebuilt;
        rebuilt.SetEuler(*a, *b, *c);
        return rebuilt.NearlyEqual(*this, 1e-8);
    };
    const double k = ClampUnit(std::sqrt(1 - s * s));
    if (solve(k))
        return true;
    return solve(-k);
}

// Applies the law of cosines to the triangle of the transformed origin and axis ends.
// Perpendicular images give 1; x' = x + y gives sides 1, 1.414 and 1, hence 0.707. Neither axis
// may collapse to length 0.
double MAT4::ShearSine() const {
    DPOINT q0{0, 0}, qy{0, 1}, qx{1, 0};
    q0.TransformBy(*this), qy.TransformBy(*this), qx.TransformBy(*this);
    const double a = q0.Distance(qy), b = q0.Distance(qx), c = qx.Distance(qy);
    const double cosine = (b * b + a * a - c * c) / (2 * a * b);
    return std::fabs(std::sqrt(1 - cosine * cosine));
}

// The extra x scale acts after this matrix. Width is the length of the x axis image, but height is
// measured at right angles to it: for x' = x + y the y image is 1.414 long and the height is 1.
void MAT4::AxisScales(double xscale, double* height, double* width) const {
    const MAT4 scaled = *this * MAT4::Scaling(xscale, 1, 1);
    DPOINT p0{0, 0}, py{0, 1}, px{1, 0};
    p0.TransformBy(scaled), py.TransformBy(scaled), px.TransformBy(scaled);
    *width = p0.Distance(px);
    const double h = p0.Distance(py), c = py.Distance(px);
    const double cosine = (h * h + *width * *width - c * c) / (2 * h * *width);
    *height = h * std::sqrt(1 - cosine * cosine);
}

void MAT4::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WORD zeros = 0, ones = 0;
        for (int i = 0; i < 16; ++i) {
            const double value = (*this)[i];
            // Negative zero equals 0.0, so only the sign bit test keeps it out of the mask and
            // preserves its sign. An identity gives masks 0x7BDE and 0x8421 and no doubles.
            if (value == 0.0 && !std::signbit(value))
                zeros |= WORD(1u << i);
            else if (value == 1.0)
                ones |= WORD(1u << i);
        }
        ar << zeros << ones;
        for (int i = 0; i < 16; ++i)
            if (!((zeros | ones) & (1u << i)))
                ar << (*this)[i];
        return;
    }
    WORD zeros = 0, ones = 0;
    ar >> zeros >> ones;
    // Elements must be read in the order they were written, with each masked one taking nothing
    // from the archive.
    for (int i = 0; i < 16; ++i) {
        double& value = (*this)[i];
        if (zeros & (1u << i))
            value = 0.0;
        else if (ones & (1u << i))
            value = 1.0;
        else
            ar >> value;
    }
}

// Moves the box centre to the origin, scales, then shifts by half the rectangle's size. A box from
// 0 to 10 onto 200 pixels scales by 20: x 0 becomes -100 + 100 = 0 and x 10 becomes 200. The y
// factor is negative for an upright rectangle, so box.top maps to 0.
MAT4 MatrixBoxToRect(const DBOX& box, const RECT& rect) {
    const MAT4 t = MAT4::Translation(-(box.left + box.right) / 2, -(box.top + box.bottom) / 2, 0);
    const MAT4 s = MAT4::Scaling(double(rect.right - rect.left) / (box.right - box.left),
                                 double(rect.top - rect.bottom) / (box.top - box.bottom), 1);
    MAT4 result = t * s;
    // Added after the scale, so these shifts are in rectangle units.
    result[12] += double(rect.right - rect.left) * 0.5;
    result[13] += double(rect.bottom - rect.top) * 0.5;
    return result;
}

}  // namespace fw::titler
