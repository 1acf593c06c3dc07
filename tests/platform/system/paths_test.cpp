#include "platform/system/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/test_home.h"

namespace {

TEST(Paths, NamesAndExtensions) {
    struct Case {
        const char* path;
        const char* file_name;
        const char* parent;
        const char* extension;
    };
    const Case cases[] = {
        {"/home/u/clip.AVI", "clip.AVI", "/home/u", ".AVI"},
        {"/home/u/archive.tar.gz", "archive.tar.gz", "/home/u", ".gz"},
        {"/home/u/.profile", ".profile", "/home/u", ""},
        {"/home/u.d/noext", "noext", "/home/u.d", ""},
        {"/clip.mpg", "clip.mpg", "/", ".mpg"},
        {"relative.wav", "relative.wav", "", ".wav"},
        {"/home/u/folder/", "", "/home/u", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fw::FileNameOf(c.path), c.file_name);
        EXPECT_EQ(fw::ParentOf(c.path), c.parent);
        EXPECT_EQ(fw::ExtensionOf(c.path), c.extension);
    }
    EXPECT_TRUE(fw::HasExtension("/a/clip.AVI", "avi"));
    EXPECT_TRUE(fw::HasExtension("/a/clip.avi", ".AvI"));
    EXPECT_FALSE(fw::HasExtension("/a/clip.avi2", "avi"));
    EXPECT_FALSE(fw::HasExtension("/a/avi", "avi"));
    EXPECT_EQ(fw::JoinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(fw::JoinPath("/", "b"), "/b");
    EXPECT_EQ(fw::JoinPath("", "b"), "b");
    EXPECT_EQ(fw::WithoutSlash("/a/b//"), "/a/b");
    EXPECT_EQ(fw::WithoutSlash("///"), "/");
    EXPECT_EQ(fw::WithoutSlash(""), "");
}

TEST(Paths, AFolderIsOnlyWhatNamesOne) {
    const auto folder = fw::test::ProcessHome().MakeFolder("is folder");
    std::ofstream(folder / "file.txt") << "x";
    EXPECT_TRUE(fw::IsFolder(folder.string()));
    EXPECT_TRUE(fw::IsFolder(folder.string() + "/"));
    EXPECT_FALSE(fw::IsFolder((folder / "file.txt").string()));
    EXPECT_FALSE(fw::IsFolder((folder / "missing").string()));
    EXPECT_FALSE(fw::IsFolder(""));
}

TEST(Paths, StoredPathsAreTurnedAndFoundIgnoringCase) {
    const auto root = fw::test::ProcessHome().MakeFolder("stored");
    std::filesystem::create_directories(root / "My Movies" / "Holiday");
    std::ofstream(root / "My Movies" / "Holiday" / "Beach.AVI") << "x";
    std::filesystem::create_directories(root / "twin");
    std::ofstream(root / "twin" / "a.txt") << "1";
    std::ofstream(root / "twin" / "A.txt") << "2";

    const std::string base = root.string();
    std::string stored = base + "\\my movies\\HOLIDAY\\beach.avi";
    EXPECT_EQ(fw::ResolveStoredPath(stored), base + "/My Movies/Holiday/Beach.AVI");
    // An exact name wins, and two names that differ only in case are not guessed between.
    EXPECT_EQ(fw::ResolveStoredPath(base + "\\twin\\A.txt"), base + "/twin/A.txt");
    EXPECT_EQ(fw::ResolveStoredPath(base + "\\TWIN\\a.TXT"), base + "/TWIN/a.TXT");
    // Nothing found: the turned path comes back, so the user sees the name they know.
    EXPECT_EQ(fw::ResolveStoredPath(base + "\\Gone\\clip.avi"), base + "/Gone/clip.avi");
}

TEST(Paths, ModuleAndTemporaryFiles) {
    EXPECT_EQ(fw::FileNameOf(fw::ModulePath()), "fw_platform_system_tests");
    EXPECT_EQ(fw::ModuleFolder(), fw::ParentOf(fw::ModulePath()));
    const auto folder = fw::test::ProcessHome().MakeFolder("temporary");
    const std::string a = fw::MakeTemporaryFile("fw", ".tmp", folder.string());
    const std::string b = fw::MakeTemporaryFile("fw", ".tmp", folder.string());
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_TRUE(fw::HasExtension(a, "tmp"));
    EXPECT_EQ(fw::MakeTemporaryFile("fw", "", (folder / "missing").string()), "");
}

}  // namespace
