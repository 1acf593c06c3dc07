#pragma once

// Integer screen geometry of the editor and the renderer, in pixels with y growing downward:
// points, four-corner quads (a rectangle after a transform) and rectangles (right and bottom
// exclusive; empty when left >= right or top >= bottom).

#include <cstdint>

#include "platform/archive/archive.h"
#include "platform/object/gdi_types.h"
#include "titler/model/geometry/dbox.h"

namespace fw::titler {

struct IPoint {
    std::int32_t x = 0, y = 0;

    void Set(std::int32_t px, std::int32_t py) { x = px, y = py; }
    bool operator==(const IPoint&) const = default;
    void Serialize(CArchive& ar);
};

// (a p + b q) / (a + b) per coordinate, integer division.
IPoint Blend(IPoint p, int a, IPoint q, int b);
IPoint Blend3(IPoint p, int a, IPoint q, int b, IPoint r, int c);

struct IQuad {
    IPoint p0, p1, p2, p3;

    // Halves away from zero.
    static IQuad FromRealPoints(const DPOINT (&points)[4]);
    // p0 (left, bottom), p1 (right, bottom), p2 (right, top), p3 (left, top).
    static IQuad FromRect(const RECT& rect);
    static IQuad FromBox(const DBOX& box);
    static IQuad FromBoxTransformed(const DBOX& box, const MAT4& matrix);
    static IQuad FromRectTransformed(const RECT& rect, const MAT4& matrix);
    // Points within 0.25 of the outward-rounded bounds snap to them; the rest are rounded.
    static IQuad SnapToBounds(const DPOINT (&points)[4]);

    bool operator==(const IQuad&) const = default;
    bool IsAxisAligned() const;
    double EdgeLength03() const;
    double EdgeLength23() const;
    // The smallest rectangle holding the four points, as its least and greatest corners.
    void QuadBounds(IPoint* least, IPoint* greatest) const;
    void Serialize(CArchive& ar);
};

bool RectIsEmpty(const RECT& r);
// The bounding rectangle of both, an empty side taking the other; whether the result is not empty.
bool RectUnion(RECT& r, const RECT& other);
bool RectUnionOf(RECT& r, const RECT& a, const RECT& b);
// The overlap, collapsed (right = left, bottom = top) when there is none.
bool RectIntersect(RECT& r, const RECT& other);
bool RectIntersectOf(RECT& r, const RECT& a, const RECT& b);
bool RectContains(const RECT& r, const RECT& other);
void RectScaleXY(RECT& r, double sx, double sy);
void RectScale(RECT& r, double s);
// The largest a : b rectangle inside, keeping the top-left corner; whether anything changed.
bool FitAspect(RECT& r, int a, int b);
bool FitAspectRatio(RECT& r, double ratio);
void CentreInside(RECT& r, const RECT& bounds);
RECT DragRect(int x0, int y0, int x1, int y1, bool square);
RECT CentredRect(int cx, int cy, int x, int y, bool square);
// Keeps a coordinate representable after adding twice `frame_height` either way.
double ClampCoordinate(double x, double frame_height);
// Outward rounding: left and top down, right and bottom up.
RECT BoxToRect(const DBOX& box, double frame_height);
RECT DboxToRect(const DBOX& box, const MAT4& matrix, double frame_height);
void SerializeRect(RECT& r, CArchive& ar);

}  // namespace fw::titler
