/*
 * Runs the program's small dialogs: warnings, the wait for a writable disc, a scene length, disc
 * options and the choice of updates. Each OnInitDialog calls its base first, so that the controls
 * exist, and then fills in texts and, except in ResWarningDlg, attaches the skinned buttons. Where
 * a dialog has a DoDataExchange, OnOK calls UpdateData(TRUE) to bring the controls' state into the
 * members before EndDialog. A "do not show again" answer is then either left for the caller to
 * read or written straight to the settings.
 */
#include "app/uikit/small_dialogs.h"

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "common/interfaces/disc_recorder.h"
#include "disc/producer/disc_recorder.h"
#include "platform/ui/controls.h"
#include "platform/ui/resource.h"
#include "resources/control_ids.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr int kDoNotShowAgain = 2010;
constexpr int kWarningIcon = 2584;

void ReplaceTokenInCaption(CWnd* window) {
    AString caption(window->GetWindowText());
    if (caption.ReplaceProductToken()) window->SetWindowText(caption);
}

void ReplaceTokenInItem(CWnd* dialog, int id) {
    if (CWnd* item = dialog->GetDlgItem(id)) ReplaceTokenInCaption(item);
}

// Gives the control's place in the dialog's client coordinates, which SetWindowPos expects for a
// child, while GetWindowRect answers in screen ones. A control that is not there gives an all-zero
// rectangle.
RECT ChildRect(CWnd* dialog, int id) {
    RECT r{};
    if (CWnd* item = dialog->GetDlgItem(id)) {
        item->GetWindowRect(&r);
        dialog->ScreenToClient(&r);
    }
    return r;
}

