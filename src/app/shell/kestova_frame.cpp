/*
 * Runs the program's main window, from its first paint to the end of the message loop. WindowProc
 * is the hub: it routes layout, memory, activation, session and device messages to private
 * handlers and leaves the rest to CFrameWnd. The first non-client paint runs the initial layout,
 * which fixes the track size and sets the flag that lets later position changes be recorded in the
 * settings. Closing, session end and running out of memory all lead into Shutdown, where the
 * shutting-down flag on the application object suppresses the question about saving. Key messages
 * are filtered separately, before dispatch.
 */
#include "app/shell/kestova_frame.h"

#include <algorithm>

#include "app/export/conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/uikit/program_messages.h"
#include "app/foundation/settings.h"
#include "app/media/files/media_file.h"
#include "app/model/movie.h"
#include "app/shell/capture/capture_wnd.h"
#include "app/shell/player/player.h"
#include "app/views/bgd_renderer.h"
#include "app/shell/about_dlg.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/shell/music/music_client.h"
#include "app/uikit/movie_panel.h"
#include "app/uikit/toolbox_panel.h"
#include "app/uikit/message_box.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/small_dialogs.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/mdi.h"
#include "resources/accelerator_ids.h"
#include "resources/command_ids.h"
#include "resources/menu_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Not an owner: the constructor sets it and the destructor clears it, so Get answers null outside
// a frame's life.
KestovaFrame* g_frame = nullptr;

// The capture window's stop command, and the command that tells the titler control the program
// came to the front.
constexpr UINT kStopCaptureCommand = ids::kCommandStopCapture,
               kTitlerActivateCommand = ids::kCommandTitlerActivate;

// Commands that the titler control owns while the title editor is open.
bool IsTitlerCommand(UINT id) { return (id >= 37000 && id <= 37073) || (id >= 37076 && id <= 37099); }

}  // namespace

KestovaFrame::KestovaFrame() { g_frame = this; }

KestovaFrame::~KestovaFrame() {
    // Comes first, so that the memory monitor has no pointer to a frame that is being taken apart.
    MemoryMonitor::SetMessageTarget(nullptr);
    if (_background && _background->GetSafeHwnd()) _background->DestroyWindow();
    _background.reset();
    // The test keeps the pointer of a frame constructed after this one from being wiped.
    if (g_frame == this) g_frame = nullptr;
}

KestovaFrame* KestovaFrame::Get() { return g_frame; }

BOOL KestovaFrame::LoadFrame(UINT id, DWORD style, CWnd* parent) {
    if (!CFrameWnd::LoadFrame(id, style, parent)) return FALSE;
    if (HACCEL table = ::LoadAccelerators(ids::kAcceleratorsMain)) SetAccelerators(table);
    // Registered only once the window exists, because Send and Post drop their message while
    // m_hWnd is null.
    MemoryMonitor::SetMessageTarget(this);
    return TRUE;
}

int KestovaFrame::OnCreate(CREATESTRUCT* cs) { return CFrameWnd::OnCreate(cs); }

// Both sides must match one pair: 1280 x 1024 passes, 1280 x 720 does not.
bool KestovaFrame::IsStandardScreenSize(int width, int height) {
    return (width == 800 && height == 600) || (width == 1024 && height == 768) || (width == 1280 && height == 1024) ||
           (width == 1600 && height == 1200);
}

// ---- Menu bar ---------------------------------------------------------------------------------------

