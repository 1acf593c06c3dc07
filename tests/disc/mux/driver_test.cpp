// The driver's folders and files: splitting a title, removing what an earlier build left, and
// failing a run whose folders or information files cannot be made or written.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "disc/mux/mux_bytes.h"
#include "disc/mux/mux_fixtures.h"
#include "disc/mux/mux_steps.h"
#include "support/file_size_limit.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

// Runs the build as the worker does, but with the title VOB files cut after `split` bytes.
int BuildWithSplit(MuxContext& ctx, CDiscAuth_Project& engine, uint64_t split) {
    MuxVolume volume;
    ctx.split_limit = split;
    int result = MakeVolumeStructure(ctx, volume, engine);
    // A volume that could not be built must not reach the multiplexer, so the 0 is passed on as it
    // stands.
    if (result != 0) {
        result = RunMultiplexer(ctx, volume, engine);
    }
    // Closes the information files on success and failure alike, so the tests can read them or
    // build again in the same folder.
    CloseVOSInfoFile(ctx);
    return result;
}

// Appends the title's VOB files in number order, starting at 1, so that an offset in the result is
// an offset in the title as a whole. If the first file held 4096 bytes, sector 2 would be the
// first sector of the second file.
std::vector<uint8_t> Joined(const fs::path& root, int files) {
    std::vector<uint8_t> all;
    for (int k = 1; k <= files; ++k) {
        const auto bytes = ReadBytes(root / "VIDEO_TS" / ("VTS_01_" + std::to_string(k) + ".VOB"));
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

TEST(DvdMultiplexerDriver, ContinuesATitlePastTheSplitInTheNextFileAndFillsItsNavigationPacks) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("split.m2v", false, 12, 6);
    const auto audio = test::MakeWithFfmpeg("split.ac3", {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "6",
                                                          "-ac", "2", "-c:a", "ac3", "-b:a", "192k"});
    const auto root = test::ProcessHome().MakeFolder("split");
    auto engine = test::OneTitle(root, video.string(), {audio.string()});
    MuxContext ctx;
    // The title holds all of the video plus audio and pack headers, so a limit of a third of the
    // video's size is sure to be passed and at least two files are needed.
    const uint64_t split = fs::file_size(video) / 3;
    ASSERT_EQ(BuildWithSplit(ctx, *engine, split), 1);
    ASSERT_GE(ctx.title_file_number, 2);
    // The last file is left out, since it may end at any length. The earlier ones are larger than
    // the limit because a cut comes after the limit has been passed, not before.
    for (int k = 1; k < ctx.title_file_number; ++k) {
        EXPECT_GT(fs::file_size(root / "VIDEO_TS" / ("VTS_01_" + std::to_string(k) + ".VOB")), split);
    }
    // The VOS information names each file with its length.
    const auto vos = ReadBytes(root / "vts_1" / "titles" / "vts_1t.vos");
    const std::string text(vos.begin(), vos.end());
    // The first line of the VOS information is the number of files in the title.
    EXPECT_EQ(text.substr(0, text.find('\n')), std::to_string(ctx.title_file_number));
    const auto second = root / "VIDEO_TS" / "VTS_01_2.VOB";
    EXPECT_NE(text.find(second.string() + "\n1\n" + std::to_string(fs::file_size(second)) + "\n"), std::string::npos);

    // The files joined are one program stream that gives back the video.
    const auto joined_path = root / "joined.vob";
    {
        const auto all = Joined(root, ctx.title_file_number);
        std::FILE* out = std::fopen(joined_path.c_str(), "wb");
        std::fwrite(all.data(), 1, all.size(), out);
        std::fclose(out);
    }
    // The video is copied out without encoding it again, so byte equality shows that nothing was
    // lost, repeated or reordered where one file ends and the next begins.
    EXPECT_EQ(test::FfmpegOutput(joined_path, {"-map", "0:v", "-c", "copy", "-f", "mpeg2video"}), ReadBytes(video));

    // Bodies made from the navigation records go into the packs they name, in whichever file.
    const auto nv = root / "vts_1" / "titles" / "vts_01_1.nv";
    const auto records = ReadBytes(nv);
    ASSERT_EQ(records.size() % 60, 0u);
    std::vector<uint8_t> bodies;
    for (size_t r = 0; r < records.size() / 60; ++r) {
        // Each record's body is 979 + 1017 = 1996 bytes of the value r + 1. Counting from 1 tells
        // a filled pack from a zeroed one, and the comparisons below need fewer than 256 records,
        // as a byte holds no more.
        std::vector<uint8_t> body(979 + 1017, static_cast<uint8_t>(r + 1));
        bodies.insert(bodies.end(), body.begin(), body.end());
    }
    const auto nvp = root / "bodies.nvp";
    std::FILE* out = std::fopen(nvp.c_str(), "wb");
    std::fwrite(bodies.data(), 1, bodies.size(), out);
    std::fclose(out);
    ASSERT_EQ(InsertNVPackData(ctx, 0, nv.string(), nvp.string(), 0, nullptr), 1);
    const auto all = Joined(root, ctx.title_file_number);
    const uint64_t first_length = fs::file_size(root / "VIDEO_TS" / "VTS_01_1.VOB");
    bool second_file_filled = false;
    for (size_t r = 0; r < records.size() / 60; ++r) {
        // A record starts with a little-endian sector number counted from the start of the title,
        // not of the file. Sector 3, for example, gives byte 6144 of the joined data.
        const uint64_t at = uint64_t{mux::GetLe32(records.data() + 60 * r)} * 2048;
        // Equivalent to at + 2048 <= size: the whole sector must lie inside the data before it is
        // indexed.
        ASSERT_LT(at + 2048, all.size() + 1);
        EXPECT_EQ(all[at + 17], 0xBB) << "record " << r;
        // The first part fills bytes 45 to 1023, that is 979 bytes. The second packet's header
        // takes 1024 to 1030, and its body fills 1031 to 2047, that is 1017 bytes. The header's
        // length 0x03FA is 1018: the body and the one byte before it.
        EXPECT_EQ(all[at + 45], r + 1) << "record " << r;
        EXPECT_EQ(all[at + 45 + 978], r + 1);
        EXPECT_EQ(std::memcmp(all.data() + at + 1024, "\x00\x00\x01\xBF\x03\xFA\x01", 7), 0);
        EXPECT_EQ(all[at + 1031], r + 1);
        EXPECT_EQ(all[at + 2047], r + 1);
        second_file_filled = second_file_filled || at >= first_length;
    }
    // Without a record at or past the first file's length, the loop would pass even if the later
    // files were not filled at all.
    EXPECT_TRUE(second_file_filled);
}

TEST(DvdMultiplexerDriver, ASecondBuildLeavesNoneOfTheFirstBuildsSurplusFiles) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("rerun.m2v", false, 12, 3);
    const auto root = test::ProcessHome().MakeFolder("rerun");
    {
        auto engine = test::OneTitle(root, video.string(), {});
        // A second title set with the same VOB.
        auto copy = test::OneTitle(root, video.string(), {});
        // The VOB and the cell that plays it are renumbered together, since the cell finds its VOB
        // by this id.
        copy->vts[0]->title_vobs[0].vobs[0]->id = 8;
        copy->vts[0]->titles[0].pgcs[0].programs[0].cells[0].vob_id = 8;
        engine->vts.push_back(std::move(copy->vts[0]));
        MuxContext ctx;
        // A quarter of the video's size forces at least three files, so the first build leaves
        // surplus in the title set that the second build keeps as well as in the one it drops.
        ASSERT_EQ(BuildWithSplit(ctx, *engine, fs::file_size(video) / 4), 1);
        ASSERT_TRUE(fs::exists(root / "VIDEO_TS" / "VTS_01_3.VOB"));
        ASSERT_TRUE(fs::exists(root / "VIDEO_TS" / "VTS_02_1.VOB"));
        ASSERT_TRUE(fs::exists(root / "vts_2" / "titles"));
    }
    auto engine = test::OneTitle(root, video.string(), {});
    // This project has one title set and the worker is given no small split, so one VOB is all
    // that may remain in VIDEO_TS.
    ASSERT_EQ(BuildDvdImageWorker(*engine), 1);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root / "VIDEO_TS")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"VTS_01_1.VOB"});
    EXPECT_FALSE(fs::exists(root / "vts_2"));
}

