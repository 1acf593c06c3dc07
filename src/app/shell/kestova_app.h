#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/object/com_ptr.h"
#include "platform/object/unknown.h"
#include "platform/ui/app.h"
#include "platform/ui/docview.h"
#include "resources/accelerator_ids.h"

namespace fw {

class AssetManager;
class InstanceChannel;
class KestovaFrame;
class KestovaView;
class MonitorManager;
class Settings;
class ShellViewState;
class SplashScreen;
class TraceLog;
class Undoer;

// How a start is shaped: what a test or the driver changes about the program's own start.
struct StartOptions {
    // The splash window stays at least this long (milliseconds from just before it shows).
    int splash_minimum_ms = 4000;
    // Show the splash window at all.
    bool show_splash = true;
};

// The program's application object: owns the application-wide singletons, runs the start-up
// sequence, keeps the program to one running instance per user, opens files handed to it on the
// command line or by a second start, and offers the accessors every window reaches the settings,
// the movie and the main view through. UI thread only, unless a member says otherwise.
class KestovaApp : public CWinApp {
public:
    static constexpr UINT kTemplateId = ids::kAcceleratorsMain;  // the frame's keys and icon
    // Application modes.
    static constexpr int kCaptureMode = 1, kEditMode = 2, kMakeMovieMode = 3;
    // Splash minimum of a normal start.
    static constexpr int kSplashMinimumMs = 4000;

    KestovaApp();
    ~KestovaApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    // Opens a path by its extension: ".avi" and ".mpg" in the captured-scenes album, the project
    // extension as the movie (asking to save the current one first); anything else is ignored.
    // Answers the current movie. The File menu's recent movies open through here too, into the
    // movie that the views show.
    CDocument* OpenDocumentFile(const std::string& path) override;

    void SetStartOptions(const StartOptions& options) { _options = options; }
    // True when this start found a running instance and handed its command line over.
    bool HandedOver() const { return _handed_over; }

    // ---- Accessors ---------------------------------------------------------------------------
    Settings* GetSettings() const { return _settings.get(); }
    Undoer* GetUndoer() const { return _undoer.get(); }
    KestovaView* GetMainView() const { return _main_view; }
    void SetMainView(KestovaView* view) { _main_view = view; }
    CFrameWnd* GetMainFrame() const;
    CWnd* FocusMainView();
    AssetManager* GetAssetManager();
    MonitorManager* GetMonitorManager();

    int IsInitializing() const { return _initializing; }
    int IsShuttingDown() const { return _shutting_down; }
    void SetShuttingDown(int flag) { _shutting_down = flag; }
    int GetMode() const { return _mode; }
    // Switches at once (no test whether it is the current mode); see SetModeCommand for the
    // user's undoable switch.
    void SetMode(int mode);

    void BeginWaitCursor();
    void ClearWaitCursor();
    uint32_t GetModifiedSince() const;
    void SetModifiedSince(uint32_t tick);
    uint32_t GetLastCommandTime() const;
    void SetLastCommandTime(uint32_t tick);
    void ShowStatusMessage(const std::string& text, bool highlight, int timeout_ms);
    void SuspendBackgroundWork();
    void ResumeBackgroundWork();
    // Tells the preview that the user is editing, which puts its background rendering off.
    int NoteEditActivity();
    void ReleaseMediaFiles();
    void ReleaseCaches(int level);
    void ReloadMedia();
    int ReportCommandFailure(const std::string& message, bool undo);
    void SetThumbnailBackground(int kind);

    // ---- System integration ------------------------------------------------------------------
    void DisableSuspend(bool flag) { _suspend_disabled = flag ? 1 : 0; }
    // The answer to a power broadcast event.
    LRESULT OnPowerBroadcast(WPARAM event);
    void NotifyPowerWatch(bool active);
    // The camera arrival handler, registered only on the one system kind that has it.
    void RegisterCameraAutoPlay();
    // The hardware-abstraction core made at start-up, or null.
    IUnknown* GetKalCore() const { return _kal_core.Get(); }
    void DisableAutoCd();
    void EnableAutoCd();
    void SetDefaultIcon();
    static std::string GetHelpFilePath();
    // Opens the help at a context (0: its start page); false when no help could be shown.
    bool ShowHelp(UINT command, uintptr_t data);
    void CheckMessages(bool interactive, bool option);

    // ---- Start-up windows and checks --------------------------------------------------------
    bool CheckInstallation();
    // The folder where the settings are kept, and why no file can be written in it; the reason is
    // empty when one can.
    static std::pair<std::string, std::string> SettingsFolderProblem();
    bool CheckColorDepth();
    bool CheckScreenSize();
    bool CheckPaletteMode();
    bool DirectXCertified();
    bool IsGuidedTourInstalled();
    bool IsGuidedTourLanguage();
    bool RunGuidedTour();
    void ShowSplash();
    void RedrawSplash();
    void KillSplash();
    SplashScreen* GetSplash() const { return _splash; }

    // The file to restore that the crash-recovery decision found (empty: none). Exposed for tests.
    static std::string DecideRestore(Settings& settings);
    // Removes from the recent-file list the entries that name an untitled movie.
    static void CleanRecentFileList(std::vector<std::string>& files, const std::string& untitled);

private:
    bool ActivateRunningInstance();
    void OnSecondInstance(const std::vector<std::string>& args);
    bool RunEnvironmentChecks();
    void OfferGuidedTour(bool& quit);
    void OnAppAbout();
    void OnHelp();
    void OnHelpTechnicalSupport();
    void OnSoftwareUpdate();
    void OnCheckMessagesNow();
    void OnUpdateRecentFiles(CCmdUI* ui);
    void RegisterCommands();
    void ProcessCommandLine();
    void InitKALCore();
    void ReloadPlayer();

    StartOptions _options;
    std::unique_ptr<Settings> _settings;
    std::unique_ptr<Undoer> _undoer;
    std::unique_ptr<TraceLog> _trace_log;
    std::unique_ptr<AssetManager> _asset_manager;
    std::unique_ptr<MonitorManager> _monitor_manager;
    std::unique_ptr<InstanceChannel> _instance_channel;
    std::unique_ptr<ShellViewState> _view_state;
    ComPtr<IUnknown> _kal_core;
    KestovaView* _main_view = nullptr;
    SplashScreen* _splash = nullptr;
    int _mode = kEditMode;
    int _shutting_down = 0;
    int _initializing = 1;
    int _suspend_disabled = 0;
    int _started = 0;  // 1 once start-up ran to its end
    bool _wait_cursor = false;
    bool _handed_over = false;
    bool _exited = false;
    // A message shown on the make-movie panel's status line, and the status it stands over.
    std::string _panel_message, _status_under_message;
    bool _status_under_highlight = false;
    std::string _file_to_open;  // named on the command line; a video opens when start-up has ended
    std::string _handed_file;   // handed over by a later start while this one starts; opens after
};

// The one application object; never null while the program runs.
KestovaApp* GetApp();

}  // namespace fw
