/*
 * Keeps a list of panes and draws it as a strip, with text and enabled state stored per pane.
 * SetIndicators must come first, because it creates the panes that the other calls address by
 * index. During a sweep, OnUpdateCmdUI wraps a pane in a StatusPaneUi, whose overrides write the
 * target's answers back into the list, and OnPaint draws from it.
 */
#include "platform/ui/statusbar.h"

#include "platform/ui/command.h"

namespace {

constexpr int kPaneWidth = 90, kPadding = 6;

}  // namespace

// A pane as the command-update sweep sees it.
class StatusPaneUi : public CCmdUI {
public:
    StatusPaneUi(CStatusBar* bar, int index) : _bar(bar), _index(index) {}
    void Enable(BOOL on) override {
        m_bEnableChanged = true;
        _bar->_panes[size_t(_index)].enabled = on != FALSE;
    }
    // Going through SetPaneText means a sweep that repeats the same text causes no repaint.
    void SetText(const std::string& text) override { _bar->SetPaneText(_index, text); }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}

private:
    CStatusBar* _bar;
    int _index;
};

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    RECT area{0, 0, 100, kHeight};
    if (parent && parent->m_hWnd) {
        RECT client;
        parent->GetClientRect(&client);
        // Placed on the parent's bottom edge: in a client area 600 high, the bar spans 578 to 600.
        // Without a parent window the 100-wide default stands.
        area = RECT{0, client.bottom - kHeight, client.right, client.bottom};
    }
    return CWnd::CreateEx(0, WC_DEFAULT, "", style | WS_CHILD, area, parent, id);
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    // Earlier texts and states are dropped; null `ids` leaves the bar without panes.
    _panes.clear();
    for (int i = 0; ids && i < count; ++i) _panes.push_back(Pane{ids[i], {}, true});
    if (m_hWnd) Invalidate();
    return TRUE;
}

BOOL CStatusBar::SetPaneText(int index, const std::string& text, BOOL update) {
    if (index < 0 || index >= GetCount()) return FALSE;
    if (_panes[size_t(index)].text == text) return TRUE;
    _panes[size_t(index)].text = text;
    if (m_hWnd && update) Invalidate(FALSE);
    return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? _panes[size_t(index)].text : std::string();
}

int CStatusBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (_panes[size_t(i)].id == id) return i;
    return -1;
}

bool CStatusBar::IsPaneEnabled(int index) const { return index >= 0 && index < GetCount() && _panes[size_t(index)].enabled; }

void CStatusBar::OnUpdateCmdUI(CCmdTarget* target, BOOL disable_if_no_handler) {
    if (!target) return;
    for (int i = 0; i < GetCount(); ++i) {
        // Id 0 names no command, so there is nothing to ask the target.
        if (_panes[size_t(i)].id == 0) continue;
        StatusPaneUi ui(this, i);
        ui.m_nID = _panes[size_t(i)].id;
        ui.m_nIndex = UINT(i);
        ui.m_pOther = this;
        ui.DoUpdate(target, disable_if_no_handler);
    }
}

void CStatusBar::OnPaint() {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    dc.SetBkMode(TRANSPARENT);
    // The fixed panes stand at the right, the prompt pane takes the rest.
    int right = client.right;
    for (int i = GetCount() - 1; i >= 0; --i) {
        const Pane& pane = _panes[size_t(i)];
        RECT r{right - kPaneWidth, client.top, right, client.bottom};
        // Ends the walk from the right. With three non-zero ids in a width of 400, pane 2 takes
        // 310 to 400, pane 1 220 to 310 and pane 0 the remaining 0 to 220. Panes before a pane
        // with id 0 are not drawn.
        if (pane.id == 0 || i == 0) r.left = client.left;
        dc.SetTextColor(GetSysColor(pane.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        RECT text{r.left + kPadding, r.top, r.right - kPadding, r.bottom};
        dc.DrawText(std::string_view(pane.enabled ? pane.text : std::string()), &text, DT_SINGLELINE | DT_VCENTER);
        if (pane.id == 0 || i == 0) break;
        dc.FillSolidRect(r.left, r.top + 3, 1, r.bottom - r.top - 6, GetSysColor(COLOR_WINDOWFRAME));
        right = r.left;
    }
}
