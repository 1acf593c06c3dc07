/*
 * A page lives in two stages. LoadDetail copies a detail's values into members while there is no
 * window yet, and OnInitDialog later moves them into the controls. Edits that take effect end in
 * Changed, often by way of UpdateData and DoDataExchange, and Changed has the current sheet
 * rebuild its details through BuildDetail and redraw the preview. The colour buttons hold the live
 * colours, so BuildShader reads them once the page is initialised and the loaded copies before
 * that.
 */
#include "titler/ui/panels/look_edit_pages.h"

#include <cstdlib>

#include "platform/ui/controls.h"
#include "platform/ui/resource.h"
#include "titler/ui/panels/custom_color_dialog.h"
#include "titler/ui/panels/look_details.h"
#include "titler/ui/panels/look_edit_sheet.h"

namespace fw::titler {
namespace {

// The zero at the end stops the loop in OnInitDialog, so it must stay last. The notice's own id is
// left out of each list, because the notice shows when these are hidden.
constexpr UINT kFaceHidden[] = {3031, 3021, 3022, 3023, 3024, 3025, 3026, 3027, 3028, 1026, 3029, 3067, 3068, 1013, 0};
constexpr UINT kEdgeHidden[] = {3048, 3049, 3051, 3063, 3064, 3062, 3056, 3071, 3073, 3069,
                                3070, 3050, 3052, 3053, 3054, 3055, 3066, 3078, 0};
constexpr UINT kShadowHidden[] = {3030, 3032, 3034, 3033, 3035, 3036, 3037, 3038, 3039, 1025, 3040, 3065, 3079, 3041,
                                  1027, 3047, 1029, 1030, 1031, 1034, 1033, 1032, 1035, 1036, 3046, 3076, 3077, 0};

// The face has one amount; its second entry is all zeros, and the loops over amounts skip an entry
// whose slider or number is 0.
constexpr LookPageLayout kFaceLayout{327, 3021, 3022, 3023, {3024, 3025, 3026, 3027},
                                     {{{3028, 1026, 0, 30, 5}, {0, 0, 0, 0, 0}}}, 3074, kFaceHidden};
constexpr LookPageLayout kEdgeLayout{328, 3049, 3051, 3050, {3052, 3053, 3054, 3055},
                                     {{{3063, 3064, 0, 30, 5}, {3078, 3066, 0, 10, 1}}}, 3072, kEdgeHidden};
constexpr LookPageLayout kShadowLayout{147, 3032, 3034, 3033, {3035, 3036, 3037, 3038},
                                       {{{3039, 1025, 0, 30, 5}, {3041, 1027, 0, 30, 5}}}, 3080, kShadowHidden};
constexpr int kMaxDigits = 2;

KCOLOR* Rgb(double r, double g, double b) { return new KCOLOR(kSpaceRgb, r, g, b, 100); }

// The whole text as a decimal integer; false when it is anything else.
bool StrictInt(const std::string& text, int* value) {
    // strtol turns an empty text into 0 with end on the terminator, which would pass the test
    // below as a valid 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (!end || *end != '\0')
        return false;
    *value = int(number);
    return true;
}

}  // namespace

// The layout is kept by reference, so it must outlive the page; the three layouts above are
// constants with static storage.
LookEditPage::LookEditPage(const LookPageLayout& layout) : CPropertyPage(layout.template_id), _layout(layout) {}

// The sheet calls this from its constructor, before OnInitDialog fills the controls from these
// members. The Accepts test comes first because ReadOwnFields casts without checking.
void LookEditPage::LoadDetail(DETAIL* detail) {
    if (detail && Accepts(detail)) {
        priority = detail->priority;
        flag1 = detail->import;
        flag2 = detail->export_mode;
        off = detail->hide;
        // Sliders work in whole steps, so a blur of 2.7 loads as 2.
        amounts[0] = int(detail->blur);
        ReadOwnFields(detail);
        if (auto* ramp = dynamic_cast<RAMP*>(detail->shader.get())) {
            source = 1;
            // The ramp is kept beside its corner copies so that BuildShader can start from it and
            // keep its other settings.
            _ramp = ramp;
            _corners = {static_cast<KCOLOR*>(KOBJ::Dup(ramp->top_left.get())),
                        static_cast<KCOLOR*>(KOBJ::Dup(ramp->top_right.get())),
                        static_cast<KCOLOR*>(KOBJ::Dup(ramp->bottom_left.get())),
                        static_cast<KCOLOR*>(KOBJ::Dup(ramp->bottom_right.get()))};
        } else if (auto* colour = dynamic_cast<KCOLOR*>(detail->shader.get())) {
            source = 0;
            _colour = static_cast<KCOLOR*>(colour->Duplicate());
        }
    } else {
        SetDefaults();
        // With no detail of this kind the second amount starts at 0, which BuildDetail of the edge
        // and shadow turns into a hidden detail.
        amounts[1] = 0;
    }
    phase = kLoaded;
}

void LookEditPage::SetApplicable(bool applicable) { _applicable = applicable; }

BOOL LookEditPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // A page that doesn't apply shows its notice instead. It returns before phase reaches
    // kInitialised, so the sheet's ApplyPages passes it by and its detail stays as it was.
    if (!_applicable) {
        for (const UINT* id = _layout.hidden; *id; ++id)
            if (CWnd* control = GetDlgItem(int(*id))) {
                control->EnableWindow(FALSE);
                control->ShowWindow(SW_HIDE);
            }
        if (CWnd* notice = GetDlgItem(int(_layout.notice)))
            notice->ShowWindow(SW_SHOW);
        return TRUE;
    }
    if (CWnd* notice = GetDlgItem(int(_layout.notice)))
        notice->ShowWindow(SW_HIDE);
    _colour_button.AttachToItem(_layout.colour_button, this, 0);
    for (std::size_t i = 0; i < 4; ++i)
        _corner_buttons[i].AttachToItem(_layout.corner_buttons[i], this, 0);
    // Each button needs a colour before phase becomes kInitialised, as BuildShader and
    // EditButtonColor read from the buttons afterwards. A page loaded with a gradient gets grey
    // here; one loaded with a colour gets red upper and blue lower corners.
    KPTR<KCOLOR> grey = Rgb(50, 50, 50);
    _colour_button.SetColor(_colour ? _colour.get() : grey.get());
    const double defaults[4][3] = {{100, 0, 0}, {100, 0, 0}, {0, 0, 100}, {0, 0, 100}};
    for (std::size_t i = 0; i < 4; ++i) {
        KPTR<KCOLOR> fallback = Rgb(defaults[i][0], defaults[i][1], defaults[i][2]);
        _corner_buttons[i].SetColor(_corners[i] ? _corners[i].get() : fallback.get());
    }
    EnableSource();
    UpdateData(FALSE);
    for (std::size_t a = 0; a < 2; ++a) {
        const auto& amount = _layout.amounts[a];
        if (!amount.slider)
            continue;
        if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(int(amount.slider)))) {
            // The range goes in before the position, because a slider holds its position within
            // the range it has at that moment.
            slider->SetRange(amount.minimum, amount.maximum, TRUE);
            slider->SetTicFreq(amount.tick);
            slider->SetPos(amounts[a]);
        }
        if (auto* number = static_cast<CEdit*>(GetDlgItem(int(amount.number))))
            number->SetLimitText(kMaxDigits);
    }
    // The phase must change before Changed, since ApplyPages skips a page that isn't initialised.
    phase = kInitialised;
    Changed();
    return TRUE;
}

