/*
 * Gives the editor's windows shared help with tooltips, hot keys, mouse messages and placement. A
 * mouse message is copied into a MSG and sent as kMsgMouseRelay to a host window, where TipHostWnd
 * hands it to its ToolTipRelay. The relay asks the host's hit test which tool lies under the
 * pointer and registers that tool with the tooltip control. The tool shown last is kept in one
 * global that all relays share, so these calls belong on the user interface thread.
 */
#include "titler/ui/kit/window_support.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/app.h"

namespace fw::titler {

void SetTipText(NMTTDISPINFO* info, const std::string& text) {
    // If the text is cut, text[length] is the first byte left out. While that is a UTF-8
    // continuation byte, the cut lies inside a character and moves back. With a two-byte character
    // at bytes 78 and 79, the length goes from 79 to 78 and the whole character is dropped.
    size_t length = std::min<size_t>(text.size(), sizeof info->szText - 1);
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    std::memcpy(info->szText, text.data(), length);
    info->szText[length] = 0;
    info->lpszText = info->szText;
}

void HotKeySaver::SetVisible(bool visible) {
    if (visible)
        Show();
    else
        Hide();
}

void HotKeySaver::SaveHotKey() {
    if (!_window || !_window->m_hWnd) return;
    const int key = int(_window->SendMessage(WM_GETHOTKEY));
    // After a first Hide the window has no hot key and answers 0; skipping that keeps the saved
    // key when Hide is called twice.
    if (key != 0) {
        _saved = key;
        _window->SendMessage(WM_SETHOTKEY, 0);
    }
}

void HotKeySaver::RestoreHotKey() {
    if (_window && _window->m_hWnd && _saved != 0) _window->SendMessage(WM_SETHOTKEY, WPARAM(_saved));
}

void HotKeySaver::Hide() {
    if (!_window || !_window->m_hWnd) return;
    // The key is taken before hiding, so the hidden window cannot be called up by it.
    SaveHotKey();
    _window->ShowWindow(SW_HIDE);
}

void HotKeySaver::Show() {
    if (!_window || !_window->m_hWnd) return;
    _window->ShowWindow(SW_SHOW);
    RestoreHotKey();
}

void RelayMouseTo(CWnd* target, CWnd* window, UINT message, WPARAM wparam, LPARAM lparam) {
    // kMsgMouseRelay (3033) lies above this range, so a relayed message is never relayed again.
    if (!target || !target->m_hWnd || message < WM_MOUSEFIRST || message > 0x020D) return;
    MSG copy;
    // The message being dispatched is copied whole if it is the same one; a message sent directly
    // has no such MSG, so one is put together from the arguments.
    if (const MSG* current = GetCurrentMessage(); current && current->message == message) {
        copy = *current;
    } else {
        copy.hwnd = window ? window->m_hWnd : nullptr;
        copy.message = message;
        copy.wParam = wparam;
        copy.lParam = lparam;
        copy.time = GetMessageTime();
        const DWORD pos = GetMessagePos();
        // The casts to short keep the sign: on a monitor left of the primary one, 0xFFF6 must
        // become -10, not 65526.
        copy.pt = POINT{short(LOWORD(pos)), short(HIWORD(pos))};
    }
    // SendMessage returns only after the target has handled the message, so the address of a local
    // copy is enough. PostMessage would leave it dangling.
    target->SendMessage(kMsgMouseRelay, 0, reinterpret_cast<LPARAM>(&copy));
}

void RelayMouseToParent(CWnd* window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window) RelayMouseTo(window->GetParent(), window, message, wparam, lparam);
}

