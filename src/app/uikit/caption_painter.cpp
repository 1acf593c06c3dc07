/*
 * Draws a caption strip with a close button across the top of a hooked window and handles the
 * mouse on it, by seeing the window's messages first. Initialize loads the images and font; from
 * then on messages change the text and the active, over and pressed states, and Repaint composes
 * the strip on an off-screen canvas and copies it to the window. A completed click on the button
 * is sent to the window as kCloseMessage, and the window decides what follows.
 */
#include "app/uikit/caption_painter.h"

#include "platform/ui/wnd.h"

namespace fw {

IMPLEMENT_DYNAMIC(CaptionPainter, CMsgHook)

namespace {
constexpr uint32_t kCloseKey = 0xFF2800, kActiveKey = 0x00FFFF, kInactiveKey = 0x0AFFFF;
constexpr int kTextInset = 2, kButtonInset = 2;
}  // namespace

CaptionPainter::~CaptionPainter() {
    // Unhooks first, so the window no longer sends messages to a destroyed object.
    if (IsHooked()) HookWindow(nullptr);
}

// Succeeds even when an image fails to load: Repaint then fills the strip with 0 in place of the
// caption image, or leaves the button out.
bool CaptionPainter::Initialize(CWnd* owner, Skin& skin) {
    (void)owner;
    skin.GetButtonImage("Normal", kCloseKey, _close_normal, 24, false);
    skin.GetButtonImage("Down", kCloseKey, _close_down, 24, false);
    skin.GetButtonImage("Over", kCloseKey, _close_over, 24, false);
    skin.GetLayerImageAt("Dialog Caption", "Dialog Caption Reference", kActiveKey, _active, 24, false);
    skin.GetLayerImageAt("Dialog Caption", "Dialog Caption Reference", kInactiveKey, _inactive, 24, false);
    MakeFont();
    return true;
}

void CaptionPainter::MakeFont() {
    LOGFONT lf;
    GetSystemFontLogFont(&lf);
    lf.lfWeight = FW_BOLD;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "System");
    _font = std::make_unique<CFont>();
    _font->CreateFontIndirect(&lf);
}

RECT CaptionPainter::StripRect() const {
    CRect client;
    if (Window()) Window()->GetClientRect(&client);
    return {0, 0, client.Width(), ::GetSystemMetrics(SM_CYCAPTION)};
}

// Sized by the normal image, whichever state is drawn. In a strip 200 wide, a 16 by 14 button
// covers 182 to 198 across and 2 to 16 down. Without that image the rectangle is empty, so
// OverClose is false everywhere.
RECT CaptionPainter::CloseRect() const {
    const RECT strip = StripRect();
    const int w = _close_normal.Width(), h = _close_normal.Height();
    return {strip.right - kButtonInset - w, strip.top + kButtonInset, strip.right - kButtonInset,
            strip.top + kButtonInset + h};
}

bool CaptionPainter::OverClose(POINT p) const { return CRect(CloseRect()).PtInRect(p); }

void CaptionPainter::OnNcPaint(HRGN) { Repaint(); }

