/*
 * Prepares pictures for the button states in advance and reduces drawing to picking one.
 * LoadImages cuts them from the skin; captions, swatches, ramps and cell marks are then painted
 * into them, so a reload discards that work and it has to be repeated. Mouse messages arrive by
 * two routes, PreTranslateMessage and OnWndMsg, which share FollowMouse for hover and relay. The
 * derived buttons either extend LoadImages to find further rectangles in the skin or add a press,
 * timer and release cycle that borrows the mouse capture.
 */
#include "titler/ui/kit/dib_button.h"

#include <cmath>

#include "common/bitmap/dib_section.h"
#include "titler/render/fbuf.h"
#include "titler/render/pixel.h"
#include "titler/render/ramp_fill.h"
#include "titler/ui/kit/ui_fonts.h"

namespace fw::titler {
namespace {

// Not owned: the IsWindow test in ReturnFocusToView covers a window that is gone, but the CWnd
// object itself must stay alive until another or null is set.
CWnd* g_focus_return = nullptr;

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Draws text centred on a point of an image, through a drawable copy.
void DrawCentred(Dib& image, const std::string& text, POINT centre, COLORREF colour, CFont* font) {
    if (!image.IsValid()) return;
    DibSection section;
    if (!section.Create(&image, false)) return;
    {
        DibSectionDC dc(&section);
        CFont* previous = font ? dc.SelectObject(font) : nullptr;
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(colour);
        // Twice the image's size around the point, so the text centres on it even off the middle:
        // a 60 by 20 image with centre 31,11 gives -29,-9 to 91,31.
        RECT r{centre.x - image.Width(), centre.y - image.Height(), centre.x + image.Width(),
               centre.y + image.Height()};
        dc.DrawText(std::string_view(text), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (previous) dc.SelectObject(previous);
    }
    image.Copy(&section);
}

// The width DrawText gives the text in the font, on the screen.
int TextWidth(const std::string& text, CFont* font, UINT format) {
    CClientDC screen(static_cast<CWnd*>(nullptr));
    CFont* previous = font ? screen.SelectObject(font) : nullptr;
    RECT r{0, 0, 0, 0};
    screen.DrawText(std::string_view(text), &r, DT_CALCRECT | format);
    if (previous) screen.SelectObject(previous);
    return r.right - r.left;
}

}  // namespace

// Indexed by State, so the order must follow that enum: entry 4, "Over", loads into kOver.
const char* const DibButton::kStateLayers[kStateCount] = {"Normal",       "Down",         "Checked",
                                                          "Disabled",     "Over",         "Checked over",
                                                          "Checked down", "Checked disabled"};

void SetFocusReturnWindow(CWnd* window) { g_focus_return = window; }
CWnd* FocusReturnWindow() { return g_focus_return; }

void DibButton::ReturnFocusToView() {
    if (g_focus_return && g_focus_return->m_hWnd && IsWindow(g_focus_return->m_hWnd)) g_focus_return->SetFocus();
}

bool DibButton::CreateFromSkin(const std::string& text, UINT id, CWnd* parent, uint32_t flags, PhotoshopDoc* skin,
                               uint32_t reference_colour, POINT offset, const Dib* background) {
    if (!skin) return false;
    RECT r{};
    skin->GetColorRect(kButtonReference, reference_colour, r);
    if (m_hWnd) return LoadImages(flags, skin, r.left, r.top, r.right, r.bottom, reference_colour, offset, background,
                                  true);
    const RECT placed{r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y};
    if (!CButton::Create(text.c_str(), WS_CHILD | WS_VISIBLE | 0x80 /* BS_BITMAP */ | BS_OWNERDRAW, placed, parent, id))
        return false;
    return LoadImages(flags, skin, r.left, r.top, r.right, r.bottom, reference_colour, offset, background, false);
}

bool DibButton::AttachSkin(uint32_t flags, PhotoshopDoc* skin, uint32_t reference_colour, POINT offset,
                           const Dib* background) {
    if (!skin || !m_hWnd) return false;
    RECT r{};
    skin->GetColorRect(kButtonReference, reference_colour, r);
    return LoadImages(flags, skin, r.left, r.top, r.right, r.bottom, reference_colour, offset, background, true);
}

bool DibButton::LoadImages(uint32_t flags, PhotoshopDoc* skin, int left, int top, int right, int bottom,
                           uint32_t /*reference_colour*/, POINT offset, const Dib* background, bool move) {
    _flags = flags;
    if (m_hWnd) SendMessage(BM_SETSTYLE, (GetStyle() & 0x74) | 0x8B, TRUE);
    const int width = std::max(0, right - left), height = std::max(0, bottom - top);
    const RECT rect{left, top, right, bottom};
    // Freed first, so a reload without a usable background leaves it invalid and takes the direct
    // path in the loop.
    _background.Free();
    if (background && background->IsValid() && _background.Create(width, height, 24)) {
        // The parent's picture may not reach under the whole button: the rest is black.
        _background.Set(0);
        const POINT from{left + offset.x, top + offset.y};
        _background.Copy(background, nullptr, &from);
    }
    for (int i = 0; i < kStateCount; ++i) {
        Dib& image = _images[size_t(i)];
        image.Free();
        bool keep = false;
        if (skin && image.Create(width, height, 24)) {
            if (_background.IsValid()) {
                image.Copy(&_background);
                Dib layer;
                // A layer with no visible pixel counts as missing. Kept, it would give a bare
                // piece of background that hides the fallback in ChooseImage.
                if (skin->GetLayerImage(kStateLayers[i], layer, rect, 32) && !layer.IsFullyTransparent()) {
                    image.Composite(&layer, &layer, nullptr, nullptr, false);
                    keep = true;
                }
            } else {
                keep = skin->GetLayerImage(kStateLayers[i], image, rect, 0);
            }
        }
        // An invalid image is how ChooseImage learns that the state has no look of its own.
        if (!keep) image.Free();
    }
    if (move && m_hWnd) {
        SetWindowPos(nullptr, left + offset.x, top + offset.y, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
        Invalidate(FALSE);
    }
    return true;
}

// Captions become part of the images, so this comes after LoadImages, and a reload needs it again.
// A second call draws over the first text, not in place of it.
void DibButton::SetCaption(const std::string& text, COLORREF normal_colour, COLORREF disabled_colour,
                           COLORREF checked_colour, CFont* font) {
    const Dib& normal = _images[kNormal];
    const int width = normal.IsValid() ? normal.Width() : 0, height = normal.IsValid() ? normal.Height() : 0;
    if (!font) {
        for (int size : {16, 15, 14, 13, 12}) {
            font = GetUiFonts()->ButtonFont(size);
            // Sizes run downwards and the first fit stops the search: a 100 pixel image takes text
            // up to 84. At 12 the loop ends, fitting or not.
            if (TextWidth(text, font, 0) <= width - 16) break;
        }
    }
    POINT centre{width / 2, height / 2};
    DrawCentred(_images[kNormal], text, centre, normal_colour, font);
    DrawCentred(_images[kOver], text, centre, normal_colour, font);
    DrawCentred(_images[kDisabled], text, centre, disabled_colour, font);
    // The text moves with the look: Checked sits 1 pixel right and down, Down 2.
    centre.x += 1, centre.y += 1;
    DrawCentred(_images[kChecked], text, centre, checked_colour, font);
    centre.x += 1, centre.y += 1;
    DrawCentred(_images[kDown], text, centre, normal_colour, font);
    _caption_width = TextWidth(text, font, DT_CENTER | DT_VCENTER);
    if (m_hWnd) Invalidate(FALSE);
}

void DibButton::SetChecked(bool checked) {
    // A hovering button goes on even when the mark is unchanged, because the call also puts the
    // hover light out.
    if (checked == _checked && !_hover) return;
    _checked = checked;
    _hover = false;
    if (m_hWnd) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

// Tries the most specific image first; -1 stands for a candidate that does not apply. Checked and
// disabled, for instance, asks for kCheckedDisabled, kDisabled, then kNormal. The pressed and
// checked rows do not end in kNormal, so with their images missing the result is null.
const Dib* DibButton::ChooseImage(UINT item_state) const {
    auto first = [this](std::initializer_list<int> candidates) -> const Dib* {
        for (int i : candidates)
            if (i >= 0 && _images[size_t(i)].IsValid()) return &_images[size_t(i)];
        return nullptr;
    };
    const bool disabled = (item_state & ODS_DISABLED) || (m_hWnd && !IsWindowEnabled());
    if (disabled) return first({_checked ? kCheckedDisabled : -1, kDisabled, kNormal});
    if (item_state & ODS_SELECTED) return first({_checked ? kCheckedDown : -1, kDown});
    if (_checked) return first({_hover ? kCheckedOver : -1, kChecked});
    return first({_hover ? kOver : -1, kNormal});
}

void DibButton::DrawItem(DRAWITEMSTRUCT* item) {
    if (!item) return;
    // One drawing is swallowed and the flag falls, so the following one shows whatever state holds
    // by then.
    if (_skip_draw) {
        _skip_draw = false;
        return;
    }
    if (const Dib* image = ChooseImage(item->itemState)) image->Draw(CDC::FromHandle(item->hDC));
}

void DibButton::FillImage(Dib& image, const RECT& rect, COLORREF colour) {
    if (!image.IsValid() || IsEmpty(rect)) return;
    DibSection section;
    if (!section.Create(&image, false)) return;
    {
        DibSectionDC dc(&section);
        dc.FillSolidRect(&rect, colour);
    }
    image.Copy(&section);
}

LRESULT DibButton::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // Forces owner drawing into any later style change; without it DrawItem would stop being
    // called.
    if (message == BM_SETSTYLE) wparam |= BS_OWNERDRAW;
    return CButton::WindowProc(message, wparam, lparam);
}

void DibButton::FollowMouse(UINT message, WPARAM wparam, LPARAM lparam) {
    RelayMouseToParent(this, message, wparam, lparam);
    switch (message) {
        case WM_MOUSEMOVE:
            // Lights up once per entry: the _hover test keeps later moves from repainting and
            // asking for tracking again. A move with the left button down lights nothing.
            if (IsWindowEnabled() && !(wparam & MK_LBUTTON) && !_hover) {
                _hover = true;
                Invalidate(FALSE);
                TRACKMOUSEEVENT track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = m_hWnd;
                TrackMouseEvent(&track);
            }
            break;
        case WM_LBUTTONUP: {
            RECT client;
            GetClientRect(&client);
            const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // A release outside the button is no click, so the drawing after it is not skipped.
            if ((_flags & kToggle) && CRect(client).PtInRect(p)) _skip_draw = true;
            _hover = false;
            Invalidate(FALSE);
            break;
        }
        case WM_RBUTTONUP:
            _hover = false;
            Invalidate(FALSE);
            break;
        default:
            break;
    }
}

BOOL DibButton::PreTranslateMessage(MSG* msg) {
    // While the button holds the capture its mouse messages are dispatched to it as well, and
    // followed there.
    if (msg->hwnd == m_hWnd && msg->message >= WM_MOUSEFIRST && msg->message <= 0x020D && ::GetCapture() != m_hWnd) {
        FollowMouse(msg->message, msg->wParam, msg->lParam);
        if (msg->message == WM_LBUTTONUP || msg->message == WM_RBUTTONUP) ReturnFocusToView();
    }
    return CButton::PreTranslateMessage(msg);
}

BOOL DibButton::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message >= WM_MOUSEFIRST && message <= 0x020D) {
        FollowMouse(message, wparam, lparam);
        switch (message) {
            case WM_MOUSEMOVE:
                *result = Default();
                return TRUE;
            // Default runs first so that the button finishes its release and reports the click
            // before the focus moves away.
            case WM_LBUTTONUP:
            case WM_RBUTTONUP:
                *result = Default();
                ReturnFocusToView();
                return TRUE;
            // The second press of a quick pair is replayed as an ordinary one, so fast clicking
            // loses none.
            case WM_LBUTTONDBLCLK:
                *result = SendMessage(WM_LBUTTONDOWN, wparam, lparam);
                return TRUE;
            default:
                break;
        }
    }
    switch (message) {
        case WM_MOUSELEAVE:
            _hover = false;
            Invalidate(FALSE);
            if (CWnd* parent = GetParent()) {
                // The parent is sent a move to the point just outside the top left corner: for a
                // button at 200,50 that is 199,49. The masks keep a negative coordinate inside its
                // own 16 bits.
                POINT p{-1, -1};
                MapWindowPoints(parent, &p, 1);
                parent->SendMessage(WM_MOUSEMOVE, 0, LPARAM((DWORD(p.y & 0xFFFF) << 16) | DWORD(p.x & 0xFFFF)));
            }
            *result = 0;
            return TRUE;
        // Claims the erase as done, which avoids a flash of background colour before the image is
        // drawn.
        case WM_ERASEBKGND:
            *result = 1;
            return TRUE;
        // The text is not passed on to the control: the caption on show comes from SetCaption, and
        // this only repaints.
        case WM_SETTEXT:
            Invalidate(TRUE);
            *result = 1;
            return TRUE;
        default:
            break;
    }
    return CButton::OnWndMsg(message, wparam, lparam, result);
}

bool DibColorButton::LoadImages(uint32_t flags, PhotoshopDoc* skin, int left, int top, int right, int bottom,
                                uint32_t reference_colour, POINT offset, const Dib* background, bool move) {
    const bool loaded = DibButton::LoadImages(flags, skin, left, top, right, bottom, reference_colour, offset,
                                              background, move);
    // Subtracts 128 from the low byte alone, wrapping inside it: 0xC0 gives 0x40 and 0x40 gives
    // 0xC0, with no borrow from the other bytes.
    const uint32_t swatch = (reference_colour & ~0xFFu) | ((reference_colour - 128) & 0xFFu);
    RECT r{};
    if (skin) skin->GetColorRect(kButtonReference, swatch, r);
    if (IsEmpty(r)) r = RECT{left, top, right, bottom};
    // Made relative to the button, because the images start at its corner: a swatch at 110 in a
    // button at 100 begins at 10.
    _colour_rect = RECT{r.left - left, r.top - top, r.right - left, r.bottom - top};
    return loaded;
}

void DibColorButton::SetColor(COLORREF colour) {
    const COLORREF half = RGB(GetRValue(colour) / 2, GetGValue(colour) / 2, GetBValue(colour) / 2);
    CRect r(_colour_rect.left, _colour_rect.top, _colour_rect.right, _colour_rect.bottom);
    FillImage(_images[kNormal], r, colour);
    FillImage(_images[kDisabled], r, half);
    FillImage(_images[kOver], r, colour);
    if (_flags & kToggle) {
        // The swatch follows the shifted looks. A toggle button moves it 1 pixel for Checked and 2
        // for Down; a plain one has no Checked step, and its Down moves 1.
        r.OffsetRect(1, 1);
        FillImage(_images[kChecked], r, colour);
    }
    r.OffsetRect(1, 1);
    FillImage(_images[kDown], r, colour);
    if (m_hWnd) Invalidate(FALSE);
}

void DibColorButton::SetGradient(COLORREF colour1, COLORREF colour2, COLORREF colour3, COLORREF colour4) {
    const int w = _colour_rect.right - _colour_rect.left, h = _colour_rect.bottom - _colour_rect.top;
    if (w <= 0 || h <= 0) return;
    // The titler's ramp renderer fills a frame buffer of the swatch's size; its corners run
    // bottom left, bottom right, top right, top left.
    KPTR<FBUF> buffer(new FBUF(w, h));
    auto pixel = [](COLORREF c) { return MakePixel(255, GetRValue(c), GetGValue(c), GetBValue(c)); };
    QuadGradientFill fill;
    // Colours are given in the renderer's corner order, so the arguments appear as 3, 4, 2, 1.
    fill.Start(buffer.get(), {POINT{0, h}, POINT{w, h}, POINT{w, 0}, POINT{0, 0}},
               {pixel(colour3), pixel(colour4), pixel(colour2), pixel(colour1)}, true);
    fill.Run();
    Dib ramp;
    if (!ramp.Create(w, h, 24)) return;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = buffer->Row(y);
        BYTE* p = ramp.PixelAddress(0, y);
        for (int x = 0; x < w; ++x, p += 3)
            p[0] = BYTE(PixelBlue(row[x])), p[1] = BYTE(PixelGreen(row[x])), p[2] = BYTE(PixelRed(row[x]));
    }
    CRect r(_colour_rect.left, _colour_rect.top, _colour_rect.right, _colour_rect.bottom);
    for (int state : {kNormal, kDisabled, kOver}) _images[size_t(state)].Copy(&ramp, &r);
    if (_flags & kToggle) {
        r.OffsetRect(1, 1);
        _images[kChecked].Copy(&ramp, &r);
    }
    r.OffsetRect(1, 1);
    _images[kDown].Copy(&ramp, &r);
    if (m_hWnd) Invalidate(FALSE);
}

