#pragma once

// Reading back what a window shows. UI thread.

#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"

namespace fw::test {

// Has `window` paint what it still has to, then calls `visit(colour)` for each pixel of its client
// area, row by row.
template <class Visit>
void ForEachClientPixel(CWnd& window, Visit visit) {
    window.UpdateWindow();
    CRect client;
    window.GetClientRect(&client);
    CClientDC dc(&window);
    for (int y = 0; y < client.Height(); ++y)
        for (int x = 0; x < client.Width(); ++x) visit(dc.GetPixel(x, y));
}

}  // namespace fw::test
