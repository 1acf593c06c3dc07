#pragma once

// Paths: an outline curve turned into a spline of transforms that carries an object along it,
// moving it to the curve point and turning its reference direction onto the tangent and its
// reference up axis onto the binormal at every knot.

#include "titler/model/geometry/curve.h"
#include "titler/model/geometry/spline.h"

namespace fw::titler {

enum : int { kCornersDiscontinuous = 1, kCornersAveraged = 2, kCornersRounded = 3 };

struct PathFrame {
    DVEC3 normal;                  // zero: computed per knot
    DVEC3 direction{0, 0, -1};     // turned onto the tangent
    DVEC3 up{0, 1, 0};             // turned onto the binormal; corner scaling stretches along it
};

// The curve copied, its spline runs made cubics, each cubic halved while its deviation exceeds
// flatness x `unit` (none when flatness is 0), then carried through a point spline.
SPLINE* PathFromCurve(const CURVE& curve, const PathFrame& frame, int corners, bool real_bezier_tangents,
                      bool scale_bezier, double flatness, double unit);
// One knot per curve point: moveto 1, lineto 2, a cubic's handles and end 3, 7, 7, spline 4.
SPLINE* CurveToPtSpline(const CURVE& curve);
// The transform spline of a point spline.
SPLINE* PathToXform(SPLINE& points, const PathFrame& frame, int corners, bool real_bezier_tangents,
                    bool scale_bezier);
// Text on a path: facing keeps the normal at (0, 0, -1); axis mode 1 turns the x axis onto
// the tangent. The result is not dynamic.
SPLINE* Outline2SplXform(const CURVE* curve, double flatness, bool facing, int axis_mode, double unit);

// Gives `path` its handler.
void InstallPathHandler();

}  // namespace fw::titler
