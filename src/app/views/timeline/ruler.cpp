/*
 * Paints the timeline's time scale and turns mouse input on it into seeks and zooms. A left press
 * captures the mouse and starts one of two modes, a marker drag when it hits the position marker
 * and a zoom otherwise; moves, timer ticks and the release then act on that mode. Painting, the
 * disc limit and the render stretches share one mapping from frames to pixels, built on the origin
 * and duration that SetScale stores with the ticks. Seeks go through one helper that holds them
 * inside the movie.
 */
#include "app/views/timeline/ruler.h"

#include <algorithm>
#include <cmath>

#include "app/export/disc_conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/export/render/segment_maker.h"
#include "app/foundation/astring.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "app/views/change_time_scale_command.h"
#include "app/views/timeline/timeline.h"
#include "app/views/timeline/track.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/resource.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Keys that Ui::ColorOf turns into colours, not colours themselves.
constexpr uint32_t kTickColourKey = 655360, kLabelColourKey = 1310720, kDiscZoneColourKey = 8912896;
constexpr COLORREF kMarkerColour = RGB(0xff, 0x6b, 0x5e);
constexpr int kShortTick = 4, kLongTick = 6;
constexpr int kZoomCursor = 158, kMarkerCursor = 159;
constexpr UINT kRulerTip = 1430, kRenderTip = 1432, kMarkerTip = 1434, kDiscLimitTip = 1435;

// Gives 0 when there is no current clip list, which the mouse handlers treat as nothing to seek or
// zoom.
double MovieDuration() {
    ClipList* list = Movie::GetCurrentClipList();
    return list ? list->GetDuration().GetValue() : 0.0;
}

}  // namespace

BOOL Ruler::Create(const RECT& rect, CWnd* parent) {
    return CWnd::Create(WC_DEFAULT, "Ruler", WS_CHILD | WS_VISIBLE, rect, parent, Timeline::kRulerId);
}

// Never less than 1, so the tick computation gets a positive width even when the client area is
// empty.
int Ruler::Width() const {
    RECT client{};
    GetClientRect(&client);
    return std::max(1, static_cast<int>(client.right - client.left));
}

// Keeps the frame rate the ticks were made for, so that OnPaint can tell when they are out of
// date. Nothing needs erasing on the repaint, as OnPaint draws the background itself.
void Ruler::SetScale(double origin, double duration) {
    _origin = origin;
    _duration = duration;
    _ticks_fps = Timecode::GetFramesPerSecond();
    _ticks = RulerTicks::Compute(Width(), duration, _ticks_fps);
    if (m_hWnd) Invalidate(FALSE);
}

// The hit zone is as wide as the marker's head over the full height, though the stem below is one
// pixel wide. With a head width of 11, say, and the marker at 100, x from 95 to 105 hits.
bool Ruler::IsOverMarker(int x, int y) const {
    if (_timeline.GetMarkerState() == 0) return false;
    const int mx = _timeline.GetMarkerX();
    RECT client{};
    GetClientRect(&client);
    return x >= mx - kMarkerHeadWidth / 2 && x < mx + kMarkerHeadWidth / 2 + 1 && y < client.bottom;
}

// Calls stretch(start, progress, end) in ruler pixels for each render range from the view's left
// edge on, until a range starts right of the view, the callback returns false or the maker has no
// more. The values are not clipped, so callers must do that. With origin 100, duration 1000 and
// width 500, frame 300 falls on x = 100.
template <class Stretch>
void Ruler::ForEachRenderStretch(Stretch stretch) const {
    SegmentMaker* maker = GetSegmentMaker();
    if (!maker) return;
    const int w = Width();
    const auto x_of = [&](Timecode t) { return static_cast<int>(std::trunc((t.GetValue() - _origin) * w / _duration)); };
    Timecode at(static_cast<int32_t>(std::trunc(_origin)));
    // The loop ends because the query time must grow on each pass: a range that ends at or before
    // it stops the walk instead of being asked for again.
    for (;;) {
        Timecode start, end, progress;
        int flag = 0;
        if (!maker->GetRenderRange(at, start, end, progress, flag)) return;
        const int x = x_of(start);
        if (x > w || !stretch(x, x_of(progress), x_of(end))) return;
        // Each query starts where the last stretch ended.
        if (end <= at) return;
        at = end;
    }
}

