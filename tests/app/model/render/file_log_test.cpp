/*
 * Checks the log of made files and their folders, which lives in a file and is picked up again by
 * the next FileLog on the same path. Tests therefore often fill one instance in an inner block,
 * let it go, and inspect a second one. The fixture supplies a private folder, and Touch creates
 * files of a known size in it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/model/render/file_log.h"
#include "platform/system/file.h"
#include "support/test_home.h"

namespace fw {
namespace {

class FileLogTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (_folder / name).string(); }
    // The temporary stream closes at the end of the statement, so the full size is on disk when
    // the log looks at the file.
    void Touch(const std::string& name, size_t size) const { std::ofstream(Path(name)) << std::string(size, 'x'); }

    test::TestHome _home;
    // The order of these members matters: the folder is made inside _home, and _log calls Path,
    // which reads _folder.
    std::filesystem::path _folder = _home.MakeFolder("log");
    std::string _log = Path("made.log");
};

TEST_F(FileLogTest, KeepsFilesAndFoldersAcrossInstances) {
    Touch("a.avi", 4096);
    Touch("b.avi", 2048);
    {
        FileLog log(_log);
        log.AddFile(Path("a.avi"));
        log.AddFolder(Path("a.avi"));
        log.AddFile(Path("b.avi"));
        log.AddFolder(Path("b.avi"));
        log.AddFolder("/tmp/other/c.avi");
        // This file was never created. It is logged all the same but adds nothing to the total:
        // (4096 + 2048) / 1024 = 6.
        log.AddFile(Path("gone.avi"));
    }
    FileLog log(_log);
    ASSERT_EQ(log.Files().size(), 3u);
    EXPECT_EQ(log.GetTotalSizeKb(), 6);
    // The folder of both files is logged once, with its final separator, in the order added.
    std::string text;
    int position = 0;
    ASSERT_TRUE(log.NextFolder(text, position));
    EXPECT_EQ(text, _folder.string() + "/");
    ASSERT_TRUE(log.NextFolder(text, position));
    EXPECT_EQ(text, "/tmp/other/");
    // The end of the walk also clears the text and sets the position back to 0, ready for another
    // round.
    EXPECT_FALSE(log.NextFolder(text, position));
    EXPECT_EQ(text, "");
    EXPECT_EQ(position, 0);
    log.RemoveMissing();
    EXPECT_EQ(log.Files().size(), 2u);
}

TEST_F(FileLogTest, RemovesOnlyOlderEntriesAndDeletesLoggedFiles) {
    Touch("a.avi", 10);
    FileLog log(_log);
    log.AddFile(Path("a.avi"));
    const int64_t time = log.Files().front().time;
    // The limit is exclusive: an entry of exactly this time stays, and one unit later it goes.
    log.RemoveOlderThan(time);
    EXPECT_EQ(log.Files().size(), 1u);
    log.RemoveOlderThan(time + 1);
    EXPECT_TRUE(log.Files().empty());
    // Removing an entry leaves the file on disk; DeleteAll(true) below deletes it.
    EXPECT_TRUE(std::filesystem::exists(Path("a.avi")));
    log.AddFile(Path("a.avi"));
    log.DeleteAll(true);
    EXPECT_FALSE(std::filesystem::exists(Path("a.avi")));
}

TEST_F(FileLogTest, TruncatedLogReadsEmpty) {
    {
        FileLog log(_log);
        log.AddFile(Path("a.avi"));
        log.AddFolder(Path("a.avi"));
        log.AddFolder("/tmp/x/y.avi");
    }
    const auto size = std::filesystem::file_size(_log);
    // Cuts into the end of the log. The entries before the cut are dropped too: a log that cannot
    // be read to its end counts as empty.
    std::filesystem::resize_file(_log, size - 6);
    FileLog log(_log);
    EXPECT_TRUE(log.Files().empty());
    EXPECT_TRUE(log.Folders().empty());
}

TEST_F(FileLogTest, LockedLogIsNotOverwritten) {
    {
        FileLog log(_log);
        log.AddFile(Path("a.avi"));
    }
    const auto size = std::filesystem::file_size(_log);
    {
        CFile holder(_log, CFile::modeReadWrite | CFile::shareExclusive);
        // Destroyed before holder, so the lock lasts for its whole life. It sees no entries, and
        // that empty state must not replace the stored log.
        FileLog log(_log);
        EXPECT_TRUE(log.Files().empty());
    }
    EXPECT_EQ(std::filesystem::file_size(_log), size);
    FileLog log(_log);
    EXPECT_EQ(log.Files().size(), 1u);
}

TEST_F(FileLogTest, CaptureFilesComeFromSceneListsOfLoggedFolders) {
    Touch("take.scn", 1);
    Touch("take.avi", 3000);
    Touch("take.mpg", 5000);
    Touch("clip.mpg.scn", 1);
    Touch("clip.mpg", 1024);
    FileLog log(_log);
    // No file is logged here, only the folder. The scene lists in it lead to the captures:
    // take.scn to both take.avi and take.mpg, clip.mpg.scn to the one file it names in full.
    log.AddFolder(Path("take.avi"));
    std::vector<std::string> names;
    std::vector<int64_t> sizes, times;
    ASSERT_TRUE(log.GetCaptureFiles(names, sizes, times));
    // Sorts a copy, because the order of the names is not fixed and sorting names itself would
    // break its match with sizes and times.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{Path("clip.mpg"), Path("take.avi"), Path("take.mpg")}));
    EXPECT_EQ(sizes.size(), 3u);
}

}  // namespace
}  // namespace fw
