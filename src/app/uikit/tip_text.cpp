/*
 * Finds the child control a tool tip belongs to and hands back its text. The hit test marks the
 * child's window handle as the tool and asks for the text later; AnswerToolTip then recovers that
 * handle from the request, gets the text from the caller's function and copies it into a fixed
 * buffer.
 */
#include "app/uikit/tip_text.h"

#include <algorithm>
#include <cstring>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"

namespace fw {

namespace {

// Copies text into buffer, cut to what fits before the terminator and never inside a character.
void CopyTip(char* buffer, std::size_t size, std::string_view text) {
    // If the first byte left out is a UTF-8 continuation byte, the cut moves back to the start of
    // that character: with 80 bytes of room and a two-byte character at 78 and 79, 78 bytes are
    // copied.
    std::size_t length = std::min(text.size(), size - 1);
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    // Clearing the whole buffer also supplies the terminator.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, text.data(), length);
}

}  // namespace

void SetTipText(NMTTDISPINFO* tip, std::string_view text) {
    CopyTip(tip->szText, sizeof tip->szText, text);
    tip->lpszText = tip->szText;
}

void SetLongTipText(NMTTDISPINFO* tip, std::string_view text) {
    // Static, because the tip keeps only a pointer that must outlive this call; the next long tip
    // overwrites it.
    static char shared[300];
    CopyTip(shared, sizeof shared, text);
    tip->lpszText = shared;
}

std::string ControlIdTip(HWND control) {
    const int id = ::GetDlgCtrlID(control);
    return id > 0 ? std::string(AString::LoadResourceString(static_cast<UINT>(id))) : std::string();
}

INT_PTR ChildToolHitTest(const CWnd& owner, CPoint point, TOOLINFO* info, bool shown_only) {
    for (CWnd* child = owner.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        if (shown_only && (!child->IsWindowVisible() || (child->GetExStyle() & WS_EX_TRANSPARENT))) continue;
        CRect r;
        child->GetWindowRect(&r);
        CPoint p = point;
        owner.ClientToScreen(&p);
        if (!r.PtInRect(p)) continue;
        if (info) {
            info->hwnd = owner.m_hWnd;
            // Makes uId a window handle, which AnswerToolTip relies on when it casts idFrom.
            info->uFlags |= TTF_IDISHWND;
            info->uId = reinterpret_cast<UINT_PTR>(child->m_hWnd);
            info->lpszText = LPSTR_TEXTCALLBACK;
            if (!(child->SendMessage(WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) info->uFlags |= TTF_NOTBUTTON | TTF_CENTERTIP;
        }
        return child->GetDlgCtrlID();
    }
    return -1;
}

BOOL AnswerToolTip(LPARAM lparam, const std::function<std::string(HWND control)>& text_of, bool long_tip) {
    auto* tip = reinterpret_cast<NMTTDISPINFO*>(lparam);
    if (!tip || !(tip->uFlags & TTF_IDISHWND)) return FALSE;
    const Settings* settings = GetSettings();
    if (settings && !settings->GetToolTips()) return FALSE;
    const std::string text = text_of(reinterpret_cast<HWND>(tip->hdr.idFrom));
    if (text.empty()) return FALSE;
    if (long_tip)
        SetLongTipText(tip, text);
    else
        SetTipText(tip, text);
    return TRUE;
}

}  // namespace fw
