/*
 * Turns skin images and mouse input into an integer value and a thumb position. The skin functions
 * cut the images and pass them to SetImages, which resets the range and geometry; SetRange,
 * SetProportion and SetPos then follow in that order. SetPos turns a value into a thumb rectangle
 * and SetPosFromPixel goes the other way for the mouse, then tells the parent. A press starts
 * either a drag, which sets values directly, or paging, where the slider only sends messages and
 * the parent is expected to move it. Painting puts background and thumb together off screen.
 */
#include "titler/ui/kit/slider.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/app.h"

namespace fw::titler {
namespace {

void OffsetRect(RECT* r, int dx, int dy) { r->left += dx, r->right += dx, r->top += dy, r->bottom += dy; }

// Copies one column at a time and holds the source index inside the image, so a run past an edge
// repeats the edge column: from 8, count 4 in a source 10 wide gives columns 8, 9, 9, 9.
// SetProportion needs this when a grip starts at 0 and it asks for column -1. CopyRows does the
// same for rows.
void CopyColumns(Dib& target, int to, const Dib& source, int from, int count) {
    for (int i = 0; i < count; ++i) {
        const RECT column{to + i, 0, to + i + 1, target.Height()};
        const POINT at{std::clamp(from + i, 0, source.Width() - 1), 0};
        target.Copy(&source, &column, &at, true);
    }
}
void CopyRows(Dib& target, int to, const Dib& source, int from, int count) {
    for (int i = 0; i < count; ++i) {
        const RECT row{0, to + i, target.Width(), to + i + 1};
        const POINT at{0, std::clamp(from + i, 0, source.Height() - 1)};
        target.Copy(&source, &row, &at, true);
    }
}

}  // namespace

BOOL Slider::Create(CWnd* parent, UINT id, const char* name) {
    return CreateEx(0, WC_DEFAULT, name, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, parent, id);
}

bool Slider::CreateFromSkin(PhotoshopDoc* skin, uint32_t track_marker, uint32_t thumb_marker,
                            const POINT* window_offset, bool stretched, uint32_t grip_marker, bool page_clicks,
                            bool horizontal, const RECT* composition, const POINT* drawing_offset, bool snap) {
    return BuildFromSkin(skin, kButtonReference, "Slider thumb", track_marker, thumb_marker, window_offset, stretched,
                         grip_marker, page_clicks, horizontal, composition, drawing_offset, snap);
}

bool Slider::CreateFromWindowSkin(PhotoshopDoc* skin, uint32_t track_marker, uint32_t thumb_marker,
                                  const POINT* window_offset, bool stretched, uint32_t grip_marker, bool page_clicks,
                                  bool horizontal, const RECT* composition, const POINT* drawing_offset, bool snap) {
    return BuildFromSkin(skin, kWindowReference, "Normal", track_marker, thumb_marker, window_offset, stretched,
                         grip_marker, page_clicks, horizontal, composition, drawing_offset, snap);
}

// The two public variants differ only in where the track is looked up and which layer holds the
// thumb; the thumb and grip rectangles come from the button reference in both.
bool Slider::BuildFromSkin(PhotoshopDoc* skin, const char* reference, const char* thumb_layer, uint32_t track_marker,
                           uint32_t thumb_marker, const POINT* window_offset, bool stretched, uint32_t grip_marker,
                           bool page_clicks, bool horizontal, const RECT* composition, const POINT* drawing_offset,
                           bool snap) {
    if (!skin || !m_hWnd) return false;
    RECT track{};
    skin->GetColorRect(reference, track_marker, track);
    Dib look, background;
    skin->GetLayerImage("Slider bgd", look, track, 32);
    if (background.Create(std::max(0, int(track.right - track.left)), std::max(0, int(track.bottom - track.top)), 24)) {
        skin->GetLayerImage(kBackgroundLayer, background, track, 0);
        if (look.IsValid()) background.Composite(&look, &look, nullptr, nullptr, true);
    }
    RECT thumb_rect{};
    skin->GetColorRect(kButtonReference, thumb_marker, thumb_rect);
    Dib thumb;
    skin->GetLayerImage(thumb_layer, thumb, thumb_rect, 32);
    RECT grip{};
    const RECT* grip_pointer = nullptr;
    if (stretched) {
        skin->GetColorRect(kButtonReference, grip_marker, grip);
        if (grip.right > grip.left) {
            // The grip is found in skin coordinates but used inside the thumb image. With the
            // thumb at 100 and the grip at 104 to 108, it becomes 4 to 8.
            OffsetRect(&grip, -thumb_rect.left, -thumb_rect.top);
            grip_pointer = &grip;
        }
    }
    RECT placed = track;
    if (window_offset) OffsetRect(&placed, window_offset->x, window_offset->y);
    // The window gets its size before SetImages, because SetProportion, called from there,
    // measures the client area. The offset moves the window only; the images are still cut at the
    // unshifted track.
    SetWindowPos(nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
    SetImages(background, thumb, nullptr, nullptr, stretched, page_clicks, horizontal, composition, drawing_offset,
              snap, grip_pointer);
    return true;
}

// Keeps its own copies, so the caller's images may go away afterwards. The range goes back to 0 up
// to the composition's length, so a caller's own range has to be set after this call. A null
// drawing_offset keeps the earlier one.
int Slider::SetImages(const Dib& background, const Dib& thumb, const Dib* disabled_thumb, const Dib* extra,
                      bool stretched, bool page_clicks, bool horizontal, const RECT* composition,
                      const POINT* drawing_offset, bool snap, const RECT* grip) {
    _stretched = stretched, _page_clicks = page_clicks, _horizontal = horizontal, _snap = snap;
    _background.Free();
    if (background.IsValid() && _background.Create(background.Width(), background.Height(), 24))
        _background.Copy(&background);
    const int cw = composition ? composition->right - composition->left : _background.Width();
    const int ch = composition ? composition->bottom - composition->top : _background.Height();
    _composition.Free();
    if (cw > 0 && ch > 0) _composition.Create(cw, ch, 24);
    if (drawing_offset) _drawing_offset = *drawing_offset;
    _thumb.Free();
    _thumb_source.Free();
    if (thumb.IsValid()) {
        if (_stretched) {
            if (_thumb_source.Create(thumb.Width(), thumb.Height(), 32)) _thumb_source.Copy(&thumb);
            _thumb.Create(horizontal ? std::max(1, cw) : thumb.Width(), horizontal ? thumb.Height() : std::max(1, ch), 32);
            const int along = horizontal ? thumb.Width() : thumb.Height();
            const int grip_along = grip ? (horizontal ? grip->right - grip->left : grip->bottom - grip->top) : 0;
            if (grip && along >= grip_along)
                _grip = *grip;
            else
                _grip = RECT{0, 0, thumb.Width() - 1, thumb.Height() - 1};
        } else if (_thumb.Create(thumb.Width(), thumb.Height(), 32)) {
            _thumb.Copy(&thumb);
        }
    }
    _disabled_thumb.Free();
    if (disabled_thumb && disabled_thumb->IsValid() &&
        _disabled_thumb.Create(disabled_thumb->Width(), disabled_thumb->Height(), 32))
        _disabled_thumb.Copy(disabled_thumb);
    _extra.Free();
    if (extra && extra->IsValid() && _extra.Create(extra->Width(), extra->Height(), 32)) _extra.Copy(extra);
    _min = 0;
    _max = horizontal ? cw : ch;
    const int tw = _thumb.IsValid() ? _thumb.Width() : 0, th = _thumb.IsValid() ? _thumb.Height() : 0;
    _thumb_rect.top = 0;
    // A vertical slider's thumb sits against the right edge of the composition.
    _thumb_rect.left = horizontal ? 0 : cw - tw;
    _thumb_rect.right = _thumb_rect.left + tw;
    _thumb_rect.bottom = th;
    _travel = std::max(0, horizontal ? cw - tw : ch - th);
    // The argument is a fraction, not a percentage: 100 exceeds the track and is cut to its full
    // length. For a fixed thumb the call returns at once and the travel computed above stands.
    SetProportion(100);
    _ready = true;
    return 1;
}

// Accepts the limits in either order. The value and the thumb rectangle stay as they were, so
// SetPos has to follow.
void Slider::SetRange(int a, int b) {
    _min = std::min(a, b);
    _max = std::max(a, b);
    _drawn = -1;
}

int Slider::Clamp(int v) const { return std::clamp(v, _min, std::max(_min, _max)); }

int Slider::ThumbLength() const {
    return _horizontal ? _thumb_rect.right - _thumb_rect.left : _thumb_rect.bottom - _thumb_rect.top;
}

void Slider::SetProportion(double fraction) {
    if (!_stretched) return;
    RECT client{0, 0, _composition.Width(), _composition.Height()};
    if (m_hWnd) GetClientRect(&client);
    const int d = _horizontal ? client.right - client.left : client.bottom - client.top;
    int length = int(d * fraction + 0.5);
    // With an empty range there is nothing to scroll, and the thumb fills the track.
    if (length > d || _min == _max) length = d;
    const int c = _horizontal ? _grip.right - _grip.left : _grip.bottom - _grip.top;
    // Leaves room for the grip and two pixels at each end, which the shortening branch below
    // copies separately. This can exceed a very short track, hence the lower limit of 0 on the
    // travel.
    length = std::max(length, c + 4);
    if (_horizontal) {
        _thumb_rect.left = 0, _thumb_rect.right = length;
    } else {
        _thumb_rect.top = 0, _thumb_rect.bottom = length;
    }
    _travel = std::max(0, d - length);
    if (_thumb_source.IsValid() && length > 0) {
        // The thumb is cut anew from the untouched source each time, so repeated resizing does not
        // add up errors. Its rectangle now starts at 0 until SetPos moves it.
        const Dib& source = _thumb_source;
        const int a = _horizontal ? source.Width() : source.Height();
        const int grip_lo = _horizontal ? _grip.left : _grip.top, grip_hi = _horizontal ? _grip.right : _grip.bottom;
        _thumb.Free();
        _thumb.Create(_horizontal ? length : source.Width(), _horizontal ? source.Height() : length, 32);
        auto copy = [&](int to, int from, int count) {
            if (count <= 0) return;
            if (_horizontal)
                CopyColumns(_thumb, to, source, from, count);
            else
                CopyRows(_thumb, to, source, from, count);
        };
        if (length > a) {
            const int n = (length - c) / 2;
            if (grip_lo < n) {
                copy(0, 0, grip_lo);
                for (int i = grip_lo; i < n; ++i) copy(i, grip_lo - 1, 1);
            } else {
                copy(0, 0, n);
            }
            copy(n, grip_lo, c);
            int at = n + c;
            if (a - grip_hi < n) {
                const int repeats = n + grip_hi - a;
                for (int i = 0; i < repeats; ++i) copy(at + i, grip_hi, 1);
                at += std::max(0, repeats);
            }
            const int rest = length - at;
            copy(at, a - rest, rest);
        } else if (length < a) {
            copy(0, 0, 2);
            const int start = c + 4 < length ? grip_lo - (length - c - 4) / 2 : grip_lo;
            copy(2, start, length - 4);
            copy(length - 2, a - 2, 2);
        } else {
            _thumb.Copy(&source);
        }
    }
    _drawn = -1;
    if (m_hWnd) Invalidate();
}

void Slider::SetPos(int v) {
    if (_snap) {
        const int m = (_min + _max) / 2;
        // For a range of 0 to 200 the default distance is 6, so 95 to 105 become 100.
        const int t = _snap_distance > 0 ? _snap_distance : (_max - _min) * 3 / 100;
        if (std::abs(v - m) < t) v = m;
    }
    const int step = _step > 0 ? _step : 1;
    // Steps count from _min and drop the remainder: with _min 0 and step 5, 13 becomes 10. This
    // comes after the snap, so a snapped centre is rounded too.
    v = Clamp(_min + step * ((v - _min) / step));
    _value = v;
    if (v == _drawn) return;
    _drawn = v;
    const int length = ThumbLength();
    const int range = _max - _min;
    if (_horizontal) {
        _thumb_rect.left = range == 0 ? 0 : int((long long)(v - _min) * _travel / range);
        _thumb_rect.right = _thumb_rect.left + length;
    } else {
        // A vertical slider has its minimum at the bottom. With range 0 to 100 and travel 80,
        // value 25 gives left 20 when horizontal and top 60 when vertical. The product is made in
        // 64 bits so that a large range does not overflow.
        _thumb_rect.top = range == 0 ? _travel : _travel - int((long long)(v - _min) * _travel / range);
        _thumb_rect.bottom = _thumb_rect.top + length;
    }
    if (m_hWnd) Invalidate(FALSE);
    // Paging ends once the parent's answer has brought the thumb under the mouse.
    if (_paging && CRect(_thumb_rect).PtInRect(_last_mouse)) StopPaging();
}

void Slider::SetPosFromPixel(int p) {
    // A thumb that fills the track cannot move; leaving here also avoids a division by zero and
    // sends the parent nothing.
    if (_travel == 0) return;
    // p is where the thumb's leading edge should be, not the mouse position; vertical sliders are
    // flipped as in SetPos.
    const int q = _horizontal ? p : _travel - p;
    const int v = Clamp(_min + int((long long)(_max - _min) * q / _travel));
    SetPos(v);
    if (!m_hWnd) return;
    // The slider is painted before the parent is told, so the thumb keeps up with the mouse even
    // if the parent's work takes long.
    UpdateWindow();
    if (CWnd* parent = GetParent()) parent->SendMessage(kMsgSliderValue, WPARAM(GetDlgCtrlID()), LPARAM(v));
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Slider::StopPaging() {
    if (_timer && m_hWnd) {
        KillTimer(kPageDelayTimer);
        KillTimer(kPageRepeatTimer);
    }
    _timer = 0;
    _paging = false;
}

void Slider::OnLButtonDown(UINT, CPoint point) {
    ++_presses;
    _held = true;
    CWnd* capture = CWnd::GetCapture();
    // Remembers another window's capture so that OnLButtonUp can hand it back.
    _previous_capture = capture && capture->m_hWnd != m_hWnd ? capture->m_hWnd : nullptr;
    SetCapture();
    const int at = Along(point);
    if (CRect(_thumb_rect).PtInRect(point)) {
        _dragging = true;
        _drag_origin = at;
        _thumb_origin = Leading();
    } else if (_page_clicks) {
        _paging = true;
        _mouse_inside = true;
        _last_mouse = point;
        _timer = SetTimer(kPageDelayTimer, 500);
        // 1 means a click to the right of or below the thumb's leading edge, 0 one to the left or
        // above. The paging state is complete before the message goes out, because the parent may
        // call SetPos while handling it, and that may stop the paging.
        _page_direction = at >= Leading() ? 1 : 0;
        if (CWnd* parent = GetParent()) parent->SendMessage(kMsgSliderPage, WPARAM(_page_direction), 0);
    } else {
        const int length = ThumbLength();
        SetPosFromPixel(at - length / 2);
        _dragging = true;
        _drag_origin = at;
        // Left unclamped so that the thumb stays centred on the pointer. With length 20 and a
        // press at 5 the origin is -5; moving to 30 asks for 30 - 5 - 5 = 20.
        _thumb_origin = at - length / 2;
    }
}

void Slider::OnMouseMove(UINT, CPoint point) {
    _last_mouse = point;
    if (_dragging) SetPosFromPixel(Along(point) + _thumb_origin - _drag_origin);
    if (_paging) {
        RECT client;
        GetClientRect(&client);
        // Leaving the slider only pauses paging; the timer keeps running and messages resume when
        // the mouse returns.
        _mouse_inside = CRect(client).PtInRect(point) != 0;
    }
}

void Slider::OnLButtonUp(UINT, CPoint point) {
    CWnd* capture = CWnd::GetCapture();
    if (capture && capture->m_hWnd == m_hWnd) ReleaseCapture();
    // The earlier owner may have been destroyed during the press.
    if (_previous_capture && IsWindow(_previous_capture)) ::SetCapture(_previous_capture);
    _previous_capture = nullptr;
    if (_dragging) {
        _dragging = false;
        // This last value is sent with IsDragging already false but HeldPress still giving the
        // press number, since _held is cleared at the end.
        SetPosFromPixel(Along(point) + _thumb_origin - _drag_origin);
    }
    StopPaging();
    _held = false;
}

void Slider::OnTimer(UINT_PTR id) {
    if (id != kPageDelayTimer && id != kPageRepeatTimer) {
        TipHostWnd::OnTimer(id);
        return;
    }
    if (!_paging) {
        StopPaging();
        return;
    }
    if (id == kPageDelayTimer) {
        // The first timer serves only as the delay and would fire again if left running.
        KillTimer(kPageDelayTimer);
        _timer = SetTimer(kPageRepeatTimer, UINT(_repeat_interval));
    }
    if (_mouse_inside)
        if (CWnd* parent = GetParent()) parent->SendMessage(kMsgSliderPage, WPARAM(_page_direction), 0);
}

void Slider::OnPaint() {
    // Made before the early return because it validates the window; otherwise Windows would keep
    // asking for a repaint.
    CPaintDC dc(this);
    if (!_ready || !_composition.IsValid()) return;
    if (_background.IsValid()) _composition.Copy(&_background);
    const Dib* thumb = (!IsWindowEnabled() && _disabled_thumb.IsValid()) ? &_disabled_thumb : &_thumb;
    if (thumb->IsValid()) {
        RECT at = _thumb_rect;
        OffsetRect(&at, _drawing_offset.x, _drawing_offset.y);
        // Uses the size of the image drawn, as the disabled thumb may differ from _thumb_rect.
        at.right = at.left + thumb->Width();
        at.bottom = at.top + thumb->Height();
        _composition.Composite(thumb, thumb, &at, nullptr, true);
    }
    _composition.Draw(&dc);
}

INT_PTR Slider::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    if (info) {
        info->hwnd = m_hWnd;
        info->uId = reinterpret_cast<UINT_PTR>(m_hWnd);
        info->uFlags |= TTF_IDISHWND | 0x80000000;
        info->lpszText = LPSTR_TEXTCALLBACK;
        info->lParam = point.x;
    }
    // The hit number is the x position, so a sideways move counts as a new hit within the same
    // window.
    return point.x;
}

}  // namespace fw::titler
