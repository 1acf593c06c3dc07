/*
 * Shows a skinned popup and turns a click in it into one title command. The shared base cuts the
 * background from the skin, puts the window beside its anchor and makes the controls from the rows
 * of Buttons() and Labels(); AfterCreate() then enables or checks them from the active document.
 * OnCommand() looks a click up in the same Buttons() rows, calls Run() and ends the dialog, so a
 * button missing from the rows is neither made nor answered. The free functions read the current
 * field, and changes go out through IssueCommand().
 */
#include "titler/ui/panels/justify_popups.h"

#include <cstdio>

#include "resources/skin_ids.h"
#include "titler/model/aligner.h"
#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/kit/vertical_justify_popup.h"
#include "titler/ui/panels/editor_commands.h"

namespace fw::titler {
namespace {

// The skin colour whose rectangle gives the popup's size. Label colours share its full green but
// have a nonzero blue part, so they never equal it.
constexpr uint32_t kSizeMarker = 0x00FF00;
constexpr int kTextJustifyOptions = 10;
constexpr int kFitShrink = 3, kFitScale = 2, kFitWrapOff = 4, kFitWrapOn = 5;
constexpr int kLabelFormat = 36;
constexpr int kSkinAlignment = ids::kSkinTitlerAlign, kSkinLayerJustify = ids::kSkinTitlerJustify,
              kSkinTextJustifyPopup = ids::kSkinTitlerTextJustify;

}  // namespace

// The index is at once the button's offset from kFirst, the digit key and the document's justify
// state, so the order must not change. Index 5 holds {4, 4}: the 5 key issues `justify_layer` 4,
// 4.
const LayerPlacement kLayerPlacements[10] = {{1, 1}, {2, 8}, {4, 8}, {3, 8}, {2, 4},
                                             {4, 4}, {3, 4}, {2, 7}, {4, 7}, {3, 7}};

int CurrentHorizontalJustify() {
    FIELD* field = CurrentTextField();
    return field ? field->horizontal : 1;
}

int CurrentFitMode() {
    FIELD* field = CurrentTextField();
    return field ? field->auto_size : 0;
}

// Without a field the current value reads as 1, so h = 1 issues nothing then, while other values
// are still issued.
void SetHorizontalJustify(int h) {
    if (h != CurrentHorizontalJustify())
        IssueCommand("justify_text", {IntArgument(h), IntArgument(kTextJustifyOptions)});
}

// Choosing the active mode again switches it off: with mode 3 active, 3 sends 5, and so does 2
// when 2 is active. With 5 active, 5 sends 4. A mode that is not active is sent as it is.
void ToggleFitMode(int m) {
    int mode = m;
    if (m == CurrentFitMode())
        mode = m != kFitWrapOn ? kFitWrapOn : kFitWrapOff;
    IssueCommand("field_size", {IntArgument(mode)});
}

// ---- the common popup ----

SkinnedJustifyPopup::SkinnedJustifyPopup(const RECT& anchor, CWnd* parent, int skin, int picture_bits,
                                         const char* name)
    : _anchor(anchor), _parent_window(parent), _skin(skin), _bits(picture_bits), _name(name) {}

INT_PTR SkinnedJustifyPopup::DoModal() {
    CreateFromTemplate(WS_POPUP | WS_VISIBLE, true, _parent_window);
    return SkinPopupDialog::DoModal();
}

BOOL SkinnedJustifyPopup::OnInitDialog() {
    SkinPopupDialog::OnInitDialog();
    SetWindowText(_name);
    CreateContents();
    // FALSE tells Windows to leave the focus alone, so a SetFocus() made in AfterCreate() holds.
    return FALSE;
}

// Null when no created button has that id, as when the skin was not found; callers test for it.
DibButton* SkinnedJustifyPopup::Button(UINT id) {
    for (auto& button : _buttons)
        if (button->m_hWnd && UINT(button->GetDlgCtrlID()) == id)
            return button.get();
    return nullptr;
}

BOOL SkinnedJustifyPopup::CreateContents() {
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(_skin);
    if (!skin)
        return FALSE;
    RECT size{};
    skin->GetColorRect(kWindowReference, kSizeMarker, size);
    // Cut before the controls are made, because the buttons are handed _picture_dib and the labels
    // _picture.
    CutSkinBackground(skin, size, _bits, _picture_dib, _picture);
    const POINT at = PlaceBeside(size, _anchor);
    MoveWindow(at.x, at.y, size.right - size.left, size.bottom - size.top);
    ShowWindow(SW_SHOW);
    // Moves skin coordinates to the popup's own: if the marker's rectangle starts at x = 40, a
    // button drawn at x = 55 lands at 15.
    const POINT offset{-size.left, -size.top};
    for (const ButtonRow& row : Buttons()) {
        auto button = std::make_unique<DibButton>();
        button->CreateFromSkin(row.text, row.id, this, DibButton::kToggle, skin, row.colour, offset, &_picture_dib);
        _buttons.push_back(std::move(button));
    }
    for (const LabelRow& row : Labels()) {
        auto label = std::make_unique<XStatic>();
        label->CreateFromSkin(row.id, WS_CHILD | WS_VISIBLE | DWORD(kLabelFormat), this, skin, row.colour, &offset,
                              &_picture, row.id);
        _labels.push_back(std::move(label));
    }
    // Last, since the overrides look up finished buttons and labels.
    AfterCreate();
    return TRUE;
}

BOOL SkinnedJustifyPopup::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    for (const ButtonRow& row : Buttons())
        if (row.id == id) {
            // Runs before the dialog ends. A close button is an ordinary row whose id Run()
            // ignores, so it only reaches EndDialog().
            Run(id);
            EndDialog(IDOK);
            return TRUE;
        }
    return SkinPopupDialog::OnCommand(wparam, lparam);
}

