#include "titler/ui/albums/picture_album.h"

#include "platform/ui/dataobject.h"
#include "titler/control/control_settings.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/panels/editor_commands.h"

namespace fw::titler {
namespace {

constexpr uint32_t kLoadMarker = SkinColor(0, 110, 255);
constexpr const char* kDragFormat = "KiroPictureList";

}  // namespace

KiroPictureAlbum::KiroPictureAlbum(CWnd*) {}

BOOL KiroPictureAlbum::OnInitDialog() {
    KiroAlbum::OnInitDialog();
    SetWindowText("KiroPictureAlbum");
    return TRUE;
}

void KiroPictureAlbum::SetPath(const std::string& path) {
    StorePath(path);
    GetControlSettings().SetPicturePath(path);
}

BOOL KiroPictureAlbum::CreateContents() {
    CWaitCursor wait;
    Dib picture;
    POINT offset{};
    PhotoshopDoc* skin = PlaceOnSkin(kSkinPicture, picture, offset);
    if (!skin)
        return FALSE;
    _load.CreateFromSkin("ALBUM_PICTURE_LOAD_BTN", kLoad, this, 1, skin, kLoadMarker, offset, &picture);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    _list.Create(this, kListId, kSkinPicture, &offset, true);
    _thumbnail_size = CSize(_list.ThumbWidth(), _list.ThumbHeight());
    _contents_loaded = 1;
    return TRUE;
}

BOOL KiroPictureAlbum::Show(bool show) {
    if (!show) {
        ShowWindow(SW_HIDE);
        return TRUE;
    }
    const std::string saved = GetControlSettings().GetPicturePath();
    if (_path != saved || _files.empty()) {
        StorePath(saved);
        Refill(nullptr);
        SelectCurrentFile();
        _contents_loaded = 1;
    }
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL KiroPictureAlbum::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kLoad) {
        Browse();
        return TRUE;
    }
    return KiroAlbum::OnCommand(wparam, lparam);
}

LRESULT KiroPictureAlbum::OnItemChanged(int item, UINT new_state, UINT) {
    return GivePictureToSelection(item, new_state);
}

LRESULT KiroPictureAlbum::OnDoubleClick() {
    const int item = _list.HitTest();
    if (item < 0)
        return 0;
    const std::string path = GetFolder() + _list.GetItemText(item);
    KGEN_DOC* document = ActiveGraphicDoc();
    if (path.empty() || !document || document->HasSelection())
        return 0;
    SetPath(path);
    document->AddPictureObject(path);
    return 0;
}

LRESULT KiroPictureAlbum::OnBeginDrag(int item) { return BeginDrag(item, RegisterClipboardFormat(kDragFormat)); }

}  // namespace fw::titler
