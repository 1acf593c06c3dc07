#pragma once

// Drawing device-independent bitmaps into a device context, stretched from any part of the bitmap
// to any rectangle, through an opened drawing handle.

#include "platform/ui/gdi.h"

struct DrawDibContext;
using HDRAWDIB = DrawDibContext*;

// Plain drawing: no flag changes how a bitmap is drawn.
inline constexpr UINT DDF_NONE = 0;

HDRAWDIB DrawDibOpen();
BOOL DrawDibClose(HDRAWDIB drawer);
// Draws the source rectangle (sx, sy, sw, sh) of the bitmap, counted from its top left pixel
// whatever its row order, into (x, y, w, h) of `dc`. A source
// width or height of -1 takes the bitmap's own; a destination width or height of -1 the source's.
// Without `bits` the pixels follow the header and its colour table. FALSE for a missing handle,
// context or header, or a bitmap that cannot be drawn.
BOOL DrawDibDraw(HDRAWDIB drawer, HDC dc, int x, int y, int w, int h, const BITMAPINFOHEADER* header,
                 const void* bits, int sx, int sy, int sw, int sh, UINT flags);
