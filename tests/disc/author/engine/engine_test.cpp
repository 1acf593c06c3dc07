/*
 * Builds small DVD images from generated streams and checks them with readers outside the engine:
 * lsdvd, libdvdread, ffmpeg and a navigator that plays the disc. The helpers come first; they make
 * the streams, button grids and highlight bitmaps, and run the engine over them for the tests.
 * Within a project the root folder is set first and the build comes last, with videos made before
 * their programs, and menus before their items and return targets. Generated media lie in the
 * process's home folder under names that many tests share, so a name has to determine the content.
 */
#include "disc/author/engine/author_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>
#include <set>

#include "common/bitmap/dib.h"
#include "disc/content/dvd_info.h"
#include "platform/system/atomic_folder.h"
#include "support/dvd_navigator.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::DvdButton;
using test::DvdDomain;
using test::DvdNavigator;
using test::DvdPlace;

std::string ReadFile(const fs::path& path) {
    return fw::test::ReadFileBytes(path);
}

// Runs ffmpeg with the given arguments and the output path last, and returns that path. A failed
// run is recorded as a test failure but the path still comes back, so callers need no check of
// their own.
fs::path Make(const std::string& name, const std::vector<std::string>& args) {
    const fs::path path = test::ProcessHome().Root() / name;
    // The name alone is the key: a file that exists is returned without a look at the arguments. A
    // new set of arguments therefore needs a new name, or a test silently gets the other stream.
    if (fs::exists(path)) return path;
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path.string());
    const auto result = test::RunTool(argv);
    EXPECT_TRUE(result.ok()) << result.output;
    return path;
}

// The picture format of a test disc. Its tag goes into the names of files that depend on it, for
// example {true, true} gives "ntsc_wide" and {false, false} gives "pal".
struct Standard {
    bool ntsc;
    bool wide;
    int height() const { return ntsc ? 480 : 576; }
    double fps() const { return ntsc ? 30000.0 / 1001.0 : 25.0; }
    // The exact fraction for ffmpeg's command line; fps() gives the same rate as a number for
    // turning seconds into frames.
    std::string rate() const { return ntsc ? "30000/1001" : "25"; }
    std::string tag() const { return std::string(ntsc ? "ntsc" : "pal") + (wide ? "_wide" : ""); }
};

// Makes a test pattern in closed GOPs of fixed length, 15 frames for NTSC and 10 for PAL. The huge
// scene change threshold keeps the encoder from starting extra GOPs, so chapters of two seconds,
// 60 or 50 frames, start exactly on a GOP. The pattern changes over time, which lets the chapter
// frame test tell neighbouring frames apart.
fs::path TitleVideo(const Standard& s, int seconds) {
    return Make("title_" + s.tag() + std::to_string(seconds) + ".m2v",
                {"-f", "lavfi", "-i", "testsrc=size=720x" + std::to_string(s.height()) + ":rate=" + s.rate(), "-t",
                 std::to_string(seconds), "-c:v", "mpeg2video", "-g", s.ntsc ? "15" : "10", "-bf", "2", "-flags", "+cgop", "-sc_threshold", "1000000000", "-b:v", "4M",
                 "-maxrate", "8M", "-bufsize", "1835k", "-aspect", s.wide ? "16:9" : "4:3", "-f", "mpeg2video"});
}

// Stereo AC-3 at 48 kHz. The name carries only the length because the sound does not depend on the
// picture format.
fs::path TitleSound(int seconds) {
    return Make("title" + std::to_string(seconds) + ".ac3", {"-f", "lavfi", "-i", "sine=frequency=997:sample_rate=48000",
                                                              "-t", std::to_string(seconds), "-ac", "2", "-c:a", "ac3",
                                                              "-b:a", "192k"});
}

// One second of plain navy without sound. The second is longer than one GOP of 12 or 15 frames.
fs::path MenuBackground(const Standard& s) {
    return Make("menu_" + s.tag() + ".m2v",
                {"-f", "lavfi", "-i", "color=c=navy:size=720x" + std::to_string(s.height()) + ":rate=" + s.rate(),
                 "-t", "1", "-c:v", "mpeg2video", "-g", s.ntsc ? "15" : "12", "-b:v", "2M", "-maxrate", "8M",
                 "-bufsize", "1835k", "-aspect", s.wide ? "16:9" : "4:3", "-f", "mpeg2video"});
}

// A grid of buttons, two a row, each 200 x 60 with a frame of emphasis pixels around a pattern.
std::vector<DvdButton> Grid(int count) {
    std::vector<DvdButton> buttons;
    // Rounds up, so an odd count gets a last row with one button: 3 buttons make 2 rows.
    const int rows = (count + 1) / 2;
    for (int i = 0; i < count; ++i) {
        DvdButton b;
        // Buttons are numbered from 1 while the loop and the positions count from 0. Button 4 has
        // i = 3 and so lies at x 400 to 599 and y 180 to 239; both ends belong to the button.
        b.number = i + 1;
        b.x_start = 100 + 300 * (i % 2);
        b.x_end = b.x_start + 199;
        b.y_start = 80 + 100 * (i / 2);
        b.y_end = b.y_start + 59;
        const int row = i / 2;
        // A button without a neighbour in some direction names itself there, so the selection
        // stays put. Of six buttons, number 5 has up 3, down 5, left 5 and right 6.
        b.up = row > 0 ? b.number - 2 : b.number;
        // The row test alone is not enough for an odd count: of three buttons, number 2 has a row
        // below it but no button 4 in that row, so it leads down to itself.
        b.down = row + 1 < rows && b.number + 2 <= count ? b.number + 2 : b.number;
        b.left = i % 2 == 1 ? b.number - 1 : b.number;
        b.right = i % 2 == 0 && b.number + 1 <= count ? b.number + 1 : b.number;
        buttons.push_back(b);
    }
    return buttons;
}

// Draws an 8-bit frame in which the pixel value is a highlight level: 0 outside the buttons, 1
// inside them and 2 on their frame. Author gives colour and alpha to entries 1 and 2 of its
// four-entry lists, so those are the levels drawn here. The file is written anew at each call;
// format and button count settle its content, and both are in its name.
fs::path HighlightBitmap(const Standard& s, const std::vector<DvdButton>& buttons) {
    const fs::path path = test::ProcessHome().Root() / ("highlight_" + s.tag() + std::to_string(buttons.size()) + ".bmp");
    Dib dib;
    EXPECT_TRUE(dib.Create(720, s.height(), 8));
    for (int y = 0; y < s.height(); ++y) {
        BYTE* row = dib.RowAddress(y);
        for (int x = 0; x < 720; ++x) {
            uint8_t level = 0;
            for (const DvdButton& b : buttons) {
                if (x >= b.x_start && x <= b.x_end && y >= b.y_start && y <= b.y_end) {
                    // The frame is four pixels wide on each side. With the inclusive ends of
                    // button 1 that is x 100 to 103 and 296 to 299.
                    const bool edge = x < b.x_start + 4 || x > b.x_end - 4 || y < b.y_start + 4 || y > b.y_end - 4;
                    level = edge ? 2 : 1;
                }
            }
            row[x] = level;
        }
    }
    EXPECT_TRUE(dib.SaveToFile(path.string()));
    return path;
}

