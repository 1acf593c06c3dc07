#pragma once

// The look album of the library (shown first): three pages chosen by toggle buttons. The standard
// page lists the 40 families of the look table, each shown by one of its 8 variants rendered as a
// sample; a click applies the look, a double click or resting the pointer opens the variants
// pop-up, whose choice takes the family's place and is remembered from one run to the next
// ("StandardLooks"). The custom page edits the current look in place.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "titler/model/font.h"
#include "titler/model/look.h"
#include "titler/ui/albums/album_sample.h"
#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/kit/dib_button.h"

namespace fw::titler {

class KiroLookCustom;
class KiroLookFavorites;
class KiroLookPopupDlg;

class KiroLookAlbum : public KiroAlbum {
public:
    static constexpr UINT kTemplate = 0;
    static constexpr UINT kStandardPage = 3170, kCustomPage = 3171, kFavouritesPage = 3172;
    static constexpr int kVariants = 8;

    explicit KiroLookAlbum(CWnd* parent);
    ~KiroLookAlbum() override;

    BOOL CreateContents() override;
    BOOL OnInitDialog() override;
    BOOL Show(bool show) override;
    int UpdateFromDocument() override;
    int ThumbnailStep() override;
    bool StepsOnWorker() const override { return false; }

    // The look written in the sample font into a picture of the thumbnail size.
    bool RenderLookPreview(LOOK* look, Dib* picture);
    // The pop-up's choice: the family of `slot` shows and applies it. 1, or 0 without it.
    int SetVariant(int slot);
    // The table slot of the item under a screen point, or -1; its screen rectangle when asked.
    int HitTestLook(POINT screen_point, RECT* rect);
    int OpenVariantsPopup(const RECT& rect, int slot);
    void SaveVariantOrder();
    void ReleasePreviewData();

    // The families' shown slots, filled from the setting (or the defaults) on first use.
    void BuildVariantOrder();
    const std::vector<std::uint16_t>& VariantOrder() const { return _order; }
    int FamilyCount() const { return _family_count; }
    void ShowPage(UINT page);
    KiroLookCustom* CustomPanel() const { return _custom.get(); }
    KiroLookFavorites* FavouritesPanel() const { return _favourites.get(); }
    KiroLookPopupDlg* Popup() const { return _popup.get(); }
    const std::u16string& SampleText() const { return _sample_text; }

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT OnItemChanged(int item, UINT new_state, UINT old_state) override;
    LRESULT OnDoubleClick() override { return OnPopupRequest(); }
    LRESULT OnHover() override { return OnPopupRequest(); }

private:
    void FillStandardList();
    LRESULT OnPopupRequest();

    KPTR<FONT> _sample_font;
    PreviewRecord _preview;
    std::unique_ptr<KiroLookCustom> _custom;
    std::unique_ptr<KiroLookFavorites> _favourites;
    std::unique_ptr<KiroLookPopupDlg> _popup;
    std::u16string _sample_text;
    DibButton _standard_button, _custom_button, _favourites_button;
    std::vector<std::uint16_t> _order;
    int _family_count = 0;
    int _popup_guard = 0;
    UINT _page = kStandardPage;
};

// The font in which the editor's look and font samples write: the locale's default typeface at
// size 60 when it is installed, else the first of the listed fallbacks at size 80.
KPTR<FONT> MakeSampleFont();

}  // namespace fw::titler
