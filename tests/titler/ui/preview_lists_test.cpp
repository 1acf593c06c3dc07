#include <gtest/gtest.h>

#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"
#include "titler/control/system_settings.h"
#include "titler/klang/kcommand.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/look_table.h"
#include "titler/render/renderer.h"
#include "titler/render/typeface.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/panels/preview_lists.h"

namespace fw::titler {
namespace {

using fw::test::Script;

struct PreviewListsTest : ::testing::Test {
    void SetUp() override {
        fw::test::StartTestUi();
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallLookHandler();
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        SetRenderIdleSlice(0);
        // The first text asked for brings in the language library, which holds the list's template.
        LoadTranslatedString(ids::kTitlerLookListCaption);
        // Each test is an editor of its own, whose lists are not built yet.
        GetPreviewGenerator().Clear();
    }
    void TearDown() override { SetRenderIdleSlice(50); }
};

TEST_F(PreviewListsTest, WithNoneDrawnAtOnceEveryLookWaitsForIdleTime) {
    PrepareLookPreviews(0, 64, 48, nullptr, 0);
    PreviewGenerator& generator = GetPreviewGenerator();
    const int count = GetLookTable().GetCount();
    ASSERT_EQ(count, int(generator.Names(PreviewGenerator::kLooks).size()));
    EXPECT_EQ(count, generator.Images(PreviewGenerator::kLooks).GetImageCount());
    for (int i = 0; i < count; ++i)
        ASSERT_FALSE(generator.IsRendered(PreviewGenerator::kLooks, i));
    EXPECT_EQ(0, generator.NextToRender(PreviewGenerator::kLooks));
    // Idle time fills the visible entries first.
    int rendered = -1;
    ASSERT_TRUE(generator.RenderNextIdle(PreviewGenerator::kLooks, 100, 103, &rendered));
    EXPECT_EQ(100, rendered);
    ASSERT_TRUE(generator.RenderNextIdle(PreviewGenerator::kLooks, 100, 103, &rendered));
    EXPECT_EQ(101, rendered);
    ASSERT_TRUE(generator.RenderNextIdle(PreviewGenerator::kLooks, -1, -1, &rendered));
    EXPECT_EQ(102, rendered) << "then on from the last one";
}

TEST_F(PreviewListsTest, DrawingEveryLookAtOnceLeavesNothingPending) {
    const int count = GetLookTable().GetCount();
    PrepareLookPreviews(count, 32, 24, nullptr, 0);
    PreviewGenerator& generator = GetPreviewGenerator();
    EXPECT_TRUE(generator.IsRendered(PreviewGenerator::kLooks, count - 1));
    EXPECT_EQ(nullptr, generator.Document()) << "the sample document is freed at once";
    EXPECT_FALSE(generator.RenderNextIdle(PreviewGenerator::kLooks, 0, 10));
    EXPECT_TRUE(generator.IsFinished(PreviewGenerator::kLooks));
}

TEST_F(PreviewListsTest, TheSampleLettersFitTheirThumbnail) {
    // One entry drawn at once keeps the sample title for the rest: its letters, drawn at the
    // font's size, shrink into the thumbnail's box.
    for (const int kind : {int(PreviewGenerator::kLooks), int(PreviewGenerator::kTypefaces)}) {
        PreviewGenerator& generator = GetPreviewGenerator();
        if (kind == PreviewGenerator::kLooks)
            generator.BuildLookList(1, 64, 48, nullptr, 0);
        else
            generator.BuildTypefaceList(1, 64, 48, nullptr, 0);
        if (generator.Names(kind).size() < 2)
            continue;
        KGEN_DOC* document = generator.Document();
        ASSERT_TRUE(document) << "kind " << kind;
        auto* field = dynamic_cast<FIELD*>(document->GetRoot()->FirstChild());
        ASSERT_TRUE(field);
        const DBOX box = field->GetBox();
        const DBOX drawn = field->layout.text_box.Transform(field->layout.fit_matrix);
        EXPECT_GT(drawn.Width(), 0.0);
        EXPECT_GE(drawn.left, box.left - 1e-6) << "kind " << kind;
        EXPECT_LE(drawn.right, box.right + 1e-6);
        EXPECT_LE(drawn.top, box.top + 1e-6);
        EXPECT_GE(drawn.bottom, box.bottom - 1e-6);
    }
}

// The chooser's samples stand on a light ground, not on the selection colour, which made every
// entry look chosen: a drawn thumbnail's corner is light and differs from the selection.
TEST_F(PreviewListsTest, TheChoosersSamplesStandOnALightGroundNotTheSelection) {
    for (const int kind : {int(PreviewGenerator::kLooks), int(PreviewGenerator::kTypefaces)}) {
        PrepareChooserList(kind);
        PreviewGenerator& generator = GetPreviewGenerator();
        if (generator.Names(kind).empty())
            continue;
        int rendered = -1;
        ASSERT_TRUE(generator.RenderNextIdle(kind, 0, 0, &rendered)) << "kind " << kind;
        CDC memory;
        ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
        CBitmap canvas;
        ASSERT_TRUE(canvas.CreateBitmap(64, 48, 1, 32, nullptr));
        CGdiObject* old = memory.SelectObject(&canvas);
        ASSERT_TRUE(generator.Images(kind).Draw(&memory, rendered, POINT{0, 0}, ILD_NORMAL));
        const COLORREF corner = memory.GetPixel(1, 1);
        memory.SelectObject(old);
        EXPECT_NE(corner, GetSysColor(COLOR_HIGHLIGHT)) << "kind " << kind;
        EXPECT_GE(GetRValue(corner), 200) << "kind " << kind;
        EXPECT_GE(GetGValue(corner), 200);
        EXPECT_GE(GetBValue(corner), 200);
    }
}

TEST_F(PreviewListsTest, OkWithoutASelectionIsACancel) {
    GetPreviewGenerator().BuildTypefaceList(0, 64, 48, nullptr, 0);
    PreviewListDialog::LastChosen(PreviewGenerator::kTypefaces) = -1;
    PreviewListDialog dialog(PreviewGenerator::kTypefaces);
    Script({[&] { dialog.OnOK(); }});
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    PreviewListDialog again(PreviewGenerator::kTypefaces);
    Script({[&] {
        again.List().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        again.OnOK();
    }});
    if (FontList::Get().Names().empty())
        GTEST_SKIP() << "no typefaces installed";
    EXPECT_EQ(IDOK, again.DoModal());
    EXPECT_FALSE(again.ChosenName().empty());
}

// Sizing the list dialog carries OK and Cancel with the corner and grows the list; it is never
// made smaller than at opening, and the next opening takes the place and size it was left at.
TEST_F(PreviewListsTest, TheListDialogGrowsWithItsFrameAndOpensWhereItWasLeft) {
    InstallSettingsCommands();
    ASSERT_TRUE(SETTINGS::Get());
    SETTINGS::Get()->ResetWindows(false);
    GetPreviewGenerator().BuildTypefaceList(0, 64, 48, nullptr, 0);
    PreviewListDialog dialog(PreviewGenerator::kTypefaces);
    CRect opened, moved, small, list_before, list_after, ok_before, ok_after, cancel_before, cancel_after;
    const auto in_client = [](CWnd* window) {
        CRect r;
        window->GetWindowRect(&r);
        window->GetParent()->ScreenToClient(&r);
        return r;
    };
    Script({[&] {
        dialog.GetWindowRect(&opened);
        list_before = in_client(&dialog.List());
        ok_before = in_client(dialog.GetDlgItem(IDOK));
        cancel_before = in_client(dialog.GetDlgItem(IDCANCEL));
        dialog.MoveWindow(opened.left, opened.top, 20, 20);
        dialog.GetWindowRect(&small);
        dialog.MoveWindow(opened.left + 10, opened.top + 20, opened.Width() + 100, opened.Height() + 60);
        dialog.GetWindowRect(&moved);
        list_after = in_client(&dialog.List());
        ok_after = in_client(dialog.GetDlgItem(IDOK));
        cancel_after = in_client(dialog.GetDlgItem(IDCANCEL));
        dialog.EndDialog(IDCANCEL);
    }});
    dialog.DoModal();
    EXPECT_EQ(opened.Size(), small.Size()) << "no smaller than at opening";
    for (auto [before, after] : {std::pair{ok_before, ok_after}, std::pair{cancel_before, cancel_after}}) {
        before.OffsetRect(100, 60);
        EXPECT_EQ(before, after) << "the buttons keep their place at the corner";
    }
    EXPECT_EQ(CRect(list_before.left, list_before.top, list_before.right + 100, list_before.bottom + 60), list_after);
    const KBOX saved = SETTINGS::Current()->GetBrowserBox();
    EXPECT_EQ(moved, CRect(saved.left, saved.top, saved.right, saved.bottom)) << "the placement is kept";

    PreviewListDialog again(PreviewGenerator::kTypefaces);
    CRect reopened, list_again;
    Script({[&] {
        again.GetWindowRect(&reopened);
        list_again = in_client(&again.List());
        again.EndDialog(IDCANCEL);
    }});
    again.DoModal();
    EXPECT_EQ(moved, reopened) << "it opens where it was left";
    EXPECT_EQ(list_after.Size(), list_again.Size()) << "the list fills the larger dialog again";
}

}  // namespace
}  // namespace fw::titler
