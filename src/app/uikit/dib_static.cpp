/*
 * Shows pictures in two kinds of control. DibStatic places its window, then CreateImage builds a
 * 24-bit picture holding the piece of background that lies under it; OnPaint or, for an
 * owner-drawn static, DrawItem puts it on screen. InvisibleButton keeps a hover flag that
 * OnMouseMove sets and clears and DrawItem reads, using the mouse capture to notice the pointer
 * leaving.
 */
#include "app/uikit/dib_static.h"

#include "app/foundation/astring.h"
#include "platform/object/trace.h"

namespace fw {

bool DibStatic::Create(UINT id, DWORD style, const std::string& caption, CWnd* parent, const RECT& rect, POINT origin,
                       XBitmap* background) {
    RECT r = rect;
    // A rectangle of {110, 60, 210, 100} with an origin of {100, 50} becomes {10, 10, 110, 50}.
    // The result serves both as the window's place and as the place in the background to copy
    // from.
    r.left -= origin.x, r.right -= origin.x, r.top -= origin.y, r.bottom -= origin.y;
    if (m_hWnd) {
        SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_SHOWWINDOW);
    } else if (!CStatic::Create(caption.c_str(), style, r, parent, id)) {
        return false;
    }
    return CreateImage(r, background);
}

bool DibStatic::CreateFromSkin(UINT id, DWORD style, const std::string& caption, CWnd* parent, Skin& skin,
                               uint32_t window_key, uint32_t control_key, const Dib* background) {
    RECT window{}, control{};
    if (!skin.GetWindowReference(control_key, control)) return false;
    skin.GetWindowReference(window_key, window);
    const RECT r{control.left - window.left, control.top - window.top, control.right - window.left,
                 control.bottom - window.top};
    // An existing window is not moved here, unlike in Create; it just gets a new picture.
    if (!m_hWnd && !CStatic::Create(caption.c_str(), style, r, parent, id)) return false;
    return CreateImage(r, background);
}

bool DibStatic::CreateImage(const RECT& rect, XBitmap* background) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0 || !_picture.CreateDIBSection(w, h, 24)) return false;
    // Cleared before the copy, so whatever the background does not cover stays black; the other
    // order would wipe the copied piece.
    _picture.Set(0);
    if (background && background->IsValid()) {
        const RECT all{0, 0, w, h};
        const POINT from{rect.left, rect.top};
        _picture.CopyToBitmap(background, &all, &from);
    }
    return true;
}

bool DibStatic::CreateImage(const RECT& rect, const Dib* background) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0 || !_picture.CreateDIBSection(w, h, 24)) return false;
    _picture.Set(0);
    if (background && background->IsValid()) {
        const POINT from{rect.left, rect.top};
        _picture.Copy(background, nullptr, &from);
    }
    return true;
}

void DibStatic::SetDib(const Dib& image) {
    _picture.Create(&image);
    Invalidate(FALSE);
}

void DibStatic::OnPaint() {
    // Constructed even if nothing is drawn, since it validates the update region; otherwise
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (_draw_picture && _picture.IsValid()) _picture.Draw(&dc);
}

void DibStatic::DrawItem(DRAWITEMSTRUCT* item) {
    if (item == nullptr || !_draw_picture || !_picture.IsValid()) return;
    CDC* dc = CDC::FromHandle(item->hDC);
    if (_erase_handler) _erase_handler->OnErase(dc);
    // The target takes the picture's size and not the item's, so the picture is not stretched: 100
    // by 40 at (5, 5) gives {5, 5, 105, 45}.
    const RECT target{item->rcItem.left, item->rcItem.top, item->rcItem.left + _picture.Width(),
                      item->rcItem.top + _picture.Height()};
    _picture.Draw(dc, &target);
}

BOOL DibStatic::OnEraseBkgnd(CDC* dc) {
    if (_erase_handler) _erase_handler->OnErase(dc);
    // TRUE tells Windows that the background is done, so it is not filled again.
    return TRUE;
}

bool InvisibleButton::Create(const std::string& caption, const RECT& rect, CWnd* parent, UINT id) {
    if (m_hWnd) return true;
    std::string text = caption;
    // An empty caption is replaced by the string resource that has the button's own id.
    if (text.empty()) text = AString::LoadResourceString(id).c_str();
    // WS_VISIBLE is left out: the button stays hidden until SetPlacement shows it.
    return CButton::Create(text.c_str(), WS_CHILD | WS_CLIPSIBLINGS | BS_OWNERDRAW, rect, parent, id) != FALSE;
}

void InvisibleButton::SetPlacement(const RECT& rect, const char* bitmap_name) {
    SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER | SWP_SHOWWINDOW);
    if (bitmap_name && !_picture.LoadResource(bitmap_name)) TracePrintf("InvisibleButton: could not load bitmap\n");
}

void InvisibleButton::Suppress(bool suppress) {
    _suppressed = suppress;
    // Clearing the flag means that the picture returns only with a new pointer move after the
    // suppression ends.
    _hover = false;
    Invalidate(FALSE);
}

void InvisibleButton::DrawItem(DRAWITEMSTRUCT* item) {
    if (_suppressed || !_hover || !_picture.IsValid()) return;
    _picture.Draw(CDC::FromHandle(item->hDC));
}

BOOL InvisibleButton::PreTranslateMessage(MSG* msg) {
    // The toolkit's button sees the pointer first; until this button holds the capture, its moves
    // arrive here only.
    if (msg->message == WM_MOUSEMOVE && msg->hwnd == m_hWnd && CWnd::GetCapture() != this)
        OnMouseMove(static_cast<UINT>(msg->wParam), CPoint(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)));
    return CButton::PreTranslateMessage(msg);
}

void InvisibleButton::OnMouseMove(UINT flags, CPoint point) {
    if (!_picture.IsValid()) return;
    CWnd* capture = CWnd::GetCapture();
    // With the capture, moves outside the button arrive here too, which is how leaving is
    // detected. If another window holds it, the move is ignored.
    if (!capture) SetCapture();
    else if (capture != this) return;
    const bool left_down = (flags & MK_LBUTTON) != 0;
    if (!_hover) {
        // A pointer that comes in with the left button held does not light the button.
        if (!left_down) _hover = true;
        Invalidate(TRUE);
        return;
    }
    RECT client;
    GetClientRect(&client);
    // While the left button is down the hover state and the capture are kept, even outside the
    // button.
    if (!left_down && !CRect(client).PtInRect(point)) {
        _hover = false;
        Invalidate(TRUE);
        // The button neither erases nor draws itself without hover, so the parent has to repaint
        // the area to remove the picture.
        if (CWnd* parent = GetParent()) parent->Invalidate(TRUE);
        ::ReleaseCapture();
    }
}

}  // namespace fw
