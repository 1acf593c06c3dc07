/*
 * Edits the face, edge and shadow of the current title's look from a skinned panel. Refresh loads
 * the look into the controls, one row per detail. A user change goes the other way: ApplyRow
 * builds a changed copy of the row's detail from the controls, and ApplyDetail puts it into a copy
 * of the look and issues that as a command. The number boxes hold the amounts the build methods
 * read, so a slider must write its box before a row is applied. The _syncing flag keeps loading
 * from being taken for a user change.
 */
#include "titler/ui/panels/custom_look_panel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "resources/string_ids.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"
#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/panels/custom_color_dialog.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/panels/gradient_dialog.h"

namespace fw::titler {
namespace {

constexpr uint32_t kPanelMarker = 0x00FFD2;
constexpr uint32_t kDirectionPictureMarker = 0x00FFFA;
constexpr uint32_t kPreviewMarker = 0x00FFFF;
// Direction button i is marked by this colour plus i steps: button 1 by 0xFF1900, button 7 by
// 0xFF3700.
constexpr uint32_t kFirstDirectionColour = 0xFF1400;
constexpr uint32_t kDirectionColourStep = 0x500;
// Number box and slider markers both advance by 10 for each amount: the second box is at 0x00FF6E.
constexpr uint32_t kFirstNumberMarker = 0x00FF64;
constexpr uint32_t kFirstSliderMarker = 0x00FF14;
constexpr uint32_t kSliderColours[] = {0xFF3C00, 0xFF4600, 0xFF8200, 0xFF8C00, 0xFFC800};
constexpr double kSampleScale = 0.5;
constexpr double kSampleSize = 80;
constexpr int kDirections = 8;
constexpr int kRows = 3;
enum Row { kFaceRow = 0, kEdgeRow = 1, kShadowRow = 2 };

struct AmountRow {
    int minimum, maximum;
    UINT tooltip;
};
// Indexed by amount, as are the slider colours, the number boxes and the sliders. OnAmountChanged
// also relies on this order, with the shadow's amounts first, then the edge's, then the face's.
constexpr AmountRow kAmountRows[] = {
    {0, 30, ids::kTitlerTipShadowDistance}, {0, 30, ids::kTitlerTipShadowSoftness},
    {0, 10, ids::kTitlerTipEdgeWidth},      {0, 30, ids::kTitlerTipEdgeSoftness},
    {0, 30, ids::kTitlerTipFaceSoftness},
};
struct LabelRow {
    uint32_t marker;
    UINT enabled, disabled;
};
// Indexed by Row. SyncRow shows the second text while the row cannot be edited.
constexpr LabelRow kLabels[] = {
    {0x00FF5A, ids::kTitlerCustomFace, ids::kTitlerCustomFaceOff},
    {0x00FF50, ids::kTitlerCustomEdge, ids::kTitlerCustomEdgeOff},
    {0x00FF46, ids::kTitlerCustomShadow, ids::kTitlerCustomShadowOff},
};

// Returns the first detail that is a T or derives from it, or null when there is none or the look
// itself is null.
template <class T>
T* FirstOf(LOOK* look) {
    for (int i = 0; look && i < look->GetDetailCount(); ++i)
        if (auto* detail = dynamic_cast<T*>(look->GetDetail(i)))
            return detail;
    return nullptr;
}

template <class T>
int CountOf(LOOK* look) {
    int n = 0;
    for (int i = 0; look && i < look->GetDetailCount(); ++i)
        n += dynamic_cast<T*>(look->GetDetail(i)) != nullptr;
    return n;
}

// Red along the top and blue along the bottom. Each corner gets its own colour object, so editing
// one corner cannot change its neighbour.
KPTR<RAMP> DefaultGradient() {
    KPTR<KCOLOR> red = new KCOLOR(kSpaceRgb, 100, 0, 0, 100), blue = new KCOLOR(kSpaceRgb, 0, 0, 100, 100);
    return new RAMP(red.get(), KPTR<KCOLOR>(new KCOLOR(red.get())).get(), blue.get(),
                    KPTR<KCOLOR>(new KCOLOR(blue.get())).get(), 100, 100, 100, false, 0, 0, 2, 2, nullptr,
                    kGroupLetter);
}

// Cuts towards zero, so 7.9 shows as 7.
int Truncated(double value) { return int(value); }

}  // namespace

// A simple look has at most one face, one edge and one shadow, and no frame. Refresh leaves just
// the face row editable for other looks. A null look counts as simple, since its counts are all 0.
bool IsSimpleLook(LOOK* look) {
    return CountOf<FACE>(look) < 2 && CountOf<EDGE>(look) < 2 && CountOf<SHADOW>(look) < 2 &&
           CountOf<FRAME>(look) == 0;
}

// Rounds an angle from 0 to 360 to the nearest of eight 45-degree steps, going up from a remainder
// of 22: 66 gives 1 and 67 gives 2. Angles close to a full turn wrap, as 340 gives 7 + 1 = 8 and
// so 0.
int DirectionOfAngle(double degrees) {
    const int whole = int(degrees);
    int index = whole / 45 + (whole % 45 >= 22 ? 1 : 0);
    return index == kDirections ? 0 : index;
}

// ---- source groups ----

LookSourceGroup::LookSourceGroup() : colour(new KCOLOR(kSpaceRgb, 25, 25, 25, 100)), gradient(DefaultGradient()) {}

// The index k is also the offset of the button's control id and of its marker, and OnSourceCommand
// maps it to a mode, so all of these must keep one order.
DibButton* LookSourceGroup::Button(int k) {
    switch (k) {
    case 0: return &none_button;
    case 1: return &gradient_swatch;
    case 2: return &gradient_radio;
    case 3: return &colour_swatch;
    default: return &colour_radio;
    }
}

bool LookSourceGroup::Create(CWnd* owner, PhotoshopDoc* skin, UINT first, uint32_t reference_colour, POINT offset,
                             const Dib* background) {
    parent = owner;
    first_id = first;
    bool made = true;
    for (int k = 0; k < kButtons; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "DibButton %d", k + 1);
        // The steps go into the green byte: with 0xFFD200 as the reference, k = 1 gives 0xFFDC00.
        const uint32_t marker = reference_colour + (uint32_t(10 * k) << 8);
        // The two swatches open a dialog and are not toggles; the other three act as a radio
        // group.
        const uint32_t flags = (k == 1 || k == 3) ? 1 : DibButton::kToggle;
        // A failed button clears the result but the remaining ones are still made.
        made &= Button(k)->CreateFromSkin(name, first + UINT(k), owner, flags, skin, marker, offset, background);
    }
    ShowSwatches();
    SetMode(kNone);
    return made;
}

