/*
 * Builds the Find and Replace dialogs from templates made in code and reports what the user asks
 * for to the owner window. Create fills m_fr, OnInitDialog copies it into the controls, and
 * ReadControls copies the controls back before each message. OnFindReplace sends the address of
 * m_fr, from which the owner reaches the dialog through GetNotifier. A request leaves the dialog
 * open; OnCancel sends a last message with FR_DIALOGTERM and then destroys the window.
 */
#include "platform/ui/find_dialog.h"

#include "platform/ui/controls.h"

namespace {

using fw::DialogItemTemplate;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

DialogItemTemplate Label(const char* text, int x, int y, int cx) {
    return {WC_STATIC, text, IDC_STATIC, kChild | SS_LEFT, 0, x, y, cx, 8};
}
DialogItemTemplate Edit(int id, int x, int y, int cx) {
    return {WC_EDIT, "", id, kChild | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 0, x, y, cx, 12};
}
DialogItemTemplate Check(const char* text, int id, int x, int y, int cx) {
    return {WC_BUTTON, text, id, kChild | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, x, y, cx, 12};
}
DialogItemTemplate Push(const char* text, int id, int x, int y, bool is_default = false) {
    return {WC_BUTTON, text, id, kChild | WS_TABSTOP | WS_GROUP | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0,
            x, y, 50, 14};
}

// "Up" has WS_GROUP and "Down" has not, which makes the two one radio group; the WS_GROUP of the
// next button closes it. "Find Next" carries IDOK, so a click and Enter both arrive in OnOK.
fw::DialogTemplate FindTemplate() {
    fw::DialogTemplate shape;
    shape.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    shape.caption = "Find";
    shape.cx = 236, shape.cy = 62;
    shape.items = {
        Label("Fi&nd what:", 5, 9, 40),
        Edit(FIND_TEXT_ID, 47, 7, 128),
        Check("Match &whole word only", FIND_WHOLE_WORD, 5, 26, 100),
        Check("Match &case", FIND_MATCH_CASE, 5, 42, 64),
        {WC_BUTTON, "Direction", IDC_STATIC, kChild | BS_GROUPBOX, 0, 107, 26, 68, 28},
        {WC_BUTTON, "&Up", FIND_UP, kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 111, 38, 25, 12},
        {WC_BUTTON, "&Down", FIND_DOWN, kChild | BS_AUTORADIOBUTTON, 0, 138, 38, 35, 12},
        Push("&Find Next", IDOK, 182, 5, true),
        Push("Cancel", IDCANCEL, 182, 23),
        Push("&Help", FIND_HELP, 182, 45),
    };
    return shape;
}

// Has no direction buttons, so code that touches FIND_UP or FIND_DOWN must check _find_only first.
fw::DialogTemplate ReplaceTemplate() {
    fw::DialogTemplate shape;
    shape.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    shape.caption = "Replace";
    shape.cx = 230, shape.cy = 94;
    shape.items = {
        Label("Fi&nd what:", 4, 9, 48),
        Edit(FIND_TEXT_ID, 54, 7, 114),
        Label("Re&place with:", 4, 26, 48),
        Edit(REPLACE_TEXT_ID, 54, 24, 114),
        Check("Match &whole word only", FIND_WHOLE_WORD, 5, 46, 104),
        Check("Match &case", FIND_MATCH_CASE, 5, 62, 59),
        Push("&Find Next", IDOK, 174, 4, true),
        Push("&Replace", FIND_REPLACE, 174, 21),
        Push("Replace &All", FIND_REPLACE_ALL, 174, 38),
        Push("Cancel", IDCANCEL, 174, 55),
        Push("&Help", FIND_HELP, 174, 75),
    };
    return shape;
}

// A control that the template lacks is passed over.
void Show(CWnd& dialog, int id, bool shown, bool enabled) {
    if (CWnd* child = dialog.GetDlgItem(id)) {
        child->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        child->EnableWindow(enabled);
    }
}

}  // namespace

// Lets GetNotifier get from the message's parameter back to this object.
CFindReplaceDialog::CFindReplaceDialog() { m_fr.dialog = this; }
CFindReplaceDialog::~CFindReplaceDialog() = default;

BOOL CFindReplaceDialog::Create(BOOL find_only, const char* find_what, const char* replace_with, DWORD flags,
                                CWnd* parent) {
    // Set before CreateIndirect, because both the choice of template and OnInitDialog depend on
    // it.
    _find_only = find_only != 0;
    _owner = parent;
    // The request bits are stripped, so a dialog cannot start out with a request already marked.
    m_fr.Flags = flags & ~(FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM);
    m_fr.find_what = find_what ? find_what : "";
    m_fr.replace_with = replace_with ? replace_with : "";
    return CreateIndirect(_find_only ? FindTemplate() : ReplaceTemplate(), parent);
}

