/*
 * Checks the paths GetUserFolder answers, first in a fresh home and then in the same home once it
 * holds a user-dirs.dirs file. The defaults have to be checked before the file is written, because
 * both halves share one TestHome. The last part asks for folders to be made as well and looks for
 * them on the disk.
 */
#include "platform/system/user_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/test_home.h"

namespace {

TEST(UserFolders, FollowTheUsersDirsFileElseTheUsualNames) {
    fw::test::TestHome home;
    const std::string root = home.Root().string();
    const std::pair<fw::UserFolder, std::string> defaults[] = {
        {fw::UserFolder::kHome, root},
        {fw::UserFolder::kVideos, root + "/Videos"},
        {fw::UserFolder::kMusic, root + "/Music"},
        {fw::UserFolder::kPictures, root + "/Pictures"},
        {fw::UserFolder::kDocuments, root + "/Documents"},
        {fw::UserFolder::kDesktop, root + "/Desktop"},
        {fw::UserFolder::kSharedVideos, root + "/Public/Videos"},
        {fw::UserFolder::kCommonData, root + "/.local/share/framewell"},
        {fw::UserFolder::kConfig, root + "/.config/framewell"},
        {fw::UserFolder::kState, root + "/.local/state/framewell"},
        {fw::UserFolder::kRuntime, root + "/.run/framewell"},
    };
    for (const auto& [folder, path] : defaults) {
        EXPECT_EQ(fw::GetUserFolder(folder), path);
    }

    std::filesystem::create_directories(home.ConfigDir());
    // The unnamed stream closes at the end of this statement, so the whole file is on disk before
    // the next lookup. It cannot make folders, hence create_directories first.
    std::ofstream(home.ConfigDir() / "user-dirs.dirs") << "# written by the desktop\n"
                                                       << "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
                                                       << "XDG_MUSIC_DIR=\"/srv/music/\"\n"
                                                       << "XDG_PICTURES_DIR=\"relative/ignored\"\n"
                                                       << "XDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\n";
    // $HOME becomes the root, "/srv/music/" loses its closing slash, and the relative entry is
    // passed over, so Pictures keeps its default.
    EXPECT_EQ(fw::GetUserFolder(fw::UserFolder::kVideos), root + "/Filme");
    EXPECT_EQ(fw::GetUserFolder(fw::UserFolder::kMusic), "/srv/music");
    EXPECT_EQ(fw::GetUserFolder(fw::UserFolder::kPictures), root + "/Pictures");
    // Shared folders hang below the public folder, so moving that one moves them too.
    EXPECT_EQ(fw::GetUserFolder(fw::UserFolder::kSharedMusic), root + "/Öffentlich/Music");

    // The lookups above passed no second argument and must have left the disk alone.
    EXPECT_FALSE(std::filesystem::exists(root + "/Filme"));
    EXPECT_EQ(fw::GetUserFolder(fw::UserFolder::kVideos, true), root + "/Filme");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Filme"));
    const std::string runtime = fw::GetUserFolder(fw::UserFolder::kRuntime, true);
    struct stat info {};
    ASSERT_EQ(stat(runtime.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);  // lock files of this user only
}

}  // namespace
