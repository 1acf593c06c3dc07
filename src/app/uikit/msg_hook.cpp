/*
 * Subclasses windows by swapping in one shared HookProcedure and keeping, per window handle, a
 * linked chain of hooks with the newest at its head. HookProcedure records each message for the
 * thread and gives it to the head hook; the base WindowProc hands it down the chain until the last
 * hook calls the window's saved procedure. The swap happens with a window's first hook and is
 * undone with its last.
 */
#include "app/uikit/msg_hook.h"

#include "platform/ui/wnd.h"

namespace fw {

IMPLEMENT_DYNAMIC(CMsgHook, CObject)

namespace {

// The message the hooks of this thread are handling; nested sends save and restore it.
thread_local MSG g_current{};

}  // namespace

CMsgHook::~CMsgHook() {
    if (_window) HookWindow(nullptr);
}

BOOL CMsgHook::HookWindow(CWnd* window) {
    if (window) {
        // A hook has one link and one saved procedure, so it can sit in one chain only and leaves
        // its old window first.
        if (_window) HookWindow(nullptr);
        _window = window;
        CMsgHookMap::Instance().Add(window->GetSafeHwnd(), this);
    } else if (_window) {
        // Remove finds the chain through _window, so that field is cleared only afterwards.
        CMsgHookMap::Instance().Remove(this);
        _window = nullptr;
        _old_procedure = nullptr;
    }
    return TRUE;
}

LRESULT CMsgHook::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (_next) return _next->WindowProc(message, wparam, lparam);
    if (!_window || !_old_procedure) return 0;
    return CallWindowProc(_old_procedure, _window->GetSafeHwnd(), message, wparam, lparam);
}

LRESULT CMsgHook::Default() {
    const MSG& m = g_current;
    // The qualified call bypasses the virtual override; an override that calls Default would
    // otherwise re-enter itself without end.
    return CMsgHook::WindowProc(m.message, m.wParam, m.lParam);
}

MSG* CMsgHook::CurrentMessage() { return &g_current; }

CMsgHookMap& CMsgHookMap::Instance() {
    static CMsgHookMap map;
    return map;
}

void CMsgHookMap::Add(HWND window, CMsgHook* hook) {
    auto found = _hooks.find(window);
    hook->_next = found == _hooks.end() ? nullptr : found->second;
    _hooks[window] = hook;
    if (hook->_next) {
        // Each hook of a window carries the same original procedure, so whichever is left last can
        // restore it.
        hook->_old_procedure = hook->_next->_old_procedure;
    } else {
        hook->_old_procedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CMsgHookMap::HookProcedure)));
    }
}

void CMsgHookMap::Remove(CMsgHook* hook) {
    if (!hook->_window) return;
    const HWND window = hook->_window->GetSafeHwnd();
    auto found = _hooks.find(window);
    if (found == _hooks.end()) return;
    if (found->second == hook) {
        if (hook->_next) {
            found->second = hook->_next;
        } else {
            _hooks.erase(found);
            SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook->_old_procedure));
        }
    } else {
        // With B added after A, the chain is B, A; removing A empties B's link, and B then calls
        // the original procedure from its own copy.
        for (CMsgHook* h = found->second; h; h = h->_next) {
            if (h->_next == hook) {
                h->_next = hook->_next;
                break;
            }
        }
    }
    hook->_next = nullptr;
}

CMsgHook* CMsgHookMap::Lookup(HWND window) const {
    const auto found = _hooks.find(window);
    return found == _hooks.end() ? nullptr : found->second;
}

void CMsgHookMap::RemoveAll(HWND window) {
    while (CMsgHook* hook = Lookup(window)) hook->HookWindow(nullptr);
}

LRESULT CMsgHookMap::HookProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const MSG saved = g_current;
    MSG* framework = GetCurrentMessage();
    const MSG framework_saved = framework ? *framework : MSG{};
    g_current = MSG{};
    g_current.hwnd = window;
    g_current.message = message;
    g_current.wParam = wparam;
    g_current.lParam = lparam;
    g_current.time = GetMessageTime();
    // The framework's record is overwritten too, so handlers that read GetCurrentMessage see this
    // message; both records are put back before returning.
    if (framework) {
        framework->hwnd = window;
        framework->message = message;
        framework->wParam = wparam;
        framework->lParam = lparam;
    }
    LRESULT result = 0;
    CMsgHook* hook = Instance().Lookup(window);
    if (!hook) {
        result = DefWindowProc(window, message, wparam, lparam);
    } else if (message == WM_NCDESTROY) {
        // Every hook goes before the window dies; its own procedure still sees the last message.
        const WNDPROC old = hook->_old_procedure;
        // This clears the hooks' saved procedures, so the one needed below was copied first.
        Instance().RemoveAll(window);
        result = old ? CallWindowProc(old, window, message, wparam, lparam) : 0;
    } else {
        result = hook->WindowProc(message, wparam, lparam);
    }
    g_current = saved;
    if (framework) *framework = framework_saved;
    return result;
}

}  // namespace fw
