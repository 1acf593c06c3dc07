/*
 * Both warnings translate their texts on opening. On OK they read the tick box through
 * DoDataExchange and, if it is ticked, write 0 to the matching warning setting before closing.
 */
#include "app/shell/warning_dialogs.h"

#include <initializer_list>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"

namespace fw {

namespace {

// Translates the texts of the dialog and of the named controls and puts the product's name in.
void TranslateTexts(CDialog& dialog, std::initializer_list<int> controls) {
    for (int id : controls) {
        CWnd* control = dialog.GetDlgItem(id);
        // An id that the template lacks is skipped, so one list can name optional controls.
        if (!control) continue;
        AString text = control->GetWindowText();
        text.Translate();
        text.ReplaceProductToken();
        control->SetWindowText(text);
    }
    AString title = dialog.GetWindowText();
    title.Translate();
    title.ReplaceProductToken();
    dialog.SetWindowText(title);
}

}  // namespace

BOOL ColorWarningDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    TranslateTexts(*this, {2021, 2022, kDontShowAgain, IDOK, IDCANCEL});
    return TRUE;
}

void ColorWarningDlg::DoDataExchange(CDataExchange* dx) { DDX_Check(dx, kDontShowAgain, _dont_show_again); }

void ColorWarningDlg::OnOK() {
    // UpdateData(TRUE) runs DoDataExchange, which copies the box into _dont_show_again; testing
    // the member earlier would see the value from before the click.
    UpdateData(TRUE);
    if (_dont_show_again && GetSettings()) GetSettings()->SetWarn256Colors(0);
    EndDialog(IDOK);
}

BOOL DirectXWarningDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    TranslateTexts(*this, {52117, 52118, kDontShowAgain, kDiagnosticsButton, IDOK, IDCANCEL});
    // This runs during initialisation, before the dialog is shown, so the button does not appear
    // on screen.
    if (CWnd* button = GetDlgItem(kDiagnosticsButton)) button->DestroyWindow();
    return TRUE;
}

void DirectXWarningDlg::DoDataExchange(CDataExchange* dx) { DDX_Check(dx, kDontShowAgain, _dont_show_again); }

void DirectXWarningDlg::OnOK() {
    // The box has to be read into _dont_show_again before the test below; without settings the
    // dialog still closes with IDOK.
    UpdateData(TRUE);
    if (_dont_show_again && GetSettings()) GetSettings()->SetWarnDirectXCertified(0);
    EndDialog(IDOK);
}

}  // namespace fw
