/*
 * Runs the editing panel of the chroma key effect around a table of control records, one per
 * effect parameter. Input arrives through OnCommand and WindowProc; the handlers write the new
 * value into a record's current field, hand it to SetParam and bring the wheel into line. Refresh
 * works the other way, from the clip to the records, then to the controls and the key mask. Create
 * fills the table from the effect and then from the settings, and the destructor stores it again.
 * At the end, an adapter offers the panel through the OverlayPanel interface.
 */
#include "app/tools/chroma_panel.h"

#include <cmath>
#include <cstring>

#include "app/effects/effect_manager.h"
#include "app/foundation/hsv_color.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/effect_list.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/fonts.h"
#include "common/bitmap/dib.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr GUID kChromaKey = MakeGuid("{0EE17195-F312-4D12-BBC8-B883E62EEBD1}");
constexpr UINT kWheel = 1994, kMask = 1388, kSwitchButton = 1382, kLatchButton = 1383, kSwatch = 1384, kPicker = 1385;
constexpr UINT kPresetList = 1387;
// These colours mark rectangles in the skin's reference layer. kFrameKey marks the panel's own
// area; subtracting its left and top turns a skin position into a position inside the panel.
constexpr uint32_t kFrameKey = 0x00FF00, kMaskKey = 0x00FFFF, kWheelKey = 0x14FFFF, kPresetKey = 0x0AFFFF;
constexpr uint32_t kSwitchKey = 0xFF3C00, kLatchKey = 0xFF4100, kSwatchKey = 0xFF4600, kSwatchFieldKey = 0xFF6400;
constexpr uint32_t kPickerKey = 0xFF4B00;
constexpr COLORREF kInk = RGB(0xE8, 0xEA, 0xEE);

// Colour keys of one slider's parts in the skin. Row i belongs to row i of kGroups, so the two
// tables must keep the same order.
struct SliderKeys {
    uint32_t window, thumb, minus, plus;
};
// Parameters 1, 2, 3, 4 and 5.
constexpr SliderKeys kSliderKeys[5] = {{0x000AFF, 0xFF0500, 0xFF0000, 0xFF0A00}, {0x0014FF, 0xFF1400, 0xFF0F00, 0xFF1900},
                                       {0x001EFF, 0xFF2300, 0xFF1E00, 0xFF2800}, {0x0000FF, 0xFF3200, 0xFF2D00, 0xFF3700},
                                       {0x0028FF, 0xFF6E00, 0xFF6900, 0xFF7300}};

// Says where one painted text stands in the skin and where its words come from; parameter is read
// only when string_id is 0.
struct LabelKey {
    uint32_t key;
    UINT string_id;  // 0: the parameter's own name
    int parameter;
};
// MakeTexts indexes this table by the size of _labels, so the two must have matching lengths.
constexpr LabelKey kLabelKeys[10] = {{0x5A5A5A, ids::kChromaOnOff, -1}, {0x646464, ids::kChromaLatch, -1},
                                     {0x141414, ids::kChromaKeyMask, -1}, {0x505050, 0, 4},
                                     {0x0A0A0A, ids::kChromaPresets, -1}, {0x282828, 0, 0},
                                     {0x323232, 0, 1}, {0x3C3C3C, 0, 2},
                                     {0x464646, 0, 3}, {0x6E6E6E, 0, 5}};

}  // namespace

// Parameter 0, the key colour, has no row here: the swatch and the picker set it through OnColour.
const ChromaPanel::SliderGroup ChromaPanel::kGroups[5] = {
    {1, 1373, 1374, 1375}, {2, 1376, 1377, 1378}, {3, 1379, 1380, 1381}, {4, 1370, 1371, 1372}, {5, 1389, 1390, 1391}};

ChromaPanel::ChromaPanel() = default;

ChromaPanel::~ChromaPanel() {
    SaveTable();
}

