/*
 * Checks how the installer class decides whether QuickTime is present and when it may run a
 * component's installer. A registered probe module answers the first question, and the version in
 * the registry does so when there is none. Shell scripts stand in for the installers and record
 * their arguments, and AnsweredBoxes answers the questions put to the user. Registry, module list
 * and home folder are shared by the process, so modules are unregistered again and the tests work
 * in folders of their own.
 */
#include "app/uikit/component_installer.h"
#include "app/foundation/media_component_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/registry_key.h"
#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "platform/ui/dialog.h"
#include "platform/object/module.h"
#include "platform/system/registry.h"
#include "support/answered_boxes.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// An installer that leaves its arguments next to itself when it runs, and ends with `exit_code`.
void MakeInstaller(const fs::path& path, int exit_code = 0) {
    // Opening the file empties it, so a second call for the same path replaces the script and its
    // exit code. A .ran file from an earlier run stays.
    std::ofstream script(path);
    script << "#!/bin/sh\necho \"$@\" > \"" << path.string() << ".ran\"\nexit " << exit_code << "\n";
    // Closed before anyone runs it: the text has to be on disk, and Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    // A newly written file has no execute permission; without it the installer could not be
    // started.
    fs::permissions(path, fs::perms::owner_all);
}

TEST(ComponentInstaller, QuickTimeFromTheRegistryWithoutAProbe) {
    // A registry of its own, without the key that an earlier test wrote.
    struct OwnRegistry {
        // Members are built before this body runs and destroyed after the destructor's body, so
        // the registry is closed both times while the new home is in place.
        OwnRegistry() { CloseRegistry(); }
        ~OwnRegistry() { CloseRegistry(); }
        test::TestHome home;
    } own;
    ComponentInstaller installer("");
    EXPECT_FALSE(installer.HasQuickTime(ComponentInstaller::kQuickTimeVersion)) << "no key: version 0";
    RegistryKey key(HKEY_LOCAL_MACHINE, ComponentInstaller::kQuickTimeKey, true);
    // One step below the wanted 0x06010000, so the key alone is not enough: its value is compared.
    key.SetDword("Version", 0x06000000);
    EXPECT_FALSE(installer.HasQuickTime(0x06010000));
    key.SetDword("Version", 0x06010000);
    EXPECT_TRUE(installer.HasQuickTime(0x06010000));
    // As a signed number this would be negative and lose against 0x06010000.
    key.SetDword("Version", 0x80000000);  // compared unsigned
    EXPECT_TRUE(installer.HasQuickTime(0x06010000));
}

TEST(ComponentInstaller, TheProgramsOwnProbeIsFoundByItsNameAndOpensTheMusicTools) {
    ASSERT_TRUE(RegisterModule(MediaComponentProbeModule()));
    ComponentInstaller installer("");
    EXPECT_TRUE(installer.HasQuickTime(ComponentInstaller::kQuickTimeVersion));
    // The module list outlives the test; a probe left in it would answer for the tests that read
    // the registry.
    UnregisterModule(MediaComponentProbeModule());
}

// Says yes to exactly one version, which also proves that the caller's minimum reaches the probe
// unchanged.
int AnswerYes(uint32_t minimum) { return minimum == 0x06010000 ? 1 : 0; }
int AnswerNo(uint32_t) { return 0; }

TEST(ComponentInstaller, TheProbeDecidesWhenItIsThere) {
    // The registry would say yes throughout this test, so a no below must come from the module.
    RegistryKey(HKEY_LOCAL_MACHINE, ComponentInstaller::kQuickTimeKey, true).SetDword("Version", 0x07000000);
    ComponentInstaller installer("");
    for (const auto& [probe, expected] : {std::pair{&AnswerYes, true}, std::pair{&AnswerNo, false}}) {
        const NamedEntry entries[] = {{ComponentInstaller::kProbeEntry, reinterpret_cast<FARPROC>(probe)}};
        const ModuleRecord record{ComponentInstaller::kProbeLibrary, {}, entries};
        RegisterModule(record);
        EXPECT_EQ(installer.HasQuickTime(0x06010000), expected) << "the registry is not read while the probe is there";
        UnregisterModule(record);
    }
    // A module of the probe's name without the entry means no, even though the registry holds a
    // high enough version.
    const ModuleRecord without_entry{ComponentInstaller::kProbeLibrary, {}, {}};
    RegisterModule(without_entry);
    EXPECT_FALSE(installer.HasQuickTime(0x06010000));
    UnregisterModule(without_entry);
    EXPECT_TRUE(installer.HasQuickTime(0x06010000)) << "the registry again once the probe is gone";
}

