/*
 * Runs a modal popup on private copies of four colours, which the caller reads back with
 * GetCornerColor after DoModal. The skin supplies the popup's size, background and button places,
 * so the controls are made before the colours are shown in them. A click on a swatch goes through
 * OnCommand to EditCorner, which replaces that corner's copy and redraws the preview. Mouse
 * capture is held while the pointer is outside, so that a click elsewhere reaches the popup and
 * closes it; the move, leave and button handlers share that job.
 */
#include "titler/ui/panels/gradient_dialog.h"

#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/panels/custom_color_dialog.h"

namespace fw::titler {
namespace {

constexpr int kSkinGradientNumber = kSkinGradient;
// The skin area of this colour gives the popup's extent.
constexpr uint32_t kSizeMarker = 0x00FF00;

struct ButtonRow {
    const char* name;
    UINT id;
    uint32_t colour;
};
// The order has to match both the Corner values and consecutive ids from kFirstCorner, because one
// index serves the rows, the buttons and the colours.
constexpr ButtonRow kCornerRows[] = {
    {"GRADIENT_COLOR_UL_BTN", 3160, 0xFF3200},
    {"GRADIENT_COLOR_UR_BTN", 3161, 0xFF2800},
    {"GRADIENT_COLOR_LL_BTN", 3162, 0xFF1E00},
    {"GRADIENT_COLOR_LR_BTN", 3163, 0xFF1400},
};
constexpr ButtonRow kCloseRow{"Close Button", GradientColorDlg::kClose, 0xFF0000};
constexpr ButtonRow kPreviewRow{"GRADIENT_COLOR_BTN", GradientColorDlg::kPreview, 0xFF6400};

// A corner without a colour gets a new RGB one with zero components, so the corners are never left
// null by a null argument.
KCOLOR* Copy(KCOLOR* colour) {
    return colour ? static_cast<KCOLOR*>(colour->Duplicate()) : new KCOLOR(kSpaceRgb, 0, 0, 0, 100);
}

}  // namespace

GradientColorDlg::GradientColorDlg(KCOLOR* upper_left, KCOLOR* upper_right, KCOLOR* lower_left, KCOLOR* lower_right,
                                   int left, int top, int right, int bottom, CWnd* parent)
    : _parent_window(parent) {
    Prepare(upper_left, upper_right, lower_left, lower_right, left, top, right, bottom);
}

// A null ramp gives four null corners, which Prepare fills with default colours.
GradientColorDlg::GradientColorDlg(RAMP* ramp, int left, int top, int right, int bottom, CWnd* parent)
    : _parent_window(parent) {
    Prepare(ramp ? ramp->top_left.get() : nullptr, ramp ? ramp->top_right.get() : nullptr,
            ramp ? ramp->bottom_left.get() : nullptr, ramp ? ramp->bottom_right.get() : nullptr, left, top, right,
            bottom);
}

void GradientColorDlg::Prepare(KCOLOR* a, KCOLOR* b, KCOLOR* c, KCOLOR* d, int left, int top, int right,
                               int bottom) {
    _corners = {Copy(a), Copy(b), Copy(c), Copy(d)};
    _changed = 0;
    _mouse_x = _mouse_y = 0;
    _anchor = RECT{left, top, right, bottom};
}

INT_PTR GradientColorDlg::DoModal() {
    CreateFromTemplate(WS_POPUP | WS_VISIBLE, true, _parent_window);
    const INT_PTR result = SkinDialog::DoModal();
    // A click outside ends the dialog with the capture still held, so it is given back here.
    if (GetCapture() == this)
        ReleaseCapture();
    return result;
}

BOOL GradientColorDlg::OnInitDialog() {
    SkinDialog::OnInitDialog();
    SetWindowText("GradientColorDlg");
    CreateSkinControls();
    ShowColors();
    // It opens beside its button, away from the pointer: the pointer belongs to the popup until it
    // comes in, so that a click elsewhere closes it as after leaving.
    POINT pointer{};
    ::GetCursorPos(&pointer);
    ScreenToClient(&pointer);
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(CPoint(pointer.x, pointer.y)))
        SetCapture();
    return FALSE;
}

