#pragma once

// The chroma-key page of the overlay tool: it keys out one colour of the overlay clip with a
// swatch and an eyedropper, a colour wheel and five sliders with step buttons, offers the effect's
// presets and an on/off switch, shows the key mask of the current frame, and keeps its values from
// one run of the program to the next. UI thread.

#include <array>
#include <memory>
#include <string>

#include "app/effects/effect_tool_helper.h"
#include "app/tools/overlay_panel.h"
#include "app/uikit/color_controls.h"
#include "app/uikit/color_wheel.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/dib_static.h"
#include "app/uikit/skinned_window.h"
#include "app/uikit/slider.h"
#include "platform/ui/controls.h"
#include "resources/skin_ids.h"

namespace fw {

class ChromaPanel : public SkinnedWnd, public EffectToolHelper {
public:
    static constexpr UINT kWindowId = 10039;
    static constexpr uint32_t kSkin = ids::kSkinToolChroma;
    static constexpr int kRecords = 6;
    static constexpr const char* kSection = "VideoFilter\\Chroma Keyer Tool";
    static constexpr const char* kValueName = "Control Data";

    ChromaPanel();
    ~ChromaPanel() override;

    BOOL Create(CWnd* parent, POINT origin, int aspect);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;
    bool InitializeSkin(int aspect);
    std::string GetBackgroundLayerName() override { return AspectLayerName("Background", _aspect == 1); }
    std::string GetReferenceLayerName() override { return AspectLayerName("Window reference", _aspect == 1); }

    void Refresh() override;
    void UpdateControls() override;
    bool ApplyIfLatched();
    void ReleaseLatch();
    void UpdateKeyMask();
    // Writes the table to the settings (the destructor does it too); nothing when the chroma-key
    // effect is not registered, so that a zeroed table never replaces stored values.
    void SaveTable();

    // The steps the controls run, public for tests.
    void OnSlider(UINT id, int position, bool dragging);
    void OnStep(UINT id);
    void OnColour();
    void OnSwitch();
    const DibStatic& KeyMask() const { return _mask; }

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnPaint() override;
    // A slider's tip is the name of its parameter, as its label shows it.
    std::string ToolTipText(HWND control) override;

private:
    struct SliderGroup {
        int parameter;
        UINT slider, minus, plus;
    };
    static const SliderGroup kGroups[5];
    int GroupOf(UINT id) const;
    void LayOutAspect();
    void MakeTexts();
    void SetWheel();

    int _aspect = 0;
    ColorWheel _wheel;
    DibStatic _mask;
    DibButton _switch, _latch;
    ColorSwatch _swatch;
    ColorPicker _picker;
    CComboBox _presets;
    std::array<Slider, 5> _sliders;
    std::array<StepButton, 5> _minus, _plus;
    struct Label {
        std::string text;
        RECT rect{};
    };
    std::array<Label, 10> _labels;
    bool _registered = false;
};

// The overlay tool's chroma-key page.
std::unique_ptr<OverlayPanel> CreateChromaPanel();

}  // namespace fw
