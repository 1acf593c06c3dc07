/*
 * Scan-converts outlines into rows of crossings and does shape arithmetic on them: union,
 * exclusive or, intersection, difference, shrinking and gaps. FromOutline maps, scales and cuts an
 * outline into sorted crossings; FillNonZero turns these by their directions into plain start and
 * end pairs. The span operations take neighbouring crossings as a pair and ignore direction, so a
 * winding-rule shape must be filled before it reaches them. x is fixed point with kShellColumn to
 * a column, while rows and origins are whole sub-samples. Two shells are laid over each other by
 * their origins.
 */
#include "titler/render/xshell.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "titler/klang/kerror.h"
#include "titler/klang/strings.h"
#include "titler/klang/utils.h"
#include "titler/render/polydata.h"
#include "titler/render/size_box.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(XSHELL, "xshl")
IMPLEMENT_SERIAL(XSHELL, KOBJ, 1)

namespace {

// One lock serves every outline in the process. It is not recursive, so nothing that FromOutline
// calls may come back into it.
std::mutex& RasteriserLock() {
    static std::mutex lock;
    return lock;
}

[[noreturn]] void GlyphError(unsigned id) {
    std::string text;
    LoadStringRes(text, id);
    throw GLYPH_EXCEPTION(text);
}

struct Span {
    std::int32_t a, b;
    std::uint8_t ka, kb;
};

std::vector<Span> SpansOf(const std::vector<Crossing>& row) {
    std::vector<Span> spans;
    // Pairs are taken by position alone, which on a row not yet filled amounts to the even-odd
    // rule. A last crossing without a partner is dropped.
    for (std::size_t i = 0; i + 1 < row.size(); i += 2)
        spans.push_back({row[i].x, row[i + 1].x, row[i].kind, row[i + 1].kind});
    return spans;
}

// Directions are written afresh, -1 at a start and 1 at an end, so any winding the row held before
// is lost.
void SetSpans(std::vector<Crossing>& row, const std::vector<Span>& spans) {
    row.clear();
    for (const Span& s : spans) {
        row.push_back({s.a, -1, s.ka});
        row.push_back({s.b, 1, s.kb});
    }
}

std::vector<Span> Shifted(std::vector<Span> spans, std::int32_t dx) {
    for (Span& s : spans)
        s.a += dx, s.b += dx;
    return spans;
}

// A boolean combination of two span lists by a sweep over their edges; edges at the same x are
// taken together, so touching spans merge.
template <class Op>
std::vector<Span> Combine(const std::vector<Span>& A, const std::vector<Span>& B, Op op) {
    // Each edge raises or lowers the count of its own set, so spans that overlap within one list
    // are handled too. op must give false for two empty sets, or the last span would never be
    // closed.
    struct Edge { std::int32_t x; int set; int delta; std::uint8_t kind; };
    std::vector<Edge> edges;
    for (const Span& s : A)
        if (s.a < s.b)
            edges.push_back({s.a, 0, +1, s.ka}), edges.push_back({s.b, 0, -1, s.kb});
    for (const Span& s : B)
        if (s.a < s.b)
            edges.push_back({s.b, 1, -1, s.kb}), edges.push_back({s.a, 1, +1, s.ka});
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.x < r.x; });
    std::vector<Span> out;
    int in[2] = {0, 0};
    bool inside = false;
    for (std::size_t i = 0; i < edges.size();) {
        const std::int32_t x = edges[i].x;
        std::uint8_t kind = edges[i].kind;
        // The whole group at x is counted before op is asked. Uniting 10-20 with 20-30, one set
        // falls to 0 and the other rises to 1 at 20, the result stays inside, and 10-30 comes out.
        // Taking 15-20 from 10-30 closes a span at 15 and opens another at 20.
        for (; i < edges.size() && edges[i].x == x; ++i)
            in[edges[i].set] += edges[i].delta;
        const bool now = op(in[0] > 0, in[1] > 0);
        if (now && !inside)
            out.push_back({x, x, kind, 0});
        else if (!now && inside)
            out.back().b = x, out.back().kb = kind;
        inside = now;
    }
    std::erase_if(out, [](const Span& s) { return s.a >= s.b; });
    return out;
}

std::int32_t Columns(int n) { return std::int32_t(n) * kShellColumn; }

}  // namespace

