/*
 * Checks the reader and writer of DVD-Video information files against discs made on the spot by
 * ffmpeg and an outside authoring tool, and against small tables built in memory. Two authored
 * folders are made on first use and shared by the tests, which only read them: a test that saves
 * first points BasePath at another folder, after LoadAll and before SaveAll. The authored tests
 * compare fields, whole files and relocated addresses, or damage chosen bytes and expect an error
 * that names the table. The others need no tools and check exact sizes and offsets of what the
 * save methods write.
 */
#include "disc/content/dvd_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "disc/content/file_tree.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::disc::content {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    return fw::test::ReadFileBytes(path);
}

// Input 0 is the picture and inputs 1 to `streams` are sine tones, so every audio stream has its
// own source. The result only says whether ffmpeg succeeded; callers turn it into a test failure.
bool Encode(const std::string& picture, int streams, double seconds, const std::string& target,
            const std::string& aspect, const std::string& out) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", picture};
    // Each stream gets its own pitch: with two streams the tones are 440 and 880 Hz, both at the
    // 48000 Hz that LoadsWideAndMultiStream reads back.
    for (int i = 0; i < streams; ++i) {
        std::string sine = "sine=frequency=";
        sine.append(std::to_string(440 * (i + 1))).append(":sample_rate=48000");
        argv.insert(argv.end(), {"-f", "lavfi", "-i", sine});
    }
    // The bound is inclusive because the picture is an input too: two streams give -map 0, 1 and
    // 2. Without explicit maps ffmpeg would pick just one audio stream.
    for (int i = 0; i <= streams; ++i)
        argv.insert(argv.end(), {"-map", std::to_string(i)});
    argv.insert(argv.end(), {"-t", std::to_string(seconds), "-target", target, "-aspect", aspect});
    // Gives the second audio stream another codec than the target's default, so one title carries
    // both AC-3 and MPEG audio. Stream numbers count from 0, so a:1 is the second.
    if (streams > 1)
        argv.insert(argv.end(), {"-c:a:1", "mp2", "-b:a:1", "192k"});
    argv.push_back(out);
    return test::RunTool(argv).ok();
}

// Runs the outside authoring tool on `xml` in `dir` and gives the folder it made.
fs::path Author(const fs::path& dir, const std::string& video_format, const std::string& xml) {
    // The stream is a temporary that dies at the end of this statement. That closes and flushes
    // the file before the tool opens it.
    std::ofstream(dir / "disc.xml") << "<dvdauthor dest=\"" << (dir / "disc").string() << "\">\n"
                                    << xml << "</dvdauthor>\n";
    // The tool takes its default video standard from this variable. It stays set in the whole test
    // process after the return, so each call sets it anew before starting the tool.
    setenv("VIDEO_FORMAT", video_format.c_str(), 1);
    const auto made = test::RunTool({"dvdauthor", "-x", (dir / "disc.xml").string()});
    // A failed run is recorded but does not stop the function, and the path is returned all the
    // same. The fatal ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(made.ok()) << made.output;
    return dir / "disc" / "VIDEO_TS";
}

// PAL 4:3 from ffmpeg's streams: a menu in the video manager and in the title set, one title of
// two chapters. Made once for all tests.
const fs::path& AuthoredFolder() {
    static const fs::path folder = [] {
        const fs::path dir = test::ProcessHome().MakeFolder("dvd_info_authored");
        const auto title = (dir / "title.mpg").string(), menu = (dir / "menu.mpg").string();
        EXPECT_TRUE(Encode("testsrc=size=720x576:rate=25", 1, 4, "pal-dvd", "4:3", title));
        EXPECT_TRUE(Encode("color=c=blue:size=720x576:rate=25", 1, 1, "pal-dvd", "4:3", menu));
        return Author(
            dir, "PAL",
            "<vmgm><menus><pgc entry=\"title\"><vob file=\"" + menu +
                "\"/><post>jump title 1;</post></pgc></menus></vmgm>\n"
                "<titleset><menus><pgc entry=\"root\"><vob file=\"" +
                menu +
                "\"/><post>jump title 1;</post></pgc></menus>\n"
                "<titles><pgc><vob file=\"" +
                title + "\" chapters=\"0,0:02\"/><post>call vmgm menu 1;</post></pgc></titles></titleset>\n");
    }();
    return folder;
}

