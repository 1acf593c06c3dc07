/*
 * Checks the files and folders that Settings answers with, and what it creates on disk and stores
 * in the registry on the way. A getter is more than a read here: a first call can make a folder,
 * choose a default for a missing or unusable file and write the answer back, which the tests
 * confirm through UserText. Tests that need an earlier state write raw registry values or files
 * before calling Loaded(), so that loading finds them. Two tests go on with a second Settings
 * object.
 */
#include "platform/system/user_folders.h"

#include <filesystem>
#include <fstream>

#include "platform/text/resource_library.h"
#include "settings_fixture.h"

namespace fw::test {
namespace {

namespace fs = std::filesystem;

// Creates the file or cuts an existing one down to the single byte "x", so a size of 1 later marks
// a file the test itself wrote.
void Touch(const fs::path& path) {
    std::ofstream(path) << "x";
}

TEST_F(SettingsTest, FoldersAreMadeInTheUsersOwnFolders) {
    Settings& settings = Loaded();
    const std::string documents = GetUserFolder(UserFolder::kDocuments);
    EXPECT_EQ(settings.GetUserDataFolder(), documents + "/Talverne Framewell/");
    EXPECT_TRUE(fs::is_directory(documents + "/Talverne Framewell"));
    EXPECT_EQ(settings.GetCaptureFolder(), GetUserFolder(UserFolder::kVideos) + "/");
    // This folder comes without a closing slash, unlike the user data folder it lies in.
    EXPECT_EQ(settings.GetMenuAudioFolder(), documents + "/Talverne Framewell/Menu Audio");
    EXPECT_TRUE(fs::is_directory(settings.GetMenuBackgroundsFolder()));
    EXPECT_EQ(settings.GetSoundEffectsFolder(), settings.GetInstallFolder() + "Sound Effects/");
    EXPECT_TRUE(fs::is_directory(settings.GetSoundEffectsFolder())) << "it holds the sound effects";
}

TEST_F(SettingsTest, ANewUsersProjectIsTheDefaultProjectInMyProjects) {
    Settings& settings = Loaded();
    const std::string movie = settings.GetMovieFile();
    const std::string folder = settings.GetUserDataFolder() + "My Projects/";
    EXPECT_EQ(movie.substr(0, folder.size()), folder);
    EXPECT_EQ(movie.substr(movie.size() - 4), ".fwm");
    // Longer than folder and extension together, so there is a name between them.
    EXPECT_GT(movie.size(), folder.size() + 4);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(UserText("Preferences", "Movie file"), movie);
}

TEST_F(SettingsTest, AProjectThatWasDeletedGivesWayToTheDefault) {
    // Never created on disk, so the stored name points to nothing when loading finds it.
    const std::string gone = _home.Root().string() + "/gone.fwm";
    WriteRawText(HKEY_CURRENT_USER, Key("Preferences"), "Movie file", gone);
    const std::string kept = _home.Root().string() + "/kept.fwm";
    Touch(kept);
    {
        Settings& settings = Loaded();
        EXPECT_NE(settings.GetMovieFile(), gone);
        EXPECT_EQ(UserText("Preferences", "Movie file"), settings.GetMovieFile());
    }
    Settings other;
    other.Load();
    // A file that exists is taken over as it is, in contrast to the missing one above.
    other.SetMovieFile(kept);
    EXPECT_EQ(other.GetMovieFile(), kept);
}

TEST_F(SettingsTest, AReadOnlyCaptureFileIsNotCapturedInto) {
    const std::string locked = _home.Root().string() + "/locked.avi";
    Touch(locked);
    // Only the read bits remain; the file still exists, and it is the missing write permission
    // that makes Settings choose __reset.avi instead.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteRawText(HKEY_CURRENT_USER, Key("Preferences"), "Captured video file", locked);
    Settings& settings = Loaded();
    const std::string expected = GetUserFolder(UserFolder::kVideos) + "/__reset.avi";
    EXPECT_EQ(settings.GetCapturedVideoFile(), expected);
    EXPECT_EQ(UserText("Preferences", "Captured video file"), expected);
}

TEST_F(SettingsTest, BrowserSettersStoreFolders) {
    Settings& settings = Loaded();
    const std::string pictures = _home.Root().string() + "/Pictures";
    // The picture's name is dropped and its folder stored with a closing slash, while the bare
    // folder given next is stored without one.
    settings.SetPhotoWorkingPath(pictures + "/holiday.jpg");
    EXPECT_EQ(UserText("Preferences", "Photo Working path"), pictures + "/");
    settings.SetPhotoWorkingPath(pictures);
    EXPECT_EQ(UserText("Preferences", "Photo Working path"), pictures);
    settings.SetPhotoWorkingPath("");
    EXPECT_EQ(UserText("Preferences", "Photo Working path"), "");
    EXPECT_EQ(settings.GetPhotoWorkingPath(), settings.GetPhotoPath());

    settings.SetSoundFile(pictures + "/boom.wav");
    settings.SetSoundFile("");
    EXPECT_EQ(UserText("Preferences", "Sound file"), pictures + "/");

    // Stored unchanged.
    settings.SetGrabberPath("/no/such/place.png");
    EXPECT_EQ(settings.GetGrabberPath(), "/no/such/place.png");
}

TEST_F(SettingsTest, PhotoPathDefaultsToThePicturesFolder) {
    Settings& settings = Loaded();
    const std::string pictures = GetUserFolder(UserFolder::kPictures) + "/";
    EXPECT_EQ(settings.GetPhotoPath(), pictures);
    EXPECT_EQ(UserText("Preferences", "Photo path"), pictures);
    // The grabber path has its default in the registry although this test has not called its
    // getter.
    EXPECT_EQ(UserText("Preferences", "Grabber path"), pictures);
    EXPECT_EQ(settings.GetDiskMenuPath(), pictures);
}

TEST_F(SettingsTest, TitleFolderIsMadeOnceAndThenNoLongerFollowsTheMovie) {
    Settings& settings = Loaded();
    const std::string titles = settings.GetTitlePath();
    EXPECT_EQ(titles.substr(0, settings.GetInstallFolder().size()), settings.GetInstallFolder());
    EXPECT_EQ(titles.back(), '/');
    EXPECT_TRUE(fs::is_directory(titles));
    // Both aspects' trees are laid out, each with the ready titles made for its aspect, and the
    // menu trees likewise.
    const std::string install = settings.GetInstallFolder();
    // Pairs each shipped content folder with the installed tree that must hold its files.
    const struct {
        const char* shipped;
        std::string tree;
    } trees[] = {{"titles/4x3", install + "Titles/English/"},
                 {"titles/16x9", install + "Titles 16x9/English/"},
                 {"menus/4x3", install + "Menus/English/"},
                 {"menus/16x9", install + "Menus 16x9/English/"}};
    EXPECT_TRUE(fs::is_directory(settings.GetMenuPath()));
    for (const auto& each : trees) {
        SCOPED_TRACE(each.tree);
        EXPECT_TRUE(fs::is_directory(each.tree));
        const fs::path shipped = fs::path(resources::Folder()) / "content" / each.shipped;
        // A content folder that is not there is passed over; its tree must exist all the same,
        // which was checked before this line.
        if (!fs::is_directory(shipped)) continue;
        int ready = 0;
        for (const auto& entry : fs::directory_iterator(shipped)) {
            ++ready;
            EXPECT_TRUE(fs::exists(fs::path(each.tree) / entry.path().filename())) << entry.path();
        }
        // Guards against an empty shipped folder, with which the loop would have checked nothing.
        EXPECT_GE(ready, 4);
    }
    EXPECT_EQ(UserText("Preferences", "Title path"), titles);
    EXPECT_EQ(settings.GetTitleWorkingPath(), titles);
    // A stored title path that is no folder is answered with its folder, and not stored.
    settings.SetString(HKEY_CURRENT_USER, "Preferences", "Title path", titles + "missing.kwt");
    EXPECT_EQ(settings.GetTitlePath(), titles);
    EXPECT_EQ(UserText("Preferences", "Title path"), titles + "missing.kwt");
    EXPECT_TRUE(fs::is_directory(settings.GetMenuPath()));
}

TEST_F(SettingsTest, AFirstStartGivesTheAlbumsTheShippedPicturesAndALaterOneCopiesNothingOverAUsersChanges) {
    // Loading counts as the first start, and the shipped files are in place by the time this line
    // is done.
    const std::string install = Loaded().GetInstallFolder();
    const fs::path shipped = fs::path(resources::Folder()) / "content" / "albums";
    const struct {
        const char* shipped;
        const char* folder;
        const char* extension;
    } albums[] = {{"Backgrounds", "Backgrounds", ".jpg"},
                  {"Backgrounds 16x9", "Backgrounds 16x9", ".jpg"},
                  {"Buttons", "Buttons", ".tga"}};
    for (const auto& album : albums) {
        SCOPED_TRACE(album.folder);
        ASSERT_TRUE(fs::is_directory(shipped / album.shipped));
        int pictures = 0;
        for (const auto& entry : fs::directory_iterator(shipped / album.shipped)) {
            ++pictures;
            EXPECT_EQ(entry.path().extension(), album.extension);
            const fs::path copy = fs::path(install) / album.folder / entry.path().filename();
            // Fatal, because file_size throws for a file that is missing.
            ASSERT_TRUE(fs::exists(copy));
            EXPECT_EQ(fs::file_size(copy), entry.file_size());
        }
        EXPECT_GE(pictures, 5);
        // No ".part" folder may be left beside the finished album.
        EXPECT_FALSE(fs::exists(fs::path(install) / (std::string(album.folder) + ".part")));
    }

    // The sound album's default folder gets the sound effects.
    const fs::path sounds = fs::path(resources::Folder()) / "content" / "sounds";
    ASSERT_TRUE(fs::is_directory(sounds));
    int waves = 0;
    for (const auto& entry : fs::directory_iterator(sounds)) {
        ++waves;
        EXPECT_EQ(entry.path().extension(), ".wav");
        const fs::path copy = fs::path(Loaded().GetSoundEffectsFolder()) / entry.path().filename();
        ASSERT_TRUE(fs::exists(copy)) << copy;
        EXPECT_EQ(fs::file_size(copy), entry.file_size());
    }
    EXPECT_GE(waves, 4);

    // The user removes one button and paints over a background; the next start leaves both so.
    fs::remove(fs::path(install) / "Buttons" / "Next Arrow.tga");
    Touch(fs::path(install) / "Backgrounds" / "Evening.jpg");
    // The second Settings below stands for a later start of the program, so it is loaded only
    // after the registry is closed.
    CloseRegistry();
    Settings next;
    next.Load();
    EXPECT_FALSE(fs::exists(fs::path(install) / "Buttons" / "Next Arrow.tga"));
    // One byte is what Touch wrote; a fresh copy would have brought back the shipped picture's
    // size.
    EXPECT_EQ(fs::file_size(fs::path(install) / "Backgrounds" / "Evening.jpg"), 1u);
    // A neighbour of the removed button is still there, so only the user's own deletion shows.
    EXPECT_TRUE(fs::exists(fs::path(install) / "Buttons" / "Prev Arrow.tga"));
}

TEST_F(SettingsTest, FileDefaultsLieInTheInstallation) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetGraphicFile(), settings.GetInstallFolder() + "Titles/Plain Title.kwt");
    EXPECT_EQ(settings.GetMacroUrl(), settings.GetInstallFolder() + "Macro.xml");
    EXPECT_EQ(settings.GetImportDvdSourceFolder(), "/");
    EXPECT_EQ(settings.GetSoundFile(), settings.GetSoundEffectsFolder());
    EXPECT_EQ(settings.GetTitleCustomPath(), "");
    // Reading this path stores nothing, unlike the graphic file or the photo path.
    EXPECT_FALSE(UserText("Preferences", "Title Custom path"));
}

}  // namespace
}  // namespace fw::test
