#include <gtest/gtest.h>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"

namespace fw::titler {
namespace {

struct StatusLine : MessageServices {
    std::string last;
    void ShowMessage(const std::string& text, bool) override { last = text; }
    void ShowFatal(const std::string& text) override { last = text; }
};

struct StyleDocument : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallLookHandler();
        InstallStyleCommands();
        SetMessageServices(&status);
        SetUndoer(&undoer);
        undoer.Enable();
        graphic.OnNewDocument();
        SetActiveGraphicDoc(&graphic);
        SetStyleDoc(&style);
        style.OnNewDocument();
    }
    void TearDown() override {
        SetStyleDoc(nullptr);
        SetActiveGraphicDoc(nullptr);
        SetUndoer(nullptr);
        SetMessageServices(nullptr);
    }
    FIELD* AddText(const std::string& text) {
        auto* field = new FIELD;
        field->SetFont(KPTR<FONT>(new FONT("Arial", 80)).get());
        field->SetFbox(KPTR<FBOX>(new FBOX(-300, 150, 300, -150)).get());
        graphic.GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText(text);
        return field;
    }
    static double EdgeSize(LOOK* look) {
        auto* edge = look ? dynamic_cast<EDGE*>(look->FindDetail(KTag("edg "))) : nullptr;
        return edge ? edge->size : -1;
    }

    StatusLine status;
    UNDOER undoer;
    KGEN_DOC graphic;
    STYLE_DOC style;
};

TEST_F(StyleDocument, ANewStyleStartsFromAWhiteFaceWithoutTellingTheUserThatLookAloneFails) {
    // SetUp made the style while the messages reach the user.
    EXPECT_EQ(status.last, "");
    ASSERT_TRUE(style.GetLook());
    ASSERT_EQ(style.GetLook()->GetDetailCount(), 1);
    EXPECT_TRUE(dynamic_cast<FACE*>(style.GetLook()->GetDetail(0)));
    // The same text run by the user is an error they see.
    std::string error;
    k_execute_safe("look", error);
    EXPECT_EQ(status.last, "[look:details]  no details");
}

TEST_F(StyleDocument, LookReplaceDressesTheSelectionInOneUndoStep) {
    FIELD* field = AddText("Hi");
    LETTER* first = field->FirstLetter();
    ASSERT_TRUE(first);
    first->SetSelected(true);
    graphic.CountSelection();
    LOOK* before = first->GetLook(false);

    k_execute("look_replace (look (face (rgb 0. 0. 100.)) (edge (rgb 100. 0. 0.) size=4.))");
    EXPECT_EQ(4.0, EdgeSize(style.LookSlot()));
    EXPECT_EQ(4.0, EdgeSize(first->GetLook(false))) << "the selected letter takes the look";
    EXPECT_NE(4.0, EdgeSize(first->NextLetter()->GetLook(false))) << "an unselected letter keeps its own";
    EXPECT_EQ(0, style.apply_to_new_text);

    ASSERT_TRUE(undoer.CanUndo());
    k_execute("undo");
    EXPECT_NE(4.0, EdgeSize(style.LookSlot())) << "the style document comes back";
    EXPECT_EQ(EdgeSize(before), EdgeSize(field->FirstLetter()->GetLook(false))) << "and so does the letter";
    EXPECT_FALSE(undoer.CanUndo());
}

TEST_F(StyleDocument, WithoutASelectionOnlyTheStyleAndTheSavedStyleChange) {
    FIELD* field = AddText("Hi");
    k_execute("look_replace (look (face (rgb 0. 0. 100.)) (edge (rgb 100. 0. 0.) size=7.))");
    EXPECT_EQ(7.0, EdgeSize(style.LookSlot()));
    EXPECT_EQ(7.0, EdgeSize(style.SavedLook()));
    EXPECT_NE(7.0, EdgeSize(field->FirstLetter()->GetLook(false)));
    EXPECT_EQ(1, style.apply_to_new_text);
    // The same look again changes nothing.
    const std::uint32_t serial = style.StyleSerial();
    KPTR<LOOK> same(static_cast<LOOK*>(style.LookSlot()->Duplicate()));
    style.SetLook(same.get());
    EXPECT_EQ(serial, style.StyleSerial());
    k_execute("undo");
    EXPECT_FALSE(undoer.CanUndo());
    ASSERT_TRUE(style.LookSlot());
    EXPECT_NE(7.0, EdgeSize(style.LookSlot()));
}

TEST_F(StyleDocument, DetailCommandsEditInsertAndDelete) {
    k_execute("look_replace (look (face (rgb 0. 0. 100.)) (edge (rgb 100. 0. 0.) size=4.))");
    k_execute("detail_set 0");
    EXPECT_EQ(0, style.CurrentDetail()) << "index 0 is refused";
    k_execute("detail_set 2");
    EXPECT_EQ(1, style.CurrentDetail());
    k_execute("detail_delete 2");
    EXPECT_EQ(1, style.LookSlot()->GetDetailCount());
    k_execute("detail_delete 1");
    EXPECT_EQ(0, style.LookSlot()->GetDetailCount());
    EXPECT_EQ(0, style.CurrentDetail());
    k_execute("detail_insert (shadow distance=12.) 1");
    ASSERT_EQ(1, style.LookSlot()->GetDetailCount());
    EXPECT_TRUE(dynamic_cast<SHADOW*>(style.LookSlot()->GetDetail(0)));

    std::string error;
    k_execute_safe("detail_edit 5 size=1.", error);
    EXPECT_NE(std::string::npos, error.find("No detail at position 5")) << error;
}

TEST_F(StyleDocument, ApplyFontChangesTypefaceAndSizeOrNothing) {
    style.ApplyFont("", 0);
    EXPECT_FALSE(undoer.CanUndo());
    style.ApplyFont("Liberation Serif", 64);
    EXPECT_EQ("Liberation Serif", style.FontSlot()->typeface);
    EXPECT_EQ(64.0, style.FontSlot()->size);
}

}  // namespace
}  // namespace fw::titler