// Skips a swatch without a window, so colours may be set before Create; Create calls this again
// once the buttons exist.
void LookSourceGroup::ShowSwatches() {
    if (colour && colour_swatch.m_hWnd)
        colour_swatch.SetColor(ColorRefOf(colour.get()));
    if (gradient && gradient_swatch.m_hWnd)
        gradient_swatch.SetGradient(ColorRefOf(gradient->top_left.get()), ColorRefOf(gradient->top_right.get()),
                                    ColorRefOf(gradient->bottom_left.get()),
                                    ColorRefOf(gradient->bottom_right.get()));
}

// The group holds a duplicate, so editing its colour does not reach into the look it was loaded
// from.
void LookSourceGroup::SetColor(KCOLOR* value) {
    colour = static_cast<KCOLOR*>(KOBJ::Dup(value));
    ShowSwatches();
}

void LookSourceGroup::SetGradient(RAMP* ramp) {
    gradient = static_cast<RAMP*>(KOBJ::Dup(ramp));
    ShowSwatches();
}

// Keeps one radio checked by hand: the one remembered in checked is released before the new one is
// set. This only shows the choice; applying it to the look is left to OnSourceCommand.
void LookSourceGroup::SetMode(int value) {
    mode = value;
    DibButton* radio = value == kColour ? &colour_radio : value == kGradient ? &gradient_radio : &none_button;
    if (checked && checked != radio && checked->m_hWnd)
        checked->SetChecked(false);
    checked = radio;
    if (radio->m_hWnd)
        radio->SetChecked(true);
}

