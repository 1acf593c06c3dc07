#pragma once

#include <memory>

#include "app/uikit/caption_painter.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/msg_hook.h"
#include "app/uikit/skinned_dialog.h"
#include "common/bitmap/dib_section.h"
#include "platform/ui/dialog.h"

namespace fw {

class Fonts;

// Paints a tab control's background with the dialog's.
class CTabCtrlHook : public CMsgHook {
    DECLARE_DYNAMIC(CTabCtrlHook)

public:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
};

// The program's option sheets: the dialog background with its border strips, tab headers drawn
// on the background in the program's colour, and skinned OK, Cancel and Help buttons; no Apply.
class TPropertySheet : public CPropertySheet {
public:
    static constexpr uint32_t kButtonKey = 0xFF1400;
    static constexpr uint32_t kTabTextKey = 0x00006E;
    // The row a tab's text is centred on: two lower with large system fonts, one higher on Korean
    // systems.
    static int TabTextCentre(const Fonts& fonts);
    static constexpr UINT kCloseMessage = 3049;
    static constexpr int kOkSlot = 3, kCancelSlot = 4, kHelpSlot = 6;

    TPropertySheet(UINT caption_id, CWnd* parent = nullptr, UINT select_page = 0);
    ~TPropertySheet() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    // Told when a page becomes the active one; nothing here.
    virtual void OnPageActivated(int) {}

    DibButton& OkButton() { return _ok; }
    DibButton& CancelButton() { return _cancel; }
    DibButton& HelpButton() { return _help; }

protected:
    CButton* SheetButton(int id) override;

private:
    // Draws one tab header: the page's caption on the dialog background.
    void DrawTab(DRAWITEMSTRUCT* item);

    CTabCtrlHook _tab_hook;
    DibButton _ok, _cancel, _help;
    DibSection _canvas;
    TDialogBgdHook _background_hook;
    std::unique_ptr<CaptionPainter> _caption_painter;
    UINT _caption_id;
};

}  // namespace fw
