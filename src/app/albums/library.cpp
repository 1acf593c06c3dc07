/*
 * Hosts the library's album pages in one child window, showing a single page at a time and
 * creating pages other than the scenes page when first asked for. Calls that page, select or play
 * go to the page held in _current_album, and do nothing or return a neutral value while it is
 * null. ShowAlbum is the step that changes that pointer after Create, and OpenIntoAlbum ends in it
 * or passes through it. A background thread started by Create draws thumbnails for the current
 * page, so it has to stop before the pages are destroyed. The skin, thumbnail reset and duration
 * calls go through the page members directly and skip those not made yet.
 */
#include "app/albums/library.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>

#include "app/albums/album.h"
#include "app/albums/album_tab.h"
#include "app/albums/audio_album.h"
#include "app/albums/graphic_album.h"
#include "app/albums/tape_album.h"
#include "app/uikit/skin.h"
#include "app/model/commands/album_commands.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/foundation/trace_log.h"
#include "app/views/movie_view.h"
#include "platform/ui/app.h"
#include "platform/ui/tracker.h"
#include "app/albums/transition_album.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "platform/object/trace.h"
#include "platform/system/thread.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/gdi.h"

namespace fw {

namespace {

// Not owned here: CreateLibraryPanel hands the panel to its caller and does not set this, so
// GetLibraryPanel returns null until SetLibraryPanel has been called.
LibraryPanel* g_library = nullptr;

// ShowAlbum checks its argument against kSceneAlbum and kMenuAlbum as the lowest and highest type,
// so a new type must stay between them or move that check.
constexpr int kSceneAlbum = 0;
constexpr int kTransitionAlbum = 1;
constexpr int kGraphicAlbum = 2, kAudioAlbum = 3, kPhotoAlbum = 4, kMenuAlbum = 5;

// A file album's page: made with no parent, created in the library, skinned and hidden.
template <typename Page>
Page* MakePage(std::unique_ptr<Page>& member, CWnd* library, bool create) {
    // A page made earlier is returned whatever `create` says; with `create` false or no library
    // window the result may be null, so callers test it.
    if (member || !create || !library->m_hWnd) return member.get();
    auto page = std::make_unique<Page>();
    // The member is still empty here, so a failed creation destroys the half-made page and a later
    // call tries again.
    if (!page->Create(Page::kTemplateId, library)) return nullptr;
    page->InitializeSkin();
    page->ShowWindow(SW_HIDE);
    member = std::move(page);
    return member.get();
}

// The rubber band over the page shown: while it moves the cells it meets are drawn selected.
class LibraryTracker : public MovieViewTracker {
public:
    // `page` is kept by reference and must outlive the tracker; TrackRubberBand keeps its tracker
    // on the stack for one drag.
    LibraryTracker(CWnd& page, int32_t flags, std::function<void(const CRect&)> live)
        : MovieViewTracker(flags), _page(page), _live(std::move(live)) {}
    void OnChangedRect(const CRect&) override {
        _live(m_rect);
        // Paints the page at once, so the cells' selected look keeps up with the moving band.
        _page.UpdateWindow();
    }

private:
    CWnd& _page;
    std::function<void(const CRect&)> _live;
};

}  // namespace

// Entering gives the same answer as moving over the window, so a change to what is accepted
// belongs in OnDragOver alone.
DROPEFFECT LibraryDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) {
    return OnDragOver(wnd, data, key_state, point);
}

DROPEFFECT LibraryDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }

// A drop ends the drag without a separate leave call, so the leave handling is run from here;
// FALSE reports that nothing was taken.
BOOL LibraryDropTarget::OnDrop(CWnd* wnd, COleDataObject*, DROPEFFECT, CPoint) {
    OnDragLeave(wnd);
    return FALSE;
}

Library::Library() = default;

