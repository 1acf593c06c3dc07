#include "platform/ui/drawdib.h"

#include <cstdlib>

// An opened drawer; drawing needs no state of its own, the handle only has to be valid.
struct DrawDibContext {};

HDRAWDIB DrawDibOpen() {
    return new DrawDibContext;
}

BOOL DrawDibClose(HDRAWDIB drawer) {
    if (!drawer) return FALSE;
    delete drawer;
    return TRUE;
}

namespace {

// The pixels that follow a header and its colour table.
const void* PixelsAfter(const BITMAPINFOHEADER* header) {
    DWORD colours = header->biClrUsed;
    if (colours == 0 && header->biBitCount <= 8) colours = DWORD{1} << header->biBitCount;
    DWORD masks = header->biCompression == BI_BITFIELDS ? 3 : 0;
    return reinterpret_cast<const BYTE*>(header) + header->biSize + (colours + masks) * sizeof(RGBQUAD);
}

}  // namespace

BOOL DrawDibDraw(HDRAWDIB drawer, HDC dc, int x, int y, int w, int h, const BITMAPINFOHEADER* header,
                 const void* bits, int sx, int sy, int sw, int sh, UINT /*flags*/) {
    if (!drawer || !dc || !header || header->biWidth <= 0 || header->biHeight == 0) return FALSE;
    CDC* target = CDC::FromHandle(dc);
    if (!target) return FALSE;
    if (sw == -1) sw = header->biWidth;
    if (sh == -1) sh = std::abs(header->biHeight);
    if (w == -1) w = sw;
    if (h == -1) h = sh;
    if (!bits) bits = PixelsAfter(header);
    // The source is counted from the bitmap's top row; a stored bottom-up bitmap counts from its last.
    if (header->biHeight > 0) sy = header->biHeight - (sy + sh);
    return target->StretchDIBits(x, y, w, h, sx, sy, sw, sh, bits, reinterpret_cast<const BITMAPINFO*>(header),
                                 DIB_RGB_COLORS, SRCCOPY) != 0
               ? TRUE
               : FALSE;
}