void LookSourceGroup::Enable(bool enable) {
    for (int k = 0; k < kButtons; ++k)
        if (Button(k)->m_hWnd)
            Button(k)->EnableWindow(enable);
}

// ---- the panel ----

KiroLookCustom::KiroLookCustom() = default;
KiroLookCustom::~KiroLookCustom() = default;

BOOL KiroLookCustom::OnInitDialog() {
    SkinDialog::OnInitDialog();
    if (!_titled) {
        SetWindowText("KiroLookCustom");
        _titled = true;
    }
    return TRUE;
}

LookSourceGroup& KiroLookCustom::Group(int detail_kind) {
    return detail_kind == kFaceRow ? _face : detail_kind == kEdgeRow ? _edge : _shadow;
}

BOOL KiroLookCustom::CreateSkinControls() {
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinLookCustom);
    if (!skin)
        return FALSE;
    RECT panel{};
    skin->GetColorRect(kWindowReference, kPanelMarker, panel);
    MoveWindow(panel.left, panel.top, panel.right - panel.left, panel.bottom - panel.top);
    ShowWindow(SW_HIDE);
    // Turns skin coordinates into the panel's own: with the panel at 100, 50 a control marked at
    // 110, 70 lands at 10, 20.
    const POINT offset{-panel.left, -panel.top};
    // Must come before the controls, which are given these two bitmaps as their backgrounds.
    CutSkinBackground(skin, panel, 24, _background_picture, _background);

    for (int i = 0; i < kDirections; ++i)
        _direction_buttons[std::size_t(i)].CreateFromSkin("CUSTOM_LOOK_RADIO_BTN", kFirstDirection + UINT(i), this,
                                                          DibButton::kToggle, skin,
                                                          kFirstDirectionColour + uint32_t(i) * kDirectionColourStep,
                                                          offset, &_background_picture);
    _direction_picture.CreateFromSkin(this, skin, "Shadow 1", kDirectionPictureMarker, offset, &_background_picture);
    _preview.CreateFromSkin(this, skin, kBackgroundLayer, kPreviewMarker, offset, &_background_picture);

    for (int i = 0; i < kRows; ++i) {
        XStatic& label = _labels[std::size_t(i)];
        label.CreateFromSkin(kLabels[i].enabled, WS_CHILD | WS_VISIBLE | SS_LEFT, this, skin, kLabels[i].marker,
                             &offset, &_background);
        // One line, centred on its row, in the interface font the number boxes use too.
        label._format = DT_SINGLELINE | DT_VCENTER;
    }
    _face.Create(this, skin, kFaceGroup, 0xFFD200, offset, &_background_picture);
    _edge.Create(this, skin, kEdgeGroup, 0xFF9600, offset, &_background_picture);
    _shadow.Create(this, skin, kShadowGroup, 0xFF5000, offset, &_background_picture);

    for (int i = 0; i < kAmounts; ++i) {
        CRect box;
        skin->GetColorRect(kWindowReference, kFirstNumberMarker + uint32_t(10 * i), box);
        box.OffsetRect(offset);
        _numbers[std::size_t(i)].Create(this, box, kFirstNumber + UINT(i), nullptr, "0");
        // The track is marked in "Window reference", the thumb by the slider's colour.
        Slider& slider = _sliders[std::size_t(i)];
        slider.Create(this, kFirstSlider + UINT(i), "ScrollBar");
        slider.CreateFromWindowSkin(skin, kFirstSliderMarker + uint32_t(10 * i), kSliderColours[i], &offset, false, 0,
                                    false, true);
        slider.SetRange(kAmountRows[i].minimum, kAmountRows[i].maximum);
    }
    _direction_buttons[7].SetChecked(false);
    // Forgets the held direction, because SelectDirection returns early for the index it already
    // holds and would then leave button 0 and the picture unset.
    _direction = -1;
    SelectDirection(0);
    Refresh();
    return TRUE;
}

