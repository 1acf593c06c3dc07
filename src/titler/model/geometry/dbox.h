#pragma once

// Plain geometry values of the title model: points, boxes in screen units (y grows upward) and
// 4x4 matrices of row vectors (p' = p x M, translation in the fourth row).

#include "titler/klang/kobj.h"

namespace fw::titler {

inline constexpr double kEpsilon = 1e-16;

struct DPOINT {
    double x = 0, y = 0;
};

struct MAT4;

struct DBOX {
    double left = 0, top = 0, right = 0, bottom = 0;

    bool IsEmpty() const { return !(right > left) || !(top > bottom); }
    double Width() const { return right - left; }
    double Height() const { return top - bottom; }
    DPOINT Center() const { return {(left + right) * 0.5, (top + bottom) * 0.5}; }
    void Set(double l, double t, double r, double b) { left = l, top = t, right = r, bottom = b; }
    void Offset(double dx, double dy) { left += dx, right += dx, top += dy, bottom += dy; }
    // An empty box takes the other whole; an empty other changes nothing.
    void Union(const DBOX& other);
    // Left and top inclusive, right and bottom exclusive.
    bool Contains(DPOINT point) const;
    // The bounding box of the four corners through `matrix`.
    DBOX Transform(const MAT4& matrix) const;
    bool operator==(const DBOX&) const = default;
};

struct MAT4 {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static MAT4 Identity() { return {}; }
    static MAT4 Translation(double x, double y, double z);
    static MAT4 Scaling(double x, double y, double z);
    MAT4 operator*(const MAT4& other) const;
    DPOINT Apply(DPOINT point) const;
    // False for a singular matrix (the result is then the identity).
    bool Inverse(MAT4* result) const;
    bool operator==(const MAT4&) const = default;
    // A 16-bit mask of elements exactly 0, one of elements exactly 1, then the other elements.
    void Serialize(CArchive& ar);
};

}  // namespace fw::titler