void KestovaFrame::BuildMenuBar() {
    // On a rebuild the old bar is detached from the window before it is destroyed, so the window
    // never refers to a dead menu.
    if (_menu_bar.m_hMenu) {
        SetMenu(nullptr);
        _menu_bar.DestroyMenu();
    }
    if (!_menu_bar.LoadMenu(ids::kMenuMainBar)) {
        TracePrintf("KestovaFrame::BuildMenuBar - the menu bar cannot be loaded\n");
        return;
    }
    // Every text goes through the translation; the command ids stay.
    std::function<void(CMenu&)> translate = [&](CMenu& menu) {
        for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
            const UINT item_id = menu.GetMenuItemID(static_cast<int>(i));
            // Separators have id 0 and are skipped. A popup entry reports an id of all one bits,
            // so it passes on to be translated and descended into.
            if (item_id == 0) continue;
            AString text = menu.GetMenuString(i, MF_BYPOSITION);
            if (text.Translate()) {
                if (CMenu* sub = menu.GetSubMenu(static_cast<int>(i))) {
                    // Changing a popup's text needs its submenu handle passed again, with
                    // MF_POPUP; otherwise the entry would turn into a plain command.
                    menu.ModifyMenu(i, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub->m_hMenu), text);
                } else {
                    // ModifyMenu replaces the item's state along with its text, so the greyed bit
                    // is read back and kept. Other state bits, such as a check mark, are not
                    // carried over.
                    menu.ModifyMenu(i, MF_BYPOSITION | MF_STRING | (menu.GetMenuState(i, MF_BYPOSITION) & MF_GRAYED),
                                    item_id, text);
                }
            }
            if (CMenu* sub = menu.GetSubMenu(static_cast<int>(i))) translate(*sub);
        }
    };
    translate(_menu_bar);
    SetMenu(&_menu_bar);
    DrawMenuBar();
    // The view goes below the bar.
    RecalcLayout();
}

void KestovaFrame::OnInitMenuPopup(CMenu* popup, UINT index, BOOL system) {
    if (!_menus_enabled) {
        // Items are greyed by position, so that popup entries without a command id are reached
        // too; the base class is not called, as its updating could enable them again.
        for (UINT i = 0; i < 100 && i < popup->GetMenuItemCount(); ++i) popup->EnableMenuItem(i, MF_BYPOSITION | MF_GRAYED);
        return;
    }
    KestovaView* view = GetApp() ? GetApp()->GetMainView() : nullptr;
    if (view && view->IsTitleEditorActive()) {
        for (UINT i = 0; i < 25 && i < popup->GetMenuItemCount(); ++i) {
            // One titler command among the first 25 items hands the whole popup to the titler
            // window and ends the search. The ids have a gap: 37073 and 37076 count, 37074 and
            // 37075 do not.
            if (IsTitlerCommand(popup->GetMenuItemID(static_cast<int>(i))) && view->TitlerWindow()) {
                view->TitlerWindow()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu) & 0xFFFF,
                                                  MAKELPARAM(index, system));
                return;
            }
        }
    }
    CFrameWnd::OnInitMenuPopup(popup, index, system);
}

// ---- Title ------------------------------------------------------------------------------------------

void KestovaFrame::OnUpdateFrameTitle(BOOL /*add_to_title*/) {
    // Loaded on the first call and kept for the rest of the run.
    static const AString product = AString::LoadResourceString(ids::kAppTitle);
    std::string text = product;
    if (CDocument* document = GetActiveDocument()) {
        text += " - " + document->GetTitle();
        if (document->IsModified()) text += " *";
    }
    if (GetWindowText() != text) SetWindowText(text);
    // Runs on every call, even when the title text did not change.
    if (MoviePanel* panel = GetMoviePanel()) panel->RefreshStatusText();
}

// ---- Layout and placement ---------------------------------------------------------------------------

void KestovaFrame::EnsureInitialLayout() {
    if (_first_paint_done) return;
    // Set before the work, since redrawing the splash and sizing the frame can raise another
    // WM_NCPAINT, which would otherwise start the layout again.
    _first_paint_done = 1;
    if (GetApp()) GetApp()->RedrawSplash();
    InitialLayout();
}