void KiroLookCustom::ShowPanel(bool show) {
    if (show) {
        // Loads the current look before the window appears, so the old values are not seen first.
        Refresh();
        ShowWindow(SW_SHOW);
    } else {
        ShowWindow(SW_HIDE);
    }
}

// Moves the check mark and the picture without touching the look; SyncRow uses it for loading,
// OnCommand for clicks. An index out of range or already selected is ignored.
void KiroLookCustom::SelectDirection(int index) {
    if (index < 0 || index >= kDirections || index == _direction)
        return;
    if (_direction >= 0)
        _direction_buttons[std::size_t(_direction)].SetChecked(false);
    _direction_buttons[std::size_t(index)].SetChecked(true);
    _direction = index;
    char layer[32];
    // Picture layers count from 1, so index 7 shows "Shadow 8".
    std::snprintf(layer, sizeof layer, "%s %d", "Shadow", index + 1);
    if (_direction_picture.m_hWnd)
        _direction_picture.Reload(GetSkinManager()->GetSkin(kSkinLookCustom), layer, kDirectionPictureMarker);
}

// Loads a detail's shader into a group and tells whether the row can be edited. That needs a
// detail, the caller's permission and a shader that is a gradient or a plain colour; for another
// shader the group shows none and is disabled.
bool KiroLookCustom::SyncGroup(LookSourceGroup& group, DETAIL* detail, bool enable) {
    if (!detail) {
        group.Enable(false);
        return false;
    }
    int mode = LookSourceGroup::kNone;
    bool usable = false;
    if (auto* ramp = dynamic_cast<RAMP*>(detail->shader.get())) {
        group.SetGradient(ramp);
        mode = LookSourceGroup::kGradient;
        usable = true;
    } else if (auto* colour = dynamic_cast<KCOLOR*>(detail->shader.get())) {
        group.SetColor(colour);
        mode = LookSourceGroup::kColour;
        usable = true;
    }
    // A hidden detail shows as none, but its colour or gradient has already been loaded above, so
    // the user can switch straight back to it.
    if (detail->hide == 1)
        mode = LookSourceGroup::kNone;
    group.SetMode(mode);
    const bool enabled = enable && usable;
    group.Enable(enabled);
    return enabled;
}

// The box gets the whole value while the slider gets the clamped one: an edge width of 14.7 gives
// the box 14 and the slider 10.
void KiroLookCustom::ShowAmount(int amount, double value) {
    _numbers[std::size_t(amount)].SetValue(Truncated(value));
    _sliders[std::size_t(amount)].SetPos(_sliders[std::size_t(amount)].Clamp(Truncated(value)));
}

void KiroLookCustom::SyncRow(int row, DETAIL* detail, bool enable) {
    const bool enabled = SyncGroup(Group(row), detail, enable);
    // The amounts of each row; -1 fills the face's unused second place.
    static constexpr int kRowAmounts[kRows][2] = {{kFaceSoftness, -1}, {kEdgeWidth, kEdgeSoftness},
                                                  {kShadowDistance, kShadowSoftness}};
    // Labels and amount controls are touched only when the row's state flips, which spares
    // reloading the texts on every sync.
    if (enabled != _row_enabled[std::size_t(row)]) {
        _row_enabled[std::size_t(row)] = enabled;
        _labels[std::size_t(row)].SetWindowText(
            LoadTranslatedString(enabled ? kLabels[row].enabled : kLabels[row].disabled));
        for (int amount : kRowAmounts[row])
            if (amount >= 0) {
                _numbers[std::size_t(amount)].EnableWindow(enabled);
                _sliders[std::size_t(amount)].EnableWindow(enabled);
            }
    }
    if (row == kShadowRow)
        for (auto& button : _direction_buttons)
            button.EnableWindow(enabled);
    if (!detail)
        return;
    if (auto* face = dynamic_cast<FACE*>(detail)) {
        ShowAmount(kFaceSoftness, face->blur);
    } else if (auto* edge = dynamic_cast<EDGE*>(detail)) {
        ShowAmount(kEdgeWidth, edge->size);
        ShowAmount(kEdgeSoftness, edge->blur);
    } else if (auto* shadow = dynamic_cast<SHADOW*>(detail)) {
        ShowAmount(kShadowDistance, shadow->distance);
        ShowAmount(kShadowSoftness, shadow->blur);
        SelectDirection(DirectionOfAngle(shadow->direction));
    }
}