// A disc of one title in `chapters` chapters of two seconds, and with `buttons` a root menu whose
// buttons lead to them, each chapter returning to the menu.
fs::path Author(const std::string& name, const Standard& s, int chapters, int buttons, uint8_t regions = 0xFF) {
    const fs::path root = test::ProcessHome().MakeFolder(name);
    const int seconds = 2 * chapters;
    // The added half rounds to the nearest frame: 4 seconds of NTSC are 119.88 frames and become
    // 120, where plain truncation would give 119.
    const int64_t frames = int64_t(seconds * s.fps() + 0.5);
    CDiscAuthorEngine engine;
    engine.SetRootDir(root.string());
    // A set bit admits a region; the default of 0xFF admits all eight.
    engine.regions = regions;
    auto* video = engine.CreateVideo(TitleVideo(s, seconds).string(), TitleSound(seconds).string(), frames, false);
    EXPECT_NE(video, nullptr) << engine.LastError();
    std::vector<CDiscAuthorEngine::Program*> programs;
    for (int c = 0; c < chapters; ++c) {
        // Both ends are computed from the chapter's absolute time instead of adding up rounded
        // lengths. Rounding errors cannot pile up, and one chapter's end is exactly the next one's
        // start: the second NTSC chapter runs from frame 60 to 120.
        const int64_t start = int64_t(2 * c * s.fps() + 0.5);
        const int64_t end = int64_t(2 * (c + 1) * s.fps() + 0.5);
        programs.push_back(engine.CreateProgramForVideo(video, start, end - start));
        engine.AddProgramToPlayList(programs.back());
    }
    // Without buttons no menu, page or return target is made, and the disc holds just its title.
    if (buttons > 0) {
        const auto grid = Grid(buttons);
        auto* background = engine.CreateVideo(MenuBackground(s).string(), "", 25, false);
        auto* menu = engine.CreateMenu(buttons, background, s.wide);
        EXPECT_TRUE(engine.SetMenuHighlightBitmap(menu, HighlightBitmap(s, grid).string()));
        // Normal: clear; selected: yellow; activated: red.
        EXPECT_TRUE(engine.SetMenuHighlightColor(menu, 0, {0, 0xFFFFFF, 0xFFFFFF, 0}));
        EXPECT_TRUE(engine.SetMenuHighlightAlpha(menu, 0, {0, 0, 0, 0}));
        EXPECT_TRUE(engine.SetMenuHighlightColor(menu, 2, {0, 0x00FFFF, 0x00FFFF, 0}));
        // The frame, level 2, gets twice the alpha of the pattern inside it, level 1; the
        // background entry stays at zero.
        EXPECT_TRUE(engine.SetMenuHighlightAlpha(menu, 2, {0, 128, 255, 0}));
        EXPECT_TRUE(engine.SetMenuHighlightColor(menu, 1, {0, 0x0000FF, 0x0000FF, 0}));
        EXPECT_TRUE(engine.SetMenuHighlightAlpha(menu, 1, {0, 128, 255, 0}));
        // The page is the program that shows the menu. It is kept because the chapters need it as
        // their return target below.
        auto* page = engine.CreateProgramForMenu(menu);
        for (int k = 0; k < buttons; ++k) {
            // Buttons wrap round when they outnumber the chapters, so with two chapters a third
            // button leads to the first again. A disc with buttons needs at least one chapter for
            // this remainder to be defined.
            auto* item = engine.CreateMenuItem(menu, programs[size_t(k % chapters)]);
            // The links come from the same grid that drew the bitmap, so the highlighted areas and
            // the button rectangles agree to the pixel.
            const DvdButton& b = grid[size_t(k)];
            EXPECT_TRUE(engine.SetMenuItemLink(item, b.x_start, b.y_start, b.x_end, b.y_end, b.up, b.down, b.left, b.right));
        }
        for (auto* p : programs) engine.SetProgramReturnTarget(p, page);
    }
    // A failed build is recorded and the path is still returned; the caller's own reads then fail
    // on top of it.
    EXPECT_TRUE(engine.BuildDVDImage()) << engine.LastError();
    return root / "VIDEO_TS";
}

