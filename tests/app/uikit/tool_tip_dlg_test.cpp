/*
 * Runs a ToolTipDlg modally and checks how it finds the control under a point and supplies that
 * control's tip. A script does its work while DoModal is running, creating controls, making hit
 * tests and sending tip requests, and stores the results in variables outside it. The expectations
 * follow once the dialog has closed.
 */
#include "app/uikit/tool_tip_dlg.h"

#include <gtest/gtest.h>

#include <map>

#include "app/uikit/message_box.h"
#include "platform/ui/controls.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/ui_test.h"
#include "skinned_ui_fixture.h"

namespace fw {
namespace {

// A dialog whose controls' tips are its own words.
class TippedDialog : public ToolTipDlg {
public:
    TippedDialog() : ToolTipDlg(TMessageBox::kTemplate, nullptr) {}
    // The dialog calls this with the control's window. An id not in the map yields an empty text,
    // which means no tip.
    std::string ChildTip(HWND control) override {
        const auto found = tips.find(::GetDlgCtrlID(control));
        return found == tips.end() ? std::string() : found->second;
    }
    std::map<int, std::string> tips;
};

class ToolTipDlgTest : public test::SkinnedUiTest {};

TEST_F(ToolTipDlgTest, TheControlUnderThePointerIsTheToolAndTheDialogGivesItsTip) {
    TippedDialog dialog;
    dialog.tips = {{3001, "Pick the colour"}};
    // These outlive the script, whose controls are gone by the time the results are checked.
    INT_PTR on_control = 0, on_hidden = 0, on_nothing = 0;
    TOOLINFO info;
    std::string tip, untipped;
    bool stayed = false;
    test::Script({[&] {
        CButton tipped, hidden;
        CStatic plain;
        tipped.Create("Colour", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 40, 20), &dialog, 3001);
        // Created without WS_VISIBLE, yet the hit test still has to find it by its rectangle.
        hidden.Create("Later", WS_CHILD | BS_PUSHBUTTON, CRect(0, 30, 40, 50), &dialog, 3002);
        plain.Create("Label", WS_CHILD | WS_VISIBLE, CRect(50, 0, 90, 20), &dialog, 3003);
        on_control = dialog.OnToolHitTest(CPoint(5, 5), &info);
        // The point is inside the hidden button, which covers rows 30 to 49. A caller that wants
        // only the id may pass null for the info.
        on_hidden = dialog.OnToolHitTest(CPoint(5, 35), nullptr);
        on_nothing = dialog.OnToolHitTest(CPoint(200, 150), nullptr);
        for (CWnd* control : {static_cast<CWnd*>(&tipped), static_cast<CWnd*>(&plain)}) {
            NMTTDISPINFO request;
            request.hdr.code = TTN_NEEDTEXT;
            request.hdr.idFrom = reinterpret_cast<std::uintptr_t>(control->m_hWnd);
            // Marks idFrom as a window handle, which is how the dialog learns which control to ask
            // about.
            request.uFlags = TTF_IDISHWND;
            ::SendMessage(dialog.m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request));
            // The answer may be in the request's own buffer, behind another pointer, or absent
            // with a null pointer, and all three are turned into a string.
            const std::string text = request.lpszText == request.szText ? request.szText
                                     : request.lpszText                  ? request.lpszText
                                                                         : "";
            (control == &tipped ? tip : untipped) = text;
        }
        // Enter and Escape leave the dialog open.
        dialog.SendMessage(WM_COMMAND, IDOK);
        dialog.SendMessage(WM_COMMAND, IDCANCEL);
        // Read before EndDialog, as the window would be gone afterwards.
        stayed = dialog.IsWindowVisible() != FALSE;
        // Since the two commands do not close the dialog, this call is what lets DoModal return,
        // and its argument becomes the result.
        dialog.EndDialog(IDOK);
    }});
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(3001, on_control);
    EXPECT_EQ(3002, on_hidden) << "a hidden control keeps its tool";
    // -1 is the hit test's answer for a point that belongs to no control.
    EXPECT_EQ(-1, on_nothing);
    EXPECT_EQ(TTF_IDISHWND, info.uFlags & TTF_IDISHWND);
    EXPECT_EQ(0u, info.uFlags & TTF_NOTBUTTON) << "a button's tip is not centred";
    EXPECT_EQ("Pick the colour", tip);
    EXPECT_EQ("", untipped);
    EXPECT_TRUE(stayed);
}

}  // namespace
}  // namespace fw
