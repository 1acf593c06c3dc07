/*
 * Checks what the settings say about the program itself: its names and versions, the folders
 * recorded at installation, and the values kept for the whole machine. Expected values come from
 * the program's own version block and folders where they depend on the build or the machine.
 * Several getters store their default in the machine's registry, and loading the settings can
 * record an installation, so tests prepare raw values before they load a new object.
 */
#include "platform/system/paths.h"
#include "platform/system/user_folders.h"
#include "platform/system/version.h"
#include "settings_fixture.h"

namespace fw::test {
namespace {

// Used here together with HKEY_LOCAL_MACHINE, in contrast to the preferences that live under the
// user's key.
const std::string kMachineInstall = Key("Install");

TEST_F(SettingsTest, IdentityComesFromTheProgramsVersionBlock) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetCompanyName(), "Talverne Systems");
    EXPECT_EQ(settings.GetProductFolderName(), "Framewell 9");
    EXPECT_EQ(settings.GetProductVersion(), "Framewell 9.4.3.61");
    EXPECT_EQ(settings.GetShortProductVersion(), "Framewell 9.4");
    // Starting from -1 makes a number that was never filled in show up as a failure.
    int32_t major = -1, minor = -1;
    settings.GetVersionNumbers(major, minor);
    EXPECT_EQ(major, ProgramVersion().file_version_numbers[0]);
    EXPECT_EQ(minor, ProgramVersion().file_version_numbers[1]);
    EXPECT_EQ(settings.GetVersionString(ModulePath(), "CompanyName"), "Talverne Systems");
    // A missing item, and a file without such version data, answer an empty text and not an error.
    EXPECT_EQ(settings.GetVersionString(ModulePath(), "NoSuchItem"), "");
    EXPECT_EQ(settings.GetVersionString("/bin/sh", "CompanyName"), "");
}

TEST_F(SettingsTest, UpdateVersionIsTheLargerOfStoredAndOwn) {
    Settings& settings = Loaded();
    const auto& n = ProgramVersion().file_version_numbers;
    // Packs the version into one comparable number: 9.4.3 gives 90000 + 400 + 3 = 90403. The
    // remainder keeps the third part within two digits, so that it cannot run into the second.
    const int32_t own = n[0] * 10000 + n[1] * 100 + n[2] % 100;
    EXPECT_EQ(settings.GetUpdateVersion(), own);
    WriteRawText(HKEY_LOCAL_MACHINE, kMachineInstall, "Update Version", std::to_string(own + 97));
    EXPECT_EQ(settings.GetUpdateVersion(), own + 97);
    // 100 is below any version from 0.2 on, so the program's own number wins again.
    WriteRawText(HKEY_LOCAL_MACHINE, kMachineInstall, "Update Version", "100");
    EXPECT_EQ(settings.GetUpdateVersion(), own);
}

TEST_F(SettingsTest, TheFirstStartOfAVersionRecordsTheInstallation) {
    Settings& settings = Loaded();
    const std::string state = GetUserFolder(UserFolder::kState);
    EXPECT_EQ(settings.GetInstallFolder(), state + "/");
    EXPECT_EQ(settings.GetMainPath(), state + "/");
    EXPECT_EQ(settings.GetProgramsFolder(), state + "/Programs/");
    EXPECT_EQ(settings.GetPluginsFolder(), state + "/Plugins/");
    EXPECT_EQ(settings.GetTransitionPackFolder(true), state + "/Video Ferrowen L/");
    EXPECT_EQ(settings.GetTransitionPackFolder(false), state + "/Ostrevel/");
    // The source folder is answered without a closing slash, while the program folder below
    // carries one.
    EXPECT_EQ(settings.GetInstalledFrom(), ModuleFolder());
    EXPECT_EQ(settings.GetProgramFolder(), ModuleFolder() + "/");
    EXPECT_EQ(settings.GetClipweaveIniPath(), ModuleFolder() + "/Clipweave.ini");
    // Loading has already recorded this version, so a second attempt reports that there was
    // nothing to do.
    EXPECT_FALSE(settings.RecordInstallation());

    // A main path that an administrator chose survives a new version.
    CloseRegistry();
    WriteRawText(HKEY_LOCAL_MACHINE, kMachineInstall, "Main Path", "/opt/framewell");
    // The low number makes the next load look like the first start of a newer version. Without it
    // the recording step would not run, and the test would not show that it spares the main path.
    WriteRawText(HKEY_LOCAL_MACHINE, kMachineInstall, "Update Version", "100");
    Settings next;
    next.Load();
    EXPECT_EQ(next.GetInstallFolder(), "/opt/framewell/");
    EXPECT_EQ(next.GetOemInstallPath(), "/opt/framewell//OEM");
    // Recording also brings the stored version up to date, so the next start no longer counts as
    // the first.
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, kMachineInstall, "Update Version")->Text(),
              std::to_string(next.GetUpdateVersion()));
}

