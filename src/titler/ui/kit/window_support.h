#pragma once

// Small pieces several of the editor's windows share: hiding a window without losing its hot
// key, the relay of a control's mouse messages to its parent's tooltips, forwarding a mouse
// message to the child under the pointer, and placing a window at its owner's client origin.

#include <string>

#include "platform/ui/tooltip.h"
#include "titler/ui/panels/editor_texts.h"
#include "platform/ui/wnd.h"

namespace fw::titler {

// Messages of the editor's own windows (WM_USER = 0x400).
inline constexpr UINT kMsgSliderValue = WM_USER + 2001;   // 3025: wParam id, lParam value
inline constexpr UINT kMsgSliderPage = WM_USER + 2003;    // 3027: wParam direction
inline constexpr UINT kMsgStep = WM_USER + 2005;          // 3029: wParam the step button's id
inline constexpr UINT kMsgEditAccepted = WM_USER + 2008;  // 3032: wParam the edit field's id
// 3033: lParam the address of a copy of a mouse message (MSG), valid during the call; the
// window that shows tooltips for its children relays it to its tooltip control.
inline constexpr UINT kMsgMouseRelay = WM_USER + 2009;

// Embedded in a window: hides and shows it, keeping its hot key.
class HotKeySaver {
public:
    explicit HotKeySaver(CWnd* window = nullptr) : _window(window) {}
    virtual ~HotKeySaver() = default;
    void Bind(CWnd* window) { _window = window, _saved = 0; }

    virtual void SetVisible(bool visible);
    virtual void Show();
    virtual void Hide();
    // The steps alone: the hot key taken from the window (kept when one is saved already), and
    // given back.
    void SaveHotKey();
    void RestoreHotKey();
    int SavedHotKey() const { return _saved; }

private:
    CWnd* _window;
    int _saved = 0;
};

// For a window's OnWndMsg: a mouse message (0x200 to 0x20D) is copied to the parent as
// kMsgMouseRelay before it is handled. Answers nothing; the caller goes on as usual.
void RelayMouseToParent(CWnd* window, UINT message, WPARAM wparam, LPARAM lparam);
// The same to any window (a dialog sends its own mouse messages to itself).
void RelayMouseTo(CWnd* target, CWnd* window, UINT message, WPARAM wparam, LPARAM lparam);
// The message goes to the child under the current message's point, with that point in the
// child's coordinates. 0.
LRESULT ForwardMouseToChild(CWnd* window, UINT message, WPARAM wparam);
// The distance from a window's outer edge to its client area, from its styles.
int GetFrameOffsetX(CWnd* window);
int GetFrameOffsetY(CWnd* window);
// Moves the window to its owner's (or the given window's) client origin, not sized.
void PlaceAtOwnerClient(CWnd* window, CWnd* owner = nullptr);
// Answers a tooltip's text request with the text, cut to the notification's own buffer (79
// bytes) before a character that would not fit whole.
void SetTipText(NMTTDISPINFO* info, const std::string& text);

// The tooltips of a window's children: mouse messages relayed to it (kMsgMouseRelay) reach
// the tooltip control, which it makes on first need and which asks the window for texts
// (TTN_NEEDTEXT) through the window's hit test. Kept by the window; Destroy on WM_DESTROY.
class ToolTipRelay {
public:
    ~ToolTipRelay() { Destroy(); }
    // Relays one copied mouse message; 1, or 0 when the tooltip control cannot be made.
    LRESULT Relay(CWnd* host, const MSG* message);
    void Destroy();
    CToolTipCtrl* Control() const { return _tooltip; }

private:
    CToolTipCtrl* _tooltip = nullptr;
};

// A window that shows tooltips for its tools: it relays the mouse messages sent to it as
// kMsgMouseRelay, and its own, to the tooltip control.
class TipHostWnd : public CWnd {
public:
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    CToolTipCtrl* ToolTip() const { return _tips.Control(); }
    // With tooltips off the window shows none (it makes no tooltip control).
    void SetToolTipsEnabled(int enabled) { _tips_enabled = enabled; }

protected:
    void OnDestroy() override;

private:
    ToolTipRelay _tips;
    int _tips_enabled = 1;
};

}  // namespace fw::titler
