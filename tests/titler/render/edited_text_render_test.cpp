#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/font.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"
#include "titler/render/fbuf.h"
#include "titler/render/renderer.h"
#include "titler/render/typeface.h"

#include "../model/edited_document.h"

namespace fw::titler {
namespace {

constexpr RECT kFrame{0, 0, 720, 576};

std::vector<std::uint32_t> Pixels(const FBUF& buffer) {
    std::vector<std::uint32_t> all;
    for (int y = 0; y < buffer.Height(); ++y)
        all.insert(all.end(), buffer.Row(y), buffer.Row(y) + buffer.Width());
    return all;
}

// The left- and rightmost columns that hold any drawn pixel in rows [top, bottom).
std::pair<int, int> InkColumns(const FBUF& buffer, int top, int bottom) {
    int left = buffer.Width(), right = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < buffer.Width(); ++x)
            if (buffer.Row(y)[x] >> 24)
                left = std::min(left, x), right = std::max(right, x);
    return {left, right};
}

// Two typed rows, justified and edited as a user would, rendered after each step.
struct EditedText : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallStyleCommands();
        InstallLookHandler();
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        SetRenderIdleSlice(0);
        // Typing starts from the default style, not from one an earlier test made current.
        SetStyleDoc(nullptr);
        testing::OpenEditedDocument(undoer, document);
    }
    void TearDown() override {
        testing::CloseEditedDocument();
        SetRenderIdleSlice(50);
    }
    void User(const std::string& text) { ASSERT_NO_THROW(k_execute_learned(text.c_str())) << text; }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c)
            TypeCharacter(std::uint16_t(*c));
    }
    KPTR<FBUF> Render() { return Render(document); }
    static KPTR<FBUF> Render(KGEN_DOC& graphic) {
        if (FIELD* field = graphic.GetTextField(0))
            field->LayoutIfNeeded();
        const ScreenBox& s = GetScreenBox();
        return RenderToBuffer(&graphic, DBOX{s.left, s.top, s.right, s.bottom}, kFrame, 2, kRenderFull);
    }
    // The graphic stored as a title file and read back into another.
    static void Reload(KGEN_DOC& from, KGEN_DOC& into) {
        MEMFILE file(4096, true, true, true);
        ASSERT_TRUE(StoreDocumentImage(&from, &file));
        file.SeekToBegin();
        into.OnNewDocument();
        CArchive ar(&file, CArchive::load, 512);
        ar.m_pDocument = &into;
        into.DeleteContents();
        into.Serialize(ar);
    }

    UNDOER undoer;
    KGEN_DOC document;
};

TEST_F(EditedText, EachChangeShowsAndUndoPutsThePixelsBack) {
    Type("TOP ROW");
    User("newline");
    Type("LOW");
    FIELD* field = document.GetTextField(0);
    ASSERT_TRUE(field);
    field->SetFbox(new FBOX(-300, 150, 300, -150));
    field->auto_size = kAutoSizeOff;
    User("justify_text left top");
    const KPTR<FBUF> left = Render();
    // The second row, shorter than the first, moves to the right edge when justified right.
    const int rows_split = 576 / 2;
    const auto [left_low_start, left_low_end] = InkColumns(*left, rows_split, 576);
    ASSERT_LT(left_low_start, left_low_end) << "the second row is drawn";
    User("justify_text right unchanged");
    const KPTR<FBUF> right = Render();
    const auto [right_low_start, right_low_end] = InkColumns(*right, rows_split, 576);
    EXPECT_GT(right_low_start, left_low_start + 50);
    EXPECT_GT(right_low_end, left_low_end + 50);

    // A word found is drawn selected; replaced, the first row is drawn anew, wider.
    User("text_cursor home");
    User("text_find ROW");
    const KPTR<FBUF> found = Render();
    EXPECT_NE(Pixels(*found), Pixels(*right));
    User("text_replace ROWS");
    const KPTR<FBUF> replaced = Render();
    EXPECT_NE(Pixels(*replaced), Pixels(*found));

    // Undo goes back step by step, to the very pixels of each state.
    undoer.Undo();
    EXPECT_EQ(Pixels(*Render()), Pixels(*found));
    for (int i = 0; i < 3; ++i)
        undoer.Undo();
    EXPECT_EQ(Pixels(*Render()), Pixels(*left));
}

// Two typed rows with a face and an edge, saved and read back, draw the very same pixels.
TEST_F(EditedText, ASavedTitleReloadsToTheSamePixels) {
    Type("AVE TOP");
    User("newline");
    Type("LOW");
    User("select all");
    User("look_replace (look (face (rgb 100. 100. 100.)) (edge (rgb 100. 0. 0.) size=6.))");
    const KPTR<FBUF> before = Render();
    const auto [left, right] = InkColumns(*before, 0, 576);
    ASSERT_LT(left, right) << "the rows are drawn";

    KGEN_DOC loaded;
    Reload(document, loaded);
    ASSERT_NE(nullptr, loaded.GetTextField(0));
    EXPECT_EQ(document.GetTextField(0)->GetPlainText(), loaded.GetTextField(0)->GetPlainText());
    EXPECT_EQ(Pixels(*before), Pixels(*Render(loaded)));
}