// Change is detected by address, comparing the document's look and font with those seen last;
// ApplyDetail fits this by sending a duplicate instead of editing the look in place. A missing
// document or look leaves the controls as they are.
void KiroLookCustom::Refresh() {
    STYLE_DOC* style = GetStyleDoc(false);
    if (!style)
        return;
    LOOK* look = style->LookSlot();
    FONT* font = style->FontSlot();
    // Runs before _last_look is updated, since both this test and the one below compare against
    // the old value. A new font alone redraws the sample and leaves the rows alone.
    if ((look && look != _last_look) || (font && font != _last_font)) {
        RenderSample(look, font);
        _last_font = font;
    }
    if (!look || look == _last_look)
        return;
    const bool simple = IsSimpleLook(look);
    // While this is set, OnSliderMoved and the handling of accepted numbers do not apply anything,
    // so filling the controls cannot issue commands.
    _syncing = true;
    SyncRow(kFaceRow, FirstOf<FACE>(look), true);
    SyncRow(kEdgeRow, FirstOf<EDGE>(look), simple);
    SyncRow(kShadowRow, FirstOf<SHADOW>(look), simple);
    _syncing = false;
    _last_look = look;
}

void KiroLookCustom::RenderSample(LOOK* look, FONT* font) {
    if (!look || !font || !_preview.m_hWnd)
        return;
    // The sample size is set on a duplicate, which keeps the title's own font at its size.
    KPTR<FONT> copy(static_cast<FONT*>(font->Duplicate()));
    copy->SetSize(kSampleSize);
    RECT area{};
    _preview.GetClientRect(&area);
    if (area.right <= 0 || area.bottom <= 0)
        return;
    Dib picture(area.right, area.bottom, 32);
    // The record is kept between samples and made again on demand after ReleaseSampleRenderer.
    if (!_sample)
        _sample = std::make_unique<PreviewRecord>();
    // If either step fails, the preview keeps its previous picture.
    if (_sample->SetUp("", copy.get(), look, &picture, FontSampleCharacters(copy.get())) &&
        RenderPreview(*_sample, kSampleScale))
        _preview.SetImage(picture);
}

void KiroLookCustom::ReleaseSampleRenderer() { _sample.reset(); }

namespace {

// The shader of a row: the group's colour or gradient, or the detail's own when the row is off.
KPTR<SHADER> RowShader(const LookSourceGroup& group, DETAIL* detail, std::uint8_t* hide) {
    if (group.mode == LookSourceGroup::kColour)
        return static_cast<SHADER*>(KOBJ::Dup(group.colour.get()));
    if (group.mode == LookSourceGroup::kGradient)
        return static_cast<SHADER*>(KOBJ::Dup(group.gradient.get()));
    *hide = 1;
    // A row set to none keeps the detail's own shader, so SyncGroup can still load its colour or
    // gradient when the look is shown again.
    return static_cast<SHADER*>(KOBJ::Dup(detail->shader.get()));
}

}  // namespace

