#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fw {

// Tests for an optional outside component and runs its installer, from the OEM install folder,
// after asking the user. Runs on the UI thread; an installer runs modally, the thread waiting
// until it ends.
class ComponentInstaller {
public:
    // `oem_install_folder` is where the installers lie; by default the installation's OEM folder.
    explicit ComponentInstaller(std::string oem_install_folder = DefaultInstallFolder());

    // The QuickTime version the tool that needs it asks for: 6.1.
    static constexpr uint32_t kQuickTimeVersion = 0x06010000;

    // The probe library decides when it is there; otherwise the version recorded in the registry.
    bool HasQuickTime(uint32_t minimum_version);
    // True when the user agreed and the installer ran and ended successfully.
    bool InstallQuickTime();
    // 1 when the installer ran and succeeded (it is then deleted), 0 when there is none to run,
    // 255 when the user declined or the installer could not start or failed.
    int InstallMusicLibrary();

    static constexpr char kProbeLibrary[] = "QuickTimeProbe.dll";
    static constexpr char kProbeEntry[] = "IsQuickTimeInstalled";
    static constexpr char kQuickTimeKey[] = "SOFTWARE\\Apple Computer, Inc.\\QuickTime";
    static constexpr char kQuickTimeInstaller[] = "QuickTimeFullInstaller.exe";
    static constexpr char kMusicLibraryInstaller[] = "SmartSound Talverne Music.exe";

    // The OEM install folder of the settings; empty before the settings exist.
    static std::string DefaultInstallFolder();

    // Runs an installer silently ("/s") and waits for it: its exit code, nothing when it could not
    // be started. Only an exit code of 0 counts as installed.
    static std::optional<uint32_t> RunInstaller(const std::string& path);

private:
    std::string InstallerPath(const char* file_name) const;

    std::string _folder;
};

}  // namespace fw
