/*
 * Runs the fbox, unit conversion, cacheclear and fontlist commands through the language and checks
 * their values, errors, status messages and written text. The fixture fixes the screen box and
 * frame format that the conversions depend on and routes messages into a StatusLine. For fontlist,
 * RenamedFamily adds fonts under a chosen name while it lives, and a LearnBuffer set as the learn
 * document collects the lines written.
 */
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/recorder.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/title_archive.h"
#include "titler/render/glyph.h"
#include "titler/render/render_commands.h"
#include "titler/render/typeface.h"
#include "support/pattern.h"

namespace fw::titler {
namespace {

// Ordinary and fatal messages share one list, in the order shown.
struct StatusLine : MessageServices {
    std::vector<std::string> shown;
    void ShowMessage(const std::string& text, bool) override { shown.push_back(text); }
    void ShowFatal(const std::string& text) override { shown.push_back(text); }
};

struct RenderCommands : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallRenderCommands();
        SetMessageServices(&status);
        SetScreenBox(1000, 4.0 / 3.0);
        SetCurrentFrameFormat(FRAME_FORMAT{0, 0, 720, 576, 4.0 / 3.0});
    }
    // The status line is a member and dies after this, so the global has to drop it first.
    void TearDown() override { SetMessageServices(nullptr); }
    StatusLine status;
};

TEST_F(RenderCommands, FboxTakesTheScreenAndRefusesAnUpsideDownBox) {
    KVAL whole = k_execute("fbox");
    auto* box = dynamic_cast<FBOX*>(k_object_or_null(&whole));
    ASSERT_TRUE(box);
    // Without arguments the box covers the screen box, which is centred on zero: 1000 / 2 = 500 up
    // and 1333.33 / 2 = 666.67 to the left.
    EXPECT_DOUBLE_EQ(box->box.top, 500);
    EXPECT_DOUBLE_EQ(box->box.left, -1000 * 4.0 / 3.0 / 2);
    std::string error;
    k_execute_safe("fbox top=1 bottom=2", error);
    EXPECT_NE(error.find("top must be greater than bottom"), std::string::npos) << error;
    k_execute_safe("fbox left=5 right=2", error);
    EXPECT_NE(error.find("right must be greater than left"), std::string::npos) << error;
}

TEST_F(RenderCommands, ConvertsBetweenWorldUnitsAndPixels) {
    KVAL dot = k_execute("dot2world dot=360");
    EXPECT_DOUBLE_EQ(k_number(&dot), 0);
    KVAL left = k_execute("world2dot worlddot=-666.6666666666666");
    EXPECT_EQ(k_int(&left), 0);
    KVAL line = k_execute("world2line worldline=0");
    EXPECT_EQ(k_int(&line), 288);
    std::string error;
    // Dot 0 is refused here, although world2dot gives it for the left edge.
    k_execute_safe("dot2world dot=0", error);
    EXPECT_FALSE(error.empty());
    // A box has its top number below its bottom number, the reverse of what fbox demands, and the
    // round trip must restore it.
    KVAL round = k_execute("fbox2box fbox=(box2fbox box=(box top=10 bottom=100 left=20 right=200))");
    auto* back = dynamic_cast<KBOX*>(k_object_or_null(&round));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->top, 10);
    EXPECT_EQ(back->right, 200);
}

TEST_F(RenderCommands, CacheClearEmptiesTheCacheAndSaysSo) {
    k_execute("cacheclear");
    KVAL used = k_execute("@glyph_cache_used");
    EXPECT_EQ(k_int(&used), 0);
    EXPECT_EQ(status.shown.size(), 2u);
    KVAL limit = k_execute("@glyph_cache_max");
    EXPECT_GE(k_int(&limit), 5242880);
}

// Installs the four faces of an installed family once more under a family name of the test's
// choosing, for this process only.
struct RenamedFamily {
    // The name goes into the XML rules as it is, so the caller escapes it. The rules act while
    // font files are scanned and must therefore be loaded before the folder is added; ok needs
    // both calls to succeed.
    explicit RenamedFamily(const std::string& xml_family) {
        folder = std::filesystem::path(::testing::TempDir()) / "fontlist-faces";
        // copy_file throws when its target exists, so leftovers of an earlier run go first.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::string rules = "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>";
        for (const char* face : {"Regular", "Bold", "Italic", "BoldItalic"}) {
            const std::filesystem::path copy = folder / ("LiberationSans-" + std::string(face) + ".ttf");
            std::filesystem::copy_file("/usr/share/fonts/truetype/liberation/LiberationSans-" + std::string(face) +
                                           ".ttf",
                                       copy);
            rules += "<match target=\"scan\"><test name=\"file\"><string>" + copy.string() +
                     "</string></test><edit name=\"family\" mode=\"assign\" binding=\"same\"><string>" + xml_family +
                     "</string></edit></match>";
        }
        rules += "</fontconfig>";
        ok = FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(rules.c_str()),
                                            FcTrue) &&
             FcConfigAppFontAddDir(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(folder.c_str()));
        FontList::Get().Build(true);
    }
    // Takes the family out of the font list before its files are deleted.
    ~RenamedFamily() {
        FcConfigAppFontClear(FcConfigGetCurrent());
        FontList::Get().Build(true);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    bool ok = false;
};

TEST_F(RenderCommands, FontlistWritesAFontLineForEachFaceOfTheBTFamilies) {
    LearnBuffer window;
    LearnDocument* const before = GetLearnDocument();
    SetLearnDocument(&window);
    k_execute("fontlist");
    EXPECT_EQ("", window.Text()) << "no installed family ends in BT";
    {
        RenamedFamily renamed("Sample &quot;Q&quot; BT");
        ASSERT_TRUE(renamed.ok);
        ASSERT_TRUE(FontList::Get().Contains("Sample \"Q\" BT"));
        k_execute("fontlist");
        k_execute("fontlist");
    }
    SetLearnDocument(before);
    // Four faces, twice, numbered on through both runs.
    const test::Pattern line_form("font \"Sample \"\"Q\"\" BT\" (6[0-9]{4})( -b)?( -i)?");
    std::istringstream lines(window.Text());
    std::string line;
    std::vector<int> numbers;
    std::multiset<std::string> styles;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const test::Match match = line_form.Whole(line);
        ASSERT_TRUE(match) << line;
        numbers.push_back(std::stoi(match[1]));
        styles.insert(match[2] + match[3]);
    }
    ASSERT_EQ(8u, numbers.size()) << window.Text();
    EXPECT_GE(numbers.front(), 60001);
    for (std::size_t i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i - 1] + 1, numbers[i]);
    // Sorted by content, so the order of the faces is left open, but each of the four styles must
    // come twice.
    EXPECT_EQ((std::multiset<std::string>{"", "", " -b", " -b", " -i", " -i", " -b -i", " -b -i"}), styles);
}

}  // namespace
}  // namespace fw::titler
