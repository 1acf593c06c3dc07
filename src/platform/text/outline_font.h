#pragma once

// Installed outline typefaces, read unhinted at a fixed em of 2048 design units: the family list,
// faces by family, weight and slant, advance widths, metrics, kerning pairs and glyph outlines in
// the native contour format (below). Only TrueType families are offered, so every outline is made
// of straight lines and quadratic splines. Nothing here draws: scan conversion is the caller's.
//
// "Arial", "Times New Roman" and "Courier New" are offered and stand for the metric-compatible
// Liberation families.
//
// Any thread may use these; one font object is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw::text {

constexpr int kOutlineEm = 2048;

struct FaceStyle {
    int weight = 400;  // 400 regular, 700 bold
    bool italic = false;
};

struct OutlineFamily {
    std::string name;
    bool symbol = false;  // the family's character set is a symbol set
};

// The installed TrueType families and the stand-in names, sorted without case, each once.
std::vector<OutlineFamily> OutlineFamilies();
// Whether `family` (without case) is one of them.
bool IsOutlineFamily(const std::string& family);
// Whether any face of the family is installed, in whatever outline format (interface text may
// be drawn in faces that titles cannot use).
bool IsInstalledFamily(const std::string& family);
// The faces that the family has; empty when it is not installed.
std::vector<FaceStyle> FamilyFaces(const std::string& family);

struct OutlineMetrics {
    // Design units at an em of 2048; descent is positive below the baseline.
    int ascent = 0, descent = 0, external_leading = 0;
    int underline_size = 0, underline_position = 0;
    int height() const { return ascent + descent; }
};

struct KerningPair {
    char16_t first, second;
    int amount;  // design units at an em of 2048
};

// The native outline format of one glyph, a byte sequence of little-endian fields:
//   per contour: record length in bytes (u32, header included), type (u32, 24), start point
//                (two signed 16.16 values, x then y; y grows upward);
//   then, up to the record's length, curve records: kind (u16: 1 polyline, 2 quadratic spline),
//                point count c (u16), c points of two 16.16 values.
// A quadratic record lists its control points and ends with an on-curve point; between two
// consecutive control points lies the implied on-curve point at their middle.
enum : std::uint16_t { kOutlinePolyline = 1, kOutlineQuadSpline = 2 };
constexpr std::uint32_t kOutlineContourType = 24;

class OutlineFont {
public:
    // The face of an installed family nearest to the style, or nothing when the family is not
    // installed (no other family is substituted); `error` then says why.
    static std::unique_ptr<OutlineFont> Open(const std::string& family, FaceStyle style, std::string* error);
    ~OutlineFont();
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;

    const std::string& FamilyName() const { return _family; }
    const std::string& FaceName() const { return _face; }
    FaceStyle Style() const { return _style; }
    const OutlineMetrics& Metrics() const { return _metrics; }
    bool IsSymbol() const;

    bool HasGlyph(char32_t code) const;
    // The advance width in design units; false when the code cannot be measured.
    bool Advance(char32_t code, int* width) const;
    // The glyph's outline (empty for a blank glyph); false when the code has no glyph.
    bool NativeOutline(char32_t code, std::vector<std::uint8_t>* outline) const;
    // Every pair of the font's kerning table, by character.
    std::vector<KerningPair> KerningPairs() const;

private:
    struct Impl;
    explicit OutlineFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
    std::string _family, _face;
    FaceStyle _style;
    OutlineMetrics _metrics;
};

}  // namespace fw::text
