#pragma once

#include <string>

#include "app/views/timeline/time_scale.h"
#include "platform/ui/wnd.h"

namespace fw {

class Timeline;

// The time scale above the timeline's rows: ticks and time-code labels for the visible stretch and
// the head of the position marker. A press on the marker scrubs the movie; a drag elsewhere zooms
// the timeline around the marker (one undoable step); a click seeks.
//
// Child of the timeline; UI thread.
class Ruler : public CWnd {
public:
    static constexpr UINT kAutoScrollTimer = 3035;
    static constexpr int kClickSlop = 5;
    static constexpr int kMarkerHeadWidth = 11;

    explicit Ruler(Timeline& timeline) : _timeline(timeline) {}

    BOOL Create(const RECT& rect, CWnd* parent);
    // A new scale: the ticks follow and the ruler repaints.
    void SetScale(double origin, double duration);
    const RulerTicks& Ticks() const { return _ticks; }
    bool IsZooming() const { return _zooming; }
    bool IsMarkerDragging() const { return _marker_drag; }
    void CancelZoom();
    void EndMarkerDrag();
    // Whether (x, y) lies on the marker head.
    bool IsOverMarker(int x, int y) const;
    // The tip for the point last given (timeline client coordinates): the marker's over its head,
    // the render bar's over a stretch still to render, else the ruler's own.
    void SetToolTipPoint(int x, int y) { _tip_point = {x, y}; }
    std::string GetToolTipText() const;
    // Where the movie stops fitting on the disc that the make-disc panel makes (ruler client
    // coordinates, clamped to the ruler); -1 while the make-movie window shows another panel or none.
    int GetDiscLimitX() const;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override { OnLButtonDown(flags, point); }
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    // The zoom menu; its commands go to the movie window.
    void OnContextMenu(CWnd* wnd, CPoint point) override;

private:
    int Width() const;
    // Calls `stretch` with the start, rendered and end x of each stretch that background rendering
    // still has to do, from the origin on, until it returns false or a stretch starts past the right edge.
    template <class Stretch>
    void ForEachRenderStretch(Stretch stretch) const;
    void DrawRenderBar(CDC& dc, int part, int from, int to) const;
    int CursorAt(int x, int y) const;
    void Seek(Timecode time);
    void StopAutoScroll();

    Timeline& _timeline;
    RulerTicks _ticks;
    int32_t _ticks_fps = 0;  // the frame rate the ticks were computed for
    double _origin = 0.0, _duration = TimeScale::kShortestDuration;
    bool _zooming = false, _marker_drag = false, _was_playing = false;
    int _press_x = 0;
    int _scroll_direction = 0;
    UINT_PTR _timer = 0;
    POINT _tip_point{};
};

}  // namespace fw
