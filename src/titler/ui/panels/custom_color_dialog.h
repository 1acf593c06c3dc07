#pragma once

// The editor's colour picker: the colour chooser opened fully, with an opacity slider from 0 to
// 100 and its read-out below the colour field. Every place of the editor that edits one colour
// runs it modally.

#include "platform/ui/color_dialog.h"
#include "platform/ui/controls.h"

namespace fw::titler {

class KCOLOR;

class CUST_CLR_DLG : public CColorDialog {
public:
    static constexpr int kSliderId = 3015, kReadoutId = 3016, kLabelId = 3017;

    // Without a position (-1, -1) the dialog is centred on its parent; with one its left edge is
    // at x and its bottom edge at y.
    CUST_CLR_DLG(COLORREF initial, int opacity, int x = -1, int y = -1, DWORD flags = 0, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // The read-out and the opacity follow every move of the slider.
    void OnHScroll(UINT code, UINT position, CScrollBar* bar) override;
    void UpdateOpacityText();

    int Opacity() const { return _opacity; }

    int _opacity = 100;
    int _x = -1, _y = -1;

private:
    CSliderCtrl _slider;
    CStatic _readout, _label;
};

// Opens the picker on the colour; on OK the colour becomes rgb with each byte x 100 / 255 percent
// and the chosen opacity, and true is answered. Cancel leaves it as it was.
bool EditColorWithDialog(KCOLOR* colour, CWnd* parent = nullptr);

// The system colour reference (0x00BBGGRR) of a colour, its opacity left out.
COLORREF ColorRefOf(const KCOLOR* colour);

}  // namespace fw::titler
