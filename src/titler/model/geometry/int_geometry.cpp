/*
 * Does the pixel arithmetic for points, quads and rectangles: rounding real shapes to integers,
 * combining and fitting rectangles, and reading or writing them through an archive. Real boxes
 * become quads by way of four corner points and one shared rounding step, while BoxToRect rounds
 * outward so that the rectangle covers the box. Functions taking a RECT& change it in place, and
 * those returning bool report either a non-empty result or a change of size.
 */
#include "titler/model/geometry/int_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace fw::titler {

namespace {

std::int32_t RoundHalfAway(double v) { return std::int32_t(std::lround(v)); }

}  // namespace

void IPoint::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << LONG(x) << LONG(y);
    else {
        // The archive is read as LONG, a different type from the 32-bit fields, so the values pass
        // through locals. x comes before y in both directions.
        LONG px, py;
        ar >> px >> py;
        x = px, y = py;
    }
}

// Weights that cancel, such as 1 and -1, return p instead of dividing by zero. Division truncates
// towards zero: 10 with weight 1 and 20 with weight 2 give 50 / 3 = 16. The products are formed in
// int, so coordinates times weights must fit in it.
IPoint Blend(IPoint p, int a, IPoint q, int b) {
    const int w = a + b;
    if (w == 0)
        return p;
    return {(a * p.x + b * q.x) / w, (a * p.y + b * q.y) / w};
}

IPoint Blend3(IPoint p, int a, IPoint q, int b, IPoint r, int c) {
    const int w = a + b + c;
    if (w == 0)
        return p;
    return {(a * p.x + b * q.x + c * r.x) / w, (a * p.y + b * q.y + c * r.y) / w};
}

IQuad IQuad::FromRealPoints(const DPOINT (&points)[4]) {
    IQuad q;
    IPoint* corners[4] = {&q.p0, &q.p1, &q.p2, &q.p3};
    for (int i = 0; i < 4; ++i)
        corners[i]->Set(RoundHalfAway(points[i].x), RoundHalfAway(points[i].y));
    return q;
}

IQuad IQuad::FromRect(const RECT& r) {
    return {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}};
}

IQuad IQuad::FromBox(const DBOX& box) {
    const DQUAD q = DQUAD::FromBox(box);
    const DPOINT points[4] = {q.Corner(0), q.Corner(1), q.Corner(2), q.Corner(3)};
    return FromRealPoints(points);
}

IQuad IQuad::FromBoxTransformed(const DBOX& box, const MAT4& matrix) {
    const DQUAD q = DQUAD::FromBox(box, matrix);
    const DPOINT points[4] = {q.Corner(0), q.Corner(1), q.Corner(2), q.Corner(3)};
    return FromRealPoints(points);
}

IQuad IQuad::FromRectTransformed(const RECT& rect, const MAT4& matrix) {
    return FromBoxTransformed(DBOX::FromRectValues(rect), matrix);
}

// Keeps edges that are nearly on the bounds together, where plain rounding could split them. With
// x running from 10.3 to 20.6, a corner at 10.5 goes to 10 although it rounds to 11, and one at
// 20.4 goes to 21 although it rounds to 20. The 0.25 is measured from the unrounded bounds.
IQuad IQuad::SnapToBounds(const DPOINT (&points)[4]) {
    DBOX bounds{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const DPOINT& p : points) {
        bounds.left = std::min(bounds.left, p.x), bounds.right = std::max(bounds.right, p.x);
        bounds.bottom = std::min(bounds.bottom, p.y), bounds.top = std::max(bounds.top, p.y);
    }
    const double left = std::floor(bounds.left), right = std::ceil(bounds.right);
    const double low = std::floor(bounds.bottom), high = std::ceil(bounds.top);
    // Starts from the rounded corners, so a coordinate near neither bound keeps its rounded value.
    IQuad q = FromRealPoints(points);
    IPoint* corners[4] = {&q.p0, &q.p1, &q.p2, &q.p3};
    for (int i = 0; i < 4; ++i) {
        // The lower bound is tested first, so in a quad no wider than 0.25 every corner takes the
        // left value; y works the same way.
        if (std::fabs(points[i].x - bounds.left) <= 0.25)
            corners[i]->x = std::int32_t(left);
        else if (std::fabs(points[i].x - bounds.right) <= 0.25)
            corners[i]->x = std::int32_t(right);
        if (std::fabs(points[i].y - bounds.bottom) <= 0.25)
            corners[i]->y = std::int32_t(low);
        else if (std::fabs(points[i].y - bounds.top) <= 0.25)
            corners[i]->y = std::int32_t(high);
    }
    return q;
}

// Two patterns are needed because a quarter turn makes the edge p0-p1 vertical instead of
// horizontal. The comparison is exact, so one pixel of slant gives false.
bool IQuad::IsAxisAligned() const {
    return (p0.x == p1.x && p1.y == p2.y && p2.x == p3.x && p3.y == p0.y) ||
           (p0.y == p1.y && p1.x == p2.x && p2.y == p3.y && p3.x == p0.x);
}

// In the corner order of FromRect these are the left and top sides, so they give the height and
// width even when the quad is turned.
double IQuad::EdgeLength03() const { return std::hypot(double(p0.x - p3.x), double(p0.y - p3.y)); }
double IQuad::EdgeLength23() const { return std::hypot(double(p2.x - p3.x), double(p2.y - p3.y)); }

void IQuad::QuadBounds(IPoint* least, IPoint* greatest) const {
    least->Set(std::min({p0.x, p1.x, p2.x, p3.x}), std::min({p0.y, p1.y, p2.y, p3.y}));
    greatest->Set(std::max({p0.x, p1.x, p2.x, p3.x}), std::max({p0.y, p1.y, p2.y, p3.y}));
}