// Called from the destructor, so the values last held by the panel are the ones the next Create
// finds.
void ChromaPanel::SaveTable() {
    Settings* settings = GetSettings();
    // A table that never came from the effect holds nothing to keep.
    if (settings == nullptr || !_registered || GetRecordCount() < 1)
        return;
    // The records are stored as raw bytes, which makes their memory layout the stored format.
    // Create asks for kRecords * sizeof(ControlDataRecord) bytes; a layout change that keeps this
    // size would pass the size test and be left to VerifyControlData.
    std::vector<uint8_t> bytes(size_t(GetRecordCount()) * sizeof(ControlDataRecord));
    std::memcpy(bytes.data(), Records().data(), bytes.size());
    settings->SetBinary(HKEY_CURRENT_USER, kSection, kValueName, bytes.data(), int32_t(bytes.size()));
}

BOOL ChromaPanel::Create(CWnd* parent, POINT origin, int aspect) {
    EffectType* type = GetEffectManager()->FindType(kChromaKey);
    // InitEffect comes before the window is made, because InitializeSkin takes the slider ranges
    // and the swatch's first colour from the records.
    _registered = InitEffect(type, kRecords);
    _aspect = aspect;
    // If the window already exists it is kept, and only the table, the latch and the presets are
    // set up again.
    if (!m_hWnd && !SkinnedWnd::Create(kWindowId, "Effect Tool Editor", parent, origin.x, origin.y,
                                       WS_CHILD | WS_CLIPCHILDREN))
        return FALSE;
    _latch.SetChecked(false);
    // The stored table is only ever read into a table of its own size, and checked before use.
    bool stored = false;
    if (Settings* settings = GetSettings(); settings != nullptr && _registered) {
        std::vector<uint8_t> bytes(size_t(kRecords) * sizeof(ControlDataRecord));
        int32_t size = int32_t(bytes.size());
        if (settings->GetBinary(HKEY_CURRENT_USER, kSection, kValueName, bytes.data(), size) &&
            size == int32_t(bytes.size())) {
            std::memcpy(Records().data(), bytes.data(), bytes.size());
            stored = true;
        }
    }
    int valid = 0;
    VerifyControlData(stored, &valid);
    // The picker works on the swatch, so OnColour can serve both controls by reading the swatch
    // alone.
    _picker.SetTarget(&_swatch);
    SetPresetCombo(&_presets);
    FillPresetList();
    // PresetTexts is tested after FillPresetList has run; the first preset is chosen only if the
    // check left valid at 0 and the list has an entry.
    if (valid == 0 && !PresetTexts().empty())
        SetPresetSelection(0);
    return TRUE;
}

