#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/render/file_util.h"
#include "titler/render/render_commands.h"

namespace fw::titler {
namespace {

namespace fs = std::filesystem;

struct FileUtilities : ::testing::Test {
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) / "titles";
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* name : {"title2.kx", "title10.kx", "Title1.kx", "notes.txt", ".hidden.kx"})
            std::ofstream(folder / name) << "12345";
        fs::create_directory(folder / "sub.kx");
        k_register_builtins();
        InstallGeometryHandlers();
        InstallRenderCommands();
    }
    std::string At(const char* name) const { return (folder / name).string(); }
    fs::path folder;
};

TEST_F(FileUtilities, ListsAFolderInNaturalOrderAndFindsNeighbours) {
    FOLDER_LIST list(At("*.kx"), {}, {}, kEntryHidden | kEntryFolder);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Names()[0], "Title1.kx");
    EXPECT_EQ(list.Names()[2], "title10.kx");
    EXPECT_EQ(list.Find("title2.kx", 2), 2);
    EXPECT_EQ(list.Find("title3.kx", 0), -1);
    EXPECT_EQ(list.Find("title3.kx", 1), 2);
    EXPECT_EQ(list.Find("title3.kx", -1), 1);
    EXPECT_EQ(NextFileName(At("title2.kx")), At("title10.kx"));
    EXPECT_EQ(NextFileName(At("title10.kx")), folder.string() + "/") << "the last file: the folder alone";
    EXPECT_EQ(PreviousFileName(At("Title1.kx")), folder.string() + "/");
    EXPECT_EQ(NextFileName(At("title15.kx")), folder.string() + "/");
    EXPECT_EQ(NextFileName(At("title05.kx")), At("title10.kx")) << "a name not in the folder: the next greater";
}

TEST_F(FileUtilities, FileUtilAnswersEachFunction) {
    const std::string file = At("title2.kx");
    auto run = [&](const std::string& function) {
        return k_execute(("file_util file=\"" + file + "\" function=" + function).c_str());
    };
    KVAL exists = run("exists");
    EXPECT_EQ(k_int(&exists), 1);
    KVAL size = run("size");
    EXPECT_EQ(k_int(&size), 5);
    KVAL next = run("next");
    EXPECT_EQ(std::string(k_text(&next)), At("title10.kx"));
    KVAL increment = run("increment");
    EXPECT_EQ(std::string(k_text(&increment)), At("title3.kx"));
    KVAL glyphs = run("has_glyphs");
    EXPECT_EQ(k_int(&glyphs), 0);
    KVAL bitmap = run("has_bitmap");
    EXPECT_EQ(k_int(&bitmap), 0) << "not a title";
    KVAL missing = k_execute(("file_util file=\"" + At("none.kx") + "\" function=size").c_str());
    EXPECT_EQ(k_int(&missing), 0);
    KVAL used = k_execute("device_util name=\"/no/such/device\" function=percent");
    EXPECT_GE(k_number(&used), 0.0);
    KVAL capacity = k_execute(("device_util name=\"" + folder.string() + "\" function=capacity").c_str());
    EXPECT_GT(k_number(&capacity), 0.0);
}

TEST_F(FileUtilities, ReadsProgramTextAndChecksNames) {
    std::ofstream(folder / "wide.k", std::ios::binary) << std::string("\xFF\xFE" "A\0\xE9\0", 6);
    std::string text;
    ASSERT_EQ(FolioFileReadAscii(At("wide.k"), text), 1);
    EXPECT_EQ(text, "A\xC3\xA9");
    EXPECT_EQ(FolioFileReadAscii(At("absent.k"), text), 0);
    EXPECT_TRUE(text.empty());
    std::string message;
    EXPECT_EQ(CheckFileNameParam("", &message), 0);
    EXPECT_EQ(message, "No file name supplied");
    EXPECT_GE(MaxNameLength(folder.string()), 255);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(FileUtilities, NumbersWrittenWithLeadingZerosStayNamesOfTheirOwn) {
    for (const char* name : {"shot10.png", "shot010.png", "shot9.png"})
        std::ofstream(folder / name) << "1";
    FOLDER_LIST list(At("shot*.png"), {}, {}, kEntryHidden | kEntryFolder);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Names()[0], "shot9.png");
    EXPECT_EQ(list.Names()[1], "shot010.png") << "more leading zeros sort first";
    EXPECT_EQ(list.Names()[2], "shot10.png");
    EXPECT_EQ(list.Find("shot10.png", 0), 2);
    EXPECT_EQ(NextFileName(At("shot010.png")), At("shot10.png"));
    EXPECT_EQ(PreviousFileName(At("shot10.png")), At("shot010.png"));
    EXPECT_EQ(CompareNaturalNoCase("SHOT9", "shot9"), 0);
}

}  // namespace
}  // namespace fw::titler
