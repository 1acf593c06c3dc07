#pragma once

// The base of the title editor's albums: a skinned child panel of the library with a thumbnail
// grid and, for the albums that show files, the picture files of one folder. It scans the folder,
// fills the grid, lets the user browse for another file, makes thumbnails one at a time when the
// library's worker asks, and offers a file to drag and drop. It also holds three routines several
// albums use: the album rectangle in the main skin, a colour picker and the preview renderer.

#include <mutex>
#include <string>
#include <vector>

#include "common/bitmap/xbitmap.h"
#include "titler/ui/kit/image_list.h"
#include "titler/ui/kit/skin_dialog.h"

class COleDataSource;

namespace fw::titler {

class KCOLOR;

class KiroAlbum : public SkinDialog {
public:
    static constexpr UINT kListId = 3095;

    KiroAlbum() = default;
    KiroAlbum(UINT template_id, CWnd* parent) : SkinDialog(template_id, parent) {}
    ~KiroAlbum() override;

    // Shows or hides the album and brings it up to date.
    virtual BOOL Show(bool show) = 0;
    // From the editor's idle processing while the album is visible.
    virtual int UpdateFromDocument() { return 0; }
    // Makes at most one thumbnail; 1 when it made one. Albums of picture files are stepped by the
    // library's worker; albums whose thumbnails are titles are stepped from idle processing.
    virtual int ThumbnailStep() { return 0; }
    virtual bool StepsOnWorker() const { return true; }
    virtual bool IsAlbumFile(const std::string& name);
    // The filter of the browse dialog.
    virtual std::string FileFilter();
    virtual void SetPath(const std::string& path) { StorePath(path); }
    // Fills the grid from the given names, or from a scan of the folder when none are given.
    virtual int Refill(const std::vector<std::string>* list);

    // The rectangle every album occupies in the library panel; empty while the main skin cannot
    // be had.
    static RECT AlbumRect();
    std::string GetFolder() const;
    std::string GetPath() const;
    // Appends the album's files of the folder, in the file system's order; their number.
    int ScanFolder(std::vector<std::string>* list);
    static int SameLists(const std::vector<std::string>* a, const std::vector<std::string>* b);
    void Browse();
    bool OfferFileForDrag(int index, COleDataSource* source, UINT format);
    // The begin-drag notice of the grid: 1 when nothing was dropped.
    LRESULT BeginDrag(int item, UINT format);
    // Renders a picture file scaled into `picture` (which gives the size); 1 on success.
    static int CreateThumbnail(const std::string& path, Dib* picture);
    // Colour and opacity of a title colour; 1 when the user confirmed.
    static int PickColor(KCOLOR* colour);

    XImageListCtrl& List() { return _list; }
    const std::vector<std::string>& Files() const { return _files; }
    int ContentsLoaded() const { return _contents_loaded; }
    CSize ThumbnailSize() const { return _thumbnail_size; }

protected:
    // The worker reads the folder while it makes thumbnails: the path changes under a lock.
    void StorePath(const std::string& path);
    // The step of the albums of picture files.
    int FileThumbnailStep();
    void MakeItemThumbnail(int index);
    // Covers the album's area and cuts its background out of skin `skin_id` at the green album mark
    // of the window reference: the skin, with `picture` the cut and `offset` from skin to window; null
    // when the skin cannot be had.
    PhotoshopDoc* PlaceOnSkin(UINT skin_id, Dib& picture, POINT& offset);
    // Selects, without notice, the item named by the file-name part of the current path.
    void SelectCurrentFile();
    void RequestIdle();
    BOOL OnEraseBkgnd(CDC* dc) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    // The grid's notices, for the albums that handle them.
    virtual LRESULT OnItemChanged(int item, UINT new_state, UINT old_state);
    // An item newly selected becomes the album's path and the picture of the title's selected
    // picture objects.
    LRESULT GivePictureToSelection(int item, UINT new_state);
    virtual LRESULT OnDoubleClick();
    virtual LRESULT OnHover() { return 0; }
    virtual LRESULT OnBeginDrag(int item) { (void)item; return 1; }

    XImageListCtrl _list;
    XBitmap _background;
    std::string _path;
    mutable std::mutex _path_lock;
    std::vector<std::string> _files;
    int _contents_loaded = 0;
    CSize _thumbnail_size{0, 0};
};

// Cuts the skin's "Background" layer at `rect` into `picture` (of `bits`) and a drawable copy for
// painting; false when the layer is missing.
bool CutSkinBackground(PhotoshopDoc* skin, const RECT& rect, int bits, Dib& picture, XBitmap& drawable);

// The path with a new file-name part.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
// A path that names an existing file with something in it.
bool IsUsableFile(const std::string& path);

}  // namespace fw::titler
