#include "titler/model/text_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "edited_document.h"
#include "platform/object/utf.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/ui_test.h"
#include "resources/command_ids.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/model/clipboard.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "titler/model/style_doc.h"
#include "titler/model/tablist.h"
#include "titler/model/undoer.h"

namespace fw::titler {
namespace {

struct StatusLine : MessageServices {
    std::string last;
    void ShowMessage(const std::string& text, bool) override { last = text; }
    void ShowFatal(const std::string& text) override { last = text; }
};

std::vector<BYTE> Image(KGEN_DOC& document) {
    MEMFILE file(4096, true, true, true);
    EXPECT_TRUE(StoreDocumentImage(&document, &file));
    return {file.GetBuffer(), file.GetBuffer() + file.GetLength()};
}

struct TextEditing : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallStyleCommands();
        SetMessageServices(&status);
        testing::OpenEditedDocument(undoer, document);
    }
    void TearDown() override {
        testing::CloseEditedDocument();
        SetMessageServices(nullptr);
    }
    // Runs a line as the user would type it: one undo step.
    void User(const std::string& text) { ASSERT_NO_THROW(k_execute_learned(text.c_str())) << text; }
    void Type(const std::string& text) {
        for (char16_t c : Utf8ToUtf16(text))
            TypeCharacter(c);
    }
    std::string Text() {
        FIELD* field = document.GetTextField(0);
        std::string text;
        for (LETTER* letter = field ? field->FirstLetter() : nullptr; letter; letter = letter->NextLetter())
            text += letter->Code() == 10 ? '|' : char(letter->Code());
        return text;
    }
    // The text with the cursor shown as "^" before its letter.
    std::string Cursor() {
        FIELD* field = document.GetTextField(0);
        std::string text;
        for (LETTER* letter = field ? field->FirstLetter() : nullptr; letter; letter = letter->NextLetter()) {
            if (letter == document.GetCursorLetter())
                text += '^';
            text += letter->Code() == 10 ? '|' : char(letter->Code());
        }
        return text;
    }
    std::string Selected() { return Utf16ToUtf8(document.SelectedText(false)); }

    StatusLine status;
    UNDOER undoer;
    KGEN_DOC document;
};

TEST_F(TextEditing, TypingMakesAFieldAndInsertsBeforeTheCursor) {
    Type("Hello");
    EXPECT_EQ("Hello|", Text());
    EXPECT_EQ("Hello^|", Cursor());
    // The cursor letter is the document's cursor, which is what shows the I-beam.
    EXPECT_EQ(document.GetCursorLetter(), document.CursorNode());
    User("text_cursor left");
    User("text_cursor left");
    Type("p");
    EXPECT_EQ("Helplo|", Text());
    // Overwrite replaces the cursor letter.
    User("insert off");
    Type("X");
    EXPECT_EQ("HelpXo|", Text());
    User("type hello world");
    EXPECT_EQ("HelpXhello world|", Text());
}

TEST_F(TextEditing, TypeDeleteWordUndoAllAndRedoAll) {
    const std::vector<BYTE> first = Image(document);
    Type("one two");
    User("text_cursor prevword");
    User("text_delete word");
    EXPECT_EQ("one |", Text());

    const std::vector<BYTE> last = Image(document);
    while (undoer.CanUndo())
        undoer.Undo();
    EXPECT_EQ(first, Image(document));
    while (undoer.CanRedo())
        undoer.Redo();
    EXPECT_EQ("one |", Text());
    EXPECT_EQ(last.size(), Image(document).size());
}

TEST_F(TextEditing, CursorMovesByWordRowAndEnds) {
    Type("ab cd");
    User("newline");
    Type("ef");
    EXPECT_EQ("ab cd|ef^|", Cursor());
    User("text_cursor home");
    EXPECT_EQ("^ab cd|ef|", Cursor());
    User("text_cursor nextword");
    EXPECT_EQ("ab ^cd|ef|", Cursor());
    User("text_cursor rowend");
    EXPECT_EQ("ab cd^|ef|", Cursor());
    User("text_cursor nextrow");
    EXPECT_EQ("ab cd|^ef|", Cursor());
    User("text_cursor prevword");
    EXPECT_EQ("ab cd|ef|", Text());
    User("text_cursor end");
    EXPECT_EQ("ab cd|ef^|", Cursor());
    // Left at the first letter goes to the previous row, which does nothing on the first row.
    User("text_cursor home");
    User("text_cursor left");
    EXPECT_EQ("^ab cd|ef|", Cursor());
    // nextword from the last word wraps to the first letter.
    User("text_cursor end");
    User("text_cursor nextword");
    EXPECT_EQ("^ab cd|ef|", Cursor());
    User("text_cursor goto_row_column x=0 y=2");
    EXPECT_EQ("ab cd|^ef|", Cursor());
}

