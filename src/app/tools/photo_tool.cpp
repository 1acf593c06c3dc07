/*
 * Edits a still picture's pan, zoom, rotation and red-eye regions. Gestures are first drawn on a
 * display copy, a cloned clip with its own cloned asset, and a finished gesture is then written to
 * the real clip through a command. UpdateControls rebuilds the copy when the clip, its asset or
 * the asset's change count differs from last time. A picture without motion keeps its offset and
 * zoom in the asset; with motion they live in the pan-and-zoom effect as a start and an end key,
 * and _end_key tells which one is being edited.
 */
#include "app/tools/photo_tool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/effects/effect_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/commands/effect_commands.h"
#include "app/model/commands/graphic_commands.h"
#include "app/model/effect_list.h"
#include "app/model/graphic_asset.h"
#include "app/uikit/background_work.h"
#include "app/uikit/fonts.h"
#include "platform/object/trace.h"
#include "platform/object/variant.h"
#include "platform/ui/resource.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Colour keys, 0xBBGGRR.
constexpr uint32_t kFrameKey = 0x00FF00;
constexpr uint32_t kPanZoomKey = 0x0AFFFF;   // (255, 255, 10)
constexpr uint32_t kPiconKey = 0xC8FFFF;     // (255, 255, 200)
constexpr uint32_t kSliderAreaKey = 0x0000FF;
// Slider positions are tenths of a zoom unit, so this range covers zooms from -100 to 100.
constexpr int kSliderRange = 1000, kSnapDistance = 20, kLabelGap = 9;
constexpr int kVideoTracks = -3;

// A pointer to member names the button, so one static table serves whichever tool instance is
// being set up.
struct ButtonSpec {
    DibButton PhotoTool::*button;
    UINT id;
    uint32_t flags;
    UINT caption;
    uint32_t key;
};

struct LabelSpec {
    XStatic PhotoTool::*label;
    UINT id;
    UINT text;
    uint32_t key;
};

void ExecuteKeepingFocus(Command& command) { command.Execute(true, true); }

}  // namespace

// Zoom 0 gives 1, zoom 100 gives 100 / 9, about 11.1, and zoom -100 gives 100 / 210, about 0.48.
// The divisor stays positive over the slider's range but would reach zero near zoom 109.9, so
// widening the range needs a new formula.
double PhotoTool::Magnification(double zoom) {
    return zoom >= 0 ? 100.0 / (100.0 - 0.91 * zoom) : 100.0 / (100.0 - 1.1 * zoom);
}

PhotoTool::PhotoTool() : _pan_zoom_wnd(this) {}

PhotoTool::~PhotoTool() = default;

BOOL PhotoTool::Create(CWnd* parent, int x, int y) {
    return TrimmerTool::Create(kWindowId, "Photo Tool", parent, x, y);
}

// Null both without a clip and for a clip whose asset is not a graphic; callers take null to mean
// that there is nothing to edit.
GraphicAsset* PhotoTool::DisplayAsset() const {
    return _display_clip ? dynamic_cast<GraphicAsset*>(_display_clip->GetAsset()) : nullptr;
}

GraphicAsset* PhotoTool::ClipAsset() const { return _clip ? dynamic_cast<GraphicAsset*>(_clip->GetAsset()) : nullptr; }

void PhotoTool::SuspendBackground(bool suspend) { SuspendBackgroundWork(suspend); }

// ---- Skin ----------------------------------------------------------------------------------------

