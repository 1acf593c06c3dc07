#pragma once

// The three small popups of the editor's tool bar, drawn from skins: alignment of the selected
// layers, the three-by-three placement of a layer, and the text's justification and fit. Each
// holds the mouse, closes on a click outside, and runs one command on the title per click.

#include <vector>

#include "common/bitmap/xbitmap.h"
#include "titler/ui/kit/dib_button.h"
#include "titler/ui/kit/skin_dialog.h"
#include "titler/ui/kit/x_static.h"

namespace fw::titler {

// The current field's horizontal justification (1 without a field) and fit mode (0 without one).
int CurrentHorizontalJustify();
int CurrentFitMode();
// `justify_text` (h, 10) unless the field already has h.
void SetHorizontalJustify(int h);
// `field_size` with m, or its opposite when m is the current mode (5 and 4 toggle each other).
void ToggleFitMode(int m);

class SkinnedJustifyPopup : public SkinPopupDialog {
public:
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL CreateContents() override;
    DibButton* Button(UINT id);
    const std::vector<std::unique_ptr<XStatic>>& LabelWindows() const { return _labels; }

protected:
    struct ButtonRow {
        std::string text;
        UINT id;
        uint32_t colour;
    };
    struct LabelRow {
        UINT id;
        uint32_t colour;
    };
    SkinnedJustifyPopup(const RECT& anchor, CWnd* parent, int skin, int picture_bits, const char* name);
    virtual std::vector<ButtonRow> Buttons() const = 0;
    virtual std::vector<LabelRow> Labels() const { return {}; }
    virtual void AfterCreate() {}
    // Runs the command of a button; the popup closes afterwards.
    virtual void Run(UINT id) = 0;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;

    RECT _anchor;
    CWnd* _parent_window;
    int _skin;
    int _bits;
    const char* _name;
    XBitmap _picture;
    Dib _picture_dib;
    std::vector<std::unique_ptr<DibButton>> _buttons;
    std::vector<std::unique_ptr<XStatic>> _labels;
};

class AlignmentDlg : public SkinnedJustifyPopup {
public:
    static constexpr UINT kClose = 100;
    AlignmentDlg(const RECT& anchor, CWnd* parent);

protected:
    std::vector<ButtonRow> Buttons() const override;
    std::vector<LabelRow> Labels() const override;
    void AfterCreate() override;
    void Run(UINT id) override;
};

class JustifyHorDlg : public SkinnedJustifyPopup {
public:
    static constexpr UINT kFirst = 100;
    JustifyHorDlg(const RECT& anchor, CWnd* parent);
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    std::vector<ButtonRow> Buttons() const override;
    void AfterCreate() override;
    void Run(UINT id) override;
};

class TextJustifyDlg : public SkinnedJustifyPopup {
public:
    static constexpr UINT kClose = 1100, kLeft = 1101, kCenter = 1102, kRight = 1103, kShrink = 1104, kScale = 1105,
                          kWrapOn = 1106, kWrapOff = 1107;
    TextJustifyDlg(const RECT& anchor, CWnd* parent);

protected:
    std::vector<ButtonRow> Buttons() const override;
    std::vector<LabelRow> Labels() const override;
    void AfterCreate() override;
    void Run(UINT id) override;
};

// The arguments of `justify_layer` for the layer placements 0 to 9 (0: none).
struct LayerPlacement {
    int horizontal, vertical;
};
extern const LayerPlacement kLayerPlacements[10];
// The digit of a key press on the main keyboard or the numeric pad; -1 for any other message.
int PlacementDigit(const MSG* msg);

}  // namespace fw::titler
