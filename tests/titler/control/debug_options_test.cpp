/*
 * Checks the debug_options K command together with the @debug_options variable: the command only
 * makes an object, and assigning that object makes it current and sends its values on to the
 * renderer, the glyph cache, the markers and the views. The fixture remembers the address of the
 * options current at the start, so comparing addresses shows whether they were replaced. The
 * current options outlive a test, which is why TearDown assigns defaults while the editor still
 * stands.
 */
#include "titler/control/debug_options.h"

#include <gtest/gtest.h>

#include "titler/control/control_module.h"
#include "titler/control/editor_fixture.h"
#include "titler/klang/text_form.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/marker.h"
#include "titler/render/glyph.h"
#include "titler/render/renderer.h"

namespace fw::titler {
namespace {

struct DebugOptions : testing::Editor {
    void SetUp() override {
        testing::Editor::SetUp();
        before = &DEBUG_OPTIONS::Get();
    }
    void TearDown() override {
        // The next test starts from the defaults again.
        Run("@debug_options = debug_options");
        testing::Editor::TearDown();
    }
    // Gives null when the expression yields no object or one of another class, so the tests assert
    // on the result before they use it.
    static KPTR<DEBUG_OPTIONS> Value(const char* expression) {
        KVAL value = k_execute(expression);
        return KPTR<DEBUG_OPTIONS>(dynamic_cast<DEBUG_OPTIONS*>(k_object_or_null(&value)));
    }
    DEBUG_OPTIONS* before = nullptr;
};

TEST_F(DebugOptions, TheCommandMakesOptionsThatOnlyAnAssignmentMakesCurrent) {
    KPTR<DEBUG_OPTIONS> made = Value("debug_options");
    ASSERT_TRUE(made);
    EXPECT_EQ(50, made->idle_slice);
    EXPECT_EQ(1000, made->read_timeout);
    EXPECT_EQ(1, made->double_buffer);
    EXPECT_EQ(1, made->markers);
    EXPECT_EQ(30000, made->netkiro_wait);
    EXPECT_EQ(kWireSometimes, made->wire);

    KPTR<DEBUG_OPTIONS> sliced = Value("debug_options idle_slice=0 gm_sanity=1 wire=never cache_size=3");
    ASSERT_TRUE(sliced);
    EXPECT_EQ(0, sliced->idle_slice);
    EXPECT_EQ(1, sliced->gm_sanity);
    EXPECT_EQ(kWireNever, sliced->wire);
    EXPECT_EQ(before, &DEBUG_OPTIONS::Get()) << "making options changes nothing";

    // Written as its command, the object reads back the same.
    const std::string written = ObjectText(sliced.get());
    KPTR<DEBUG_OPTIONS> again = Value(written.c_str());
    ASSERT_TRUE(again) << written;
    EXPECT_EQ(0, again->idle_slice);
    EXPECT_EQ(1, again->gm_sanity);
    EXPECT_EQ(kWireNever, again->wire);
    EXPECT_EQ(3, again->cache_size);

    // Two reads that give the same object show that the variable hands out the current options
    // themselves and not a copy.
    KVAL first = k_execute("@debug_options");
    KVAL second = k_execute("@debug_options");
    EXPECT_EQ(k_object_or_null(&first), k_object_or_null(&second));
    EXPECT_EQ(before, k_object_or_null(&first));

    EXPECT_NE("", Run("@debug_options = 5"));
    EXPECT_NE("", Run("@debug_options = (box 1 2 3 4)"));
    EXPECT_EQ(before, &DEBUG_OPTIONS::Get()) << "another kind of value changes nothing";
}

TEST_F(DebugOptions, AssignedOptionsReachTheRendererTheGlyphStoreTheMarkersAndTheViews) {
    KGEN_DOC* graphic = KiroModule::Get().PreviewDocument();
    ASSERT_TRUE(graphic);
    const int slice = RenderIdleSlice();
    // Zeroed first, so that a redraw level seen later can only come from an assignment made below.
    graphic->redraw_level = 0;
    ASSERT_EQ("", Run("@debug_options = debug_options idle_slice=7 cache_size=3 markers=0"));
    EXPECT_EQ(7, RenderIdleSlice());
    EXPECT_EQ(7, DEBUG_OPTIONS::Get().IdleSlice());
    // The option counts in millions: cache_size=3 becomes a limit of 3000000.
    EXPECT_EQ(3000000, GetGlyphCache().GetLimit());
    EXPECT_FALSE(MarkersEnabled());
    EXPECT_EQ(0, graphic->redraw_level) << "only the wire frame settings redraw the views";

    ASSERT_EQ("", Run("@debug_options = debug_options wire=never"));
    EXPECT_EQ(kWireNever, DEBUG_OPTIONS::Get().wire);
    EXPECT_EQ(2, graphic->redraw_level);
    // Options that a command does not name take their defaults and not the values of the previous
    // assignment: the slice goes from 7 back to 50, and the markers are on again.
    EXPECT_EQ(50, RenderIdleSlice());
    EXPECT_NE(3000000, GetGlyphCache().GetLimit()) << "0 gives the store's own limit";
    EXPECT_TRUE(MarkersEnabled());

    // Editing the current options in place applies the edit.
    DEBUG_OPTIONS* current = &DEBUG_OPTIONS::Get();
    // The object keeps its address, yet the new slice of 9 reaches the renderer without a new
    // assignment.
    ASSERT_EQ("", Run("edit @debug_options idle_slice=9"));
    EXPECT_EQ(current, &DEBUG_OPTIONS::Get());
    EXPECT_EQ(9, current->idle_slice);
    EXPECT_EQ(9, RenderIdleSlice());
    SetRenderIdleSlice(slice);
}

}  // namespace
}  // namespace fw::titler
