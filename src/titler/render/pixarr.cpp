/*
 * Keeps a picture as run-length packets, one list per row, in one of two kinds: 8-bit coverage or
 * 32-bit colour. Rows are coded from plain values by one shared coder, and the archive stores the
 * same packets behind a table of row offsets, checking each row on the way back in. Scaling and
 * turning do not work on packets: FitToBox reduces a fitting mode to a matrix, and Transformed
 * draws the rows into a buffer, resamples it and codes the result anew. A row with no values still
 * carries its end pair.
 */
#include "titler/render/pixarr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/system/file.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"
#include "titler/render/fbuf.h"
#include "titler/render/picture_transform.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(PIXARR, "pxar")
IMPLEMENT_SERIAL(PIXARR, KNODE, 1)

void SerializePixarrPtr(KPTR<PIXARR>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

namespace {

// The largest count a signed byte holds. Colour rows keep the same limit although their units are
// 32 bits wide.
constexpr int kLongestRun = 127;

// The packets of one row of values: runs of equal neighbours (at most 127 each), literal runs
// up to the next equal pair (127, or 128 when they reach the end), a lone last value as a run of
// one, then the end pair.
template <class Value, class Unit>
void CodeRow(const Value* p, int count, std::vector<Unit>& out) {
    // The values 5 5 5 7 9 9 become 3 5, -1 7, 2 9, 0 0: a positive count repeats one value, a
    // negative one precedes that many literals. With count 0 the pointer is never read and just
    // the end pair is written.
    out.clear();
    int x = 0;
    while (x < count) {
        if (x + 1 == count) {
            out.push_back(Unit(1));
            out.push_back(Unit(p[x]));
            ++x;
        } else if (p[x] == p[x + 1]) {
            int e = 2;
            while (x + e < count && p[x + e] == p[x])
                ++e;
            // A run of 300 becomes 127, 127 and 46.
            while (e > 0) {
                const int run = std::min(e, kLongestRun);
                out.push_back(Unit(run));
                out.push_back(Unit(p[x]));
                x += run;
                e -= run;
            }
        } else {
            int n = 1;
            while (x + n < count && n < 128) {
                // Stops before an equal pair so that the next round codes it as a run.
                if (x + n + 1 < count && p[x + n] == p[x + n + 1])
                    break;
                ++n;
            }
            // 200 values without equal neighbours become 127 literals and then 73.
            if (n == 128 && x + n < count)
                n = 127;  // 128 literals only when they end the row
            out.push_back(Unit(-n));
            for (int k = 0; k < n; ++k)
                out.push_back(Unit(p[x + k]));
            x += n;
        }
    }
    out.push_back(Unit(0));
    out.push_back(Unit(0));
}

// Assembled byte by byte, so neither the machine's byte order nor the alignment of p matters. The
// top byte is widened to unsigned because shifting it as an int could run into the sign bit.
std::int32_t Le32(const std::uint8_t* p) { return std::int32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24); }

}  // namespace

PIXARR::PIXARR() : KNODE(&registration) {}

// The origin starts at x 0 and y h, just past the last row. Each row is coded empty at once, so
// the array is well formed before any values arrive.
PIXARR::PIXARR(std::uint8_t k, int w, int h, const SizeBox& f)
    : KNODE(&registration), kind(k), width(w), height(h), x_origin(0), y_origin(h), frame(f), _runs(w, h) {
    for (int y = 0; y < h; ++y) {
        if (kind == kPixarrColour)
            CodeColourRow(y, nullptr, 0);
        else
            CodeCoverageRow(y, nullptr, 0);
    }
}

// The node base is constructed afresh, not copied from the other array; the fields and packets are
// what carries over.
PIXARR::PIXARR(const PIXARR& other)
    : KNODE(&registration),
      kind(other.kind),
      pass(other.pass),
      width(other.width),
      height(other.height),
      x_origin(other.x_origin),
      y_origin(other.y_origin),
      frame(other.frame),
      _runs(other._runs) {}

KOBJ* PIXARR::Duplicate() { return new PIXARR(*this); }

