/*
 * Draws push buttons off screen and copies the finished picture to the item in one step. A paint
 * runs from DrawItem through BeginDraw, DrawFrame, DrawContent and EndDraw; these share the device
 * contexts, rectangles and state bits kept as members, so they depend on that order. BITMAP_BUTTON
 * joins in by selecting its picture into the content DC that the base BeginDraw has just made.
 * Check messages are answered from the button's own value, which can in turn drive the checked and
 * disabled looks. Mouse handlers pass prompts and commands to the main window and, unless
 * kKeepFocus is set, hand the focus back after a release or double click.
 */
#include "titler/ui/kit/owner_buttons.h"

#include "common/bitmap/dib_section.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/app.h"
#include "platform/ui/resource.h"
#include "titler/ui/kit/dib_button.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {
namespace {

constexpr WPARAM kIdlePrompt = 0xE001;

// A bitmap resource of the resource chain by name or number; null when there is none.
std::unique_ptr<CBitmap> LoadBitmapResource(const char* name) {
    // A resource number travels inside the pointer itself, so such a name must be turned back into
    // a number and not read as a string.
    auto bitmap = std::make_unique<XBitmap>();
    const bool loaded = IS_INTRESOURCE(name) ? bitmap->Load(UINT(reinterpret_cast<std::uintptr_t>(name)))
                                             : bitmap->Load(name);
    if (!loaded) return nullptr;
    return bitmap;
}

// Right and bottom edges are outside, as usual for a RECT: with left 3 and right 23, x = 22 is
// inside and x = 23 is not.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

// Covers a button destroyed between BeginDraw and EndDraw. Members go in reverse order of
// declaration, so the bitmap would be deleted before its DC, and GDI does not delete a bitmap that
// is still selected.
OWNERDRAW_BUTTON::~OWNERDRAW_BUTTON() {
    if (_memory_dc && _memory_previous) _memory_dc->SelectObject(_memory_previous);
}

// Style and margins must be set before any sizing, because they decide how much is added to the
// picture. The 7 pixels are the raised frame's 3 at the left and top plus 4 at the right and
// bottom: a 20 x 16 bitmap gives a 27 x 23 button. When the named bitmap is missing the result is
// FALSE although the control is already subclassed.
BOOL OWNERDRAW_BUTTON::AttachToItem(UINT id, CWnd* parent, int style, const char* bitmap_name) {
    _id = int(id);
    _style = style;
    if (!(style & kNoFrame)) _margin_x = _margin_y = 7;
    if (!SubclassDlgItem(id, parent)) return FALSE;
    if (bitmap_name) {
        auto bitmap = LoadBitmapResource(bitmap_name);
        if (!bitmap) return FALSE;
        BITMAP info{};
        bitmap->GetBitmap(&info);
        SetWindowPos(nullptr, 0, 0, info.bmWidth + _margin_x, info.bmHeight + _margin_y,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    }
    return TRUE;
}

// Yields 0 when there is no main window yet or any more, so callers need no check of their own.
LRESULT OWNERDRAW_BUTTON::SendToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) {
    CWnd* main = AfxGetMainWnd();
    return main && main->m_hWnd ? main->SendMessage(message, wparam, lparam) : 0;
}

// An unchanged value causes no repaint. The background is not erased, since drawing covers the
// whole item anyway. The 0 returned also serves as the reply to BM_SETCHECK.
int OWNERDRAW_BUTTON::SetValue(int v) {
    if (v != _value) {
        _value = v;
        if (m_hWnd) Invalidate(FALSE);
    }
    return 0;
}

void OWNERDRAW_BUTTON::DrawItem(DRAWITEMSTRUCT* item) {
    if (!item) return;
    BeginDraw(item);
    DrawFrame(item);
    DrawContent(item);
    EndDraw(item);
}

void OWNERDRAW_BUTTON::BeginDraw(DRAWITEMSTRUCT* item) {
    _item_dc = CDC::FromHandle(item->hDC);
    _item_rect = item->rcItem;
    const int w = _item_rect.right - _item_rect.left, h = _item_rect.bottom - _item_rect.top;
    _content_size = CSize(w - _margin_x, h - _margin_y);
    // The system's checked bit is dropped; with kValueChecks the value supplies it instead. Value
    // 1 gives checked, value 2 gives checked and disabled, and 0 leaves the remaining system state
    // as it is.
    _state = int(item->itemState & ~ODS_CHECKED);
    if (_style & kValueChecks) {
        if (GetValue() > 0) _state |= ODS_CHECKED;
        if (GetValue() == 2) _state |= ODS_DISABLED;
    }
    if (!(_style & kKeepFocus)) _state &= ~ODS_FOCUS;
    _memory_dc = std::make_unique<CDC>();
    _memory_dc->CreateCompatibleDC(_item_dc);
    _memory_bitmap = std::make_unique<CBitmap>();
    // At least one pixel each way, so that an empty item still gets a usable bitmap. It is made
    // compatible with the item's DC because a fresh memory DC holds a monochrome bitmap.
    _memory_bitmap->CreateCompatibleBitmap(_item_dc, std::max(1, w), std::max(1, h));
    _memory_previous = _memory_dc->SelectObject(_memory_bitmap.get());
    // Left without a picture here; a subclass selects its own after calling this method, and
    // DrawContent copies from it.
    _content_dc = std::make_unique<CDC>();
    _content_dc->CreateCompatibleDC(_item_dc);
}

// Paints the border and leaves _content_rect and the offsets for DrawContent, in coordinates that
// start at the item's own corner. Pressed is tested before checked, so a checked button held down
// looks pressed.
void OWNERDRAW_BUTTON::DrawFrame(DRAWITEMSTRUCT*) {
    CDC& dc = *_memory_dc;
    const int L = 0, T = 0, R = _item_rect.right - _item_rect.left, B = _item_rect.bottom - _item_rect.top;
    if (_style & kNoFrame) {
        _content_rect = RECT{L, T, R, B};
        _offset_x = _offset_y = 0;
        dc.FillSolidRect(&_content_rect, GetSysColor(COLOR_BTNFACE));
        return;
    }
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME), face = GetSysColor(COLOR_BTNFACE),
                   shadow = GetSysColor(COLOR_BTNSHADOW), highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Ringed means a two pixel border in the frame colour. Otherwise that band is face coloured
    // with a one pixel frame line inside it, so the size stays the same and the content does not
    // jump when the focus moves.
    const bool ringed = (_state & ODS_FOCUS) || ((_state & ODS_CHECKED) && (_style & kCheckedAsFocus));
    const COLORREF ring = ringed ? frame : face;
    dc.FillSolidRect(L, T, R - L, 2, ring);
    dc.FillSolidRect(L, B - 2, R - L, 2, ring);
    dc.FillSolidRect(L, T, 2, B - T, ring);
    dc.FillSolidRect(R - 2, T, 2, B - T, ring);
    if (!ringed) {
        dc.FillSolidRect(L + 1, T + 1, R - L - 2, 1, frame);
        dc.FillSolidRect(L + 1, B - 2, R - L - 2, 1, frame);
        dc.FillSolidRect(L + 1, T + 1, 1, B - T - 2, frame);
        dc.FillSolidRect(R - 2, T + 1, 1, B - T - 2, frame);
    }
    dc.FillSolidRect(L + 2, T + 2, R - L - 4, B - T - 4, face);
    if ((_state & ODS_SELECTED) && !(_style & kNeverPressed)) {
        dc.FillSolidRect(L + 2, T + 2, R - 2 - (L + 2), 2, shadow);
        dc.FillSolidRect(L + 2, T + 2, 2, B - 2 - (T + 2), shadow);
        // The inset and the offset together move the picture. In a 27 pixel wide button with a 20
        // pixel picture it starts at x = 3 when raised, at 4 when checked and at 5 when pressed,
        // where it ends at 25, just inside the right border.
        _content_rect = RECT{L + 4, T + 4, R - 2, B - 2};
        _offset_x = _offset_y = 1;
    } else if (_state & ODS_CHECKED) {
        dc.FillSolidRect(L + 2, T + 2, R - 2 - (L + 2), 1, shadow);
        dc.FillSolidRect(L + 2, T + 2, 1, B - 2 - (T + 2), shadow);
        _content_rect = RECT{L + 3, T + 3, R - 2, B - 2};
        _offset_x = _offset_y = 1;
    } else {
        dc.FillSolidRect(L + 2, B - 4, R - 2 - (L + 2), 2, shadow);
        dc.FillSolidRect(R - 4, T + 2, 2, B - 2 - (T + 2), shadow);
        dc.FillSolidRect(L + 2, T + 2, R - 3 - (L + 2), 1, highlight);
        dc.FillSolidRect(L + 2, T + 3, 1, B - 3 - (T + 3), highlight);
        _content_rect = RECT{L + 3, T + 3, R - 4, B - 4};
        _offset_x = _offset_y = 0;
    }
}

