#include "titler/ui/albums/look_album.h"

#include "platform/ui/gdi.h"
#include "resources/string_ids.h"
#include "titler/control/control_settings.h"
#include "titler/klang/perform.h"
#include "titler/model/dnode.h"
#include "titler/model/look_table.h"
#include "titler/render/typeface.h"
#include "titler/ui/albums/look_favourites.h"
#include "titler/ui/albums/look_popup.h"
#include "titler/ui/panels/custom_look_panel.h"
#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/kit/ui_fonts.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {
namespace {

constexpr uint32_t kBackgroundMarker = SkinColor(150, 255, 0);
constexpr uint32_t kOffsetMarker = SkinColor(0, 255, 0);
constexpr double kPreviewScale = 0.5;
constexpr int kCaptionFontHeight = 14;

struct PageButton {
    UINT text, id;
    uint32_t marker;
};
constexpr PageButton kPages[] = {
    {ids::kTitlerLookPageStandard, KiroLookAlbum::kStandardPage, SkinColor(0, 150, 255)},
    {ids::kTitlerLookPageCustom, KiroLookAlbum::kCustomPage, SkinColor(0, 110, 255)},
    {ids::kTitlerLookPageFavourites, KiroLookAlbum::kFavouritesPage, SkinColor(0, 60, 255)},
};

}  // namespace

KPTR<FONT> MakeSampleFont() {
    FontList& list = FontList::Get();
    const LanguageTypeface own = DefaultTypefaceFor(GetLanguageCode());
    const std::string locale = own.typeface ? own.typeface : "Arial";
    if (list.Contains(locale))
        return new FONT(locale, 60.0);
    if (list.Contains("MS Sans Serif"))
        return new FONT("MS Sans Serif", 80.0);
    const auto& names = list.Names();
    return new FONT(names.empty() ? locale : names.front(), 80.0);
}

KiroLookAlbum::KiroLookAlbum(CWnd*) {}
KiroLookAlbum::~KiroLookAlbum() {
    SaveVariantOrder();
    _popup.reset();
    _favourites.reset();
}

BOOL KiroLookAlbum::OnInitDialog() {
    KiroAlbum::OnInitDialog();
    SetWindowText("KiroLookAlbum");
    return TRUE;
}

BOOL KiroLookAlbum::CreateContents() {
    const RECT area = AlbumRect();
    MoveWindow(area.left, area.top, area.right - area.left, area.bottom - area.top);
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinLookStandard);
    if (!skin)
        return FALSE;
    RECT picture_rect{}, origin{};
    skin->GetColorRect(kWindowReference, kBackgroundMarker, picture_rect);
    skin->GetColorRect(kWindowReference, kOffsetMarker, origin);
    Dib picture;
    CutSkinBackground(skin, picture_rect, 24, picture, _background);
    const POINT offset{-origin.left, -origin.top};
    DibButton* buttons[] = {&_standard_button, &_custom_button, &_favourites_button};
    for (int i = 0; i < 3; ++i) {
        const std::string text = LoadTranslatedString(kPages[i].text);
        buttons[i]->CreateFromSkin(text, kPages[i].id, this, DibButton::kToggle, skin, kPages[i].marker, offset,
                                   &picture);
        // The captions take the theme's inks, as the skin's own button texts do: the plain text on the
        // button faces, the text on accent on the checked one.
        buttons[i]->SetCaption(text, GetThemeColor("text"), GetThemeColor("disabled"), GetThemeColor("on_accent"),
                               GetUiFonts()->ButtonFont(14));
    }
    _standard_button.SetChecked(true);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    // Resting on a look opens its variants, so the list shows no tooltips of its own.
    _list.SetToolTipsEnabled(0);
    _list.Create(this, kListId, kSkinLookStandard, &offset, true);
    _thumbnail_size = CSize(_list.ThumbWidth(), _list.ThumbHeight());
    FillStandardList();
    _custom = std::make_unique<KiroLookCustom>();
    _custom->CreateFromTemplate(WS_CHILD, false, this);
    _custom->CreateSkinControls();
    _favourites = std::make_unique<KiroLookFavorites>();
    _favourites->CreateFromTemplate(WS_CHILD, false, this);
    _favourites->CreateContents();
    _contents_loaded = 1;
    ShowPage(kStandardPage);
    RequestIdle();
    return TRUE;
}

BOOL KiroLookAlbum::Show(bool show) {
    ShowWindow(show ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void KiroLookAlbum::ShowPage(UINT page) {
    _page = page;
    _standard_button.SetChecked(page == kStandardPage);
    _custom_button.SetChecked(page == kCustomPage);
    _favourites_button.SetChecked(page == kFavouritesPage);
    if (_list.m_hWnd)
        _list.ShowWindow(page == kStandardPage ? SW_SHOW : SW_HIDE);
    if (_custom)
        _custom->ShowPanel(page == kCustomPage);
    if (_favourites && _favourites->m_hWnd)
        _favourites->Show(page == kFavouritesPage);
    RequestIdle();
}

BOOL KiroLookAlbum::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id == kStandardPage || id == kCustomPage || id == kFavouritesPage) {
        ShowPage(id);
        return TRUE;
    }
    return KiroAlbum::OnCommand(wparam, lparam);
}