int PIXARR::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* o = dynamic_cast<PIXARR*>(other);
    if (!o || o->kind != kind || o->pass != pass || o->width != width || o->height != height ||
        o->x_origin != x_origin || o->y_origin != y_origin || !(o->frame == frame))
        return 0;
    // Packets are compared, not pixels. Rows from this coder match whenever their values do, but
    // an archived row split into other packets would differ although it draws the same. The casts
    // are there because the row accessors are not const; nothing is changed.
    for (int y = 0; y < height; ++y)
        if (o->_runs.CoverageRow(y) != const_cast<PIXEL_RUNS&>(_runs).CoverageRow(y) ||
            o->_runs.PixelRow(y) != const_cast<PIXEL_RUNS&>(_runs).PixelRow(y))
            return 0;
    return 1;
}

// Replaces whatever the row held. Values may be null when count is 0.
void PIXARR::CodeCoverageRow(int row, const std::uint8_t* values, int count) {
    CodeRow(values, count, _runs.CoverageRow(row));
}

void PIXARR::CodeColourRow(int row, const std::uint32_t* values, int count) {
    CodeRow(values, count, _runs.PixelRow(row));
}

KPTR<PIXARR> PIXARR::FromFbuf(FBUF& buffer, const SizeBox* frame, const RECT* rect) {
    RECT r{0, 0, buffer.Width(), buffer.Height()};
    // The rectangle is clipped to the buffer: left -10 and right 50 give columns 0 to 49. One
    // wholly outside gives an array with no width or no height, not a null result.
    if (rect)
        r = RECT{std::max<LONG>(0, rect->left), std::max<LONG>(0, rect->top),
                 std::min<LONG>(buffer.Width(), rect->right), std::min<LONG>(buffer.Height(), rect->bottom)};
    const int w = std::max<int>(0, r.right - r.left), h = std::max<int>(0, r.bottom - r.top);
    // Without a frame the array is its own frame, with the output's aspect.
    const SizeBox f = frame ? *frame : SizeBox{w, h, OutputFrame().aspect};
    KPTR<PIXARR> array = new PIXARR(kPixarrColour, w, h, f);
    for (int y = 0; y < h; ++y)
        array->CodeColourRow(y, buffer.Row(r.top + y) + r.left, w);
    return array;
}

// Stride is the signed distance in bytes between rows, so a bottom-up bitmap works with a negative
// stride and bytes at its top row.
KPTR<PIXARR> PIXARR::FromCoverage(const std::uint8_t* bytes, int w, int h, std::ptrdiff_t stride,
                                  const SizeBox& f) {
    KPTR<PIXARR> array = new PIXARR(kPixarrCoverage, w, h, f);
    for (int y = 0; y < h; ++y)
        array->CodeCoverageRow(y, bytes + y * stride, w);
    return array;
}

std::vector<std::uint8_t> PIXARR::DecodeCoverage() const {
    std::vector<std::uint8_t> out(std::size_t(width) * height, 0);
    // A colour array answers with zeros of the full size, so callers can index the result whatever
    // the kind.
    if (kind != kPixarrCoverage || out.empty())
        return out;
    // Coverage drawn as the alpha of opaque white, read back.
    std::vector<std::uint32_t> plane(out.size(), 0);
    PixelBufferView view{plane.data(), width, height, 0};
    _runs.CompositeColour(view, 0xFFFFFFFFu);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint8_t(plane[i] >> 24);
    return out;
}

std::vector<std::uint32_t> PIXARR::DecodePixels() const {
    std::vector<std::uint32_t> out(std::size_t(width) * height, 0);
    if (kind != kPixarrColour || out.empty())
        return out;
    _runs.CopyTo(PixelBufferView{out.data(), width, height, 0});
    return out;
}

// Counts the packets with their end pairs, so an empty colour row is 8 bytes and an empty coverage
// row 2. This is the size of the row data Serialize writes, without the offset table, capped at
// the largest 32-bit value.
std::int32_t PIXARR::ByteSize() const {
    std::int64_t bytes = 0;
    auto& runs = const_cast<PIXEL_RUNS&>(_runs);
    for (int y = 0; y < height; ++y)
        bytes += kind == kPixarrColour ? std::int64_t(runs.PixelRow(y).size()) * 4 : std::int64_t(runs.CoverageRow(y).size());
    return std::int32_t(std::min<std::int64_t>(bytes, 0x7FFFFFFF));
}

