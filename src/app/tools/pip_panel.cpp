/*
 * Turns input from sliders, step buttons, swatches, the dial and the small monitor into values in
 * one parameter table, and sends these on to the clip's effect. WindowProc and OnCommand route a
 * message to a handler, which writes the table and then calls SetParam, ApplyChanges or Commit. In
 * the other direction Refresh reloads the table from the clip, and UpdateControls sets the
 * controls from it. The table must exist before the skin is laid out, since slider ranges come
 * from it. Skin work runs between LoadSkin and FreeSkin. The table is read from the settings in
 * Create and written back on destruction.
 */
#include "app/tools/pip_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/effects/effect_manager.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/effect_list.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/tools/tool.h"
#include "app/tools/toolbox.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

constexpr int kVideoTracks = -3;
constexpr int kDefaultBorder = 10, kDefaultShadow = 10;
// Two pi, with which DirectionOf turns radians into degrees.
constexpr double kFullTurn = 6.28318530716;

// The sliders, in the order of the panel's slider array.
struct SliderRow {
    UINT id, down, up;
    uint32_t area, thumb, down_key, up_key;
    int param;  // -1: the shadow distance
};
// The order matters beyond this table: row i drives _sliders[i], _steps[2 * i] (down) and _steps[2
// * i + 1] (up). Other code also uses fixed places: _sliders[0] is the border width, _sliders[3]
// the shadow distance, and _steps[10] and _steps[11] belong to the last row. Moving a row means
// changing those as well. The ids repeat the constants in PipPanel.
constexpr SliderRow kSliderRows[6] = {
    {1338, 1339, 1340, 0x000AFF, 0xFF0A00, 0xFF0500, 0xFF0F00, PipPanel::kBorderW},
    {1341, 1342, 1343, 0x0014FF, 0xFF1900, 0xFF1400, 0xFF1E00, PipPanel::kValue13},
    {1344, 1345, 1346, 0x001EFF, 0xFF2800, 0xFF2300, 0xFF2D00, PipPanel::kValue12},
    {1347, 1348, 1349, 0x0028FF, 0xFF4600, 0xFF4100, 0xFF4B00, -1},
    {1365, 1363, 1364, 0x0032FF, 0xFFCD00, 0xFFC800, 0xFFD200, PipPanel::kValue18},
    {1350, 1351, 1352, 0x0000FF, 0xFF5500, 0xFF5000, 0xFF5A00, PipPanel::kValue8},
};

// The panel's labels: a text id, or the parameter whose name is shown; and their keys.
struct LabelRow {
    UINT text;
    int param;
    uint32_t key;
};
// A row with a parameter of 0 or more takes its text from the effect and ignores the text id. A
// key of 0, as in the row for 50921, gives the label an empty rectangle, and OnPaint then skips
// it. The row count must match the size of _labels.
constexpr LabelRow kLabelRows[17] = {
    {50903, -1, 0x141414}, {50904, -1, 0x0A0A0A}, {50905, -1, 0x1E1E1E}, {50906, -1, 0x282828},
    {50902, -1, 0x323232}, {0, 8, 0x3C3C3C},      {50909, -1, 0x464646}, {0, 11, 0x505050},
    {0, 9, 0x5A5A5A},      {0, 13, 0x646464},     {0, 12, 0x6E6E6E},     {0, 14, 0x787878},
    {50930, -1, 0x828282}, {0, 17, 0x8C8C8C},     {50921, -1, 0},        {50917, -1, 0x969696},
    {0, 18, 0xA0A0A0},
};

// The largest label font, from the labels' own size down, in which the text fits its rectangle.
CFont* FittedLabelFont(Fonts& fonts, const std::string& text, const RECT& rect) {
    for (CFont* font : {fonts.GetText14(), fonts.GetText13()}) {
        const RECT measured = fonts.MeasureText(text, font, rect, false);
        // The comparison is strict, so a text exactly as wide as its rectangle moves on to the
        // next smaller font.
        if (measured.right - measured.left < rect.right - rect.left) return font;
    }
    // The last resort is not measured. A text too wide even for this font is cut with an ellipsis
    // by the flags in OnPaint.
    return fonts.GetText12();
}

}  // namespace

