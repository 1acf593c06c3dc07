#pragma once

// The owner-drawn push button of the classic dialogs that shows one colour as a flat swatch. The
// page that owns it opens the colour dialog on a click and hands the result back.

#include "titler/model/geometry/kcolor.h"
#include "titler/ui/kit/owner_buttons.h"

namespace fw::titler {

class COLOR_BUTTON : public OWNERDRAW_BUTTON {
public:
    COLOR_BUTTON();

    KCOLOR* GetColor() const { return _colour.get(); }
    // 0x00BBGGRR of the colour; its opacity is not shown.
    COLORREF GetColorRef() const;
    // Nothing when equal to the held colour; else a duplicate is held and the face repainted.
    void SetColor(KCOLOR* colour);
    void SetColorRef(COLORREF colour);
    void PaintFace(DRAWITEMSTRUCT* item);
    void DrawContent(DRAWITEMSTRUCT* item) override { PaintFace(item); }
    int Repaints() const { return _repaints; }

private:
    KPTR<KCOLOR> _colour;
    int _repaints = 0;
};

}  // namespace fw::titler
