#include "titler/ui/albums/look_favourites.h"

#include <cstdio>

#include "resources/string_ids.h"
#include "titler/klang/text_form.h"
#include "titler/model/look_table.h"
#include "titler/model/presets_doc.h"
#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {
namespace {

constexpr uint32_t kPanelMarker = SkinColor(210, 255, 0);
constexpr uint32_t kAddMarker = SkinColor(0, 110, 255), kDeleteMarker = SkinColor(0, 120, 255);

// The size as the title language writes a real ("80.", "12.5").
std::string SizeText(double size) {
    std::string text;
    FormatReal(text, size);
    return text;
}

}  // namespace

BOOL KiroLookFavorites::OnInitDialog() {
    KiroAlbum::OnInitDialog();
    SetWindowText("KiroLookFavorites");
    return TRUE;
}

BOOL KiroLookFavorites::CreateContents() {
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinLookFavorites);
    if (!skin)
        return FALSE;
    RECT panel{};
    skin->GetColorRect(kWindowReference, kPanelMarker, panel);
    MoveWindow(panel.left, panel.top, panel.right - panel.left, panel.bottom - panel.top);
    ShowWindow(SW_HIDE);
    Dib picture;
    CutSkinBackground(skin, panel, 24, picture, _background);
    const POINT offset{-panel.left, -panel.top};
    _add.CreateFromSkin("ALBUM_PRESET_ADD_BTN", kAdd, this, 1, skin, kAddMarker, offset, &picture);
    _delete.CreateFromSkin("ALBUM_PRESET_DEL_BTN", kDelete, this, 1, skin, kDeleteMarker, offset, &picture);
    _list.Create(this, kListId, kSkinLookFavorites, &offset, true);
    _thumbnail_size = CSize(_list.ThumbWidth(), _list.ThumbHeight());
    return TRUE;
}

BOOL KiroLookFavorites::Show(bool show) {
    if (show && !_contents_loaded) {
        Refill(nullptr);
        _contents_loaded = 1;
    }
    ShowWindow(show ? SW_SHOW : SW_HIDE);
    return TRUE;
}

int KiroLookFavorites::Refill(const std::vector<std::string>*) {
    PRESETS_DOC* presets = GetPresetsDoc();
    if (!presets)
        return 0;
    const int count = presets->GetCount();
    _list.SetItemCount(0);
    for (int n = 1; n <= count; ++n)
        _list.InsertItem(DescribePreset(n), nullptr, n - 1);
    RequestIdle();
    return 1;
}

std::string KiroLookFavorites::DescribePreset(int n) {
    PRESETS_DOC* presets = GetPresetsDoc();
    FONT* font = presets ? presets->GetFont(n) : nullptr;
    LOOK* look = presets ? presets->GetLook(n) : nullptr;
    if (!font || !look)
        return {};
    LOOK_TABLE& table = GetLookTable();
    std::string name;
    bool approximate = false;
    int slot = table.IndexOfEqual(look);
    if (slot < 0) {
        slot = table.IndexOfSameShape(look);
        approximate = slot >= 0;
    }
    if (slot >= 0) {
        name = table.GetName(slot);
    } else {
        char text[128];
        std::snprintf(text, sizeof text, "%s %d", LoadTranslatedString(ids::kTitlerPresetLook).c_str(), n);
        name = text;
    }
    std::string text = font->typeface + " " + SizeText(font->size) + " ";
    if (font->bold)
        text += LoadTranslatedString(ids::kTitlerBold) + " ";
    if (font->italic)
        text += LoadTranslatedString(ids::kTitlerItalic) + " ";
    if (!name.empty())
        text += LoadTranslatedString(ids::kTitlerLookWord) + " " + name + (approximate ? "*" : "");
    return text;
}

double KiroLookFavorites::ScaleForSize(double s) {
    if (s < 20)
        return 0.25;
    if (s < 80)
        return 0.25 * (1 + (s - 20) / 60);
    if (s < 300)
        return 0.5 * (1 + (s - 80) / 220);
    return 1.0;
}

int KiroLookFavorites::MakePresetThumbnail(int index) {
    PRESETS_DOC* presets = GetPresetsDoc();
    FONT* font = presets ? presets->GetFont(index + 1) : nullptr;
    LOOK* look = presets ? presets->GetLook(index + 1) : nullptr;
    if (!font || !look)
        return 0;
    Dib picture(_thumbnail_size.cx, _thumbnail_size.cy, 32);
    if (_preview.SetUp("", font, look, &picture, FontSampleCharacters(font)))
        RenderPreview(_preview, ScaleForSize(font->size));
    return _list.SetItemImage(index, &picture) ? 1 : 0;
}

int KiroLookFavorites::ThumbnailStep() {
    const int index = _list.GetNextToLoad();
    if (index < 0)
        return 0;
    MakePresetThumbnail(index);
    _list.InvalidateItem(index, false);
    return 1;
}

void KiroLookFavorites::Add() {
    PRESETS_DOC* presets = GetPresetsDoc();
    if (!presets)
        return;
    int at = _list.GetSelection();
    if (at + 1 == _list.GetItemCount())
        at = -1;
    const int made = presets->InsertPreset(at + 1);
    if (made) {
        _list.InsertItem(DescribePreset(made), nullptr, at < 0 ? _list.GetItemCount() : at);
        _list.SelectItem(made - 1, true);
    }
    RequestIdle();
}

void KiroLookFavorites::Delete() {
    PRESETS_DOC* presets = GetPresetsDoc();
    const int at = _list.GetSelection();
    if (!presets || at < 0)
        return;
    _list.DeleteItem(at);
    presets->RemovePreset(at);
    RequestIdle();
}

BOOL KiroLookFavorites::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
    case kAdd: Add(); return TRUE;
    case kDelete: Delete(); return TRUE;
    default: return KiroAlbum::OnCommand(wparam, lparam);
    }
}

LRESULT KiroLookFavorites::OnItemChanged(int item, UINT new_state, UINT) {
    if ((new_state & LVIS_SELECTED) && item >= 0)
        IssueCommand("select_style_preset", {IntArgument(item + 1)});
    return 0;
}

}  // namespace fw::titler
