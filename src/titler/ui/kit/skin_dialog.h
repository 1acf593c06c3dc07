#pragma once

// The bases of the skinned panels, albums and popups: a dialog made from an empty template in
// memory (the skin gives it size and looks) that shows tooltips for its children, and a popup
// that closes when the user clicks outside it.

#include "platform/ui/dialog.h"
#include "titler/ui/kit/window_support.h"

namespace fw::titler {

class SkinDialog : public CDialog {
public:
    SkinDialog() = default;
    SkinDialog(UINT template_id, CWnd* parent) : CDialog(template_id, parent) {}
    ~SkinDialog() override;

    // Makes the dialog once from an empty template of that style: modal, it is set up for the
    // caller's DoModal; modeless, its window is made at once. Answers (and keeps) not 0 once it
    // was made; a second call does nothing and answers 0.
    int CreateFromTemplate(DWORD style, bool modal, CWnd* parent);
    int IsCreated() const { return _created; }

    // Builds the panel's controls from its skin; the panels' OnInitDialog call it.
    virtual BOOL CreateContents() = 0;
    // The tooltip of a child: the translated string whose number is the child's control id.
    virtual BOOL GetToolTipText(NMTTDISPINFO* info);

    // The monitor nearest to `rect`; true on success.
    static BOOL GetMonitorRect(const RECT& rect, RECT* monitor);
    // Where a popup of popup's size goes beside `anchor` (screen coordinates): right of it, left
    // of it, right and upwards, left and upwards, else the monitor's top-left corner.
    static POINT PlaceBeside(const RECT& popup, const RECT& anchor);

    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    CToolTipCtrl* ToolTip() const { return _tips.Control(); }

protected:
    void OnDestroy() override;

    int _created = 0;

private:
    ToolTipRelay _tips;
};

// A popup panel: it holds the mouse from its start, and a click outside its client area ends it
// with IDCANCEL; over one of its children it lets the child have the mouse.
class SkinPopupDialog : public SkinDialog {
public:
    SkinPopupDialog() = default;
    ~SkinPopupDialog() override;
    void DoDataExchange(CDataExchange*) override {}
    BOOL OnInitDialog() override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
};

// A dialog whose children get tooltips: its hit test names the child under the point as the tool
// and asks the window for the text.
class TipDialog : public CDialog {
public:
    using CDialog::CDialog;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
};

}  // namespace fw::titler
