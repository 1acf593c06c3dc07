#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/bitmap/dib.h"
#include "titler/model/dnode.h"
#include "titler/model/font.h"
#include "titler/render/arabic_shaping.h"
#include "titler/render/interior_fill.h"

namespace fw::titler {
namespace {

// Shapes a run of codes in order, each letter seeing the code shown for the one before.
std::vector<std::uint16_t> Shape(const std::vector<std::uint16_t>& codes, int language = 1) {
    std::vector<std::uint16_t> shown;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        JoiningContext c;
        if (i > 0)
            c.previous = codes[i - 1], c.previous_shown = shown[i - 1];
        if (i + 1 < codes.size())
            c.next = codes[i + 1], c.next_has_next = i + 2 < codes.size() && codes[i + 2] != 32;
        shown.push_back(ShapeCode(codes[i], c, language));
    }
    return shown;
}

TEST(ArabicShaping, LettersTakeTheirJoiningForms) {
    using V = std::vector<std::uint16_t>;
    struct Case { V in, out; };
    const Case cases[] = {
        {{0x0628}, {0xFE8F}},                                   // a lone beh
        {{0x0628, 0x0628}, {0xFE91, 0xFE90}},                   // beh beh
        {{0x0628, 0x0627}, {0xFE91, 0xFE8E}},                   // alef after a joining letter
        {{0x0628, 0x0627, 0x0628, 0x0628}, {0xFE91, 0xFE8E, 0xFE91, 0xFE90}},  // alef does not join on
        {{0x0628, 0x0627, 0x0628}, {0xFE91, 0xFE8E, 0xFE8F}},
        {{0x0628, 32, 0x0628}, {0xFE8F, 32, 0xFE8F}},           // a space isolates both sides
        {{0x0628, 0x0628, 0x0621}, {0xFE91, 0xFE90, 0xFE80}},   // before hamza, which never joins back
        {{0x0628, 0x0640, 0x0628}, {0xFE91, 0xE008, 0xFE90}},   // tatweel
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shape(c.in), c.out);
}

TEST(ArabicShaping, DigitsAndBracketsFollowTheLanguage) {
    EXPECT_EQ(Shape({'5', '[', '}'}), (std::vector<std::uint16_t>{0x0665, ']', '{'}));
    EXPECT_EQ(Shape({'5', '['}, 9), (std::vector<std::uint16_t>{'5', '['})) << "a Latin typeface";
}

TEST(ArabicShaping, MarksBetweenLettersKeepTheJoin) {
    KPTR<FIELD> field = new FIELD;
    KPTR<FONT> font = new FONT("Arial", 40);
    font->keyboard_layout = 0x0401;  // Arabic
    field->SetFont(font.get());
    field->FillFromText("\xD8\xA8\xD9\x8E\xD8\xA8");  // beh, fatha, beh
    std::vector<std::uint16_t> shown;
    for (LETTER* l = field->FirstLetter(); l; l = l->NextLetter()) {
        l->shown_code = ShapeLetter(*l);
        shown.push_back(l->shown_code);
    }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], 0xFE91);
    EXPECT_EQ(shown[1], 0x064E) << "the mark itself is drawn as it is";
    EXPECT_EQ(shown[2], 0xFE90);
}

// A ring of opaque pixels between radii 20 and 26 round the centre of a 64 x 64 picture, with a
// half-covered pixel band on either side; `gap` cuts it open on the right.
void DrawRing(fw::Dib& dib, bool gap) {
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double r = std::hypot(x - 32 + 0.5, y - 32 + 0.5);
            std::uint8_t a = r >= 20 && r < 26 ? 255 : (r >= 19 && r < 20) || (r >= 26 && r < 27) ? 128 : 0;
            if (gap && x > 40 && std::abs(y - 32) < 4)
                a = 0;
            std::uint8_t* p = dib.RowAddress(y) + x * 4;
            p[0] = p[1] = p[2] = a, p[3] = a;
        }
}

TEST(InteriorFillTest, FillsTheMiddleOfARingOnly) {
    fw::Dib dib(64, 64, 32);
    DrawRing(dib, false);
    InteriorFill fill(dib);
    ASSERT_TRUE(fill.FillFromCentre(0xFF0000FFu));
    const std::uint8_t* centre = dib.RowAddress(32) + 32 * 4;
    EXPECT_EQ(centre[2], 0xFF);
    EXPECT_EQ(centre[3], 0xFF);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(dib.RowAddress(32)[(32 + 23) * 4 + 3], 0) << "the ring";
    EXPECT_EQ(dib.RowAddress(0)[3], 0) << "the outside";
    // The inner anti-aliased band keeps the inverse of its coverage.
    int partial = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            partial += dib.RowAddress(y)[x * 4 + 3] == 127;
    EXPECT_GT(partial, 20);
    EXPECT_EQ(dib.RowAddress(32)[(32 + 26) * 4 + 3], 0) << "the outer band is not reached";
}

TEST(InteriorFillTest, ARingWithAGapLeaksToTheOutside) {
    fw::Dib dib(64, 64, 32);
    DrawRing(dib, true);
    InteriorFill fill(dib);
    ASSERT_TRUE(fill.FillFromCentre(0xFF0000FFu));
    EXPECT_EQ(dib.RowAddress(0)[3], 0xFF);
    EXPECT_EQ(dib.RowAddress(63)[63 * 4 + 2], 0xFF);
}

}  // namespace
}  // namespace fw::titler
