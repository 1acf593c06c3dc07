/*
 * Keeps a property page's control values in a map and copies them to and from the dialog window.
 * ToWindow and FromWindow walk that map, so a control takes part only once its id has been stored
 * there. Derived pages fill the map, show it on activation and read it back before applying.
 */
#include "filters/video/control_page.h"

#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

namespace fw::video {

namespace {

bool IsEdit(CWnd* item) {
    return item->GetClassName() == WC_EDIT;
}

}  // namespace

ControlPage::ControlPage(const char* name, IUnknown* outer, int dialog, int title, std::string library)
    : CBasePropertyPage(name, outer, dialog, title) {
    SetResourceLibrary(std::move(library));
}

// Uses find, so asking for an unknown control gives 0 without adding it to the map.
int ControlPage::Control(int control) const {
    const auto found = _controls.find(control);
    return found == _controls.end() ? 0 : found->second;
}

// A `chosen` that is not in the group clears every button of it.
void ControlPage::Check(std::initializer_list<int> group, int chosen) {
    for (const int c : group)
        _controls[c] = c == chosen ? 1 : 0;
}

int ControlPage::Chosen(std::initializer_list<int> group) const {
    for (const int c : group)
        if (Control(c))
            return c;
    return 0;
}

HRESULT ControlPage::OnDeactivate() {
    // Reads the window while it still exists, so that edits survive until a later apply.
    FromWindow();
    _active = false;
    return S_OK;
}

INT_PTR ControlPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND)
        OnCommand();
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

void ControlPage::ToWindow() {
    CWnd* window = m_hwnd ? CWnd::FromHandle(m_hwnd) : nullptr;
    if (window == nullptr)
        return;
    // Setting a control's state is not the user's change.
    _writing = true;
    for (const auto& [id, value] : _controls) {
        CWnd* item = window->GetDlgItem(id);
        if (item == nullptr)
            continue;
        // TRUE makes the number signed, here and when it is read back, so -5 stays -5.
        if (IsEdit(item))
            window->SetDlgItemInt(id, UINT(value), TRUE);
        else
            window->CheckDlgButton(id, value ? BST_CHECKED : BST_UNCHECKED);
    }
    // Must stay set for the whole loop: changing an edit's text sends WM_COMMAND before the call
    // returns, and OnCommand would mark the page dirty.
    _writing = false;
}

void ControlPage::FromWindow() {
    CWnd* window = m_hwnd ? CWnd::FromHandle(m_hwnd) : nullptr;
    if (window == nullptr)
        return;
    for (auto& [id, value] : _controls) {
        CWnd* item = window->GetDlgItem(id);
        if (item == nullptr)
            continue;
        if (IsEdit(item)) {
            BOOL number = FALSE;
            const int read = int(window->GetDlgItemInt(id, &number, TRUE));
            if (number)
                value = read;
        } else {
            // A third, indeterminate state counts as 0.
            value = window->IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
        }
    }
}

void ControlPage::EnableControl(int control, bool enable) {
    if (m_hwnd == nullptr)
        return;
    if (CWnd* item = CWnd::FromHandle(m_hwnd)->GetDlgItem(control))
        item->EnableWindow(enable);
}

}  // namespace fw::video
