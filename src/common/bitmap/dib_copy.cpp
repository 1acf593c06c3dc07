// Moving pixels between bitmaps: the one blit of the program, with the format conversions on the way.

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/bitmap/dib.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

// Copies and converts pixels between Dibs, remaps colour indices, and builds grey or re-depthed
// pictures. Dib::Copy is the centre: it clips the two rectangles, tries a straight copy for equal
// depths, and otherwise picks a converter by the pair of depths. Pairs without a direct converter
// go through a temporary Dib and a second call of Copy. The row converters do no clipping of their
// own and rely on Copy having done it, while run-length data are decoded as a full picture by
// CopyRle. MapToGreyScale and ConvertTo build on the same path.
int RectWidth(const RECT& r) { return r.right - r.left; }
int RectHeight(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// Both rectangles must have the same size on entry. Each edge is moved by the larger of the two
// overhangs, in both rectangles at once, so every source pixel keeps its target pixel. With a
// source starting at -3 and a target at 5, both inside on the other sides, left is 3 and they
// become 0 and 8. A negative overhang means the edge is already inside and is left alone.
bool ClipCopyRects(RECT* target, RECT* source, const RECT& target_bounds, const RECT& source_bounds) {
    const LONG left = std::max(source_bounds.left - source->left, target_bounds.left - target->left);
    if (left > 0) {
        source->left += left;
        target->left += left;
    }
    const LONG right = std::max(source->right - source_bounds.right, target->right - target_bounds.right);
    if (right > 0) {
        source->right -= right;
        target->right -= right;
    }
    const LONG top = std::max(source_bounds.top - source->top, target_bounds.top - target->top);
    if (top > 0) {
        source->top += top;
        target->top += top;
    }
    const LONG bottom = std::max(source->bottom - source_bounds.bottom, target->bottom - target_bounds.bottom);
    if (bottom > 0) {
        source->bottom -= bottom;
        target->bottom -= bottom;
    }
    // Clipping can push an edge past its opposite one when the rectangles miss their bounds. Both
    // are then emptied, and false tells the caller that there is nothing to copy.
    if (source->right <= source->left || source->bottom <= source->top || target->right <= target->left ||
        target->bottom <= target->top) {
        *source = {};
        *target = {};
        return false;
    }
    return true;
}

// Without target_rect the full target is meant, and without source_offset the source is read from
// its top left corner. An area that clips to nothing is a success. Index copies carry no palette
// along, so a caller that needs the same colours sets it separately, as ConvertTo does.
bool Dib::Copy(const Dib* source, const RECT* target_rect, const POINT* source_offset, bool ignore_alpha) {
    if (!source || !source->IsValid() || !IsValid()) {
        TracePrintf("Dib::Copy no bitmap\n");
        return false;
    }
    RECT target = target_rect ? *target_rect : GetRect();
    const POINT offset = source_offset ? *source_offset : POINT{0, 0};
    RECT from{offset.x, offset.y, offset.x + RectWidth(target), offset.y + RectHeight(target)};
    if (!ClipCopyRects(&target, &from, GetRect(), source->GetRect())) return true;
    const POINT at{from.left, from.top};

    const int src_bits = source->BitCount();
    const int dst_bits = BitCount();
    const DWORD src_compression = source->Compression();
    // A whole copy moves the image as one block, padding included, so compression, size, row order
    // and byte count must all agree. If only the row order differed, the block would come out
    // upside down.
    const bool whole = src_compression == Compression() && target.left == 0 && target.top == 0 &&
                       target.right == Width() && target.bottom == Height() && at.x == 0 && at.y == 0 &&
                       source->Width() == Width() && source->Height() == Height() &&
                       source->IsTopDown() == IsTopDown() && source->ImageSize() == ImageSize();
    // Short of a whole copy, pixels are placed row by row: both pictures need rows that lie inside
    // their images, but for a run-length source, which is decoded from its own bytes.
    const bool rle = src_compression == BI_RLE8 || src_compression == BI_RLE4;
    if (!(whole && src_bits == dst_bits && !rle) && (!HasRows() || (!rle && !source->HasRows()))) {
        TracePrintf("Dib::Copy unimplemented format\n");
        return false;
    }
    // Four-bit pictures that are not copied whole fall through to the nibble-aligned copy further
    // down. One-bit pictures have no such path and are refused here.
    if (src_bits == dst_bits && !rle && (whole || dst_bits != 4)) {
        if (whole) {
            std::memmove(_bits, source->Bits(), ImageSize());
        } else if (dst_bits >= 8) {
            CopyRows(source, target, at);
        } else {
            TracePrintf("Dib::Copy unimplemented format\n");
            return false;
        }
        if (dst_bits == 32) SetHasAlpha(source->HasAlpha());
        return true;
    }
    if (dst_bits == 32 && (src_bits == 1 || src_bits == 4 || src_bits == 16)) {
        // These depths have no way to 32 bits of their own: they pass through 24 bits, as opaque
        // pixels. A layout that cannot be read leaves black.
        Dib rgb;
        if (!rgb.Create(source->Width(), source->Height(), 24, false)) return false;
        // Copy16To24 returns without writing when it cannot read the layout, and Copy still
        // reports success, so these zeros are what the second step then sees.
        std::memset(rgb.Bits(), 0, rgb.ImageSize());
        // The temporary has the full size of the source, which CopyRle demands of 4-bit run-length
        // data. Cropping waits for the second Copy, which gets the rectangle and offset already
        // clipped.
        if (!rgb.Copy(source)) return false;
        POINT origin = at;
        return Copy(&rgb, &target, &origin, ignore_alpha);
    }
    if (rle) {
        if (dst_bits == 32 && src_bits == 8) {
            // Run-length data are no pixels: decode them before the colours are looked up.
            Dib decoded;
            if (!decoded.Create(source->Width(), source->Height(), 8, false)) return false;
            // The decoded bytes are still indices, so the temporary needs the source's palette
            // before the second Copy turns them into colours.
            decoded.CopyPalette(source);
            if (!decoded.CopyRle(source, decoded.GetRect(), {0, 0}, false)) return false;
            POINT origin = at;
            return Copy(&decoded, &target, &origin, ignore_alpha);
        }
        // Decoding writes single pixels of one or three bytes, so the target must be uncompressed;
        // a run-length target is refused even for a source of the same kind.
        if ((dst_bits != 8 && dst_bits != 24) || Compression() != BI_RGB) {
            TracePrintf("Dib::Copy unimplemented format\n");
            return false;
        }
        return CopyRle(source, target, at, dst_bits == 24);
    }
    if (src_compression != BI_RGB && src_compression != BI_BITFIELDS) {
        TracePrintf("Dib::Copy unimplemented format\n");
        return false;
    }
    if (src_bits == 4 && dst_bits == 4) {
        // Whole bytes of two pixels; an odd start would split them.
        if ((target.left | at.x) & 1) {
            TracePrintf("Dib::Copy unimplemented format\n");
            return false;
        }
        // Left edges are even here, so halving them gives exact byte offsets: a target left of 6
        // and a source x of 2 mean bytes 3 and 1 of their rows.
        for (int y = 0; y < target.bottom - target.top; ++y)
            std::memmove(RowAddress(target.top + y) + target.left / 2, source->RowAddress(at.y + y) + at.x / 2,
                         static_cast<std::size_t>(target.right - target.left + 1) / 2);
    } else if (src_bits == 1 && dst_bits == 8) {
        for (int y = 0; y < target.bottom - target.top; ++y) {
            const BYTE* src = source->RowAddress(at.y + y);
            BYTE* dst = PixelAddress(target.left, target.top + y);
            for (int x = 0; x < target.right - target.left; ++x) {
                const int sx = at.x + x;
                // The leftmost pixel sits in the highest bit. For sx = 10 this is byte 1 shifted
                // right by 5. The result is the index 0 or 1, not a colour.
                dst[x] = static_cast<BYTE>((src[sx >> 3] >> (7 - (sx & 7))) & 1);
            }
        }
    } else if (src_bits == 1 && dst_bits == 24) {
        Copy1To24(source, target, at);
    } else if (src_bits == 4 && (dst_bits == 8 || dst_bits == 24)) {
        Copy4(source, target, at);
    } else if (src_bits == 8 && (dst_bits == 24 || dst_bits == 32)) {
        Copy8To24(source, target, at, dst_bits == 32);
    } else if (src_bits == 16 && dst_bits == 24) {
        Copy16To24(source, target, at);
    } else if (src_bits == 24 && dst_bits == 32) {
        Copy24To32(source, target, at, ignore_alpha);
    } else if (src_bits == 32 && dst_bits == 24) {
        Copy32To24(source, target, at, ignore_alpha);
    } else {
        TracePrintf("Dib::Copy unimplemented format\n");
        return false;
    }
    return true;
}

// Copy calls this for equal depths of 8 bits or more, since PixelSize must be a count of whole
// bytes.
bool Dib::CopyRows(const Dib* source, const RECT& target, POINT from) {
    const std::size_t bytes = static_cast<std::size_t>(PixelSize()) * RectWidth(target);
    const int rows = RectHeight(target);
    // Copying a picture onto itself must not read rows it has already overwritten.
    bool backwards = false;
    if (source == this) {
        const BYTE* first_src = source->RowAddress(from.y);
        const BYTE* first_dst = RowAddress(target.top);
        const BYTE* second_src = source->RowAddress(from.y + (rows > 1 ? 1 : 0));
        // Row order in memory decides which direction is free of overlap. In a top-down picture
        // moved two rows down, the source lies at the lower address, so the last row goes first;
        // in a bottom-up picture the comparison is reversed. With one row the direction makes no
        // difference.
        const bool ascending = second_src >= first_src;
        backwards = ascending ? first_src < first_dst : first_src > first_dst;
    }
    for (int i = 0; i < rows; ++i) {
        const int row = backwards ? rows - 1 - i : i;
        // memmove handles the overlap within a single row when a picture is shifted sideways onto
        // itself.
        std::memmove(PixelAddress(target.left, target.top + row), source->PixelAddress(from.x, from.y + row), bytes);
    }
    return true;
}

void Dib::Copy1To24(const Dib* source, const RECT& target, POINT from) {
    const RGBQUAD* table = source->Palette();
    for (int y = 0; y < RectHeight(target); ++y) {
        const BYTE* src = source->RowAddress(from.y + y);
        BYTE* dst = PixelAddress(target.left, target.top + y);
        for (int x = 0; x < RectWidth(target); ++x, dst += 3) {
            const int sx = from.x + x;
            const RGBQUAD& c = table[(src[sx >> 3] >> (7 - (sx & 7))) & 1];
            dst[0] = c.rgbBlue;
            dst[1] = c.rgbGreen;
            dst[2] = c.rgbRed;
        }
    }
}

// Unlike the 4-bit to 4-bit copy this accepts an odd start, because each pixel finds its own
// nibble: sx = 5 is the low half of byte 2, sx = 4 the high half.
void Dib::Copy4(const Dib* source, const RECT& target, POINT from) {
    const RGBQUAD* table = source->Palette();
    const int colours = source->ColorCount();
    const bool to24 = BitCount() == 24;
    for (int y = 0; y < RectHeight(target); ++y) {
        const BYTE* src = source->RowAddress(from.y + y);
        BYTE* dst = PixelAddress(target.left, target.top + y);
        for (int x = 0; x < RectWidth(target); ++x) {
            const int sx = from.x + x;
            const int index = (sx & 1) ? (src[sx >> 1] & 0x0F) : (src[sx >> 1] >> 4);
            if (to24) {
                // An index past the source's palette becomes black instead of reading beyond the
                // table. The 8-bit branch looks nothing up and keeps the index as it is.
                const RGBQUAD c = index < colours ? table[index] : RGBQUAD{};
                *dst++ = c.rgbBlue;
                *dst++ = c.rgbGreen;
                *dst++ = c.rgbRed;
            } else {
                *dst++ = static_cast<BYTE>(index);
            }
        }
    }
}

void Dib::Copy8To24(const Dib* source, const RECT& target, POINT from, bool to32) {
    // The table covers every value a byte can take and starts as zeros, so entries that
    // GetPaletteRGB leaves unset come out black.
    RGBQUAD table[256] = {};
    source->GetPaletteRGB(table);
    for (int y = 0; y < RectHeight(target); ++y) {
        const BYTE* src = source->PixelAddress(from.x, from.y + y);
        BYTE* dst = PixelAddress(target.left, target.top + y);
        for (int x = 0; x < RectWidth(target); ++x) {
            const RGBQUAD& c = table[src[x]];
            *dst++ = c.rgbBlue;
            *dst++ = c.rgbGreen;
            *dst++ = c.rgbRed;
            // Palette colours have no transparency, so alpha is written as 255 whatever
            // ignore_alpha said in Copy.
            if (to32) *dst++ = 255;
        }
    }
}

void Dib::Copy16To24(const Dib* source, const RECT& target, POINT from) {
    // The masks tell the layout, whether or not the header counts them as colours: BMP files of
    // 16 bits leave that count 0.
    bool is_555 = true;
    // Without a known layout the target stays untouched. Nothing is returned, so Copy cannot tell
    // its caller.
    if (!source->Get16BitFormat(&is_555)) {
        TracePrintf("Dib::Copy16To24 invalid format\n");
        return;
    }
    for (int y = 0; y < RectHeight(target); ++y) {
        const BYTE* src = source->PixelAddress(from.x, from.y + y);
        BYTE* dst = PixelAddress(target.left, target.top + y);
        for (int x = 0; x < RectWidth(target); ++x, src += 2, dst += 3) {
            const unsigned v = src[0] | (src[1] << 8);
            // Five or six bits are shifted to the top of each byte and the low bits stay 0. White
            // in 5-5-5, 0x7FFF, becomes 248 in all three channels; 5-6-5 green, 0x07E0, becomes
            // 252.
            dst[0] = static_cast<BYTE>(v << 3);
            if (is_555) {
                dst[1] = static_cast<BYTE>((v >> 2) & 0xF8);
                dst[2] = static_cast<BYTE>((v >> 7) & 0xF8);
            } else {
                dst[1] = static_cast<BYTE>((v >> 3) & 0xFC);
                dst[2] = static_cast<BYTE>((v >> 8) & 0xF8);
            }
        }
    }
}

void Dib::Copy24To32(const Dib* source, const RECT& target, POINT from, bool ignore_alpha) {
    for (int y = 0; y < RectHeight(target); ++y) {
        const BYTE* src = source->PixelAddress(from.x, from.y + y);
        BYTE* dst = PixelAddress(target.left, target.top + y);
        for (int x = 0; x < RectWidth(target); ++x, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            // With ignore_alpha the target keeps the alpha it had. CreateDDB depends on this and
            // fills its rows before copying.
            if (!ignore_alpha) dst[3] = 255;
        }
    }
}

void Dib::Copy32To24(const Dib* source, const RECT& target, POINT from, bool ignore_alpha) {
    for (int y = 0; y < RectHeight(target); ++y) {
        const BYTE* src = source->PixelAddress(from.x, from.y + y);
        BYTE* dst = PixelAddress(target.left, target.top + y);
        for (int x = 0; x < RectWidth(target); ++x, src += 4, dst += 3) {
            if (ignore_alpha) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            } else {
                // Alpha scales the colour towards black, and the shift divides by 256, not 255. A
                // channel of 255 at alpha 255 gives 65025 >> 8 = 254, and alpha 0 gives black.
                // With ignore_alpha the bytes pass unchanged.
                dst[0] = static_cast<BYTE>(src[0] * src[3] >> 8);
                dst[1] = static_cast<BYTE>(src[1] * src[3] >> 8);
                dst[2] = static_cast<BYTE>(src[2] * src[3] >> 8);
            }
        }
    }
}