void LookEditPage::EnableSource() {
    if (CWnd* button = GetDlgItem(int(_layout.colour_button)))
        button->EnableWindow(source == 0);
    for (UINT id : _layout.corner_buttons)
        if (CWnd* button = GetDlgItem(int(id)))
            button->EnableWindow(source == 1);
}

// UpdateData(FALSE) comes here to write the members to the controls, UpdateData(TRUE) to read and
// check them. Writing a number makes its edit box send EN_CHANGE, which OnCommand ignores while
// _exchanging is set.
void LookEditPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    _exchanging = true;
    for (std::size_t a = 0; a < 2; ++a) {
        const auto& amount = _layout.amounts[a];
        if (!amount.number)
            continue;
        DDX_Text(dx, int(amount.number), amounts[a]);
        DDV_MinMaxInt(dx, amounts[a], amount.minimum, amount.maximum);
    }
    DDX_Radio(dx, int(_layout.colour_radio), source);
    _exchanging = false;
    // The second amount decides whether an edge or shadow shows: 0 sets off to 1, 5 sets it to 0.
    // The face keeps the value of its check box.
    if (_layout.amounts[1].slider)
        off = amounts[1] <= 0 ? 1 : 0;
    if (dx->m_bSaveAndValidate)
        Changed();
}

void LookEditPage::Changed() {
    if (LOOKEDIT_PROP_SHEET* sheet = LOOKEDIT_PROP_SHEET::GetCurrent()) {
        sheet->ApplyPages();
        sheet->UpdatePreview();
    }
}

void LookEditPage::EditButtonColor(COLOR_BUTTON& button) {
    // The dialog works on a copy, so cancelling it leaves the button's colour untouched.
    KPTR<KCOLOR> copy(static_cast<KCOLOR*>(button.GetColor()->Duplicate()));
    if (!EditColorWithDialog(copy.get(), this))
        return;
    button.SetColor(copy.get());
    Changed();
}