void StepButton::OnLButtonDown(UINT flags, CPoint point) {
    CWnd* capture = CWnd::GetCapture();
    // Remembered before SetCapture takes the mouse, so Release can hand it back.
    _previous_capture = capture ? capture->m_hWnd : nullptr;
    DibButton::OnLButtonDown(flags, point);
    SetCapture();
    if (CWnd* parent = GetParent()) parent->SendMessage(kMsgStep, WPARAM(GetDlgCtrlID()), 0);
    // Counted in timer ticks, not milliseconds: an interval of 200 skips 20 ticks and repeats from
    // the 21st, one of 50 skips 5.
    _start_delay = _interval / 10;
    _timer = SetTimer(kRepeatTimer, UINT(_interval));
    _inside = _pressed = true;
    SendMessage(BM_SETSTATE, 1);
}

void StepButton::OnTimer(UINT_PTR id) {
    if (id != kRepeatTimer) {
        DibButton::OnTimer(id);
        return;
    }
    if (_start_delay > 0) {
        --_start_delay;
        return;
    }
    // With the pointer off the button the timer goes on but sends nothing, so stepping resumes
    // when it returns.
    if (_inside)
        if (CWnd* parent = GetParent()) parent->SendMessage(kMsgStep, WPARAM(GetDlgCtrlID()), 0);
}

