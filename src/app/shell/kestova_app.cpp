#include "app/shell/kestova_app.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <utility>

#include "app/effects/effect_manager.h"
#include "app/disc/menu_dialogs.h"
#include "app/export/conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/export/render/segment_maker.h"
#include "app/filters/video/dio_media_graph.h"
#include "app/graph/preview_graph.h"
#include "app/media/files/media_manager_client.h"
#include "app/model/titler/titler.h"
#include "app/model/clip_list.h"
#include "app/capture/capture_manager.h"
#include "app/shell/capture/capture_wnd.h"
#include "app/shell/capture/data_rate_dlg.h"
#include "app/shell/capture_shell.h"
#include "app/uikit/library_panel.h"
#include "app/shell/player/player.h"
#include "app/views/bgd_renderer.h"
#include "common/interfaces/kal_core.h"
#include "platform/object/module.h"
#include "titler/control/kiro_ctrl.h"
#include "app/foundation/monitor_manager.h"
#include "app/foundation/ref_object.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/media/files/media_file.h"
#include "app/media/images/image_cache.h"
#include "app/model/command.h"
#include "app/model/commands/album_commands.h"
#include "app/model/menu_drop_services.h"
#include "app/model/movie.h"
#include "app/model/undoer.h"
#include "app/foundation/module_start.h"
#include "app/uikit/movie_panel.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/shell/kestova_frame.h"
#include "app/shell/kestova_view.h"
#include "app/tools/toolbox_commands.h"
#include "app/shell/shell_view_state.h"
#include "app/foundation/trace_log.h"
#include "app/uikit/fonts.h"
#include "app/uikit/message_box.h"
#include "app/uikit/background_work.h"
#include "app/uikit/main_windows.h"
#include "app/shell/player/shell_player_panel.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin_change.h"
#include "app/uikit/splash_screen.h"
#include "app/uikit/top_bar.h"
#include "app/uikit/x_doc_manager.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/system/paths.h"
#include "platform/system/sync.h"
#include "platform/ui/instance.h"
#include "resources/string_ids.h"
#include "titler/control/editor_messages.h"

