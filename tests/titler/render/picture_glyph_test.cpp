#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "glyph_fixtures.h"
#include "titler/klang/kerror.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/render/fbuf.h"
#include "titler/render/polydata.h"
#include "titler/render/renderer.h"
#include "titler/render/typeface.h"

namespace fw::titler {
namespace {

using namespace fw::titler::testing;

constexpr std::uint32_t kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;
constexpr std::uint16_t kPictureCode = 0xE200;
// Square pixels, so that a scale of 1 maps the picture pixel for pixel.
constexpr SizeBox kSquareFrame{640, 480, 4.0 / 3.0};

// A 40 x 30 picture, its left half blue and its right half green, its origin at the bottom left.
KPTR<PIXARR> HalvesPicture(const SizeBox& frame) {
    FBUF picture(40, 30);
    picture.Fill(kBlue);
    const RECT right{20, 0, 40, 30};
    picture.Fill(kGreen, &right);
    return PIXARR::FromFbuf(picture, &frame);
}

std::uint32_t PixelAt(const PIXARR& array, int x, int y) { return FBUF(array).Row(y)[x]; }

// A character of Arial whose glyph is a picture, with one em standing for four picture frames.
struct PictureGlyph : ::testing::Test {
    void SetUp() override {
        face = TYPEFACE::Find("Arial", false, false);
        ASSERT_TRUE(face);
        face->picture_unit = 0.25;
        character = new TFCHAR;
        character->typeface = face.get();
        character->code = character->glyph_code = kPictureCode;
        character->advance = 1;
        character->outline = new POLYDATA;
        character->picture = HalvesPicture(kSquareFrame);
        face->AddCharacter(character);
    }
    void TearDown() override {
        face->picture_unit = 0;
        GetGlyphCache().Clear();
        face = nullptr;
        TYPEFACE::PurgeAll();
    }
    KPTR<TYPEFACE> face;
    TFCHAR* character = nullptr;  // held by the typeface
};

TEST_F(PictureGlyph, TheFaceIsThePictureThroughTheLettersMatrix) {
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook({new EDGE});
    // An em of 120 pixels is the picture's own scale: the picture itself, origin and all.
    BuiltGlyph same = BuildLetter(kPictureCode, font.get(), LetterMatrix(120, 0, 0), kSquareFrame);
    ASSERT_TRUE(same.desc->HasGlyph());
    ASSERT_EQ(same.glyph()->PixelArrayCount(), 2);  // the picture and the edge's place
    const PIXARR& copy = *same.array(0);
    EXPECT_EQ(copy.kind, kPixarrColour);
    EXPECT_EQ(copy.width, 40);
    EXPECT_EQ(copy.height, 30);
    EXPECT_EQ(copy.y_origin, 30);
    EXPECT_EQ(PixelAt(copy, 5, 5), kBlue);
    EXPECT_EQ(PixelAt(copy, 35, 25), kGreen);

    // Twice the em at (100, 200): twice the size, the origin still at its bottom left.
    BuiltGlyph twice = BuildLetter(kPictureCode, font.get(), LetterMatrix(240, 100.5, 200), kSquareFrame);
    ASSERT_TRUE(twice.desc->HasGlyph());
    const PIXARR& big = *twice.array(0);
    EXPECT_EQ(big.kind, kPixarrColour);
    EXPECT_NEAR(big.width, 80, 1);
    EXPECT_NEAR(big.height, 60, 1);
    EXPECT_EQ(big.x_origin, 1);
    EXPECT_EQ(big.y_origin, 60);
    EXPECT_EQ(PixelAt(big, 10, 30), kBlue);
    EXPECT_EQ(PixelAt(big, 70, 30), kGreen);
    EXPECT_EQ(big.frame, kSquareFrame);
}

// The picture's scale: its typeface's unit (none counts as one), and its own frame against the
// frame it is drawn in, the narrower aspect winning.
TEST_F(PictureGlyph, ThePictureIsScaledByItsUnitAndItsOwnFrame) {
    const struct {
        const char* name;
        double unit, em;
        SizeBox picture_frame;
        double width, height;
    } kCases[] = {
        {"the unit's em", 0.25, 120, kSquareFrame, 40, 30},
        {"no unit counts as one", 0, 480, kSquareFrame, 40, 30},
        {"no unit, half that em", 0, 240, kSquareFrame, 20, 15},
        {"made for a frame half the size", 0.25, 120, SizeBox{320, 240, 4.0 / 3.0}, 80, 60},
        {"made for a wider aspect", 0.25, 120, SizeBox{640, 480, 16.0 / 9.0}, 40, 22.5},
        {"made for a narrower aspect", 0.25, 120, SizeBox{640, 480, 1.0}, 30, 30},
    };
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        face->picture_unit = c.unit;
        character->picture = HalvesPicture(c.picture_frame);
        BuiltGlyph built = BuildLetter(kPictureCode, font.get(), LetterMatrix(c.em, 0, 0), kSquareFrame);
        ASSERT_TRUE(built.desc->HasGlyph());
        const PIXARR& drawn = *built.array(0);
        EXPECT_EQ(drawn.kind, kPixarrColour);
        EXPECT_NEAR(drawn.width, c.width, 1);
        EXPECT_NEAR(drawn.height, c.height, 1);
        EXPECT_EQ(PixelAt(drawn, 2, drawn.height / 2), kBlue);
        EXPECT_EQ(PixelAt(drawn, drawn.width - 3, drawn.height / 2), kGreen);
    }
}

struct StatusRecorder : MessageServices {
    std::string text;
    void ShowMessage(const std::string& t, bool) override { text = t; }
    void ShowFatal(const std::string& t) override { text = t; }
};

TEST_F(PictureGlyph, APictureBeyondTwiceTheFrameFailsTheGlyphWithItsMessage) {
    // 40 x 30 pixels at 40 times the scale: 1600 x 1200, wider than twice 640; turned a quarter,
    // 1200 x 1600, within twice 640 but higher than twice 480.
    MAT4 turned;
    turned[0] = 0, turned[1] = 4800, turned[4] = 4800, turned[5] = 0;
    const struct {
        const char* name;
        MAT4 matrix;
        const char* message;
    } kCases[] = {
        {"wide", LetterMatrix(4800, 0, 0), "Unable to render: glyph is too wide"},
        {"high", turned, "Unable to render: glyph is too high"},
    };
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook();
    StatusRecorder status;
    SetMessageServices(&status);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        status.text.clear();
        BuiltGlyph built = BuildLetter(kPictureCode, font.get(), c.matrix, kSquareFrame);
        EXPECT_TRUE(built.desc->failed);
        EXPECT_FALSE(built.desc->HasGlyph());
        EXPECT_EQ(status.text, c.message);
    }
    SetMessageServices(nullptr);
}

