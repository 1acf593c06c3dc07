#pragma once

#include <string>
#include <vector>

#include "app/albums/album_file_list.h"
#include "app/model/clip_list.h"
#include "platform/object/ref_ptr.h"

namespace fw {

// The titles and graphics album's folders and items: title and picture files of one folder as
// clips, the folder box's entries (the subfolders of the base folder and the last folder outside
// it), and one folder tree per movie aspect side by side ("Titles" and "Titles 16x9"), switched
// when the movie's aspect changes. The folders are kept in the settings.
//
// UI thread only.
class GraphicAlbum {
public:
    GraphicAlbum();

    // The folder names of the two trees.
    static std::string GetFourThreeFolderName();
    static std::string GetWideFolderName();
    // `path` with every element that names the other aspect's tree turned to this aspect's.
    std::string ToAspectFolder(const std::string& path) const;

    // Folders end in "/". The base folder holds the trees' subfolders; the default one is shown
    // first; the own folder takes new titles.
    std::string GetBaseFolder() const;
    std::string GetDefaultFolder() const;
    std::string GetOwnFolder() const;
    // The folder shown.
    std::string GetFolder() const;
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

    // The album's item for a title or picture file; null for any other name.
    static RefPtr<Clip> CreateClip(const std::string& path, int32_t track);

    ClipList& GetClipList() { return *_clips; }
    const AlbumItemList& GetFolders() const { return _folders; }
    // The folder box's entries (display names) and the one selected (-1 none).
    const std::vector<std::string>& GetFolderBoxTexts() const { return _box_texts; }
    int GetFolderBoxSelection() const { return _box_selection; }

private:
    void ChangeFolder(const std::string& path);
    void LoadFolder(const std::string& folder);
    // False when the folder shown has no entry in the box.
    bool FillFolderBox();
    std::string SwitchFolderToAspect();

    RefPtr<ClipList> _clips;
    int _aspect = -1;
    AlbumItemList _folders;
    std::vector<std::string> _box_texts;
    int _box_selection = -1;
};

}  // namespace fw
