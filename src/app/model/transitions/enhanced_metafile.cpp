/*
 * Reads the outlines of polygons and polylines from an enhanced metafile, paints them into an
 * 8-bit bitmap and writes simple shapes in the same format. Parse walks the records, converts
 * points to device coordinates with the mapping in force at that moment, and stores the shapes
 * along with the header's frame and device size. Play needs a successful Parse before it: it
 * scales that frame onto a rectangle and draws with the fill and line helpers, which clip to the
 * bitmap. MakeShape uses none of this state and returns bytes that Parse can read back.
 */
#include "app/model/transitions/enhanced_metafile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/object/byte_reader.h"
#include "platform/system/files.h"

namespace fw {

namespace {

// Record types that the shapes use.
enum : uint32_t {
    kHeader = 1,
    kPolygon = 3,
    kPolyline = 4,
    kSetWindowExt = 9,
    kSetWindowOrg = 10,
    kSetViewportExt = 11,
    kSetViewportOrg = 12,
    kEof = 14,
    kSetMapMode = 17,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrush = 39,
    kDeleteObject = 40,
    kPolygon16 = 86,
    kPolyline16 = 87,
};
constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr int kAnisotropic = 8;
constexpr int kIsotropic = 7;

// Shifting writes the lowest byte first, as the format wants, whatever the byte order of the
// machine.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutRect(std::vector<uint8_t>& out, const RECT& r) {
    Put32(out, static_cast<uint32_t>(r.left));
    Put32(out, static_cast<uint32_t>(r.top));
    Put32(out, static_cast<uint32_t>(r.right));
    Put32(out, static_cast<uint32_t>(r.bottom));
}
// The size field includes the eight bytes of type and size. The body's length must be a multiple
// of four, or Parse would refuse the record.
void PutRecord(std::vector<uint8_t>& out, uint32_t type, const std::vector<uint8_t>& body) {
    Put32(out, type);
    Put32(out, static_cast<uint32_t>(8 + body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// Fills a polygon by the alternate rule, sampling each row at its centre.
void FillPolygon(Dib& dib, const std::vector<EnhancedMetafile::PointF>& points, const RECT& clip, uint8_t value) {
    if (points.size() < 3) return;
    double top = points[0].y, bottom = points[0].y;
    for (const auto& p : points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const int y0 = std::max(static_cast<int>(clip.top), static_cast<int>(std::floor(top)));
    const int y1 = std::min(static_cast<int>(clip.bottom) - 1, static_cast<int>(std::ceil(bottom)));
    std::vector<double> crossings;
    for (int y = y0; y <= y1; ++y) {
        const double sy = y + 0.5;
        crossings.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % points.size()];
            // An edge counts only when its ends lie on different sides of the row's centre, a
            // point exactly on the centre going with the smaller y. Horizontal edges thus drop
            // out, which keeps the divisor below from being zero, and the crossings of a row come
            // in pairs even where it passes through a corner.
            if ((a.y <= sy) == (b.y <= sy)) continue;
            crossings.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        BYTE* row = dib.RowAddress(y);
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // A pixel is filled when its centre lies at or after the left crossing and before the
            // right one. Crossings 2.3 and 5.5 give x0 = 2 and x1 = 5, so pixels 2, 3 and 4; spans
            // that share an edge neither overlap nor leave a gap.
            const int x0 = std::max(static_cast<int>(clip.left), static_cast<int>(std::ceil(crossings[i] - 0.5)));
            const int x1 = std::min(static_cast<int>(clip.right), static_cast<int>(std::ceil(crossings[i + 1] - 0.5)));
            if (x1 > x0) std::fill(row + x0, row + x1, value);
        }
    }
}

void DrawLine(Dib& dib, EnhancedMetafile::PointF a, EnhancedMetafile::PointF b, const RECT& clip, uint8_t value) {
    int x0 = static_cast<int>(std::floor(a.x)), y0 = static_cast<int>(std::floor(a.y));
    const int x1 = static_cast<int>(std::floor(b.x)), y1 = static_cast<int>(std::floor(b.y));
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Steps in whole numbers with dy kept negative, and draws both ends. From (0,0) to (3,1) the
    // error starts at 2 and the pixels are (0,0), (1,0), (2,1) and (3,1).
    int error = dx + dy;
    // Lines of a shape far larger than the picture are clipped by the bound on the steps.
    for (int steps = 0; steps <= dx - dy; ++steps) {
        // Pixels outside the picture are walked but not written, so a line that starts outside
        // keeps its course where it enters.
        if (x0 >= clip.left && x0 < clip.right && y0 >= clip.top && y0 < clip.bottom) dib.RowAddress(y0)[x0] = value;
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

}  // namespace

bool EnhancedMetafile::LoadFile(const std::string& path, std::string* error) {
    std::ifstream in;
    if (!fw::OpenFileStreamForReading(in, path)) {
        if (error) *error = "can't open " + path;
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(bytes, error);
}

// The former shapes are dropped first, and a format error drops those read so far, so Play refuses
// to draw after a failed parse. A well-formed metafile without shapes gives false and leaves
// `error` untouched.
bool EnhancedMetafile::Parse(std::span<const uint8_t> bytes, std::string* error) {
    _shapes.clear();
    try {
        ByteReader in(bytes);
        int map_mode = 1;
        POINT window_org{0, 0}, viewport_org{0, 0};
        SIZE window_ext{1, 1}, viewport_ext{1, 1};
        // Origins and extents are captured by reference and apply as they stand when a point is
        // read, so a later change leaves earlier shapes alone. Map modes other than the two tested
        // take points as they are; a window extent of 0 counts as 1 to allow the division.
        auto to_device = [&](double x, double y) {
            if (map_mode == kAnisotropic || map_mode == kIsotropic) {
                x = (x - window_org.x) * viewport_ext.cx / (window_ext.cx ? window_ext.cx : 1) + viewport_org.x;
                y = (y - window_org.y) * viewport_ext.cy / (window_ext.cy ? window_ext.cy : 1) + viewport_org.y;
            }
            return PointF{x, y};
        };
        bool header = false;
        while (!in.AtEnd()) {
            const size_t start = in.Position();
            const uint32_t type = in.U32();
            const uint32_t size = in.U32();
            // A size under eight would make the body length wrap below zero, and a size of 0 would
            // hold the walk on the same record.
            if (size < 8 || size % 4 != 0 || size > in.Size() - start) in.Fail("record size out of range");
            ByteReader record(bytes.subspan(start + 8, size - 8));
            // The outer reader moves on before the body is read, so a case may leave part of its
            // record unread.
            in.Seek(start + size);
            if (!header) {
                if (type != kHeader) in.Fail("no header record");
                record.Skip(16);
                _frame = RECT{record.I32(), record.I32(), record.I32(), record.I32()};
                if (record.U32() != kSignature) in.Fail("not an enhanced metafile");
                record.Skip(3 * 4 + 2 * 2 + 3 * 4);
                _device = SIZE{record.I32(), record.I32()};
                _millimetres = SIZE{record.I32(), record.I32()};
                if (_device.cx <= 0 || _device.cy <= 0 || _millimetres.cx <= 0 || _millimetres.cy <= 0 ||
                    _frame.right <= _frame.left || _frame.bottom <= _frame.top)
                    in.Fail("reference device or frame out of range");
                header = true;
                continue;
            }
            switch (type) {
                case kEof: return !_shapes.empty();
                case kSetMapMode: map_mode = static_cast<int>(record.U32()); break;
                case kSetWindowExt: window_ext = SIZE{record.I32(), record.I32()}; break;
                case kSetWindowOrg: window_org = POINT{record.I32(), record.I32()}; break;
                case kSetViewportExt: viewport_ext = SIZE{record.I32(), record.I32()}; break;
                case kSetViewportOrg: viewport_org = POINT{record.I32(), record.I32()}; break;
                case kPolygon:
                case kPolyline:
                case kPolygon16:
                case kPolyline16: {
                    const bool small = type == kPolygon16 || type == kPolyline16;
                    record.Skip(16);
                    const uint32_t count = record.Count32(small ? 4 : 8);
                    Shape shape{type == kPolygon || type == kPolygon16, {}};
                    shape.points.reserve(count);
                    for (uint32_t i = 0; i < count; ++i) {
                        const double x = small ? record.I16() : record.I32();
                        const double y = small ? record.I16() : record.I32();
                        shape.points.push_back(to_device(x, y));
                    }
                    _shapes.push_back(std::move(shape));
                    break;
                }
                default: break;  // colours, objects and anything else do not change a shape's outline
            }
        }
        if (!header) in.Fail("no header record");
    } catch (const FormatError& e) {
        _shapes.clear();
        if (error) *error = e.what();
        return false;
    }
    return !_shapes.empty();
}

bool EnhancedMetafile::Play(Dib& dib, const RECT& rect, uint8_t value) const {
    if (_shapes.empty() || dib.BitCount() != 8 || !dib.IsValid()) return false;
    // The frame in reference-device pixels, mapped onto the rectangle.
    const double px_x = static_cast<double>(_device.cx) / (_millimetres.cx * 100.0);
    const double px_y = static_cast<double>(_device.cy) / (_millimetres.cy * 100.0);
    const double fl = _frame.left * px_x, ft = _frame.top * px_y;
    const double fw = (_frame.right - _frame.left) * px_x, fh = (_frame.bottom - _frame.top) * px_y;
    // The frame is in hundredths of a millimetre. With a device of 1024 pixels and 270 mm, a frame
    // 27000 wide spans 1024 pixels; on a rectangle 512 wide sx is 0.5, and a point 200 pixels from
    // the frame's left lands 100 from the rectangle's.
    const double sx = (rect.right - rect.left) / fw, sy = (rect.bottom - rect.top) / fh;
    const RECT clip{0, 0, dib.Width(), dib.Height()};
    std::vector<PointF> mapped;
    for (const Shape& shape : _shapes) {
        mapped.clear();
        for (const PointF& p : shape.points) mapped.push_back({rect.left + (p.x - fl) * sx, rect.top + (p.y - ft) * sy});
        if (shape.filled) {
            FillPolygon(dib, mapped, clip, value);
            // The fill takes only pixels whose centres lie inside, so thin parts could vanish
            // without the outline. The modulo closes the polygon with an edge back to the first
            // point.
            for (size_t i = 0; i < mapped.size(); ++i) DrawLine(dib, mapped[i], mapped[(i + 1) % mapped.size()], clip, value);
        } else {
            for (size_t i = 0; i + 1 < mapped.size(); ++i) DrawLine(dib, mapped[i], mapped[i + 1], clip, value);
        }
    }
    return true;
}

// The points are written twice, as a polygon and as a polyline, so Parse finds two shapes.
// Coordinates have to fit a signed 16-bit number, since only their low 16 bits are stored.
std::vector<uint8_t> EnhancedMetafile::MakeShape(std::span<const POINT> points, const RECT& frame, const RECT& bounds) {
    std::vector<uint8_t> records;
    std::vector<uint8_t> body;
    auto record = [&](uint32_t type) {
        PutRecord(records, type, body);
        body.clear();
    };
    Put32(body, kAnisotropic);
    record(kSetMapMode);
    for (uint32_t type : {kSetWindowOrg, kSetViewportOrg}) {
        Put32(body, 0);
        Put32(body, 0);
        record(type);
    }
    // Extents of 1 together with origins of 0 leave coordinates unchanged: x becomes (x - 0) * 1 /
    // 1 + 0.
    for (uint32_t type : {kSetWindowExt, kSetViewportExt}) {
        Put32(body, 1);
        Put32(body, 1);
        record(type);
    }
    // Stock brush and pen, selected by their stock-object numbers.
    Put32(body, 0x80000000u);
    record(kSelectObject);
    Put32(body, 0x80000007u);
    record(kSelectObject);
    auto poly = [&](uint32_t type) {
        PutRect(body, bounds);
        Put32(body, static_cast<uint32_t>(points.size()));
        for (const POINT& p : points) {
            Put16(body, static_cast<uint16_t>(p.x));
            Put16(body, static_cast<uint16_t>(p.y));
        }
        record(type);
    };
    poly(kPolygon16);
    // A solid black pen of width 1 as object 1.
    Put32(body, 1);
    Put32(body, 0);
    Put32(body, 1);
    Put32(body, 1);
    Put32(body, 0);
    record(kCreatePen);
    Put32(body, 1);
    record(kSelectObject);
    poly(kPolyline16);
    Put32(body, 1);
    record(kDeleteObject);
    Put32(body, 0);
    Put32(body, 0);
    // The end record closes with its own size: 8 bytes of type and size plus three values of 4
    // bytes make 20.
    Put32(body, 20);
    record(kEof);

    std::vector<uint8_t> header;
    PutRect(header, bounds);
    PutRect(header, frame);
    Put32(header, kSignature);
    Put32(header, 0x10000);                                   // version
    Put32(header, static_cast<uint32_t>(88 + 8 + records.size()));  // bytes, fixed below
    Put32(header, 0);                                         // records, fixed below
    Put16(header, 2);                                         // handles
    Put16(header, 0);
    Put32(header, 0);  // description length
    Put32(header, 0);  // description offset
    Put32(header, 0);  // palette entries
    Put32(header, 1024);
    Put32(header, 768);
    Put32(header, 270);
    Put32(header, 203);
    std::vector<uint8_t> out;
    PutRecord(out, kHeader, header);
    out.insert(out.end(), records.begin(), records.end());
    // Total size and record count in the header.
    uint32_t count = 0;
    // Steps from record to record by the stored sizes and counts the header too. The result is 14
    // records, and for three points 340 bytes in total.
    for (size_t at = 0; at + 8 <= out.size();) {
        const uint32_t size = out[at + 4] | (out[at + 5] << 8) | (out[at + 6] << 16) | (uint32_t(out[at + 7]) << 24);
        ++count;
        at += size;
    }
    const uint32_t total = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) {
        // The total stands 40 bytes into the header's body, after two rectangles of 16 bytes, the
        // signature and the version, and the count follows at 44. The 8 skips the record's type
        // and size.
        out[8 + 40 + i] = static_cast<uint8_t>(total >> (8 * i));
        out[8 + 44 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    return out;
}

}  // namespace fw
