#pragma once

// The rectangle tracker: a rubber band drawn while the user drags out an area, or a rectangle
// that is moved by dragging. Both are blocking calls with a nested loop that ends on the button's
// release (true) or Escape or a lost capture (false).

#include "platform/ui/wnd.h"

class CRectTracker {
public:
    CRectTracker() = default;
    CRectTracker(const RECT* rect, UINT style);
    virtual ~CRectTracker() = default;

    // Styles.
    static constexpr UINT solidLine = 0x1, dottedLine = 0x2, hatchedBorder = 0x4, resizeInside = 0x8,
                          resizeOutside = 0x10, hatchInside = 0x20;
    // HitTest results.
    static constexpr int hitNothing = -1, hitTopLeft = 0, hitTopRight = 1, hitBottomRight = 2, hitBottomLeft = 3,
                         hitTop = 4, hitRight = 5, hitBottom = 6, hitLeft = 7, hitMiddle = 8;

    CRect m_rect;
    UINT m_nStyle = dottedLine;
    int m_nHandleSize = 7;
    CSize m_sizeMin{1, 1};
    // True while the band is erased for the last time, when tracking ends.
    bool m_bFinalErase = false;

    // Drags a new rectangle from `point` (client coordinates of `wnd`); m_rect receives it,
    // normalised unless `allow_invert`.
    BOOL TrackRubberBand(CWnd* wnd, CPoint point, BOOL allow_invert = TRUE);
    // Moves m_rect (a press inside it) or resizes it (a press on a handle) until the release.
    BOOL Track(CWnd* wnd, CPoint point, BOOL allow_invert = FALSE, CWnd* clip = nullptr);
    int HitTest(CPoint point) const;
    // The frame and handles, drawn on a context.
    void Draw(CDC* dc) const;

    // The feedback drawn while tracking; the base draws a dotted frame by exclusive-or, so that
    // drawing it again removes it.
    virtual void DrawTrackerRect(const RECT* rect, CWnd* clip, CDC* dc, CWnd* wnd);
    // Called with the old rectangle whenever m_rect changed during tracking.
    virtual void OnChangedRect(const CRect& old);
    virtual void AdjustRect(int handle, RECT* rect);

private:
    BOOL TrackHandle(int handle, CWnd* wnd, CPoint point, bool allow_invert);
};

// The text cursor of the window with the focus: one per thread, blinking where it is placed.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);
BOOL SetCaretBlinkTime(UINT ms);
