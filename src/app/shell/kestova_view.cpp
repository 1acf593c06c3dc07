/*
 * Builds and runs the editor's main view: it reads the panel rectangles from the skin, makes the
 * lasting panels once, and swaps the toolbox, make-movie and capture windows in and out as the
 * mode changes. OnInitialUpdate makes the first panels, then SetModeLayout and ShowToolbox decide
 * what is visible and refit the menu bar through SetModeMenu. Commands enter at OnCmdMsg and pass
 * from target to target until one takes them. A one-second timer drives autosave, background
 * rendering and the watch for new devices. The skin's rectangles hold for an unscrolled view, so
 * code that makes a window later first returns to the scroll origin.
 */
#include "app/shell/kestova_view.h"

#include "app/capture/capture_manager.h"
#include "app/shell/capture/capture_wnd_dv.h"
#include "app/shell/capture/capture_wnd_nle.h"

#include "app/tools/voiceover_recorder.h"
#include "app/shell/newsbeacon.h"
#include "app/shell/output/video_conformer.h"

#include <algorithm>
#include <vector>

#include "app/effects/effect_host.h"
#include "app/effects/effect_tool_editor.h"
#include "app/export/conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/foundation/memory_monitor.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/graph/preview_graph.h"
#include "app/model/macro.h"
#include "app/model/movie.h"
#include "app/model/undoer.h"
#include "app/uikit/library_panel.h"
#include "app/uikit/movie_panel.h"
#include "app/uikit/toolbox_panel.h"
#include "app/model/titler/titler.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/shell/credits.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_frame.h"
#include "app/shell/music/music_client.h"
#include "app/uikit/playee.h"
#include "app/shell/player/player.h"
#include "app/uikit/fonts.h"
#include "app/uikit/skin.h"
#include "app/uikit/skin_change.h"
#include "app/uikit/top_bar.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Keys of the look's theme in the skin's colour table.
constexpr COLORREF kStatusInk = RGB(0x9A, 0xA1, 0xAE);
constexpr COLORREF kStatusHighlight = RGB(0xFF, 0xD1, 0x66);
constexpr COLORREF kWindowColour = RGB(0x16, 0x18, 0x1D);
// DrawStatusLine and SetStatusText both cut the strip from the bottom of the movie window
// rectangle with this height, so the area invalidated covers the area painted.
constexpr int kStatusLineHeight = 20;
// OnTimer tells its timers apart by id alone, so this must differ from kHousekeepingTimer and
// kMessageTimer.
constexpr UINT kStatusTimer = 3081;

}  // namespace

// No panel is made here, because child windows need the view's own window; they wait for
// OnInitialUpdate. What is set up here needs only the object itself.
KestovaView::KestovaView() {
    if (KestovaApp* app = GetApp()) app->SetMainView(this);
    SetZudavEzedoro(std::make_unique<ZudavEzedoro>());
    RegisterCommands();
    RegisterMacroCommands();
    InstallVideoConformer();
}

// The order of the teardown matters: whatever uses another object goes before it. Each global
// pointer is cleared before the object behind it is destroyed, so code that asks for a panel
// during the teardown gets null and not a dangling pointer.
KestovaView::~KestovaView() {
    // The global is cleared only if it still points to this view's panel, so a panel that someone
    // else has registered since stays registered. The recorder, the library and the main view
    // pointer follow the same rule.
    if (_movie_panel && fw::GetMoviePanel() == _movie_panel.get()) SetMoviePanel(nullptr);
    _movie_panel.reset();
    _toolbox.reset();
    // The music client goes after the music tool that uses it.
    SetZudavEzedoro(nullptr);
    // This pointer owns nothing; it refers to one of the two capture windows below and must not
    // outlive them.
    _capture_current = nullptr;
    _capture_dv.reset();
    _capture_nle.reset();
    if (_voiceover_recorder && GetVoiceoverRecorder() == _voiceover_recorder.get()) SetVoiceoverRecorder(nullptr);
    _voiceover_recorder.reset();
    // The make-movie window goes with the view, while the movie it works on still exists.
    SetMovieMakerWnd(nullptr);
    if (_library && fw::GetLibraryPanel() == _library.get()) SetLibraryPanel(nullptr);
    _library.reset();
    _player.reset();
    if (KestovaApp* app = GetApp(); app && app->GetMainView() == this) app->SetMainView(nullptr);
    // Popups held outside the bar are ours; the one in the bar is the bar's.
    for (ModePopup& popup : _mode_popups) {
        // A popup attached to the menu bar is destroyed together with the bar, so destroying it
        // here too would free the same handle twice.
        if (popup.menu && popup.menu != _current_mode_popup) ::DestroyMenu(popup.menu);
    }
}

// ---- Initial update -----------------------------------------------------------------------------

void KestovaView::OnInitialUpdate() {
    CScrollView::OnInitialUpdate();
    if (_top_bar) return;  // panels are made once; a new movie reuses them
    SetWindowText("KestovaView");
    // The rectangles read here position every panel made below, so this has to come first.
    ReadSkinLayout();
    if (auto* frame = dynamic_cast<KestovaFrame*>(GetParent())) {
        frame->BuildMenuBar();
        AdaptMenuBar();
    }
    GetUi()->ComputeScreenLayout(false);
    _top_bar = std::make_unique<TopBar>(this);
    // A top bar that cannot be made does not stop the start: the pointer goes back to null, and
    // later users test it first. The player is handled the same way.
    if (!_top_bar->Create(TopBar::kTemplate, this)) {
        TracePrintf("KestovaView::OnInitialUpdate - the top bar cannot be made\n");
        _top_bar.reset();
    }
    if (_top_bar) _top_bar->SetDlgCtrlID(kTopBarId);
    _movie_panel = CreateMoviePanel(this, _movie_window_rect.left, _movie_window_rect.top);
    SetMoviePanel(_movie_panel.get());
    if (_movie_panel)
        if (Settings* settings = GetSettings()) _movie_panel->SetViewType(settings->GetMovieView());
    CreatePlayer();
    _library = CreateLibraryPanel(this, _library_rect);
    SetLibraryPanel(_library.get());
    _voiceover_recorder = std::make_unique<VoiceoverRecorder>();
    SetVoiceoverRecorder(_voiceover_recorder.get());
    // The stored skin is applied, without the dialog, after the panels exist and before the mode
    // is set. ApplySkin hides the frame and shows it again, so the change is not seen half done.
    if (Settings* settings = GetSettings()) ApplySkin(settings->GetSkinNumber(), false);
    if (KestovaApp* app = GetApp()) app->SetMode(KestovaApp::kEditMode);
    UpdateCommandStates();
    // The timer starts last among the set-up steps that touch the panels, so the first
    // housekeeping tick, a second later, finds them in place.
    SetTimer(kHousekeepingTimer, 1000);
    if (KestovaApp* app = GetApp()) app->CheckMessages(false, false);
}

