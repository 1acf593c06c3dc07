/*
 * Opens typefaces by family name and checks what they give: names, metrics, glyph outlines,
 * advances and kerning pairs. ContourCount walks the raw bytes of an outline record by record, so
 * the glyph test can check both the number of rings and that the lengths add up. The numbers
 * expected here depend on the Liberation faces being installed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text/outline_font.h"

namespace fw::text {
namespace {

// The contours of a native outline: their count, and whether every record stays in its contour.
int ContourCount(const std::vector<std::uint8_t>& outline, bool* well_formed) {
    int contours = 0;
    std::size_t at = 0;
    *well_formed = true;
    // A contour is a 16-byte header, whose first four bytes give the contour's whole length with
    // the lowest byte first, followed by its curves.
    while (at + 16 <= outline.size()) {
        const std::uint32_t length = outline[at] | outline[at + 1] << 8 | outline[at + 2] << 16 | outline[at + 3] << 24;
        std::size_t curve = at + 16;
        while (curve + 4 <= at + length) {
            // A curve is a two-byte kind, a two-byte point count and eight bytes a point. A
            // contour with a single polyline of 3 points takes 16 + 4 + 24 = 44 bytes.
            const int count = outline[curve + 2] | outline[curve + 3] << 8;
            const int kind = outline[curve] | outline[curve + 1] << 8;
            *well_formed = *well_formed && (kind == kOutlinePolyline || kind == kOutlineQuadSpline) && count > 0;
            curve += 4 + 8 * std::size_t(count);
        }
        *well_formed = *well_formed && curve == at + length;
        at += length;
        ++contours;
    }
    *well_formed = *well_formed && at == outline.size();
    return contours;
}

TEST(OutlineFont, OpensInstalledFacesAndTheirStandIns) {
    std::string error;
    auto arial = OutlineFont::Open("Arial", FaceStyle{}, &error);
    ASSERT_TRUE(arial) << error;
    // The font reports the face really opened, not the name asked for, while the family list below
    // still offers "Arial".
    EXPECT_EQ(arial->FaceName(), "Liberation Sans");
    EXPECT_GT(arial->Metrics().ascent, 1500);
    EXPECT_GT(arial->Metrics().descent, 300);
    auto bold = OutlineFont::Open("Times New Roman", FaceStyle{700, true}, &error);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->Style().weight, 700);
    EXPECT_TRUE(bold->Style().italic);
    EXPECT_FALSE(OutlineFont::Open("No Such Typeface 77", FaceStyle{}, &error));
    EXPECT_NE(error.find("not installed"), std::string::npos);
    EXPECT_TRUE(IsOutlineFamily("courier new"));
    const auto families = OutlineFamilies();
    EXPECT_TRUE(std::any_of(families.begin(), families.end(), [](const auto& f) { return f.name == "Arial"; }));
}

TEST(OutlineFont, GivesUnhintedOutlinesAdvancesAndKerningPairs) {
    std::string error;
    auto font = OutlineFont::Open("Arial", FaceStyle{}, &error);
    ASSERT_TRUE(font);
    std::vector<std::uint8_t> outline;
    ASSERT_TRUE(font->NativeOutline('O', &outline));
    bool well_formed = false;
    EXPECT_EQ(ContourCount(outline, &well_formed), 2) << "an outer and an inner ring";
    EXPECT_TRUE(well_formed);
    // A blank glyph is a success with no bytes, which also shows that the outline of the O was
    // cleared.
    ASSERT_TRUE(font->NativeOutline(' ', &outline));
    EXPECT_TRUE(outline.empty());
    int width = 0;
    ASSERT_TRUE(font->Advance('M', &width));
    EXPECT_NEAR(width, 1706, 2) << "the face's own advance at 2048 to the em";
    // U+E123 is in Unicode's private use area, and a character without a glyph makes Advance fail.
    EXPECT_FALSE(font->Advance(0xE123, &width));
    const auto pairs = font->KerningPairs();
    EXPECT_TRUE(std::any_of(pairs.begin(), pairs.end(),
                            [](const KerningPair& p) { return p.first == u'A' && p.second == u'V' && p.amount < 0; }));
}

}  // namespace
}  // namespace fw::text
