/*
 * Holds a polygon path as two parallel arrays, points and path codes, and edits, measures, draws,
 * stores and builds it. The arrays must keep equal length, since drawing and comparing walk them
 * together. A path is filled either by setting a fixed count first and using AppendPoint, which
 * advances `_next`, or by GrowPoint, which lengthens both arrays. FromGlyphOutline takes the first
 * way: it walks the outline once to count and once to fill.
 */
#include "titler/render/polydata.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/text/outline_font.h"
#include "titler/klang/strings.h"
#include "titler/klang/utils.h"
#include "titler/model/geometry/user_messages.h"
#include "platform/ui/gdi.h"
#include "titler/model/title_archive.h"
#include "titler/render/gdi_wrappers.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(POLYDATA, "poly")
IMPLEMENT_SERIAL(POLYDATA, KOBJ, 1)

void SerializePolydataPtr(KPTR<POLYDATA>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

namespace {

// Upper limit for a path read from an archive or a glyph outline, so that a bad count cannot ask
// for a huge allocation.
constexpr std::int32_t kMostPoints = 1000000;

std::int32_t ToInt(double v) { return static_cast<std::int32_t>(std::trunc(v + 0.5)); }

// Reads little-endian numbers: the bytes 34 12 give 0x1234. U16 and I32 do not check the end
// themselves, so the caller must compare sizes before reading.
struct Reader {
    const std::uint8_t* p;
    std::size_t size, at = 0;
    bool Has(std::size_t n) const { return at + n <= size; }
    std::uint16_t U16() { const std::uint16_t v = std::uint16_t(p[at] | p[at + 1] << 8); at += 2; return v; }
    std::int32_t I32() {
        const std::uint32_t v = p[at] | p[at + 1] << 8 | p[at + 2] << 16 | std::uint32_t(p[at + 3]) << 24;
        at += 4;
        return std::int32_t(v);
    }
};

// A point in 16.16 units.
struct FixedPoint { double x, y; };

// A 16.16 value rounded down, with its remainder in 1/65536.
std::int64_t ToFixed(double v) { return static_cast<std::int64_t>(std::floor(v * 65536.0)); }

}  // namespace

POLYDATA::POLYDATA() : KOBJ(&registration) {}

// Creates `count` zeroed slots for SetPoint or AppendPoint to fill; zero or a negative count gives
// an empty path.
POLYDATA::POLYDATA(int count) : KOBJ(&registration) {
    if (count > 0) {
        _points.assign(count, POINT{0, 0});
        _codes.assign(count, 0);
    }
}

// Copies both arrays but not `_next`, the append position.
KOBJ* POLYDATA::Duplicate() {
    auto* copy = new POLYDATA;
    copy->_points = _points;
    copy->_codes = _codes;
    return copy;
}

// Comparing the codes first also settles the lengths, so the loop can index the other path's
// points by this one's size.
int POLYDATA::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* o = dynamic_cast<POLYDATA*>(other);
    if (!o || o->_codes != _codes)
        return 0;
    for (std::size_t i = 0; i < _points.size(); ++i)
        if (o->_points[i].x != _points[i].x || o->_points[i].y != _points[i].y)
            return 0;
    return 1;
}

// Never enlarges the path: an index outside the existing slots throws, and nothing is written.
void POLYDATA::SetPoint(int index, std::uint8_t code, std::int32_t x, std::int32_t y) {
    if (index < 0 || index >= Size())
    {
        std::string text;
        LoadStringRes(text, kStringPolygonIndex);
        ThrowError("%s", text.c_str());
    }
    _points[index] = POINT{x, y};
    _codes[index] = code;
}

// `_next` moves on before the slot is checked, so it advances even when SetPoint throws.
void POLYDATA::AppendPoint(std::uint8_t code, std::int32_t x, std::int32_t y) {
    const int at = _next++;
    SetPoint(at, code, x, y);
}

void POLYDATA::AppendFixedPoint(std::int64_t fx, std::int64_t fy, std::uint8_t code) {
    AppendPoint(code, ToInt(fx / 65536.0), ToInt(fy / 65536.0));
}

// Adds a slot at the end, whatever `_next` is, and leaves `_next` unchanged.
void POLYDATA::GrowPoint(std::uint8_t code, std::int32_t x, std::int32_t y) {
    _points.push_back(POINT{x, y});
    _codes.push_back(code);
}

