#pragma once

// The skinned slider: a background and a thumb cut from a skin, an integer value in a range with a
// step. A value slider has a fixed thumb and may snap to the centre; a scroll bar has a thumb
// stretched to the visible fraction and pages on clicks beside it, repeating while held.
// It tells its parent kMsgSliderValue (wParam id, lParam value) after every change by the mouse
// and kMsgSliderPage (wParam direction: 0 towards the minimum edge) on a page click and repeat.

#include "common/bitmap/dib.h"
#include "titler/ui/kit/skin.h"
#include "titler/ui/kit/window_support.h"

namespace fw::titler {

class Slider : public TipHostWnd {
public:
    static constexpr UINT_PTR kPageDelayTimer = 3026;
    static constexpr UINT_PTR kPageRepeatTimer = 3028;

    Slider() = default;
    ~Slider() override = default;

    // The slider's window, placed and sized by the skin afterwards.
    BOOL Create(CWnd* parent, UINT id, const char* name = "Slider");
    // The window must exist. Track, thumb and grip are "Button reference" colours; the track's
    // look is "Slider bgd" over "Background", the thumb "Slider thumb".
    bool CreateFromSkin(PhotoshopDoc* skin, uint32_t track_marker, uint32_t thumb_marker, const POINT* window_offset,
                        bool stretched, uint32_t grip_marker, bool page_clicks, bool horizontal,
                        const RECT* composition = nullptr, const POINT* drawing_offset = nullptr, bool snap = false);
    // The same with the track in "Window reference" and the thumb from "Normal".
    bool CreateFromWindowSkin(PhotoshopDoc* skin, uint32_t track_marker, uint32_t thumb_marker,
                              const POINT* window_offset, bool stretched, uint32_t grip_marker, bool page_clicks,
                              bool horizontal, const RECT* composition = nullptr, const POINT* drawing_offset = nullptr,
                              bool snap = false);
    int SetImages(const Dib& background, const Dib& thumb, const Dib* disabled_thumb, const Dib* extra, bool stretched,
                  bool page_clicks, bool horizontal, const RECT* composition, const POINT* drawing_offset, bool snap,
                  const RECT* grip);

    void SetRange(int a, int b);
    void SetStep(int step) { _step = step; }
    // Snapping to the centre within `distance` (0: 3 % of the range).
    void SetSnap(int distance) { _snap = true, _snap_distance = distance; }
    int Clamp(int v) const;
    // The share of the track the thumb covers (a stretched thumb only).
    void SetProportion(double fraction);
    void SetPos(int v);
    void SetPosFromPixel(int p);
    void SetRepeatInterval(int ms) { _repeat_interval = ms; }

    int GetPos() const { return _value; }
    int GetMin() const { return _min; }
    int GetMax() const { return _max; }
    int Travel() const { return _travel; }
    const RECT& ThumbRect() const { return _thumb_rect; }
    bool IsReady() const { return _ready; }
    bool IsDragging() const { return _dragging; }
    bool IsPaging() const { return _paging; }
    // While the mouse button is held on the slider, the number of that press (counting from 1),
    // else 0: the values one drag passes through are told with the same number.
    int HeldPress() const { return _held ? _presses : 0; }
    const Dib& ThumbImage() const { return _thumb; }

    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;

private:
    bool BuildFromSkin(PhotoshopDoc* skin, const char* reference, const char* thumb_layer, uint32_t track_marker,
                       uint32_t thumb_marker, const POINT* window_offset, bool stretched, uint32_t grip_marker,
                       bool page_clicks, bool horizontal, const RECT* composition, const POINT* drawing_offset,
                       bool snap);
    int Along(CPoint point) const { return _horizontal ? point.x : point.y; }
    int ThumbLength() const;
    int Leading() const { return _horizontal ? _thumb_rect.left : _thumb_rect.top; }
    void StopPaging();

    Dib _background, _thumb_source, _extra, _thumb, _disabled_thumb, _composition;
    RECT _grip{}, _thumb_rect{};
    int _travel = 0;
    int _value = 0, _min = 0, _max = 0, _step = 1, _drawn = -1;
    int _drag_origin = 0, _thumb_origin = 0;
    bool _dragging = false, _paging = false, _stretched = false, _page_clicks = false, _horizontal = true;
    bool _mouse_inside = false;
    bool _held = false;
    int _presses = 0;
    int _page_direction = 0;
    bool _ready = false;
    POINT _drawing_offset{0, 0};
    POINT _last_mouse{0, 0};
    HWND _previous_capture = nullptr;
    UINT_PTR _timer = 0;
    int _repeat_interval = 100;
    bool _snap = false;
    int _snap_distance = 0;
};

}  // namespace fw::titler
