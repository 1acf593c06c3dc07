/*
 * Exercises the current style (font, look and current detail) through the fixture's live
 * documents: commands run as text, then the style, the letters and the undo stack are inspected. A
 * style change goes to the selected letters if there are some, otherwise to the style for new
 * text, and SyncFromText later reads a style back from the text. The tests share process-wide
 * pointers to the active graphic, style, undoer and message services, so these are set before each
 * test and cleared after it. Tests that need presets install their own document and clear it at
 * the end.
 */
#include <gtest/gtest.h>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/presets_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/texture.h"
#include "titler/model/title_archive.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"

namespace fw::titler {
namespace {

// Keeps just the latest message, ordinary or fatal, so a test must read it before running a
// command that could report something else.
struct StatusLine : MessageServices {
    std::string last;
    void ShowMessage(const std::string& text, bool) override { last = text; }
    void ShowFatal(const std::string& text) override { last = text; }
};

// The documents live as members and are destroyed in reverse order after TearDown, by which time
// the global pointers to them must already be null.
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
        // Runs last, with the message services already in place, so that a complaint raised while
        // the new style is built would land in status.last. The white face test depends on this
        // order.
        style.OnNewDocument();
    }
    void TearDown() override {
        SetStyleDoc(nullptr);
        SetActiveGraphicDoc(nullptr);
        SetUndoer(nullptr);
        SetMessageServices(nullptr);
    }
    // Builds a field in Arial 80 and hangs it on the graphic's root. The calls go straight to the
    // model instead of through commands, so they leave no undo step and CanUndo afterwards speaks
    // for the command under test.
    FIELD* AddText(const std::string& text) {
        auto* field = new FIELD;
        field->SetFont(KPTR<FONT>(new FONT("Arial", 80)).get());
        field->SetFbox(KPTR<FBOX>(new FBOX(-300, 150, 300, -150)).get());
        graphic.GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText(text);
        return field;
    }
    // Gives 0 for a null look, a look without a face, or a face whose shader is not a plain
    // colour. Two such failures compare equal, so an equality check means most where the look is
    // known to have a coloured face.
    static std::uint32_t FaceColour(LOOK* look) {
        DETAIL* face = look ? look->FindDetail(KTag("face")) : nullptr;
        auto* colour = face ? dynamic_cast<KCOLOR*>(face->shader.get()) : nullptr;
        return colour ? colour->Packed() : 0;
    }
    // Gives -1 when there is no edge, so a check such as not equal to 4 also passes for a look
    // that has no edge at all.
    static double EdgeSize(LOOK* look) {
        auto* edge = look ? dynamic_cast<EDGE*>(look->FindDetail(KTag("edg "))) : nullptr;
        return edge ? edge->size : -1;
    }

    StatusLine status;
    UNDOER undoer;
    KGEN_DOC graphic;
    STYLE_DOC style;
};

TEST_F(StyleDocument, AStyleWithNothingSetIsTheFirstPresets) {
    PRESETS_DOC presets;
    SetPresetsDoc(&presets);
    KPTR<FONT> font = new FONT("Courier New", 77);
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(new KCOLOR(0xFF00FF00u), 10, 0, kExportThis, 0), 0);
    look->Analyse();
    presets.SetFont(1, font.get());
    presets.SetLook(1, look.get());

    // A fresh style is needed here: the fixture's own was filled by OnNewDocument in SetUp, before
    // these presets were installed.
    STYLE_DOC unset;
    // The style for new text too, when it is remembered before anything was set.
    unset.RememberStyle();
    for (FONT* taken : {unset.GetFont(), unset.LetterFont()}) {
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->typeface, "Courier New");
        EXPECT_DOUBLE_EQ(taken->size, 77);
    }
    EXPECT_EQ(FaceColour(unset.GetLook()), FaceColour(look.get()));
    EXPECT_EQ(FaceColour(unset.LetterLook()), FaceColour(look.get()));
    SetPresetsDoc(nullptr);
}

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
    // This flag records where the last change went: 0 after a change to a selection, 1 after a
    // change to the style alone. SyncFromText reads it to choose between the cursor's letter and
    // the style for new text.
    EXPECT_EQ(0, style.apply_to_new_text);

    ASSERT_TRUE(undoer.CanUndo());
    k_execute("undo");
    EXPECT_NE(4.0, EdgeSize(style.LookSlot())) << "the style document comes back";
    // The letter is asked for again from the field, so the check does not depend on undo keeping
    // the same letter object.
    EXPECT_EQ(EdgeSize(before), EdgeSize(field->FirstLetter()->GetLook(false))) << "and so does the letter";
    EXPECT_FALSE(undoer.CanUndo());
}