void KiroLookAlbum::BuildVariantOrder() {
    if (!_order.empty())
        return;
    _family_count = GetLookTable().GetCount() / kVariants;
    if (_family_count <= 0)
        return;
    _order.resize(std::size_t(_family_count));
    for (int i = 0; i < _family_count; ++i)
        _order[std::size_t(i)] = std::uint16_t(i % kVariants + kVariants * i);
    std::vector<std::uint16_t> stored(static_cast<std::size_t>(_family_count));
    if (!GetControlSettings().ReadStandardLooks(stored.data(), _family_count))
        return;
    // A stored slot outside its own family is not taken: that family keeps its default.
    for (int i = 0; i < _family_count; ++i)
        if (stored[std::size_t(i)] / kVariants == i)
            _order[std::size_t(i)] = stored[std::size_t(i)];
}

void KiroLookAlbum::FillStandardList() {
    _sample_font = MakeSampleFont();
    _sample_text = FontSampleCharacters(_sample_font.get());
    BuildVariantOrder();
    _list.SetItemCount(_family_count);
    for (int i = 0; i < _family_count; ++i)
        _list.SetItemText(i, GetLookTable().GetName(_order[std::size_t(i)]));
}

bool KiroLookAlbum::RenderLookPreview(LOOK* look, Dib* picture) {
    return _preview.SetUp("", _sample_font.get(), look, picture, _sample_text) &&
           RenderPreview(_preview, kPreviewScale) == 1;
}

int KiroLookAlbum::ThumbnailStep() {
    if (!_contents_loaded)
        return 0;
    if (_favourites && _favourites->m_hWnd && _favourites->IsWindowVisible())
        return _favourites->ThumbnailStep();
    if (_page != kStandardPage)
        return 0;
    const int index = _list.GetNextToLoad();
    if (index < 0)
        return 0;
    if (LOOK* look = GetLookTable().GetLook(GetLookTable().IndexOfName(_list.GetItemText(index)))) {
        Dib picture(_thumbnail_size.cx, _thumbnail_size.cy, 32);
        RenderLookPreview(look, &picture);
        _list.SetItemImage(index, &picture);
    }
    _list.InvalidateItem(index, false);
    return 1;
}

LRESULT KiroLookAlbum::OnItemChanged(int item, UINT new_state, UINT) {
    if (!_contents_loaded || !(new_state & LVIS_SELECTED) || item < 0)
        return 0;
    const int slot = GetLookTable().IndexOfName(_list.GetItemText(item));
    if (LOOK* look = GetLookTable().GetLook(slot))
        IssueCommand("look_replace", {ObjectArgument(look)});
    return 0;
}

LRESULT KiroLookAlbum::OnPopupRequest() {
    if (_popup_guard)
        return 0;
    _popup_guard = 1;
    RECT cell{};
    const int item = _list.HitTest();
    if (item < 0 || !_list.GetItemScreenRect(item, &cell)) {
        _popup_guard = 0;
        return 0;
    }
    const int slot = GetLookTable().IndexOfName(_list.GetItemText(item));
    OpenVariantsPopup(cell, slot);
    _popup_guard = 0;
    return 0;
}

int KiroLookAlbum::OpenVariantsPopup(const RECT& rect, int slot) {
    if (slot < 0)
        return 0;
    if (_popup)
        _popup->Reanchor(rect, slot);
    else
        _popup = std::make_unique<KiroLookPopupDlg>(rect, slot, this);
    _popup->DoModal();
    return 1;
}

int KiroLookAlbum::SetVariant(int slot) {
    const int family = slot / kVariants;
    const std::string item_name = _list.GetItemText(family);
    const std::string slot_name = GetLookTable().GetName(slot);
    if (item_name.empty() || slot_name.empty())
        return 0;
    if (item_name == slot_name)
        return 1;
    LOOK* look = GetLookTable().GetLook(slot);
    if (!look)
        return 0;
    Dib picture(_thumbnail_size.cx, _thumbnail_size.cy, 32);
    RenderLookPreview(look, &picture);
    _list.SetItemText(family, slot_name);
    _list.SetItemImage(family, &picture);
    _list.InvalidateItem(family, true);
    _list.SelectItem(family, true);
    if (family < int(_order.size()))
        _order[std::size_t(family)] = std::uint16_t(GetLookTable().IndexOfName(slot_name));
    return 1;
}

int KiroLookAlbum::HitTestLook(POINT screen_point, RECT* rect) {
    if (!_list.m_hWnd)
        return -1;
    POINT client = screen_point;
    _list.ScreenToClient(&client);
    const int item = _list.HitTest(client.x, client.y, nullptr);
    if (item < 0)
        return -1;
    if (rect)
        _list.GetItemScreenRect(item, rect);
    return GetLookTable().IndexOfName(_list.GetItemText(item));
}

void KiroLookAlbum::SaveVariantOrder() {
    if (_order.empty() || _family_count <= 0)
        return;
    GetControlSettings().WriteStandardLooks(_order.data(), _family_count);
    _order.clear();
}

void KiroLookAlbum::ReleasePreviewData() {
    SaveVariantOrder();
    _preview.sample.Free();
    if (_custom)
        _custom->ReleaseSampleRenderer();
    if (_favourites)
        _favourites->ReleasePreviewData();
}

int KiroLookAlbum::UpdateFromDocument() {
    if (_custom)
        _custom->Refresh();
    if (_favourites)
        _favourites->UpdateFromDocument();
    return 0;
}

}  // namespace fw::titler
