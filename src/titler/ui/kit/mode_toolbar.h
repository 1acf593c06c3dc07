#pragma once

// The editor frame's dockable tool bar: the file buttons, three further commands and, in the
// middle, the box that makes the current graphic a still, a roll or a crawl.

#include "platform/ui/controls.h"
#include "platform/ui/toolbar.h"

namespace fw::titler {

class ModeToolBar : public CToolBar {
public:
    static constexpr UINT kKindBox = 142;
    static constexpr UINT kBitmap = 187;
    static constexpr int kStill = 17, kRoll = 15, kCrawl = 16;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR) override;
    // The kind the box shows; 17 for anything out of 15 ... 17.
    int GetKind() const;
    void SetKind(int kind);
    CComboBox& KindBox() { return _kind_box; }
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    // After its own handling the box gives the editor's last active document its focus back.
    class KindCombo : public CComboBox {
    public:
        BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    };
    KindCombo _kind_box;
};

}  // namespace fw::titler