TEST_F(PictureGlyph, ATitleShowsAPictureCharacterInItsOwnColours) {
    SetScreenBox(480, 4.0 / 3.0);
    SetOutputFrame(kSquareFrame);
    SetStyleDoc(nullptr);
    SetRenderIdleSlice(0);
    KGEN_DOC document;
    document.OnNewDocument();
    auto* field = new FIELD;
    KPTR<FONT> font = new FONT("Arial", 120);
    font->look = new LOOK;
    font->look->InsertDetail(new FACE(new KCOLOR(0xFFFF0000u), 10, 0, kExportThis, 0), 0);
    font->look->Analyse();
    field->SetFont(font.get());
    field->SetFbox(KPTR<FBOX>(new FBOX(-300, 150, 300, -150)).get());
    document.GetRoot()->Attach(field, kAttachLastChild);
    field->FillFromText("\xEE\x88\x80");  // the picture character
    field->Reformat();

    const ScreenBox& s = GetScreenBox();
    KPTR<FBUF> out = RenderToBuffer(&document, DBOX{s.left, s.top, s.right, s.bottom}, RECT{0, 0, 640, 480}, 2,
                                    kRenderFull);
    SetRenderIdleSlice(50);
    std::vector<std::uint32_t> px;
    for (int y = 0; y < out->Height(); ++y)
        px.insert(px.end(), out->Row(y), out->Row(y) + out->Width());
    const auto blue = std::count(px.begin(), px.end(), kBlue), green = std::count(px.begin(), px.end(), kGreen);
    EXPECT_GT(blue, 300);
    EXPECT_GT(green, 300);
    EXPECT_NEAR(double(blue) / double(green), 1.0, 0.15);
    // The face's red is the letters' colour, not the picture's.
    EXPECT_EQ(std::count(px.begin(), px.end(), 0xFFFF0000u), 0);
}

}  // namespace
}  // namespace fw::titler