// On failure the player stays null and the view runs without one, which is why the other methods
// test _player before using it. On success it starts in edit mode with the movie as the thing it
// plays.
void KestovaView::CreatePlayer() {
    _player = std::make_unique<Player>();
    if (!_player->Create(this, _player_rect.left, _player_rect.top)) {
        TracePrintf("KestovaView::OnInitialUpdate - the player cannot be made\n");
        _player.reset();
        return;
    }
    _player->SetMode(KestovaApp::kEditMode);
    _player->SetPlayee(_player->GetMoviePlayee());
}

// Refreshes the background, the layout size and the panel rectangles from the skin. If the skin
// cannot be loaded, the method returns before touching any of them, so the former layout stays in
// force. It only records rectangles; windows that already exist are not moved.
void KestovaView::ReadSkinLayout() {
    Skin skin;
    if (!skin.Load(kSkin)) {
        TracePrintf("KestovaView::InitializeSkin - Failed to load skin\n");
        return;
    }
    RECT bounds{};
    if (skin.GetLayerBounds("Background", bounds)) {
        skin.GetLayerImage("Background", _background, bounds, 24, false);
        _layout_size = {bounds.right - bounds.left, bounds.bottom - bounds.top};
    }
    skin.GetWindowReference(kPlayerKey, _player_rect);
    skin.GetWindowReference(kMakeMovieKey, _make_movie_rect);
    skin.GetWindowReference(kMovieWindowKey, _movie_window_rect);
    skin.GetWindowReference(kLibraryKey, _library_rect);
    skin.Unload();
    // The view is as high as its lowest panel with the skin's side margin below it: the backdrop
    // goes on lower, into room that a caption and border above the menu bar would take, which
    // this frame does not have.
    LONG lowest = 0;
    for (const RECT& panel : {_player_rect, _library_rect, _movie_window_rect, _make_movie_rect})
        lowest = std::max(lowest, panel.bottom);
    // The height can only shrink here. With a background 768 high, a lowest panel edge at 700 and
    // a movie window starting 8 from the left, the result is min(768, 708) = 708. If no panel
    // rectangle was found, lowest is 0 and the background's height stands.
    if (lowest > 0) _layout_size.cy = std::min<LONG>(_layout_size.cy, lowest + _movie_window_rect.left);
}

// ---- Menu bar -----------------------------------------------------------------------------------

void KestovaView::AdaptMenuBar() {
    // Runs once on the freshly built bar, and its steps depend on order: positions are looked up
    // and popups recorded while the bar still has its first arrangement, and only then are entries
    // taken out. SetTitleEditorMenus and ShowModePopup rely on what is recorded here.
    auto* frame = dynamic_cast<KestovaFrame*>(GetParent());
    if (!frame) return;
    CMenu& bar = frame->MenuBar();
    // Gives the position of a command in a menu, or -1 if the menu is null or lacks the command.
    // Callers must treat -1 as a sign to leave that menu alone.
    auto find = [](CMenu* menu, UINT id) {
        for (int i = 0; menu && i < 100 && i < static_cast<int>(menu->GetMenuItemCount()); ++i)
            if (menu->GetMenuItemID(i) == id) return i;
        return -1;
    };
    CMenu* file = bar.GetSubMenu(KestovaFrame::kFile);
    CMenu* edit = bar.GetSubMenu(KestovaFrame::kEdit);
    // The title editor's file entries go in front of this command, which also marks where they end
    // when they are removed again.
    _file_insert_position = find(file, ids::kCommandDeleteAuxiliaryFiles);
    const int paste = find(edit, ids::kCommandPaste);
    // Entries for the title editor start right after Paste: with Paste at position 6 this is 7. A
    // missing Paste gives -1, and the Edit menu is then never changed.
    _edit_insert_position = paste < 0 ? -1 : paste + 1;

    if (CMenu* help = bar.GetSubMenu(KestovaFrame::kHelp)) {
        AString about = help->GetMenuString(ids::kCommandAbout, MF_BYCOMMAND);
        about.ReplaceProductToken();
        help->ModifyMenu(ids::kCommandAbout, MF_BYCOMMAND | MF_STRING, ids::kCommandAbout, about);
    }
    // The handles and titles of four neighbouring popups are kept, because only one of them stays
    // in the bar at a time. Indexes 0 to 2 serve modes 1 to 3, and index 3 serves the title
    // editor.
    for (int i = 0; i < 4; ++i) {
        CMenu* popup = bar.GetSubMenu(KestovaFrame::kCapture + i);
        _mode_popups[static_cast<size_t>(i)] = {popup ? popup->m_hMenu : nullptr,
                                                bar.GetMenuString(static_cast<UINT>(KestovaFrame::kCapture + i),
                                                                  MF_BYPOSITION)};
    }
    // An id of 0 stands for a separator. Any other id is used both as the command and as the
    // string resource for its text, so a command added to these lists needs a string under the
    // same number.
    auto append = [](CMenu* menu, std::initializer_list<UINT> items) {
        if (!menu) return;
        for (UINT id : items) {
            if (id == 0) {
                menu->AppendMenu(MF_SEPARATOR);
            } else {
                menu->AppendMenu(MF_STRING, id, AString::LoadResourceString(id));
            }
        }
    };
    append(bar.GetSubMenu(KestovaFrame::kMovie),
           {0, ids::kCommandThumbnails4x3, ids::kCommandThumbnails16x9, 0, ids::kCommandThumbnailsDark,
            ids::kCommandThumbnailsLight, 0, ids::kCommandFindByComment});
    append(bar.GetSubMenu(KestovaFrame::kView),
           {0, ids::kCommandAlbumPlain, ids::kCommandAlbumDetailedScenes});
    // The first entry stays and the rest are replaced. The loop deletes position 1 each time,
    // because the entries behind it move up by one after every deletion.
    if (CMenu* toolbox = bar.GetSubMenu(KestovaFrame::kToolbox)) {
        while (toolbox->GetMenuItemCount() > 1) toolbox->DeleteMenu(1, MF_BYPOSITION);
        append(toolbox,
               {0, ids::kCommandToolGraphic, ids::kCommandToolDiscMenu, ids::kCommandToolFrameGrabber,
                ids::kCommandToolMusicVideo, ids::kCommandToolOverlay, ids::kCommandToolVideoEffects, 0,
                ids::kCommandToolVolume, ids::kCommandToolVoiceover, ids::kCommandToolCd,
                ids::kCommandToolMusic, ids::kCommandToolAudioEffects});
    }
    bar.DeleteMenu(KestovaFrame::kDeveloper, MF_BYPOSITION);
    // RemoveMenu detaches a popup without destroying it, unlike DeleteMenu, so the recorded
    // handles stay usable. Removing the same position three times takes out three neighbours, and
    // the fourth popup moves into that position.
    for (int i = 0; i < 3; ++i) bar.RemoveMenu(KestovaFrame::kCapture, MF_BYPOSITION);
    // This must name the popup that is really in the bar: ShowModePopup uses it to skip needless
    // swaps, and the destructor uses it to decide which popups to destroy.
    _current_mode_popup = _mode_popups[3].menu;
    frame->DrawMenuBar();
}