LRESULT ForwardMouseToChild(CWnd* window, UINT message, WPARAM wparam) {
    if (!window || !window->m_hWnd) return 0;
    const DWORD pos = GetMessagePos();
    POINT point{short(LOWORD(pos)), short(HIWORD(pos))};
    window->ScreenToClient(&point);
    CWnd* child = window->ChildWindowFromPoint(point);
    // ChildWindowFromPoint answers the window itself where no child lies. Sending the message
    // there could bring it straight back here.
    if (!child || child == window || child->m_hWnd == window->m_hWnd) return 0;
    window->MapWindowPoints(child, &point, 1);
    // Packs the point as mouse messages carry it, y in the high word: (12, 5) becomes 0x0005000C.
    // The masks keep a negative x from spilling into y.
    child->SendMessage(message, wparam, LPARAM((DWORD(point.y & 0xFFFF) << 16) | DWORD(point.x & 0xFFFF)));
    return 0;
}

int GetFrameOffsetX(CWnd* window) {
    // A null window or one without a handle counts as having no styles, and the answer is 0.
    const DWORD style = window && window->m_hWnd ? window->GetStyle() : 0;
    if (style & WS_CAPTION) {
        return GetSystemMetrics(SM_CXSIZE) +
               ((style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME)
                                        : (style & WS_BORDER) ? GetSystemMetrics(SM_CXBORDER) : 0);
    }
    int x = (style & WS_BORDER) ? GetSystemMetrics(SM_CXBORDER) : 0;
    if (style & WS_THICKFRAME)
        x += GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_DLGFRAME)
        x += GetSystemMetrics(SM_CXBORDER);
    return x;
}

int GetFrameOffsetY(CWnd* window) {
    const DWORD style = window && window->m_hWnd ? window->GetStyle() : 0;
    if (style & WS_CAPTION) {
        return GetSystemMetrics(SM_CYSIZE) +
               ((style & WS_THICKFRAME) ? GetSystemMetrics(SM_CYFRAME)
                                        : (style & WS_BORDER) ? GetSystemMetrics(SM_CYBORDER) : 0);
    }
    int y = (style & WS_BORDER) ? GetSystemMetrics(SM_CYBORDER) : 0;
    if (style & WS_THICKFRAME)
        y += GetSystemMetrics(SM_CYFRAME);
    else if (style & WS_DLGFRAME)
        y += GetSystemMetrics(SM_CYDLGFRAME);
    return y;
}

void PlaceAtOwnerClient(CWnd* window, CWnd* owner) {
    if (!window || !window->m_hWnd) return;
    // Without an owner given or found, the window stays where it is.
    if (!owner) owner = window->GetWindow(GW_OWNER);
    if (!owner || !owner->m_hWnd) return;
    RECT r;
    owner->GetWindowRect(&r);
    window->SetWindowPos(nullptr, r.left + GetFrameOffsetX(owner), r.top + GetFrameOffsetY(owner), 0, 0,
                         SWP_NOZORDER | SWP_NOSIZE);
}

namespace {

// The tool the relay showed last, once for the process as there is one pointer.
struct LastTool {
    // -1 means no tool under the pointer, as in the answer of OnToolHitTest.
    INT_PTR hit = -1;
    TOOLINFO info;
    bool full = false;
    HWND host = nullptr;
};
LastTool g_last;

constexpr UINT kToolAlwaysShow = 0x40000000, kToolTopBit = 0x80000000;

}  // namespace

