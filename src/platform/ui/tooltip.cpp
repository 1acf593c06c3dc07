// Tool tips: tools registered by window or rectangle, texts given or asked for.

#include "platform/ui/tooltip.h"

#include <QToolTip>
#include <QWidget>

#include <map>

#include "platform/ui/app.h"
#include "platform/ui/window_record.h"

namespace {

// One area with a tip: a whole window, with its handle in `id`, or a rectangle in the owner's
// client coordinates.
struct Tool {
    HWND owner = nullptr;
    UINT_PTR id = 0;
    bool is_window = false;
    CRect rect;
    std::string text;
    bool callback = false;
};

struct TipState {
    std::vector<Tool> tools;
    bool active = true;
    // The text last handed to Qt; RelayEvent compares with it so that moves within one tool do not
    // show the tip again.
    std::string shown;
};

// A control has an entry from a successful Create until its destructor; outside that time the
// methods find none and change no tools.
std::map<const CToolTipCtrl*, TipState> g_tips;

std::string TextOf(const Tool& tool) {
    if (!tool.callback) return tool.text;
    NMTTDISPINFO info;
    info.hdr.hwndFrom = tool.owner;
    info.hdr.idFrom = tool.is_window ? tool.id : tool.id;
    info.hdr.code = TTN_NEEDTEXT;
    info.uFlags = tool.is_window ? TTF_IDISHWND : 0;
    // Points at the built-in buffer first, so a handler may either copy into szText or replace the
    // pointer.
    info.lpszText = info.szText;
    const HWND notify = tool.is_window ? ::GetParent(reinterpret_cast<HWND>(tool.id)) : tool.owner;
    ::SendMessage(notify ? notify : tool.owner, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    if (!info.lpszText || info.lpszText == LPSTR_TEXTCALLBACK) return {};
    // Copied into a string here, before `info` and its buffer go away.
    return info.lpszText;
}

}  // namespace

CToolTipCtrl::~CToolTipCtrl() { g_tips.erase(this); }

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    if (!CWnd::CreateEx(0, TOOLTIPS_CLASS, "", WS_POPUP | style, RECT{0, 0, 1, 1}, parent, 0)) return FALSE;
    g_tips[this] = TipState{};
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, const char* text, const RECT* rect, UINT_PTR id) {
    auto it = g_tips.find(this);
    if (it == g_tips.end() || !wnd) return FALSE;
    Tool tool;
    tool.owner = wnd->m_hWnd;
    // An id without a rectangle does not make a window tool; both must be left out.
    tool.is_window = rect == nullptr && id == 0;
    tool.id = tool.is_window ? reinterpret_cast<UINT_PTR>(wnd->m_hWnd) : id;
    if (rect) tool.rect = *rect;
    tool.callback = text == LPSTR_TEXTCALLBACK;
    if (!tool.callback && text) tool.text = text;
    // Duplicates are not looked for: the earlier tool wins in RelayEvent, and DelTool removes all
    // that match.
    it->second.tools.push_back(tool);
    return TRUE;
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
    auto it = g_tips.find(this);
    if (it == g_tips.end() || !wnd) return;
    std::erase_if(it->second.tools, [&](const Tool& t) {
        return t.owner == wnd->m_hWnd && (id == 0 ? t.is_window : t.id == id);
    });
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* wnd, UINT_PTR id) {
    auto it = g_tips.find(this);
    if (it == g_tips.end() || !wnd) return;
    for (Tool& t : it->second.tools) {
        if (t.owner == wnd->m_hWnd && (id == 0 ? t.is_window : t.id == id)) {
            t.callback = text == LPSTR_TEXTCALLBACK;
            t.text = t.callback || !text ? std::string() : std::string(text);
        }
    }
}

void CToolTipCtrl::Activate(BOOL active) {
    auto it = g_tips.find(this);
    if (it == g_tips.end()) return;
    it->second.active = active != FALSE;
    if (!active) Pop();
}

void CToolTipCtrl::SetDelayTime(UINT) {}

void CToolTipCtrl::RelayEvent(MSG* msg) {
    auto it = g_tips.find(this);
    if (it == g_tips.end() || !msg || !it->second.active) return;
    if (msg->message != WM_MOUSEMOVE) {
        // This range holds press, release and double click of the left, right and middle buttons.
        // Other messages leave the tip as it is.
        if (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_MBUTTONDBLCLK) Pop();
        return;
    }
    const POINT screen = msg->pt;
    for (const Tool& tool : it->second.tools) {
        bool hit = false;
        if (tool.is_window) {
            RECT r;
            hit = ::GetWindowRect(reinterpret_cast<HWND>(tool.id), &r) && CRect(r).PtInRect(screen) &&
                  ::IsWindowVisible(reinterpret_cast<HWND>(tool.id));
        } else {
            POINT p = screen;
            ::ScreenToClient(tool.owner, &p);
            hit = tool.rect.PtInRect(p);
        }
        // The first tool under the pointer decides, even if its text is empty, so order matters
        // where tools overlap.
        if (!hit) continue;
        const std::string text = TextOf(tool);
        if (text.empty()) {
            Pop();
        } else if (text != it->second.shown) {
            it->second.shown = text;
            auto record = fw::ui::Find(tool.owner);
            // Shown 20 pixels below the pointer so that the pointer does not cover it.
            QToolTip::showText(QPoint(screen.x, screen.y + 20), fw::ui::ToQString(text), record ? record->widget.data() : nullptr);
        }
        return;
    }
    Pop();
}

void CToolTipCtrl::Pop() {
    auto it = g_tips.find(this);
    // Forgetting the text lets the same tip appear again on the next move.
    if (it != g_tips.end()) it->second.shown.clear();
    // Qt's tip may be touched on the UI thread only; elsewhere just the stored text is cleared.
    if (fw::IsUiThread()) QToolTip::hideText();
}

std::string CToolTipCtrl::ShownText() const {
    auto it = g_tips.find(this);
    return it == g_tips.end() ? std::string() : it->second.shown;
}