Library::~Library() {
    // The thread comes first, because RenderStep reads _current_album, which points into the pages
    // released below without owning them.
    StopThread();
    _current_album = nullptr;
    _audio_page.reset();
    _graphic_page.reset();
    _photo_page.reset();
    _menu_page.reset();
    _tabs.reset();
    _transition_album.reset();
    _tape_album.reset();
}

// Window creation runs OnCreate, so a drop target that cannot be registered makes this fail too.
// The scenes page is the one page made up front, and the thread starts only once that page is
// current and _shown is set.
bool Library::Create(CWnd* parent, const RECT& rect) {
    if (!CWnd::Create(nullptr, "Library", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, kControlId))
        return false;
    _tabs = std::make_unique<AlbumTab>(this);
    if (_tabs->m_hWnd) _tabs->InitializeSkin();
    if (!MakePage(_tape_album, this, true)) {
        TracePrintf("Library::Create - the scenes page cannot be made\n");
        return false;
    }
    _current_album = _tape_album.get();
    _tape_album->ShowAlbum(true);
    _shown = true;
    // One step below normal: the pointer comes before the thumbnails.
    Start(ThreadPriority::kBelowNormal, "Library");
    SetActive(true, false);
    return true;
}

UINT Library::GetClipboardFormat() { return RegisterClipboardFormat(kClipboardFormat); }

// One step of thumbnail work for the current page. It returns true when a thumbnail was made and
// false when there is nothing to do: library hidden, no page, page not visible, or no thumbnail
// left to draw. The renderer lock is held for the whole step, including the drawing.
bool Library::RenderStep() {
    std::lock_guard shared(GetBgdRendererLock());
    if (!_shown) return false;
    Album* album = _current_album;
    if (!album || !album->IsWindowVisible()) return false;
    TraceTimedEvent("+ Library Render Snapshot", 3, 0.0f);
    const bool made = album->RenderNextThumbnail() != 0;
    TraceTimedEvent("- Library Render Snapshot", 3, 0.0f);
    return made;
}

int Library::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    if (!_drop_target.Register(this)) {
        TracePrintf("Library::OnCreate() - could not register drop target\n");
        // -1 makes Windows give up creating the window, which Create reports as false.
        return -1;
    }
    return 0;
}

void Library::OnLButtonDown(UINT flags, CPoint point) { TrackRubberBand(flags, point); }

// Selects cells with a dragged band in two phases: during the drag the page is updated live with
// the last argument true, and after it one command carries the final band. Pages without multiple
// selection ignore the drag, though the player has been stopped by then.
void Library::TrackRubberBand(UINT flags, CPoint point) {
    GetViewState().StopPlayer();
    Album* page = _current_album;
    if (!page || !page->m_hWnd) return;
    if (!page->MultiSelect()) return;
    // Drops the button bits and keeps the modifiers: Shift with the left button is 4 + 1 = 5,
    // which becomes 4.
    const int32_t selection = static_cast<int32_t>(flags & (MK_SHIFT | MK_CONTROL));
    // The band is drawn over the page, which covers the library's album place.
    CPoint at = point;
    ClientToScreen(&at);
    page->ScreenToClient(&at);
    // The tracker works in page coordinates, while selection expects library coordinates. With the
    // page's client area at (10, 40) in the library, a band of (0, 0, 50, 30) becomes (10, 40, 60,
    // 70).
    const auto to_library = [this, page](CRect r) {
        page->ClientToScreen(&r);
        ScreenToClient(&r);
        return r;
    };
    LibraryTracker tracker(*page, selection,
                           [&](const CRect& r) { page->SelectViaTrackerRect(to_library(r), selection, true); });
    tracker.TrackRubberBand(page, at, TRUE);
    CRect band = to_library(tracker.m_rect);
    AlbumSelectViaTrackerRectCommand command(band, selection);
    command.Execute(true);
}