bool PhotoTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("PhotoTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!TrimmerTool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    static const ButtonSpec kButtons[] = {
        {&PhotoTool::_motion_button, kMotion, DibButton::kCheckable, 0, 0xFF1E00},
        {&PhotoTool::_start_key_button, kStartKey, DibButton::kCheckable, 0, 0xFF2800},
        {&PhotoTool::_end_key_button, kEndKey, DibButton::kCheckable, 0, 0xFF3200},
        {&PhotoTool::_reset_button, kReset, 0, 7018, 0xFF6400},
        {&PhotoTool::_continue_button, kContinuePrevious, 0, 7019, 0xFF5A00},
    };
    for (const ButtonSpec& spec : kButtons)
        (this->*spec.button)
            .CreateFromSkin(spec.flags, spec.id, spec.caption, this, _skin, kFrameKey, spec.key, &_background_image,
                            DibButton::kNoOffset, false, false);
    _zoom_slider.CreateFromSkin(kZoomSlider, this, _skin, kSliderAreaKey, 0xFF4600, true, true, false, nullptr);
    _zoom_out_button.CreateFromSkin(0, kZoomOut, 3029, this, _skin, kFrameKey, 0xFF3C00, &_background_image,
                                    DibButton::kNoOffset, false, false);
    _zoom_in_button.CreateFromSkin(0, kZoomIn, 3028, this, _skin, kFrameKey, 0xFF5000, &_background_image,
                                   DibButton::kNoOffset, false, false);
    static const ButtonSpec kMoreButtons[] = {
        {&PhotoTool::_turn_right_button, kTurnRight, 0, 0, 0xFF6E00},
        {&PhotoTool::_turn_left_button, kTurnLeft, 0, 0, 0xFF7800},
        {&PhotoTool::_red_eye_button, kRedEye, DibButton::kCheckable, 0, 0xFF8200},
        {&PhotoTool::_clear_red_eye_button, kClearRedEye, 0, 0, 0xFF8C00},
    };
    for (const ButtonSpec& spec : kMoreButtons)
        (this->*spec.button)
            .CreateFromSkin(spec.flags, spec.id, spec.caption, this, _skin, kFrameKey, spec.key, &_background_image,
                            DibButton::kNoOffset, false, false);
    static const LabelSpec kLabels[] = {
        {&PhotoTool::_mode_label, kModeLabel, 7035, 0x141414}, {&PhotoTool::_motion_label, 7033, 7034, 0x282828},
        {&PhotoTool::_pan_zoom_label, 7025, 7015, 0x1E1E1E},   {&PhotoTool::_start_label, 7026, 7016, 0x323232},
        {&PhotoTool::_end_label, 7027, 7017, 0x3C3C3C},        {&PhotoTool::_zoom_label, 7028, 7020, 0x464646},
        {&PhotoTool::_turn_label, 7029, 7021, 0x646464},       {&PhotoTool::_red_eye_label, 7030, 7023, 0x6E6E6E},
    };
    Fonts* fonts = GetFonts();
    for (const LabelSpec& spec : kLabels) {
        XStatic& label = this->*spec.label;
        label.CreateAtWindowReference(spec.id, spec.text, this, _skin, kFrameKey, spec.key, &_background_bitmap);
        if (fonts) label.SetTextFont(fonts->GetText14());
        label.SetFormat(DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    }
    // Replaces the format set in the loop for this one label, so it has to come after it.
    _mode_label.SetFormat(DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    _mode_label.SetFitFont(true);
    _motion_button.SetChecked(false);
    _start_key_button.SetChecked(false);
    _end_key_button.SetChecked(false);
    _zoom_slider.SetRange(-kSliderRange, kSliderRange);
    _zoom_slider.SetCentre(0);
    _zoom_slider.EnableSnap(kSnapDistance);
    auto& table = Commands();
    table.On(kMotion, [this] { OnMotion(); });
    table.On(kStartKey, [this] { OnChooseKey(false); });
    table.On(kEndKey, [this] { OnChooseKey(true); });
    table.On(kReset, [this] { OnReset(); });
    table.On(kContinuePrevious, [this] { OnContinuePrevious(); });
    table.On(kTurnRight, [this] { OnTurn(90); });
    table.On(kTurnLeft, [this] { OnTurn(270); });
    table.On(kRedEye, [this] { SetRedeyeMode(!_redeye_mode); });
    table.On(kClearRedEye, [this] { OnClearRedEye(); });
    // Measures the label texts, so it has to follow the creation of the labels and the choice of
    // their font.
    LayOutKeyLabels(kLabelGap);
    // The result is kept until the skin has been freed, so a failed placement does not leave the
    // skin loaded.
    const bool ok = PlacePreviewWindows();
    FreeSkin();
    return ok;
}

// With `reload` false the caller must already have the skin loaded, because PlacePreviewWindows
// reads its layers; the caller then also frees it.
bool PhotoTool::UpdateSkin(bool reload) {
    if (reload && !LoadSkin(kSkin)) {
        TracePrintf("PhotoTool::UpdateSkin - Failed to load skin\n");
        return false;
    }
    PlacePreviewWindows();
    if (reload) FreeSkin();
    if (m_hWnd) InvalidateRect(nullptr, TRUE);
    return true;
}

// Reads rectangles from the reference layer for the current aspect, so it needs a loaded skin. It
// runs again whenever the aspect changes, and the old picture window is destroyed before a new one
// is made.
bool PhotoTool::PlacePreviewWindows() {
    const std::string reference = GetReferenceLayerName();
    RECT frame{};
    if (!_skin.GetLayerRect(reference, kFrameKey, frame) || !_skin.GetLayerRect(reference, kPanZoomKey, _pan_zoom_rect))
        return false;
    if (_pan_zoom_wnd.m_hWnd) _pan_zoom_wnd.DestroyWindow();
    // The window is created from the skin's own coordinates together with the frame's corner as
    // origin. The stored rectangle is made relative to the frame only afterwards; shifting it
    // earlier would apply the offset twice.
    if (!_pan_zoom_wnd.Create(kPanZoom, this, _pan_zoom_rect, POINT{frame.left, frame.top})) return false;
    _pan_zoom_rect = {_pan_zoom_rect.left - frame.left, _pan_zoom_rect.top - frame.top,
                      _pan_zoom_rect.right - frame.left, _pan_zoom_rect.bottom - frame.top};
    if (_skin.GetLayerRect(reference, kPiconKey, _picon_rect)) {
        _picon_image.Release();
        _skin.GetLayerBitmapAt(AspectLayerName("Picon", _aspect == 1), reference, kPiconKey, _picon_image, 24, false);
        _picon_rect = {_picon_rect.left - frame.left, _picon_rect.top - frame.top, _picon_rect.right - frame.left,
                       _picon_rect.bottom - frame.top};
    }
    // Repeats the red-eye set-up against the newly made window, so a mode that was on stays on
    // with its cursor and hint.
    if (_redeye_mode) SetRedeyeMode(true);
    // The window is new: the next refresh draws the display copy into it again.
    _needs_rebuild = true;
    return true;
}

// Closes up the row of start button, start label, end button and end label to fit the width of the
// texts. With the start button at 20, its label at 40, a text 30 wide and a gap of 9, the end
// button moves to 79 and its label to 99, the same 20 from its button as in the first pair.
void PhotoTool::LayOutKeyLabels(int gap) {
    if (!_start_label.m_hWnd || !_end_label.m_hWnd || !_start_key_button.m_hWnd || !_end_key_button.m_hWnd) return;
    auto rect_in_tool = [this](CWnd& wnd) {
        CRect r;
        wnd.GetWindowRect(&r);
        ScreenToClient(&r);
        return r;
    };
    // The rectangles are taken before anything moves, since the later positions are worked out
    // from the original layout.
    const CRect start_button = rect_in_tool(_start_key_button);
    const CRect start_label = rect_in_tool(_start_label);
    const CRect end_button = rect_in_tool(_end_key_button);
    const int start_text = _start_label.GetTextExtent().cx;
    _start_label.SetWindowPos(nullptr, start_label.left, start_label.top, start_text + 4, start_label.Height(),
                              SWP_NOZORDER | SWP_NOACTIVATE);
    // The label's background is given again for its new rectangle, so that it matches the part of
    // the tool's bitmap it now covers.
    _start_label.SetImage(CRect(start_label.left, start_label.top, start_label.left + start_text + 4, start_label.bottom),
                          &_background_bitmap);
    const int end_button_left = start_label.left + start_text + gap;
    _end_key_button.SetWindowPos(nullptr, end_button_left, end_button.top, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int end_label_left = end_button_left + (start_label.left - start_button.left);
    const int end_text = _end_label.GetTextExtent().cx;
    _end_label.SetWindowPos(nullptr, end_label_left, start_label.top, end_text + 4, start_label.Height(),
                            SWP_NOZORDER | SWP_NOACTIVATE);
    _end_label.SetImage(CRect(end_label_left, start_label.top, end_label_left + end_text + 4, start_label.bottom),
                        &_background_bitmap);
}

bool PhotoTool::SetAspect(int aspect) {
    if (!Tool::SetAspect(aspect)) return false;
    // The reference layer's name depends on the aspect, so the windows are placed anew from the
    // skin.
    UpdateSkin(true);
    return true;
}

BOOL PhotoTool::OnEraseBkgnd(CDC* dc) {
    Tool::OnEraseBkgnd(dc);
    if (_pan_zoom_wnd.m_hWnd) {
        const bool show = _clip != nullptr;
        // ShowWindow is called only when the visibility really has to change, which spares
        // needless window messages during painting.
        if (show != (_pan_zoom_wnd.IsWindowVisible() != 0)) _pan_zoom_wnd.ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    if (_picon_image.IsValid()) _picon_image.Draw(dc, &_picon_rect);
    return TRUE;
}

// ---- Refresh -------------------------------------------------------------------------------------

void PhotoTool::Activate(bool active, bool /*following*/) {
    if (!active) return;
    // Rules out the early return in UpdateControls, so the picture is drawn afresh when the tool
    // comes back.
    _needs_rebuild = true;
    UpdateDisplay();
}

// The effect type is looked up on first need and then kept. While there is no effect manager it
// stays null, the answer is false, and the next call tries again.
bool PhotoTool::HasPanZoomEffect(Clip* clip) {
    if (!_pan_zoom_type)
        if (EffectManager* manager = GetEffectManager()) _pan_zoom_type = manager->GetPanZoomType();
    EffectList* list = clip ? clip->GetEffectList() : nullptr;
    return list && _pan_zoom_type && list->Find(_pan_zoom_type) != nullptr;
}

// False means that the outputs are not to be used; callers then leave their state alone or set all
// three values to zero.
bool PhotoTool::ReadKey(Clip* clip, bool end, double& x, double& y, double& z) {
    EffectManager* manager = GetEffectManager();
    return clip && manager && manager->GetPanZoomValues(clip, &x, &y, &z, end ? 1 : 0) == 1;
}

void PhotoTool::UpdateControls() {
    TrimmerTool::UpdateControls();
    if (!m_hWnd) return;
    // Without a clip the field shows the length from the settings, or four seconds when there are
    // no settings.
    if (!_clip) {
        Settings* settings = GetSettings();
        _duration = settings ? Timecode(settings->GetGraphicDuration()) : Timecode(4 * Timecode::GetFramesPerSecond());
    }
    ShowDuration(_duration, Timecode(9, 0, 0, 0));
    GraphicAsset* asset = ClipAsset();
    DibButton* clip_buttons[] = {&_motion_button, &_turn_right_button, &_turn_left_button, &_red_eye_button,
                                 &_clear_red_eye_button};
    if (_clip) {
        // Motion is read from the clip's effect each time, so undoing or redoing a motion command
        // also corrects the buttons.
        _motion = HasPanZoomEffect(_clip.Get());
        for (DibButton* button : clip_buttons)
            if (button->m_hWnd) button->EnableWindow(TRUE);
        // When the clip, asset and count are all unchanged, the method returns and leaves the
        // display copy, slider and key buttons as they are. The count is -1 for an asset that is
        // not a graphic.
        const int change_count = asset ? asset->GetChangeCount() : -1;
        // A command gives the clip a changed copy of its asset: another object is always new.
        if (!_needs_rebuild && _clip == _last_clip && asset == _last_asset.Get() && change_count == _last_change_count)
            return;
        TracePrintf("PhotoTool::UpdateControls: Rebuilding display clip\n");
        RebuildDisplayClip();
        RedrawDisplay();
        _needs_rebuild = false;
        if (_pan_zoom_wnd.m_hWnd) _pan_zoom_wnd.ShowWindow(SW_SHOW);
        // Needs _motion to be up to date, because that decides whether the offset comes from the
        // key or from the asset.
        LoadEditValues();
        _last_change_count = change_count;
        _last_asset = asset;
    } else {
        if (_pan_zoom_wnd.m_hWnd) _pan_zoom_wnd.ShowWindow(SW_HIDE);
        for (DibButton* button : clip_buttons)
            if (button->m_hWnd) button->EnableWindow(FALSE);
        _motion = false;
    }
    _last_clip = _clip;
    // A picture without motion has no end key, so the choice falls back to the start and the next
    // motion begins there.
    if (!_motion) _end_key = false;
    _motion_button.SetChecked(_motion);
    _start_key_button.SetChecked(_motion && !_end_key);
    _end_key_button.SetChecked(_motion && _end_key);
    for (CWnd* wnd : {static_cast<CWnd*>(&_start_key_button), static_cast<CWnd*>(&_end_key_button),
                      static_cast<CWnd*>(&_start_label), static_cast<CWnd*>(&_end_label)}) {
        if (!wnd->m_hWnd) continue;
        wnd->EnableWindow(_motion);
        wnd->Invalidate();
    }
    // Enabled even without motion, as long as the clip before this one shows the same picture
    // file.
    if (_continue_button.m_hWnd) _continue_button.EnableWindow(FindPreviousSamePicture() != nullptr);
    if (!_clip) {
        _zoom_slider.SetPos(0);
    } else if (_motion) {
        LoadKeyValues(_end_key);
    } else {
        double z = 0;
        // The fraction is cut off towards zero: zoom 25.37 becomes position 253 and -25.37 becomes
        // -253.
        _zoom_slider.SetPos(asset && asset->GetScale(z) ? static_cast<int>(std::trunc(z * 10)) : 0);
    }
}

void PhotoTool::RebuildDisplayClip() {
    _display_clip = nullptr;
    if (!_clip) return;
    _display_clip = _clip->Clone();
    GraphicAsset* asset = ClipAsset();
    if (!asset) return;
    // The asset is cloned separately from the clip so that the offsets, zooms and regions tried
    // out on the display copy never reach the clip's real asset before a command runs.
    RefPtr<GraphicAsset> copy = static_cast<GraphicAsset*>(asset->Clone());
    _display_clip->SetAsset(copy.Get());
    double x = 0, y = 0, z = 0;
    if (HasPanZoomEffect(_clip.Get()) && ReadKey(_clip.Get(), _end_key, x, y, z)) {
        // The display copy shows a key by taking the key's values as its own still offset and
        // zoom.
        copy->SetOffset(x, y);
        copy->SetScale(z);
    }
}

// Loads the offset that the next drag starts from: the current key's with motion, otherwise the
// asset's, or zero when neither can be read.
void PhotoTool::LoadEditValues() {
    double x = 0, y = 0, z = 0;
    if (_motion && ReadKey(_clip.Get(), _end_key, x, y, z)) {
        _offset_x = x, _offset_y = y;
        return;
    }
    GraphicAsset* asset = ClipAsset();
    if (!asset || !asset->GetOffset(_offset_x, _offset_y)) _offset_x = _offset_y = 0;
}

// When the key cannot be read, the slider and the stored offset keep their values.
bool PhotoTool::LoadKeyValues(bool end) {
    double x = 0, y = 0, z = 0;
    if (!ReadKey(_clip.Get(), end, x, y, z)) return false;
    _zoom_slider.SetPos(static_cast<int>(std::trunc(z * 10)));
    _offset_x = x, _offset_y = y;
    return true;
}

void PhotoTool::ShowKeyOnDisplay() {
    double x = 0, y = 0, z = 0;
    GraphicAsset* display = DisplayAsset();
    if (!ReadKey(_clip.Get(), _end_key, x, y, z) || !display) return;
    display->SetOffset(x, y);
    display->SetScale(z);
    RedrawDisplay();
}

void PhotoTool::RedrawDisplay() {
    if (!_pan_zoom_wnd.m_hWnd) return;
    _pan_zoom_wnd.SetClip(_display_clip.Get(), 0, true);
    // Paints at once instead of waiting for the message queue to run empty, so the picture keeps
    // up with the pointer during a drag.
    _pan_zoom_wnd.UpdateWindow();
}

// ---- Keys and the pointer ------------------------------------------------------------------------

BOOL PhotoTool::PreTranslateMessage(MSG* msg) {
    CWnd* focus = CWnd::GetFocus();
    // While the clip's name is being typed, the arrow keys and Escape belong to the edit box.
    const bool in_name = focus && focus == &_name_edit;
    if (msg->message == WM_KEYDOWN && !in_name) {
        const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
        switch (msg->wParam) {
            case VK_ESCAPE:
                // Escape is not swallowed: after leaving red-eye mode it still goes on to the base
                // class.
                if (_redeye_mode) SetRedeyeMode(false);
                break;
            // Returning TRUE keeps the arrows from the focused control, so they pan the picture
            // rather than, say, move a slider.
            case VK_LEFT: OnArrow(true, -1, shift); return TRUE;
            case VK_RIGHT: OnArrow(true, 1, shift); return TRUE;
            case VK_UP: OnArrow(false, -1, shift); return TRUE;
            case VK_DOWN: OnArrow(false, 1, shift); return TRUE;
            default: break;
        }
    }
    return TrimmerTool::PreTranslateMessage(msg);
}

// An arrow key is passed on as a finished drag whose movement is the step, a fraction of the
// window, so each key press runs its own command.
void PhotoTool::OnArrow(bool horizontal, int direction, bool shift) {
    const float step = static_cast<float>((shift ? kShiftArrowStep : kArrowStep) * direction);
    FloatRect rect{0, 0, horizontal ? step : 0.0f, horizontal ? 0.0f : step};
    OnPanZoom(rect, FALSE);
}

// Undoes the display's zoom about the centre and then its offset, giving fractions of the unzoomed
// picture. With a magnification of 2, an offset x of 10 and a left of 0.75, the result is 0.25 / 2
// + 0.5 - 0.1 = 0.525. The vertical offset has the opposite sign because it grows upwards while
// window coordinates grow downwards.
FloatRect PhotoTool::MapRectToPicture(FloatRect rect) {
    GraphicAsset* display = DisplayAsset();
    double z = 0;
    if (!display || !display->GetScale(z)) z = 0;
    const double m = Magnification(z);
    FloatRect out;
    out.width = static_cast<float>(rect.width / m);
    out.height = static_cast<float>(rect.height / m);
    out.left = static_cast<float>((rect.left - 0.5) / m + 0.5 - _offset_x * 0.01);
    out.top = static_cast<float>((rect.top - 0.5) / m + 0.5 + _offset_y * 0.01);
    return out;
}

void PhotoTool::OnPanZoom(FloatRect rect, BOOL dragging) {
    // Takes the focus out of the name box, so that the arrow keys pan the picture again.
    SetFocus();
    // A plain click or an abandoned rubber band has no size: it ends red-eye mode and runs no
    // command.
    if (rect.width == 0 && rect.height == 0) {
        if (_redeye_mode) SetRedeyeMode(false);
        return;
    }
    if (dragging) SuspendBackground(true);
    GraphicAsset* display = DisplayAsset();
    if (!display || !ClipAsset()) return;
    if (_redeye_mode) {
        if (dragging) return;
        // Each press of the red-eye button allows one region; the mode ends as soon as the band is
        // finished.
        SetRedeyeMode(false);
        const FloatRect mapped = MapRectToPicture(rect);
        // The display copy and the command get the same mapped rectangle, so the picture already
        // shows what the clip is about to receive.
        display->AddRedEyeRegion(mapped);
        RedrawDisplay();
        ModifyGraphicRedeyeCommand command(mapped.left, mapped.top, mapped.width, mapped.height);
        ExecuteKeepingFocus(command);
        SuspendBackground(false);
        return;
    }
    double z = 0;
    if (!display->GetScale(z)) z = 0;
    const double m = Magnification(z);
    // Offsets are percentages of the picture, so the movement is divided by the magnification to
    // keep the picture under the pointer: a drag over a tenth of the window adds 10 at
    // magnification 1 and 5 at magnification 2.
    const double x = _offset_x + rect.width * 100 / m;
    const double y = _offset_y - rect.height * 100 / m;
    display->SetOffset(x, y);
    RedrawDisplay();
    // The stored offset is left alone during the drag, because every report measures from the
    // press point; adding to it on each move would count the earlier movement again.
    if (dragging) return;
    if (_motion) {
        SetMotionOffset(x, y, _end_key);
    } else {
        // The command sets offset and zoom together, so the asset's present zoom is read and
        // passed back unchanged.
        double own_zoom = 0;
        if (GraphicAsset* asset = ClipAsset(); !asset || !asset->GetScale(own_zoom)) own_zoom = 0;
        ModifyGraphicPanZoomCommand command(x, y, own_zoom);
        ExecuteKeepingFocus(command);
    }
    _offset_x = x, _offset_y = y;
    SuspendBackground(false);
}

// ---- Zoom ----------------------------------------------------------------------------------------

void PhotoTool::SetZoom(int slider_position, bool dragging) {
    if (dragging) SuspendBackground(true);
    // The reverse of the slider scale: position 253 is zoom 25.3.
    const double z = slider_position * 0.1;
    GraphicAsset* display = DisplayAsset();
    if (!display) return;
    display->SetScale(z);
    RedrawDisplay();
    // While the slider is held, only the display copy changes; the release sends one command for
    // the whole movement, which makes it a single undo step.
    if (dragging) return;
    if (!_motion) {
        ModifyGraphicPanZoomCommand command(_offset_x, _offset_y, z);
        ExecuteKeepingFocus(command);
    } else {
        // Writes the stored offset along with the new zoom, so the key keeps its place.
        SetMotionKey(_offset_x, _offset_y, z, _end_key);
    }
    SuspendBackground(false);
}

void PhotoTool::StepZoom(int direction) {
    const int p = _zoom_slider.ClampToRange(_zoom_slider.GetPos() + direction * kZoomSteps);
    // Snapping is off while the step is applied, so that a step ending within 20 of the centre is
    // not pulled onto it, and is restored afterwards for dragging.
    _zoom_slider.EnableSnap(0);
    SetZoom(p, false);
    _zoom_slider.EnableSnap(kSnapDistance);
}

LRESULT PhotoTool::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == MSG_SLIDER_MOVED && wparam == kZoomSlider) {
        // Whether the slider is still held decides between a preview and a command.
        SetZoom(static_cast<int>(lparam), _zoom_slider.IsDragging());
        return 0;
    }
    if (message == MSG_STEP && (wparam == kZoomOut || wparam == kZoomIn)) {
        StepZoom(wparam == kZoomIn ? 1 : -1);
        return 0;
    }
    return TrimmerTool::WindowProc(message, wparam, lparam);
}

// ---- Red eye, turns, motion ------------------------------------------------------------------------

void PhotoTool::SetRedeyeMode(bool on) {
    _redeye_mode = on;
    if (_red_eye_button.m_hWnd) _red_eye_button.SetChecked(on);
    HCURSOR cursor = on ? ::LoadCursor(nullptr, MAKEINTRESOURCE(kRedEyeCursor)) : nullptr;
    // Covers both leaving the mode and a red-eye cursor that could not be loaded.
    if (!cursor) cursor = ::LoadCursor(IDC_SIZEALL);
    _pan_zoom_wnd.SetIdleCursor(cursor);
    // Applies the new cursor at once rather than at the next mouse move; the idle cursor must be
    // set before this.
    if (_pan_zoom_wnd.m_hWnd) _pan_zoom_wnd.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(_pan_zoom_wnd.m_hWnd), HTCLIENT);
    _pan_zoom_wnd.SetRubberBandMode(on);
    if (_mode_label.m_hWnd) {
        _mode_label.SetWindowText(
            AString::LoadResourceString(on ? ids::kPhotoRedEyeHint : ids::kPhotoPanHint).c_str());
        _mode_label.Invalidate();
    }
}