BOOL GradientColorDlg::CreateSkinControls() {
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinGradientNumber);
    // Without the skin no control window exists; ShowColors and UpdatePreview test m_hWnd for that
    // case.
    if (!skin)
        return FALSE;
    RECT size{};
    skin->GetColorRect(kWindowReference, kSizeMarker, size);
    CutSkinBackground(skin, size, 24, _background_picture, _background);
    const POINT at = PlaceBeside(size, _anchor);
    MoveWindow(at.x, at.y, size.right - size.left, size.bottom - size.top);
    ShowWindow(SW_SHOW);
    // Moves skin coordinates to the popup's own: with size.left at 100, a button at 120 in the
    // skin lands at x 20.
    const POINT offset{-size.left, -size.top};
    _close.CreateFromSkin(kCloseRow.name, kCloseRow.id, this, 1, skin, kCloseRow.colour, offset,
                          &_background_picture);
    for (std::size_t i = 0; i < _corner_buttons.size(); ++i)
        _corner_buttons[i].CreateFromSkin(kCornerRows[i].name, kCornerRows[i].id, this, 1, skin,
                                          kCornerRows[i].colour, offset, &_background_picture);
    _preview.CreateFromSkin(kPreviewRow.name, kPreviewRow.id, this, 1, skin, kPreviewRow.colour, offset,
                            &_background_picture);
    return TRUE;
}

void GradientColorDlg::ShowColors() {
    for (std::size_t i = 0; i < _corner_buttons.size(); ++i)
        if (_corner_buttons[i].m_hWnd)
            _corner_buttons[i].SetColor(ColorRefOf(_corners[i].get()));
    UpdatePreview();
}

void GradientColorDlg::UpdatePreview() {
    if (_preview.m_hWnd)
        _preview.SetGradient(ColorRefOf(_corners[0].get()), ColorRefOf(_corners[1].get()),
                             ColorRefOf(_corners[2].get()), ColorRefOf(_corners[3].get()));
}

// The dialog works on a second duplicate, so cancelling leaves the corner as it was. `corner` must
// be 0 to 3, as it is used as an index unchecked. An accepted dialog counts as a change even if
// the colour comes back the same.
bool GradientColorDlg::EditCorner(int corner) {
    KPTR<KCOLOR> copy(static_cast<KCOLOR*>(_corners[std::size_t(corner)]->Duplicate()));
    if (!EditColorWithDialog(copy.get(), nullptr))
        return false;
    _changed = 1;
    _corners[std::size_t(corner)] = copy;
    if (_corner_buttons[std::size_t(corner)].m_hWnd)
        _corner_buttons[std::size_t(corner)].SetColor(ColorRefOf(copy.get()));
    UpdatePreview();
    return true;
}

BOOL GradientColorDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id == kClose) {
        EndDialog(IDOK);
        return TRUE;
    }
    // Id 3162 gives corner 2, the lower left. The preview's id, 3164, lies just past the range and
    // goes to the base class.
    if (id >= kFirstCorner && id < kFirstCorner + 4) {
        EditCorner(int(id - kFirstCorner));
        return TRUE;
    }
    return SkinDialog::OnCommand(wparam, lparam);
}

// Once the pointer is inside, the capture is dropped so that the popup's buttons get their own
// mouse messages.
void GradientColorDlg::OnMouseMove(UINT flags, CPoint point) {
    _mouse_x = point.x, _mouse_y = point.y;
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point) && GetCapture() == this)
        ReleaseCapture();
    // A leave request serves for one WM_MOUSELEAVE only. _tracking keeps it from being made again
    // on every move, and the leave handler clears it so that the next move asks anew.
    if (!(flags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && !_tracking) {
        TRACKMOUSEEVENT track{};
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        ::TrackMouseEvent(&track);
        _tracking = true;
    }
    SkinDialog::OnMouseMove(flags, point);
}

BOOL GradientColorDlg::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == WM_MOUSELEAVE) {
        _tracking = false;
        CRect client;
        GetClientRect(&client);
        // The last move seen was inside, so the pointer's own place tells whether it left the
        // popup (for a click anywhere else to close it) or only went over one of its buttons.
        POINT pointer{};
        ::GetCursorPos(&pointer);
        ScreenToClient(&pointer);
        if (!client.PtInRect(CPoint(_mouse_x, _mouse_y)) || !client.PtInRect(CPoint(pointer.x, pointer.y)))
            SetCapture();
        *result = 0;
        return TRUE;
    }
    return SkinDialog::OnWndMsg(message, wparam, lparam, result);
}

// Under capture, clicks outside arrive here too, with coordinates beyond the client area, for
// example a negative x to the left of the popup. Such a click closes it.
void GradientColorDlg::OnLButtonDown(UINT flags, CPoint point) {
    SkinDialog::OnLButtonDown(flags, point);
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point)) {
        if (GetCapture() == this)
            ReleaseCapture();
    } else {
        EndDialog(IDOK);
    }
}

void GradientColorDlg::OnPaint() {
    // The paint DC is made even without a background, since it validates the window; otherwise
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (_background.IsValid())
        _background.Draw(&dc);
}

}  // namespace fw::titler