// Returns the listing as plain text, which the tests search for fixed phrases of lsdvd.
std::string Lsdvd(const fs::path& video_ts) {
    const auto listed = test::RunTool({"lsdvd", "-x", video_ts.string()});
    EXPECT_TRUE(listed.ok()) << listed.output;
    return listed.output;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave the helper and the test would run on. The loop makes the whole a single statement.
#define REQUIRE_TOOLS()                                                  \
    do {                                                                 \
        FW_REQUIRE_FFMPEG();                                             \
        if (!test::HaveTool("lsdvd")) GTEST_SKIP() << "lsdvd is absent"; \
    } while (false)

TEST(AuthorEngine, TitlesAndChaptersReadAsAuthored) {
    REQUIRE_TOOLS();
    struct Case {
        Standard s;
        int chapters;
        // The NTSC text stops after the seconds because 120 frames at 30000/1001 last 4.004 s,
        // while 150 PAL frames last exactly 6 s.
        const char* length;
        const char* format;
        const char* aspect;
    } cases[] = {
        {{false, false}, 3, "Length: 00:00:06.000 Chapters: 03", "Format: PAL", "Aspect ratio: 4/3"},
        {{true, true}, 2, "Length: 00:00:04.", "Format: NTSC", "Aspect ratio: 16/9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s.tag());
        const fs::path disc = Author("titles_" + c.s.tag(), c.s, c.chapters, 0);
        const std::string listed = Lsdvd(disc);
        EXPECT_NE(listed.find("Title: 01, " + std::string(c.length)), std::string::npos) << listed;
        EXPECT_NE(listed.find(c.format), std::string::npos) << listed;
        EXPECT_NE(listed.find(c.aspect), std::string::npos) << listed;
        // The single leading zero fits chapter numbers up to 9.
        EXPECT_NE(listed.find("Chapter: 0" + std::to_string(c.chapters)), std::string::npos) << listed;
        EXPECT_NE(listed.find("Language: "), std::string::npos) << listed;
        // The chapters come from one video and must form one title, not a title each.
        EXPECT_EQ(listed.find("Title: 02"), std::string::npos) << listed;
        // The reader's own complaints name a check that failed.
        EXPECT_EQ(listed.find("CHECK_VALUE"), std::string::npos) << listed;
        // Leaves out the first letter to match both "Error" and "error".
        EXPECT_EQ(listed.find("rror"), std::string::npos) << listed;
        // Only the disc is left: no work folder beside it, no work copy in it.
        for (const auto& entry : fs::directory_iterator(disc.parent_path())) {
            // DVDTmp is the folder where the engine keeps its error log, so it may stand beside
            // the disc.
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "VIDEO_TS" || name == "DVDTmp") << name;
        }
        for (const auto& entry : fs::directory_iterator(disc)) {
            const std::string ext = entry.path().extension().string();
            EXPECT_TRUE(ext == ".IFO" || ext == ".BUP" || ext == ".VOB") << entry.path();
        }
        DvdNavigator player(disc);
        ASSERT_EQ(player.TitleCount(), 1);
        const auto chapters = player.Chapters(1);
        ASSERT_EQ(chapters.size(), size_t(c.chapters));
        for (int k = 1; k <= c.chapters; ++k) {
            const DvdPlace at = player.PlayPart(1, k);
            EXPECT_EQ(at.domain, DvdDomain::kTitle) << at.Describe();
            EXPECT_EQ(at.part, k) << at.Describe();
            // Times count in units of 1/90000 s: the second chapter is due near 180000. The margin
            // of 45000 is half a second, well below the two seconds between chapters.
            EXPECT_NEAR(double(chapters[size_t(k - 1)].start), (k - 1) * 2 * 90000.0, 45000.0);
        }
    }
}

// Every information file equals its backup and reads back to the same bytes.
TEST(AuthorEngine, InformationFilesRoundTripAndMatchTheirBackups) {
    REQUIRE_TOOLS();
    const fs::path disc = Author("round_trip", {false, false}, 2, 2, 0x03);
    // Regions 1 and 2: the others are masked out.
    EXPECT_EQ(uint8_t(ReadFile(disc / "VIDEO_TS.IFO")[0x23]), 0xFC);
    std::vector<std::string> names{"VIDEO_TS", "VTS_01_0"};
    for (const auto& name : names) {
        EXPECT_EQ(ReadFile(disc / (name + ".IFO")), ReadFile(disc / (name + ".BUP"))) << name;
    }
    // LoadAll reads from BasePath and SaveAll writes to it, so pointing BasePath at a second
    // folder between the two calls gives a copy made purely from the parsed structures. A field
    // lost in either direction shows up as a byte difference.
    disc::content::TDVDInformation info;
    info.BasePath = disc.string();
    info.LoadAll();
    const fs::path again = test::ProcessHome().MakeFolder("round_trip_again");
    info.BasePath = again.string();
    info.SaveAll();
    for (const auto& name : names) {
        // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
        EXPECT_TRUE(ReadFile(disc / (name + ".IFO")) == ReadFile(again / (name + ".IFO"))) << name;
    }
    // Damaged copies are refused, naming what is damaged: a chain table placed past the file, and
    // a file cut inside its tables.
    const fs::path damaged = test::ProcessHome().MakeFolder("round_trip_damaged");
    // Just the .IFO is damaged below. Its intact .BUP stays beside it, so an exception also shows
    // that the loader does not quietly turn to the backup.
    for (const auto& entry : fs::directory_iterator(disc)) fs::copy_file(entry.path(), damaged / entry.path().filename());
    std::string title_set = ReadFile(disc / "VTS_01_0.IFO");
    // The first case overwrites the four bytes at 0xCC, the big-endian sector of the program chain
    // table, with 0x7FFF. That is byte 67106816, far beyond the file. Its string needs the
    // explicit length because it starts with zero bytes. The second case keeps the first sector of
    // 2048 bytes and 100 bytes of the next.
    const struct {
        std::string bytes;
        const char* named;
    } cases[] = {
        {title_set.substr(0, 0xCC) + std::string("\x00\x00\x7F\xFF", 4) + title_set.substr(0xD0), "VTS_PGCIT"},
        {title_set.substr(0, 2048 + 100), "VTS_01_0.IFO"},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the loader opens the file.
        std::ofstream(damaged / "VTS_01_0.IFO", std::ios::binary | std::ios::trunc) << c.bytes;
        // A fresh object for each case, so nothing parsed from an earlier file can hide the
        // damage.
        disc::content::TDVDInformation broken;
        broken.BasePath = damaged.string();
        try {
            broken.LoadAll();
            ADD_FAILURE() << "a damaged file was read";
        } catch (const disc::content::EDVDInfoError& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
}

TEST(AuthorEngine, MenuButtonsLeadToTheirChaptersAndBack) {
    REQUIRE_TOOLS();
    constexpr int kButtons = 6;
    for (const Standard& s : {Standard{false, false}, Standard{true, true}}) {
        SCOPED_TRACE(s.tag());
        // As many chapters as buttons, so button k leads to chapter k without wrapping.
        const fs::path disc = Author("menu_" + s.tag(), s, kButtons, kButtons);
        DvdNavigator player(disc);
        const auto chapters = player.Chapters(1);
        ASSERT_EQ(chapters.size(), size_t(kButtons));
        const DvdPlace menu = player.Start();
        ASSERT_EQ(menu.domain, DvdDomain::kTitleSetMenu) << menu.Describe();
        // Compares numbers, rectangles and links as read back from the disc with the grid they
        // were authored from.
        EXPECT_EQ(player.Buttons(), Grid(kButtons));
        // The walk below covers the grid 1 2 / 3 4 / 5 6 and depends on its order, since each key
        // starts from the button the one before it reached: 1, 2, 4, 3, 5, 5, 6, 4, 2, 1, 1.
        EXPECT_EQ(player.SelectedButton(), 1);
        EXPECT_EQ(player.Right(), 2);
        EXPECT_EQ(player.Down(), 4);
        EXPECT_EQ(player.Left(), 3);
        EXPECT_EQ(player.Down(), 5);
        EXPECT_EQ(player.Down(), 5) << "the bottom row leads to itself";
        EXPECT_EQ(player.Right(), 6);
        EXPECT_EQ(player.Up(), 4);
        EXPECT_EQ(player.Up(), 2);
        EXPECT_EQ(player.Left(), 1);
        EXPECT_EQ(player.Up(), 1);
        for (int k = 1; k <= kButtons; ++k) {
            SCOPED_TRACE("button " + std::to_string(k));
            player.Select(k);
            const DvdPlace chapter = player.Activate();
            EXPECT_EQ(chapter.domain, DvdDomain::kTitle) << chapter.Describe();
            EXPECT_EQ(chapter.part, k) << chapter.Describe();
            // Exact equality, unlike the margin in the chapter test: both values come from the
            // same disc and must agree to the tick.
            EXPECT_EQ(chapter.time_in_title, chapters[size_t(k - 1)].start) << chapter.Describe();
            // Odd buttons let the chapter play to its end and even ones press the menu key during
            // it, so both ways back are covered in one pass.
            const DvdPlace back = k % 2 ? player.PlayOn() : player.MenuKey();
            EXPECT_EQ(back.domain, DvdDomain::kTitleSetMenu) << back.Describe();
            EXPECT_EQ(player.Buttons().size(), size_t(kButtons));
        }
    }
}

// Two menu pages: the root leads to chapter 1 and to page 2, page 2 to chapters 2 and 3 and back to
// the root. A chapter ends on the page it was chosen from, and the menu key goes there too.
TEST(AuthorEngine, ChaptersReturnToThePageTheyWereChosenFrom) {
    REQUIRE_TOOLS();
    const Standard s{false, false};
    const fs::path root = test::ProcessHome().MakeFolder("two_pages");
    CDiscAuthorEngine engine;
    engine.SetRootDir(root.string());
    auto* video = engine.CreateVideo(TitleVideo(s, 6).string(), TitleSound(6).string(), 150, false);
    std::vector<CDiscAuthorEngine::Program*> chapters;
    // The chapters are not put on the play list here, yet they must still be numbered 1 to 3 in
    // the order they were made, as the part checks below expect.
    for (int c = 0; c < 3; ++c) chapters.push_back(engine.CreateProgramForVideo(video, 50 * c, 50));
    auto* background = engine.CreateVideo(MenuBackground(s).string(), "", 25, false);
    const auto grid2 = Grid(2), grid3 = Grid(3);
    auto* first = engine.CreateMenu(2, background, false);
    auto* second = engine.CreateMenu(3, background, false);
    ASSERT_TRUE(engine.SetMenuHighlightBitmap(first, HighlightBitmap(s, grid2).string()));
    ASSERT_TRUE(engine.SetMenuHighlightBitmap(second, HighlightBitmap(s, grid3).string()));
    // Both pages are made before any button, because each page has a button that leads to the
    // other.
    auto* page1 = engine.CreateProgramForMenu(first);
    auto* page2 = engine.CreateProgramForMenu(second);
    // Targets stand in button order, so their counts must match the grids: two on the first page
    // and three on the second.
    const std::vector<CDiscAuthorEngine::Program*> targets1{chapters[0], page2}, targets2{chapters[1], chapters[2], page1};
    for (size_t k = 0; k < grid2.size(); ++k) {
        const DvdButton& b = grid2[k];
        auto* item = engine.CreateMenuItem(first, targets1[k]);
        ASSERT_TRUE(engine.SetMenuItemLink(item, b.x_start, b.y_start, b.x_end, b.y_end, b.up, b.down, b.left, b.right));
    }
    for (size_t k = 0; k < grid3.size(); ++k) {
        const DvdButton& b = grid3[k];
        auto* item = engine.CreateMenuItem(second, targets2[k]);
        ASSERT_TRUE(engine.SetMenuItemLink(item, b.x_start, b.y_start, b.x_end, b.y_end, b.up, b.down, b.left, b.right));
    }
    // Chapter 1 goes back to the root and the others to page 2, so an engine that returned
    // everything to the root page would fail below.
    engine.SetProgramReturnTarget(chapters[0], page1);
    engine.SetProgramReturnTarget(chapters[1], page2);
    engine.SetProgramReturnTarget(chapters[2], page2);
    ASSERT_TRUE(engine.BuildDVDImage()) << engine.LastError();

    DvdNavigator player(root / "VIDEO_TS");
    player.Start();
    // The two pages are told apart by their button grids, as both report the same menu domain.
    ASSERT_EQ(player.Buttons(), grid2);
    player.Select(2);
    DvdPlace at = player.Activate();
    EXPECT_EQ(at.domain, DvdDomain::kTitleSetMenu) << at.Describe();
    ASSERT_EQ(player.Buttons(), grid3) << "page 2";
    player.Select(2);
    at = player.Activate();
    EXPECT_EQ(at.part, 3) << at.Describe();
    at = player.PlayOn();
    EXPECT_EQ(at.domain, DvdDomain::kTitleSetMenu) << at.Describe();
    EXPECT_EQ(player.Buttons(), grid3) << "back on page 2";
    // Chapter 2 is left with the menu key, where chapter 3 above played to its end; both must come
    // back to page 2.
    player.Select(1);
    EXPECT_EQ(player.Activate().part, 2);
    player.MenuKey();
    EXPECT_EQ(player.Buttons(), grid3) << "the menu key also goes to page 2";
    player.Select(3);
    player.Activate();
    ASSERT_EQ(player.Buttons(), grid2) << "page 2's third button leads to the root";
    player.Select(1);
    EXPECT_EQ(player.Activate().part, 1);
    player.PlayOn();
    EXPECT_EQ(player.Buttons(), grid2) << "chapter 1 returns to the root";
}

// The build reports rising progress to 100; a client that answers stop ends it with the stop error.
TEST(AuthorEngine, ReportsProgressAndStopsWhenAsked) {
    REQUIRE_TOOLS();
    for (const bool stop : {false, true}) {
        // The two runs use folders of their own, so the absence of VIDEO_TS.IFO after a stop
        // cannot be blurred by the whole build.
        SCOPED_TRACE(stop ? "stopped" : "whole");
        const fs::path root = test::ProcessHome().MakeFolder(stop ? "progress_stopped" : "progress");
        CDiscAuthorEngine engine;
        engine.SetRootDir(root.string());
        auto* video = engine.CreateVideo(TitleVideo({false, false}, 4).string(), TitleSound(4).string(), 100, false);
        engine.CreateProgramForVideo(video, 0, 100);
        std::vector<int> seen;
        // Returning false asks the engine to stop. The function holds a reference to seen, which
        // therefore has to live until the build returns.
        engine.on_progress = [&](int percent) {
            seen.push_back(percent);
            return !stop;
        };
        EXPECT_EQ(engine.BuildDVDImage(), !stop) << engine.LastError();
        ASSERT_FALSE(seen.empty());
        // Equal neighbours pass too: progress may repeat a value but never fall.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        if (stop) {
            // The very first answer is stop, so a second report would mean that the build went on
            // regardless.
            EXPECT_EQ(seen.size(), 1u);
            ASSERT_GE(engine.ErrorCount(), 1u);
            // Errors are counted from 1 here, not from 0. Code 61 is the stop error, which the
            // test of failed makes also looks for in the log.
            EXPECT_EQ(engine.GetError(1)->code, 61);
            EXPECT_FALSE(fs::exists(root / "VIDEO_TS" / "VIDEO_TS.IFO"));
        } else {
            EXPECT_EQ(seen.back(), 100);
            EXPECT_EQ(engine.GetCompileProgress(), 100);
        }
    }
}

// One title of `seconds` in two chapters into `root`, calling `progress` at each step.
bool BuildTitle(const fs::path& root, int seconds, std::function<bool(int)> progress = nullptr,
                std::string* error = nullptr) {
    // The stream is PAL, so 25 frames a second hold without rounding.
    const int64_t frames = seconds * 25;
    CDiscAuthorEngine engine;
    engine.SetRootDir(root.string());
    auto* video = engine.CreateVideo(TitleVideo({false, false}, seconds).string(), TitleSound(seconds).string(), frames, false);
    engine.AddProgramToPlayList(engine.CreateProgramForVideo(video, 0, frames / 2));
    // The second chapter takes what remains instead of another half, so an odd number of frames
    // loses none: 75 would split into 37 and 38.
    engine.AddProgramToPlayList(engine.CreateProgramForVideo(video, frames / 2, frames - frames / 2));
    engine.on_progress = std::move(progress);
    const bool built = engine.BuildDVDImage();
    // The message is copied out before the engine goes out of scope. A failure is returned and not
    // recorded, because several callers expect one.
    if (error) *error = engine.LastError();
    return built;
}

// Every file of a folder tree by its path within it, and the names that stand beside it.
std::map<std::string, std::string> TreeBytes(const fs::path& root) {
    std::map<std::string, std::string> files;
    // A missing folder gives an empty map instead of an exception, so a disc that vanished shows
    // as a difference.
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "(folder)";
    return files;
}

// Names in a folder except those that begin with a dot. The engine works in folders with such
// names, so what is left is what a user would see as results.
std::set<std::string> VisibleNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string()[0] != '.') names.insert(entry.path().filename().string());
    return names;
}