TEST(DvdMultiplexerDriver, FailsTheBuildWhenItsFoldersCannotBeMade) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("nofolder.m2v", false, 12, 1);
    const auto home = test::ProcessHome().MakeFolder("nofolder");
    // An ordinary file stands where a parent folder is needed, so creating a folder below it fails
    // whatever the permissions are.
    const auto blocker = home / "file";
    std::fclose(std::fopen(blocker.c_str(), "w"));
    auto engine = test::OneTitle(home / "ok", video.string(), {});
    // The project is prepared in a usable folder first and redirected afterwards, so the failure
    // comes from the build and not from the fixture.
    engine->root_path = (blocker / "disc").string();
    EXPECT_EQ(BuildDvdImageWorker(*engine), 0);
    ASSERT_GE(engine->ErrorCount(), 1u);
    EXPECT_EQ(engine->GetError(1)->code, 54);
}

// A title domain's volume, prepared as the driver does before it multiplexes.
struct PreparedTitle {
    // Members are destroyed in reverse order, so the context goes before the volume and the engine
    // it points to. Those pointers also mean that a prepared title must stay where it was
    // constructed: after a move, ctx.volume would still point into the old object.
    std::unique_ptr<CDiscAuth_Project> engine;
    MuxVolume volume;
    MuxContext ctx;
    fs::path titles;

