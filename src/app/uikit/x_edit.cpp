/*
 * Provides a text field and a number field that report to their parent when editing ends. The text
 * field reports on Enter, Tab or loss of focus. The number field filters characters as they
 * arrive, then checks and reformats the whole text on Enter or loss of focus. It remembers the
 * text it had on gaining focus and returns to it on Escape or a refusal, and a busy flag keeps its
 * check from running inside itself.
 */
#include "app/uikit/x_edit.h"

#include <cstdio>
#include <cstdlib>

#include "app/foundation/app_services.h"
#include "platform/ui/dialog.h"

namespace fw {

LRESULT XEdit::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == 3048) return _keep_focus;  // asked before a command runs: keep the focus here?
    return CEdit::WindowProc(message, wparam, lparam);
}

// SendMessage returns after the parent has handled the message. Enter reports here, and the loss
// of focus that may follow reports again, so the parent must accept repeats.
void XEdit::Done() {
    if (CWnd* parent = GetParent())
        parent->SendMessage(MSG_EDIT_DONE, reinterpret_cast<WPARAM>(m_hWnd), static_cast<LPARAM>(GetDlgCtrlID()));
}

BOOL XEdit::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_TAB)) {
        Done();
        FocusMainView();
        // TRUE ends the handling, so the key is neither dispatched nor turned into a character.
        return TRUE;
    }
    return CEdit::PreTranslateMessage(msg);
}

void XEdit::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_RETURN || key == VK_TAB) {
        Done();
        FocusMainView();
        return;
    }
    CEdit::OnKeyDown(key, repeat, flags);
}

void XEdit::OnSetFocus(CWnd* old) {
    if (_accept_focus) {
        CEdit::OnSetFocus(old);
        return;
    }
    FocusMainView();
}

void XEdit::OnKillFocus(CWnd* next) {
    Done();
    CEdit::OnKillFocus(next);
}

BOOL XEditNumeric::Create(CWnd* parent, const RECT& rect, CFont* font, const std::string& text, UINT id) {
    if (!CEdit::Create(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, rect, parent, id)) return FALSE;
    if (font) SetFont(font, TRUE);
    if (!text.empty()) SetWindowText(text);
    return TRUE;
}

void XEditNumeric::OnSetFocus(CWnd* old) {
    _last_good = GetWindowText();
    SendMessage(EM_SETSEL, 0, static_cast<LPARAM>(_last_good.size()));
    CEdit::OnSetFocus(old);
}

void XEditNumeric::OnKillFocus(CWnd* next) {
    CEdit::OnKillFocus(next);
    Validate();
}

void XEditNumeric::Refuse() {
    MessageBeep(MB_ICONEXCLAMATION);
    // The text goes back before the focus, because OnSetFocus stores whatever the field holds as
    // the new _last_good.
    SetWindowText(_last_good);
    SetFocus();
}

BOOL XEditNumeric::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        FilterChar(msg->wParam == VK_RETURN ? 13 : 27, 0);
        return TRUE;
    }
    // The shift brings the extended key flag from bit 24 down to bit 8, which FilterChar tests as
    // 0x100.
    if (msg->message == WM_CHAR && FilterChar(static_cast<UINT>(msg->wParam), static_cast<UINT>(msg->lParam >> 16))) return TRUE;
    return CEdit::PreTranslateMessage(msg);
}

void XEditNumeric::OnChar(UINT key, UINT repeat, UINT flags) {
    if (!FilterChar(key, flags)) CEdit::OnChar(key, repeat, flags);
}

// True means the key is used up and must not reach the edit control.
bool XEditNumeric::FilterChar(UINT key, UINT flags) {
    if (key == VK_RETURN) {
        Validate();
        return true;
    }
    if (key == VK_ESCAPE) {
        SetWindowText(_last_good);
        return true;
    }
    // Control characters such as backspace (8) pass through to the control.
    if (key < 32) return false;
    _busy = 1;
    const bool extended = (flags & 0x100) != 0;
    bool refused = false;
    // The two ranges leave out the digits, 48 to 57. So '5' passes and 'a' (97) is refused, while
    // '-' is let through at the very start and '.' in real mode.
    if (!extended && ((key >= 32 && key <= 47) || (key >= 58 && key <= 127))) {
        refused = true;
        int start = 0, end = 0;
        GetSel(start, end);
        if (key == '-' && start == 0) refused = false;
        if (key == '.' && _real_mode) refused = false;
    }
    // The flag is cleared on refusal too: a refused key must not make the next check be skipped.
    _busy = 0;
    if (refused) Refuse();
    return refused;
}

void XEditNumeric::Validate() {
    // Refuse and the parent's handler can move the focus while a check runs; the flag stops the
    // resulting OnKillFocus from starting another.
    if (_busy) return;
    _busy = 1;
    SendMessage(EM_SETSEL, 0, 0);
    const std::string text = GetWindowText();
    char formatted[64];
    bool in_range = true;
    if (_real_mode) {
        const double value = std::atof(text.c_str());
        // Equal limits mean no range check; otherwise both ends are allowed. The value is tested
        // before rounding, so 10.001 fails a maximum of 10 although it would print as 10.00.
        if (_real_minimum != _real_maximum) in_range = value >= _real_minimum && value <= _real_maximum;
        std::snprintf(formatted, sizeof formatted, "%.2f", value);
    } else {
        // Text without a leading number counts as 0, so an empty field becomes "0" if the range
        // allows it.
        const int value = std::atoi(text.c_str());
        if (_int_minimum != _int_maximum) in_range = value >= _int_minimum && value <= _int_maximum;
        std::snprintf(formatted, sizeof formatted, "%d", value);
    }
    if (!in_range) {
        Refuse();
    } else {
        // The formatted text is in place before the parent hears of it, so a handler that reads
        // the field gets the final form.
        SetWindowText(formatted);
        if (CWnd* parent = GetParent()) parent->SendMessage(MSG_NUMBER_DONE, reinterpret_cast<WPARAM>(m_hWnd), 0);
    }
    _busy = 0;
}

}  // namespace fw
