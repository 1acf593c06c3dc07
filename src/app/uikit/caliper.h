#pragma once

#include <cstdint>

#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "platform/ui/wnd.h"

namespace fw {

// The trim ruler of the media tools: a track with the current position above it and the in and
// out points below it. Each change the user makes reaches the parent as message 3025 with the
// kind of change in wParam (0 seek, 1 position, 2 in, 3 out, 5 position drag begins, 6 ends).
class Caliper : public CWnd {
public:
    static constexpr UINT kMessage = 3025;
    static constexpr UINT kMarkerCursor = 159;
    enum Change { kSeek = 0, kPositionDragged = 1, kInDragged = 2, kOutDragged = 3, kDragBegins = 5, kDragEnds = 6 };

    bool CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t origin_key, uint32_t control_key,
                        uint32_t track_key, uint32_t in_key, uint32_t out_key, uint32_t position_key);
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    void SetRange(int a, int b);
    int ClampToRange(int value) const;
    bool IsTracking() const { return _tracking; }
    void SetPosition(int value);
    void SetIn(int value);
    void SetOut(int value);
    // Both marks at once: set one by one, a new in-point at or past the old out-point (or an out-point
    // at or before the old in-point) would be pushed back against the other's old place.
    void SetInOut(int in, int out);
    int Position() const { return _position; }
    int In() const { return _in; }
    int Out() const { return _out; }

    int XOf(int value) const;
    RECT PositionMarkerRect() const;
    RECT InMarkerRect() const;
    RECT OutMarkerRect() const;
    const RECT& Track() const { return _track; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;

private:
    void DragTo(int x);
    RECT Extended(RECT r) const;
    bool OverInOrOut(POINT p) const;

    Dib _background, _buffer;
    Dib _position_marker, _position_over, _in_marker, _in_over, _out_marker, _out_over;
    int _drag_mode = 0;
    int _minimum = 0, _maximum = 100;
    int _position = 0, _in = 0, _out = 0;
    int _grab_offset = 0;
    RECT _track{};
    bool _zones = true;
    bool _show_in_out = true;
    bool _tracking = false;
    bool _over_position = false, _over_in = false, _over_out = false;
    POINT _last_point{-1, -1};
};

}  // namespace fw
