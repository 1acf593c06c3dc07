#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "app/shell/library_panel.h"
#include "app/views/bgd_renderer.h"
#include "platform/ui/wnd.h"

namespace fw {

class TapePage;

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
    TapePage* GetTapePage() const { return _tape_page.get(); }
    int GetAlbumType() const { return _album_type; }

    // Renderer thread.
    bool RenderStep() override;

    // LibraryPanel
    CWnd* Window() override { return this; }
    void ShowLibrary(bool show) override;
    bool OpenIntoAlbum(int type, const std::string& path) override;
    AlbumView GetAlbumView() const override;
    void ShowAlbumPage(int32_t page) override;
    void RefreshAlbums() override;
    std::string GetTapeName() const override;
    ClipList* GetSceneList() override;
    bool EditScenes(ViewState::SceneEdit edit, const ViewState::SceneEditArguments& arguments) override;
    bool CanSplitScene() const override;
    void SaveScenes() override;

protected:
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    int _album_type = 0;
    // Whether the library and its page are on screen; the renderer thread reads it.
    std::atomic<bool> _shown{false};
    std::unique_ptr<TapePage> _tape_page;
};

}  // namespace fw