// Returns a changed duplicate of the look's first face, or null when it has none. Properties
// without a control on the panel carry over from the original.
KPTR<DETAIL> KiroLookCustom::BuildFace(LOOK* look) {
    FACE* face = FirstOf<FACE>(look);
    if (!face)
        return nullptr;
    KPTR<FACE> made(static_cast<FACE*>(face->Duplicate()));
    // A hide of 1 is cleared first and RowShader sets it again only for none: a hidden face given
    // a colour ends at 0, one left on none at 1. Other hide values pass through.
    std::uint8_t hide = face->hide == 1 ? 0 : face->hide;
    made->shader = RowShader(_face, face, &hide);
    made->hide = hide;
    made->blur = _numbers[kFaceSoftness].GetValue();
    return KPTR<DETAIL>(made.get());
}

// Works as BuildFace does, with the edge's width and softness taken from their boxes.
KPTR<DETAIL> KiroLookCustom::BuildEdge(LOOK* look) {
    EDGE* edge = FirstOf<EDGE>(look);
    if (!edge)
        return nullptr;
    KPTR<EDGE> made(static_cast<EDGE*>(edge->Duplicate()));
    std::uint8_t hide = edge->hide == 1 ? 0 : edge->hide;
    made->shader = RowShader(_edge, edge, &hide);
    made->hide = hide;
    made->size = _numbers[kEdgeWidth].GetValue();
    made->blur = _numbers[kEdgeSoftness].GetValue();
    return KPTR<DETAIL>(made.get());
}

KPTR<DETAIL> KiroLookCustom::BuildShadow(LOOK* look) {
    SHADOW* shadow = FirstOf<SHADOW>(look);
    if (!shadow)
        return nullptr;
    KPTR<SHADOW> made(static_cast<SHADOW*>(shadow->Duplicate()));
    std::uint8_t hide = shadow->hide == 1 ? 0 : shadow->hide;
    made->shader = RowShader(_shadow, shadow, &hide);
    made->hide = hide;
    // Index 3 stores 135 degrees. The shadow's angle thus becomes a multiple of 45 whenever its
    // row is applied: 100 was loaded as index 2 and is stored as 90.
    made->direction = _direction * 45.0;
    made->distance = _numbers[kShadowDistance].GetValue();
    made->blur = _numbers[kShadowSoftness].GetValue();
    return KPTR<DETAIL>(made.get());
}

// Puts the detail into a duplicate of the look and issues that as one command, so the current look
// is not edited directly. Does nothing when either argument is null, which is how a row without a
// detail ends.
void KiroLookCustom::ApplyDetail(LOOK* look, DETAIL* detail) {
    if (!look || !detail)
        return;
    KPTR<LOOK> copy(static_cast<LOOK*>(look->Duplicate()));
    const CRuntimeClass* kind = detail->GetRuntimeClass();
    for (int i = 0; i < copy->GetDetailCount(); ++i) {
        DETAIL* old = copy->GetDetail(i);
        // Compares the exact class, and replaces each detail of that class, not just the first.
        // Each place receives its own duplicate.
        if (old->GetRuntimeClass() == kind)
            copy->ReplaceDetail(i, static_cast<DETAIL*>(KOBJ::Dup(detail)));
        else if (dynamic_cast<FACE*>(detail) && dynamic_cast<UNDERLINE*>(old)) {
            KPTR<UNDERLINE> underline(static_cast<UNDERLINE*>(old->Duplicate()));
            // An underline follows the colour of the face but keeps its other properties.
            underline->shader = static_cast<SHADER*>(KOBJ::Dup(detail->shader.get()));
            copy->ReplaceDetail(i, underline.get());
        }
    }
    // Comes after the loop so that it sees the final set of details.
    copy->Analyse();
    IssueCommand("look_replace", {ObjectArgument(copy.get())});
}

void KiroLookCustom::ApplyRow(int row) {
    STYLE_DOC* style = GetStyleDoc(false);
    LOOK* look = style ? style->LookSlot() : nullptr;
    if (!look)
        return;
    KPTR<DETAIL> built = row == kFaceRow ? BuildFace(look) : row == kEdgeRow ? BuildEdge(look) : BuildShadow(look);
    ApplyDetail(look, built.get());
}