// Swaps the single popup at the kCapture position. The old one is only detached, so it can come
// back later, and asking for the popup already shown just redraws the bar. A null popup leaves the
// bar unchanged.
void KestovaView::ShowModePopup(HMENU popup, const std::string& title) {
    auto* frame = dynamic_cast<KestovaFrame*>(GetParent());
    if (!frame || !popup || !frame->MenuBar().m_hMenu) return;
    CMenu& bar = frame->MenuBar();
    if (_current_mode_popup != popup) {
        bar.RemoveMenu(KestovaFrame::kCapture, MF_BYPOSITION);
        bar.InsertMenu(KestovaFrame::kCapture, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), title);
        _current_mode_popup = popup;
    }
    frame->DrawMenuBar();
}

// An active title editor overrides the mode, so its menus stay up whichever mode is passed.
// Otherwise modes 1 to 3 pick popups 0 to 2, and any other value changes nothing.
void KestovaView::SetModeMenu(int mode) {
    if (IsTitleEditorActive()) {
        ShowModePopup(_mode_popups[3].menu, _mode_popups[3].title);
        SetTitleEditorMenus(true);
        return;
    }
    if (mode < 1 || mode > 3) return;
    ShowModePopup(_mode_popups[static_cast<size_t>(mode - 1)].menu, _mode_popups[static_cast<size_t>(mode - 1)].title);
    SetTitleEditorMenus(false);
}

// Can be called repeatedly with the same value: it first strips what an earlier call added and
// then adds the entries again if they are wanted, so they never pile up.
void KestovaView::SetTitleEditorMenus(bool on) {
    auto* frame = dynamic_cast<KestovaFrame*>(GetParent());
    if (!frame || _file_insert_position < 0 || _file_insert_position > 100) return;
    CMenu* file = frame->MenuBar().GetSubMenu(KestovaFrame::kFile);
    CMenu* edit = frame->MenuBar().GetSubMenu(KestovaFrame::kEdit);
    if (!file || !edit) return;
    const auto pos = static_cast<UINT>(_file_insert_position);
    // Deletes from the insert position until the marker command is back there. With the editor's
    // entries in place the marker sits 13 places further down, for 10 commands and 3 separators,
    // so 13 deletions restore it.
    while (file->GetMenuItemCount() > pos && file->GetMenuItemID(_file_insert_position) != ids::kCommandDeleteAuxiliaryFiles)
        file->DeleteMenu(pos, MF_BYPOSITION);
    auto text = [](UINT id) { return AString::LoadResourceString(id); };
    if (on) {
        // Each pair holds a command and the string for its text, which are separate numbers here,
        // unlike in AdaptMenuBar. The closing separator divides the block from the marker command
        // that follows it.
        static constexpr UINT kItems[][2] = {{ids::kCommandTitleNew, ids::kMenuNewTitle},
                                             {ids::kCommandTitleImport, ids::kMenuOpenTitle},
                                             {ids::kCommandTitleSave, ids::kMenuSaveTitle},
                                             {ids::kCommandTitleSaveAs, ids::kMenuSaveTitleAs},
                                             {0, 0},
                                             {ids::kCommandMenuNew, ids::kMenuNewMenu},
                                             {ids::kCommandMenuImport, ids::kMenuOpenMenu},
                                             {ids::kCommandMenuSave, ids::kMenuSaveMenu},
                                             {ids::kCommandMenuSaveAs, ids::kMenuSaveMenuAs},
                                             {0, 0},
                                             {ids::kCommandCloseTitleEditorKeep, ids::kMenuCloseTitleKeep},
                                             {ids::kCommandCloseTitleEditorDrop, ids::kMenuCloseTitleDrop},
                                             {0, 0}};
        UINT at = pos;
        for (const auto& item : kItems) {
            if (item[0] == 0) {
                file->InsertMenu(at++, MF_BYPOSITION | MF_SEPARATOR);
            } else {
                file->InsertMenu(at++, MF_BYPOSITION | MF_STRING, item[0], text(item[1]));
            }
        }
    }
    file->ModifyMenu(ids::kCommandFileNew, MF_BYCOMMAND | MF_STRING, ids::kCommandFileNew,
                     text(on ? ids::kMenuFileNewTitle : ids::kMenuFileNewMovie));
    file->ModifyMenu(ids::kCommandFileOpen, MF_BYCOMMAND | MF_STRING, ids::kCommandFileOpen,
                     text(on ? ids::kMenuFileOpenTitle : ids::kMenuFileOpenMovie));
    file->ModifyMenu(ids::kCommandFileSave, MF_BYCOMMAND | MF_STRING, ids::kCommandFileSave,
                     text(on ? ids::kMenuFileSaveTitle : ids::kMenuFileSaveMovie));
    // Everything after Paste is treated as belonging to the title editor and is deleted on each
    // call, so an entry added there by other code would not survive.
    if (_edit_insert_position >= 0) {
        while (static_cast<int>(edit->GetMenuItemCount()) > _edit_insert_position)
            edit->DeleteMenu(static_cast<UINT>(_edit_insert_position), MF_BYPOSITION);
        if (on) {
            edit->AppendMenu(MF_SEPARATOR);
            edit->AppendMenu(MF_STRING, ids::kCommandTitleFind, text(ids::kMenuTitleFind));
            edit->AppendMenu(MF_STRING, ids::kCommandTitleFindNext, text(ids::kMenuTitleFindNext));
            edit->AppendMenu(MF_STRING, ids::kCommandTitleReplace, text(ids::kMenuTitleReplace));
        }
    }
}