// A typeface that is not installed draws as the default one would, and the title keeps asking
// for it by name, through a save and reload as well.
TEST_F(EditedText, AMissingTypefaceDrawsInTheDefaultOneAndKeepsItsName) {
    auto graphic_in = [](KGEN_DOC& graphic, const std::string& typeface) {
        graphic.OnNewDocument();
        auto* look = new LOOK;
        look->InsertDetail(new FACE, 0);
        auto* field = new FIELD;
        field->SetLookSilently(look);
        field->SetFont(new FONT(typeface, 60));
        field->SetFbox(new FBOX(-300, 150, 300, -150));
        graphic.GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText("AV Wave");
    };
    KGEN_DOC missing, standard, loaded;
    graphic_in(missing, "Nosuchface Sans");
    graphic_in(standard, TYPEFACE::DefaultFontName());
    const KPTR<FBUF> drawn = Render(missing);
    const auto [left, right] = InkColumns(*drawn, 0, 576);
    ASSERT_LT(left, right) << "the missing face still draws";
    EXPECT_EQ(Pixels(*Render(standard)), Pixels(*drawn));

    Reload(missing, loaded);
    ASSERT_NE(nullptr, loaded.GetTextField(0));
    ASSERT_NE(nullptr, loaded.GetTextField(0)->GetFont());
    EXPECT_EQ("Nosuchface Sans", loaded.GetTextField(0)->GetFont()->typeface);
    EXPECT_EQ(Pixels(*drawn), Pixels(*Render(loaded)));
}

// The ink of rows [top, bottom) and columns [left, right) as its box: left, top, right, bottom
// (exclusive), empty when nothing is drawn.
RECT InkBox(const FBUF& buffer) {
    RECT box{buffer.Width(), buffer.Height(), -1, -1};
    for (int y = 0; y < buffer.Height(); ++y)
        for (int x = 0; x < buffer.Width(); ++x)
            if (buffer.Row(y)[x] >> 24) {
                box.left = std::min<LONG>(box.left, x), box.right = std::max<LONG>(box.right, x + 1);
                box.top = std::min<LONG>(box.top, y), box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

// Vertical text draws upright letters stacked down a column, or its letters turned a quarter
// so that the row runs down; its columns stand across the box where the justification puts them.
TEST_F(EditedText, VerticalTextDrawsItsColumnsAcrossTheBox) {
    auto graphic_in = [](KGEN_DOC& graphic, const std::string& text, std::uint8_t orientation,
                         std::uint8_t horizontal) {
        graphic.OnNewDocument();
        auto* look = new LOOK;
        look->InsertDetail(new FACE, 0);
        auto* field = new FIELD;
        field->SetLookSilently(look);
        auto* font = new FONT(orientation == kRightToLeft ? "DejaVu Sans" : TYPEFACE::DefaultFontName(), 60);
        font->orientation = orientation;
        field->SetFont(font);
        field->SetFbox(new FBOX(-300, 200, 300, -200));
        field->horizontal = horizontal;
        graphic.GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText(text);
    };
    struct Case { std::uint8_t orientation; bool taller; };
    for (const Case& c : {Case{kLeftToRight, false}, Case{kTopToBottom, true}, Case{kTopToBottomRotated, true}}) {
        SCOPED_TRACE(int(c.orientation));
        KGEN_DOC graphic;
        graphic_in(graphic, "LLLL", c.orientation, kJustifyOff);
        const RECT ink = InkBox(*Render(graphic));
        ASSERT_LT(ink.left, ink.right) << "the text is drawn";
        EXPECT_EQ(c.taller, ink.bottom - ink.top > ink.right - ink.left);
    }
    // One turned L lies on its side.
    KGEN_DOC turned;
    graphic_in(turned, "L", kTopToBottomRotated, kJustifyOff);
    const KPTR<FBUF> l = Render(turned);
    const RECT ink = InkBox(*l);
    ASSERT_LT(ink.left, ink.right);
    EXPECT_GT(ink.right - ink.left, ink.bottom - ink.top) << "the turned letter lies on its side";

    // Three columns centred across the box have as much room left and right of them.
    KGEN_DOC centred;
    graphic_in(centred, "LLL\nLLL\nLLL", kTopToBottom, kJustifyCenter);
    const RECT block = InkBox(*Render(centred));
    ASSERT_LT(block.left, block.right);
    EXPECT_NEAR(block.left, 720 - block.right, 12);
    KGEN_DOC natural;
    graphic_in(natural, "LLL\nLLL\nLLL", kTopToBottom, kJustifyOff);
    EXPECT_GT(InkBox(*Render(natural)).right, block.right + 100) << "unjustified columns start at the box's right";

    // A right-to-left row starts at the box's right edge: its first letter is drawn left of it,
    // where a left-to-right row justified right ends.
    KGEN_DOC hebrew, right;
    graphic_in(hebrew, "\xD7\x90\xD7\x91\xD7\x92", kRightToLeft, kJustifyOff);
    graphic_in(right, "LLL", kLeftToRight, kJustifyRight);
    const RECT rtl = InkBox(*Render(hebrew)), ltr = InkBox(*Render(right));
    ASSERT_LT(rtl.left, rtl.right);
    EXPECT_NEAR(rtl.right, ltr.right, 8);
}

}  // namespace
}  // namespace fw::titler
