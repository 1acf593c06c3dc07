/*
 * Asks for a disc's name in a modal dialog whose two buttons are drawn from the skin over the
 * dialog's own background. The typed text reaches the caller through GetTitle, and only once OnOK
 * has accepted it.
 */
#include "app/shell/cd/cd_title_dlg.h"

#include "app/foundation/astring.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

constexpr uint32_t kButtonKey = 0xFF1400;

}  // namespace

CdTitleDlg::CdTitleDlg(CWnd* parent) : TDialog(kTemplate, parent) {}

void CdTitleDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, _ok);
    DDX_Control(dx, IDCANCEL, _cancel);
}

bool CdTitleDlg::InitializeSkin() {
    if (!LoadSkin(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    const Dib* background = &GetBackgroundDib();
    _ok.AttachSkin(_skin, kButtonKey, 1, background, 1);
    _cancel.AttachSkin(_skin, kButtonKey, 1, background, 1);
    FreeSkin();
    return true;
}

BOOL CdTitleDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    InitializeSkin();
    if (CWnd* prompt = GetDlgItem(kPrompt)) {
        AString line(prompt->GetWindowText());
        line.ReplaceProductToken();
        prompt->SetWindowText(line.c_str());
    }
    if (CWnd* edit = GetDlgItem(kTitleEdit)) edit->SetFocus();
    // FALSE keeps the focus just given to the edit box; with TRUE the dialog manager would set it
    // itself.
    return FALSE;
}

void CdTitleDlg::OnOK() {
    CWnd* edit = GetDlgItem(kTitleEdit);
    const std::string title = edit ? edit->GetWindowText() : std::string();
    // With an empty box the dialog stays open, so IDOK comes with at least one character.
    if (title.empty()) return;
    _title = title;
    EndDialog(IDOK);
}

}  // namespace fw