BOOL Library::OnCmdMsg(UINT id, int code, void* extra) {
    if (CWnd::OnCmdMsg(id, code, extra)) return TRUE;
    // Commands the library does not handle itself get a second chance at the page shown.
    return _current_album && _current_album->OnCmdMsg(id, code, extra);
}

void Library::OnDestroy() {
    _shown = false;
    // Stopped here as well as in the destructor, since the window can go away while the object and
    // its pages still exist.
    StopThread();
    _drop_target.Revoke();
    CWnd::OnDestroy();
}

// Constructing the CPaintDC validates the update region; without it Windows would keep sending
// WM_PAINT.
void Library::OnPaint() { CPaintDC dc(this); }

RECT Library::GetAlbumRect() const {
    RECT album{};
    Skin skin;
    if (skin.Load(Album::kSkin)) {
        skin.GetWindowReference(Album::kAlbumKey, album);
        skin.Unload();
    }
    // A skin that fails to load or has no such rectangle leaves the width at 0, and the whole
    // client area is used instead. Without a window the empty rectangle is returned.
    if (album.right <= album.left && m_hWnd) GetClientRect(&album);
    return album;
}

AudioAlbum* Library::GetAudioPage(bool create) { return MakePage(_audio_page, this, create); }

// While the photo album is the current type this returns the photo page. Code that needs the
// titles page itself, such as GetTitleAlbum, calls MakePage on _graphic_page instead.
GraphicAlbum* Library::GetGraphicPage(bool create) {
    if (_album_type == kPhotoAlbum) return GetPhotoPage(create);
    return MakePage(_graphic_page, this, create);
}

PhotoAlbum* Library::GetPhotoPage(bool create) { return MakePage(_photo_page, this, create); }

MenuAlbum* Library::GetMenuPage(bool create) { return MakePage(_menu_page, this, create); }

TransitionAlbum* Library::GetTransitionAlbum() { return MakePage(_transition_album, this, true); }

GraphicAlbum* Library::GetTitleAlbum(bool menu) {
    if (menu) return GetMenuPage(true);
    return MakePage(_graphic_page, this, true);
}

void Library::ApplyDefaultDurations() {
    GraphicAlbum* pages[] = {_graphic_page.get(), _photo_page.get(), _menu_page.get()};
    for (GraphicAlbum* page : pages)
        if (page) page->ApplyDefaultDuration();
}

// `kind` is the row of the table: 0 resets transitions, titles, photos and menus but leaves scenes
// and sounds alone. A value outside 0 to 3 resets nothing, yet SetActive is still called.
void Library::InvalidatePicons(int kind) {
    struct Pages {
        bool scenes, transitions, titles, photos, sounds, menus;
    };
    static constexpr Pages kPages[] = {
        {false, true, true, true, false, true},  // the movie's aspect changed
        {true, false, false, false, false, true},
        {true, false, true, true, false, true},  // the thumbnail background changed
        {true, true, true, true, true, true},    // memory purge
    };
    if (kind >= 0 && kind < static_cast<int>(std::size(kPages))) {
        const Pages& pages = kPages[kind];
        auto reset = [](Album* album, bool wanted) {
            if (album && wanted) album->ResetThumbnails();
        };
        reset(_tape_album.get(), pages.scenes);
        reset(_transition_album.get(), pages.transitions);
        reset(_graphic_page.get(), pages.titles);
        reset(_photo_page.get(), pages.photos);
        reset(_audio_page.get(), pages.sounds);
        reset(_menu_page.get(), pages.menus);
    }
    SetActive(true, false);
}

CWnd* Library::GetCurrentAlbumWindow() const {
    return _current_album && _current_album->GetSafeHwnd() ? _current_album : nullptr;
}

Playee* Library::GetCurrentAlbumPlayee() const { return _current_album ? _current_album->GetPlayee() : nullptr; }

void Library::ReleaseTapeMedia() {
    if (_tape_album) _tape_album->ReleaseMedia();
}

