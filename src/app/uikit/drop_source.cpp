/*
 * Decides whether a button press turns into a drag. OnBeginDrag notes which button is down,
 * captures the mouse and runs its own message loop until the pointer leaves the start rectangle
 * (TRUE), or a key, a button or a lost capture ends the wait (FALSE).
 */
#include "app/uikit/drop_source.h"

#include "platform/system/clock.h"
#include "platform/ui/wnd.h"

namespace fw {

BOOL DropSource::OnBeginDrag(CWnd* wnd) {
    m_bDragStarted = FALSE;
    // A negative result means that the key is down. The left button is tested first and wins if
    // both are; if neither is, the previous pair stays.
    if (GetAsyncKeyState(VK_LBUTTON) < 0) _drop = MK_LBUTTON, _cancel = MK_RBUTTON;
    else if (GetAsyncKeyState(VK_RBUTTON) < 0) _drop = MK_RBUTTON, _cancel = MK_LBUTTON;
    m_dwButtonDrop = _drop;
    // Without a window of its own the drag loop's tracker holds the pointer and decides.
    if (!wnd || !wnd->m_hWnd) return COleDropSource::OnBeginDrag(wnd);
    wnd->SetCapture();
    MSG msg;
    while (CWnd::GetCapture() == wnd) {
        // Only mouse and keyboard messages are removed, and they are not dispatched; other posted
        // messages wait in the queue.
        if (!PeekMessage(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE) &&
            !PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
            Sleep(1);
            continue;
        }
        switch (msg.message) {
        case WM_KEYDOWN:
            if (msg.wParam == VK_ESCAPE) {
                ::ReleaseCapture();
                return m_bDragStarted;
            }
            // Any other key also checks the pointer's position.
            m_bDragStarted = !m_rectStartDrag.PtInRect(msg.pt);
            if (m_bDragStarted) {
                ::ReleaseCapture();
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            ::ReleaseCapture();
            return m_bDragStarted;
        default:
            // The start rectangle is in screen coordinates, like the pointer's place in the message.
            m_bDragStarted = !m_rectStartDrag.PtInRect(msg.pt);
            if (m_bDragStarted) {
                ::ReleaseCapture();
                return TRUE;
            }
            break;
        }
    }
    return m_bDragStarted;
}

}  // namespace fw
