#pragma once

// The library panel of the title editor: the album tab bar and, below it, one album at a time. It
// makes each album on first use, switches between them, and runs one worker thread at the lowest
// priority that decodes the picture files of the file albums into thumbnails, one per pass, while
// the user interface stays responsive. Thumbnails drawn from titles (looks, fonts) are made a step
// at a time from the editor's idle processing instead, since the title model is the UI thread's.

#include <memory>

#include "platform/system/sync.h"
#include "platform/system/thread.h"
#include "resources/dialog_ids.h"
#include "titler/ui/kit/skin_dialog.h"

namespace fw::titler {

class KiroAlbum;
class KiroAlbumTab;
class KiroBgdAlbum;
class KiroButtonAlbum;
class KiroLookAlbum;
class KiroPictureAlbum;
class KiroFontPopup;

enum : unsigned { kAlbumBackground = 0, kAlbumButtons = 1, kAlbumLooks = 2, kAlbumPictures = 4 };

class KiroLibrary : public SkinDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogTitlerLibrary;

    explicit KiroLibrary(CWnd* parent);
    ~KiroLibrary() override;

    BOOL CreateContents() override;
    BOOL OnInitDialog() override;
    // Shows the album of that kind; the result of asking for idle processing.
    BOOL SelectAlbum(unsigned kind);
    unsigned GetAlbumKind() const { return _kind; }
    KiroAlbum* GetCurrentAlbum() const { return _current; }
    // An album shown without its tab, for those who drive the worker.
    void SetCurrentAlbumForTest(KiroAlbum* album) { _current = album; }
    KiroBgdAlbum* GetBackgroundAlbum();
    KiroLookAlbum* GetLookAlbum(bool create);
    KiroPictureAlbum* GetPictureAlbum(bool create);
    KiroButtonAlbum* GetButtonAlbum(bool create);
    // Turns the active title into a menu whose first button has the picture chosen in the button
    // album, once the user confirms; false when cancelled.
    bool NewMenu();
    KiroAlbumTab* GetTabBar() const { return _tabs.get(); }
    void Show(bool show);

    // The worker.
    void PauseWorker(bool wait);
    void ResumeWorker();
    bool IsWorkerIdle();
    void StopWorker();
    bool WorkerEnded() const { return _ended.IsSet(); }

    // From the frame's idle processing: 1 when an album or the font popup still has work.
    int UpdateFromDocument();
    void ReleaseLookAlbumData();

    // The font popup the worker and the idle steps also serve (the frame's).
    static void SetFontPopup(KiroFontPopup* popup);
    static KiroFontPopup* FontPopup();

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    DWORD WorkerLoop();
    static bool Stepped(KiroAlbum* album, bool on_worker);

    unsigned _kind = kAlbumLooks;
    KiroAlbum* _current = nullptr;
    std::unique_ptr<KiroBgdAlbum> _background;
    std::unique_ptr<KiroPictureAlbum> _pictures;
    std::unique_ptr<KiroButtonAlbum> _buttons;
    std::unique_ptr<KiroLookAlbum> _looks;
    std::unique_ptr<KiroAlbumTab> _tabs;
    std::atomic<int> _paused{1};
    CriticalSection _lock;
    // Set by a resume that found the worker in a pass; read and cleared under the lock.
    bool _resume_pending = false;
    // The worker waits on run; idle is set while it has nothing to do or was paused (and from the
    // start, so that a pause that waits before the first resume returns).
    Event _run{Event::Reset::kManual, false};
    Event _ended{Event::Reset::kManual, false};
    Event _quit{Event::Reset::kManual, false};
    Event _idle{Event::Reset::kManual, true};
    Thread _worker;
    bool _first_erase_done = false;
};

// The library panel of the editor.
KiroLibrary* GetLibrary();
void SetLibrary(KiroLibrary* library);

}  // namespace fw::titler