// Treats the whole array as one figure: it compares the very first and very last points and adds a
// line only if they differ.
void POLYDATA::Close() {
    if (_points.empty())
        return;
    const POINT first = _points.front(), last = _points.back();
    if (first.x != last.x || first.y != last.y)
        GrowPoint(kPathLineTo, first.x, first.y);
}

void POLYDATA::Offset(std::int32_t dx, std::int32_t dy) {
    for (auto& p : _points)
        p.x += dx, p.y += dy;
}

void POLYDATA::Scale(double f) {
    for (auto& p : _points)
        p.x = ToInt(f * p.x), p.y = ToInt(f * p.y);
}

void POLYDATA::Transform(const MAT4& m) {
    for (auto& p : _points) {
        // Both old coordinates are saved first, because the new y also needs the old x. The point
        // is taken as a row vector with the translation in m[12] and m[13]; the terms for depth
        // and perspective are not used.
        const double x = p.x, y = p.y;
        p.x = ToInt(x * m[0] + y * m[4] + m[12]);
        p.y = ToInt(x * m[1] + y * m[5] + m[13]);
    }
}

// For the points (0, 0) and (10, 20), y_up gives top 20 and bottom 0, otherwise top 0 and bottom
// 20. Right and the larger y are the extreme points themselves, not one past them.
RECT POLYDATA::GetBounds(bool y_up) const {
    if (_points.empty())
        return RECT{0, 0, 0, 0};
    LONG left = _points[0].x, right = left, low = _points[0].y, high = low;
    for (const auto& p : _points) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        low = std::min(low, p.y), high = std::max(high, p.y);
    }
    return y_up ? RECT{left, high, right, low} : RECT{left, low, right, high};
}

// True for an empty path, a single point and a horizontal or vertical line, but not for a slanted
// line, whose bounds have both width and height.
bool POLYDATA::IsDegenerate() const {
    const RECT r = GetBounds(true);
    return r.top == r.bottom || r.left == r.right;
}

// Leaves both operands unchanged. The second path keeps its codes, so it starts a new figure only
// if its first code is a move.
KPTR<POLYDATA> POLYDATA::Concat(const POLYDATA& other) const {
    KPTR<POLYDATA> result = new POLYDATA;
    result->_points = _points;
    result->_points.insert(result->_points.end(), other._points.begin(), other._points.end());
    result->_codes = _codes;
    result->_codes.insert(result->_codes.end(), other._codes.begin(), other._codes.end());
    return result;
}

void POLYDATA::Draw(CDC* dc) const { ReplayPath(dc, _points.data(), _codes.data(), Size()); }

void POLYDATA::Fill(CDC* dc) const {
    if (!dc || !dc->BeginPath())
        return;
    // Between BeginPath and EndPath the drawing calls are recorded into the device context's path
    // instead of being painted; FillPath then paints the interior.
    Draw(dc);
    if (dc->EndPath())
        dc->FillPath();
}

// The stored order is the count, all points, then all codes, and loading must read in that same
// order.
void POLYDATA::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring()) {
        ar << LONG(Size());
        for (const auto& p : _points)
            ar << LONG(p.x) << LONG(p.y);
        for (std::uint8_t c : _codes)
            ar << BYTE(c);
        return;
    }
    LONG n = 0;
    ar >> n;
    if (n < 0 || n > kMostPoints)
        ThrowStoreError();
    // Loading goes into local arrays that replace the members at the end, so a read that throws
    // leaves the old path whole.
    std::vector<POINT> points(n);
    std::vector<std::uint8_t> codes(n);
    for (auto& p : points) {
        LONG x = 0, y = 0;
        ar >> x >> y;
        p = POINT{x, y};
    }
    for (auto& c : codes) {
        BYTE b = 0;
        ar >> b;
        c = b;
    }
    _points = std::move(points);
    _codes = std::move(codes);
    // The next AppendPoint after loading starts again at the first slot.
    _next = 0;
}

