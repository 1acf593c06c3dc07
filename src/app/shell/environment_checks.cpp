// The checks that start-up runs before the main window exists, the guided-tour offer and the
// splash window.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/foundation/directx_probes.h"
#include "app/foundation/settings.h"
#include "app/foundation/astring.h"
#include "app/shell/kestova_app.h"
#include "app/shell/warning_dialogs.h"
#include "app/uikit/guided_tour_dialog.h"
#include "app/uikit/message_box.h"
#include "app/uikit/small_dialogs.h"
#include "app/uikit/splash_screen.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/user_folders.h"
#include "platform/ui/gdi.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Relative to the install folder; kTourDiscProgram is relative to the root of the disc.
constexpr char kTourProgram[] = "GuidedTour/Tutorial";
constexpr char kTourDiscProgram[] = "Tutorial/Tutorial";

}  // namespace

// Stops at the first check that fails, so later ones show no dialog. Most checks let the user go
// on with OK; too few colours is final.
bool KestovaApp::RunEnvironmentChecks() {
    return CheckInstallation() && CheckColorDepth() && CheckScreenSize() && CheckPaletteMode() && DirectXCertified();
}

bool KestovaApp::CheckInstallation() {
    // Settings held in memory because nothing can be written where they live hold the set-up only
    // for this run: that is told, with the folder and the reason, which the user can put right.
    if (!RegistryInMemory() && _settings->GetInstallStatus() == "Completed") return true;
    // An empty reason means the folder can be written, and the general message about an incomplete
    // installation follows instead. With either message OK lets start-up go on.
    if (const auto [folder, reason] = SettingsFolderProblem(); !reason.empty()) {
        AString text;
        text.FormatResource(ids::kSettingsCannotBeKept, folder.c_str(), reason.c_str());
        text.ReplaceProductToken();
        return AfxMessageBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
    }
    return AfxMessageBox(AString::LoadResourceString(ids::kInstallationIncomplete), MB_OKCANCEL | MB_ICONEXCLAMATION) ==
           IDOK;
}

// Returns the settings folder and the reason it cannot be used, empty when it can. It creates the
// folder if it is not there yet.
std::pair<std::string, std::string> KestovaApp::SettingsFolderProblem() {
    const std::string folder = GetUserFolder(UserFolder::kConfig);
    std::error_code error;
    // A folder that already exists is no error here, and the error_code form reports failure
    // without throwing.
    std::filesystem::create_directories(folder, error);
    if (!error) {
        // The folder is there: whether a file can be made in it is what the settings need.
        std::string probe = folder + "/.write-test.XXXXXX";
        // Making a real file also finds a full or read-only disk, which permission bits do not
        // show. mkstemp writes the name it chose over the X characters in probe, and that name is
        // what gets unlinked.
        const int fd = ::mkstemp(probe.data());
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return {folder, {}};
        }
        // errno is read straight after the failed mkstemp, before another call can change it.
        error.assign(errno, std::generic_category());
    }
    return {folder, error.message()};
}

bool KestovaApp::CheckColorDepth() {
    CClientDC dc(CWnd::GetDesktopWindow());
    // Depth is bits per pixel times planes: 1 bit on 4 planes is 4, or 16 colours, and is refused,
    // while 8 bits on one plane, 256 colours, just passes.
    if (dc.GetDeviceCaps(BITSPIXEL) * dc.GetDeviceCaps(PLANES) >= 8) return true;
    AfxMessageBox(AString::LoadResourceString(ids::kTooFewColours), MB_ICONERROR);
    return false;
}

bool KestovaApp::CheckScreenSize() {
    // Both sides have to reach the limit: 1024 by 576 still warns because of its height.
    if (GetSystemMetrics(SM_CXSCREEN) >= 800 && GetSystemMetrics(SM_CYSCREEN) >= 600) return true;
    // A setting of 0 turns the warning off and counts as a pass.
    if (_settings->GetWarn640x480() == 0) return true;
    ResWarningDlg warning(nullptr);
    return warning.DoModal() == IDOK;
}

bool KestovaApp::CheckPaletteMode() {
    CClientDC dc(static_cast<CWnd*>(nullptr));
    // Concerns displays of 256 palette colours, which CheckColorDepth lets through with exactly 8
    // bits. With the warning turned off they pass without a dialog.
    if ((dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) && dc.GetDeviceCaps(SIZEPALETTE) == 256 &&
        _settings->GetWarn256Colors() != 0) {
        ColorWarningDlg warning(nullptr);
        return warning.DoModal() == IDOK;
    }
    return true;
}

