#pragma once

// Outline tracing: follows the boundary of every shape of an alpha raster, smooths it, finds
// corners, replaces straight runs by lines and fits cubics to the rest (least squares with
// Newton-Raphson reparameterisation). The result is an outline polygon in 2048 units per unit
// (a sixth of the frame box height): flag 6 starts a contour, 2 ends a line, 4 marks the points
// of a cubic.

#include <cstdint>
#include <vector>

#include "platform/object/gdi_types.h"
#include "titler/model/geometry/vectors.h"

namespace fw::titler {

struct OUTLINE_POINT {
    std::int32_t x = 0, y = 0;
    std::uint8_t flag = 0;
    bool operator==(const OUTLINE_POINT&) const = default;
};
using TracedOutline = std::vector<OUTLINE_POINT>;

struct FIT_SPLIT {
    int index = 0;
    int corner = 0;
    DPOINT left, right;
};

class CURVE_FITTER {
public:
    static constexpr int kMostPoints = 10000;

    // The frame box (model units) that rasters and units are measured against.
    CURVE_FITTER(double fit_fraction, int tangent_window, double line_fraction, int smooth_window, bool grid,
                 bool reverse, bool quiet, double frame_width, double frame_height);

    // All contours of the raster's region (whole raster when none) whose alpha (byte 3 of each
    // pixel) reaches `level`, in scan order; empty when none.
    TracedOutline TraceAll(const std::uint32_t* pixels, int width, int height, const RECT* region, int level);
    // The x, y of a point list; `ends` closes it when its ends lie within 1 % of the frame.
    TracedOutline FitPoints(const std::vector<DPOINT>& points, bool ends);
    // A pixel to 2048 units; its centre when asked.
    void PixelToUnits(int column, int row, bool centre, std::int32_t* x, std::int32_t* y) const;

private:
    void TraceContour(const std::uint32_t* pixels, int width, int height, const RECT& region, int level, int row,
                      int column, std::vector<std::uint8_t>& visited);
    void FitContour();
    bool IsCorner(int i) const;
    bool IsSmoothPoint(int i, DPOINT* left, DPOINT* right) const;
    void EstimateTangents(int i, int window, DPOINT* left, DPOINT* right) const;
    int Wrap(int i) const;
    bool IsStraight(int a, int b, double tolerance) const;
    void FitCubic(int first, int last, DPOINT t1, DPOINT t2, int depth);
    void AddSegment(DPOINT p0, DPOINT p1, DPOINT p2, DPOINT p3);
    void Emit(TracedOutline& out);
    DPOINT PixelCentre(int column, int row) const;

    std::vector<DPOINT> _points, _raw, _beziers;
    std::vector<FIT_SPLIT> _splits;
    int _count = 0;
    bool _grid;
    double _pixel_width = 1, _pixel_height = 1, _pixel_diagonal = 1;
    double _frame_width, _frame_height, _unit;
    double _fit_tolerance, _line_tolerance;
    int _tangent_window, _smooth_window;
    bool _closed = false;
    int _contour = 0;
    bool _reverse, _quiet, _ends = false;
    TracedOutline _result;
};

}  // namespace fw::titler
