#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/trace.h"
#include "platform/text/resource_library.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
    return fw::test::ReadFileBytes(path);
}

TEST(UiColors, TheTableIsReadFromTheColourSkin) {
    const auto log = test::ProcessHome().MakeFolder("ui_log") / "Message.log";
    trace::Open(log.string());
    const auto saved = resources::Chain();
    Ui ui;
    // No libraries in the chain: no colour skin, and the table keeps its values.
    resources::SetChain({});
    GetSkinCache()->Flush();
    ui.LoadColors();
    EXPECT_EQ(ui.GetColor110(), 0u);
    EXPECT_NE(ReadFile(log).find("Ui.cpp: Unable to load skin file for colors\n"), std::string::npos);

    for (const SIZE screen : {SIZE{800, 600}, SIZE{1600, 1200}}) {
        ResourceModules modules;
        modules.SetScreenSizeForTest(screen);
        ASSERT_TRUE(modules.Load());
        ui.LoadColors();
        EXPECT_EQ(ui.GetColor110(), 0xEEEAE8u);      // text of dialog controls: #e8eaee
        EXPECT_EQ(ui.GetColor120(), 0x2A2320u);      // their background: the panel, #20232a
        EXPECT_EQ(ui.GetColor1966080(), 0x7A5033u);  // the video track: #33507a
        EXPECT_EQ(ui.GetColor16384000(), 0xA8C62Fu); // the accent: #2fc6a8
    }
    EXPECT_EQ(ReadFile(log).find("Ui::GetColor() -- color not found\n"), std::string::npos);
    EXPECT_EQ(Ui::NoColor(), -1);
    GetSkinCache()->Flush();
    resources::SetChain(saved);
    trace::Close();
}

TEST(UiColors, ScreenLayoutAndCentring) {
    struct Case {
        SIZE skin;
        bool differs;
        Ui::Screen screen;
        RECT expected;
        POINT offset;
    };
    const Case cases[] = {
        // The 1600 skin on its own screen, with a 40-pixel panel at the bottom.
        {{1600, 1200}, false, {{0, 0, 1600, 1160}, 1200, 1600, 50}, {0, 0, 1590, 1100}, {288, 216}},
        // 1024 on a 1280 x 1024 screen: laid out at the skin's size, not centred.
        {{1024, 768}, true, {{0, 0, 1280, 1024}, 1024, 1280, 50}, {0, 0, 1024, 718}, {0, 0}},
        // A work area as high as the screen, moved down: nothing is uncovered.
        {{1280, 1024}, false, {{0, 40, 1280, 1064}, 1024, 1280, 50}, {0, 0, 1270, 974}, {128, 128}},
        {{800, 600}, false, {{0, 0, 800, 600}, 600, 800, 50}, {0, 0, 790, 550}, {0, 0}},
    };
    for (const auto& c : cases) {
        Ui ui;
        ui.ComputeScreenLayout(false, c.screen, nullptr, c.skin, c.differs);
        const RECT r = ui.GetScreenRect();
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.skin.cx;
        EXPECT_EQ(ui.CentringOffsetWhenMaximised().x, c.offset.x) << c.skin.cx;
        EXPECT_EQ(ui.CentringOffsetWhenMaximised().y, c.offset.y) << c.skin.cx;
        EXPECT_TRUE(ui.LayoutComputed());
    }
    Ui ui;
    const RECT client{0, 0, 700, 500};
    ui.ComputeScreenLayout(true, Ui::Screen{}, &client, SIZE{1024, 768}, false);
    EXPECT_EQ(ui.GetScreenRect().right, 700);
}

TEST(UiColors, WideStringsAndMissingChildren) {
    WideString empty("");
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.ByteSize(), 2u);
    WideString text("Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(text.Length(), 5u);
    EXPECT_EQ(text.At(3), char16_t(0xDF));
    EXPECT_EQ(text.ByteSize(), 12u);
    WideString copy;
    copy = std::u16string(text.c_str());
    EXPECT_TRUE(copy == text);
    copy.Clear();
    EXPECT_TRUE(copy == empty);
    const RECT none = WndUtil(nullptr).GetChildControlRect(1001);
    EXPECT_TRUE(none.left == 0 && none.right == 0 && none.bottom == 0);
}

}  // namespace
}  // namespace fw
