// The pictures a title names: told by its file, carried inside a saved project when they are the
// program's own working files, and named anew in the title that the reopened project plays.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/foundation/astring.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/clip.h"
#include "app/model/graphic_asset.h"
#include "app/model/model_fixture.h"
#include "app/model/movie.h"
#include "app/model/titler/pal_titler.h"
#include "app/model/titler/titler.h"
#include "common/bitmap/dib.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"
#include "titler/model/title_archive.h"
#include "titler/render/size_box.h"

namespace fw {
namespace {

// Reads the file in binary mode so that no line ending is translated. A file that cannot be opened
// gives an empty vector, so a caller should check for that before comparing two results.
std::vector<char> BytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The titler is cleared before and after each test, so no title that names a test's pictures is
// left in it for the next one.
struct TitlePictures : test::ModelTest {
    void SetUp() override {
        ASSERT_TRUE(test::StartPalTitler());
        GetTitler().Clear();
    }
    void TearDown() override { GetTitler().Clear(); }

    std::string TitlePath(const std::string& name) const {
        return HomePath(name + text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true)));
    }

    // A picture of one colour, saved at `path`.
    static void WritePicture(const std::string& path, BYTE grey) {
        Dib picture(32, 24, 24);
        // At 24 bits a pixel takes three bytes, so a row of 32 pixels is 96 bytes. Equal bytes in
        // all three channels make a grey.
        for (int y = 0; y < 24; ++y)
            std::fill_n(picture.RowAddress(y), 32 * 3, grey);
        ASSERT_TRUE(picture.SaveToFile(path));
    }
    // A title of two rectangles faced with the two pictures, the first one twice.
    static void SaveTitle(const std::string& path, const std::string& first, const std::string& second) {
        Titler& titler = GetTitler();
        titler.Clear();
        // The point after each number makes it a decimal in the macro: a top of 200 is written as
        // "top=200. bottom=140.".
        const auto rectangle = [](const std::string& picture, int top) {
            return "rectangle box=(fbox top=" + std::to_string(top) + ". bottom=" + std::to_string(top - 60) +
                   ". left=-150. right=150.) look=(look (face (texture \"" + picture + "\")))\n";
        };
        // The first picture is used on both sides of the second, so a list that dropped only
        // neighbouring repeats would still name it twice.
        ASSERT_TRUE(titler.SetMacro(rectangle(first, 200) + rectangle(second, 100) + rectangle(first, 0)));
        ASSERT_TRUE(titler.SaveToFile(path, false));
        titler.Clear();
    }
};

TEST_F(TitlePictures, ATitleTellsItsPicturesOnceEachAndIsSavedAgainUnderTheirNewNames) {
    const std::string first = HomePath("first.bmp"), second = HomePath("second.bmp");
    WritePicture(first, 40);
    WritePicture(second, 200);
    const std::string title = TitlePath("pictures");
    SaveTitle(title, first, second);
    auto facts = LoadTitle(title);
    ASSERT_TRUE(facts);
    // Three rectangles give two names, in the order of their first use.
    EXPECT_EQ(facts->textures, (std::vector<std::string>{first, second}));

    const std::string moved = HomePath("moved.bmp"), renamed = TitlePath("renamed");
    // Only names found in the map change; the second picture is not in it and keeps its path. No
    // file exists at the moved path, so renaming does not need the new picture to be there.
    ASSERT_TRUE(SaveTitleWithTextures(title, {{first, moved}}, renamed));
    facts = LoadTitle(renamed);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->textures, (std::vector<std::string>{moved, second}));
    facts = LoadTitle(title);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->textures, (std::vector<std::string>{first, second})) << "the first file is left as it was";
    // A source title that is missing makes the call fail without leaving a target file behind.
    EXPECT_FALSE(SaveTitleWithTextures(TitlePath("none"), {{first, moved}}, TitlePath("never")));
    EXPECT_FALSE(std::filesystem::exists(TitlePath("never")));
}

TEST_F(TitlePictures, AWorkingPictureTravelsInsideTheProjectAndTheReopenedTitleNamesItsCopy) {
    const std::string temporary = GetAssetManager().GetTemporaryFolder();
    ASSERT_FALSE(temporary.empty());
    // The two pictures differ in where they lie: one in the program's temporary folder, the other
    // outside it. That decides which of them the project carries.
    const std::string working = temporary + "grabbed.bmp", own = HomePath("own.bmp");
    WritePicture(working, 90);
    WritePicture(own, 160);
    const std::string title = TitlePath("title");
    SaveTitle(title, working, own);
    List().AddTail(new Clip(RefPtr<Asset>(new GraphicAsset(title)).Get(), 0, 1));
    List().UpdateTimes();
    const std::string project = HomePath("with pictures.fwm");
    ASSERT_TRUE(GetMovie().SaveToFile(project));
    // The bytes are kept before the file is removed. With the working picture gone, the comparison
    // after reopening can succeed only from the copy stored in the project.
    const std::vector<char> picture = BytesOf(working);
    ASSERT_FALSE(picture.empty());
    std::filesystem::remove(working);

    Movie other;
    ASSERT_TRUE(other.OpenFromFile(project, true));
    ASSERT_EQ(other.GetClipList()->GetCount(), 1u);
    Clip* clip = other.GetClipList()->Clips().front().Get();
    const std::string reopened = clip->GetAsset()->GetPath();
    EXPECT_NE(reopened, title) << "the title naming the copy is a working file of its own";
    const auto facts = LoadTitle(reopened);
    ASSERT_TRUE(facts);
    // The size is asserted first because the checks below index both entries.
    ASSERT_EQ(facts->textures.size(), 2u);
    EXPECT_NE(facts->textures[0], working);
    // The copy has a new name, so it is recognised by its bytes.
    EXPECT_EQ(BytesOf(facts->textures[0]), picture) << facts->textures[0];
    EXPECT_EQ(facts->textures[1], own) << "a picture of the user's own stays where it is";
    const auto original = LoadTitle(title);
    ASSERT_TRUE(original);
    // The title on disk still names the deleted working picture, and LoadTitle reads it all the
    // same.
    EXPECT_EQ(original->textures[0], working) << "the user's title file is not rewritten";
}

}  // namespace
}  // namespace fw