// NTSC 16:9 with two audio streams: two title sets, three titles, one of three chapters.
const fs::path& WideFolder() {
    static const fs::path folder = [] {
        const fs::path dir = test::ProcessHome().MakeFolder("dvd_info_wide");
        const auto title = (dir / "title.mpg").string(), menu = (dir / "menu.mpg").string();
        EXPECT_TRUE(Encode("testsrc=size=720x480:rate=30000/1001", 2, 3, "ntsc-dvd", "16:9", title));
        EXPECT_TRUE(Encode("color=c=red:size=720x480:rate=30000/1001", 1, 1, "ntsc-dvd", "16:9", menu));
        return Author(dir, "NTSC",
                      "<vmgm><menus><pgc entry=\"title\"><vob file=\"" + menu +
                          "\"/><post>jump title 3;</post></pgc></menus></vmgm>\n"
                          "<titleset><titles><pgc><vob file=\"" +
                          title + "\" chapters=\"0,0:01,0:02\"/></pgc><pgc><vob file=\"" + title +
                          "\"/><post>jump title 1;</post></pgc></titles></titleset>\n"
                          "<titleset><titles><audio lang=\"de\"/><pgc><vob file=\"" +
                          title + "\"/></pgc></titles></titleset>\n");
    }();
    return folder;
}

// GTEST_SKIP returns from the function it stands in, so this has to be a macro expanded in the
// test body; in a helper function the test would carry on. The do-while makes it a single
// statement.
#define REQUIRE_AUTHORING_TOOLS()                                   \
    do {                                                            \
        FW_REQUIRE_FFMPEG();                                        \
        if (!test::HaveTool("dvdauthor"))                           \
            GTEST_SKIP() << "the outside authoring tool is absent"; \
    } while (false)

// Loads `folder`, saves it into `into` next to copies of its VOB files.
void LoadAndSave(const fs::path& folder, const fs::path& into) {
    fs::create_directories(into);
    // Only VOB files are copied. The IFO and BUP files are left for SaveAll to write, so the
    // comparison in the tests is not with a mere copy.
    for (auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".VOB")
            fs::copy_file(entry.path(), into / entry.path().filename(), fs::copy_options::overwrite_existing);
    TDVDInformation info;
    info.BasePath = folder.string();
    info.LoadAll();
    // The same model is now aimed at the target. Changing the path before LoadAll would read the
    // wrong folder, and leaving it unchanged would save over the shared source.
    info.BasePath = into.string();
    info.SaveAll();
}

