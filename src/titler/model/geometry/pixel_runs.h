#pragma once

// Run-length rows of rendered glyphs and cached pictures, and how they are drawn: coverage rows
// (signed byte packets of 8-bit coverage) and pixel rows (signed 32-bit packets of 0xAARRGGBB
// pixels). A control value c > 0 is a run of c pixels and one value, c < 0 is -c literal values,
// c = 0 runs to the end of the row. Destinations are 32-bit pixel buffers and 8-bit alpha planes,
// row after row; whether colours are premultiplied is read at every call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/object/gdi_types.h"

namespace fw::titler {

// `pixels` is the top row; `stride` is the distance from one row to the next in elements (0: the
// width), negative for bottom-up storage.
struct PixelBufferView {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    std::ptrdiff_t stride = 0;
    std::uint32_t* Row(int y) const { return pixels + std::ptrdiff_t(y) * (stride ? stride : width); }
};
struct AlphaPlaneView {
    std::uint8_t* bytes = nullptr;
    int width = 0, height = 0;
    std::ptrdiff_t stride = 0;
    std::uint8_t* Row(int y) const { return bytes + std::ptrdiff_t(y) * (stride ? stride : width); }
};

class PIXEL_RUNS {
public:
    PIXEL_RUNS(int width, int height) : _width(width), _height(height), _pixel_rows(height), _coverage_rows(height) {}

    int Width() const { return _width; }
    int Height() const { return _height; }
    std::vector<std::int32_t>& PixelRow(int row) { return _pixel_rows[row]; }
    std::vector<std::int8_t>& CoverageRow(int row) { return _coverage_rows[row]; }

    // The rectangle's rows of `source` become pixel rows first_row, first_row + 1, ...
    void CompressFrom(const PixelBufferView& source, const RECT& rect, int first_row);

    // Each takes an optional destination rectangle (the whole destination by default) and an
    // offset of the array within the destination.
    void CopyTo(PixelBufferView destination, const RECT* area = nullptr, int dx = 0, int dy = 0) const;
    void CompositeColour(PixelBufferView destination, std::uint32_t colour, const RECT* area = nullptr, int dx = 0,
                         int dy = 0) const;
    void MaskBuffer(PixelBufferView destination, bool invert, const RECT* area = nullptr, int dx = 0,
                    int dy = 0) const;
    void CompositeImage(PixelBufferView destination, int opacity, const AlphaPlaneView* mask,
                        const RECT* area = nullptr, int dx = 0, int dy = 0) const;
    void AddToPlane(AlphaPlaneView destination, int opacity, bool max_mode, const RECT* area = nullptr, int dx = 0,
                    int dy = 0) const;
    void SubtractFromPlane(AlphaPlaneView destination, int opacity, const RECT* area = nullptr, int dx = 0,
                           int dy = 0) const;
    void SubtractAlphaFromPlane(AlphaPlaneView destination, int opacity, const RECT* area = nullptr, int dx = 0,
                                int dy = 0) const;

private:
    struct Clip { int left, top, right, bottom, dx, dy; };
    std::optional<Clip> ClipTo(int width, int height, const RECT* area, int dx, int dy) const;
    template <class Visit>
    void WalkCoverage(const Clip& clip, Visit visit) const;
    template <class Visit>
    void WalkPixels(const Clip& clip, Visit visit) const;

    int _width, _height;
    std::vector<std::vector<std::int32_t>> _pixel_rows;
    std::vector<std::vector<std::int8_t>> _coverage_rows;
};

// The premultiplied or straight blend of a source pixel of alpha below 255 over `d`.
std::uint32_t BlendOver(std::uint32_t d, std::uint32_t s, bool premultiplied);

}  // namespace fw::titler
