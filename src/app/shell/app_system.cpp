// What the application object does towards the system outside start-up: its commands, shut-down,
// message pre-translation and power events, the audio-CD AutoPlay switch, the document icon and help.

#include <cctype>
#include <ctime>

#include "app/capture/boards/hal_shared.h"
#include "app/capture/capture_manager.h"
#include "app/capture/output_manager.h"
#include "app/capture/deck.h"
#include "app/foundation/ref_object.h"
#include "app/foundation/registry_key.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/foundation/monitor_manager.h"
#include "app/media/files/media_file.h"
#include "app/model/titler/titler.h"
#include "app/foundation/app_services.h"
#include "app/model/undoer.h"
#include "platform/ui/controls.h"
#include "app/shell/about_dlg.h"
#include "app/foundation/astring.h"
#include "app/shell/capture/camera_arrival.h"
#include "app/shell/capture/capture_wnd.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/shell/newsbeacon.h"
#include "app/uikit/small_dialogs.h"
#include "app/shell/shell_view_state.h"
#include "app/foundation/trace_log.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/message_box.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/splash_screen.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"
#include "platform/text/resource_library.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/instance.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr char kAutoCdKey[] = "SOFTWARE\\Classes\\AudioCD\\shell";
constexpr UINT kHelpCommand = ids::kCommandHelpTopics, kHelpFinder = ids::kCommandHelpFinder,
               kAboutCommand = ids::kCommandAbout, kSupportCommand = ids::kCommandTechnicalSupport,
               kUpdateCommand = ids::kCommandSoftwareUpdate,
               kCheckMessagesCommand = ids::kCommandCheckMessages,
               kRefreshStatesCommand = ids::kCommandRefreshStates,
               kFirstRecentFile = ids::kCommandRecentFile1, kRecentFileEntries = 16;
// Power broadcast events and the refusal code.
constexpr WPARAM kQuerySuspend = 0x0000, kSuspend = 0x0004, kResumeSuspend = 0x0007;
constexpr LRESULT kBroadcastQueryDeny = 0x424D5144;
// The capture window's state while it captures, and its stop message.
constexpr UINT kCaptureStopMessage = 3053;
// The partner's name, a text of the partner's own resource library when one is installed.
constexpr UINT kOemNameString = 2;

}  // namespace

void KestovaApp::RegisterCommands() {
    Commands().On(kAboutCommand, &KestovaApp::OnAppAbout);
    Commands().On(kHelpCommand, &KestovaApp::OnHelp);
    Commands().On(kHelpFinder, &KestovaApp::OnHelp);
    Commands().On(kSupportCommand, &KestovaApp::OnHelpTechnicalSupport);
    Commands().On(kUpdateCommand, &KestovaApp::OnSoftwareUpdate);
    Commands().On(kCheckMessagesCommand, &KestovaApp::OnCheckMessagesNow);
    Commands().On(kRefreshStatesCommand, [this] {
        if (_main_view) _main_view->UpdateCommandStates();
    });
    Commands().UpdateOnly(kFirstRecentFile, kFirstRecentFile, [this](CCmdUI* ui) { OnUpdateRecentFiles(ui); });
    // The first entry's update puts the others in; while the title editor is open they are grey too.
    Commands().UpdateOnly(kFirstRecentFile + 1, kFirstRecentFile + kRecentFileEntries - 1, [this](CCmdUI* ui) {
        ui->Enable(!(_main_view && _main_view->IsTitleEditorActive()));
    });
}

BOOL KestovaApp::OnCmdMsg(UINT id, int code, void* extra) { return CWinApp::OnCmdMsg(id, code, extra); }

void KestovaApp::OnUpdateRecentFiles(CCmdUI* ui) {
    CRecentFileList* recent = Documents().RecentFiles();
    if (!recent || (_main_view && _main_view->IsTitleEditorActive())) {
        ui->Enable(FALSE);
        return;
    }
    recent->UpdateMenu(ui);
}

