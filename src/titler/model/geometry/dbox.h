#pragma once

// The axis-aligned box of the title model and renderer: four doubles in model units, y growing
// upward, so a box's top is above (greater than) its bottom.

#include "titler/model/geometry/vectors.h"

struct RECT;

namespace fw::titler {

struct DBOX {
    double left = 0, top = 0, right = 0, bottom = 0;

    static DBOX FromPoints(DPOINT top_left, DPOINT bottom_right) {
        return {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    }
    // Each coordinate as it is (no flip).
    static DBOX FromRectValues(const RECT& rect);
    // (left, top) and (right, bottom) each through the matrix; no bounding box.
    static DBOX FromRectCorners(const RECT& rect, const MAT4& matrix);
    // Undoes the matrix's scale and translation; all zero when m00 or m11 is 0.
    static DBOX FromRect(const RECT& rect, const MAT4& matrix);

    // Empty when top = bottom or left = right (exact).
    bool IsEmpty() const { return top == bottom || left == right; }
    double Width() const { return right - left; }
    double Height() const { return top - bottom; }
    DPOINT Center() const { return {(left + right) * 0.5, (top + bottom) * 0.5}; }
    DPOINT TopLeft() const { return {left, top}; }
    DPOINT BottomRight() const { return {right, bottom}; }
    void Set(double l, double t, double r, double b) { left = l, top = t, right = r, bottom = b; }
    // All four within 1e-16.
    bool IsEqual(const DBOX& other) const;
    void Inflate(double dx, double dy) { left -= dx, top += dy, right += dx, bottom -= dy; }
    void Offset(double dx, double dy) { left += dx, right += dx, top += dy, bottom += dy; }
    DBOX& operator+=(DPOINT p) { Offset(p.x, p.y); return *this; }
    DBOX& operator-=(DPOINT p) { Offset(-p.x, -p.y); return *this; }
    void Scale(double s) { left *= s, top *= s, right *= s, bottom *= s; }
    // An empty box takes the other whole; an empty other changes nothing. Whether the result
    // is not empty.
    bool Union(const DBOX& other);
    static DBOX UnionOf(const DBOX& a, const DBOX& b);
    // The overlap; no overlap collapses the box (bottom = top, right = left) rather than
    // inverting it. Whether the result is not empty.
    bool Intersect(const DBOX& other);
    bool IntersectOf(const DBOX& a, const DBOX& b);
    // Left and top inclusive, right and bottom exclusive.
    bool Contains(DPOINT point) const { return Contains(point.x, point.y); }
    bool Contains(double x, double y) const { return left <= x && x < right && bottom < y && y <= top; }
    // The bounding box of the four corners through `matrix`; an empty box comes back unchanged.
    DBOX Transform(const MAT4& matrix) const;
    void Serialize(CArchive& ar);
    bool operator==(const DBOX&) const = default;
};

}  // namespace fw::titler