PipPanel::PipPanel() = default;

PipPanel::~PipPanel() {
    // The flag is set once Create has verified the table. Without it, a panel whose window was
    // never created would overwrite the stored values with a table that was not verified.
    if (_table_ready) SaveControlData();
}

void PipPanel::SaveControlData() {
    if (GetRecordCount() == 0) return;
    // The records are stored as raw memory, so a change to the layout of ControlDataRecord or to
    // the order of the parameters changes the meaning of data already stored. With 19 records of
    // 80 bytes the block is 1520 bytes, and Create accepts no other size.
    std::vector<uint8_t> bytes(size_t(GetRecordCount()) * sizeof(ControlDataRecord));
    std::memcpy(bytes.data(), Records().data(), bytes.size());
    if (Settings* settings = GetSettings()) settings->SetPipControlData(bytes.data(), int32_t(bytes.size()));
}

BOOL PipPanel::Create(CWnd* parent, POINT origin, int aspect) {
    EffectManager* manager = GetEffectManager();
    EffectType* type = manager ? manager->FindType(kPictureInPictureEffect) : nullptr;
    // The table comes before the window because InitializeSkin reads slider ranges and the
    // fallback colours from its records. With fewer records it falls back to a range of 0 to 100.
    InitEffect(type, kParameterCount);
    _aspect = aspect == 1 ? 1 : 0;
    // A second call keeps the existing window and goes on to set up the table and the controls
    // again.
    if (!m_hWnd &&
        !SkinnedWnd::Create(kWindowId, "Picture in Picture Tool", parent, origin.x, origin.y, WS_CHILD | WS_CLIPCHILDREN))
        return FALSE;
    _overlay_track.SetChecked(false);
    // The table of the last run, when it still fits the effect.
    bool stored = false;
    if (Settings* settings = GetSettings(); settings && GetRecordCount() == kParameterCount) {
        std::vector<uint8_t> bytes(size_t(kParameterCount) * sizeof(ControlDataRecord));
        int32_t size = int32_t(bytes.size());
        if (settings->GetPipControlData(bytes.data(), size) && size == int32_t(bytes.size())) {
            std::vector<ControlDataRecord> read(kParameterCount);
            std::memcpy(read.data(), bytes.data(), bytes.size());
            // The bytes are checked in a separate vector before any reach the live table. A
            // VARIANT of a string or object type holds a pointer, which would mean nothing in a
            // later run, so one value that is not numeric among the five of any record rejects the
            // whole block.
            bool numeric = true;
            for (const ControlDataRecord& r : read)
                for (const VARIANT* v : {&r.minimum, &r.maximum, &r.fallback, &r.step, &r.current})
                    numeric = numeric && IsNumericControlValue(*v);
            if (numeric) {
                for (int i = 0; i < kParameterCount; ++i) Record(i) = read[size_t(i)];
                stored = true;
            }
        }
    }
    int valid = 0;
    // Told whether stored values were taken over, the check reports through valid whether the
    // table can be used as it stands. If not, the first preset is selected below, which is why the
    // preset list has to be filled before that.
    VerifyControlData(stored, &valid);
    _table_ready = true;
    // The two mode buttons and the editor are set together here. OnCommand changes them only as a
    // set, so exactly one button stays checked and it agrees with the editor's mode.
    _crop_mode.SetChecked(false);
    _position_mode.SetChecked(true);
    _editor.SetMode(0);
    // Each picker is tied to its swatch, and OnColour reads the colour from the swatch whichever
    // of the two sent the command.
    _border_picker.SetTarget(&_border_swatch);
    _shadow_picker.SetTarget(&_shadow_swatch);
    SetPresetCombo(&_presets);
    FillPresetList();
    if (!valid && _presets.m_hWnd && _presets.GetCount() > 0) SetPresetSelection(0);
    UpdateControls();
    return TRUE;
}

