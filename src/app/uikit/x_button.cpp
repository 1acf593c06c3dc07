/*
 * Places standard buttons at rectangles marked in a skin and paints a piece of the skin's
 * background beneath them. The CreateFromSkin forms differ in how text and origin are given; each
 * one here resolves its own part and ends in the first, which does the work. The bitmap filled by
 * SetBackground or SetBitmap is what OnEraseBkgnd draws later.
 */
#include "app/uikit/x_button.h"

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "common/bitmap/dib.h"

namespace fw {

CFont* WrapperTextFont() {
    ResourceModules* modules = GetResourceModules();
    // Without resource modules the larger font is taken.
    const bool small = modules && modules->GetScreenSizeIndex() == 1;
    return small ? GetFonts()->GetText14() : GetFonts()->GetText16();
}

bool XButton::CreateFromSkin(UINT id, DWORD style, const std::string& text, CWnd* parent, POINT origin, Skin& skin,
                             uint32_t button_key, XBitmap* background) {
    RECT r{};
    if (!skin.GetButtonReference(button_key, r)) return false;
    // An existing window is kept, so a second call moves and relabels the button, while its id,
    // style and parent stay as they were.
    if (!m_hWnd && !CButton::Create(text.c_str(), style, r, parent, id)) return false;
    // A mark at left 120 with an origin at 100 ends at 20. The background is cut at this shifted
    // place, so its bitmap must start at the same origin. It is set before the window is shown, so
    // that the first erase already has it.
    r.left -= origin.x, r.right -= origin.x, r.top -= origin.y, r.bottom -= origin.y;
    if (background) SetBackground(r, *background);
    SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_SHOWWINDOW);
    SetWindowText(text);
    SetFont(WrapperTextFont(), TRUE);
    return true;
}

bool XButton::CreateFromSkin(UINT id, DWORD style, const std::string& text, CWnd* parent, Skin& skin,
                             uint32_t origin_key, uint32_t button_key, XBitmap* background) {
    RECT origin{};
    skin.GetWindowReference(origin_key, origin);
    return CreateFromSkin(id, style, text, parent, POINT{origin.left, origin.top}, skin, button_key, background);
}

bool XButton::CreateFromSkin(UINT id, DWORD style, UINT string_id, CWnd* parent, Skin& skin, uint32_t button_key,
                             XBitmap* background) {
    return CreateFromSkin(id, style, AString::LoadResourceString(string_id), parent, POINT{0, 0}, skin, button_key,
                          background);
}

bool XButton::CreateFromSkin(UINT id, DWORD style, UINT string_id, CWnd* parent, POINT origin, Skin& skin,
                             uint32_t button_key, XBitmap* background) {
    return CreateFromSkin(id, style, AString::LoadResourceString(string_id), parent, origin, skin, button_key,
                          background);
}

bool XButton::CreateFromSkin(UINT id, DWORD style, UINT string_id, CWnd* parent, Skin& skin, uint32_t origin_key,
                             uint32_t button_key, XBitmap* background) {
    return CreateFromSkin(id, style, AString::LoadResourceString(string_id), parent, skin, origin_key, button_key,
                          background);
}

void XButton::SetBackground(const RECT& rect, XBitmap& background) {
    _rect = rect;
    _bitmap.Release();
    _bitmap.Create(rect.right - rect.left, rect.bottom - rect.top, background.BitsPerPixel());
    const POINT from{rect.left, rect.top};
    _bitmap.Copy(background, nullptr, &from);
}

bool XButton::SetBitmap(const char* resource_name) {
    Dib picture;
    // Loading comes first, so a failure leaves the old bitmap and size in place.
    if (!picture.LoadResource(resource_name)) return false;
    _bitmap.Release();
    _bitmap.Create(picture.Width(), picture.Height(), 24);
    _bitmap.CopyFromDib(picture);
    _rect = _bitmap.GetRect();
    // The right and bottom edges serve as width and height, and the button keeps its position.
    SetWindowPos(nullptr, 0, 0, _rect.right, _rect.bottom, SWP_NOMOVE | SWP_NOZORDER);
    return true;
}

CSize XButton::GetTextExtent() {
    CClientDC dc(this);
    // A new device context does not have the button's font, so the font must be selected before
    // measuring. The old one goes back before the context is released.
    CFont* old = dc.SelectObject(GetFont());
    const CSize size = dc.GetTextExtent(GetWindowText());
    dc.SelectObject(old);
    return size;
}

BOOL XButton::OnEraseBkgnd(CDC* dc) {
    if (_bitmap.IsValid()) _bitmap.Draw(dc);
    // TRUE tells Windows that the erasing is done, so the default brush does not paint over the
    // picture.
    return TRUE;
}

void XButton::OnLButtonUp(UINT flags, CPoint point) {
    // The base class goes first because it ends the press and reports the click; moving the focus
    // earlier could cancel the press.
    CButton::OnLButtonUp(flags, point);
    FocusMainView();
}

}  // namespace fw