// Builds the child controls and places them relative to the frame rectangle. The overload that
// takes an aspect creates none of these again.
bool ChromaPanel::InitializeSkin() {
    if (!LoadSkin(kSkin) || !SkinnedWnd::InitializeSkin()) {
        TracePrintf("ChromaPanel::InitializeSkin - Failed to load skin\n");
        return false;
    }
    _wheel.CreateFromSkin(kWheel, this, _skin, kWheelKey);
    RECT frame{}, preset{};
    GetWindowReference(kFrameKey, frame);
    if (GetWindowReference(kPresetKey, preset)) {
        // A combo box's creation height includes its open list, hence the extra 120. With the
        // frame at (100, 50) and the preset area from (130, 90) to (290, 110), r runs from (30,
        // 40) to (190, 180).
        RECT r{preset.left - frame.left, preset.top - frame.top, preset.right - frame.left, preset.bottom - frame.top + 120};
        _presets.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, r, this, kPresetList);
        if (Fonts* fonts = GetFonts())
            _presets.SetFont(fonts->GetText14());
    }
    _switch.CreateFromSkin(DibButton::kCheckable, kSwitchButton, ids::kChromaOnOff, this, _skin, kFrameKey, kSwitchKey,
                           &_background_image, DibButton::kNoOffset, true, false);
    _latch.CreateFromSkin(DibButton::kCheckable, kLatchButton, ids::kChromaLatch, this, _skin, kFrameKey, kLatchKey,
                          &_background_image, DibButton::kNoOffset, true, false);
    _swatch.CreateFromSkin(kSwatch, 0, this, _skin, kFrameKey, kSwatchKey, kSwatchFieldKey, &_background_image,
                           DibButton::kNoOffset, false);
    _picker.CreateFromSkin(kPicker, 0, this, _skin, kFrameKey, kPickerKey, &_background_image, DibButton::kNoOffset,
                           false);
    // The swatch starts with the parameter's fallback colour; UpdateControls replaces it with the
    // current one.
    if (GetRecordCount() > 0)
        _swatch.SetColor(uint32_t(ControlValueToInt(Record(0).fallback)));
    for (int i = 0; i < 5; ++i) {
        const SliderKeys& keys = kSliderKeys[i];
        _sliders[size_t(i)].CreateFromSkin(kGroups[i].slider, this, _skin, keys.window, keys.thumb, true, false, false,
                                           nullptr);
        RECT r{};
        // The slider is moved to its place in the frame here; SWP_NOSIZE makes the two zero sizes
        // irrelevant.
        if (GetWindowReference(keys.window, r))
            _sliders[size_t(i)].SetWindowPos(nullptr, r.left - frame.left, r.top - frame.top, 0, 0,
                                             SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
        _minus[size_t(i)].CreateFromSkin(0, kGroups[i].minus, 3029, this, _skin, kFrameKey, keys.minus,
                                         &_background_image, DibButton::kNoOffset, false, false);
        _plus[size_t(i)].CreateFromSkin(0, kGroups[i].plus, 3028, this, _skin, kFrameKey, keys.plus, &_background_image,
                                        DibButton::kNoOffset, false, false);
        const int parameter = kGroups[i].parameter;
        // A table with fewer records leaves the range of this slider unset instead of reading past
        // the end.
        if (parameter < GetRecordCount())
            _sliders[size_t(i)].SetRange(ControlValueToInt(Record(parameter).minimum),
                                         ControlValueToInt(Record(parameter).maximum));
    }
    // Both calls read rectangles from _skin, so they must come before FreeSkin.
    MakeTexts();
    LayOutAspect();
    FreeSkin();
    return true;
}

// Adapts an existing panel to another aspect: the background, the texts and the mask's place are
// renewed, while the sliders and buttons stay where they are. The skin has to remain loaded until
// LayOutAspect is done.
bool ChromaPanel::InitializeSkin(int aspect) {
    _aspect = aspect;
    if (!LoadSkin(kSkin)) {
        TracePrintf("ChromaPanel::InitializeSkin - Failed to load skin\n");
        return false;
    }
    SkinnedWnd::InitializeSkin();
    MakeTexts();
    LayOutAspect();
    FreeSkin();
    Invalidate();
    return true;
}

void ChromaPanel::MakeTexts() {
    RECT frame{};
    GetWindowReference(kFrameKey, frame);
    for (size_t i = 0; i < _labels.size(); ++i) {
        const LabelKey& key = kLabelKeys[i];
        Label& label = _labels[i];
        if (key.string_id != 0)
            label.text = AString::LoadResourceString(key.string_id);
        else
            GetParamLabel(key.parameter, label.text);
        // The rectangle starts empty; a label for which it stays so gets a width of 0, and OnPaint
        // leaves it out.
        RECT r{};
        _skin.GetLayerRect("Window reference", key.key, r);
        label.rect = RECT{r.left - frame.left, r.top - frame.top, r.right - frame.left, r.bottom - frame.top};
    }
}

