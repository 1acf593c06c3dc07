// The rectangle tracker's loop, and the blinking text cursor on a window's overlay.

#include "platform/ui/tracker.h"

#include <QTimer>

#include "platform/ui/app.h"
#include "platform/ui/window_record.h"

// Runs a blocking mouse loop that drags out, moves or resizes a rectangle, and keeps a blinking
// caret on a window's overlay. TrackRubberBand and Track both end in TrackHandle, which takes the
// capture, pulls input through NextTrackInput and works each new rectangle out from the starting
// one. The feedback is drawn by exclusive-or, so a band on the screen has to be drawn once more at
// the same place before the next one appears. The caret functions share the single g_caret: its
// hide count starts and stops a timer, and FlipCaret toggles the pixels.
CRectTracker::CRectTracker(const RECT* rect, UINT style) : m_nStyle(style) {
    if (rect) m_rect = *rect;
}

namespace {

// Input while tracking: the pointer in the window's client coordinates.
struct TrackInput {
    enum class Kind { kMove, kRelease, kCancel } kind;
    CPoint point;
};

// Blocks until something matters to the tracker. Other messages, such as paints and timers, are
// dispatched so that windows stay alive; their handlers may destroy the window or take the
// capture, which is why both are tested again on each pass.
TrackInput NextTrackInput(HWND hwnd) {
    for (;;) {
        if (!::IsWindow(hwnd) || ::GetCapture() != hwnd) return {TrackInput::Kind::kCancel, {}};
        MSG msg;
        if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            fw::ui::WaitForMessage();
            continue;
        }
        // The peek has already removed the quit message, so it is queued again for the loops
        // outside this one.
        if (msg.message == WM_QUIT) {
            fw::ui::QueueMessage(msg, true);
            return {TrackInput::Kind::kCancel, {}};
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            // The message's screen point is used instead of its lParam, so a message addressed to
            // another window still gives coordinates relative to hwnd.
            POINT p = msg.pt;
            ::ScreenToClient(hwnd, &p);
            return {msg.message == WM_LBUTTONUP ? TrackInput::Kind::kRelease : TrackInput::Kind::kMove, CPoint(p)};
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) return {TrackInput::Kind::kCancel, {}};
        if (msg.message == WM_RBUTTONDOWN) return {TrackInput::Kind::kCancel, {}};
        // Remaining keys and mouse messages are dropped. This must stay below the tests above,
        // whose messages lie in the same ranges.
        if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) || (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)) continue;
        ::DispatchMessage(&msg);
    }
}

CRect Normalised(CRect r) {
    r.NormalizeRect();
    return r;
}

}  // namespace

void CRectTracker::DrawTrackerRect(const RECT* rect, CWnd*, CDC* dc, CWnd*) {
    if (!rect || !dc) return;
    CRect r = Normalised(*rect);
    // A band with no width or height would show nothing: a zero-wide one at x = 10 is drawn from 9
    // to 11.
    if (r.Width() < 1 || r.Height() < 1) r.InflateRect(r.Width() < 1 ? 1 : 0, r.Height() < 1 ? 1 : 0);
    dc->DrawFocusRect(&r);
}

void CRectTracker::OnChangedRect(const CRect&) {}

void CRectTracker::AdjustRect(int, RECT*) {}

BOOL CRectTracker::TrackRubberBand(CWnd* wnd, CPoint point, BOOL allow_invert) {
    // The band starts empty at the press. Dragging its bottom right corner leaves the press point
    // fixed as the opposite corner.
    m_rect = CRect(point.x, point.y, point.x, point.y);
    return TrackHandle(hitBottomRight, wnd, point, allow_invert != FALSE);
}

BOOL CRectTracker::Track(CWnd* wnd, CPoint point, BOOL allow_invert, CWnd*) {
    const int handle = HitTest(point);
    if (handle == hitNothing) return FALSE;
    return TrackHandle(handle, wnd, point, allow_invert != FALSE);
}