void IQuad::Serialize(CArchive& ar) {
    p0.Serialize(ar), p1.Serialize(ar), p2.Serialize(ar), p3.Serialize(ar);
}

bool RectIsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// With both sides empty, r takes b's coordinates and the result is false. r may be the same object
// as a or b, since the new rectangle is complete before it is assigned.
bool RectUnionOf(RECT& r, const RECT& a, const RECT& b) {
    if (RectIsEmpty(a))
        r = b;
    else if (RectIsEmpty(b))
        r = a;
    else
        r = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
    return !RectIsEmpty(r);
}

bool RectUnion(RECT& r, const RECT& other) { return RectUnionOf(r, RECT(r), other); }

bool RectIntersectOf(RECT& r, const RECT& a, const RECT& b) {
    // Spans 0..10 and 20..30 give left 20 and right 10; right is then raised to 20, so a missing
    // overlap has width zero, never a negative one. Rectangles that merely touch also count as
    // empty.
    RECT result{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (result.right < result.left)
        result.right = result.left;
    if (result.bottom < result.top)
        result.bottom = result.top;
    r = result;
    return !RectIsEmpty(r);
}

bool RectIntersect(RECT& r, const RECT& other) { return RectIntersectOf(r, RECT(r), other); }

// Shared edges count as inside, so a rectangle contains itself.
bool RectContains(const RECT& r, const RECT& o) {
    return o.left >= r.left && o.top >= r.top && o.right <= r.right && o.bottom <= r.bottom;
}

// Conversion to LONG cuts the fraction, and the added 1 makes the exclusive right and bottom cover
// the cut pixel: 10 scaled by 0.55 is 5.5 and becomes 6. A whole result is raised by 1 too.
void RectScaleXY(RECT& r, double sx, double sy) {
    r.left = LONG(r.left * sx);
    r.top = LONG(r.top * sy);
    r.right = LONG(r.right * sx) + 1;
    r.bottom = LONG(r.bottom * sy) + 1;
}

void RectScale(RECT& r, double s) { RectScaleXY(r, s, s); }

bool FitAspect(RECT& r, int a, int b) {
    if (a <= 0 || b <= 0)
        return false;
    const RECT old = r;
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    // The height that the full width would need. At 16 : 9 a 1920 x 1200 rectangle needs 1080, so
    // the height shrinks; 1920 x 1000 is too low, so the width becomes 1777, with the fraction
    // cut.
    const LONG fitted = LONG(std::lround(double(width) * b / a));
    if (fitted > height)
        r.right = r.left + LONG(a * (double(height) / b));
    else
        r.bottom = r.top + fitted;
    return r.right != old.right || r.bottom != old.bottom;
}

bool FitAspectRatio(RECT& r, double ratio) {
    // Written as a negation so that NaN is refused along with zero and negative ratios.
    if (!(ratio > 0))
        return false;
    const RECT old = r;
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    const LONG fitted_height = LONG(std::lround(width / ratio));
    if (fitted_height > height)
        r.right = r.left + LONG(std::lround(height * ratio));
    else
        r.bottom = r.top + fitted_height;
    return r.right != old.right || r.bottom != old.bottom;
}

void CentreInside(RECT& r, const RECT& bounds) {
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    r.left = (bounds.left + bounds.right) / 2 - width / 2;
    r.top = (bounds.top + bounds.bottom) / 2 - height / 2;
    // The order decides which limit wins: first not below 0, then not beyond the right and bottom
    // of bounds. A width of 100 in 0..60 therefore ends at -40..60, overhanging on the left. The
    // size is never changed.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    if (r.left + width > bounds.right)
        r.left = bounds.right - width;
    if (r.top + height > bounds.bottom)
        r.top = bounds.bottom - height;
    r.right = r.left + width;
    r.bottom = r.top + height;
}

RECT DragRect(int x0, int y0, int x1, int y1, bool square) {
    if (square) {
        // The shorter distance sets the side and each axis keeps its drag direction, with (x0, y0)
        // fixed: from (10, 10) to (4, 30) the side is 6 and the result is 4, 10, 10, 16.
        const int side = std::min(std::abs(x1 - x0), std::abs(y1 - y0));
        x1 = x0 + (x1 < x0 ? -side : side);
        y1 = y0 + (y1 < y0 ? -side : side);
    }
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

RECT CentredRect(int cx, int cy, int x, int y, bool square) {
    int hx = std::abs(x - cx), hy = std::abs(y - cy);
    if (square)
        hx = hy = std::min(hx, hy);
    return {cx - hx, cy - hy, cx + hx, cy + hy};
}

double ClampCoordinate(double x, double frame_height) {
    // std::clamp needs low <= high, so frame_height must stay below about 2^30.
    const double low = double(INT_MIN) + 2 * frame_height, high = double(INT_MAX) - 2 * frame_height;
    return std::clamp(x, low, high);
}

RECT BoxToRect(const DBOX& box, double frame_height) {
    // Outward whichever way the box's y runs.
    auto c = [&](double v) { return ClampCoordinate(v, frame_height); };
    return {LONG(std::floor(c(std::min(box.left, box.right)))), LONG(std::floor(c(std::min(box.top, box.bottom)))),
            LONG(std::ceil(c(std::max(box.left, box.right)))), LONG(std::ceil(c(std::max(box.top, box.bottom))))};
}

RECT DboxToRect(const DBOX& box, const MAT4& matrix, double frame_height) {
    return BoxToRect(box.Transform(matrix), frame_height);
}

void SerializeRect(RECT& r, CArchive& ar) {
    if (ar.IsStoring())
        ar << r.left << r.top << r.right << r.bottom;
    else
        ar >> r.left >> r.top >> r.right >> r.bottom;
}

}  // namespace fw::titler
