/*
 * Gives an option page its look and texts when it is initialised, and helps derived pages show and
 * place their controls. OnInitDialog hooks the background, translates the page by its template id
 * and then relabels the parent sheet's buttons. OnWizardNext and OnSetActive share a flag: Next
 * sets it and the following activation clears it.
 */
#include "app/uikit/property_page.h"

#include "app/foundation/astring.h"
#include "app/uikit/property_sheet.h"
#include "app/uikit/window_texts.h"

namespace fw {

TPropertyPage::TPropertyPage(UINT template_id) : CPropertyPage(template_id), _template(template_id) { (void)_counter; }

TPropertyPage::~TPropertyPage() {
    if (_background_hook.IsHooked()) _background_hook.HookWindow(nullptr);
}

BOOL TPropertyPage::OnInitDialog() {
    _initialised = true;
    _background_hook.SetNoBorders(true);
    _background_hook.HookWindow(this);
    TDialog::GetBackgroundDib();
    CPropertyPage::OnInitDialog();
    window_texts::Translate(this, static_cast<int>(_template));
    if (CWnd* sheet = GetParent()) {
        struct Button {
            int id;
            UINT text;
        } const kButtons[] = {{IDOK, kOkText}, {IDCANCEL, kCancelText}, {IDHELP, kHelpText}};
        for (const auto& b : kButtons) {
            if (CWnd* button = sheet->GetDlgItem(b.id)) {
                AString text;
                text.LoadString(b.text, true);
                button->SetWindowText(text);
            }
        }
    }
    return TRUE;
}

// The sheet is told after the base call, and only if the parent is a TPropertySheet; the notice
// does not alter the result.
BOOL TPropertyPage::OnSetActive() {
    _left_by_next = false;
    const BOOL active = CPropertyPage::OnSetActive();
    if (auto* sheet = dynamic_cast<TPropertySheet*>(GetParent())) sheet->OnPageActivated(-1);
    return active;
}

LRESULT TPropertyPage::OnWizardNext() {
    _left_by_next = true;
    return 0;
}

void TPropertyPage::SetControlInt(int control_id, int value) { SetDlgItemText(control_id, std::to_string(value)); }

// Null text keeps what the control already shows. Its rectangle is turned from screen to page
// coordinates, and that part of the page is erased and repainted at once, so that old text does
// not stay under the new.
void TPropertyPage::ShowControlText(int control_id, const char* text) {
    CWnd* control = GetDlgItem(control_id);
    if (!control) return;
    control->ShowWindow(SW_SHOW);
    if (text) control->SetWindowText(text);
    CRect area;
    control->GetWindowRect(&area);
    ScreenToClient(&area);
    RedrawWindow(&area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TPropertyPage::ShowControlString(int control_id, UINT string_id) {
    AString text;
    text.LoadString(string_id, true);
    ShowControlText(control_id, text.c_str());
}

// With a reference whose right edge is 200 and bottom 50, the window goes to (174, 52); SWP_NOSIZE
// makes the zero sizes ignored.
void TPropertyPage::PlaceBelowRight(int reference_id, CWnd* window) {
    CWnd* reference = GetDlgItem(reference_id);
    if (!reference || !window) return;
    CRect r;
    reference->GetWindowRect(&r);
    ScreenToClient(&r);
    window->SetWindowPos(nullptr, r.right - 26, r.bottom + 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

}  // namespace fw
