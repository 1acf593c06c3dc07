/*
 * Holds a private copy of one colour and paints it as a flat swatch. SetColorRef goes through
 * SetColor, which stores the copy and asks for a repaint; PaintFace then reads the stored colour.
 */
#include "titler/ui/panels/color_button.h"

#include "platform/ui/gdi.h"
#include "titler/ui/panels/custom_color_dialog.h"

namespace fw::titler {

COLOR_BUTTON::COLOR_BUTTON() : _colour(new KCOLOR(0xFFFFFFFFu)) {}

COLORREF COLOR_BUTTON::GetColorRef() const { return ColorRefOf(_colour.get()); }

void COLOR_BUTTON::SetColor(KCOLOR* colour) {
    if (!colour || (_colour && _colour->IsEqual(colour)))
        return;
    _colour = static_cast<KCOLOR*>(colour->Duplicate());
    ++_repaints;
    // Before the window exists the colour is just stored, and the first paint shows it.
    if (m_hWnd)
        Invalidate(FALSE);
}

void COLOR_BUTTON::SetColorRef(COLORREF colour) {
    // Bytes become percent: 51 gives 51 * 100 / 255 = 20.
    KPTR<KCOLOR> made = new KCOLOR(kSpaceRgb, GetRValue(colour) * 100.0 / 255, GetGValue(colour) * 100.0 / 255,
                                   GetBValue(colour) * 100.0 / 255, 100);
    SetColor(made.get());
}

void COLOR_BUTTON::PaintFace(DRAWITEMSTRUCT* item) {
    // The memory context goes with _item_rect, the direct one with the item's own rectangle.
    CDC* dc = _memory_dc ? _memory_dc.get() : CDC::FromHandle(item->hDC);
    if (!dc)
        return;
    RECT rect = _memory_dc ? _item_rect : item->rcItem;
    dc->FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
    // A disabled swatch is blank; one that is also focused still shows its colour.
    if (item->itemState == ODS_DISABLED)
        return;
    const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    dc->FillSolidRect(&inner, GetColorRef());
}

}  // namespace fw::titler
