// Between Dibs and drawable bitmaps.

#include <cstring>
#include <vector>

#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "platform/object/trace.h"
#include "platform/ui/gdi_section.h"

namespace fw {

// Moves pictures between a Dib and the drawable kinds: XBitmap objects, section handles and device
// bitmaps. The create methods free the old picture first, so it is gone even when the argument is
// then refused, and both build through the overload that takes a BITMAP. CopyToBitmap and
// CopyFromBitmap share one loop that reads the XBitmap and writes this Dib; they differ only in
// whether pixels widened from 24 to 32 bits get an alpha of 255.
bool Dib::CreateFromBitmap(XBitmap* bitmap) {
    Free();
    if (!bitmap || !bitmap->IsValid()) return false;
    BITMAP description = bitmap->Description();
    description.bmBits = bitmap->GetBits();
    return CreateFromBitmap(description, nullptr);
}

bool Dib::CreateFromSection(HBITMAP section) {
    Free();
    DIBSECTION description{};
    // Only a section has bits of its own order to copy.
    if (GetObject(section, sizeof description, &description) != static_cast<int>(sizeof description)) return false;
    if (!description.dsBm.bmBits || !CreateFromBitmap(description.dsBm, nullptr)) return false;
    // The rows are copied as they lie, so a section stored from the bottom keeps that order.
    if (description.dsBmih.biHeight > 0) _info->bmiHeader.biHeight = Height();
    return true;
}

// The bitmap is built on the first call and kept in _bitmap, so later calls return the same
// object. The result is null while the Dib is invalid and nothing has been built.
XBitmap* Dib::GetBitmap() {
    if (!_bitmap && IsValid()) _bitmap = new XBitmap(*this);
    return _bitmap;
}

XBitmap Dib::ToBitmap() const { return XBitmap(*this); }

HBITMAP Dib::CreateDDB(CDC* /*dc*/) const {
    if (!IsValid()) return nullptr;
    // The screen's bitmaps are 32 bits, rows from the top.
    Dib rows;
    if (!rows.Create(Width(), Height(), 32)) return nullptr;
    // Copy with ignore_alpha leaves the fourth byte of widened pixels alone, so the 255 in the top
    // byte has to be there beforehand. A 32-bit source brings its own alpha instead.
    rows.Set(0xFF000000);
    if (!rows.Copy(this, nullptr, nullptr, BitCount() != 32)) return nullptr;
    // Rows are packed from picture row 0 downwards, whatever their order in memory. The cast comes
    // before the multiplication so that the size is not computed in int.
    std::vector<BYTE> pixels(static_cast<std::size_t>(Width()) * Height() * 4);
    for (int y = 0; y < Height(); ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * Width() * 4, rows.RowAddress(y),
                    static_cast<std::size_t>(Width()) * 4);
    CBitmap bitmap;
    if (!bitmap.CreateBitmap(Width(), Height(), 1, 32, pixels.data())) return nullptr;
    // Detach takes the handle out of the local object, which would otherwise delete it on return;
    // the caller owns it from here.
    return static_cast<HBITMAP>(bitmap.Detach());
}

bool Dib::CopyToBitmap(XBitmap* bitmap, const RECT* target_rect, const POINT* source_offset) {
    return CopyBitmapPixels(bitmap, target_rect, source_offset, true);
}

bool Dib::CopyFromBitmap(XBitmap* bitmap, const RECT* target_rect, const POINT* source_offset) {
    return CopyBitmapPixels(bitmap, target_rect, source_offset, false);
}

bool Dib::CopyBitmapPixels(XBitmap* bitmap, const RECT* target_rect, const POINT* source_offset, bool opaque) {
    if (!bitmap || !bitmap->IsValid() || !IsValid()) return false;
    RECT target = target_rect ? *target_rect : GetRect();
    const POINT offset = source_offset ? *source_offset : POINT{0, 0};
    RECT from{offset.x, offset.y, offset.x + target.right - target.left, offset.y + target.bottom - target.top};
    // Rectangles that do not meet leave nothing to copy, which counts as success.
    if (!ClipCopyRects(&target, &from, GetRect(), bitmap->GetRect())) return true;
    const int src_bits = bitmap->BitsPerPixel();
    const int dst_bits = BitCount();
    const bool copies = src_bits == dst_bits ? dst_bits >= 8 : (src_bits == 32 && dst_bits == 24) ||
                                                                   (src_bits == 24 && dst_bits == 32) ||
                                                                   (src_bits == 16 && dst_bits == 24);
    if (!copies) {
        TracePrintf("Dib::CopyFromBitmap: cannot copy %d bits into %d\n", src_bits, dst_bits);
        return false;
    }
    bool is_555 = true;
    if (src_bits == 16 && dst_bits == 24 && !bitmap->Is555(&is_555)) {
        TracePrintf("Dib::Copy16To24 invalid format\n");
        return false;
    }
    const int src_size = bitmap->PixelSize();
    const int dst_size = PixelSize();
    for (int y = 0; y < target.bottom - target.top; ++y) {
        const BYTE* s = bitmap->PixelAddress(from.left, from.top + y);
        BYTE* d = PixelAddress(target.left, target.top + y);
        if (!s || !d) return false;
        const int w = target.right - target.left;
        if (src_bits == dst_bits) {
            std::memcpy(d, s, static_cast<std::size_t>(w) * dst_size);
            continue;
        }
        for (int x = 0; x < w; ++x, s += src_size, d += dst_size) {
            if (src_bits == 16) {
                const unsigned v = s[0] | (s[1] << 8);
                // The cast to BYTE drops all but the blue bits. In the 5-6-5 layout 0xF800 gives
                // blue 0, green 0 and red 0xF8, so full red arrives as 248.
                d[0] = static_cast<BYTE>(v << 3);
                d[1] = static_cast<BYTE>(is_555 ? (v >> 2) & 0xF8 : (v >> 3) & 0xFC);
                d[2] = static_cast<BYTE>(is_555 ? (v >> 7) & 0xF8 : (v >> 8) & 0xF8);
                continue;
            }
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
            if (dst_size == 4 && opaque) d[3] = 255;
        }
    }
    return true;
}

}  // namespace fw