TEST(ComponentInstaller, NothingRunsWithoutTheUsersYes) {
    // Empty at the start, also when the test runs again in the same process.
    fs::remove_all(test::ProcessHome().Root() / "oem");
    const fs::path folder = test::ProcessHome().MakeFolder("oem");
    ComponentInstaller installer(folder.string() + "/");
    test::AnsweredBoxes no(IDNO);
    EXPECT_FALSE(installer.InstallQuickTime()) << "no installer";
    ASSERT_EQ(no.shown.size(), 1u) << "the missing installer is reported";
    EXPECT_EQ(no.shown[0].type, 0x30u);
    // The result has three values in these tests: 0 when there is nothing to install, 255 when it
    // was declined or failed, 1 when it was installed.
    EXPECT_EQ(installer.InstallMusicLibrary(), 0) << "no installer: nothing to ask";

    const fs::path quicktime = folder / ComponentInstaller::kQuickTimeInstaller;
    const fs::path music = folder / ComponentInstaller::kMusicLibraryInstaller;
    MakeInstaller(quicktime);
    MakeInstaller(music);
    EXPECT_FALSE(installer.InstallQuickTime());
    // One more box than before: the call for the missing music library showed none.
    ASSERT_EQ(no.shown.size(), 2u);
    EXPECT_EQ(no.shown[1].type, 0x24u);
    // The skinned box cannot be shown yet, which counts as declined.
    EXPECT_EQ(installer.InstallMusicLibrary(), 255);
    // The scripts write this file as soon as they start, so its absence proves that neither was
    // run.
    EXPECT_FALSE(fs::exists(quicktime.string() + ".ran"));
    EXPECT_FALSE(fs::exists(music.string() + ".ran"));
    EXPECT_TRUE(fs::exists(music)) << "a declined installer stays";

    EXPECT_EQ(ComponentInstaller("").InstallMusicLibrary(), 0) << "no install folder";
}

TEST(ComponentInstaller, AnAcceptedInstallerCountsOnlyWhenItSucceeds) {
    const fs::path folder = test::ProcessHome().MakeFolder("oem-yes");
    // Given without the closing slash here and with one in the test before; the installers are
    // found either way.
    ComponentInstaller installer(folder.string());
    const fs::path quicktime = folder / ComponentInstaller::kQuickTimeInstaller;
    test::AnsweredBoxes yes(IDYES);
    // The script still leaves its arguments before it fails, so they can be read although the
    // installation counts as failed.
    MakeInstaller(quicktime, 1);
    EXPECT_FALSE(installer.InstallQuickTime()) << "a failed installer installed nothing";
    std::ifstream ran(quicktime.string() + ".ran");
    std::string arguments;
    std::getline(ran, arguments);
    EXPECT_EQ(arguments, "/s");
    MakeInstaller(quicktime, 0);
    EXPECT_TRUE(installer.InstallQuickTime());
    // One question for the failed attempt and one for the successful one: the failure is not
    // remembered as an answer.
    EXPECT_EQ(yes.shown.size(), 2u);

    // The music library: asked in the program's own box; a failed installer stays for the next
    // time, one that succeeded is deleted, and then nothing is asked again.
    const fs::path music = folder / ComponentInstaller::kMusicLibraryInstaller;
    MakeInstaller(music, 3);
    EXPECT_EQ(installer.InstallMusicLibrary(), 255);
    ASSERT_EQ(yes.shown.size(), 3u);
    EXPECT_EQ(yes.shown[2].type, 0x24u);
    EXPECT_FALSE(yes.shown[2].text.empty());
    EXPECT_TRUE(fs::exists(music));
    MakeInstaller(music, 0);
    EXPECT_EQ(installer.InstallMusicLibrary(), 1);
    // The record is a file beside the installer, so it is still there after the installer itself
    // was deleted.
    std::ifstream music_ran(music.string() + ".ran");
    std::string music_arguments;
    std::getline(music_ran, music_arguments);
    EXPECT_EQ(music_arguments, "/s");
    EXPECT_FALSE(fs::exists(music)) << "an installed library's installer is deleted";
    // With the installer file gone this is the same case as a library that never came with one, so
    // the count of boxes stays at 4.
    EXPECT_EQ(installer.InstallMusicLibrary(), 0);
    EXPECT_EQ(yes.shown.size(), 4u) << "nothing asked once it is installed";
}

TEST(ComponentInstaller, TheInstallFolderComesFromTheApplicationsSettings) {
    EXPECT_EQ(ComponentInstaller::DefaultInstallFolder(), "") << "no settings yet";
    Settings settings;
    settings.Load();
    SetSettings(&settings);
    const std::string folder = ComponentInstaller::DefaultInstallFolder();
    // The global pointer is taken back before the local settings object goes out of scope.
    SetSettings(nullptr);
    EXPECT_EQ(folder, settings.GetOemInstallPath());
    EXPECT_FALSE(folder.empty());
}

// RunInstaller gives the exit code of a program that ran, even a failing one, and an empty
// optional when it could not be started at all.
TEST(ComponentInstaller, AnInstallerRunsSilentlyAndAnswersWithItsExitCode) {
    const fs::path folder = test::ProcessHome().MakeFolder("installers");
    const fs::path path = folder / "setup.exe";
    MakeInstaller(path, 3);
    EXPECT_EQ(ComponentInstaller::RunInstaller(path.string()), 3u);
    std::ifstream ran(path.string() + ".ran");
    std::string arguments;
    std::getline(ran, arguments);
    EXPECT_EQ(arguments, "/s");
    MakeInstaller(path, 0);
    EXPECT_EQ(ComponentInstaller::RunInstaller(path.string()), 0u);
    // The file exists but may no longer be executed, which is a different failure from the missing
    // file below.
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_FALSE(ComponentInstaller::RunInstaller(path.string()).has_value()) << "cannot be started";
    EXPECT_FALSE(ComponentInstaller::RunInstaller((folder / "missing.exe").string()).has_value());
}

}  // namespace
}  // namespace fw
