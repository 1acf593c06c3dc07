#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "titler/klang/kcommand.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/curve.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"

namespace fw::titler {
namespace {

// Text laid along the square (-100, 100) to (100, -100), which starts at its top-left corner
// and runs clockwise: right along the top, then down the right side.
struct TextOnAPath : ::testing::Test {
    void SetUp() override {
        // The path is built through the point and transform commands.
        k_register_builtins();
        InstallGeometryHandlers();
        SetScreenBox(576, 4.0 / 3.0);
        document.OnNewDocument();
        field = new FIELD;
        field->SetFont(KPTR<FONT>(new FONT("Arial", 40)).get());
        field->SetFbox(KPTR<FBOX>(new FBOX(-300, 200, 300, -200)).get());
        document.GetRoot()->Attach(field, kAttachLastChild);
        KPTR<CURVE> square(CURVE::FromBox(-100, 100, 100, -100, 0));
        field->SetPathAndTablist(square.get(), nullptr);
        KPTR<FONT> font(new FONT("Arial", 40));
        for (char16_t code : std::u16string(u"MMMMMMMMMM"))
            field->Attach(new LETTER(code, font.get(), nullptr, 0, 0), kAttachLastChild);
        field->Reformat();
        for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
            letters.push_back(letter);
    }
    // How far along the path the letter's row position puts it.
    double Along(const LETTER* letter) const { return letter->layout_x - field->GetBox().left; }

    KGEN_DOC document;
    FIELD* field = nullptr;
    std::vector<LETTER*> letters;
};

TEST_F(TextOnAPath, LettersStandOnTheCurveAtTheirDistanceTurnedToItsTangent) {
    ASSERT_EQ(10u, letters.size());
    int down_the_side = 0;
    for (LETTER* letter : letters) {
        SCOPED_TRACE(Along(letter));
        const MAT4 m = letter->GetPlacement();
        EXPECT_TRUE(letter->LetterFlags() & kLetterFineGrain) << "the letter is on its path";
        const double centre = Along(letter) + letter->glyph_width / 2;
        if (centre < 200) {
            // Along the top: upright, the origin at its distance from the corner.
            EXPECT_NEAR(-100 + Along(letter), m.m[3][0], 1e-6);
            EXPECT_NEAR(100, m.m[3][1], 1e-6);
            EXPECT_NEAR(40, m.m[0][0], 1e-6);
            EXPECT_NEAR(0, m.m[0][1], 1e-6);
        } else {
            // Past the corner the letter's centre is on the right side and it runs downwards.
            ++down_the_side;
            EXPECT_NEAR(0, m.m[0][0], 1e-6);
            EXPECT_NEAR(-40, m.m[0][1], 1e-6);
            const double centre_y = m.m[3][1] + m.m[0][1] * (letter->glyph_width / 40) / 2;
            EXPECT_NEAR(100, m.m[3][0], 1e-6);
            EXPECT_NEAR(100 - (centre - 200), centre_y, 1e-6);
        }
    }
    EXPECT_GT(down_the_side, 0) << "the text is long enough to turn the corner";
}

TEST_F(TextOnAPath, ARowIsAsLongAsItsSectionSoCentredTextSitsHalfWayRound) {
    EXPECT_DOUBLE_EQ(800, field->PathRowLength(0));
    EXPECT_DOUBLE_EQ(800, field->PathRowLength(3)) << "later rows take the last section";
    field->horizontal = kJustifyCenter;
    field->Reformat();
    const LETTER* last = letters.back();
    const double middle = (Along(letters.front()) + Along(last) + last->glyph_width) / 2;
    EXPECT_NEAR(400, middle, 1e-6);
    // Half way round the square is the middle of its bottom edge, run right to left.
    const MAT4 m = letters[5]->GetPlacement();
    EXPECT_NEAR(-40, m.m[0][0], 1e-6);
    EXPECT_NEAR(-100, m.m[3][1], 1e-6);
}

TEST_F(TextOnAPath, TheCursorStandsOnTheCurve) {
    // Past the first corner the cursor runs down the right side with the text.
    LETTER* letter = letters[8];
    ASSERT_GT(Along(letter), 200);
    const MAT4 m = letter->CursorMatrix(false);  // the field stands untransformed
    EXPECT_NEAR(100, m.m[3][0], 1e-6);
    EXPECT_NEAR(100 - (Along(letter) - 200), m.m[3][1], 1e-6);
    EXPECT_NEAR(-40, m.m[0][1], 1e-6);
}

TEST_F(TextOnAPath, WithoutAPathLettersStayOnTheirRow) {
    field->SetPathAndTablist(nullptr, nullptr);
    field->Reformat();
    const MAT4 m = letters[5]->GetPlacement();
    EXPECT_FALSE(letters[5]->LetterFlags() & kLetterFineGrain);
    EXPECT_NEAR(letters[5]->layout_x + letters[5]->centring_offset, m.m[3][0], 1e-9);
    EXPECT_NEAR(40, m.m[0][0], 1e-9);
}

}  // namespace
}  // namespace fw::titler