bool Library::ShowAlbum(int type) {
    if (type < kSceneAlbum || type > kMenuAlbum) return false;
    Album* album = nullptr;
    switch (type) {
        case kSceneAlbum: album = _tape_album.get(); break;
        case kTransitionAlbum: album = GetTransitionAlbum(); break;
        // Not GetGraphicPage: _album_type still holds the previous type here, so going from photos
        // to titles would return the photo page.
        case kGraphicAlbum: album = MakePage(_graphic_page, this, true); break;
        case kAudioAlbum: album = GetAudioPage(true); break;
        case kPhotoAlbum: album = GetPhotoPage(true); break;
        case kMenuAlbum: album = GetMenuPage(true); break;
        default: break;
    }
    // Tested before any state changes, so a page that cannot be made leaves the old one shown and
    // current.
    if (!album) return false;
    if (_current_album && _current_album != album) _current_album->ShowAlbum(false);
    _album_type = type;
    _shown_album = type;
    _current_album = album;
    if (_tabs) _tabs->HighlightTab(type);
    if (album) album->ShowAlbum(true);
    SetActive(true, false);
    Invalidate(FALSE);
    return true;
}

// TRUE tells Windows the background is dealt with, which avoids a flash of erased background.
BOOL Library::OnEraseBkgnd(CDC*) { return TRUE; }

void Library::ShowLibrary(bool show) {
    ShowWindow(show ? SW_SHOW : SW_HIDE);
    _shown = show;
    // While capturing, the library shows the scenes that arrive and offers no other page.
    const bool capture = ApplicationMode() == AppMode::kCapture;
    if (capture && _album_type != kSceneAlbum) GetViewState().SetAlbumType(kSceneAlbum);
    if (_tabs) _tabs->ShowTabs(!capture);
    SetActive(show, false);
}

// Each kind has its own order. The sounds page gets its folder before it is shown, the graphic
// kinds are shown before they open the path, and the scenes page opens its file first so that a
// failure leaves the current page in place.
bool Library::OpenIntoAlbum(int type, const std::string& path) {
    if (type == kAudioAlbum) {
        AudioAlbum* sounds = GetAudioPage(true);
        if (!sounds) return false;
        sounds->SetLoaded(true);
        sounds->SetFolder(path, true);
        return ShowAlbum(kAudioAlbum);
    }
    if (type == kGraphicAlbum || type == kPhotoAlbum || type == kMenuAlbum) {
        GraphicAlbum* page = type == kGraphicAlbum ? MakePage(_graphic_page, this, true)
                             : type == kPhotoAlbum  ? static_cast<GraphicAlbum*>(GetPhotoPage(true))
                                                    : static_cast<GraphicAlbum*>(GetMenuPage(true));
        if (!page || !ShowAlbum(type)) return false;
        page->Open(path);
        page->ShowPage(0);
        std::error_code error;
        // The error_code overload does not throw; a path that does not exist counts as no
        // directory, so it is tried as an item name.
        if (!path.empty() && !std::filesystem::is_directory(path, error)) page->SelectClipByName(path);
        return true;
    }
    if (type != kSceneAlbum || !_tape_album) return false;
    if (path.empty()) {
        _tape_album->SetTapeName({});
        _tape_album->ShowPage(0);
    } else if (_tape_album->OpenFile(path, false) != 1) {
        return false;
    }
    return ShowAlbum(kSceneAlbum);
}

AlbumView Library::GetAlbumView() const {
    AlbumView view;
    if (!_current_album) return view;
    view.page = _current_album->GetPage();
    // Positions count every clip, selected or not: with only the first and third selected,
    // `selected` is {0, 2}.
    uint32_t i = 0;
    for (const RefPtr<Clip>& clip : _current_album->GetClipList().Clips()) {
        if (clip->IsSelected()) view.selected.push_back(i);
        if (clip->IsShownSelected()) view.has_drawn_selection = true;
        ++i;
    }
    view.anchor = _current_album->GetAnchor();
    return view;
}

