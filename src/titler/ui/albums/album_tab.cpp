#include "titler/ui/albums/album_tab.h"

#include <algorithm>

#include "common/bitmap/xbitmap.h"
#include "platform/ui/gdi.h"
#include "titler/model/kgen_doc.h"
#include "titler/ui/albums/kiro_library.h"
#include "titler/ui/panels/panel_host.h"

namespace fw::titler {
namespace {

constexpr uint32_t kBarMarker = SkinColor(180, 255, 0);
constexpr uint32_t kAlbumMarker = SkinColor(150, 0, 0);

struct TabRow {
    const char* skin_name;
    UINT id;
    uint32_t marker;
    unsigned kind;
};
constexpr TabRow kTabs[] = {
    {"ALBUM_TAB_BGD", KiroAlbumTab::kBackgroundTab, SkinColor(0, 80, 255), kAlbumBackground},
    {"ALBUM_TAB_BUTTON", KiroAlbumTab::kButtonTab, SkinColor(0, 100, 255), kAlbumButtons},
    {"ALBUM_TAB_LOOK", KiroAlbumTab::kLookTab, SkinColor(0, 70, 255), kAlbumLooks},
    {"ALBUM_TAB_PICTURE", KiroAlbumTab::kPictureTab, SkinColor(0, 90, 255), kAlbumPictures},
};

}  // namespace

DibButton& KiroAlbumTab::Tab(unsigned kind) {
    switch (kind) {
    case kAlbumBackground: return _background_tab;
    case kAlbumButtons: return _button_tab;
    case kAlbumPictures: return _picture_tab;
    default: return _look_tab;
    }
}

BOOL KiroAlbumTab::OnInitDialog() {
    SkinDialog::OnInitDialog();
    SetWindowText("KiroAlbumTab");
    return TRUE;
}

BOOL KiroAlbumTab::CreateContents() {
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinEditor);
    if (!skin)
        return FALSE;
    RECT bar{}, album{};
    skin->GetColorRect(kWindowReference, kBarMarker, bar);
    skin->GetColorRect(kWindowReference, kAlbumMarker, album);
    const RECT panel{std::min(bar.left, album.left), std::min(bar.top, album.top), std::max(bar.right, album.right),
                     std::max(bar.bottom, album.bottom)};
    MoveWindow(bar.left - panel.left, bar.top - panel.top, bar.right - bar.left, bar.bottom - bar.top);
    ShowWindow(SW_SHOW);
    skin->GetLayerImage(kBackgroundLayer, _picture, panel, 32);
    const POINT offset{-panel.left, -panel.top};
    for (const TabRow& row : kTabs)
        Tab(row.kind).CreateFromSkin(row.skin_name, row.id, this, DibButton::kToggle, skin, row.marker, offset,
                                     &_picture);
    _button_tab.ShowWindow(MenuEditingEnabled() ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void KiroAlbumTab::UpdateTabs(unsigned kind) {
    KiroLibrary* library = GetLibrary();
    if (!MenuEditingEnabled()) {
        if (_button_tab.m_hWnd && _button_tab.IsWindowVisible())
            _button_tab.ShowWindow(SW_HIDE);
        if (library && library->GetAlbumKind() == kAlbumButtons)
            library->SelectAlbum(kAlbumLooks);
    } else if (_button_tab.m_hWnd && !_button_tab.IsWindowVisible()) {
        _button_tab.ShowWindow(SW_SHOW);
    }
    // Menu buttons belong to menus alone: an ordinary title leaves the tab disabled.
    KGEN_DOC* document = ActiveGraphicDoc();
    if (document && document->GetEffectKind() != kEffectStill) {
        if (library && library->GetAlbumKind() == kAlbumButtons)
            library->SelectAlbum(kAlbumLooks);
        _button_tab.SetChecked(false);
        if (_button_tab.m_hWnd)
            _button_tab.EnableWindow(FALSE);
    } else if (_button_tab.m_hWnd) {
        _button_tab.EnableWindow(TRUE);
    }
    for (const TabRow& row : kTabs)
        if (Tab(row.kind).m_hWnd)
            Tab(row.kind).SetChecked(row.kind == kind);
}

BOOL KiroAlbumTab::SelectTab(unsigned kind) {
    UpdateTabs(kind);
    KiroLibrary* library = GetLibrary();
    return library ? library->SelectAlbum(kind) : FALSE;
}

BOOL KiroAlbumTab::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    for (const TabRow& row : kTabs)
        if (row.id == id) {
            SelectTab(row.kind);
            return TRUE;
        }
    return SkinDialog::OnCommand(wparam, lparam);
}

void KiroAlbumTab::OnPaint() {
    CPaintDC dc(this);
    if (_picture.IsValid()) {
        XBitmap picture(_picture);
        picture.Draw(&dc);
    }
}

}  // namespace fw::titler