namespace fw {

namespace {

KestovaApp* g_app = nullptr;
// The titler's messages reach the user through these: its status line and warning boxes.
titler::EditorMessages g_titler_messages;

constexpr char kStartupMutexName[] = "Framewell 8 MUTEX";

// The single-document template: the movie in the main frame with the main view.
std::unique_ptr<CSingleDocTemplate> MakeDocTemplate() {
    return std::make_unique<CSingleDocTemplate>(
        KestovaApp::kTemplateId, [] { return std::make_unique<Movie>(); },
        [] { return std::make_unique<KestovaFrame>(); }, [] { return std::make_unique<KestovaView>(); });
}

// The files that open in the scenes album rather than as a movie.
bool IsVideoFile(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return extension == ".avi" || extension == ".mpg";
}

}  // namespace

// ---- Services every window reaches ---------------------------------------------------------------

namespace {

// What the window-free code asks of the application, answered by the application object while
// there is one.
class ShellServices final : public AppServices {
public:
    bool ShowHelpTopic(unsigned topic_id) override {
        KestovaApp* app = GetApp();
        return app && app->ShowHelp(topic_id ? 0x0F : 0, topic_id);
    }
    void CloseSplashScreen() override {
        if (KestovaApp* app = GetApp()) app->KillSplash();
    }
    bool FocusMainView() override {
        KestovaApp* app = GetApp();
        return app && app->FocusMainView() != nullptr;
    }
    std::optional<AppMode> Mode() const override {
        if (KestovaApp* app = GetApp()) return static_cast<AppMode>(app->GetMode());
        return std::nullopt;
    }
    void AddToRecentFiles(const std::string& path) override {
        if (KestovaApp* app = GetApp()) app->AddToRecentFileList(path);
    }
    void RemoveFromRecentFiles(const std::string& path) override {
        if (KestovaApp* app = GetApp()) app->RemoveFromRecentFileList(path);
    }
    bool CaptureWindowIsCapturing() override { return IsCaptureWindowCapturing(); }
    bool SendToCaptureWindow(unsigned command) override { return SendCommandToCaptureWindow(command); }
    bool PostToWindow(void* window, unsigned message) override {
        return static_cast<CWnd*>(window)->PostMessage(message, 0, 0) != FALSE;
    }
    bool ShowNotice(const std::string& text, const std::string& caption) override {
        MessageBox(nullptr, text, caption, MB_OK);
        return true;
    }
    bool AltKeyIsDown() const override { return (GetAsyncKeyState(VK_MENU) & 0x8000) != 0; }
};

ShellServices g_shell_services;

// A switch to another skin lays out the library panel and the make-movie window again.
class ShellSkinSwitchWindows final : public SkinSwitchWindows {
public:
    void ReskinLibraryPanel() override {
        if (LibraryPanel* library = GetLibraryPanel()) library->InitializeSkin();
    }
    void ReskinMovieMaker() override {
        if (MovieMakerWnd* maker = GetMovieMakerWnd(false); maker != nullptr && maker->m_hWnd) maker->InitializeSkin();
    }
};

ShellSkinSwitchWindows g_skin_switch_windows;

// The tools' editors pause the application's background work.
void SwitchBackgroundWork(bool suspend) {
    KestovaApp* app = GetApp();
    if (!app) return;
    if (suspend)
        app->SuspendBackgroundWork();
    else
        app->ResumeBackgroundWork();
}
[[maybe_unused]] const bool kBackgroundWorkSwitchInstalled = (InstallBackgroundWorkSwitch(&SwitchBackgroundWork), true);
[[maybe_unused]] const bool kSkinSwitchWindowsInstalled = (InstallSkinSwitchWindows(&g_skin_switch_windows), true);

// The albums, the views, the tools, the effects and the outputs reach the application, its main
// view and its frame through the kit.
class ShellMainWindows final : public MainWindows {
public:
    bool HasApplication() const override { return GetApp() != nullptr; }
    void ShowStatusMessage(const std::string& text, bool highlight, int timeout_ms) override {
        if (KestovaApp* app = GetApp()) app->ShowStatusMessage(text, highlight, timeout_ms);
    }
    void SetThumbnailBackground(int kind) override {
        if (KestovaApp* app = GetApp()) app->SetThumbnailBackground(kind);
    }
    bool IsInitializing() const override {
        const KestovaApp* app = GetApp();
        return app && app->IsInitializing();
    }
    AssetManager* GetAssetManager() override {
        KestovaApp* app = GetApp();
        return app ? app->GetAssetManager() : nullptr;
    }
    CWnd* GetMainView() override { return View(); }
    ToolboxPanel* GetToolboxPanel(bool create) override {
        KestovaView* view = View();
        return view ? view->GetToolboxPanel(create) : nullptr;
    }
    void ShowToolbox(bool open, bool animate, bool title_editor) override {
        if (KestovaView* view = View()) view->ShowToolbox(open, animate, title_editor);
    }
    bool IsTitleEditorActive() override {
        KestovaView* view = View();
        return view && view->IsTitleEditorActive();
    }
    void CloseTitleEditor(bool discard) override {
        if (KestovaView* view = View()) view->CloseTitleEditor(discard);
    }
    void SelectTool(int tool) override {
        if (KestovaView* view = View()) view->SelectTool(tool);
    }
    CWnd* GetTopBar() override {
        KestovaView* view = View();
        return view ? view->GetTopBar() : nullptr;
    }
    PlayerPanel* GetPlayer() override {
        KestovaView* view = View();
        return view ? PanelOfPlayer(view->GetPlayer()) : nullptr;
    }
    void SetFrameRendering(bool rendering) override {
        if (KestovaFrame* frame = KestovaFrame::Get()) frame->SetRendering(rendering);
    }
    void SetFrameMenusEnabled(bool enabled) override {
        if (KestovaFrame* frame = KestovaFrame::Get()) frame->SetMenusEnabled(enabled ? 1 : 0);
    }

private:
    static KestovaView* View() {
        KestovaApp* app = GetApp();
        return app ? app->GetMainView() : nullptr;
    }
};

ShellMainWindows g_main_windows;
[[maybe_unused]] const bool kMainWindowsInstalled = (InstallMainWindows(&g_main_windows), true);

// A menu dropped into the movie asks the user how to link it, and opens the disc-menu tool.
class ShellMenuDropServices final : public MenuDropServices {
public:
    std::optional<bool> AskSceneIndex() override {
        AddMenuDlg dialog(nullptr);
        if (dialog.DoModal() == IDOK && dialog.IsSceneIndex()) return dialog.GetAutoReturn();
        return std::nullopt;
    }
    void OpenMenuTool() override { SelectToolCommand(kMenuTool, -1).Execute(true); }

private:
    static constexpr int32_t kMenuTool = 10;
};

ShellMenuDropServices g_menu_drop_services;

}  // namespace

static_assert(KestovaApp::kCaptureMode == static_cast<int>(AppMode::kCapture) &&
              KestovaApp::kEditMode == static_cast<int>(AppMode::kEdit) &&
              KestovaApp::kMakeMovieMode == static_cast<int>(AppMode::kMakeMovie));

KestovaApp* GetApp() { return g_app; }

// ---- The application object ----------------------------------------------------------------------

KestovaApp::KestovaApp() : CWinApp("Framewell") {
    g_app = this;
    InstallAppServices(&g_shell_services);
    InstallCaptureShell(true);
    InstallMenuDropServices(&g_menu_drop_services);
    InstallSilentDataRateTest();
    InstallCaptureWindow();
    RegisterCommands();
}

KestovaApp::~KestovaApp() {
    if (g_app == this) {
        g_app = nullptr;
        if (GetAppServices() == &g_shell_services) InstallAppServices(nullptr);
        InstallCaptureShell(false);
        if (GetMenuDropServices() == &g_menu_drop_services) InstallMenuDropServices(nullptr);
        Settings::SetDriveSpeedTest(nullptr);
    }
    if (titler::GetMessageServices() == &g_titler_messages) titler::SetMessageServices(nullptr);
}

CFrameWnd* KestovaApp::GetMainFrame() const {
    return _main_view ? dynamic_cast<CFrameWnd*>(_main_view->GetParent()) : nullptr;
}

CWnd* KestovaApp::FocusMainView() {
    if (!_main_view || !_main_view->m_hWnd) return nullptr;
    CWnd* previous = CWnd::GetFocus();
    _main_view->SetFocus();
    return previous ? previous : _main_view;
}

AssetManager* KestovaApp::GetAssetManager() {
    if (!_asset_manager) _asset_manager = std::make_unique<AssetManager>();
    return _asset_manager.get();
}

MonitorManager* KestovaApp::GetMonitorManager() {
    if (!_monitor_manager) _monitor_manager = std::make_unique<MonitorManager>();
    return _monitor_manager.get();
}

void KestovaApp::BeginWaitCursor() {
    if (_wait_cursor) return;
    _wait_cursor = true;
    CCmdTarget::BeginWaitCursor();
}

void KestovaApp::ClearWaitCursor() {
    if (!_wait_cursor) return;
    _wait_cursor = false;
    CCmdTarget::EndWaitCursor();
}

uint32_t KestovaApp::GetModifiedSince() const { return GetViewState().GetModifiedSince(); }
void KestovaApp::SetModifiedSince(uint32_t tick) { GetViewState().SetModifiedSince(tick); }
uint32_t KestovaApp::GetLastCommandTime() const { return GetViewState().GetLastCommandTime(); }
void KestovaApp::SetLastCommandTime(uint32_t tick) { GetViewState().SetLastCommandTime(tick); }

void KestovaApp::ShowStatusMessage(const std::string& text, bool highlight, int timeout_ms) {
    // While a movie is made its output panel shows the messages.
    if (_mode == kMakeMovieMode) {
        if (Conformer* panel = GetCurrentConformer(true)) {
            // The panel's line keeps a message once shown; clearing it gives the panel back the
            // status that the message stood over, unless the panel has said something new since.
            if (text.empty()) {
                if (!_panel_message.empty() && panel->GetStatusText() == _panel_message &&
                    !_status_under_message.empty())
                    panel->SetStatus(_status_under_message, _status_under_highlight, true);
                _panel_message.clear();
                _status_under_message.clear();
                return;
            }
            if (_panel_message.empty() || panel->GetStatusText() != _panel_message) {
                _status_under_message = panel->GetStatusText();
                _status_under_highlight = panel->IsStatusHighlighted();
            }
            _panel_message = text;
            panel->SetStatus(text, highlight, true);
            return;
        }
    }
    if (_main_view) _main_view->SetStatusText(text, highlight, text.empty() ? 0 : timeout_ms);
}

void KestovaApp::SuspendBackgroundWork() {
    if (_shutting_down) {
        GetSegmentMaker()->Shutdown();
        return;
    }
    if (_initializing) return;
    if (MoviePanel* panel = GetMoviePanel()) panel->PauseWaveforms(true);
    if (Player* player = Player::GetCurrent())
        if (PreviewGraph* graph = player->GetGraph()) graph->PauseBackgroundRendering();
}

void KestovaApp::ResumeBackgroundWork() {
    if (_initializing || _shutting_down || _mode != kEditMode) return;
    if (MoviePanel* panel = GetMoviePanel()) panel->PauseWaveforms(false);
    if (Player* player = Player::GetCurrent())
        if (PreviewGraph* graph = player->GetGraph()) graph->ResumeBackgroundRendering();
}

int KestovaApp::NoteEditActivity() {
    Player* player = Player::GetCurrent();
    PreviewGraph* graph = player ? player->GetGraph() : nullptr;
    return graph ? static_cast<int>(graph->NoteActivity()) : 0;
}

void KestovaApp::ReleaseMediaFiles() {
    if (Player* player = Player::GetCurrent()) player->ReleaseMedia();
    if (Movie* movie = Movie::GetCurrent()) movie->ReleaseMedia();
    if (LibraryPanel* library = GetLibraryPanel()) library->ReleaseTapeMedia();
    if (Conformer* panel = GetCurrentConformer(true)) panel->Reload();
    ClipList::ReleaseAllMedia();
    MediaFile::ClearCache();
    GetDIOMediaGraph().Close();
    // The hardware-abstraction core lets go of the files it keeps open when asked for an unnamed one.
    ComPtr<kal::IKalCore> core;
    if (_kal_core && SUCCEEDED(_kal_core->QueryInterface(kal::IKalCore::kIid, core.ReleaseAndGetVoidAddress())) &&
        core) {
        ComPtr<IUnknown> file;
        core->OpenFile(u"", kal::IKalFile::kIid, file.ReleaseAndGetVoidAddress());
    }
    ReleaseMediaManager();
}

void KestovaApp::ReleaseCaches(int level) {
    // Waits for the thumbnail a renderer thread is drawing.
    { std::lock_guard wait_for_renderers(GetBgdRendererLock()); }
    auto step = [](const char* name, auto&& work) {
        std::string text = std::string("+ ") + name;
        TraceTimedEvent(text.c_str(), 2, 0);
        work();
        text[0] = '-';
        TraceTimedEvent(text.c_str(), 2, 0);
    };
    MoviePanel* panel = GetMoviePanel();
    if (level >= 1) {
        // A title being edited lives only in the control: it stays.
        if (titler::KiroCtrl* control = GetTitler().GetControl(); control && !GetTitler().IsEditing()) {
            step("Kiro Control Clear cached data", [control] { control->SetPrivateData(nullptr, 0); });
        }
        step("Graphic Asset Clear Image Cache", [] { GetImageCache().Clear(); });
    }
    if (level >= 2) {
        step("Movie Invalidate Cliplist Picons", [] {
            if (Movie* movie = Movie::GetCurrent()) movie->UpdateClips(false);
        });
        step("Library Invalidate Picons", [] {
            if (LibraryPanel* library = GetLibraryPanel()) library->InvalidatePicons(3);
        });
        if (panel && panel->HasStoryboard())
            step("Storyboard Invalidate Picons", [panel] { panel->InvalidateThumbnails(); });
        if (panel && panel->HasTimeline())
            step("Timeline Invalidate Picons", [panel] { panel->InvalidateTimelineThumbnails(); });
    }
    if (level >= 4) step("Release Media Files", [this] { ReleaseMediaFiles(); });
}

void KestovaApp::ReloadMedia() {
    if (_initializing) return;
    // The preview lets go of its media before the plug-in instances its filters may hold go.
    ReleaseMediaFiles();
    if (EffectManager* effects = GetEffectManager()) effects->ReleaseInstances();
    GetImageCache().Clear();
    GetTitler().Initialize(true);
    if (Movie* movie = Movie::GetCurrent()) movie->UpdateClips(true);
    if (MoviePanel* panel = GetMoviePanel()) {
        if (panel->HasStoryboard()) panel->InvalidateThumbnails();
        if (panel->HasTimeline()) panel->InvalidateTimelineThumbnails();
    }
    if (Player* player = Player::GetCurrent()) player->RequestUpdate(true);
}

int KestovaApp::ReportCommandFailure(const std::string& message, bool undo) {
    const AString title = AString::LoadResourceString(ids::kCommandFailedMessage);
    TracePrintfTimed("%s: %s\n", title.c_str(), message.c_str());
    const bool auto_undo = _settings && _settings->GetAutoUndoOnFailure() != 0;
    if (!(undo && auto_undo)) ShowMessageBox(message, title, MB_ICONEXCLAMATION | MB_OK);
    if (undo) {
        if (CFrameWnd* frame = GetMainFrame()) frame->PostMessage(WM_COMMAND, Undoer::kUndoCommand, 0);
    }
    return 1;
}

void KestovaApp::SetThumbnailBackground(int kind) {
    if (!_settings || kind == _settings->GetThumbnailBackground()) return;
    _settings->SetThumbnailBackground(kind);
    if (Movie* movie = Movie::GetCurrent()) movie->UpdateClips(false);
    if (LibraryPanel* library = GetLibraryPanel()) library->InvalidatePicons(2);
    if (MoviePanel* panel = GetMoviePanel()) {
        if (panel->HasStoryboard()) panel->InvalidateThumbnails();
        if (panel->HasTimeline()) panel->InvalidateTimelineThumbnails();
    }
}

void KestovaApp::SetMode(int mode) {
    BeginWaitCursor();
    struct EndWait {
        KestovaApp& app;
        ~EndWait() { app.ClearWaitCursor(); }
    } end_wait{*this};
    _mode = mode;
    TopBar* bar = fw::GetTopBar();
    if (bar && bar->m_hWnd) {
        bar->UpdateModeButtons(mode);
        bar->UpdateWindow();
        bar->EnableWindow(FALSE);
    }
    if (mode == kCaptureMode) ReleaseMediaFiles();
    if (_main_view) _main_view->SetModeLayout(mode);
    if (_settings) _settings->SetMode(mode);
    if (bar && bar->m_hWnd) bar->EnableWindow(TRUE);
}

// ---- Start-up ------------------------------------------------------------------------------------

void KestovaApp::InitKALCore() {
    _kal_core.Reset();
    if (FAILED(CoCreateInstance(kal::kCoreClsid, nullptr, CLSCTX_INPROC_SERVER, kal::kCoreObjectIid,
                                _kal_core.ReleaseAndGetVoidAddress())) ||
        !_kal_core) {
        TracePrintf("KestovaApp::InitKALCore - Failed to create KAL core\n");
        _kal_core.Reset();
    }
}

void KestovaApp::ReloadPlayer() {
    TraceTimedEvent("+ Reload Player", 3, 0);
    if (Player* player = Player::GetCurrent()) {
        player->ReloadPlayee(0);
        player->RequestUpdate(false);
        player->Seek(0);
    }
    TraceTimedEvent("- Reload Player", 3, 0);
}

std::string KestovaApp::DecideRestore(Settings& settings) {
    std::string restore;
    if (settings.GetReset() != 0) {
        settings.SetSoundFile(settings.GetSoundEffectsFolder());
        const std::string named = settings.GetAutosaveFile();
        if (!named.empty()) restore = Movie::FindAutosave(named);
        if (named.empty()) {
            AString captured = settings.GetCapturedVideoFile();
            if (!captured.empty() && !captured.IsDirectory()) {
                captured.GetDirectory();
                settings.SetCapturedVideoFile(captured);
            }
        }
    }
    // The file to restore stays named until the restore is tried, so that a start that ends
    // before it still finds it next time.
    settings.SetReset(1);
    return restore;
}

void KestovaApp::CleanRecentFileList(std::vector<std::string>& files, const std::string& untitled) {
    std::string name = untitled;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto ends_with = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    std::erase_if(files, [&](const std::string& path) {
        std::string display(FileNameOf(path));
        std::transform(display.begin(), display.end(), display.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return ends_with(display, name) || ends_with(display, name + ".fwm") || ends_with(display, name + ".fdv");
    });
}

bool KestovaApp::ActivateRunningInstance() {
    std::string error;
    _instance_channel =
        InstanceChannel::Listen([this](const std::vector<std::string>& args) { OnSecondInstance(args); }, &error);
    if (_instance_channel) return false;
    // Another instance listens: it is brought to the front and opens what this start names.
    if (InstanceChannel::SendToFirst(m_args, &error)) {
        _handed_over = true;
        return true;
    }
    TracePrintf("KestovaApp::ActivateRunningInstance - %s\n", error.c_str());
    return false;
}

void KestovaApp::OnSecondInstance(const std::vector<std::string>& args) {
    CFrameWnd* frame = GetMainFrame();
    if (frame) {
        if (frame->IsIconic()) frame->ShowWindow(SW_RESTORE);
        frame->SetForegroundWindow();
    }
    // The path goes whole through the same route as the command line: the movie is asked to be
    // saved first, and only a project or a video file is opened.
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] == '-') continue;
        if (_initializing) {
            // Kept apart from the file of this start's own command line, which is read later in
            // start-up and would otherwise take its place.
            _handed_file = arg;
        } else {
            OpenDocumentFile(arg);
        }
        break;
    }
}

