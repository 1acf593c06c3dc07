#include "app/uikit/x_static.h"

#include <algorithm>
#include <cstring>

#include "app/foundation/astring.h"
#include "app/uikit/fonts.h"
#include "app/uikit/tip_text.h"
#include "app/uikit/x_button.h"
#include "platform/ui/controls.h"
#include "platform/ui/tooltip.h"

namespace fw {
namespace {

constexpr int kStaticStyle = 0x0B;
constexpr UINT kHandCursor = 165;

}  // namespace

bool XStatic::CreateAt(UINT id, const std::string& text, CWnd* parent, POINT origin, Skin& skin, uint32_t window_key,
                       XBitmap* image) {
    RECT r{};
    if (!skin.GetWindowReference(window_key, r)) return false;
    if (!m_hWnd && !CWnd::Create(kClassName, kClassName, WS_CHILD | kStaticStyle, r, parent, id)) return false;
    r.left -= origin.x, r.right -= origin.x, r.top -= origin.y, r.bottom -= origin.y;
    if (image) SetImage(r, image);
    SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_SHOWWINDOW);
    SetWindowText(text);
    _font = WrapperTextFont();
    EnableToolTips(TRUE);
    return true;
}

bool XStatic::CreateFromSkin(UINT id, UINT string_id, CWnd* parent, Skin& skin, uint32_t window_key, XBitmap* image) {
    return CreateAt(id, AString::LoadResourceString(string_id), parent, POINT{0, 0}, skin, window_key, image);
}

bool XStatic::CreateFromSkin(UINT id, UINT string_id, CWnd* parent, POINT origin, Skin& skin, uint32_t window_key,
                             XBitmap* image) {
    return CreateAt(id, AString::LoadResourceString(string_id), parent, origin, skin, window_key, image);
}

bool XStatic::CreateAtWindowReference(UINT id, UINT string_id, CWnd* parent, Skin& skin, uint32_t origin_key,
                                      uint32_t window_key, XBitmap* image) {
    return CreateAtWindowReference(id, AString::LoadResourceString(string_id), parent, skin, origin_key, window_key,
                                   image);
}

bool XStatic::CreateAtWindowReference(UINT id, const std::string& text, CWnd* parent, Skin& skin, uint32_t origin_key,
                                      uint32_t window_key, XBitmap* image) {
    RECT origin{};
    skin.GetWindowReference(origin_key, origin);
    return CreateAt(id, text, parent, POINT{origin.left, origin.top}, skin, window_key, image);
}

bool XStatic::CreateAtRect(const std::string& text, CWnd* parent, const RECT& rect) {
    if (!m_hWnd && !CWnd::Create(kClassName, kClassName, WS_CHILD | WS_VISIBLE | kStaticStyle, rect, parent, 0xFFFF))
        return false;
    _image_rect = rect;
    SetWindowText(text);
    _font = WrapperTextFont();
    EnableToolTips(TRUE);
    return true;
}

void XStatic::SetImage(const RECT& rect, XBitmap* image) {
    _has_image = 1;
    if (image) image->GetBits();
    _image_rect = rect;
    _image = image;
}

void XStatic::SetLink(CFont* hover_font) {
    _link_font = hover_font;
    _link = 1;
    Invalidate();
}

void XStatic::ClearLink() {
    _link = 0;
    Invalidate();
}

CFont* XStatic::CurrentFont() const {
    if (_link && _hover && _link_font) return _link_font;
    return _font ? _font : GetFonts()->GetText16();
}

CSize XStatic::GetTextExtent() {
    CClientDC dc(this);
    CFont* old = dc.SelectObject(_font ? _font : GetFonts()->GetText16());
    const CSize size = dc.GetTextExtent(_text);
    dc.SelectObject(old);
    return size;
}

void XStatic::SizeToText() {
    RECT client;
    GetClientRect(&client);
    CClientDC dc(this);
    CFont* old = dc.SelectObject(_font ? _font : GetFonts()->GetText16());
    RECT measured = client;
    dc.DrawText(_text, &measured, DT_CALCRECT | DT_WORDBREAK);
    dc.SelectObject(old);
    SetWindowPos(nullptr, 0, 0, measured.right - measured.left, measured.bottom - measured.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

void XStatic::ChooseFormat() {
    RECT client;
    GetClientRect(&client);
    _format = GetTextExtent().cx <= client.right - client.left ? DT_VCENTER | DT_SINGLELINE : DT_WORDBREAK;
}

LRESULT XStatic::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lparam);
        const size_t size = static_cast<size_t>(wparam);
        if (!buffer || size == 0) return 0;
        std::memset(buffer, 0, size);
        const size_t n = std::min(size - 1, _text.size());
        std::memcpy(buffer, _text.data(), n);
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(_text.size());
    case WM_SETTEXT: {
        _text = lparam ? reinterpret_cast<const char*>(lparam) : "";
        if (_fit_font) {
            RECT client;
            GetClientRect(&client);
            _font = GetFonts()->GetFontForWidth(_text, client, false);
        }
        Invalidate();
        return 1;
    }
    default: return CWnd::WindowProc(message, wparam, lparam);
    }
}