void PhotoTool::OnClearRedEye() {
    GraphicAsset* display = DisplayAsset();
    if (!display || !ClipAsset()) return;
    // Cleared on the display copy first for an immediate picture, then on the clip by the command.
    display->ClearRedEyeRegions();
    RedrawDisplay();
    ModifyGraphicClearRedeyeCommand command;
    ExecuteKeepingFocus(command);
}

void PhotoTool::OnTurn(int step) {
    GraphicAsset* asset = ClipAsset();
    if (!asset) return;
    // Turning left is a step of 270, which keeps the angle from going negative: 0 becomes 270, and
    // 90 + 270 wraps to 0. The command gets the resulting angle, not the step.
    const int angle = (asset->GetRotation() + step) % 360;
    if (GraphicAsset* display = DisplayAsset()) display->SetRotation(angle);
    RedrawDisplay();
    ModifyGraphicRotateCommand command(angle);
    ExecuteKeepingFocus(command);
}

void PhotoTool::OnMotion() {
    // The button still shows the state from before the press, so the new state is its opposite.
    _motion = !_motion_button.IsChecked();
    _motion_button.SetChecked(_motion);
    if (_motion) {
        if (!ClipAsset()) return;
        ModifyGraphicMotionPanZoomCommand command;
        ExecuteKeepingFocus(command);
    } else {
        double x = 0, y = 0, z = 0;
        // The key in view becomes the still position when motion is switched off, so it is read
        // before the command runs. An unreadable key gives the unpanned, unzoomed picture.
        if (!ReadKey(_clip.Get(), _end_key, x, y, z)) x = y = z = 0;
        ModifyGraphicStaticPanZoomCommand command(x, y, z);
        ExecuteKeepingFocus(command);
    }
}

