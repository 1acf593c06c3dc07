/*
 * Checks the navigator against a small DVD built on the spot with ffmpeg, ImageMagick, spumux and
 * dvdauthor. The button grid is the single source for the pictures, the button map, the menu's
 * commands and the expected answers, so disc and tests can't drift apart on it. The tests share
 * one authored folder, but each opens its own player, so no position carries over from one to the
 * next. Where a tool is absent the disc tests are skipped.
 */
#include "support/dvd_navigator.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {
namespace {

namespace fs = std::filesystem;

// Also the title's length in seconds and the number of buttons. The grid and the chapter list in
// the dvdauthor XML are written out for four, so they have to change with it.
constexpr int kChapters = 4;
constexpr int kVobuTicks = 45000;  // half a second at 90 kHz

// The menu's buttons in a two by two grid, with the neighbours each arrow key leads to.
const DvdButton kGrid[] = {
    {1, 100, 299, 100, 199, 1, 3, 1, 2},
    {2, 400, 599, 100, 199, 2, 4, 1, 2},
    {3, 100, 299, 300, 399, 1, 3, 3, 4},
    {4, 400, 599, 300, 399, 2, 4, 3, 4},
};

// A failed assertion here returns from this helper only: the caller goes on to its next command,
// and the missing disc is caught by the check in REQUIRE_DISC_TOOLS.
void Run(const std::vector<std::string>& argv) {
    const auto result = RunTool(argv);
    ASSERT_TRUE(result.ok()) << argv[0] << ": " << result.output;
}

// Both button pictures are drawn from this one string, so their shapes match each other and the
// button map.
std::string Rectangles() {
    std::string draw;
    for (const auto& b : kGrid)
        draw += "rectangle " + std::to_string(b.x_start) + "," + std::to_string(b.y_start) + " " +
                std::to_string(b.x_end) + "," + std::to_string(b.y_end) + " ";
    return draw;
}

// A PAL disc from the outside authoring tool: a title of four one-second chapters that returns to
// the title set's root menu, whose still picture has a button for each chapter. Made once.
const fs::path& AuthoredDisc() {
    // The static's initialiser runs on the first call only, so later tests in the process get the
    // finished folder without authoring again.
    static const fs::path folder = [] {
        const fs::path dir = ProcessHome().MakeFolder("dvd_navigator");
        const auto at = [&](const char* name) { return (dir / name).string(); };
        // At 25 frames a second, a group of 5 pictures puts an entry point every 0.2 s, so there
        // is one close to each whole second where a chapter is to start.
        Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-f", "lavfi",
             "-i", "sine=frequency=440:sample_rate=48000", "-t", std::to_string(kChapters), "-target", "pal-dvd",
             "-g", "5", "-b:v", "1500k", "-aspect", "4:3", at("title.mpg")});
        Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:size=720x576:rate=25", "-f",
             "lavfi", "-i", "anullsrc=sample_rate=48000", "-t", "1", "-target", "pal-dvd", "-b:v", "1000k",
             "-aspect", "4:3", at("menu.mpg")});
        Run({"convert", "-size", "720x576", "xc:transparent", "-fill", "#ffff00", "-draw", Rectangles(),
             at("select.png")});
        Run({"convert", "-size", "720x576", "xc:transparent", "-fill", "#ff0000", "-draw", Rectangles(),
             at("highlight.png")});
        {
            // The block closes the stream, and so flushes the file, before spumux reads it.
            std::ofstream xml(at("buttons.xml"));
            xml << "<subpictures><stream><spu start=\"00:00:00.00\" force=\"yes\" highlight=\""
                << at("highlight.png") << "\" select=\"" << at("select.png") << "\">\n";
            for (const auto& b : kGrid)
                xml << "<button name=\"b" << b.number << "\" x0=\"" << b.x_start << "\" y0=\"" << b.y_start
                    << "\" x1=\"" << b.x_end << "\" y1=\"" << b.y_end << "\" up=\"b" << b.up << "\" down=\"b"
                    << b.down << "\" left=\"b" << b.left << "\" right=\"b" << b.right << "\"/>\n";
            xml << "</spu></stream></subpictures>\n";
        }
        // The shell is there for the redirections. The paths go in as its arguments $0, $1 and $2,
        // so they need no escaping inside the script.
        Run({"sh", "-c", "spumux -s 0 \"$0\" < \"$1\" > \"$2\"", at("buttons.xml"), at("menu.mpg"),
             at("menu_buttons.mpg")});
        {
            std::ofstream xml(at("disc.xml"));
            xml << "<dvdauthor dest=\"" << at("disc") << "\">\n"
                << "<vmgm><fpc>jump titleset 1 menu;</fpc></vmgm>\n"
                << "<titleset><menus><pgc entry=\"root\">\n";
            // The names repeat those in buttons.xml, which is how a command finds its rectangle:
            // b3 jumps to chapter 3.
            for (const auto& b : kGrid)
                xml << "<button name=\"b" << b.number << "\">jump title 1 chapter " << b.number << ";</button>\n";
            // The endless pause holds the one-second menu on screen until a button is chosen, and
            // the title's post command is what brings playback back to the menu.
            xml << "<vob file=\"" << at("menu_buttons.mpg") << "\" pause=\"inf\"/></pgc></menus>\n"
                << "<titles><pgc><vob file=\"" << at("title.mpg") << "\" chapters=\"0,0:01,0:02,0:03\"/>"
                << "<post>call menu;</post></pgc></titles></titleset>\n</dvdauthor>\n";
        }
        // Set in this process so that dvdauthor inherits it; it stays set for whatever runs
        // afterwards.
        setenv("VIDEO_FORMAT", "PAL", 1);
        Run({"dvdauthor", "-x", at("disc.xml")});
        return dir / "disc" / "VIDEO_TS";
    }();
    return folder;
}

