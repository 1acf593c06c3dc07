/*
 * Turns integer rectangles into boxes and combines boxes whose top is the greater y. Union and
 * Transform test for a box without width or height before they mix coordinates, because such a box
 * holds nothing and its position must not stretch the result. Intersect and UnionOf are thin forms
 * that lean on IntersectOf and Union.
 */
#include "titler/model/geometry/dbox.h"

#include <algorithm>
#include <cmath>

#include "platform/object/gdi_types.h"

namespace fw::titler {

DBOX DBOX::FromRectValues(const RECT& rect) {
    return {double(rect.left), double(rect.top), double(rect.right), double(rect.bottom)};
}

DBOX DBOX::FromRectCorners(const RECT& rect, const MAT4& matrix) {
    DPOINT a{double(rect.left), double(rect.top)}, b{double(rect.right), double(rect.bottom)};
    a.TransformBy(matrix);
    b.TransformBy(matrix);
    return {a.x, a.y, b.x, b.y};
}

DBOX DBOX::FromRect(const RECT& rect, const MAT4& m) {
    // Inverts each axis alone, so rotation and skew terms play no part: with scale 2 and
    // translation 10, a left of 30 becomes (30 - 10) / 2 = 10. A zero scale could not be divided
    // by.
    if (m[0] == 0 || m[5] == 0)
        return {};
    return {(rect.left - m[12]) / m[0], (rect.top - m[13]) / m[5], (rect.right - m[12]) / m[0],
            (rect.bottom - m[13]) / m[5]};
}

bool DBOX::IsEqual(const DBOX& o) const {
    return std::fabs(left - o.left) <= kEpsilon && std::fabs(top - o.top) <= kEpsilon &&
           std::fabs(right - o.right) <= kEpsilon && std::fabs(bottom - o.bottom) <= kEpsilon;
}

bool DBOX::Union(const DBOX& other) {
    if (IsEmpty()) {
        *this = other;
        return !IsEmpty();
    }
    if (other.IsEmpty())
        return true;
    // With y growing upward the union takes the greater top and the smaller bottom: tops 5 and 8
    // with bottoms 1 and 3 give 8 and 1.
    top = std::max(top, other.top);
    bottom = std::min(bottom, other.bottom);
    left = std::min(left, other.left);
    right = std::max(right, other.right);
    return !IsEmpty();
}

DBOX DBOX::UnionOf(const DBOX& a, const DBOX& b) {
    if (a.IsEmpty())
        return b;
    DBOX result = a;
    result.Union(b);
    return result;
}

bool DBOX::Intersect(const DBOX& other) { return IntersectOf(*this, other); }

bool DBOX::IntersectOf(const DBOX& a, const DBOX& b) {
    const DBOX first = a, second = b;
    top = std::min(first.top, second.top);
    bottom = std::max(first.bottom, second.bottom);
    // Boxes apart in y cross over here: tops 10 and 4 with bottoms 6 and 0 give top 4 and bottom
    // 6, so bottom drops to 4 and the height is 0.
    if (top < bottom)
        bottom = top;
    left = std::max(first.left, second.left);
    right = std::min(first.right, second.right);
    if (left > right)
        right = left;
    return !IsEmpty();
}

DBOX DBOX::Transform(const MAT4& matrix) const {
    if (IsEmpty())
        return *this;
    DPOINT corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (DPOINT& corner : corners)
        corner.TransformBy(matrix);
    // Starts from a real corner, not from zeros, which would pull the origin into the bounds.
    DBOX result{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const DPOINT& corner : corners) {
        result.left = std::min(result.left, corner.x);
        result.right = std::max(result.right, corner.x);
        result.top = std::max(result.top, corner.y);
        result.bottom = std::min(result.bottom, corner.y);
    }
    return result;
}

void DBOX::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << left << top << right << bottom;
    else
        ar >> left >> top >> right >> bottom;
}

}  // namespace fw::titler