XSHELL::XSHELL() : KOBJ(&registration) {}
XSHELL::XSHELL(int rows) : KOBJ(&registration) { Resize(rows); }

// These counts are bookkeeping only; the crossings themselves live in the row vectors.
void XSHELL::AddRecordBlock() {
    ++_record_blocks;
    _free_records += kCrossingBlock;
}

// The row must exist, as it is not checked here. The reference returned holds only until the row
// is next changed, and the new crossing goes at the end, whatever its x will be.
Crossing& XSHELL::NewCrossing(int row) {
    if (_free_records == 0)
        AddRecordBlock();
    --_free_records;
    std::vector<Crossing>& list = _rows[std::size_t(row)];
    list.emplace_back();
    return list.back();
}

// A negative count is taken as 0. Only the bottom of the box follows the rows; its left and right
// sides are the caller's to set.
void XSHELL::Resize(int rows) {
    _rows.resize(std::size_t(std::max(rows, 0)));
    box.bottom = box.top + std::max(rows, 0);
}

// A span of no width still counts as content here; DropEmptySpans takes such spans out.
bool XSHELL::IsEmpty() const {
    return std::all_of(_rows.begin(), _rows.end(), [](const auto& r) { return r.empty(); });
}

std::int64_t XSHELL::Area() const {
    std::int64_t area = 0;
    for (const auto& row : _rows)
        for (const Span& s : SpansOf(row))
            area += (s.b >> 14) - (s.a >> 14);
    return area;
}