TEST_F(StyleDocument, WithoutASelectionOnlyTheStyleAndTheSavedStyleChange) {
    FIELD* field = AddText("Hi");
    k_execute("look_replace (look (face (rgb 0. 0. 100.)) (edge (rgb 100. 0. 0.) size=7.))");
    EXPECT_EQ(7.0, EdgeSize(style.LookSlot()));
    EXPECT_EQ(7.0, EdgeSize(style.LetterLook()));
    EXPECT_NE(7.0, EdgeSize(field->FirstLetter()->GetLook(false)));
    EXPECT_EQ(1, style.apply_to_new_text);
    // The same look again changes nothing; another one asks the editor for an idle pass.
    static int idle_requests;
    // A static local can be used by a lambda without a capture. It also keeps its value if the
    // test is repeated in the same process, hence the reset.
    idle_requests = 0;
    SetIdleRequester([] { ++idle_requests; });
    const std::uint32_t serial = style.StyleSerial();
    // An equal look in a different object: the serial staying put shows that SetLook compares
    // content, not pointers.
    KPTR<LOOK> same(static_cast<LOOK*>(style.LookSlot()->Duplicate()));
    style.SetLook(same.get());
    EXPECT_EQ(serial, style.StyleSerial());
    EXPECT_EQ(0, idle_requests);
    KPTR<LOOK> other(static_cast<LOOK*>(style.LookSlot()->Duplicate()));
    // Indexes count from 0 here, so 1 is the edge and only the face remains, which makes the look
    // really different.
    other->RemoveDetail(1);
    style.SetLook(other.get());
    EXPECT_EQ(1, idle_requests);
    SetIdleRequester(nullptr);
    // Puts the size 7 edge back without counting an idle request. The single undo below then
    // reverts look_replace and leaves the stack empty, which shows that direct SetLook calls
    // record no step.
    style.SetLook(same.get());
    k_execute("undo");
    EXPECT_FALSE(undoer.CanUndo());
    ASSERT_TRUE(style.LookSlot());
    EXPECT_NE(7.0, EdgeSize(style.LookSlot()));
}

TEST_F(StyleDocument, DetailCommandsEditInsertAndDelete) {
    k_execute("look_replace (look (face (rgb 0. 0. 100.)) (edge (rgb 100. 0. 0.) size=4.))");
    k_execute("detail_set 0");
    EXPECT_EQ(0, style.CurrentDetail()) << "index 0 is refused";
    // Positions in the detail commands count from 1 while CurrentDetail and GetDetail count from
    // 0, so position 2 becomes index 1, the edge.
    k_execute("detail_set 2");
    EXPECT_EQ(1, style.CurrentDetail());
    k_execute("detail_edit 2 size=9.");
    EXPECT_EQ(9.0, EdgeSize(style.LookSlot())) << "the edge is edited in place";
    // Deleting from the end keeps the face at position 1 for the next delete. The look may become
    // empty, and the current detail is then 0 as well, so an index of 0 does not prove that a
    // detail exists.
    k_execute("detail_delete 2");
    EXPECT_EQ(1, style.LookSlot()->GetDetailCount());
    k_execute("detail_delete 1");
    EXPECT_EQ(0, style.LookSlot()->GetDetailCount());
    EXPECT_EQ(0, style.CurrentDetail());
    k_execute("detail_insert (shadow distance=12.) 1");
    ASSERT_EQ(1, style.LookSlot()->GetDetailCount());
    EXPECT_TRUE(dynamic_cast<SHADOW*>(style.LookSlot()->GetDetail(0)));

    std::string error;
    // One detail is left, so position 5 is out of range. The error is searched for a fragment
    // because the full text may carry more, as the look error does with its bracketed prefix.
    k_execute_safe("detail_edit 5 size=1.", error);
    EXPECT_NE(std::string::npos, error.find("No detail at position 5")) << error;
}