void Library::ShowAlbumPage(int32_t page) {
    // With 3 pages, a request for 7 shows page 2 and a request for -1 shows page 0.
    if (_current_album) _current_album->ShowPage(std::clamp(page, 0, _current_album->GetPageCount() - 1));
}

int32_t Library::AlbumSelectByKey(int32_t key, int32_t shift) {
    return _current_album ? _current_album->SelectViaKeyboard(key, shift != 0) : -1;
}

int32_t Library::AlbumSelectByMouse(int32_t index, int32_t flags) {
    return _current_album ? _current_album->SelectViaMouseClick(index, flags, false) : -1;
}

void Library::ShowAlbumItem(int32_t item, bool play, bool build) {
    if (_current_album) _current_album->PlaySelection(item, play, build);
}

int32_t Library::AlbumSelectByRect(const RECT& rect, int32_t flags) {
    return _current_album ? _current_album->SelectViaTrackerRect(rect, flags, false) : -1;
}

void Library::SetAlbumSelection(const std::vector<uint32_t>& indexes) {
    if (!_current_album) return;
    const std::vector<int32_t> list(indexes.begin(), indexes.end());
    // The current anchor is passed back in, so setting a selection from outside does not move it.
    _current_album->ApplySelection(list, -1, _current_album->GetAnchor());
}

void Library::SetAlbumAnchor(int32_t anchor) {
    if (_current_album) _current_album->SetAnchor(anchor);
}

void Library::ClearAlbumSelection() {
    if (_current_album) _current_album->ClearShownSelection();
}

void Library::RefreshAlbums() {
    if (!_tape_album) return;
    _tape_album->RefreshCells(false);
    _tape_album->OnPageShown();
}

bool Library::InitializeSkin() {
    if (!m_hWnd) return false;
    bool done = !_tabs || !_tabs->m_hWnd || _tabs->InitializeSkin();
    Album* pages[] = {_tape_album.get(), _transition_album.get(), _audio_page.get(),
                      _graphic_page.get(), _photo_page.get(), _menu_page.get()};
    for (Album* page : pages)
        if (page != nullptr && page->m_hWnd) done = page->InitializeSkin() && done;
    // The page call stands before `&& done` so that one failure does not keep the remaining pages
    // from being skinned. Pages not made yet do not count as failures.
    Invalidate();
    return done;
}

std::string Library::GetTapeName() const { return _tape_album ? _tape_album->GetTapeName() : std::string(); }

ClipList* Library::GetSceneList() { return _tape_album ? &_tape_album->GetClipList() : nullptr; }

bool Library::EditScenes(ViewState::SceneEdit edit, const ViewState::SceneEditArguments& arguments) {
    return _tape_album && _tape_album->ApplyEdit(edit, arguments);
}

bool Library::CanSplitScene() const { return _tape_album && _tape_album->CanSplit(); }

void Library::SaveScenes() {
    if (_tape_album) _tape_album->SaveScenes();
}

void Library::ShowFileControls(bool show) {
    if (_tape_album) _tape_album->ShowFileControls(show);
}

// ---- The main view's library ----------------------------------------------------------------------

std::unique_ptr<LibraryPanel> CreateLibraryPanel(CWnd* parent, const RECT& rect) {
    // An empty rectangle is refused before any window is made; both failures return null, and on
    // success the caller owns the panel.
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        TracePrintf("CreateLibraryPanel - the skin gives the library no place\n");
        return nullptr;
    }
    auto library = std::make_unique<Library>();
    if (!library->Create(parent, rect)) {
        TracePrintf("CreateLibraryPanel - the library cannot be made\n");
        return nullptr;
    }
    return library;
}

LibraryPanel* GetLibraryPanel() { return g_library; }

void SetLibraryPanel(LibraryPanel* panel) { g_library = panel; }

}  // namespace fw
