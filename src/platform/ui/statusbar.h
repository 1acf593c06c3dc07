#pragma once

// The status bar: a strip of text panes along the bottom of a frame; the first pane shows the
// frame's prompts, the others are kept up to date by the frame's command-update sweep.

#include <string>
#include <vector>

#include "platform/ui/wnd.h"

constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;

class CStatusBar : public CWnd {
public:
    static constexpr int kHeight = 22;

    virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id; 0 (ID_SEPARATOR) is the stretching prompt pane.
    BOOL SetIndicators(const UINT* ids, int count);
    BOOL SetPaneText(int index, const std::string& text, BOOL update = TRUE);
    std::string GetPaneText(int index) const;
    int CommandToIndex(UINT id) const;
    int GetCount() const { return int(_panes.size()); }
    bool IsPaneEnabled(int index) const;
    // Asks `target` for the state of every pane with a command id.
    virtual void OnUpdateCmdUI(CCmdTarget* target, BOOL disable_if_no_handler);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    struct Pane {
        UINT id = 0;
        std::string text;
        bool enabled = true;
    };
    friend class StatusPaneUi;
    std::vector<Pane> _panes;
};