void CaptionPainter::Repaint() {
    CWnd* window = Window();
    if (!window || !window->m_hWnd) return;
    const CRect strip = StripRect();
    if (strip.IsRectEmpty()) return;
    // The canvas is kept between repaints and remade only when the strip's size changes or the
    // canvas was freed.
    if (_width != strip.Width() || _height != strip.Height() || !_canvas.IsValid()) {
        _canvas.Free();
        if (!_canvas.CreateDIBSection(strip.Width(), strip.Height(), 24)) return;
        _width = strip.Width(), _height = strip.Height();
    }
    const Dib& caption = _is_active ? _active : _inactive;
    if (caption.IsValid()) {
        const POINT from{5, 5};
        _canvas.Tile(&caption, nullptr, &from);
    } else {
        _canvas.Set(0);
    }
    const CRect close = CloseRect();
    // Pressed takes precedence over hover, since both are set while the button is held down.
    const Dib& button = _pressed ? _close_down : _over ? _close_over : _close_normal;
    if (button.IsValid()) _canvas.Copy(&button, &close);
    {
        // The block ends this DC before the canvas is drawn, as GDI lets a bitmap be selected into
        // only one DC at a time.
        DibSectionDC dc(&_canvas);
        CFont* old = _font ? dc.SelectObject(_font.get()) : nullptr;
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        RECT text{kTextInset, 0, close.left - kTextInset, strip.Height()};
        dc.DrawText(_text, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        // Puts the old font back so that _font is not still selected when it is deleted, for
        // example by MakeFont replacing it.
        if (old) dc.SelectObject(old);
    }
    CWindowDC dc(window);
    _canvas.Draw(&dc);
}

// Skips Default, which would draw the system's own caption. TRUE lets the activation change go
// ahead. A disabled window is shown as inactive even when it is being activated.
BOOL CaptionPainter::OnNcActivate(BOOL active) {
    const bool now = active != 0 && Window() && Window()->IsWindowEnabled();
    if (now != _is_active) {
        _is_active = now;
        Repaint();
    }
    return TRUE;
}

void CaptionPainter::OnSetText(const std::string& text) {
    _text = text;
    Repaint();
}

LRESULT CaptionPainter::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCPAINT: {
            const LRESULT result = Default();
            OnNcPaint(reinterpret_cast<HRGN>(wparam));
            return result;
        }
        case WM_PAINT: {
            // The window paints first, because the strip covers the top of its client area and
            // would otherwise be painted over.
            const LRESULT result = Default();
            Repaint();
            return result;
        }
        case WM_NCACTIVATE:
            return OnNcActivate(static_cast<BOOL>(wparam));
        case WM_SETTEXT: {
            // The text is kept without the system drawing a caption of its own.
            const LRESULT result = Default();
            OnSetText(lparam ? reinterpret_cast<const char*>(lparam) : "");
            return result;
        }
        case WM_SYSCOLORCHANGE:
        case WM_SETTINGCHANGE:
            MakeFont();
            // Freeing the canvas makes Repaint build a new one, along with the new font.
            _canvas.Free();
            Repaint();
            return Default();
        case WM_MOUSEMOVE: {
            const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            const bool over = OverClose(p);
            const bool pressed = _tracking && over;
            // Capture is taken on mere hover, so the move that leaves the button still arrives
            // here and can clear the highlight. It is given up once the pointer is off the button
            // and no press is being tracked.
            if (over && ::GetCapture() != Window()->m_hWnd) ::SetCapture(Window()->m_hWnd);
            if (!over && !_tracking && ::GetCapture() == Window()->m_hWnd) ::ReleaseCapture();
            if (over != _over || pressed != _pressed) {
                _over = over, _pressed = pressed;
                Repaint();
            }
            if (over || _tracking) return 0;
            return Default();
        }
        case WM_LBUTTONDOWN: {
            const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            if (!CRect(StripRect()).PtInRect(p)) return Default();
            _tracking = true;
            if (OverClose(p)) {
                _pressed = true;
                ::SetCapture(Window()->m_hWnd);
                Repaint();
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (!_tracking) return Default();
            const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // Read before the flags are cleared on the next line. Sliding off the button before
            // letting go cancels the click.
            const bool release_on_close = _pressed && OverClose(p);
            _tracking = _pressed = false;
            _over = OverClose(p);
            if (::GetCapture() == Window()->m_hWnd) ::ReleaseCapture();
            Repaint();
            // Sent last, after the state is reset and the capture released, because the handler
            // may destroy the window; no member is used after it.
            if (release_on_close) ::SendMessage(Window()->m_hWnd, kCloseMessage, 0, 0);
            return 0;
        }
        default:
            return Default();
    }
}

}  // namespace fw
