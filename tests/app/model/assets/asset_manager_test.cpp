/*
 * Checks where the asset manager puts its files, how it numbers them and which ones it deletes.
 * The manager starts at the first Manager() call, takes the auxiliary folder from the settings and
 * writes its choice back there. Working files named _x and digits lie in the temporary folder,
 * project files named _z and digits in a folder per project. Tests call DestroyAssetManager to
 * make the next call start a new manager, since that is when the settings are read and old working
 * files are cleaned up.
 */
#include "app/model/assets/asset_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/assets/asset.h"

#include "../../foundation/trace_capture.h"
#include "app/model/assets/asset_fixture.h"
#include "app/foundation/settings.h"
#include "platform/system/files.h"

namespace fw {
namespace {

class AssetManagerTest : public test::AssetFixture {};

TEST_F(AssetManagerTest, TheFirstUseSettlesTheAuxiliaryFolder) {
    // This has to come before the first Manager() call, because the fixture's own path would be
    // taken otherwise. The default is then stored in the settings too.
    _settings.SetAuxiliaryPath("");
    const std::string expected = _settings.GetUserDataFolder() + "Auxiliary Files/";
    EXPECT_EQ(Manager().GetAuxiliaryFolder(), expected);
    EXPECT_EQ(_settings.GetAuxiliaryPath(), expected);
    EXPECT_TRUE(FolderExists(expected + "TemporaryFiles/"));
}

TEST_F(AssetManagerTest, AFolderThatWentAwayGivesWayToTheDefaultInWhichTheFirstProjectFileCanBeWritten) {
    const std::string chosen = (root / "Removed").string();
    Manager().SetAuxiliaryFolder(chosen);
    ASSERT_EQ(Manager().GetAuxiliaryFolder(), chosen + "/Auxiliary Files/");
    // The manager still holds the path of the removed folder and has to notice the loss when the
    // next name is asked for.
    std::filesystem::remove_all(chosen);

    const std::string rendering = Manager().MakeProjectFileName(".avi");
    const std::string fallback = _settings.GetUserDataFolder() + "Auxiliary Files/";
    EXPECT_EQ(std::filesystem::path(rendering).parent_path().string() + "/", fallback + "Untitled/");
    EXPECT_EQ(_settings.GetAuxiliaryPath(), fallback);
    // WriteBytes makes no folders, so the file can exist afterwards just because the manager had
    // made the default folder and Untitled/ in it.
    WriteBytes(rendering, {'x'});
    EXPECT_TRUE(FileExists(rendering));
}

TEST_F(AssetManagerTest, AManagerWhoseFolderWentAwayLeavesTheNextOnesFolderAloneWhenItGoes) {
    // The folder of the one going away is gone; the settings now name another, which stays.
    const std::string old_folder = (root / "Old").string();
    Manager().SetAuxiliaryFolder(old_folder);
    std::filesystem::remove_all(old_folder);
    std::filesystem::create_directories(root / "Next");
    const std::string next = (root / "Next" / "Auxiliary Files").string() + "/";
    _settings.SetAuxiliaryPath(next);
    // The settings already name the next folder here. A manager that fell back to the default on
    // its way out would overwrite that choice, and one that restored its folder would bring Old
    // back.
    DestroyAssetManager();
    EXPECT_EQ(_settings.GetAuxiliaryPath(), next);
    EXPECT_FALSE(FolderExists(old_folder));
    EXPECT_EQ(Manager().GetAuxiliaryFolder(), next);
}

TEST_F(AssetManagerTest, AChosenFolderGetsOneAuxiliaryFilesFolder) {
    const std::string work = (root / "Work").string();
    // The three spellings are the plain folder, the auxiliary folder itself and the same with a
    // slash at the end. They lead to one result, so choosing the current folder again does not
    // nest another one in it.
    for (const std::string& chosen : {work, work + "/Auxiliary Files", work + "/Auxiliary Files/"}) {
        SCOPED_TRACE(chosen);
        Manager().SetAuxiliaryFolder(chosen);
        EXPECT_EQ(Manager().GetAuxiliaryFolder(), work + "/Auxiliary Files/");
        EXPECT_EQ(_settings.GetAuxiliaryPath(), work + "/Auxiliary Files/");
    }
    EXPECT_FALSE(FolderExists(work + "/Auxiliary Files/Auxiliary Files"));
    // A folder deep past 260 bytes is taken; one whose working files the system could not open, or
    // one of a name longer than a folder takes, is refused silently.
    std::string deep = work;
    while (deep.size() < 3000) deep += "/" + std::string(200, 'd');
    std::filesystem::create_directories(deep);
    Manager().SetAuxiliaryFolder(deep);
    EXPECT_EQ(Manager().GetAuxiliaryFolder(), deep + "/Auxiliary Files/");
    EXPECT_TRUE(FolderExists(deep + "/Auxiliary Files/"));
    // The first path adds four names of 200 bytes, 804 bytes with their slashes, which makes at
    // least 3804 before the manager's own folders and file names. The second is short as a path
    // but has one name of 300 bytes. After a refusal the folder chosen before stays in use.
    for (const std::string& refused : {deep + "/" + std::string(200, 'e') + "/" + std::string(200, 'f') + "/" +
                                           std::string(200, 'g') + "/" + std::string(200, 'h'),
                                       work + "/" + std::string(300, 'a')}) {
        Manager().SetAuxiliaryFolder(refused);
        EXPECT_EQ(Manager().GetAuxiliaryFolder(), deep + "/Auxiliary Files/");
    }
}

TEST_F(AssetManagerTest, NumbersWorkingAndProjectFiles) {
    const std::string temporary = Manager().GetTemporaryFolder();
    // Just the extension of the given name is used, in lower case; its folder and stem are
    // dropped.
    EXPECT_EQ(Manager().MakeAuxiliaryFileName("/a/voice.WAV"), temporary + "_x0000.wav");
    WriteBytes(temporary + "_x0001.bmp", {'x'});
    // The number comes from a count, not from a look into the folder, so the name of the file just
    // written is handed out all the same.
    EXPECT_EQ(Manager().MakeAuxiliaryFileName("grab.bmp"), temporary + "_x0001.bmp") << "not checked";

    const std::string project = Manager().GetProjectFolder({});
    EXPECT_EQ(project, Manager().GetAuxiliaryFolder() + "Untitled/");
    WriteBytes(project + "_z0000.mpg", {'x'});
    WriteBytes(project + "_z0001.mpg", {'x'});
    EXPECT_EQ(Manager().MakeProjectFileName("menu.MPG"), project + "_z0002.mpg");
    // _z0002.mpg was handed out but never written, and still the next name gets number 3: a number
    // is used up when it is given out, whatever the extension.
    EXPECT_EQ(Manager().MakeProjectFileName("page.bmp"), project + "_z0003.bmp");
}

TEST_F(AssetManagerTest, KeepsTheNewestReleasedFilesWithinTheBudget) {
    const std::string temporary = Manager().GetTemporaryFolder();
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(Manager().MakeAuxiliaryFileName("take.wav"));
        WriteBytes(files.back(), Pattern(4000000, i));
    }
    // Two files make 8000000 bytes and fit; the third would make 12000000, so the oldest is
    // deleted and the total returns to 8000000.
    for (const std::string& file : files) Manager().ReleaseFile(file);
    EXPECT_FALSE(FileExists(files[0])) << "the oldest goes when the third arrives";
    EXPECT_TRUE(FileExists(files[1]));
    EXPECT_TRUE(FileExists(files[2]));
    EXPECT_EQ(Manager().GetReleasedTotal(), 8000000);

