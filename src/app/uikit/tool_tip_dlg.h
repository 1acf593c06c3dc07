#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace fw {

// A plain dialog whose child controls show tool tips: the control under the pointer is the tool
// and the derived dialog gives its text. Enter and Escape do not close it by themselves.
class ToolTipDlg : public CDialog {
public:
    ToolTipDlg(UINT template_id, CWnd* parent) : CDialog(template_id, parent) {}

    // The tip of a child control; empty for none.
    virtual std::string ChildTip(HWND control) = 0;

    void OnOK() override {}
    void OnCancel() override {}
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

protected:
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
};

}  // namespace fw