void StepButton::Track(CPoint point) {
    RECT client;
    GetClientRect(&client);
    _inside = CRect(client).PtInRect(point) != 0;
    CWnd* capture = CWnd::GetCapture();
    if (capture && capture->m_hWnd == m_hWnd) SendMessage(BM_SETSTATE, (_inside && _pressed) ? 1 : 0);
}

void StepButton::Release() {
    CWnd* capture = CWnd::GetCapture();
    // The button's own capture goes first, then the earlier holder gets the mouse back if its
    // window still exists.
    if (capture && capture->m_hWnd == m_hWnd) ReleaseCapture();
    if (_previous_capture && IsWindow(_previous_capture)) ::SetCapture(_previous_capture);
    _previous_capture = nullptr;
    if (_timer) KillTimer(kRepeatTimer);
    _timer = 0;
    _inside = _pressed = false;
    SendMessage(BM_SETSTATE, 0);
}

void StepButton::OnMouseMove(UINT flags, CPoint point) {
    Track(point);
    DibButton::OnMouseMove(flags, point);
}

void StepButton::OnLButtonUp(UINT flags, CPoint point) {
    const bool pressed = _pressed;
    DibButton::OnLButtonUp(flags, point);
    if (pressed) Release();
}

BOOL StepButton::PreTranslateMessage(MSG* msg) {
    // Testing _pressed keeps a repeated press message from starting over, which would record this
    // button as its own previous capture. A double click starts a press like a single one.
    if (msg->hwnd == m_hWnd && (msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONDBLCLK) && !_pressed &&
        IsWindowEnabled())
        OnLButtonDown(UINT(msg->wParam), CPoint(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)));
    return DibButton::PreTranslateMessage(msg);
}

