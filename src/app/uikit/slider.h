#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/uikit/skin.h"
#include "app/uikit/skinned_window.h"
#include "common/bitmap/dib.h"
#include "platform/ui/wnd.h"

namespace fw {

inline constexpr UINT MSG_SLIDER_MOVED = 3025;  // wParam id, lParam the requested value, clamped
inline constexpr UINT MSG_SLIDER_PAGE = 3035;   // wParam 1 towards the maximum end, 0 towards the minimum
inline constexpr UINT MSG_HANDLE_DRAG = 3085;   // wParam id, lParam the parent point packed x | y << 16
inline constexpr UINT MSG_HANDLE_DROP = 3086;
inline constexpr UINT MSG_DIAL_CLICKED = 3090;  // wParam changed, lParam the position hit (n for none)

// A skinned slider with a track and thumb, an integer range, a step, an optional snap to a centre,
// optional paging by clicks beside the thumb, and an optional stretchable thumb whose length shows
// a proportion (so that it serves as a scroll bar). Values along a vertical slider grow upwards.
class Slider : public SkinnedWnd {
public:
    static constexpr UINT_PTR kFirstPageTimer = 3037;
    static constexpr UINT_PTR kPageRepeatTimer = 3036;

    bool CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t window_key, uint32_t button_key, bool horizontal,
                        bool snap, bool page_on_click, const POINT* thumb_offset);
    bool CreateFromSkinEx(UINT id, CWnd* parent, Skin& skin, uint32_t window_key, uint32_t button_key,
                          POINT window_offset, bool stretch, uint32_t grip_key, bool page_on_click, bool horizontal,
                          const SIZE* thumb_area, const POINT* thumb_offset, bool snap);
    // Skins an existing dialog control from the dialog slider's bitmap resources.
    bool AttachDialogSlider(CWnd* parent);
    bool AttachSkinnedSlider(CWnd* parent, Skin& skin);
    bool AttachEffectSlider(CWnd* parent, Skin& skin);

    void SetRange(int a, int b);
    void SetPos(int value);
    int GetPos() const { return _position; }
    int GetMin() const { return _minimum; }
    int GetMax() const { return _maximum; }
    void SetStep(int step) { _step = step > 0 ? step : 1; }
    void SetCentre(int value) { _centre = value; }
    void EnableSnap(int threshold) { _snap = true, _snap_threshold = threshold; }
    int ClampToRange(int value) const;
    void SetThumbLength(double fraction);
    void Enable(bool enable);
    void StopPaging();

    RECT ThumbRect() const { return _thumb_rect; }
    int Travel() const { return _travel; }
    bool IsPaging() const { return _paging; }
    bool IsDragging() const { return _dragging; }
    const Dib& ThumbImage() const { return _thumb_image; }

    bool InitializeSkin() override { return true; }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    bool SetUpPictures(const Dib& background, const Dib& thumb, const Dib* disabled_thumb, bool stretch,
                       bool page_on_click, bool horizontal, const SIZE* thumb_area, const POINT* thumb_offset,
                       bool snap, const RECT* grip);
    bool MakeWindow(UINT id, CWnd* parent, const RECT& rect);
    int Along(POINT p) const { return _horizontal ? p.x : p.y; }
    int ThumbLength() const;
    int LeadingEdge() const { return _horizontal ? _thumb_rect.left : _thumb_rect.top; }
    void MoveTo(int edge);
    void Paint(CDC* dc);

    Dib _background, _thumb_source, _thumb_image, _disabled_thumb, _buffer;
    RECT _grip{};
    RECT _thumb_rect{};
    int _travel = 0;
    int _position = 0;
    int _minimum = 0, _maximum = 0;
    int _step = 1;
    int _drawn_position = -1;
    int _centre = 0;
    int _drag_anchor = 0, _drag_origin = 0;
    bool _dragging = false;
    bool _paging = false;
    int _page_direction = 0;
    bool _inside = false;
    bool _stretch = false;
    bool _page_on_click = false;
    bool _horizontal = true;
    POINT _thumb_offset{0, 0};
    POINT _last_point{0, 0};
    UINT _repeat_ms = 100;
    bool _snap = false;
    int _snap_threshold = 0;
};

// The effect editor's slider: positions are parameter values times the scale, 1 for whole
// numbers and 100 for fractions; its value box or label is the window that shows the value, and
// its parameter's name, shown beside it, is its tip.
class EfxSlider : public Slider {
public:
    int _scale = 1;
    bool _integer_mode = true;
    CWnd* _value_display = nullptr;
    std::string _name;
};

// A dial whose positions lie around a centre; a click on a position selects it.
class DibDial : public CWnd {
public:
    bool Create(UINT id, CWnd* parent, Skin& skin, int positions, uint32_t window_key, uint32_t first_position_key,
                uint32_t bitmap_key);
    void SetSelection(int index);
    int GetSelection() const { return _selection; }
    int Positions() const { return _count; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    int _selection = -1;
    int _count = 0;
    Dib _normal, _down, _disabled, _background;
    std::vector<Dib*> _images;
    std::vector<RECT> _rects;
    RECT _placement{};
    Dib _buffer;

public:
    ~DibDial() override;
};

// A grip stuck to a corner, a side or the middle of an edge of its parent; it reports drags to
// the parent (resizing picture-in-picture frames).
class DibHandle : public CWnd {
public:
    // 0 top right, 1 top left, 2 bottom right, 3 bottom left, 4 top centre, 5 bottom centre,
    // 6 right middle, 7 left middle.
    bool Create(UINT id, int placement, CWnd* parent, Skin& skin, uint32_t bitmap_key);
    void Reposition();
    int Placement() const { return _placement; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;

private:
    POINT PlacementPoint() const;
    LPARAM ParentPoint(CPoint point) const;

    HCURSOR _cursor = nullptr;
    int _placement = 0;
    Dib _picture;
};

}  // namespace fw
