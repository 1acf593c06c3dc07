#pragma once

// The tool bar: a strip of picture buttons, each a command sent to the bar's owner as a menu
// command would be, with separators between groups; a separator may make room for a control
// of the bar's own, such as a drop-down box.

#include <vector>

#include "platform/ui/controls.h"

// Button styles.
constexpr UINT TBBS_BUTTON = 0x0, TBBS_SEPARATOR = 0x1;
// Bar styles: the sides the bar may dock on.
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000, CBRS_ALIGN_RIGHT = 0x4000,
                CBRS_ALIGN_BOTTOM = 0x8000, CBRS_ALIGN_ANY = 0xF000, CBRS_TOP = CBRS_ALIGN_TOP,
                CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0800;
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;

class CToolBar : public CWnd {
public:
    static constexpr int kButtonWidth = 23, kButtonHeight = 22, kSeparatorWidth = 8, kMargin = 3;

    // The low word of `style` is the bar's style (CBRS_), the high word the window's.
    virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    // The pictures of the buttons: a strip of square-high pictures, one per button in order.
    BOOL SetBitmap(CBitmap* bitmap);
    // ID_SEPARATOR makes a separator.
    BOOL SetButtons(const UINT* ids, int count);
    // A separator's `image` is its width.
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    int GetCount() const { return int(_items.size()); }
    void GetItemRect(int index, RECT* rect) const;
    void EnableDocking(DWORD style) { _docking = style & CBRS_ALIGN_ANY; }
    DWORD GetDocking() const { return _docking; }
    DWORD GetBarStyle() const { return _bar_style; }
    void SetBarStyle(DWORD style) { _bar_style = style; }

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    struct Item {
        UINT id = 0;
        UINT style = TBBS_BUTTON;
        int image = 0;  // the picture's index, or a separator's width
    };
    int HitTest(POINT point) const;
    void Layout();

    std::vector<Item> _items;
    CImageList _pictures;
    DWORD _bar_style = 0;
    DWORD _docking = 0;
    int _pressed = -1;
};