// The reference goes in as a point of the outline and comes back as the shell's origin in
// sub-samples. s is the number of sub-samples to a pixel, the same across and down.
KPTR<XSHELL> XSHELL::FromOutline(const POLYDATA& outline, DPOINT* reference, int s, const MAT4& m) {
    std::lock_guard hold(RasteriserLock());
    const int n = outline.Size();
    struct FP { double x, y; std::uint8_t code; };
    std::vector<FP> pts(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const POINT p = outline.PointAt(i);
        // The matrix is applied to row vectors, with the translation in elements 12 and 13; the
        // point is taken to lie at z 0.
        pts[i] = {p.x * m[0] + p.y * m[4] + m[12], p.x * m[1] + p.y * m[5] + m[13], outline.CodeAt(i)};
    }
    DPOINT ref = *reference;
    ref = {ref.x * m[0] + ref.y * m[4] + m[12], ref.x * m[1] + ref.y * m[5] + m[13]};
    if (pts.empty()) {
        KPTR<XSHELL> shell = new XSHELL(1);
        *reference = DPOINT{0, 0};
        return shell;
    }
    const double limit = 2147483647.0 - 2.0 * OutputFrame().height;
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (auto& p : pts) {
        p.x = std::clamp(p.x, -limit, limit), p.y = std::clamp(p.y, -limit, limit);
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    // Three pixels of margin on each side leave room for rounding to whole sub-samples. With left
    // 10.4 and right 20.2 the box runs from 7 to 24, and at s = 4 its 17 pixels become 68 columns.
    const double bl = std::floor(left) - 3, bt = std::floor(top) - 3;
    const double br = std::ceil(right) + 3, bb = std::ceil(bottom) + 3;
    for (auto& p : pts)
        p.x -= bl, p.y -= bt;
    ref.x -= bl, ref.y -= bt;
    const double width = br - bl, height = bb - bt;
    // The limits are checked in pixels, before scaling, so they do not depend on s.
    // High-resolution recording is exempt from them.
    if (!HighResolutionRecording()) {
        if (width > 2.0 * OutputFrame().width)
            GlyphError(kStringGlyphTooWide);
        if (height > 2.0 * OutputFrame().height)
            GlyphError(kStringGlyphTooHigh);
    }
    for (auto& p : pts)
        p.x *= s, p.y *= s;
    ref.x *= s, ref.y *= s;
    KPTR<XSHELL> shell = new XSHELL(static_cast<int>(height * s));
    shell->box = RECT{0, 0, static_cast<LONG>(width * s), static_cast<LONG>(height * s)};
    shell->origin = POINT{static_cast<LONG>(std::trunc(ref.x)), static_cast<LONG>(std::trunc(ref.y))};
    *reference = DPOINT{double(shell->origin.x), double(shell->origin.y)};

    // Points are taken on whole sub-samples; crossings lie where a segment passes a sub-row's
    // middle, at the sample centre.
    auto whole = [](double v) { return std::trunc(v + 0.5); };
    int segment = 0;
    auto line = [&](double x0, double y0, double x1, double y1, std::uint8_t kind) {
        // A level segment passes no row's middle and adds nothing; the segments that join it
        // supply the crossings.
        if (y0 == y1)
            return;
        const std::int8_t direction = y1 > y0 ? -1 : +1;
        const double lo = std::min(y0, y1), hi = std::max(y0, y1);
        int j = static_cast<int>(std::ceil(lo - 0.5));
        // The range is closed below and open above, so a point shared by two segments is counted
        // once. From y 2 to 5 the middles 2.5, 3.5 and 4.5 are passed, giving rows 2, 3 and 4.
        for (; j + 0.5 < hi; ++j) {
            if (j < 0 || j >= shell->Rows())
                throw GLYPH_EXCEPTION("glyph: scan conversion outside the shell");
            const double y = j + 0.5;
            const double x = x0 + (y - y0) * (x1 - x0) / (y1 - y0);
            // The extra half column makes a later cut to whole columns round to the nearest: 7.6
            // is stored as 8.1 and falls in column 8.
            const auto fixed = static_cast<std::int32_t>(std::floor(x * kShellColumn + 0.5)) + kShellColumn / 2;
            shell->_rows[j].push_back({fixed, direction, kind});
        }
    };
    // The first segment of the outline is kind 1, the next two are 2 and 3, and all later ones are
    // 4. The count runs on across contours and includes level segments. FindReferencePoint relies
    // on this numbering.
    auto kind_of = [&] { return std::uint8_t(std::min(++segment, 4)); };
    // Flattens a cubic into lines fine enough for a quarter of a sub-sample.
    auto bezier = [&](FP p0, FP p1, FP p2, FP p3, std::uint8_t kind) {
        const double d = std::fabs(p0.x - 2 * p1.x + p2.x) + std::fabs(p0.y - 2 * p1.y + p2.y) +
                         std::fabs(p1.x - 2 * p2.x + p3.x) + std::fabs(p1.y - 2 * p2.y + p3.y);
        // d measures how far the control points are from even spacing on a line. An evenly spaced
        // straight curve has d = 0 and takes one step; d = 12 takes 6. The cap of 256 bounds the
        // work for huge curves.
        const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(d * 3))), 1, 256);
        double px = p0.x, py = p0.y;
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps, u = 1 - t;
            const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
            const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
            line(px, py, x, y, kind);
            px = x, py = y;
        }
    };
    FP start{0, 0, 0}, current{0, 0, 0};
    bool open = false;
    auto close_contour = [&] {
        // An outline may leave its last side out. Without this line some rows would have an odd
        // number of crossings and their spans would pair up wrongly.
        if (open && (current.x != start.x || current.y != start.y))
            line(current.x, current.y, start.x, start.y, kind_of());
        open = false;
    };
    for (int i = 0; i < n; ++i) {
        // The low bit of the code is masked off and not acted on, since a contour is closed by the
        // next move or by the end of the outline.
        FP p{whole(pts[i].x), whole(pts[i].y), std::uint8_t(pts[i].code & ~1)};
        switch (p.code) {
        case kPathMoveTo:
            close_contour();
            start = current = p;
            open = true;
            break;
        case kPathLineTo:
            line(current.x, current.y, p.x, p.y, kind_of());
            current = p;
            break;
        case kPathBezierTo: {
            // A curve needs three points. If fewer are left, the rest of the outline is ignored,
            // and the contour is closed from the last point reached.
            if (i + 2 >= n) {
                i = n;
                break;
            }
            FP c1 = p, c2{whole(pts[i + 1].x), whole(pts[i + 1].y), 4}, end{whole(pts[i + 2].x), whole(pts[i + 2].y), 4};
            bezier(current, c1, c2, end, kind_of());
            current = end;
            i += 2;
            break;
        }
        default: break;
        }
    }
    close_contour();
    int rows_with_crossings = 0;
    for (auto& row : shell->_rows) {
        // FillNonZero and SpansOf need this order. At equal x, direction -1 comes before 1.
        std::sort(row.begin(), row.end(), [](const Crossing& a, const Crossing& b) {
            return a.x != b.x ? a.x < b.x : a.direction < b.direction;
        });
        if (row.size() % 2)
            row.pop_back();
        if (!row.empty())
            ++rows_with_crossings;
    }
    // An outline that marks just one sub-row is treated as empty; the shell keeps its size and
    // origin.
    if (rows_with_crossings == 1)
        for (auto& row : shell->_rows)
            row.clear();
    return shell;
}

