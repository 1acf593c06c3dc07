#include "app/uikit/tool_tip_dlg.h"

#include "app/uikit/tip_text.h"

namespace fw {

INT_PTR ToolTipDlg::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    // Hidden controls count too, as in the skinned dialogs: the tips follow the template.
    return ChildToolHitTest(*this, point, info, false);
}

BOOL ToolTipDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header && header->code == TTN_NEEDTEXT &&
        AnswerToolTip(lparam, [this](HWND control) { return ChildTip(control); })) {
        if (result) *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

}  // namespace fw