// A row must hold whole packets and no more pixels than the width.
void PIXARR::CheckRow(const std::uint8_t* data, std::size_t size) const {
    const std::size_t unit = kind == kPixarrColour ? 4 : 1;
    if (size % unit)
        ThrowStoreError();
    auto count_at = [&](std::size_t i) -> int {
        return kind == kPixarrColour ? Le32(data + i) : std::int8_t(data[i]);
    };
    std::size_t i = 0;
    std::int64_t x = 0;
    while (i < size) {
        const int c = count_at(i);
        i += unit;
        // A zero count takes one more unit with it. Setting x to the width means that a run or
        // literal after the end pair is refused.
        if (c == 0) {
            if (i + unit > size)
                ThrowStoreError();
            i += unit;
            x = width;
            continue;
        }
        // Widened before negating, since the smallest 32-bit count has no positive counterpart in
        // an int.
        const std::int64_t values = c > 0 ? 1 : -std::int64_t(c);
        // The range test comes first and keeps wild 32-bit counts out of the size sum. In a row of
        // width 3, the packet 3 5 passes here and below, while 4 5 is refused by the width test.
        if (c < -128 || c > 127 || i + values * unit > size)
            ThrowStoreError();
        i += values * unit;
        x += c > 0 ? c : -std::int64_t(c);
        if (x > width)
            ThrowStoreError();
    }
}