// Takes over a typed number when its box loses the focus. Text that isn't an integer leaves the
// amount as it was. A number above the maximum is lowered: 45 in a 0 to 30 box becomes 30, and
// UpdateData(FALSE) writes that back. That direction doesn't call Changed, hence the separate
// call.
void LookEditPage::ReadNumber(int a) {
    const auto& amount = _layout.amounts[std::size_t(a)];
    int value = 0;
    if (!StrictInt(GetDlgItemText(int(amount.number)), &value))
        return;
    if (value > amount.maximum)
        value = amount.maximum;
    amounts[std::size_t(a)] = value;
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(int(amount.slider))))
        slider->SetPos(value);
    UpdateData(FALSE);
    Changed();
}

BOOL LookEditPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam), code = HIWORD(wparam);
    if (code == BN_CLICKED && (id == _layout.colour_radio || id == _layout.gradient_radio)) {
        source = id == _layout.gradient_radio ? 1 : 0;
        EnableSource();
        UpdateData(TRUE);
        return TRUE;
    }
    if (code == BN_CLICKED && id == _layout.colour_button) {
        EditButtonColor(_colour_button);
        return TRUE;
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (code == BN_CLICKED && id == _layout.corner_buttons[i]) {
            EditButtonColor(_corner_buttons[i]);
            return TRUE;
        }
    for (int a = 0; a < 2; ++a) {
        const auto& amount = _layout.amounts[std::size_t(a)];
        if (!amount.number || id != amount.number)
            continue;
        // While the user types, just the slider follows: 1 and then 2 move it to 1 and then 12.
        // The amount waits for EN_KILLFOCUS or another control's UpdateData(TRUE).
        if (code == EN_CHANGE && !_exchanging) {
            int value = 0;
            if (StrictInt(GetDlgItemText(int(amount.number)), &value))
                if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(int(amount.slider))))
                    slider->SetPos(value);
            return TRUE;
        }
        if (code == EN_KILLFOCUS) {
            ReadNumber(a);
            return TRUE;
        }
    }
    // The face's check box and the shadow's direction buttons.
    if (code == BN_CLICKED && (id == LOOKEDIT_FACE_PAGE::kOffCheck ||
                               (id >= LOOKEDIT_SHADOW_PAGE::kFirstDirection &&
                                id < LOOKEDIT_SHADOW_PAGE::kFirstDirection + 8))) {
        UpdateData(TRUE);
        return TRUE;
    }
    return CPropertyPage::OnCommand(wparam, lparam);
}

void LookEditPage::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
    for (std::size_t a = 0; a < 2; ++a) {
        const auto& amount = _layout.amounts[a];
        if (!amount.slider)
            continue;
        if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(int(amount.slider)))) {
            // Both sliders are read without asking which one moved. The numbers must be written
            // before UpdateData(TRUE), which takes the amounts from the number boxes and would
            // otherwise bring back the old values.
            amounts[a] = slider->GetPos();
            SetDlgItemInt(int(amount.number), UINT(amounts[a]), FALSE);
        }
    }
    UpdateData(TRUE);
    CPropertyPage::OnHScroll(code, position, bar);
}

KPTR<SHADER> LookEditPage::BuildShader() {
    const bool live = phase == kInitialised;
    if (source == 0) {
        KCOLOR* colour = live ? _colour_button.GetColor() : _colour.get();
        KPTR<KCOLOR> grey = Rgb(50, 50, 50);
        return static_cast<SHADER*>((colour ? colour : grey.get())->Duplicate());
    }
    std::array<KPTR<KCOLOR>, 4> corners;
    const double defaults[4][3] = {{100, 0, 0}, {100, 0, 0}, {0, 0, 100}, {0, 0, 100}};
    for (std::size_t i = 0; i < 4; ++i) {
        KCOLOR* colour = live ? _corner_buttons[i].GetColor() : _corners[i].get();
        corners[i] = colour ? static_cast<KCOLOR*>(colour->Duplicate())
                            : Rgb(defaults[i][0], defaults[i][1], defaults[i][2]);
    }
    if (_ramp) {
        // Starting from the loaded ramp keeps its settings other than the corners. With no loaded
        // ramp a new one is made below.
        KPTR<RAMP> ramp(static_cast<RAMP*>(_ramp->Duplicate()));
        ramp->top_left = corners[0], ramp->top_right = corners[1];
        ramp->bottom_left = corners[2], ramp->bottom_right = corners[3];
        return KPTR<SHADER>(ramp.get());
    }
    return KPTR<SHADER>(new RAMP(corners[0].get(), corners[1].get(), corners[2].get(), corners[3].get(), 100, 100,
                                 100, false, 0, 0, 0, 0, nullptr, kGroupLetter));
}

