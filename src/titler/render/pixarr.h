#pragma once

// The titler's run-length picture: one rendered glyph pass (8-bit coverage, kind 0) or one
// picture (32-bit pixels, kind 1), with the offset of the node's reference point from its
// top-left pixel and the frame it was made for. Rows are packets: a count 1..127 and one value
// (a run), a count -1..-128 and that many values (literals), or the pair 0, 0 (rest of the row
// empty). Stored inside title files; loading checks every row against the width and the data.

#include <cstdint>
#include <vector>

#include "titler/klang/knode.h"
#include "titler/model/geometry/pixel_runs.h"
#include "titler/model/geometry/vectors.h"
#include "titler/render/size_box.h"

namespace fw::titler {

class FBUF;

enum : std::uint8_t { kPixarrCoverage = 0, kPixarrColour = 1 };

class PIXARR : public KNODE {
    DECLARE_SERIAL(PIXARR)
    KOBJ_DECLARE_REGISTRATION
public:
    PIXARR();
    // An array of that size with origin (0, height) and empty rows.
    PIXARR(std::uint8_t kind, int width, int height, const SizeBox& frame);

    // The colour array of the buffer's rectangle (cut to the buffer), origin (0, height); the
    // frame defaults to the buffer's size with the output frame's aspect.
    static KPTR<PIXARR> FromFbuf(FBUF& buffer, const SizeBox* frame = nullptr, const RECT* rect = nullptr);
    // A coverage array coded from rows of coverage bytes.
    static KPTR<PIXARR> FromCoverage(const std::uint8_t* bytes, int width, int height, std::ptrdiff_t stride,
                                     const SizeBox& frame);

    KOBJ* Duplicate() override;
    void Serialize(CArchive& ar) override;
    int IsEqual(KOBJ* other) override;

    // Through a 4x4 matrix into a new colour array; none when the picture cannot be rendered.
    KPTR<PIXARR> Transformed(const MAT4& matrix, int* quality) const;
    // Scaled into a target frame by a fit mode (1 clip, 2 pad, 3 none, else stretch), with an
    // extra matrix.
    KPTR<PIXARR> FitToBox(const SizeBox& target, int mode, const MAT4& extra, int* quality) const;

    // Codes one row of coverage bytes or pixels at `row`.
    void CodeCoverageRow(int row, const std::uint8_t* values, int count);
    void CodeColourRow(int row, const std::uint32_t* values, int count);

    // The run-length rows, for drawing.
    const PIXEL_RUNS& Runs() const { return _runs; }
    // The array decoded into a premultiplied picture (colour) or into grey with coverage as
    // alpha, `width` x `height`, top row first.
    std::vector<std::uint8_t> DecodeCoverage() const;
    std::vector<std::uint32_t> DecodePixels() const;
    // Bytes of run-length data (what the glyph cache counts).
    std::int32_t ByteSize() const;

    std::uint8_t kind = kPixarrCoverage;
    std::uint8_t pass = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t x_origin = 0, y_origin = 0;
    SizeBox frame;

private:
    PIXARR(const PIXARR& other);
    void CheckRow(const std::uint8_t* data, std::size_t size) const;

    PIXEL_RUNS _runs{0, 0};
};

void SerializePixarrPtr(KPTR<PIXARR>& slot, CArchive& ar);

}  // namespace fw::titler
