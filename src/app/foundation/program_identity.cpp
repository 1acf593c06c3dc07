// Who the program is and where it is installed: the version block of the program file, what the
// installation recorded under the local machine, and the folders derived from it.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/foundation/settings.h"
#include "app/foundation/astring.h"
#include "platform/system/paths.h"
#include "platform/system/user_folders.h"
#include "platform/system/version.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr char kContentDvdKey[] = "SOFTWARE\\Talverne Systems\\Framewell Content DVD";
constexpr char kContentDvdUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3E0C5B7A-91D4-4F26-8A53-6C27D0B41F98}";
constexpr char kMusicLibraryKey[] = "SOFTWARE\\Sonic Desktop Software\\Common\\";
constexpr size_t kMaxVersionText = 259;

// The decimal number at the start of `text`, and where reading stopped.
int32_t LeadingNumber(const std::string& text, size_t& pos) {
    int32_t number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        number = number * 10 + (text[pos] - '0');
        ++pos;
    }
    return number;
}

// The numbers of "9.4.3.61": each is read as far as its digits go; a missing one is 0.
std::vector<int32_t> VersionFields(const std::string& version, size_t count) {
    std::vector<int32_t> fields(count, 0);
    size_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        fields[i] = LeadingNumber(version, pos);
        pos = version.find('.', pos);
        if (pos == std::string::npos)
            break;
        ++pos;
    }
    return fields;
}

}  // namespace

std::string Settings::GetVersionString(const std::string& file_path, const std::string& item) {
    // Only the program file itself carries a version block here.
    if (file_path != ModulePath())
        return "";
    std::string text = ProgramVersion().Item(item);
    if (text.size() > kMaxVersionText)
        text.resize(kMaxVersionText);
    return text;
}

const std::string& Settings::GetCompanyName() {
    if (_company_name.empty())
        _company_name = GetVersionString(ModulePath(), "CompanyName");
    return _company_name;
}

const std::string& Settings::GetShortProductVersion() {
    if (_short_product_version.empty()) {
        _short_product_version = AString::LoadResourceString(ids::kProductName) + " " +
                                 GetVersionString(ModulePath(), "ProductVersion");
    }
    return _short_product_version;
}

const std::string& Settings::GetProductVersion() {
    if (_product_version.empty()) {
        _product_version = AString::LoadResourceString(ids::kProductName) + " " +
                           GetVersionString(ModulePath(), "FileVersion");
    }
    return _product_version;
}

void Settings::GetVersionNumbers(int32_t& major, int32_t& minor) {
    const auto fields = VersionFields(GetVersionString(ModulePath(), "FileVersion"), 2);
    major = fields[0];
    minor = fields[1];
}

int32_t Settings::GetUpdateVersion() {
    const std::string stored_text =
        GetString(HKEY_LOCAL_MACHINE, GetInstallSection(), "Update Version", "100", true);
    const int32_t stored = static_cast<int32_t>(std::strtol(stored_text.c_str(), nullptr, 10));
    const auto fields = VersionFields(GetVersionString(ModulePath(), "FileVersion"), 3);
    const int32_t build = fields[2] < 100 ? fields[2] : fields[2] % 100;
    char own_text[32];
    std::snprintf(own_text, sizeof own_text, "%d%02d%02d", fields[0], fields[1], build);
    const int32_t own = static_cast<int32_t>(std::strtol(own_text, nullptr, 10));
    return std::max(stored, own);
}

std::string Settings::GetContentDvdVersion() {
    std::string version;
    std::string type;
    RegistryKey content(HKEY_LOCAL_MACHINE, kContentDvdKey, false);
    if (content.GetHandle()) {
        version = content.GetString("ContentDVD Version", "", false);
        type = content.GetString("ContentDVD Type", "", false);
    } else {
        RegistryKey uninstall(HKEY_LOCAL_MACHINE, kContentDvdUninstallKey, false);
        version = uninstall.GetHandle() ? "910" : "0";
    }
    return type.empty() ? version : version + type[0];
}

std::string Settings::GetMainPath() {
    return WithSeparator(GetString(HKEY_LOCAL_MACHINE, GetInstallSection(), "Main Path", "", true));
}

std::string Settings::GetContentPath() {
    return WithSeparator(GetString(HKEY_LOCAL_MACHINE, GetInstallSection(), "Content Path", "", true));
}