void PhotoTool::OnChooseKey(bool end) {
    _start_key_button.SetChecked(!end);
    _end_key_button.SetChecked(end);
    // Set before FindPreviousSamePicture and the loading of the key, which depend on it.
    _end_key = end;
    if (_continue_button.m_hWnd) _continue_button.EnableWindow(!end && FindPreviousSamePicture() != nullptr);
    if (_motion) {
        LoadKeyValues(_end_key);
        ShowKeyOnDisplay();
    }
}

void PhotoTool::OnReset() {
    if (GraphicAsset* display = DisplayAsset()) display->ClearOffsetAndScale();
    RedrawDisplay();
    if (_motion) {
        // With motion only the key in view is reset. The other one is read and written back,
        // because the effect command takes both keys together.
        double x = 0, y = 0, z = 0;
        if (!ReadKey(_clip.Get(), !_end_key, x, y, z)) x = y = z = 0;
        if (_end_key)
            SetMotionValues(x, y, z, 0, 0, 0);
        else
            SetMotionValues(0, 0, 0, x, y, z);
    } else {
        ModifyGraphicPanZoomCommand command(0, 0, 0);
        ExecuteKeepingFocus(command);
    }
}

// Returns the clip before this one only if both are graphics with the same path. The end key of a
// moving picture gets null, as continuing from the previous clip makes sense only for the
// beginning.
Clip* PhotoTool::FindPreviousSamePicture() {
    GraphicAsset* asset = ClipAsset();
    if (!_clip || !asset || (_motion && _end_key)) return nullptr;
    Clip* previous = _clip->GetPrevious(true);
    auto* previous_asset = previous ? dynamic_cast<GraphicAsset*>(previous->GetAsset()) : nullptr;
    return previous_asset && previous_asset->GetPath() == asset->GetPath() ? previous : nullptr;
}

