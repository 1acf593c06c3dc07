// Inputs of every kind and size: program files through the stream supplier, streams shorter than a
// pack, menus, and subpicture units.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "disc/mux/mux_bytes.h"
#include "disc/mux/mux_fixtures.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/pack_layer.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::FfmpegOutput;
using test::ReadBytes;

fs::path Vob(const fs::path& root) { return root / "VIDEO_TS" / "VTS_01_1.VOB"; }

// The same file is given as video and as audio, so each stream has to be picked out of the
// interleaved packs. Both sides of each comparison are stream copies, so a lost, repeated or
// changed byte shows without any decoding.
TEST(DvdMultiplexerInputs, TakesVideoAndAudioOutOfAProgramFile) {
    FW_REQUIRE_FFMPEG();
    const auto program = test::MakeWithFfmpeg(
        "input.mpg", {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=48000",
                      "-t", "3", "-c:v", "mpeg2video", "-g", "12", "-b:v", "4M", "-maxrate", "8M", "-bufsize", "1835k",
                      "-c:a", "ac3", "-b:a", "192k", "-f", "vob"});
    const auto root = test::ProcessHome().MakeFolder("program");
    auto engine = test::OneTitle(root, program.string(), {program.string()});
    ASSERT_EQ(BuildDvdImageWorker(*engine), 1);
    EXPECT_EQ(FfmpegOutput(Vob(root), {"-map", "0:v", "-c", "copy", "-f", "mpeg2video"}),
              FfmpegOutput(program, {"-map", "0:v", "-c", "copy", "-f", "mpeg2video"}));
    EXPECT_EQ(FfmpegOutput(Vob(root), {"-map", "0:a", "-c", "copy", "-f", "ac3"}),
              FfmpegOutput(program, {"-map", "0:a", "-c", "copy", "-f", "ac3"}));
}

TEST(DvdMultiplexerInputs, PacksStreamsShorterThanTheirFirstPack) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeWithFfmpeg("tiny.m2v", {"-f", "lavfi", "-i", "color=black:size=352x288:rate=25",
                                                         "-frames:v", "1", "-c:v", "mpeg2video", "-b:v", "1M",
                                                         "-maxrate", "8M", "-bufsize", "1835k", "-f", "mpeg2video"});
    // 0.03 seconds are 1440 samples, less than the 1536 of one AC-3 frame, which takes 1792 bytes
    // at 448 kbit/s.
    const auto audio = test::MakeWithFfmpeg("tiny.ac3", {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0.03",
                                                         "-c:a", "ac3", "-b:a", "448k"});
    // Checks the premise of the test: with an input of more than one pack it could pass without
    // reaching the case it is for.
    ASSERT_LT(fs::file_size(video), 2012u);
    ASSERT_LT(fs::file_size(audio), 2013u);
    const auto root = test::ProcessHome().MakeFolder("tiny");
    auto engine = test::OneTitle(root, video.string(), {audio.string()});
    ASSERT_EQ(BuildDvdImageWorker(*engine), 1);
    const auto vob = ReadBytes(Vob(root));
    EXPECT_EQ(vob.size() % 2048, 0u);
    EXPECT_EQ(FfmpegOutput(Vob(root), {"-map", "0:v", "-c", "copy", "-f", "mpeg2video"}), ReadBytes(video));
    EXPECT_EQ(FfmpegOutput(Vob(root), {"-map", "0:a", "-c", "copy", "-f", "ac3"}), ReadBytes(audio));
}

