#pragma once

// The integer outline of a glyph, shape or curve: points tagged with path codes (6 move, 2
// line, 4 one of three Bezier points; 3 and 5 drawn as 2 and 4), grouped into closed contours.
// Character outlines are in design units of a 2048-unit em, y upward. Curves stay curves here:
// the shell builder flattens them.

#include <cstdint>
#include <vector>

#include "platform/object/gdi_types.h"
#include "titler/klang/kobj.h"
#include "titler/model/geometry/vectors.h"

namespace fw::titler {

enum : std::uint8_t { kPathLineTo = 2, kPathBezierTo = 4, kPathMoveTo = 6 };

}  // namespace fw::titler
class CDC;
namespace fw::titler {

class POLYDATA : public KOBJ {
    DECLARE_SERIAL(POLYDATA)
    KOBJ_DECLARE_REGISTRATION
public:
    POLYDATA();
    explicit POLYDATA(int count);

    // From the native outline format of platform text (contours of polylines and quadratic
    // splines in 16.16); the splines become cubic pieces. A blank glyph gives an empty polygon.
    static KPTR<POLYDATA> FromGlyphOutline(const std::uint8_t* buffer, std::size_t length);

    KOBJ* Duplicate() override;
    void Serialize(CArchive& ar) override;
    int IsEqual(KOBJ* other) override;

    // An index outside the points raises message 2344.
    void SetPoint(int index, std::uint8_t code, std::int32_t x, std::int32_t y);
    void AppendPoint(std::uint8_t code, std::int32_t x, std::int32_t y);
    // 16.16 coordinates, each + 0.5 truncated toward zero.
    void AppendFixedPoint(std::int64_t fx, std::int64_t fy, std::uint8_t code);
    void GrowPoint(std::uint8_t code, std::int32_t x, std::int32_t y);
    void Close();
    void Offset(std::int32_t dx, std::int32_t dy);
    void Scale(double factor);
    void Transform(const MAT4& m);
    // With `y_up`, top is the largest y.
    RECT GetBounds(bool y_up) const;
    bool IsDegenerate() const;
    KPTR<POLYDATA> Concat(const POLYDATA& other) const;
    // Walks the points on a device context (failures end the walk silently); Fill fills the
    // walked path with the context's brush.
    void Draw(CDC* dc) const;
    void Fill(CDC* dc) const;

    int Size() const { return static_cast<int>(_codes.size()); }
    const POINT& PointAt(int i) const { return _points[i]; }
    std::uint8_t CodeAt(int i) const { return _codes[i]; }

private:
    std::vector<POINT> _points;
    std::vector<std::uint8_t> _codes;
    std::int32_t _next = 0;
};

void SerializePolydataPtr(KPTR<POLYDATA>& slot, CArchive& ar);

}  // namespace fw::titler