TEST_F(StyleDocument, ApplyFontChangesTypefaceAndSizeOrNothing) {
    // An empty typeface and a size of 0 each mean leave as is. With both there is nothing to
    // change, and no undo step may appear.
    style.ApplyFont("", 0);
    EXPECT_FALSE(undoer.CanUndo());
    style.ApplyFont("Liberation Serif", 64);
    EXPECT_EQ("Liberation Serif", style.FontSlot()->typeface);
    EXPECT_EQ(64.0, style.FontSlot()->size);
    k_execute("undo");
    EXPECT_NE("Liberation Serif", style.FontSlot()->typeface) << "one step that undo takes back";
}

TEST_F(StyleDocument, ApplyFontOnASelectionKeepsEachLettersOwnStyle) {
    InstallTextCommands();
    FIELD* field = AddText("Hi");
    LETTER* bold = field->FirstLetter();
    LETTER* plain = bold->NextLetter();
    // The copy is made bold instead of the letter's own font, which the neighbouring letter may
    // share. Editing a shared font would make both letters bold and spoil the comparison below.
    KPTR<FONT> heavy(static_cast<FONT*>(bold->GetFont()->Duplicate()));
    heavy->bold = 1;
    bold->SetFont(heavy.get());
    bold->SetSelected(true);
    plain->SetSelected(true);
    graphic.CountSelection();

    // The new typeface has to be merged into each letter's font. Giving both letters one common
    // font would lose the bold of the first.
    style.ApplyFont("Liberation Serif", 0);
    EXPECT_EQ("Liberation Serif", bold->GetFont()->typeface);
    EXPECT_EQ("Liberation Serif", plain->GetFont()->typeface);
    EXPECT_EQ(1, bold->GetFont()->bold) << "the bold letter stays bold";
    EXPECT_EQ(0, plain->GetFont()->bold);
    EXPECT_EQ(80.0, plain->GetFont()->size) << "size 0 leaves sizes alone";
}

TEST_F(StyleDocument, UndoAlsoPutsBackTheStyleForNewText) {
    AddText("Hi");
    k_execute("look_replace (look (face (rgb 100. 0. 0.)))");
    const std::uint32_t red = FaceColour(style.LetterLook());
    k_execute("look_replace (look (face (rgb 0. 0. 100.)))");
    ASSERT_NE(red, FaceColour(style.LetterLook()));
    k_execute("undo");
    EXPECT_EQ(red, FaceColour(style.LookSlot()));
    EXPECT_EQ(red, FaceColour(style.LetterLook())) << "else the next cursor move brings the undone look back";
    // With nothing selected, this copies the style for new text into the current style. Had undo
    // restored the current style alone, blue would return here.
    style.SyncFromText(&graphic);
    EXPECT_EQ(red, FaceColour(style.LookSlot()));
}

TEST_F(StyleDocument, TheStyleFollowsTheFirstSelectedLetter) {
    FIELD* field = AddText("Hi");
    LETTER* first = field->FirstLetter();
    LETTER* second = first->NextLetter();
    first->SetSelected(true);
    graphic.CountSelection();
    // Only the selected letter is dressed, so moving the selection between the two commands leaves
    // the first letter red and the second blue.
    k_execute("look_replace (look (face (rgb 100. 0. 0.)))");
    first->SetSelected(false);
    second->SetSelected(true);
    graphic.CountSelection();
    k_execute("look_replace (look (face (rgb 0. 0. 100.)))");
    const std::uint32_t red = FaceColour(first->GetLook(false)), blue = FaceColour(second->GetLook(false));
    ASSERT_NE(red, blue);

    // Selected from the end backwards or forwards: the first selected letter answers.
    first->SetSelected(true);
    graphic.CountSelection();
    // The cursor is put at the blue letter on purpose: the selection must win over the cursor, and
    // the first selected letter over the later one.
    field->SetCursorLetter(second);
    style.SyncFromText(&graphic);
    EXPECT_EQ(red, FaceColour(style.LookSlot()));

    // With nothing selected the style for new text comes back, also when the style follows the
    // cursor but the last change went to the style alone.
    first->SetSelected(false);
    second->SetSelected(false);
    graphic.CountSelection();
    k_execute("look_replace (look (face (rgb 0. 100. 0.)))");
    const std::uint32_t green = FaceColour(style.LookSlot());
    SetAutoSelect(true);
    style.SyncFromText(&graphic);
    EXPECT_EQ(green, FaceColour(style.LookSlot()));
    // The fixture's TearDown does not reset this global switch, so the test must turn it off
    // itself or later tests would follow the cursor.
    SetAutoSelect(false);
}

