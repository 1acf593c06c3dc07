/*
 * Holds one DrawDib handle between Open and Close; Open has to succeed before Draw uses it.
 */
#include "app/disc/dib_drawer.h"

#include "platform/object/trace.h"

namespace fw {

bool DibDrawer::Open() {
    // A second Open keeps the handle already held.
    if (!_drawer) _drawer = DrawDibOpen();
    return _drawer != nullptr;
}

void DibDrawer::Close() {
    if (_drawer) DrawDibClose(_drawer);
    _drawer = nullptr;
}

bool DibDrawer::Draw(HDC dc, const RECT& destination, const BITMAPINFOHEADER* header, const void* bits,
                     const RECT& source, UINT flags) {
    // The library takes sizes, not edges: left 10 and right 110 go in as a width of 100.
    const BOOL drawn = DrawDibDraw(_drawer, dc, destination.left, destination.top, destination.right - destination.left,
                                   destination.bottom - destination.top, header, bits, source.left, source.top,
                                   source.right - source.left, source.bottom - source.top, flags);
    if (!drawn) TracePrintf("DrawDibDraw failed\n");
    return drawn != FALSE;
}

}  // namespace fw
