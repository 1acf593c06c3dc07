/*
 * Runs one text edit in place and reports its end once: Enter and Escape become commands through
 * the accelerator table, and both these commands and the loss of focus lead to Finish, which calls
 * the owner's callback.
 */
#include "app/views/snapshot_comment_edit.h"

#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"

namespace fw {

namespace {

constexpr WPARAM kEnter = 13, kEscape = 27;

}  // namespace

SnapshotCommentEdit::SnapshotCommentEdit(CWnd* owner, const RECT& rect, CFont* font, EndEdit end_edit)
    : _end_edit(std::move(end_edit)) {
    if (!Create(WS_CHILD | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL, rect, owner, kControlId)) return;
    if (font) SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font->m_hObject), TRUE);
    ShowWindow(SW_SHOW);
    SetFocus();
}

SnapshotCommentEdit::~SnapshotCommentEdit() {
    // Losing the focus while the window goes must not end the edit a second time.
    _ended = true;
    if (m_hWnd) DestroyWindow();
}

void SnapshotCommentEdit::Finish(bool commit) {
    if (_ended) return;
    _ended = true;
    // The owner may destroy this field here: nothing of it is touched afterwards.
    if (_end_edit) _end_edit(commit);
}

BOOL SnapshotCommentEdit::PreTranslateMessage(MSG* msg) {
    if (msg && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
        (msg->wParam == kEnter || msg->wParam == kEscape)) {
        static HACCEL keys = LoadAccelerators(kAccelerators);
        // The command is sent and handled inside this call, and the owner may destroy the field
        // during it, so the method returns without touching a member.
        if (keys && TranslateAccelerator(m_hWnd, keys, msg)) return TRUE;
    }
    return CEdit::PreTranslateMessage(msg);
}

BOOL SnapshotCommentEdit::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id == kCommitCommand || id == kCancelCommand) {
        Finish(id == kCommitCommand);
        return TRUE;
    }
    return CEdit::OnCommand(wparam, lparam);
}

void SnapshotCommentEdit::OnKillFocus(CWnd* next) {
    CEdit::OnKillFocus(next);
    // Comes after the base class's handling because the callback may destroy the field.
    Finish(true);
}

// Asks for every key, so that a dialog's keyboard handling does not take Enter or Escape first.
UINT SnapshotCommentEdit::OnGetDlgCode() { return DLGC_WANTALLKEYS; }

}  // namespace fw
