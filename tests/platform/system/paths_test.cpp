/*
 * Checks the path helpers, from pure string work on names and extensions to calls that look at the
 * disk. The string cases need no files. The others build small folders under the test home and
 * compare the result with what was put there, including names that differ only in case and names
 * that are not UTF-8. The last tests cover names near the length limit, files written aside and
 * then committed, and temporary files.
 */
#include "platform/system/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/system/atomic_file.h"
#include "platform/system/name_fit.h"
#include "support/test_home.h"

namespace {

TEST(Paths, NamesAndExtensions) {
    struct Case {
        const char* path;
        const char* file_name;
        const char* parent;
        const char* extension;
    };
    // A dot that starts the name begins no extension, and a dot in a folder's name does not count.
    // A final slash leaves the file name empty, and the parent is then the folder itself.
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
    // The whole extension is compared, so a longer one with the same start does not match.
    EXPECT_FALSE(fw::HasExtension("/a/clip.avi2", "avi"));
    EXPECT_FALSE(fw::HasExtension("/a/avi", "avi"));
    EXPECT_EQ(fw::LowerExtension("/A.D/Clip.MPeG"), ".mpeg");
    // A bare ".AVI" counts as an extension here, although ExtensionOf finds none in ".profile".
    EXPECT_EQ(fw::LowerExtension(".AVI"), ".avi");
    EXPECT_EQ(fw::LowerExtension("/a.D/noext"), "");
    // Exactly one slash joins the parts, and an empty first part adds none, so a relative name
    // stays relative.
    EXPECT_EQ(fw::JoinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(fw::JoinPath("/", "b"), "/b");
    EXPECT_EQ(fw::JoinPath("", "b"), "b");
    EXPECT_EQ(fw::WithoutSlash("/a/b//"), "/a/b");
    // Trailing slashes go, but the root keeps one, since an empty string would no longer name it.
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
    // This needs a file system that tells case apart; elsewhere it would overwrite the file above.
    std::ofstream(root / "twin" / "A.txt") << "2";

    const std::string base = root.string();
    std::string stored = base + "\\my movies\\HOLIDAY\\beach.avi";
    EXPECT_EQ(fw::ResolveStoredPath(stored), base + "/My Movies/Holiday/Beach.AVI");
    // An exact name wins, and two names that differ only in case are not guessed between.
    EXPECT_EQ(fw::ResolveStoredPath(base + "\\twin\\A.txt"), base + "/twin/A.txt");
    // "a.TXT" fits both files, so nothing is chosen. The path keeps "TWIN" as written too,
    // although that folder alone could have been matched.
    EXPECT_EQ(fw::ResolveStoredPath(base + "\\TWIN\\a.TXT"), base + "/TWIN/a.TXT");
    // Nothing found: the turned path comes back, so the user sees the name they know.
    EXPECT_EQ(fw::ResolveStoredPath(base + "\\Gone\\clip.avi"), base + "/Gone/clip.avi");
    // A name in Latin-1 was stored as its bytes and read back as Windows-1252 text.
    std::ofstream(root / "F\xE9rien.avi") << "x";
    // The text holds C3 A9, the UTF-8 form of the character whose single byte E9 is in the name on
    // disk.
    EXPECT_EQ(fw::ResolveStoredPath(base + "/F\xC3\xA9rien.avi"), base + "/F\xE9rien.avi");
}

TEST(Paths, WorkingNamesFitAFolderAndKeepCharactersWhole) {
    const std::string short_name = "clip.avi";
    EXPECT_EQ(fw::FitName(short_name, 12), short_name);
    // 243 bytes and the 12 kept free for an addition make 255, which still fits, so the name stays
    // as it is.
    const std::string longest(243, 'a');
    EXPECT_EQ(fw::FitName(longest, 12), longest);
    // Two names of the same start get working names of their own.
    std::string one(255, 'a'), two(255, 'a');
    // The names differ only at index 250, past the point where they are cut. Cutting alone would
    // make them equal, so the shortened name must depend on the whole one.
    one[250] = '1';
    two[250] = '2';
    EXPECT_EQ(fw::FitName(one, 12).size() + 12, fw::kLongestName);
    EXPECT_NE(fw::FitName(one, 12), fw::FitName(two, 12));
    // A two-byte character at the cut is left out whole.
    std::string accented;
    while (accented.size() < 300) accented += "\xC3\xA9";
    const std::string cut = fw::FitName(accented, 12);
    EXPECT_LE(cut.size() + 12, fw::kLongestName);
    // The last 9 bytes are the part that replaces the lost end; all before them must be the
    // unchanged start of the name.
    EXPECT_EQ(cut.compare(0, cut.size() - 9, accented, 0, cut.size() - 9), 0);
    // Each character takes two bytes, so an odd count would mean half a character at the cut.
    EXPECT_EQ((cut.size() - 9) % 2, 0u);
}

TEST(Paths, AFileOfTheLongestNameIsWrittenAside) {
    const auto folder = fw::test::ProcessHome().MakeFolder("longest");
    // The target has no room left for an addition, so the working name beside it must be a
    // shortened one.
    const std::string target = (folder / std::string(fw::kLongestName, 'n')).string();
    fw::AtomicFile file(target);
    ASSERT_TRUE(file.IsOpen()) << file.LastError();
    file.Write("whole", 5);
    ASSERT_TRUE(file.Commit()) << file.LastError();
    std::ifstream in(target);
    std::string read;
    in >> read;
    EXPECT_EQ(read, "whole");
}

TEST(Paths, ModuleAndTemporaryFiles) {
    // This is the name of the test program itself, so renaming the build target breaks the check.
    EXPECT_EQ(fw::FileNameOf(fw::ModulePath()), "fw_platform_system_tests");
    EXPECT_EQ(fw::ModuleFolder(), fw::ParentOf(fw::ModulePath()));
    const auto folder = fw::test::ProcessHome().MakeFolder("temporary");
    // The call creates the file as well as naming it, so the second call with the same arguments
    // has to find another name.
    const std::string a = fw::MakeTemporaryFile("fw", ".tmp", folder.string());
    const std::string b = fw::MakeTemporaryFile("fw", ".tmp", folder.string());
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_TRUE(fw::HasExtension(a, "tmp"));
    EXPECT_EQ(fw::MakeTemporaryFile("fw", "", (folder / "missing").string()), "");
}

}  // namespace