// The first call creates the mask window and later ones move and resize it. If the reference layer
// has no mask area, no window is made, and UpdateKeyMask returns at once while there is none.
void ChromaPanel::LayOutAspect() {
    const std::string reference = GetReferenceLayerName();
    RECT frame{}, mask{};
    _skin.GetLayerRect(reference, kFrameKey, frame);
    if (_skin.GetLayerRect(reference, kMaskKey, mask)) {
        const RECT place{mask.left - frame.left, mask.top - frame.top, mask.right - frame.left, mask.bottom - frame.top};
        if (!_mask.m_hWnd)
            _mask.Create(kMask, DibStatic::kDrawnStyle, "", this, place, POINT{0, 0}, nullptr);
        else
            _mask.SetWindowPos(nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                               SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Only the sliders get a tip, namely their parameter's name; the step buttons and other controls
// get an empty string.
std::string ChromaPanel::ToolTipText(HWND control) {
    const int id = ::GetDlgCtrlID(control);
    const int group = id > 0 ? GroupOf(UINT(id)) : -1;
    std::string name;
    if (group < 0 || kGroups[group].slider != UINT(id) || !GetParamLabel(kGroups[group].parameter, name)) return {};
    return name;
}

// The result indexes kGroups, kSliderKeys, _sliders, _minus and _plus alike. It is -1 for an id
// outside the five groups, so callers must test it before indexing.
int ChromaPanel::GroupOf(UINT id) const {
    for (int i = 0; i < 5; ++i)
        if (kGroups[i].slider == id || kGroups[i].minus == id || kGroups[i].plus == id)
            return i;
    return -1;
}

// Shows parameters 0 to 2 on the wheel as hue, width and inner radius, which is why at least three
// records are needed.
void ChromaPanel::SetWheel() {
    if (!_wheel.m_hWnd || GetRecordCount() < 3)
        return;
    HsvColor hsv;
    const uint32_t rgb = uint32_t(ControlValueToInt(Record(0).current));
    hsv.FromArgb(0xFF000000u | rgb);
    // A full turn is 1024 hue units, and the wheel's angle runs backwards from 90 degrees: hue 0
    // gives 90, hue 256 gives 0 and hue 512 gives -90.
    _wheel.SetHue(int(90 - hsv.hue * 360 / 1024));
    _wheel.SetWidth(ControlValueToInt(Record(1).current));
    _wheel.SetInnerRadius(ControlValueToInt(Record(2).current));
}

// The order matters: the records must hold the clip's values before the controls are set from
// them.
void ChromaPanel::Refresh() {
    RefreshFromClip();
    UpdateControls();
    UpdateKeyMask();
}

void ChromaPanel::UpdateControls() {
    if (!AcceptsChanges() || !m_hWnd)
        return;
    // Without a current use of the effect, the switch shows off.
    _switch.SetChecked(GetCurrentUse() != nullptr && GetCurrentUse()->IsEnabled());
    for (int i = 0; i < 5; ++i)
        if (kGroups[i].parameter < GetRecordCount())
            _sliders[size_t(i)].SetPos(ControlValueToInt(Record(kGroups[i].parameter).current));
    if (GetRecordCount() > 0)
        _swatch.SetColor(uint32_t(ControlValueToInt(Record(0).current)));
    SetWheel();
    SelectCurrentPreset();
    const BOOL enabled = GetClip() != nullptr;
    // A control may be missing, such as the preset box when the skin has no area for it, so the
    // window handle is tested first.
    for (CWnd* control : std::initializer_list<CWnd*>{&_wheel, &_presets, &_switch, &_latch, &_swatch, &_picker})
        if (control->m_hWnd)
            control->EnableWindow(enabled);
    for (int i = 0; i < 5; ++i) {
        _sliders[size_t(i)].Enable(enabled);
        _minus[size_t(i)].EnableWindow(enabled);
        _plus[size_t(i)].EnableWindow(enabled);
    }
}

// Handles each move of a slider. SetParam is told whether the drag is still going on, and the
// position is set back on the slider only once it has ended.
void ChromaPanel::OnSlider(UINT id, int position, bool dragging) {
    const int group = GroupOf(id);
    if (group < 0)
        return;
    const int parameter = kGroups[group].parameter;
    if (parameter >= GetRecordCount())
        return;
    SetControlValueFromInt(Record(parameter).current, position);
    SetParam(parameter, Record(parameter).current, dragging);
    if (!dragging)
        _sliders[size_t(group)].SetPos(position);
    // Parameters 1 and 2 are the wheel's width and inner radius; the other sliders do not change
    // the wheel.
    if (parameter == 1 || parameter == 2)
        SetWheel();
    UpdateKeyMask();
}

void ChromaPanel::OnStep(UINT id) {
    const int group = GroupOf(id);
    if (group < 0)
        return;
    Slider& slider = _sliders[size_t(group)];
    const int position = slider.GetPos();
    int next;
    // The step is held within the slider's range: at position 100 with a maximum of 100, 101 < 100
    // fails and next stays 100. An id of the group other than its minus button counts as a step
    // up.
    if (id == kGroups[group].minus)
        next = position - 1 > slider.GetMin() ? position - 1 : slider.GetMin();
    else
        next = position + 1 < slider.GetMax() ? position + 1 : slider.GetMax();
    const int parameter = kGroups[group].parameter;
    if (parameter >= GetRecordCount())
        return;
    SetControlValueFromInt(Record(parameter).current, next);
    SetParam(parameter, Record(parameter).current, false);
    slider.SetPos(next);
    if (parameter == 1 || parameter == 2)
        SetWheel();
}

// Takes the colour from the swatch, whether the swatch or the picker sent the command, and turns
// the wheel to the new hue.
void ChromaPanel::OnColour() {
    if (GetRecordCount() < 1)
        return;
    SetControlValueFromInt(Record(0).current, int(_swatch.GetColor()));
    SetParam(0, Record(0).current, false);
    SetWheel();
}

void ChromaPanel::OnSwitch() {
    // The button does not change its own state on a click, so the new state is the opposite of
    // what it shows.
    const bool on = !_switch.IsChecked();
    SetEffectEnabled(on);
    _switch.SetChecked(on);
    // Refresh reads the state back through UpdateControls; while changes are accepted, a clip
    // without a use of the effect puts the switch back to off.
    Refresh();
}

// Commits the effect for the video tracks if the latch is down, and returns whether it did so. A
// disabled latch, as when no clip is set, counts as released even if it is still checked.
bool ChromaPanel::ApplyIfLatched() {
    if (!_latch.m_hWnd || !_latch.IsWindowEnabled() || !_latch.IsChecked())
        return false;
    Commit(true, track::kAnyVideo);
    return true;
}

void ChromaPanel::ReleaseLatch() {
    if (_latch.IsChecked())
        _latch.SetChecked(false);
}

// Shows which parts of the current frame the key keeps. The frame is drawn from a copy of the
// clip, made fully opaque and run through this effect alone; the alpha left over becomes a grey
// picture. Nothing is done during playback.
void ChromaPanel::UpdateKeyMask() {
    if (GetViewState().IsPlaying() || !_mask.m_hWnd)
        return;
    Clip* clip = GetClip();
    EffectUse* working = GetWorkingUse();
    if (clip == nullptr || working == nullptr || clip->GetAsset() == nullptr) {
        TracePrintf("ChromaPanel::UpdateKeyMask - no clip or no effect to show\n");
        _mask.ShowWindow(SW_HIDE);
        return;
    }
    CRect area;
    _mask.GetClientRect(&area);
    // The work is done on a copy, so the clip in the movie keeps its marks and effects. The copy's
    // list holds only a clone of the working use, which keeps the clip's other effects out of the
    // mask.
    RefPtr<Clip> copy = clip->Clone();
    RefPtr<EffectList> only = new EffectList;
    only->Append(working->Clone());
    copy->SetEffectList(only.Get());
    Movie* movie = Movie::GetCurrent();
    // Moves the copy's mark-in to the frame at the movie's position: with the position at 500 and
    // the clip starting at 300, it moves by 200. Without a movie the mark-in stays as it is.
    if (movie != nullptr)
        copy->MoveMarkIn(movie->GetPosition() - clip->GetStart(false));
    RefPtr<Dib> frame = new Dib(area.Width(), area.Height(), 32);
    if (!frame->IsValid() || !clip->GetAsset()->CreatePicon(frame.Get(), copy.Get())) {
        TracePrintf("ChromaPanel::UpdateKeyMask - the frame cannot be drawn\n");
        return;
    }
    // The picture's own pixels all count as kept before the key.
    for (int y = 0; y < frame->Height(); ++y) {
        // Rows are found through the stride, and the alpha is the last of a pixel's four bytes:
        // for x = 2 it is byte 2 * 4 + 3 = 11 of the row.
        BYTE* p = frame->Bits() + size_t(y) * frame->Stride();
        for (int x = 0; x < frame->Width(); ++x)
            p[size_t(x) * 4 + 3] = 255;
    }
    GetEffectManager()->ApplyEffectsToPicture(frame.Get(), copy.Get());
    // The alpha channel alone, as an 8-bit picture on a grey ramp.
    Dib mask(frame->Width(), frame->Height(), 8);
    // With this ramp an alpha value can serve directly as a palette index: 0, keyed out, is black
    // and 255, fully kept, is white.
    mask.SetPaletteRamp(256, RGB(0, 0, 0), RGB(255, 255, 255));
    for (int y = 0; y < frame->Height(); ++y) {
        const BYTE* p = frame->Bits() + size_t(y) * frame->Stride();
        BYTE* q = mask.Bits() + size_t(y) * mask.Stride();
        for (int x = 0; x < frame->Width(); ++x)
            q[x] = p[size_t(x) * 4 + 3];
    }
    _mask.SetDib(mask);
    _mask.ShowWindow(SW_SHOW);
    _mask.Invalidate();
}

BOOL ChromaPanel::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam), code = HIWORD(wparam);
    switch (id) {
    case kSwitchButton:
        OnSwitch();
        return TRUE;
    case kLatchButton:
        // The latch is toggled by hand here. Pressing it shows the overlay track; releasing it
        // does not hide the track again.
        _latch.SetChecked(!_latch.IsChecked());
        if (_latch.IsChecked())
            ShowOverlayTrack(true);
        return TRUE;
    case kSwatch:
    case kPicker:
        OnColour();
        return TRUE;
    case kPresetList:
        // One choice from the list can send both codes, so OnPresetChosen may run twice for it.
        if (code == CBN_SELENDOK || code == CBN_SELCHANGE)
            OnPresetChosen();
        return TRUE;
    default:
        return SkinnedWnd::OnCommand(wparam, lparam);
    }
}

LRESULT ChromaPanel::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // The slider itself is asked whether it is being dragged. The test of group keeps -1 from
    // being used as an index; OnSlider then ignores the unknown id.
    if (message == MSG_SLIDER_MOVED) {
        const int group = GroupOf(UINT(wparam));
        OnSlider(UINT(wparam), int(lparam), group >= 0 && _sliders[size_t(group)].IsDragging());
        return 0;
    }
    if (message == MSG_STEP) {
        OnStep(UINT(wparam));
        return 0;
    }
    return SkinnedWnd::WindowProc(message, wparam, lparam);
}