TEST_F(SettingsTest, InstallationValuesHaveTheirDefaults) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetLanguage(), "US");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, kMachineInstall, "Language")->Text(), "US");
    settings.SetLanguage("DE");
    EXPECT_EQ(settings.GetLanguage(), "DE");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, kMachineInstall, "Language")->Text(), "DE");
    EXPECT_EQ(settings.GetContentPath(), "");
    EXPECT_EQ(settings.GetInstallStatus(), "");
    EXPECT_EQ(settings.GetGuidedTourRun(), 0);
    settings.SetGuidedTourRun(1);
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, kMachineInstall, "Guided tour run")->Number(), 1);
    // Asking before the value exists must not fix the empty answer: the same object finds the
    // folder written below and adds the closing slash.
    EXPECT_EQ(settings.GetSharedFilesFolder(), "");
    WriteRawText(HKEY_LOCAL_MACHINE, "Software\\Talverne Systems\\SelkaVIDEO Settings\\", "SharedFiles",
                 "/srv/shared");
    EXPECT_EQ(settings.GetSharedFilesFolder(), "/srv/shared/");
    // The caller's default is answered for an unknown name and also stored under that name.
    EXPECT_EQ(settings.GetSmartSoundMapping("Rock", "Default"), "Default");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, Key("SmartSound Mappings"), "Rock")->Text(),
              "Default");
}

// The sources are tried by rank. With none the answer is "0", an uninstall entry alone gives
// "910", and a version stored by the disc itself goes before that entry. The type "Full" adds an
// F.
TEST_F(SettingsTest, ContentDiscVersion) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetContentDvdVersion(), "0");
    WriteRawText(
        HKEY_LOCAL_MACHINE,
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3E0C5B7A-91D4-4F26-8A53-6C27D0B41F98}",
        "DisplayName", "x");
    EXPECT_EQ(settings.GetContentDvdVersion(), "910");
    const std::string key = "SOFTWARE\\Talverne Systems\\Framewell Content DVD";
    WriteRawText(HKEY_LOCAL_MACHINE, key, "ContentDVD Version", "920");
    EXPECT_EQ(settings.GetContentDvdVersion(), "920");
    WriteRawText(HKEY_LOCAL_MACHINE, key, "ContentDVD Type", "Full");
    EXPECT_EQ(settings.GetContentDvdVersion(), "920F");
}

TEST_F(SettingsTest, MusicLibraryFolderLiesInTheCommonDataFolder) {
    Settings& settings = Loaded();
    const std::string expected = GetUserFolder(UserFolder::kCommonData) + "/SmartSound Software Inc";
    EXPECT_EQ(settings.GetSmartSoundFolder(), expected);
    // The getter stores the default it worked out. A value written afterwards is answered as it
    // stands, with no slash added.
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, kMachineInstall, "SmartSound Folder")->Text(), expected);
    WriteRawText(HKEY_LOCAL_MACHINE, kMachineInstall, "SmartSound Folder", "/music");
    EXPECT_EQ(settings.GetSmartSoundFolder(), "/music");
}

}  // namespace
}  // namespace fw::test