// ---- face ----

LOOKEDIT_FACE_PAGE::LOOKEDIT_FACE_PAGE() : LookEditPage(kFaceLayout) { SetDefaults(); }

bool LOOKEDIT_FACE_PAGE::Accepts(DETAIL* detail) const { return dynamic_cast<FACE*>(detail) != nullptr; }
void LOOKEDIT_FACE_PAGE::ReadOwnFields(DETAIL*) {}

// Each subclass constructor calls its own version; the base constructor can't, since a virtual
// call there would not reach a subclass.
void LOOKEDIT_FACE_PAGE::SetDefaults() {
    FACE defaults;
    priority = defaults.priority;
    flag1 = 0, flag2 = 1, off = 0;
}

void LOOKEDIT_FACE_PAGE::DoDataExchange(CDataExchange* dx) {
    // The check box goes first because the base exchange ends in Changed, which builds a FACE from
    // off.
    DDX_Check(dx, kOffCheck, off);
    LookEditPage::DoDataExchange(dx);
}

KPTR<DETAIL> LOOKEDIT_FACE_PAGE::BuildDetail() {
    KPTR<SHADER> shader = BuildShader();
    return KPTR<DETAIL>(new FACE(shader.get(), priority, amounts[0], flag2, std::uint8_t(off)));
}

// ---- edge ----

LOOKEDIT_EDGE_PAGE::LOOKEDIT_EDGE_PAGE() : LookEditPage(kEdgeLayout) { SetDefaults(); }

bool LOOKEDIT_EDGE_PAGE::Accepts(DETAIL* detail) const { return dynamic_cast<EDGE*>(detail) != nullptr; }

void LOOKEDIT_EDGE_PAGE::ReadOwnFields(DETAIL* detail) {
    auto* edge = static_cast<EDGE*>(detail);
    kind1 = edge->shape, kind2 = edge->type;
    amounts[1] = int(edge->size);
}

void LOOKEDIT_EDGE_PAGE::SetDefaults() {
    EDGE defaults;
    priority = defaults.priority;
    kind1 = 1, kind2 = 2, flag1 = 0, flag2 = 1, off = 0;
}

KPTR<DETAIL> LOOKEDIT_EDGE_PAGE::BuildDetail() {
    KPTR<EDGE> edge = new EDGE;
    edge->shader = BuildShader();
    edge->shape = kind1, edge->type = kind2;
    edge->size = amounts[1];
    edge->priority = priority, edge->blur = amounts[0];
    edge->import = flag1, edge->export_mode = flag2;
    // A size of 0 hides the edge even if off is still 0, as it is after SetDefaults when no
    // exchange has run.
    edge->hide = std::uint8_t(amounts[1] == 0 ? 1 : off);
    return KPTR<DETAIL>(edge.get());
}

// ---- shadow ----

LOOKEDIT_SHADOW_PAGE::LOOKEDIT_SHADOW_PAGE() : LookEditPage(kShadowLayout) { SetDefaults(); }

bool LOOKEDIT_SHADOW_PAGE::Accepts(DETAIL* detail) const { return dynamic_cast<SHADOW*>(detail) != nullptr; }

void LOOKEDIT_SHADOW_PAGE::ReadOwnFields(DETAIL* detail) {
    auto* shadow = static_cast<SHADOW*>(detail);
    kind1 = shadow->type;
    amounts[1] = int(shadow->distance);
    // The angle moves to one of eight buttons: 100 degrees gives button 2 and 350 gives 0.
    // BuildDetail writes back the button's angle, so 100 becomes 90.
    direction = DirectionOfAngle(shadow->direction);
}

void LOOKEDIT_SHADOW_PAGE::SetDefaults() {
    SHADOW defaults;
    priority = defaults.priority;
    kind1 = 1, flag1 = 0, flag2 = 2, off = 0, direction = 3;
}

void LOOKEDIT_SHADOW_PAGE::DoDataExchange(CDataExchange* dx) {
    // Read before the base exchange, which applies the page through Changed and so needs the new
    // direction.
    DDX_Radio(dx, int(kFirstDirection), direction);
    LookEditPage::DoDataExchange(dx);
}

KPTR<DETAIL> LOOKEDIT_SHADOW_PAGE::BuildDetail() {
    KPTR<SHADOW> shadow = new SHADOW;
    shadow->shader = BuildShader();
    shadow->type = kind1;
    shadow->direction = direction * 45.0;
    shadow->distance = amounts[1];
    shadow->priority = priority, shadow->blur = amounts[0];
    shadow->import = flag1, shadow->export_mode = flag2;
    shadow->hide = std::uint8_t(amounts[1] == 0 ? 1 : off);
    return KPTR<DETAIL>(shadow.get());
}

}  // namespace fw::titler