void KestovaApp::ProcessCommandLine() {
    for (const std::string& arg : m_args) {
        if (arg.empty() || arg[0] == '-') continue;
        _file_to_open = arg;
        break;
    }
}

CDocument* KestovaApp::OpenDocumentFile(const std::string& path) {
    if (!Movie::GetCurrent()) Documents().OpenDocumentFile({});
    Movie* movie = Movie::GetCurrent();
    if (IsVideoFile(path)) {
        TapeAlbumOpenCommand command(path);
        command.Execute(true, false);
    } else if (movie && LowerExtension(path) == Movie::kExtension) {
        movie->OnOpenDocument(path);
    }
    return Movie::GetCurrent();
}

BOOL KestovaApp::InitInstance() {
    // Floating-point exceptions stay masked: a division by zero gives infinity and the program goes on.
    NamedMutex startup_lock(kStartupMutexName);
    startup_lock.Lock();
    struct Release {
        NamedMutex& lock;
        bool held = true;
        void Now() {
            if (std::exchange(held, false)) lock.Release();
        }
        ~Release() { Now(); }
    } release{startup_lock};

    _initializing = 1;
    if (ActivateRunningInstance()) return FALSE;
    // From here a second start finds this one listening and hands its file over at once. The lock
    // goes now, not when start-up ends: a start-up box that waits for the user here would hold the
    // second start, with no window, for as long as the box is open.
    release.Now();

    _settings = std::make_unique<Settings>();
    _settings->Load();
    SetSettings(_settings.get());

    if (!GetResourceModules()->Load()) return FALSE;
    StartInstalledModules(*_settings);

    _settings->SetDefaultTapeName(AString::LoadResourceString(ids::kDefaultTapeName));

    _trace_log = std::make_unique<TraceLog>(TraceLog::DefaultPath());
    TraceTimedEvent("+ Init Instance", 1, 0);
    if (!titler::GetMessageServices()) titler::SetMessageServices(&g_titler_messages);

    TraceTimedEvent("+ Init KAL Core", 3, 0);
    InitKALCore();
    TraceTimedEvent("- Init KAL Core", 3, 0);

    _undoer = std::make_unique<Undoer>();
    GetFonts();
    GetUi()->LoadColors();
    _view_state = std::make_unique<ShellViewState>(*this);
    SetViewState(_view_state.get());

    // There is no installer: the first start of a version records the installation as complete.
    if (_settings->IsFirstStartOfVersion() || _settings->GetInstallStatus().empty())
        _settings->SetString(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), "Status", "Completed");
    if (!RunEnvironmentChecks()) return FALSE;
    bool quit = false;
    OfferGuidedTour(quit);
    if (quit) return FALSE;

    TracePrintf("ShowSplashScreen:\n");
    const uint32_t t0 = timeGetTime();
    if (_options.show_splash) ShowSplash();

    // The effect plug-ins load while the splash shows.
    TracePrintf("GetEffectManager\n");
    TraceTimedEvent("+ Get Effect Manager", 2, 0);
    GetEffectManager();
    TraceTimedEvent("- Get Effect Manager", 2, 0);
    TracePrintf("GetEffectManager, done, elapsed time: %2.2f\n", (timeGetTime() - t0) * 0.001);

    // The asset manager empties the working-files folder of the last run's leftovers when it is
    // made: it is made now, before a movie puts its title and picture files there.
    GetAssetManager();
    const std::string restore = DecideRestore(*_settings);

    Documents().SetTemplate(MakeDocTemplate());
    // Open, and save or save-as of a movie without a name, ask for its file in the document
    // manager's prompt, which starts in the folder of the movie's name or of the last movie.
    Documents().choose_path = [](bool save, const std::string& current) -> std::string {
        std::string name = current;
        XDocManager prompt;
        if (!prompt.DoPromptFileName(name, save ? XDocManager::kSaveTitle : ids::kPromptOpen,
                                     save ? 0 : OFN_FILEMUSTEXIST, !save, Documents().Template()))
            return {};
        return name;
    };
    Documents().EnableRecentFiles(4);
    if (CRecentFileList* recent = Documents().RecentFiles()) {
        std::vector<std::string> files = recent->Files();
        const size_t before = files.size();
        CleanRecentFileList(files, AString::LoadResourceString(ids::kDefaultProjectName));
        if (files.size() != before) {
            for (int i = recent->GetSize() - 1; i >= 0; --i) recent->Remove(i);
            for (auto it = files.rbegin(); it != files.rend(); ++it) recent->Add(*it);
            recent->WriteList();
        }
    }

    TraceTimedEvent("+ Parse command line", 3, 0);
    ProcessCommandLine();
    TraceTimedEvent("- Parse command line", 3, 0);

    TraceTimedEvent("+ ProcessShellCommand", 2, 0);
    if (!Documents().OpenDocumentFile({})) {
        TracePrintf("KestovaApp::InitInstance - the main window cannot be made\n");
        return FALSE;
    }
    TraceTimedEvent("- ProcessShellCommand", 2, 0);
    if (auto* frame = dynamic_cast<KestovaFrame*>(m_pMainWnd)) {
        frame->EnsureInitialLayout();
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        frame->OnUpdateFrameTitle(TRUE);
    }
    DisableAutoCd();
    SetDefaultIcon();

    TraceTimedEvent("+ Redraw Frame Window", 3, 0);
    if (m_pMainWnd) m_pMainWnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    TraceTimedEvent("- Redraw Frame Window", 3, 0);

    if (!restore.empty()) {
        TraceTimedEvent("+ Auto Restore", 3, 0);
        // Forgotten while the restore runs: a restore that crashes is not tried again.
        _settings->SetAutosaveFile({});
        if (Movie* movie = Movie::GetCurrent()) {
            if (!movie->RestoreFromFile(restore)) TracePrintf("KestovaApp - cannot restore %s\n", restore.c_str());
        }
        TraceTimedEvent("- Auto Restore", 3, 0);
    }
    // A named movie opens with the window; a named video only once start-up has ended (below).
    if (!_file_to_open.empty() && !IsVideoFile(_file_to_open)) {
        const std::string path = std::exchange(_file_to_open, {});
        OpenDocumentFile(path);
    }

    TraceTimedEvent("+ Initialize Capturer Hardware", 2, 0);
    GetCaptureManager();
    TraceTimedEvent("- Initialize Capturer Hardware", 2, 0);
    RegisterCameraAutoPlay();
    ReloadPlayer();

    FocusMainView();

    const uint32_t elapsed = timeGetTime() - t0;
    if (_splash && static_cast<int>(elapsed) < _options.splash_minimum_ms) {
        const uint32_t wait = static_cast<uint32_t>(_options.splash_minimum_ms) - elapsed;
        // A timer wakes the loop when the minimum is over; the loop serves the windows meanwhile.
        constexpr UINT_PTR kSplashTimer = 0x5E1A;
        if (m_pMainWnd) m_pMainWnd->SetTimer(kSplashTimer, wait);
        RunLoopUntil([start = timeGetTime(), wait] { return timeGetTime() - start >= wait; });
        if (m_pMainWnd) m_pMainWnd->KillTimer(kSplashTimer);
    }
    TracePrintf("KillSplashScreen, elapsed time: %2.2f\n", elapsed * 0.001);
    KillSplash();

    _initializing = 0;
    _started = 1;
    if (_main_view) _main_view->UpdateCommandStates();
    // The scenes album keeps its messages back while the program starts, for its own reopening of
    // the last video; a video the user named opens now, so that one that cannot be opened says why.
    if (!_file_to_open.empty()) {
        const std::string path = std::exchange(_file_to_open, {});
        OpenDocumentFile(path);
    }
    // A file that a later start handed over while this one started opens last, as it would
    // have had that start waited for this one to end.
    if (!_handed_file.empty()) {
        const std::string path = std::exchange(_handed_file, {});
        OpenDocumentFile(path);
    }
    TraceTimedEvent("- Init Instance", 1, 0);
    return TRUE;
}

}  // namespace fw
