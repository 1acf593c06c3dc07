#pragma once

#include <array>
#include <string>

#include "app/effects/effect_tool_helper.h"
#include "app/tools/pip_editor_wnd.h"
#include "app/uikit/color_controls.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_window.h"
#include "app/uikit/tip_text.h"
#include "app/uikit/slider.h"
#include "platform/ui/controls.h"
#include "resources/skin_ids.h"

namespace fw {

// The picture-in-picture page of the overlay tool: it edits the picture-in-picture effect of the
// overlay clip, its place, size and crop on the small monitor and its border, shadow and further
// values with sliders, swatches and a switch. Its last values are kept from one run to the next
// and may be applied at once to clips inserted while the overlay track is shown. UI thread.
class PipPanel : public SkinnedWnd, public EffectToolHelper {
public:
    static constexpr UINT kWindowId = 10038;
    static constexpr uint32_t kSkin = ids::kSkinToolPip;
    static constexpr int kParameterCount = 19;
    static constexpr UINT kPresets = 1353, kEffectSwitch = 1330, kOverlayTrack = 1331, kCropMode = 1328,
                          kPositionMode = 1329, kBorderWidth = 1338, kParam13 = 1341, kSwitch14 = 1337,
                          kParam12 = 1344, kShadowDistance = 1347, kParam18 = 1365, kParam8 = 1350,
                          kBorderColour = 1333, kShadowColour = 1335, kBorderPicker = 1334, kShadowPicker = 1336,
                          kDirectionDial = 1362;
    enum Param {
        kPosX = 0, kPosY = 1, kSizeX = 2, kSizeY = 3, kCropTop = 4, kCropBottom = 5, kCropLeft = 6, kCropRight = 7,
        kValue8 = 8, kBorderW = 9, kBorderH = 10, kBorderColourParam = 11, kValue12 = 12, kValue13 = 13,
        kSwitchParam = 14, kShadowX = 15, kShadowY = 16, kShadowColourParam = 17, kValue18 = 18,
    };

    PipPanel();
    ~PipPanel() override;

    virtual BOOL Create(CWnd* parent, POINT origin, int aspect);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;
    bool InitializeSkin(int aspect);
    std::string GetBackgroundLayerName() override { return AspectLayerName("Background", _aspect == 1); }
    std::string GetReferenceLayerName() override { return AspectLayerName("Window reference", _aspect == 1); }

    // EffectToolHelper: the table back from the clip, then the controls.
    void Refresh() override;
    void UpdateControls() override;

    void ResetOverlayTrackButton();
    bool ApplyToInsertedClips();

    // The steps the controls run, public for tests.
    void OnEditorEdit();
    void OnSlider(UINT id, int position, bool dragging);
    void OnStep(UINT id);
    void ApplyShadow(bool dragging);
    void SetShadowDirection(int direction);
    int GetShadowDirection() const { return _shadow_direction; }
    // The direction index (0 up, clockwise to 7; -1 none) of a shadow offset.
    static int DirectionOf(double x, double y);
    // The offset of a shadow in a direction at a distance.
    static void OffsetOf(int direction, int distance, double& x, double& y);

    PipEditorWnd& Editor() { return _editor; }
    Slider* SliderOf(UINT id);
    // The stored table: the records' 80 bytes each, in order.
    void SaveControlData();

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    std::string ToolTipText(HWND control) override { return ControlIdTip(control); }

protected:
    void OnPaint() override;

private:
    struct SliderSpec {
        UINT id, down, up;
        uint32_t area, thumb, down_key, up_key;
        int param;
    };
    void PlaceAspectControls();
    void BuildLabels();
    void SetParamValue(int index, double value);
    double ParamValue(int index);
    void SetBorderIfNone();
    void OnColour(bool border);

    int _aspect = 0;
    PipEditorWnd _editor;
    struct Label {
        std::string text;
        RECT rect{};
        CFont* font = nullptr;
    };
    std::array<Label, 17> _labels;
    CComboBox _presets;
    DibButton _effect_switch, _overlay_track, _crop_mode, _position_mode, _switch14;
    std::array<Slider, 6> _sliders;
    std::array<StepButton, 12> _steps;
    ColorSwatch _border_swatch, _shadow_swatch;
    ColorPicker _border_picker, _shadow_picker;
    DibDial _dial;
    int _shadow_direction = -1;
    bool _table_ready = false;
};

}  // namespace fw