    PreparedTitle(const fs::path& root, const fs::path& video) : engine(test::OneTitle(root, video.string(), {})) {
        EXPECT_EQ(MakeVolumeStructure(ctx, volume, *engine), 1);
        // The root is read from the volume, so this has to follow MakeVolumeStructure. The context
        // must be complete before PrepareOutputFolders, which is given nothing else.
        ctx.root = volume.root;
        ctx.volume = &volume;
        ctx.engine = engine.get();
        EXPECT_EQ(PrepareOutputFolders(ctx), 1);
        titles = root / "vts_1" / "titles";
    }
    // Errors are numbered from 1, so the count is also the number of the newest one. At least one
    // must have been recorded.
    const CDiscAuth_ErrorRecord& LastError() const { return *engine->GetError(engine->ErrorCount()); }
};

TEST(DvdMultiplexerDriver, AnInformationFileThatCannotBeMadeFailsTheBuild) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("noinfo.m2v", false, 12, 1);
    for (const char* extension : {"vos", "pgc", "cel", "map", "vbu", "nvt"}) {
        SCOPED_TRACE(extension);
        PreparedTitle title(test::ProcessHome().MakeFolder(std::string("noinfo_") + extension), video);
        const auto target = title.titles / (std::string("vts_1t.") + extension);
        // A folder that already bears the file's name makes opening that one file fail, while the
        // folder around it stays writable.
        fs::create_directory(target);
        EXPECT_EQ(MakeDVDStream(title.ctx), 0);
        // The failed run does not go through the driver's own ending, so the information files are
        // closed here.
        CloseVOSInfoFile(title.ctx);
        ASSERT_GE(title.engine->ErrorCount(), 1u);
        EXPECT_EQ(title.LastError().code, 55);
        EXPECT_EQ(title.LastError().text, target.string());
    }
}