void PIXARR::Serialize(CArchive& ar) {
    if (ar.IsStoring() && ArchiveIsFile(ar)) {
        // A picture of the whole frame in a title file is the page's rendered picture: the
        // header's directory points at it.
        auto* document = GetArchiveGraphicDoc(ar);
        if (document && ar.GetFile() && width == document->frame_format.Width() &&
            height == document->frame_format.Height()) {
            // The archive buffers its output, so the file position is true only after a flush. It
            // is taken before the schema is written, so the directory points at the start of this
            // data.
            ar.Flush();
            document->SetFirstPictureOffset(ar.GetFile(), std::uint32_t(ar.GetFile()->GetPosition()));
        }
    }
    SerializeSchema(ar, this, 1);
    KNODE::Serialize(ar);
    if (ar.IsStoring()) {
        // The order and widths here must match the reading below.
        ar << BYTE(kind) << BYTE(pass) << LONG(width) << LONG(height) << LONG(x_origin) << LONG(y_origin);
        ar << LONG(frame.width) << LONG(frame.height) << frame.aspect;
        auto& runs = _runs;
        std::vector<std::uint8_t> data;
        std::vector<std::int32_t> offsets;
        for (int y = 0; y < height; ++y) {
            // Offsets count bytes from the start of the row data, not from the start of the
            // record.
            offsets.push_back(std::int32_t(data.size()));
            if (kind == kPixarrColour) {
                for (std::int32_t v : runs.PixelRow(y))
                    for (int k = 0; k < 4; ++k)
                        data.push_back(std::uint8_t(std::uint32_t(v) >> (8 * k)));
            } else {
                for (std::int8_t v : runs.CoverageRow(y))
                    data.push_back(std::uint8_t(v));
            }
        }
        const bool has_rows = height > 0 && !data.empty();
        // For 100 rows the table size is 400. Without rows both sizes are 0, and the reader
        // refuses a record where just one of them is.
        ar << DWORD(has_rows ? 4 * height : 0) << DWORD(has_rows ? data.size() : 0);
        if (has_rows) {
            for (std::int32_t o : offsets)
                ar << LONG(o);
            ar.Write(data.data(), UINT(data.size()));
        }
        return;
    }
    BYTE k = 0, p = 0;
    LONG w = 0, h = 0, xo = 0, yo = 0, fw = 0, fh = 0;
    double aspect = 0;
    DWORD table_size = 0, data_size = 0;
    ar >> k >> p >> w >> h >> xo >> yo >> fw >> fh >> aspect >> table_size >> data_size;
    // Checked before the rows are allocated, so a damaged size cannot ask for an enormous table.
    if (k > 1 || w < 0 || h < 0 || w > 0x100000 || h > 0x100000)
        ThrowStoreError();
    if (table_size != 0 && table_size != 4u * DWORD(h))
        ThrowStoreError();
    if ((table_size == 0) != (data_size == 0))
        ThrowStoreError();
    kind = k, pass = p, width = w, height = h, x_origin = xo, y_origin = yo;
    frame = SizeBox{fw, fh, aspect};
    _runs = PIXEL_RUNS(w, h);
    if (table_size == 0) {
        // A record without row data still gets its end pairs, as in a newly built array.
        for (int y = 0; y < h; ++y)
            kind == kPixarrColour ? CodeColourRow(y, nullptr, 0) : CodeCoverageRow(y, nullptr, 0);
        return;
    }
    std::vector<std::int32_t> offsets(h);
    for (auto& o : offsets) {
        LONG v = 0;
        ar >> v;
        o = v;
    }
    if (offsets.empty() || offsets[0] != 0)
        ThrowStoreError();
    // Strictly rising offsets from 0, all below the data size, give every row at least one byte
    // and keep the size subtractions below from wrapping.
    for (int y = 1; y < h; ++y)
        if (offsets[y] <= offsets[y - 1] || DWORD(offsets[y]) >= data_size)
            ThrowStoreError();
    // Read in slices of whole rows, each at most 4 MB unless one row is larger.
    constexpr std::size_t kSlice = 4 * 1024 * 1024;
    std::vector<std::uint8_t> slice;
    int y = 0;
    while (y < h) {
        const std::size_t start = std::size_t(offsets[y]);
        int last = y + 1;
        auto end_of = [&](int row) { return row < h ? std::size_t(offsets[row]) : std::size_t(data_size); };
        // Rows of 1 MB are taken four at a time, rows of 3 MB singly. The first row is always
        // taken, so the loop advances even when that row exceeds the slice.
        while (last < h && end_of(last + 1) - start <= kSlice)
            ++last;
        const std::size_t bytes = end_of(last) - start;
        // Grown as the bytes arrive: a damaged size takes no more memory than the record holds.
        slice.clear();
        for (std::size_t got = 0; got < bytes;) {
            const std::size_t chunk = std::min(bytes - got, kSlice);
            slice.resize(got + chunk);
            if (ar.Read(slice.data() + got, UINT(chunk)) != chunk)
                ThrowStoreError();
            got += chunk;
        }
        for (int row = y; row < last; ++row) {
            const std::uint8_t* data = slice.data() + (offsets[row] - start);
            const std::size_t size = end_of(row + 1) - std::size_t(offsets[row]);
            // Runs before the copy, so a bad row never enters the array; it also ensures that a
            // colour row divides evenly into 4-byte units.
            CheckRow(data, size);
            if (kind == kPixarrColour) {
                auto& out = _runs.PixelRow(row);
                out.resize(size / 4);
                for (std::size_t i = 0; i < out.size(); ++i)
                    out[i] = Le32(data + 4 * i);
            } else {
                auto& out = _runs.CoverageRow(row);
                out.assign(reinterpret_cast<const std::int8_t*>(data), reinterpret_cast<const std::int8_t*>(data) + size);
            }
        }
        y = last;
    }
}