void MoveBy(CWnd* dialog, int id, int dy) {
    CWnd* item = dialog->GetDlgItem(id);
    if (!item) return;
    const RECT r = ChildRect(dialog, id);
    item->SetWindowPos(nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

WarningDlg::WarningDlg(UINT message_id, UINT detail_id, CWnd* parent)
    : TDialog(kTemplate, parent), _message_id(message_id), _detail_id(detail_id) {}

// When the skin does not load, this returns before anything is subclassed, so both button objects
// keep a null m_hWnd; WaitForDiscDlg tests for that.
void DialogButtons::Attach(CDialog& dialog) {
    Skin skin;
    if (!skin.Load(TDialog::kDialogSkin)) return;
    const Dib& background = TDialog::GetBackgroundDib();
    // In these three arrays index 0 is OK and 1 is Cancel, the order of the loop's list.
    RECT places[2] = {}, shown[2] = {};
    bool attached[2] = {false, false};
    int n = 0;
    for (auto [id, button] : {std::pair{IDOK, &_ok}, std::pair{IDCANCEL, &_cancel}}) {
        // The count moves on even when a button is skipped below, so Cancel stays at index 1 in a
        // dialog without OK.
        const int i = n++;
        if (button->m_hWnd || !dialog.GetDlgItem(id) || !button->SubclassDlgItem(static_cast<UINT>(id), &dialog))
            continue;
        // The place is read while the button still has the template's size; the size taken after
        // AttachSkin is the skinned one.
        const RECT place = ChildRect(&dialog, id);
        button->AttachSkin(skin, kButtonKey, 1, &background, 1);
        // The template's place, centred where the plain button stood.
        CRect size;
        button->GetClientRect(&size);
        // A place from 100 to 175 and a skinned width of 95 give x = (275 - 95) / 2 = 90, so the
        // button reaches 10 pixels past its place on both sides.
        const int x = (place.left + place.right - size.Width()) / 2, y = (place.top + place.bottom - size.Height()) / 2;
        button->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        places[i] = place;
        shown[i] = RECT{x, y, x + size.Width(), y + size.Height()};
        attached[i] = true;
    }
    // A larger skin draws its buttons wider than the template's places: centred, OK and Cancel side
    // by side would touch and run to the dialog's edge. They then end where Cancel's place ends, the
    // template's gap between them.
    if (attached[0] && attached[1] && places[0].top == places[1].top && places[0].right <= places[1].left) {
        // With places 100..175 and 185..260 the gap is 10. Buttons 95 wide stand at 90..185 and
        // 175..270 and overlap, so Cancel moves to 165..260 and OK to 60..155.
        const int gap = places[1].left - places[0].right;
        if (shown[0].right + gap > shown[1].left || shown[1].right > places[1].right) {
            const int cancel_width = shown[1].right - shown[1].left, ok_width = shown[0].right - shown[0].left;
            const int cancel_x = places[1].right - cancel_width, ok_x = cancel_x - gap - ok_width;
            _cancel.SetWindowPos(nullptr, cancel_x, shown[1].top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            _ok.SetWindowPos(nullptr, ok_x, shown[0].top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    skin.Unload();
}

BOOL WarningDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    ReplaceTokenInCaption(this);
    ReplaceTokenInItem(this, IDOK);
    _buttons.Attach(*this);
    _text = AString::LoadResourceString(_message_id);
    const std::string detail = _detail_id ? AString::LoadResourceString(_detail_id) : std::string();
    // A detail id of 0 or a detail that loads empty adds no blank lines to the message.
    if (!detail.empty()) _text += "\r\n\r\n" + detail;
    CWnd* text = GetDlgItem(ids::kControlWarningText);
    if (!text) return TRUE;
    text->SetWindowText(_text);
    // The static grows to its text; the button, the check box and the dialog follow it.
    RECT old = ChildRect(this, 2598);
    // DT_CALCRECT draws nothing: it keeps this width, wraps the words to it and moves only the
    // bottom to the height needed.
    RECT measured{0, 0, old.right - old.left, 0};
    {
        CClientDC dc(text);
        // A new client DC holds the system font, so the static's own must be selected or the
        // height would be measured for other letters.
        CFont* previous = dc.SelectObject(text->GetFont());
        dc.DrawText(_text, &measured, DT_CALCRECT | DT_WORDBREAK);
        dc.SelectObject(previous);
    }
    // Text 65 high in a static of 40 gives 25, and everything below moves down by that. Shorter
    // text gives a negative value, which moves the controls up and shrinks the dialog.
    const int grow = (measured.bottom - measured.top) - (old.bottom - old.top);
    text->SetWindowPos(nullptr, 0, 0, old.right - old.left, measured.bottom - measured.top, SWP_NOMOVE | SWP_NOZORDER);
    MoveBy(this, IDOK, grow);
    MoveBy(this, kDoNotShowAgain, grow);
    RECT window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.right - window.left, window.bottom - window.top + grow, SWP_NOMOVE | SWP_NOZORDER);
    // Centring comes last because it depends on the final height.
    CenterWindow();
    return TRUE;
}

void WarningDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Check(dx, kDoNotShowAgain, _do_not_show_again);
}

// The check box reaches _do_not_show_again only here. Cancel ends the dialog without reading it,
// so DoNotShowAgain() then still gives the value from before.
void WarningDlg::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

BOOL IconWarningDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    // The static types are values of one field, not separate flags, so the old type is cleared as
    // SS_OWNERDRAW is set. From then on the dialog is asked to paint the icon through OnDrawItem.
    if (CWnd* icon = GetDlgItem(kWarningIcon)) icon->ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
    ReplaceTokenInCaption(this);
    for (int id : {2585, kDoNotShowAgain}) ReplaceTokenInItem(this, id);
    _buttons.Attach(*this);
    return TRUE;
}

void IconWarningDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Check(dx, kDoNotShowAgain, _do_not_show_again);
}

// The control type decides, not the id: an owner-drawn static gets the icon, and everything else
// goes on to the base class.
void IconWarningDlg::OnDrawItem(int id, DRAWITEMSTRUCT* item) {
    if (item && item->CtlType == ODT_STATIC) {
        // A system icon loaded with a null instance is shared, so it is kept for the whole run and
        // must not be destroyed.
        static HICON warning = ::LoadIcon(nullptr, IDI_WARNING);
        CDC::FromHandle(item->hDC)->DrawIcon(0, 0, warning);
        return;
    }
    TDialog::OnDrawItem(id, item);
}

BOOL LowMemoryWarningDlg::OnInitDialog() {
    IconWarningDlg::OnInitDialog();
    AString text = AString::LoadResourceString(_message_id);
    text.ReplaceProductToken();
    SetDlgItemText(ids::kControlLowMemoryText, text);
    return TRUE;
}

void LowMemoryWarningDlg::OnOK() {
    UpdateData(TRUE);
    // The setting changes only on OK with the box checked. Without a settings object the answer is
    // dropped and the dialog still closes.
    if (_do_not_show_again)
        if (Settings* settings = GetSettings()) settings->SetCheckMemory(0);
    EndDialog(IDOK);
}

void Mpeg2WarningDlg::OnOK() {
    UpdateData(TRUE);
    if (_do_not_show_again)
        if (Settings* settings = GetSettings()) settings->SetWarnMpeg2(0);
    EndDialog(IDOK);
}

BOOL ResWarningDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ReplaceTokenInCaption(this);
    for (int id : {2013, 2015, IDOK}) ReplaceTokenInItem(this, id);
    return TRUE;
}

void ResWarningDlg::OnOK() {
    // No member mirrors the box in this dialog, so the control is asked directly.
    if (IsDlgButtonChecked(kDoNotShowAgain))
        if (Settings* settings = GetSettings()) settings->SetWarn640x480(0);
    CDialog::OnOK();
}

BOOL WaitForDiscDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    _buttons.Attach(*this);
    // The caption is drawn again in grey on clean pictures, not over the one the skinning drew.
    DibButton& cancel = _buttons.Cancel();
    // The handle is null when the skin was not attached; the plain Cancel button then keeps its
    // own caption and colour.
    if (cancel.m_hWnd && cancel.ReloadStandardImages()) {
        cancel.RenderText(ids::kSheetCancel, kCancelColour, kCancelColour);
        cancel.Invalidate(TRUE);
    }
    SetDlgItemText(kMessageControl, AString::LoadResourceString(ids::kWaitForDisc));
    // The first tick comes one period after this, so even a disc that is already in the burner is
    // noticed only then.
    SetTimer(kPollTimer, kPollMs);
    return TRUE;
}

