#pragma once

// The title model's outline: an ordered list of 3-D points, each tagged with the kind of segment
// it ends, grouped into contours that each start at a moveto. A cubic is two bezcontrol handles
// and a bezier end point; a run of mspline points is an interpolating spline through them. A
// contour is closed when its first and last points coincide within 1e-6 per coordinate.

#include <cstdint>
#include <vector>

#include "titler/klang/kobj.h"
#include "titler/model/geometry/curve_fitter.h"
#include "titler/model/geometry/vectors.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

enum : std::uint8_t { kMoveto = 1, kLineto = 2, kBezier = 3, kMspline = 4, kBezcontrol = 5 };
enum : std::uint8_t { kCorner = 0, kSmooth = 1, kSymmetric = 2 };

struct CURVE_POINT {
    double x = 0, y = 0, z = 0;
    std::uint8_t kind = 0;
    std::uint8_t smooth = 0;

    DVEC3 Position() const { return {x, y, z}; }
    void SetPosition(const DVEC3& v) { x = v.x, y = v.y, z = v.z; }
    bool operator==(const CURVE_POINT&) const = default;
};

// The largest point count a stored curve may hold.
inline constexpr std::uint32_t kMostCurvePoints = 5'000'000;

class CURVE : public KOBJ, public SCALABLE {
    DECLARE_SERIAL(CURVE)
    KOBJ_DECLARE_REGISTRATION
public:
    CURVE() : KOBJ(&CURVE::registration) {}
    explicit CURVE(const CURVE& other) : KOBJ(&CURVE::registration), SCALABLE(), _points(other._points) {}

    // Shape 0 a rectangle, 1 the inscribed ellipse (four cubic arcs from the left middle); any
    // other shape an empty curve. y up, so top > bottom.
    static CURVE* FromBox(double left, double top, double right, double bottom, int shape);
    // From the next n items of the running call's list (the `curve` command).
    static CURVE* FromList(int n);

    // Refuses a count above kMostCurvePoints before allocating, and points that break the
    // kinds and their triples.
    void Serialize(CArchive& ar) override;
    ACTION* MakeAction() override;
    KOBJ* Duplicate() override { return new CURVE(*this); }
    int IsEqual(KOBJ* other) override;
    void Rescale(double factor) override;

    int Count() const { return int(_points.size()); }
    const std::vector<CURVE_POINT>& Points() const { return _points; }
    std::vector<CURVE_POINT>& Points() { return _points; }
    // Null, or 0 for kind and smooth, out of range.
    const CURVE_POINT* Point(int i) const { return i >= 0 && i < Count() ? &_points[i] : nullptr; }
    int Kind(int i) const { return Point(i) ? Point(i)->kind : 0; }
    int SmoothFlag(int i) const { return Point(i) ? Point(i)->smooth : 0; }
    // Whether the points keep the kinds and their triples (as every builder here does).
    bool IsWellFormed() const;

    // Geometry.
    int FindKind(int kind, int from) const;
    void SplinesToBeziers();
    void ConvertSplineRun(int start);
    double Flatness(int i) const;
    void SplitBezier(int i, double t);
    bool WithinPixel(int i, double pixel_size) const;
    // Splits cubics until each is flat within `unit` x tolerance or fits in a pixel.
    void Refine(double t, double tolerance, double unit, double pixel_size);
    // The renderer's outline polygon: one point per curve point after the spline runs became
    // cubics, flag 6 moveto, 2 lineto, 4 a cubic's points; x, y through the matrix, truncated.
    TracedOutline ToPolydata(const MAT4& matrix) const;
    // The inverse: flags 6, 2 and 4 (taken in threes) become moveto, lineto and cubics.
    static CURVE* FromPolydata(const TracedOutline& polygon, const MAT4& matrix, double frame_height);
    // Nearest point in x and y; `segment` must be -1 on entry and stays so when there is no segment.
    void NearestPoint(double x, double y, double z, DVEC3* point, double* t, double* distance_sq, int* segment,
                      double frame_height) const;

    // Contours and editing.
    int ContourStart(int i) const;
    int ContourEnd(int i) const;
    bool IsClosedAt(int i) const;
    int NextIndex(int i) const;
    int PrevIndex(int i) const;
    int NearestVertex(double x, double y, double radius) const;
    bool CanBeSmooth(int i) const;
    bool CanBeSymmetric(int i) const;
    int ClassifySmooth(int i, double frame_height) const;
    void ReclassifyAll(double frame_height);
    void ValidateSmoothFlags();
    void MirrorHandle(int handle, int centre, int opposite);
    void AlignHandle(int handle, int centre, int opposite);
    void ApplyConstraint(int moved, int point);
    bool SetSmooth(int i, int flag);
    void MovePoint(int i, double dx, double dy, double dz);
    void MoveRange(int first, int last, double dx, double dy, double dz);
    void InsertPointRaw(const DVEC3& point, int kind, int i, int smooth);
    void RemovePointRaw(int i);
    void InsertSegment(const DVEC3& point, int kind, int i, int smooth);
    int DeletePoint(int i);
    bool AppendToContour(const DVEC3& point, int kind, int i);
    void DeleteContourEnd(int i);
    int ChangeKind(int i, int kind);
    void Reverse();
    void Append(const CURVE& other);
    void Transform(const MAT4& matrix);
    void Translate(double dx, double dy, double dz);
    void ScaleAxes(double sx, double sy, double sz);
    int InsertAtNearest(double x, double y, double z, double frame_height);

private:
    struct Span { DVEC3 p0, p1, p2, p3; };
    // The cubic spans of the mspline run after `start` (j points), from the spline solver.
    std::vector<Span> SplineRunSpans(int start, int j) const;

    std::vector<CURVE_POINT> _points;
};

void SerializeCurvePtr(KPTR<CURVE>& slot, CArchive& ar);

// Nearest point of the segment a-b to q in x and y.
void NearestOnSegment(const DVEC3& q, const DVEC3& a, const DVEC3& b, DVEC3* point, double* t, double* distance_sq);

}  // namespace fw::titler