// The result is a colour array whatever the kind, because coverage is first drawn as white. A null
// quality means 1, bilinear sampling.
KPTR<PIXARR> PIXARR::Transformed(const MAT4& matrix, int* quality) const {
    FBUF source(width, height);
    source.Fill(0);
    if (width && height) {
        if (kind == kPixarrColour)
            _runs.CopyTo(source.View());
        else
            _runs.CompositeColour(source.View(), 0xFFFFFFFFu);
    }
    // The array's rectangle through the matrix.
    const double xs[2] = {0, double(width)}, ys[2] = {0, double(height)};
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    // All four corners are needed: under a rotation or shear any of them can be the outermost.
    for (double x : xs)
        for (double y : ys) {
            const double tx = x * matrix[0] + y * matrix[4] + matrix[12];
            const double ty = x * matrix[1] + y * matrix[5] + matrix[13];
            left = std::min(left, tx), right = std::max(right, tx);
            top = std::min(top, ty), bottom = std::max(bottom, ty);
        }
    // Rotation and shear get 2 spare pixels on each side for their slanting edges; a plain scale
    // keeps its exact size, so 100 x 50 doubled is 200 x 100.
    const bool turns = std::fabs(matrix[1]) > 1e-9 || std::fabs(matrix[4]) > 1e-9;
    const int grow = turns ? 2 : 0;
    const int dw = static_cast<int>(std::ceil(right - left)) + 2 * grow;
    const int dh = static_cast<int>(std::ceil(bottom - top)) + 2 * grow;
    if (dw <= 0 || dh <= 0 || dw > 32768 || dh > 32768)
        return {};
    // The destination starts at the mapped rectangle's corner.
    MAT4 placed = matrix;
    // Removing just the whole pixels keeps the fraction for sampling: a left edge at 10.25 lands
    // at 0.25, or at 2.25 with the margin.
    placed[12] -= std::floor(left) - grow;
    placed[13] -= std::floor(top) - grow;
    FBUF destination(dw, dh);
    destination.Fill(0);
    const int q = quality ? *quality : 1;
    if (!RenderThroughMatrix(source, placed, destination, q))
        return {};
    KPTR<PIXARR> result = PIXARR::FromFbuf(destination, &frame);
    // Replaces the origin FromFbuf set. The cast cuts toward zero: origin 10 with scale 1.5 and
    // offset 0.7 gives 15.
    result->x_origin = static_cast<std::int32_t>(x_origin * matrix[0] + matrix[12]);
    result->y_origin = static_cast<std::int32_t>(y_origin * matrix[5] + matrix[13]);
    return result;
}

KPTR<PIXARR> PIXARR::FitToBox(const SizeBox& target, int mode, const MAT4& extra, int* quality) const {
    const double W = target.width, H = target.height, A = target.aspect, w = width, h = height;
    double sx = 1, sy = 1, ox = 0, oy = 0;
    if (frame.IsEmpty()) {
        switch (mode) {
        // Modes 1 and 2 correct the pixel shape on one axis. For a 720 x 576 target at 4:3, the
        // height times the aspect is 768, so mode 1 narrows by 0.9375 and mode 2 heightens by
        // about 1.067.
        case 1: sx = W / (H * A), sy = 1; break;
        case 2: sx = 1, sy = H * A / W; break;
        case 3: sx = sy = 1; break;
        default: sx = W / w, sy = H / h; break;
        }
        if (mode >= 1 && mode <= 3)
            ox = (W - std::trunc(w * sx)) / 2, oy = (H - std::trunc(h * sy)) / 2;
    } else {
        const double Wo = frame.width, Ho = frame.height, Ao = frame.aspect;
        sx = W / Wo, sy = H / Ho;
        // When the aspects are exactly equal the mode has no effect: the frame is scaled onto the
        // target with no offset.
        if (A != Ao) {
            const double e = Ao / A, f = A / Ao;
            switch (mode) {
            case 1:
                // Mode 1 covers the target and lets the excess hang over. From aspect 1 to 2 with
                // H 1000, sy doubles and oy is -500.
                if (A > Ao)
                    sy *= f, oy = -std::trunc(H * (f - 1)) / 2;
                else
                    sx *= e, ox = -std::trunc(W * (e - 1)) / 2;
                break;
            case 2:
                // Mode 2 shows the whole frame with borders. From aspect 1 to 2 with W 2000, sx
                // halves and ox is 500.
                if (A > Ao)
                    sx *= e, ox = std::trunc(W * (1 - e)) / 2;
                else
                    sy *= f, oy = std::trunc(H * (1 - f)) / 2;
                break;
            case 3: ox = (W - w) / 2, oy = (H - h) / 2; break;
            default: ox = (W - std::trunc(sx * w)) / 2, oy = (H - std::trunc(sy * h)) / 2; break;
            }
        }
    }
    // Vectors are rows, so the factors apply from left to right: scale, then offset, then the
    // caller's matrix.
    const MAT4 combined = MAT4::Scaling(sx, sy, 1) * MAT4::Translation(ox, oy, 0) * extra;
    KPTR<PIXARR> result = Transformed(combined, quality);
    if (!result)
        return result;
    // Transformed added the matrix's translation to the origin; taking its whole part off again
    // leaves the origin relative to the array. The target then becomes the frame, so a later fit
    // starts from it.
    result->x_origin -= static_cast<std::int32_t>(combined[12]);
    result->y_origin -= static_cast<std::int32_t>(combined[13]);
    result->frame = target;
    return result;
}

}  // namespace fw::titler