// Run-length pictures are decoded whole, into a target of their own size; a stream that runs past its
// row or its picture stops there.
bool Dib::CopyRle(const Dib* source, const RECT& /*target*/, POINT from, bool to24) {
    const bool rle4 = source->Compression() == BI_RLE4;
    if (source->Width() != Width() || source->Height() != Height()) {
        TracePrintf("Dib::CopyRle: target size %dx%d differs from the source's %dx%d\n", Width(), Height(),
                    source->Width(), source->Height());
        return false;
    }
    if (from.x != 0 || from.y != 0) {
        if (to24)
            TracePrintf(rle4 ? "Dib::CopyRle4To24 copy with offset not implemented\n"
                             : "Dib::CopyRle8To24 copy with offset not implemented\n");
        else if (!rle4)
            TracePrintf("Dib::CopyRle8To8 copy with offset not implemented\n");
    }
    // Pixels that the stream jumps over or never reaches are not written later, so they keep this
    // zero: index 0, or black in 24 bits.
    std::memset(_bits, 0, ImageSize());
    RGBQUAD table[256] = {};
    if (rle4)
        std::memcpy(table, source->Palette(), static_cast<std::size_t>(source->ColorCount()) * sizeof(RGBQUAD));
    else
        source->GetPaletteRGB(table);
    const int width = Width();
    const int height = Height();
    // There is no bounds check in here: the loops below must hold x under width and row at 0 or
    // more.
    auto put = [&](int x, int row, BYTE index) {
        BYTE* p = PixelAddress(x, row);
        if (!to24) {
            *p = index;
            return;
        }
        p[0] = table[index].rgbBlue;
        p[1] = table[index].rgbGreen;
        p[2] = table[index].rgbRed;
    };
    const BYTE* data = source->Bits();
    const std::size_t size = source->ImageSize();
    std::size_t at = 0;
    int x = 0;
    // The stream begins with the bottom row and works upwards, while rows are counted from the top
    // here.
    int row = height - 1;
    while (at + 2 <= size && row >= 0) {
        const BYTE count = data[at];
        const BYTE value = data[at + 1];
        at += 2;
        if (count > 0) {
            // In 4-bit data a run alternates two colours: count 5 with value 0x12 gives 1, 2, 1,
            // 2, 1. Pixels past the right edge are dropped, and x stays there until a row end
            // resets it.
            for (int i = 0; i < count && x < width; ++i, ++x)
                put(x, row, rle4 ? static_cast<BYTE>((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        // After a zero count the second byte is a code: 0 ends the row, 1 ends the picture, 2
        // moves by the next two bytes, and 3 or more announces that many literal pixels.
        if (value == 0) {
            --row;
            x = 0;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 2 > size) break;
            // The jump may leave x past the right edge or row below 0. The pixel loops and the
            // outer loop test for this before anything is written.
            x += data[at];
            row -= data[at + 1];
            at += 2;
        } else {
            const std::size_t bytes = rle4 ? (value + 1) / 2 : value;
            if (at + bytes > size) break;
            for (int i = 0; i < value && x < width; ++i, ++x) {
                const BYTE b = data[at + (rle4 ? i / 2 : i)];
                put(x, row, rle4 ? static_cast<BYTE>((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            // Literals are padded to an even length: 5 pixels take 5 bytes in 8-bit data and step
            // by 6, or 3 bytes in 4-bit data and step by 4. The full step is taken even when the
            // row cut the pixels short, or the next pair would be read from the wrong place.
            at += (bytes + 1) & ~std::size_t{1};
        }
    }
    return true;
}

// The image is changed in place. An index at or past ColorCount keeps its value.
void Dib::MapIndices(const BYTE table[256]) {
    if (!IsValid()) return;
    const int colours = ColorCount();
    const std::size_t size = ImageSize();
    if (Compression() != BI_RLE8) {
        for (std::size_t i = 0; i < size; ++i)
            if (_bits[i] < colours) _bits[i] = table[_bits[i]];
        return;
    }
    // Only index bytes may go through the table. Counts, codes and jump distances have to stay, or
    // the stream would decode to another shape, so this walks it pair by pair as CopyRle does.
    std::size_t at = 0;
    while (at + 2 <= size) {
        const BYTE count = _bits[at];
        const BYTE value = _bits[at + 1];
        if (count > 0) {
            if (value < colours) _bits[at + 1] = table[value];
            at += 2;
        } else if (value == 1) {
            break;
        } else if (value == 0) {
            at += 2;
        } else if (value == 2) {
            // Two bytes for the code and two for the distances.
            at += 4;
        } else {
            at += 2;
            // The padding byte is counted in, so 3 literals step over 4 bytes. It may be remapped
            // too, but decoding never reads it as a pixel.
            const std::size_t bytes = (value + 1u) & ~1u;
            for (std::size_t i = 0; i < bytes && at + i < size; ++i)
                if (_bits[at + i] < colours) _bits[at + i] = table[_bits[at + i]];
            at += bytes;
        }
    }
}

bool Dib::MapToGreyScale(const Dib* source) {
    if (!source || !source->IsValid()) return false;
    const int bits = source->BitCount();
    if (bits != 4 && bits != 8 && bits != 16 && bits != 24) {
        TracePrintf("Dib::MapToGreyScale invalid pixel size\n");
        return false;
    }
    if (!source->HasRows()) {
        // Run-length data are decoded into rows of colour indices first; other codes have no rows.
        if (source->Compression() != BI_RLE8 && source->Compression() != BI_RLE4) {
            TracePrintf("Dib::MapToGreyScale invalid pixel size\n");
            return false;
        }
        Dib decoded;
        if (!decoded.Create(source->Width(), source->Height(), 8, false)) return false;
        // Indices past the source's table keep their own level, as they do in the grey map.
        decoded.SetPaletteRamp(256, 0, 0xFFFFFF);
        decoded.CopyPalette(source);
        if (!decoded.Copy(source)) return false;
        // The decoded copy is an 8-bit picture with rows, so this second call goes on to the pixel
        // loop below.
        return MapToGreyScale(&decoded);
    }
    if (!Create(source->Width(), source->Height(), 8, false)) return false;
    // Pixels are stored as grey levels, and the ramp makes each index stand for its own level.
    SetPaletteRamp(256, 0, 0xFFFFFF);
    BYTE levels[256];
    source->GetGreyMap(levels);
    std::vector<BYTE> third(768);
    // The table averages three channels with equal weight and rounds to the nearest level: a sum
    // of 1 gives 0, 2 gives 1, and 765 gives 255. Sums end at 765, so the limit only matters for
    // the last entries, where 767 would give 256.
    for (int s = 0; s < 768; ++s) third[s] = static_cast<BYTE>(std::min(255, (s + 1) / 3));
    bool is_555 = true;
    if (bits == 16 && !source->Is555(&is_555)) {
        TracePrintf("Dib::Map16ToGreyScale invalid format\n");
        return true;
    }
    for (int y = 0; y < Height(); ++y) {
        const BYTE* src = source->RowAddress(y);
        BYTE* dst = RowAddress(y);
        for (int x = 0; x < Width(); ++x) {
            switch (bits) {
                case 4: dst[x] = levels[(x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4)]; break;
                case 8: dst[x] = levels[src[x]]; break;
                case 16: {
                    const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
                    const int b = (v << 3) & 0xF8;
                    const int g = is_555 ? (v >> 2) & 0xF8 : (v >> 3) & 0xFC;
                    const int r = is_555 ? (v >> 7) & 0xF8 : (v >> 8) & 0xF8;
                    dst[x] = third[r + g + b];
                    break;
                }
                default: dst[x] = third[src[3 * x] + src[3 * x + 1] + src[3 * x + 2]]; break;
            }
        }
    }
    return true;
}

// The new picture is built in a temporary, so a failed Create or Copy leaves this one as it was.
// An equal depth returns at once, whatever the compression.
bool Dib::ConvertTo(int bit_count) {
    if (BitCount() == bit_count) return true;
    Dib copy;
    if (!copy.Create(Width(), Height(), bit_count, false)) return false;
    copy.CopyPalette(this);
    if (!copy.Copy(this)) return false;
    copy.SetAspectRatio(_aspect, (_flags & kAspectSet) != 0);
    // These flags are read before TakeFrom replaces the picture and are put back afterwards, since
    // the copied pixels do not carry them.
    const DWORD keep = _flags & (kAdditive | kHasAlpha);
    TakeFrom(&copy);
    _flags |= keep;
    return true;
}

}  // namespace fw
