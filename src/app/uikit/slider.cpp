/*
 * Draws and drives three skinned controls: a slider that can also act as a scroll bar, a round
 * dial and a drag handle. The slider's creating and attaching methods gather pictures from a skin
 * or from resources and pass them to SetUpPictures, which fixes the thumb rectangle, the range and
 * the travel. SetPos turns a value into a thumb place and MoveTo turns a mouse place back into a
 * value, so the two must stay inverse to each other. Input is reported to the parent through
 * synchronous messages, and a parent may call back into the control while it handles one. Painting
 * composes a whole frame in a buffer and then draws it in one go.
 */
#include "app/uikit/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/uikit/skinned_dialog.h"
#include "platform/ui/app.h"
#include "platform/ui/resource.h"

namespace fw {

namespace {

// Copies the picture, at 32 bits.
bool Copy32(const Dib& source, Dib& target) {
    // Frees the old picture first, so a failed copy does not leave the earlier one in place.
    target.Free();
    if (!source.IsValid() || !target.Create(source.Width(), source.Height(), 32)) return false;
    target.Copy(&source, nullptr, nullptr, true);
    // A source without alpha gets full alpha, because Put blends any 32-bit picture and has to
    // show this one solid.
    if (source.BitCount() != 32) target.SetAlpha(255);
    else target.CopyAlpha(&source);
    return true;
}

// Puts `source` over `target` at `at`: through its own alpha when it has one, else as it is.
void Put(Dib& target, const Dib& source, POINT at) {
    // An invalid picture is skipped, so callers may pass optional pictures without a check.
    if (!source.IsValid()) return;
    const RECT r{at.x, at.y, at.x + source.Width(), at.y + source.Height()};
    if (source.BitCount() == 32)
        target.Composite(&source, &source, &r);
    else
        target.Copy(&source, &r, nullptr, true);
}

// Without RDW_INVALIDATE this adds nothing to repaint: it only makes the main window and its
// children paint at once what is already marked invalid, so they keep up during a drag.
void RedrawMainWindow() {
    if (CWnd* main = AfxGetMainWnd()) main->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace

// ---- Slider: set-up -----------------------------------------------------------------------------

bool Slider::MakeWindow(UINT id, CWnd* parent, const RECT& rect) {
    // An existing window is kept, which lets a second call put new pictures on it; the callers
    // then move it with SetWindowPos. A new window lacks WS_VISIBLE and stays hidden until that
    // same SetWindowPos shows it, after the pictures are ready.
    if (m_hWnd) return true;
    if (!SkinnedWnd::Create(id, "Slider", rect, parent, WS_CHILD | WS_CLIPSIBLINGS)) return false;
    // A slider has no child controls to name, and a window with tips of its own would answer for
    // the pointer over it with nothing: its parent names it by its id instead.
    EnableToolTips(FALSE);
    return true;
}

// Takes over the pictures and resets range, thumb and travel. Without thumb_area the thumb moves
// over the size of the background. The range starts as 0 to the area's length in pixels, so
// callers set their own range afterwards. The flags and the background may already have changed
// when it returns false.
bool Slider::SetUpPictures(const Dib& background, const Dib& thumb, const Dib* disabled_thumb, bool stretch,
                           bool page_on_click, bool horizontal, const SIZE* thumb_area, const POINT* thumb_offset,
                           bool snap, const RECT* grip) {
    _stretch = stretch, _page_on_click = page_on_click, _horizontal = horizontal, _snap = snap;
    if (!Copy32(background, _background) || !thumb.IsValid()) return false;
    const int area_w = thumb_area ? thumb_area->cx : background.Width();
    const int area_h = thumb_area ? thumb_area->cy : background.Height();
    _buffer.Free();
    if (!_buffer.Create(area_w, area_h, 32)) return false;
    // Shifts only the drawing of the thumb. Hit tests and travel use _thumb_rect, which leaves the
    // offset out. A null pointer keeps the earlier offset.
    if (thumb_offset) _thumb_offset = *thumb_offset;
    if (stretch) {
        Copy32(thumb, _thumb_source);
        const int segment = grip ? (horizontal ? grip->right - grip->left : grip->bottom - grip->top) : 0;
        const int thumb_length = horizontal ? thumb.Width() : thumb.Height();
        // Without a usable grip nearly the whole thumb counts as one. A thumb 20 wide gets the
        // grip 0 to 19, and SetThumbLength then makes it no shorter than 19 + 4 = 23.
        if (!grip || thumb_length < segment)
            _grip = RECT{0, 0, thumb.Width() - 1, thumb.Height() - 1};
        else
            _grip = *grip;
    } else {
        Copy32(thumb, _thumb_image);
    }
    _disabled_thumb.Free();
    if (disabled_thumb && disabled_thumb->IsValid()) Copy32(*disabled_thumb, _disabled_thumb);
    _minimum = 0;
    _maximum = horizontal ? area_w : area_h;
    const Dib& shown = stretch ? _thumb_source : _thumb_image;
    // A horizontal thumb starts at the left edge; a vertical one is set against the right edge of
    // the area, and SetPos later changes only its top and bottom.
    if (horizontal)
        _thumb_rect = RECT{0, 0, shown.Width(), shown.Height()};
    else
        _thumb_rect = RECT{area_w - shown.Width(), 0, area_w, shown.Height()};
    // ThumbLength reads _thumb_rect, so the rectangle has to be set before this. An area of 200
    // with a thumb of 20 leaves a travel of 180.
    _travel = std::max(0, (horizontal ? area_w : area_h) - ThumbLength());
    // A fraction this large is cut to the full area, so a stretching thumb starts by filling its
    // track with no travel. For a fixed thumb the call does nothing and the travel above stands.
    SetThumbLength(100.0);
    _drawn_position = -1;
    if (m_hWnd) Invalidate(TRUE);
    return true;
}

bool Slider::CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t window_key, uint32_t button_key,
                            bool horizontal, bool snap, bool page_on_click, const POINT* thumb_offset) {
    CRect window;
    if (!skin.GetWindowReference(window_key, window) || window.IsRectEmpty()) return false;
    Dib background, thumb, disabled;
    if (!skin.GetLayerImage("Background", background, window, 32, false)) return false;
    if (!skin.GetButtonImage("Normal", button_key, thumb, 32, false)) return false;
    // The disabled picture is optional: the result is ignored, SetUpPictures takes the picture
    // only if it is valid, and Paint otherwise shows the normal thumb.
    skin.GetButtonImage("Disabled", button_key, disabled, 32, false);
    if (!MakeWindow(id, parent, window)) return false;
    if (!SetUpPictures(background, thumb, &disabled, false, page_on_click, horizontal, nullptr, thumb_offset, snap,
                       nullptr))
        return false;
    SetWindowPos(nullptr, window.left, window.top, window.Width(), window.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
}

bool Slider::CreateFromSkinEx(UINT id, CWnd* parent, Skin& skin, uint32_t window_key, uint32_t button_key,
                              POINT window_offset, bool stretch, uint32_t grip_key, bool page_on_click,
                              bool horizontal, const SIZE* thumb_area, const POINT* thumb_offset, bool snap) {
    CRect window, thumb_rect, grip_rect;
    if (!skin.GetWindowReference(window_key, window) || window.IsRectEmpty()) return false;
    if (!skin.GetButtonReference(button_key, thumb_rect)) return false;
    Dib background, thumb, disabled;
    if (!skin.GetLayerImage("Background", background, window, 32, false)) return false;
    if (!skin.GetLayerImage("Normal", thumb, thumb_rect, 32, false)) return false;
    skin.GetLayerImage("Disabled", disabled, thumb_rect, 32, false);
    const RECT* grip = nullptr;
    RECT relative{};
    // The grip is made relative to the thumb because _grip indexes pixels of the thumb picture. A
    // thumb at 100 with a grip from 110 to 114 gives 10 to 14. A missing or empty grip leaves the
    // pointer null, and SetUpPictures chooses its own.
    if (stretch && skin.GetButtonReference(grip_key, grip_rect) && !grip_rect.IsRectEmpty()) {
        relative = RECT{grip_rect.left - thumb_rect.left, grip_rect.top - thumb_rect.top,
                        grip_rect.right - thumb_rect.left, grip_rect.bottom - thumb_rect.top};
        grip = &relative;
    }
    // Moved only after the background has been cut out, since the skin is read at the window's
    // place there and not at the shifted place.
    window.OffsetRect(window_offset.x, window_offset.y);
    if (!MakeWindow(id, parent, window)) return false;
    if (!SetUpPictures(background, thumb, &disabled, stretch, page_on_click, horizontal, thumb_area, thumb_offset,
                       snap, grip))
        return false;
    SetWindowPos(nullptr, window.left, window.top, window.Width(), window.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
    if (stretch) SetThumbLength(100.0);
    return true;
}

// Needs a control that already has a window. The control keeps its top left corner in the parent
// but takes the size of the track picture.
bool Slider::AttachDialogSlider(CWnd* parent) {
    if (!m_hWnd || !parent) return false;
    Dib track, alpha, thumb, disabled;
    if (!track.LoadResource("DIALOG_SLIDER_BGD", false, true) || !thumb.LoadResource("DIALOG_SLIDER_THUMB", false, true))
        return false;
    alpha.LoadResource("DIALOG_SLIDER_BGD_ALPHA", false, true);
    // Looks for the resource before loading it, as a dialog skin may come without a disabled
    // thumb.
    if (::FindResource(nullptr, "DIALOG_SLIDER_THUMB_X", RT_BITMAP)) disabled.LoadResource("DIALOG_SLIDER_THUMB_X", false, true);
    CRect place;
    GetWindowRect(&place);
    parent->ScreenToClient(&place);
    Dib background;
    if (!background.Create(track.Width(), track.Height(), 24)) return false;
    const Dib& dialog = TDialog::GetBackgroundDib();
    const POINT from = place.TopLeft();
    // Starts from the part of the dialog's picture that lies under the control, so the dialog
    // shows through where the track's alpha lets it. The slider paints its whole area itself and
    // nothing behind it would be seen otherwise.
    if (dialog.IsValid()) background.Copy(&dialog, nullptr, &from, true);
    if (alpha.IsValid())
        background.Composite(&track, &alpha);
    else
        background.Copy(&track, nullptr, nullptr, true);
    const POINT offset{0, 1};
    if (!SetUpPictures(background, thumb, &disabled, false, false, true, nullptr, &offset, false, nullptr)) return false;
    SetWindowPos(nullptr, place.left, place.top, track.Width(), track.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
}

// Works on an existing control as AttachDialogSlider does, but takes the pictures from the skin,
// lays the track down without blending and has no disabled thumb.
bool Slider::AttachSkinnedSlider(CWnd* parent, Skin& skin) {
    if (!m_hWnd || !parent) return false;
    Dib track, thumb;
    if (!skin.GetWindowImage("Slider bgd", 0x0000FF, track, 24, false)) return false;
    if (!skin.GetButtonImage("Normal", 0xFF3C00, thumb, 24, false)) return false;
    CRect place;
    GetWindowRect(&place);
    parent->ScreenToClient(&place);
    const Dib& dialog = TDialog::GetBackgroundDib();
    Dib background;
    if (!background.Create(track.Width(), track.Height(), 24)) return false;
    const POINT from = place.TopLeft();
    if (dialog.IsValid()) background.Copy(&dialog, nullptr, &from, true);
    background.Copy(&track, nullptr, nullptr, true);
    const POINT offset{0, 1};
    if (!SetUpPictures(background, thumb, nullptr, false, false, true, nullptr, &offset, false, nullptr)) return false;
    SetWindowPos(nullptr, place.left, place.top, track.Width(), track.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
}

bool Slider::AttachEffectSlider(CWnd* parent, Skin& skin) {
    if (!m_hWnd || !parent) return false;
    Dib background, track, thumb;
    if (!skin.GetWindowImage("Background", 0x0000FF, background, 24, false)) return false;
    if (!skin.GetWindowImage("Slider bgd", 0x0000FF, track, 32, false)) return false;
    if (!skin.GetButtonImage("Normal", 0xFF3200, thumb, 32, false)) return false;
    // Blends the track into the background once, through the track's own alpha, so that Paint has
    // a single picture to copy under the thumb.
    background.Composite(&track, &track);
    CRect place;
    GetWindowRect(&place);
    parent->ScreenToClient(&place);
    const POINT offset{0, 1};
    if (!SetUpPictures(background, thumb, nullptr, false, false, true, nullptr, &offset, false, nullptr)) return false;
    SetWindowPos(nullptr, place.left, place.top, background.Width(), background.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
}

// ---- Slider: values -----------------------------------------------------------------------------

int Slider::ThumbLength() const {
    const Dib& thumb = _stretch && !_thumb_image.IsValid() ? _thumb_source : _thumb_image;
    (void)thumb;
    return _horizontal ? _thumb_rect.right - _thumb_rect.left : _thumb_rect.bottom - _thumb_rect.top;
}

// Accepts the ends in either order: 10 and -5 give -5 to 10. The position and the thumb stay as
// they are until SetPos is called. The last drawn value is dropped because the same value may now
// belong at another offset.
void Slider::SetRange(int a, int b) {
    _minimum = std::min(a, b);
    _maximum = std::max(a, b);
    _drawn_position = -1;
}

int Slider::ClampToRange(int value) const { return std::clamp(value, _minimum, _maximum); }

// Snaps, steps, clamps and then places the thumb, without telling the parent. MoveTo is the path
// that reports.
void Slider::SetPos(int value) {
    if (_snap) {
        // A centre of 0 means the middle of the range, and a threshold below 1 means three
        // hundredths of its width. For 0 to 200 that is centre 100 and threshold 6: 95 snaps to
        // 100, 94 does not.
        const int c = _centre != 0 ? _centre : (_minimum + _maximum) / 2;
        const int t = _snap_threshold >= 1 ? _snap_threshold : (_maximum - _minimum) * 3 / 100;
        if (std::abs(value - c) < t) value = c;
    }
    // Steps are counted from the minimum and the remainder is dropped, so with minimum 0 and step
    // 5 the value 13 becomes 10. This follows the snap, so a centre that is not on a step is
    // rounded too.
    int v = _minimum + _step * ((value - _minimum) / _step);
    v = ClampToRange(v);
    _position = v;
    if (v == _drawn_position) return;
    _drawn_position = v;
    const long long range = static_cast<long long>(_maximum) - _minimum;
    // The product is taken in 64 bits because range times travel can exceed an int. With range 0
    // to 100 and travel 200, value 25 gives offset 50. An empty range gives 0 and avoids a
    // division by zero.
    const int offset = range == 0 ? 0 : static_cast<int>((static_cast<long long>(v) - _minimum) * _travel / range);
    if (_horizontal) {
        const int width = _thumb_rect.right - _thumb_rect.left;
        _thumb_rect.left = offset;
        _thumb_rect.right = offset + width;
    } else {
        const int height = _thumb_rect.bottom - _thumb_rect.top;
        // The maximum is at the top, so the offset counts up from the bottom: travel 200 and
        // offset 50 put the top at 150. With an empty range the thumb rests at the bottom.
        _thumb_rect.top = range == 0 ? _travel : _travel - offset;
        _thumb_rect.bottom = _thumb_rect.top + height;
    }
    if (m_hWnd) Invalidate(FALSE);
    // Paging ends when the thumb arrives under the pointer. The slider does not move itself on a
    // page message, so this relies on the parent answering with SetPos.
    if (_paging && CRect(_thumb_rect).PtInRect(_last_point)) StopPaging();
}

// Takes the wanted place of the thumb's leading edge and works back to a value. With range 0 to
// 100 and travel 200, edge 50 is 25 on a horizontal slider and 75 on a vertical one.
void Slider::MoveTo(int edge) {
    // A thumb that fills its track has nowhere to go, and the division below needs a travel above
    // zero.
    if (_travel == 0) return;
    const long long along = _horizontal ? edge : _travel - edge;
    const long long range = static_cast<long long>(_maximum) - _minimum;
    const long long raw = _minimum + range * along / _travel;
    const int value = static_cast<int>(std::clamp<long long>(raw, _minimum, _maximum));
    SetPos(value);
    // Paints the thumb before the parent's handler runs, so slow work there does not hold the
    // thumb back.
    UpdateWindow();
    // Sends the value from before snap and step. With minimum 0, step 10 and no snap, a drag to 25
    // sends 25 while GetPos returns 20.
    if (CWnd* parent = GetParent()) parent->SendMessage(MSG_SLIDER_MOVED, static_cast<WPARAM>(GetDlgCtrlID()), value);
    RedrawMainWindow();
}

// The fraction is the thumb's share of the area: 0.25 of 200 gives 50. It resizes the thumb, works
// out the travel anew and puts the thumb at the start of the area, so SetPos has to follow to
// place it. Sliders with a fixed thumb return at once.
void Slider::SetThumbLength(double fraction) {
    if (!_stretch || !_thumb_source.IsValid()) return;
    const int area = _horizontal ? _buffer.Width() : _buffer.Height();
    const int grip_length = _horizontal ? _grip.right - _grip.left : _grip.bottom - _grip.top;
    int length = static_cast<int>(std::lround(area * fraction));
    if (length > area || _maximum == _minimum) length = area;
    // Leaves room for the whole grip and two pixels at each end, which the shrinking branch below
    // copies unchanged.
    length = std::max(length, grip_length + 4);
    const int across = _horizontal ? _thumb_source.Height() : _thumb_source.Width();
    if (_horizontal) {
        _thumb_rect.left = 0, _thumb_rect.right = length;
    } else {
        _thumb_rect.top = 0, _thumb_rect.bottom = length;
    }
    _travel = std::max(area - length, 0);
    _drawn_position = 0;

    // The thumb of the new length: the grip keeps its pixels, the parts beside it stretch.
    _thumb_image.Free();
    if (_horizontal ? !_thumb_image.Create(length, across, 32) : !_thumb_image.Create(across, length, 32)) return;
    const int source_length = _horizontal ? _thumb_source.Width() : _thumb_source.Height();
    auto line = [&](int to, int from) {
        // A grip that starts at 0 makes the stretching code ask for column -1; the clamp turns
        // that into the first column.
        from = std::clamp(from, 0, source_length - 1);
        if (to < 0 || to >= length) return;
        const RECT target = _horizontal ? RECT{to, 0, to + 1, across} : RECT{0, to, across, to + 1};
        const POINT source = _horizontal ? POINT{from, 0} : POINT{0, from};
        _thumb_image.Copy(&_thumb_source, &target, &source, true);
        _thumb_image.CopyAlpha(&_thumb_source, &target, &source);
    };
    const int g0 = _horizontal ? _grip.left : _grip.top;
    const int g1 = _horizontal ? _grip.right : _grip.bottom;
    const int grip = g1 - g0;
    if (length > source_length) {
        // Keeps both ends and centres the grip, and fills the gaps by repeating the column on
        // either side of it. Source 20, grip 8 to 12 and length 40 give n = 18: columns 0 to 7 are
        // copied, 8 to 17 repeat column 7, 18 to 21 hold the grip, 22 to 31 repeat column 12, and
        // 32 to 39 take the last eight.
        const int n = (length - grip) / 2;
        for (int i = 0; i < std::min(g0, n); ++i) line(i, i);
        for (int i = g0; i < n; ++i) line(i, g0 - 1);
        for (int i = 0; i < grip; ++i) line(n + i, g0 + i);
        const int right_part = source_length - g1;
        const int remaining = length - (n + grip);
        const int tail = std::min(right_part, remaining);
        for (int i = n + grip; i < length - tail; ++i) line(i, g1);
        for (int i = 0; i < tail; ++i) line(length - tail + i, source_length - tail + i);
    } else if (length < source_length) {
        // Keeps two columns at each end and cuts the middle from around the grip. Source 20, grip
        // 8 to 12 and length 12 give start 6, so columns 6 to 13 land on 2 to 9 and the grip sits
        // centred at 4 to 7.
        for (int i = 0; i < 2; ++i) line(i, i);
        const int start = grip + 4 < length ? g0 - (length - grip - 4) / 2 : g0;
        for (int i = 2; i < length - 2; ++i) line(i, start + (i - 2));
        for (int i = 0; i < 2; ++i) line(length - 2 + i, source_length - 2 + i);
    } else {
        for (int i = 0; i < length; ++i) line(i, i);
    }
    _drawn_position = -1;
    if (m_hWnd) Invalidate(TRUE);
}

void Slider::Enable(bool enable) {
    // A drag in progress is dropped along with the capture, or later mouse moves would go on
    // moving a disabled slider.
    if (!enable && _dragging) {
        _dragging = false;
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    }
    if (m_hWnd) {
        EnableWindow(enable);
        Invalidate(TRUE);
        UpdateWindow();
    }
}

void Slider::StopPaging() {
    if (!_paging) return;
    _paging = false;
    if (m_hWnd) {
        // Both timers are stopped, because paging may end before or after the first has handed
        // over to the second.
        KillTimer(kFirstPageTimer);
        KillTimer(kPageRepeatTimer);
    }
}

// ---- Slider: input and painting -----------------------------------------------------------------

void Slider::Paint(CDC* dc) {
    if (!_buffer.IsValid()) return;
    // The frame is built in the buffer and drawn once. As WM_ERASEBKGND does nothing, the thumb
    // moves without flicker.
    _buffer.Copy(&_background, nullptr, nullptr, true);
    _buffer.SetAlpha(255);
    const Dib& thumb = (!IsWindowEnabled() && _disabled_thumb.IsValid()) ? _disabled_thumb : _thumb_image;
    Put(_buffer, thumb, POINT{_thumb_rect.left + _thumb_offset.x, _thumb_rect.top + _thumb_offset.y});
    _buffer.Draw(dc);
}

LRESULT Slider::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    const CPoint point(lparam);
    switch (message) {
        case WM_ERASEBKGND:
            return TRUE;
        case WM_PAINT: {
            // Constructing this marks the window as painted even when Paint returns early;
            // otherwise WM_PAINT would keep coming.
            CPaintDC dc(this);
            Paint(&dc);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            // Keeps the moves and the release coming here when the pointer leaves the window.
            SetCapture();
            _last_point = point;
            const int p = Along(point);
            const int length = ThumbLength();
            if (CRect(_thumb_rect).PtInRect(point)) {
                _dragging = true;
                // The press point and the thumb's place then are kept for the whole drag, so steps
                // and snaps do not add up. Pressed at 57 with the edge at 50, a move to 80 asks
                // for edge 80 + 50 - 57 = 73.
                _drag_anchor = p;
                _drag_origin = LeadingEdge();
            } else if (_page_on_click) {
                // The state and the timer are set before the parent is told, because its SetPos
                // may bring the thumb under the pointer and end the paging within that very call.
                _paging = true;
                _inside = true;
                SetTimer(kFirstPageTimer, 500);
                const bool towards_max_edge = p >= LeadingEdge();
                // Along a vertical slider the maximum is at the top.
                _page_direction = _horizontal ? (towards_max_edge ? 1 : 0) : (towards_max_edge ? 0 : 1);
                if (CWnd* parent = GetParent()) parent->SendMessage(MSG_SLIDER_PAGE, static_cast<WPARAM>(_page_direction), 0);
            } else {
                _dragging = true;
                // Centres the thumb on the click and goes on as a drag: a thumb 20 long clicked at
                // 100 moves its edge to 90.
                MoveTo(p - length / 2);
                _drag_anchor = p;
                _drag_origin = p - length / 2;
            }
            return 0;
        }
        case WM_MOUSEMOVE: {
            _last_point = point;
            if (_dragging) MoveTo(Along(point) + _drag_origin - _drag_anchor);
            if (_paging) {
                CRect client;
                GetClientRect(&client);
                // Leaving the window only pauses paging: the timer runs on without messages until
                // the pointer returns.
                _inside = client.PtInRect(point) != 0;
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (::GetCapture() == m_hWnd) ::ReleaseCapture();
            if (_dragging) {
                // Cleared before the last move, so a parent that asks IsDragging while handling
                // that message sees the drag as finished.
                _dragging = false;
                MoveTo(Along(point) + _drag_origin - _drag_anchor);
            }
            if (_paging) StopPaging();
            return 0;
        }
        case WM_TIMER: {
            // The first tick starts the repeat timer and then also pages itself. With the default
            // repeat of 100 ms, pages are sent at the press and about 500, 600 and 700 ms after
            // it.
            if (wparam == kFirstPageTimer) {
                KillTimer(kFirstPageTimer);
                if (_paging) SetTimer(kPageRepeatTimer, _repeat_ms);
            }
            if (wparam == kFirstPageTimer || wparam == kPageRepeatTimer) {
                if (_paging) {
                    if (_inside)
                        if (CWnd* parent = GetParent()) parent->SendMessage(MSG_SLIDER_PAGE, static_cast<WPARAM>(_page_direction), 0);
                } else {
                    // A tick left over after paging has ended removes its own timer.
                    KillTimer(wparam);
                }
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return SkinnedWnd::WindowProc(message, wparam, lparam);
}

// ---- DibDial ------------------------------------------------------------------------------------

DibDial::~DibDial() {
    // The list owns its pictures as plain pointers; Create also deletes them before it fills the
    // list again.
    for (Dib* image : _images) delete image;
}

// Loads a picture for each position and the shared layers, and makes the window only if there is
// none, so it can be called again to change the skin.
bool DibDial::Create(UINT id, CWnd* parent, Skin& skin, int positions, uint32_t window_key,
                     uint32_t first_position_key, uint32_t bitmap_key) {
    if (!skin.IsLoaded() || positions <= 0) return false;
    _count = positions;
    for (Dib* image : _images) delete image;
    _images.clear();
    _rects.assign(static_cast<size_t>(positions), RECT{});
    CRect window, bitmap;
    skin.GetWindowReference(window_key, window);
    skin.GetLayerRect("Bitmap reference", bitmap_key, bitmap);
    // Makes the dial picture's place relative to the control, since it is drawn in the control's
    // buffer.
    _placement = RECT{bitmap.left - window.left, bitmap.top - window.top,
                      bitmap.left - window.left + bitmap.Width(), bitmap.top - window.top + bitmap.Height()};
    if (!skin.GetLayerImage("Dial Normal", _normal, window, 32, false) ||
        !skin.GetLayerImage("Dial Down", _down, window, 32, false) ||
        !skin.GetLayerImage("Dial Disabled", _disabled, window, 32, false) ||
        !skin.GetLayerImage("Background", _background, window, 32, false))
        return false;
    _buffer.Free();
    _buffer.Create(_background.Width(), _background.Height(), 32);
    // Only the green byte of the first key counts; each further position adds 5 to it and wraps at
    // 256. A green of 0x10 gives the keys 0xFF1000, 0xFF1500 and 0xFF1A00.
    const uint32_t green = (first_position_key >> 8) & 0xFF;
    for (int i = 0; i < positions; ++i) {
        const uint32_t key = 0xFF0000 | (((green + 5u * static_cast<uint32_t>(i)) % 256u) << 8);
        skin.GetButtonReference(key, _rects[static_cast<size_t>(i)]);
        auto* image = new Dib;
        // Layers are named by angle: with 8 positions they are "Dial 0", "Dial 45" and so on up to
        // "Dial 315". The picture is added to the list even if it fails to load, so that index and
        // position stay matched.
        skin.GetLayerImage("Dial " + std::to_string(i * (360 / positions)), *image, bitmap, 32, false);
        _images.push_back(image);
    }
    if (!m_hWnd && !CWnd::Create(WC_DEFAULT, "DibDialControl", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, window, parent, id))
        return false;
    return true;
}

// Takes any index: one outside the positions means no selection, which OnPaint shows as the first
// picture without the pressed part. The parent is not told.
void DibDial::SetSelection(int index) {
    _selection = index;
    if (m_hWnd) Invalidate(TRUE);
}

void DibDial::OnPaint() {
    CPaintDC dc(this);
    if (!_buffer.IsValid()) return;
    _buffer.Copy(&_background, nullptr, nullptr, true);
    _buffer.SetAlpha(255);
    const int shown = _selection >= 0 && _selection < _count ? _selection : 0;
    if (shown < static_cast<int>(_images.size()) && _images[static_cast<size_t>(shown)]->IsValid())
        Put(_buffer, *_images[static_cast<size_t>(shown)], POINT{_placement.left, _placement.top});
    if (IsWindowEnabled()) {
        if (_selection >= 0 && _selection < _count) {
            // The down picture only inside the selected position, in the control's coordinates.
            CRect r = _rects[static_cast<size_t>(_selection)];
            CRect window;
            GetWindowRect(&window);
            if (CWnd* parent = GetParent()) parent->ScreenToClient(&window);
            // The position rectangles are kept in the coordinates the window was created with, so
            // the control's place in the parent is taken off. A control at (100, 50) and a
            // rectangle starting at (110, 60) give (10, 10), the same spot in the target and in
            // the pressed picture.
            r.OffsetRect(-window.left, -window.top);
            const POINT from = r.TopLeft();
            _buffer.Composite(&_down, &_down, &r, &from);
        }
        Put(_buffer, _normal, POINT{0, 0});
    } else {
        Put(_buffer, _disabled, POINT{0, 0});
    }
    _buffer.Draw(&dc);
}

void DibDial::OnLButtonUp(UINT, CPoint point) {
    CRect window;
    GetWindowRect(&window);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&window);
    // The number of positions stands for a miss. The first rectangle that holds the point wins.
    int hit = _count;
    for (int i = 0; i < _count; ++i) {
        CRect r = _rects[static_cast<size_t>(i)];
        r.OffsetRect(-window.left, -window.top);
        if (r.PtInRect(point)) {
            hit = i;
            break;
        }
    }
    // A miss keeps the selection and sends changed 0 with the count, for example 8 on a dial of 8.
    // A click on the selected position also sends changed 0, but with its index.
    const bool changed = hit < _count && hit != _selection;
    if (hit < _count) _selection = hit;
    Invalidate(TRUE);
    UpdateWindow();
    if (CWnd* parent = GetParent()) parent->SendMessage(MSG_DIAL_CLICKED, changed, hit);
    Default();
}

// ---- DibHandle ----------------------------------------------------------------------------------

bool DibHandle::Create(UINT id, int placement, CWnd* parent, Skin& skin, uint32_t bitmap_key) {
    if (!skin.IsLoaded() || !parent) return false;
    if (!skin.GetLayerImageAt("Bitmap", "Bitmap reference", bitmap_key, _picture, 32, false)) return false;
    _placement = placement;
    static const char* const kCursors[] = {IDC_SIZENESW, IDC_SIZENWSE, IDC_SIZENWSE, IDC_SIZENESW,
                                           IDC_SIZENS,   IDC_SIZENS,   IDC_SIZEWE,   IDC_SIZEWE};
    // Clamped because the placement indexes the table of eight cursors. Corners get the diagonal
    // that fits them, top and bottom the vertical arrows, and the sides the horizontal ones.
    _cursor = ::LoadCursor(kCursors[std::clamp(placement, 0, 7)]);
    if (!m_hWnd) {
        const RECT at{0, 0, _picture.Width(), _picture.Height()};
        if (!CWnd::Create(WC_DEFAULT, "DibHandle", WS_CHILD | WS_VISIBLE, at, parent, id)) return false;
    }
    // Comes last, as it needs both the window and the size of the picture.
    Reposition();
    return true;
}

// Gives the handle's top left corner and needs a parent, which Reposition checks. In a parent of
// 200 by 100, a 10 by 10 picture goes to (190, 90) for placement 2 and to (95, 0) for placement 4.
POINT DibHandle::PlacementPoint() const {
    CRect p;
    GetParent()->GetWindowRect(&p);
    const int pw = p.Width(), ph = p.Height(), w = _picture.Width(), h = _picture.Height();
    switch (_placement) {
        case 0: return {pw - w, 0};
        case 1: return {0, 0};
        case 2: return {pw - w, ph - h};
        case 3: return {0, ph - h};
        case 4: return {pw / 2 - w / 2, 0};
        case 5: return {pw / 2 - w / 2, ph - h};
        case 6: return {pw - w, ph / 2 - h / 2};
        default: return {0, ph / 2 - h / 2};
    }
}

// Uses the parent's size at the time of the call. The handle does not follow a resize by itself,
// so this has to be called again after one.
void DibHandle::Reposition() {
    if (!m_hWnd || !GetParent()) return;
    const POINT at = PlacementPoint();
    SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reports in the parent's coordinates because the handle itself can move during a drag. Each
// coordinate keeps only 16 bits, and a drag beyond the parent's top or left edge gives negative
// ones, so the receiver must read them as signed.
LPARAM DibHandle::ParentPoint(CPoint point) const {
    POINT p = point;
    ClientToScreen(&p);
    GetParent()->ScreenToClient(&p);
    return MAKELPARAM(p.x, p.y);
}

void DibHandle::OnPaint() {
    CPaintDC dc(this);
    if (_picture.IsValid()) _picture.DrawBlended(&dc);
}

// Capture keeps the drag going when the pointer outruns the small handle.
void DibHandle::OnLButtonDown(UINT, CPoint) { SetCapture(); }

void DibHandle::OnMouseMove(UINT flags, CPoint point) {
    if ((flags & MK_LBUTTON) && GetParent())
        GetParent()->SendMessage(MSG_HANDLE_DRAG, static_cast<WPARAM>(GetDlgCtrlID()), ParentPoint(point));
}

void DibHandle::OnLButtonUp(UINT, CPoint point) {
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (GetParent()) GetParent()->SendMessage(MSG_HANDLE_DROP, static_cast<WPARAM>(GetDlgCtrlID()), ParentPoint(point));
}

BOOL DibHandle::OnSetCursor(CWnd*, UINT, UINT) {
    ::SetCursor(_cursor);
    // TRUE ends the handling here, so the default procedure does not put the window class's cursor
    // back.
    return TRUE;
}

}  // namespace fw