// Needs rows sorted by x. Crossings at 10, 20, 30 and 40 with directions -1, -1, 1, 1 count 1, 2,
// 1, 0 and give one span 10-40. With -1, 1, -1, 1 the count returns to 0 at 20 and a hole stays
// between 20 and 30.
void XSHELL::FillNonZero() {
    for (auto& row : _rows) {
        std::vector<Crossing> kept;
        int count = 0;
        for (const Crossing& c : row) {
            const int before = count;
            count += c.direction == -1 ? 1 : -1;
            if (before == 0 && count != 0)
                kept.push_back({c.x, -1, c.kind});
            else if (before != 0 && count == 0)
                kept.push_back({c.x, 1, c.kind});
        }
        // Merge spans that touch.
        std::vector<Span> spans;
        for (const Span& s : SpansOf(kept)) {
            if (!spans.empty() && spans.back().b >= s.a)
                spans.back().b = std::max(spans.back().b, s.b), spans.back().kb = s.kb;
            else
                spans.push_back(s);
        }
        std::erase_if(spans, [](const Span& s) { return s.a >= s.b; });
        SetSpans(row, spans);
    }
}

// Keeps the row sorted, placing the crossing before others at the same x. The row is out of pairs
// until the partner is inserted too, so no span operation should run in between.
void XSHELL::InsertCrossing(std::int32_t x, std::uint8_t kind, int row, std::int8_t direction) {
    if (row < 0 || row >= Rows())
        return;
    auto& r = _rows[row];
    auto at = std::lower_bound(r.begin(), r.end(), x, [](const Crossing& c, std::int32_t v) { return c.x < v; });
    r.insert(at, Crossing{x, direction, kind});
}

// A span with start equal to end passes this check, but Combine skips it and nothing is added.
void XSHELL::InsertSpan(std::int32_t start, std::uint8_t start_kind, std::int32_t end, std::uint8_t end_kind, int row) {
    if (row < 0 || row >= Rows() || start > end)
        return;
    SetSpans(_rows[row], Combine(SpansOf(_rows[row]), {{start, end, start_kind, end_kind}},
                                 [](bool a, bool b) { return a || b; }));
}

void XSHELL::UniteSpans(int row, std::vector<Crossing>& pairs) {
    if (row < 0 || row >= Rows())
        return;
    // Spans in order of start; of spans that start together, the row's own come first, then the
    // pairs in their order: the key holds the start above each span's place in that order. The
    // buffer is kept between calls, as a shell is united row after row.
    struct Keyed {
        std::int64_t key;
        Span span;
    };
    thread_local std::vector<Keyed> spans;
    spans.clear();
    std::uint32_t place = 0;
    auto add = [&](const Crossing& from, const Crossing& to) {
        // With the place in the low half no two keys are equal, so a plain sort gives the order of
        // a stable one. The start keeps its sign in the high half, so negative starts sort first.
        const std::int64_t key = std::int64_t(std::uint64_t(std::int64_t(from.x)) << 32 | place++);
        spans.push_back({key, {from.x, to.x, from.kind, to.kind}});
    };
    auto& own = _rows[row];
    for (std::size_t i = 0; i + 1 < own.size(); i += 2)
        add(own[i], own[i + 1]);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs[i].x <= pairs[i + 1].x)
            add(pairs[i], pairs[i + 1]);
    std::sort(spans.begin(), spans.end(), [](const Keyed& l, const Keyed& r) { return l.key < r.key; });
    std::size_t merged = 0;
    for (const Keyed& k : spans) {
        const Span& s = k.span;
        Span* last = merged ? &spans[merged - 1].span : nullptr;
        // Touching spans merge as well. When both end at the same x the earlier span's end kind
        // stays, so the row's own edge wins over a pair that starts with it.
        if (last && s.a <= last->b) {
            if (s.b > last->b)
                last->b = s.b, last->kb = s.kb;
        } else {
            // Merging in place is possible because merged never runs ahead of the span being read.
            spans[merged++].span = s;
        }
    }
    own.clear();
    for (std::size_t i = 0; i < merged; ++i) {
        const Span& s = spans[i].span;
        if (s.a >= s.b)
            continue;
        own.push_back({s.a, -1, s.ka});
        own.push_back({s.b, 1, s.kb});
    }
}

