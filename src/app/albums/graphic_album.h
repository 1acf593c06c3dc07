#pragma once

#include <string>
#include <vector>

#include "app/albums/album.h"
#include "app/albums/album_file_list.h"
#include "app/model/clip_list.h"
#include "platform/object/ref_ptr.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"

namespace fw {

// The titles and graphics album's folders and items: title and picture files of one folder as
// clips, the folder box's entries (the subfolders of the base folder and the last folder outside
// it), and one folder tree per movie aspect side by side ("Titles" and "Titles 16x9"), switched
// when the movie's aspect changes. The folders are kept in the settings.
//
// UI thread only.
class GraphicAlbum : public Album {
public:
    static constexpr UINT kTemplateId = ids::kDialogGraphicAlbum;

    GraphicAlbum();
    // `multi_select` false: a click selects one item alone.
    explicit GraphicAlbum(bool multi_select);
    ~GraphicAlbum() override = default;
    GraphicAlbum(const GraphicAlbum&) = delete;
    GraphicAlbum& operator=(const GraphicAlbum&) = delete;

    // The folder names of the two trees.
    virtual std::string GetFourThreeFolderName() const;
    virtual std::string GetWideFolderName() const;
    // `path` with every element that names the other aspect's tree turned to this aspect's.
    virtual std::string ToAspectFolder(const std::string& path) const;

    // Folders end in "/". The base folder holds the trees' subfolders; the default one is shown
    // first; the own folder takes new titles.
    virtual std::string GetBaseFolder() const;
    std::string GetDefaultFolder() const;
    std::string GetOwnFolder() const;
    // The folder shown.
    std::string GetFolder() const override;
    // Where the titler saves a new title: the own folder while the folder shown lies in the base
    // folder, else the folder shown.
    std::string GetSaveFolder() const;

    // Shows `path` (the folder shown when empty): its items and the folder box. A folder box with
    // no entry for the folder shown opens the default folder instead, once.
    void Open(const std::string& path);
    // The page is shown in a movie of `aspect` (1 for 16:9): a changed aspect switches the tree.
    void ShowForAspect(int aspect);
    // A title the titler saved: picked up when it lies in the folder shown or in the base folder.
    void AddFile(const std::string& path);
    int GetAspect() const { return _aspect; }

    // Checked: the movie is 16:9; enabled while the movie's aspect is still free and the page shows
    // an item.
    void GetThumbnailAspectState(bool& checked, bool& enabled) const override;
    // Gives the movie the aspect and shows the folder of the other tree.
    void SetThumbnailAspect(bool wide) override;
    // The browse button: one picture or title file from anywhere, opened with its folder.
    void OnBrowse();
    // Whether `path` draws as a picture or title at the preview size; `error` is then 0, else the
    // file's load error (a string id) when it is 2 or more, else 0.
    static bool CheckGraphicFile(const std::string& path, int& error);
    // The browse dialog's filter.
    virtual std::string GetFileFilter() const;
    // Opens `path` (a folder, or a file to select in its folder) through the album's undoable
    // open command.
    virtual void ExecuteOpenCommand(const std::string& path);

    // The album's item for a title or picture file; null for any other name.
    virtual RefPtr<Clip> CreateClip(const std::string& path, int32_t track) const;
    // The track an item of this album goes to in the movie.
    int32_t GetTrackForClip(const Clip& clip) const override;

    ClipList& GetClipList() override { return *_clips; }
    // The base's skin, then the folder box over the skin's reference rectangle and the browse
    // button; PlaceOwnButtons adds a kind's own.
    bool InitializeSkin() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    CComboBox& FolderBox() { return _folder_box; }
    // The folder shown is listed the first time the page shows, and again for a changed aspect.
    void OnPageShown() override;
    // The cells of items that the movie uses show the in-use mark.
    void MarkUsedItems();
    // Large thumbnail cells, their thumbnails in the movie's aspect.
    AlbumSnapshot* NewCell() override;
    // A title's transparent parts show the thumbnail background the settings choose: the cell's
    // frame (1) or black (0 and 2).
    void RenderCellPicture(AlbumSnapshot& cell, const RECT& rect) override;
    int GetThumbnailAspectFor(const Clip&) const override { return _aspect == 1 ? 1 : 0; }
    const AlbumItemList& GetFolders() const { return _folders; }
    // The folder box's entries (display names) and the one selected (-1 none).
    const std::vector<std::string>& GetFolderBoxTexts() const { return _box_texts; }
    int GetFolderBoxSelection() const { return _box_selection; }
    // The folder of the folder box's selection; empty when nothing is selected.
    std::string GetSelectedFolder() const;
    // Every item takes the graphic duration of the settings, laid end to end again.
    void ApplyDefaultDuration();

protected:
    // The album's folder settings: the tree's folder (whose parent is the base folder), the folder
    // shown and the last folder shown outside the base folder.
    virtual std::string GetPathSetting() const;
    virtual std::string GetWorkingSetting() const;
    virtual void SetWorkingFolder(const std::string& path);
    virtual std::string GetCustomFolder() const;
    virtual void SetCustomFolder(const std::string& path);
    // The names of the default and the own folder inside the base folder.
    virtual std::string GetDefaultFolderName() const;
    virtual std::string GetOwnFolderName() const;
    // Fills `folders` with what the folder box offers.
    virtual void BuildFolderList(AlbumItemList& folders) const;

