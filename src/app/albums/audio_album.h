#pragma once

#include <string>

#include "app/albums/album_file_list.h"
#include "app/model/clip_list.h"
#include "platform/object/ref_ptr.h"

namespace fw {

// The sound album's folder: the folder shown (the setting "Sound file", kept over restarts), its
// subfolders and sound files as the page's items, and the places its folder box offers (the
// current folder, the default sounds folder and the user's music folder). The page shows the
// items as cells and the places in its box.
//
// UI thread only.
class AudioAlbum {
public:
    AudioAlbum();

    // Not empty, no leading blank, and a sound extension: ".wav", ".mp3", ".avi", ".mpg", ".mpa".
    static bool AcceptFile(const std::string& path);

    // The folder shown: the setting, or the folder of the file it names, without a final "/".
    std::string GetFolder() const;
    // Shows `path` (the folder shown when empty): stores it, lists it and fills the places.
    void SetFolder(const std::string& path);
    // The folder above the one shown; empty at the root, where Up does nothing.
    std::string GetUpFolder() const;

    ClipList& GetClipList() { return *_clips; }
    const AlbumItemList& GetPlaces() const { return _places; }
    const AlbumItemList& GetEntries() const { return _entries; }
    const std::string& GetPreviousFolder() const { return _previous_folder; }
    // The place the folder box selects: the one that is the folder shown, else the current-folder
    // entry; -1 for none.
    int GetPlaceSelection() const;
    // The user's music folder with a final "/", made when missing; empty when there is none.
    static std::string GetMusicFolder();

private:
    void SetCurrentFolder(const std::string& path);
    void LoadFolder(const std::string& path);
    void CreateFolderClipList(const std::string& path);

    RefPtr<ClipList> _clips;
    AlbumItemList _places;
    AlbumItemList _entries;
    std::string _previous_folder;
    int _sort_mode = kSortByName;
};

}  // namespace fw
