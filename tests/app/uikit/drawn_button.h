#pragma once

#include <vector>

#include "app/uikit/dib_button.h"
#include "platform/ui/gdi.h"

namespace fw::test {

// What a skinned button draws when the system asks it to in `state`, on a canvas of its size
// first painted `marker`: the canvas's pixels, top row first.
inline std::vector<COLORREF> DrawnButton(DibButton& button, UINT state = 0, COLORREF marker = RGB(1, 2, 3)) {
    CRect client;
    button.GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    canvas.CreateBitmap(client.Width(), client.Height(), 1, 32, nullptr);
    CBitmap* old = memory.SelectObject(&canvas);
    memory.FillSolidRect(&client, marker);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.itemState = state;
    item.hwndItem = button.m_hWnd;
    item.hDC = memory.GetSafeHdc();
    item.rcItem = client;
    button.DrawItem(&item);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < client.Height(); ++y)
        for (int x = 0; x < client.Width(); ++x)
            pixels.push_back(memory.GetPixel(x, y));
    memory.SelectObject(old);
    return pixels;
}

}  // namespace fw::test
