#include "app/albums/library.h"

#include "app/albums/tape_page.h"
#include "app/model/commands/album_commands.h"
#include "app/model/view_state.h"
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

LibraryPanel* g_library = nullptr;

constexpr int kSceneAlbum = 0;
constexpr int kTransitionAlbum = 1;

// The rubber band over the page shown: while it moves the cells it meets are drawn selected.
class LibraryTracker : public MovieViewTracker {
public:
    LibraryTracker(TapePage& page, int32_t flags) : MovieViewTracker(flags), _page(page) {}
    void OnChangedRect(const CRect&) override {
        _page.SelectViaTrackerRect(m_rect, Flags(), true);
        _page.UpdateWindow();
    }

private:
    TapePage& _page;
};

}  // namespace

DROPEFFECT LibraryDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) {
    return OnDragOver(wnd, data, key_state, point);
}

DROPEFFECT LibraryDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }

BOOL LibraryDropTarget::OnDrop(CWnd* wnd, COleDataObject*, DROPEFFECT, CPoint) {
    OnDragLeave(wnd);
    return FALSE;
}

Library::Library() = default;

Library::~Library() {
    StopThread();
    _transition_album.reset();
    _tape_page.reset();
}

bool Library::Create(CWnd* parent, const RECT& rect) {
    if (!CWnd::Create(nullptr, "Library", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, kControlId))
        return false;
    _tape_page = std::make_unique<TapePage>();
    const RECT page{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    if (!_tape_page->Create(this, page)) {
        TracePrintf("Library::Create - the scenes page cannot be made\n");
        _tape_page.reset();
        return false;
    }
    _shown = true;
    // One step below normal: the pointer comes before the thumbnails.
    Start(ThreadPriority::kBelowNormal, "Library");
    SetActive(true, false);
    return true;
}

UINT Library::GetClipboardFormat() { return RegisterClipboardFormat(kClipboardFormat); }

bool Library::RenderStep() {
    std::lock_guard shared(GetBgdRendererLock());
    if (!_shown) return false;
    if (_shown_album == kTransitionAlbum) return _transition_album && _transition_album->RenderNextThumbnail();
    return _tape_page && _tape_page->RenderNextThumbnail();
}

int Library::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    if (!_drop_target.Register(this)) {
        TracePrintf("Library::OnCreate() - could not register drop target\n");
        return -1;
    }
    return 0;
}

void Library::OnLButtonDown(UINT flags, CPoint point) { TrackRubberBand(flags, point); }

void Library::TrackRubberBand(UINT flags, CPoint point) {
    GetViewState().StopPlayer();
    if (!_tape_page || !_tape_page->m_hWnd) return;
    const int32_t selection = static_cast<int32_t>(flags & (MK_SHIFT | MK_CONTROL));
    // The band is drawn over the page, which covers the library.
    CPoint at = point;
    ClientToScreen(&at);
    _tape_page->ScreenToClient(&at);
    LibraryTracker tracker(*_tape_page, selection);
    tracker.TrackRubberBand(_tape_page.get(), at, TRUE);
    CRect band = tracker.m_rect;
    _tape_page->ClientToScreen(&band);
    ScreenToClient(&band);
    AlbumSelectViaTrackerRectCommand command(band, selection);
    command.Execute(true);
}

void Library::OnDestroy() {
    _shown = false;
    StopThread();
    _drop_target.Revoke();
    CWnd::OnDestroy();
}

void Library::OnPaint() { CPaintDC dc(this); }

TransitionAlbum* Library::GetTransitionAlbum() {
    if (!_transition_album && m_hWnd) {
        RECT client{};
        GetClientRect(&client);
        auto album = std::make_unique<TransitionAlbum>();
        if (!album->Create(this, client)) {
            TracePrintf("Library::GetTransitionAlbum - the transitions page cannot be made\n");
            return nullptr;
        }
        _transition_album = std::move(album);
    }
    return _transition_album.get();
}

