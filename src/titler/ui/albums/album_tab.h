#pragma once

// The strip of tab buttons above the albums of the library: backgrounds, menu buttons, looks and
// pictures. The menu-button tab shows only when the host lets the user edit menus.

#include "common/bitmap/dib.h"
#include "titler/ui/kit/dib_button.h"
#include "titler/ui/kit/skin_dialog.h"

namespace fw::titler {

class KiroAlbumTab : public SkinDialog {
public:
    static constexpr UINT kBackgroundTab = 3089, kButtonTab = 3091, kLookTab = 3090, kPictureTab = 3093;

    BOOL CreateContents() override;
    BOOL OnInitDialog() override;
    void UpdateTabs(unsigned kind);
    BOOL SelectTab(unsigned kind);

    DibButton& Tab(unsigned kind);

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;

private:
    DibButton _background_tab, _button_tab, _look_tab, _picture_tab;
    Dib _picture;
};

}  // namespace fw::titler
