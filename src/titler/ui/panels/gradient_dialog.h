#pragma once

// The small skinned popup that edits the four corner colours of a gradient: one swatch per corner,
// a preview of the whole gradient, and a close button. It opens beside the button that asked for
// it and closes on its close button or a click outside it, always with OK; whether a corner was
// changed is the only sign of an edit.

#include <array>

#include "common/bitmap/xbitmap.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/ramp.h"
#include "titler/ui/kit/dib_button.h"
#include "titler/ui/kit/skin_dialog.h"

namespace fw::titler {

class GradientColorDlg : public SkinDialog {
public:
    static constexpr UINT kClose = 3500, kFirstCorner = 3160, kPreview = 3164;
    enum Corner { kUpperLeft = 0, kUpperRight, kLowerLeft, kLowerRight };

    GradientColorDlg(KCOLOR* upper_left, KCOLOR* upper_right, KCOLOR* lower_left, KCOLOR* lower_right, int left,
                     int top, int right, int bottom, CWnd* parent);
    GradientColorDlg(RAMP* ramp, int left, int top, int right, int bottom, CWnd* parent);

    INT_PTR DoModal() override;
    BOOL IsChanged() const { return _changed; }
    KCOLOR* GetCornerColor(int corner) const { return _corners[std::size_t(corner)].get(); }

    BOOL OnInitDialog() override;
    BOOL CreateContents() override { return CreateSkinControls(); }
    BOOL CreateSkinControls();
    void ShowColors();
    void UpdatePreview();
    // The colour dialog on a corner's duplicate; on OK it becomes the corner's colour.
    bool EditCorner(int corner);

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;

private:
    void Prepare(KCOLOR* a, KCOLOR* b, KCOLOR* c, KCOLOR* d, int left, int top, int right, int bottom);

    XBitmap _background;
    Dib _background_picture;
    DibButton _close;
    std::array<DibColorButton, 4> _corner_buttons;
    DibColorButton _preview;
    std::array<KPTR<KCOLOR>, 4> _corners;
    int _changed = 0;
    int _mouse_x = 0, _mouse_y = 0;
    bool _tracking = false;
    RECT _anchor{};
    CWnd* _parent_window = nullptr;
};

}  // namespace fw::titler