void PhotoTool::OnContinuePrevious() {
    Clip* previous = FindPreviousSamePicture();
    if (!previous) return;
    double x = 0, y = 0, z = 0;
    // A previous clip with motion hands over its end key, so the movement carries on from where it
    // stopped. One without motion hands over its still offset and zoom, and an untouched one gives
    // zeros.
    if (HasPanZoomEffect(previous)) {
        if (!ReadKey(previous, true, x, y, z)) x = y = z = 0;
        // Keeps the values from being all zero when the previous movement ends at the plain
        // picture; the resulting magnification differs from 1 by about a millionth, which cannot
        // be seen.
        if (x == 0 && y == 0 && z == 0) z = -0.0001;
    } else if (auto* asset = dynamic_cast<GraphicAsset*>(previous->GetAsset()); asset && asset->HasOffsetOrScale()) {
        if (!asset->GetOffset(x, y)) x = y = 0;
        if (!asset->GetScale(z)) z = 0;
    }
    if (_motion) {
        SetMotionKey(x, y, z, _end_key);
    } else {
        ModifyGraphicPanZoomCommand command(x, y, z);
        ExecuteKeepingFocus(command);
    }
}

// Writes both keys in one command, so a caller that changes one must supply the other's present
// values or they are lost. Without the effect type nothing happens.
void PhotoTool::SetMotionValues(double sx, double sy, double sz, double ex, double ey, double ez) {
    if (!_pan_zoom_type)
        if (EffectManager* manager = GetEffectManager()) _pan_zoom_type = manager->GetPanZoomType();
    if (!_pan_zoom_type) return;
    // The effect's parameter order: start zoom, x, y, then end zoom, x, y.
    const COleVariant values[6] = {COleVariant(sz), COleVariant(sx), COleVariant(sy),
                                   COleVariant(ez), COleVariant(ex), COleVariant(ey)};
    ModifyEffectWithParamsCommand command(_pan_zoom_type, values, 6, kVideoTracks);
    ExecuteKeepingFocus(command);
}

// Replaces one key completely, zoom included, and carries the opposite key over; a key that cannot
// be read is written as zeros.
void PhotoTool::SetMotionKey(double x, double y, double z, bool end) {
    double ox = 0, oy = 0, oz = 0;
    if (!ReadKey(_clip.Get(), !end, ox, oy, oz)) ox = oy = oz = 0;
    if (end)
        SetMotionValues(ox, oy, oz, x, y, z);
    else
        SetMotionValues(x, y, z, ox, oy, oz);
}

// Moves one key but keeps the zoom stored in it, which is what a pan needs. Both keys are
// therefore read, whereas SetMotionKey reads only the opposite one.
void PhotoTool::SetMotionOffset(double x, double y, bool end) {
    double sx = 0, sy = 0, sz = 0, ex = 0, ey = 0, ez = 0;
    if (!ReadKey(_clip.Get(), false, sx, sy, sz)) sx = sy = sz = 0;
    if (!ReadKey(_clip.Get(), true, ex, ey, ez)) ex = ey = ez = 0;
    if (end)
        SetMotionValues(sx, sy, sz, x, y, ez);
    else
        SetMotionValues(x, y, sz, ex, ey, ez);
}

}  // namespace fw
