/*
 * Implements two skinned buttons that work together: one shows and edits a colour, the other takes
 * a colour from the screen and hands it to the first. Colours are stored as 0x00RRGGBB and swapped
 * where Windows expects or returns a COLORREF. The swatch paints its colour straight into the
 * button's state pictures, so those must exist before a colour can show. The picker runs its own
 * polling loop inside the click handler and returns only when the pick is over.
 */
#include "app/uikit/color_controls.h"

#include "app/foundation/app_services.h"
#include "platform/system/clock.h"
#include "platform/ui/app.h"
#include "platform/ui/color_dialog.h"
#include "platform/ui/resource.h"

namespace fw {
namespace {

// Its own inverse, so one function converts both ways: 0x112233 becomes 0x332211 and back. The top
// byte is dropped.
uint32_t SwapRedBlue(uint32_t colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// The swatch's pixels are opaque: a picture with alpha would otherwise blend the colour away.
void Fill(Dib& image, RECT r, uint32_t rgb) {
    if (image.IsValid()) image.Set(SwapRedBlue(rgb) | (image.BitCount() == 32 ? 0xFF000000u : 0u), &r);
}

}  // namespace

bool ColorSwatch::CreateFromSkin(UINT id, UINT caption_id, CWnd* parent, Skin& skin, uint32_t window_key,
                                 uint32_t button_key, uint32_t swatch_key, const Dib* background, uint32_t offset_key,
                                 bool background_in_window_coordinates) {
    RECT button{}, swatch{};
    skin.GetButtonReference(button_key, button);
    if (!skin.GetButtonReference(swatch_key, swatch)) return false;
    // The state pictures begin at the button's corner, so the swatch is kept relative to it: a
    // swatch at left 104 in a button at left 100 is stored with left 4.
    _swatch = RECT{swatch.left - button.left, swatch.top - button.top, swatch.right - button.left, swatch.bottom - button.top};
    return DibButton::CreateFromSkin(0x1, id, caption_id, parent, skin, window_key, button_key, background, offset_key,
                                     false, background_in_window_coordinates);
}

void ColorSwatch::SetColor(uint32_t rgb) {
    _colour = rgb & 0xFFFFFF;
    Fill(GetStateImage(kNormal), _swatch, _colour);
    Fill(GetStateImage(kOver), _swatch, _colour);
    RECT down = _swatch;
    // In the pressed picture the swatch lies one pixel further right and down.
    down.left += 1, down.right += 1, down.top += 1, down.bottom += 1;
    Fill(GetStateImage(kDown), down, _colour);
    if (m_hWnd) Invalidate(TRUE);
}

uint32_t ColorSwatch::GetColor(bool as_colorref) const { return as_colorref ? SwapRedBlue(_colour) : _colour; }

LRESULT ColorSwatch::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_LBUTTONUP) {
        // The chooser is modal, so the base class sees this release only after it closes. The
        // custom colours live in the swatch and carry over to the next opening.
        CColorDialog chooser(SwapRedBlue(_colour), CC_RGBINIT | CC_FULLOPEN, this);
        chooser.m_cc.lpCustColors = _custom;
        if (chooser.DoModal() == IDOK) {
            SetColor(SwapRedBlue(chooser.GetColor()));
            // The new colour is already set, so a parent handling this synchronous message can
            // read it with GetColor. Cancelling sends nothing.
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(m_hWnd));
        }
    }
    return DibButton::WindowProc(message, wparam, lparam);
}

bool ColorPicker::CreateFromSkin(UINT id, UINT caption_id, CWnd* parent, Skin& skin, uint32_t window_key,
                                 uint32_t button_key, const Dib* background, uint32_t offset_key,
                                 bool background_in_window_coordinates) {
    // Kept for Pick, which repaints this window at the start and end of a pick.
    _owner = parent;
    return DibButton::CreateFromSkin(0x2, id, caption_id, parent, skin, window_key, button_key, background, offset_key,
                                     false, background_in_window_coordinates);
}

COLORREF ColorPicker::GetColorRGB() const { return SwapRedBlue(_picked); }

bool ColorPicker::Pick() {
    _picking = true;
    // RDW_UPDATENOW paints before the call returns, so the owner has been redrawn by the time the
    // screen is copied.
    if (_owner) _owner->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // The whole screen as it is now; a pick reads this copy, not what moves afterwards.
    const int w = GetScreenWidth(), h = GetScreenHeight();
    CDC* screen = CDC::FromHandle(::GetDC(nullptr));
    const bool captured = w > 0 && h > 0 && _capture.CreateDIBSection(w, h, 32);
    if (captured) {
        DibSectionDC memory(&_capture, screen);
        memory.BitBlt(0, 0, w, h, screen, 0, 0, SRCCOPY);
    }
    ::ReleaseDC(nullptr, screen->m_hDC);
    // Let go of the click that started the pick, then wait for the one that takes the colour. The
    // loop keeps the screen alive; nothing else of the program runs meanwhile.
    auto poll = [] {
        fw::PumpPending();
        Sleep(kPollMs);
    };
    while (GetAsyncKeyState(VK_LBUTTON) < 0) poll();
    static HCURSOR dropper = ::LoadCursor(IDC_CROSS);
    HCURSOR previous = ::SetCursor(dropper);
    bool picked = false;
    for (;;) {
        // A negative value means the key is down at this moment. Escape is tested first and wins
        // if both are down.
        if (GetAsyncKeyState(VK_ESCAPE) < 0) break;
        if (GetAsyncKeyState(VK_LBUTTON) < 0) {
            picked = true;
            break;
        }
        poll();
    }
    ::SetCursor(previous);
    if (picked && captured) {
        POINT at;
        ::GetCursorPos(&at);
        // A point outside the captured area counts as no pick, and the target keeps its colour.
        if (at.x >= 0 && at.y >= 0 && at.x < w && at.y < h) {
            // The capture holds 32-bit pixels: blue, green, red.
            const BYTE* pixel = _capture.PixelAddress(at.x, at.y);
            // Bytes 10, 20, 30 (hex) in memory are blue, green and red, and give 0x302010.
            _picked = (uint32_t{pixel[2]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[0];
            if (_target) _target->SetColor(_picked);
        } else {
            picked = false;
        }
    }
    _picking = false;
    if (_owner) _owner->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return picked && captured;
}

LRESULT ColorPicker::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // Pick pumps messages, so another release can arrive while it runs; the flag keeps a second
    // pick from starting inside the first.
    if (message == WM_LBUTTONUP && !_picking) {
        // The base class finishes the button's own click before the long polling loop begins.
        const LRESULT result = DibButton::WindowProc(message, wparam, lparam);
        Pick();
        return result;
    }
    return DibButton::WindowProc(message, wparam, lparam);
}

}  // namespace fw