// ---- Modes --------------------------------------------------------------------------------------

void KestovaView::SetModeLayout(int mode) {
    // Showing, hiding and redrawing windows can lead back into this method. A nested call is
    // logged and dropped, since it would otherwise rearrange the panels halfway through the outer
    // switch. The flag is static, and an early return added below would have to clear it.
    static bool busy = false;
    if (busy) {
        TracePrintf("OOPS\n");
        return;
    }
    busy = true;
    if (m_hWnd) ScrollToOrigin();
    if (_top_bar && _top_bar->m_hWnd) {
        _top_bar->ShowWindow(SW_SHOW);
        _top_bar->UpdateWindow();
    }
    // A mode switch closes the open tool: sliding out when going back to editing, at once else.
    if (_toolbox) _toolbox->Close(mode == KestovaApp::kEditMode);
    // Making a movie takes the library's place.
    if (mode == KestovaApp::kMakeMovieMode) {
        MovieMakerWnd* maker = GetMovieMakerWnd(true);
        if (maker && !maker->GetSafeHwnd() &&
            !maker->SkinnedWnd::Create("MovieMakerWnd", MovieMakerWnd::kWindowId, "", this, _library_rect.left,
                                       _library_rect.top, WS_CHILD | WS_CLIPCHILDREN))
            TracePrintf("KestovaView::SetModeLayout - the make-movie window cannot be made\n");
        if (_library && _library->Window()) _library->ShowLibrary(false);
        if (maker) maker->Show(true);
    } else {
        if (MovieMakerWnd* maker = GetMovieMakerWnd(false)) maker->Show(false);
        // ShowToolbox hides the library while the toolbox is open, since both stand in the same
        // place. The library therefore comes back here only if the toolbox is not marked as open.
        if (_library && _library->Window() && !_toolbox_open) _library->ShowLibrary(true);
    }
    if (mode == KestovaApp::kEditMode) {
        if (KestovaApp* app = GetApp()) app->ResumeBackgroundWork();
    }
    // Capturing takes the movie window's place.
    if (mode == KestovaApp::kCaptureMode) {
        CaptureWnd* capture = GetCaptureWnd(true);
        if (_movie_panel && _movie_panel->Window() && _movie_panel->Window()->m_hWnd)
            _movie_panel->Window()->ShowWindow(SW_HIDE);
        if (capture) capture->Activate(true);
    } else {
        if (CaptureWnd* capture = GetCaptureWnd(false)) capture->Activate(false);
        if (mode == KestovaApp::kEditMode || mode == KestovaApp::kMakeMovieMode)
            if (_movie_panel && _movie_panel->Window() && _movie_panel->Window()->m_hWnd)
                _movie_panel->Window()->ShowWindow(SW_SHOW);
    }
    if (_player && _player->m_hWnd) {
        _player->SetMode(mode);
        // Leaving an album item in the player would carry it into the new mode, so the movie is
        // put back. Capture mode is the exception and leaves the player's present source alone.
        if (mode != KestovaApp::kCaptureMode) _player->SetPlayee(_player->GetMoviePlayee());
    }
    if (_library) _library->ShowFileControls(mode != KestovaApp::kCaptureMode);
    SetModeMenu(mode);
    if (_movie_panel) _movie_panel->OnModeChanged(mode);
    if (CWnd* frame = GetParent()) frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    busy = false;
}

// Returns the capture window that fits the current device, making it on first use. Both kinds are
// kept once made, so switching devices only changes which one _capture_current points to. With
// create false and no current window it returns null without asking for a capturer.
CaptureWnd* KestovaView::GetCaptureWnd(bool create) {
    if (!_capture_current && !create) return nullptr;
    Capturer* capturer = GetCurrentCapturer(create);
    const bool dv = capturer && capturer->IsDvDevice();
    // A window made for the other kind of device no longer fits, so the choice is made again
    // below. The window itself is not destroyed.
    if (_capture_current && dv != _capture_current_dv) _capture_current = nullptr;
    if (_capture_current) return _capture_current;
    if (!m_hWnd) return nullptr;
    ScrollToOrigin();
    if (dv) {
        if (!_capture_dv) {
            _capture_dv = std::make_unique<CaptureWndDV>();
            if (!_capture_dv->Create(this, _movie_window_rect.left, _movie_window_rect.top)) {
                TracePrintf("KestovaView::GetCaptureWnd - the DV capture window cannot be made\n");
                // Dropping the half-made window lets the next call try again; otherwise the test
                // above would take it for a finished one.
                _capture_dv.reset();
                return nullptr;
            }
        }
        _capture_current = _capture_dv.get();
    } else {
        if (!_capture_nle) {
            _capture_nle = std::make_unique<CaptureWndNLE>();
            if (!_capture_nle->Create(this, _movie_window_rect.left, _movie_window_rect.top)) {
                TracePrintf("KestovaView::GetCaptureWnd - the capture window cannot be made\n");
                _capture_nle.reset();
                return nullptr;
            }
        }
        _capture_current = _capture_nle.get();
    }
    _capture_current_dv = dv;
    return _capture_current;
}

// Depends on _toolbox_open, so during ShowToolbox the answer changes only once that flag has been
// stored. A title editor that is the current tool of a closed toolbox does not count as active.
bool KestovaView::IsTitleEditorActive() const {
    return _toolbox_open && _toolbox && _toolbox->HasCurrentTool() && _toolbox->GetCurrentToolId() == 9;
}