// A make killed at any moment of its own progress leaves the disc that was there as it was, with
// no file of its own under a final name; the next make gives the bytes of a clean one.
TEST(AuthorEngine, AMakeKilledMidwayLeavesTheOldDiscAsItWas) {
    REQUIRE_TOOLS();
    // The reference disc is made in an untouched folder. Making it first also means that the
    // six-second streams exist before any child starts, so a killed child does not leave one of
    // them half written.
    const fs::path clean = test::ProcessHome().MakeFolder("kill_clean");
    ASSERT_TRUE(BuildTitle(clean, 6));
    const auto made = TreeBytes(clean / "VIDEO_TS");
    const fs::path root = test::ProcessHome().MakeFolder("kill_over");
    ASSERT_TRUE(BuildTitle(root, 4));
    const auto old = TreeBytes(root / "VIDEO_TS");
    // The old disc has 4 seconds and the new one 6. Were their bytes equal, the checks below could
    // not tell an untouched disc from a replaced one.
    ASSERT_NE(old, made);
    // Multiplexing runs to 90, joining the menus to 92, the information files to 96.
    for (const int moment : {1, 45, 89, 92, 96}) {
        SCOPED_TRACE(moment);
        // The build runs in a child process because it is going to be killed. SIGKILL cannot be
        // caught, so no destructor or cleanup of the engine runs, just as when the machine's user
        // kills the program.
        const pid_t child = fork();
        if (child == 0) {
            BuildTitle(root, 6, [moment](int percent) {
                // At or above, not equal: a percentage may be skipped between two reports.
                if (percent >= moment) raise(SIGKILL);
                return true;
            });
            // Reached only when the build ended without the kill. The wait below then sees a
            // normal exit and the test fails. _exit skips the exit handlers and buffered output
            // that the child inherited from the test process.
            _exit(3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // The old disc must match byte for byte after each kill. The loop kills in the same folder
        // time after time, so leftovers of earlier kills are present in the later rounds.
        EXPECT_EQ(TreeBytes(root / "VIDEO_TS"), old);
        EXPECT_EQ(VisibleNames(root), std::set<std::string>{"VIDEO_TS"});
    }
    ASSERT_TRUE(BuildTitle(root, 6));
    // Equal to the clean disc, so neither the old disc nor the remains of five killed makes may
    // influence the result.
    EXPECT_EQ(TreeBytes(root / "VIDEO_TS"), made);
    // The killed makes' work folders went with it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

// A failed make keeps the old disc and leaves nothing of its own; a second make into a folder that
// a make holds is refused plainly and harms neither.
TEST(AuthorEngine, AFailedOrSecondMakeLeavesTheFolderAsItWas) {
    REQUIRE_TOOLS();
    const fs::path root = test::ProcessHome().MakeFolder("second_make");
    ASSERT_TRUE(BuildTitle(root, 4));
    const auto old = TreeBytes(root / "VIDEO_TS");
    {
        // Stands in for another make that is using the folder. The braces end the lock before the
        // next builds, which would otherwise be refused for this reason and not for their own.
        FolderLock held(root.string());
        ASSERT_TRUE(held.IsHeld());
        std::string error;
        EXPECT_FALSE(BuildTitle(root, 6, nullptr, &error));
        EXPECT_NE(error.find("is in use"), std::string::npos) << error;
    }
    EXPECT_EQ(TreeBytes(root / "VIDEO_TS"), old);
    // Stopped midway, and failed on a sound the disc cannot carry.
    EXPECT_FALSE(BuildTitle(root, 6, [](int percent) { return percent < 50; }));
    EXPECT_EQ(TreeBytes(root / "VIDEO_TS"), old);
    CDiscAuthorEngine engine;
    engine.SetRootDir(root.string());
    // Sound on a DVD runs at 48 or 96 kHz, so a sine at 44.1 kHz has no place on it.
    const fs::path bad = Make("bad44100.ac3", {"-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "1", "-c:a", "ac3"});
    engine.AddProgramToPlayList(engine.CreateProgramForVideo(
        engine.CreateVideo(TitleVideo({false, false}, 4).string(), bad.string(), 100, false), 0, 100));
    EXPECT_FALSE(engine.BuildDVDImage());
    // The message must not show the path of the hidden work folder, which is gone by the time
    // anyone reads it.
    EXPECT_EQ(engine.LastError().find("/.VIDEO_TS."), std::string::npos) << engine.LastError();
    EXPECT_EQ(TreeBytes(root / "VIDEO_TS"), old);
    // Of the failed makes only the mux error log is left, in the disc's folder, and it holds the
    // reasons of each; no work folder or work file stays.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
    // The two entries counted above are both visible ones, so no hidden work folder is among them.
    EXPECT_EQ(VisibleNames(root), (std::set<std::string>{"DVDTmp", "VIDEO_TS"}));
    EXPECT_EQ(VisibleNames(root / "DVDTmp"), std::set<std::string>{"muxerrorlog.txt"});
    // The log has to carry over from one make to the next: it must hold the stop and, from a later
    // engine object, the sound that was refused.
    const std::string log = ReadFile(root / "DVDTmp" / "muxerrorlog.txt");
    EXPECT_NE(log.find("error = 61"), std::string::npos) << log;  // the make that was stopped
    EXPECT_NE(log.find("bad44100.ac3"), std::string::npos) << log;
}

// Titles of one title set share their picture format and sound: a 16:9 title after a 4:3 one is
// refused with the file's name, and no information file is written.
TEST(AuthorEngine, RefusesTitlesThatCannotShareATitleSet) {
    REQUIRE_TOOLS();
    const fs::path root = test::ProcessHome().MakeFolder("mixed_titles");
    CDiscAuthorEngine engine;
    engine.SetRootDir(root.string());
    auto* narrow = engine.CreateVideo(TitleVideo({false, false}, 2).string(), TitleSound(2).string(), 50, false);
    // Size, rate and length match the first title, so the 16:9 aspect is the one difference in
    // picture format that can cause the refusal.
    const fs::path wide = Make("title_pal_wide2.m2v", {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-t", "2",
                                                      "-c:v", "mpeg2video", "-g", "10", "-b:v", "4M", "-maxrate", "8M",
                                                      "-bufsize", "1835k", "-aspect", "16:9", "-f", "mpeg2video"});
    auto* other = engine.CreateVideo(wide.string(), TitleSound(2).string(), 50, false);
    engine.CreateProgramForVideo(narrow, 0, 50);
    engine.CreateProgramForVideo(other, 0, 50);
    EXPECT_FALSE(engine.BuildDVDImage());
    // The message names the second file, the one that does not fit the format set by the first.
    EXPECT_NE(engine.LastError().find(wide.string()), std::string::npos) << engine.LastError();
    EXPECT_NE(engine.LastError().find("picture format"), std::string::npos) << engine.LastError();
    EXPECT_FALSE(fs::exists(root / "VIDEO_TS" / "VIDEO_TS.IFO"));
}

// A title without sound shares the title set with titles that have it: the set announces the
// sound stream, and only the chains of titles that carry it mark it available.
TEST(AuthorEngine, ATitleWithoutSoundSharesTheTitleSet) {
    REQUIRE_TOOLS();
    const fs::path root = test::ProcessHome().MakeFolder("silent_title");
    CDiscAuthorEngine engine;
    engine.SetRootDir(root.string());
    const Standard pal{false, false};
    // An empty sound path makes a video without sound. Two separate videos give two titles, where
    // chapters of one video would share a title.
    auto* silent = engine.CreateVideo(TitleVideo(pal, 2).string(), "", 50, false);
    auto* sounding = engine.CreateVideo(TitleVideo(pal, 2).string(), TitleSound(2).string(), 50, false);
    // The order on the play list matters twice below: the silent title is chain 0 and title 1, and
    // it plays on into the other.
    engine.AddProgramToPlayList(engine.CreateProgramForVideo(silent, 0, 50));
    engine.AddProgramToPlayList(engine.CreateProgramForVideo(sounding, 0, 50));
    ASSERT_TRUE(engine.BuildDVDImage()) << engine.LastError();
    disc::content::TDVDInformation info;
    info.BasePath = (root / "VIDEO_TS").string();
    info.LoadAll();
    ASSERT_EQ(info.TitleSetCount(), 1);
    disc::content::TVideoTitleSet* set = info.TitleSet(0);
    // One stream for the whole set, though just one of its two titles carries it.
    ASSERT_EQ(set->AudioStreams->ComponentCount(), 1);
    ASSERT_EQ(set->ProgramChains->ComponentCount(), 2);
    EXPECT_FALSE(set->ProgramChains->Items(0)->AudioStreams[0].Available) << "the silent title offers no sound";
    EXPECT_TRUE(set->ProgramChains->Items(1)->AudioStreams[0].Available);
    const std::string listed = Lsdvd(root / "VIDEO_TS");
    EXPECT_NE(listed.find("Title: 02"), std::string::npos) << listed;
    DvdNavigator nav(root / "VIDEO_TS");
    EXPECT_EQ(nav.TitleCount(), 2);
    EXPECT_EQ(nav.Start().title, 1);
    EXPECT_EQ(nav.PlayOn().title, 2) << "the silent title plays on into the next";
}

// Linear PCM at 96 kHz, as ffmpeg and sox write it (an extensible header for more than 16 bits or
// 48 kHz, and sox's with a "fact" chunk), goes on the disc as it is: the title set's attributes, as
// the disc reading library reads them, give its rate and sample size, and ffmpeg reads the same
// samples at that rate from the VOB.
TEST(AuthorEngine, SoundAt96kHzIsCarriedAndAnnouncedAtItsRate) {
    REQUIRE_TOOLS();
    // sox is optional: without it the test still runs, with the three ffmpeg cases.
    const bool have_sox = test::HaveTool("sox");
    struct Case {
        const char* name;
        std::vector<std::string> tool;  // writes the file named last
        int quantization;               // the attribute's code: 0 16 bits, 1 20 bits, 2 24 bits
        int sample_frequency;           // 0 48 kHz, 1 96 kHz
    };
    // Left and right get different tones, 440 and 660 Hz, so swapped channels would also show up
    // when the samples are compared.
    const std::string tone = "aevalsrc=0.7*sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=96000:d=2";
    std::vector<Case> cases = {
        {"ffmpeg 16 bits", {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", tone, "-c:a", "pcm_s16le"}, 0, 1},
        {"ffmpeg 24 bits", {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", tone, "-c:a", "pcm_s24le"}, 2, 1},
        {"ffmpeg 24 bits at 48 kHz",
         {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", tone, "-ar", "48000", "-c:a", "pcm_s24le"}, 2, 0},
    };
    if (have_sox) {
        cases.push_back({"sox 16 bits", {"sox", "-n", "-r", "96000", "-b", "16", "-c", "2"}, 0, 1});
        cases.push_back({"sox 24 bits", {"sox", "-n", "-r", "96000", "-b", "24", "-c", "2"}, 2, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The element's distance from the start of the vector gives its index, which works because
        // the loop takes each case by reference.
        const std::string tag = std::to_string(&c - cases.data());
        const fs::path wave = test::ProcessHome().Root() / ("hd" + tag + ".wav");
        std::vector<std::string> argv = c.tool;
        argv.push_back(wave.string());
        // sox expects its effects after the output file, so the two-second tone is added behind
        // the path, where ffmpeg's arguments come before it.
        if (argv.front() == "sox") {
            for (const char* word : {"synth", "2", "sine", "440", "vol", "0.5"}) argv.push_back(word);
        }
        const auto made = test::RunTool(argv);
        ASSERT_TRUE(made.ok()) << made.output;
        const fs::path root = test::ProcessHome().MakeFolder("hd_sound_" + tag);
        CDiscAuthorEngine engine;
        engine.SetRootDir(root.string());
        auto* title = engine.CreateVideo(TitleVideo({false, false}, 2).string(), wave.string(), 0, true);
        ASSERT_NE(title, nullptr) << engine.LastError();
        // The length reaches far past the two seconds of video. The build must take that as
        // running to the end, since the comparison below needs the whole sound.
        engine.AddProgramToPlayList(engine.CreateProgramForVideo(title, 0, INT32_MAX));
        ASSERT_TRUE(engine.BuildDVDImage()) << engine.LastError();
        dvd_reader_t* dvd = DVDOpen((root / "VIDEO_TS").c_str());
        ASSERT_NE(dvd, nullptr);
        // Opens title set 1; number 0 would be the disc's own information file, which lists no
        // title sound.
        ifo_handle_t* ifo = ifoOpen(dvd, 1);
        ASSERT_NE(ifo, nullptr);
        ASSERT_EQ(ifo->vtsi_mat->nr_of_vts_audio_streams, 1);
        // Copied by value because ifoClose frees the structure it comes from.
        const audio_attr_t audio = ifo->vtsi_mat->vts_audio_attr[0];
        ifoClose(ifo);
        DVDClose(dvd);
        EXPECT_EQ(int(audio.audio_format), 4) << "linear PCM";
        EXPECT_EQ(int(audio.quantization), c.quantization);
        EXPECT_EQ(int(audio.sample_frequency), c.sample_frequency);
        // The format stores the number of channels less one, so stereo is stored as 1.
        EXPECT_EQ(int(audio.channels) + 1, 2);
        const fs::path vob = root / "VIDEO_TS" / "VTS_01_1.VOB";
        const auto rate = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                         "stream=sample_rate", "-of", "csv=p=0", vob.string()});
        // Only the text up to the first line break is compared, as ffprobe ends its entry with
        // one.
        EXPECT_EQ(rate.output.substr(0, rate.output.find('\n')), c.sample_frequency == 1 ? "96000" : "48000");
        // Decodes to 32-bit samples, wide enough for 16 and 24 bits without loss, so equal output
        // means equal samples.
        const auto samples = [](const fs::path& file, const char* map) {
            return test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", map, "-f", "s32le", "-"})
                .output;
        };
        const std::string given = samples(wave, "0:a");
        // The check for emptiness matters: two failed runs would both give nothing and pass as
        // equal. EXPECT_TRUE keeps the samples out of the failure message.
        EXPECT_TRUE(!given.empty() && samples(vob, "0:a") == given) << "the disc's samples differ from the file's";
    }
}

// Works on plain files alone, so it runs where ffmpeg and lsdvd are absent.
TEST(AuthorEngine, JoinsFilesWholeOrLeavesNothing) {
    const fs::path dir = test::ProcessHome().MakeFolder("join");
    std::ofstream(dir / "a", std::ios::binary) << "first ";
    std::ofstream(dir / "b", std::ios::binary) << "second";
    std::string error;
    ASSERT_TRUE(JoinFiles({(dir / "a").string(), (dir / "b").string()}, (dir / "ab").string(), &error)) << error;
    EXPECT_EQ(ReadFile(dir / "ab"), "first second");
    // The missing file comes second, after the first could already have been copied, so a partly
    // written target must be removed again.
    EXPECT_FALSE(JoinFiles({(dir / "a").string(), (dir / "none").string()}, (dir / "half").string(), &error));
    EXPECT_NE(error.find("none"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "half"));
    // Emptied so that the next check proves a new reason was given and does not pass on the old
    // one.
    error.clear();
    EXPECT_FALSE(JoinFiles({(dir / "a").string()}, (dir / "no_folder" / "x").string(), &error));
    EXPECT_FALSE(error.empty());
}

// Calls that cannot make a disc are refused with a reason, and a project without chapters builds
// nothing.
TEST(AuthorEngine, RefusesWhatCannotBeAuthored) {
    REQUIRE_TOOLS();
    const fs::path root = test::ProcessHome().MakeFolder("refused");
    CDiscAuthorEngine engine;
    engine.SetRootDir(root.string());
    EXPECT_EQ(engine.CreateVideo((root / "none.m2v").string(), "", 0, false), nullptr);
    EXPECT_NE(engine.LastError().find("none.m2v"), std::string::npos) << engine.LastError();
    auto* video = engine.CreateVideo(TitleVideo({false, false}, 4).string(), "", 100, false);
    ASSERT_NE(video, nullptr);
    // The video has frames 0 to 99, so a start at 100 is the first position past the end.
    EXPECT_EQ(engine.CreateProgramForVideo(video, 100, 10), nullptr) << "past the video's end";
    // A DVD menu holds at most 36 buttons, which makes 37 the smallest count to refuse.
    EXPECT_EQ(engine.CreateMenu(37, video, false), nullptr) << "more buttons than a menu holds";
    auto* menu = engine.CreateMenu(1, video, false);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(engine.BuildDVDImage());
    EXPECT_NE(engine.LastError().find("no chapter"), std::string::npos) << engine.LastError();
    EXPECT_FALSE(fs::exists(root / "VIDEO_TS" / "VIDEO_TS.IFO"));
    // The same engine goes on after the failed build. With a chapter present the build gets past
    // the earlier reason and must now name the next one.
    auto* chapter = engine.CreateProgramForVideo(video, 0, 100);
    ASSERT_NE(engine.CreateMenuItem(menu, chapter), nullptr);
    EXPECT_EQ(engine.CreateMenuItem(menu, chapter), nullptr) << "a second button on a page of one";
    EXPECT_FALSE(engine.BuildDVDImage()) << "a page without its highlight bitmap";
    EXPECT_NE(engine.LastError().find("highlight bitmap"), std::string::npos) << engine.LastError();
}

// A stream that the disc cannot carry is refused by name with the reason, before any information file
// could promise what the VOBs do not hold; an error that the multiplexer files fails the build even
// where it went on past it.
TEST(AuthorEngine, RefusesStreamsTheDiscCannotCarryWithTheReason) {
    REQUIRE_TOOLS();
    const fs::path video = TitleVideo({false, false}, 4);
    const std::string bytes = ReadFile(video);
    // Writes altered bytes under a name of their own in the home folder, so the shared source
    // stream stays intact for other tests.
    const auto variant = [&](const std::string& name, std::string content) {
        const fs::path path = test::ProcessHome().Root() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    };
    std::string huge = bytes;
    // The start code of the MPEG sequence header. The explicit length is needed because the
    // literal begins with zero bytes and would otherwise be an empty string.
    const size_t header = huge.find(std::string("\0\0\1\xB3", 4));
    ASSERT_NE(header, std::string::npos);
    // The three bytes after the start code hold width and height in 12 bits each. All ones give
    // 4095 x 4095, while the frame rate behind them stays at 25.
    huge.replace(header + 4, 3, "\xFF\xFF\xFF");
    // Cut inside the first B picture after a P picture of the second GOP: the other B pictures that
    // the P picture promised never come.
    std::vector<size_t> pictures;
    // Collects where each picture starts, in the order of the stream, which for B pictures differs
    // from the order of display.
    for (size_t at = bytes.find(std::string("\0\0\1\0", 4)); at != std::string::npos;
         at = bytes.find(std::string("\0\0\1\0", 4), at + 4))
        pictures.push_back(at);
    // The picture type follows a 10-bit picture number, so it sits in bits 3 to 5 of the second
    // byte after the start code: 1 for I, 2 for P and 3 for B.
    const auto type = [&](size_t k) { return (uint8_t(bytes[pictures[k] + 5]) >> 3) & 7; };
    // A GOP has ten pictures here, so index 12 is the third picture of the second GOP and the
    // search starts past the first one.
    size_t b = 12;
    while (b + 1 < pictures.size() && !(type(b - 1) == 2 && type(b) == 3)) ++b;
    // Fails when the search ran out of pictures, and makes sure that there is a next picture to
    // measure the cut by.
    ASSERT_LT(b + 1, pictures.size());
    // Halfway between the start of this picture and the start of the next, so the stream ends
    // inside the picture's data and not at a clean boundary.
    const std::string cut = variant("cut.m2v", bytes.substr(0, (pictures[b] + pictures[b + 1]) / 2));
    const fs::path ntsc576 = Make("ntsc576.m2v", {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=30000/1001", "-t", "1",
                                                  "-c:v", "mpeg2video", "-b:v", "4M", "-maxrate", "8M", "-bufsize",
                                                  "1835k", "-f", "mpeg2video"});
    // A complete WAV header whose data chunk has length zero. The length of 44 keeps the zero
    // bytes that would otherwise end the string.
    std::string empty_wave("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\1\0\2\0\x80\xBB\0\0\0\xEE\2\0\4\0\x10\0data\0\0\0\0", 44);
    const std::string no_samples = variant("no_samples.wav", empty_wave);
    struct Case {
        const char* name;
        std::string video, audio;
        int64_t chapter;  // a second chapter's first frame; 0 for none
        bool at_create;   // refused when the video is made, else when the disc is built
        const char* reason;
    };
    const Case cases[] = {
        {"chapter past the end", video.string(), "", 2500, true, "lies past the end of"},
        {"4095 lines", variant("huge.m2v", huge), "", 0, true, "is 4095 x 4095 at 25"},
        {"576 lines at 29.97", ntsc576.string(), "", 0, true, "is 720 x 576 at 29.97"},
        {"sound without samples", video.string(), no_samples, 0, true, "holds no sound"},
        {"folder for a video", test::ProcessHome().Root().string(), "", 0, true, "is not a file"},
        {"stream cut in a picture", cut, "", 0, false, "Invalid GOP Syntax"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = test::ProcessHome().MakeFolder(std::string("cannot_carry_") + std::to_string(&c - cases));
        CDiscAuthorEngine engine;
        engine.SetRootDir(root.string());
        auto* title = engine.CreateVideo(c.video, c.audio, 0, false);
        // The cases part here into three ways of refusal: when the video is made, when a second
        // chapter is added, and when the disc is built.
        if (c.at_create && c.chapter == 0) {
            EXPECT_EQ(title, nullptr);
            EXPECT_NE(engine.LastError().find(c.reason), std::string::npos) << engine.LastError();
            // The message has to name the file at fault: the sound when the case has one, else the
            // video.
            EXPECT_NE(engine.LastError().find(fs::path(c.audio.empty() ? c.video : c.audio).filename().string()),
                      std::string::npos)
                << engine.LastError();
            continue;
        }
        ASSERT_NE(title, nullptr) << engine.LastError();
        // For the chapter case the first program asks for 2500 frames of a video that has 100 and
        // is still accepted; just a chapter that starts at frame 2500 is refused.
        ASSERT_NE(engine.CreateProgramForVideo(title, 0, c.chapter > 0 ? c.chapter : INT32_MAX), nullptr);
        if (c.chapter > 0) {
            EXPECT_EQ(engine.CreateProgramForVideo(title, c.chapter, 10), nullptr);
            EXPECT_NE(engine.LastError().find(c.reason), std::string::npos) << engine.LastError();
            continue;
        }
        EXPECT_FALSE(engine.BuildDVDImage());
        EXPECT_NE(engine.LastError().find(c.reason), std::string::npos) << engine.LastError();
        // Only the cut stream gets this far, so its name can stand here as a constant.
        EXPECT_NE(engine.LastError().find("cut.m2v"), std::string::npos) << engine.LastError();
        // The multiplexer's complaint has to reach the user as a single line.
        EXPECT_EQ(engine.LastError().find('\n'), std::string::npos) << engine.LastError();
        EXPECT_FALSE(fs::exists(root / "VIDEO_TS" / "VTS_01_0.IFO"));
    }
}

// An MPEG-1 stream whose header marks its rate as variable is no stream above 9.8 Mbit/s.
TEST(AuthorEngine, TakesAnMpeg1StreamOfVariableRate) {
    REQUIRE_TOOLS();
    const fs::path video = Make("variable.m1v", {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-t", "2",
                                                 "-aspect", "4:3", "-c:v", "mpeg1video", "-b:v", "200k", "-f",
                                                 "mpeg1video"});
    const std::string bytes = ReadFile(video);
    const size_t header = bytes.find(std::string("\0\0\1\xB3", 4));
    ASSERT_NE(header, std::string::npos);
    // The bit rate is an 18-bit field: two whole bytes and the top two bits of a third. All ones
    // mark a variable rate. Read as a number in units of 400 bit/s it would be 104857200 bit/s,
    // far above the limit, so the engine must not take it literally. The check makes sure that the
    // encoder really wrote this mark.
    ASSERT_EQ(uint8_t(bytes[header + 8]) << 10 | uint8_t(bytes[header + 9]) << 2 | uint8_t(bytes[header + 10]) >> 6,
              0x3FFFF)
        << "the encoder marks the rate as variable";
    const fs::path root = test::ProcessHome().MakeFolder("variable_rate");
    CDiscAuthorEngine engine;
    engine.SetRootDir(root.string());
    auto* title = engine.CreateVideo(video.string(), TitleSound(2).string(), 0, false);
    ASSERT_NE(title, nullptr) << engine.LastError();
    ASSERT_NE(engine.CreateProgramForVideo(title, 0, INT32_MAX), nullptr);
    EXPECT_TRUE(engine.BuildDVDImage()) << engine.LastError();
    EXPECT_TRUE(fs::exists(root / "VIDEO_TS" / "VTS_01_0.IFO"));
}

// A highlight bitmap must be the disc's frame: a PAL-sized one on an NTSC disc, or one of the
// right height but another width, is refused by name before any file is written.
TEST(AuthorEngine, RefusesAHighlightBitmapOfAnotherFrameSize) {
    REQUIRE_TOOLS();
    const Standard ntsc{true, false};
    const fs::path narrow = test::ProcessHome().Root() / "highlight_narrow.bmp";
    {
        Dib dib;
        // The height is right for NTSC and the width is 16 pixels short, so a check of the height
        // alone would let it through.
        ASSERT_TRUE(dib.Create(704, 480, 8));
        ASSERT_TRUE(dib.SaveToFile(narrow.string()));
    }
    const struct {
        const char* name;
        fs::path bitmap;
        const char* size;
    } cases[] = {
        {"pal_on_ntsc", HighlightBitmap(Standard{false, false}, Grid(1)), "720 x 576"},
        {"narrow", narrow, "704 x 480"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = test::ProcessHome().MakeFolder(std::string("wrong_bitmap_") + c.name);
        CDiscAuthorEngine engine;
        engine.SetRootDir(root.string());
        // 60 frames are the two seconds of an NTSC title, rounded from 59.94.
        auto* video = engine.CreateVideo(TitleVideo(ntsc, 2).string(), TitleSound(2).string(), 60, false);
        ASSERT_NE(video, nullptr) << engine.LastError();
        auto* chapter = engine.CreateProgramForVideo(video, 0, 60);
        engine.AddProgramToPlayList(chapter);
        auto* background = engine.CreateVideo(MenuBackground(ntsc).string(), "", 25, false);
        auto* menu = engine.CreateMenu(1, background, false);
        ASSERT_TRUE(engine.SetMenuHighlightBitmap(menu, c.bitmap.string()));
        auto* item = engine.CreateMenuItem(menu, chapter);
        // The rectangle is that of the single button in Grid(1), with all four directions leading
        // to itself. Apart from the bitmap the menu is complete, so nothing else can be the cause
        // of the refusal.
        ASSERT_TRUE(engine.SetMenuItemLink(item, 100, 80, 299, 139, 1, 1, 1, 1));
        engine.CreateProgramForMenu(menu);
        EXPECT_FALSE(engine.BuildDVDImage());
        const std::string error = engine.LastError();
        EXPECT_NE(error.find("highlight bitmap"), std::string::npos) << error;
        // The message has to give both sizes, the bitmap's and the frame's that was expected.
        EXPECT_NE(error.find(c.size), std::string::npos) << error;
        EXPECT_NE(error.find("720 x 480"), std::string::npos) << error;
        // The error log records the refusal; nothing else is written.
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && entry.path().filename() != "muxerrorlog.txt") {
                ADD_FAILURE() << "written for a refused bitmap: " << entry.path();
            }
        }
    }
}

// Unsigned bytes, which the navigation parsers take and which compare with values such as 0xBB
// without a cast.
std::vector<uint8_t> Bytes(const fs::path& path) {
    const std::string text = ReadFile(path);
    return {text.begin(), text.end()};
}

// The sectors of a VOB whose pack carries a system header: its navigation packs.
std::vector<uint32_t> NavigationPacks(const std::vector<uint8_t>& vob) {
    // Sectors are 2048 bytes. The pack header fills the first 14, so a system header shows by its
    // start code 00 00 01 BB at offset 14. Sectors count from the start of the file, and an
    // incomplete one at the end is ignored.
    std::vector<uint32_t> sectors;
    for (size_t at = 0; at + 2048 <= vob.size(); at += 2048) {
        if (vob[at + 14] == 0 && vob[at + 15] == 0 && vob[at + 16] == 1 && vob[at + 17] == 0xBB) {
            sectors.push_back(uint32_t(at / 2048));
        }
    }
    return sectors;
}

// In each VOB, every navigation pack's PCI and DSI name the pack's own sector, its VOBU ends before
// the next pack, the next and previous VOBU links and the time search pointers land on navigation
// packs of the same cell, and a menu's packs carry its buttons with distinct selected and
// activated colours.
TEST(AuthorEngine, EveryNavigationPackAddressesItselfAndItsNeighbours) {
    REQUIRE_TOOLS();
    constexpr int kButtons = 3;
    const fs::path disc = Author("nav_packs", {false, false}, 3, kButtons);
    for (const char* name : {"VTS_01_0.VOB", "VTS_01_1.VOB"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> vob = Bytes(disc / name);
        const std::vector<uint32_t> packs = NavigationPacks(vob);
        ASSERT_FALSE(packs.empty());
        const std::set<uint32_t> nav(packs.begin(), packs.end());
        const bool menu = std::string(name) == "VTS_01_0.VOB";
        // All packs are parsed before any is checked, because the checks compare a pack with the
        // one after it.
        std::vector<pci_t> pcis(packs.size());
        std::vector<dsi_t> dsis(packs.size());
        for (size_t i = 0; i < packs.size(); ++i) {
            uint8_t* block = vob.data() + size_t(packs[i]) * 2048;
            // The PCI data start after the pack header of 14 bytes, the system header of 24, a
            // packet header of 6 and one byte for the substream, 45 in all.
            navRead_PCI(&pcis[i], block + 45);
            navRead_DSI(&dsis[i], block + DSI_START_BYTE);
        }
        int pointers = 0;
        for (size_t i = 0; i < packs.size(); ++i) {
            const uint32_t s = packs[i];
            const pci_t& pci = pcis[i];
            const dsi_t& dsi = dsis[i];
            ASSERT_EQ(pci.pci_gi.nv_pck_lbn, s);
            ASSERT_EQ(dsi.dsi_gi.nv_pck_lbn, s);
            // Cell and VOB numbers count from 1, so zero would mean that the field was never
            // filled in.
            EXPECT_GT(dsi.dsi_gi.vobu_c_idn, 0);
            EXPECT_GT(dsi.dsi_gi.vobu_vob_idn, 0);
            EXPECT_LT(pci.pci_gi.vobu_s_ptm, pci.pci_gi.vobu_e_ptm);
            // The last VOBU has no following pack and must run to the end of the file instead.
            const uint32_t next_pack = i + 1 < packs.size() ? packs[i + 1] : uint32_t(vob.size() / 2048);
            // The end address is the last sector counted from the pack itself: a pack at 10 with
            // an end of 4 covers 10 to 14, and the next starts at 15.
            EXPECT_EQ(s + dsi.dsi_gi.vobu_ea + 1, next_pack) << "the VOBU ends where the next begins";
            // The low 30 bits are the distance and the two above them are flags. All 30 set means
            // that there is no such VOBU in the cell.
            const uint32_t next = dsi.vobu_sri.next_vobu & 0x3FFFFFFF;
            if (next != SRI_END_OF_CELL) {
                EXPECT_EQ(s + next, next_pack);
                EXPECT_EQ(dsis[i + 1].dsi_gi.vobu_c_idn, dsi.dsi_gi.vobu_c_idn);
                ++pointers;
            } else if (i + 1 < packs.size()) {
                EXPECT_NE(dsis[i + 1].dsi_gi.vobu_c_idn, dsi.dsi_gi.vobu_c_idn) << "a cell ends only at its last VOBU";
            }
            const uint32_t previous = dsi.vobu_sri.prev_vobu & 0x3FFFFFFF;
            if (previous != SRI_END_OF_CELL) {
                // Links backwards are stored as positive distances, so they are subtracted.
                EXPECT_EQ(s - previous, packs[i - 1]);
            }
            // The tables hold 19 search pointers each way, for fixed steps in time. Which VOBU a
            // step should reach is not checked here, just that it lands on a navigation pack.
            for (int k = 0; k < 19; ++k) {
                const uint32_t ahead = dsi.vobu_sri.fwda[k] & 0x3FFFFFFF;
                if (ahead != SRI_END_OF_CELL) {
                    EXPECT_TRUE(nav.count(s + ahead)) << "forward pointer " << k;
                }
                const uint32_t behind = dsi.vobu_sri.bwda[k] & 0x3FFFFFFF;
                if (behind != SRI_END_OF_CELL) {
                    EXPECT_TRUE(nav.count(s - behind)) << "backward pointer " << k;
                }
            }
            if (menu) {
                // Zero in the low two bits would say that the pack has no highlight, and a player
                // would then show no buttons.
                EXPECT_NE(pci.hli.hl_gi.hli_ss & 3, 0);
                EXPECT_EQ(pci.hli.hl_gi.btn_ns, kButtons);
                // Entry 0 is the selected state and entry 1 the activated one. The upper 16 bits
                // hold four colour codes and the lower 16 their contrasts.
                const uint32_t selected = pci.hli.btn_colit.btn_coli[0][0];
                const uint32_t activated = pci.hli.btn_colit.btn_coli[0][1];
                EXPECT_NE(selected, activated);
                EXPECT_NE(selected >> 16, 0u) << "the selected state draws with colours of its own";
                // The menu's one subpicture unit lies in the first VOBU; later ones point back to it.
                const uint32_t sync = dsi.synci.sp_synca[0];
                // The top bit marks a distance backwards. The first VOBU points ahead to the unit
                // in itself, later ones set the bit and point back, so the two are turned into a
                // sector differently.
                const uint32_t unit = i == 0 ? s + sync : s - (sync & 0x7FFFFFFF);
                EXPECT_EQ(i == 0, (sync & 0x80000000) == 0);
                EXPECT_TRUE(unit > packs[0] && unit < (packs.size() > 1 ? packs[1] : next_pack)) << unit;
            } else {
                EXPECT_EQ(pci.hli.hl_gi.btn_ns, 0);
                EXPECT_NE(dsi.synci.a_synca[0], 0x3FFF) << "audio follows";
            }
        }
        if (!menu) {
            // The checks of forward links run only where a link exists. This one makes sure that
            // some did; the menu is exempt, as its cells may have a single VOBU.
            EXPECT_GT(pointers, 0);
        }
    }
}

// The decoded picture at the start of each chapter, as the player finds it, is the source frame of
// the chapter's time; ffmpeg reads the title VOB without a complaint.
TEST(AuthorEngine, EachChapterStartsOnItsFrame) {
    REQUIRE_TOOLS();
    constexpr int kChapters = 3;
    const Standard pal{false, false};
    const fs::path disc = Author("chapter_frames", pal, kChapters, 0);
    const fs::path vob = disc / "VTS_01_1.VOB";
    // Decodes the whole VOB and throws the pictures away. At this log level any output is a
    // complaint, so the text must be empty as well.
    const auto decoded = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", vob.string(), "-f", "null", "-"});
    EXPECT_TRUE(decoded.ok() && decoded.output.empty()) << decoded.output;
    const fs::path source = TitleVideo(pal, 2 * kChapters);
    // Takes frame n, counted from 0, as raw grey bytes. The comma is escaped because a bare one
    // would end the filter.
    auto frame = [](const fs::path& in, int n, const std::string& out) {
        const auto result = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", in.string(), "-vf",
                                           "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-f", "rawvideo",
                                           "-pix_fmt", "gray", out});
        EXPECT_TRUE(result.ok()) << result.output;
        return ReadFile(out);
    };
    // The mean difference per pixel, on a scale of 0 to 255. Empty or unequal pictures give a huge
    // value, so a failed extraction cannot pass as a match.
    auto difference = [](const std::string& a, const std::string& b) {
        double sum = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
        return a.size() == b.size() && !a.empty() ? sum / double(a.size()) : 1e9;
    };
    DvdNavigator player(disc);
    const std::string vob_bytes = ReadFile(vob);
    const fs::path work = test::ProcessHome().MakeFolder("chapter_frames_work");
    for (int k = 1; k <= kChapters; ++k) {
        SCOPED_TRACE("chapter " + std::to_string(k));
        const DvdPlace at = player.PlayPart(1, k);
        ASSERT_EQ(at.part, k) << at.Describe();
        const fs::path cut = work / ("from_" + std::to_string(k) + ".vob");
        // Drops everything before the sector where the player enters the chapter, so the first
        // picture ffmpeg decodes is the one a viewer would see first.
        std::ofstream(cut, std::ios::binary) << vob_bytes.substr(size_t(at.sector) * 2048);
        const std::string shown = frame(cut, 0, (work / ("shown_" + std::to_string(k))).string());
        // Two seconds at 25 frames are 50 per chapter, so the third chapter is due at frame 100 of
        // the source.
        const int n = 50 * (k - 1);
        const double exact = difference(shown, frame(source, n, (work / "exact").string()));
        const double later = difference(shown, frame(source, n + 1, (work / "later").string()));
        // The disc carries the source's own encoding, so the margin just has to absorb small
        // decoding differences. Because neighbouring frames of the pattern are also much alike,
        // the comparisons with the frames before and after are what pin down the exact one.
        EXPECT_LT(exact, 3.0);
        EXPECT_LT(exact, later) << "the chapter starts on a frame of its own";
        // The first chapter starts at frame 0 and has no earlier frame to compare with.
        if (n > 0) {
            EXPECT_LT(exact, difference(shown, frame(source, n - 1, (work / "earlier").string())));
        }
    }
}

}  // namespace
}  // namespace fw
