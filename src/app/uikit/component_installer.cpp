/*
 * Checks for an installed component and runs the installers found in one folder. Each offer
 * follows the same path: find the installer file, ask the user, run it silently and wait, then
 * judge by the exit code. The two offers report differently, one with a bool and the other with a
 * number.
 */
#include "app/uikit/component_installer.h"

#include <filesystem>
#include <system_error>

#include "app/foundation/registry_key.h"
#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/uikit/message_box.h"
#include "app/foundation/astring.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "platform/system/process.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr char kInstallerArgument[] = "/s";

constexpr UINT kQuestionYesNo = MB_YESNO | MB_ICONQUESTION;

bool IsFile(const std::string& path) {
    // The error_code overload reports trouble without throwing, so a path that can't be examined
    // counts as no file.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string ComponentInstaller::DefaultInstallFolder() {
    Settings* settings = GetSettings();
    // Without settings the folder is empty, which makes each installer path empty and so each
    // installer absent.
    return settings != nullptr ? settings->GetOemInstallPath() : std::string();
}

ComponentInstaller::ComponentInstaller(std::string oem_install_folder) : _folder(std::move(oem_install_folder)) {
    while (_folder.size() > 1 && _folder.back() == '/') _folder.pop_back();
}

std::string ComponentInstaller::InstallerPath(const char* file_name) const {
    return _folder.empty() ? std::string() : _folder + "/" + file_name;
}

bool ComponentInstaller::HasQuickTime(uint32_t minimum_version) {
    if (HMODULE probe = LoadLibraryA(kProbeLibrary)) {
        using Probe = int (*)(uint32_t);
        const auto entry = reinterpret_cast<Probe>(GetProcAddress(probe, kProbeEntry));
        // A probe library that loads settles the answer: if it lacks the entry the result is
        // false, and the registry is not asked. The call must come before FreeLibrary, which may
        // unload the code behind the pointer.
        const bool present = entry != nullptr && entry(minimum_version) != 0;
        FreeLibrary(probe);
        return present;
    }
    RegistryKey key(HKEY_LOCAL_MACHINE, kQuickTimeKey, false);
    return key.GetDword("Version", 0, false) >= minimum_version;
}

// Blocks until the installer ends. An empty result means it could not be started, which differs
// from a nonzero exit code.
std::optional<uint32_t> ComponentInstaller::RunInstaller(const std::string& path) {
    Process installer;
    if (!installer.Start(path, {kInstallerArgument})) return std::nullopt;
    installer.Wait();
    return installer.ExitCode();
}

bool ComponentInstaller::InstallQuickTime() {
    const std::string path = InstallerPath(kQuickTimeInstaller);
    // This offer goes through the window layer's own message box; the music library's through
    // the program's skinned one.
    if (!IsFile(path)) {
        AfxMessageBox(AString::LoadResourceString(ids::kPlayerInstallerMissing), MB_ICONEXCLAMATION);
        return false;
    }
    if (AfxMessageBox(AString::LoadResourceString(ids::kInstallPlayerQuestion), kQuestionYesNo) != IDYES) {
        return false;
    }
    const std::optional<uint32_t> exit_code = RunInstaller(path);
    if (!exit_code) {
        TracePrintf("unable to install QuickTime\n");
        return false;
    }
    // An installer that failed has not installed anything the tool could use.
    return *exit_code == 0;
}

// Returns 0 when there is no installer file, 1 after a successful run, and 255 when the user
// declines, the start fails or the exit code is not zero.
int ComponentInstaller::InstallMusicLibrary() {
    const std::string path = InstallerPath(kMusicLibraryInstaller);
    if (!IsFile(path)) return 0;
    if (ShowMessageBox(AString::LoadResourceString(ids::kInstallMusicLibraryQuestion),
                       AString::LoadResourceString(ids::kInstallMusicLibraryCaption), kQuestionYesNo) != IDYES) {
        return 255;
    }
    const std::optional<uint32_t> exit_code = RunInstaller(path);
    if (!exit_code || *exit_code != 0) return 255;
    std::error_code error;
    // Once the file is gone the next call returns 0 without asking. After a failure the file
    // stays, so the offer can be made again. An error while removing it doesn't change the result.
    std::filesystem::remove(path, error);
    return 1;
}

}  // namespace fw