// Makes the toolbox on first request and afterwards returns the same one. The result is null if it
// was never made and create is false, or if the view has no window yet.
ToolboxPanel* KestovaView::GetToolboxPanel(bool create) {
    if (!_toolbox && create && m_hWnd) {
        ScrollToOrigin();
        _toolbox = CreateToolboxPanel(this, _library_rect.left, _library_rect.top);
        if (_toolbox && _toolbox->Window() && _toolbox->Window()->m_hWnd) {
            // The toolbox stands on the library's bottom edge and grows upward from there.
            CRect own;
            _toolbox->Window()->GetWindowRect(&own);
            // Only the position changes; the toolbox keeps its own size. With the library's bottom
            // edge at 600 and a toolbox 250 high, its top lands at 350.
            _toolbox->Window()->SetWindowPos(nullptr, _library_rect.left, _library_rect.bottom - own.Height(), 0, 0,
                                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return _toolbox.get();
}

// Opens or closes the toolbox, with an ordinary layout and a larger one for the title editor. The
// library gives way to both, while the player and the movie window are hidden only for the title
// editor. The two state flags are read at the start and written at the end, so the steps between
// can compare the old state with the new.
void KestovaView::ShowToolbox(bool open, bool animate, bool title_editor) {
    ToolboxPanel* toolbox = GetToolboxPanel(true);
    if (!toolbox || !toolbox->Window() || !toolbox->Window()->m_hWnd) return;
    ScrollToOrigin();
    CWnd* window = toolbox->Window();
    CWnd* movie_window = _movie_panel ? _movie_panel->Window() : nullptr;
    const bool was_open = _toolbox_open != 0;
    const bool editor_shown = _title_editor_layout != 0;
    if (open) {
        // With the toolbox already open, a change of layout zooms in or out, staying in the
        // ordinary layout only shows the current tool, and staying in the title editor's layout
        // needs nothing.
        if (was_open) {
            if (title_editor && !editor_shown)
                toolbox->ZoomTitleEditor(true);
            else if (!title_editor && editor_shown)
                toolbox->ZoomTitleEditor(false);
            else if (!(title_editor && editor_shown))
                toolbox->ShowCurrentTool();
        } else if (title_editor) {
            toolbox->ZoomTitleEditor(true);
        } else if (animate) {
            toolbox->Slide(true);
        } else {
            toolbox->ShowCurrentTool();
        }
        // However the toolbox got here, by zoom, slide or plain showing, it is put at its full
        // rectangle, so the final place does not depend on the way in.
        const RECT full = toolbox->GetFullRect();
        window->SetWindowPos(nullptr, full.left, full.top, full.right - full.left, full.bottom - full.top,
                             SWP_SHOWWINDOW);
        if (_library && _library->Window()) _library->ShowLibrary(false);
        window->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        if (_player && _player->m_hWnd) _player->ShowWindow(title_editor ? SW_HIDE : SW_SHOW);
        if (movie_window && movie_window->m_hWnd) movie_window->ShowWindow(title_editor ? SW_HIDE : SW_SHOW);
    } else {
        if (title_editor)
            toolbox->ZoomTitleEditor(false);
        else if (was_open && animate)
            toolbox->Slide(false);
        // The window is hidden in every case, which also covers closing without animation, where
        // no slide has run.
        window->ShowWindow(SW_HIDE);
        if (_library) _library->ShowLibrary(true);
        if (_player && _player->m_hWnd) _player->ShowWindow(SW_SHOW);
        if (movie_window && movie_window->m_hWnd) movie_window->ShowWindow(SW_SHOW);
    }
    // Both flags must be stored before SetModeMenu, which asks IsTitleEditorActive and would
    // otherwise pick the menus for the state just left.
    _toolbox_open = open ? 1 : 0;
    _title_editor_layout = open && title_editor ? 1 : 0;
    if (KestovaApp* app = GetApp()) SetModeMenu(app->GetMode());
}

CWnd* KestovaView::TitlerWindow() const { return IsTitleEditorActive() ? GetTitlerWindow() : nullptr; }

void KestovaView::CloseTitleEditor(bool discard) {
    if (!IsTitleEditorActive()) return;
    GetTitler().EndEditing(discard);
}

// Brings the buttons and the open tool into line with the current selection and undo state. It
// tests each panel on its own, so it can run while some of them do not exist.
void KestovaView::UpdateCommandStates() {
    if (_top_bar && _top_bar->m_hWnd) _top_bar->UpdateUndoRedo();
    if (_movie_panel) _movie_panel->UpdateEditButtons();
    if (_toolbox) _toolbox->FollowSelection();
    if (KestovaApp* app = GetApp()) app->ClearWaitCursor();
}

void KestovaView::RefreshAfterOptions() {
    KestovaApp* app = GetApp();
    if (!app) return;
    // The open tool shows what the new settings change; a capture window takes new capture
    // settings when it is activated again, which the capture engine does for itself.
    if (app->GetMode() == KestovaApp::kEditMode && _toolbox_open && _toolbox) _toolbox->RefreshCurrentTool();
    Invalidate();
}

// The frame is hidden for the whole change and shown again with an immediate full redraw, so
// windows do not appear with old and new images mixed. The layout is read again because another
// skin may place the panels differently.
void KestovaView::ApplySkin(int number, bool dialog) {
    CWnd* frame = GetParent();
    if (frame) frame->ShowWindow(SW_HIDE);
    if (dialog) {
        SkinChangeDlg change(number, this);
        change.DoModal();
    } else {
        GetSkinCache()->ChangeSkin(number, nullptr);
    }
    ReadSkinLayout();
    if (frame) {
        frame->ShowWindow(SW_SHOW);
        frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

void KestovaView::SavePlacement() {
    Settings* settings = GetSettings();
    CWnd* frame = GetParent();
    if (!settings || !frame || !frame->m_hWnd) return;
    const bool maximized = frame->IsZoomed() || frame->IsIconic();
    settings->SetMaximized(maximized ? 1 : 0);
    CRect rect;
    frame->GetWindowRect(&rect);
    if (maximized && GetSystemMetrics(SM_CXSCREEN) > 1024) settings->SetWindowMaximizedPosition(rect);
    // The restored rectangle is written only when the window is neither maximized nor minimized,
    // so the size to return to is not overwritten by the rectangle of either state.
    if (!maximized) settings->SetWindowRestoredPosition(rect);
}

void KestovaView::UpdateLayoutRect() { GetUi()->ComputeScreenLayout(true); }

// A maximized window gets a small fixed extent, which leaves nothing to scroll. An empty or
// inverted layout gives 0 by 0, which UpdateScrollSizes takes as a reason to keep the sizes it
// already has.
SIZE KestovaView::ScrollExtent(bool maximized, const RECT& layout) {
    if (maximized) return SIZE{100, 100};
    const SIZE size{layout.right - layout.left, layout.bottom - layout.top};
    if (size.cx < 1 || size.cy < 1) return SIZE{0, 0};
    return size;
}

void KestovaView::UpdateScrollSizes() {
    CWnd* frame = GetParent();
    // The main window never scrolls: the extent is at most the room the frame gives the view, which
    // the frame never makes smaller than the layout.
    RECT layout = GetUi()->GetScreenRect();
    CRect room;
    GetWindowRect(&room);
    // With a layout 1280 wide and 1024 of room, the extent becomes 1024, so the view does not ask
    // for a scroll bar.
    layout.right = std::min<LONG>(layout.right, layout.left + room.Width());
    layout.bottom = std::min<LONG>(layout.bottom, layout.top + room.Height());
    const SIZE extent = ScrollExtent(frame && frame->m_hWnd && frame->IsZoomed(), layout);
    if (extent.cx < 1) return;
    SetScrollSizes(extent);
}

void KestovaView::OnSize(UINT type, int cx, int cy) {
    CScrollView::OnSize(type, cx, cy);
    UpdateScrollSizes();
    // A larger window or a smaller extent may leave less room to scroll.
    ScrollToPosition(GetScrollPosition());
    FollowScroll();
}

void KestovaView::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    CScrollView::OnHScroll(code, pos, bar);
    FollowScroll();
    if (code == SB_ENDSCROLL)
        if (auto* frame = dynamic_cast<KestovaFrame*>(GetParent())) frame->NotifyMoved(-1, -1);
}

void KestovaView::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    CScrollView::OnVScroll(code, pos, bar);
    FollowScroll();
    if (code == SB_ENDSCROLL)
        if (auto* frame = dynamic_cast<KestovaFrame*>(GetParent())) frame->NotifyMoved(-1, -1);
}

void KestovaView::FollowScroll() {
    // Sizing may nest (scroll bars that come or go resize the view again), so the panels are moved
    // from where they stand, not from where a handler found the position.
    const CPoint now = GetScrollPosition();
    if (now == _panels_scrolled) return;
    const CPoint from = _panels_scrolled;
    // Stored before the panels move, so that a nested call sees this scroll as already handled and
    // does not shift them twice. Scrolling down from 0 to 40 gives a step of 0 - 40 = -40, which
    // moves the panels up.
    _panels_scrolled = now;
    MovePanelsBy(from.x - now.x, from.y - now.y);
}

void KestovaView::MovePanelsBy(int dx, int dy) {
    // The children are collected first and moved afterwards, so handlers that run during a move
    // cannot disturb the enumeration. Hidden panels are moved as well, and so stand in the right
    // place when they are shown again.
    std::vector<HWND> children;
    ::EnumChildWindows(m_hWnd, [this, &children](HWND child) {
        // The enumeration also reaches windows inside the panels. Those travel with their parent,
        // and moving them here would shift them a second time.
        if (::GetParent(child) == m_hWnd) children.push_back(child);
        return true;
    });
    for (HWND child : children) {
        CWnd* window = CWnd::FromHandle(child);
        if (!window) continue;
        CRect place;
        window->GetWindowRect(&place);
        ScreenToClient(&place);
        window->SetWindowPos(nullptr, place.left + dx, place.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Invalidate(TRUE);
}

void KestovaView::ScrollToOrigin() {
    ScrollToPosition(POINT{0, 0});
    FollowScroll();
}

// ---- Routing ------------------------------------------------------------------------------------

BOOL KestovaView::OnCmdMsg(UINT id, int code, void* extra) {
    // A target asked below may route the command back to the view, which would loop without end.
    // The nested call returns FALSE, so that target carries on as if the view had not handled it.
    static bool routing = false;
    if (routing) return FALSE;
    routing = true;
    // Clears the flag on every way out of the method, including the many early returns; a flag
    // left set would block all later commands.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{routing};
    // This range goes to the title editor first while it is active. Ordinary notifications travel
    // as WM_COMMAND with the id in the low word and the code in the high word, so id 37001 with
    // code 0 becomes 0x00009089. Negative codes, such as a request to update a menu item, need the
    // extra pointer and use a message of their own.
    if (id >= 37000 && id <= 37099) {
        if (CWnd* titler = TitlerWindow()) {
            if (code >= 0) {
                titler->SendMessage(WM_COMMAND, ids::kCommandTitlerActivate, 0);
                if (titler->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), code), 0)) return TRUE;
            } else if (titler->SendMessage(3022, MAKEWPARAM(static_cast<int>(id), code),
                                           reinterpret_cast<LPARAM>(extra))) {
                return TRUE;
            }
        }
    }
    // While the player's window exists its commands end here: they are sent to the player, and for
    // any other code the answer is FALSE without asking the targets below.
    if (_player && _player->m_hWnd && IsPlayerCommand(id)) {
        if (code == CN_COMMAND) _player->SendMessage(WM_COMMAND, id, 0);
        return code == CN_COMMAND;
    }
    // The effect editor's parameter menu belongs to the effect tool, and is always enabled.
    if (id == EffectToolEditor::kEaseParameterCommand) {
        if (HWND tool = GetAppEffectHost()->GetEffectToolWindow()) {
            if (code == CN_COMMAND) ::SendMessage(tool, WM_COMMAND, id, 0);
            else if (code == CN_UPDATE_COMMAND_UI && extra) static_cast<CCmdUI*>(extra)->Enable(TRUE);
            return code == CN_COMMAND || code == CN_UPDATE_COMMAND_UI;
        }
    }
    // The view's own handlers come before those of the panels, so a command registered here hides
    // a panel's handler for the same id.
    if (CCmdTarget::OnCmdMsg(id, code, extra)) return TRUE;
    // While the player plays the album's items, the album takes the edit commands, else the movie.
    CWnd* album = _library ? _library->GetCurrentAlbumWindow() : nullptr;
    Playee* album_playee = _library ? _library->GetCurrentAlbumPlayee() : nullptr;
    // The order decides who receives shared commands such as Cut or Delete. While an album item is
    // in the player the movie panel is not asked at all, so an edit meant for the album cannot
    // change the movie.
    if (album && album_playee && _player && _player->GetPlayee() == album_playee) {
        if (album->OnCmdMsg(id, code, extra)) return TRUE;
    } else if (_movie_panel && _movie_panel->Window() && _movie_panel->Window()->OnCmdMsg(id, code, extra)) {
        return TRUE;
    }
    if (_toolbox)
        if (CWnd* tool = _toolbox->GetCurrentToolWindow(); tool && tool->OnCmdMsg(id, code, extra)) return TRUE;
    if (_library && _library->Window() && _library->Window()->OnCmdMsg(id, code, extra)) return TRUE;
    if (MovieMakerWnd* maker = GetMovieMakerWnd(false); maker && maker->OnCmdMsg(id, code, extra)) return TRUE;
    if (_capture_current && _capture_current->GetSafeHwnd() && _capture_current->OnCmdMsg(id, code, extra)) return TRUE;
    if (GetTitler().OnCommand(id, code, extra)) return TRUE;
    if (_voiceover_recorder && _voiceover_recorder->OnCmdMsg(id, code, extra)) return TRUE;
    if (GetUndoer().OnCmdMsg(id, code, extra)) return TRUE;
    // This second request gives the album its chance when the player holds something else and the
    // targets above have all declined.
    if (album && album->OnCmdMsg(id, code, extra)) return TRUE;
    // The document, the frame and the application come after the view (the framework's route).
    return CScrollView::OnCmdMsg(id, code, extra);
}

bool KestovaView::PlayerHandlesKey(MSG* msg) { return msg && _player && _player->m_hWnd && _player->HandleKey(*msg); }

bool KestovaView::IsPlayerCommand(UINT id) {
    switch (id) {
        case 1800: case 1802: case 1803: case 1804: case 1806:
        case 1825: case 1826: case 1828: case 1829:
        case ids::kCommandFullScreen:
        case ids::kCommandPlayPause:
        case ids::kCommandLeaveFullScreen:
        case ids::kCommandNextFrame:
        case ids::kCommandPrevFrame:
        case ids::kCommandPlayerReverseFaster:
        case ids::kCommandPlayerFaster:
        case ids::kCommandPlayerStop:
            return true;
        default:
            return false;
    }
}

BOOL KestovaView::PreTranslateMessage(MSG* msg) {
    // Characters addressed to the view itself are swallowed here, before dispatch; otherwise
    // WindowProc would post them on to the frame. Characters for child windows pass, so typing in
    // their edit fields still works.
    if ((msg->message == WM_CHAR || msg->message == WM_SYSCHAR) && msg->hwnd == m_hWnd) return TRUE;
    return CScrollView::PreTranslateMessage(msg);
}

LRESULT KestovaView::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) {
        // The frame's filter and accelerators see every key that reaches the view.
        if (CWnd* frame = GetParent()) frame->PostMessage(message, wparam, lparam);
        return 0;
    }
    switch (message) {
        case kHousekeepingMessage: OnHousekeeping(); return 0;
        case kWheelSeekMessage: OnWheelSeek(); return 0;
        case kCreditsMessage: ShowCredits(wparam); return 0;
        case kMacroNextStep: return OnMacroNextStep();
        case kMacroLoadFile: return OnMacroLoadFile();
        case kMacroIsPlaying: return MacroPlayer::Get().IsPlaying() ? 1 : 0;
        default: break;
    }
    return CScrollView::WindowProc(message, wparam, lparam);
}