// The title has only video, and a menu VOB is added to the project by hand. The title and the menu
// use the same video file, so the menu's output must be looked for in its own folder.
TEST(DvdMultiplexerInputs, WritesMenuVobsWithTheirSizesInTheVosInformation) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("menu.m2v", false, 12, 2);
    const auto audio = test::MakeWithFfmpeg("menu.mp2", {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "2",
                                                         "-c:a", "mp2", "-b:a", "192k"});
    const auto root = test::ProcessHome().MakeFolder("menu");
    auto engine = test::OneTitle(root, video.string(), {});
    engine->vmg.has_menu = 1;
    auto vob = std::make_unique<CDiscAuth_VOB>();
    vob->id = 1;
    vob->video = std::make_unique<CDiscAuth_Video>();
    vob->video->path = video.string();
    CDiscAuth_AudioGroup group;
    group.audios.push_back({});
    group.audios[0].path = audio.string();
    vob->audio_groups.push_back(group);
    CDiscAuth_CellRef ref;
    ref.cell_id = 1;
    vob->cell_refs.push_back(ref);
    engine->vmg.menu_vobs.push_back(std::move(vob));
    CDiscAuth_Menu menu;
    CDiscAuth_PGC pgc;
    CDiscAuth_Program program;
    // The pair is the VOB id and the cell id, and must match `vob->id` and `ref.cell_id` above.
    program.cells.push_back({1, 1});
    pgc.programs.push_back(program);
    menu.pgcs.push_back(pgc);
    engine->vmg.menus.push_back(menu);
    ASSERT_EQ(BuildDvdImageWorker(*engine), 1);
    EXPECT_EQ(engine->vmg.files.pgc, root.string() + "/vmgm/video_ts.pgc");
    const auto menu_vob = root / "vmgm" / "video_ts1.vob";
    EXPECT_EQ(FfmpegOutput(menu_vob, {"-map", "0:v", "-c", "copy", "-f", "mpeg2video"}), ReadBytes(video));
    EXPECT_EQ(FfmpegOutput(menu_vob, {"-map", "0:a", "-c", "copy", "-f", "mp2"}), ReadBytes(audio));
    const auto vos = ReadBytes(root / "vmgm" / "video_ts.vos");
    EXPECT_EQ(std::string(vos.begin(), vos.end()),
              "1\n" + menu_vob.string() + "\n1\n" + std::to_string(fs::file_size(menu_vob)) + "\n");
    // Its cell covers the whole VOB in the cell address table.
    const auto cel = ReadBytes(root / "vmgm" / "video_ts.cel");
    ASSERT_EQ(cel.size(), 8u + 12u);
    // The table stores the offset of its own last byte: 8 bytes of header and one 12-byte entry
    // make 20, so 19.
    EXPECT_EQ(mux::GetBe32(cel.data() + 4), 12u + 7u);
    EXPECT_EQ(mux::GetBe32(cel.data() + 12), 0u);
    // The cell's last sector is inclusive and counted from 0: a VOB of 100 sectors ends at 99.
    EXPECT_EQ(mux::GetBe32(cel.data() + 16), fs::file_size(menu_vob) / 2048 - 1);
}

// A subpicture input file: the unit table, a palette, and units that begin with their size as
// subpicture units do.
fs::path SubpictureFile(const std::string& name, const std::vector<std::pair<uint32_t, uint32_t>>& units) {
    // The layout is 12 bytes of header, 64 of palette (16 entries of 4) and 12 for each unit, so
    // the unit table begins at 76. The units themselves are appended behind it.
    std::vector<uint8_t> file(12 + 64 + 12 * units.size());
    mux::PutLe32(file.data(), static_cast<uint32_t>(units.size()));
    for (int i = 0; i < 16; ++i) {
        // Each palette entry differs in its lowest byte, so a shifted or cut palette shows; the
        // last one is 0x10808F.
        mux::PutLe32(file.data() + 12 + 4 * i, 0x108080u + static_cast<uint32_t>(i));
    }
    for (size_t u = 0; u < units.size(); ++u) {
        const auto [size, time] = units[u];
        // Taken before the unit's bytes are added, while the file's size is still the offset where
        // the unit will begin.
        const uint32_t start = static_cast<uint32_t>(file.size());
        mux::PutLe32(file.data() + 76 + 12 * u, start);
        // The end is inclusive. With four units the table ends at 76 + 48 = 124, so a first unit
        // of 52 bytes runs from 124 to 175.
        mux::PutLe32(file.data() + 76 + 12 * u + 4, start + size - 1);
        mux::PutLe32(file.data() + 76 + 12 * u + 8, time);
        for (uint32_t b = 0; b < size; ++b) {
            // The start value moves by 31 from unit to unit, so that neighbouring units do not
            // hold the same bytes.
            file.push_back(static_cast<uint8_t>(u * 31 + b));
        }
        // The first two bytes of the pattern are overwritten with the size, high byte first: 2016
        // becomes 07 E0. A unit therefore needs at least 2 bytes and at most 65535.
        file[start] = static_cast<uint8_t>(size >> 8);
        file[start + 1] = static_cast<uint8_t>(size);
    }
    const auto path = test::ProcessHome().Root() / name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    return path;
}

