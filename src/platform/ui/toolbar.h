#pragma once

// The tool bar: a strip of picture buttons, each a command sent to the bar's owner as a menu
// command would be, with separators between groups; a separator may make room for a control
// of the bar's own, such as a drop-down box. A button may be checked (drawn pressed in) or
// disabled (drawn faded, and a click does nothing); the owner's command updates set both.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/command.h"
#include "platform/ui/controls.h"

class CToolTipCtrl;

// Button styles; the state bits sit above the kind.
constexpr UINT TBBS_BUTTON = 0x0, TBBS_SEPARATOR = 0x1, TBBS_CHECKBOX = 0x2, TBBS_CHECKED = 0x0100,
               TBBS_INDETERMINATE = 0x0200, TBBS_DISABLED = 0x0400;
// Bar styles: the sides the bar is docked on or may dock on, and its tips: a tool tip over a
// button, and the button's prompt for the owner's status line while the pointer is on it.
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000, CBRS_ALIGN_RIGHT = 0x4000,
                CBRS_ALIGN_BOTTOM = 0x8000, CBRS_ALIGN_ANY = 0xF000, CBRS_TOP = CBRS_ALIGN_TOP,
                CBRS_BORDER_BOTTOM = 0x0800, CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0020,
                CBRS_SIZE_DYNAMIC = 0x0004;
// A fly-by bar sends its owner WM_SETMESSAGESTRING with the command under the pointer (0 when
// the pointer left the buttons).
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;

class CToolBar : public CWnd {
public:
    static constexpr int kButtonWidth = 23, kButtonHeight = 22, kSeparatorWidth = 8, kMargin = 3;

    CToolBar();
    ~CToolBar() override;

    // The low word of `style` is the bar's style (CBRS_), the high word the window's.
    virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    // The pictures of the buttons: a strip of square-high pictures, one per button in order.
    BOOL SetBitmap(CBitmap* bitmap);
    // ID_SEPARATOR makes a separator.
    BOOL SetButtons(const UINT* ids, int count);
    // A separator's `image` is its width.
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    int GetCount() const { return int(_items.size()); }
    void GetItemRect(int index, RECT* rect) const;
    void EnableDocking(DWORD style) { _docking = style & CBRS_ALIGN_ANY; }
    DWORD GetDocking() const { return _docking; }
    DWORD GetBarStyle() const { return _bar_style; }
    void SetBarStyle(DWORD style);
    // Asks `target`'s route for every button's state: enabled and checked as the updates say.
    virtual void OnUpdateCmdUI(CCmdTarget* target, BOOL disable_if_no_handler);
    // The tool tip of a button: the text after the line break of the string of its command,
    // or the whole string when it has none.
    static std::string TipText(UINT id);
    // The tip shown now, or empty.
    std::string ShownTip() const;

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    struct Item {
        UINT id = 0;
        UINT style = TBBS_BUTTON;
        int image = 0;  // the picture's index, or a separator's width
    };
    int HitTest(POINT point) const;
    void Layout();
    void Relay(UINT message, CPoint point);
    void SetPrompt(UINT id);

    std::vector<Item> _items;
    CImageList _pictures;
    DWORD _bar_style = 0;
    DWORD _docking = 0;
    int _pressed = -1;
    UINT _prompt = 0;
    std::unique_ptr<CToolTipCtrl> _tips;
};
