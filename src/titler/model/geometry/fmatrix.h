#pragma once

// A compact 2-D affine matrix in single precision, the form glyph outline transforms take:
// (x, y) maps to (a x + c y + tx, b x + d y + ty).

#include <cstdint>

#include "titler/model/geometry/vectors.h"

namespace fw::titler {

// 16.16: an unsigned 16-bit fraction, then a signed 16-bit integer part.
struct FIXED16 {
    std::uint16_t fract = 0;
    std::int16_t value = 0;
};
void ToFixed(double x, FIXED16* out);

// The 2x2 glyph matrix of the typeface outlines.
struct GLYPH_MATRIX {
    FIXED16 m11, m12, m21, m22;
};

struct FMATRIX {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    void Set(float pa, float pb, float pc, float pd, float ptx, float pty) {
        a = pa, b = pb, c = pc, d = pd, tx = ptx, ty = pty;
    }
    void SetIdentity() { Set(1, 0, 0, 1, 0, 0); }
    void SetScale(float sx, float sy) { Set(sx, 0, 0, sy, 0, 0); }
    void SetTranslate(float x, float y) { Set(1, 0, 0, 1, x, y); }
    void SetRotate(double degrees);
    void SetSkew(double degrees);
    // 0 identity, 1 scale (p, q), 2 translate (p, q), 3 rotate (p), 4 skew (p); others: unchanged.
    void SetKind(int kind, double p, double q);
    // this = this x other.
    void Multiply(const FMATRIX& other);
    static void Product(const FMATRIX& first, const FMATRIX& second, FMATRIX* out);
    static FMATRIX FromMatrix(const MAT4& m);
    MAT4 ToMatrix() const;
    GLYPH_MATRIX ToGlyphMatrix() const;
    bool operator==(const FMATRIX&) const = default;
};

}  // namespace fw::titler
