#include "disc/access/toc_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "disc/access/burn_device_manager.h"
#include "disc/access/cd_text.h"
#include "disc/access/disc_base.h"
#include "support/run_tool.h"

namespace fw::disc {
namespace {

// The number the program prints last.
long LastNumber(const std::string& text) {
    // For "size: 300\n" the last digit is at 8 and the last non-digit before it at 5, so the
    // substring starts at 6 and is 8 - 5 = 3 characters long: "300". If the text starts with the
    // number, begin is npos and end - npos wraps round to end + 1, which is the right length from
    // position 0.
    const size_t end = text.find_last_of("0123456789");
    if (end == std::string::npos)
        return -1;
    const size_t begin = text.find_last_not_of("0123456789", end);
    return std::stol(text.substr(begin == std::string::npos ? 0 : begin + 1, end - begin));
}

// Stands where the recording program is started: it keeps the arguments and the table of
// contents, and has the program's own reader read the table back while its data files exist.
class RecordingRunner : public ProgramRunner {
public:
    // Everything is read inside this call because the recorder deletes its spool when it is
    // destroyed, so a test could not count on reading the files afterwards. The last argument is
    // the path of the table.
    int Run(const std::vector<std::string>& arguments, std::string* output) override {
        this->arguments = arguments;
        std::ifstream in(arguments.back(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        toc = text.str();
        const auto shown = test::RunTool({"cdrdao", "show-toc", arguments.back()});
        read_back = shown.output;
        read_ok = shown.ok();
        const auto sized = test::RunTool({"cdrdao", "toc-size", arguments.back()});
        // A failed run gives -1, as does output without a number, so neither can match the length
        // a test expects.
        blocks = sized.ok() ? LastNumber(sized.output) : -1;
        tracks.clear();
        for (int t = 1; t <= 2; ++t) {
            // Track files lie beside the table as track01.bin and track02.bin. One that does not
            // exist gives an empty string, so for a one-track layout the second entry is empty.
            std::ifstream track(std::filesystem::path(arguments.back()).parent_path() / ("track0" + std::to_string(t) + ".bin"),
                                std::ios::binary);
            tracks.emplace_back(std::istreambuf_iterator<char>(track), std::istreambuf_iterator<char>());
        }
        // The caller may pass no output string, so it is tested before it is written to.
        if (output)
            *output = "written";
        return exit_code;
    }
    std::vector<std::string> arguments;
    std::string toc, read_back;
    std::vector<std::string> tracks;  // what the first two tracks' files hold
    bool read_ok = false;
    long blocks = -1;  // the disc's length in blocks as the program reads the table
    int exit_code = 0;
};

// Installs a fresh RecordingRunner for the length of one test and takes it out again at the end,
// even when an ASSERT returns early. The shared pointer stays here so that the test can read what
// was captured after Record returns.
struct RunnerScope {
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    RunnerScope() { SetRecordingProgramRunner(runner); }
    ~RunnerScope() { SetRecordingProgramRunner(nullptr); }
};

// Builds a layout with tracks numbered from 1. The first track gets a pre-gap of 150 sectors, two
// seconds at 75 sectors a second, and later tracks get none; tests that need other gaps set them
// on the result.
TSessionLayout Layout(const std::vector<std::pair<LONG, LONG>>& tracks) {  // sector mode, length
    TSessionLayout layout;
    layout.track_count = static_cast<WORD>(tracks.size());
    for (size_t t = 0; t < tracks.size(); ++t) {
        auto& entry = layout.tracks[t];
        entry.track_number = static_cast<WORD>(t + 1);
        entry.sector_mode = static_cast<BYTE>(tracks[t].first);
        entry.length = tracks[t].second;
        entry.pre_gap_length = t == 0 ? 150 : 0;
    }
    return layout;
}

// Sends each track sector by sector, at the size its mode gives. Byte i of sector s is (s + i) mod
// 256, so neighbouring sectors differ: sector 2 starts 2, 3, 4. ASSERT_EQ returns from this helper
// alone, so after a failed write the calling test still goes on to Record.
void WriteTracks(TocRecorder& recorder, const TSessionLayout& layout) {
    for (int t = 0; t < layout.track_count; ++t) {
        const auto& entry = layout.tracks[static_cast<size_t>(t)];
        std::vector<BYTE> sector(static_cast<size_t>(SectorSizeOf(entry.sector_mode)));
        for (LONG s = 0; s < entry.length; ++s) {
            for (size_t i = 0; i < sector.size(); ++i)
                sector[i] = static_cast<BYTE>(s + i);
            ASSERT_EQ(recorder.Write(static_cast<size_t>(t), sector.data(), sector.size()), 0);
        }
    }
}

// Whatever its sector mode, a track of 300 sectors is 300 blocks on the disc as the program reads
// the table and the files: its mode names the sectors' size.
TEST(TocRecorder, EachSectorModeFillsAsManyBlocksAsItHasSectors) {
    RunnerScope scope;
    int written = 0;
    for (LONG mode = 0; mode < kSectorModeCount; ++mode) {
        // An empty mode name marks a sector mode that the table cannot express, so there is
        // nothing to record for it.
        if (TocTrackMode(mode).empty())
            continue;
        SCOPED_TRACE(kSectorModes[mode].name);
        const TSessionLayout layout = Layout({{mode, 300}});
        TocRecorder recorder("/dev/sr0", 0, layout);
        ASSERT_EQ(recorder.Begin(), 0);
        WriteTracks(recorder, layout);
        ASSERT_EQ(recorder.Record(), 0);
        EXPECT_EQ(scope.runner->blocks, 300) << scope.runner->toc;
        // Counted so that the test cannot pass by skipping the modes: were TocTrackMode to return
        // an empty name for all of them, no length would be checked at all.
        ++written;
    }
    EXPECT_GE(written, 15);  // every mode the program takes, sub-channel ones too
}

TEST(TocRecorder, AVideoCdGoesOntoTheDriveAsRawModeTwoSectors) {
    RunnerScope scope;
    TSessionLayout layout = Layout({{smMode2_RAW, 600}, {smMode2_RAW, 300}});
    layout.tracks[1].pre_gap_length = 150;
    layout.session_format = 0x20;
    layout.write_flags = 1;  // simulation
    TocRecorder recorder("/dev/sr0", 0, layout);
    ASSERT_EQ(recorder.Begin(), 0);
    WriteTracks(recorder, layout);
    ASSERT_EQ(recorder.Record(), 0);
    const auto& args = scope.runner->arguments;
    ASSERT_GE(args.size(), 6u);
    // The last argument is the path of the table, which the recorder chooses, so it is left out of
    // the comparison. The layout's write flag shows up as --simulate, and a speed of 0 adds no
    // --speed.
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.end() - 1),
              (std::vector<std::string>{"cdrdao", "write", "--device", "/dev/sr0", "-n", "--simulate"}));
    EXPECT_TRUE(scope.runner->read_ok) << scope.runner->read_back << scope.runner->toc;
    const std::string& shown = scope.runner->read_back;
    EXPECT_NE(shown.find("TOC TYPE: CD_ROM_XA"), std::string::npos) << shown;
    EXPECT_NE(shown.find("TRACK  1  Mode MODE2_RAW"), std::string::npos) << shown;
    EXPECT_NE(shown.find("TRACK  2  Mode MODE2_RAW"), std::string::npos) << shown;
    // All 600 sectors of 2352 bytes: eight seconds; then the second track's two-second pregap of
    // empty form-2 sectors, and its 300.
    EXPECT_NE(shown.find("END    00:08:00(   600)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("PREGAP 00:02:00(   150)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("END    00:14:00(  1050)"), std::string::npos) << shown;
    EXPECT_NE(scope.runner->toc.find("ZERO MODE2_FORM2 00:02:00"), std::string::npos) << scope.runner->toc;
}

TEST(TocRecorder, AnAudioCdKeepsItsCdTextAndPregaps) {
    RunnerScope scope;
    TCDTextProperties text;
    text.SetTrackCount(2);
    text.SetTitle(0, "Summer Album");
    text.SetPerformer(0, "The \"Quoted\" Band");
    text.SetTitle(1, "First Song");
    text.SetTitle(2, "Second Song");
    std::vector<BYTE> packs(kCDTextBufferSize);
    ASSERT_TRUE(text.BuildPacks(packs.data()));
    TSessionLayout layout = Layout({{smCDDA_RAW, 375}, {smCDDA_RAW, 450}});
    layout.tracks[0].pre_gap_length = 300;
    layout.tracks[1].pre_gap_length = 75;
    // BuildPacks puts a four-byte header before the packs, whose first two bytes are the length of
    // the packs with the high byte first. The layout wants the bare packs, hence the offset of 4
    // and the length put together from packs[0] and packs[1].
    layout.cd_text = packs.data() + 4;
    layout.cd_text_length = static_cast<WORD>(packs[0] << 8 | packs[1]);
    TocRecorder recorder("/dev/sr1", 1411, layout);
    ASSERT_EQ(recorder.Begin(), 0);
    WriteTracks(recorder, layout);
    ASSERT_EQ(recorder.Record(), 0);
    const auto& args = scope.runner->arguments;
    // Audio runs at 75 * 2352 = 176,400 bytes a second, and eight times that is about 1411
    // kilobytes, so the speed given to the recorder becomes --speed 8. Audio also brings --swap,
    // for the byte order of its samples, which the raw mode 2 disc above goes without.
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.end() - 1),
              (std::vector<std::string>{"cdrdao", "write", "--device", "/dev/sr1", "-n", "--speed", "8", "--swap"}));
    const std::string& shown = scope.runner->read_back;
    ASSERT_TRUE(scope.runner->read_ok) << shown << scope.runner->toc;
    EXPECT_NE(shown.find("TOC TYPE: CD_DA"), std::string::npos) << shown;
    // The reader takes the texts as they stand in the table, which holds them all.
    for (const char* expected : {"TITLE \"Summer Album\"", "PERFORMER \"The \\\"Quoted\\\" Band\"", "TITLE \"First Song\"",
                                 "TITLE \"Second Song\""})
        EXPECT_NE(scope.runner->toc.find(expected), std::string::npos) << expected << "\n" << scope.runner->toc;
    // Texts nobody entered, such as the tracks' performers, are left out rather than written blank.
    const std::string& toc = scope.runner->toc;
    size_t performers = 0;
    // Counts every occurrence by searching on from one past the last hit. Only the disc's own
    // performer was set, so one is right.
    for (size_t at = toc.find("PERFORMER"); at != std::string::npos; at = toc.find("PERFORMER", at + 1))
        ++performers;
    EXPECT_EQ(performers, 1u) << toc;
    EXPECT_EQ(toc.find("\" \""), std::string::npos) << toc;
    EXPECT_EQ(toc.find("SONGWRITER"), std::string::npos) << toc;
    // Track 1 has two seconds more than the disc's first two; track 2 one second of its own.
    EXPECT_NE(shown.find("PREGAP 00:02:00"), std::string::npos) << shown;
    EXPECT_NE(shown.find("PREGAP 00:01:00"), std::string::npos) << shown;
}

TEST(TocRecorder, TracksKeepTheirIsrcAndIndexMarks) {
    RunnerScope scope;
    TSessionLayout layout = Layout({{smCDDA_RAW, 750}, {smMode1_ISO, 300}});
    layout.tracks[1].pre_gap_length = 150;
    BYTE isrc[16] = "DEA123456789";
    // Each entry is a sector offset into the track, and the first stands for index 1. So 225 is
    // index 2 at 225 / 75 = 3 seconds, and 385 is index 3 at 5 seconds and 10 frames, since 5 * 75
    // + 10 = 385.
    std::vector<LONG> marks{0, 225, 385};
    layout.tracks[0].isrc = isrc;
    layout.tracks[0].indexes = &marks;
    layout.tracks[0].index_count = 3;
    TocRecorder recorder("/dev/sr1", 0, layout);
    // The recorder keeps its own copies: the layer's track may change once the session has begun.
    std::memset(isrc, 0, sizeof isrc);
    // Both changes fall between the constructor and Begin, so the copies have to be taken in the
    // constructor. A recorder that still looked at the caller's data would find a cleared ISRC and
    // a list shorter than index_count.
    marks.assign({0, 1});
    ASSERT_EQ(recorder.Begin(), 0);
    WriteTracks(recorder, layout);
    ASSERT_EQ(recorder.Record(), 0);
    const std::string& shown = scope.runner->read_back;
    ASSERT_TRUE(scope.runner->read_ok) << shown << scope.runner->toc;
    EXPECT_NE(shown.find("ISRC DE A12 34 56789"), std::string::npos) << shown;
    EXPECT_NE(shown.find("INDEX  2 00:03:00(   225)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("INDEX  3 00:05:10(   385)"), std::string::npos) << shown;
    // Three marks give indexes 1 to 3, so a fourth would mean that the count was overrun.
    EXPECT_EQ(shown.find("INDEX  4"), std::string::npos) << shown;
}

// Packs of one language block built from these titles (the disc's first), marked as block
// `block`, with these language codes for the eight blocks.
std::vector<BYTE> LanguageBlock(const std::vector<std::string>& titles, int block, const std::vector<BYTE>& languages) {
    // The first title belongs to the disc, so the track count is one less than the number of
    // titles, and the list must not be empty.
    TCDTextProperties text;
    text.SetTrackCount(static_cast<int>(titles.size()) - 1);
    for (size_t i = 0; i < titles.size(); ++i)
        text.SetTitle(static_cast<int>(i), titles[i]);
    std::vector<BYTE> buffer(kCDTextBufferSize);
    text.BuildPacks(buffer.data());
    std::vector<BYTE> packs(buffer.begin() + 4, buffer.begin() + 4 + (buffer[0] << 8 | buffer[1]));
    for (size_t at = 0; at < packs.size(); at += kCDTextPackSize) {
        BYTE* pack = &packs[at];
        // Bits 4 to 6 of the fourth byte hold the block number; the mask 0x8F keeps the bits
        // around them. For block 1 a value of 0x05 becomes 0x15. The block must be from 0 to 7, or
        // it would spill into bit 7.
        pack[3] = static_cast<BYTE>((pack[3] & 0x8F) | block << 4);
        // Type 0x8F is the block's size information, spread over three packs, and the one numbered
        // 2 carries the language codes of the eight blocks from byte 8 on. More than eight codes
        // would run into the checksum at byte 16.
        if (pack[0] == 0x8F && pack[1] == 2)
            std::copy(languages.begin(), languages.end(), pack + 8);
        // The checksum covers the bytes just changed, so it has to be computed last. It is stored
        // with the high byte first.
        const uint16_t crc = CDTextCrc(pack);
        pack[16] = static_cast<BYTE>(crc >> 8);
        pack[17] = static_cast<BYTE>(crc);
    }
    return packs;
}

TEST(TocRecorder, CdTextKeepsTheLanguagesOfItsBlocks) {
    RunnerScope scope;
    const std::vector<BYTE> languages{0x08, 0x0F};  // German, French
    std::vector<BYTE> packs = LanguageBlock({"Sommer", "Erstes Lied"}, 0, languages);
    // Both blocks are given the same list of languages, because the size information of each one
    // names the languages of the whole disc.
    const std::vector<BYTE> french = LanguageBlock({"Ete", "Premiere chanson"}, 1, languages);
    packs.insert(packs.end(), french.begin(), french.end());
    TSessionLayout layout = Layout({{smCDDA_RAW, 300}});
    // LanguageBlock has already dropped the four-byte header, so the pointer needs no offset here.
    layout.cd_text = packs.data();
    layout.cd_text_length = static_cast<WORD>(packs.size());
    TocRecorder recorder("/dev/sr0", 0, layout);
    ASSERT_EQ(recorder.Begin(), 0);
    WriteTracks(recorder, layout);
    ASSERT_EQ(recorder.Record(), 0);
    const std::string& toc = scope.runner->toc;
    ASSERT_TRUE(scope.runner->read_ok) << scope.runner->read_back << toc;
    EXPECT_NE(toc.find("LANGUAGE_MAP { 0 : 8 1 : 15 }"), std::string::npos) << toc;
    // Splits the table in two: the disc's own texts must stand before the first track, and the
    // track's texts after it.
    const size_t track = toc.find("TRACK AUDIO");
    ASSERT_NE(track, std::string::npos) << toc;
    for (const char* expected : {"LANGUAGE 0 {\n    TITLE \"Sommer\"", "LANGUAGE 1 {\n    TITLE \"Ete\""})
        EXPECT_LT(toc.find(expected), track) << expected << "\n" << toc;
    for (const char* expected : {"LANGUAGE 0 {\n    TITLE \"Erstes Lied\"", "LANGUAGE 1 {\n    TITLE \"Premiere chanson\""})
        EXPECT_NE(toc.find(expected, track), std::string::npos) << expected << "\n" << toc;
}

// Sectors cut after their sync field go onto the drive whole, however the layer's writes divide them.
TEST(TocRecorder, HeaderAndEccCutsGoOntoTheDriveAsRawSectors) {
    RunnerScope scope;
    TSessionLayout layout = Layout({{smMode2_XA2_h_sh_sp, 100}, {smMode1_ISO_h_ec, 50}});
    layout.tracks[1].pre_gap_length = 150;
    std::vector<std::string> sent(2);
    TocRecorder recorder("/dev/sr0", 0, layout);
    ASSERT_EQ(recorder.Begin(), 0);
    for (size_t t = 0; t < 2; ++t) {
        // These modes hold 2340 bytes a sector, the full 2352 without the 12 of the sync field.
        // The pattern does not repeat from one sector to the next and differs between the tracks,
        // so shifted, repeated or exchanged data would show up.
        for (LONG s = 0; s < layout.tracks[t].length * 2340; ++s)
            sent[t] += static_cast<char>(s * 13 / 7 + static_cast<LONG>(t));
        // Writes of 1000 bytes do not line up with sectors of 2340: the first sector ends 340
        // bytes into the third write. The recorder therefore has to carry its position within a
        // sector from one call to the next to put each sync field in the right place.
        for (size_t at = 0; at < sent[t].size(); at += 1000) {
            const size_t n = std::min<size_t>(1000, sent[t].size() - at);
            ASSERT_EQ(recorder.Write(t, sent[t].data() + at, n), 0);
        }
    }
    ASSERT_EQ(recorder.Record(), 0);
    const std::string& shown = scope.runner->read_back;
    ASSERT_TRUE(scope.runner->read_ok) << shown << scope.runner->toc;
    EXPECT_NE(shown.find("TRACK  1  Mode MODE2_RAW"), std::string::npos) << shown;
    EXPECT_NE(shown.find("TRACK  2  Mode MODE1_RAW"), std::string::npos) << shown;
    EXPECT_NE(shown.find("END    00:01:25(   100)"), std::string::npos) << shown;
    EXPECT_NE(scope.runner->toc.find("ZERO MODE1 00:02:00"), std::string::npos) << scope.runner->toc;
    // The length is given because the string begins with a zero byte; without it the constructor
    // would stop there and give an empty string.
    const std::string sync("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);
    for (size_t t = 0; t < 2; ++t) {
        const std::string& file = scope.runner->tracks[t];
        // Each sector grows by the 12 sync bytes: the first track's 234,000 bytes are 100 sectors
        // and become 235,200 in the file.
        ASSERT_EQ(file.size(), sent[t].size() / 2340 * 2352) << t;
        for (size_t s = 0; s < file.size() / 2352; ++s) {
            ASSERT_EQ(file.substr(s * 2352, 12), sync) << t << " " << s;
            ASSERT_EQ(file.substr(s * 2352 + 12, 2340), sent[t].substr(s * 2340, 2340)) << t << " " << s;
        }
    }
}

TEST(TocRecorder, LayoutsTheProgramCannotWriteAreKnownBeforeAnyData) {
    EXPECT_TRUE(TocWrites(Layout({{smMode2_RAW, 300}, {smCDDA_RAW, 300}})));
    EXPECT_TRUE(TocWrites(Layout({{smMode2_XA1, 300}, {smMode2_XA2, 300}})));
    EXPECT_FALSE(TocWrites(Layout({{smCDDA_PQ, 300}})));         // no program takes P-Q sub-channel alone
    EXPECT_FALSE(TocWrites(Layout({{smMode1_ISO_h, 300}})));     // nor sectors with a header only
    EXPECT_FALSE(TocWrites(Layout({})));
}

TEST(TocRecorder, EachLayoutGoesTheWayThatWritesItAsItIs) {
    const BYTE packs[kCDTextPackSize * 2] = {0x80};
    TSessionLayout with_text = Layout({{smCDDA_RAW, 300}, {smCDDA_RAW, 300}});
    with_text.cd_text = packs;
    with_text.cd_text_length = sizeof packs;
    TSessionLayout open_length = with_text;
    // A length of 0 stands for a track whose length is not known yet.
    open_length.tracks[1].length = 0;
    // Track-at-once, the drive puts two seconds before each track and writes no post-gap.
    TSessionLayout drive_gaps = Layout({{smCDDA_RAW, 300}, {smCDDA_RAW, 300}});
    drive_gaps.tracks[1].pre_gap_length = 150;
    TSessionLayout mixed = Layout({{smMode1_ISO, 300}, {smCDDA_RAW, 300}});
    mixed.tracks[1].pre_gap_length = 150;
    TSessionLayout mixed_post_gap = mixed;
    mixed_post_gap.tracks[0].post_gap_length = 150;
    BYTE isrc[16] = "DEA123456789", lower[16] = "dea123456789";
    const std::vector<LONG> marks{0, 225}, unordered{0, 225, 100}, late_first{75, 225};
    // Puts the ISRC on the first track and the index marks on the second, so a mode passed in
    // changes only the track with the ISRC. The layout keeps pointers to the caller's data, so the
    // arrays and lists must outlive the cases. Without a list the count is 1, for index 1 alone.
    const auto marked = [](const BYTE* code, const std::vector<LONG>* list, LONG mode = smCDDA_RAW) {
        TSessionLayout layout = Layout({{mode, 300}, {smCDDA_RAW, 300}});
        layout.tracks[0].isrc = code;
        layout.tracks[1].indexes = list;
        layout.tracks[1].index_count = list ? static_cast<BYTE>(list->size()) : 1;
        return layout;
    };
    // A list of index 1 alone marks nothing, whatever the track's length.
    const std::vector<LONG> start_only{0};
    TSessionLayout open_start_only = marked(nullptr, &start_only);
    open_start_only.tracks[1].length = 0;
    open_start_only.tracks[1].pre_gap_length = 150;
    const struct {
        const char* name;
        TSessionLayout layout;
        // 0 is track-at-once and 1 is disc-at-once, as the case names show. The next field is
        // false for a DVD or an image file, where the layouts that need cdrdao on a CD are
        // refused.
        LONG method;
        bool cd;
        RecorderRoad road;
    } cases[] = {
        {"data", Layout({{smMode1_ISO, 300}}), 0, true, RecorderRoad::kLibrary},
        {"data on a file", Layout({{smMode1_ISO, 300}}), 1, false, RecorderRoad::kLibrary},
        {"data tracks on a DVD", Layout({{smMode1_ISO, 300}, {smMode1_ISO, 300}}), 0, false, RecorderRoad::kLibrary},
        {"mixed mode", mixed, 1, true, RecorderRoad::kLibrary},
        {"mixed mode with a post-gap", mixed_post_gap, 1, true, RecorderRoad::kProgram},
        {"audio track-at-once with the drive's gaps", drive_gaps, 0, true, RecorderRoad::kLibrary},
        {"gapless audio track-at-once", Layout({{smCDDA_RAW, 300}, {smCDDA_RAW, 300}}), 0, true, RecorderRoad::kProgram},
        {"gapless audio disc-at-once", Layout({{smCDDA_RAW, 300}, {smCDDA_RAW, 300}}), 1, true, RecorderRoad::kLibrary},
        {"audio with CD-Text, disc-at-once", with_text, 1, true, RecorderRoad::kLibrary},
        {"audio with CD-Text, track-at-once", with_text, 0, true, RecorderRoad::kProgram},
        {"CD-Text and an open length", open_length, 1, true, RecorderRoad::kProgram},
        {"ISRC and index marks, disc-at-once", marked(isrc, &marks), 1, true, RecorderRoad::kLibrary},
        {"ISRC and index marks, track-at-once", marked(isrc, &marks), 0, true, RecorderRoad::kProgram},
        {"index 1 alone on an open length", open_start_only, 0, true, RecorderRoad::kLibrary},
        {"index marks on a file", marked(nullptr, &marks), 1, false, RecorderRoad::kRefused},
        {"a lower-case ISRC", marked(lower, nullptr), 1, true, RecorderRoad::kRefused},
        {"an ISRC on a data track", marked(isrc, nullptr, smMode1_ISO), 1, true, RecorderRoad::kRefused},
        {"index marks out of order", marked(nullptr, &unordered), 1, true, RecorderRoad::kRefused},
        {"index 1 after the track's start", marked(nullptr, &late_first), 1, true, RecorderRoad::kRefused},
        {"video CD", Layout({{smMode2_RAW, 300}, {smMode2_RAW, 300}}), 1, true, RecorderRoad::kProgram},
        {"video CD on a DVD or a file", Layout({{smMode2_RAW, 300}}), 1, false, RecorderRoad::kRefused},
        {"audio on a file", Layout({{smCDDA_RAW, 300}}), 1, false, RecorderRoad::kRefused},
        {"form 1 and form 2", Layout({{smMode2_XA1, 300}, {smMode2_XA2, 300}}), 0, true, RecorderRoad::kProgram},
        {"audio with sub-channel", Layout({{smCDDA_PW, 300}}), 1, true, RecorderRoad::kProgram},
        {"header and ECC cut", Layout({{smMode2_XA1_h_sh_ec, 300}}), 1, true, RecorderRoad::kProgram},
        {"header and ECC cut on a file", Layout({{smMode1_ISO_h_ec, 300}}), 1, false, RecorderRoad::kRefused},
        {"P-Q sub-channel", Layout({{smCDDA_PQ, 300}}), 1, true, RecorderRoad::kRefused},
        {"nothing", Layout({}), 1, true, RecorderRoad::kRefused},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name tells
    // which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(RoadFor(c.layout, c.method, c.cd), c.road) << c.name;
}

TEST(TocRecorder, AProgramThatFailsIsAFailureAndLeavesNoSpool) {
    RunnerScope scope;
    scope.runner->exit_code = 1;
    TSessionLayout layout = Layout({{smMode1_ISO, 300}});
    std::string folder;
    {
        TocRecorder recorder("/dev/sr0", 0, layout);
        ASSERT_EQ(recorder.Begin(), 0);
        WriteTracks(recorder, layout);
        EXPECT_EQ(recorder.Record(), kDevMediumError);
        // This holds the path of the table file, not of its directory. The file is still there
        // after the failed Record; the recorder's destructor at the end of the block takes it
        // away, which the check below the block relies on.
        folder = scope.runner->arguments.back();
        EXPECT_TRUE(std::filesystem::exists(folder));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Without the recording program on the path a disc is refused before its first sector is copied;
// once it is there the same disc begins.
TEST(TocRecorder, AMissingProgramIsFoundBeforeTheDiscIsCopied) {
    const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "fw-toc-missing";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "tmp");
    // The values are copied into strings because setenv may invalidate the pointers that getenv
    // returned. An unset variable and an empty one both become "", and for TMPDIR that leads to
    // unsetenv below.
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string saved_tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // PATH is replaced rather than extended, so that a cdrdao installed on the machine cannot be
    // found. TMPDIR points to an empty directory so that any spool made by Begin would be seen
    // there.
    setenv("PATH", (root / "bin").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    const TSessionLayout layout = Layout({{smMode2_RAW, 10}});
    LONG missing = 0, present = 0;
    std::string said;
    bool spooled = true;
    {
        TocRecorder recorder("/dev/sr0", 0, layout);
        missing = recorder.Begin();
        said = recorder.Output();
        // Looked at while the recorder is still alive, because its destructor would remove a spool
        // and hide that one had been made.
        spooled = !std::filesystem::is_empty(root / "tmp");
    }
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is made executable and looked up.
    std::ofstream(root / "bin" / "cdrdao") << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(root / "bin" / "cdrdao", std::filesystem::perms::owner_all);
    {
        TocRecorder recorder("/dev/sr0", 0, layout);
        present = recorder.Begin();
    }
    // The environment is put back before the results are checked, which is why they were collected
    // in variables that outlive the recorders.
    setenv("PATH", saved_path.c_str(), 1);
    if (saved_tmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved_tmp.c_str(), 1);
    std::filesystem::remove_all(root);
    EXPECT_EQ(missing, kDevHardwareError);
    EXPECT_NE(said.find("cdrdao is not installed"), std::string::npos) << said;
    EXPECT_FALSE(spooled);
    EXPECT_EQ(present, 0);
}

// The real runner starts the program with nothing on its standard input, whatever this
// process's own holds.
TEST(TocRecorder, TheProgramReadsNothingFromTheTerminal) {
    const std::filesystem::path bin = std::filesystem::path(testing::TempDir()) / "fw-toc-stdin";
    std::filesystem::create_directories(bin);
    {
        // The inner block closes the script before it is run. It prints which of the two happened:
        // a line was read, or the input was already at its end.
        std::ofstream script(bin / "cdrdao");
        script << "#!/bin/sh\nif read line; then echo \"read: $line\"; else echo \"end of input\"; fi\n";
    }
    std::filesystem::permissions(bin / "cdrdao", std::filesystem::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    const std::string saved_path = old_path ? old_path : "";
    // The directory goes in front of the old PATH, so this script is found ahead of an installed
    // cdrdao. There is no RunnerScope here, since the real runner is what is being tested.
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    int typed[2];
    ASSERT_EQ(pipe(typed), 0);
    // Four bytes fit in the pipe's buffer, so the write does not wait for a reader. With the pipe
    // as this process's standard input, a program that inherited it would print "read: yes".
    ASSERT_EQ(write(typed[1], "yes\n", 4), 4);
    const int saved_stdin = dup(0);
    dup2(typed[0], 0);
    close(typed[0]);

    TSessionLayout layout = Layout({{smMode1_ISO, 10}});
    TocRecorder recorder("/dev/sr0", 0, layout);
    ASSERT_EQ(recorder.Begin(), 0);
    WriteTracks(recorder, layout);
    const LONG recorded = recorder.Record();

    // Standard input and PATH are restored before the checks, so that a mismatch does not affect
    // later tests.
    dup2(saved_stdin, 0);
    close(saved_stdin);
    close(typed[1]);
    setenv("PATH", saved_path.c_str(), 1);
    std::filesystem::remove_all(bin);
    EXPECT_EQ(recorded, 0);
    EXPECT_EQ(recorder.Output(), "end of input\n");
}

}  // namespace
}  // namespace fw::disc