// Relies on the order of the amounts: 0 and 1 belong to the shadow, 2 and 3 to the edge, 4 to the
// face.
void KiroLookCustom::OnAmountChanged(int amount) {
    ApplyRow(amount <= kShadowSoftness ? kShadowRow : amount <= kEdgeSoftness ? kEdgeRow : kFaceRow);
}

// Handles a click on button k of a group. A swatch opens its dialog and also selects its kind, so
// cancelling the gradient dialog while the row is on colour still switches the row to the
// gradient.
void KiroLookCustom::OnSourceCommand(LookSourceGroup& group, int k) {
    static constexpr int kModes[LookSourceGroup::kButtons] = {LookSourceGroup::kNone, LookSourceGroup::kGradient,
                                                              LookSourceGroup::kGradient, LookSourceGroup::kColour,
                                                              LookSourceGroup::kColour};
    bool changed = false;
    if (k == 1) {
        RECT anchor{};
        group.gradient_swatch.GetWindowRect(&anchor);
        GradientColorDlg dialog(group.gradient.get(), anchor.left, anchor.top, anchor.right, anchor.bottom, this);
        dialog.DoModal();
        if (dialog.IsChanged()) {
            // Starts from a duplicate of the held gradient, so that settings other than the four
            // corners survive the edit.
            KPTR<RAMP> ramp(static_cast<RAMP*>(group.gradient->Duplicate()));
            ramp->top_left = static_cast<KCOLOR*>(KOBJ::Dup(dialog.GetCornerColor(0)));
            ramp->top_right = static_cast<KCOLOR*>(KOBJ::Dup(dialog.GetCornerColor(1)));
            ramp->bottom_left = static_cast<KCOLOR*>(KOBJ::Dup(dialog.GetCornerColor(2)));
            ramp->bottom_right = static_cast<KCOLOR*>(KOBJ::Dup(dialog.GetCornerColor(3)));
            group.SetGradient(ramp.get());
            changed = true;
        }
    } else if (k == 3) {
        KPTR<KCOLOR> colour(static_cast<KCOLOR*>(group.colour->Duplicate()));
        if (EditColorWithDialog(colour.get(), nullptr)) {
            group.SetColor(colour.get());
            changed = true;
        }
    }
    const int mode = kModes[k];
    // Clicking the active radio, or cancelling the dialog of the active kind, issues no command.
    if (mode == group.mode && !changed)
        return;
    group.SetMode(mode);
    ApplyRow(&group == &_face ? kFaceRow : &group == &_edge ? kEdgeRow : kShadowRow);
}

BOOL KiroLookCustom::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id >= kFirstDirection && id < kFirstDirection + kDirections) {
        const int index = int(id - kFirstDirection);
        if (index != _direction) {
            // The selection moves first because BuildShadow reads the direction from it.
            SelectDirection(index);
            STYLE_DOC* style = GetStyleDoc(false);
            // Without a shadow in the look only the selection changes.
            if (style && FirstOf<SHADOW>(style->LookSlot()))
                ApplyRow(kShadowRow);
            Refresh();
        }
        return TRUE;
    }
    for (LookSourceGroup* group : {&_face, &_edge, &_shadow})
        if (id >= group->first_id && id < group->first_id + LookSourceGroup::kButtons) {
            OnSourceCommand(*group, int(id - group->first_id));
            return TRUE;
        }
    return SkinDialog::OnCommand(wparam, lparam);
}