// The expected values mirror the XML and encoding settings in AuthoredFolder. Counts and pointers
// are checked with ASSERT before they are used, so a wrong model ends the test instead of reading
// past a list or through null.
TEST(DVDInformation, LoadsTheAuthoredFolder) {
    REQUIRE_AUTHORING_TOOLS();
    TDVDInformation info;
    info.BasePath = AuthoredFolder().string();
    info.LoadAll();
    TVideoManager* vmg = info.VideoManager;
    ASSERT_EQ(info.TitleSetCount(), 1);
    ASSERT_EQ(vmg->Titles->Count(), 1);
    EXPECT_EQ(vmg->Titles->Items(0)->VTSN, 1);
    EXPECT_EQ(vmg->Titles->Items(0)->PoTCount, 2);
    ASSERT_NE(vmg->MenuLanguageUnits, nullptr);
    ASSERT_NE(vmg->MenuCellAddressTable(), nullptr);
    EXPECT_FALSE(vmg->MenuCellAddressTable()->Items.empty());
    // Finding "Jump" at position 0 with rfind limited to 0 is a starts-with test. It matches the
    // menu's post command, jump title 1, without fixing the rest of the wording.
    EXPECT_EQ(vmg->MenuLanguageUnits->Items(0)->Items(0)->PostCommands.at(0).TextCommand().rfind("Jump", 0),
              0u)
        << vmg->MenuLanguageUnits->Items(0)->Items(0)->PostCommands.at(0).TextCommand();

    TVideoTitleSet* vts = info.TitleSet(0);
    EXPECT_EQ(vts->VideoStreamAttribute->System, vssPAL);
    EXPECT_EQ(vts->VideoStreamAttribute->AspectRatio, vsar4_3);
    EXPECT_EQ(vts->VideoStreamAttribute->CompressionMode, vscMPEG2);
    ASSERT_EQ(vts->ProgramChains->Count(), 1);
    TCategoryPGC* pgc = vts->ProgramChains->Items(0);
    EXPECT_EQ(pgc->ProgramMap.size(), 2u);
    ASSERT_FALSE(pgc->Cells.empty());
    EXPECT_NE(pgc->Cells[0].Address, nullptr) << "a title cell links to its cell address";
    EXPECT_EQ(pgc->Cells[0].Address->FirstVOBUIndex, 0);
    // Only hours, minutes and seconds are compared; what follows them is left open.
    EXPECT_EQ(pgc->PlaybackTime().substr(0, 8), "00:00:04");
    EXPECT_EQ(vts->TitleUnits->Count(), 1);
    EXPECT_EQ(vts->TitleUnits->Items(0)->Count(), 2);
    EXPECT_FALSE(vts->VOBUAddressMap->Entries.empty());
    ASSERT_EQ(vts->VOBS.size(), 2u);  // menu VOB and the first title part
    EXPECT_EQ(vts->VOBS[1].FileName, "VTS_01_1.VOB");
    EXPECT_EQ(vts->VOBS[1].FileSize, fs::file_size(AuthoredFolder() / "VTS_01_1.VOB"));
}

// Each folder goes through two passes: source to `once`, then `once` to `twice`. The first shows
// that nothing the tool wrote is lost or altered, the second that the writer's own output loads
// and saves unchanged.
TEST(DVDInformation, SavesWhatItLoadsAndTheBackupMatches) {
    REQUIRE_AUTHORING_TOOLS();
    int folder_number = 0;
    for (const fs::path& folder : {AuthoredFolder(), WideFolder()}) {
        // Climbs from dvd_info_authored/disc/VIDEO_TS to dvd_info_authored, the name that tells
        // the two runs apart in a failure message.
        SCOPED_TRACE(folder.parent_path().parent_path().filename().string());
        const fs::path once = test::ProcessHome().MakeFolder("dvd_info_once" + std::to_string(folder_number));
        // The counter goes up only here, after `once` has used it, so both folders of a run carry
        // the same number.
        const fs::path twice =
            test::ProcessHome().MakeFolder("dvd_info_twice" + std::to_string(folder_number++));
        LoadAndSave(folder, once);
        LoadAndSave(once, twice);
        int files = 0;
        for (auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".IFO")
                continue;
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(name);
            ++files;
            const std::string saved = ReadFile(once / name);
            ASSERT_FALSE(saved.empty());
            // Information files consist of whole 2048-byte sectors, so the last table has to be
            // padded.
            EXPECT_EQ(saved.size() % 2048, 0u);
            // Comparing inside EXPECT_TRUE keeps kilobytes of binary data out of the failure
            // message, which EXPECT_EQ would print.
            EXPECT_TRUE(saved == ReadFile(fs::path(once / name).replace_extension(".BUP")))
                << "the backup is a copy";
            EXPECT_TRUE(saved == ReadFile(folder / name)) << "load then save gives the tool's bytes";
            EXPECT_TRUE(saved == ReadFile(twice / name)) << "load then save gives the same bytes";
        }
        // Guards against a loop that compared nothing: a disc has at least the video manager's
        // file and one title set's.
        EXPECT_GE(files, 2);
    }
}

