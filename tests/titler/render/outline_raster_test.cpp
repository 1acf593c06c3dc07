#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "glyph_fixtures.h"
#include "titler/render/typeface.h"

namespace fw::titler {
namespace {

using namespace fw::titler::testing;

struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
    double area = 0;
};

// The pixels at or above half coverage, relative to the letter's origin, and the summed coverage.
Ink InkOf(const std::vector<std::uint8_t>& c, int width, int height, int origin_x, int origin_y) {
    Ink ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = c[std::size_t(y) * width + x];
            ink.area += v / 255.0;
            if (v >= 128) {
                ink.left = std::min(ink.left, x - origin_x), ink.right = std::max(ink.right, x - origin_x + 1);
                ink.top = std::min(ink.top, y - origin_y), ink.bottom = std::max(ink.bottom, y - origin_y + 1);
            }
        }
    return ink;
}

// The same letter drawn by the font library's own rasteriser, unhinted.
Ink ReferenceInk(char32_t code, int em) {
    FcInit();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans:style=Regular"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    EXPECT_EQ(FT_New_Face(library, reinterpret_cast<char*>(file), 0, &face), 0);
    FT_Set_Pixel_Sizes(face, em, em);
    FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
    const FT_Bitmap& b = face->glyph->bitmap;
    std::vector<std::uint8_t> c(std::size_t(b.width) * b.rows);
    for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x)
            c[y * b.width + x] = b.buffer[y * b.pitch + int(x)];
    const Ink ink = InkOf(c, int(b.width), int(b.rows), -face->glyph->bitmap_left, face->glyph->bitmap_top);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return ink;
}

std::vector<std::uint8_t> Row(const std::vector<std::uint8_t>& c, int width, int y) {
    return {c.begin() + std::ptrdiff_t(y) * width, c.begin() + std::ptrdiff_t(y + 1) * width};
}

// Pixels strictly between empty and full along a row: the width of its graded edges.
int GradedPixels(const std::vector<std::uint8_t>& row) {
    return int(std::count_if(row.begin(), row.end(), [](int v) { return v > 0 && v < 255; }));
}

TEST(OutlineToPixels, TheLetterOHasAHoleFullCoverageAndGradedEdges) {
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook();
    const auto built = BuildLetter(u'O', font.get(), LetterMatrix(200, 360, 300));
    ASSERT_TRUE(built.desc->HasGlyph());
    ASSERT_EQ(built.glyph()->PixelArrayCount(), 1);
    PIXARR* a = built.array(0);
    const auto c = a->DecodeCoverage();
    // The middle row of the letter: outside, ring, hole, ring, outside.
    const int cap = int(200 * 0.72);
    const auto mid = Row(c, a->width, a->y_origin - cap / 2);
    EXPECT_EQ(mid.front(), 0);
    EXPECT_EQ(mid[std::size_t(a->x_origin + 78)], 0) << "the hole";
    EXPECT_EQ(*std::max_element(mid.begin(), mid.end()), 255);
    EXPECT_GE(GradedPixels(mid), 4);

    KPTR<FONT> hard = new FONT("Arial", 1);
    hard->look = font->look;
    hard->filter = kFilterHard;
    KPTR<FONT> soft = new FONT("Arial", 1);
    soft->look = font->look;
    soft->filter = kFilterVerySoft;
    const auto h = BuildLetter(u'O', hard.get(), LetterMatrix(200, 360, 300));
    const auto s = BuildLetter(u'O', soft.get(), LetterMatrix(200, 360, 300));
    const auto hc = h.array(0)->DecodeCoverage(), sc = s.array(0)->DecodeCoverage();
    EXPECT_LT(GradedPixels(Row(hc, h.array(0)->width, h.array(0)->y_origin - cap / 2)),
              GradedPixels(Row(sc, s.array(0)->width, s.array(0)->y_origin - cap / 2)));
}

TEST(OutlineToPixels, ABlurredFaceHasWiderSoftEdges) {
    KPTR<FONT> sharp = new FONT("Arial", 1);
    sharp->look = FaceLook();
    KPTR<LOOK> soft_look = new LOOK;
    soft_look->InsertDetail(new FACE(nullptr, 10, 5, kExportThis, 0), 0);  // 5 % of the em: 5 pixels
    KPTR<FONT> soft = new FONT("Arial", 1);
    soft->look = soft_look;
    const auto a = BuildLetter(u'I', sharp.get(), LetterMatrix(100, 360, 300));
    const auto b = BuildLetter(u'I', soft.get(), LetterMatrix(100, 360, 300));
    const int cap = 70;
    const auto ra = Row(a.array(0)->DecodeCoverage(), a.array(0)->width, a.array(0)->y_origin - cap / 2);
    const auto rb = Row(b.array(0)->DecodeCoverage(), b.array(0)->width, b.array(0)->y_origin - cap / 2);
    EXPECT_GT(GradedPixels(rb), GradedPixels(ra) + 4);
    const Ink sharp_ink = InkOf(a.array(0)->DecodeCoverage(), a.array(0)->width, a.array(0)->height, 0, 0);
    const Ink soft_ink = InkOf(b.array(0)->DecodeCoverage(), b.array(0)->width, b.array(0)->height, 0, 0);
    EXPECT_NEAR(soft_ink.area, sharp_ink.area, sharp_ink.area * 0.05) << "softening keeps the coverage";
}

TEST(OutlineToPixels, BoundsAndAreaAgreeWithTheFontLibrarysRaster) {
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook();
    for (char16_t code : {u'O', u'A', u'g', u'W'}) {
        SCOPED_TRACE(char(code));
        const auto built = BuildLetter(code, font.get(), LetterMatrix(200, 360, 300));
        PIXARR* a = built.array(0);
        const Ink ours = InkOf(a->DecodeCoverage(), a->width, a->height, a->x_origin, a->y_origin);
        const Ink theirs = ReferenceInk(code, 200);
        EXPECT_NEAR(ours.left, theirs.left, 1);
        EXPECT_NEAR(ours.right, theirs.right, 1);
        EXPECT_NEAR(ours.top, theirs.top, 1);
        EXPECT_NEAR(ours.bottom, theirs.bottom, 1);
        EXPECT_NEAR(ours.area, theirs.area, theirs.area * 0.02);
    }
}

TEST(OutlineToPixels, DetailsMakeOneArrayEachAndASkippedOneAnEmptyArray) {
    auto* underline = new UNDERLINE;
    underline->spaces = 0;
    auto* edge = new EDGE;
    edge->type = 2;
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook({edge, underline});
    const auto letter = BuildLetter(u'H', font.get(), LetterMatrix(100, 360, 300));
    ASSERT_TRUE(letter.desc->HasGlyph());
    EXPECT_EQ(letter.glyph()->PixelArrayCount(), 3);
    EXPECT_GT(letter.array(2)->width, 0) << "the underline";
    const auto space = BuildLetter(u' ', font.get(), LetterMatrix(100, 360, 300));
    ASSERT_TRUE(space.desc->HasGlyph());
    ASSERT_EQ(space.glyph()->PixelArrayCount(), 3);
    EXPECT_EQ(space.array(2)->width, 0) << "no underline under a space";
}

TEST(OutlineToPixels, AShadowOfAnotherTypeFailsTheBuild) {
    auto* shadow = new SHADOW;
    shadow->type = 3;
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook({shadow});
    const auto built = BuildLetter(u'A', font.get(), LetterMatrix(100, 360, 300));
    EXPECT_TRUE(built.desc->failed);
    EXPECT_FALSE(built.desc->HasGlyph());
}

}  // namespace
}  // namespace fw::titler
