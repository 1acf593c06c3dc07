/*
 * Lets the user pick the vertical justification of the current text field from a popup beside the
 * tool bar. Opening it places the window and marks the button that matches the field's code; a
 * click issues the command if needed and closes the dialog. The code is read from the field each
 * time rather than stored here.
 */
#include "titler/ui/kit/vertical_justify_popup.h"

#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/ui/panels/editor_commands.h"

namespace fw::titler {
namespace {

constexpr int kKeepHorizontal = 10;
constexpr int kOff = 1;

}  // namespace

int CurrentVerticalJustify() {
    FIELD* field = CurrentTextField();
    return field ? field->vertical : kOff;
}

int SetVerticalJustify(int code) {
    if (code == CurrentVerticalJustify()) return code;
    // The command may not take effect, so the code in force is read again for the answer instead
    // of returning `code`.
    IssueCommand("justify_text", {IntArgument(kKeepHorizontal), IntArgument(code)});
    return CurrentVerticalJustify();
}

VerticalJustifyPopup::VerticalJustifyPopup(CWnd* parent, const RECT& toolbar, Dock dock)
    : CDialog(kTemplate, parent), _toolbar(toolbar), _dock(dock) {}

// The popup opens on the tool bar's inner side. With a bar at {0, 0, 800, 30} docked on top it
// goes to (54, 30); docked right with its left edge at 770, a popup 120 wide starts at x 650.
POINT VerticalJustifyPopup::Place(const RECT& toolbar, Dock dock, SIZE popup) {
    switch (dock) {
        case kDockLeft: return POINT{toolbar.right, toolbar.top + 52};
        case kDockRight: return POINT{toolbar.left - popup.cx, toolbar.top + 52};
        case kDockBottom: return POINT{toolbar.left + 54, toolbar.top - popup.cy};
        default: return POINT{toolbar.left + 54, toolbar.bottom};
    }
}

BOOL VerticalJustifyPopup::OnInitDialog() {
    for (size_t i = 0; i < kChoices.size(); ++i) _buttons[i].AttachWithCaptionBitmap(kChoices[i].id, this, 4);
    CDialog::OnInitDialog();
    RECT own;
    GetWindowRect(&own);
    const POINT at = Place(_toolbar, _dock, SIZE{own.right - own.left, own.bottom - own.top});
    SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOZORDER);
    const int current = CurrentVerticalJustify();
    size_t marked = 0;  // 1544 ("off") for a code that has no button
    for (size_t i = 0; i < kChoices.size(); ++i)
        if (kChoices[i].code == current) marked = i;
    _buttons[marked].SetFocus();
    _buttons[marked].SendMessage(BM_SETCHECK, BST_CHECKED);
    // FALSE tells the dialog manager that the focus is already set; TRUE would move it to the
    // default control.
    return FALSE;
}

BOOL VerticalJustifyPopup::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    for (const Choice& choice : kChoices) {
        // Other notifications of these buttons go on to the base class and leave the dialog open.
        if (choice.id != id || HIWORD(wparam) != BN_CLICKED) continue;
        const bool has_field = CurrentTextField() != nullptr;
        if (choice.code != CurrentVerticalJustify() && (choice.id != 1544 || has_field)) SetVerticalJustify(choice.code);
        // Choosing the code already in force issues no command but still closes the popup.
        EndDialog(IDOK);
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

}  // namespace fw::titler
