/*
 * Puts a ModeToolBar on a plain popup frame and checks its slots, its embedded combo box and its
 * link to the document: a choice in the box must change the effect kind of the active document.
 * The fixture registers the commands, swaps the resource chain and makes its own document active
 * before the bar is created, then restores the chain and clears the active document afterwards.
 */
#include <gtest/gtest.h>

#include "platform/text/resource_library.h"
#include "platform/ui/ui_test.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/ui/kit/mode_toolbar.h"

namespace fw::titler {
namespace {

struct ModeBar : ::testing::Test {
    void SetUp() override {
        fw::test::StartTestUi();
        // A roll's kind places its text with a title command.
        k_register_builtins();
        InstallModelCommands();
        // The chain is shared by the whole process, so the old one is kept for TearDown to put
        // back.
        _chain = resources::Chain();
        resources::SetChain({ResourceLibrary::Open(resources::LibraryPath("FaceResUS")),
                             ResourceLibrary::Open(resources::LibraryPath("FaceResBmp"))});
        ASSERT_TRUE(frame.CreateEx(0, WC_DEFAULT, "Editor", WS_POPUP | WS_VISIBLE, CRect(0, 0, 500, 80), nullptr, 0));
        document.OnNewDocument();
        SetActiveGraphicDoc(&document);
    }
    void TearDown() override {
        frame.DestroyWindow();
        // The document is a member of the fixture, so the active pointer must be cleared before
        // the fixture is destroyed.
        SetActiveGraphicDoc(nullptr);
        resources::SetChain(_chain);
    }
    CWnd frame;
    KGEN_DOC document;
    std::vector<std::shared_ptr<const ResourceLibrary>> _chain;
};

TEST_F(ModeBar, TheKindBoxSitsInTheFourthSlotAndChangesTheGraphic) {
    ModeToolBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    EXPECT_EQ(bar.GetCount(), 8);
    EXPECT_EQ(bar.GetItemID(0), 0xE100u);
    EXPECT_EQ(bar.GetItemID(3), ModeToolBar::kKindBox);
    EXPECT_EQ(bar.GetItemID(7), 37004u);
    EXPECT_EQ(bar.GetDocking(), CBRS_ALIGN_ANY);
    EXPECT_EQ(bar.GetWindowText(), "Title");
    RECT slot, box;
    bar.GetItemRect(3, &slot);
    bar.KindBox().GetWindowRect(&box);
    // GetItemRect answers in the bar's client coordinates and GetWindowRect in screen coordinates,
    // so the box is converted before the two are compared.
    bar.ScreenToClient(&box);
    EXPECT_EQ(box.left, slot.left);
    EXPECT_EQ(slot.right - slot.left, 72);
    EXPECT_EQ(bar.KindBox().GetCount(), 3);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(bar.KindBox().SendMessage(WM_GETFONT)), ::GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(bar.GetKind(), ModeToolBar::kStill);
    // The bar already shows kStill, so starting with kRoll makes each round a real change.
    for (int kind : {ModeToolBar::kRoll, ModeToolBar::kCrawl, ModeToolBar::kStill}) {
        bar.SetKind(kind);
        EXPECT_EQ(bar.GetKind(), kind);
        // Windows sends no CBN_SELCHANGE for a selection made from code, so the message that a
        // user's choice would cause is sent by hand.
        bar.SendMessage(WM_COMMAND, MAKEWPARAM(ModeToolBar::kKindBox, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(bar.KindBox().m_hWnd));
        EXPECT_EQ(document.GetEffectKind(), kind);
    }
    bar.SetKind(99);
    EXPECT_EQ(bar.GetKind(), ModeToolBar::kStill);
    bar.DestroyWindow();
}

}  // namespace
}  // namespace fw::titler