// Expectations follow the XML in WideFolder. In the last check the second set begins after the
// first set's IFO, title VOB and BUP; the IFO size is doubled because the backup has the same
// size, and no menu VOB is added since these title sets have no menus.
TEST(DVDInformation, LoadsWideAndMultiStream) {
    REQUIRE_AUTHORING_TOOLS();
    TDVDInformation info;
    info.BasePath = WideFolder().string();
    info.LoadAll();
    ASSERT_EQ(info.TitleSetCount(), 2);
    TVMGTitles* titles = info.VideoManager->Titles;
    ASSERT_EQ(titles->Count(), 3);
    // Find takes the title set number and the title's number within that set, both from 1. Set 2,
    // title 1 is the third title of the disc, at index 2; set 3 does not exist and gives null.
    EXPECT_EQ(titles->Find(2, 1), titles->Items(2));
    EXPECT_EQ(titles->Items(0)->PoTCount, 3);
    EXPECT_EQ(titles->Find(3, 1), nullptr);
    TVideoTitleSet* first = info.TitleSet(0);
    EXPECT_EQ(first->VideoStreamAttribute->System, vssNTSC);
    EXPECT_EQ(first->VideoStreamAttribute->AspectRatio, vsar16_9);
    ASSERT_EQ(first->AudioStreams->ComponentCount(), 2);
    auto* ac3 = static_cast<TDVDVTSAudioStreamAttribute*>(first->AudioStreams->Components(0));
    auto* mpeg = static_cast<TDVDVTSAudioStreamAttribute*>(first->AudioStreams->Components(1));
    EXPECT_EQ(ac3->CodingMode, ascmAC3);
    EXPECT_EQ(mpeg->CodingMode, ascmMPEG12);
    EXPECT_EQ(mpeg->fs, 48000);
    EXPECT_EQ(ac3->Name(), "AudioStream1");
    EXPECT_EQ(first->ProgramChains->Count(), 2);
    EXPECT_EQ(static_cast<TVTSProgramChain*>(first->ProgramChains->Items(1))->TitleNumber, 2);
    EXPECT_EQ(
        static_cast<TDVDVTSAudioStreamAttribute*>(info.TitleSet(1)->AudioStreams->Components(0))->Language,
        "de");
    EXPECT_EQ(info.VideoManager->MenuVideoStreamAttribute->System, vssNTSC);
    // The second set starts right behind the first.
    EXPECT_EQ(titles->Find(2, 1)->TitleSetStart,
              titles->Items(0)->TitleSetStart + SectorsOf(fs::file_size(WideFolder() / "VTS_01_0.IFO")) * 2 +
                  SectorsOf(fs::file_size(WideFolder() / "VTS_01_1.VOB")));
}

