/*
 * Turns mouse input on the picture into rectangles in fractions of the client area and passes them
 * to the callback. A pan sends one report per move with dragging set and a last one on release; a
 * rubber band sends a single final report from within the press.
 */
#include "app/tools/pan_zoom_wnd.h"

#include "platform/ui/tracker.h"

namespace fw {

PanZoomWnd::PanZoomWnd(IPanZoomWnd* callback)
    : _callback(callback), _idle_cursor(::LoadCursor(IDC_SIZEALL)), _drag_cursor(::LoadCursor(IDC_SIZEALL)) {}

BOOL PanZoomWnd::Create(UINT id, CWnd* parent, const RECT& rect, POINT origin) {
    return PiconWnd::Create(id, parent, rect, origin, true);
}

FloatRect PanZoomWnd::DeltaRect(POINT point) const {
    CRect client;
    GetClientRect(&client);
    const float cw = client.Width() > 0 ? float(client.Width()) : 1.0f;
    const float ch = client.Height() > 0 ? float(client.Height()) : 1.0f;
    FloatRect r;
    r.left = float(_drag_start.x) / cw;
    r.top = float(_drag_start.y) / ch;
    r.width = float(point.x - _drag_start.x) / cw;
    r.height = float(point.y - _drag_start.y) / ch;
    return r;
}

FloatRect PanZoomWnd::BandRect(const RECT& band) const {
    CRect client;
    GetClientRect(&client);
    const float cw = client.Width() > 0 ? float(client.Width()) : 1.0f;
    const float ch = client.Height() > 0 ? float(client.Height()) : 1.0f;
    float left = float(band.left), top = float(band.top);
    float width = float(band.right - band.left), height = float(band.bottom - band.top);
    if (width < 0) left += width, width = -width;
    if (height < 0) top += height, height = -height;
    return FloatRect{left / cw, top / ch, width / cw, height / ch};
}

void PanZoomWnd::OnLButtonDown(UINT, CPoint point) {
    _drag_start = point;
    _dragging = TRUE;
    if (_rubber_band) {
        _dragging = FALSE;
        CRectTracker tracker;
        RECT band{point.x, point.y, point.x, point.y};
        // TrackRubberBand runs its own mouse loop until the button is released. If it fails, the
        // band stays empty at the press point.
        if (tracker.TrackRubberBand(this, point, TRUE)) band = tracker.m_rect;
        if (_callback) _callback->OnPanZoom(BandRect(band), FALSE);
        return;
    }
    SetCapture();
    // Windows sends no WM_SETCURSOR while the mouse is captured, so the drag cursor is asked for
    // by hand.
    SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), HTCLIENT);
}

void PanZoomWnd::OnMouseMove(UINT flags, CPoint point) {
    _dragging = (flags & MK_LBUTTON) != 0;
    if (_dragging && _callback) _callback->OnPanZoom(DeltaRect(point), TRUE);
}

void PanZoomWnd::OnLButtonUp(UINT, CPoint point) {
    // The press handler has already reported the band.
    if (_rubber_band) return;
    _dragging = FALSE;
    if (_callback) _callback->OnPanZoom(DeltaRect(point), FALSE);
    if (CWnd::GetCapture() == this) ::ReleaseCapture();
}

BOOL PanZoomWnd::OnSetCursor(CWnd*, UINT, UINT) {
    ::SetCursor(_dragging ? _drag_cursor : _idle_cursor);
    return TRUE;
}

}  // namespace fw