TEST_F(TextEditing, ShiftedMovesSelectAndSelectedGivesTheText) {
    Type("a\tbc d");
    User("text_cursor home");
    for (int i = 0; i < 3; ++i)
        User("text_cursor right select=1");
    EXPECT_EQ(3, document.selection_count);
    EXPECT_EQ("a\tb", Selected());
    KVAL value = k_execute("@selected");
    EXPECT_EQ("a\tb", std::string(k_string(&value)));
    User("select clear");
    EXPECT_EQ(0, document.selection_count);
    // Selecting a row twice selects and then deselects it.
    User("select row");
    EXPECT_EQ("a\tbc d", Selected().substr(0, 6));
    User("select row");
    EXPECT_EQ(0, document.selection_count);
}

TEST_F(TextEditing, SelectingByFontLookOrStyleComparesWithTheStyleDocument) {
    KPTR<FONT> arial(new FONT("Arial", 40)), times(new FONT("Times New Roman", 40));
    KPTR<LOOK> plain(new LOOK), edged(new LOOK);
    plain->InsertDetail(new FACE, 0);
    edged->InsertDetail(new FACE, 0);
    edged->InsertDetail(new EDGE, 1);
    auto* field = new FIELD;
    field->SetFont(arial.get());
    document.GetRoot()->Attach(field, kAttachLastChild);
    field->FillFromText("abcd");
    // a: Arial, plain; b: Arial, edged; c: Times, plain; d: Times, edged.
    int i = 0;
    for (LETTER* letter = field->FirstLetter(); letter && i < 4; letter = letter->NextLetter(), ++i) {
        letter->SetFont(i < 2 ? arial.get() : times.get());
        letter->SetLookSilently(i % 2 ? edged.get() : plain.get());
    }
    document.SetCurrentNode(field->FirstLetter());
    // The style document keeps copies: equal fonts and looks match, not only the same objects.
    GetStyleDoc()->SetStyle(arial.get(), plain.get());
    const struct {
        const char* what;
        const char* selected;
    } cases[] = {{"font", "ab"}, {"look", "ac"}, {"style", "a"}};
    for (const auto& c : cases) {
        User(std::string("select ") + c.what);
        EXPECT_EQ(c.selected, Selected()) << c.what;
        User("select clear");
        EXPECT_EQ(0, document.selection_count) << c.what;
    }
    // A letter that fails the test keeps what it had.
    field->FirstLetter()->NextLetter()->NextLetter()->NextLetter()->SetSelected(true);
    document.RecountSelection();
    User("select style");
    EXPECT_EQ("ad", Selected());
}

TEST_F(TextEditing, DeletionKindsAndTheKeptEndOfText) {
    Type("abc def");
    User("text_delete previous");
    EXPECT_EQ("abc de|", Text());
    User("text_cursor home");
    User("text_delete letter");
    EXPECT_EQ("bc de|", Text());
    User("text_delete rowend");
    EXPECT_EQ(1, document.GetRoot()->ChildCount());
    EXPECT_EQ("|", Text());
    // The field's last newline is never deleted.
    User("text_delete letter");
    EXPECT_EQ("|", Text());
    // Selected letters go; selecting everything takes the fields as well.
    Type("x y");
    User("text_cursor home");
    User("text_cursor right select=1");
    User("text_delete selected");
    EXPECT_EQ(" y|", Text());
    User("select all");
    User("text_delete selected");
    EXPECT_EQ(0, document.GetRoot()->ChildCount());
}