// Works on a copy of the frame already drawn, changes pixels in it, then draws the copy back to
// the memory DC. The picture keeps the size set by BeginDraw even where _content_rect is a little
// larger, and the rest shows the face colour.
void OWNERDRAW_BUTTON::DrawContent(DRAWITEMSTRUCT*) {
    CDC& dc = *_memory_dc;
    const COLORREF face = GetSysColor(COLOR_BTNFACE), highlight = GetSysColor(COLOR_BTNHIGHLIGHT),
                   shadow = GetSysColor(COLOR_BTNSHADOW);
    dc.FillSolidRect(&_content_rect, face);
    const RECT picture{_content_rect.left + _offset_x, _content_rect.top + _offset_y,
                       _content_rect.left + _offset_x + _content_size.cx, _content_rect.top + _offset_y + _content_size.cy};
    const int w = std::max(0, int(_content_size.cx)), h = std::max(0, int(_content_size.cy));
    const int iw = _item_rect.right - _item_rect.left, ih = _item_rect.bottom - _item_rect.top;
    // The whole item goes through a section so that the engraved and checked looks can be made
    // pixel by pixel: a pixel of the picture is "ink" when it is not the face colour.
    DibSection item;
    // Without the section the button still shows its frame and a plain face, since both are
    // already in the memory DC.
    if (!item.CreateDIBSection(std::max(1, iw), std::max(1, ih), 24)) return;
    Dib content;
    {
        DibSectionDC sdc(&item);
        sdc.BitBlt(0, 0, iw, ih, &dc, 0, 0, SRCCOPY);
    }
    DibSection picture_pixels;
    if (w > 0 && h > 0 && picture_pixels.CreateDIBSection(w, h, 24)) {
        picture_pixels.Set(face);
        {
            DibSectionDC pdc(&picture_pixels);
            pdc.BitBlt(0, 0, w, h, _content_dc.get(), 0, 0, SRCCOPY);
        }
    }
    // Points outside the picture and a picture section that could not be made count as no ink, so
    // the lookups one pixel up and left need no bounds check.
    auto ink = [&](int x, int y) {
        return picture_pixels.IsValid() && x >= 0 && y >= 0 && x < w && y < h && picture_pixels.GetPixelValue(x, y) != face;
    };
    const bool disabled = (_state & ODS_DISABLED) != 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int tx = picture.left + x, ty = picture.top + y;
            if (tx < 0 || ty < 0 || tx >= iw || ty >= ih) continue;
            if (!disabled) {
                if (picture_pixels.IsValid()) item.SetPixelValue(tx, ty, picture_pixels.GetPixelValue(x, y));
                continue;
            }
            // Engraved: the ink in the highlight one pixel right and down, then in the shadow.
            COLORREF colour = face;
            // The shadow is tested last and wins where both apply. A lone ink pixel at (5, 5)
            // becomes shadow there and highlight at (6, 6); if (6, 6) is ink as well, it turns to
            // shadow.
            if (ink(x - 1, y - 1)) colour = highlight;
            if (ink(x, y)) colour = shadow;
            item.SetPixelValue(tx, ty, colour);
        }
    if ((_state & ODS_CHECKED) && !(_style & kOwnChecked)) {
        // The checked dither: a checkerboard of face and highlight over the face outside the ink.
        for (int y = _content_rect.top; y < _content_rect.bottom; ++y)
            for (int x = _content_rect.left; x < _content_rect.right; ++x) {
                const int px = x - picture.left, py = y - picture.top;
                // Ink keeps its colour, and on a disabled button so does the highlight edge next
                // to it; otherwise the dither would break up the engraving. Elsewhere an even x +
                // y gives face and an odd one highlight, so (4, 4) is face and (5, 4) highlight.
                if (ink(px, py) || (disabled && ink(px - 1, py - 1))) continue;
                if (Inside(picture, x, y) && item.GetPixelValue(x, y) != face) continue;
                item.SetPixelValue(x, y, ((x + y) & 1) ? highlight : face);
            }
    }
    item.Draw(&dc);
}