BOOL StepButton::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const CPoint point(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
    // DibButton answers moves and releases with Default and returns without reaching CButton's
    // dispatch, so tracking and stopping are done here.
    if (message == WM_MOUSEMOVE && _pressed) Track(point);
    const bool release = message == WM_LBUTTONUP && _pressed;
    const BOOL handled = DibButton::OnWndMsg(message, wparam, lparam, result);
    if (release && _pressed) Release();
    return handled;
}

bool TTTButton::LoadImages(uint32_t flags, PhotoshopDoc* skin, int left, int top, int right, int bottom,
                           uint32_t reference_colour, POINT offset, const Dib* background, bool move) {
    const bool loaded = DibButton::LoadImages(flags, skin, left, top, right, bottom, reference_colour, offset,
                                              background, move);
    if (!loaded) return loaded;
    // Flips the top bit of the red: 0x40 looks for 0xC0. The loop's green runs from 110 to 190 in
    // steps of 10.
    const int red = int(reference_colour & 0xFF) ^ 0x80, blue = int(reference_colour >> 16 & 0xFF);
    for (int i = 0; i < 9; ++i) {
        RECT r{};
        if (skin) skin->GetColorRect(kButtonReference, SkinColor(red, 110 + 10 * i, blue), r);
        // A cell without area becomes all zero, and FillImage then ignores it.
        if (!IsEmpty(r)) r = RECT{r.left - left, r.top - top, r.right - left, r.bottom - top};
        else r = RECT{0, 0, 0, 0};
        _cells[size_t(i)] = r;
    }
    // PaintCell restores with the same order of states, so both lists must change together. The
    // copies hold the pictures as loaded, before captions or marks.
    const int saved[5] = {kNormal, kDown, kChecked, kDisabled, kOver};
    for (int i = 0; i < 5; ++i) {
        _saved[size_t(i)].Free();
        const Dib& image = _images[size_t(saved[i])];
        if (image.IsValid() && _saved[size_t(i)].Create(image.Width(), image.Height(), image.BitCount()))
            _saved[size_t(i)].Copy(&image);
    }
    _marked = 0;
    return loaded;
}