TEST(DVDInformation, RelocatesAddressesThroughTheHandler) {
    REQUIRE_AUTHORING_TOOLS();
    TDVDInformation info;
    info.BasePath = AuthoredFolder().string();
    info.LoadAll();
    TVideoTitleSet* vts = info.TitleSet(0);
    // Taken by value on purpose: relocation rewrites the cells in place, so a reference would show
    // the new sectors and the comparison below would prove nothing.
    const TPGCCell cell = vts->ProgramChains->Items(0)->Cells.at(1);
    const uint32_t first_vobu = vts->VOBUAddressMap->Entries.at(0);
    const uint32_t menu_vobu = vts->MenuVOBUAddressMap->Entries.at(0);
    int asked_last = 0;
    // The handler gets an old sector and returns the new one. The wider signed result leaves room
    // for every 32-bit sector and for a negative value, which means that the address cannot be
    // corrected.
    vts->OnCorrectAddress = [&](uint32_t sector, bool is_last) -> int64_t {
        asked_last += is_last;
        return int64_t(sector) + 1000;
    };
    vts->RelocateAddresses(false);
    const TPGCCell& moved = vts->ProgramChains->Items(0)->Cells.at(1);
    EXPECT_EQ(moved.FirstVOBUStart, cell.FirstVOBUStart + 1000);
    EXPECT_EQ(moved.LastVOBUEnd, cell.LastVOBUEnd + 1000);
    EXPECT_EQ(vts->VOBUAddressMap->Entries.at(0), first_vobu + 1000);
    EXPECT_EQ(vts->MenuVOBUAddressMap->Entries.at(0), menu_vobu + 1000);
    EXPECT_GE(asked_last, 2) << "the last entry of each map and table is marked";

    // With every address refused, RelocateAddresses has to throw instead of storing -1 as a
    // sector.
    vts->OnCorrectAddress = [](uint32_t, bool) -> int64_t { return -1; };
    try {
        vts->RelocateAddresses(true);
        ADD_FAILURE() << "an address that cannot be corrected passed";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Could not correct address"), std::string::npos) << e.what();
    }
    // A cell whose sectors match no cell address keeps no link.
    vts->ProgramChains->Items(0)->Cells.at(0).FirstVOBUStart = 0x7FFFFFF0;
    vts->ProgramChains->Items(0)->Cells.at(0).LastVOBUEnd = 0x7FFFFFF1;
    // Loading had already linked this cell, as LoadsTheAuthoredFolder checks, so linking again
    // must also clear an old link, not just skip the cell when no match is found.
    vts->LinkCells();
    EXPECT_EQ(vts->ProgramChains->Items(0)->Cells.at(0).Address, nullptr);
    EXPECT_EQ(vts->ProgramChains->Items(0)->Cells.at(0).AddressText(), "(Unknown)");
}