// The copy to the screen comes first, while the bitmap is still selected. The old bitmap is then
// put back so that the drawn one can be deleted. Dropping the content DC also frees the subclass's
// picture for selection at the next paint. _item_dc is only borrowed from the system and is not
// deleted.
void OWNERDRAW_BUTTON::EndDraw(DRAWITEMSTRUCT*) {
    if (_item_dc && _memory_dc)
        _item_dc->BitBlt(_item_rect.left, _item_rect.top, _item_rect.right - _item_rect.left,
                         _item_rect.bottom - _item_rect.top, _memory_dc.get(), 0, 0, SRCCOPY);
    if (_memory_dc && _memory_previous) _memory_dc->SelectObject(_memory_previous);
    _memory_previous = nullptr;
    _content_dc.reset();
    _memory_dc.reset();
    _memory_bitmap.reset();
    _item_dc = nullptr;
}

// The window may have been closed by the command that just ran, so its handle is checked before
// the focus is set.
void OWNERDRAW_BUTTON::ActivateLastDocument() {
    if (CWnd* view = FocusReturnWindow(); view && view->m_hWnd && IsWindow(view->m_hWnd)) view->SetFocus();
}

// A push button keeps no check state of its own, so BM_SETCHECK and BM_GETCHECK are served from
// the value and do not reach CButton. WM_MENUSELECT adds a prompt for the two preset commands and
// then continues to the normal handling.
BOOL OWNERDRAW_BUTTON::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    switch (message) {
        case BM_SETCHECK:
            *result = SetValue(int(wparam));
            return TRUE;
        case BM_GETCHECK:
            *result = GetValue();
            return TRUE;
        case kCustomQuery:
            *result = OnCustomQuery();
            return TRUE;
        case WM_MENUSELECT: {
            const UINT item = LOWORD(wparam);
            if (item == kSetStylePreset || item == kSelectStylePreset)
                SendToMainWindow(WM_SETMESSAGESTRING, item, 0);
            break;
        }
        default:
            break;
    }
    return CButton::OnWndMsg(message, wparam, lparam, result);
}

