/*
 * Hosts the albums, shows one at a time and shares out the making of their thumbnails. Albums are
 * built on first request, and SelectAlbum swaps the visible one. A lowest-priority thread steps
 * albums that allow it, while UpdateFromDocument steps the others from idle time; Stepped keeps
 * each album to its own side. The thread is steered by the events _run, _idle, _quit and _ended,
 * with _lock guarding each change between running and idle. It must be stopped before the albums
 * are destroyed.
 */
#include "titler/ui/albums/kiro_library.h"

#include <algorithm>

#include "titler/klang/perform.h"
#include "titler/model/kgen_doc.h"
#include "titler/ui/albums/album_tab.h"
#include "titler/ui/albums/background_album.h"
#include "titler/ui/albums/button_album.h"
#include "titler/ui/albums/font_popup.h"
#include "titler/ui/albums/look_album.h"
#include "titler/ui/albums/picture_album.h"
#include "titler/ui/kit/translated_dialog.h"
#include "titler/ui/view/kgen_view.h"

namespace fw::titler {
namespace {

constexpr uint32_t kFrameAreaMarker = SkinColor(200, 0, 0);
// This mark and the next must match the two that KiroAlbum::AlbumRect looks for, since both
// compute the panel's corner from them.
constexpr uint32_t kTabBarMarker = SkinColor(180, 255, 0);
constexpr uint32_t kAlbumMarker = SkinColor(150, 0, 0);
constexpr DWORD kStopWaitMs = 10000;
constexpr UINT kNewMenuDialog = 5006;

// Neither pointer owns its object; the library's destructor and the popup's destructor clear them.
KiroLibrary* g_library = nullptr;
KiroFontPopup* g_font_popup = nullptr;

// Makes a skinned child album once, from its template or from one built in memory.
template <class Album>
Album* MakeAlbum(std::unique_ptr<Album>& slot, CWnd* parent, bool visible) {
    // The visible flag counts only on the first call, and only for an album without a resource
    // template. Later calls return the same album unchanged.
    if (!slot) {
        slot = std::make_unique<Album>(parent);
        if (Album::kTemplate)
            slot->Create(Album::kTemplate, parent);
        else
            slot->CreateFromTemplate(WS_CHILD | (visible ? WS_VISIBLE : 0), false, parent);
        slot->CreateContents();
    }
    return slot.get();
}

}  // namespace

KiroLibrary* GetLibrary() { return g_library; }
void SetLibrary(KiroLibrary* library) { g_library = library; }
void KiroLibrary::SetFontPopup(KiroFontPopup* popup) { g_font_popup = popup; }
KiroFontPopup* KiroLibrary::FontPopup() { return g_font_popup; }

KiroLibrary::KiroLibrary(CWnd* parent) : SkinDialog(kTemplate, parent) {
    // Reset before the thread starts: StopWorker takes a set _ended to mean that the thread has
    // finished, and a later reset could wipe out the thread's own signal.
    _ended.ResetEvent();
    _worker.Start("album thumbs", [this](Thread&) { return WorkerLoop(); });
    _worker.SetPriority(ThreadPriority::kLowest);
}

KiroLibrary::~KiroLibrary() {
    // Comes first because the thread calls into the album behind _current, which the resets below
    // destroy.
    StopWorker();
    _background.reset();
    _looks.reset();
    _pictures.reset();
    _buttons.reset();
    _tabs.reset();
    if (g_library == this)
        g_library = nullptr;
}

BOOL KiroLibrary::OnInitDialog() {
    SkinDialog::OnInitDialog();
    _tabs = std::make_unique<KiroAlbumTab>();
    SetWindowText("KiroLibrary");
    return TRUE;
}

BOOL KiroLibrary::CreateContents() {
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinEditor);
    if (!skin)
        return FALSE;
    RECT frame{}, bar{}, album{};
    skin->GetColorRect(kWindowReference, kFrameAreaMarker, frame);
    skin->GetColorRect(kWindowReference, kTabBarMarker, bar);
    skin->GetColorRect(kWindowReference, kAlbumMarker, album);
    // The panel is the smallest rectangle around both marks, then moved relative to the frame
    // mark. A bar from (600, 40) to (800, 70), an album from (600, 70) to (800, 570) and a frame
    // at (10, 20) give a panel at (590, 20), 200 wide and 530 high.
    RECT panel{std::min(bar.left, album.left), std::min(bar.top, album.top), std::max(bar.right, album.right),
               std::max(bar.bottom, album.bottom)};
    MoveWindow(panel.left - frame.left, panel.top - frame.top, panel.right - panel.left, panel.bottom - panel.top);
    ShowWindow(SW_SHOW);
    if (!_tabs)
        _tabs = std::make_unique<KiroAlbumTab>();
    // Object and window are tested separately, as OnInitDialog makes the object alone. A repeated
    // call just moves the panel.
    if (!_tabs->m_hWnd) {
        _tabs->CreateFromTemplate(WS_CHILD | WS_VISIBLE, false, this);
        _tabs->CreateContents();
    }
    return TRUE;
}

