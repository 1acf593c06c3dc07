/*
 * Checks the step between multiplexed video and finished disc: navigation bodies for each VOBU,
 * the work files they come from, the information files and the navigation commands. The helpers
 * make records in memory, serialise them little-endian and write them as the merge expects to find
 * them. CDisDoc is tested first through MakeBodies on plain vectors and then through
 * LoadNavigationFiles on files with a common stem. The remaining tests damage or leave out work
 * files, where the error has to name the file, and read compiled commands back with a separate
 * parser.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "disc/author/dis_doc.h"
#include "disc/author/ifo_builder.h"
#include "disc/author/nav_commands.h"
#include "disc/author/work_files.h"
#include "disc/content/dvd_info_pgc.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// Disc structures are big-endian, while the work files written by Records and Le32s are
// little-endian, so the two kinds of helper must not be mixed.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// A VOBU of half a second from `pack`, `packs` long, in `cell`.
NavInfo Vobu(uint32_t pack, uint32_t packs, uint32_t start, uint32_t cell, bool video = true) {
    // Times count at 90 kHz, so half a second is 45000. The end address is relative and inclusive:
    // 10 packs give 9. b[8], the end time of the whole VOB, is left to the caller, since one VOBU
    // cannot know it.
    NavInfo r;
    r.a[0] = pack;
    r.a[1] = start;
    r.a[2] = start + 45000;
    r.a[4] = 0x40;
    r.a[5] = video ? 2u << 8 : 0u;
    r.b[0] = 1000 + pack;
    r.b[1] = pack;
    r.b[2] = packs - 1;
    r.b[3] = video ? 2 : 0;
    r.b[6] = 1;
    r.b[7] = cell;
    return r;
}

// Byte positions of the DSI body, as players read it.
constexpr size_t kNextVobu = 234 + 4 + 76, kPreviousVobu = kNextVobu + 4, kForward = 238, kBackward = 322;
// The forward table holds 19 pointers of four bytes: 238 + 76 = 314, where the next-VOBU pointer
// stands. Audio has eight entries of two bytes, and 402 + 16 = 418 is where the subpicture entries
// begin.
constexpr size_t kAudioSync = 402, kSubpictureSync = 418;
constexpr uint32_t kHalfSecondStep = 18;  // the last forward pointer: one half second on

TEST(HighlightMerge, NavigationBodiesPointWithinTheirCells) {
    // Cell 1: VOBUs at 0, 10, 20; cell 2: at 30 and an audio-only VOBU at 40.
    const uint32_t t0 = 19681;
    std::vector<NavInfo> vobus{Vobu(0, 10, t0, 1), Vobu(10, 10, t0 + 45000, 1), Vobu(20, 10, t0 + 90000, 1),
                               Vobu(30, 10, t0 + 135000, 2), Vobu(40, 5, t0 + 180000, 2, false)};
    // Five VOBUs of 45000 ticks end the VOB at t0 + 225000, and each record carries that same end.
    for (auto& v : vobus) v.b[8] = t0 + 225000;
    // The third value is the pack's position: audio at 3, 12 and 41, a subpicture at 2. The
    // expected sync values below follow from these.
    std::vector<PackInfo> audio{{1, 0, 3, 0, 1}, {1, 0, 12, 0, 1}, {1, 0, 41, 0, 1}};
    std::vector<PackInfo> subpictures{{1, 0, 2, t0, 1}};
    // The null highlight stands for a VOB without buttons.
    const auto bodies = CDisDoc::MakeBodies(vobus, audio, subpictures, nullptr, 0);
    ASSERT_EQ(bodies.size(), vobus.size());
    // Pointers are distances in packs and stop at the cell's edge, so VOBU 2 has no next one
    // although VOBU 3 follows. Audio looks ahead, even across cells: from 20 to the pack at 41 is
    // 21. The subpicture lies behind from VOBU 1 on, which sets the top bit: 10 - 2 gives
    // 0x80000000 | 8.
    struct Expect {
        uint32_t next, previous, half_second_on, half_second_back;
        uint16_t audio;
        uint32_t subpicture;
    } expect[] = {
        {kVobuHasVideo | 10, kEndOfCell, kVobuHasVideo | 10, kEndOfCell, 3, 2},
        {kVobuHasVideo | 10, kVobuHasVideo | 10, kVobuHasVideo | 10, kVobuHasVideo | 10, 2, 0x80000000 | 8},
        {kEndOfCell, kVobuHasVideo | 10, kEndOfCell, kVobuHasVideo | 10, 21, 0x80000000 | 18},
        {10, kEndOfCell, 10, kEndOfCell, 11, 0x80000000 | 28},  // the next VOBU has no video
        {kEndOfCell, kVobuHasVideo | 10, kEndOfCell, kVobuHasVideo | 10, 1, 0x80000000 | 38},
    };
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE("VOBU " + std::to_string(i));
        const uint8_t* pci = bodies[i].pci.data();
        const uint8_t* dsi = bodies[i].dsi.data();
        // The PCI and the DSI both state the VOBU's own position, and the two have to agree.
        EXPECT_EQ(Be32(pci), vobus[i].start_pack());
        EXPECT_EQ(Be32(dsi + 4), vobus[i].start_pack());
        EXPECT_EQ(Be32(dsi), vobus[i].scr());
        EXPECT_EQ(Be32(dsi + 8), vobus[i].end_address());
        EXPECT_EQ(Be32(pci + 12), vobus[i].start_time());
        // Start and end of the whole VOB, so these two are the same in each VOBU, unlike the start
        // time above.
        EXPECT_EQ(Be32(dsi + 44), t0);
        EXPECT_EQ(Be32(dsi + 48), t0 + 225000);
        EXPECT_EQ(dsi[27], vobus[i].cell_number());
        EXPECT_EQ(Be32(dsi + kNextVobu), expect[i].next);
        EXPECT_EQ(Be32(dsi + kPreviousVobu), expect[i].previous);
        EXPECT_EQ(Be32(dsi + kForward + 4 * kHalfSecondStep), expect[i].half_second_on);
        // The backward table begins with the nearest step while the forward one ends with it, so
        // half a second back is entry 0 and half a second on is entry 18.
        EXPECT_EQ(Be32(dsi + kBackward), expect[i].half_second_back);
        EXPECT_EQ(Be32(dsi + kForward), kEndOfCell) << "two minutes on lies past the cell";
        EXPECT_EQ(Be16(dsi + kAudioSync), expect[i].audio);
        EXPECT_EQ(Be16(dsi + kAudioSync + 2), 0) << "no second stream";
        EXPECT_EQ(Be32(dsi + kSubpictureSync), expect[i].subpicture);
        EXPECT_EQ(Be16(pci + 96 + 17), 0) << "no buttons without a highlight";
    }
}

TEST(HighlightMerge, CopiesTheHighlightWithTheVobsTimes) {
    // The time fields are left at zero here, so the times found in the bodies can only have been
    // filled in by MakeBodies.
    std::array<uint8_t, 694> highlight{};
    highlight[17] = 4;  // buttons
    highlight[142] = 0x5A;
    std::vector<NavInfo> vobus{Vobu(0, 10, 19681, 1), Vobu(10, 10, 19681 + 45000, 1)};
    for (auto& v : vobus) v.b[8] = 19681 + 90000;
    const auto bodies = CDisDoc::MakeBodies(vobus, {}, {}, highlight.data(), highlight.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        const uint8_t* hli = bodies[i].pci.data() + 96;
        // A status of 1 tells the player to take up a new highlight and 2 to keep the one it has;
        // a 1 in each VOBU would start the menu's highlight over and over.
        EXPECT_EQ(Be16(hli), i == 0 ? 1 : 2) << "new in the first VOBU, the same after";
        EXPECT_EQ(Be32(hli + 2), 19681u);
        EXPECT_EQ(Be32(hli + 6), 19681u + 90000);
        EXPECT_EQ(hli[17], 4);
        EXPECT_EQ(hli[142], 0x5A);
    }
}

// Replaces what the file held, which the tests use to damage and restore one name. An empty vector
// leaves an empty file, and the stream is closed before the next statement.
void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Lays out each record as the words of `a` and then of `b`, low byte first and without padding,
// independently of the host's byte order.
std::vector<uint8_t> Records(const std::vector<NavInfo>& vobus) {
    std::vector<uint8_t> bytes;
    for (const NavInfo& r : vobus) {
        for (uint32_t v : r.a) for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
        for (uint32_t v : r.b) for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
    }
    return bytes;
}

// Walks through the failures in turn and puts each file right before the next is broken, so that
// every message has a single cause.
TEST(HighlightMerge, WritesOneBodyPairPerRecordAndRefusesWhatItCannotRead) {
    const fs::path dir = test::ProcessHome().MakeFolder("merge_files");
    const std::string nv = (dir / "vts_01_1.nv").string();
    std::vector<NavInfo> vobus{Vobu(0, 10, 19681, 1), Vobu(10, 10, 19681 + 45000, 1)};
    Write(nv, Records(vobus));
    // Empty audio and subpicture lists are valid; only their absence is an error, as shown further
    // down.
    Write(dir / "vts_01_1.aud", {});
    Write(dir / "vts_01_1.spt", {});
    CDisDoc doc;
    EXPECT_FALSE(doc.LoadNavigationFiles(nv, nullptr));
    EXPECT_EQ(doc.LastError(), "Failed to find NVT Information File - " + nv);
    // A domain file that does not hold the VOB's records is no match either.
    Write(dir / "vts_1t.nvt", Records({Vobu(0, 10, 19681, 1)}));
    EXPECT_FALSE(doc.LoadNavigationFiles(nv, nullptr));
    Write(dir / "vts_1t.nvt", Records(vobus));
    ASSERT_TRUE(doc.LoadNavigationFiles(nv, nullptr)) << doc.LastError();
    // The output takes the input's name with a "p" added and holds one PCI and one DSI body for
    // each of the two records.
    EXPECT_EQ(fs::file_size(nv + "p"), 2 * (kPciBodyBytes + kDsiBodyBytes));
    // A cut record, a missing subpicture file, a highlight without its data.
    Write(nv, std::vector<uint8_t>(59));
    EXPECT_FALSE(doc.LoadNavigationFiles(nv, nullptr));
    EXPECT_EQ(doc.LastError(), "Failed to open Navigation input file - " + nv);
    Write(nv, Records(vobus));
    fs::remove(dir / "vts_01_1.spt");
    EXPECT_FALSE(doc.LoadNavigationFiles(nv, nullptr));
    EXPECT_EQ(doc.LastError(), "Failed to open Sub-Picture input file - " + (dir / "vts_01_1.spt").string());
    Write(dir / "vts_01_1.spt", {});
    // A four-byte field and then 256 bytes for the path of the highlight data. The zero fill ends
    // the string, so the path has to be shorter than the field.
    std::vector<uint8_t> descriptor(260, 0);
    descriptor[0] = 1;
    const std::string data = (dir / "none.hlt").string();
    std::memcpy(descriptor.data() + 4, data.data(), data.size());
    Write(dir / "vts_01_1.hli", descriptor);
    // The descriptor itself can be read, but it names a file that was never created.
    EXPECT_FALSE(doc.LoadNavigationFiles(nv, (dir / "vts_01_1.hli").string().c_str()));
}

std::vector<uint8_t> Le32s(const std::vector<uint32_t>& values) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : values) for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
    return bytes;
}

std::vector<uint8_t> Bytes(const fs::path& path) {
    return fw::test::ReadFileData(path);
}

// The merge's own work files: the PCI and DSI bodies apart, a chapter mark for each cell, and the
// joined bodies that become the body file; each that cannot be written fails the merge by name.
TEST(HighlightMerge, LeavesItsBodiesAndChapterMarksAndNamesTheFileItCannotWrite) {
    const fs::path dir = test::ProcessHome().MakeFolder("merge_work_files");
    const std::string nv = (dir / "vts_01_1.nv").string();
    std::vector<NavInfo> vobus{Vobu(0, 10, 19681, 1), Vobu(10, 10, 19681 + 45000, 1), Vobu(20, 10, 19681 + 90000, 2)};
    Write(nv, Records(vobus));
    Write(dir / "vts_1t.nvt", Records(vobus));
    Write(dir / "vts_01_1.aud", {});
    Write(dir / "vts_01_1.spt", {});
    CDisDoc doc;
    ASSERT_TRUE(doc.LoadNavigationFiles(nv, nullptr)) << doc.LastError();
    const std::vector<uint8_t> body = Bytes(nv + "p"), pci = Bytes(dir / "vts_01_1.pci"), dsi = Bytes(dir / "vts_01_1.dsi");
    ASSERT_EQ(body.size(), 3 * (kPciBodyBytes + kDsiBodyBytes));
    ASSERT_EQ(pci.size(), 3 * kPciBodyBytes);
    ASSERT_EQ(dsi.size(), 3 * kDsiBodyBytes);
    // The joined file alternates PCI and DSI for each VOBU, while the separate files hold one kind
    // back to back; both views must have the same bytes.
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t* pair = body.data() + i * (kPciBodyBytes + kDsiBodyBytes);
        EXPECT_EQ(std::memcmp(pair, pci.data() + i * kPciBodyBytes, kPciBodyBytes), 0) << i;
        EXPECT_EQ(std::memcmp(pair + kPciBodyBytes, dsi.data() + i * kDsiBodyBytes, kDsiBodyBytes), 0) << i;
    }
    // Four words a cell: the second is the cell number, the last two its first and last VOBU
    // counted from 0. Cell 2 has one VOBU, so both read 2.
    EXPECT_EQ(Bytes(dir / "vts_01_1.mrk"), Le32s({1, 1, 0, 1, 1, 2, 2, 2})) << "cell 1 holds VOBUs 0-1, cell 2 VOBU 2";
    EXPECT_FALSE(fs::exists(dir / "vts_01_1.tmp")) << "the joined bodies took the body file's name";

    const struct {
        const char* extension;
        const char* message;
    } blocked[] = {
        {"pci", "Failed to open PCI Pack file - "},
        {"dsi", "Failed to open DSI Pack file - "},
        {"mrk", "Failed to open Temporary Chapter Mark file - "},
        {"tmp", "Failed to open Temporary Pack file - "},
    };
    for (const auto& b : blocked) {
        SCOPED_TRACE(b.extension);
        const fs::path in_the_way = dir / (std::string("vts_01_1.") + b.extension);
        fs::remove(in_the_way);
        // A directory in the file's place cannot be opened for writing, and the child inside keeps
        // a plain remove or rename from clearing it away.
        fs::create_directories(in_the_way / "x");
        EXPECT_FALSE(doc.LoadNavigationFiles(nv, nullptr));
        EXPECT_EQ(doc.LastError(), b.message + in_the_way.string());
        // The merge before the loop left a body file, so the first round also shows that a failed
        // merge takes away an older result.
        EXPECT_FALSE(fs::exists(nv + "p")) << "no body file after a failed merge";
        // Frees the name again, or the next round would stop at this file and not at its own.
        fs::remove_all(in_the_way);
    }
}

// A work file that is cut short or whose counts do not fit is refused with its name.
TEST(WorkFiles, DamagedFilesAreRefusedByName) {
    const fs::path dir = test::ProcessHome().MakeFolder("work_files");
    const std::string path = (dir / "damaged").string();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::function<void()> read;
    } cases[] = {
        {"pgc count past the file", Le32s({1000}), [&] { ReadPgcFile(path); }},
        {"pgc record past the file", Le32s({1, 8, 2, 2}), [&] { ReadPgcFile(path); }},
        {"program starting past its cells", [] {
             // Both counts before it are 1, while the single byte 2 points one past them. The
             // zeros after it supply the rest of the record, so that the file is not refused
             // merely for being short.
             auto b = Le32s({1, 8, 1, 1, 0});
             b.push_back(2);
             b.resize(b.size() + 1 + 28, 0);
             return b;
         }(), [&] { ReadPgcFile(path); }},
        {"time maps for other chains", Le32s({2, 0, 0, 0}), [&] { ReadMapFile(path, 1); }},
        {"palette cut short", std::vector<uint8_t>(63), [&] { ReadPaletteFile(path); }},
        {"navigation record cut", std::vector<uint8_t>(61), [&] { ReadNavFile(path); }},
        {"pack entry cut", std::vector<uint8_t>(17), [&] { ReadPackFile(path); }},
        {"VOS count not a number", {'x', '\n'}, [&] { ReadVosFile(path); }},
        {"VOS lists fewer VOBs", {'2', '\n', 'a', '\n', '1', '\n', '5', '\n'}, [&] { ReadVosFile(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path, so each write replaces the damage of the case before.
        Write(path, c.bytes);
        // A try block and not EXPECT_THROW, because the path held by the exception is checked as
        // well as its type.
        try {
            c.read();
            ADD_FAILURE() << "read";
        } catch (const WorkFileError& error) {
            EXPECT_EQ(error.path(), path);
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
        }
    }
    // A file that is not there raises the same exception type as a damaged one, so callers need
    // one handler for both.
    EXPECT_THROW(ReadWorkFile((dir / "missing").string()), WorkFileError);
}

// Builds the smallest project that gets as far as reading a title's work files: one title set with
// one title and one VOB, whose pgc file does not exist.
TEST(InformationFiles, AMissingWorkFileFailsTheBuildWithItsName) {
    const fs::path root = test::ProcessHome().MakeFolder("ifo_missing");
    fs::create_directories(root / "VIDEO_TS");
    CDiscAuth_Project engine;
    engine.root_path = root.string();
    auto vts = std::make_unique<CDiscAuth_VTS>();
    vts->has_titles = 1;
    vts->title_files.pgc = (root / "none.pgc").string();
    CDiscAuth_TitleVOB title_vob;
    title_vob.vobs.push_back(std::make_unique<CDiscAuth_VOB>());
    vts->title_vobs.push_back(std::move(title_vob));
    vts->titles.emplace_back();
    engine.vts.push_back(std::move(vts));
    // The build reports failure by returning 0 and by recording the error; the exception of the
    // work-file readers does not reach the caller.
    EXPECT_EQ(BuildInformationFiles(engine), 0);
    // Fatal, because GetError counts from 1 and is dereferenced right below.
    ASSERT_EQ(engine.ErrorCount(), 1u);
    EXPECT_EQ(engine.GetError(1)->code, kAuthErrWorkFile);
    EXPECT_NE(engine.GetError(1)->text.find("none.pgc"), std::string::npos) << engine.GetError(1)->text;
    // The missing file belongs to a title set, yet the disc-wide information file must not appear
    // either.
    EXPECT_FALSE(fs::exists(root / "VIDEO_TS" / "VIDEO_TS.IFO"));
}

// The model's own reading of the commands, written apart from the compiler, agrees with it.
TEST(NavigationCommands, ReadBackAsTheJumpsTheyAre) {
    using disc::content::TProgramChainCommand;
    // Operands are part of the text for most of the jumps, where their order matters:
    // JumpChapter(2, 17) is title 2, chapter 17. The call and link cases compare the name alone.
    const struct {
        CDiscAuth_Command command;
        const char* text;
    } cases[] = {
        {navcmd::Exit(), "Exit"},
        {navcmd::JumpTitle(3), "JumpTT 3"},
        {navcmd::JumpTitleSetTitle(4), "JumpVTS_TT 4"},
        {navcmd::JumpChapter(2, 17), "JumpVTS_PTT 2 17"},
        {navcmd::JumpTitleSetMenu(1, 1, navcmd::kRootMenu), "JumpSS ROOT VTS 1 1"},
        {navcmd::CallTitleSetMenu(navcmd::kRootMenu, 2), "CallSS"},
        {navcmd::LinkChain(4), "LinkPGCN"},
        {navcmd::LinkChainIf(0, 4, 4), "LinkPGCN"},
        {navcmd::LinkProgram(2), "LinkPGN"},
        {navcmd::Resume(), "LinkSIns"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TProgramChainCommand(c.command).TextCommand(), c.text) << TProgramChainCommand(c.command).HexCommand();
    }
    // The text reads "LinkPGCN" with or without a condition, so the comparison has to be checked
    // on its own.
    EXPECT_EQ(TProgramChainCommand(navcmd::LinkChainIf(0, 4, 4)).CompareOption(), disc::content::ncoEQ);
    // Setting a register jumps nowhere, so it is tested by its operation and not by a jump's name.
    EXPECT_EQ(TProgramChainCommand(navcmd::SetRegister(1, 7)).Operation(), disc::content::ncSet);
}

}  // namespace
}  // namespace fw