BOOL CRectTracker::TrackHandle(int handle, CWnd* wnd, CPoint point, bool allow_invert) {
    if (!wnd || !wnd->m_hWnd || !fw::IsUiThread()) return FALSE;
    const HWND hwnd = wnd->m_hWnd;
    // Each position is the start plus the whole movement, so nothing accumulates between messages;
    // a cancel also goes back to this value.
    const CRect start = m_rect;
    ::SetCapture(hwnd);
    // A copy of exactly what is on the screen, because erasing has to repeat the same rectangle
    // even after m_rect has moved on.
    CRect drawn;
    bool shown = false;
    auto erase = [&] {
        if (!shown) return;
        CClientDC dc(wnd);
        DrawTrackerRect(&drawn, nullptr, &dc, wnd);
        shown = false;
    };
    bool accepted = false;
    for (;;) {
        const TrackInput input = NextTrackInput(hwnd);
        if (input.kind == TrackInput::Kind::kCancel) break;
        const int dx = input.point.x - point.x, dy = input.point.y - point.y;
        // With a start of (10,10,50,40), a press at (50,40) and the pointer at (60,35),
        // hitBottomRight gives (10,10,60,35).
        CRect next = start;
        switch (handle) {
            case hitMiddle: next.OffsetRect(dx, dy); break;
            case hitTopLeft: next.left += dx; next.top += dy; break;
            case hitTopRight: next.right += dx; next.top += dy; break;
            case hitBottomRight: next.right += dx; next.bottom += dy; break;
            case hitBottomLeft: next.left += dx; next.bottom += dy; break;
            case hitTop: next.top += dy; break;
            case hitRight: next.right += dx; break;
            case hitBottom: next.bottom += dy; break;
            case hitLeft: next.left += dx; break;
            default: break;
        }
        if (!allow_invert) next.NormalizeRect();
        // Called before the comparison below, so an override that snaps or limits the rectangle
        // also decides whether it counts as changed.
        AdjustRect(handle, &next);
        if (next != m_rect || !shown) {
            const CRect old = m_rect;
            // The old band goes first, so OnChangedRect runs with no band on the screen and with
            // m_rect already new.
            erase();
            m_rect = next;
            if (old != m_rect) OnChangedRect(old);
            // OnChangedRect may have destroyed the window. On release no new band is drawn, as the
            // loop is about to end.
            if (input.kind != TrackInput::Kind::kRelease && ::IsWindow(hwnd)) {
                CClientDC dc(wnd);
                drawn = m_rect;
                DrawTrackerRect(&drawn, nullptr, &dc, wnd);
                shown = true;
            }
        }
        if (input.kind == TrackInput::Kind::kRelease) {
            accepted = true;
            break;
        }
    }
    // Set just around the last erase, so that an override of DrawTrackerRect can tell it from the
    // erases between moves.
    m_bFinalErase = true;
    if (::IsWindow(hwnd)) erase();
    m_bFinalErase = false;
    if (::GetCapture() == hwnd) ::ReleaseCapture();
    if (!accepted) {
        m_rect = start;
        return FALSE;
    }
    // Only the size test uses the normalised copy: m_rect itself may stay inverted, and it keeps
    // its value when the test fails.
    const CRect normal = Normalised(m_rect);
    // A click that drew no area is no rectangle.
    return normal.Width() >= m_sizeMin.cx && normal.Height() >= m_sizeMin.cy ? TRUE : FALSE;
}

int CRectTracker::HitTest(CPoint point) const {
    const CRect r = Normalised(m_rect);
    const int h = m_nHandleSize;
    const bool resizable = (m_nStyle & (resizeInside | resizeOutside)) != 0;
    if (resizable) {
        const CPoint corners[4] = {r.TopLeft(), CPoint(r.right, r.top), r.BottomRight(), CPoint(r.left, r.bottom)};
        for (int i = 0; i < 4; ++i) {
            // With a handle size of 7 the square runs from 3 left of the corner to 3 right of it.
            // The corners follow the order of hitTopLeft to hitBottomLeft, so the index is the
            // result, and they win over the middles on a small rectangle.
            if (CRect(corners[i].x - h / 2, corners[i].y - h / 2, corners[i].x + h / 2 + 1, corners[i].y + h / 2 + 1).PtInRect(point)) return i;
        }
        const CPoint middles[4] = {CPoint(r.CenterPoint().x, r.top), CPoint(r.right, r.CenterPoint().y),
                                   CPoint(r.CenterPoint().x, r.bottom), CPoint(r.left, r.CenterPoint().y)};
        for (int i = 0; i < 4; ++i) {
            if (CRect(middles[i].x - h / 2, middles[i].y - h / 2, middles[i].x + h / 2 + 1, middles[i].y + h / 2 + 1).PtInRect(point)) return hitTop + i;
        }
    }
    return r.PtInRect(point) ? hitMiddle : hitNothing;
}