KPTR<XSHELL> XSHELL::Copy() const {
    KPTR<XSHELL> copy = new XSHELL;
    copy->_rows = _rows;
    copy->box = box;
    copy->origin = origin;
    copy->underline = underline, copy->frame = frame, copy->band = band, copy->low_softness = low_softness;
    return copy;
}

// The target keeps its size and origin, and rows that fall outside it are cut. Positive dx and dy
// move the picture left and up: with origins at row 30 in the target and 10 in the source, dy = 5
// shifts rows by 15, not 20. Source and target must be different shells, as the target is cleared
// first.
void XSHELL::CopyShifted(XSHELL& target, const XSHELL& source, int dx, int dy) {
    for (auto& row : target._rows)
        row.clear();
    const int row_shift = target.origin.y - source.origin.y - dy;
    const std::int32_t x_shift = Columns(target.origin.x - source.origin.x - dx);
    for (int i = 0; i < source.Rows(); ++i) {
        const int t = i + row_shift;
        if (t < 0 || t >= target.Rows())
            continue;
        SetSpans(target._rows[t], Shifted(SpansOf(source._rows[i]), x_shift));
    }
}

namespace {

// A shell over both boxes, each placed by its origin.
KPTR<XSHELL> CommonShell(const XSHELL& a, const XSHELL& b) {
    KPTR<XSHELL> out = new XSHELL;
    // The larger origin leaves room for both shells on the near side. With origins 10 and 4 and
    // right edges 50 and 60, the reaches are 40 and 56, so the common box ends at 66 and the
    // second shell moves by 6.
    const LONG ox = std::max(a.origin.x, b.origin.x), oy = std::max(a.origin.y, b.origin.y);
    const LONG right = std::max(a.box.right - a.origin.x, b.box.right - b.origin.x) + ox;
    const LONG bottom = std::max<LONG>(a.Rows() - a.origin.y, b.Rows() - b.origin.y) + oy;
    out->origin = POINT{ox, oy};
    out->Resize(bottom);
    out->box = RECT{0, 0, right, bottom};
    return out;
}

template <class Op>
KPTR<XSHELL> CombineShells(const XSHELL& a, const XSHELL& b, Op op) {
    KPTR<XSHELL> out = CommonShell(a, b);
    const int ra = out->origin.y - a.origin.y, rb = out->origin.y - b.origin.y;
    const std::int32_t xa = Columns(out->origin.x - a.origin.x), xb = Columns(out->origin.x - b.origin.x);
    for (int t = 0; t < out->Rows(); ++t) {
        const int i = t - ra, j = t - rb;
        // A row that one shell lacks counts as empty rather than being skipped, so op still
        // decides what happens to the other shell's row.
        const std::vector<Span> sa = i >= 0 && i < a.Rows() ? Shifted(SpansOf(a.Row(i)), xa) : std::vector<Span>{};
        const std::vector<Span> sb = j >= 0 && j < b.Rows() ? Shifted(SpansOf(b.Row(j)), xb) : std::vector<Span>{};
        SetSpans(out->Row(t), Combine(sa, sb, op));
    }
    out->underline = a.underline | b.underline;
    out->frame = a.frame | b.frame;
    return out;
}

}  // namespace

KPTR<XSHELL> XSHELL::Union(const XSHELL* a, const XSHELL* b) {
    // A null shell counts as empty. The result is a new copy, never one of the arguments, and is
    // null only when both are.
    if (!a)
        return b ? b->Copy() : KPTR<XSHELL>();
    if (!b)
        return a->Copy();
    return CombineShells(*a, *b, [](bool x, bool y) { return x || y; });
}

KPTR<XSHELL> XSHELL::Xor(const XSHELL* a, const XSHELL* b) {
    if (!a)
        return b ? b->Copy() : KPTR<XSHELL>();
    if (!b)
        return a->Copy();
    return CombineShells(*a, *b, [](bool x, bool y) { return x != y; });
}