void OWNERDRAW_BUTTON::OnLButtonDown(UINT flags, CPoint point) {
    CButton::OnLButtonDown(flags, point);
    SendToMainWindow(WM_SETMESSAGESTRING, WPARAM(_id));
}

// The base class sends the click to the parent from within its own handler. The idle prompt
// therefore goes out before the command runs, and the focus returns to the document after it.
void OWNERDRAW_BUTTON::OnLButtonUp(UINT flags, CPoint point) {
    SendToMainWindow(WM_SETMESSAGESTRING, kIdlePrompt);
    CButton::OnLButtonUp(flags, point);
    if (!(_style & kKeepFocus)) ActivateLastDocument();
}

void OWNERDRAW_BUTTON::OnRButtonDown(UINT flags, CPoint point) {
    if (!_right_click_command) return CButton::OnRButtonDown(flags, point);
    CButton::OnRButtonDown(flags, point);
    // With the capture the release arrives here even when the pointer has left the button, so the
    // prompt is restored and the command can be cancelled.
    SetCapture();
    SendToMainWindow(WM_SETMESSAGESTRING, WPARAM(_right_click_command));
}

// The capture is released before the command is sent, so a menu or dialog opened by it gets the
// mouse. A release outside the client area sends no command but still restores the prompt and the
// focus.
void OWNERDRAW_BUTTON::OnRButtonUp(UINT flags, CPoint point) {
    if (!_right_click_command) return CButton::OnRButtonUp(flags, point);
    CButton::OnRButtonUp(flags, point);
    ReleaseCapture();
    SendToMainWindow(WM_SETMESSAGESTRING, kIdlePrompt);
    RECT client;
    GetClientRect(&client);
    if (CRect(client).PtInRect(point)) SendToMainWindow(WM_COMMAND, WPARAM(_right_click_command));
    if (!(_style & kKeepFocus)) ActivateLastDocument();
}

void OWNERDRAW_BUTTON::OnLButtonDblClk(UINT flags, CPoint point) {
    if (!_double_click_command) return CButton::OnLButtonDblClk(flags, point);
    CButton::OnLButtonDblClk(flags, point);
    SendToMainWindow(WM_COMMAND, WPARAM(_double_click_command));
    if (!(_style & kKeepFocus)) ActivateLastDocument();
}

