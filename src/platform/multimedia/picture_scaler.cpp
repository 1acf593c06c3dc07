/*
 * Works out each plane's row sizes for both sides, refuses a side that falls short, then converts
 * directly on padded planes or by way of aligned working copies. An unpadded source is copied in
 * before the conversion, an unpadded target copied out after it. The context and both work buffers
 * stay in the object, so later pictures of the same shape reuse them.
 */
#include "platform/multimedia/picture_scaler.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace fw {

namespace {

// Room past each row and past the last one: more than libswscale's widest vector writes or reads.
constexpr int kRowSlack = 64;
constexpr std::size_t kTailSlack = 256;

// The rows of each plane of a picture of that format and size, in bytes and in number.
struct Rows {
    int bytes[4] = {};
    int count[4] = {};
    int planes = 0;
};

bool RowsOf(AVPixelFormat format, int width, int height, Rows& rows) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc || width <= 0 || height <= 0 || av_image_fill_linesizes(rows.bytes, format, width) < 0)
        return false;
    rows.planes = av_pix_fmt_count_planes(format);
    for (int p = 0; p < rows.planes; ++p) {
        // Only planes 1 and 2 of a non-RGB format are subsampled, and their rows round up: a 4:2:0
        // picture 5 high has 3 chroma rows. Planar RGB and alpha keep the full height.
        const bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        rows.count[p] = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
    }
    return rows.planes > 0;
}

// Checks the absolute stride, since a bottom-up side has a negative one; a stride shorter than its
// row would make rows overlap.
bool Whole(const PictureScaler::Planes& side, const Rows& rows) {
    for (int p = 0; p < rows.planes; ++p)
        if (!side.plane[p] || std::abs(side.stride[p]) < rows.bytes[p])
            return false;
    return true;
}

// Lays out padded working planes for a picture of those rows in `work`.
void LayOut(const Rows& rows, std::vector<std::uint8_t>& work, std::uint8_t* plane[4], int stride[4]) {
    std::size_t size = 0;
    std::size_t offset[4] = {};
    for (int p = 0; p < rows.planes; ++p) {
        // Leaves at least 64 spare bytes and rounds to a multiple of 64: 100 bytes give 227 / 64 *
        // 64 = 192. Each row is then aligned once the base is.
        stride[p] = (rows.bytes[p] + kRowSlack + 63) / 64 * 64;
        offset[p] = size;
        size += std::size_t(stride[p]) * std::size_t(rows.count[p]);
    }
    // Held as a vector of bytes, so aligned by hand for the vector code.
    work.resize(size + kTailSlack + 64);
    auto* base = work.data();
    // Moves up at most 63 bytes, which the extra 64 in the resize covers. The planes point into
    // `work`, so they hold only until its next resize.
    base += (64 - reinterpret_cast<std::uintptr_t>(base) % 64) % 64;
    for (int p = 0; p < rows.planes; ++p)
        plane[p] = base + offset[p];
}

void CopyRows(const Rows& rows, std::uint8_t* const from[4], const int from_stride[4], std::uint8_t* const to[4],
              const int to_stride[4]) {
    for (int p = 0; p < rows.planes; ++p)
        for (int y = 0; y < rows.count[p]; ++y)
            std::memcpy(to[p] + std::ptrdiff_t(y) * to_stride[p], from[p] + std::ptrdiff_t(y) * from_stride[p],
                        std::size_t(rows.bytes[p]));
}

}  // namespace

PictureScaler::~PictureScaler() {
    sws_freeContext(_context);
}

bool PictureScaler::Scale(const Planes& from, const Planes& to, int flags) {
    const auto from_format = AVPixelFormat(from.format);
    const auto to_format = AVPixelFormat(to.format);
    Rows from_rows, to_rows;
    if (!RowsOf(from_format, from.width, from.height, from_rows) || !RowsOf(to_format, to.width, to.height, to_rows) ||
        !Whole(from, from_rows) || !Whole(to, to_rows))
        return false;
    // Gives back the same context when nothing changed, else frees the old one, so the result must
    // replace `_context` even when null.
    _context = sws_getCachedContext(_context, from.width, from.height, from_format, to.width, to.height, to_format,
                                    flags, nullptr, nullptr, nullptr);
    if (!_context)
        return false;

    std::uint8_t* source[4] = {};
    int source_stride[4] = {};
    if (from.padded) {
        std::memcpy(source, from.plane, sizeof source);
        std::memcpy(source_stride, from.stride, sizeof source_stride);
    } else {
        LayOut(from_rows, _from_work, source, source_stride);
        CopyRows(from_rows, from.plane, from.stride, source, source_stride);
    }
    std::uint8_t* target[4] = {};
    int target_stride[4] = {};
    if (to.padded) {
        std::memcpy(target, to.plane, sizeof target);
        std::memcpy(target_stride, to.stride, sizeof target_stride);
    } else {
        LayOut(to_rows, _to_work, target, target_stride);
    }
    // The source goes in as one slice, so any result but the full target height is a failure; an
    // unpadded target is still untouched then.
    if (sws_scale(_context, source, source_stride, 0, from.height, target, target_stride) != to.height)
        return false;
    if (!to.padded)
        CopyRows(to_rows, target, target_stride, to.plane, to.stride);
    return true;
}

}  // namespace fw
