/*
 * Places tracks as points in a rectangular room and lets the user drag them or the host set them
 * through Call. Track positions are kept in units of 0 to kScale; PointOf turns them into pixels
 * for drawing and hit testing, and DragTo does the reverse. A drag runs from BeginDrag through
 * DragTo to EndDrag, with _dragging holding the track's id, or a negative number when there is
 * none. Mode 0 pins the points to the middle line and leaves the stored front_back untouched.
 * Changes made through Call repaint but send no events.
 */
#include "controls/space_pan.h"

#include <algorithm>
#include <string>

#include "controls/control_window.h"

namespace fw::controls {
namespace {

constexpr int kPointRadius = 6;
// Wider than kPointRadius, so a point at the very edge of the room still lies wholly inside the
// client area.
constexpr int kMargin = 10;

class SpacePanWindow : public ControlWindow {
public:
    explicit SpacePanWindow(SpacePan* pan) : _pan(pan) {}

protected:
    void Paint(CDC* dc, const RECT& client) override { _pan->Draw(dc, client); }
    void OnLButtonDown(UINT, CPoint point) override {
        RECT client;
        GetClientRect(&client);
        // Capture is taken even when no point is hit; the drag methods then return at once because
        // _dragging is negative.
        SetCapture();
        _pan->BeginDrag(point, client);
    }
    void OnMouseMove(UINT, CPoint point) override {
        if (CWnd::GetCapture() != this) return;
        RECT client;
        GetClientRect(&client);
        _pan->DragTo(point, client);
    }
    void OnLButtonUp(UINT, CPoint) override {
        if (CWnd::GetCapture() == this) ::ReleaseCapture();
    }
    // Reached both when button-up releases the capture and when another window takes it, so a drag
    // cannot outlast the capture.
    void OnCaptureChanged(CWnd*) override { _pan->EndDrag(); }

private:
    SpacePan* _pan;
};

}  // namespace

// Looks up without inserting, unlike the [] operator used for writes, so asking about an unknown
// track does not create it.
const SpacePan::Track* SpacePan::Find(int track) const {
    const auto found = _tracks.find(track);
    return found == _tracks.end() ? nullptr : &found->second;
}

RECT SpacePan::Room(const RECT& client) {
    return RECT{client.left + kMargin, client.top + kMargin, client.right - kMargin, client.bottom - kMargin};
}

POINT SpacePan::PointOf(const Track& track, const RECT& client) const {
    const RECT room = Room(client);
    // The -1 makes kScale land on the last pixel inside the room. The lower limit of 1 matters in
    // DragTo, which uses the same sizes as divisors when the window is smaller than its margins.
    const int w = std::max<int>(1, room.right - room.left - 1), h = std::max<int>(1, room.bottom - room.top - 1);
    const int front_back = _mode == 0 ? kMiddle : track.front_back;
    return POINT{room.left + track.balance * w / kScale, room.top + front_back * h / kScale};
}

int SpacePan::TrackAt(POINT point, const RECT& client) const {
    // The current track wins where points overlap.
    auto near = [&](int id) {
        const auto found = _tracks.find(id);
        if (found == _tracks.end() || !found->second.enabled) return false;
        const POINT p = PointOf(found->second, client);
        return std::abs(p.x - point.x) <= kPointRadius + 2 && std::abs(p.y - point.y) <= kPointRadius + 2;
    };
    if (near(_current)) return _current;
    for (const auto& [id, track] : _tracks)
        if (near(id)) return id;
    return -1;
}

void SpacePan::BeginDrag(POINT point, const RECT& client) {
    _dragging = TrackAt(point, client);
    if (_dragging < 0) return;
    // The grabbed track becomes the current one before the event goes out, so a handler that asks
    // for the current track gets this one.
    _current = _dragging;
    Repaint();
    Fire(kEventDragStart, {ShortValue(_dragging), ShortValue(Axis())});
}

void SpacePan::DragTo(POINT point, const RECT& client) {
    if (_dragging < 0) return;
    Track& track = _tracks[_dragging];
    const RECT room = Room(client);
    const int w = std::max<int>(1, room.right - room.left - 1), h = std::max<int>(1, room.bottom - room.top - 1);
    // Clamping lets the pointer leave the room while the point stays on the nearest edge.
    const int balance = std::clamp(static_cast<int>((point.x - room.left) * kScale / w), 0, kScale);
    const int front_back = std::clamp(static_cast<int>((point.y - room.top) * kScale / h), 0, kScale);
    // In mode 0 vertical movement does not count: it neither changes the track nor sends an event.
    const bool moved = balance != track.balance || (_mode != 0 && front_back != track.front_back);
    if (!moved) return;
    track.balance = balance;
    if (_mode != 0) track.front_back = front_back;
    Repaint();
    Fire(kEventMoved, {ShortValue(_dragging), ShortValue(Axis())});
}

void SpacePan::EndDrag() {
    if (_dragging < 0) return;
    // The id is saved and _dragging cleared before the event, so a handler that leads back here
    // does not end the drag twice.
    const int track = _dragging;
    _dragging = -1;
    Fire(kEventDragEnd, {ShortValue(track), ShortValue(Axis())});
}

void SpacePan::Draw(CDC* dc, const RECT& client) {
    dc->FillSolidRect(&client, GetThemeColor("panel"));
    const RECT room = Room(client);
    CBrush floor(GetThemeColor("window"));
    CPen edge(PS_SOLID, 1, GetThemeColor("line"));
    CBrush* old_brush = dc->SelectObject(&floor);
    CPen* old_pen = dc->SelectObject(&edge);
    dc->RoundRect(room.left, room.top, room.right, room.bottom, 8, 8);
    // Cross-hairs through the middle; in stereo only the left-right line.
    const int mx = (room.left + room.right) / 2, my = (room.top + room.bottom) / 2;
    dc->MoveTo(room.left + 4, my);
    dc->LineTo(room.right - 4, my);
    if (_mode != 0) {
        dc->MoveTo(mx, room.top + 4);
        dc->LineTo(mx, room.bottom - 4);
    }
    dc->SetBkMode(TRANSPARENT);
    for (const auto& [id, track] : _tracks) {
        if (!track.enabled) continue;
        const POINT p = PointOf(track, client);
        const bool current = id == _current;
        CBrush fill(GetThemeColor(current ? "accent" : "secondary"));
        CPen ring(PS_SOLID, 1, GetThemeColor(current ? "text" : "line"));
        dc->SelectObject(&fill);
        dc->SelectObject(&ring);
        dc->Ellipse(p.x - kPointRadius, p.y - kPointRadius, p.x + kPointRadius + 1, p.y + kPointRadius + 1);
        // The track's brush and pen are destroyed at the end of this pass, so they must be
        // deselected first.
        dc->SelectObject(old_brush);
        dc->SelectObject(&edge);
    }
    dc->SelectObject(old_pen);
    dc->SelectObject(old_brush);
}

HRESULT SpacePan::Call(DISPID id, WORD flags, const Arguments& args, VARIANT* result) {
    int track = 0, value = 0;
    // The two helpers check the argument count before converting, and they fill the shared track
    // and value variables. The cases must test the result before using either.
    auto two = [&]() -> HRESULT {
        if (args.Count() != 2) return DISP_E_BADPARAMCOUNT;
        return args.Int(0, &track) && args.Int(1, &value) ? S_OK : DISP_E_TYPEMISMATCH;
    };
    auto one = [&]() -> HRESULT {
        if (args.Count() != 1) return DISP_E_BADPARAMCOUNT;
        return args.Int(0, &value) ? S_OK : DISP_E_TYPEMISMATCH;
    };
    // Methods and properties have separate switches. A call flagged both as a method and as a
    // property get is taken as a method.
    if (flags & DISPATCH_METHOD) {
        HRESULT hr = S_OK;
        switch (id) {
        case kSetBalance:
        case kSetFrontBack:
            // The arguments are checked first because the [] below creates a track that does not
            // exist yet; a bad call must not leave one behind.
            if (FAILED(hr = two())) return hr;
            (id == kSetBalance ? _tracks[track].balance : _tracks[track].front_back) = std::clamp(value, 0, kScale);
            break;
        case kGetBalance:
        case kGetFrontBack: {
            if (FAILED(hr = one())) return hr;
            const Track* found = Find(value);
            // An unknown track answers with the middle position.
            const int answer = !found ? kMiddle : id == kGetBalance ? found->balance : found->front_back;
            if (result) *result = ShortValue(answer);
            // Returns here because a query changes nothing and needs no repaint.
            return S_OK;
        }
        case kEnable:
            if (FAILED(hr = two())) return hr;
            _tracks[track].enabled = value != 0;
            break;
        case kSetPanningMode:
            if (FAILED(hr = one())) return hr;
            if (value < 0 || value > 2) return E_INVALIDARG;
            _mode = value;
            break;
        case kSetCurrentTrack:
            if (FAILED(hr = one())) return hr;
            // A negative number is accepted and means that no track is current; the properties
            // below handle that case.
            _current = value;
            break;
        case kSetNumChannels:
            if (FAILED(hr = one())) return hr;
            if (value < 0) return E_INVALIDARG;
            _channels = value;
            break;
        default: return DISP_E_MEMBERNOTFOUND;
        }
        Repaint();
        return S_OK;
    }
    const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    if (put && FAILED(one())) return DISP_E_TYPEMISMATCH;
    // The track properties act on the current track. With a nonnegative id the track is created if
    // absent, even for a get; a negative id gives null.
    Track* current = _current >= 0 ? &_tracks[_current] : nullptr;
    switch (id) {
    case kBalanceProperty:
    case kFrontBackProperty: {
        // With no current track a put fails, while a get still succeeds and answers the middle.
        if (!current) return put ? E_UNEXPECTED : (result ? (*result = LongValue(kMiddle), S_OK) : S_OK);
        int& field = id == kBalanceProperty ? current->balance : current->front_back;
        if (put) field = std::clamp(value, 0, kScale);
        else if (result) *result = LongValue(field);
        break;
    }
    case kCurrentTrackProperty:
        if (put) _current = value;
        else if (result) *result = LongValue(_current);
        break;
    case kModeProperty:
        if (put) {
            if (value < 0 || value > 2) return E_INVALIDARG;
            _mode = value;
        } else if (result) {
            *result = ShortValue(_mode);
        }
        break;
    case kEnabledProperty:
        // The same rule as for the positions: a put without a current track fails, a get answers
        // false.
        if (!current) return put ? E_UNEXPECTED : (result ? (*result = BoolValue(false), S_OK) : S_OK);
        if (put) current->enabled = value != 0;
        else if (result) *result = BoolValue(current->enabled);
        break;
    default: return DISP_E_MEMBERNOTFOUND;
    }
    // The property path repaints after puts alone; a get leaves the picture as it is.
    if (put) Repaint();
    return S_OK;
}

std::unique_ptr<CWnd> SpacePan::MakeWindow() { return std::make_unique<SpacePanWindow>(this); }

}  // namespace fw::controls
