/*
 * Draws a ruler with draggable markers and turns mouse movement into values of an integer range.
 * CreateFromSkin must load the background and make the buffer before OnPaint draws anything. XOf
 * maps a value to a pixel for painting and hit tests; DragTo maps a pixel back to a value, stores
 * it through the public setters and sends it to the parent. The mouse handlers share _drag_mode
 * and _grab_offset, which tell which marker is held and where it was gripped.
 */
#include "app/uikit/caliper.h"

#include <algorithm>

#include "app/uikit/ui_colors.h"
#include "platform/ui/app.h"
#include "platform/ui/resource.h"

namespace fw {

namespace {
constexpr uint32_t kBeforeInKey = 0x8C0000, kBetweenKey = 0x960000, kAfterOutKey = 0xA00000;
constexpr const char* kWindowName = "KestovaCaliper";
}  // namespace

BOOL Caliper::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_DEFAULT, kWindowName, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// Only the background and the buffer decide success here; the results of loading the markers are
// ignored, and OnPaint tests each marker before drawing it. An existing window is kept and fitted
// to the new skin.
bool Caliper::CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t origin_key, uint32_t control_key,
                             uint32_t track_key, uint32_t in_key, uint32_t out_key, uint32_t position_key) {
    CRect control, track, origin;
    skin.GetWindowReference(control_key, control);
    skin.GetWindowReference(track_key, track);
    skin.GetWindowReference(origin_key, origin);
    // The skin's rectangles share one coordinate system, while painting and mouse points count
    // from the control's corner. With the control at 130 and the track at 140, _track.left becomes
    // 10.
    track.OffsetRect(-control.left, -control.top);
    _track = track;
    if (!m_hWnd && !Create(control, parent, id)) return false;
    if (!skin.GetLayerImage("Background", _background, control, 24, false)) return false;
    _buffer.Free();
    if (!_buffer.Create(_background.Width(), _background.Height(), 24)) return false;
    skin.GetButtonImage("Normal", position_key, _position_marker, 32, false);
    skin.GetButtonImage("Over", position_key, _position_over, 32, false);
    skin.GetButtonImage("Normal", in_key, _in_marker, 32, false);
    skin.GetButtonImage("Over", in_key, _in_over, 32, false);
    skin.GetButtonImage("Normal", out_key, _out_marker, 32, false);
    skin.GetButtonImage("Over", out_key, _out_over, 32, false);
    // Create used the skin's coordinates; this moves the window to its place relative to the
    // origin rectangle. A control at 130 with the origin at 100 lands at x 30 in the parent.
    SetWindowPos(nullptr, control.left - origin.left, control.top - origin.top, control.Width(), control.Height(),
                 SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
}

// Takes the ends in either order, because std::clamp needs the lower bound first: SetRange(90, 10)
// gives 10 to 90. The position and marks keep their values until they are next set.
void Caliper::SetRange(int a, int b) {
    _minimum = std::min(a, b);
    _maximum = std::max(a, b);
}

int Caliper::ClampToRange(int value) const { return std::clamp(value, _minimum, _maximum); }

// Sends no message to the parent, as DragTo alone reports values, so a parent may call this from
// its message handler without starting a loop. An unchanged value causes no repaint.
void Caliper::SetPosition(int value) {
    value = ClampToRange(value);
    if (value == _position) return;
    _position = value;
    if (m_hWnd) Invalidate(FALSE);
}

void Caliper::SetIn(int value) {
    value = ClampToRange(value);
    // The in point stops one unit short of the out point: with _out at 50, SetIn(70) stores 49.
    if (value >= _out) value = _out - 1;
    if (value == _in) return;
    _in = value;
    if (m_hWnd) Invalidate(FALSE);
}

void Caliper::SetOut(int value) {
    value = ClampToRange(value);
    if (value <= _in) value = _in + 1;
    if (value == _out) return;
    _out = value;
    if (m_hWnd) Invalidate(FALSE);
}

void Caliper::SetInOut(int in, int out) {
    in = ClampToRange(in);
    out = ClampToRange(out);
    // The new in point wins over the new out point: SetInOut(40, 30) stores 40 and 41.
    if (out <= in) out = in + 1;
    if (in == _in && out == _out) return;
    _in = in;
    _out = out;
    if (m_hWnd) Invalidate(FALSE);
}

// For a track from 10 to 210 and a range of 0 to 100, value 25 gives 10 + 200 * 25 / 100 = 60. A
// range of one value would divide by zero, so it maps to the track's left end. The product is
// formed in 64 bits because width times value can exceed an int.
int Caliper::XOf(int value) const {
    if (_minimum == _maximum) return _track.left;
    const long long width = _track.right - _track.left;
    return _track.left + static_cast<int>(width * (static_cast<long long>(value) - _minimum) / (_maximum - _minimum));
}

RECT Caliper::PositionMarkerRect() const {
    const int w = _position_marker.Width(), h = _position_marker.Height();
    const int left = XOf(_position) - w / 2, top = _track.top - 2;
    return {left, top, left + w, top + h};
}

RECT Caliper::InMarkerRect() const {
    if (!_show_in_out) return {};
    const int w = _in_marker.Width(), h = _in_marker.Height();
    // The in marker hangs to the left of its point, overlapping it by 5 pixels, and the out marker
    // extends to the right of its own, so close marks can both be gripped. With the point at 60
    // and a width of 12, it spans 53 to 65.
    const int left = XOf(_in) - w + 5, top = _track.bottom - h + 5;
    return {left, top, left + w, top + h};
}

RECT Caliper::OutMarkerRect() const {
    if (!_show_in_out) return {};
    const int w = _out_marker.Width(), h = _out_marker.Height();
    const int left = XOf(_out) - 2, top = _track.bottom - h + 4;
    return {left, top, left + w, top + h};
}

// Stretches a marker's hit area up to the top of the track, so the mark can also be gripped on the
// track above it. A hidden marker's empty rectangle stays empty and is never hit.
RECT Caliper::Extended(RECT r) const {
    if (r.right > r.left) r.top = std::min(r.top, _track.top);
    return r;
}

bool Caliper::OverInOrOut(POINT p) const {
    return _show_in_out && (CRect(Extended(InMarkerRect())).PtInRect(p) || CRect(Extended(OutMarkerRect())).PtInRect(p));
}

// The inverse of XOf, less the grip offset. On a track from 10 to 210 with range 0 to 100, x 113
// and an offset of 3 give (113 - 3 - 10) * 100 / 200 = 50. In mode 0 no marker moves, and the
// parent receives kSeek with the value.
void Caliper::DragTo(int x) {
    const int width = _track.right - _track.left;
    if (width <= 0) return;
    const long long raw = _minimum + (static_cast<long long>(x) - _grab_offset - _track.left) *
                                         (static_cast<long long>(_maximum) - _minimum) / width;
    // Clamped while still 64 bits wide, so a pointer far outside the track cannot overflow the
    // cast.
    const int value = static_cast<int>(std::clamp<long long>(raw, _minimum, _maximum));
    switch (_drag_mode) {
        case 1: SetPosition(value); break;
        case 2: SetIn(value); break;
        case 3: SetOut(value); break;
        default: break;
    }
    // Paint messages wait until the queue is empty, which a steady drag can delay, so the ruler is
    // painted now and the main window's pending areas after the parent has reacted.
    UpdateWindow();
    if (CWnd* parent = GetParent()) parent->SendMessage(kMessage, static_cast<WPARAM>(_drag_mode), value);
    if (CWnd* main = AfxGetMainWnd()) main->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Caliper::OnLButtonDown(UINT, CPoint point) {
    _tracking = true;
    SetFocus();
    SetCapture();
    _drag_mode = 0;
    int marker = 0;
    // Where markers overlap, the position marker is taken first, then in, then out.
    if (CRect(PositionMarkerRect()).PtInRect(point)) {
        _drag_mode = 1;
        marker = _position;
        if (CWnd* parent = GetParent()) parent->SendMessage(kMessage, kDragBegins, 0);
    } else if (_show_in_out && CRect(Extended(InMarkerRect())).PtInRect(point)) {
        _drag_mode = 2;
        marker = _in;
    } else if (_show_in_out && CRect(Extended(OutMarkerRect())).PtInRect(point)) {
        _drag_mode = 3;
        marker = _out;
    }
    if (_drag_mode != 0) {
        // Remembers how far from its point the marker was gripped, so it doesn't jump on the first
        // move: a marker at 60 pressed at 63 keeps an offset of 3.
        _grab_offset = point.x - XOf(marker);
    } else if (CRect(_track).PtInRect(point)) {
        // A press on the bare track seeks once; _drag_mode stays 0, so later moves do not seek
        // again.
        _grab_offset = 0;
        DragTo(point.x);
    }
}

void Caliper::OnMouseMove(UINT, CPoint point) {
    _last_point = point;
    if (_drag_mode != 0) DragTo(point.x);
    const bool over_position = CRect(PositionMarkerRect()).PtInRect(point);
    const bool over_in = _show_in_out && CRect(Extended(InMarkerRect())).PtInRect(point);
    const bool over_out = _show_in_out && CRect(Extended(OutMarkerRect())).PtInRect(point);
    if (over_position != _over_position || over_in != _over_in || over_out != _over_out) {
        _over_position = over_position, _over_in = over_in, _over_out = over_out;
        Invalidate(FALSE);
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        ::TrackMouseEvent(&track);
    }
}

void Caliper::OnLButtonUp(UINT, CPoint point) {
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    _tracking = false;
    if (_drag_mode == 1)
        if (CWnd* parent = GetParent()) parent->SendMessage(kMessage, kDragEnds, 0);
    // Uses the release point as the last step, so after a position drag the parent gets kDragEnds
    // and then a final kPositionDragged. _drag_mode is cleared only afterwards because DragTo
    // reads it.
    if (_drag_mode != 0) DragTo(point.x);
    _drag_mode = 0;
}

void Caliper::OnMouseLeave() {
    _over_position = _over_in = _over_out = false;
    Invalidate(FALSE);
}

BOOL Caliper::OnSetCursor(CWnd*, UINT, UINT) {
    // The program's marker cursor over the in and out points.
    HCURSOR cursor = nullptr;
    // This handler is given no mouse position, so it uses the point saved by OnMouseMove.
    if (OverInOrOut(_last_point)) cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(kMarkerCursor));
    ::SetCursor(cursor ? cursor : ::LoadCursor(IDC_ARROW));
    return TRUE;
}

void Caliper::OnPaint() {
    CPaintDC dc(this);
    if (!_buffer.IsValid() || !_background.IsValid()) return;
    // Everything is drawn over a fresh copy of the background and reaches the screen in one step,
    // which avoids flicker.
    _buffer.Copy(&_background);
    Ui* ui = GetUi();
    const int x_in = XOf(_in), x_out = XOf(_out);
    if (_zones) {
        const RECT before{_track.left, _track.top, x_in, _track.bottom};
        const RECT after{x_out, _track.top, _track.right, _track.bottom};
        const RECT between{x_in, _track.top, x_out, _track.bottom};
        _buffer.Set(ui->ColorOf(kBeforeInKey), &before);
        _buffer.Set(ui->ColorOf(kAfterOutKey), &after);
        _buffer.Set(ui->ColorOf(kBetweenKey), &between);
    } else {
        _buffer.Set(ui->ColorOf(kBetweenKey), &_track);
    }
    const Dib& position = _over_position && _position_over.IsValid() ? _position_over : _position_marker;
    if (position.IsValid()) {
        // Copied, not blended, and cut at the track's ends.
        RECT r = PositionMarkerRect();
        POINT from{0, 0};
        // Skips the image columns left of the track: with the track at 10 and the marker at 4,
        // copying starts at column 6. from.x must be worked out before r.left is overwritten.
        if (r.left < _track.left) from.x = _track.left - r.left, r.left = _track.left;
        r.right = std::min(r.right, _track.right);
        if (r.right > r.left) _buffer.Copy(&position, &r, &from, true);
    }
    if (_show_in_out) {
        const Dib& in = _over_in && _in_over.IsValid() ? _in_over : _in_marker;
        const Dib& out = _over_out && _out_over.IsValid() ? _out_over : _out_marker;
        const RECT in_rect = InMarkerRect(), out_rect = OutMarkerRect();
        if (in.IsValid()) _buffer.Composite(&in, &in, &in_rect);
        if (out.IsValid()) _buffer.Composite(&out, &out, &out_rect);
    }
    _buffer.Draw(&dc);
}

}  // namespace fw
