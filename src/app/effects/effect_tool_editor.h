#pragma once

// The right-hand pane of the effect tool: for the effect use selected in the tool's list it makes,
// from the plug-in's own parameter descriptions, one row of controls a parameter (sliders with
// value boxes, numeric boxes, knobs, drop-down lists, icon trays, switches, colour swatches with an
// eyedropper, a spectrum display) inside a scroll view, with the effect's name, presets, ramps,
// Reset and Help. The controls of a type are made once and kept with the type. Every change is an
// undoable command; while a slider is dragged its value goes straight to the running preview.
//
// UI thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/uikit/color_controls.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_window.h"
#include "app/uikit/spectrum_frames.h"
#include "app/uikit/timecode_ctrl.h"
#include "app/uikit/x_static.h"
#include "platform/object/ref_ptr.h"
#include "platform/object/variant.h"
#include "platform/ui/controls.h"
#include "resources/command_ids.h"
#include "resources/skin_ids.h"

namespace fw {

class HostedControlWnd;

// The editor's colour row: a swatch that holds the parameter's colour, and an eyedropper that takes
// a colour from the movie's frame in the player. Their clicks go to the editor, which opens the
// colour dialog or does the pick.
class EfxColorSwatch : public ColorSwatch {
public:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        return DibButton::WindowProc(message, wparam, lparam);
    }
};
class EfxColorPicker : public ColorPicker {
public:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        return DibButton::WindowProc(message, wparam, lparam);
    }
};

class Clip;
class EffectType;
class EffectUse;
class EfxSlider;
struct EffectControl;

// The skinned child of the editor that carries its generated controls, scrolls them and hands
// every notification of theirs to the editor.
class EffectToolScrollView : public SkinnedWnd {
public:
    static constexpr UINT kWindowId = 10006;

    // With a skin of its own (`skin_id`), or laid out from its parent's skin document.
    bool Create(CWnd* parent, POINT origin, uint32_t skin_id);
    bool CreateShared(CWnd* parent, POINT origin, const Skin& parent_skin);
    using SkinnedWnd::Create;
    // The noise-reduction effect's rows stand on the "ClearSpot Bgd" picture.
    void SetClearSpotBackground(bool on);
    bool UsesClearSpotBackground() const { return _use_clear_spot; }
    const Dib& GetClearSpotPicture() const { return _clear_spot; }
    // A knob's change events reach the editor as slider messages: the knob's id, and the
    // parameter index times 65536 plus the value in hundredths.
    void ForwardKnobEvents(HostedControlWnd& knob);
    uint32_t GetReferenceKey() override { return _skin_id != 0 ? 0x00FF00u : 0x00FFFFu; }
    bool InitializeSkin() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    uint32_t _skin_id = 0;
    Dib _clear_spot, _gear;
    bool _use_clear_spot = false;
};

class EffectToolEditor : public SkinnedWnd {
public:
    static constexpr UINT kWindowId = 10004;
    static constexpr uint32_t kSkin = ids::kSkinToolEffectEditor;
    static constexpr UINT kFirstControlId = 8000, kLastControlId = 8400;
    static constexpr UINT kScrollBarId = 8101;
    // The parameter menu's one command: the parameter's easing switched.
    static constexpr UINT kEaseParameterCommand = ids::kCommandEaseParameter;
    static constexpr UINT_PTR kDisplayTimer = 27;

    EffectToolEditor();
    ~EffectToolEditor() override;

    BOOL Create(CWnd* parent, POINT origin);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;
    uint32_t GetReferenceKey() override { return kEditorKey; }
    // A parameter's slider is named by its parameter; the other controls have no tip.
    std::string ToolTipText(HWND control) override;