KiroBgdAlbum* KiroLibrary::GetBackgroundAlbum() { return MakeAlbum(_background, this, false); }

KiroLookAlbum* KiroLibrary::GetLookAlbum(bool create) {
    return create ? MakeAlbum(_looks, this, true) : _looks.get();
}

KiroPictureAlbum* KiroLibrary::GetPictureAlbum(bool create) {
    return create ? MakeAlbum(_pictures, this, false) : _pictures.get();
}

KiroButtonAlbum* KiroLibrary::GetButtonAlbum(bool create) {
    return create ? MakeAlbum(_buttons, this, false) : _buttons.get();
}

bool KiroLibrary::NewMenu() {
    // Happens before the question is asked, so the button album stays selected even if the user
    // cancels.
    SelectAlbum(kAlbumButtons);
    RequestEditorIdle();
    TranslatedDialog confirm(kNewMenuDialog, this);
    if (confirm.DoModal() != IDOK)
        return false;
    // Fetched after the dialog closes, so the document used is the one active at that moment. The
    // result is true even when no button could be added.
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return false;
    document->SetEffectKind(kEffectStill);
    if (KiroButtonAlbum* album = GetButtonAlbum(true))
        album->ApplySelectedToDocument();
    return true;
}

BOOL KiroLibrary::SelectAlbum(unsigned kind) {
    KiroAlbum* old = _current;
    // Stored before UpdateTabs so that the test after it can detect a change. If the tabs move the
    // choice from kAlbumButtons to another album, _kind no longer equals kind and this call leaves
    // _current alone.
    _kind = kind;
    KiroAlbum* chosen = old;
    switch (kind) {
    case kAlbumBackground: chosen = GetBackgroundAlbum(); break;
    case kAlbumLooks: chosen = GetLookAlbum(true); break;
    case kAlbumPictures: chosen = GetPictureAlbum(true); break;
    case kAlbumButtons: chosen = GetButtonAlbum(true); break;
    default: break;
    }
    if (_tabs && _tabs->m_hWnd)
        _tabs->UpdateTabs(kind);
    // The tabs chose another album themselves (menu buttons belong to menus alone).
    if (_kind != kind)
        return TRUE;
    // An unknown kind keeps the old album, which is then hidden and shown again, as is an album
    // chosen twice.
    if (old)
        old->Show(false);
    _current = chosen;
    if (_current)
        _current->Show(true);
    // The view shows menu-button highlights only beside the button album.
    if (KGEN_DOC* document = ActiveGraphicDoc())
        if (KGEN_VIEW* view = GetDocumentView(document); view && view->m_hWnd)
            view->Invalidate(TRUE);
    Invalidate(TRUE);
    RequestEditorIdle();
    return TRUE;
}

BOOL KiroLibrary::OnEraseBkgnd(CDC*) {
    // The first album is chosen at the first erase, not at creation. The flag is set beforehand
    // because SelectAlbum invalidates the window and so causes further erases.
    if (!_first_erase_done) {
        _first_erase_done = true;
        SelectAlbum(_kind);
    }
    return TRUE;
}

void KiroLibrary::Show(bool show) {
    if (_current)
        _current->Show(show);
    if (show) {
        ResumeWorker();
        ShowWindow(SW_SHOW);
        RequestEditorIdle();
    } else {
        {
            std::lock_guard guard(_lock);
            // Pauses without waiting, so a thumbnail already begun may still be finished after the
            // panel is hidden.
            _paused = 1;
            _resume_pending = false;
        }
        ShowWindow(SW_HIDE);
    }
}