void KestovaFrame::InitialLayout() {
    KestovaView* view = GetApp() ? GetApp()->GetMainView() : nullptr;
    if (view) {
        const SIZE size = view->LayoutSize();
        RecalcLayout();
        // The frame takes the view's layout plus what it needs around the view (its menu bar), no
        // more than the screen holds; measured from where the view stands once laid out, and again
        // after the first sizing, as a menu bar may be placed only then.
        CRect frame;
        GetWindowRect(&frame);
        int width = frame.Width(), height = frame.Height();
        for (int pass = 0; pass < 2; ++pass) {
            CRect view_rect;
            view->GetWindowRect(&view_rect);
            // Adds what the view lacks to the frame. With a frame 1000 wide, a view 984 wide and a
            // layout of 1000, the first pass gives 1000 + 1000 - 984 = 1016; if the view then
            // measures 1000, the second pass changes nothing.
            width = std::min<int>(width + size.cx - view_rect.Width(), GetSystemMetrics(SM_CXSCREEN));
            height = std::min<int>(height + size.cy - view_rect.Height(), GetSystemMetrics(SM_CYSCREEN));
            SetWindowPos(nullptr, frame.left, frame.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
            RecalcLayout();
        }
        // From here on WM_GETMINMAXINFO holds the frame to this size; without a view both values
        // stay -1 and the system's limits apply.
        _max_track_width = width;
        _max_track_height = height;
    }
    Settings* settings = GetSettings();
    const int screen_width = GetSystemMetrics(SM_CXSCREEN), screen_height = GetSystemMetrics(SM_CYSCREEN);
    // The maximised setting counts only on a standard screen; on 1280 x 720 the frame goes through
    // RestorePlacement even when it is set.
    if (settings && settings->GetMaximized() && IsStandardScreenSize(screen_width, screen_height)) {
        ShowMaximized();
    } else {
        RestorePlacement();
    }
    // Last on purpose: until now OnWindowPosChanging ignores every change, so the sizing and
    // centring above neither overwrite the stored positions nor get pinned.
    _layout_done = 1;
}

void KestovaFrame::ShowMaximized() {
    // The smallest screen keeps the frame as laid out.
    if (GetResourceModules()->GetScreenSize().cx <= 799) return;
    ShowWindow(SW_SHOWMAXIMIZED);
    CenterWindow();
}

void KestovaFrame::RestorePlacement() {
    Settings* settings = GetSettings();
    RECT rect{};
    if (settings) {
        int32_t stored_width = 0, stored_height = 0;
        settings->GetScreenResolution(stored_width, stored_height);
        const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        // Stored at every call, after the old values were read, so the next start compares with
        // this screen. The saved rectangle is used only when the resolution is unchanged, as it
        // could lie outside a different screen.
        settings->SetScreenResolution(width, height);
        if (stored_width == width && stored_height == height) rect = settings->GetWindowRestoredPosition();
    }
    // The rectangle is empty without settings, after a change of resolution or when no position
    // was stored; the frame is then centred at its present size.
    if (rect.bottom - rect.top <= 0) {
        CenterWindow();
    } else {
        // Caps the stored size at the laid-out one: 1200 stored against a limit of 1016 gives
        // 1016. Without a limit, 1 << 20 stands in as a width no screen reaches.
        const int width = std::min<int>(rect.right - rect.left, _max_track_width > 0 ? _max_track_width : 1 << 20);
        const int height = std::min<int>(rect.bottom - rect.top, _max_track_height > 0 ? _max_track_height : 1 << 20);
        SetWindowPos(nullptr, rect.left, rect.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void KestovaFrame::OnSize(UINT type, int cx, int cy) {
    CFrameWnd::OnSize(type, cx, cy);
    // Skipped when minimised, as the client area is then empty and the view would be laid out into
    // nothing.
    if (type != SIZE_MINIMIZED && GetApp() && GetApp()->GetMainView()) GetApp()->GetMainView()->UpdateLayoutRect();
    // The backdrop: made when the frame is first maximised on a full-screen layout, gone when it is
    // restored, hidden while it is minimised.
    if (!_background) {
        if (type != SIZE_MAXIMIZED) return;
        CenterWindow();
        // Set after CenterWindow: on wide screens OnWindowPosChanging adds SWP_NOMOVE to a
        // maximised frame while this flag is set, which would cancel the centring.
        _maximized_layout = 1;
        if (!GetResourceModules()->IsFullScreenLayout()) return;
        auto background = std::make_unique<BackgroundWnd>();
        // On failure _background stays null, so the next maximise tries again.
        if (!background->Create(CWnd::GetDesktopWindow(), kBackgroundWindowId)) {
            TracePrintf("KestovaFrame::OnSize - the background window cannot be made\n");
            return;
        }
        background->SetOwnerWindow(this);
        _background = std::move(background);
        _background->Show(SIZE_MAXIMIZED);
    } else if (type == SIZE_RESTORED) {
        if (_background->GetSafeHwnd()) _background->DestroyWindow();
        _background.reset();
    } else {
        _background->Show(type);
    }
}

void KestovaFrame::OnSetFocus(CWnd* /*old*/) {
    if (GetApp()) GetApp()->FocusMainView();
}

void KestovaFrame::NotifyMoved(int /*x*/, int /*y*/) {
    // The capture preview, the make-movie panel and the player's overlay follow the frame; none of
    // them lives in a window of its own yet.
}

// False suspends and true resumes. The order matters when suspending: the player gives up its
// graph before the application releases the media files.
void KestovaFrame::SuspendMedia(bool resume) {
    // The player stops first and its playee lets its graph go; on resume it keeps what it has.
    if (Player* player = Player::GetCurrent()) player->SuspendPlayee(resume);
    if (!resume) {
        if (GetApp()) GetApp()->ReleaseMediaFiles();
        return;
    }
    if (KestovaView* view = GetApp() ? GetApp()->GetMainView() : nullptr)
        if (ToolboxPanel* toolbox = view->GetToolboxPanel(false)) toolbox->FollowSelection();
}

// ---- Messages ---------------------------------------------------------------------------------------

BOOL KestovaFrame::PreTranslateMessage(MSG* msg) {
    // Only keyboard messages are filtered; everything else goes straight to the base class.
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return CFrameWnd::PreTranslateMessage(msg);
    KestovaView* view = GetApp() ? GetApp()->GetMainView() : nullptr;
    if (view && view->IsTitleEditorActive()) {
        static HACCEL title_table = ::LoadAccelerators(ids::kAcceleratorsTitleEditor);
        // While the title editor is open its own table replaces the frame's: a key it does not
        // translate answers FALSE and goes to the focused window, without trying the main
        // accelerators.
        return title_table ? TranslateAccelerator(m_hWnd, title_table, msg) : FALSE;
    }
    if (view && view->PlayerHandlesKey(msg)) return TRUE;
    // Swallows Enter once the player has declined it, including key-up and WM_CHAR, whose code is
    // 13 as well. Alt+Enter arrives as WM_SYSKEYDOWN and passes.
    if (msg->wParam == VK_RETURN && msg->message != WM_SYSKEYDOWN) return TRUE;
    if (msg->wParam == VK_ESCAPE && GetApp() && GetApp()->GetMode() == KestovaApp::kCaptureMode) {
        // A running capture stops; the key still goes on.
        if (IsCaptureWindowCapturing()) SendCommandToCaptureWindow(kStopCaptureCommand);
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

LRESULT KestovaFrame::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCPAINT:
            if (!_first_paint_done) {
                EnsureInitialLayout();
                return 1;
            }
            break;
        case kOutOfMemory: return OnOutOfMemory();
        case kLowMemory: return OnLowMemory(wparam);
        case kTitlerActivation: return OnTitlerActivation(wparam, lparam);
        case WM_GETMINMAXINFO:
            // Before the initial layout the width is -1 and the system's defaults in the structure
            // stand.
            if (_max_track_width > 0 && lparam) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                info->ptMaxTrackSize = {_max_track_width, _max_track_height};
                // Nor smaller: the panels keep their places, and the main window shows all of them
                // without scroll bars.
                info->ptMinTrackSize = info->ptMaxTrackSize;
            }
            return 0;
        case WM_WINDOWPOSCHANGING:
            // Edits the WINDOWPOS in place, so it must run before the base class passes the
            // message on for default handling.
            OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lparam));
            break;
        case WM_ACTIVATEAPP:
            OnActivateApp(wparam != FALSE);
            break;
        case WM_QUERYENDSESSION: {
            CDocument* document = GetActiveDocument();
            // FALSE vetoes the end of the session, for instance when the user cancels the question
            // about saving.
            return !document || document->CanCloseFrame(this) ? TRUE : FALSE;
        }
        case WM_ENDSESSION:
            // A zero wparam means that the session goes on after all, so the program keeps
            // running.
            if (wparam) {
                // The frame is gone afterwards: nothing of it may run after the shut-down.
                Shutdown();
                return 0;
            }
            break;
        case WM_DEVICECHANGE: return OnDeviceChange(wparam, lparam);
        default:
            // While the program is in front the shell's AutoPlay does not start.
            if (message == QueryCancelAutoPlayMessage()) return 1;
            break;
    }
    return CFrameWnd::WindowProc(message, wparam, lparam);
}

// Waits until the handler has run, whereas Post only queues the message and returns at once.
void KestovaFrame::Send(uint32_t message, uint64_t wparam, int64_t lparam) {
    if (m_hWnd) SendMessage(message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
}

void KestovaFrame::Post(uint32_t message, uint64_t wparam, int64_t lparam) {
    if (m_hWnd) PostMessage(message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
}

LRESULT KestovaFrame::OnOutOfMemory() {
    ShowMessageBox(AString::LoadResourceString(ids::kOutOfMemoryMessage),
                   AString::LoadResourceString(ids::kOutOfMemoryCaption), MB_ICONHAND | MB_OK, this);
    // The movie is saved on this path whatever the autosave setting says: it is the only copy. It
    // goes the way of every autosave, named before it is written, so that a kill meanwhile still
    // leaves the last whole autosave for the next start.
    Settings* settings = GetSettings();
    if (Movie* movie = Movie::GetCurrent(); movie && settings) {
        const int enabled = settings->GetAutosaveEnable();
        // Autosave is switched on just for this one call and the user's setting is put back
        // afterwards.
        if (!enabled) settings->SetAutosaveEnable(1);
        movie->AutoSave(true);
        if (!enabled) settings->SetAutosaveEnable(enabled);
    }
    if (settings) settings->SetReset(2);
    // Makes OnClose skip its question about saving and go straight to Shutdown.
    if (GetApp()) GetApp()->SetShuttingDown(1);
    // Posted rather than sent, so that this handler returns before the close destroys the frame.
    PostMessage(WM_CLOSE);
    return 0;
}

LRESULT KestovaFrame::OnLowMemory(WPARAM show_warning) {
    Settings* settings = GetSettings();
    if (!settings || settings->GetCheckMemory() == 0) return 0;
    if (show_warning) {
        LowMemoryWarningDlg warning(ids::kLowMemoryWarning, this);
        warning.DoModal();
    }
    BeginWaitCursor();
    // The caches are released only after the warning has been dismissed, at level 3; without a
    // warning the level is 1.
    if (GetApp()) GetApp()->ReleaseCaches(show_warning ? 3 : 1);
    EndWaitCursor();
    return 0;
}

void KestovaFrame::OnWindowPosChanging(WINDOWPOS* pos) {
    // Wide screens keep one place for the maximised frame and one for the restored one.
    Settings* settings = GetSettings();
    if (!pos || !settings || !_layout_done || GetSystemMetrics(SM_CXSCREEN) <= 1024) return;
    WINDOWPLACEMENT placement;
    if (!::GetWindowPlacement(m_hWnd, &placement)) return;
    const int show = static_cast<int>(placement.showCmd);
    // A change of state saves the place being left and fetches the one for the new state. Going
    // from restored to maximised stores the present rectangle as restored, then writes the stored
    // maximised one into pos. The initial 9999 matches neither state, so the first pass saves
    // nothing.
    if (show != _last_show_state) {
        CRect now;
        // The message comes before the move is applied, so this is still the old rectangle.
        GetWindowRect(&now);
        if (_last_show_state == SW_SHOWMAXIMIZED) {
            settings->SetWindowMaximizedPosition(now);
        } else if (_last_show_state == SW_SHOWNORMAL) {
            settings->SetWindowRestoredPosition(now);
            _maximized_layout = 0;
        }
        RECT wanted{};
        if (show == SW_SHOWMAXIMIZED) wanted = settings->GetWindowMaximizedPosition();
        else if (show == SW_SHOWNORMAL) wanted = settings->GetWindowRestoredPosition();
        _last_show_state = show;
        // With no stored rectangle for the new state, the position the system proposed stays.
        if (wanted.bottom - wanted.top > 0) {
            pos->x = wanted.left;
            pos->y = wanted.top;
            pos->cx = wanted.right - wanted.left;
            pos->cy = wanted.bottom - wanted.top;
        }
    } else if (IsZoomed() && _maximized_layout) {
        // Pins the maximised frame where OnSize centred it.
        pos->flags |= SWP_NOMOVE | SWP_NOOWNERZORDER;
    }
}

void KestovaFrame::OnActivateApp(bool active) {
    NotifyMoved(-1, -1);
    // Nothing more to do when the program goes to the back or its frame is minimised.
    if (!active || IsIconic()) return;
    if (_background && _background->GetSafeHwnd()) _background->BringToFront();
    KestovaView* view = GetApp() ? GetApp()->GetMainView() : nullptr;
    if (view && view->IsTitleEditorActive())
        if (CWnd* titler = view->TitlerWindow()) titler->PostMessage(WM_COMMAND, kTitlerActivateCommand, 0);
}

LRESULT KestovaFrame::OnTitlerActivation(WPARAM state, LPARAM windows) {
    // Answers 1 when the notice is not taken, during start-up, and 0 once it is handled.
    if (!GetApp() || GetApp()->IsInitializing()) return 1;
    const UINT activation = LOWORD(static_cast<DWORD_PTR>(state));
    const BOOL minimized = HIWORD(static_cast<DWORD_PTR>(state)) != 0;
    // The handles are read through the caller's pointer, so the array must live until this call
    // returns; a null pointer leaves the other window unknown.
    const auto* handles = reinterpret_cast<const HWND*>(windows);
    HWND other = nullptr;
    if (activation != WA_INACTIVE) {
        // The frame comes up with the titler's window, without moving or taking the activation.
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        if (handles) other = handles[0];
    } else if (handles) {
        other = handles[1];
    }
    // Replays the titler's activation as the frame's own, so the frame reacts as if it had been
    // activated itself.
    OnActivate(activation, other ? CWnd::FromHandle(other) : nullptr, minimized);
    return 0;
}

LRESULT KestovaFrame::OnDeviceChange(WPARAM event, LPARAM data) {
    if (!data || (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE)) return TRUE;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    // The type in the common header must be checked before the data may be read as a volume
    // record.
    if (header->dbch_devicetype != DBT_DEVTYP_VOLUME) return TRUE;
    const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(data);
    // Only a change of medium in a drive counts, not the drive itself coming or going. In the unit
    // mask bit 0 is drive A, so a mask of 8 means drive D.
    if (!(volume->dbcv_flags & DBTF_MEDIA)) return TRUE;
    // The music engine follows the media that hold its library.
    if (ZudavEzedoro* music = GetZudavEzedoro(false)) {
        if (event == DBT_DEVICEARRIVAL)
            music->OnMediaArrival(volume->dbcv_unitmask);
        else
            music->OnMediaRemoval(volume->dbcv_unitmask);
    }
    Conformer* panel = GetCurrentConformer(false);
    if (!panel) return TRUE;
    if (event == DBT_DEVICEARRIVAL)
        panel->OnMediaArrived(volume);
    else
        panel->OnMediaRemoved(volume);
    return TRUE;
}

// ---- Shut-down --------------------------------------------------------------------------------------

void KestovaFrame::OnClose() {
    KestovaApp* app = GetApp();
    if (!app || !app->IsShuttingDown()) {
        // A refused close leaves everything as it was, as no shut-down step has run yet.
        if (CDocument* document = GetActiveDocument(); document && !document->CanCloseFrame(this)) return;
    }
    Shutdown();
}

// Asks nothing, so callers must have settled the saving of the movie beforehand.
void KestovaFrame::Shutdown() {
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    if (app) app->SetShuttingDown(1);
    TracePrintf("Shutdown\n");
    // Saved while the view and its window still exist.
    if (view) view->SavePlacement();
    // Drops the modified mark, so that nothing later in the sequence sees unsaved changes.
    if (CDocument* document = GetActiveDocument()) document->SetModifiedFlag(FALSE);
    // Whatever may still be using media is stopped from here on, background work first, and the
    // media file cache is cleared only after that.
    if (app) app->SuspendBackgroundWork();
    BgdRenderer::StopAll();
    if (view)
        if (ToolboxPanel* toolbox = view->GetToolboxPanel(false)) toolbox->StopCurrentMedia();
    if (Player* player = Player::GetCurrent()) player->Shutdown();
    if (Conformer* panel = GetCurrentConformer(false)) panel->Activate(false);
    CloseCaptureWindow();
    MediaFile::ClearCache();
    // Kept in a local because the frame must not be touched after DestroyWindow; the application's
    // pointer is cleared before the window goes.
    const bool main = AfxGetApp() && AfxGetApp()->m_pMainWnd == this;
    if (main) AfxGetApp()->m_pMainWnd = nullptr;
    DestroyWindow();
    // Ends the message loop, but only if this frame was the application's main window.
    if (main) ::PostQuitMessage(0);
}

}  // namespace fw
