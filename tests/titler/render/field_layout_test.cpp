#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "titler/model/dnode.h"
#include "titler/model/font.h"
#include "titler/model/tablist.h"
#include "titler/model/text_edit.h"
#include "titler/model/title_archive.h"
#include "titler/render/field_layout.h"
#include "titler/render/typeface.h"

namespace fw::titler {
namespace {

// A field of Arial at 40 units over a box 400 wide and 300 high, top-left at (0, 300).
KPTR<FIELD> Field(const std::string& text, double width = 400) {
    KPTR<FIELD> field = new FIELD;
    field->SetFont(KPTR<FONT>(new FONT("Arial", 40)).get());
    field->SetFbox(KPTR<FBOX>(new FBOX(0, 300, width, 0)).get());
    field->FillFromText(text);
    field->Reformat();
    return field;
}

std::vector<LETTER*> Letters(FIELD& field) {
    std::vector<LETTER*> letters;
    for (LETTER* l = field.FirstLetter(); l; l = l->NextLetter())
        letters.push_back(l);
    return letters;
}

TEST(FieldLayout, AnEmptyFieldTakesItsBoxAsTextBox) {
    KPTR<FIELD> field = Field("");
    EXPECT_EQ(field->layout.text_box.right, 400);
    EXPECT_EQ(field->layout.fit_matrix, MAT4::Identity());
}

TEST(FieldLayout, LettersAdvanceByTheirTypefaceWidthsAndKerning) {
    KPTR<FIELD> field = Field("AVAA");
    const auto l = Letters(*field);
    KPTR<TYPEFACE> face = TYPEFACE::Find("Arial", false, false);
    EXPECT_NEAR(l[0]->layout_x, 0, 1e-9);
    EXPECT_NEAR(l[1]->layout_x, l[0]->fixed_advance_x, 1e-9);
    EXPECT_LT(l[0]->fixed_advance_x, l[2]->fixed_advance_x) << "AV is kerned, AA is not";
    EXPECT_NEAR(l[2]->fixed_advance_x, face->GetAdvance('A', false) * 40, 1e-9);
    // The first baseline lies a cap height below the box's top.
    EXPECT_NEAR(l[0]->layout_y, 300 - face->cap_height * 40, 1e-9);
}

TEST(FieldLayout, AHardReturnEndsTheRowAndReachesItsEnd) {
    KPTR<FIELD> field = Field("ab\ncd");
    const auto l = Letters(*field);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_NEAR(l[2]->layout_x + l[2]->fixed_advance_x, 400, 1e-9);
    EXPECT_EQ(l[3]->row, 1);
    EXPECT_NEAR(l[3]->layout_x, 0, 1e-9);
    EXPECT_NEAR(l[0]->layout_y - l[3]->layout_y, 40, 1e-9);
}

TEST(FieldLayout, WordsWrapAtTheBoxAndALongWordBreaksBeforeTheRowEnd) {
    KPTR<FIELD> field = Field("one two three four five six", 200);
    field->wordwrap = 1;
    field->Reformat();
    int rows = 0;
    for (LETTER* l : Letters(*field)) {
        rows = std::max(rows, l->row + 1);
        if (l->Code() != ' ') {
            EXPECT_LE(l->layout_x + l->fixed_advance_x, 200 + 1e-9) << char(l->Code());
        }
    }
    EXPECT_GE(rows, 3);
    // Each row starts with a word, not a space.
    for (LETTER* l : Letters(*field))
        if (l->PrevLetter() && l->PrevLetter()->row != l->row) {
            EXPECT_NE(l->Code(), ' ');
        }

    KPTR<FIELD> narrow = Field("abcdefghijklmnopqrstuvwxyz", 200);
    narrow->wordwrap = 1;
    narrow->Reformat();
    int last_row = 0;
    for (LETTER* letter : Letters(*narrow)) {
        EXPECT_LE(letter->layout_x + letter->fixed_advance_x, 200 + 1e-9);
        last_row = letter->row;
    }
    EXPECT_GE(last_row, 1);
}

TEST(FieldLayout, APlainTabWithoutStopsAdvancesOneSpace) {
    KPTR<FIELD> field = Field("a\tb");
    const auto l = Letters(*field);
    KPTR<TYPEFACE> face = TYPEFACE::Find("Arial", false, false);
    EXPECT_NEAR(l[1]->fixed_advance_x, face->GetAdvance(32, false) * 40, 1e-9);
}

TEST(FieldLayout, ATabPastTheLastStopStartsANewRowAtTheFirstStop) {
    KPTR<FIELD> field = new FIELD;
    field->SetFont(KPTR<FONT>(new FONT("Arial", 40)).get());
    field->SetFbox(KPTR<FBOX>(new FBOX(0, 300, 400, 0)).get());
    KPTR<TABLIST> stops = new TABLIST;
    stops->AddStop(kTabKindLeft, 25);
    stops->AddStop(kTabKindLeft, 75);
    field->SetTablist(stops.get());
    field->FillFromText("a\tb\tc\td");
    field->Reformat();
    const auto l = Letters(*field);
    ASSERT_EQ(l.size(), 7u);
    EXPECT_NEAR(l[2]->layout_x, 100, 1e-9) << "b at the first stop";
    EXPECT_NEAR(l[4]->layout_x, 300, 1e-9) << "c at the second";
    // The third tab has no stop left in its row: it ends the row and d stands at the first stop
    // of the next one.
    EXPECT_TRUE(l[5]->IsWrapEnd());
    EXPECT_EQ(l[5]->row, 0);
    EXPECT_EQ(l[6]->row, 1);
    EXPECT_NEAR(l[6]->layout_x, 100, 1e-9);
    EXPECT_NEAR(l[0]->layout_y - l[6]->layout_y, 40, 1e-9);
    EXPECT_EQ(l[5]->TabIndex(), 1);
    // Laid out again, the same.
    field->Reformat();
    EXPECT_TRUE(l[5]->IsWrapEnd());
    EXPECT_NEAR(l[6]->layout_x, 100, 1e-9);
    EXPECT_EQ(l[6]->row, 1);
}

TEST(FieldLayout, FullVerticalJustificationSpreadsTheRowsOverTheBox) {
    KPTR<FIELD> spread = Field("a\nb\nc");
    KPTR<FIELD> plain = Field("a\nb\nc");
    spread->vertical = kJustifyFull;
    spread->Reformat();
    const auto l = Letters(*spread), p = Letters(*plain);
    ASSERT_EQ(l.size(), 5u);
    ASSERT_EQ(l[4]->row, 2);
    // The text reaches from the box's top to its bottom, the rows evenly apart.
    EXPECT_NEAR(spread->layout.text_box.top, 300, 1e-9);
    EXPECT_NEAR(spread->layout.text_box.bottom, 0, 1e-9);
    const double first = l[0]->layout_y - l[2]->layout_y, second = l[2]->layout_y - l[4]->layout_y;
    EXPECT_NEAR(first, second, 1e-9);
    EXPECT_GT(first, p[0]->layout_y - p[2]->layout_y);
    // The top row's extent touches the box top: it moved by what the text lacked above.
    EXPECT_NEAR(l[0]->layout_y - p[0]->layout_y, 300 - plain->layout.text_box.top, 1e-9);

    // One row has nothing to spread: it stays where it was.
    KPTR<FIELD> single = Field("abc");
    KPTR<FIELD> single_plain = Field("abc");
    single->vertical = kJustifyFull;
    single->Reformat();
    EXPECT_EQ(single->FirstLetter()->layout_y, single_plain->FirstLetter()->layout_y);
}

TEST(FieldLayout, ADecimalTabAlignsOnItsListsDecimalCharacter) {
    // Rows "\t1,25" and "\t123,5" under one decimal stop at 50 %: with "," as the list's decimal
    // character both commas stand at the stop, whatever the digits before them.
    for (std::uint32_t decimal : {std::uint32_t('.'), std::uint32_t(',')}) {
        SCOPED_TRACE(char(decimal));
        const std::string point(1, char(decimal));
        KPTR<FIELD> field = new FIELD;
        field->SetFont(KPTR<FONT>(new FONT("Arial", 40)).get());
        field->SetFbox(KPTR<FBOX>(new FBOX(0, 300, 400, 0)).get());
        KPTR<TABLIST> stops = new TABLIST;
        stops->AddStop(kTabKindDecimal, 50);
        stops->SetDecimalChar(decimal);
        field->SetTablist(stops.get());
        field->FillFromText("\t1" + point + "25\n\t123" + point + "5");
        field->Reformat();
        std::vector<double> points;
        for (LETTER* l : Letters(*field))
            if (l->Code() == decimal)
                points.push_back(l->layout_x);
        ASSERT_EQ(points.size(), 2u);
        EXPECT_NEAR(points[0], 200, 1e-9);
        EXPECT_NEAR(points[1], 200, 1e-9);
    }
}

TEST(FieldLayout, JustifiesRowsAndFitsText) {
    KPTR<FIELD> centred = Field("ab");
    centred->horizontal = kJustifyCenter;
    centred->Reformat();
    const auto l = Letters(*centred);
    const double left = l[0]->layout_x, right = 400 - (l[1]->layout_x + l[1]->fixed_advance_x);
    EXPECT_NEAR(left, right, 1e-9);

    KPTR<FIELD> fits = Field("ab");
    fits->auto_size = kShrinkToFit;
    fits->wordwrap = 0;  // as the sizing command leaves it
    fits->Reformat();
    EXPECT_EQ(fits->layout.fit_matrix, MAT4::Identity()) << "text that fits stays as it is";
    KPTR<FIELD> wide = Field("a long line of text that cannot fit", 200);
    wide->auto_size = kShrinkToFit;
    wide->wordwrap = 0;  // as the sizing command leaves it
    wide->Reformat();
    EXPECT_LT(wide->layout.fit_matrix[0], 1.0);
}

// Where each justification puts the letters of "ab cd ef" wrapped in a box 130 wide: the first
// row "ab cd " ends at a wrapped space, the second "ef" ends the text.
TEST(FieldLayout, EachHorizontalJustificationPlacesTheRows) {
    KPTR<FIELD> plain = Field("ab cd ef", 130);
    plain->wordwrap = 1;
    plain->Reformat();
    const auto p = Letters(*plain);
    ASSERT_EQ(p.size(), 8u);
    ASSERT_TRUE(p[5]->HasRowMark());
    ASSERT_EQ(p[6]->row, 1);
    const auto left = [](const LETTER* l) { return l->layout_x; };
    const auto right = [](const LETTER* l) { return l->layout_x + l->glyph_width; };
    const double w = plain->extra_space;
    ASSERT_NE(w, 1);
    struct Case {
        int code;
        double row1_left, row1_right, row2_left, row2_right;  // -1: by the letters' own widths
        bool row1_stretched, row2_stretched;
    };
    const double free1 = 130 - (right(p[4]) - left(p[0])), free2 = 130 - (right(p[7]) - left(p[6]));
    const Case cases[] = {
        {kJustifyLeft, 0, 130 - free1, 0, 130 - free2, false, false},
        {kJustifyRight, free1, 130, free2, 130, false, false},
        {kJustifyCenter, free1 / 2, 130 - free1 / 2, free2 / 2, 130 - free2 / 2, false, false},
        // The last row of the text stays at the start; code 6 stretches it too.
        {kJustifyFull, 0, 130, 0, 130 - free2, true, false},
        {kJustifySpread, 0, 130, 0, 130, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        KPTR<FIELD> field = Field("ab cd ef", 130);
        field->wordwrap = 1;
        field->horizontal = std::uint8_t(c.code);
        field->Reformat();
        const auto l = Letters(*field);
        ASSERT_EQ(l.size(), 8u);
        EXPECT_NEAR(left(l[0]), c.row1_left, 1e-9);
        EXPECT_NEAR(right(l[4]), c.row1_right, 1e-9);
        EXPECT_NEAR(left(l[6]), c.row2_left, 1e-9);
        EXPECT_NEAR(right(l[7]), c.row2_right, 1e-9);
        // A stretched row widens the gap before a space by the space weight times the gap
        // before any other letter; the others keep their distances.
        const auto moved = [&](int i) { return l[i]->layout_x - p[i]->layout_x; };
        const double s = moved(1) - moved(0);
        if (c.row1_stretched) {
            EXPECT_GT(s, 0);
            EXPECT_NEAR(moved(2) - moved(1), w * s, 1e-9);
            EXPECT_NEAR(moved(3) - moved(2), s, 1e-9);
            EXPECT_NEAR(moved(4) - moved(3), s, 1e-9);
        } else {
            EXPECT_NEAR(s, 0, 1e-9);
            EXPECT_NEAR(moved(4) - moved(0), 0, 1e-9);
        }
        EXPECT_EQ(c.row2_stretched, std::fabs((moved(7) - moved(6))) > 1e-9);
    }

    // Left justification puts the row's first letter, not a space before it, at the start.
    KPTR<FIELD> indented = Field(" ab");
    indented->horizontal = kJustifyLeft;
    indented->Reformat();
    EXPECT_NEAR(Letters(*indented)[1]->layout_x, 0, 1e-9);
}

TEST(FieldLayout, TopJustificationSetsTheTextAgainstTheBoxTop) {
    // Letters twice the field's size reach above the box where the field's font puts the row.
    KPTR<FIELD> field = Field("ab");
    KPTR<FONT> big = new FONT("Arial", 80);
    for (LETTER* l : Letters(*field))
        l->SetFont(big.get());
    field->Reformat();
    ASSERT_GT(field->layout.text_box.top, 300);
    field->vertical = kJustifyTop;
    field->Reformat();
    EXPECT_NEAR(field->layout.text_box.top, 300, 1e-9);
    KPTR<TYPEFACE> face = TYPEFACE::Find("Arial", false, false);
    EXPECT_NEAR(field->FirstLetter()->layout_y, 300 - face->cap_height * 80, 1e-9);
}

TEST(FieldLayout, RightToLeftRowsStartAtTheRightEdge) {
    KPTR<FIELD> field = new FIELD;
    // Two Hebrew letters, which run right to left of themselves.
    KPTR<FONT> font = new FONT("DejaVu Sans", 40);
    font->orientation = kRightToLeft;
    field->SetFont(font.get());
    field->SetFbox(KPTR<FBOX>(new FBOX(0, 300, 400, 0)).get());
    field->FillFromText("\xD7\x90\xD7\x91");
    field->Reformat();
    const auto l = Letters(*field);
    EXPECT_NEAR(l[0]->layout_x, 400, 1e-9);
    EXPECT_LT(l[0]->fixed_advance_x, 0);
    EXPECT_NEAR(l[1]->layout_x, 400 + l[0]->fixed_advance_x, 1e-9);
}

// Columns of upright letters run down from the box's top; the first stands at the right and each
// next one a line step to its left, the step following the font's width.
TEST(FieldLayout, VerticalTextSetsItsColumnsFromTheRightAcrossTheBox) {
    KPTR<TYPEFACE> face = TYPEFACE::Find("Arial", false, false);
    for (const double width : {100.0, 50.0}) {
        SCOPED_TRACE(width);
        KPTR<FIELD> field = new FIELD;
        KPTR<FONT> font = new FONT("Arial", 40);
        font->orientation = kTopToBottom;
        font->width = width;
        field->SetFont(font.get());
        field->SetFbox(KPTR<FBOX>(new FBOX(0, 300, 400, 0)).get());
        field->FillFromText("AB\nCD\nE");
        field->Reformat();
        ASSERT_TRUE(field->IsVertical());
        const auto l = Letters(*field);
        const double step = 40 * width / 100 * face->line_scale;
        EXPECT_NEAR(l[0]->layout_x, 400 - step, 1e-9);
        EXPECT_NEAR(l[0]->layout_y, 300, 1e-9);
        EXPECT_NEAR(l[1]->layout_y, 300 - 40, 1e-9) << "upright letters in a column take an em each";
        EXPECT_NEAR(l[3]->layout_x, 400 - 2 * step, 1e-9);
        EXPECT_NEAR(l[6]->layout_x, 400 - 3 * step, 1e-9);
        EXPECT_NEAR(l[6]->layout_y, 300, 1e-9);
    }
}

// The horizontal justification of vertical text places the block of columns in the box.
TEST(FieldLayout, TheHorizontalJustificationPlacesTheColumnsOfVerticalText) {
    auto layout = [](std::uint8_t horizontal, std::uint8_t orientation) {
        KPTR<FIELD> field = new FIELD;
        KPTR<FONT> font = new FONT("Arial", 40);
        font->orientation = orientation;
        field->SetFont(font.get());
        field->SetFbox(KPTR<FBOX>(new FBOX(0, 300, 400, 0)).get());
        field->FillFromText("AB\nCD\nE");
        field->horizontal = horizontal;
        field->Reformat();
        return field;
    };
    for (const std::uint8_t orientation : {kTopToBottom, kTopToBottomRotated}) {
        SCOPED_TRACE(int(orientation));
        const KPTR<FIELD> off = layout(kJustifyOff, orientation);
        const DBOX natural = off->layout.text_box;
        EXPECT_GT(natural.Width(), 80) << "three columns side by side";
        EXPECT_LE(natural.right, 400 + 1e-9);
        const KPTR<FIELD> left = layout(kJustifyLeft, orientation);
        EXPECT_NEAR(left->layout.text_box.left, 0, 1e-9);
        EXPECT_NEAR(left->layout.text_box.Width(), natural.Width(), 1e-9);
        const KPTR<FIELD> centre = layout(kJustifyCenter, orientation);
        const DBOX& c = centre->layout.text_box;
        EXPECT_NEAR(c.left, 400 - c.right, 1e-9);
        // Each column keeps its order: the first text column is the rightmost.
        const auto l = Letters(*centre);
        EXPECT_GT(l[0]->layout_x, l[3]->layout_x);
        EXPECT_GT(l[3]->layout_x, l[6]->layout_x);
        EXPECT_NEAR(l[0]->layout_x - l[3]->layout_x, off->FirstLetter()->layout_x - Letters(*off)[3]->layout_x, 1e-9);
    }
}

TEST(FieldLayout, GrowingFieldsTakeTheirTextsSize) {
    KPTR<FIELD> tall = Field("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight", 400);
    tall->auto_size = kGrowHeight;
    tall->Reformat();
    EXPECT_NEAR(tall->GetBox().bottom, tall->layout.text_box.bottom, 1e-9);
    EXPECT_LT(tall->GetBox().bottom, 0) << "eight rows of 40 need more than 300";
    KPTR<FIELD> wide = Field("a rather long line of text", 100);
    wide->auto_size = kGrowWidth;
    wide->wordwrap = 0;  // as the sizing command leaves it
    wide->Reformat();
    EXPECT_GE(wide->GetBox().right, wide->layout.text_box.right);
    EXPECT_GT(wide->GetBox().right, 100);
}

// A line typed into a new field grows to the right from a narrow box at the centre; its layer
// justification keeps the box where it belongs in the safe title area.
TEST(FieldLayout, AGrowingLineStandsWhereItsLayerJustificationPutsIt) {
    SetScreenBox(576, 4.0 / 3.0);
    const DBOX safe = SafeTitleBox();
    struct Case {
        int layer;
        double expected_left, expected_right;  // NAN: not checked
    };
    for (const Case& c : {Case{kJustifyCenter, NAN, NAN}, Case{kJustifyLeft, safe.left, NAN},
                          Case{kJustifyRight, NAN, safe.right}}) {
        KPTR<FIELD> field = new FIELD;
        field->SetFont(KPTR<FONT>(new FONT("Arial", 60)).get());
        field->SetFbox(KPTR<FBOX>(new FBOX(-30, 30, 30, -30)).get());
        field->horizontal = kJustifyCenter;
        field->horizontal2 = std::uint8_t(c.layer);
        field->auto_size = kGrowWidth;
        field->wordwrap = 0;  // as the sizing command leaves it
        field->FillFromText("Hello");
        field->Reformat();
        const DBOX box = field->GetBox();
        const DBOX& text = field->layout.text_box;
        EXPECT_GT(box.Width(), 60) << "the box grew with the text";
        if (c.layer == kJustifyCenter) {
            // The pass after the move grows the box by its new margin once more: within a line.
            EXPECT_NEAR(box.Center().x, safe.Center().x, 1.0);
            EXPECT_NEAR(text.Center().x, safe.Center().x, 1.0) << "the letters are centred, not just the box";
        }
        if (!std::isnan(c.expected_left)) {
            EXPECT_NEAR(box.left, c.expected_left, 2.0);
        }
        if (!std::isnan(c.expected_right)) {
            EXPECT_NEAR(box.right, c.expected_right, 2.0);
        }
        EXPECT_EQ(field->horizontal2, c.layer) << "the justification is kept after its pass";
        EXPECT_NEAR(box.top, 30, 1e-9) << "no vertical layer justification: the box stays";
    }
}

TEST(FieldLayout, ALineTypedPastTheSafeAreaWrapsInsideIt) {
    SetScreenBox(576, 4.0 / 3.0);
    const DBOX safe = SafeTitleBox();
    KPTR<FIELD> field = new FIELD;
    field->SetFont(KPTR<FONT>(new FONT("Arial", 60)).get());
    field->SetFbox(KPTR<FBOX>(new FBOX(-30, 30, 30, -30)).get());
    field->horizontal = field->horizontal2 = kJustifyCenter;
    field->auto_size = kGrowWidth;
    field->wordwrap = 0;  // as the sizing command leaves it
    field->FillFromText("short");
    field->ClampGrowWidth();
    EXPECT_EQ(field->auto_size, kGrowWidth) << "a line that fits keeps growing";

    field->FillFromText("a line of text far too long for one row of the frame");
    field->ClampGrowWidth();
    EXPECT_EQ(field->auto_size, kGrowHeight);
    EXPECT_EQ(field->wordwrap, 1);
    const DBOX box = field->GetBox();
    EXPECT_GE(box.left, safe.left - 1e-6);
    EXPECT_LE(box.right, safe.right + 1e-6);
    int rows = 0;
    for (LETTER* l : Letters(*field)) {
        rows = std::max(rows, l->row + 1);
        if (l->Code() != ' ') {
            EXPECT_LE(l->layout_x + l->fixed_advance_x, box.right + 1e-6);
        }
    }
    EXPECT_GE(rows, 2);
}

}  // namespace
}  // namespace fw::titler