// Which style the text gives: the first selected letter's, the style letter at the cursor when
// the style follows the cursor and the last change went to a selection, else the style for new
// text, always so without a text field.
TEST_F(StyleDocument, SyncFromTextTakesTheTextsStyleLetterOrTheStyleForNewText) {
    // Makes a look with one coloured face directly, without a command, so neither the current
    // style nor the undo stack is touched.
    auto face_look = [](std::uint32_t colour) {
        KPTR<LOOK> look = new LOOK;
        look->InsertDetail(new FACE(new KCOLOR(colour), 10, 0, kExportThis, 0), 0);
        look->Analyse();
        return look;
    };
    const KPTR<LOOK> white = face_look(0xFFFFFFFFu), red = face_look(0xFFFF0000u), blue = face_look(0xFF0000FFu),
                     green = face_look(0xFF00FF00u);
    FIELD* field = AddText("Hi");
    LETTER* first = field->FirstLetter();
    LETTER* second = first->NextLetter();
    first->SetLook(red.get());
    second->SetLook(blue.get());
    field->SetCursorLetter(second);
    // Which letter this picks is left to the field. The expected colour is read from the letter it
    // returns, not assumed to be that of the second one.
    LETTER* at_cursor = field->GetStyleLetter(-1);
    ASSERT_TRUE(at_cursor);
    const std::uint32_t cursor = FaceColour(at_cursor->GetLook(false));
    KGEN_DOC no_text;
    no_text.OnNewDocument();

    // Rows two and three differ only in the flag: 1 expects green, the style for new text, and 0
    // expects the cursor letter's colour. The selection row expects red although its flag is 1, so
    // a selection overrides the flag.
    const struct {
        const char* name;
        KGEN_DOC* document;
        bool selected, follows_cursor;
        int applied_to_new_text;
        std::uint32_t expected;
    } kCases[] = {
        {"nothing selected", &graphic, false, false, 0, FaceColour(green.get())},
        {"following the cursor after a change to the style alone", &graphic, false, true, 1, FaceColour(green.get())},
        {"following the cursor after a change to a selection", &graphic, false, true, 0, cursor},
        {"a selection", &graphic, true, false, 1, FaceColour(red.get())},
        {"no text field", &no_text, false, true, 0, FaceColour(green.get())},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The current look starts white and the style for new text green, so a sync that did
        // nothing would leave white and fail the rows that expect green or red.
        style.SetLook(white.get());
        style.SetLetterLook(green.get());
        // Set after the two setters, so the row's value stands whatever they do to the flag.
        style.apply_to_new_text = c.applied_to_new_text;
        first->SetSelected(c.selected);
        graphic.CountSelection();
        SetAutoSelect(c.follows_cursor);
        style.SyncFromText(c.document);
        EXPECT_EQ(FaceColour(style.LookSlot()), c.expected);
    }
    SetAutoSelect(false);
    first->SetSelected(false);
    graphic.CountSelection();
}

TEST_F(StyleDocument, KindShadersAddChangeAndRemoveDetailsOfTheStyleOnly) {
    FIELD* field = AddText("Hi");
    LETTER* first = field->FirstLetter();
    first->SetSelected(true);
    graphic.CountSelection();
    // Kept to compare pointers later: the same object must still be on the letter, even though the
    // letter is selected while the style changes.
    LOOK* letter_look = first->GetLook(false);
    KPTR<KCOLOR> red(new KCOLOR(0xFFFF0000u));

    // The new look has just a face, so this kind is missing and gets added. The call returns the
    // new detail and makes it current, which is what SetCurrentDetailShader relies on below.
    DETAIL* edge = style.SetKindShader(KTag("edg "), red.get());
    ASSERT_TRUE(dynamic_cast<EDGE*>(edge));
    EXPECT_EQ(1, style.LookSlot()->DetailIndex(edge)) << "after the face, by its priority";
    EXPECT_EQ(1, style.CurrentDetail());
    EXPECT_TRUE(edge->shader->IsEqual(red.get()));
    EXPECT_NE(edge->shader.get(), red.get()) << "the look holds its own copy";
    EXPECT_EQ(letter_look, first->GetLook(false)) << "the selection is left alone";

    KPTR<KCOLOR> blue(new KCOLOR(0xFF0000FFu));
    style.SetCurrentDetailShader(blue.get());
    EXPECT_TRUE(style.LookSlot()->GetDetail(1)->shader->IsEqual(blue.get()));

    // A null shader removes the kind. Index 1 no longer exists after that, so the current detail
    // must fall back to 0.
    EXPECT_EQ(nullptr, style.SetKindShader(KTag("edg "), nullptr));
    EXPECT_EQ(0, style.LookSlot()->CountKind(KTag("edg ")));
    EXPECT_EQ(0, style.CurrentDetail());
}