LRESULT ToolTipRelay::Relay(CWnd* host, const MSG* message) {
    if (!host || !message) return 0;
    if (!_tooltip) {
        _tooltip = new CToolTipCtrl;
        if (!_tooltip->Create(host, 0)) {
            // Dropping the failed control lets the next mouse message try again.
            delete _tooltip;
            _tooltip = nullptr;
            return 0;
        }
        _tooltip->Activate(FALSE);
    }
    POINT point = message->pt;
    host->ScreenToClient(&point);
    TOOLINFO info;
    const INT_PTR hit = host->OnToolHitTest(CPoint(point.x, point.y), &info);
    MSG copy = *message;
    // Hit numbers are only unique within a host, so the host is compared as well. While the
    // pointer stays on one tool, the event is just passed on, which lets the tooltip's delay run.
    if (hit == g_last.hit && g_last.host == host->m_hWnd) {
        if (hit != -1) _tooltip->RelayEvent(&copy);
    } else {
        if (hit == -1) {
            _tooltip->Activate(FALSE);
        } else {
            // Read before the bit is cleared: a tool with this flag shows its tooltip even when
            // the host's top-level window is not active.
            const bool always = (info.uFlags & kToolAlwaysShow) != 0;
            info.uFlags &= ~(kToolAlwaysShow | kToolTopBit);
            const HWND tool_window = reinterpret_cast<HWND>(info.uId);
            // With TTF_IDISHWND, uId holds the handle of the tool's own window.
            if ((info.uFlags & TTF_IDISHWND) && tool_window != host->m_hWnd) {
                _tooltip->AddTool(CWnd::FromHandle(tool_window), info.lpszText);
            } else {
                // A tool of the host itself: the whole client area, asked of the host by its id.
                RECT area;
                host->GetClientRect(&area);
                // A tool without an id gets its hit number plus one, so hit 0 becomes id 1.
                // DelTool below must work out the same id, or the old tool would stay registered.
                _tooltip->AddTool(host, info.lpszText, &area, info.uId ? info.uId : UINT_PTR(hit) + 1);
            }
            CWnd* top = host->GetTopLevelParent();
            if (always || (top && CWnd::GetActiveWindow() == top)) {
                _tooltip->Activate(TRUE);
                ::SetWindowPos(_tooltip->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            }
        }
        // The event goes out after the new tool is added and before the old one is removed, so the
        // control knows both during the change.
        _tooltip->RelayEvent(&copy);
        if (g_last.full && g_last.host == host->m_hWnd) {
            const HWND last_window = reinterpret_cast<HWND>(g_last.info.uId);
            if ((g_last.info.uFlags & TTF_IDISHWND) && last_window != host->m_hWnd)
                _tooltip->DelTool(CWnd::FromHandle(last_window));
            else
                _tooltip->DelTool(host, g_last.info.uId ? g_last.info.uId : UINT_PTR(g_last.hit) + 1);
        }
        g_last.hit = hit;
        // Only uFlags and uId of this copy may be used later: the text it points to is freed
        // below.
        g_last.info = info;
        g_last.full = hit != -1;
        g_last.host = host->m_hWnd;
    }
    // The hit test hands over its text as an array to be freed here; LPSTR_TEXTCALLBACK is a
    // marker value, not memory.
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK) delete[] info.lpszText;
    return 1;
}

void ToolTipRelay::Destroy() {
    // Makes a second call harmless, as when the destructor runs after WM_DESTROY.
    if (!_tooltip) return;
    // Must come before DestroyWindow, while the control can still name its parent. A stale entry
    // would make a new control take its first tool for one already registered.
    if (g_last.host && _tooltip->GetParent() && g_last.host == _tooltip->GetParent()->m_hWnd) g_last = LastTool{};
    if (_tooltip->m_hWnd) _tooltip->DestroyWindow();
    delete _tooltip;
    _tooltip = nullptr;
}

BOOL TipHostWnd::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == kMsgMouseRelay) {
        *result = _tips_enabled ? _tips.Relay(this, reinterpret_cast<const MSG*>(lparam)) : 0;
        return TRUE;
    }
    // The window's own mouse messages come back to this method as kMsgMouseRelay, and are then
    // handled as usual.
    if (message >= WM_MOUSEFIRST && message <= 0x020D) RelayMouseTo(this, this, message, wparam, lparam);
    return CWnd::OnWndMsg(message, wparam, lparam, result);
}

void TipHostWnd::OnDestroy() {
    // The tooltip goes first, while the host's handle still exists for Destroy to compare.
    _tips.Destroy();
    CWnd::OnDestroy();
}

}  // namespace fw::titler
