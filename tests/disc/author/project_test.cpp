/*
 * Checks the authoring project's bookkeeping in memory, without a disc being authored. The tests
 * that need a CDiscAuth_Project build their own, so an error list or stop flag does not carry over
 * from one to the next. The error log and the folder removal do touch the disk, in separate
 * folders under the process's test home.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "disc/author/error_log.h"
#include "disc/author/project.h"
#include "support/test_home.h"

namespace fw {
namespace {

TEST(EngineProject, TurnsFrameCountsIntoBcdPlaybackTimes) {
    struct Case {
        uint32_t frames, code, expected;
    };
    // The last byte holds the rate code in its top two bits and the BCD frames below them. 1835
    // frames at code 3, 30 a second, are 1 min 1 s and 5 frames: 0x000101C5, its last byte 0xC0 |
    // 0x05.
    for (const Case& c : {Case{0, 3, 0x000000C0}, Case{29, 3, 0x000000E9}, Case{30 * 61 + 5, 3, 0x000101C5},
                          Case{25 * 3600 + 24, 1, 0x01000064}, Case{25 * (59 * 60 + 59), 1, 0x00595940}}) {
        EXPECT_EQ(FramesToBcdTime(c.frames, c.code), c.expected) << c.frames;
    }
    EXPECT_EQ(PackBytes(1, 2, 3, 4), 0x01020304u);
}

TEST(EngineProject, FindsVobsInTheirListsAndNumbersTitleVobsOverTheTitleSet) {
    CDiscAuth_Project project;
    auto vob = [](uint32_t id) {
        auto v = std::make_unique<CDiscAuth_VOB>();
        v->id = id;
        v->cell_refs.resize(3);
        for (uint32_t i = 0; i < 3; ++i) v->cell_refs[i].cell_id = 10 + i;
        return v;
    };
    project.vmg.menu_vobs.push_back(vob(1));
    auto vts = std::make_unique<CDiscAuth_VTS>();
    vts->menu_vobs.push_back(vob(2));
    vts->title_vobs.resize(2);
    vts->title_vobs[0].vobs.push_back(vob(3));
    vts->title_vobs[1].vobs.push_back(vob(4));
    vts->title_vobs[1].vobs.push_back(vob(5));
    project.vts.push_back(std::move(vts));
    uint32_t number = 99;
    EXPECT_EQ(project.ProjGetVOB(1, &number)->id, 1u);
    EXPECT_EQ(number, 1u);
    // The count runs on through both title lists: VOB 3 is first, 4 and 5 are second and third.
    // Menu VOB 2 does not count.
    EXPECT_EQ(project.ProjGetVOB(5, &number)->id, 5u);
    EXPECT_EQ(number, 3u);
    EXPECT_EQ(project.ProjGetVOB(9, &number), nullptr);
    EXPECT_EQ(number, 0u);
    // Cell indexes start at 1 (ids 10, 11, 12 give 1, 2, 3), which leaves 0 to mean not found.
    EXPECT_EQ(project.GetCellIndex(4, 12, &number), 3u);
    EXPECT_EQ(project.GetCellIndex(4, 13, &number), 0u);
}

TEST(EngineProject, KeepsAHundredErrorsThenStops) {
    CDiscAuth_Project project;
    project.root_path = test::ProcessHome().MakeFolder("errors").string() + "/";
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(project.Error(56, i % 2 == 0 ? "file" : nullptr, 0, 0));
    }
    // The 101st error is refused rather than stored and raises stop, after which SetProgress
    // answers 0 instead of 1.
    EXPECT_FALSE(project.Error(57, "more", 0, 0));
    EXPECT_EQ(project.stop, 1);
    EXPECT_EQ(project.ErrorCount(), 100u);
    EXPECT_EQ(project.GetError(1)->text, "file");
    EXPECT_FALSE(project.GetError(2)->has_text);
    EXPECT_EQ(project.GetError(101), nullptr);
    EXPECT_EQ(project.SetProgress(6, 100, 40, "x"), 0);
    std::ifstream log(test::ProcessHome().Root() / "errors" / "DVDTmp" / "muxerrorlog.txt");
    std::string first, second;
    std::getline(log, first);
    std::getline(log, second);
    EXPECT_EQ(first, "CDiscAuth_Project::Error called, error = 56, path = file");
    EXPECT_EQ(second, "CDiscAuth_Project::Error called, error = 56.");
    project.ClearAllErrors();
    EXPECT_EQ(project.ErrorCount(), 0u);
}

TEST(EngineProject, ReportsMultiplexingProgressAsAQuarter) {
    CDiscAuth_Project project;
    // 80 of 100 is 80 percent of this step, and a quarter of that is 20.
    EXPECT_EQ(project.SetProgress(6, 100, 80, "a.vob"), 1);
    EXPECT_EQ(project.progress_percent, 20);
    EXPECT_EQ(project.progress_step, "Muxing...");
    EXPECT_EQ(project.progress_file, "a.vob");
}

TEST(EngineProject, RemovesAFolderTree) {
    const auto root = test::ProcessHome().MakeFolder("tree");
    std::filesystem::create_directories(root / "a" / "b");
    std::ofstream(root / "a" / "b" / "f") << "x";
    EXPECT_TRUE(RemoveFolderTree((root / "a").string()));
    EXPECT_FALSE(std::filesystem::exists(root / "a"));
    EXPECT_FALSE(RemoveFolderTree((root / "a").string()));
}

}  // namespace
}  // namespace fw