// Draws pixels from `from` up to but not including `to`; an empty span draws nothing, so callers
// may pass one. The source x follows the stretch's start, held within the picture's columns.
void Ruler::DrawRenderBar(CDC& dc, int part, int from, int to) const {
    const Dib& bar = _timeline.GetRenderBar(part);
    to = std::min(to, Width());
    if (!bar.IsValid() || to <= from) return;
    const int top = _timeline.GetRenderBarOffset();
    const RECT r{from, top, to, top + bar.Height()};
    const POINT source{std::clamp(from, 0, std::max(bar.Width() - 1, 0)), 0};
    bar.Draw(&dc, &r, &source);
}

// Returns -1 when the current conformer is not one for discs, else an x from 0 to the ruler's
// width.
int Ruler::GetDiscLimitX() const {
    // Only a make-movie window that is already there: a paint makes no window.
    auto* disc = dynamic_cast<DiscConformer*>(GetCurrentConformer(false));
    if (!disc) return -1;
    // The capacity in frames: 60 seconds at 25 frames a second are 1500. With origin 500, duration
    // 2000 and width 800 the limit is then at x = 400.
    const double fits = static_cast<double>(disc->GetTotalSeconds()) * Timecode::GetFramesPerSecond();
    // A limit left of the view shades all of it.
    const double x = std::trunc((fits - _origin) * Width() / _duration + 0.5);
    // Clamped as a double before the cast, since a distant limit in a narrow view could be too
    // large for an int.
    return static_cast<int>(std::clamp(x, 0.0, static_cast<double>(Width())));
}

// The tip point is in the timeline's coordinates and goes through the screen's to the ruler's.
// Where zones overlap, the marker wins over a render stretch, and that over the disc limit.
std::string Ruler::GetToolTipText() const {
    POINT p = _tip_point;
    _timeline.ClientToScreen(&p);
    ScreenToClient(&p);
    UINT text = kRulerTip;
    if (IsOverMarker(p.x, p.y)) {
        text = kMarkerTip;
    } else {
        bool rendering = false;
        // Returning false on a hit stops the walk, so a later stretch cannot reset the flag.
        ForEachRenderStretch([&](int start, int, int end) {
            rendering = p.x >= start && p.x < std::min(end, Width());
            return !rendering;
        });
        if (rendering)
            text = kRenderTip;
        else if (const int disc = GetDiscLimitX(); disc >= 0 && disc < p.x)
            text = kDiscLimitTip;
    }
    return AString::LoadResourceString(text);
}

// The marker cursor stays for the whole drag, even when the pointer runs ahead of the marker.
int Ruler::CursorAt(int x, int y) const {
    return _marker_drag || IsOverMarker(x, y) ? kMarkerCursor : kZoomCursor;
}