    // A reclaimed file is no longer counted, nor deleted by a later release.
    Manager().ReclaimFile(files[1]);
    EXPECT_EQ(Manager().GetReleasedTotal(), 4000000);
    const std::string big = Manager().MakeAuxiliaryFileName("big.avi");
    WriteBytes(big, Pattern(12000000, 9));
    // 12000000 bytes exceed the budget even alone, so files[2], which was still counted, goes as
    // well as the new file and the total falls to 0. files[1] survives because reclaiming took it
    // off the list.
    Manager().ReleaseFile(big);
    EXPECT_FALSE(FileExists(big)) << "a file over the budget goes at once";
    EXPECT_FALSE(FileExists(files[2]));
    EXPECT_TRUE(FileExists(files[1]));
    EXPECT_EQ(Manager().GetReleasedTotal(), 0);

    // A file that is gone is not recorded.
    Manager().ReleaseFile(temporary + "_x0999.wav");
    EXPECT_FALSE(Manager().IsReleased(temporary + "_x0999.wav"));
}

TEST_F(AssetManagerTest, CleansOnlyItsOwnNumberedFiles) {
    const std::string temporary = Manager().GetTemporaryFolder();
    // A numbered name is the prefix in either letter case, then digits and nothing else up to the
    // extension, which may be missing. Five digits count as well as four; _xmas and _x12a fail on
    // their letters, and x0006 lacks the underscore.
    for (const char* name : {"_x0003.bmp", "_x12345.wav", "_x0004", "_xmas.avi", "_x12a.wav", "_X0005.BMP", "x0006.bmp"})
        WriteBytes(temporary + name, {'x'});
    DestroyAssetManager();  // the next start cleans up
    // Called for its effect alone: starting the manager runs the clean-up.
    Manager();
    for (const char* gone : {"_x0003.bmp", "_x12345.wav", "_x0004", "_X0005.BMP"})
        EXPECT_FALSE(FileExists(temporary + gone)) << gone;
    for (const char* kept : {"_xmas.avi", "_x12a.wav", "x0006.bmp"}) EXPECT_TRUE(FileExists(temporary + kept)) << kept;

    const std::string project = Manager().GetProjectFolder({});
    for (const char* name : {"_z0000.mpg", "_z0001.bmp", "cover.jpg"}) WriteBytes(project + name, {'x'});
    // The keep list holds full paths. It protects _z0001.bmp, while cover.jpg stays because its
    // name is not a numbered one.
    const AssetManager::KeepList keep{project + "_z0001.bmp"};
    Manager().DeleteUnusedFiles(project, "_z", &keep);
    EXPECT_FALSE(FileExists(project + "_z0000.mpg"));
    EXPECT_TRUE(FileExists(project + "_z0001.bmp"));
    EXPECT_TRUE(FileExists(project + "cover.jpg"));
}

TEST_F(AssetManagerTest, TheDeleteCommandKeepsTheTemporaryFiles) {
    const std::string auxiliary = Manager().GetAuxiliaryFolder();
    const std::string temporary = Manager().GetTemporaryFolder();
    EXPECT_FALSE(Manager().OnUpdateFileDeleteAuxiliary()) << "nothing besides the temporary files";
    WriteBytes(temporary + "_x0000.bmp", Pattern(1000, 1));
    // A file in the temporary folder does not enable the command, since the command would not
    // delete it.
    EXPECT_FALSE(Manager().OnUpdateFileDeleteAuxiliary());

    MakeFolders(auxiliary + "Holiday/");
    WriteBytes(auxiliary + "Holiday/_z0000.mpg", Pattern(999999, 2));
    WriteBytes(auxiliary + "loose.txt", Pattern(499000, 3));
    EXPECT_TRUE(Manager().OnUpdateFileDeleteAuxiliary());

    // 1,499,999 bytes state 1 megabyte. Answered No: nothing goes.
    Manager().OnFileDeleteAuxiliary();
    // The temporary file is counted in the stated size although it stays: 1000 + 999999 + 499000 =
    // 1499999, which rounds down to 1 MB. The extra byte below makes 1500000, which rounds up to 2
    // MB.
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].find(" 1 MB"), std::string::npos) << view.messages[0];
    EXPECT_TRUE(FileExists(auxiliary + "loose.txt"));

    WriteBytes(auxiliary + "one more byte", {'x'});
    view.answer = Answer::kYes;
    Manager().OnFileDeleteAuxiliary();
    EXPECT_NE(view.messages[1].find(" 2 MB"), std::string::npos) << view.messages[1];
    EXPECT_FALSE(FileExists(auxiliary + "Holiday"));
    EXPECT_FALSE(FileExists(auxiliary + "loose.txt"));
    EXPECT_TRUE(FileExists(temporary + "_x0000.bmp"));
    EXPECT_FALSE(Manager().OnUpdateFileDeleteAuxiliary());
}