    virtual void PlaceOwnButtons(Skin&) {}
    // The folder box shows the box's entries, the folder shown selected.
    void ShowFolderBox();
    static constexpr UINT kImportButton = 1009, kFolderBox = 1705;
    static constexpr uint32_t kImportKey = 0xFF6400, kUpKey = 0xFF5A00;

private:
    void ChangeFolder(const std::string& path);
    void LoadFolder(const std::string& folder);
    // False when the folder shown has no entry in the box.
    bool FillFolderBox();
    std::string SwitchFolderToAspect();

    RefPtr<ClipList> _clips;
    DibButton _import_button;
    CComboBox _folder_box;
    int _aspect = -1;
    AlbumItemList _folders;
    std::vector<std::string> _box_texts;
    int _box_selection = -1;
};

// The photo album: the same listing from the user's pictures folder, without aspect trees. Its
// folder box offers the folder shown, its subfolders and one way back (to the base folder, or at
// the base folder to the last folder outside it); Up goes to the parent. Photos go to the video
// track.
class PhotoAlbum : public GraphicAlbum {
public:
    std::string GetBaseFolder() const override;
    int32_t GetTrackForClip(const Clip& clip) const override;
    // Photos have no aspect trees: a folder of the user's named like one stays as it is.
    std::string ToAspectFolder(const std::string& path) const override { return path; }
    // The folder above the one shown; empty at the root, where Up does nothing.
    std::string GetUpFolder() const;
    void OnUp();
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void ExecuteOpenCommand(const std::string& path) override;
    // A double click shows the picture's folder again with the picture selected; nothing goes into
    // the movie.
    void OnItemDoubleClick(AlbumSnapshot* cell) override;
    bool InitializeSkin() override;
    BOOL OnInitDialog() override;

protected:
    std::string GetPathSetting() const override;
    std::string GetWorkingSetting() const override;
    void SetWorkingFolder(const std::string& path) override;
    std::string GetCustomFolder() const override;
    void SetCustomFolder(const std::string& path) override;
    void BuildFolderList(AlbumItemList& folders) const override;
    void PlaceOwnButtons(Skin& skin) override;

private:
    static constexpr UINT kUpButton = 1010;
    DibButton _up_button;
};

// The disc-menu album: title files that are disc menus, from a menu tree per movie aspect.
class MenuAlbum : public GraphicAlbum {
public:
    // One menu at a time: the page never extends a selection.
    MenuAlbum() : GraphicAlbum(false) {}
    std::string GetFourThreeFolderName() const override;
    std::string GetWideFolderName() const override;
    // Every file is tried: a title file makes an item, whatever its name.
    RefPtr<Clip> CreateClip(const std::string& path, int32_t track) const override;
    bool InitializeSkin() override;
    BOOL OnInitDialog() override;
    // The menus' pictures are drawn again, in the library's background.
    void RefreshThumbnails();
    void ExecuteOpenCommand(const std::string& path) override;
    // The browse dialog offers title files.
    std::string GetFileFilter() const override;
    // The album's list with its menus made playable by the titler.
    RefPtr<ClipList> BuildPlayList() override;
    // A menu that moves over its video plays as the album's looping preview.
    void OnPlaybackStarted() override;

protected:
    std::string GetPathSetting() const override;
    std::string GetWorkingSetting() const override;
    void SetWorkingFolder(const std::string& path) override;
    std::string GetCustomFolder() const override;
    void SetCustomFolder(const std::string& path) override;
    std::string GetDefaultFolderName() const override;
    std::string GetOwnFolderName() const override;
};

}  // namespace fw