// Only for the lparam of kFindReplaceMessage: the cast cannot check what it is given. Null gives
// null.
CFindReplaceDialog* CFindReplaceDialog::GetNotifier(LPARAM lparam) {
    auto* request = reinterpret_cast<FINDREPLACE*>(lparam);
    return request ? request->dialog : nullptr;
}

BOOL CFindReplaceDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(FIND_TEXT_ID, m_fr.find_what.c_str());
    if (!_find_only)
        SetDlgItemText(REPLACE_TEXT_ID, m_fr.replace_with.c_str());
    CheckDlgButton(FIND_WHOLE_WORD, (m_fr.Flags & FR_WHOLEWORD) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(FIND_MATCH_CASE, (m_fr.Flags & FR_MATCHCASE) ? BST_CHECKED : BST_UNCHECKED);
    if (_find_only)
        CheckRadioButton(FIND_UP, FIND_DOWN, (m_fr.Flags & FR_DOWN) ? FIND_DOWN : FIND_UP);
    Show(*this, FIND_WHOLE_WORD, !(m_fr.Flags & FR_HIDEWHOLEWORD), !(m_fr.Flags & FR_NOWHOLEWORD));
    Show(*this, FIND_MATCH_CASE, !(m_fr.Flags & FR_HIDEMATCHCASE), !(m_fr.Flags & FR_NOMATCHCASE));
    if (_find_only) {
        const bool shown = !(m_fr.Flags & FR_HIDEUPDOWN), enabled = !(m_fr.Flags & FR_NOUPDOWN);
        Show(*this, FIND_UP, shown, enabled);
        Show(*this, FIND_DOWN, shown, enabled);
    }
    Show(*this, FIND_HELP, (m_fr.Flags & FR_SHOWHELP) != 0, true);
    if (CWnd* edit = GetDlgItem(FIND_TEXT_ID))
        GotoDlgCtrl(edit);
    // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
    // focus to its own default.
    return FALSE;
}

void CFindReplaceDialog::ReadControls() {
    m_fr.find_what = GetDlgItemText(FIND_TEXT_ID);
    if (!_find_only)
        m_fr.replace_with = GetDlgItemText(REPLACE_TEXT_ID);
    // Last time's request bits go too, or a Replace after a Find Next would carry both. The hide
    // and disable flags pass through unchanged.
    DWORD flags = m_fr.Flags & ~(FR_WHOLEWORD | FR_MATCHCASE | FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL);
    if (IsDlgButtonChecked(FIND_WHOLE_WORD))
        flags |= FR_WHOLEWORD;
    if (IsDlgButtonChecked(FIND_MATCH_CASE))
        flags |= FR_MATCHCASE;
    // The Replace dialog has no direction to read, so FR_DOWN stays as Create received it.
    if (_find_only) {
        flags &= ~FR_DOWN;
        if (IsDlgButtonChecked(FIND_DOWN))
            flags |= FR_DOWN;
    }
    m_fr.Flags = flags;
}

// The request bit is added after ReadControls, which would clear it.
void CFindReplaceDialog::Request(DWORD what) {
    ReadControls();
    m_fr.Flags |= what;
    OnFindReplace();
}

// SendMessage returns only after the owner has handled the request. The owner gets a pointer to
// m_fr, not a copy, and the next request overwrites it. Without an owner window the request is
// dropped.
void CFindReplaceDialog::OnFindReplace() {
    if (_owner && _owner->m_hWnd)
        ::SendMessage(_owner->m_hWnd, kFindReplaceMessage, 0, reinterpret_cast<LPARAM>(&m_fr));
}

// Handles just the two replace buttons; everything else, IDOK and IDCANCEL included, goes on to
// the base class.
BOOL CFindReplaceDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam), code = HIWORD(wparam);
    if (code == BN_CLICKED && id == FIND_REPLACE) {
        Request(FR_REPLACE);
        return TRUE;
    }
    if (code == BN_CLICKED && id == FIND_REPLACE_ALL) {
        Request(FR_REPLACEALL);
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

// Does not call the base class, whose OnOK would end the dialog, so the user can search again.
void CFindReplaceDialog::OnOK() { Request(FR_FINDNEXT); }

// The controls are read and the owner told while the window still exists; after DestroyWindow
// there would be nothing left to read.
void CFindReplaceDialog::OnCancel() {
    ReadControls();
    m_fr.Flags |= FR_DIALOGTERM;
    OnFindReplace();
    DestroyWindow();
}
