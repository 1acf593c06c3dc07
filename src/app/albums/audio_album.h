#pragma once

#include <memory>
#include <string>

#include "app/albums/album.h"
#include "app/albums/album_file_list.h"
#include "app/model/clip_list.h"
#include "platform/object/ref_ptr.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"

namespace fw {

class MP3Playee;

// The sound album's folder: the folder shown (the setting "Sound file", kept over restarts), its
// subfolders and sound files as the page's items, and the places its folder box offers (the
// current folder, the default sounds folder and the user's music folder). The page shows the
// items as cells and the places in its box.
//
// UI thread only.
class AudioAlbum : public Album {
public:
    static constexpr UINT kTemplateId = ids::kDialogAudioAlbum;

    AudioAlbum();
    ~AudioAlbum() override;

    // Not empty, no leading blank, and a sound extension: ".wav", ".mp3", ".avi", ".mpg", ".mpa".
    static bool AcceptFile(const std::string& path);

    // The folder shown: the setting, or the folder of the file it names, without a final "/".
    std::string GetFolder() const override;
    // Shows `path` (the folder shown when empty): stores it, lists it and fills the places. With
    // `select`, the item that `path` names becomes the selection and its page is shown.
    void SetFolder(const std::string& path, bool select = false);
    // The folder above the one shown; empty at the root, where Up does nothing.
    std::string GetUpFolder() const;

    ClipList& GetClipList() override { return *_clips; }
    AlbumSnapshot* NewCell() override;
    // The base's skin, then the folder box over the skin's reference rectangle, the browse and the
    // up buttons.
    bool InitializeSkin() override;
    // A folder item opens, through the album's open command.
    void OnItemDoubleClick(AlbumSnapshot* cell) override;
    // Up: the parent of the folder shown.
    void OnUp();
    // The browse button: a file dialog, and the chosen file's folder opens with it.
    void OnBrowse();
    // An MP3 item plays through a playee of its own; anything else through the page's.
    Playee* GetPlayee() const override;
    // Nothing to play for no chosen item or a chosen folder.
    RefPtr<ClipList> BuildPlayList() override;
    // A chosen item plays at once.
    void OnPlaybackStarted() override;
    // The folder box's entries again, the folder shown selected.
    void FillFolderBox();
    CComboBox& FolderBox() { return _folder_box; }
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    // The folder shown is listed the first time the page shows.
    void OnPageShown() override;
    const AlbumItemList& GetPlaces() const { return _places; }
    const std::string& GetPreviousFolder() const { return _previous_folder; }
    // The place the folder box selects: the one that is the folder shown, else the current-folder
    // entry; -1 for none.
    int GetPlaceSelection() const;
    // The user's music folder with a final "/", made when missing; empty when there is none.
    static std::string GetMusicFolder();

protected:
    // The page has no menu.
    void OnContextMenu(CWnd*, CPoint) override {}

private:
    // The first selected or drawn-selected item; null for none.
    Clip* FirstChosen() const;
    void SetCurrentFolder(const std::string& path);
    void LoadFolder(const std::string& path);
    void CreateFolderClipList(const std::string& path);

    static constexpr UINT kBrowseButton = 1011, kUpButton = 1015, kFolderBox = 1704;
    static constexpr uint32_t kBrowseKey = 0xFF6400, kUpKey = 0xFF5A00;

    RefPtr<ClipList> _clips;
    std::unique_ptr<MP3Playee> _mp3_playee;
    DibButton _browse_button, _up_button;
    CComboBox _folder_box;
    AlbumItemList _places;
    AlbumItemList _entries;
    std::string _previous_folder;
    int _sort_mode = kSortByName;
};

}  // namespace fw
