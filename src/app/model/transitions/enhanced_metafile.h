#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bitmap/dib.h"

namespace fw {

// A vector drawing in the enhanced-metafile format, as the pattern wipes use it: read from bytes,
// checked record by record, and played into a rectangle of an 8-bit picture. Polygons are filled
// (alternate rule) and polylines drawn one pixel wide, all in one grey value; the records that set
// colours and objects are recognised and skipped, which is what the wipes want of a shape.
class EnhancedMetafile {
public:
    struct PointF {
        double x, y;
    };

    // False, with the reason in `error`, for bytes that are not a well-formed metafile.
    bool Parse(std::span<const uint8_t> bytes, std::string* error = nullptr);
    bool LoadFile(const std::string& path, std::string* error = nullptr);

    // Plays every drawing record into `rect` (device pixels of `dib`, clipped to it): the picture
    // frame is mapped onto the rectangle. False when the metafile holds no drawing.
    bool Play(Dib& dib, const RECT& rect, uint8_t value) const;

    // A metafile of one shape: a filled polygon and the same points as its outline, made for a
    // 1024 x 768 reference device of 270 x 203 mm; `frame` is in 0.01 mm, `bounds` in pixels.
    static std::vector<uint8_t> MakeShape(std::span<const POINT> points, const RECT& frame, const RECT& bounds);

    bool IsEmpty() const { return _shapes.empty(); }

private:
    struct Shape {
        bool filled;
        std::vector<PointF> points;  // in reference-device pixels
    };
    RECT _frame{};  // in 0.01 mm
    SIZE _device{};
    SIZE _millimetres{};
    std::vector<Shape> _shapes;
};

}  // namespace fw
