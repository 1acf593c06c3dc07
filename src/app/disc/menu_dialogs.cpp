/*
 * Two skinned dialogs ask about a new menu and keep their answers in fields that the caller reads
 * after closing. Data exchange moves those fields to and from the controls, and only OK writes
 * anything to the application settings. Both run without a settings object, in which case nothing
 * is stored.
 */
#include "app/disc/menu_dialogs.h"

#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "platform/object/trace.h"

namespace fw {

AddMenuDlg::AddMenuDlg(CWnd* parent) : TDialog(kTemplate, parent) {
    // Without settings the field keeps its initial 60.
    if (Settings* settings = GetSettings())
        _minimum_chapter = settings->GetMinimumChapterDuration();
}

BOOL AddMenuDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    InitializeSkin();
    return TRUE;
}

bool AddMenuDlg::InitializeSkin() {
    // The skin must stay loaded while the base class and the buttons use it, hence FreeSkin comes
    // last. OnInitDialog ignores a failure here, so the dialog still opens.
    if (!LoadSkin(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    _buttons.Attach(*this);
    FreeSkin();
    return true;
}

void AddMenuDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Check(dx, kRemember, _remember);
    DDX_Check(dx, kAutoReturn, _auto_return);
    DDX_Radio(dx, kKind, _kind);
    // Read as a signed number, shown as an unsigned one.
    if (dx && dx->m_bSaveAndValidate) {
        DDX_Text(dx, kMinimumChapter, _minimum_chapter);
    } else {
        // DDX_Text takes a reference, so a local copy selects the unsigned form and leaves the
        // field untouched.
        UINT shown = static_cast<UINT>(_minimum_chapter);
        DDX_Text(dx, kMinimumChapter, shown);
    }
}

void AddMenuDlg::OnOK() {
    // A value that fails validation keeps the dialog open with nothing stored.
    if (!UpdateData(TRUE))
        return;
    if (Settings* settings = GetSettings()) {
        // Kind 1 is stored as 0; kind 0 as 2 with auto return, else as 1.
        if (_remember)
            settings->SetDefaultMenu(_kind == 1 ? 0 : (_auto_return ? 2 : 1));
        settings->SetMinimumChapterDuration(_minimum_chapter);
    }
    EndDialog(IDOK);
}

void AddMenuDlg::OnCancel() {
    // The fields take the controls' values even on Cancel, but the result is ignored and no
    // setting changes.
    UpdateData(TRUE);
    EndDialog(IDCANCEL);
}

CreateMenuDlg::CreateMenuDlg(CWnd* parent) : TDialog(kTemplate, parent) {}

BOOL CreateMenuDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    InitializeSkin();
    return TRUE;
}

bool CreateMenuDlg::InitializeSkin() {
    if (!LoadSkin(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    _buttons.Attach(*this);
    FreeSkin();
    return true;
}

void CreateMenuDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Check(dx, kRemember, _remember);
    // Holds the zero-based position of the chosen button in its radio group.
    DDX_Radio(dx, kKind, _kind);
}

void CreateMenuDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    if (_remember) {
        if (Settings* settings = GetSettings())
            settings->SetAskOnCreateMenu(0);
    }
    EndDialog(IDOK);
}

void CreateMenuDlg::OnCancel() {
    // A ticked "remember" box has no effect on the settings here.
    UpdateData(TRUE);
    EndDialog(IDCANCEL);
}

}  // namespace fw