bool PipPanel::InitializeSkin(int aspect) {
    // The aspect is stored before anything is laid out, because the names of the background and
    // reference layers are built from it. Any value other than 1 counts as 0.
    _aspect = aspect == 1 ? 1 : 0;
    if (!LoadSkin(kSkin)) {
        TracePrintf("PipPanel::InitializeSkin - Failed to load skin\n");
        return false;
    }
    // The qualified call matters: the override without arguments would create the child windows a
    // second time. Here the existing ones are just moved.
    const bool ok = SkinnedWnd::InitializeSkin();
    // BuildLabels and PlaceAspectControls return at once when no skin is loaded, so both must run
    // before FreeSkin.
    BuildLabels();
    PlaceAspectControls();
    _editor.SetAspect(_aspect);
    FreeSkin();
    if (m_hWnd) Invalidate();
    return ok;
}

bool PipPanel::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("PipPanel::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    ShowWindow(SW_SHOW);
    RECT window{}, editor{};
    const std::string reference = GetReferenceLayerName();
    // Layer rectangles are in the coordinates of the skin bitmap. Subtracting the corner of the
    // window's own reference area gives positions within the panel: an area at 130 in a window
    // that starts at 100 is placed at 30.
    _skin.GetLayerRect(reference, GetReferenceKey(), window);
    _skin.GetLayerRect(reference, PipEditorWnd::kOriginKey, editor);
    _editor.Create(this, POINT{editor.left - window.left, editor.top - window.top}, _aspect);
    _editor.ShowWindow(SW_SHOW);
    RECT presets{};
    // For a drop-down combo box the height given at creation includes the opened list, hence the
    // 120 extra pixels below the reference area.
    if (GetWindowReference(0x14FFFF, presets)) {
        const RECT r{presets.left - window.left, presets.top - window.top, presets.right - window.left,
                     presets.bottom - window.top + 120};
        _presets.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, r, this, kPresets);
        if (Fonts* fonts = GetFonts()) _presets.SetFont(fonts->GetDialogFont());
    }
    struct Button {
        DibButton& button;
        UINT id, caption;
        uint32_t key, flags;
    };
    const Button buttons[] = {{_effect_switch, kEffectSwitch, 50905, 0xFF7D00, DibButton::kCheckable},
                              {_overlay_track, kOverlayTrack, 50906, 0xFF8200, DibButton::kCheckable},
                              {_crop_mode, kCropMode, 50903, 0xFF7800, DibButton::kCheckable},
                              {_position_mode, kPositionMode, 50904, 0xFF7300, DibButton::kCheckable},
                              {_switch14, kSwitch14, 50915, 0xFF3200, DibButton::kCheckable}};
    for (const Button& b : buttons)
        b.button.CreateFromSkin(b.flags, b.id, b.caption, this, _skin, GetReferenceKey(), b.key, &_background_image,
                                DibButton::kNoOffset, false, false);
    for (size_t i = 0; i < std::size(kSliderRows); ++i) {
        const SliderRow& row = kSliderRows[i];
        _sliders[i].CreateFromSkin(row.id, this, _skin, row.area, row.thumb, true, false, false, nullptr);
        _steps[2 * i].CreateFromSkin(0, row.down, 3029, this, _skin, GetReferenceKey(), row.down_key,
                                     &_background_image, DibButton::kNoOffset, false, false);
        _steps[2 * i + 1].CreateFromSkin(0, row.up, 3028, this, _skin, GetReferenceKey(), row.up_key,
                                         &_background_image, DibButton::kNoOffset, false, false);
        double minimum = 0, maximum = 100;
        // The shadow distance has no parameter of its own, so it borrows the range of the
        // horizontal shadow offset. An offset can be negative but a distance cannot, so its lower
        // end is then set to 0: a range of -50 to 50 would become 0 to 50.
        const int param = row.param < 0 ? kShadowX : row.param;
        if (param < GetRecordCount()) {
            minimum = ControlValueToDouble(Record(param).minimum);
            maximum = ControlValueToDouble(Record(param).maximum);
        }
        if (row.param < 0) minimum = 0;
        _sliders[i].SetRange(int(std::lround(minimum)), int(std::lround(maximum)));
    }
    _border_swatch.CreateFromSkin(kBorderColour, 50913, this, _skin, GetReferenceKey(), 0xFF5F00, 0xFF8700,
                                  &_background_image, DibButton::kNoOffset, false);
    _shadow_swatch.CreateFromSkin(kShadowColour, 50920, this, _skin, GetReferenceKey(), 0xFF6900, 0xFF8C00,
                                  &_background_image, DibButton::kNoOffset, false);
    _border_picker.CreateFromSkin(kBorderPicker, 50912, this, _skin, GetReferenceKey(), 0xFF6400, &_background_image,
                                  DibButton::kNoOffset, false);
    _shadow_picker.CreateFromSkin(kShadowPicker, 50919, this, _skin, GetReferenceKey(), 0xFF6E00, &_background_image,
                                  DibButton::kNoOffset, false);
    _dial.Create(kDirectionDial, this, _skin, 8, 0x1EFFFF, 0x00A000, 0xFFFF0A);
    // Index 17 is the higher of the two colour parameters, so this one test covers both records.
    if (GetRecordCount() > kShadowColourParam) {
        _border_swatch.SetColor(uint32_t(ControlValueToInt(Record(kBorderColourParam).fallback)));
        _shadow_swatch.SetColor(uint32_t(ControlValueToInt(Record(kShadowColourParam).fallback)));
    }
    PlaceAspectControls();
    BuildLabels();
    FreeSkin();
    EnableToolTips(TRUE);
    return true;
}

