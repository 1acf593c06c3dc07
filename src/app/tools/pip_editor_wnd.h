#pragma once

#include <cstdint>
#include <string>

#include "app/uikit/skinned_window.h"
#include "app/uikit/slider.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "platform/object/ref_ptr.h"
#include "resources/skin_ids.h"

namespace fw {

// The picture-in-picture geometry, all in percent: the uncropped picture's size and its centre's
// offset from the output's centre (positive y upwards) as parts of the output, and the crop of
// each side as parts of the picture.
struct PipGeometry {
    double size_x = 1.0, size_y = 1.0;
    double pos_x = 0, pos_y = 0;
    double crop_left = 0, crop_top = 0, crop_right = 0, crop_bottom = 0;
};

// Where the frame lies on a screen area: in position mode (0) the cropped picture at its place
// and size, in crop mode (1) the kept part of the whole picture that fills the screen.
RECT PlacePipFrame(const RECT& screen, const PipGeometry& geometry, int mode);

class PipEditorWnd;

// The frame on the editor's screen with eight size handles; corner handles keep its aspect, edge
// handles change it. In crop mode it cannot leave the screen area.
class PipWnd : public CWnd {
public:
    static constexpr UINT kWindowId = 10040;
    static constexpr uint32_t kSkin = ids::kSkinToolPip;
    static constexpr uint32_t kHandleKey = 0xFFFF14;  // (20, 255, 255) in the bitmap reference
    static constexpr UINT kFirstHandle = 1354;
    // Messages between the frame, its handles and the editor: a handle dragged and let go, an edit
    // finished (to the editor, then its parent), the frame sized and moved.
    static constexpr UINT kHandleDragged = 3085, kHandleReleased = 3086, kEditDone = 3087, kSized = 3088,
                          kMoved = 3089;

    PipWnd();
    ~PipWnd() override;

    virtual BOOL Create(CWnd* parent, const RECT& rect);
    using CWnd::Create;
    void SetMode(int mode) { _mode = mode; }
    int GetMode() const { return _mode; }
    void SetAspect(double aspect) { _aspect = aspect; }
    double GetAspect() const { return _aspect; }
    void SetClampRect(const RECT& rect) { _clamp_rect = rect; }
    XBitmap& GetImage() { return _image; }
    // The rectangle a handle drag gives, from the frame's `start` in editor coordinates and the
    // pointer there; also used by tests.
    RECT ResizeBy(UINT handle, POINT pointer, const RECT& start);
    // A moved rectangle pushed back inside the clamp rectangle in crop mode, its size kept.
    RECT ClampMove(RECT moved) const;

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMove(int x, int y) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    RECT RectInParent() const;
    void MoveFrameTo(const RECT& target, bool repaint);
    void Finish(POINT point);

    CWnd* _parent = nullptr;
    XBitmap _image;
    double _aspect = 4.0 / 3.0;
    int _min_width = 1, _min_height = 1;
    int _mode = -1;
    bool _changed = false;
    POINT _last_point{};
    RECT _clamp_rect{};
    DibHandle _handles[8];
    bool _handles_made = false;
};

// The small monitor of the picture-in-picture panel: a skinned screen on which the frame window
// places, sizes and crops the overlay picture, and the geometry in percent that it stands for.
class PipEditorWnd : public SkinnedWnd {
public:
    static constexpr UINT kWindowId = 10041;
    static constexpr uint32_t kSkin = ids::kSkinToolPip;
    static constexpr uint32_t kOriginKey = 0x00FFFF;   // (255, 255, 0)
    static constexpr uint32_t kScreenKey = 0x0AFFFF;   // (255, 255, 10)
    static constexpr uint32_t kMonitorKey = 0xFFFF00;  // (0, 255, 255) in the bitmap reference

    PipEditorWnd();
    ~PipEditorWnd() override;

    virtual BOOL Create(CWnd* parent, POINT origin, int aspect);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;
    std::string GetBackgroundLayerName() override { return AspectLayerName("Background", _aspect == 1); }
    std::string GetReferenceLayerName() override { return AspectLayerName("Window reference", _aspect == 1); }
    uint32_t GetReferenceKey() override { return kOriginKey; }

    bool SetAspect(int aspect);
    void SetMode(int mode);
    int GetMode() const { return _frame_wnd.GetMode(); }
    void SetValues(const PipGeometry& geometry);
    const PipGeometry& GetValues() const { return _geometry; }
    void SetPicture(Dib* picture);
    RECT GetScreenRect() const { return _screen_rect; }
    PipWnd& Frame() { return _frame_wnd; }

    // The size and position that a frame moved or sized in position mode stands for; the crop stays.
    static void ComputeGeometry(const RECT& frame, const RECT& screen, PipGeometry& geometry);
    // The crop that a frame moved or sized in crop mode stands for; size and position stay.
    static void ComputeCrop(const RECT& frame, const RECT& screen, PipGeometry& geometry);

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    void PlaceFrame();
    void RenderBackground();
    void UpdateFrameImage();

    POINT _origin{};
    int _aspect = -1;
    RECT _screen_rect{};
    RECT _initial_frame_rect{};
    PipWnd _frame_wnd;
    XBitmap _monitor_image;
    XBitmap _background;
    RefPtr<Dib> _picture;
    RefPtr<Dib> _scaled_picture;
    RefPtr<Dib> _picture_alpha;
    RefPtr<Dib> _background_dib;
    PipGeometry _geometry;
};

}  // namespace fw