bool KiroLibrary::Stepped(KiroAlbum* album, bool on_worker) {
    // The step comes last and runs only if all other conditions hold. IsWindowVisible also checks
    // the parents, so hiding the library stops its albums' steps.
    return album && album->m_hWnd && album->StepsOnWorker() == on_worker && ::IsWindowVisible(album->m_hWnd) &&
           album->ThumbnailStep() != 0;
}

DWORD KiroLibrary::WorkerLoop() {
    while (!_quit.IsSet()) {
        _run.Wait();
        if (_quit.IsSet())
            continue;
        // A step that found work starts the next pass at once, unless a pause came meanwhile; then
        // control falls through to the idle section. KiroFontPopup declines the worker, so it is
        // not drawn here.
        if (Stepped(g_font_popup, true) && !_paused)
            continue;
        if (Stepped(_current, true) && !_paused)
            continue;
        std::lock_guard guard(_lock);
        // A resume that came while this pass was looking for work asks for another pass: without
        // it the worker would fall idle over the work that resume announced.
        if (_resume_pending) {
            _resume_pending = false;
            continue;
        }
        // Both events change under the lock, so ResumeWorker sees either a running pass or a fully
        // idle worker, not a state between them.
        _idle.Set();
        _run.ResetEvent();
    }
    _ended.Set();
    return 0;
}

void KiroLibrary::ResumeWorker() {
    std::lock_guard guard(_lock);
    _paused = 0;
    // The worker is still in a pass: it takes one more before it may fall idle.
    if (_run.IsSet()) {
        _resume_pending = true;
        return;
    }
    // _idle is reset before the worker is released; otherwise a PauseWorker(true) soon afterwards
    // could return on the old signal while a pass is running.
    _idle.ResetEvent();
    _run.Set();
}

void KiroLibrary::PauseWorker(bool wait) {
    {
        std::lock_guard guard(_lock);
        _paused = 1;
        _resume_pending = false;
    }
    // The wait is outside the lock because the worker needs that lock to set _idle; holding it
    // here would deadlock.
    if (wait)
        _idle.Wait();
}

bool KiroLibrary::IsWorkerIdle() {
    std::lock_guard guard(_lock);
    return !_run.IsSet();
}

void KiroLibrary::StopWorker() {
    // Makes repeated calls harmless, which is needed since OnDestroy, the destructor and
    // ReleaseLookAlbumData all stop the worker.
    if (_ended.IsSet() || !_worker.IsRunning()) {
        _worker.Join(0);
        return;
    }
    {
        std::lock_guard guard(_lock);
        // _quit is set before _run, so a worker woken from its wait finds the request and leaves
        // the loop without another step.
        _quit.Set();
        _run.Set();
    }
    // The first wait lasts at most 10000 ms and the second has no limit, so this returns only once
    // the loop has ended.
    if (!_ended.Wait(kStopWaitMs))
        _ended.Wait();
    _worker.Join();
}

int KiroLibrary::UpdateFromDocument() {
    if (!m_hWnd || !IsWindowVisible())
        return 0;
    if (_tabs && _tabs->m_hWnd)
        _tabs->UpdateTabs(_kind);
    int more = _current ? _current->UpdateFromDocument() : 0;
    // The title-drawn thumbnails: one step per idle call, the font popup's first.
    if (!_paused && (Stepped(g_font_popup, false) || Stepped(_current, false)))
        more = 1;
    return more ? 1 : 0;
}

void KiroLibrary::ReleaseLookAlbumData() {
    // The preview data is released only after the thread has ended. ResumeWorker starts no new
    // thread, so worker-made thumbnails end here, while idle steps can go on.
    StopWorker();
    if (_looks)
        _looks->ReleasePreviewData();
}

BOOL KiroLibrary::OnCommand(WPARAM wparam, LPARAM lparam) { return SkinDialog::OnCommand(wparam, lparam); }

void KiroLibrary::OnDestroy() {
    // Stops the thread before the base class handles the destruction, so no step is running while
    // the windows go away.
    StopWorker();
    SkinDialog::OnDestroy();
}

}  // namespace fw::titler
