/*
 * Title commands are run here as text, and the objects, the document tree and the undo history
 * they leave behind are then checked. The tests share a fixture that registers the commands and
 * points the program's global services at its own status line, undo history and document, so a
 * command finds its target through those globals and not through an argument. Results come back as
 * language values and are cast to the expected class. Because the globals refer to fixture
 * members, they are cleared again after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"

#include "edited_document.h"

namespace fw::titler {
namespace {

// Keeps just the latest message. Ordinary and fatal messages land in the same string, so a test
// can compare the wording but cannot tell which of the two calls delivered it.
struct StatusLine : MessageServices {
    std::string last;
    void ShowMessage(const std::string& text, bool) override { last = text; }
    void ShowFatal(const std::string& text) override { last = text; }
};

struct ModelCommands : ::testing::Test {
    // The status line is installed before the document is opened, so anything reported while
    // opening already has somewhere to go.
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        SetMessageServices(&status);
        testing::OpenEditedDocument(undoer, document);
    }
    // The globals point at members of this fixture, which are destroyed after this runs. Clearing
    // them here keeps the next test from reaching a dead document, history or status line.
    void TearDown() override {
        testing::CloseEditedDocument();
        SetMessageServices(nullptr);
    }
    // Runs a command and casts its answer to T. The result is null when the command answers no
    // object or one of another class, so callers assert on it before reading fields.
    template <class T>
    T* Made(const char* text) {
        KVAL result = k_execute(text);
        return dynamic_cast<T*>(k_object_or_null(&result));
    }
    StatusLine status;
    UNDOER undoer;
    KGEN_DOC document;
};

// A bare command shows the defaults, and named arguments then override single fields: the shadow
// gets type 2 and distance 25 from its text while its priority of 40 is still the default.
TEST_F(ModelCommands, DetailsTakeTheirDefaultsAndArguments) {
    KPTR<EDGE> edge(Made<EDGE>("edge"));
    ASSERT_TRUE(edge);
    EXPECT_EQ(4.0, edge->size);
    EXPECT_EQ(30.0, edge->priority);
    EXPECT_EQ(kExportThis, edge->export_mode);
    KPTR<SHADOW> shadow(Made<SHADOW>("shadow type=deep distance=25 export=this"));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(2, shadow->type);
    EXPECT_EQ(25.0, shadow->distance);
    EXPECT_EQ(kExportThis, shadow->export_mode);
    EXPECT_EQ(40.0, shadow->priority);
    KPTR<FRAME> frame(Made<FRAME>("frame descender=0"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(0, frame->descender);
    EXPECT_EQ(50.0, frame->priority);
    KPTR<UNDERLINE> underline(Made<UNDERLINE>("underline"));
    ASSERT_TRUE(underline);
    // No style has been set by this test, so the underline falls back to opaque white. The next
    // test covers the case where a style supplies the colour.
    EXPECT_EQ(0xFFFFFFFFu, static_cast<KCOLOR*>(underline->shader.get())->Packed());
    std::string error;
    // The refused value is reported through the error string, which is all this check needs; the
    // answer itself is ignored.
    k_execute_safe("face blur=101", error);
    EXPECT_FALSE(error.empty());
}

// An underline can get its shader in three ways: from the command, from the plain constructor and
// from the language variable. All three must give the colour of the style's first detail.
TEST_F(ModelCommands, AnUnderlineIsPaintedLikeTheStylesFirstDetail) {
    STYLE_DOC style;
    style.OnNewDocument();
    SetStyleDoc(&style);
    ASSERT_TRUE(style.LookSlot() && style.LookSlot()->GetDetailCount() > 0);
    // Red differs from the white used when there is no style, so a path that ignores the style
    // cannot pass by accident.
    style.LookSlot()->GetDetail(0)->shader = new KCOLOR(0xFFFF0000u);
    KPTR<UNDERLINE> made(Made<UNDERLINE>("underline"));
    KPTR<UNDERLINE> plain(new UNDERLINE);
    KVAL variable = k_execute("@underline_shader");
    // The style is a local of this test, so the global is detached once the three shaders exist
    // and before the assertions below can leave the function. The object itself lives on, so it
    // can still be compared against.
    SetStyleDoc(nullptr);
    ASSERT_TRUE(made && plain);
    auto* answered = dynamic_cast<SHADER*>(k_object_or_null(&variable));
    for (SHADER* shader : {made->shader.get(), plain->shader.get(), answered}) {
        auto* colour = dynamic_cast<KCOLOR*>(shader);
        ASSERT_NE(nullptr, colour);
        EXPECT_EQ(0xFFFF0000u, colour->Packed());
        EXPECT_NE(style.LookSlot()->GetDetail(0)->shader.get(), shader) << "a copy, not the style's own";
    }
}

// Three commands on one learned line add three children but form a single step, so one undo must
// remove them all and one redo must bring them all back.
TEST_F(ModelCommands, ALineOfSeveralCommandsIsOneUndo) {
    const int before = document.GetRoot()->ChildCount();
    k_execute_learned("node; node; node");
    EXPECT_EQ(before + 3, document.GetRoot()->ChildCount());
    ASSERT_TRUE(undoer.CanUndo());
    k_execute("undo");
    EXPECT_EQ(before, document.GetRoot()->ChildCount());
    // An empty history after one undo proves that the line was recorded as one step. With three
    // steps, two would still be waiting here.
    EXPECT_FALSE(undoer.CanUndo());
    // The step is reported under the command's name, once, although three nodes were removed.
    EXPECT_EQ("Undid node", status.last);
    k_execute("redo");
    EXPECT_EQ(before + 3, document.GetRoot()->ChildCount());
    EXPECT_TRUE(undoer.CanUndo());
}

// The redo command replays a step as it was first run: a command that cannot be called while
// another runs (before: "'redo' still running when 'set_style_preset' called") redoes too.
TEST_F(ModelCommands, RedoReplaysAStepWhoseCommandCannotRunInsideAnother) {
    const int before = document.GetRoot()->ChildCount();
    // Only the node adds a child to the root; the preset changes none. That is why the count after
    // the redo is one higher and not two.
    k_execute_learned("node; set_style_preset 2");
    ASSERT_TRUE(undoer.CanUndo());
    k_execute("undo");
    EXPECT_EQ(before, document.GetRoot()->ChildCount());
    std::string error;
    // The safe form turns a refusal into text, so a command rejected during the replay shows its
    // message in the failed comparison.
    k_execute_safe("redo", error);
    EXPECT_EQ("", error);
    EXPECT_EQ(before + 1, document.GetRoot()->ChildCount());
    EXPECT_TRUE(undoer.CanUndo());
}

// Each switch answers the state it found, not the one it sets. The fixture has enabled undo, so
// enabling answers 1, the first disable answers 1 and the second answers 0.
TEST_F(ModelCommands, UndoSwitchesAnswerTheirPreviousState) {
    KVAL on = k_execute("undo_enable");
    EXPECT_EQ(1, k_int(&on));
    KVAL off = k_execute("undo_disable");
    EXPECT_EQ(1, k_int(&off));
    KVAL again = k_execute("undo_disable");
    EXPECT_EQ(0, k_int(&again));
    // With undo switched off the command undoes nothing visible here but says so on the status
    // line.
    k_execute("undo");
    EXPECT_EQ(ModelMessage(kMsgUndoOff), status.last);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(ModelCommands, FieldIsMadeAttachedAndUndoable) {
    k_execute_learned("field string=\"Hello\" horizontal=center auto_size=grow_width");
    FIELD* made = document.GetTextField();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ("Hello", made->GetPlainText());
    EXPECT_EQ(kJustifyCenter, made->horizontal);
    EXPECT_EQ(kGrowWidth, made->auto_size);
    // A centred field has its transform's origin at the middle of its box, so the two x values
    // must agree exactly.
    EXPECT_EQ(made->GetBox().Center().x, made->GetTform(false)->Param(kOx));
    // Layer 1 is the front. When the second field is added it takes number 1 and this one moves
    // back to 2.
    EXPECT_EQ(1, GetLayerNumber(made));
    // Adding makes the new field the current layer, brought to the front.
    KVAL added_value = k_execute("field string=\"World\" add=1");
    auto* added = dynamic_cast<FIELD*>(k_object_or_null(&added_value));
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(added, document.GetCurrentLayer());
    EXPECT_EQ(1, GetLayerNumber(added));
    EXPECT_EQ(2, GetLayerNumber(made));
    // One undo for each field command: the first takes back "World", the second "Hello", and no
    // text field remains.
    k_execute("undo");
    k_execute("undo");
    EXPECT_EQ(nullptr, document.GetTextField());
    // Titles written with the settings' older keywords still make the same field.
    KVAL older = k_execute("field string=\"Old\" spacejustify=2. autosize=grow_height add=1");
    auto* old_field = dynamic_cast<FIELD*>(k_object_or_null(&older));
    ASSERT_NE(nullptr, old_field);
    // The older words fill the same members as the current ones: spacejustify ends up in
    // extra_space and autosize in auto_size.
    EXPECT_EQ(2.0, old_field->extra_space);
    EXPECT_EQ(kGrowHeight, old_field->auto_size);
}

TEST_F(ModelCommands, ARollOrCrawlPlacesItsTextWhereItEnters) {
    k_execute("field string=\"Hello\"");
    FIELD* field = document.GetTextField();
    ASSERT_NE(nullptr, field);
    struct Case {
        int kind;
        std::uint8_t horizontal2, vertical2;
        // The justification the field ends with; right/bottom where no command may run.
        std::uint8_t horizontal, vertical;
    };
    // A roll wants centre and top, a crawl left and top. The field is rejustified unless its
    // second pair of settings already equals that target. A crawl with left and bottom still
    // differs, so it ends at left and top; with left and top nothing runs and the field stays at
    // right and bottom.
    const Case cases[] = {
        {kEffectRoll, kJustifyOff, kJustifyOff, kJustifyCenter, kJustifyTop},
        {kEffectRoll, kJustifyCenter, kJustifyTop, kJustifyRight, kJustifyBottom},
        {kEffectCrawl, kJustifyCenter, kJustifyTop, kJustifyLeft, kJustifyTop},
        {kEffectCrawl, kJustifyLeft, kJustifyBottom, kJustifyLeft, kJustifyTop},
        {kEffectCrawl, kJustifyLeft, kJustifyTop, kJustifyRight, kJustifyBottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 100 + c.horizontal2 * 10 + c.vertical2);
        // Going back to still first makes every case a real change of kind, even when the case
        // before it used the same one.
        document.SetEffectKind(kEffectStill);
        EXPECT_FALSE(document.IsRoll());
        // Neither a roll nor a crawl sets right and bottom, so finding them afterwards proves that
        // the field was left alone.
        field->horizontal = kJustifyRight, field->vertical = kJustifyBottom;
        field->horizontal2 = c.horizontal2, field->vertical2 = c.vertical2;
        // Cleared after the setup, which may itself have marked the document. The check below then
        // shows that changing the kind marks it, also in the cases where the field keeps its
        // justification.
        document.SetModifiedFlag(FALSE);
        document.SetEffectKind(c.kind);
        EXPECT_EQ(c.kind, document.GetEffectKind());
        EXPECT_TRUE(document.IsRoll());
        EXPECT_TRUE(document.IsModified());
        EXPECT_EQ(c.horizontal, field->horizontal);
        EXPECT_EQ(c.vertical, field->vertical);
    }
}

TEST_F(ModelCommands, RowNumberFollowsTheCursorLetter) {
    // Without a text field there is no row to report, and the answer is -1.
    KVAL none = k_execute("@row_number");
    EXPECT_EQ(-1, k_int(&none));
    k_execute("field string=\"ab\"");
    FIELD* field = document.GetTextField();
    // The line break counts as a letter, so the chain runs a, b, break, c. Three steps from the
    // first letter reach c, which opens row 2.
    field->FillFromText("ab\ncd\n");
    // Reading and moving lay the field out first: the rows are the layout's.
    LETTER* c = field->FirstLetter()->NextLetter()->NextLetter()->NextLetter();
    document.SetCurrentNode(c);
    KVAL second = k_execute("@row_number");
    EXPECT_EQ(2, k_int(&second));
    // Assigning the variable moves the cursor to the first letter of that row: row 1 gives a, row
    // 2 gives c.
    k_execute("@row_number = 1");
    KVAL first = k_execute("@row_number");
    EXPECT_EQ(1, k_int(&first));
    EXPECT_EQ(field->FirstLetter(), document.CurrentNode());
    k_execute("@row_number = 2");
    EXPECT_EQ(c, document.CurrentNode());
    std::string refused;
    // Rows count from 1. Row 0 must leave the cursor on c, where the previous assignment put it.
    k_execute_safe("@row_number = 0", refused);
    EXPECT_EQ(c, document.CurrentNode());
}

}  // namespace
}  // namespace fw::titler

#include "titler/klang/text_form.h"

namespace fw::titler {
namespace {

// Each text is run, written back by the object, run again and compared. Values away from the
// defaults make a lost argument visible: an edge written without its size would come back with 4
// instead of 6.
TEST_F(ModelCommands, DetailsWriteThemselvesBackAsTheirCommand) {
    for (const char* text : {"face priority=12", "edge type=border size=6 import=face", "shadow type=deep direction=45",
                             "frame shape=round descender=0 hzoffset=3", "underline height=50 spaces=0"}) {
        SCOPED_TRACE(text);
        // The cast goes to the shared base class, so one loop serves all five kinds of detail.
        KPTR<DETAIL> made(Made<DETAIL>(text));
        ASSERT_TRUE(made);
        const std::string written = ObjectText(made.get());
        ASSERT_FALSE(written.empty());
        KPTR<DETAIL> again(Made<DETAIL>(written.c_str()));
        ASSERT_TRUE(again) << written;
        EXPECT_TRUE(made->IsEqual(again.get())) << written;
    }
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(ModelCommands, NodeWritesItselfBackWithItsTransform) {
    KPTR<DNODE> made(Made<DNODE>("node xform=(xform rz=30) attach=0"));
    ASSERT_TRUE(made);
    ASSERT_NE(nullptr, made->GetTform(false));
    EXPECT_EQ(30, made->GetTform(false)->Param(kRz));
    const std::string written = ObjectText(made.get());
    // Position 0 means that the text opens with the command's own name, which it must do to be run
    // again below.
    EXPECT_EQ(0u, written.find("node")) << written;
    KPTR<DNODE> again(Made<DNODE>(written.c_str()));
    ASSERT_TRUE(again) << written;
    EXPECT_TRUE(made->IsEqual(again.get())) << written;
}

}  // namespace
}  // namespace fw::titler

#include "titler/klang/program.h"

namespace fw::titler {
namespace {

// The macro counterpart of the typed line: three field commands run from one compiled macro must
// also collapse into a single undo step.
TEST_F(ModelCommands, AMacroOfSeveralUndoableCommandsIsUndoneAtOnce) {
    // Taken before compiling, because the run below continues until control is back at this frame.
    KFRAME* base = k_current_frame();
    k_compile_statement("field string=\"a\"; field string=\"b\"; field string=\"c\"", kRunMacro);
    k_run_until(base);
    ASSERT_EQ(3, document.GetRoot()->ChildCount());
    k_execute("undo");
    EXPECT_EQ(0, document.GetRoot()->ChildCount());
    EXPECT_FALSE(undoer.CanUndo());
    // A typed line afterwards is a step of its own.
    k_execute_learned("field string=\"d\"");
    k_execute_learned("field string=\"e\"");
    k_execute("undo");
    EXPECT_EQ(1, document.GetRoot()->ChildCount());
}

}  // namespace
}  // namespace fw::titler