// A changed model, saved next to the tool's VOB files, is read by the outside reader.
TEST(DVDInformation, SavesAChangedModelThatAReaderPlays) {
    REQUIRE_AUTHORING_TOOLS();
    if (!test::HaveTool("lsdvd"))
        GTEST_SKIP() << "lsdvd is not installed";
    const fs::path into = test::ProcessHome().MakeFolder("dvd_info_regions");
    // Without the overwrite option copy_file throws when the target exists, so this relies on
    // `into` having no VOB files yet.
    for (auto& entry : fs::directory_iterator(WideFolder()))
        if (entry.path().extension() == ".VOB")
            fs::copy_file(entry.path(), into / entry.path().filename());
    TDVDInformation info;
    info.BasePath = WideFolder().string();
    info.LoadAll();
    info.VideoManager->RegionCodes = 0x03;
    info.VideoManager->ProviderIdentifier = "Framewell";
    info.BasePath = into.string();
    info.SaveAll();
    const std::string original = ReadFile(WideFolder() / "VIDEO_TS.IFO");
    std::string saved = ReadFile(into / "VIDEO_TS.IFO");
    // The file stores the regions inverted, a set bit meaning a barred region: 0x03 allows regions
    // 1 and 2 and is written as 0xFC.
    EXPECT_EQ(uint8_t(saved[0x23]), 0xFC);
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end. Nine letters and one zero show that the name is padded with zeros.
    EXPECT_EQ(saved.substr(0x40, 10), std::string("Framewell\0", 10));
    // Puts the tool's region byte and its 32-byte provider field back. Any difference still left
    // is a change that the save made unasked.
    saved[0x23] = original[0x23];
    saved.replace(0x40, 32, original.substr(0x40, 32));
    EXPECT_TRUE(saved == original) << "nothing else changed";

    const auto listed = test::RunTool({"lsdvd", "-a", into.string()});
    EXPECT_NE(listed.output.find("Title: 01, Length: 00:00:03"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("Chapters: 03"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("Title: 03"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("Language: de"), std::string::npos) << listed.output;
    // The DVD reading library behind lsdvd prints CHECK_VALUE when a field holds something it does
    // not expect, so the absence of that word shows that it accepted the files.
    EXPECT_EQ(listed.output.find("CHECK_VALUE"), std::string::npos) << listed.output;
}

TEST(DVDInformation, RegionMask) {
    TDVDInformation info;
    info.VideoManager->RegionCodes = 0x03;  // regions 1 and 2
    TMemoryStream stream;
    info.VideoManager->SaveToStream(&stream);
    ASSERT_GE(stream.Data().size(), 2048u);
    EXPECT_EQ(uint8_t(stream.Data()[0x23]), 0xFC);
    // The stream stands at the end after saving, so it is rewound before the second model reads
    // from it.
    stream.Seek(0, soBeginning);
    TDVDInformation back;
    back.VideoManager->LoadFromStream(&stream);
    EXPECT_EQ(back.VideoManager->RegionCodes, 0x03);
}

// Writes the highest byte first, as the DVD tables store numbers: 0x00FFFFFF becomes 00 FF FF FF.
// The bounds are not checked, so the caller must pass an offset with four bytes left.
void PutBE32At(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(v >> (24 - 8 * i));
}
void PutBE16At(std::string& bytes, size_t at, uint32_t v) {
    bytes[at] = char(v >> 8);
    bytes[at + 1] = char(v);
}
uint32_t BE32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // The cast to uint8_t matters where char is signed: a byte of 0xFF would otherwise widen to -1
    // and overwrite all higher bits of the result.
    for (int i = 0; i < 4; ++i)
        v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
}

TEST(DVDInformation, RefusesDamagedTitleSets) {
    REQUIRE_AUTHORING_TOOLS();
    const std::string good = ReadFile(AuthoredFolder() / "VTS_01_0.IFO");
    // The header gives table positions in sectors, hence the factor 2048 to get a byte offset.
    // 0xCC points to the program chain table and 0xE0 to the cell address table.
    const uint32_t pgcit = BE32At(good, 0xCC) * 2048;
    const uint32_t cadt = BE32At(good, 0xE0) * 2048;
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
        const char* table;  // named in the error
    };
    // Each case breaks one field and names the text that the error must contain. In the chain
    // table the count is at offset 0, the table size at 4 and the first chain's offset at 12,
    // counted from the table's start; byte 3 of a chain is its cell count. The lambdas that
    // capture by reference use `pgcit` and `cadt`, which outlive the array.
    const Damage cases[] = {
        {"cut short", [](std::string& b) { b.resize(1000); }, "VTS_01_0.IFO"},
        {"chain table past the file", [](std::string& b) { PutBE32At(b, 0xCC, 0x7FFF); }, "VTS_PGCIT"},
        {"chain table size past the file", [&](std::string& b) { PutBE32At(b, pgcit + 4, 0x00FFFFFF); },
         "VTS_PGCIT"},
        {"chain count beyond its size", [&](std::string& b) { PutBE16At(b, pgcit, 0x0FFF); }, "VTS_PGCIT"},
        {"chain offset past the table", [&](std::string& b) { PutBE32At(b, pgcit + 12, 0x00FFFFFF); },
         "PGC01"},
        {"cell count beyond the chain",
         [&](std::string& b) { b[pgcit + BE32At(b, pgcit + 12) + 3] = char(0xFF); }, "cell"},
        {"cell address table size past the file", [&](std::string& b) { PutBE32At(b, cadt + 4, 0x00FFFFFF); },
         "VTS_C_ADT"},
        {"too many audio streams", [](std::string& b) { PutBE16At(b, 0x202, 9); }, "VTS_01_0.IFO"},
        {"wrong identifier", [](std::string& b) { b[3] = 'X'; }, "Invalid VTS data"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh copy of the good file, so damage does not pile up and the
        // error can be traced to one change.
        std::string bytes = good;
        c.apply(bytes);
        TMemoryStream stream;
        stream.Data() = bytes;
        TDVDInformation info;
        TVideoTitleSet* vts = info.AddTitleSet();
        try {
            vts->LoadFromStream(&stream);
            ADD_FAILURE() << "a damaged file was read";
        } catch (const EDVDInfoError& e) {
            EXPECT_NE(std::string(e.what()).find(c.table), std::string::npos) << e.what();
        }
    }
}

TEST(DVDInformation, RefusesDamagedVideoManager) {
    REQUIRE_AUTHORING_TOOLS();
    std::string bytes = ReadFile(AuthoredFolder() / "VIDEO_TS.IFO");
    // 0xC4 holds the sector of the title table and the field 4 bytes into that table is its size.
    // The size is made larger than the file, and the error has to name the table.
    PutBE32At(bytes, BE32At(bytes, 0xC4) * 2048 + 4, 0x00FFFFFF);
    TMemoryStream stream;
    stream.Data() = bytes;
    TDVDInformation info;
    try {
        info.VideoManager->LoadFromStream(&stream);
        ADD_FAILURE() << "a damaged file was read";
    } catch (const EDVDInfoError& e) {
        EXPECT_NE(std::string(e.what()).find("TT_SRPT"), std::string::npos) << e.what();
    }
}

// Saves `pgc` and loads it back into a fresh chain.
std::string SaveChain(TProgramChainInformation& pgc) {
    std::string bytes;
    pgc.SaveTable(bytes);
    return bytes;
}

// Saves chains built by hand and checks the bytes, then alters one field and loads the result.
// This covers values that the authored discs may not contain.
TEST(ProgramChain, Layout) {
    TDVDInformation root;
    TProgramChainInformation empty(&root, "empty");
    EXPECT_EQ(empty.PlaybackTime(), "");
    std::string bytes = SaveChain(empty);
    ASSERT_EQ(bytes.size(), 236u);
    EXPECT_EQ(bytes.substr(4, 4), std::string("\0\0\0\xC0", 4));
    // The last eight bytes of the 236-byte header are four 16-bit offsets to the tables behind it.
    // An empty chain has none of these tables, so all are zero.
    EXPECT_EQ(bytes.substr(0xE4, 8), std::string(8, '\0'));

    TProgramChainInformation pgc(&root, "pgc");
    pgc.ProgramMap = {1, 2, 3};
    pgc.PlayBackMode = pbmRandom;
    // Random play is stored as its repeat count, in the byte at 0xA2. With a count of 0 that byte
    // is 0, which means sequential, so the chain comes back as pbmSequential below.
    pgc.PlayBackRepeatCount = 0;
    pgc.PreCommands.emplace_back(std::array<uint8_t, 8>{0x51, 0, 0, 0x81, 0x00, 0x82, 0, 0});
    TPGCCell cell;
    cell.BlockType = true;
    cell.Flags = 1 << cfSeamless;
    cell.FirstVOBUStart = 7;
    cell.LastVOBUEnd = 99;
    cell.ID = 1;
    cell.VOBID = 1;
    pgc.Cells = {cell, cell};
    bytes = SaveChain(pgc);
    EXPECT_EQ(int64_t(bytes.size()), pgc.GetTableSize(false));
    // 312 bytes in all: the 236-byte header, 16 for commands (8 of table header and 8 for the one
    // command), 3 program map bytes padded to 4, and for each of two cells 24 bytes of playback
    // data and 4 of position data.
    EXPECT_EQ(bytes.size(), 236u + 16 + 4 + 28 * 2);
    EXPECT_EQ(uint8_t(bytes[2]), 3);
    EXPECT_EQ(uint8_t(bytes[0xA2]), 0);

    // The first cell's block type becomes 10.
    const size_t playback = size_t(uint8_t(bytes[0xE8]) << 8 | uint8_t(bytes[0xE9]));
    // 0xCF clears bits 4 and 5 and 0x20 sets them to 10, leaving the rest of the byte alone. The
    // loader must still see a block type in this value, which the writer itself does not produce.
    bytes[playback] = char((uint8_t(bytes[playback]) & 0xCF) | 0x20);
    TProgramChainInformation back(&root, "back");
    back.LoadTable(
        TInfoBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), "chain"));
    EXPECT_EQ(back.PlayBackMode, pbmSequential);
    EXPECT_EQ(back.ProgramMap, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(back.Cells.size(), 2u);
    EXPECT_TRUE(back.Cells[0].BlockType);
    EXPECT_EQ(back.Cells[0].FirstVOBUStart, 7u);
    EXPECT_EQ(back.AudioStreams.size(), 8u);
    EXPECT_EQ(back.SubPictureStreams.size(), 32u);
    ASSERT_EQ(back.PreCommands.size(), 1u);
    // In the command bytes 0x81 and 0x82 carry the top bit that marks a value as given and read as
    // 1 and 2; the zero byte between them lacks it and reads as -1.
    EXPECT_EQ(back.PreCommands[0].TextCommand(), "SETSYS  1 -1 2");
    EXPECT_EQ(back.PreCommands[0].HexCommand(), "51 00 00 81 00 82 00 00 ");
    // `playback` is still the right offset, since the reloaded chain has the same number of
    // commands and programs and so the same layout.
    const std::string again = SaveChain(back);
    EXPECT_EQ(uint8_t(again[playback]) & 0x30, 0x10) << "a block type is written as 01";
}

TEST(DVDInformation, SmallTables) {
    TDVDInformation root;
    TVideoTitleSet* vts = root.AddTitleSet();
    TMemoryStream stream;
    vts->SaveToStream(&stream);
    // Management table, part-of-title table, cell address table and VOBU map, a sector each.
    EXPECT_EQ(stream.Data().size(), 4u * 2048);
    EXPECT_EQ(BE32At(stream.Data(), 0xC8), 1u);
    EXPECT_EQ(BE32At(stream.Data(), 0xE4) * 2048, 3u * 2048);
    // End addresses name the last byte, not the size: the field takes 4 bytes, at 0 to 3, so a map
    // without entries holds 3.
    EXPECT_EQ(BE32At(stream.Data(), 3 * 2048), 3u) << "an empty VOBU map is its end address alone";

    vts->TimeMaps.Items.push_back({});
    std::string maps;
    vts->TimeMaps.Save(maps);
    // 16 bytes: an 8-byte table header, a 4-byte offset for the one map, and 4 bytes for a map
    // without entries.
    EXPECT_EQ(maps.size(), 8u + 4 + 4);

    TTextDataManager text(&root, "text");
    TTextLanguageUnit* unit = text.AddUnit();
    EXPECT_EQ(unit->GetTableSize(false), 208);
    // The second item has no text on purpose: it must survive the round trip as an item of its
    // own, so the index still refers to the same entry.
    unit->TextData.Items = {{0x30, "Movie"}, {0x31, ""}};
    unit->TextData.Index = {1};
    std::string bytes;
    text.SaveTable(bytes);
    TTextDataManager back(&root, "back");
    back.LoadTable(
        TInfoBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), "TXTDT_MG"));
    ASSERT_EQ(back.Count(), 1);
    ASSERT_EQ(back.Items(0)->TextData.Items.size(), 2u);
    EXPECT_EQ(back.Items(0)->TextData.Items[0].Text, "Movie");
    EXPECT_EQ(back.Items(0)->TextData.Index, std::vector<int>{1});

    TParentalManagementInfoList ptl(&root, "ptl");
    ptl.VTSCount = 1;
    ptl.AddCountry()->Country = "US";
    ptl.AddCountry()->Country = "DE";
    // The string still holds the text table, and the offsets below count from its start, so it is
    // emptied before the next table is saved.
    bytes.clear();
    ptl.SaveTable(bytes);
    // Country entries take 8 bytes each and start at 8, with the offset of the country's level
    // table in bytes 4 and 5. The first level table follows the 8-byte header and two entries, at
    // 24.
    const int first = uint8_t(bytes[8 + 4]) << 8 | uint8_t(bytes[8 + 5]);
    const int second = uint8_t(bytes[16 + 4]) << 8 | uint8_t(bytes[16 + 5]);
    EXPECT_EQ(first, 8 + 16);
    // Each level table has 8 levels of 2 bytes, 16 bytes in all, for the video manager and again
    // for every title set. With VTSCount at 1 that makes 32 bytes between the two countries.
    EXPECT_EQ(second - first, 16 * 2);
}

}  // namespace
}  // namespace fw::disc::content