void XStatic::Draw(CDC* dc, const RECT& client) {
    UINT format = _format;
    if (!(format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS))) format |= DT_WORDBREAK;
    CFont* old = dc->SelectObject(CurrentFont());
    dc->SetTextColor(IsWindowEnabled() ? _text_colour : _disabled_colour);
    RECT text = client;
    if (GetExStyle() & WS_EX_STATICEDGE) {
        text.left += 4, text.top += 4, text.right -= 4;
    }
    text.left += _offset_x, text.right += _offset_x, text.top += _offset_y, text.bottom += _offset_y;
    dc->SetBkMode(TRANSPARENT);
    dc->DrawText(_text, &text, format | DT_NOPREFIX);
    if (_link) {
        // The measure starts at the text rectangle's top-left corner; the link lies where the text
        // is drawn, centred or to the right as the format puts it.
        RECT bounds = text;
        dc->DrawText(_text, &bounds, format | DT_CALCRECT | DT_NOPREFIX);
        const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
        if (format & DT_CENTER)
            bounds.left = text.left + (text.right - text.left - width) / 2;
        else if (format & DT_RIGHT)
            bounds.left = text.right - width;
        if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
            bounds.top = text.top + (text.bottom - text.top - height) / 2;
        else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
            bounds.top = text.bottom - height;
        bounds.right = bounds.left + width, bounds.bottom = bounds.top + height;
        _link_rect = bounds;
    }
    dc->SelectObject(old);
}

void XStatic::OnPaint() {
    // With nothing behind its text, a label is drawn over the panel under it each time: drawn over
    // its own earlier text, the letters' soft edges would darken with every paint.
    const bool see_through = !(_has_image && _image && _image->IsValid()) && _background == kNoColor;
    if (see_through != ((GetExStyle() & WS_EX_TRANSPARENT) != 0))
        ModifyStyleEx(see_through ? 0 : WS_EX_TRANSPARENT, see_through ? WS_EX_TRANSPARENT : 0);
    CPaintDC paint(this);
    RECT client;
    GetClientRect(&client);
    if (_has_image && _image && _image->IsValid()) {
        const int w = _image_rect.right - _image_rect.left, h = _image_rect.bottom - _image_rect.top;
        if (w <= 0 || h <= 0) return;
        if (_buffer.Width() != w || _buffer.Height() != h) _buffer.CreateDIBSection(w, h, 24);
        const RECT all{0, 0, w, h};
        const POINT from{_image_rect.left, _image_rect.top};
        _buffer.CopyToBitmap(_image, &all, &from);
        {
            DibSectionDC dc(&_buffer, &paint);
            Draw(&dc, client);
        }
        _buffer.Draw(&paint);
        return;
    }
    if (_background != kNoColor) paint.FillSolidRect(&client, _background);
    Draw(&paint, client);
}

void XStatic::OnMouseMove(UINT flags, CPoint point) {
    if (_link) {
        const int hover = CRect(_link_rect).PtInRect(point) ? 1 : 0;
        if (hover != _hover) {
            _hover = hover;
            Invalidate();
        }
    }
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    ::TrackMouseEvent(&track);
    CWnd::OnMouseMove(flags, point);
}

void XStatic::OnMouseLeave() {
    _hover = 0;
    Invalidate();
}

BOOL XStatic::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    if (_hover && _link) {
        static HCURSOR hand = ::LoadCursor(IDC_HAND);
        ::SetCursor(hand);
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hit_test, message);
}

void XStatic::OnLButtonDown(UINT flags, CPoint point) {
    if (_hover && _link) {
        _link = 0;
        Invalidate();
        if (CWnd* parent = GetParent()) parent->SendMessage(MSG_LINK_CLICKED, 0, 0);
    }
    CWnd::OnLButtonDown(flags, point);
}

INT_PTR XStatic::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    RECT client;
    GetClientRect(&client);
    if (!CRect(client).PtInRect(point)) return -1;
    if (info) {
        info->hwnd = m_hWnd;
        info->uFlags |= TTF_IDISHWND | TTF_NOTBUTTON | TTF_CENTERTIP;
        info->uId = reinterpret_cast<UINT_PTR>(m_hWnd);
        info->lpszText = LPSTR_TEXTCALLBACK;
    }
    return GetDlgCtrlID();
}

BOOL XStatic::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (!header || header->code != TTN_NEEDTEXT) return CWnd::OnNotify(wparam, lparam, result);
    auto* tip = reinterpret_cast<NMTTDISPINFO*>(lparam);
    if (_text.empty()) return TRUE;
    // Only a text that does not fit shows a tip.
    if (GetTextExtent().cx <= _image_rect.right - _image_rect.left) return TRUE;
    for (size_t at; (at = _text.find("\r\n")) != std::string::npos;) {
        _text[at] = ' ';
        _text.erase(at + 1, 1);
    }
    SetLongTipText(tip, _text);
    if (result) *result = 0;
    return TRUE;
}

}  // namespace fw
