#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/model/view_state.h"
#include "platform/ui/win_types.h"

class CWnd;

namespace fw {

class ClipList;
class Playee;
class TransitionAlbum;
class GraphicAlbum;

// What the main view and the view state ask of the library of albums: its window and the scenes
// album's list and edits. The library lives with the albums and answers through this. UI thread.
class LibraryPanel {
public:
    virtual ~LibraryPanel() = default;

    virtual CWnd* Window() = 0;
    virtual void ShowLibrary(bool show) = 0;
    // Opens a file or folder into album `type` (0: the scenes album); false when there is no such
    // album or the file did not open.
    virtual bool OpenIntoAlbum(int type, const std::string& path) = 0;
    virtual AlbumView GetAlbumView() const = 0;
    // Turns the album shown to `page` (from 0), kept within its pages.
    virtual void ShowAlbumPage(int32_t page) = 0;
    // The album shown selects by key, mouse or rubber band (library client coordinates); each
    // gives the play position of the item to show, -1 for none.
    virtual int32_t AlbumSelectByKey(int32_t key, int32_t shift) = 0;
    virtual int32_t AlbumSelectByMouse(int32_t index, int32_t flags) = 0;
    virtual int32_t AlbumSelectByRect(const RECT& rect, int32_t flags) = 0;
    // Shows the item a selection gave (-1: none): `play` hands the page's playee to the player,
    // `build` makes its preview of the selection again.
    virtual void ShowAlbumItem(int32_t item, bool play, bool build) { (void)item, (void)play, (void)build; }
    // Exactly these items selected and drawn so, as an undo puts them back.
    virtual void SetAlbumSelection(const std::vector<uint32_t>& indexes) = 0;
    virtual void SetAlbumAnchor(int32_t anchor) = 0;
    virtual void ClearAlbumSelection() = 0;
    virtual void RefreshAlbums() = 0;
    // Lays the tabs and the pages made so far out again from the skin now chosen.
    virtual bool InitializeSkin() { return false; }

    // The scenes album.
    virtual std::string GetTapeName() const = 0;
    virtual ClipList* GetSceneList() = 0;
    virtual bool EditScenes(ViewState::SceneEdit edit, const ViewState::SceneEditArguments& arguments) = 0;
    virtual bool CanSplitScene() const = 0;
    virtual void SaveScenes() = 0;
    // The scenes album's folder box and buttons (edit mode), or the name of the file being captured.
    virtual void ShowFileControls(bool show) { (void)show; }

    // Shows album `type` (0 scenes, 1 transitions); false when the library has no such page.
    virtual bool ShowAlbum(int type) {
        (void)type;
        return false;
    }
    // The pages that exist among those of `kind` draw their thumbnails anew: 0 transitions, titles,
    // photos and menus (the movie's aspect changed); 1 scenes and menus; 2 scenes, titles, photos
    // and menus (the thumbnail background changed); 3 every page (memory purge). Others: none.
    virtual void InvalidatePicons(int kind) { (void)kind; }
    // The album page shown, as the target of the commands the main view routes to it, and the
    // playee it plays its items through; null for none.
    virtual CWnd* GetCurrentAlbumWindow() const { return nullptr; }
    virtual Playee* GetCurrentAlbumPlayee() const { return nullptr; }
    // The scenes page lets go of its media files.
    virtual void ReleaseTapeMedia() {}
    // The transitions page, made on the first ask; null when there is none.
    virtual TransitionAlbum* GetTransitionAlbum() { return nullptr; }
    // The titles, photos and disc menus pages that exist give their items the default length of
    // a still again.
    virtual void ApplyDefaultDurations() {}
    // The titles page, or the disc menus page, made on the first ask; null when there is none.
    virtual GraphicAlbum* GetTitleAlbum(bool menu) {
        (void)menu;
        return nullptr;
    }
};

// Makes the library as a child of `parent` over `rect`; null when it cannot be made.
std::unique_ptr<LibraryPanel> CreateLibraryPanel(CWnd* parent, const RECT& rect);
// The main view's library, or null before it exists.
LibraryPanel* GetLibraryPanel();
void SetLibraryPanel(LibraryPanel* panel);

}  // namespace fw
