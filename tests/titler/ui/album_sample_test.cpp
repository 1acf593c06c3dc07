/*
 * Builds the small documents behind album thumbnails and checks them, first as trees of fields and
 * letters and then as drawn pixels. The fixture sets up commands, screen and output frame, and
 * every test shares its font, its look and its 64 by 48 picture. AlbumSampleBuilder is read
 * through its field and document. PreviewRecord has to be set up with font, look and picture
 * before RenderPreview gets it, and the result of 1 or 0 tells whether a picture was drawn.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/bitmap/dib.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/render/renderer.h"
#include "titler/ui/albums/album_sample.h"

namespace fw::titler {
namespace {

int CountLetters(FIELD* field) {
    int n = 0;
    for (LETTER* l = field->FirstLetter(); l; l = l->NextLetter())
        ++n;
    return n;
}

struct AlbumSamples : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallLookHandler();
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        // This setting outlives the test, so TearDown puts 50 back for the tests that follow in
        // the same process.
        SetRenderIdleSlice(0);
        font = new FONT("Arial", 80);
        look = GetLookTable().CopyLook(10);
        ASSERT_TRUE(look);
        picture.Create(64, 48, 32);
    }
    void TearDown() override { SetRenderIdleSlice(50); }
    KPTR<FONT> font;
    KPTR<LOOK> look;
    Dib picture;
};

TEST_F(AlbumSamples, TheBoxIsTheThumbnailCentredOnTheOrigin) {
    AlbumSampleBuilder builder;
    builder.BuildTextSample(&picture, "Hi", font.get(), look.get());
    ASSERT_TRUE(builder.Field());
    const DBOX box = builder.Field()->GetBox();
    // Half of 64 and half of 48 give 32 and 24. The vertical axis points up, so top is the
    // positive one.
    EXPECT_DOUBLE_EQ(-32, box.left);
    EXPECT_DOUBLE_EQ(24, box.top);
    EXPECT_DOUBLE_EQ(32, box.right);
    EXPECT_DOUBLE_EQ(-24, box.bottom);
    EXPECT_EQ(kJustifyCenter, builder.Field()->horizontal);
    EXPECT_EQ(kJustifyCenter, builder.Field()->vertical);
}

TEST_F(AlbumSamples, ALetterSampleAddsASpaceAndTheSampleCharactersInTheFontItself) {
    AlbumSampleBuilder builder;
    KPTR<FONT> name_font = new FONT("Liberation Serif", 40);
    builder.BuildLetterSample(&picture, "", font.get(), look.get(), name_font.get(), u"Ab");
    FIELD* field = builder.Field();
    // The empty text adds no letters, which leaves the space, A and b. The name font goes to the
    // space alone.
    ASSERT_EQ(3, CountLetters(field));
    LETTER* space = field->FirstLetter();
    EXPECT_EQ(32, space->Code());
    EXPECT_EQ("Liberation Serif", space->GetFont()->typeface) << "the space is in the override";
    EXPECT_EQ(u'A', space->NextLetter()->Code());
    EXPECT_EQ("Arial", space->NextLetter()->GetFont()->typeface);
    EXPECT_EQ(u'b', field->LastLetter()->Code());
    EXPECT_EQ(kJustifyLeft, field->horizontal);
}

TEST_F(AlbumSamples, BuildingAgainReusesTheDocumentAndReplacesTheTree) {
    AlbumSampleBuilder builder;
    builder.BuildTextSample(&picture, "One", font.get(), look.get());
    KGEN_DOC* first = builder.Document();
    ROOT* old_root = first->GetRoot();
    builder.BuildTextSample(&picture, "Two", font.get(), look.get());
    EXPECT_EQ(first, builder.Document());
    // Only the addresses are compared. The old tree has been replaced, so old_root must not be
    // read through here.
    EXPECT_NE(old_root, builder.Document()->GetRoot());
    int fields = 0;
    for (KNODE* n = builder.Document()->GetRoot()->FirstChild(); n; n = n->Next())
        ++fields;
    EXPECT_EQ(1, fields);
}

TEST_F(AlbumSamples, APreviewRendersTheLookIntoThePicture) {
    picture.Create(120, 90, 32);
    PreviewRecord record;
    ASSERT_TRUE(record.SetUp("", font.get(), look.get(), &picture, u"Aa"));
    ASSERT_EQ(1, RenderPreview(record, 0.5));
    int opaque = 0, clear = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            // At 32 bits a pixel is four bytes with alpha last, hence index 3.
            const BYTE alpha = picture.PixelAddress(x, y)[3];
            // Alpha from 1 to 128 counts as neither opaque nor clear, so the soft rims of the
            // letters do not sway the result.
            opaque += alpha > 128;
            clear += alpha == 0;
        }
    EXPECT_GT(opaque, 40) << "the letters are drawn";
    EXPECT_GT(clear, 200) << "around them the picture stays clear";
    // A different look gives a different picture: nothing is drawn in advance.
    Dib other(120, 90, 32);
    KPTR<LOOK> second = GetLookTable().CopyLook(17);
    PreviewRecord again;
    ASSERT_TRUE(again.SetUp("", font.get(), second.get(), &other, u"Aa"));
    ASSERT_EQ(1, RenderPreview(again, 0.5));
    EXPECT_NE(0, std::memcmp(picture.Bits(), other.Bits(), picture.ImageSize()));
}

TEST_F(AlbumSamples, APreviewNeedsAPictureOfTwentyFourOrThirtyTwoBits) {
    PreviewRecord record;
    // SetUp accepts the 8-bit picture and only the rendering turns it down, while a null font
    // already fails in SetUp.
    Dib grey(16, 16, 8);
    ASSERT_TRUE(record.SetUp("x", font.get(), look.get(), &grey));
    EXPECT_EQ(0, RenderPreview(record, 0.5));
    EXPECT_FALSE(record.SetUp("x", nullptr, look.get(), &picture));
}

TEST_F(AlbumSamples, SampleCharactersFollowTheKeyboardLanguage) {
    EXPECT_EQ(u"Aa", FontSampleCharacters(font.get()));
    // With this layout the pair becomes the Cyrillic capital and small A. A null font gives the
    // Latin pair.
    font->keyboard_layout = 0x0419;
    EXPECT_EQ(u"\u0410\u0430", FontSampleCharacters(font.get()));
    EXPECT_EQ(u"Aa", FontSampleCharacters(nullptr));
}

}  // namespace
}  // namespace fw::titler
