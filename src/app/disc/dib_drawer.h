#pragma once

// Draws device-independent bitmaps into a device context through the drawing functions: open once,
// draw any number of times, close.

#include "platform/ui/drawdib.h"

namespace fw {

class DibDrawer {
public:
    DibDrawer() = default;
    ~DibDrawer() { Close(); }
    DibDrawer(const DibDrawer&) = delete;
    DibDrawer& operator=(const DibDrawer&) = delete;

    bool Open();
    void Close();
    bool IsOpen() const { return _drawer != nullptr; }
    // The source rectangle of the bitmap into the destination rectangle; a failure is traced.
    bool Draw(HDC dc, const RECT& destination, const BITMAPINFOHEADER* header, const void* bits, const RECT& source,
              UINT flags);

private:
    HDRAWDIB _drawer = nullptr;
};

}  // namespace fw
