#pragma once

// The small dialog the editor frame opens from its justification tool to place the rows of the
// current text field vertically: five picture buttons, the current choice marked.

#include <array>

#include "platform/ui/dialog.h"
#include "resources/dialog_ids.h"
#include "titler/ui/kit/owner_buttons.h"

namespace fw::titler {

// The vertical justification code of the current text field; 1 ("off") without one.
int CurrentVerticalJustify();
// `justify_text` keeping the horizontal code, unless the field has the code already; the code in
// force afterwards.
int SetVerticalJustify(int code);

class VerticalJustifyPopup : public CDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogTitlerVerticalJustify;
    // Where the editor's tool bar is docked.
    enum Dock { kDockTop, kDockBottom, kDockLeft, kDockRight };
    struct Choice {
        UINT id;
        int code;
    };
    static constexpr std::array<Choice, 5> kChoices = {{{1544, 1}, {1546, 7}, {1541, 4}, {1542, 8}, {1543, 5}}};

    // `toolbar` is the docked tool bar's window rectangle (screen coordinates).
    VerticalJustifyPopup(CWnd* parent, const RECT& toolbar, Dock dock);
    void DoDataExchange(CDataExchange*) override {}
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    // Where the popup of that size goes beside the tool bar.
    static POINT Place(const RECT& toolbar, Dock dock, SIZE popup);
    JUSTIFY_BUTTON& Button(size_t index) { return _buttons[index]; }

private:
    std::array<JUSTIFY_BUTTON, 5> _buttons;
    RECT _toolbar;
    Dock _dock;
};

}  // namespace fw::titler
