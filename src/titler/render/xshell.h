#pragma once

// Outline shells: the scan-converted area of a glyph as sorted horizontal spans per
// sub-scanline, four sub-samples per pixel both ways. x positions are fixed point with 14
// fraction bits in sub-sample units (x >> 14 is the column). Shells are related to one another
// through their origins, the column and row of the node's reference point. Edges and shadows are
// derived from a glyph's shell by dilation, erosion, shifts and set operations. Shells are working
// data and are never stored.

#include <cstdint>
#include <vector>

#include "platform/object/gdi_types.h"
#include "titler/klang/kobj.h"
#include "titler/model/geometry/vectors.h"

namespace fw::titler {

class POLYDATA;

inline constexpr std::int32_t kShellColumn = 1 << 14;
inline constexpr int kCrossingBlock = 100;

struct Crossing {
    std::int32_t x = 0;
    std::int8_t direction = 0;  // +1 up, -1 down
    std::uint8_t kind = 0;      // 1-3: the outline's first three segments, 4 the rest
};

class XSHELL : public KOBJ {
    DECLARE_SERIAL(XSHELL)
    KOBJ_DECLARE_REGISTRATION
public:
    XSHELL();
    explicit XSHELL(int rows);

    void Serialize(CArchive&) override {}

    // Scan conversion of an outline through a matrix (to output pixels, y down) at `sampling`
    // sub-samples per pixel; `reference` goes in as a point of the outline's units and comes back
    // in shell columns and rows. Holds the rasteriser lock throughout. Raises messages 2460 and
    // 2461 for shells beyond twice the output frame.
    static KPTR<XSHELL> FromOutline(const POLYDATA& outline, DPOINT* reference, int sampling, const MAT4& m);

    void FillNonZero();
    void InsertCrossing(std::int32_t x, std::uint8_t kind, int row, std::int8_t direction = 0);
    void InsertSpan(std::int32_t start, std::uint8_t start_kind, std::int32_t end, std::uint8_t end_kind, int row);
    // The union of the row and many spans at once, given as (start, end) crossing pairs.
    void UniteSpans(int row, std::vector<Crossing>& pairs);
    KPTR<XSHELL> Copy() const;
    static void CopyShifted(XSHELL& target, const XSHELL& source, int dx, int dy);
    static KPTR<XSHELL> Union(const XSHELL* a, const XSHELL* b);
    static KPTR<XSHELL> Xor(const XSHELL* a, const XSHELL* b);
    static KPTR<XSHELL> Intersect(const XSHELL& a, const XSHELL& b, int dx, int dy);
    static void IntersectInPlace(const XSHELL& a, int dx, int dy, XSHELL& b);
    static KPTR<XSHELL> Subtract(const XSHELL& a, const XSHELL& b);
    static void ShrinkRows(const XSHELL& a, int k, XSHELL& target);
    static KPTR<XSHELL> Gaps(const XSHELL& a);
    void DropEmptySpans();
    // A new crossing record at the end of the row's list. Records are taken from blocks of
    // kCrossingBlock: when none is free, a block is added first.
    Crossing& NewCrossing(int row);
    void AddRecordBlock();
    int RecordBlocks() const { return _record_blocks; }
    // (column, row) of the bevel's reference point; (0, 0) when none.
    static POINT FindReferencePoint(const XSHELL& shell, bool start_first);

    int Rows() const { return static_cast<int>(_rows.size()); }
    std::vector<Crossing>& Row(int i) { return _rows[i]; }
    const std::vector<Crossing>& Row(int i) const { return _rows[i]; }
    bool IsEmpty() const;
    // Covered sub-samples (spans summed), for checks.
    std::int64_t Area() const;
    void Resize(int rows);

    RECT box{0, 0, 0, 0};  // columns and rows
    POINT origin{0, 0};
    std::uint8_t underline = 0, frame = 0, band = 0, low_softness = 0;

private:
    std::vector<std::vector<Crossing>> _rows;
    int _record_blocks = 0, _free_records = 0;
};

// A new shell with origin `origin` whose rows move by origin.y - (shell origin y + dy) and whose
// x moves by origin.x - shell origin x - dx columns; crossings that leave the box are reported
// and skipped.
KPTR<XSHELL> translate_xshell(const XSHELL& shell, POINT origin, int dx, int dy);

}  // namespace fw::titler
