/*
 * Checks how the text toolbar steps the font size, first as plain arithmetic and then through a
 * real bar in a frame window. The second test opens a graphic and a style document, writes a skin
 * to a folder of the test process and points the shared skin manager at it before the bar is
 * created. Step messages and real clicks both end in the style document's font slot, where the
 * results are read. The skin manager and the active documents are global, so the test puts them
 * back at its end.
 */
#include <gtest/gtest.h>

#include "panel_skins.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "support/test_home.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/ui/kit/window_support.h"
#include "titler/ui/panels/editor_toolbars.h"

namespace fw::titler {
namespace {

TEST(TextToolBar, SizeStepsByTwoBetweenOneAndNineHundredSixty) {
    // A step is cut short at either end: 959 up gives 960 and not 961, 2 down gives 1 and not 0.
    // At 960 and at 1 the size stays as it is.
    const struct {
        int from;
        bool up;
        int to;
    } cases[] = {{80, true, 82}, {80, false, 78}, {959, true, 960}, {960, true, 960},
                 {3, false, 1},  {2, false, 1},   {1, false, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.to, TextToolBar::SteppedSize(c.from, c.up)) << c.from << (c.up ? " up" : " down");
}

constexpr int kW = 600, kH = 60;
constexpr uint32_t kTextButtons[] = {0xFF0A00, 0xFF1E00, 0xFF1400, 0xFFFA00, 0xFF2800, 0xFF0F00,
                                     0xFF1900, 0xFF2300, 0xFF2D00, 0xFF4100, 0xFF4B00, 0xFF3700};

TEST(TextToolBar, TheSizeButtonsStepTheStylesSize) {
    fw::test::StartTestUi();
    k_register_builtins();
    InstallGeometryHandlers();
    InstallModelCommands();
    InstallLookHandler();
    KGEN_DOC graphic;
    graphic.OnNewDocument();
    SetActiveGraphicDoc(&graphic);
    STYLE_DOC style;
    SetStyleDoc(&style);
    style.OnNewDocument();
    // 958 lies one step below the upper limit, so the first step up reaches 960 and the second has
    // to be held there.
    style.ApplyFont("", 958);

    test::SkinLayer window("Window reference", kW, kH);
    window.Fill(RECT{0, 0, kW, kH}, 0x0000C8).Fill(RECT{10, 5, 590, 55}, 0x00FFAA);
    window.Fill(RECT{300, 10, 420, 30}, 0x00FF64).Fill(RECT{430, 10, 470, 30}, 0x00FF6E);
    window.Fill(RECT{480, 10, 490, 20}, 0x00FF78);
    std::vector<test::SkinLayer> layers{window};
    test::AddButtons(layers, kW, kH, 34, std::vector<uint32_t>(std::begin(kTextButtons), std::end(kTextButtons)));
    test::SkinLayer background("Background", kW, kH);
    background.Fill(RECT{0, 0, kW, kH}, 0x2A2320);
    layers.push_back(background);
    const auto folder = fw::test::ProcessHome().MakeFolder("toolbar_skins");
    test::WriteSkin(folder, kSkinEditor, kW, kH, layers);
    GetSkinManager()->SetSkinFolderForTest(folder.string());
    GetSkinManager()->SetFileSkinsForTest(1);
    GetSkinManager()->Reset();

    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, WC_DEFAULT, "Frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 80), nullptr, 0));
    {
        // The inner block ends the bar's life before its parent frame is destroyed and before the
        // skins are reset.
        TextToolBar bar;
        bar.CreateFromTemplate(WS_CHILD | WS_VISIBLE, false, &frame);
        ASSERT_TRUE(bar.CreateSkinControls());
        bar.UpdateButtons();
        EXPECT_EQ(958.0, bar.SizeBox().GetValue()) << "the box shows the style's size";
        // The message goes straight to the bar, so these steps do not depend on a button being
        // enabled.
        bar.SendMessage(kMsgStep, TextToolBar::kSizeUp, 0);
        EXPECT_EQ(960.0, style.FontSlot()->size);
        bar.SendMessage(kMsgStep, TextToolBar::kSizeUp, 0);
        EXPECT_EQ(960.0, style.FontSlot()->size) << "at most 960";
        bar.SendMessage(kMsgStep, TextToolBar::kSizeDown, 0);
        EXPECT_EQ(958.0, style.FontSlot()->size);
        // A click on the buttons themselves steps once.
        auto click = [&](UINT id) {
            // A failed assertion here leaves only the lambda; the test itself goes on.
            CWnd* button = bar.GetDlgItem(int(id));
            ASSERT_TRUE(button) << id;
            button->EnableWindow(TRUE);  // the bar enables them over text; this document has none
            CRect r;
            button->GetClientRect(&r);
            // The client rectangle starts at 0, 0, so half its width and height is the middle of
            // the button in the button's own coordinates.
            fw::input::Click(button->m_hWnd, POINT{r.Width() / 2, r.Height() / 2});
            fw::PumpPending();
        };
        click(TextToolBar::kSizeDown);
        EXPECT_EQ(956.0, style.FontSlot()->size);
        EXPECT_EQ(956.0, bar.SizeBox().GetValue());
        click(TextToolBar::kSizeUp);
        EXPECT_EQ(958.0, style.FontSlot()->size);
    }
    frame.DestroyWindow();
    GetSkinManager()->SetFileSkinsForTest(-1);
    GetSkinManager()->Reset();
    // Both documents are locals, so the global pointers to them are cleared before they go out of
    // scope.
    SetStyleDoc(nullptr);
    SetActiveGraphicDoc(nullptr);
}

}  // namespace
}  // namespace fw::titler
