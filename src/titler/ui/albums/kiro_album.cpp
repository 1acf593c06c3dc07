/*
 * Keeps a folder of pictures, its list of names and the thumbnail grid in step around one current
 * path. The folder part of _path decides what ScanFolder finds; Refill copies those names to
 * _files and to the grid under the same indexes, and each thumbnail step later loads one picture
 * by joining folder and item text. Grid notices enter through OnNotify and go to virtual handlers,
 * from which a derived album can call GivePictureToSelection or BeginDrag. The worker thread reads
 * the path too, so writes go through StorePath and its lock.
 */
#include "titler/ui/albums/kiro_album.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/file.h"
#include "platform/system/paths.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/file_dialog.h"
#include "resources/string_ids.h"
#include "titler/klang/perform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/render/fbuf.h"
#include "titler/render/picture_file.h"
#include "titler/ui/albums/kiro_library.h"
#include "titler/ui/panels/custom_color_dialog.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {
namespace {

constexpr uint32_t kLibraryMarker = SkinColor(180, 255, 0);
constexpr uint32_t kAlbumMarker = SkinColor(150, 0, 0);

}  // namespace

bool CutSkinBackground(PhotoshopDoc* skin, const RECT& rect, int bits, Dib& picture, XBitmap& drawable) {
    if (!skin || !skin->GetLayerImage(kBackgroundLayer, picture, rect, bits))
        return false;
    // Reached only after the layer was cut, so a failed cut leaves the previous background in
    // place. The drawable is 32 bits deep whatever depth was asked for the picture.
    drawable.Release();
    drawable.Create(picture.Width(), picture.Height(), 32);
    drawable.CopyFromDib(picture);
    return true;
}

PhotoshopDoc* KiroAlbum::PlaceOnSkin(UINT skin_id, Dib& picture, POINT& offset) {
    // Hides the constant of the same name above: this mark is looked up in the album's own skin,
    // the other in the editor's skin.
    constexpr uint32_t kAlbumMarker = SkinColor(0, 255, 0);
    const RECT area = AlbumRect();
    // The window is moved before the skin is fetched, so it takes its place even when null is
    // returned.
    MoveWindow(area.left, area.top, area.right - area.left, area.bottom - area.top);
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(skin_id);
    if (!skin)
        return nullptr;
    RECT album{};
    skin->GetColorRect(kWindowReference, kAlbumMarker, album);
    CutSkinBackground(skin, album, 24, picture, _background);
    offset = POINT{-album.left, -album.top};
    return skin;
}

// The slash stays on the result, so a file name can be appended directly: "a/b.png" gives "a/". A
// bare name gives an empty folder.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsUsableFile(const std::string& path) {
    std::error_code error;
    // The error test has to come last: on failure file_size returns the largest value of its type,
    // which would pass the comparison with 0.
    return !path.empty() && std::filesystem::is_regular_file(path, error) &&
           std::filesystem::file_size(path, error) > 0 && !error;
}

KiroAlbum::~KiroAlbum() = default;

RECT KiroAlbum::AlbumRect() {
    // Read from the editor's skin each time: an editor set up again at another screen size has
    // another skin, and its albums another place.
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinEditor);
    if (!skin)
        return RECT{};
    RECT bar{}, album{};
    if (!skin->GetColorRect(kWindowReference, kLibraryMarker, bar) ||
        !skin->GetColorRect(kWindowReference, kAlbumMarker, album))
        return RECT{};
    // The library panel starts at the smaller left and top of the two marks, as in
    // KiroLibrary::CreateContents, and the album is expressed relative to that corner. A bar at
    // (600, 40) and an album from (600, 70) to (800, 570) give (0, 30, 200, 530). Both places must
    // use the same rule or albums shift inside the panel.
    const int left = std::min(bar.left, album.left), top = std::min(bar.top, album.top);
    return RECT{album.left - left, album.top - top, album.right - left, album.bottom - top};
}

bool KiroAlbum::IsAlbumFile(const std::string& name) { return IsPictureFileName(LowerExtension(name)); }

std::string KiroAlbum::FileFilter() { return LoadTranslatedString(ids::kTitlerPictureFilter); }

std::string KiroAlbum::GetFolder() const {
    // The mutex is not recursive: code already holding _path_lock must not call GetFolder, GetPath
    // or StorePath. That is why FolderOf is given _path here and not the result of GetPath.
    std::lock_guard guard(_path_lock);
    return FolderOf(_path);
}

std::string KiroAlbum::GetPath() const {
    std::lock_guard guard(_path_lock);
    return _path;
}

void KiroAlbum::StorePath(const std::string& path) {
    std::lock_guard guard(_path_lock);
    _path = path;
}

