/*
 * Checks font lookup and glyph measurement, then the construction of tap filter kernels, against
 * the real library code and no fakes. Typeface tests go through the shared Find lookup and read
 * metrics or characters from what it returns, so they depend on Arial being installed. Filter
 * tests fill a local table set and inspect its weights.
 */
#include <gtest/gtest.h>

#include "titler/render/tap_filter.h"
#include "titler/render/typeface.h"

namespace fw::titler {
namespace {

TEST(Typeface, IsSharedByExactNameAndStyle) {
    KPTR<TYPEFACE> a = TYPEFACE::Find("Arial", false, false);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->substituted);
    EXPECT_EQ(TYPEFACE::Find("Arial", false, false).get(), a.get());
    // Lookup is case-sensitive: a different spelling yields a separate object, even where the
    // system would pick the same font.
    EXPECT_NE(TYPEFACE::Find("arial", false, false).get(), a.get());
    EXPECT_NE(TYPEFACE::Find("Arial", true, false).get(), a.get());
    EXPECT_GT(a->cap_height, 0.6);
    EXPECT_LT(a->cap_height, 0.8);
    EXPECT_GT(a->x_height, 0.4);
    EXPECT_GT(a->ascent, 0);
    EXPECT_LT(a->descent, 0);
}

TEST(Typeface, AMissingFaceIsStoodInForByTheDefaultOne) {
    KPTR<TYPEFACE> missing = TYPEFACE::Find("No Such Typeface 77", false, false);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->substituted);
    EXPECT_EQ(missing->name, "No Such Typeface 77");
    ASSERT_TRUE(missing->GetCharacter('A', false));
    EXPECT_GT(missing->GetCharacter('A', false)->outline->Size(), 0);
}

TEST(Typeface, GivesCharactersAdvancesAndKerning) {
    KPTR<TYPEFACE> face = TYPEFACE::Find("Arial", false, false);
    TFCHAR* a = face->GetCharacter('A', false);
    ASSERT_TRUE(a);
    EXPECT_EQ(face->GetCharacter('A', false), a);
    EXPECT_GT(a->advance, 0.5);
    EXPECT_GT(a->box.top, a->box.bottom) << "y up";
    TFCHAR* space = face->GetCharacter(' ', false);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->outline->Size(), 0);
    // Code 9 is a tab and 32 a space, so a tab advances by one space width.
    EXPECT_EQ(face->GetAdvance(9, false), face->GetAdvance(32, false));
    EXPECT_EQ(face->GetCharacter(5, false), nullptr);
    EXPECT_LT(face->GetKerning('A', 'V'), 0) << "AV is kerned";
    EXPECT_EQ(face->GetKerning('A', 'A'), 0);
    // A code the face cannot measure: the same refusal every time.
    EXPECT_EQ(face->GetCharacter(0xE123, false), nullptr);
    EXPECT_EQ(face->GetCharacter(0xE123, false), nullptr);
    TFCHAR* small = face->GetCharacter('A', true);
    ASSERT_TRUE(small);
    // A small capital is the capital scaled until its height equals the x-height.
    EXPECT_NEAR(small->advance, a->advance * face->x_height / face->cap_height, 1e-9);
}

TEST(TapFilter, TheGaussianKernelPeaksInTheMiddleAndSumsToFullCoverage) {
    TapFilter f;
    BuildFilterKernel(f, kFilterGaussWide, 15, 60);
    for (int j = 0; j < 8; ++j)
        for (int m = 0; m < 8; ++m)
            EXPECT_LE(f.weights[j][m], f.weights[7][7]);
    // The tolerance is 15 * 15, one unit of rounding for each tap.
    EXPECT_NEAR(f.full_coverage, 10000, 225);
    EXPECT_EQ(f.tables[7][0x80], f.weights[7][7]);
    // Bit 0 moves to bit 6, so seven bits are reversed; a full byte would give 128.
    EXPECT_EQ(f.bit_reversal[1], 64);
    TapFilter box;
    BuildFilterKernel(box, kFilterBoxNarrow, 15, 100);
    TapFilter wide_box;
    BuildFilterKernel(wide_box, kFilterBoxWide, 15, 100);
    EXPECT_EQ(box.weights, wide_box.weights);
}

}  // namespace
}  // namespace fw::titler