TEST_F(StyleDocument, LayerEditChangesTheCurrentLayerInOneUndoStep) {
    KVAL made = k_execute("rectangle look=(look (face (rgb 100. 0. 0.)))");
    DNODE* layer = dynamic_cast<RECTANGLE*>(k_object_or_null(&made));
    ASSERT_TRUE(layer);
    graphic.SetCurrentNode(layer);
    // Holds a reference to the original look, so it can still be read after the layer has been
    // given another one.
    KPTR<LOOK> shared(layer->GetLook(false));
    const std::uint32_t red = FaceColour(shared.get());
    // Cleared so that the later IsModified check can only be satisfied by layer_edit, not by the
    // setup.
    graphic.SetModified(false);

    k_execute("layer_edit look=(look (face (rgb 0. 0. 100.)))");
    // Fetched again from the document, because the node held before the command need not be the
    // one in place after it.
    layer = graphic.CurrentNode();
    EXPECT_NE(red, FaceColour(layer->GetLook(false)));
    EXPECT_EQ(red, FaceColour(shared.get())) << "the look it shared is not changed";
    EXPECT_TRUE(graphic.IsModified());
    k_execute("undo");
    EXPECT_EQ(red, FaceColour(graphic.CurrentNode()->GetLook(false)));
}

TEST_F(StyleDocument, PickingTakesTheSelectedLettersStyleAndCollectingMakesOnePresetAPair) {
    InstallPresetCommands();
    PRESETS_DOC presets;
    SetPresetsDoc(&presets);
    presets.LoadDefaults();
    FIELD* field = AddText("Hi Hi");
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        letter->SetLook(style.GetLook());
    LETTER* red = field->FirstLetter()->NextLetter();
    red->SetSelected(true);
    graphic.CountSelection();
    k_execute("look_replace (look (face (rgb 100. 0. 0.)))");
    red->SetSelected(false);
    graphic.CountSelection();
    // Nothing is selected now, so blue goes to the style alone and the letter stays red. The pick
    // commands need this difference to have a visible effect.
    k_execute("look_replace (look (face (rgb 0. 0. 100.)))");
    KPTR<LOOK> blue(static_cast<LOOK*>(style.LookSlot()->Duplicate()));
    KPTR<FONT> font_before(static_cast<FONT*>(style.GetFont()->Duplicate()));
    ASSERT_FALSE(blue->IsEqual(red->GetLook(false)));

    red->SetSelected(true);
    graphic.CountSelection();
    k_execute("pick_look");
    EXPECT_TRUE(style.LookSlot()->IsEqual(red->GetLook(false)));
    EXPECT_TRUE(style.FontSlot()->IsEqual(font_before.get())) << "pick_look leaves the font";
    EXPECT_EQ("The style now has the look of the text.", status.last);
    k_execute("undo");
    EXPECT_TRUE(style.LookSlot()->IsEqual(blue.get()));
    // The undo above restored blue, so a font pick that also took the look would show up as red.
    k_execute("pick_font");
    EXPECT_TRUE(style.FontSlot()->IsEqual(red->GetFont()));
    EXPECT_TRUE(style.LookSlot()->IsEqual(blue.get())) << "pick_font leaves the look";

    // "H i _ H i": white, red, white, white, red: two pairs, the rest keep their defaults.
    red->SetSelected(false);
    graphic.CountSelection();
    KPTR<LOOK> third(static_cast<LOOK*>(presets.GetLook(3)->Duplicate()));
    // Identical font and look pairs are collected once, in text order: the white letters fill
    // preset 1 and the two red ones preset 2. Preset 3 is compared with a copy taken beforehand to
    // show that it was not overwritten.
    k_execute("pick_presets");
    EXPECT_TRUE(presets.GetLook(1)->IsEqual(field->FirstLetter()->GetLook(false)));
    EXPECT_TRUE(presets.GetLook(2)->IsEqual(red->GetLook(false)));
    EXPECT_TRUE(presets.GetFont(2)->IsEqual(red->GetFont()));
    EXPECT_TRUE(presets.GetLook(3)->IsEqual(third.get()));
    EXPECT_EQ(1, presets.Current());
    EXPECT_TRUE(style.LookSlot()->IsEqual(field->FirstLetter()->GetLook(false))) << "preset 1 is selected";

    k_execute("set_style_preset 4");
    EXPECT_EQ("Style 4 now holds the current font and look.", status.last);
    EXPECT_TRUE(presets.GetLook(4)->IsEqual(style.LookSlot()));
    SetPresetsDoc(nullptr);
}