BOOL OWNERDRAW_BUTTON::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT command = LOWORD(wparam);
    if (command == kSetStylePreset || command == kSelectStylePreset) {
        // The preset index is the button's distance from the first preset button: id 33059 gives
        // 33059 - 33056 = 3. The control ids must therefore stay consecutive and in preset order.
        IssueCommand(command == kSetStylePreset ? "set_style_preset" : "select_style_preset",
                     {IntArgument(_id - kFirstStylePresetButton)});
        return TRUE;
    }
    return CButton::OnCommand(wparam, lparam);
}

// The pictures are replaced only after the normal one has loaded, so a wrong name leaves the
// button as it was. A missing "_CHK" picture is no failure.
BOOL BITMAP_BUTTON::LoadBitmaps(const std::string& name) {
    auto normal = LoadBitmapResource(name.c_str());
    if (!normal) return FALSE;
    _normal = std::move(normal);
    _name = name;
    SizeToBitmap(*_normal);
    auto checked = LoadBitmapResource((name + "_CHK").c_str());
    if (checked) {
        _checked = std::move(checked);
        _style |= kOwnChecked;
    } else {
        _checked.reset();
    }
    return TRUE;
}

// Drops the old pictures first, unlike LoadBitmaps, so a failed load leaves the button without
// one. Id 0 is a valid way to clear it and returns TRUE.
BOOL BITMAP_BUTTON::LoadBitmapIds(UINT id, UINT checked_id) {
    _normal.reset();
    _checked.reset();
    _bitmap_id = id, _checked_id = checked_id;
    if (id == 0) return TRUE;
    auto normal = LoadBitmapResource(MAKEINTRESOURCE(WORD(id)));
    if (!normal) return FALSE;
    _normal = std::move(normal);
    SizeToBitmap(*_normal);
    if (checked_id != 0) {
        auto checked = LoadBitmapResource(MAKEINTRESOURCE(WORD(checked_id)));
        if (checked) {
            _checked = std::move(checked);
            _style |= kOwnChecked;
        } else {
            // With the flag cleared, the checked state shows the normal picture with the dither
            // around it.
            _style &= ~kOwnChecked;
        }
    }
    return TRUE;
}

void BITMAP_BUTTON::SetBitmapIds(UINT id, UINT checked_id) {
    LoadBitmapIds(id, checked_id);
    // Sizing is done without a redraw, so the new picture needs this repaint to appear.
    if (m_hWnd) Invalidate(FALSE);
}

// Does nothing before the control is attached, and uses the margins set by AttachToItem. The
// Attach methods therefore attach first and load afterwards.
void BITMAP_BUTTON::SizeToBitmap(CBitmap& bitmap) {
    if (!m_hWnd) return;
    BITMAP info{};
    bitmap.GetBitmap(&info);
    SetWindowPos(nullptr, 0, 0, info.bmWidth + _margin_x, info.bmHeight + _margin_y,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

BOOL BITMAP_BUTTON::AttachWithBitmap(UINT id, CWnd* parent, int style, const std::string& name) {
    return AttachToItem(id, parent, style, nullptr) && LoadBitmaps(name);
}

BOOL BITMAP_BUTTON::AttachWithCaptionBitmap(UINT id, CWnd* parent, int style) {
    if (!AttachToItem(id, parent, style, nullptr)) return FALSE;
    // The caption given in the dialog template serves as the name of the bitmap resource.
    return LoadBitmaps(GetWindowText());
}

BOOL BITMAP_BUTTON::AttachWithBitmapIds(UINT id, CWnd* parent, int style, UINT bitmap_id, UINT checked_id) {
    return AttachToItem(id, parent, style, nullptr) && LoadBitmapIds(bitmap_id, checked_id);
}

// The base call must come first, since it works out _state and makes the content DC. The button
// keeps ownership of the picture, which must outlive the paint.
void BITMAP_BUTTON::BeginDraw(DRAWITEMSTRUCT* item) {
    OWNERDRAW_BUTTON::BeginDraw(item);
    CBitmap* picture = ((_state & ODS_CHECKED) && _checked) ? _checked.get() : _normal.get();
    if (picture && _content_dc) _content_dc->SelectObject(picture);
}

// These messages go straight to the window's default handling, past the handlers of the base
// classes. Others, such as BM_SETCHECK, still take the usual path, so the value and the drawing
// work as in any bitmap button.
BOOL JUSTIFY_BUTTON::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_MOUSEMOVE:
            *result = Default();
            return TRUE;
        default:
            return BITMAP_BUTTON::OnWndMsg(message, wparam, lparam, result);
    }
}

}  // namespace fw::titler