bool Library::ShowAlbum(int type) {
    if (type != kSceneAlbum && type != kTransitionAlbum) return false;
    TransitionAlbum* transitions = type == kTransitionAlbum ? GetTransitionAlbum() : _transition_album.get();
    if (type == kTransitionAlbum && !transitions) return false;
    _album_type = type;
    _shown_album = type;
    if (_tape_page && _tape_page->m_hWnd) _tape_page->ShowWindow(type == kSceneAlbum ? SW_SHOW : SW_HIDE);
    if (transitions) transitions->ShowPage(type == kTransitionAlbum);
    SetActive(true, false);
    return true;
}

BOOL Library::OnEraseBkgnd(CDC*) { return TRUE; }

void Library::ShowLibrary(bool show) {
    ShowWindow(show ? SW_SHOW : SW_HIDE);
    _shown = show;
    SetActive(show, false);
}

bool Library::OpenIntoAlbum(int type, const std::string& path) {
    if (type != kSceneAlbum || !_tape_page) return false;
    TapeAlbum& album = _tape_page->Album();
    if (path.empty()) {
        album.SetTapeName({});
    } else if (album.OpenFile(path) != 1) {
        _tape_page->FillCells(0);
        return false;
    }
    ShowAlbum(kSceneAlbum);
    _tape_page->FillCells(0);
    return true;
}

AlbumView Library::GetAlbumView() const {
    AlbumView view;
    if (!_tape_page) return view;
    view.page = _tape_page->GetPage();
    const ClipList& list = _tape_page->Album().GetClipList();
    uint32_t i = 0;
    for (const RefPtr<Clip>& clip : list.Clips()) {
        if (clip->IsSelected()) view.selected.push_back(i);
        if (clip->IsShownSelected()) view.has_drawn_selection = true;
        ++i;
    }
    view.anchor = _tape_page->GetAnchor();
    return view;
}

void Library::ShowAlbumPage(int32_t page) {
    if (_tape_page) _tape_page->ShowPage(page);
}

int32_t Library::AlbumSelectByKey(int32_t key, int32_t shift) {
    return _tape_page ? _tape_page->SelectViaKeyboard(key, shift != 0) : -1;
}

int32_t Library::AlbumSelectByMouse(int32_t index, int32_t flags) {
    return _tape_page ? _tape_page->SelectViaMouseClick(index, flags, false) : -1;
}

int32_t Library::AlbumSelectByRect(const RECT& rect, int32_t flags) {
    if (!_tape_page || !_tape_page->m_hWnd || !m_hWnd) return -1;
    CRect band = rect;
    ClientToScreen(&band);
    _tape_page->ScreenToClient(&band);
    return _tape_page->SelectViaTrackerRect(band, flags, false);
}

void Library::SetAlbumSelection(const std::vector<uint32_t>& indexes) {
    if (_tape_page) _tape_page->SetSelection(indexes);
}

void Library::SetAlbumAnchor(int32_t anchor) {
    if (_tape_page) _tape_page->SetAnchor(anchor);
}

void Library::ClearAlbumSelection() {
    if (_tape_page) _tape_page->ClearShownSelection();
}

void Library::RefreshAlbums() {
    if (_tape_page) _tape_page->FillCells(_tape_page->GetFirstVisible());
}

std::string Library::GetTapeName() const { return _tape_page ? _tape_page->Album().GetTapeName() : std::string(); }

ClipList* Library::GetSceneList() { return _tape_page ? &_tape_page->Album().GetClipList() : nullptr; }

bool Library::EditScenes(ViewState::SceneEdit edit, const ViewState::SceneEditArguments& arguments) {
    if (!_tape_page) return false;
    const bool done = _tape_page->Album().ApplyEdit(edit, arguments);
    _tape_page->FillCells(_tape_page->GetFirstVisible());
    return done;
}

bool Library::CanSplitScene() const { return _tape_page && _tape_page->Album().CanSplit(); }

void Library::SaveScenes() {
    if (_tape_page) _tape_page->Album().SaveScenes();
}

// ---- The main view's library ----------------------------------------------------------------------

std::unique_ptr<LibraryPanel> CreateLibraryPanel(CWnd* parent, const RECT& rect) {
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