TEST_F(AssetManagerTest, RefusesToEmptyAFolderThatIsNoAuxiliaryFolder) {
    test::TraceCapture trace;
    // A setting that names some other folder, as an old or edited registry might.
    const std::string other = (root / "Documents/").string();
    MakeFolders(other);
    WriteBytes(other + "letter.txt", {'x'});
    _settings.SetAuxiliaryPath(other);
    // The manager has to start again to take up the edited setting.
    DestroyAssetManager();
    // With Yes as the answer, a question would lead to deletion, so the letter is kept by the
    // check of the folder's name alone. That check comes before the question, as the empty message
    // list shows.
    view.answer = Answer::kYes;
    Manager().OnFileDeleteAuxiliary();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(FileExists(other + "letter.txt"));
    EXPECT_EQ(trace.Count("AssetManager::OnFileDeleteAuxiliary(),  invalid auxiliary path: " + other + "\n"), 1);
}

TEST(AssetManagerWithoutSettings, WritesNoWorkingFileIntoTheCurrentDirectory) {
    // This test runs without the fixture and needs the settings pointer to be null, which the
    // fixture's TearDown leaves behind.
    ASSERT_EQ(GetSettings(), nullptr);
    AssetManager manager;
    const uint8_t bytes[] = {'d', 'a', 't', 'a'};
    // Without settings there is no folder to put in front of a name. Joining an empty folder and
    // _x0000 would give a path relative to the current directory, so the answer is an empty string
    // and nothing is written.
    EXPECT_EQ(manager.MakeAuxiliaryFileName("grab.bmp"), "");
    EXPECT_EQ(manager.WriteAuxiliaryFile("take", bytes, sizeof bytes), "");
    EXPECT_FALSE(FileExists("_x0000")) << "a relative working file";
    EXPECT_FALSE(FileExists("_x0001"));
    EXPECT_EQ(manager.GetProjectFolder({}), "");
    EXPECT_EQ(manager.MakeProjectFileName("menu.mpg"), "");
    EXPECT_FALSE(FileExists("Untitled")) << "a relative project folder";
}

}  // namespace
}  // namespace fw