void KiroLookCustom::OnSliderMoved(int amount) {
    // The slider tells every move of a drag and its release; only a new value changes the look.
    const int value = _sliders[std::size_t(amount)].GetPos();
    // A repeated value is dropped here, which also covers the release at the end of a drag.
    if (_syncing || _numbers[std::size_t(amount)].GetValue() == value)
        return;
    // One drag is one undoable step: each new value it reaches takes back the step the drag has
    // made so far and makes it again from the look before the drag. Only when nothing else was
    // recorded in between, so no other step is ever taken back.
    const int press = _sliders[std::size_t(amount)].HeldPress();
    UNDOER* undoer = GetUndoer();
    // Dragging from 5 over 6 to 8 records the step to 6, takes it back at 8 and records the step
    // to 8, so one undo returns to 5. The log size must match exactly; a step recorded in between
    // stops the revert.
    if (press && undoer && _drag_step.amount == amount && _drag_step.press == press &&
        undoer->LogSize() == _drag_step.log_size)
        undoer->RevertNewest();
    // Cleared before applying, so a change that records nothing leaves no step behind to be taken
    // back later.
    _drag_step = {};
    // Taking the step back showed the old amount; the new one is what is applied.
    _numbers[std::size_t(amount)].SetValue(value);
    // Read after the possible revert, so that a size differing afterwards means this change itself
    // was recorded.
    const std::uint64_t before = undoer ? undoer->LogSize() : 0;
    OnAmountChanged(amount);
    // With a press of 0 no step is remembered, and the change stays a separate step in the log.
    if (press && undoer && undoer->LogSize() != before)
        _drag_step = {amount, press, undoer->LogSize()};
    Refresh();
}

BOOL KiroLookCustom::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const UINT id = UINT(wparam);
    if (message == kMsgSliderValue && id >= kFirstSlider && id < kFirstSlider + kAmounts) {
        OnSliderMoved(int(id - kFirstSlider));
        *result = 1;
        return TRUE;
    }
    if (message == kMsgEditAccepted) {
        if (id >= kFirstNumber && id < kFirstNumber + kAmounts && !_syncing) {
            const int amount = int(id - kFirstNumber);
            Slider& slider = _sliders[std::size_t(amount)];
            // The slider follows the typed number within its range, while the applied amount comes
            // from the box.
            slider.SetPos(slider.Clamp(_numbers[std::size_t(amount)].GetValue()));
            OnAmountChanged(amount);
            Refresh();
        }
        // The keyboard goes back to the view after any accepted edit, even one that applied
        // nothing.
        if (CWnd* view = FocusReturnWindow())
            view->SetFocus();
        *result = 1;
        return TRUE;
    }
    return SkinDialog::OnWndMsg(message, wparam, lparam, result);
}

BOOL KiroLookCustom::OnEraseBkgnd(CDC* dc) {
    if (_background.IsValid())
        _background.Draw(dc);
    // Answering TRUE stops the default erase, which would paint over the background just drawn.
    return TRUE;
}

BOOL KiroLookCustom::GetToolTipText(NMTTDISPINFO* info) {
    // With this flag idFrom holds a window handle, which the lookup below needs to find the
    // control's id.
    if (!info || !(info->uFlags & TTF_IDISHWND))
        return FALSE;
    const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(info->hdr.idFrom));
    // A control outside the ranges below uses its own id as the string id; when no text is found,
    // no tip is shown.
    UINT string_id = UINT(id);
    if (id >= int(kFirstDirection) && id < int(kFirstDirection) + kDirections)
        string_id = ids::kTitlerTipDirection;
    else if (id >= int(kFaceGroup) && id < int(kFaceGroup) + 15)
        string_id = UINT(id + 4343);
    else if (id >= int(kFirstSlider) && id < int(kFirstSlider) + kAmounts)
        string_id = kAmountRows[id - int(kFirstSlider)].tooltip;
    else if (id >= int(kFirstNumber) && id < int(kFirstNumber) + kAmounts)
        string_id = kAmountRows[id - int(kFirstNumber)].tooltip;
    const std::string text = LoadTranslatedString(string_id);
    if (text.empty())
        return FALSE;
    // Cut to 79 characters, which with the closing zero fills the 80 of szText.
    std::snprintf(info->szText, sizeof info->szText, "%.79s", text.c_str());
    info->lpszText = info->szText;
    return TRUE;
}

}  // namespace fw::titler