// ---- Housekeeping -------------------------------------------------------------------------------

void KestovaView::OnTimer(UINT_PTR id) {
    if (id == kHousekeepingTimer) {
        // Goes through a message rather than a direct call, so a tick takes the same path in
        // WindowProc as a housekeeping message from elsewhere.
        SendMessage(kHousekeepingMessage);
    } else if (id == kMessageTimer) {
        OnMessageTimer();
    } else if (id == kStatusTimer) {
        // Windows timers repeat until they are killed, so this one is stopped to make the clearing
        // happen once.
        KillTimer(kStatusTimer);
        SetStatusText({}, false, 0);
    } else {
        CScrollView::OnTimer(id);
    }
}

void KestovaView::StartMessageTimer() { SetTimer(kMessageTimer, 5000); }

void KestovaView::OnMessageTimer() {
    NewsbeaconMessageManager* manager = GetNewsbeaconManager(false);
    KestovaApp* app = GetApp();
    if (!manager || !app || !manager->MessagesReady()) return;
    // If the moment does not suit, the timer keeps running and the test is repeated at the next
    // tick, five seconds later.
    if (app->GetMode() != KestovaApp::kEditMode || !IsWindowEnabled()) return;
    // Stopped before anything is shown, so that a message loop run by the display cannot bring in
    // another tick and show the messages again.
    KillTimer(kMessageTimer);
    manager->ShowMessages();
    manager->ClearMessagesReady();
}