TEST_F(StyleDocument, FindCurrentNamesThePresetThatHoldsTheStyle) {
    PRESETS_DOC presets;
    SetPresetsDoc(&presets);
    presets.LoadDefaults();
    presets.SelectPreset(3);
    // Clears the remembered number but leaves the style as preset 3 set it. FindCurrent then finds
    // 3 by comparing contents and also stores it, which is why Current answers 3 afterwards.
    presets.SelectPreset(0);
    EXPECT_EQ(0, presets.Current());
    EXPECT_EQ(3, presets.FindCurrent());
    EXPECT_EQ(3, presets.Current());
    k_execute("look_replace (look (face (rgb 1. 2. 3.)))");
    // No preset holds this look, so the answer is 0, which is free to mean none because presets
    // count from 1.
    EXPECT_EQ(0, presets.FindCurrent());

    EXPECT_EQ(2, presets.IndexOfFont(presets.GetFont(2)));
    KPTR<FONT> copy(static_cast<FONT*>(presets.GetFont(2)->Duplicate()));
    EXPECT_EQ(0, presets.IndexOfFont(copy.get())) << "the very object, not an equal one";
    SetPresetsDoc(nullptr);
}

TEST_F(StyleDocument, PresetsStoreTheirFirstTwentyFourAndReadBackWithoutVideoOrClip) {
    PRESETS_DOC presets;
    presets.OnNewDocument();
    EXPECT_EQ(24, presets.GetCount()) << "a new presets document holds the defaults of all 24 buttons";
    KPTR<LOOK> media(new LOOK);
    media->InsertDetail(new FACE(new VIDEO_SHDR, 10, 0, kExportThis, 0), 0);
    media->InsertDetail(new EDGE, 1);
    // The edge keeps its place as detail 1 and only its shader is swapped, so one look carries
    // both kinds of shader that must not come back from a file.
    media->GetDetail(1)->shader = new CLIP_SHDR;
    media->Analyse();
    presets.SetPreset(2, presets.GetFont(5), media.get());
    // Lies beyond the 24 that are stored. The loaded count of 24 shows that it was left out.
    presets.SetPreset(30, presets.GetFont(1), presets.GetLook(1));

    MEMFILE file(4096, true, true, true);
    ASSERT_TRUE(StoreDocumentImage(&presets, &file));
    // Storing leaves the position at the end of the data, and loading has to start from the first
    // byte.
    file.SeekToBegin();
    PRESETS_DOC loaded;
    CArchive ar(&file, CArchive::load, 512);
    // MFC's own document opening fills this in. Here the archive is made by hand, so it must be
    // set before Serialize runs.
    ar.m_pDocument = &loaded;
    loaded.Serialize(ar);

    EXPECT_EQ(24, loaded.GetCount());
    // The first, one in the middle and the last of the stored range, none of them altered above,
    // must come back equal.
    for (int n : {1, 5, 24})
        EXPECT_TRUE(loaded.GetLook(n)->IsEqual(presets.GetLook(n))) << n;
    // Only the shaders of preset 2 are replaced on loading. Its font, taken from preset 5, comes
    // back unchanged.
    EXPECT_TRUE(loaded.GetFont(2)->IsEqual(presets.GetFont(5)));
    LOOK* screened = loaded.GetLook(2);
    auto* face = dynamic_cast<KCOLOR*>(screened->GetDetail(0)->shader.get());
    auto* edge = dynamic_cast<KCOLOR*>(screened->GetDetail(1)->shader.get());
    ASSERT_TRUE(face && edge);
    EXPECT_EQ(0xFF000000u, face->Packed()) << "video becomes black";
    EXPECT_EQ(0xFFFFFFFFu, edge->Packed()) << "clip becomes white";
}

}  // namespace
}  // namespace fw::titler
