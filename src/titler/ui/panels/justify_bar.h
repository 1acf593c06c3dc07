#pragma once

// The editor frame's justification bar: three buttons that show, as their pictures, where the
// text layer sits in the title, how its rows are justified and how they are placed in the
// layer; each opens a small popup of picture buttons beside the bar, and choosing one runs the
// justification command and closes the popup.

#include <array>

#include "platform/ui/dialog.h"
#include "platform/ui/toolbar.h"
#include "resources/dialog_ids.h"
#include "titler/ui/kit/owner_buttons.h"

namespace fw::titler {

class JustifyBar : public CToolBar {
public:
    static constexpr UINT kId = 0xE809;
    static constexpr DWORD kStyle = 0x50002834;
    static constexpr UINT kBitmap = 340;
    static constexpr UINT kLayerCommand = 32782, kTextCommand = 32783, kRowsCommand = 32784;

    BOOL Create(CWnd* frame);
    // Skipped while a document is busy; otherwise the owner's updates, then the three pictures.
    void OnUpdateCmdUI(CCmdTarget* target, BOOL disable_if_no_handler) override;
    // The picture and check of each button for the active graphic document now.
    struct State {
        int picture;
        bool checked;
    };
    static State LayerState();
    static State TextState();
    static State RowsState();
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    void Show(UINT id, State state);
};

// Where a popup of that size goes beside the bar, by the side the bar is docked on; the text
// popup stands a little further along the bar.
POINT PlaceBesideJustifyBar(const RECT& bar, DWORD bar_style, SIZE popup, bool text_popup);

// The popup of the rows' justification along the rows (template 154).
class TextJustifyPopup : public CDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogTitlerTextJustify;
    struct Choice {
        UINT id;
        int code;
    };
    static constexpr std::array<Choice, 6> kChoices = {
        {{1549, 1}, {1547, 2}, {1548, 3}, {1550, 4}, {1551, 5}, {1545, 6}}};

    // `bar` is the bar's window rectangle (screen coordinates) and `bar_style` its style.
    TextJustifyPopup(CWnd* parent, const RECT& bar, DWORD bar_style);
    void DoDataExchange(CDataExchange*) override {}
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    JUSTIFY_BUTTON& Button(size_t index) { return _buttons[index]; }

private:
    std::array<JUSTIFY_BUTTON, 6> _buttons;
    RECT _bar;
    DWORD _bar_style;
};

// The popup of the layer's place in the title (template 470): nine cells and "none"; the digit
// keys choose as the buttons do.
class LayerJustifyPopup : public CDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogTitlerLayerJustify;
    static constexpr UINT kFirst = 1530;

    LayerJustifyPopup(CWnd* parent, const RECT& bar, DWORD bar_style);
    void DoDataExchange(CDataExchange*) override {}
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    JUSTIFY_BUTTON& Button(size_t index) { return _buttons[index]; }
    // Runs the place of that state (0 to 9) unless the layer has it already; cell 0 always runs.
    static void Choose(int state);

private:
    std::array<JUSTIFY_BUTTON, 10> _buttons;
    RECT _bar;
    DWORD _bar_style;
};

}  // namespace fw::titler