// The sizes run from well under one pack to 4043 bytes, which no single 2048-byte pack can hold.
// ffprobe joins a unit's pieces into one packet, so the packet's size tells whether the unit came
// through whole.
TEST(DvdMultiplexerInputs, CarriesSubpictureUnitsWholeAtTheirTimes) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("spu.m2v", false, 12, 3);
    const std::vector<std::pair<uint32_t, uint32_t>> units = {{52, 0}, {2016, 45000}, {4043, 90000}, {4040, 180000}};
    const auto spu = SubpictureFile("units.sub", units);
    const auto root = test::ProcessHome().MakeFolder("spu");
    auto engine = test::OneTitle(root, video.string(), {});
    CDiscAuth_SubpictureGroup group;
    group.subpictures.push_back({spu.string()});
    engine->vts[0]->title_vobs[0].vobs[0]->subpicture_groups.push_back(group);
    ASSERT_EQ(BuildDvdImageWorker(*engine), 1);
    const auto probe = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "s", "-show_entries",
                                      "packet=pts,size", "-of", "csv=p=0", Vob(root).string()});
    ASSERT_TRUE(probe.ok()) << probe.output;
    std::vector<std::string> expected;
    for (const auto& [size, time] : units) {
        // Unit times count from the start of the title, whose first picture is shown at 19681: the
        // unit at 45000 must come out as "64681,2016".
        expected.push_back(std::to_string(time + 19681) + "," + std::to_string(size));
    }
    std::vector<std::string> got;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) got.push_back(line);
    }
    // Comparing the whole lists also catches a unit that is missing, doubled or out of order.
    EXPECT_EQ(got, expected);
    // The palette goes to the domain's palette file.
    const auto palette = ReadBytes(root / "vts_1" / "titles" / "vts_1t.pal");
    ASSERT_EQ(palette.size(), 64u);
    // Offset 60 is the sixteenth and last entry of 4 bytes.
    EXPECT_EQ(mux::GetLe32(palette.data() + 60), 0x10808Fu);
}

// Calls the packing step directly instead of building an image, so the context, the VOB and the
// list of units are filled in by hand. It needs no ffmpeg.
TEST(DvdMultiplexerInputs, PacksALateSubpictureUnitAtOnceInsteadOfHoldingBackTheRest) {
    const auto spu = SubpictureFile("late.sub", {{100, 0}, {100, 1000}});
    MuxContext ctx;
    ctx.root = test::ProcessHome().MakeFolder("late").string();
    MuxVob vob;
    vob.subpicture_count = 1;
    vob.subpicture_paths[0] = spu.string();
    vob.subpicture_files[0] = std::make_unique<CFile>(spu.string(), CFile::modeRead);
    MuxState& s = ctx.slots[0];
    // The offsets must agree with the file made above: two table entries end at 76 + 24 = 100,
    // where the first unit begins, and the second follows 100 bytes later.
    s.spu_list = {{0, 0, 76 + 24, kMuxStartPts, 100, 0}, {0, 1, 76 + 24 + 100, kMuxStartPts + 1000, 100, 1}};
    s.no_subpicture = 0;
    GopPictureTable table;
    table.count = 1;
    table.pictures[0].pts = kMuxStartPts + 50000;  // the VOBU begins after both units
    CFile out((test::ProcessHome().Root() / "late.vob").string(), CFile::modeCreate | CFile::modeReadWrite);
    ASSERT_EQ(insertSPictPackCheck(ctx, 0, kMuxStartPts + 90000, table, vob, &out), 1);
    // Both units have to be taken in this one call, each in a pack of its own.
    EXPECT_EQ(s.next_spu, 2);
    EXPECT_EQ(out.GetLength(), 2u * 2048);
}

}  // namespace
}  // namespace fw