namespace {

// The process's recorder object, as the dialog asks it.
class ProcessRecorder final : public DiscRecorderPort {
public:
    int GetBurnerIndexFromName(const std::string& name) override {
        DiscRecorder* r = DiscRecorder::GetDiscRecorder();
        // -1 stands for no recorder as well, and OnTimer treats any negative index as a burner not
        // found.
        return r ? r->GetBurnerIndexFromName(name) : -1;
    }
    bool IsBurnerReady(int index, int flags) override { return Ask(&DiscRecorder::IsBurnerReady, index, flags); }
    bool IsDiscBlank(int index) override { return Ask(&DiscRecorder::IsDiscBlank, index); }
    bool IsDiscErasable(int index) override { return Ask(&DiscRecorder::IsDiscErasable, index); }
    bool OpenBurnerTray(int index) override { return Ask(&DiscRecorder::OpenBurnerTray, index); }

private:
    // Fetches the recorder anew for each question instead of keeping a pointer, and answers false
    // when there is none.
    template <class Call, class... Args>
    static bool Ask(Call call, Args... args) {
        DiscRecorder* r = DiscRecorder::GetDiscRecorder();
        return r && (r->*call)(args...) != 0;
    }
};

}  // namespace

// The port holds no state, so one static object serves every dialog. Null makes OnTimer do nothing
// until the next tick.
DiscRecorderPort* WaitForDiscDlg::Recorder() {
    static ProcessRecorder port;
    return DiscRecorder::GetDiscRecorder() ? &port : nullptr;
}

void WaitForDiscDlg::OnTimer(UINT_PTR) {
    DiscRecorderPort* recorder = Recorder();
    if (!recorder) return;
    const int index = recorder->GetBurnerIndexFromName(_recorder_name);
    // A burner that is missing or not ready is left alone and asked again at the next tick; its
    // tray is not opened.
    if (index < 0 || !recorder->IsBurnerReady(index, 0)) return;
    if (recorder->IsDiscBlank(index) || recorder->IsDiscErasable(index)) {
        // The timer stops before the dialog ends, so that no later tick examines the disc again.
        KillTimer(kPollTimer);
        EndDialog(IDOK);
        return;
    }
    // The timer keeps running after the tray opens, so the next disc put in is examined in the
    // same way.
    recorder->OpenBurnerTray(index);
}

BOOL SceneDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    _buttons.Attach(*this);
    if (CWnd* edit = GetDlgItem(kSecondsControl)) edit->SetFocus();
    // FALSE tells Windows that the focus is already set; TRUE would move it to the default
    // control.
    return FALSE;
}

void SceneDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Text(dx, kSecondsControl, _seconds);
    // The range check must directly follow the exchange of the same control, which gets the focus
    // back on failure. With 0 or 1001, UpdateData returns FALSE and OnOK leaves the dialog open.
    DDV_MinMaxInt(dx, _seconds, 1, 1000);
}

void SceneDlg::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

BOOL MakeDiscAdvancedDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    _buttons.Attach(*this);
    // A locked option is only greyed: DoDataExchange still carries its value both ways, so the
    // caller reads back what it set.
    auto disable = [this](int id) {
        if (CWnd* item = GetDlgItem(id)) item->EnableWindow(FALSE);
    };
    if (_lock_mei) disable(ids::kControlDiscAdvancedCompatible);
    if (_lock_progressive) disable(ids::kControlDiscAdvancedProgressive);
    if (_lock_bitrate)
        disable(ids::kControlDiscAdvancedVariableRate), disable(ids::kControlDiscAdvancedConstantRate);
    return TRUE;
}

void MakeDiscAdvancedDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    // DDX_Radio takes the first button of a group and exchanges the position of the checked one,
    // counted from 0; the variable rate is therefore mode 0.
    DDX_Radio(dx, ids::kControlDiscAdvancedVariableRate, _bitrate_mode);
    DDX_Check(dx, ids::kControlDiscAdvancedFilter, _video_filter);
    DDX_Check(dx, ids::kControlDiscAdvancedDraft, _draft);
    DDX_Check(dx, ids::kControlDiscAdvancedReencode, _reencode);
    DDX_Check(dx, ids::kControlDiscAdvancedCompatible, _mei);
    DDX_Check(dx, ids::kControlDiscAdvancedProgressive, _progressive);
}

void MakeDiscAdvancedDlg::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void SoftwareUpdateDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Radio(dx, ids::kControlUpdateAutomatic, _choice);
}

BOOL SoftwareUpdateDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    _buttons.Attach(*this);
    return TRUE;
}

void SoftwareUpdateDlg::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

// The choice is stored on this way out too, so only the dialog's result tells the caller which
// button was used.
void SoftwareUpdateDlg::OnCancel() {
    UpdateData(TRUE);
    EndDialog(IDCANCEL);
}

}  // namespace fw