void KestovaApp::OnAppAbout() {
    AboutDlg about(_main_view);
    about.DoModal();
}

void KestovaApp::OnHelp() { ShowHelp(0, 0); }

std::string KestovaApp::GetHelpFilePath() { return HelpFolder(); }

bool KestovaApp::ShowHelp(UINT command, uintptr_t data) {
    const std::string folder = GetHelpFilePath();
    if (command != 0 && ui::ShowHelpPage(folder, static_cast<int>(data))) return true;
    return ui::ShowHelpPage(folder, 0);
}

void KestovaApp::OnHelpTechnicalSupport() {
    // The support page is a setting, empty unless someone set it up.
    AString address = _settings ? _settings->GetString(HKEY_CURRENT_USER, Settings::GetInstallSection(), "Support page",
                                                       "", true)
                                : std::string();
    if (address.empty()) {
        ShowMessageBox(AString::LoadResourceString(ids::kNoSupportAddress), {}, MB_ICONINFORMATION | MB_OK);
        return;
    }
    if (address.back() != '/') address += "&oem=" + AString::LoadResourceString(kOemNameString);
    TracePrintf("OnHelpTechnicalSupport: Opening URL <%s>\n", address.c_str());
    // Only a web address is handed to the desktop's opener, as one argument that no shell reads.
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) return;
    Process opener;
    Process::Options options;
    options.quiet = true;
    if (!opener.Start("xdg-open", {address}, options))
        TracePrintf("OnHelpTechnicalSupport - %s\n", opener.LastError().c_str());
}

void KestovaApp::OnSoftwareUpdate() {
    SoftwareUpdateDlg dialog(_main_view);
    if (dialog.DoModal() != IDOK || !_settings) return;
    const bool switch_off = dialog.GetChoice() != 0;
    _settings->SetAutomaticUpdateChecking(switch_off ? 0 : 1);
    if (switch_off && ShowMessageBoxById(NewsbeaconMessageManager::kUpdateQuestion, MB_YESNO | MB_ICONQUESTION) == IDNO) {
        _settings->SetUpdateDate(static_cast<std::time_t>(static_cast<uint32_t>(std::time(nullptr))));
        return;
    }
    CheckMessages(true, false);
}

void KestovaApp::OnCheckMessagesNow() { CheckMessages(true, true); }

void KestovaApp::CheckMessages(bool interactive, bool option) {
    NewsbeaconMessageManager* manager = GetNewsbeaconManager(true);
    manager->SetBackgroundStartedHook([this] {
        if (_main_view) _main_view->StartMessageTimer();
    });
    manager->Start(interactive ? 1 : 0, option ? 1 : 0);
}

// ---- Shut-down ------------------------------------------------------------------------------------

int KestovaApp::ExitInstance() {
    if (_exited) return CWinApp::ExitInstance();
    _exited = true;
    TraceTimedEvent("+ Exit Instance", 1, 0);
    DeleteNewsbeaconManager();
    KillSplash();
    if (_settings) {
        EnableAutoCd();
        // Only a run that started completely ends cleanly: a start that stopped early keeps the
        // crash state, so that the movie it did not restore is restored next time.
        if (_started && _settings->GetReset() != 2) {
            _settings->SetReset(0);
            _settings->SetAutosaveFile({});
        }
    }
    MediaFile::ClearCache();
    // The title that menus and titles last loaded into the shared titler goes with the run.
    GetTitler().Clear();
    SetViewState(nullptr);
    _view_state.reset();
    _asset_manager.reset();
    _monitor_manager.reset();
    _undoer.reset();
    ClearWaitCursor();
    DestroyOutputManager();
    DestroyDeckHolder();
    DestroyCaptureManager();
    _kal_core.Reset();
    // The board's shared object goes with the run.
    SetSharedHalMode(kHalReleased);
    _instance_channel.reset();
    RefObject::DeleteOrphans();
    TraceTimedEvent("- Exit Instance", 1, 0);
    _trace_log.reset();
    GetResourceModules()->Unload();
    SetSettings(nullptr);
    _settings.reset();
    return CWinApp::ExitInstance();
}