    // Shows the controls of the clip's use at `index` of its effect list; -1 shows nothing.
    void ShowEffectControls(int index);
    void SetClip(Clip* clip);
    Clip* GetClip() const { return _clip.Get(); }
    int GetShownIndex() const { return _shown_index; }
    EffectType* GetEffectType() const { return _effect_type; }
    EffectUse* GetCurrentUse() const { return _current_use; }
    int GetMenuParam() const { return _menu_param; }
    // The button that opens a plug-in's own editor, and the note beside it; shown instead of rows
    // for an effect that has its own editor.
    DibButton& GetEditorButton() { return _editor_button; }
    XStatic& GetEditorNote() { return _editor_note; }
    const XStatic& GetEaseLabel(bool in) const { return in ? _ease_in_label : _ease_out_label; }
    // The spectrum displays follow the player; timer 27 calls it every 40 ms while not playing.
    void UpdateDisplay();
    void StartDisplayTimer();
    void StopDisplayTimer();
    // The player's video window, shown and hidden for the eyedropper.
    CWnd* ShowVideoWindow();
    void HideVideoWindow();
    // The movie's frame at its position in the video window; made again with `refresh` or when
    // none is made yet. False without a frame or a video window.
    bool GrabVideoFrame(bool refresh);
    // The level history that the audio display effect's processing fills during preview.
    SpectrumFrames& GetSpectrumHistory() { return _history; }

    EffectToolScrollView& GetView() { return _view; }
    // Row geometry read from the skin, in scroll-view coordinates.
    int RowHeight() const { return _row_height; }

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnPaint() override;
    void OnTimer(UINT_PTR id) override;
    void OnVScroll(UINT code, UINT position, CScrollBar* bar) override;

private:
    static constexpr uint32_t kEditorKey = 0x01FF00;

    struct RowPlace {
        RECT rect{};
        int offset = 0;  // below its row's top
    };
    int BuildRows(EffectUse& use, int y);
    void RefreshValues(EffectUse& use);
    void HideControlsOf(EffectType* type);
    EffectControl* FindControl(UINT id, EffectUse** use, int* depth);
    void ExecuteModify(int index, const VARIANT& value, int depth);
    void OnSliderMoved(UINT id, int position);
    void OnNumberCommitted(CWnd* box);
    void OnButton(UINT id);
    // The eyedropper: a click on the movie's frame takes its colour; Escape or a click elsewhere
    // changes nothing. True when a colour was taken into `swatch`.
    bool PickFromVideo(ColorSwatch& swatch);
    // The plug-in's own editor over the current use; what it changed becomes commands.
    void OnOwnEditor();
    // The own editor of the type shown goes away: an audio plug-in's is closed and its values kept.
    void CloseOwnEditor();
    // The parameter whose control window spans the editor's client y, or -1.
    int ParameterAt(int y) const;
    // The menu of the parameter under a screen point: its easing, switched by the tool.
    void OnParameterMenu(POINT screen);
    void OnListChanged(UINT id);
    void OnPresetChosen();
    void OnEaseChanged(UINT id, int frames);
    void OnReset();
    void OnHelp();
    void OnScroll(int code, int position);
    void ScrollRows(int dy);
    void PlaceRow(CWnd& window, const RowPlace& place, int y);
    std::string ValueText(const VARIANT& value, bool integer_mode, int parameter);
    std::string PluginLabel(EffectType* type, int parameter, const VARIANT& value);

    DibButton _reset, _help, _editor_button;
    XStatic _editor_note;
    XStatic _caption, _title;
    XStatic _ease_in_label, _ease_out_label;
    CComboBox _presets;
    std::vector<std::string> _preset_names;
    TimecodeCtrl _ease_in, _ease_out;
    EffectToolScrollView _view;
    CScrollBar _scroll_bar;
    CFont* _label_font = nullptr;
    CFont* _heading_font = nullptr;
    UINT _next_control_id = kFirstControlId;
    int _drag_start_value = 0;
    int _drag_active = 0;
    int _shown_index = -1;
    RefPtr<Clip> _clip;
    EffectType* _effect_type = nullptr;
    EffectUse* _current_use = nullptr;
    int _menu_param = 0;
    int _scroll_pos = 0;
    int _content_height = 800;
    int _row_height = 26;
    RECT _view_rect{}, _bar_rect{};
    RowPlace _heading, _label, _slider, _value, _list, _toggle, _swatch, _picker, _tray;
    SpectrumFrames _history;
    Dib _grab;  // the frame the eyedropper picks from
    std::array<float, SpectrumFrames::kBands> _display_levels{};
    Skin _row_skin;  // the row templates stay loaded while rows are built
};

}  // namespace fw
