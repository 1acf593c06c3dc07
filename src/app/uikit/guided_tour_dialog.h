#pragma once

#include "app/uikit/skinned_dialog.h"
#include "app/uikit/x_button.h"
#include "common/bitmap/dib_section.h"
#include "resources/dialog_ids.h"
#include "resources/skin_ids.h"

namespace fw {

// The welcome screen of a first start: two areas to click (the tour, or straight to work) painted
// into one picture, and a check box that ends the offer. OK for the first area or Enter, Cancel for
// the second or Escape; a checked box writes "Guided tour run" = 1 either way.
class GuidedTourDlg : public SkinnedDlg {
public:
    static constexpr UINT kTemplate = ids::kDialogWelcome;
    static constexpr uint32_t kSkin = ids::kSkinWelcome;

    explicit GuidedTourDlg(CWnd* parent) : SkinnedDlg(kTemplate, parent) {}

    BOOL OnInitDialog() override;
    bool InitializeSkin() override;
    void OnOK() override;
    void OnCancel() override;
    bool Hovering() const { return _hover; }
    const RECT& Area(int area, int piece) const { return _areas[area][piece]; }
    DibSection& Picture() { return _picture; }

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_colour) override;

private:
    int AreaAt(POINT point) const;
    void Close(int result);

    XButton _check;
    DibSection _picture;
    XBitmap _picture_bitmap;
    RECT _areas[2][3]{};  // each: its window mark, its title, its description
    bool _hover = false;
    bool _skinned = false;
};

}  // namespace fw
