/*
 * These tests check how a field measures, shapes and places its letters. The fixture puts one
 * empty FIELD under the document's root. Most tests have Fill attach letters and reformat the
 * field, then compare the letters' codes, widths, directions and placement matrices with values
 * taken from the typeface or worked out by hand. A test that changes a font after layout gives it
 * a new serial with KOBJ::AssignSerial before it measures again, because the letters otherwise
 * keep the metrics they have.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/render/typeface.h"

namespace fw::titler {
namespace {

// Every test gets its own document and field. The field has a font of its own, but the letters
// bring theirs, so a test can change a letter's font without touching the field's.
struct LetterMetrics : ::testing::Test {
    void SetUp() override {
        SetScreenBox(576, 4.0 / 3.0);
        document.OnNewDocument();
        field = new FIELD;
        field->SetFont(new FONT("Arial", 40));
        document.GetRoot()->Attach(field, kAttachLastChild);
    }
    // Letters of `codes` in one font, ended by a newline, laid out.
    std::vector<LETTER*> Fill(const std::u16string& codes, FONT* font) {
        for (char16_t code : codes)
            field->Attach(new LETTER(code, font, nullptr, 0, 0), kAttachLastChild);
        // The newline counts as a letter, so the result is one longer than the visible text: "ib"
        // would give three letters.
        field->Attach(new LETTER(10, font, nullptr, 0, 0), kAttachLastChild);
        field->Reformat();
        std::vector<LETTER*> letters;
        // The chain is read only after Reformat, which may take letters out. A pointer to a merged
        // accent kept from the loop above would name a letter that is no longer in the field.
        for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
            letters.push_back(letter);
        return letters;
    }
    KGEN_DOC document;
    FIELD* field = nullptr;
};

TEST_F(LetterMetrics, AnAccentTheFontHasPrecomposedMergesIntoItsLetter) {
    KPTR<FONT> font(new FONT("Arial", 40));
    const std::vector<LETTER*> letters = Fill(u"e\u0301x", font.get());
    ASSERT_EQ(3u, letters.size()) << "the accent letter is removed";
    // U+0065 and U+0301 become U+00E9 in the letter itself, not just in what it shows. The three
    // letters left are the merged one, the x and the newline.
    EXPECT_EQ(0xE9, letters[0]->Code());
    EXPECT_EQ(0xE9, letters[0]->shown_code);
    EXPECT_FALSE(letters[0]->LetterFlags() & kLetterCombined);
    EXPECT_EQ(u'x', letters[1]->Code());
}

TEST_F(LetterMetrics, AMarkThatDoesNotComposeIsDrawnWithTheLetterBeforeIt) {
    KPTR<FONT> font(new FONT("Arial", 40));
    // Kerning is a percentage of the font size: 20 at size 40 adds 0.2 * 40 = 8 units to an
    // advance.
    font->kerning = 20;
    const std::vector<LETTER*> letters = Fill(u"q\u0301q", font.get());
    ASSERT_EQ(4u, letters.size());
    EXPECT_TRUE(letters[1]->LetterFlags() & kLetterCombined);
    EXPECT_FALSE(letters[0]->LetterFlags() & kLetterCombined);
    EXPECT_DOUBLE_EQ(letters[0]->glyph_width, letters[0]->advance) << "no tracking before a combined mark";
    EXPECT_NEAR(letters[2]->glyph_width + 0.2 * 40, letters[2]->advance, 1e-9) << "tracking elsewhere";
    EXPECT_DOUBLE_EQ(letters[1]->layout_x, letters[2]->layout_x) << "the mark takes no room";
}

TEST_F(LetterMetrics, BlanksRunByTheKeyboardLanguageAndCharactersByTheirOwnDirection) {
    KPTR<FONT> arabic(new FONT("Arial", 40));
    // 0x0401 is the Windows language id for Arabic and 0x0409 the one for US English. Only the
    // blanks take their direction from it.
    arabic->keyboard_layout = 0x0401;
    KPTR<FONT> english(new FONT("Arial", 40));
    english->keyboard_layout = 0x0409;
    // Directions are 1 for left to right and 2 for right to left. The two blanks differ only in
    // their font's keyboard (2, then 1), while the digit stays 1 under the Arabic font and the
    // Hebrew letter is 2 under the English one. No Reformat is needed before asking.
    field->Attach(new LETTER(u' ', arabic.get(), nullptr, 0, 0), kAttachLastChild);
    field->Attach(new LETTER(u'7', arabic.get(), nullptr, 0, 0), kAttachLastChild);
    field->Attach(new LETTER(0x05D0, english.get(), nullptr, 0, 0), kAttachLastChild);
    field->Attach(new LETTER(u'!', english.get(), nullptr, 0, 0), kAttachLastChild);
    field->Attach(new LETTER(u' ', english.get(), nullptr, 0, 0), kAttachLastChild);
    field->Attach(new LETTER(10, english.get(), nullptr, 0, 0), kAttachLastChild);
    std::vector<int> directions;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        directions.push_back(letter->GetGlyphDirection());
    // The exclamation mark is neutral and follows the Hebrew letter before it; the newline
    // follows the field.
    EXPECT_EQ((std::vector<int>{2, 1, 2, 2, 1, 1}), directions);
}

TEST_F(LetterMetrics, ArabicLettersTakeTheirJoiningFormsAndRunRightToLeft) {
    KPTR<FONT> font(new FONT("DejaVu Sans", 40));
    const std::vector<LETTER*> letters = Fill(u"\u0628\u0628", font.get());
    ASSERT_EQ(3u, letters.size());
    // The same letter, beh, is stored twice. The first shows its initial form U+FE91 and the
    // second its final form U+FE90, as each joins only towards the other.
    EXPECT_EQ(0xFE91, letters[0]->shown_code);
    EXPECT_EQ(0xFE90, letters[1]->shown_code);
    EXPECT_EQ(2, letters[0]->glyph_direction);
    EXPECT_EQ(2, letters[1]->glyph_direction);
    EXPECT_EQ(1, letters[0]->row_direction) << "the row runs as the field does";
    EXPECT_GT(letters[0]->layout_x, letters[1]->layout_x) << "the first letter stands rightmost";
}

TEST_F(LetterMetrics, FixedFigureSpacingCentresNarrowGlyphs) {
    KPTR<FONT> font(new FONT("Arial", 40));
    font->spacing = 1;
    const std::vector<LETTER*> mono = Fill(u"im", font.get());
    const KPTR<TYPEFACE> face = font->GetTypeface();
    ASSERT_TRUE(face);
    // GetAdvance answers for a font of size 1, so it is multiplied by the size, 40, to compare
    // with a laid-out width. The digit zero sets the width of the fixed cell.
    const double figure = face->GetAdvance('0', false) * 40;
    const double i_width = face->GetAdvance('i', false) * 40;
    EXPECT_NEAR(figure, mono[0]->glyph_width, 1e-9);
    EXPECT_NEAR(figure, mono[1]->glyph_width, 1e-9);
    // Half of the unused width goes before the glyph: a cell of 22 units and an i of 9 would give
    // an offset of 6.5.
    EXPECT_NEAR((figure - i_width) * 0.5, mono[0]->centring_offset, 1e-9);
    EXPECT_GT(mono[0]->centring_offset, 0);
    // Digit spacing fixes only digits and signs.
    font->spacing = 2;
    // Setting spacing is a plain member write, so the new serial is what makes the letters'
    // metrics out of date. Without it Reformat could keep the fixed widths measured above.
    KOBJ::AssignSerial(font.get());
    field->Reformat();
    EXPECT_NEAR(i_width, mono[0]->glyph_width, 1e-9);
    EXPECT_DOUBLE_EQ(0, mono[0]->centring_offset);
}

TEST_F(LetterMetrics, TheFontsSlantRotationAndCentringPlaceTheGlyph) {
    KPTR<FONT> font(new FONT("Arial", 40));
    const std::vector<LETTER*> letters = Fill(u"ii", font.get());
    // The second i is used so that its origin lies one advance further along the row than the
    // first letter's.
    LETTER* i = letters[1];
    const MAT4 upright = i->GetPlacement();
    // Row 0 of the matrix is where the glyph's x axis goes, row 1 its y axis and row 3 its origin.
    // Upright text of size 40 therefore has 40 on the diagonal and 0 beside it.
    EXPECT_NEAR(40, upright.m[0][0], 1e-9);
    EXPECT_NEAR(0, upright.m[1][0], 1e-9);
    // The first value is an angle in degrees. tan 45 is 1, so the y axis moves 40 * 1 = 40 units
    // to the right.
    const double kxy[6] = {45, 0, 0, 0, 0, 0};
    i->Skew(kxy, true);
    EXPECT_NEAR(40, i->GetPlacement().m[1][0], 1e-9) << "the top leans right by its height";
    i->Rotate(0, 0, 90, true);
    const MAT4 turned = i->GetPlacement();
    EXPECT_NEAR(0, turned.m[0][0], 1e-9);
    EXPECT_NEAR(40, turned.m[0][1], 1e-9) << "the baseline turns upwards";
    EXPECT_NEAR(i->layout_x, turned.m[3][0], 1e-9) << "about the letter's origin";
    // In monospaced text the narrow i stands in the middle of its cell.
    font->spacing = 1;
    KOBJ::AssignSerial(font.get());
    field->Reformat();
    EXPECT_GT(letters[0]->centring_offset, 0);
    // The first letter is checked here because it was neither skewed nor turned, so its origin is
    // just the row position plus the centring offset.
    EXPECT_NEAR(letters[0]->layout_x + letters[0]->centring_offset, letters[0]->GetPlacement().m[3][0], 1e-9);
}

TEST_F(LetterMetrics, CurrentMetricsAreLeftAloneUntilARecheck) {
    KPTR<FONT> font(new FONT("Arial", 40));
    const std::vector<LETTER*> letters = Fill(u"A", font.get());
    LETTER* a = letters[0];
    const double width = a->glyph_width;
    ASSERT_GT(width, 0);
    // No measurement gives a width of -1, so finding it again proves that UpdateMetrics did not
    // measure.
    a->glyph_width = -1;
    a->UpdateMetrics();
    EXPECT_EQ(-1, a->glyph_width) << "nothing changed since the last update";
    a->SetRecheck(true);
    a->UpdateMetrics();
    EXPECT_DOUBLE_EQ(width, a->glyph_width);
    EXPECT_FALSE(a->LetterFlags() & kLetterRecheck);
    // A change of the font brings them up to date again.
    font->size = 80;
    KOBJ::AssignSerial(font.get());
    a->UpdateMetrics();
    EXPECT_NEAR(2 * width, a->glyph_width, 1e-9);
}

TEST_F(LetterMetrics, SmallCapitalsShowTheUpperCaseFormAndTheTypefaceMetricsComeFromTheFont) {
    KPTR<FONT> font(new FONT("Arial", 40));
    font->small_cap = 1;
    const std::vector<LETTER*> letters = Fill(u"a", font.get());
    EXPECT_EQ(u'A', letters[0]->shown_code);
    EXPECT_EQ(u'a', letters[0]->Code());
    EXPECT_DOUBLE_EQ(0, letters[0]->GetDescent()) << "no descent in small capitals";
    const KPTR<TYPEFACE> face = font->GetTypeface();
    ASSERT_TRUE(face);
    // This letter belongs to no field. Its descent, capital height and advance are compared with
    // the typeface's own numbers, with no factor of 40.
    KPTR<LETTER> plain(new LETTER('g', new FONT("Arial", 40), nullptr, 0, 0));
    EXPECT_DOUBLE_EQ(face->descent, plain->GetDescent());
    EXPECT_LT(plain->GetDescent(), 0);
    EXPECT_DOUBLE_EQ(face->cap_height, plain->GetCapHeight());
    EXPECT_DOUBLE_EQ(face->GetAdvance('g', false), plain->GetAdvance());
    // A frame with its descender reaches from the typeface's descent to its capitals.
    FRAME frame;
    // The frame's height is a percentage of the font size. Descent is negative, so capitals of 0.7
    // and a descent of -0.2 would give 100 * 0.9 = 90.
    frame.height = 100 * (face->cap_height - face->descent);
    const DetailPolygon band = frame.BuildPolygon(*plain);
    // The polygon counts 2048 units to the font size, so a capital height of 0.7 would be about
    // 1434. Point 0 lies on the top edge and point 2 on the bottom; the tolerance of 1 allows for
    // rounding.
    EXPECT_NEAR(face->cap_height * 2048, band.points[0].y, 1);
    EXPECT_NEAR(face->descent * 2048, band.points[2].y, 1);
    EXPECT_EQ(1, plain->GetFilter());
    EXPECT_EQ(3, plain->GetFilterType());
    EXPECT_EQ(50, plain->GetFilterScale());
}

TEST(Fonts, AMissingCharacterIsNamed) {
    KPTR<FONT> font(new FONT("Arial", 40));
    EXPECT_TRUE(font->HasCharacter(u'A'));
    // U+E001 is in the private use area, where Unicode assigns no characters. This failed lookup
    // leaves the text read below: 57345 is 0xE001 in decimal, and EE 80 81 is its UTF-8 form.
    EXPECT_FALSE(font->HasCharacter(0xE001));
    EXPECT_EQ("Character '\xEE\x80\x81' (57345) not found in 'Arial'", FontErrorText());
}

}  // namespace
}  // namespace fw::titler