// The labels are not child windows: the panel paints the texts and rectangles that MakeTexts
// prepared. Without the shared font, the device context's default font is used.
void ChromaPanel::OnPaint() {
    CPaintDC dc(this);
    Fonts* fonts = GetFonts();
    CFont* font = fonts != nullptr ? fonts->GetText14() : nullptr;
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kInk);
    for (Label& label : _labels)
        if (!label.text.empty() && label.rect.right > label.rect.left)
            dc.DrawText(label.text, &label.rect, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    if (old != nullptr)
        dc.SelectObject(old);
}

namespace {

// Passes the OverlayPanel calls on to a panel it holds by value, so destroying the page also
// destroys the panel, which then saves its table.
class ChromaPage : public OverlayPanel {
public:
    bool Create(CWnd* parent, int x, int y, int aspect) override { return _panel.Create(parent, POINT{x, y}, aspect); }
    bool InitializeSkin(int aspect) override { return _panel.InitializeSkin(aspect); }
    CWnd* Window() override { return &_panel; }
    void ResetOverlayTrackButton() override { _panel.ReleaseLatch(); }
    bool ApplyToInsertedClips() override { return _panel.ApplyIfLatched(); }
    void SetClip(Clip* clip) override { _panel.SetClip(clip); }
    void Refresh() override { _panel.Refresh(); }

private:
    ChromaPanel _panel;
};

}  // namespace

// The caller owns the page, which has no window until its Create is called.
std::unique_ptr<OverlayPanel> CreateChromaPanel() {
    return std::make_unique<ChromaPage>();
}

}  // namespace fw
