/*
 * Checks how window layouts are computed, looked up, matched to documents and applied to child
 * frames. The first test works on a bare list and plain rectangles, while the others run inside
 * the editor fixture and go through the shared built-in list, the frame window and script
 * commands. Layout items serve as queries there: built from a kind, channel and window number,
 * they find the frames whose state is then checked.
 */
#include "titler/ui/frame/layouts.h"

#include <gtest/gtest.h>

#include "resources/command_ids.h"
#include "titler/control/control_module.h"
#include "titler/control/editor_fixture.h"
#include "titler/klang/frame.h"
#include "titler/model/folio_doc.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/folio_frame.h"

namespace fw::titler {
namespace {

// A plain TEST gets no fixture, so it starts the editor UI itself and sets the 4:3 screen box that
// the fitting depends on. With 8-pixel margins, the preview may reach 644 by 500, and the presets
// fill the width from 8 pixels past its right edge to 792.
TEST(WindowLayouts, GraphicComposeSplitsTheClientAreaBetweenThePreviewAndThePresets) {
    testing::StartEditorUi();
    SetScreenBox(576, 4.0 / 3.0);
    LAYOUT_LIST list;
    list.ComputeRectangles(RECT{0, 0, 800, 600});
    const RECT& preview = list.preview_rectangle;
    EXPECT_EQ(8, preview.left);
    EXPECT_EQ(8, preview.top);
    EXPECT_LE(preview.right, 644);
    EXPECT_LE(preview.bottom, 500);
    EXPECT_TRUE(preview.right == 644 || preview.bottom == 500) << "only the larger side gives way";
    const RECT& inside = list.preview_client_rectangle;
    // Whole-pixel edges can't always give exactly 4:3, hence the tolerance.
    EXPECT_NEAR(4.0 / 3.0, double(inside.right - inside.left) / (inside.bottom - inside.top), 0.01);
    const RECT& presets = list.presets_rectangle;
    EXPECT_EQ(preview.right + 8, presets.left);
    EXPECT_EQ(792, presets.right);
    EXPECT_EQ(8, presets.top);
    EXPECT_EQ(preview.bottom, presets.bottom);

    // The result tells whether the rectangle had to change. Here 100 high allows 100 * 4 / 3 =
    // 133.3 wide, cut to 133, whereas 400 by 300 already fits and yields 0.
    RECT wide{0, 0, 400, 100};
    EXPECT_EQ(1, LAYOUT_LIST::FitToAspect(&wide));
    EXPECT_EQ(133, wide.right);
    RECT fitting{0, 0, 400, 300};
    EXPECT_EQ(0, LAYOUT_LIST::FitToAspect(&fitting));
}

struct Layouts : testing::Editor {};

TEST_F(Layouts, TheBuiltInListHoldsGraphicComposeAndTheUserListIsAssignedAsAWhole) {
    LAYOUT_LIST* built_in = LAYOUT_LIST::Get();
    ASSERT_EQ(size_t(LAYOUT_LIST::kBuiltInSlots), built_in->layouts.size());
    LAYOUT* compose = built_in->FindLayout("Graphic Compose");
    ASSERT_TRUE(compose);
    EXPECT_EQ(1, compose->value);
    ASSERT_EQ(2u, compose->items.size());
    EXPECT_EQ(6, compose->items[0]->kind);
    EXPECT_EQ(kKindPreview, compose->items[1]->kind);
    EXPECT_EQ(nullptr, built_in->FindLayout("graphic compose")) << "names compare exactly";
    // An unknown name must not become the current one.
    built_in->SetCurrentFromPreference("No such layout");
    EXPECT_EQ("Graphic Compose", built_in->current_name);

    EXPECT_EQ(0, LAYOUT_LIST::AssignUserList(nullptr));
    // An object of another class is refused at run time, just like null.
    KPTR<LAYOUT_ITEM> not_a_list(new LAYOUT_ITEM);
    EXPECT_EQ(0, LAYOUT_LIST::AssignUserList(not_a_list.get()));
    KPTR<LAYOUT_LIST> mine(new LAYOUT_LIST);
    KPTR<LAYOUT> own(new LAYOUT);
    own->name = "Mine";
    mine->layouts.push_back(own);
    EXPECT_EQ(1, LAYOUT_LIST::AssignUserList(mine.get()));
    // The assigned list itself is kept, not a copy, and the combined list likewise shares the
    // layout objects, so pointers can be compared.
    EXPECT_EQ(mine.get(), LAYOUT_LIST::GetUserList());
    LAYOUT_LIST* combined = LAYOUT_LIST::GetCombinedList();
    ASSERT_TRUE(combined);
    ASSERT_EQ(size_t(LAYOUT_LIST::kBuiltInSlots + 1), combined->layouts.size());
    EXPECT_EQ(own.get(), combined->FindLayout("Mine"));
    EXPECT_EQ(compose, combined->layouts[0].get()) << "built-ins first";
    // The built-in list doesn't hold this layout, so the lookup has to reach the user list too.
    built_in->SetCurrentFromPreference("Mine");
    EXPECT_EQ("Mine", built_in->current_name);
}

TEST_F(Layouts, TheEditorStartsWithThePreferredLayoutAndThePreviewShown) {
    EXPECT_EQ("Graphic Compose", LAYOUT_LIST::Get()->current_name) << "the preferences' default";
    std::vector<CHILD_FRAME*> previews = LAYOUT_ITEM(kKindPreview, kChannelA, 1, 0, 1).Frames();
    ASSERT_FALSE(previews.empty());
    EXPECT_TRUE(previews.front()->IsWindowVisible());
    EXPECT_EQ(1, previews.front()->show_flag);
}

TEST_F(Layouts, ItemsMatchByKindNumberAndChannel) {
    KGEN_DOC* preview = KiroModule::Get().PreviewDocument();
    ASSERT_TRUE(preview);
    EXPECT_EQ(1, LAYOUT_ITEM(kKindPreview, kChannelA, 1, 0, 1).Match(preview));
    EXPECT_EQ(0, LAYOUT_ITEM(kKindProgram, kChannelA, 1, 0, 1).Match(preview));
    EXPECT_EQ(0, LAYOUT_ITEM(kKindPreview, kChannelB, 1, 0, 1).Match(preview)) << "channel b is never in use";
    // A window number of 0 accepts any window, while a nonzero one must equal the document's own.
    EXPECT_EQ(0, LAYOUT_ITEM(kKindPreview, kChannelA, 1, preview->window_number + 1, 1).Match(preview));
    EXPECT_EQ(1, LAYOUT_ITEM(kKindPreview, kChannelA, 1, preview->window_number, 0).Match(preview));
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    ASSERT_TRUE(frame);
    EXPECT_EQ(1, LAYOUT_ITEM(kKindPreview, 3, 1, 0, 1).Match(preview)) << "a graphic document is current";
    EXPECT_EQ(1, LAYOUT_ITEM(kKindPreview, kChannelA, 1, 0, 1).HasWindow());
}

TEST_F(Layouts, ViewShowMakesAndShowsTheMacroWindowAndViewHideHidesIt) {
    LAYOUT_ITEM macros(kDocMacro, kChannelEither, 1, 0, 1);
    k_execute("view_show macro");
    ASSERT_EQ(1, macros.HasWindow());
    // The same frame pointer is used through hiding and reopening, which relies on hiding to keep
    // the window alive.
    std::vector<CHILD_FRAME*> frames = macros.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(frames.front()->IsWindowVisible());
    k_execute("view_hide macro");
    EXPECT_FALSE(frames.front()->IsWindowVisible());
    EXPECT_EQ(1, macros.HasWindow()) << "hidden, not closed";
    // SendMessage returns only after the command is handled, so visibility can be checked at once.
    FOLIO_FRAME::Get()->SendMessage(WM_COMMAND, ids::kCommandTitlerMacroWindow, 0);
    EXPECT_TRUE(frames.front()->IsWindowVisible()) << "the bars' menu opens it again";
}

}  // namespace
}  // namespace fw::titler