void KestovaView::OnDestroy() {
    KillTimer(kHousekeepingTimer);
    KillTimer(kMessageTimer);
    KillTimer(kStatusTimer);
    CScrollView::OnDestroy();
}

// Runs about once a second. The memory display comes before the checks for being idle, so it also
// works during playback and in other modes; everything after them waits for edit mode with the
// player stopped and the title editor inactive.
void KestovaView::OnHousekeeping() {
    KestovaApp* app = GetApp();
    Settings* settings = GetSettings();
    if (!app || !settings || app->IsShuttingDown()) return;
    uint64_t available = 0, used = 0;
    GetMemoryMonitor().CheckMemory(&available, &used, nullptr);
    if (settings->GetCheckMemory() == 2) {
        AString text;
        // Bytes are divided by 1048576, so 157286400 shows as 150.00 MB.
        text.Format("Memory: %3.2f MB used, %3.2f MB available", used / 1048576.0, available / 1048576.0);
        SetStatusText(text, false, 0);
    }
    if ((_player && _player->IsPlaying()) || app->GetMode() != KestovaApp::kEditMode || IsTitleEditorActive()) return;
    // A camera plugged in now is offered for capture: no shell starts the program for it.
    if (_device_watch.Look()) {
        // The switch to capture mode ends this tick, so background rendering and autosave wait for
        // a later one.
        if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ids::kCommandCaptureMode, 0);
        return;
    }
    // Background rendering that waited for the user to pause starts again once its delay is over.
    if (_player)
        if (PreviewGraph* graph = _player->GetGraph()) graph->PollBackgroundRendering();
    const auto now = static_cast<int32_t>(timeGetTime());
    // Both values are the milliseconds left, and 0 or less means the time has come. With an
    // interval of 300 s, a change at 10000 and a clock of 250000, 60000 are left. The sum is
    // unsigned and only then read as signed, so it stays right when the clock wraps: a time of
    // 4294966296 plus 5000 minus a clock of 4000 gives 0.
    const auto frequency = static_cast<int32_t>(
        static_cast<uint32_t>(settings->GetAutosaveFrequency()) * 1000u + app->GetModifiedSince() - static_cast<uint32_t>(now));
    const auto delay = static_cast<int32_t>(
        static_cast<uint32_t>(settings->GetAutosaveDelay()) * 1000u + app->GetLastCommandTime() - static_cast<uint32_t>(now));
    // A change is kept once the user pauses for the delay, and at the latest after the interval:
    // a crash in between loses no more than that, however soon after the change it comes.
    if (app->GetModifiedSince() != 0 && (frequency <= 0 || delay <= 0)) {
        if (Movie* movie = Movie::GetCurrent()) movie->AutoSave(false);
    }
}