std::string Settings::GetInstalledFrom() {
    return GetString(HKEY_LOCAL_MACHINE, GetInstallSection(), "Installed From", "", true);
}

const std::string& Settings::GetLanguage() {
    if (_language.empty())
        _language = GetString(HKEY_LOCAL_MACHINE, GetInstallSection(), "Language", "US", true);
    return _language;
}

void Settings::SetLanguage(const std::string& language) {
    _language = language;
    SetString(HKEY_LOCAL_MACHINE, GetInstallSection(), "Language", language);
}

std::string Settings::GetInstallStatus() {
    return GetString(HKEY_LOCAL_MACHINE, GetInstallSection(), "Status", "", true);
}

std::string Settings::GetOemInstallPath() {
    // The main path already ends in a separator; the extra one is kept as the stored default has it.
    return GetString(HKEY_LOCAL_MACHINE, GetInstallSection(), "OEM Install Path", GetMainPath() + "/OEM",
                     true);
}

std::string Settings::GetSmartSoundFolder() {
    std::string folder = GetUserFolder(UserFolder::kCommonData);
    if (!folder.empty()) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        folder += "/SmartSound Software Inc";
    } else {
        RegistryKey library(HKEY_LOCAL_MACHINE, kMusicLibraryKey, false);
        folder = library.GetString("LibraryFilesFolder", "", false);
        const std::string ending = "/Libraries";
        const std::string stored_ending = "\\Libraries";
        for (const auto& suffix : {ending, stored_ending}) {
            if (folder.size() >= suffix.size() &&
                folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) == 0) {
                folder.resize(folder.size() - suffix.size());
                break;
            }
        }
    }
    return GetString(HKEY_LOCAL_MACHINE, GetInstallSection(), "SmartSound Folder", folder, true);
}

std::string Settings::GetSmartSoundMapping(const std::string& key, const std::string& fallback) {
    return GetString(HKEY_LOCAL_MACHINE, "SmartSound Mappings", key, fallback, true);
}

int32_t Settings::GetGuidedTourRun() {
    return GetInt(HKEY_LOCAL_MACHINE, GetInstallSection(), "Guided tour run", 0, true);
}

void Settings::SetGuidedTourRun(int32_t run) {
    SetInt(HKEY_LOCAL_MACHINE, GetInstallSection(), "Guided tour run", run);
}

std::string Settings::GetSharedFilesFolder() {
    RegistryKey key(HKEY_LOCAL_MACHINE, "Software\\" + GetCompanyName() + "\\SelkaVIDEO Settings\\", false);
    if (!key.GetHandle())
        return "";
    return WithSeparator(key.GetString("SharedFiles", "", true));
}

std::string Settings::GetProgramsFolder() const {
    return _install_folder + "Programs/";
}

std::string Settings::GetPluginsFolder() const {
    return _install_folder + "Plugins/";
}

std::string Settings::GetTransitionPackFolder(bool which) const {
    return _install_folder + (which ? "Video Ferrowen L" : "Ostrevel") + "/";
}

std::string Settings::GetProgramFolder() const {
    return WithSeparator(ModuleFolder());
}

std::string Settings::GetProgramFileFolder() const {
    return WithSeparator(ModuleFolder());
}

std::string Settings::GetClipweaveIniPath() const {
    return GetProgramFileFolder() + "Clipweave.ini";
}

std::string Settings::ParentFolderOfProgram() const {
    return WithSeparator(ParentOf(ModuleFolder()));
}

bool Settings::RecordInstallation() {
    const std::string section = GetInstallSection();
    const std::string stored_text = GetString(HKEY_LOCAL_MACHINE, section, "Update Version", "", false);
    const int32_t stored = static_cast<int32_t>(std::strtol(stored_text.c_str(), nullptr, 10));
    const int32_t own = GetUpdateVersion();
    if (!stored_text.empty() && stored >= own)
        return false;

    // What lay beside the program on other systems lies in the user's state folder here.
    if (GetString(HKEY_LOCAL_MACHINE, section, "Main Path", "", false).empty()) {
        SetString(HKEY_LOCAL_MACHINE, section, "Main Path",
                  WithSeparator(GetUserFolder(UserFolder::kState, true)));
    }
    SetString(HKEY_LOCAL_MACHINE, section, "Installed From", ModuleFolder());
    SetString(HKEY_LOCAL_MACHINE, section, "Update Version", std::to_string(own));
    return true;
}

}  // namespace fw
