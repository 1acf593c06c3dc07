/*
 * Builds folder listings from a small directory tree that the fixture makes under the test home,
 * and checks which entries appear, in what order and with what kind. Names turns a list into pairs
 * of name and kind, so one comparison covers all three. The accept function passed to
 * CreateFileList decides about files; folders come from the kind bits asked for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/albums/album_file_list.h"
#include "platform/system/paths.h"
#include "support/test_home.h"

namespace fw::test {
namespace {

class AlbumFileListTest : public ::testing::Test {
protected:
    AlbumFileListTest() : _root(_home.Root().string() + "/music/") {
        std::filesystem::create_directories(_root + "Sub");
        std::filesystem::create_directories(_root + ".hidden_folder");
        for (const char* name : {"b.mp3", "a.WAV", "c.txt", ".hidden.wav"})
            std::ofstream(_root + name) << name;
        std::filesystem::create_directories(_home.Root() / "other");
        std::filesystem::create_symlink(_home.Root() / "other", _root + "link");
    }

    static bool Sound(const std::string& path) {
        return HasExtension(path, ".wav") || HasExtension(path, ".mp3");
    }

    // GetGivenPath keeps the name under which an entry was found, so the link shows here as "link"
    // although its GetPath gives the target "other".
    std::vector<std::pair<std::string, int>> Names(const AlbumItemList& items) {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& item : items)
            out.emplace_back(std::string(FileNameOf(item->GetGivenPath())), item->GetKind());
        return out;
    }

    // Must stay before _root: members are initialised in this order, and the initialiser of _root
    // reads _home.
    TestHome _home;
    std::string _root;
};

using Listing = std::vector<std::pair<std::string, int>>;

TEST_F(AlbumFileListTest, ListsSubfoldersThenAcceptedFilesByName) {
    AlbumItemList items;
    CreateFileList(items, CHILD_DIR | CUR_FILES, kSortByName, _root, {}, {}, {}, Sound);
    // Folders come before files, and case is ignored within each group. In byte order "Sub" would
    // precede "link", as S is 0x53 and l is 0x6C.
    EXPECT_EQ(Names(items), (Listing{{"link", CHILD_DIR}, {"Sub", CHILD_DIR}, {"a.WAV", CUR_FILES}, {"b.mp3", CUR_FILES}}));
    // A link to a folder names its target and says so.
    EXPECT_EQ(items[0]->GetIsShortcut(), 1);
    EXPECT_EQ(items[0]->IsDirectory(), 1);
    EXPECT_EQ(items[0]->GetPath(), (_home.Root() / "other").string());
}

TEST_F(AlbumFileListTest, NamesEachFolderOnceAndLeavesOutASiblingPrevious) {
    AlbumItemList items;
    const std::string sibling = _home.Root().string() + "/other";
    CreateFileList(items, CURRENT_DIR | PREVIOUS_DIR | DEFAULT_DIR | PARENT_DIR, kSortByName, _root, sibling, _root,
                   {}, Sound);
    // Four kinds are asked for and two remain: the default folder is the current one again, and
    // the previous one lies beside it under the same parent.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetKind(), CURRENT_DIR);
    EXPECT_EQ(items[0]->GetPath(), _root.substr(0, _root.size() - 1));
    EXPECT_EQ(items[1]->GetKind(), PARENT_DIR);
    EXPECT_EQ(items[1]->GetPath(), _home.Root().string());
}

TEST_F(AlbumFileListTest, OnlyTheSlashIsARoot) {
    EXPECT_TRUE(IsRootFolder("/"));
    EXPECT_FALSE(IsRootFolder("/home/"));
    EXPECT_EQ(ParentFolder("/home/user/Music/"), "/home/user/");
    EXPECT_EQ(ParentFolder("/home"), "/");
    EXPECT_EQ(ParentFolder("/"), "");
    AlbumItemList items;
    CreateFileList(items, CURRENT_DIR | PARENT_DIR, kSortByName, "/", {}, {}, {}, Sound);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetDisplayName(), "/");
}

TEST_F(AlbumFileListTest, SortsBySizeAndByExtension) {
    AlbumItemList items;
    CreateFileList(items, CUR_FILES, kSortBySize, _root, {}, {}, {}, [](const std::string&) { return true; });
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_LE(items[i - 1]->GetSize(), items[i]->GetSize());
    CreateFileList(items, CUR_FILES, kSortByExtension, _root, {}, {}, {}, [](const std::string&) { return true; });
    // The list still held three items from the sort by size, so the call replaces its contents.
    // Extensions compare without case: with it, .WAV would come first.
    EXPECT_EQ(Names(items), (Listing{{"b.mp3", CUR_FILES}, {"c.txt", CUR_FILES}, {"a.WAV", CUR_FILES}}));
}

TEST_F(AlbumFileListTest, AMissingFileStillMakesAnItem) {
    const AlbumItem item(_root + "gone.avi/", CUR_FILES);
    EXPECT_EQ(item.GetFileName(), "gone.avi");
    EXPECT_EQ(item.GetExtension(), ".avi");
    EXPECT_EQ(item.GetSize(), 0u);
    EXPECT_EQ(item.GetModified(), 0);
    EXPECT_EQ(item.IsDirectory(), 0);
}

}  // namespace
}  // namespace fw::test
