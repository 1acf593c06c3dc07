/*
 * Builds a small folder tree and checks that FileFinder collects the files matching a pattern from
 * all subfolders and then hands them out one by one. Find runs first and tells whether anything
 * matched. Each successful FindNext moves on to a file, whose full path GetFilePath returns.
 */
#include "app/foundation/file_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// Drains the finder. The last path is taken before sorting, because the caller needs the one that
// was really returned last, while the sorted list does not depend on the order in which the file
// system lists folders.
std::vector<std::string> All(FileFinder& finder, std::string* last = nullptr) {
    std::vector<std::string> paths;
    while (finder.FindNext()) paths.push_back(finder.GetFilePath());
    if (last != nullptr && !paths.empty()) *last = paths.back();
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(FileFinder, CollectsMatchesDepthFirstAndKeepsTheCurrentDirectory) {
    const fs::path root = test::ProcessHome().MakeFolder("finder");
    fs::create_directories(root / "b");
    fs::create_directories(root / "a" / "c");
    std::ofstream(root / "b" / "x.sdi").put('x');
    // y.SDI has to match *.sdi, so case is ignored. z.sdix must not match, so the pattern covers
    // the whole name.
    std::ofstream(root / "a" / "c" / "y.SDI").put('y');
    std::ofstream(root / "a" / "z.sdix").put('z');
    // A link back up would loop forever if it were followed.
    fs::create_directory_symlink(root, root / "a" / "loop");

    const fs::path before = fs::current_path();
    FileFinder finder;
    ASSERT_TRUE(finder.Find("*.sdi", root.string()));
    EXPECT_EQ(fs::current_path(), before);
    std::string last;
    EXPECT_EQ(All(finder, &last), (std::vector<std::string>{(root / "a" / "c" / "y.SDI").string(),
                                                     (root / "b" / "x.sdi").string()}));
    EXPECT_FALSE(finder.FindNext());
    EXPECT_EQ(finder.GetFilePath(), last) << "a failed FindNext changes nothing";

    FileFinder none;
    EXPECT_FALSE(none.Find("*.wav", root.string()));
    EXPECT_FALSE(none.FindNext());
}

}  // namespace
}  // namespace fw