int KiroAlbum::ScanFolder(std::vector<std::string>* list) {
    if (!list)
        return 0;
    const std::string folder = GetFolder();
    std::error_code error;
    int found = 0;
    // An empty folder is read as the current directory, since an iterator over an empty path would
    // fail. Errors end the loop without throwing: a missing folder yields 0, and names found
    // before a later error stay in the list.
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find('.') != std::string::npos && IsAlbumFile(name)) {
            list->push_back(name);
            ++found;
        }
    }
    return found;
}

int KiroAlbum::SameLists(const std::vector<std::string>* a, const std::vector<std::string>* b) {
    // The order counts as well: the same names in another sequence are different lists. A null on
    // either side gives 0, even if both are null.
    return a && b && *a == *b ? 1 : 0;
}

int KiroAlbum::Refill(const std::vector<std::string>* list) {
    if (list) {
        _files = *list;
    } else {
        _files.clear();
        ScanFolder(&_files);
    }
    // The count comes first so that the items exist before their texts are set. Item i of the grid
    // and _files[i] name the same file.
    _list.SetItemCount(int(_files.size()));
    _list.RefreshAll();
    for (std::size_t i = 0; i < _files.size(); ++i)
        _list.SetItemText(int(i), _files[i]);
    // A path whose file has gone or is empty moves to the first listed file of the same folder:
    // "pics/gone.png" becomes "pics/a.png" when a.png heads the list. The virtual SetPath is used
    // so that a derived album can react.
    if (!IsUsableFile(_path)) {
        if (_files.empty())
            StorePath({});
        else
            SetPath(GetFolder() + _files.front());
    }
    SelectCurrentFile();
    RequestIdle();
    return 1;
}

void KiroAlbum::SelectCurrentFile() {
    const int found = _list.FindItem(FileNameOf(_path));
    if (found >= 0)
        _list.SelectItem(found, false);
}

void KiroAlbum::RequestIdle() { RequestEditorIdle(); }

void KiroAlbum::Browse() {
    std::string initial = _path;
    // The selected item takes precedence over the stored path as the dialog's starting file; if it
    // cannot be used, the dialog opens with no file named.
    if (const int selected = _list.GetSelection(); selected >= 0)
        initial = GetFolder() + _list.GetItemText(selected);
    if (!IsUsableFile(initial))
        initial.clear();
    const std::string filter = FileFilter();
    CFileDialog dialog(TRUE, "", initial.c_str(), OFN_HIDEREADONLY, filter.c_str(), this);
    if (dialog.DoModal() != IDOK)
        return;
    const std::string chosen = dialog.GetPathName();
    if (!IsUsableFile(chosen) || chosen == _path)
        return;
    CWaitCursor wait;
    // The new path must be stored before the scan, because ScanFolder takes its folder from it.
    SetPath(chosen);
    std::vector<std::string> fresh;
    ScanFolder(&fresh);
    // An unchanged listing skips the refill and so keeps the thumbnails already made. Otherwise
    // the worker is paused, and waited for, so that it is not stepping through the grid while the
    // items are replaced.
    if (!SameLists(&fresh, &_files)) {
        if (KiroLibrary* library = GetLibrary())
            library->PauseWorker(true);
        Refill(&fresh);
    }
    const int found = _list.FindItem(FileNameOf(chosen));
    // Unlike SelectCurrentFile, this asks for the notice, so the chosen file can take the same way
    // through OnItemChanged as a clicked one.
    if (found >= 0)
        _list.SelectItem(found, true);
}

// A result of 1 means that an item was dealt with, even if its file was unreadable, so the caller
// knows to ask again; 0 means nothing is left or the grid is not ready.
int KiroAlbum::FileThumbnailStep() {
    if (!_contents_loaded)
        return 0;
    const int index = _list.GetNextToLoad();
    if (index < 0)
        return 0;
    MakeItemThumbnail(index);
    _list.InvalidateItem(index, false);
    return 1;
}

void KiroAlbum::MakeItemThumbnail(int index) {
    const std::string path = GetFolder() + _list.GetItemText(index);
    // Width and height each fall back to the grid's cell size while _thumbnail_size is still zero.
    Dib picture(_thumbnail_size.cx > 0 ? _thumbnail_size.cx : _list.ThumbWidth(),
                _thumbnail_size.cy > 0 ? _thumbnail_size.cy : _list.ThumbHeight(), 32);
    CreateThumbnail(path, &picture);
    // A picture that cannot be read shows empty and is not tried again.
    _list.SetItemImage(index, &picture);
}