KPTR<POLYDATA> POLYDATA::FromGlyphOutline(const std::uint8_t* buffer, std::size_t length) {
    // Walks the contours; `emit` is called for every point, or only counted.
    auto walk = [&](auto&& emit) -> bool {
        // Each walk starts a new reader at offset 0, so the counting and filling passes see the
        // same data.
        Reader in{buffer, length};
        // A contour header takes 16 bytes: record size, type, and the start point's x and y. Fewer
        // bytes left over at the end are ignored.
        while (in.Has(16)) {
            const std::size_t contour_start = in.at;
            const std::uint32_t record = std::uint32_t(in.I32());
            in.I32();  // type
            if (record < 16 || contour_start + record > length)
                return false;
            // Braces guarantee that x is read before y; with parentheses the order of the two
            // reads would be open.
            const FixedPoint start{double(in.I32()), double(in.I32())};
            emit(start, kPathMoveTo);
            FixedPoint current = start;
            const std::size_t contour_end = contour_start + record;
            while (in.at + 4 <= contour_end) {
                const std::uint16_t kind = in.U16();
                const std::uint16_t c = in.U16();
                // Each point takes 8 bytes, and a curve may not run past its own contour. A false
                // result makes the whole outline come out empty.
                if (in.at + std::size_t(c) * 8 > contour_end)
                    return false;
                std::vector<FixedPoint> q(c);
                for (auto& p : q)
                    p = FixedPoint{double(in.I32()), double(in.I32())};
                if (kind == text::kOutlinePolyline) {
                    for (const auto& p : q)
                        emit(p, kPathLineTo);
                    if (c)
                        current = q.back();
                } else if (kind == text::kOutlineQuadSpline && c >= 2) {
                    // Quadratic curves are rewritten as cubic ones. Each cubic control point lies
                    // two thirds of the way from an end point to the quadratic control: from 0
                    // with control 3 to 6 gives 2, 4, 6.
                    auto mix = [](FixedPoint a, double wa, FixedPoint b, double wb) {
                        return FixedPoint{a.x * wa + b.x * wb, a.y * wa + b.y * wb};
                    };
                    auto mid = [&](FixedPoint a, FixedPoint b) { return mix(a, 0.5, b, 0.5); };
                    const FixedPoint end = q[c - 1];
                    if (c == 2) {
                        emit(mix(current, 1.0 / 3, q[0], 2.0 / 3), kPathBezierTo);
                        emit(mix(q[0], 2.0 / 3, end, 1.0 / 3), kPathBezierTo);
                        emit(end, kPathBezierTo);
                    } else {
                        // Between two neighbouring control points the curve passes through their
                        // midpoint. With that midpoint as the end, 2/3 q0 + 1/3 (q0 + q1) / 2
                        // gives the weights 5/6 and 1/6.
                        emit(mix(current, 1.0 / 3, q[0], 2.0 / 3), kPathBezierTo);
                        emit(mix(q[0], 5.0 / 6, q[1], 1.0 / 6), kPathBezierTo);
                        emit(mid(q[0], q[1]), kPathBezierTo);
                        // Handles the inner controls, which have midpoints on both sides. For c =
                        // 4 it runs once and for c = 3 not at all; c = 2 has its own branch
                        // because q[c - 3] would lie before the array.
                        for (int k = 1; k <= c - 3; ++k) {
                            emit(mix(q[k - 1], 1.0 / 6, q[k], 5.0 / 6), kPathBezierTo);
                            emit(mix(q[k], 5.0 / 6, q[k + 1], 1.0 / 6), kPathBezierTo);
                            emit(mid(q[k], q[k + 1]), kPathBezierTo);
                        }
                        emit(mix(q[c - 3], 1.0 / 6, q[c - 2], 5.0 / 6), kPathBezierTo);
                        emit(mix(q[c - 2], 2.0 / 3, end, 1.0 / 3), kPathBezierTo);
                        emit(end, kPathBezierTo);
                    }
                    current = end;
                }
                // Other kinds are skipped.
            }
            // Skips leftover bytes too short for a curve header, so the next contour starts at its
            // recorded place. The line back to the start then closes this one.
            in.at = contour_end;
            emit(start, kPathLineTo);
        }
        return true;
    };
    std::size_t count = 0;
    if (!walk([&](FixedPoint, std::uint8_t) { ++count; }))
        return new POLYDATA;
    // The limit is applied before the cast to int; a count above it is then answered with an empty
    // path.
    KPTR<POLYDATA> result = new POLYDATA(static_cast<int>(std::min<std::size_t>(count, kMostPoints)));
    if (count > std::size_t(kMostPoints))
        return new POLYDATA;
    // The second walk emits exactly as many points as were counted, so AppendPoint stays within
    // the slots.
    walk([&](FixedPoint p, std::uint8_t code) {
        // Inputs are 16.16 already; interpolated points round down with their remainder kept.
        result->AppendFixedPoint(ToFixed(p.x / 65536.0), ToFixed(p.y / 65536.0), code);
    });
    return result;
}

}  // namespace fw::titler