void TTTButton::PaintCell(COLORREF colour, int cell) {
    // Restores all five pictures whatever the cell, which also wipes cells painted by other calls.
    if (colour == COLORREF(-1)) {
        const int saved[5] = {kNormal, kDown, kChecked, kDisabled, kOver};
        for (int i = 0; i < 5; ++i)
            if (_saved[size_t(i)].IsValid()) _images[size_t(saved[i])].Copy(&_saved[size_t(i)]);
        if (m_hWnd) Invalidate(FALSE);
        return;
    }
    if (cell < 1 || cell > 9) return;
    CRect r(_cells[size_t(cell - 1)].left, _cells[size_t(cell - 1)].top, _cells[size_t(cell - 1)].right,
            _cells[size_t(cell - 1)].bottom);
    FillImage(_images[kNormal], r, colour);
    FillImage(_images[kOver], r, colour);
    FillImage(_images[kDisabled], r, RGB(GetRValue(colour) / 2, GetGValue(colour) / 2, GetBValue(colour) / 2));
    if (_flags & kToggle) {
        r.OffsetRect(1, 1);
        FillImage(_images[kChecked], r, colour);
    }
    r.OffsetRect(1, 1);
    FillImage(_images[kDown], r, colour);
    if (m_hWnd) Invalidate(FALSE);
}

void TTTButton::MarkCell(COLORREF colour, int cell) {
    // Restoring comes first because marks are painted over the picture; going from 3 to 7 would
    // otherwise leave both coloured. Cell 0 just unmarks.
    PaintCell(COLORREF(-1), _marked);
    _marked = 0;
    if (cell >= 1 && cell <= 9) {
        PaintCell(colour, cell);
        _marked = cell;
    }
}

}  // namespace fw::titler