int KiroAlbum::CreateThumbnail(const std::string& path, Dib* picture) {
    if (!picture || !picture->IsValid())
        return 0;
    const int w = picture->Width(), h = picture->Height();
    PICTURE_FILE reader;
    reader.Open(path, 0, false);
    // The ratio needs the conversion to double: 160 by 120 gives 1.33, where integer division
    // would give 1. A zero height uses 1.0 to avoid dividing by zero.
    KPTR<FBUF> frame = reader.ReadScaled(SizeBox{w, h, h ? double(w) / h : 1.0});
    if (!frame) {
        TracePrintf("CreateThumbnail: Unable to create thumbnail, file %s.\n", path.c_str());
        return 0;
    }
    const int bytes = picture->BitCount() / 8;
    // Copies only the area both images share; whatever the frame does not cover keeps its previous
    // content.
    for (int y = 0; y < h && y < frame->Height(); ++y) {
        BYTE* row = picture->RowAddress(y);
        const std::uint32_t* pixels = frame->Row(y);
        for (int x = 0; x < w && x < frame->Width(); ++x) {
            BYTE* out = row + std::size_t(x) * bytes;
            // Pixels are stored lowest byte first: 0x80FF4020 is written as 20, 40, FF and, in a
            // 32-bit picture, 80. A 24-bit picture drops the top byte.
            out[0] = BYTE(pixels[x]), out[1] = BYTE(pixels[x] >> 8), out[2] = BYTE(pixels[x] >> 16);
            if (bytes == 4)
                out[3] = BYTE(pixels[x] >> 24);
        }
    }
    return 1;
}

bool KiroAlbum::OfferFileForDrag(int index, COleDataSource* source, UINT format) {
    if (!source || index < 0)
        return false;
    const std::string path = GetFolder() + _list.GetItemText(index);
    CMemFile stream(4096);
    {
        CArchive ar(&stream, CArchive::store, 4096);
        // The data is a count followed by that many strings, here one path or none; a drop target
        // has to read it in this order.
        ar.WriteCount(path.empty() ? 0 : 1);
        if (!path.empty())
            ar << path;
        ar.Close();
    }
    // The length is taken after the archive is closed, since closing flushes its buffer into the
    // stream. Writing leaves the position at the end, hence the seek before reading.
    const auto length = std::size_t(stream.GetLength());
    std::vector<BYTE> bytes(length);
    stream.SeekToBegin();
    stream.Read(bytes.data(), std::uint32_t(length));
    source->CacheData(format, bytes);
    return true;
}

LRESULT KiroAlbum::BeginDrag(int item, UINT format) {
    if (item < 0)
        return 1;
    RECT rect{};
    const bool has_rect = _list.GetItemScreenRect(item, &rect);
    COleDataSource source;
    OfferFileForDrag(item, &source, format);
    // DoDragDrop returns only when the drag is over, so the data source can live on the stack.
    const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_SCROLL, has_rect ? &rect : nullptr);
    return effect == DROPEFFECT_NONE ? 1 : 0;
}

int KiroAlbum::PickColor(KCOLOR* colour) { return EditColorWithDialog(colour, nullptr) ? 1 : 0; }

BOOL KiroAlbum::OnEraseBkgnd(CDC* dc) {
    if (_background.IsValid())
        _background.Draw(dc);
    // Reports the background as erased even when there is none, which keeps Windows from filling
    // it with the class brush.
    return TRUE;
}

BOOL KiroAlbum::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (!header || header->idFrom != kListId)
        return SkinDialog::OnNotify(wparam, lparam, result);
    // The cast is made for every notice of the grid, but the list view fields are read only in the
    // cases whose notices carry them.
    const auto* item = reinterpret_cast<const NMLISTVIEW*>(lparam);
    switch (header->code) {
    case LVN_ITEMCHANGED: *result = OnItemChanged(item->iItem, item->uNewState, item->uOldState); return TRUE;
    case NM_DBLCLK: *result = OnDoubleClick(); return TRUE;
    case NM_HOVER: *result = OnHover(); return TRUE;
    case LVN_BEGINDRAG: *result = OnBeginDrag(item->iItem); return TRUE;
    default: return SkinDialog::OnNotify(wparam, lparam, result);
    }
}

LRESULT KiroAlbum::OnItemChanged(int, UINT, UINT) { return 0; }

LRESULT KiroAlbum::GivePictureToSelection(int item, UINT new_state) {
    constexpr int kActiveDocument = 0;
    // Deselection notices are ignored. The path changes even without an active document; only the
    // command depends on one.
    if (!(new_state & LVIS_SELECTED) || item < 0)
        return 0;
    const std::string path = GetFolder() + _list.GetItemText(item);
    SetPath(path);
    if (ActiveGraphicDoc())
        IssueCommand("replace_texture", {TextArgument(path), IntArgument(kActiveDocument)});
    return 0;
}
LRESULT KiroAlbum::OnDoubleClick() { return 0; }

}  // namespace fw::titler
