#pragma once

#include "app/media/images/redeye_reduction.h"
#include "app/uikit/picon_wnd.h"

namespace fw {

// What the owner of a pan-and-zoom window hears: a rectangle in fractions of the window's client
// area (left, top from the press point; width, height the movement so far, or a rubber band's
// size), and whether the drag is still going on.
class IPanZoomWnd {
public:
    virtual ~IPanZoomWnd() = default;
    virtual void OnPanZoom(FloatRect rect, BOOL dragging) = 0;
};

// The photo tool's picture window: a picon that turns mouse drags into pan rectangles or, in
// rubber-band mode, a red-eye rectangle. It keeps no model of the picture. UI thread.
class PanZoomWnd : public PiconWnd {
public:
    explicit PanZoomWnd(IPanZoomWnd* callback);

    BOOL Create(UINT id, CWnd* parent, const RECT& rect, POINT origin);
    void SetRubberBandMode(BOOL on) { _rubber_band = on; }
    void SetIdleCursor(HCURSOR cursor) { _idle_cursor = cursor; }
    BOOL IsDragging() const { return _dragging; }
    // The rectangle of a drag from the press point to `point`, in fractions of the client area.
    FloatRect DeltaRect(POINT point) const;
    // A rubber band's final rectangle, made positive and in fractions of the client area.
    FloatRect BandRect(const RECT& band) const;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;

private:
    POINT _drag_start{};
    IPanZoomWnd* _callback;
    HCURSOR _idle_cursor;
    HCURSOR _drag_cursor;
    BOOL _dragging = FALSE;
    BOOL _rubber_band = FALSE;
};

}  // namespace fw