KPTR<XSHELL> XSHELL::Intersect(const XSHELL& a, const XSHELL& b, int dx, int dy) {
    KPTR<XSHELL> out = a.Copy();
    // The shift is negated because IntersectInPlace moves its shell left and up for positive
    // values; here b moves right and down. The result keeps the size and origin of a.
    IntersectInPlace(b, -dx, -dy, *out);
    return out;
}

namespace {

// The overlaps of two sorted span rows, `b` moved by `shift`, into `out`.
void IntersectRows(const std::vector<Crossing>& a, const std::vector<Crossing>& b, std::int32_t shift,
                   std::vector<Crossing>& out) {
    out.clear();
    std::size_t i = 0, j = 0;
    while (i + 1 < a.size() && j + 1 < b.size()) {
        // Both rows must be sorted and free of overlaps. For 10-30 and 20-40 the overlap is 20-30;
        // the span that ends first is then left behind, since nothing later can meet it. Where
        // edges coincide, the kind comes from the first row.
        const std::int32_t a0 = a[i].x, a1 = a[i + 1].x, b0 = b[j].x + shift, b1 = b[j + 1].x + shift;
        const std::int32_t lo = std::max(a0, b0), hi = std::min(a1, b1);
        if (lo < hi) {
            out.push_back({lo, -1, lo == a0 ? a[i].kind : b[j].kind});
            out.push_back({hi, 1, hi == a1 ? a[i + 1].kind : b[j + 1].kind});
        }
        if (a1 < b1)
            i += 2;
        else
            j += 2;
    }
}

}  // namespace

void XSHELL::IntersectInPlace(const XSHELL& a, int dx, int dy, XSHELL& b) {
    // Row i of A lies on row i + shift of B.
    const int row_shift = b.origin.y - a.origin.y - dy;
    const std::int32_t x_shift = Columns(b.origin.x - a.origin.x - dx);
    std::vector<Crossing> cut;
    for (int t = 0; t < b.Rows(); ++t) {
        const int i = t - row_shift;
        if (i < 0 || i >= a.Rows()) {
            b._rows[t].clear();
            continue;
        }
        if (b._rows[t].empty())
            continue;
        IntersectRows(b._rows[t], a._rows[i], x_shift, cut);
        // The swap hands the result to the row and leaves the row's old storage in cut, to be used
        // again for the next one.
        b._rows[t].swap(cut);
    }
}

KPTR<XSHELL> XSHELL::Subtract(const XSHELL& a, const XSHELL& b) {
    KPTR<XSHELL> out = a.Copy();
    const int row_shift = a.origin.y - b.origin.y;
    const std::int32_t x_shift = Columns(a.origin.x - b.origin.x);
    for (int t = 0; t < out->Rows(); ++t) {
        const int j = t - row_shift;
        // Where b has no such row there is nothing to take away, and the copied row of a stands as
        // it is.
        if (j < 0 || j >= b.Rows())
            continue;
        SetSpans(out->_rows[t], Combine(SpansOf(out->_rows[t]), Shifted(SpansOf(b._rows[j]), x_shift),
                                        [](bool x, bool y) { return x && !y; }));
    }
    return out;
}

// Rows are narrowed sideways only, by |k| columns at each end. With k = 3 a span of 10 columns
// keeps 4, and one of 6 or less disappears. target must not be a itself, since its rows are
// emptied before a is read.
void XSHELL::ShrinkRows(const XSHELL& a, int k, XSHELL& target) {
    const std::int32_t d = Columns(std::abs(k));
    target._rows.assign(a._rows.size(), {});
    target.box = a.box;
    target.origin = a.origin;
    for (std::size_t i = 0; i < a._rows.size(); ++i) {
        std::vector<Span> spans;
        for (Span s : SpansOf(a._rows[i])) {
            s.a += d, s.b -= d;
            if (s.a < s.b)
                spans.push_back(s);
        }
        SetSpans(target._rows[i], spans);
    }
}

KPTR<XSHELL> XSHELL::Gaps(const XSHELL& a) {
    KPTR<XSHELL> out = a.Copy();
    for (auto& row : out->_rows) {
        const std::vector<Span> spans = SpansOf(row);
        std::vector<Span> gaps;
        // Spans 0-10, 20-30 and 35-40 leave 10-20 and 30-35; the space outside the outer spans is
        // not a gap. Touching spans leave a gap of no width, which DropEmptySpans can remove.
        for (std::size_t i = 0; i + 1 < spans.size(); ++i)
            gaps.push_back({spans[i].b, spans[i + 1].a, spans[i].kb, spans[i + 1].ka});
        SetSpans(row, gaps);
    }
    return out;
}

