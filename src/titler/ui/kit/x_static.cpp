/*
 * Draws a text label that keeps its own copy of the text and can show a piece of a bitmap behind
 * it. CreateFromSkin finds the label's rectangle in a skin document and uses it both as the
 * position in the parent and as the part of the bitmap to show. OnPaint then composes bitmap and
 * text in an off-screen section, or draws straight to the window when there is no bitmap. Changes
 * of text arrive through WM_SETTEXT and are stored only here.
 */
#include "titler/ui/kit/x_static.h"

#include "titler/ui/kit/window_support.h"

namespace fw::titler {
namespace {

// The labels draw on a surface of their own that repaints whole when resized.
constexpr const char* kClassName = "XStatic";

}  // namespace

bool XStatic::CreateFromSkin(const std::string& text, DWORD style, CWnd* parent, PhotoshopDoc* skin, uint32_t marker,
                             const POINT* offset, XBitmap* background, UINT id) {
    if (!skin) return false;
    RECT r{};
    skin->GetColorRect(kWindowReference, marker, r);
    // An empty rectangle, which is how `r` starts out, creates nothing and leaves an existing
    // window as it was.
    if (r.right <= r.left || r.bottom <= r.top) return false;
    // The offset moves the label and the background part together, so the picture still lines up
    // with the parent.
    if (offset) r.left += offset->x, r.right += offset->x, r.top += offset->y, r.bottom += offset->y;
    if (m_hWnd) DestroyWindow();
    const bool created = CStatic::Create(text.c_str(), style, r, parent, id) != 0;
    _text = text;
    // Without a bitmap, a background set earlier stays in use.
    if (background) SetBackground(r, background);
    return created;
}

bool XStatic::CreateFromSkin(UINT string_id, DWORD style, CWnd* parent, PhotoshopDoc* skin, uint32_t marker,
                             const POINT* offset, XBitmap* background, UINT id) {
    return CreateFromSkin(LoadTranslatedString(string_id), style, parent, skin, marker, offset, background, id);
}

void XStatic::SetBackground(const RECT& rect, XBitmap* bitmap) {
    _has_background = true;
    if (bitmap) bitmap->GetBits();
    _source = rect;
    // Only the pointer is handed on and OnPaint reads the bitmap at each paint, so it must outlive
    // its use by the label.
    _bitmap = bitmap;
    // The section has the old rectangle's size; freeing it makes OnPaint create one that fits.
    _section.Free();
}

BOOL XStatic::PreCreateWindow(CREATESTRUCT& cs) {
    cs.lpszClass = kClassName;
    return TRUE;
}

// Takes over the caption of an existing control, since drawing and measuring use `_text` alone.
void XStatic::PreSubclassWindow() { _text = GetWindowText(); }

void XStatic::FitToText() {
    if (!m_hWnd) return;
    CClientDC dc(this);
    CFont* previous = _font ? dc.SelectObject(_font) : nullptr;
    RECT r;
    GetClientRect(&r);
    // The client width is the limit for wrapping, and the rectangle's height grows with the lines.
    // Nothing is drawn.
    dc.DrawText(std::string_view(_text), &r, DT_CALCRECT | DT_WORDBREAK);
    if (previous) dc.SelectObject(previous);
    // Also shows the label if it was hidden.
    SetWindowPos(nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

// Measures the text as a single line, where FitToText wraps it.
CSize XStatic::GetTextExtent() {
    if (!m_hWnd) return CSize(0, 0);
    CClientDC dc(this);
    CFont* previous = _font ? dc.SelectObject(_font) : nullptr;
    // The label keeps its text itself: a new text never reaches the window's own.
    const CSize size = dc.GetTextExtent(_text);
    if (previous) dc.SelectObject(previous);
    return size;
}

BOOL XStatic::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == WM_SETTEXT) {
        const char* text = reinterpret_cast<const char*>(lparam);
        _text = text ? text : "";
        Invalidate(TRUE);
        *result = 1;
        // The message stops here, so the base class neither stores the text nor repaints over the
        // label.
        return TRUE;
    }
    return CStatic::OnWndMsg(message, wparam, lparam, result);
}

void XStatic::DrawLabel(CDC& dc, const RECT& area) {
    RECT text = area;
    if (GetExStyle() & WS_EX_STATICEDGE) {
        text.left += 4, text.top += 4, text.right += 4, text.bottom += 4;
        // Takes back the shift of the right edge: {0, 0, 100, 20} becomes {4, 4, 100, 24}, and the
        // text wraps before the label's right side.
        text.right -= 4;
    }
    text.left += _text_offset.x, text.right += _text_offset.x, text.top += _text_offset.y, text.bottom += _text_offset.y;
    dc.DrawText(std::string_view(_text), &text, _format | DT_WORDBREAK);
}

void XStatic::OnPaint() {
    // Constructed before any return, because it validates the window; otherwise WM_PAINT would
    // keep coming.
    CPaintDC paint(this);
    const COLORREF ink = IsWindowEnabled() ? _text_colour : _disabled_colour;
    if (_has_background && _bitmap) {
        const int w = _source.right - _source.left, h = _source.bottom - _source.top;
        // Created at the first paint and kept for later ones; if that fails, nothing is drawn this
        // time.
        if (!_section.IsValid() && !_section.CreateDIBSection(w, h, 24)) return;
        {
            DibSectionDC dc(&_section);
            CFont* previous = _font ? dc.SelectObject(_font) : nullptr;
            dc.SetTextColor(ink);
            const POINT from{_source.left, _source.top};
            // Copied afresh at each paint, as the text is drawn transparently and the former text
            // would show through. A source of {30, 40, 130, 60} fills a 100 by 20 section starting
            // from (30, 40).
            _section.CopyFromBitmap(_bitmap, nullptr, &from);
            dc.SetBkMode(TRANSPARENT);
            DrawLabel(dc, RECT{0, 0, w, h});
            if (previous) dc.SelectObject(previous);
        }
        _section.Draw(&paint);
        return;
    }
    RECT client;
    GetClientRect(&client);
    CFont* previous = _font ? paint.SelectObject(_font) : nullptr;
    paint.SetTextColor(ink);
    // 0 means no background colour, though it is also the COLORREF for black; the text is then
    // drawn over what is there.
    if (_background_colour != 0) {
        paint.FillSolidRect(&client, _background_colour);
        paint.SetBkColor(_background_colour);
        paint.SetBkMode(OPAQUE);
    } else {
        paint.SetBkMode(TRANSPARENT);
    }
    DrawLabel(paint, client);
    if (previous) paint.SelectObject(previous);
}

}  // namespace fw::titler
