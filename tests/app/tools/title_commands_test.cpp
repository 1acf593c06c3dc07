#include <gtest/gtest.h>

#include "app/media/titler/titler.h"
#include "app/model/clip.h"
#include "app/model/graphic_asset.h"
#include "app/model/model_fixture.h"
#include "app/model/track_info.h"
#include "app/shell/astring.h"
#include "app/tools/graphic_tool.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"
#include "titler/render/size_box.h"
#include "titler/model/title_archive.h"

namespace fw {
namespace {

struct TitleCommandTest : test::ModelTest {
    void SetUp() override {
        titler::SetScreenBox(576, 4.0 / 3.0);
        titler::SetOutputFrame(titler::SizeBox{720, 576, 4.0 / 3.0});
        GetTitler().SetDisplayAspect(4.0 / 3.0);
        ASSERT_TRUE(GetTitler().Initialize());
        const std::string extension = text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
        for (const char* name : {"old", "new"}) {
            GetTitler().Clear();
            ASSERT_TRUE(GetTitler().SaveToFile(HomePath(name + extension), false));
        }
        old_file = HomePath("old" + extension);
        new_file = HomePath("new" + extension);
    }

    RefPtr<Clip> Add(const std::string& file, int32_t track, Timecode start, Timecode length) {
        RefPtr<Clip> clip = new Clip(RefPtr<Asset>(new GraphicAsset(file)).Get(), start, track);
        clip->SetDuration(length, false);
        List().AddTail(clip.Get());
        List().UpdateTimes();
        return clip;
    }

    std::string old_file, new_file;
};

TEST_F(TitleCommandTest, AnyTrackFindsATitleOnTheTitleTrackFirstAndElseTheMainTrack) {
    const RefPtr<Clip> still = Add(HomePath("picture.png"), track::kVideo1, 0, 300);
    const RefPtr<Clip> overlay = Add(old_file, track::kGraphic, 0, 100);
    const RefPtr<Clip> picture_overlay = Add(HomePath("picture.png"), track::kGraphic, 150, 100);
    EXPECT_EQ(EditTitleCommand(10, -1, {}, {}, 0, 0).FindTitleClip(), overlay.Get());
    // A picture on the title track is no title there: the main track's clip is edited.
    EXPECT_EQ(EditTitleCommand(160, -1, {}, {}, 0, 0).FindTitleClip(), still.Get());
    EXPECT_EQ(EditTitleCommand(160, track::kGraphic, {}, {}, 0, 0).FindTitleClip(), picture_overlay.Get());
    EXPECT_EQ(EditTitleCommand(120, track::kGraphic, {}, {}, 0, 0).FindTitleClip(), nullptr);
    EXPECT_FALSE(EditTitleCommand(120, track::kGraphic, {}, {}, 0, 0).IsEnabled());
}

TEST_F(TitleCommandTest, AnEditedTitleTakesTheNewFileEndsBeforeTheNextTitleAndUndoBringsTheOldOneBack) {
    Add(old_file, track::kGraphic, 0, 100);
    Add(old_file, track::kGraphic, 150, 50);
    EditTitleCommand edit(10, track::kGraphic, new_file, "edited", 200, 1);
    ASSERT_TRUE(edit.IsEnabled());
    edit.Execute(true, false);
    Clip* edited = EditTitleCommand(10, track::kGraphic, {}, {}, 0, 0).FindTitleClip();
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->GetAsset()->GetPath(), new_file);
    EXPECT_EQ(edited->GetComment(), "edited");
    EXPECT_EQ(edited->GetStart(false), 0);
    EXPECT_EQ(edited->GetDuration(false), 150) << "200 frames would run into the next title";

    GetUndoer().UndoOneCommand();
    Clip* restored = EditTitleCommand(10, track::kGraphic, {}, {}, 0, 0).FindTitleClip();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetAsset()->GetPath(), old_file);
    EXPECT_EQ(restored->GetDuration(false), 100);
}

}  // namespace
}  // namespace fw