void XSHELL::DropEmptySpans() {
    for (auto& row : _rows) {
        std::vector<Span> spans = SpansOf(row);
        std::erase_if(spans, [](const Span& s) { return s.a == s.b; });
        SetSpans(row, spans);
    }
}

// Looks for the outline's first segment, kind 1, from the top row down and only in the first span
// of a row. The answer is in whole columns and rows of the shell, not relative to its origin.
POINT XSHELL::FindReferencePoint(const XSHELL& shell, bool start_first) {
    auto first_span = [&](int row) -> const Crossing* {
        return shell.Row(row).size() >= 2 ? &shell.Row(row)[0] : nullptr;
    };
    bool remembered = false;
    POINT point{0, 0};
    for (int row = 0; row < shell.Rows(); ++row) {
        const Crossing* s = first_span(row);
        if (!s)
            continue;
        const Crossing& start = s[0];
        const Crossing& end = s[1];
        // A kind 1 edge on the preferred side, the end here, is returned at once. One on the other
        // side is only remembered, and each later row replaces it, so the lowest such row is used.
        if (!start_first) {
            if (end.kind == 1)
                return POINT{end.x >> 14, row};
            if (start.kind == 1)
                point = POINT{start.x >> 14, row}, remembered = true;
        } else {
            if (start.kind == 1)
                return POINT{start.x >> 14, row};
            if (end.kind == 1)
                point = POINT{end.x >> 14, row}, remembered = true;
        }
    }
    if (remembered)
        return point;
    // Without a kind 1 edge another segment serves: the second when starts are preferred,
    // otherwise kind 4, which covers the fourth and all later ones.
    const std::uint8_t fallback = start_first ? 2 : 4;
    for (int row = 0; row < shell.Rows(); ++row) {
        const Crossing* s = first_span(row);
        if (!s)
            continue;
        if (s[0].kind == fallback) {
            if (s[1].kind == fallback) {
                const Crossing* next = row + 1 < shell.Rows() ? first_span(row + 1) : nullptr;
                // With both edges of the wanted kind, the end is taken if the next row no longer
                // starts with that kind; otherwise the start is taken.
                if (!next || next[0].kind != fallback)
                    return POINT{s[1].x >> 14, row};
            }
            return POINT{s[0].x >> 14, row};
        }
        if (s[1].kind == fallback)
            return POINT{s[1].x >> 14, row};
    }
    return POINT{0, 0};
}

KPTR<XSHELL> translate_xshell(const XSHELL& shell, POINT origin, int dx, int dy) {
    KPTR<XSHELL> out = new XSHELL;
    // Positive dy moves the shape up, as in CopyShifted. With origins at row 30 and 10 and dy = 5,
    // e is 15 and a shell of 100 rows becomes one of 115.
    const int e = origin.y - (shell.origin.y + dy);
    const std::int32_t x_shift = Columns(origin.x - shell.origin.x - dx);
    out->origin = origin;
    out->Resize(shell.Rows() + std::max(e, 0));
    out->box = RECT{shell.box.left, shell.box.top, shell.box.right, shell.box.top + out->Rows()};
    out->underline = shell.underline, out->frame = shell.frame, out->band = shell.band;
    out->low_softness = shell.low_softness;
    for (int i = 0; i < shell.Rows(); ++i) {
        const int t = i + e;
        for (const Crossing& c : shell.Row(i)) {
            // A negative e does not shrink the shell; the crossings pushed above the top are left
            // out and reported on the status line.
            if (t < 0) {
                ShowStatusString("glyph: translate_xshell: new_y < box top");
                continue;
            }
            if (t >= out->Rows()) {
                ShowStatusString("glyph: translate_xshell: new_y > box bottom");
                continue;
            }
            // Crossings are copied singly with their directions, not rebuilt as spans, so a shell
            // that has not been filled yet keeps its winding.
            out->Row(t).push_back({c.x + x_shift, c.direction, c.kind});
        }
    }
    return out;
}

}  // namespace fw::titler