BOOL KestovaView::OnMouseWheel(UINT flags, short delta, CPoint /*point*/) {
    AddWheelAmount(flags, delta);
    return TRUE;
}

// Wheel events are added up and the seek is posted, so a fast turn becomes few seeks: the first
// message handled takes the whole sum, and the rest find 0 and return. At 25 frames per second a
// plain notch counts as 120 * 50 = 6000, which is 50 steps, while Ctrl leaves it at 120, a single
// step.
void KestovaView::AddWheelAmount(UINT flags, short delta) {
    int amount = delta;
    if (!(flags & MK_CONTROL)) amount *= 2 * Timecode::GetFramesPerSecond();
    _wheel_accumulator += amount;
    PostMessage(kWheelSeekMessage);
}

// Turning the wheel forward gives a positive sum and moves back in time. A sum of 300 makes 2
// whole notches, so position 100 becomes 98, and 6000 at position 30 gives -20, which is held at
// 0. The inner max keeps the upper limit from falling below the lower one, a case std::clamp does
// not allow.
int KestovaView::WheelSeekTarget(int accumulated, int position, int duration) {
    const int notches = accumulated / 120;
    return std::clamp(position - notches, 0, std::max(0, duration));
}

void KestovaView::OnWheelSeek() {
    // Takes the sum and resets it in one step, so that events arriving during the seek start a new
    // sum instead of being counted twice.
    const int accumulated = std::exchange(_wheel_accumulator, 0);
    if (accumulated / 120 == 0) return;
    // While a movie is being made the wheel does not move the picture under it.
    if (Conformer* panel = GetCurrentConformer(false); panel && panel->GetState() != IDLE) return;
    Playee* playee = _player ? _player->GetPlayee() : nullptr;
    if (!playee) return;
    const int target = WheelSeekTarget(accumulated, _player->GetPosition(), _player->GetDuration());
    playee->ExecuteSeek(target, 2, 1);
    if (CWnd* frame = GetParent()) frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL KestovaView::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    static int count = 0;
    TracePrintf("KestovaView::OnNotify %d\n", ++count);
    return CScrollView::OnNotify(wparam, lparam, result);
}

void KestovaView::OnMButtonUp(UINT /*flags*/, CPoint /*point*/) {
    if (_player && _player->m_hWnd) _player->OnPlayPause();
}

void KestovaView::ShowCredits(WPARAM /*which*/) {
    CreditsDlg credits(this);
    credits.DoModal();
}

// ---- Painting -----------------------------------------------------------------------------------

BOOL KestovaView::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    // The whole client area is filled first, because the skin's picture may be missing or may not
    // reach the edges. Returning TRUE tells Windows that the erasing is done, so it does not paint
    // over this with a brush of its own.
    dc->FillSolidRect(&client, kWindowColour);
    // The skin's background moves with the panels when the view is scrolled.
    const CPoint scrolled = GetScrollPosition();
    if (_background.IsValid()) {
        const RECT at{-scrolled.x, -scrolled.y, _background.Width() - scrolled.x, _background.Height() - scrolled.y};
        _background.Draw(dc, &at);
    }
    return TRUE;
}

void KestovaView::OnDraw(CDC* dc) { DrawStatusLine(*dc); }

void KestovaView::DrawStatusLine(CDC& dc) {
    // Empty text or an empty movie window rectangle, as before a skin has been read, means there
    // is nothing to draw.
    if (_status_text.empty()) return;
    RECT line = _movie_window_rect;
    if (line.bottom <= line.top) return;
    line.top = line.bottom - kStatusLineHeight;
    line.left += 12;
    line.right -= 12;
    CFont* old = dc.SelectObject(GetFonts()->GetText12());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(_status_highlight ? kStatusHighlight : kStatusInk);
    // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand in a
    // file name visible instead of turning it into an underline. Text that is too long ends in an
    // ellipsis.
    dc.DrawText(_status_text, &line, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    // The former font goes back because the device context belongs to the caller and must not keep
    // hold of the shared one.
    dc.SelectObject(old);
}

// Shows a message in the status line, and an empty text clears it. The movie panel displays it if
// there is one and receives the timeout too; only without a panel does the view run its own timer
// and repaint the strip.
void KestovaView::SetStatusText(const std::string& text, bool highlight, int timeout_ms) {
    _status_text = text;
    _status_highlight = highlight;
    if (_movie_panel) {
        _movie_panel->SetStatusText(text, highlight, timeout_ms);
        return;
    }
    // An earlier message's timer must go first, or it would wipe the new text too soon. With a
    // timeout of 0 the text stays until another call replaces it.
    KillTimer(kStatusTimer);
    if (!text.empty() && timeout_ms > 0) SetTimer(kStatusTimer, static_cast<UINT>(timeout_ms));
    RECT line = _movie_window_rect;
    line.top = line.bottom - kStatusLineHeight;
    InvalidateRect(&line, TRUE);
}

}  // namespace fw