void SkinnedJustifyPopup::OnPaint() {
    // Constructed even without a picture: it validates the window's update region, and otherwise
    // Windows would go on sending paint messages.
    CPaintDC dc(this);
    if (_picture.IsValid())
        _picture.Draw(&dc);
}

// ---- alignment ----

AlignmentDlg::AlignmentDlg(const RECT& anchor, CWnd* parent)
    : SkinnedJustifyPopup(anchor, parent, kSkinAlignment, 24, "AlignmentDlg") {}

std::vector<SkinnedJustifyPopup::ButtonRow> AlignmentDlg::Buttons() const {
    std::vector<ButtonRow> rows{{"Close button", kClose, 0xFF0000}};
    // Green tells the buttons apart: 0xFF6400 for id 101 up to 0xFFC800 for id 111. The labels use
    // blue in the same steps.
    for (int i = 0; i < 11; ++i)
        rows.push_back({"Alignment button", UINT(101 + i), 0xFF0000u + (uint32_t((100 + 10 * i) % 256) << 8)});
    return rows;
}

std::vector<SkinnedJustifyPopup::LabelRow> AlignmentDlg::Labels() const {
    std::vector<LabelRow> rows;
    for (int i = 0; i < 11; ++i)
        rows.push_back({UINT(4500 + i), 0xFF00u + uint32_t((100 + 10 * i) % 256)});
    return rows;
}

void AlignmentDlg::AfterCreate() {
    ALIGNER aligner(ActiveGraphicDoc());
    const bool has_document = ActiveGraphicDoc() != nullptr;
    // Index 0 to 5 aligns, 6 and 7 space evenly, 8 to 10 make same; Run() splits the ids in the
    // same way and must stay in step. Without a document all eleven are disabled, and the close
    // button is left as it is.
    for (int i = 0; i < 11; ++i) {
        bool possible = false;
        if (has_document) {
            if (i < 6)
                possible = aligner.WouldAlign(i) != 0;
            else if (i < 8)
                possible = aligner.WouldEvenSpace(i - 6) != 0;
            else
                possible = aligner.WouldMakeSame(i - 8) != 0;
        }
        if (DibButton* button = Button(UINT(101 + i)))
            button->EnableWindow(possible);
        if (std::size_t(i) < _labels.size() && _labels[std::size_t(i)]->m_hWnd)
            _labels[std::size_t(i)]->EnableWindow(possible);
    }
}

void AlignmentDlg::Run(UINT id) {
    if (id >= 101 && id <= 106)
        IssueCommand("align", {IntArgument(int(id - 101))});
    else if (id == 107 || id == 108)
        IssueCommand("even_space", {IntArgument(int(id - 107))});
    else if (id >= 109 && id <= 111)
        IssueCommand("make_same", {IntArgument(int(id - 109))});
}

// ---- layer placement ----

JustifyHorDlg::JustifyHorDlg(const RECT& anchor, CWnd* parent)
    : SkinnedJustifyPopup(anchor, parent, kSkinLayerJustify, 32, "JustifyHorDlg") {}

std::vector<SkinnedJustifyPopup::ButtonRow> JustifyHorDlg::Buttons() const {
    std::vector<ButtonRow> rows;
    for (int i = 0; i < 10; ++i) {
        char name[32];
        // The name counts from 1 but the id from kFirst: placement 0 is "DibButton 1" with id 100.
        std::snprintf(name, sizeof name, "DibButton %d", i + 1);
        rows.push_back({name, kFirst + UINT(i), 0xFF0000u + (uint32_t(10 * i) << 8)});
    }
    return rows;
}

