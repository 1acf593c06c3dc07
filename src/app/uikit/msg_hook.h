#pragma once

#include <unordered_map>

#include "platform/archive/object.h"
#include "platform/ui/messages.h"
#include "platform/ui/win_types.h"

class CWnd;

namespace fw {

// A hook on the window procedure of a window this code does not own. Several hooks may sit on one
// window, newest first, each passing on what it does not handle; they can be removed in any order,
// and the window gets its own procedure back when the last one goes.
class CMsgHook : public CObject {
    DECLARE_DYNAMIC(CMsgHook)

public:
    CMsgHook() = default;
    ~CMsgHook() override;

    // Installs the hook on the window, newest first; null removes it. Always true.
    BOOL HookWindow(CWnd* window);
    bool IsHooked() const { return _window != nullptr; }
    CWnd* Window() const { return _window; }

    // The base passes the message on: to the next older hook, else to the window's own procedure.
    virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
    // Passes on the message being handled with its recorded parameters (see CurrentMessage).
    LRESULT Default();
    // The record of the message the hooks are handling now; a hook may change it before Default.
    static MSG* CurrentMessage();

private:
    friend class CMsgHookMap;
    CWnd* _window = nullptr;
    WNDPROC _old_procedure = nullptr;
    CMsgHook* _next = nullptr;
};

// The process's table of hooked windows: each window handle to its newest hook. UI thread only.
class CMsgHookMap {
public:
    static CMsgHookMap& Instance();

    void Add(HWND window, CMsgHook* hook);
    void Remove(CMsgHook* hook);
    CMsgHook* Lookup(HWND window) const;
    void RemoveAll(HWND window);

private:
    static LRESULT HookProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    std::unordered_map<HWND, CMsgHook*> _hooks;
};

}  // namespace fw