void CRectTracker::Draw(CDC* dc) const {
    if (!dc) return;
    const CRect r = Normalised(m_rect);
    CPen pen((m_nStyle & dottedLine) ? PS_DOT : PS_SOLID, 1, fw::ui::ToColorRef(fw::ui::ThemeColour("accent")));
    CGdiObject* old_pen = dc->SelectObject(&pen);
    CGdiObject* old_brush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(&r);
    if (m_nStyle & (resizeInside | resizeOutside)) {
        const int h = m_nHandleSize;
        const COLORREF colour = fw::ui::ToColorRef(fw::ui::ThemeColour("accent"));
        const CPoint points[8] = {r.TopLeft(), CPoint(r.right, r.top), r.BottomRight(), CPoint(r.left, r.bottom),
                                  CPoint(r.CenterPoint().x, r.top), CPoint(r.right, r.CenterPoint().y),
                                  CPoint(r.CenterPoint().x, r.bottom), CPoint(r.left, r.CenterPoint().y)};
        for (const CPoint& p : points) dc->FillSolidRect(p.x - h / 2, p.y - h / 2, h, h, colour);
    }
    // The pen is a local object, so the context must let go of it before it is destroyed.
    dc->SelectObject(old_pen);
    if (old_brush) dc->SelectObject(old_brush);
}

// --- The text cursor ----------------------------------------------------------------------

namespace {

struct Caret {
    HWND hwnd = nullptr;
    CSize size;
    CPoint position;
    int hidden = 1;  // a new caret is hidden until shown
    // Whether the caret's pixels are flipped in the overlay now; a second flip at the same place
    // takes them out again.
    bool drawn = false;
    UINT blink_ms = 530;
    QTimer* timer = nullptr;
};

Caret g_caret;

// The caret flips the pixels under it on the window's overlay.
void FlipCaret() {
    auto record = fw::ui::Find(g_caret.hwnd);
    if (!record) return;
    auto* overlay = fw::ui::OverlayOf(record);
    if (!overlay) return;
    // Fitted before clipping, so that the area is cut to the layer's present size and the row
    // writes stay inside it.
    overlay->Fit();
    const QRect area = QRect(g_caret.position.x, g_caret.position.y, g_caret.size.cx, g_caret.size.cy) & overlay->xor_layer.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(overlay->xor_layer.scanLine(y));
        // Flipping twice restores the pixel: 0x000000 becomes 0xFFFFFF and then 0x000000. The
        // alpha byte is held at zero.
        for (int x = area.left(); x <= area.right(); ++x) row[x] = (row[x] ^ 0x00FFFFFFu) & 0x00FFFFFFu;
    }
    overlay->update(area);
    g_caret.drawn = !g_caret.drawn;
}

void StopBlinking() {
    if (g_caret.drawn) FlipCaret();
    if (g_caret.timer) g_caret.timer->stop();
}

void StartBlinking() {
    if (g_caret.hidden > 0 || !g_caret.hwnd) return;
    if (!g_caret.timer) {
        g_caret.timer = new QTimer;
        QObject::connect(g_caret.timer, &QTimer::timeout, [] { FlipCaret(); });
    }
    if (!g_caret.drawn) FlipCaret();
    g_caret.timer->start(static_cast<int>(g_caret.blink_ms));
}

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    if (!fw::IsUiThread() || !fw::ui::Find(hwnd)) return FALSE;
    DestroyCaret();
    g_caret.hwnd = hwnd;
    g_caret.size = CSize(std::max(width, 1), std::max(height, 1));
    g_caret.position = CPoint(0, 0);
    g_caret.hidden = 1;
    return TRUE;
}

BOOL DestroyCaret() {
    if (!g_caret.hwnd) return FALSE;
    // Must come before the handle is cleared, because FlipCaret finds the overlay through it.
    StopBlinking();
    g_caret.hwnd = nullptr;
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    if (!g_caret.hwnd || (hwnd && hwnd != g_caret.hwnd)) return FALSE;
    // Hides are counted: after two calls of HideCaret it takes two of ShowCaret to start the
    // blinking. Showing a visible caret does not push the count below zero.
    if (g_caret.hidden > 0 && --g_caret.hidden == 0) StartBlinking();
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!g_caret.hwnd || (hwnd && hwnd != g_caret.hwnd)) return FALSE;
    if (g_caret.hidden++ == 0) StopBlinking();
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!g_caret.hwnd) return FALSE;
    // The caret is taken out at the old place and put in at the new one, so a move keeps the phase
    // of the blink.
    const bool was_drawn = g_caret.drawn;
    if (was_drawn) FlipCaret();
    g_caret.position = CPoint(x, y);
    if (was_drawn) FlipCaret();
    return TRUE;
}

BOOL GetCaretPos(POINT* point) {
    if (!g_caret.hwnd || !point) return FALSE;
    *point = g_caret.position;
    return TRUE;
}

BOOL SetCaretBlinkTime(UINT ms) {
    g_caret.blink_ms = std::max<UINT>(ms, 50);
    if (g_caret.timer && g_caret.timer->isActive()) g_caret.timer->start(static_cast<int>(g_caret.blink_ms));
    return TRUE;
}
