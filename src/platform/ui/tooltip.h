#pragma once

// Tool tips: a window names its tools (children or rectangles); the text comes from the tool
// record or, for LPSTR_TEXTCALLBACK, from a TTN_NEEDTEXT notification to its owner.

#include <string>

#include "platform/ui/wnd.h"

constexpr UINT TTF_IDISHWND = 0x1, TTF_CENTERTIP = 0x2, TTF_SUBCLASS = 0x10, TTF_NOTBUTTON = 0x10000000;
inline char* const LPSTR_TEXTCALLBACK = reinterpret_cast<char*>(-1);
constexpr UINT TTN_FIRST = 0u - 520u;
constexpr UINT TTN_GETDISPINFO = TTN_FIRST - 0;
constexpr UINT TTN_NEEDTEXT = TTN_GETDISPINFO;
constexpr UINT TTN_SHOW = TTN_FIRST - 1;
constexpr UINT TTN_POP = TTN_FIRST - 2;

struct TOOLINFO {
    UINT uFlags = 0;
    HWND hwnd = nullptr;     // the window that owns the tool
    UINT_PTR uId = 0;        // the tool's id, or with TTF_IDISHWND its window
    RECT rect;               // the tool's area in the owner's client coordinates
    char* lpszText = nullptr;  // a text, or LPSTR_TEXTCALLBACK
    LPARAM lParam = 0;
};

// The notification that asks for a tool's text. The handler sets lpszText, or copies at most
// 79 characters and a terminating zero into szText.
struct NMTTDISPINFO {
    NMHDR hdr;
    char* lpszText = nullptr;
    char szText[80] = {};
    UINT uFlags = 0;
    LPARAM lParam = 0;
};
using TOOLTIPTEXT = NMTTDISPINFO;

class CToolTipCtrl : public CWnd {
public:
    ~CToolTipCtrl() override;
    BOOL Create(CWnd* parent, DWORD style = 0);
    BOOL AddTool(CWnd* wnd, const char* text = LPSTR_TEXTCALLBACK, const RECT* rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* wnd, UINT_PTR id = 0);
    void UpdateTipText(const char* text, CWnd* wnd, UINT_PTR id = 0);
    void Activate(BOOL active);
    void SetDelayTime(UINT ms);
    // Lets the control see a mouse message of a tool window (hover, leave, click).
    void RelayEvent(MSG* msg);
    void Pop();
    // The text shown now, or empty.
    std::string ShownText() const;
};