// A macro because the skip and the assertion work by returning from the function they stand in,
// which has to be the test's own body. The disc is authored only once the tools are known to be
// there.
#define REQUIRE_DISC_TOOLS()                                                           \
    do {                                                                               \
        FW_REQUIRE_FFMPEG();                                                           \
        if (!HaveTool("dvdauthor") || !HaveTool("spumux") || !HaveTool("convert"))     \
            GTEST_SKIP() << "the outside authoring tools or ImageMagick are absent";   \
        ASSERT_TRUE(fs::exists(AuthoredDisc() / "VIDEO_TS.IFO"));                      \
    } while (false)

TEST(DvdNavigator, ListsTheChaptersAndLandsOnEach) {
    REQUIRE_DISC_TOOLS();
    DvdNavigator player(AuthoredDisc());
    EXPECT_EQ(player.TitleCount(), 1);
    const auto chapters = player.Chapters(1);
    ASSERT_EQ(chapters.size(), static_cast<size_t>(kChapters));
    // Sectors must rise from one chapter to the next; the first has nothing to be compared with.
    uint32_t last_sector = 0;
    for (int k = 1; k <= kChapters; ++k) {
        SCOPED_TRACE("chapter " + std::to_string(k));
        EXPECT_EQ(chapters[k - 1].part, k);
        // The authoring tool starts a chapter at the VOBU that holds its time.
        EXPECT_NEAR(chapters[k - 1].start, (k - 1) * 90000, kVobuTicks);
        const DvdPlace at = player.PlayPart(1, k);
        EXPECT_EQ(at.domain, DvdDomain::kTitle) << at.Describe();
        EXPECT_EQ(at.title_set, 1);
        EXPECT_EQ(at.title, 1);
        EXPECT_EQ(at.part, k);
        EXPECT_EQ(at.program, k);
        // The listed start may be off the whole second by the tolerance above, but the place
        // landed on must match the listed start exactly.
        EXPECT_EQ(at.time_in_title, chapters[k - 1].start) << at.Describe();
        if (k > 1) {
            EXPECT_GT(at.sector, last_sector);
        }
        last_sector = at.sector;
    }
}

TEST(DvdNavigator, ReachesTheMenuAndMovesBetweenItsButtons) {
    REQUIRE_DISC_TOOLS();
    DvdNavigator player(AuthoredDisc());
    const DvdPlace menu = player.Start();
    EXPECT_EQ(menu.domain, DvdDomain::kTitleSetMenu) << menu.Describe();
    EXPECT_EQ(menu.title_set, 1);
    EXPECT_EQ(player.Buttons(), std::vector<DvdButton>(std::begin(kGrid), std::end(kGrid)));
    EXPECT_EQ(player.SelectedButton(), 1);
    // A full turn of the grid, each key starting from the button the last one reached: 1, 2, 4, 3
    // and back to 1.
    EXPECT_EQ(player.Right(), 2);
    EXPECT_EQ(player.Down(), 4);
    EXPECT_EQ(player.Left(), 3);
    EXPECT_EQ(player.Up(), 1);
    EXPECT_EQ(player.Up(), 1);  // the top row leads nowhere higher
    player.Select(4);
    EXPECT_EQ(player.SelectedButton(), 4);
    EXPECT_THROW(player.Select(5), std::runtime_error);
}

// Each button leads to its chapter; the menu key, or the title's end, leads back.
TEST(DvdNavigator, ActivatedButtonsLandOnTheirChaptersAndComeBack) {
    REQUIRE_DISC_TOOLS();
    DvdNavigator player(AuthoredDisc());
    const auto chapters = player.Chapters(1);
    ASSERT_EQ(chapters.size(), static_cast<size_t>(kChapters));
    player.Start();
    for (int k = 1; k <= kChapters; ++k) {
        SCOPED_TRACE("button " + std::to_string(k));
        player.Select(k);
        const DvdPlace chapter = player.Activate();
        EXPECT_EQ(chapter.domain, DvdDomain::kTitle) << chapter.Describe();
        EXPECT_EQ(chapter.title, 1);
        EXPECT_EQ(chapter.part, k);
        EXPECT_EQ(chapter.time_in_title, chapters[k - 1].start) << chapter.Describe();
        // Both ways back are covered: chapters 1 and 3 play on to the title's end, 2 and 4 use the
        // menu key.
        const DvdPlace back = k % 2 ? player.PlayOn() : player.MenuKey();
        EXPECT_EQ(back.domain, DvdDomain::kTitleSetMenu) << back.Describe();
        // The buttons have to be there again before the next round can select one.
        EXPECT_EQ(player.Buttons().size(), static_cast<size_t>(kChapters));
    }
}

TEST(DvdNavigator, RefusesWhatIsNoDisc) {
    const fs::path empty = ProcessHome().MakeFolder("no_disc");
    // The folder exists but nothing has made a VIDEO_TS inside it.
    EXPECT_THROW(DvdNavigator{empty / "VIDEO_TS"}, std::runtime_error);
}

}  // namespace
}  // namespace fw::test