BOOL Ruler::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    if (MovieDuration() <= 0) return CWnd::OnSetCursor(wnd, hit_test, message);
    POINT p{};
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    HCURSOR cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(static_cast<WORD>(CursorAt(p.x, p.y))));
    ::SetCursor(cursor ? cursor : ::LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

void Ruler::OnPaint() {
    // The video standard can change while the timeline is shown (the player takes that of what it
    // plays): ticks made for the other frame rate would label the wrong times, so they are made
    // again and the whole ruler repaints with them.
    if (_ticks_fps != Timecode::GetFramesPerSecond()) SetScale(_origin, _duration);
    // Made after the frame rate check because BeginPaint takes over the update region: what
    // SetScale invalidates still belongs to this paint.
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    const int h = client.bottom - client.top;
    Ui* ui = GetUi();
    RECT in_timeline = client;
    MapWindowPoints(&_timeline, &in_timeline);
    _timeline.DrawBackground(&dc, in_timeline, {0, 0});
    const RECT& update = dc.m_ps.rcPaint;
    // The stretches background rendering still has to do: done part, then the rest.
    ForEachRenderStretch([&](int start, int rendered, int end) {
        // A stretch from 10 to 100 rendered up to 40 gives 10 to 40 as done and 40 to 100 as
        // remaining. Min and max keep both parts inside the stretch when progress lies outside it.
        DrawRenderBar(dc, 0, start, std::min(rendered, end));
        DrawRenderBar(dc, 1, std::max(start, rendered), end);
        return true;
    });
    // What lies beyond the disc's capacity is shaded.
    if (const int disc = GetDiscLimitX(); disc >= 0 && disc < client.right && h > 2)
        dc.FillSolidRect(disc, client.top + 1, client.right - disc, h - 2, ui->ColorOf(kDiscZoneColourKey));
    CPen pen(PS_SOLID, 1, ui->ColorOf(kTickColourKey));
    CPen* old_pen = dc.SelectObject(&pen);
    // The longer ticks come second and so cover the short ones where both fall on the same x.
    for (const auto& [interval, length] : {std::pair{_ticks.label_unit, kShortTick}, std::pair{_ticks.minor, kLongTick}})
        for (const auto& mark : _ticks.Marks(interval, _origin, update.left, update.right)) {
            dc.MoveTo(mark.x, h - 2);
            dc.LineTo(mark.x, h - 2 - length);
        }
    // The pen must leave the DC before its destructor deletes it.
    dc.SelectObject(old_pen);

    if (Fonts* fonts = GetFonts()) dc.SelectObject(fonts->GetControlFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(ui->ColorOf(kLabelColourKey));
    // Labels are centred on their ticks, so one whose tick lies outside the update area can still
    // reach into it; hence the margin of 200 pixels on both sides.
    for (const auto& mark : _ticks.Marks(_ticks.major, _origin, update.left - 200, update.right + 200)) {
        const std::string text = Timecode(mark.time).Format();
        const CSize size = dc.GetTextExtent(text);
        if (mark.x + size.cx / 2 < update.left) continue;
        if (mark.x - size.cx / 2 > update.right) break;
        // Centred on its tick, but whole: the label at the ruler's left end starts at the end.
        dc.TextOut(std::max(0, static_cast<int>(mark.x - size.cx / 2)), h / 2 - 2 - size.cy / 2, text);
    }

    if (_timeline.GetMarkerState() != 0) {
        const int mx = _timeline.GetMarkerX();
        // The head is a triangle pointing down: each row starts one pixel further right and is two
        // narrower. A width of 11 would give rows of 11, 9, 7, 5, 3 and 1.
        for (int row = 0; row < kMarkerHeadWidth / 2 + 1; ++row)
            dc.FillSolidRect(mx - kMarkerHeadWidth / 2 + row, row, kMarkerHeadWidth - 2 * row, 1, kMarkerColour);
        dc.FillSolidRect(mx, 0, 1, h, kMarkerColour);
    }
}

void Ruler::Seek(Timecode time) {
    const int32_t duration = static_cast<int32_t>(MovieDuration());
    time = Timecode(std::clamp(time.GetValue(), 0, std::max(duration, 0)));
    GetViewState().SeekPlayee(time);
    _timeline.UpdatePositionMarker(-1);
}

void Ruler::OnLButtonDown(UINT, CPoint point) {
    if (MovieDuration() <= 0) return;
    // Capture keeps the moves and the release coming when the pointer leaves the ruler; both
    // handlers ignore a drag without it.
    SetCapture();
    if (IsOverMarker(point.x, point.y)) {
        _marker_drag = true;
        _was_playing = GetViewState().IsPlaying();
        if (GetViewState().GetCurrentPlayee() != PlayeeOwner::kMovie) GetViewState().ShowMoviePlayee();
    } else {
        _zooming = true;
        // The saved scale is what OnLButtonUp compares the result with and what CancelZoom returns
        // to.
        _timeline.SaveTimeScale();
        _timeline.BeginZoom();
        _origin = _timeline.Scale().GetOrigin();
        _duration = _timeline.Scale().GetVisibleDuration();
        _press_x = point.x;
    }
}

void Ruler::OnMouseMove(UINT, CPoint point) {
    if (MovieDuration() <= 0) return;
    // Windows sends no WM_SETCURSOR while the mouse is captured, so a drag has to set the cursor
    // here.
    HCURSOR cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(static_cast<WORD>(CursorAt(point.x, point.y))));
    ::SetCursor(cursor ? cursor : ::LoadCursor(nullptr, IDC_ARROW));
    if (GetCapture() != this) return;
    if (_zooming && point.x > 0) {
        // The factor is measured from the press, not from the last move: pressed at 200, x = 400
        // gives 0.5 and x = 100 gives 2. The test for x > 0 keeps the division valid.
        _timeline.ZoomBy(static_cast<double>(_press_x) / point.x);
    } else if (_marker_drag) {
        const Track* video = _timeline.GetTrackWnd(0);
        RECT row{};
        if (video) video->GetClientRect(&row);
        // Beyond either edge the timer takes over seeking; further moves out there only update the
        // direction, and coming back inside stops the timer.
        _scroll_direction = point.x < 0 ? -1 : (video && point.x > row.right) ? 1 : 0;
        if (_scroll_direction == 0) {
            StopAutoScroll();
            Seek(_timeline.Scale().XToTime(point.x, true));
        } else if (!_timer) {
            _timer = SetTimer(kAutoScrollTimer, Timeline::kAutoScrollIntervalMs, nullptr);
        }
    }
}

void Ruler::OnTimer(UINT_PTR id) {
    if (id != kAutoScrollTimer || !_marker_drag) return;
    const TimeScale& scale = _timeline.Scale();
    double position = scale.GetOrigin();
    if (_scroll_direction < 0) {
        // Worked out before the scroll, because `scale` is a reference and its origin may change
        // with it. The target lies one step outside the view being left.
        position = scale.GetOrigin() - scale.Step(1);
        _timeline.ScrollLeft();
    } else if (_scroll_direction > 0) {
        position = scale.GetOrigin() + _timeline.GetVisibleSpan() + scale.Step(1);
        _timeline.ScrollRight();
    }
    Seek(Timecode(static_cast<int32_t>(std::trunc(std::clamp(position, 0.0, MovieDuration())))));
}

void Ruler::StopAutoScroll() {
    if (_timer) KillTimer(_timer);
    _timer = 0;
    _scroll_direction = 0;
}

void Ruler::OnLButtonUp(UINT, CPoint point) {
    if (GetCapture() != this) return;
    ReleaseCapture();
    // A release past the movie's end counts as the end.
    Timecode t = _timeline.Scale().XToTime(point.x, true);
    const double duration = MovieDuration();
    if (t.GetValue() >= duration) t = Timecode(static_cast<int32_t>(duration));
    if (_zooming) {
        _zooming = false;
        _timeline.EndZoom();
        const TimeScale& scale = _timeline.Scale();
        // A changed scale becomes a command that can be undone. An unchanged one with hardly any
        // sideways movement was a click, which seeks.
        if (scale.GetOrigin() != _timeline.GetSavedOrigin() || scale.GetVisibleDuration() != _timeline.GetSavedDuration()) {
            // The command's undo must return to the scale before the drag: put it back first.
            const double origin = scale.GetOrigin(), frames = scale.GetVisibleDuration();
            GetViewState().SetTimelineView(_timeline.GetSavedOrigin(), _timeline.GetSavedDuration());
            ChangeTimeScaleCommand(origin, frames).Execute();
            _timeline.TakeViewStateScale();
        } else if (std::abs(point.x - _press_x) < kClickSlop) {
            Seek(t);
        }
    } else if (_marker_drag) {
        _marker_drag = false;
        // With the timer running, the pointer is beyond an edge and OnTimer has already set the
        // position, so the release must not seek again. This relies on StopAutoScroll, which
        // clears _timer, coming later.
        if (!_timer) Seek(t);
        if (_was_playing) GetViewState().StartPlayback();
    }
    StopAutoScroll();
    _timeline.UpdatePositionMarker(-1);
}

// The point is in screen coordinates, as both WM_CONTEXTMENU and TrackPopupMenu use them. The
// chosen command goes to the main window, not to the ruler.
void Ruler::OnContextMenu(CWnd*, CPoint point) {
    GetViewState().StopPlayer();
    struct Item {
        UINT text, command;
    };
    // A zero text is a separator.
    static constexpr Item kItems[] = {
        {ids::kRulerZoomIn, ids::kCommandTimelineZoomIn},
        {ids::kRulerZoomOut, ids::kCommandTimelineZoomOut},
        {ids::kRulerWholeMovie, ids::kCommandTimelineScaleFit},
        {0, 0},
        {ids::kRulerOneSecond, ids::kCommandTimelineScaleSecond},
        {ids::kRulerTenSeconds, ids::kCommandTimelineScale10Seconds},
        {ids::kRulerThirtySeconds, ids::kCommandTimelineScale30Seconds},
        {0, 0},
        {ids::kRulerOneMinute, ids::kCommandTimelineScaleMinute},
        {ids::kRulerFiveMinutes, ids::kCommandTimelineScale5Minutes},
        {ids::kRulerTwentyMinutes, ids::kCommandTimelineScale20Minutes},
        {0, 0},
        {ids::kRulerOneHour, ids::kCommandTimelineScaleHour},
    };
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    for (const Item& item : kItems) {
        if (item.text == 0)
            menu.AppendMenu(MF_SEPARATOR, 0, std::string());
        else
            menu.AppendMenu(MF_STRING, item.command, AString::LoadResourceString(item.text));
    }
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, AfxGetMainWnd());
}

// Puts the saved scale back without a command, so there is nothing to undo. With the capture gone,
// the later button release is ignored.
void Ruler::CancelZoom() {
    if (!_zooming) return;
    _zooming = false;
    if (GetCapture() == this) ReleaseCapture();
    _timeline.SetTimeScale(_timeline.GetSavedOrigin(), _timeline.GetSavedDuration());
}

// Ends the drag without seeking or resuming playback. The capture is kept until the button comes
// up, when OnLButtonUp releases it and finds no mode to finish.
void Ruler::EndMarkerDrag() {
    _marker_drag = false;
    StopAutoScroll();
}

}  // namespace fw