// The address, cell, PGC and time-map writers each report a write that fails instead of leaving
// a short file behind.
TEST(DvdMultiplexerDriver, AnInformationWriterWhoseWriteFailsReportsIt) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("badinfo.m2v", false, 12, 1);
    PreparedTitle title(test::ProcessHome().MakeFolder("badinfo"), video);
    // A complete run first gives the context and the domain the data that the writers below put
    // out.
    ASSERT_EQ(MakeDVDStream(title.ctx), 1);
    MuxContext& ctx = title.ctx;
    MuxDomain& domain = title.volume.vts[0]->titles;
    struct Case {
        const char* extension;
        // A pointer to member lets one loop replace whichever of the context's files the case is
        // about.
        std::unique_ptr<CFile> MuxContext::*file;
        std::function<int()> write;
    };
    const Case cases[] = {
        {"vbu", &MuxContext::vbu_file, [&] { return WriteVOBUEndAddress(ctx); }},
        {"cel", &MuxContext::cel_file, [&] { return WriteC_ADTInfo(ctx, nullptr, &domain); }},
        {"pgc", &MuxContext::pgc_file, [&] { return writePGCInfo(ctx, 0, 1, nullptr, &domain); }},
        {"map", &MuxContext::map_file, [&] { return writeTMAPInfo(ctx, domain); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        // Opens the whole set again for each case, because the previous round closed it. This also
        // ensures that the file exists for the read-only open below.
        ASSERT_EQ(OpenVOSInfoFile(ctx, domain.vos_path), 1);
        const std::string path = (title.titles / (std::string("vts_1t.") + c.extension)).string();
        auto read_only = std::make_unique<CFile>();
        ASSERT_TRUE(read_only->Open(path, CFile::modeRead));
        // The writable file is destroyed and one opened for reading takes its place, so the writer
        // finds an open file whose writes fail.
        ctx.*c.file = std::move(read_only);
        EXPECT_EQ(c.write(), 0);
        // All cases share one engine and its errors pile up, so the newest is the one to check.
        EXPECT_EQ(title.LastError().code, 57);
        EXPECT_EQ(title.LastError().text, path);
        CloseVOSInfoFile(ctx);
    }
}

// Packs wait in the file's buffer until the length is next taken or the file is closed: a write
// that fails there fails the build instead of leaving a short VOB behind a success. One GOP is
// written out at the close, three at the check for a split before the next VOBU.
TEST(DvdMultiplexerDriver, ATitleVobWriteThatFailsInItsBufferFailsTheBuild) {
    FW_REQUIRE_FFMPEG();
    // At 25 frames a second, 0.48 s is 12 frames, one GOP of 12, and 1.44 s is 36 frames, three
    // GOPs.
    for (const double seconds : {0.48, 1.44}) {
        SCOPED_TRACE(seconds);
        const auto video = test::MakeVideo("lastwrite" + std::to_string(seconds) + ".m2v", false, 12, seconds);
        const auto root = test::ProcessHome().MakeFolder("lastwrite" + std::to_string(seconds));
        auto engine = test::OneTitle(root, video.string(), {});
        const auto size = fs::file_size(video);
        // The test depends on a video small enough to wait in the buffer; 1 << 19 is 524288 bytes.
        ASSERT_LT(size, 1u << 19);
        int result = 0;
        {
            // The VOB has to hold the whole video, so it cannot fit in half the video's size. The
            // inner block ends the limit before the checks run.
            test::FileSizeLimit limit(size / 2);
            result = BuildDvdImageWorker(*engine);
        }
        EXPECT_EQ(result, 0);
        ASSERT_GE(engine->ErrorCount(), 1u);
        EXPECT_EQ(engine->GetError(engine->ErrorCount())->code, 57);
        EXPECT_EQ(engine->GetError(engine->ErrorCount())->text, (root / "VIDEO_TS" / "VTS_01_1.VOB").string());
    }
}

// A menu VOB is written out when it is closed: the same failure there fails the build too.
TEST(DvdMultiplexerDriver, AMenuVobWriteThatFailsAtItsCloseFailsTheBuild) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("menuwrite.m2v", false, 12, 0.48);
    const auto root = test::ProcessHome().MakeFolder("menuwrite");
    auto engine = test::OneTitle(root, video.string(), {});
    engine->vmg.has_menu = 1;
    auto vob = std::make_unique<CDiscAuth_VOB>();
    vob->id = 1;
    vob->video = std::make_unique<CDiscAuth_Video>();
    vob->video->path = video.string();
    CDiscAuth_CellRef ref;
    ref.cell_id = 1;
    vob->cell_refs.push_back(ref);
    engine->vmg.menu_vobs.push_back(std::move(vob));
    CDiscAuth_Program program;
    // The cell names VOB 1 and cell 1, the same numbers given to the VOB and its cell reference
    // above, so the menu leads to that video.
    program.cells.push_back({1, 1});
    CDiscAuth_PGC pgc;
    pgc.programs.push_back(program);
    CDiscAuth_Menu menu;
    menu.pgcs.push_back(pgc);
    engine->vmg.menus.push_back(menu);
    int result = 0;
    {
        test::FileSizeLimit limit(fs::file_size(video) / 2);
        result = BuildDvdImageWorker(*engine);
    }
    EXPECT_EQ(result, 0);
    ASSERT_GE(engine->ErrorCount(), 1u);
    EXPECT_EQ(engine->GetError(engine->ErrorCount())->code, 57);
    EXPECT_EQ(engine->GetError(engine->ErrorCount())->text, (root / "vmgm" / "video_ts1.vob").string());
    // The failure in the menu ends the build before any title VOB is made.
    EXPECT_FALSE(fs::exists(root / "VIDEO_TS" / "VTS_01_1.VOB"));
}

TEST(DvdMultiplexerDriver, ALogFolderThatCannotBeMadeIsReportedOnceAndNotLogged) {
    const auto home = test::ProcessHome().MakeFolder("nolog");
    const auto blocker = home / "file";
    std::fclose(std::fopen(blocker.c_str(), "w"));
    CDiscAuth_Project engine;
    engine.root_path = (blocker / "disc").string();
    // The log folder would lie below an ordinary file, so nothing can be logged: the call returns
    // 0 and leaves one error naming the folder.
    EXPECT_EQ(MuxErrorReport({engine.LogRoot(), &engine}, "line %d", 1), 0);
    ASSERT_EQ(engine.ErrorCount(), 1u);
    EXPECT_EQ(engine.GetError(1)->code, 54);
    EXPECT_EQ(engine.GetError(1)->text, (blocker / "disc" / "DVDTmp").string());
    // The engine's own error records go through the same writer without coming back.
    engine.Error(56, "x", 0, 0);
    // The count rises from 1 to 3: error 56 itself, and one more from the attempt to log it. That
    // second error is not logged in turn, or the two would call each other without end.
    EXPECT_EQ(engine.ErrorCount(), 3u);
}

TEST(DvdMultiplexerDriver, LogsLongMessagesWhole) {
    const auto root = test::ProcessHome().MakeFolder("longlog");
    const std::string path(3000, 'p');
    // The message is 3000 characters of path and 17 of text, and the result is above 3000, so it
    // was not cut to a shorter buffer. The engine pointer may be null here.
    ASSERT_GT(MuxErrorReport({root.string(), nullptr}, "%s file open failed", path.c_str()), 3000);
    const auto lines = test::LogLines(root);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], path + " file open failed");
}

}  // namespace
}  // namespace fw
