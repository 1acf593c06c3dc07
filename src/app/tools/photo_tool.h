#pragma once

#include <string>

#include "app/tools/pan_zoom_wnd.h"
#include "app/tools/trimmer_tool.h"
#include "app/uikit/slider.h"
#include "common/bitmap/xbitmap.h"
#include "resources/skin_ids.h"

namespace fw {

class Asset;
class EffectType;
class GraphicAsset;

// The tool for a still picture on the timeline: pan by dragging or with the arrow keys, zoom with
// a slider and two step buttons, turn by quarter turns, mark red eyes with a rubber band, and
// animate pan and zoom over the clip between a start and an end key. Without motion the framing
// lives on the picture's asset; with motion in the pan-and-zoom effect's six values. Every edit is
// shown on a private copy of the clip first and then committed as one undoable command.
class PhotoTool : public TrimmerTool, public IPanZoomWnd {
public:
    static constexpr UINT kWindowId = 10011;
    static constexpr uint32_t kSkin = ids::kSkinToolPhoto;
    static constexpr UINT kMotion = 7005, kStartKey = 7006, kEndKey = 7007, kReset = 7008, kContinuePrevious = 7009,
                          kZoomSlider = 7010, kTurnRight = 7011, kTurnLeft = 7012, kRedEye = 7013,
                          kClearRedEye = 7014, kZoomOut = 7037, kZoomIn = 7038, kModeLabel = 7039, kPanZoom = 1094;
    static constexpr UINT kRedEyeCursor = 150;
    static constexpr int kZoomSteps = 4;
    static constexpr double kArrowStep = 0.005, kShiftArrowStep = 0.05;

    // The magnification of a zoom value, -100 ... 100.
    static double Magnification(double zoom);

    PhotoTool();
    ~PhotoTool() override;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using TrimmerTool::Create;
    virtual bool UpdateSkin(bool reload);

    bool InitializeSkin() override;
    std::string GetBackgroundLayerName() override { return "Background"; }
    std::string GetReferenceLayerName() override { return AspectLayerName("Window reference", _aspect == 1); }
    bool SetAspect(int aspect) override;
    void Activate(bool active, bool following) override;
    int GetClipKind() const override { return 3; }
    bool IsVideoTool() const override { return true; }
    void UpdateControls() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

    void OnPanZoom(FloatRect rect, BOOL dragging) override;

    // The steps of the tool, public for the commands that drive it and for tests.
    void SetZoom(int slider_position, bool dragging);
    void StepZoom(int direction);
    void SetRedeyeMode(bool on);
    void OnMotion();
    void OnChooseKey(bool end);
    void OnReset();
    void OnContinuePrevious();
    void OnTurn(int step);
    void OnClearRedEye();
    // An arrow key's pan: -1 or 1 across (`horizontal`) or down.
    void OnArrow(bool horizontal, int direction, bool shift);
    Clip* FindPreviousSamePicture();
    FloatRect MapRectToPicture(FloatRect rect);

    bool _needs_rebuild = false;

    bool IsRedeyeMode() const { return _redeye_mode; }
    Slider& ZoomSlider() { return _zoom_slider; }
    PanZoomWnd& PanZoomWindow() { return _pan_zoom_wnd; }

private:
    void RebuildDisplayClip();
    void LoadEditValues();
    bool LoadKeyValues(bool end);
    void ShowKeyOnDisplay();
    void RedrawDisplay();
    bool HasPanZoomEffect(Clip* clip);
    bool ReadKey(Clip* clip, bool end, double& x, double& y, double& z);
    void SetMotionValues(double sx, double sy, double sz, double ex, double ey, double ez);
    void SetMotionKey(double x, double y, double z, bool end);
    void SetMotionOffset(double x, double y, bool end);
    bool PlacePreviewWindows();
    void LayOutKeyLabels(int gap);
    GraphicAsset* DisplayAsset() const;
    GraphicAsset* ClipAsset() const;
    void SuspendBackground(bool suspend);

    PanZoomWnd _pan_zoom_wnd;
    RECT _pan_zoom_rect{};
    RECT _picon_rect{};
    XBitmap _picon_image;
    DibButton _motion_button, _start_key_button, _end_key_button, _reset_button, _continue_button;
    Slider _zoom_slider;
    StepButton _zoom_out_button, _zoom_in_button;
    DibButton _turn_right_button, _turn_left_button, _red_eye_button, _clear_red_eye_button;
    XStatic _mode_label, _motion_label, _pan_zoom_label, _start_label, _end_label, _zoom_label, _turn_label,
        _red_eye_label;
    bool _motion = false;
    bool _end_key = false;
    RefPtr<Clip> _display_clip;
    double _offset_x = 0, _offset_y = 0;
    bool _redeye_mode = false;
    RefPtr<Clip> _last_clip;
    int _last_change_count = -1;
    RefPtr<Asset> _last_asset;
    EffectType* _pan_zoom_type = nullptr;
};

}  // namespace fw