void PipPanel::PlaceAspectControls() {
    if (!_skin.IsLoaded()) return;
    // The positions of these four controls come from a layer of their own for each aspect, while
    // the window corner still comes from the window reference layer. A control that is not yet
    // created, or whose key is not in the layer, stays where it is.
    const std::string buttons = AspectLayerName("Button reference", _aspect == 1);
    RECT window{};
    _skin.GetLayerRect(GetReferenceLayerName(), GetReferenceKey(), window);
    auto place = [&](CWnd& wnd, uint32_t key) {
        RECT r{};
        if (wnd.m_hWnd && _skin.GetLayerRect(buttons, key, r))
            wnd.SetWindowPos(nullptr, r.left - window.left, r.top - window.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // These keys repeat the step keys of the last slider row and the mode button keys in
    // InitializeSkin, so the two places must change together.
    place(_steps[10], 0xFF5000);
    place(_steps[11], 0xFF5A00);
    place(_crop_mode, 0xFF7800);
    place(_position_mode, 0xFF7300);
}

void PipPanel::BuildLabels() {
    if (!_skin.IsLoaded()) return;
    RECT window{};
    const std::string reference = GetReferenceLayerName();
    _skin.GetLayerRect(reference, GetReferenceKey(), window);
    Fonts* fonts = GetFonts();
    ResourceModules* modules = GetResourceModules();
    const bool small_screen = modules && modules->GetScreenSizeIndex() == 1;
    for (size_t i = 0; i < std::size(kLabelRows); ++i) {
        const LabelRow& row = kLabelRows[i];
        Label& label = _labels[i];
        if (row.param >= 0) {
            std::string name;
            // A parameter without a name leaves an empty text, and OnPaint draws nothing for it.
            label.text = GetParamLabel(row.param, name) ? name : std::string();
        } else {
            label.text = AString::LoadResourceString(row.text);
        }
        RECT r{};
        label.rect = row.key && _skin.GetLayerRect(reference, row.key, r)
                         ? RECT{r.left - window.left, r.top - window.top, r.right - window.left, r.bottom - window.top}
                         : RECT{};
        // On the small screen only the three headings are fitted; the rest share the 12-point font.
        const bool heading = row.text == 50902 || row.text == 50909 || row.text == 50930;
        if (!fonts)
            label.font = nullptr;
        else if (small_screen && !heading)
            label.font = fonts->GetText12();
        else
            label.font = FittedLabelFont(*fonts, label.text, label.rect);
    }
}

void PipPanel::OnPaint() {
    CPaintDC dc(this);
    Fonts* fonts = GetFonts();
    CFont* old = fonts ? dc.SelectObject(fonts->GetText14()) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(IsWindowEnabled() ? RGB(0xE8, 0xEA, 0xEE) : RGB(0x5D, 0x64, 0x72));
    for (Label& label : _labels) {
        if (label.rect.right <= label.rect.left || label.text.empty()) continue;
        if (label.font) dc.SelectObject(label.font);
        dc.DrawText(std::string_view(label.text), &label.rect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    // The first font is put back before the device context goes away, so that no label font is
    // still selected into it.
    if (old) dc.SelectObject(old);
}

// ---- Values --------------------------------------------------------------------------------------

double PipPanel::ParamValue(int index) {
    // An index past the end of the table reads as 0, and SetParamValue ignores it, so both can be
    // called while the effect has given fewer records. Negative indexes are not caught.
    return index < GetRecordCount() ? ControlValueToDouble(Record(index).current) : 0.0;
}

void PipPanel::SetParamValue(int index, double value) {
    if (index < GetRecordCount()) SetControlValueFromDouble(Record(index).current, value);
}

Slider* PipPanel::SliderOf(UINT id) {
    for (size_t i = 0; i < std::size(kSliderRows); ++i)
        if (kSliderRows[i].id == id) return &_sliders[i];
    return nullptr;
}

int PipPanel::DirectionOf(double x, double y) {
    const double length = std::sqrt(x * x + y * y);
    // Without a length there is no angle, and the division below would be by zero.
    if (length == 0) return -1;
    // acos gives 0 to 180 degrees and cannot tell up from down, so the sign of y, which grows
    // downwards, picks the half. Steps of 45 degrees counted anticlockwise from the right then
    // become an index counted clockwise from the top. For (10, 10) the angle is 45, mirrored to
    // 315, which is 7 steps, and 10 - 7 gives 3, down and to the right. For (0, -10) it is 2
    // steps, and 8 % 8 gives 0, up.
    double a = std::acos(x / length) * 360.0 / kFullTurn;
    if (y > 0) a = 360 - a;
    return ((10 - static_cast<int>(std::lround(a / 45))) % 8 + 8) % 8;
}

void PipPanel::OffsetOf(int direction, int s, double& x, double& y) {
    // On a diagonal both parts get the full distance, so direction 3 at 10 is (10, 10) and not a
    // point 10 away. UpdateControls relies on this when it reads the distance back as the larger
    // part.
    static constexpr int kX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr int kY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    if (direction < 0 || direction > 7) {
        x = y = 0;
        return;
    }
    x = kX[direction] * s;
    y = kY[direction] * s;
}

void PipPanel::SetShadowDirection(int direction) {
    // This changes just the member and the dial. The offsets in the table and the effect follow
    // when ApplyShadow is called afterwards.
    _shadow_direction = direction >= 0 && direction < 8 ? direction : -1;
    if (_dial.m_hWnd) _dial.SetSelection(_shadow_direction);
}

void PipPanel::ApplyShadow(bool dragging) {
    Slider& distance = _sliders[3];
    int s = distance.GetPos();
    // Whether there is a shadow now is judged from the old offsets, so this must be read before
    // they are overwritten below.
    const bool no_shadow = std::fabs(ParamValue(kShadowX)) < 1 && std::fabs(ParamValue(kShadowY)) < 1;
    if (no_shadow) {
        // Direction and distance complete each other when a shadow begins. Moving the slider to 12
        // with no direction set picks 3 and gives (12, 12); clicking direction 2 on the dial with
        // the slider at 0 picks distance 10 and gives (10, 0).
        if (_shadow_direction < 0 && s > 0) _shadow_direction = 3;
        if (_shadow_direction >= 0 && s == 0) {
            s = kDefaultShadow;
            distance.SetPos(s);
        }
    } else if (s == 0) {
        // Pulling the distance of an existing shadow down to 0 removes it and forgets its
        // direction, so the next shadow started with the slider begins at direction 3 again.
        _shadow_direction = -1;
    }
    if (_dial.m_hWnd) _dial.SetSelection(_shadow_direction);
    double x = 0, y = 0;
    OffsetOf(_shadow_direction, s, x, y);
    SetParamValue(kShadowX, x);
    SetParamValue(kShadowY, y);
    // Both offsets go out in one call, so the effect is not given a new x with an old y.
    ParamChange changes[2] = {{Record(kShadowX).current, kShadowX}, {Record(kShadowY).current, kShadowY}};
    ApplyChanges(changes, 2, dragging);
}

void PipPanel::OnSlider(UINT id, int p, bool dragging) {
    Slider* slider = SliderOf(id);
    if (!slider || GetRecordCount() < kParameterCount) return;
    if (id == kShadowDistance) {
        // ApplyShadow takes the distance from the slider and not from an argument, so the new
        // position has to be set first.
        if (!dragging) slider->SetPos(p);
        ApplyShadow(dragging);
        return;
    }
    if (id == kBorderWidth) {
        // One slider stands for both border sizes. UpdateControls reads back the width alone, so a
        // table in which the two differ shows the width, and the next move of the slider makes
        // them equal.
        SetParamValue(kBorderW, p);
        SetParamValue(kBorderH, p);
        ParamChange changes[2] = {{Record(kBorderW).current, kBorderW}, {Record(kBorderH).current, kBorderH}};
        ApplyChanges(changes, 2, dragging);
    } else {
        for (const SliderRow& row : kSliderRows) {
            if (row.id != id || row.param < 0) continue;
            SetParamValue(row.param, p);
            SetParam(row.param, Record(row.param).current, dragging);
        }
    }
    if (!dragging) slider->SetPos(p);
}

void PipPanel::OnStep(UINT id) {
    for (size_t i = 0; i < std::size(kSliderRows); ++i) {
        const SliderRow& row = kSliderRows[i];
        if (id != row.down && id != row.up) continue;
        // A step at the end of the range is clamped to the same position, which is still sent on
        // to OnSlider.
        const int p = _sliders[i].ClampToRange(_sliders[i].GetPos() + (id == row.up ? 1 : -1));
        _sliders[i].SetPos(p);
        OnSlider(row.id, p, false);
    }
}

void PipPanel::SetBorderIfNone() {
    // A colour or switch chosen while the border width is 0 would have no border to act on, so the
    // width becomes 10. A width already set is left alone.
    if (_sliders[0].GetPos() != 0) return;
    _sliders[0].SetPos(kDefaultBorder);
    OnSlider(kBorderWidth, kDefaultBorder, false);
}

void PipPanel::OnColour(bool border) {
    ColorSwatch& swatch = border ? _border_swatch : _shadow_swatch;
    const int param = border ? kBorderColourParam : kShadowColourParam;
    if (param >= GetRecordCount()) return;
    SetControlValueFromInt(Record(param).current, int(swatch.GetColor()));
    SetParam(param, Record(param).current, false);
    if (border) {
        SetBorderIfNone();
    } else if (_sliders[3].GetPos() == 0) {
        // With no direction set, ApplyShadow then adds direction 3, so choosing a shadow colour on
        // a clip without a shadow gives the offset (10, 10).
        _sliders[3].SetPos(kDefaultShadow);
        ApplyShadow(false);
    }
}

void PipPanel::OnEditorEdit() {
    if (GetRecordCount() < kParameterCount) return;
    // The editor holds the whole geometry, so its eight values are copied together and committed
    // once, whichever of them the edit changed. The border and shadow values keep what the table
    // already holds.
    const PipGeometry& g = _editor.GetValues();
    SetParamValue(kPosX, g.pos_x);
    SetParamValue(kPosY, g.pos_y);
    SetParamValue(kSizeX, g.size_x);
    SetParamValue(kSizeY, g.size_y);
    SetParamValue(kCropLeft, g.crop_left);
    SetParamValue(kCropTop, g.crop_top);
    SetParamValue(kCropRight, g.crop_right);
    SetParamValue(kCropBottom, g.crop_bottom);
    Commit(false, kVideoTracks);
}

// ---- Refresh -------------------------------------------------------------------------------------

void PipPanel::Refresh() {
    // The table must be reloaded first, since UpdateControls reads its values from there and not
    // from the clip.
    RefreshFromClip();
    UpdateControls();
}

void PipPanel::UpdateControls() {
    // When this returns early, the enabled state of the controls is left as it was too.
    if (!AcceptsChanges() || !m_hWnd || GetRecordCount() < kParameterCount) return;
    EffectUse* use = GetCurrentUse();
    _effect_switch.SetChecked(use != nullptr && use->IsEnabled());
    for (size_t i = 0; i < std::size(kSliderRows); ++i) {
        const SliderRow& row = kSliderRows[i];
        if (row.param >= 0) _sliders[i].SetPos(int(std::lround(ParamValue(row.param))));
    }
    _border_swatch.SetColor(uint32_t(ControlValueToInt(Record(kBorderColourParam).current)));
    _shadow_swatch.SetColor(uint32_t(ControlValueToInt(Record(kShadowColourParam).current)));
    _switch14.SetChecked(ControlValueToInt(Record(kSwitchParam).current) != 0);
    const double sx = ParamValue(kShadowX), sy = ParamValue(kShadowY);
    // The larger part is the distance that OffsetOf was given. An offset not made by this panel is
    // only approximated: (12, 8) shows as direction 3 at 12, and the table keeps (12, 8) until
    // ApplyShadow next rewrites it as (12, 12).
    _sliders[3].SetPos(int(std::lround(std::max(std::fabs(sx), std::fabs(sy)))));
    _shadow_direction = DirectionOf(sx, sy);
    if (_dial.m_hWnd) _dial.SetSelection(_shadow_direction);
    SelectCurrentPreset();
    // During playback the monitor keeps its picture and geometry, while the sliders, swatches and
    // dial above still follow the table.
    if (!GetViewState().IsPlaying()) {
        Clip* clip = GetClip();
        RefPtr<Dib> picture;
        if (clip && clip->GetAsset()) {
            const RECT screen = _editor.GetScreenRect();
            picture = new Dib;
            if (!picture->Create(screen.right - screen.left, screen.bottom - screen.top, 32)) picture = nullptr;
            Movie* movie = Movie::GetCurrent();
            // The mark-in is moved on a clone so that the clip in the movie is not changed. The
            // shift is the movie position less the clip's start: at position 8 in a clip that
            // starts at 5 it is 3. If cloning fails, the clip itself is used without a shift.
            RefPtr<Clip> at = clip->Clone();
            if (movie && at) at->MoveMarkIn(ToolboxMoviePosition() - clip->GetStart(false));
            if (picture && !clip->GetAsset()->CreatePicon(picture.Get(), at ? at.Get() : clip)) picture = nullptr;
        }
        // Null is passed on as well, when there is no clip or asset or when the picture could not
        // be made.
        _editor.SetPicture(picture.Get());
        PipGeometry g;
        g.pos_x = ParamValue(kPosX);
        g.pos_y = ParamValue(kPosY);
        g.size_x = ParamValue(kSizeX);
        g.size_y = ParamValue(kSizeY);
        g.crop_left = ParamValue(kCropLeft);
        g.crop_top = ParamValue(kCropTop);
        g.crop_right = ParamValue(kCropRight);
        g.crop_bottom = ParamValue(kCropBottom);
        _editor.SetValues(g);
    }
    const bool enable = GetClip() != nullptr;
    // The window test lets this run when some of the controls have not been created.
    for (CWnd* wnd : std::initializer_list<CWnd*>{&_presets, &_effect_switch, &_overlay_track, &_crop_mode,
                                                  &_position_mode, &_switch14, &_border_swatch, &_shadow_swatch,
                                                  &_border_picker, &_shadow_picker, &_editor, &_dial})
        if (wnd->m_hWnd) wnd->EnableWindow(enable);
    for (Slider& slider : _sliders)
        if (slider.m_hWnd) slider.Enable(enable);
    for (StepButton& step : _steps)
        if (step.m_hWnd) step.EnableWindow(enable);
}

void PipPanel::ResetOverlayTrackButton() {
    // This clears the button without calling ShowOverlayTrack, so the caller has to deal with the
    // track's display itself.
    if (_overlay_track.IsChecked()) _overlay_track.SetChecked(false);
}

bool PipPanel::ApplyToInsertedClips() {
    // The checked button is the user's request to treat inserted clips this way. False tells the
    // caller that nothing was committed.
    if (!_overlay_track.m_hWnd || !_overlay_track.IsWindowEnabled() || !_overlay_track.IsChecked()) return false;
    Commit(true, kVideoTracks);
    return true;
}

// ---- Messages ------------------------------------------------------------------------------------

BOOL PipPanel::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    if (id == kPresets) {
        // Other notifications of the combo box, such as its list opening, are taken as handled
        // without any effect.
        if (code == CBN_SELENDOK) OnPresetChosen();
        return TRUE;
    }
    switch (id) {
        case kCropMode:
        case kPositionMode: {
            DibButton& pressed = id == kCropMode ? _crop_mode : _position_mode;
            DibButton& other = id == kCropMode ? _position_mode : _crop_mode;
            // The two buttons work as a pair of radio buttons, so pressing the one already checked
            // does nothing and cannot leave both unchecked.
            if (!pressed.IsChecked()) {
                pressed.SetChecked(true);
                other.SetChecked(false);
                _editor.SetMode(id == kCropMode ? 1 : 0);
            }
            return TRUE;
        }
        case kEffectSwitch: {
            const bool on = !_effect_switch.IsChecked();
            SetEffectEnabled(on);
            _effect_switch.SetChecked(on);
            // Refresh sets the button again from the clip's current effect use, so a change that
            // did not take effect does not leave it showing the wrong state.
            Refresh();
            return TRUE;
        }
        case kOverlayTrack: {
            const bool on = !_overlay_track.IsChecked();
            _overlay_track.SetChecked(on);
            ShowOverlayTrack(on);
            return TRUE;
        }
        case kBorderColour:
        case kBorderPicker: OnColour(true); return TRUE;
        case kShadowColour:
        case kShadowPicker: OnColour(false); return TRUE;
        case kSwitch14: {
            const bool on = !_switch14.IsChecked();
            _switch14.SetChecked(on);
            if (kSwitchParam < GetRecordCount()) {
                SetControlValueFromInt(Record(kSwitchParam).current, on ? 1 : 0);
                SetParam(kSwitchParam, Record(kSwitchParam).current, false);
            }
            // The switch goes out before any default width, and turning it off leaves the border
            // width as it is.
            if (on) SetBorderIfNone();
            return TRUE;
        }
        default: break;
    }
    return SkinnedWnd::OnCommand(wparam, lparam);
}

LRESULT PipPanel::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case MSG_SLIDER_MOVED: {
            Slider* slider = SliderOf(static_cast<UINT>(wparam));
            // The message carries the slider's id and position but not whether the drag is still
            // going on, so that is asked of the slider. An unknown id finds no slider, and
            // OnSlider then returns without a change.
            OnSlider(static_cast<UINT>(wparam), static_cast<int>(lparam), slider && slider->IsDragging());
            return 0;
        }
        case MSG_STEP: OnStep(static_cast<UINT>(wparam)); return 0;
        case PipWnd::kEditDone: OnEditorEdit(); return 0;
        case MSG_DIAL_CLICKED:
            // Values outside the eight directions are dropped, so a click cannot clear the shadow.
            // The direction is set first because ApplyShadow works from the stored one.
            if (lparam >= 0 && lparam < 8) {
                SetShadowDirection(static_cast<int>(lparam));
                ApplyShadow(false);
            }
            return 0;
        default: break;
    }
    return SkinnedWnd::WindowProc(message, wparam, lparam);
}

}  // namespace fw