TEST_F(TextEditing, ATypedLineGrowsOnOneRowUntilTheSafeAreaThenWrapsInsideIt) {
    Type("Hello world");
    FIELD* field = document.GetTextField(0);
    ASSERT_TRUE(field);
    EXPECT_EQ(0, field->wordwrap) << "a field that grows in width does not wrap";
    EXPECT_EQ(kGrowWidth, field->auto_size);
    EXPECT_EQ(1, field->CountRows());
    Type(" and a line much longer than the safe title area is wide");
    const DBOX safe = SafeTitleBox();
    EXPECT_EQ(kGrowHeight, field->auto_size);
    EXPECT_EQ(1, field->wordwrap);
    EXPECT_GE(field->GetBox().left, safe.left - 1e-6);
    EXPECT_LE(field->GetBox().right, safe.right + 1e-6);
    int rows = 0;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter()) {
        rows = std::max(rows, letter->row + 1);
        if (!letter->IsBlank()) {
            EXPECT_LE(letter->layout_x + letter->fixed_advance_x, field->GetBox().right + 1e-6);
        }
    }
    EXPECT_LE(3, rows) << "the line wraps at the safe area";
    // Fields made any other way take the preference's word wrap.
    for (int wrap : {0, 1}) {
        k_execute(("@preference = preference wordwrap=" + std::to_string(wrap)).c_str());
        KPTR<FIELD> made(new FIELD);
        EXPECT_EQ(wrap, made->wordwrap);
        k_execute("field");
        auto* given = dynamic_cast<FIELD*>(document.GetRoot()->LastChild());
        ASSERT_TRUE(given);
        EXPECT_EQ(wrap, given->wordwrap);
        k_execute(("field wordwrap=" + std::to_string(1 - wrap)).c_str());
        auto* own = dynamic_cast<FIELD*>(document.GetRoot()->LastChild());
        ASSERT_TRUE(own);
        EXPECT_EQ(1 - wrap, own->wordwrap) << "a given word wrap wins";
    }
}