void JustifyHorDlg::AfterCreate() {
    KGEN_DOC* document = ActiveGraphicDoc();
    const int state = document ? document->GetJustifyState() : 0;
    // State 0, or no document, leaves every button unchecked.
    if (state >= 1 && state <= 9)
        if (DibButton* button = Button(kFirst + UINT(state)))
            button->SetChecked(true);
}

// The id must lie in kFirst to kFirst + 9, as the index is not checked here; the button rows and
// the digit keys both keep to that range.
void JustifyHorDlg::Run(UINT id) {
    const LayerPlacement& place = kLayerPlacements[id - kFirst];
    IssueCommand("justify_layer", {IntArgument(place.horizontal), IntArgument(place.vertical)});
}

int PlacementDigit(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN)
        return -1;
    if (msg->wParam >= '0' && msg->wParam <= '9')
        return int(msg->wParam - '0');
    if (msg->wParam >= VK_NUMPAD0 && msg->wParam <= VK_NUMPAD0 + 9)
        return int(msg->wParam - VK_NUMPAD0);
    // Not 0, which is a valid placement.
    return -1;
}

BOOL JustifyHorDlg::PreTranslateMessage(MSG* msg) {
    // A digit key does not pass through OnCommand(), so the popup is closed here; TRUE keeps the
    // key from being handled further.
    if (const int digit = PlacementDigit(msg); digit >= 0) {
        Run(kFirst + UINT(digit));
        EndDialog(IDOK);
        return TRUE;
    }
    return SkinnedJustifyPopup::PreTranslateMessage(msg);
}

// ---- text justification ----

TextJustifyDlg::TextJustifyDlg(const RECT& anchor, CWnd* parent)
    : SkinnedJustifyPopup(anchor, parent, kSkinTextJustifyPopup, 24, "TextJustifyDlg") {}

std::vector<SkinnedJustifyPopup::ButtonRow> TextJustifyDlg::Buttons() const {
    return {{"Close", kClose, 0xFF0000},    {"Left", kLeft, 0xFF0A00},       {"Center", kCenter, 0xFF1400},
            {"Right", kRight, 0xFF1E00},    {"Shrink", kShrink, 0xFF2800},   {"Scale", kScale, 0xFF3200},
            {"Wrap On", kWrapOn, 0xFF3C00}, {"Wrap Off", kWrapOff, 0xFF4600}};
}

std::vector<SkinnedJustifyPopup::LabelRow> TextJustifyDlg::Labels() const {
    return {{4407, 0xFF6E}, {4401, 0xFF78}, {4402, 0xFF82}, {4403, 0xFF8C},
            {4404, 0xFF96}, {4405, 0xFFA0}, {4406, 0xFFAA}};
}

void TextJustifyDlg::AfterCreate() {
    const int h = CurrentHorizontalJustify();
    // A value that matches none of the three gives 0, and no button is checked.
    const UINT justify = h == kJustifyLeft ? kLeft : h == kJustifyCenter ? kCenter : h == kJustifyRight ? kRight : 0;
    if (DibButton* button = justify ? Button(justify) : nullptr)
        button->SetChecked(true);
    const int fit = CurrentFitMode();
    const UINT fit_button = fit == kFitScale ? kScale : fit == kFitShrink ? kShrink : fit == kFitWrapOff ? kWrapOff
                            : fit == kFitWrapOn ? kWrapOn : 0;
    if (DibButton* button = fit_button ? Button(fit_button) : nullptr) {
        button->SetChecked(true);
        button->SetFocus();
    }
}

// Ids and modes run in different orders (1104 is mode 3, 1105 mode 2, 1106 mode 5, 1107 mode 4),
// so each pair is spelled out. kClose falls to the default.
void TextJustifyDlg::Run(UINT id) {
    switch (id) {
    case kLeft: SetHorizontalJustify(kJustifyLeft); break;
    case kCenter: SetHorizontalJustify(kJustifyCenter); break;
    case kRight: SetHorizontalJustify(kJustifyRight); break;
    case kShrink: ToggleFitMode(kFitShrink); break;
    case kScale: ToggleFitMode(kFitScale); break;
    case kWrapOn: ToggleFitMode(kFitWrapOn); break;
    case kWrapOff: ToggleFitMode(kFitWrapOff); break;
    default: break;
    }
}

}  // namespace fw::titler
