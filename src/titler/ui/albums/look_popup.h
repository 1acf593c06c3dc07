#pragma once

// The small pop-up beside a standard look of the look album: the eight variants of that family.
// Choosing one gives the family its place in the album and applies it; the pop-up closes by itself
// as soon as the pointer is neither over it nor over the same look in the album.

#include "common/bitmap/xbitmap.h"
#include "titler/ui/kit/dib_button.h"
#include "titler/ui/kit/image_list.h"
#include "titler/ui/kit/skin_dialog.h"

namespace fw::titler {

class KiroLookAlbum;

class KiroLookPopupDlg : public SkinPopupDialog {
public:
    static constexpr UINT kCloseButton = 1120, kListId = 3095;
    static constexpr UINT_PTR kWatchTimer = 100;
    static constexpr UINT kWatchPeriodMs = 100;
    static constexpr int kVariants = 8;
    static constexpr int kSkin = kSkinLookVariants;

    KiroLookPopupDlg(const RECT& anchor, int slot, KiroLookAlbum* owner);
    void Reanchor(const RECT& anchor, int slot);
    INT_PTR DoModal() override;

    BOOL OnInitDialog() override;
    BOOL CreateContents() override;
    void FillVariants();
    void Close();

    int FirstSlot() const { return _first_slot; }
    int AnchorSlot() const { return _anchor_slot; }
    const std::string& ChosenName() const { return _chosen_name; }
    XImageListCtrl& List() { return _list; }

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;

private:
    XBitmap _background;
    DibButton _close;
    int _anchor_slot = 0;
    int _first_slot = 0;
    XImageListCtrl _list;
    std::string _chosen_name;
    KiroLookAlbum* _owner = nullptr;
    RECT _anchor{};
    CSize _thumbnail_size{0, 0};
    UINT_PTR _timer = 0;
};

}  // namespace fw::titler
