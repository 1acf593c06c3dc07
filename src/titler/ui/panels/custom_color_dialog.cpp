/*
 * Extends the system colour dialog with an opacity slider and wraps it for editing a KCOLOR.
 * OnInitDialog hides the button that opens the custom part, makes the window taller by that
 * button's height and places the slider, read-out and label from the positions of existing
 * controls. Slider messages then refresh the opacity, which EditColorWithDialog reads after OK
 * together with the chosen colour.
 */
#include "titler/ui/panels/custom_color_dialog.h"

#include <cstdio>

#include "platform/ui/gdi.h"
#include "resources/string_ids.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {
namespace {

constexpr int kOpacityTicks = 10;

// In the dialog's client coordinates; an absent control gives an empty rectangle at 0, 0.
RECT ChildRect(CWnd& dialog, int id) {
    RECT rect{};
    if (CWnd* child = dialog.GetDlgItem(id)) {
        child->GetWindowRect(&rect);
        dialog.ScreenToClient(&rect);
    }
    return rect;
}

void MoveDown(CWnd& dialog, int id, int by) {
    CWnd* child = dialog.GetDlgItem(id);
    if (!child)
        return;
    RECT rect = ChildRect(dialog, id);
    child->MoveWindow(rect.left, rect.top + by, rect.right - rect.left, rect.bottom - rect.top);
}

void GiveGuiFont(CWnd& window) {
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    ::SendMessage(window.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

}  // namespace

CUST_CLR_DLG::CUST_CLR_DLG(COLORREF initial, int opacity, int x, int y, DWORD flags, CWnd* parent)
    : CColorDialog(initial, flags | CC_RGBINIT | CC_FULLOPEN, parent), _opacity(opacity), _x(x), _y(y) {}

BOOL CUST_CLR_DLG::OnInitDialog() {
    CColorDialog::OnInitDialog();
    // Measured for the slider's place and the added height, although the button itself is hidden.
    const RECT mix = ChildRect(*this, COLOR_MIX);
    if (CWnd* button = GetDlgItem(COLOR_MIX))
        button->ShowWindow(SW_HIDE);
    const int grow = mix.bottom - mix.top;

    RECT window{};
    GetWindowRect(&window);
    const int width = window.right - window.left, height = window.bottom - window.top + grow;
    if (_x == -1 && _y == -1) {
        // Centred at the old size first; the added height then extends the window downwards.
        CenterWindow(GetParent());
        GetWindowRect(&window);
        MoveWindow(window.left, window.top, width, height);
    } else {
        MoveWindow(_x, _y - height, width, height);
    }

    // Taken before the buttons move, because the slider is placed from the old button row.
    const RECT ok = ChildRect(*this, IDOK);
    MoveDown(*this, IDOK, grow);
    MoveDown(*this, IDCANCEL, grow);
    MoveDown(*this, COLOR_ADD, grow);

    const RECT hue = ChildRect(*this, COLOR_HUEACCEL);
    const int label_width = hue.right - hue.left, label_height = hue.bottom - hue.top;
    RECT slider = mix;
    // Leaves room so that the read-out, starting 4 pixels after the slider, ends at the hidden
    // button's right edge.
    slider.right -= label_width + 4;
    // Puts the slider's bottom on the middle of the old OK row: with OK at 230 to 254 and the
    // hidden button ending at 223, the shift is 242 - 223 = 19.
    const int shift = (ok.top + ok.bottom) / 2 - mix.bottom;
    slider.top += shift, slider.bottom += shift;
    _slider.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_BOTH, slider, this, kSliderId);
    _slider.SetRange(0, 100, TRUE);
    _slider.SetTicFreq(kOpacityTicks);
    _slider.SetPos(_opacity);

    const RECT readout{slider.right + 4, slider.top, slider.right + label_width + 4, slider.top + label_height};
    _readout.Create("", WS_CHILD | WS_VISIBLE | SS_LEFT, readout, this, kReadoutId);
    GiveGuiFont(_readout);

    const int up = label_height + 6;
    const RECT label{slider.left, slider.top - up, slider.right, slider.bottom - up};
    _label.Create(LoadTranslatedString(ids::kTitlerOpacityLabel).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, label,
                  this, kLabelId);
    GiveGuiFont(_label);
    UpdateOpacityText();
    return TRUE;
}

void CUST_CLR_DLG::UpdateOpacityText() {
    const int position = _slider.GetPos();
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", position);
    _readout.SetWindowText(text);
    _opacity = position;
}

void CUST_CLR_DLG::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
    CColorDialog::OnHScroll(code, position, bar);
    // The position is read from the slider itself, since the message's own value is meaningful for
    // thumb codes alone.
    UpdateOpacityText();
}

COLORREF ColorRefOf(const KCOLOR* colour) {
    if (!colour)
        return 0;
    // Red sits in bits 16 to 23 here but lowest in a COLORREF: 0xFF8000 becomes 0x0080FF. The top
    // byte is dropped.
    const std::uint32_t packed = colour->ToPacked();
    return RGB((packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF);
}

bool EditColorWithDialog(KCOLOR* colour, CWnd* parent) {
    if (!colour)
        return false;
    CUST_CLR_DLG dialog(ColorRefOf(colour), int(colour->Opacity()), -1, -1, 0, parent);
    if (dialog.DoModal() != IDOK)
        return false;
    const COLORREF chosen = dialog.GetColor();
    colour->SetValues(kSpaceRgb, GetRValue(chosen) * 100.0 / 255, GetGValue(chosen) * 100.0 / 255,
                      GetBValue(chosen) * 100.0 / 255, dialog.Opacity());
    return true;
}

}  // namespace fw::titler
