#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "app/uikit/library_panel.h"
#include "app/views/bgd_renderer.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/wnd.h"

namespace fw {

class Album;
class AlbumTab;
class AudioAlbum;
class GraphicAlbum;
class MenuAlbum;
class PhotoAlbum;
class TapeAlbum;
class TransitionAlbum;

// Album items dragged over the library find no place there: it answers "no drop" and refuses them.
class LibraryDropTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) override;
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
};

// The album container of the main view: it holds the album pages, shows one at a time and runs the
// background thumbnail renderer for the page shown. The scenes page is made at once; the library
// answers the view state's album questions through it.
class Library : public CWnd, public BgdRenderer, public LibraryPanel {
public:
    static constexpr UINT kControlId = 819;
    static constexpr char kClipboardFormat[] = "KestovaLibraryClipList";

    Library();
    ~Library() override;

    bool Create(CWnd* parent, const RECT& rect);
    // The clipboard format under which album items travel.
    static UINT GetClipboardFormat();
    // The scenes page, made with the library.
    TapeAlbum* GetTapeAlbum() const { return _tape_album.get(); }
    int GetAlbumType() const { return _album_type; }
    AlbumTab* GetTabs() const { return _tabs.get(); }
    // The file album pages, made (hidden) when asked for with `create`.
    AudioAlbum* GetAudioPage(bool create);
    // The photos page while photos are shown.
    GraphicAlbum* GetGraphicPage(bool create);
    PhotoAlbum* GetPhotoPage(bool create);
    MenuAlbum* GetMenuPage(bool create);
    // The album page shown.
    Album* GetCurrentAlbum() const { return _current_album; }
    // The album's place in the library, from the album skin.
    RECT GetAlbumRect() const;

    // Renderer thread.
    bool RenderStep() override;

    // LibraryPanel
    CWnd* Window() override { return this; }
    void ShowLibrary(bool show) override;
    bool OpenIntoAlbum(int type, const std::string& path) override;
    AlbumView GetAlbumView() const override;
    void ShowAlbumPage(int32_t page) override;
    int32_t AlbumSelectByKey(int32_t key, int32_t shift) override;
    int32_t AlbumSelectByMouse(int32_t index, int32_t flags) override;
    int32_t AlbumSelectByRect(const RECT& rect, int32_t flags) override;
    void ShowAlbumItem(int32_t item, bool play, bool build) override;
    void SetAlbumSelection(const std::vector<uint32_t>& indexes) override;
    void SetAlbumAnchor(int32_t anchor) override;
    void ClearAlbumSelection() override;
    // The rubber band over the page shown, from a press at `point` (library client coordinates).
    void TrackRubberBand(UINT flags, CPoint point);
    void RefreshAlbums() override;
    bool InitializeSkin() override;
    std::string GetTapeName() const override;
    ClipList* GetSceneList() override;
    bool EditScenes(ViewState::SceneEdit edit, const ViewState::SceneEditArguments& arguments) override;
    bool CanSplitScene() const override;
    void SaveScenes() override;
    void ShowFileControls(bool show) override;
    bool ShowAlbum(int type) override;
    TransitionAlbum* GetTransitionAlbum() override;
    GraphicAlbum* GetTitleAlbum(bool menu) override;
    void ApplyDefaultDurations() override;
    void InvalidatePicons(int kind) override;
    CWnd* GetCurrentAlbumWindow() const override;
    Playee* GetCurrentAlbumPlayee() const override;
    void ReleaseTapeMedia() override;

    // The commands of the page shown come after the library's own.
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    int _album_type = 0;
    // Whether the library and its page are on screen; the renderer thread reads it.
    std::atomic<bool> _shown{false};
    std::unique_ptr<TapeAlbum> _tape_album;
    LibraryDropTarget _drop_target;
    std::unique_ptr<TransitionAlbum> _transition_album;
    std::unique_ptr<AlbumTab> _tabs;
    std::unique_ptr<AudioAlbum> _audio_page;
    std::unique_ptr<GraphicAlbum> _graphic_page;
    std::unique_ptr<PhotoAlbum> _photo_page;
    std::unique_ptr<MenuAlbum> _menu_page;
    Album* _current_album = nullptr;
    // The page shown, which the renderer thread draws thumbnails for.
    std::atomic<int> _shown_album{0};
};

}  // namespace fw
