/*
 * Builds, multiplies and converts 2-D affine matrices. Points act as row vectors, so in a product
 * the first matrix is applied first, and the translation sits in row 3 of the 4x4 form.
 */
#include "titler/model/geometry/fmatrix.h"

#include <cmath>

namespace fw::titler {

void ToFixed(double x, FIXED16* out) {
    // Floor keeps the fraction positive: -1.25 becomes -2 and 0.75, stored as 49152. The whole
    // part must fit in 16 signed bits.
    const double whole = std::floor(x);
    out->value = std::int16_t(whole);
    out->fract = std::uint16_t((x - whole) * 65536.0);
}

void FMATRIX::SetRotate(double degrees) {
    const double r = degrees * kDegreesToRadians;
    Set(float(std::cos(r)), float(std::sin(r)), float(-std::sin(r)), float(std::cos(r)), 0, 0);
}

void FMATRIX::SetSkew(double degrees) {
    SetIdentity();
    // Only c changes, so x shifts by y times the tangent and y stays.
    c = float(std::tan(degrees * kDegreesToRadians));
}

void FMATRIX::SetKind(int kind, double p, double q) {
    switch (kind) {
    case 0: SetIdentity(); break;
    case 1: SetScale(float(p), float(q)); break;
    case 2: SetTranslate(float(p), float(q)); break;
    case 3: SetRotate(p); break;
    case 4: SetSkew(p); break;
    default: break;
    }
}

void FMATRIX::Product(const FMATRIX& f, const FMATRIX& o, FMATRIX* out) {
    // Computed in full before storing, because Multiply passes the same matrix as input and
    // output.
    const FMATRIX r{f.a * o.a + f.b * o.c,           f.a * o.b + f.b * o.d,           f.c * o.a + f.d * o.c,
                    f.c * o.b + f.d * o.d,           f.tx * o.a + f.ty * o.c + o.tx, f.tx * o.b + f.ty * o.d + o.ty};
    *out = r;
}

void FMATRIX::Multiply(const FMATRIX& other) { Product(*this, other, this); }

FMATRIX FMATRIX::FromMatrix(const MAT4& m) {
    return {float(m.m[0][0]), float(m.m[0][1]), float(m.m[1][0]), float(m.m[1][1]), float(m.m[3][0]), float(m.m[3][1])};
}

MAT4 FMATRIX::ToMatrix() const {
    MAT4 r;
    for (auto& row : r.m)
        for (double& value : row)
            value = 0;
    r.m[0][0] = a, r.m[0][1] = b, r.m[1][0] = c, r.m[1][1] = d, r.m[3][0] = tx, r.m[3][1] = ty;
    r.m[2][2] = r.m[3][3] = 1.0;
    return r;
}

// The translation is dropped; the glyph matrix has no place for it.
GLYPH_MATRIX FMATRIX::ToGlyphMatrix() const {
    GLYPH_MATRIX g;
    ToFixed(a, &g.m11);
    ToFixed(b, &g.m12);
    ToFixed(c, &g.m21);
    ToFixed(d, &g.m22);
    return g;
}

}  // namespace fw::titler
