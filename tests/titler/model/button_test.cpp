/*
 * Checks menu buttons from the single record up to the drawn highlight. A field or rectangle
 * becomes a button by holding a BUTTON_INFO, and nodes that hold the same record are one button.
 * The document's BUTTON_MANAGER numbers the buttons by place, spreads linked slots over pages,
 * finds neighbours and draws highlights into bitmaps. The fixture installs an undoer, a style
 * document and a graphic document as the active ones, because commands and the current record
 * reach them that way.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/button_info.h"
#include "titler/model/button_manager.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"

namespace fw::titler {
namespace {

struct Buttons : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        SetUndoer(&undoer);
        undoer.Enable();
        // The style document is set up and installed before the graphic document starts, so that a
        // current style exists by then.
        style.OnNewDocument();
        SetStyleDoc(&style);
        document.OnNewDocument();
        SetActiveGraphicDoc(&document);
    }
    void TearDown() override {
        // The active pointers are cleared in reverse order, before the members they point to are
        // destroyed.
        SetActiveGraphicDoc(nullptr);
        SetStyleDoc(nullptr);
        SetUndoer(nullptr);
    }
    // A 20 x 10 text-field button centred at (x, y), y up, with its own record.
    FIELD* Button(double x, double y, std::int32_t type = kButtonOrdinary, std::int32_t highlight = kHighlightBox) {
        auto* field = new FIELD;
        field->SetFbox(new FBOX(x - 10, y + 5, x + 10, y - 5));
        field->SetButtonInfo(new BUTTON_INFO(type, highlight));
        document.GetRoot()->Attach(field, kAttachLastChild);
        return field;
    }
    static BUTTON_INFO* Record(DNODE* node) { return GetButtonRecord(node); }
    BUTTON_INFO* Made(const char* text) {
        KVAL made = k_execute(text);
        return dynamic_cast<BUTTON_INFO*>(k_object_or_null(&made));
    }
    BUTTON_MANAGER& Manager() { return document.Buttons(); }

    UNDOER undoer;
    STYLE_DOC style;
    KGEN_DOC document;
};

TEST_F(Buttons, TheCommandMakesARecordAndTheRecordRecreatesItsCommand) {
    KPTR<BUTTON_INFO> record(Made("button_info button_type=prev highlight_type=underline"));
    ASSERT_TRUE(record);
    EXPECT_EQ(kButtonPrevious, record->button_type);
    EXPECT_EQ(kHighlightUnderline, record->highlight_type);
    EXPECT_EQ(1, record->visible);
    EXPECT_EQ(kButtonUnassigned, record->orig_number);
    KPTR<ACTION> action(record->MakeAction());
    ASSERT_TRUE(action);
    // Type and highlight may be given by name or by number: -6 is the previous button and 2 the
    // underline, so this record must equal the one made with names.
    KVAL again = k_execute("button_info button_type=-6 highlight_type=2");
    auto* remade = dynamic_cast<BUTTON_INFO*>(k_object_or_null(&again));
    ASSERT_TRUE(remade);
    EXPECT_EQ(1, record->IsEqual(remade));
    EXPECT_EQ(0x62746E69u, BUTTON_INFO::registration.tag);
}

TEST_F(Buttons, ARecordStoresFourNumbersAndCopiesLoseTheBox) {
    BUTTON_INFO record(kButtonThumbnail, kHighlightBox);
    record.button_number = 7;
    record.visible = 0;
    record.orig_number = 3;
    record.box.Set(1, 2, 3, 4);
    CMemFile file(64);
    {
        // The archive lives in its own block because its destructor flushes the buffer; without
        // that the file length below could be short.
        CArchive ar(&file, CArchive::store);
        record.Serialize(ar);
    }
    EXPECT_EQ(16u, file.GetLength());
    file.SeekToBegin();
    std::int32_t words[4];
    ASSERT_EQ(16u, file.Read(words, 16));
    // The order in the file is number, a zero word, highlight and type, four bytes each. Changing
    // it would make stored records unreadable.
    EXPECT_EQ(7, words[0]);
    EXPECT_EQ(0, words[1]);
    EXPECT_EQ(kHighlightBox, words[2]);
    EXPECT_EQ(kButtonThumbnail, words[3]);
    file.SeekToBegin();
    BUTTON_INFO read;
    {
        CArchive ar(&file, CArchive::load);
        read.Serialize(ar);
    }
    EXPECT_EQ(7, read.button_number);
    EXPECT_EQ(kButtonThumbnail, read.button_type);
    // Visibility and original number are not stored, so a record read back has the defaults 1 and
    // unassigned, not the 0 and 3 set above.
    EXPECT_EQ(1, read.visible);
    EXPECT_EQ(kButtonUnassigned, read.orig_number);
    // A duplicate, unlike a stored record, keeps visibility and original number. Only the box is
    // left behind, since it belongs to the place of the first button.
    KPTR<BUTTON_INFO> copy(static_cast<BUTTON_INFO*>(record.Duplicate()));
    EXPECT_EQ(0, copy->visible);
    EXPECT_EQ(3, copy->orig_number);
    EXPECT_TRUE(copy->box.IsEmpty());
}

TEST_F(Buttons, TheCurrentRecordTakesACopyAndRefusesOtherValues) {
    EXPECT_EQ(kButtonNone, CurrentButtonRecord()->button_type);
    std::string error;
    // A value that is no button record is refused with an error.
    k_execute_safe("@button_info = 5", error);
    EXPECT_FALSE(error.empty());
    // The parentheses run the command first, and its result is what gets assigned.
    k_execute_learned("@button_info = (button_info button_type=thumbnail)");
    EXPECT_EQ(kButtonThumbnail, CurrentButtonRecord()->button_type);
    // The style keeps a copy: later changes to the given record do not reach it.
    KPTR<BUTTON_INFO> mine(new BUTTON_INFO(kButtonRoot, kHighlightBox));
    style.SetButtonInfo(mine.get());
    EXPECT_NE(mine.get(), CurrentButtonRecord());
    mine->button_type = kButtonNext;
    EXPECT_EQ(kButtonRoot, CurrentButtonRecord()->button_type);
}

TEST_F(Buttons, ButtonsNumberByRowsFromTheTopLeftToRight) {
    FIELD* low_right = Button(100, 0);
    FIELD* top_right = Button(100, 100);
    FIELD* low_left = Button(-100, 2);
    FIELD* top_left = Button(-100, 98);
    FIELD* next = Button(0, -200, kButtonNext);
    EXPECT_EQ(4, Manager().GetNumberOfButtons(false));
    EXPECT_EQ(5, Manager().GetNumberOfButtons(true));
    // Small differences in height do not split a row: the right button stands 2 units higher than
    // the left one, but both boxes overlap in height, so the left one still comes first.
    EXPECT_EQ(0, Record(top_left)->button_number);
    EXPECT_EQ(1, Record(top_right)->button_number);
    EXPECT_EQ(2, Record(low_left)->button_number);
    EXPECT_EQ(3, Record(low_right)->button_number);
    // A button with a special type takes no running number. It carries its type code as its number
    // and is counted only when the argument asks for such buttons.
    EXPECT_EQ(kButtonNext, Record(next)->button_number);
    // A roll has no numbered buttons.
    document.SetEffectKind(kEffectRoll);
    document.SetModifiedFlag();
    EXPECT_EQ(0, Manager().GetNumberOfButtons(false));
}

TEST_F(Buttons, APageHoldsAtMostThirtyThreeButtonsAndShowsItsLinkedOnes) {
    std::vector<FIELD*> fields;
    for (int i = 0; i < 40; ++i)
        fields.push_back(Button(i * 30, 0));
    // Only 33 of the 40 fields get a number; the slots below may still go beyond that, because
    // they run on over further pages.
    EXPECT_EQ(33, Manager().GetNumberOfButtons(false));
    for (int slot = 0; slot < 40; ++slot)
        EXPECT_TRUE(Manager().SetButtonInUse(slot, slot != 34));
    // Slots above the page size are accepted, but a negative number without a button behind it is
    // refused.
    EXPECT_FALSE(Manager().SetButtonInUse(-5, 1));
    // Button 35 is on the second page as its third button; 34 is not linked.
    Manager().ShowButton(35, false);
    // Slot 35 lies on page 35 / 33 = 1, counted from 0, at place 35 - 33 = 2. Showing a single
    // button hides the others on the page.
    EXPECT_EQ(1, Manager().GetPage());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(i == 2 ? 1 : 0, fields[std::size_t(i)]->Visible()) << i;
    Manager().SetPage(1);
    // On page 1 field i stands for slot 33 + i. Field 0 is slot 33 and linked, field 1 is slot 34
    // and not linked, and field 7 would be slot 40, which was never linked.
    EXPECT_EQ(1, fields[0]->Visible());
    EXPECT_EQ(0, fields[1]->Visible());
    EXPECT_EQ(0, fields[7]->Visible());
    EXPECT_TRUE(Manager().IsSlotUsable(-1));
    EXPECT_FALSE(Manager().IsSlotUsable(-2));
}

TEST_F(Buttons, AHashInAButtonTextBecomesTheRunningNumberOfLinkedButtons) {
    std::vector<FIELD*> fields;
    for (int i = 0; i < 4; ++i)
        fields.push_back(Button(i * 30, 0));
    // Slots are matched to fields through the button numbers, so numbering comes before the texts
    // are set.
    Manager().Number();
    Manager().SetButtonInUse(0, 1);
    Manager().SetButtonInUse(1, 0);
    Manager().SetButtonInUse(2, 1);
    Manager().SetButtonInUse(3, 1);
    Manager().SetButtonText(3, "Chapter #");
    Manager().SetButtonText(2, "Menu ## #");
    Manager().SetButtonText(0, "Plain");
    Manager().ApplyButtonTexts();
    // The number counts linked buttons only: slots 0, 2 and 3 are linked, so slot 3 is the third.
    EXPECT_EQ("Chapter 3", fields[3]->GetPlainText());
    // A doubled hash stands for one literal hash, and the single one after it stays as it is too.
    EXPECT_EQ("Menu # #", fields[2]->GetPlainText());
    // A text without a hash is not written into the field.
    EXPECT_EQ("", fields[0]->GetPlainText());
    // Ids wrap at the button count (four here); the numbers follow where the texts now stand.
    Manager().Number();
    // With four buttons, 3 + 4 = 7 wraps back to slot 3 and finds the same text.
    EXPECT_EQ("Chapter 3", Manager().GetButtonText(Record(fields[3])->GetButtonNumber() + 4));
}

TEST_F(Buttons, GroupMakesOneButtonAndUngroupSplitsIt) {
    FIELD* a = Button(0, 0);
    FIELD* b = Button(100, 0);
    a->SetSelected(true);
    b->SetSelected(true);
    document.SetCurrentNode(a);
    document.RecountSelection();
    EXPECT_EQ(1, Manager().SelectionHasSeveralButtons());
    k_execute_learned("group");
    // Grouping gives both fields the very same record, so pointers are compared here and not
    // values.
    EXPECT_EQ(Record(a), Record(b));
    EXPECT_EQ(1, Manager().SelectionSharesButton());
    EXPECT_EQ(1, Manager().GetNumberOfButtons(false));
    // The shared box spans both fields, from 0 - 10 to 100 + 10.
    EXPECT_DOUBLE_EQ(-10, Record(a)->box.left);
    EXPECT_DOUBLE_EQ(110, Record(a)->box.right);
    k_execute_learned("ungroup");
    EXPECT_NE(Record(a), Record(b));
    // Only the current field stays selected after the split, and one undo brings the shared record
    // back.
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(2, Manager().GetNumberOfButtons(false));
    undoer.Undo();
    EXPECT_EQ(Record(a), Record(b));
}

TEST_F(Buttons, ReplacingKeepsSharedRecordsShared) {
    FIELD* a = Button(0, 0);
    FIELD* b = Button(100, 0);
    FIELD* c = Button(200, 0);
    // The first two fields start as one button, the third has a record of its own.
    b->SetButtonInfo(a->GetButtonInfo());
    for (FIELD* f : {a, b, c})
        f->SetSelected(true);
    document.SetCurrentNode(a);
    k_execute_learned("button_replace (button_info button_type=thumbnail highlight_type=underline)");
    // Each distinct old record is replaced by one new record. The pair therefore still shares,
    // while the third field gets equal values in a separate object.
    EXPECT_EQ(Record(a), Record(b));
    EXPECT_NE(Record(a), Record(c));
    EXPECT_EQ(kButtonThumbnail, Record(c)->button_type);
    EXPECT_EQ(kHighlightUnderline, Record(a)->highlight_type);
}

// Picture-frame buttons as a menu title places them: rectangles given by their box alone.
TEST_F(Buttons, RectangleButtonsFindTheirNeighboursWhereTheirBoxesStand) {
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(new KCOLOR(0xFF606060u), 10, 0, kExportThis, 0), 0);
    for (const auto& [x, y] : {std::pair{0, 0}, {100, 0}, {200, 0}, {100, -100}})
        document.GetRoot()->Attach(new RECTANGLE(new FBOX(x - 10, y + 5, x + 10, y - 5), look.get(), nullptr,
                                                 0, 1, 0, new BUTTON_INFO(kButtonThumbnail, kHighlightBox)),
                                   kAttachLastChild);
    for (int slot = 0; slot < 4; ++slot)
        Manager().SetButtonInUse(slot, 1);
    struct Row {
        std::int32_t button;
        // The columns are button, left, up, right, down. A direction without a neighbour leads
        // back to the button itself, as left and up do for button 0. Neighbours need not stand in
        // line: from button 3 in the lower row, left goes to 0 and right to 2.
        LONG left, up, right, down;
    } rows[] = {{0, 0, 0, 1, 3}, {1, 0, 1, 2, 3}, {2, 1, 2, 2, 3}, {3, 0, 1, 2, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        RECT n;
        ASSERT_TRUE(Manager().GetButtonNeighbors(row.button, &n));
        EXPECT_EQ(row.left, n.left);
        EXPECT_EQ(row.up, n.top);
        EXPECT_EQ(row.right, n.right);
        EXPECT_EQ(row.down, n.bottom);
    }
}

TEST_F(Buttons, InARowOfThreeTheOuterButtonsHaveThemselvesOutside) {
    Button(0, 0);
    Button(100, 0);
    Button(200, 0);
    Button(100, -100);
    for (int slot = 0; slot < 4; ++slot)
        Manager().SetButtonInUse(slot, 1);
    RECT n;
    // The result uses a rectangle as four numbers: left, top, right and bottom hold the button
    // reached in that direction.
    ASSERT_TRUE(Manager().GetButtonNeighbors(1, &n));  // left, up, right, down
    EXPECT_EQ(0, n.left);
    EXPECT_EQ(2, n.right);
    EXPECT_EQ(1, n.top);
    EXPECT_EQ(3, n.bottom);
    Manager().GetButtonNeighbors(0, &n);
    EXPECT_EQ(0, n.left);
    EXPECT_EQ(1, n.right);
    Manager().GetButtonNeighbors(2, &n);
    EXPECT_EQ(1, n.left);
    EXPECT_EQ(2, n.right);
    Manager().GetButtonNeighbors(3, &n);
    EXPECT_EQ(1, n.top);
    // Outside the slots: empty.
    Manager().GetButtonNeighbors(30, &n);
    // The rectangle still holds the last answer, so zeros show that it is cleared and not left as
    // it was.
    EXPECT_EQ(0, n.left + n.top + n.right + n.bottom);
}

// A menu's six picture buttons in two rows with a "Next" text below the right column, laid out
// as the chapters menu is: a text button's box is where its letters stand, so the middle button
// of the top row leads down to the one below it, and the bottom row down to "Next".
TEST_F(Buttons, ATextButtonStandsWhereItsLettersAreForItsNeighbours) {
    for (const auto& [x, y] : {std::pair{-230, 110}, {0, 110}, {230, 110}, {-230, -60}, {0, -60}, {230, -60}})
        Button(x, y)->SetFbox(new FBOX(x - 100, y + 65, x + 100, y - 65));
    // The special button is not part of the six numbered ones, and it is linked under its type
    // code instead of a slot number.
    FIELD* next = Button(240, -182, kButtonNext);
    next->SetFbox(new FBOX(130, -165, 350, -200));
    next->FillFromText("Next");
    for (int slot = 0; slot < 6; ++slot)
        Manager().SetButtonInUse(slot, 1);
    Manager().SetButtonInUse(kButtonNext, 1);
    // Asking for the count also numbers the buttons, which fills in the record box read next.
    ASSERT_EQ(6, Manager().GetNumberOfButtons(false));
    const DBOX box = Record(next)->box;
    EXPECT_GT(box.left, 100) << "the letters of \"Next\" stand by its frame, not at the origin";
    EXPECT_LT(box.top, 0);
    struct Row {
        std::int32_t button;
        LONG up, down;
    } rows[] = {{0, 0, 3}, {1, 1, 4}, {2, 2, 5}, {3, 0, kButtonNext}, {4, 1, kButtonNext}, {5, 2, kButtonNext}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        RECT n;
        ASSERT_TRUE(Manager().GetButtonNeighbors(row.button, &n));
        EXPECT_EQ(row.up, n.top);
        EXPECT_EQ(row.down, n.bottom);
    }
}

// A packed bitmap of the given size and depth, rows from the top.
std::vector<std::uint8_t> Picture(int width, int height, int bits) {
    const std::size_t colours = bits == 8 ? 256 : 0;
    // Bitmap rows are padded to whole groups of four bytes: three pixels of 32 bits take 12 bytes,
    // 720 pixels of 8 bits take 720. The vector starts out as zeros, so the picture is empty.
    const std::size_t stride = ((std::size_t(width) * std::size_t(bits) + 31) / 32) * 4;
    std::vector<std::uint8_t> dib(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD) + stride * std::size_t(height));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    // A negative height marks the rows as stored from the top, so row 0 is the upper one.
    header->biHeight = -height;
    header->biPlanes = 1;
    header->biBitCount = WORD(bits);
    header->biCompression = BI_RGB;
    return dib;
}

TEST_F(Buttons, ABoxHighlightDrawsBarsOfTheLineThickness) {
    Button(0, 0, kButtonOrdinary, kHighlightBox);
    Button(100, 0, kButtonOrdinary, kHighlightUnderline);
    int x = 0, y = 0;
    // The thickness follows the frame: 576 rows give 6 lines, 480 rows give 4, and the width is
    // worked out separately.
    BUTTON_MANAGER::LineThickness(RECT{0, 0, 720, 576}, &x, &y);
    EXPECT_EQ(6, y);
    EXPECT_EQ(5, x);
    BUTTON_MANAGER::LineThickness(RECT{0, 0, 720, 480}, &x, &y);
    EXPECT_EQ(4, y);

    int measured = 0;
    // Stands in for the real measuring and counts its calls; ids other than the two buttons get an
    // empty rectangle.
    const BUTTON_MANAGER::Measure measure = [&](std::int32_t id, RECT* r) {
        ++measured;
        *r = id == 0 ? RECT{100, 100, 300, 150} : id == 1 ? RECT{400, 100, 500, 150} : RECT{0, 0, 0, 0};
        return true;
    };
    std::vector<std::uint8_t> dib = Picture(720, 576, 8);
    ButtonPicture picture;
    ASSERT_TRUE(ButtonPicture::Open(dib.data(), &picture));
    document.GetSelectColor()->FromPacked(0x80FF0000u);
    const std::uint32_t colour = BUTTON_MANAGER::HighlightValue(document.GetSelectColor());
    // Red and blue change places: the packed colour has red above green, the highlight value has
    // it in the lowest byte. Alpha stays on top.
    EXPECT_EQ(0x800000FFu, colour);
    EXPECT_TRUE(Manager().DrawOutlines(0, picture, colour, false, measure));
    auto at = [&](int px, int py) { return picture.Row(py)[px]; };
    // In an 8-bit picture the bars are written with the alpha value, 0x80, until the palette is
    // made.
    EXPECT_EQ(0x80, at(100, 100));
    // Right and bottom are exclusive, so column 299 and row 149 are the last ones painted for an
    // edge at 300 and 150.
    EXPECT_EQ(0x80, at(299, 105));
    EXPECT_EQ(0, at(150, 106));  // below the top bar of 6 rows
    EXPECT_EQ(0x80, at(104, 120));
    EXPECT_EQ(0, at(105, 120));  // right of the left bar of 5 columns
    EXPECT_EQ(0x80, at(295, 120));
    EXPECT_EQ(0x80, at(200, 149));
    EXPECT_EQ(0, at(200, 150));
    // The underline fills the last y rows.
    EXPECT_TRUE(Manager().DrawOutlines(1, picture, colour, false, measure));
    EXPECT_EQ(0, at(450, 143));
    // The bottom edge is at 150 and the bar is 6 rows high, so it begins at row 144.
    EXPECT_EQ(0x80, at(450, 144));
    EXPECT_EQ(0, at(450, 100));
    // Every slot was measured once for this frame.
    EXPECT_EQ(2 + 3, measured);
    Manager().MakeHighlightPalette(picture);
    // The alpha values in the pixels are now palette indexes: 0x80 became 2 and empty pixels stay
    // 0. Entries 1 to 3 hold the colour at one third, two thirds and full alpha, in whole numbers
    // 42, 85 and 128.
    EXPECT_EQ(2, at(100, 100));
    EXPECT_EQ(0, at(150, 120));
    EXPECT_EQ(0x80 / 3, picture.colours[1].rgbReserved);
    EXPECT_EQ(0x80 * 2 / 3, picture.colours[2].rgbReserved);
    EXPECT_EQ(0x80, picture.colours[3].rgbReserved);
    EXPECT_EQ(0xFF, picture.colours[3].rgbRed);
    EXPECT_EQ(0, picture.colours[4].rgbReserved);
}

TEST_F(Buttons, HighlightRectanglesAreMeasuredOnceAndScaledForSmallerFrames) {
    Button(0, 0);
    int measured = 0;
    const BUTTON_MANAGER::Measure measure = [&](std::int32_t id, RECT* r) {
        ++measured;
        if (id == 0)
            *r = RECT{100, 100, 300, 150};
        return true;
    };
    RECT r = Manager().GetHighlightRect(0, RECT{0, 0, 720, 576}, false, measure);
    EXPECT_EQ(300, r.right);
    // One button and the same three further ids make four calls.
    EXPECT_EQ(4, measured);
    r = Manager().GetHighlightRect(0, RECT{0, 0, 360, 288}, false, measure);
    EXPECT_EQ(4, measured);
    // The rectangles are kept for the larger frame and scaled: 360 of 720 columns halves 100 to 50
    // and 300 to 150, without measuring again.
    EXPECT_EQ(50, r.left);
    EXPECT_EQ(150, r.right);
    EXPECT_EQ(75, r.bottom);
    // A change to the document drops the cache.
    document.SetModifiedFlag();
    Manager().GetHighlightRect(0, RECT{0, 0, 720, 576}, false, measure);
    EXPECT_EQ(8, measured);
}

TEST_F(Buttons, ColourisingScalesByCoverage) {
    std::vector<std::uint8_t> dib = Picture(3, 1, 32);
    ButtonPicture picture;
    ASSERT_TRUE(ButtonPicture::Open(dib.data(), &picture));
    std::uint8_t* row = picture.Row(0);
    // Only the fourth byte of each pixel is set, which is the coverage: full, about half and none.
    row[3] = 255, row[7] = 128, row[11] = 0;
    Manager().Colourize(picture, 0xC0FF8040u);  // red 0x40, green 0x80, blue 0xFF, alpha 0xC0
    // The pixel is stored as blue, green, red, alpha, the reverse of the colour value's red in the
    // lowest byte. Full coverage must give the exact colour, not 255/256 of it.
    EXPECT_EQ(0xFF, row[0]);
    EXPECT_EQ(0x80, row[1]);
    EXPECT_EQ(0x40, row[2]);
    EXPECT_EQ(0xC0, row[3]);
    // Partial coverage multiplies and drops the lowest 8 bits, alpha included: 255 * 128 gives 127
    // and 192 * 128 gives 96.
    EXPECT_EQ((0xFF * 128) >> 8, row[4]);
    EXPECT_EQ((0xC0 * 128) >> 8, row[7]);
    EXPECT_EQ(0, row[8] + row[11]);
}

}  // namespace
}  // namespace fw::titler
