/*
 * Builds skinned dialogs from an empty template and handles mouse input and tooltips for them and
 * their popups. SkinDialog passes mouse messages to its tip relay before normal handling, and
 * answers the request for tip text from the child's control id. SkinPopupDialog adds mouse
 * capture, dropped over a child and taken again elsewhere. TipDialog has its own hit test and
 * shares none of that state.
 */
#include "titler/ui/kit/skin_dialog.h"

#include <cstring>

namespace fw::titler {

SkinDialog::~SkinDialog() { _tips.Destroy(); }

// A failed attempt leaves _created at 0 and may be repeated, while a second call after success
// also answers 0; IsCreated tells the two apart. OnDestroy does not clear the flag.
int SkinDialog::CreateFromTemplate(DWORD style, bool modal, CWnd* parent) {
    if (_created) return 0;
    fw::DialogTemplate empty;
    empty.style = style;
    empty.ex_style = 0;
    empty.x = empty.y = 0;
    empty.cx = empty.cy = 10;
    if (modal) {
        _created = InitModalIndirect(empty, parent) ? 1 : 0;
    } else {
        _created = CreateIndirect(empty, parent) ? 1 : 0;
    }
    return _created;
}

BOOL SkinDialog::OnInitDialog() { return CDialog::OnInitDialog(); }

BOOL SkinDialog::GetToolTipText(NMTTDISPINFO* info) {
    // idFrom is a window handle only when TTF_IDISHWND is set, so the cast below depends on this
    // test.
    if (!info || !(info->uFlags & TTF_IDISHWND)) return FALSE;
    const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(info->hdr.idFrom));
    const std::string text = LoadTranslatedString(UINT(id));
    if (text.empty()) return FALSE;
    SetTipText(info, text);
    return TRUE;
}

BOOL SkinDialog::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header && header->code == TTN_NEEDTEXT) {
        *result = GetToolTipText(reinterpret_cast<NMTTDISPINFO*>(lparam));
        // Handled even without a text: the FALSE goes into *result and the base class is not
        // asked.
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

BOOL SkinDialog::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == kMsgMouseRelay) {
        *result = _tips.Relay(this, reinterpret_cast<const MSG*>(lparam));
        return TRUE;
    }
    if (message >= WM_MOUSEFIRST && message <= 0x020D) RelayMouseTo(this, this, message, wparam, lparam);
    return CDialog::OnWndMsg(message, wparam, lparam, result);
}

void SkinDialog::OnDestroy() {
    CDialog::OnDestroy();
    _tips.Destroy();
}

BOOL SkinDialog::GetMonitorRect(const RECT& rect, RECT* monitor) {
    if (!monitor) return FALSE;
    const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    MONITORINFO info;
    if (HMONITOR found = MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST); found && GetMonitorInfo(found, &info)) {
        *monitor = info.rcMonitor;
        return TRUE;
    }
    CWnd* desktop = CWnd::GetDesktopWindow();
    if (!desktop) return FALSE;
    desktop->GetWindowRect(monitor);
    return TRUE;
}

POINT SkinDialog::PlaceBeside(const RECT& popup, const RECT& anchor) {
    const int w = popup.right - popup.left, h = popup.bottom - popup.top;
    RECT monitor{0, 0, 0, 0};
    // On failure the rectangle stays empty, no candidate fits and the answer is 0, 0.
    GetMonitorRect(anchor, &monitor);
    auto inside = [&](int x, int y) { return x >= monitor.left && x < monitor.right && y >= monitor.top && y < monitor.bottom; };
    struct Candidate {
        POINT at, test;
    };
    // Each test point lies beyond the popup's far corner by the anchor's height, so the check is
    // stricter than the placement. On a 1920 x 1080 monitor with anchor 1800,100 to 1900,150 and a
    // 200 x 300 popup, the first test has x 2100 and fails; the second, 1600,450, passes and gives
    // 1600,100.
    const Candidate candidates[] = {
        {{anchor.right, anchor.top}, {anchor.right + w, anchor.bottom + h}},
        {{anchor.left - w, anchor.top}, {anchor.left - w, anchor.bottom + h}},
        {{anchor.right, anchor.bottom - h}, {anchor.right + w, anchor.top - h}},
        {{anchor.left - w, anchor.bottom - h}, {anchor.left - w, anchor.top - h}},
    };
    for (const Candidate& c : candidates)
        if (inside(c.test.x, c.test.y)) return c.at;
    return POINT{monitor.left, monitor.top};
}

SkinPopupDialog::~SkinPopupDialog() {
    if (m_hWnd && CWnd::GetCapture() && CWnd::GetCapture()->m_hWnd == m_hWnd) ReleaseCapture();
}

BOOL SkinPopupDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SetCapture();
    return TRUE;
}

void SkinPopupDialog::OnLButtonDown(UINT flags, CPoint point) {
    CWnd* capture = CWnd::GetCapture();
    RECT client;
    GetClientRect(&client);
    // Capture also delivers clicks made outside, with client coordinates beyond the client
    // rectangle.
    if (capture && capture->m_hWnd == m_hWnd && !CRect(client).PtInRect(point)) {
        ReleaseCapture();
        EndDialog(IDCANCEL);
        return;
    }
    SkinDialog::OnLButtonDown(flags, point);
}

void SkinPopupDialog::OnMouseMove(UINT flags, CPoint point) {
    POINT screen = point;
    ClientToScreen(&screen);
    bool over_child = false;
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        RECT r;
        child->GetWindowRect(&r);
        if (child->IsWindowVisible() && CRect(r).PtInRect(screen)) {
            over_child = true;
            break;
        }
    }
    CWnd* capture = CWnd::GetCapture();
    const bool holds = capture && capture->m_hWnd == m_hWnd;
    // While this window holds the capture a child gets no mouse input, so it must be released
    // before the child can be clicked.
    if (over_child) {
        if (holds) ReleaseCapture();
    } else if (!holds) {
        SetCapture();
    }
    SkinDialog::OnMouseMove(flags, point);
}

INT_PTR TipDialog::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    CWnd* child = ChildWindowFromPoint(point);
    // Where no child lies under the point the dialog itself is returned, which counts as a miss.
    if (!child || child->m_hWnd == m_hWnd) return -1;
    if (info) {
        info->hwnd = m_hWnd;
        info->uId = reinterpret_cast<UINT_PTR>(child->m_hWnd);
        info->uFlags |= TTF_IDISHWND;
        info->lpszText = LPSTR_TEXTCALLBACK;
        if (!(child->SendMessage(WM_GETDLGCODE) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            info->uFlags |= 0x80000002;
    }
    return child->GetDlgCtrlID();
}

}  // namespace fw::titler