TEST_F(TextEditing, WordwrapVariableAndCursorPosition) {
    // Without a text field: what the preferences give new fields.
    KVAL value = k_execute("@wordwrap");
    EXPECT_EQ(PREFERENCE::Get()->wordwrap, k_int(&value));
    std::string error;
    k_execute_safe("@wordwrap = 1", error);
    EXPECT_EQ(0, document.GetRoot()->ChildCount());
    Type("a");
    k_execute("@wordwrap = 1");
    EXPECT_EQ(1, document.GetTextField(0)->wordwrap);
    value = k_execute("@cursor_x");
    EXPECT_NE(0.0, k_number(&value));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(TextEditing, FindSelectsAndReplaceKeepsTheWholeCode) {
    Type("one two one");
    User("text_cursor home");
    KVAL found = k_execute_learned("text_find one");
    EXPECT_TRUE(k_object_or_null(&found));
    EXPECT_EQ("one", Selected());
    // The next one, then round again to the first.
    k_execute_learned("text_find one");
    EXPECT_EQ("one", Selected());
    EXPECT_EQ("one two one^|", Cursor());
    // A replacement of characters above 255 keeps them whole.
    k_execute_learned("text_replace \"\u0416\u00e9\"");
    FIELD* field = document.GetTextField(0);
    LETTER* letter = field->FirstLetter();
    for (int i = 0; i < 8; ++i)
        letter = letter->NextLetter();
    EXPECT_EQ(0x416, letter->Code());
    EXPECT_EQ(0xE9, letter->NextLetter()->Code());
    undoer.Undo();
    EXPECT_EQ("one two one|", Text());
}

TEST_F(TextEditing, ReplaceAllReplacesEachOnceAndAbsentTextIsAnError) {
    Type("ab xab ab");
    User("text_cursor home");
    k_execute_learned("text_find ab abab -all");
    EXPECT_EQ("abab xabab abab|", Text());
    std::string error;
    k_execute_safe("text_find zzz", error);
    EXPECT_EQ("\"zzz\" was not found in the title.", error);
    KVAL none = k_execute_learned("text_find zzz -quiet");
    EXPECT_FALSE(k_object_or_null(&none));
    // Whole words only: "ab" inside "xabab" is not one.
    k_execute_learned("text_cursor home");
    k_execute_learned("text_find abab -whole_word -reverse");
    LETTER* first = nullptr;
    document.SelectedText(false, &first, nullptr);
    // Reverse from the start wraps round to the last whole "abab".
    ASSERT_TRUE(first && first->PrevLetter());
    EXPECT_EQ(' ', first->PrevLetter()->Code());
    EXPECT_EQ(nullptr, first->NextLetter()->NextLetter()->NextLetter()->NextLetter()->NextLetter());
}

// A field made from text has no closing newline: its last word is the last letter.
TEST_F(TextEditing, ReplacingTheLastWordOfAFieldMadeFromTextKeepsTheSpaceBeforeIt) {
    auto* field = new FIELD;
    field->SetFont(KPTR<FONT>(new FONT("Arial", 80)).get());
    document.GetRoot()->Attach(field, kAttachLastChild);
    field->FillFromText("cat and cat");
    ASSERT_EQ("cat and cat", Text());
    User("text_find cat dog -all");
    EXPECT_EQ("dog and dog", Text());
    undoer.Undo();
    EXPECT_EQ("cat and cat", Text());
    // One replacement of the last word, found backward from the start.
    User("text_cursor home");
    User("text_find cat -reverse");
    User("text_replace dog");
    EXPECT_EQ("cat and dog", Text());
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(TextEditing, JustifyTwoRowsThenReplaceAWordAndUndoEach) {
    Type("a b");
    User("newline");
    Type("cc");
    FIELD* field = document.GetTextField(0);
    field->SetFbox(new FBOX(-200, 100, 200, -100));
    field->auto_size = kAutoSizeOff;
    User("justify_text left top");
    const double left = field->FirstLetter()->layout_x;
    User("justify_text right unchanged");
    EXPECT_EQ(kJustifyRight, field->horizontal);
    EXPECT_EQ(kJustifyTop, field->vertical);
    EXPECT_GT(field->FirstLetter()->layout_x, left);
    User("text_cursor home");
    User("text_find b");
    User("text_replace word");
    EXPECT_EQ("a word|cc|", Text());
    undoer.Undo();
    EXPECT_EQ("a b|cc|", Text());
    // Back over the find, the cursor move and the second justification.
    for (int i = 0; i < 3; ++i)
        undoer.Undo();
    field = document.GetTextField(0);
    EXPECT_EQ(kJustifyLeft, field->horizontal);
    field->LayoutIfNeeded();
    EXPECT_DOUBLE_EQ(left, field->FirstLetter()->layout_x);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

double Kerning(LETTER* letter) { return letter->GetFont()->kerning; }

TEST_F(TextEditing, KernSharesTheAmountAndUndoRestoresIt) {
    Type("abcd");
    User("text_cursor home");
    for (int i = 0; i < 4; ++i)
        User("text_cursor right select=1");
    LETTER* a = document.GetTextField(0)->FirstLetter();
    const double before = Kerning(a), size = a->GetFont()->size;
    User("kern 30");
    a = document.GetTextField(0)->FirstLetter();
    EXPECT_NEAR(before + 10 / size * 100, Kerning(a), 1e-9);
    EXPECT_NEAR(before + 10 / size * 100, Kerning(a->NextLetter()->NextLetter()), 1e-9);
    EXPECT_NEAR(before, Kerning(a->NextLetter()->NextLetter()->NextLetter()), 1e-9);
    undoer.Undo();
    a = document.GetTextField(0)->FirstLetter();
    EXPECT_NEAR(before, Kerning(a), 1e-9);
}

TEST_F(TextEditing, CaseAttributesAndFieldSizing) {
    Type("hello big world");
    User("case capitalize");
    EXPECT_EQ("Hello Big World|", Text());
    User("case upper");
    EXPECT_EQ("HELLO BIG WORLD|", Text());
    // Bold without a selection goes to the style only.
    User("bold on");
    EXPECT_EQ(1, GetStyleDoc()->GetFont()->bold);
    EXPECT_EQ(0, document.GetTextField(0)->FirstLetter()->GetFont()->bold);
    User("field_size grow_width");
    EXPECT_EQ(kGrowWidth, document.GetTextField(0)->auto_size);
    EXPECT_EQ(0, document.GetTextField(0)->wordwrap);
    User("field_size grow_height");
    EXPECT_EQ(1, document.GetTextField(0)->wordwrap);
}

TEST_F(TextEditing, RowExchangeSwapsTheRowsAndLeadingMovesThem) {
    Type("ab");
    User("newline");
    Type("cd");
    User("row_exchange up");
    EXPECT_EQ("cd|ab|", Text());
    FIELD* field = document.GetTextField(0);
    field->LayoutIfNeeded();
    LETTER* second_row = field->FirstLetter()->RowEnd()->NextLetter();
    const double y = second_row->layout_y;
    User("leading 20 down");
    field = document.GetTextField(0);
    field->LayoutIfNeeded();
    second_row = field->FirstLetter()->RowEnd()->NextLetter();
    EXPECT_NE(y, second_row->layout_y);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(TextEditing, DetailShadersGoToTheSelectionAndTheStyle) {
    std::string error;
    k_execute_safe("face_shader", error);
    EXPECT_EQ("Shader required", error.substr(error.size() >= 15 ? error.size() - 15 : 0));
    k_execute_safe("face_shader @red -hide", error);
    EXPECT_NE(std::string::npos, error.find("Can't specify both shader and hide"));
    Type("ab");
    User("select all");
    User("face_shader (rgb 100 0 0)");
    LETTER* a = document.GetTextField(0)->FirstLetter();
    LOOK* look = a->GetLook(false);
    ASSERT_TRUE(look && look->FindDetail(KTag("face")));
    EXPECT_EQ(0xFFFF0000u, static_cast<KCOLOR*>(look->FindDetail(KTag("face"))->shader.get())->Packed());
    User("face_shader -hide");
    EXPECT_TRUE(document.GetTextField(0)->FirstLetter()->GetLook(false)->FindDetail(KTag("face"))->hide);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST(LetterClasses, ControlCodesTabsAndSeparators) {
    struct Case { std::uint16_t code; bool control, spacer, separator, printable; };
    const Case cases[] = {{10, true, false, true, false},  {9, true, true, true, false},  {4, false, false, false, false},
                          {13, false, false, false, false}, {6, true, false, true, false},  {32, false, false, true, true},
                          {'A', false, false, false, true}, {0x416, false, false, false, true}, {0x7F, false, false, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.control, IsControlCode(c.code)) << c.code;
        EXPECT_EQ(c.spacer, IsSpacerCode(c.code)) << c.code;
        EXPECT_EQ(c.separator, IsSeparatorCode(c.code)) << c.code;
        EXPECT_EQ(c.printable, IsPrintable(c.code)) << c.code;
    }
    EXPECT_EQ(0x301, CombiningMark(0x301));
    EXPECT_EQ(0, CombiningMark('e'));
    EXPECT_TRUE(IsEastAsian(0x30FC));
    EXPECT_TRUE(IsEastAsian(0x6F22));
    EXPECT_FALSE(IsEastAsian('A'));
    EXPECT_TRUE(SameChar('a', 'A', false));
    EXPECT_FALSE(SameChar('a', 'A', true));
    EXPECT_TRUE(SameChar(0x436, 0x416, false));
    EXPECT_EQ(0xE001, ComposePair(0x644, 0x627));
    EXPECT_EQ(0, ComposePair(0x644, 0x628));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(TextEditing, TheStyleBarSeesSmallCapitalsAndDetailsOfTheSelectionOrTheStyle) {
    EXPECT_EQ(0, KGEN_DOC::SmallCapState(nullptr));
    EXPECT_EQ(0, KGEN_DOC::CanSmallCap(nullptr));
    EXPECT_EQ(0, KGEN_DOC::DetailState(nullptr, KTag("face")));
    Type("abc");
    // Nothing selected: the style's font answers, all or nothing.
    EXPECT_EQ(0, KGEN_DOC::SmallCapState(&document));
    User("small_cap on");
    EXPECT_EQ(1, KGEN_DOC::SmallCapState(&document));
    EXPECT_EQ(1, KGEN_DOC::CanSmallCap(&document));
    User("small_cap off");
    EXPECT_EQ(0, KGEN_DOC::DetailState(&document, KTag("face"))) << "no node is selected";

    // Only "a" gets small capitals.
    User("text_cursor home");
    User("text_cursor right select=1");
    User("small_cap on");
    User("select clear");
    User("select all");
    ASSERT_FALSE(dynamic_cast<LETTER*>(document.CurrentNode()) &&
                 !document.CurrentNode()->IsSelected());
    EXPECT_EQ(2, KGEN_DOC::SmallCapState(&document)) << "a has them, b and c not";
    EXPECT_EQ(1, KGEN_DOC::CanSmallCap(&document));
    EXPECT_EQ(1, KGEN_DOC::DetailState(&document, KTag("face")));
    // With the cursor on an unselected letter, the style's font answers.
    User("select clear");
    User("text_cursor home");
    User("text_cursor right select=1");
    ASSERT_TRUE(dynamic_cast<LETTER*>(document.CurrentNode()));
    EXPECT_EQ(GetStyleDoc()->GetFont()->small_cap ? 1 : 0, KGEN_DOC::SmallCapState(&document));

    User("face_shader -hide");
    User("select clear");
    User("text_cursor home");
    User("text_cursor right select=1");
    EXPECT_EQ(0, KGEN_DOC::DetailState(&document, KTag("face"))) << "a hidden face is not shown";
    User("select all");
    EXPECT_EQ(2, KGEN_DOC::DetailState(&document, KTag("face")));
}

TEST_F(TextEditing, FieldServices) {
    Type("ab");
    FIELD* field = document.GetTextField(0);
    std::string error;
    k_execute_safe("@layer_number = -1", error);
    EXPECT_NE("", error);
    KVAL number = k_execute("@layer_number");
    EXPECT_EQ(1, k_int(&number));
    field->SetFitMode(5);
    EXPECT_EQ(1, field->wordwrap);
    field->SetFitMode(3);
    EXPECT_EQ(0, field->wordwrap);
    field->SetCursorOffset(-2);
    EXPECT_EQ(0, field->GetCursorOffset());
    EXPECT_TRUE(field->JustifyIs(10, field->vertical));
    EXPECT_FALSE(field->JustifyIs(kJustifyRight == field->horizontal ? kJustifyLeft : kJustifyRight, 10));
    // The I-beam stands at the far corner of the cursor box, on its left side.
    field->LayoutIfNeeded();
    field->FirstLetter()->MakeCursor(false);
    field->SetCursorFromLetter(field->FirstLetter());
    DPOINT at;
    EXPECT_EQ('L', field->CursorAnchor(&at));
    EXPECT_DOUBLE_EQ(field->cursor_box.right, at.x);
    // On the line end after a letter it stands half a size further, centred.
    LETTER* end = field->LastLetter();
    end->MakeCursor(false);
    field->SetCursorFromLetter(end);
    EXPECT_EQ('C', field->CursorAnchor(&at));
    EXPECT_DOUBLE_EQ(field->cursor_box.right + end->GetFont()->size / 2, at.x);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(TextEditing, CopiedLettersAreTextAndPastesOfLayersStepAside) {
    fw::test::StartTestUi();
    Type("hi");
    User("text_cursor home");
    User("text_cursor right select=1");
    User("text_cursor right select=1");
    User("copy");
    // Another program reads the letters as plain text.
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::optional<std::vector<BYTE>> text = GetClipboardData(CF_TEXT);
    CloseClipboard();
    ASSERT_TRUE(text);
    EXPECT_EQ("hi", std::string(reinterpret_cast<const char*>(text->data())));
    // The selected field itself, pasted three times, lands 5, 10 and 15 percent aside.
    User("select clear");
    FIELD* field = document.GetTextField(0);
    field->SetSelected(true);
    document.RecountSelection();
    const DBOX box = field->GetBox();
    User("copy");
    const ScreenBox& screen = GetScreenBox();
    const double w = screen.right - screen.left, h = screen.top - screen.bottom;
    for (int i = 1; i <= 3; ++i) {
        User("paste");
        auto* pasted = dynamic_cast<FIELD*>(document.GetCurrentLayer());
        ASSERT_TRUE(pasted);
        EXPECT_NEAR(box.left + 0.05 * i * w, pasted->GetBox().left, 1e-9) << i;
        EXPECT_NEAR(box.top - 0.05 * i * h, pasted->GetBox().top, 1e-9) << i;
    }
    EXPECT_EQ(4, document.GetLayerCount());
    EXPECT_TRUE(document.loaded_objects.empty()) << "the document keeps nothing a paste read";
    // Plain text: a carriage return is dropped, the line feed stays as a newline.
    User("select clear");
    User("text_cursor end");
    const std::string before = Text();
    EXPECT_EQ(1, document.PasteText("ab\r\n"));
    EXPECT_EQ(before.size() + 3, Text().size());
    // A damaged length word is refused.
    ASSERT_TRUE(OpenClipboard(nullptr));
    const BYTE bad[] = {0xFF, 0xFF, 0, 0, 1, 2};
    SetClipboardData(ClipboardFormatFor(kClipGraphic), bad);
    CloseClipboard();
    std::string bytes;
    ClipboardOpen();
    EXPECT_FALSE(ClipboardItem(kClipGraphic, &bytes));
    ClipboardClose();
}

TEST_F(TextEditing, TheEditorsCutCopyAndPasteCommandsActOnTheKindAtHand) {
    fw::test::StartTestUi();
    struct Entry : CCmdUI {
        std::string text;
        bool enabled = true;
        void Enable(BOOL on) override { enabled = on; }
        void SetText(const std::string& given) override { text = given; }
    };
    auto update = [&](UINT id) {
        Entry entry;
        entry.m_nID = id;
        EXPECT_TRUE(document.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &entry)) << id;
        return entry;
    };
    Type("ab");
    const std::string typed = Text();
    EXPECT_FALSE(update(37003).enabled) << "nothing is selected";
    User("text_cursor home");
    User("text_cursor right select=1");
    const Entry copy = update(37003);
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ("&Copy\tCtrl+C", copy.text);
    EXPECT_TRUE(update(37002).enabled);
    ASSERT_TRUE(document.OnCmdMsg(ids::kCommandCopy, CN_COMMAND, nullptr));
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::optional<std::vector<BYTE>> text = GetClipboardData(CF_TEXT);
    CloseClipboard();
    ASSERT_TRUE(text);
    EXPECT_EQ("a", std::string(reinterpret_cast<const char*>(text->data())));
    ASSERT_TRUE(document.OnCmdMsg(ids::kCommandCut, CN_COMMAND, nullptr));
    EXPECT_EQ(typed.substr(1), Text());
    EXPECT_EQ("cut", undoer.UndoDescription());
    EXPECT_TRUE(update(37004).enabled);
    ASSERT_TRUE(document.OnCmdMsg(ids::kCommandPaste, CN_COMMAND, nullptr));
    EXPECT_EQ(typed, Text());
}

TEST_F(TextEditing, ADamagedClipboardItemFailsItsPasteAndLeavesTheClipboardClosed) {
    fw::test::StartTestUi();
    Type("ab");
    const std::vector<BYTE> before = Image(document);
    // The length word fits, but the list record behind it is cut off after its schema.
    ASSERT_TRUE(OpenClipboard(nullptr));
    const BYTE cut_short[] = {2, 0, 0, 0, 1, 0};
    SetClipboardData(ClipboardFormatFor(kClipGraphic), cut_short);
    CloseClipboard();
    EXPECT_THROW(PasteFromClipboard(""), std::exception);
    EXPECT_EQ(before, Image(document)) << "nothing was pasted";
    ASSERT_TRUE(OpenClipboard(nullptr)) << "the failed paste left the clipboard open";
    CloseClipboard();
    // Copies reach other programs again.
    User("text_cursor home");
    User("text_cursor right select=1");
    User("copy");
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::optional<std::vector<BYTE>> text = GetClipboardData(CF_TEXT);
    CloseClipboard();
    ASSERT_TRUE(text);
    EXPECT_EQ("a", std::string(reinterpret_cast<const char*>(text->data())));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// What another program finds as text after a copy: the item's command lines.
std::string ClipboardText() {
    EXPECT_TRUE(OpenClipboard(nullptr));
    std::optional<std::vector<BYTE>> text = GetClipboardData(CF_TEXT);
    CloseClipboard();
    return text ? std::string(reinterpret_cast<const char*>(text->data())) : std::string();
}

TEST_F(TextEditing, CopiedStylesAndTabStopsAreTheirCommandLinesAndPasteBack) {
    fw::test::StartTestUi();
    Type("hi");
    STYLE_DOC* style = GetStyleDoc();
    ASSERT_TRUE(style && style->GetFont() && style->GetLook());
    KPTR<FONT> font(style->GetFont());
    KPTR<LOOK> look(style->GetLook());
    // The style: the font's line, then the look's, each ended by a line break.
    User("copy style");
    const std::string both = ClipboardText();
    ASSERT_EQ(0u, both.rfind("font", 0)) << both;
    const std::size_t end = both.find("\r\n");
    ASSERT_NE(std::string::npos, end) << both;
    EXPECT_EQ(0u, both.compare(end + 2, 4, "look")) << both;
    EXPECT_EQ("\r\n", both.substr(both.size() - 2));
    EXPECT_EQ(2, std::count(both.begin(), both.end(), '\n'));
    EXPECT_EQ(1, PasteFromClipboard(""));
    EXPECT_TRUE(style->GetFont()->IsEqual(font.get()));
    EXPECT_TRUE(style->GetLook()->IsEqual(look.get()));
    // A font or a look alone holds only that one and pastes back.
    for (const char* what : {"font", "look"}) {
        User(std::string("copy ") + what);
        const std::string one = ClipboardText();
        EXPECT_EQ(0u, one.rfind(what, 0)) << one;
        EXPECT_EQ(1, std::count(one.begin(), one.end(), '\n')) << one;
        EXPECT_EQ(1, PasteFromClipboard("")) << what;
    }
    EXPECT_TRUE(style->GetFont()->IsEqual(font.get()));
    EXPECT_TRUE(style->GetLook()->IsEqual(look.get()));
    // Tab stops: their command line; a cut leaves none, undo and paste bring them back.
    User("@tablist = (tablist 50)");
    FIELD* field = document.GetTextField(0);
    const auto stops = [&] {
        auto* tabs = dynamic_cast<TABLIST*>(field->GetTablist());
        return tabs ? tabs->GetCount() : -1;
    };
    ASSERT_EQ(1, stops());
    User("copy tabstops");
    EXPECT_EQ(0u, ClipboardText().rfind("tablist", 0)) << ClipboardText();
    User("cut tabstops");
    EXPECT_EQ(0, stops());
    undoer.Undo();
    EXPECT_EQ(1, stops());
    User("cut tabstops");
    EXPECT_EQ(1, PasteFromClipboard(""));
    EXPECT_EQ(1, stops());
}

TEST_F(TextEditing, SelectedTextMovesIntoAFieldOfItsOwnAndStaysInPlace) {
    Type("ab cd");
    FIELD* source = document.GetTextField(0);
    source->LayoutIfNeeded();
    LETTER* c = source->FirstLetter()->NextLetter()->NextLetter()->NextLetter();
    const DPOINT was = source->GetGlobalMatrix().Apply(DPOINT{c->layout_x, c->layout_y});
    User("text_cursor home");
    User("text_cursor nextword");
    User("text_cursor right select=1");
    User("text_cursor right select=1");
    User("text_to_field");
    ASSERT_EQ(2, document.GetLayerCount());
    auto* made = dynamic_cast<FIELD*>(document.GetLayer(2));
    ASSERT_TRUE(made);
    EXPECT_EQ("cd", made->GetPlainText().substr(0, 2));
    made->LayoutIfNeeded();
    LETTER* moved = made->FirstLetter();
    const DPOINT now = made->GetGlobalMatrix().Apply(DPOINT{moved->layout_x, moved->layout_y});
    EXPECT_NEAR(was.x, now.x, 1e-6);
    EXPECT_NEAR(was.y, now.y, 1e-6);
    auto* left = dynamic_cast<FIELD*>(document.GetLayer(1));
    EXPECT_EQ(std::string::npos, left->GetPlainText().find('c'));
    undoer.Undo();
    EXPECT_EQ(1, document.GetLayerCount());
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(TextEditing, AGraphicIsBlankOnlyWithOneFieldWhoseEndOfTextIsAsTheFieldSetsIt) {
    EXPECT_TRUE(document.IsBlank()) << "no layer at all";
    FIELD* field = document.GetTextField(kTextFieldCursor);
    ASSERT_TRUE(field && field->FirstLetter());
    LETTER* end = field->FirstLetter();
    EXPECT_TRUE(document.IsBlank());
    end->ty = 3;
    EXPECT_FALSE(document.IsBlank()) << "a raised end of text";
    end->ty = 0;
    end->SetFont(new FONT("Arial", field->GetFont()->size * 2));
    EXPECT_FALSE(document.IsBlank()) << "an end of text of another size";
    end->SetFont(new FONT("Arial", field->GetFont()->size));
    EXPECT_TRUE(document.IsBlank());
    Type("a");
    EXPECT_FALSE(document.IsBlank());
}

}  // namespace
}  // namespace fw::titler