bool KestovaApp::DirectXCertified() {
    // The test is inverted: the capability being reported makes ddraw_ok 0. As dsound_ok is fixed
    // at 1, this value alone decides the result.
    const int ddraw_ok = HasDirectDrawCaps(0x02000000) ? 0 : 1;
    const int dsound_ok = 1;
    if (ddraw_ok && dsound_ok) return true;
    // Traced before the setting is read, so the log has the result even when the user turned the
    // warning off.
    TracePrintf("KestovaApp::DirectXCertified(): ddraw_OK=%d, dsound_OK=%d\n", ddraw_ok, dsound_ok);
    if (_settings->GetWarnDirectXCertified() == 0) return true;
    DirectXWarningDlg warning(nullptr);
    return warning.DoModal() == IDOK;
}

// ---- Guided tour ---------------------------------------------------------------------------------

bool KestovaApp::IsGuidedTourInstalled() {
    const AString path = JoinPath(_settings->GetInstallFolder(), kTourProgram);
    const bool installed = path.FileExists();
    TracePrintf(installed ? "Guided Tour is on the hard disk\n" : "Guided Tour is not on the hard disk\n");
    return installed;
}

bool KestovaApp::IsGuidedTourLanguage() {
    const std::string& language = _settings->GetLanguage();
    return language == "DE" || language == "US" || language == "FR";
}

// Sets quit to true only when the tour has been started, so that the caller can end the program in
// its favour.
void KestovaApp::OfferGuidedTour(bool& quit) {
    quit = false;
    const bool installed = IsGuidedTourInstalled();
    if (!IsGuidedTourLanguage()) {
        TracePrintf("Guided Tour is not in the current language\n");
        return;
    }
    TracePrintf("Guided Tour is in the current language\n");
    if (!installed || _settings->GetGuidedTourRun() != 0) return;
    TracePrintf("Running Guided Tour for the first time\n");
    GuidedTourDlg offer(nullptr);
    // The tour is marked as run only after it has started; when the user declines or the start
    // fails, the offer comes again the next time this runs.
    if (offer.DoModal() == IDOK && RunGuidedTour()) {
        _settings->SetGuidedTourRun(1);
        quit = true;
    }
}

// Looks on the hard disk first, then on the disc the program was installed from. True means the
// tour was started, not that it has finished.
bool KestovaApp::RunGuidedTour() {
    AString path = JoinPath(_settings->GetInstallFolder(), kTourProgram);
    TracePrintf("KestovaApp::RunGuidedTour '%s'\n", path.c_str());
    if (!path.FileExists()) {
        AString drive = _settings->GetInstalledFrom();
        if (!drive.empty()) drive.GetDrive();
        // With no known source the search starts at the root, which gives /Tutorial/Tutorial.
        path = JoinPath(drive.empty() ? "/" : drive, kTourDiscProgram);
        // OK only looks again, so the loop ends when the file appears or the user cancels.
        while (!path.FileExists()) {
            AString text;
            text.FormatResource(ids::kInsertTourDisc, drive.c_str());
            const AString title = AString::LoadResourceString(ids::kInsertTourDiscTitle);
            const int answer = _initializing ? AfxMessageBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION)
                                             : ShowMessageBox(text, title, MB_OKCANCEL | MB_ICONEXCLAMATION);
            if (answer != IDOK) return false;
        }
    }
    Process tour;
    if (tour.Start(path, {})) return true;
    MessageBox(nullptr, "Unable to start the Guided Tour program", "Error", MB_OK);
    return false;
}

// ---- Splash window -------------------------------------------------------------------------------

void KestovaApp::ShowSplash() {
    if (_splash) return;
    // The splash makes its window itself, hidden; a second Create would be refused.
    _splash = new SplashScreen(CWnd::GetDesktopWindow());
    // Without a window the object is dropped at once, and a later call may try again.
    if (!_splash->m_hWnd) {
        delete _splash;
        _splash = nullptr;
        return;
    }
    // The zeros for position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; the call
    // just shows the window.
    _splash->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // RDW_UPDATENOW paints at once, without waiting for a message loop to deliver the paint
    // message.
    _splash->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void KestovaApp::RedrawSplash() {
    if (_splash && _splash->m_hWnd)
        _splash->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void KestovaApp::KillSplash() {
    if (!_splash) return;
    // The window goes before its object. Clearing the pointer afterwards makes a second call
    // harmless and lets ShowSplash make a new splash.
    if (_splash->m_hWnd) _splash->DestroyWindow();
    delete _splash;
    _splash = nullptr;
}

}  // namespace fw