// ---- Messages and power events ---------------------------------------------------------------------

BOOL KestovaApp::PreTranslateMessage(MSG* msg) {
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && msg->wParam == VK_F1) {
        // F1 reaches the help command also inside dialogs.
        CFrameWnd* frame = GetMainFrame();
        if (frame && frame->m_hAccelTable && CWnd::GetFocus()) {
            if (TranslateAccelerator(frame->m_hWnd, frame->m_hAccelTable, msg)) return TRUE;
        }
    }
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        // A text field that asks for every key gets them: only its own keys (its Enter and
        // Escape) are looked at first, no window's accelerators around it.
        auto* edit = dynamic_cast<CEdit*>(CWnd::FromHandlePermanent(msg->hwnd));
        if (edit && (::SendMessage(msg->hwnd, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS)) return edit->PreTranslateMessage(msg);
    }
    return CWinApp::PreTranslateMessage(msg);
}

LRESULT KestovaApp::OnPowerBroadcast(WPARAM event) {
    switch (event) {
        case kQuerySuspend: return _suspend_disabled ? kBroadcastQueryDeny : TRUE;
        case kSuspend:
            if (_mode == kCaptureMode) StopCaptureForSuspend();
            return TRUE;
        case kResumeSuspend: TracePrintf("KestovaApp::Resume:\r\n"); return TRUE;
        default: return TRUE;
    }
}

void KestovaApp::RegisterCameraAutoPlay() {
    RegisterVideoCameraArrivalHandler();
}

void KestovaApp::NotifyPowerWatch(bool /*active*/) {
    // The power-management library is optional and not shipped; the capture window keeps the
    // system awake on its own.
}

// ---- Registry integration ----------------------------------------------------------------------

void KestovaApp::DisableAutoCd() {
    RegistryKey key(HKEY_LOCAL_MACHINE, kAutoCdKey, true);
    if (!key.GetHandle()) {
        TracePrintf("DisableAutoCd:: could not open registry key\n");
        return;
    }
    const std::string command = key.GetString("", "", false);
    if (command.empty()) return;
    if (!key.SetString("save", command)) {
        TracePrintf("DisableAutoCd:: could not save command string\n");
        return;
    }
    if (!key.SetString("", "")) TracePrintf("DisableAutoCd:: could not clear command string\n");
}

void KestovaApp::EnableAutoCd() {
    RegistryKey key(HKEY_LOCAL_MACHINE, kAutoCdKey, true);
    if (!key.GetHandle()) {
        TracePrintf("EnableAutoCd:: could not open registry key\n");
        return;
    }
    if (!key.GetString("", "", false).empty()) {
        TracePrintf("EnableAutoCd:: play command not null\n");
        return;
    }
    const std::string saved = key.GetString("save", "", false);
    if (!key.SetString("", saved)) {
        TracePrintf("EnableAutoCd:: could not restore command string\n");
        return;
    }
    if (!key.DeleteValue("save")) TracePrintf("EnableAutoCd:: could not delete saved value\n");
}

void KestovaApp::SetDefaultIcon() {
    const int index = AString::LoadResourceString(kOemNameString) == "Velmar" ? 1 : 0;
    AString value;
    value.Format("%s,%d", ModulePath().c_str(), index);
    static const std::string key_path = "Framewell.Document\\DefaultIcon";
    RegistryKey key(HKEY_CLASSES_ROOT, key_path, true);
    if (!key.GetHandle() || !key.SetString("", value))
        TracePrintf("Warning: registration database update failed for key '%s'.\n", key_path.c_str());
}

}  // namespace fw
