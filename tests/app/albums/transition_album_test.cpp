/*
 * Checks the transition album's catalogue, the clips it hands out for dragging and previewing, and
 * the place where a transition lands in a movie. Tests that make an album call BuildCategoryList,
 * then SelectCategory, before they read its items, since those follow from the chosen category.
 * Expected lengths are computed from the fixture's _settings, so they hold at whatever default
 * duration is in force.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/albums/transition_album.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/transitions/transition.h"
#include "../model/model_fixture.h"

namespace fw::test {

namespace {

// The picture's rows, one after another.
std::string Bytes(const Dib& dib) {
    std::string bytes;
    // Only pixel bytes are taken, so padding at a row's end cannot make equal pictures differ. A
    // row of 72 pixels at 24 bits gives 216 bytes.
    for (int y = 0; y < dib.Height(); ++y)
        bytes.append(reinterpret_cast<const char*>(dib.RowAddress(y)), size_t(dib.Width() * dib.BitCount() / 8));
    return bytes;
}

}  // namespace

class TransitionAlbumTest : public ModelTest {};

TEST_F(TransitionAlbumTest, TheStandardCatalogueHasSeventyFourDistinctTransitions) {
    RefPtr<ClipList> list = TransitionAlbum::MakeCategoryList(false, TransitionAlbum::kStandard);
    ASSERT_EQ(list->GetCount(), 74u);
    std::vector<Transition*> transitions;
    for (const RefPtr<Clip>& clip : list->Clips()) transitions.push_back(TransitionOfAsset(clip->GetAsset()));
    EXPECT_TRUE(transitions[0]->IsFadeBlack());
    EXPECT_EQ(transitions[1]->GetKind(), Transition::kDissolve);

    RefPtr<Dib> from = Transition::MakeSamplePicture(0, 720, 576, 24);
    RefPtr<Dib> to = Transition::MakeSamplePicture(1, 720, 576, 24);
    // Each map goes from a picture's bytes to the index that first produced them. emplace leaves
    // an existing entry alone and returns it, so a duplicate's message can name the earlier
    // transition.
    std::map<std::string, int> frames;
    std::map<std::string, int> pictures;
    int index = 0;
    for (const RefPtr<Clip>& clip : list->Clips()) {
        Transition* transition = TransitionOfAsset(clip->GetAsset());
        SCOPED_TRACE(std::to_string(index) + " " + clip->GetDisplayComment());
        RefPtr<Dib> frame(new Dib(720, 576, 24));
        transition->RenderFrame(clip.Get(), frame.Get(), from.Get(), to.Get(), 0, 0.45, 0.45, 2, 2);
        const auto [at, fresh] = frames.emplace(Bytes(*frame), index);
        EXPECT_TRUE(fresh) << "the middle frame equals that of transition " << at->second;
        RefPtr<Dib> picture(new Dib(72, 54, 24));
        ASSERT_TRUE(transition->CreatePicon(picture.Get(), clip.Get()));
        const auto [same, new_picture] = pictures.emplace(Bytes(*picture), index);
        EXPECT_TRUE(new_picture) << "the album picture equals that of transition " << same->second;
        EXPECT_FALSE(clip->GetDisplayComment().empty());
        ++index;
    }
}

TEST_F(TransitionAlbumTest, AFadeThroughBlackDragsInAtTwiceTheDuration) {
    TransitionAlbum album;
    album.BuildCategoryList();
    ASSERT_FALSE(album.Categories().empty());
    ASSERT_TRUE(album.SelectCategory(0));
    const int frames = _settings.GetTransitionDuration();
    RefPtr<ClipList> fade = album.BuildDragList();
    ASSERT_EQ(fade->GetCount(), 1u);
    // With no selection set, the clip dragged is the first item, the fade, and its length is
    // doubled.
    EXPECT_EQ(fade->Clips().front()->GetDuration(false), 2 * frames);
    // A press on the second transition shows it selected before its drag starts.
    album.SetShownSelection({1});
    EXPECT_EQ(album.BuildDragList()->Clips().front()->GetDuration(false), frames);
    EXPECT_EQ(album.FindByNameId(6343)->GetTypeName(), "Circle Wipe");
    EXPECT_EQ(album.FindByNameId(0), nullptr);
}

TEST_F(TransitionAlbumTest, AReloadLaysTheItemsOutAtANewTransitionDuration) {
    TransitionAlbum album;
    album.BuildCategoryList();
    ASSERT_TRUE(album.SelectCategory(0));
    // The setting changes after the items were laid out, so clips left at the old length would
    // fail below.
    const int frames = _settings.GetTransitionDuration() + 10;
    _settings.SetTransitionDuration(frames);
    album.ReloadAll();
    ASSERT_EQ(album.Items()->GetCount(), 74u);
    const Clip* second = *std::next(album.Items()->Clips().begin());
    EXPECT_EQ(second->GetDuration(false), frames);
    // The second clip starts one duration in, so the fade before it takes a single length here,
    // although a drag list doubles it.
    EXPECT_EQ(second->GetStart(false), frames);
}

TEST_F(TransitionAlbumTest, APreviewShowsHalfASecondOfEachPictureAroundTheTransition) {
    TransitionAlbum album;
    album.BuildCategoryList();
    ASSERT_TRUE(album.SelectCategory(0));
    RefPtr<ClipList> preview = album.BuildPreviewList();
    ASSERT_EQ(preview->GetCount(), 3u);
    // At 25 frames per second h is 12, the fraction being dropped. With d at 30 the transition
    // runs from 12 to 42, and the first picture lasts 42 frames: h alone and d under the
    // transition.
    const int d = _settings.GetTransitionDuration(), h = Timecode::GetFramesPerSecond() / 2;
    std::vector<Clip*> clips;
    for (const RefPtr<Clip>& clip : preview->Clips()) clips.push_back(clip.Get());
    EXPECT_EQ(clips[0]->GetAssetType(), asset_type::kGraphic);
    EXPECT_TRUE(clips[1]->IsTransition());
    EXPECT_EQ(clips[1]->GetStart(false), h);
    EXPECT_EQ(clips[1]->GetDuration(false), d);
    EXPECT_EQ(clips[2]->GetAssetType(), asset_type::kGraphic);
    EXPECT_EQ(clips[0]->GetDuration(false), d + h);
    EXPECT_TRUE(clips[2]->IsShownSelected());
}

TEST_F(TransitionAlbumTest, PictureFilesOfThePatternFolderBecomeWipesInNameOrder) {
    const auto install = _home.Root() / "install";
    std::filesystem::create_directories(install / "Oriscade");
    _settings.SetString(HKEY_LOCAL_MACHINE, "Install", "Main Path", install.string());
    _settings.Load();
    for (const char* name : {"b_Wave.bmp", "07_Swirl.bmp", "Zebra.JPG", "notes.txt"}) {
        RefPtr<Dib> white(new Dib(8, 8, 24));
        std::memset(white->Bits(), 255, white->ImageSize());
        ASSERT_TRUE(white->SaveToFile((install / "Oriscade" / name).string()));
    }
    TransitionAlbum album;
    album.BuildCategoryList();
    ASSERT_GE(album.Categories().size(), 2u);
    EXPECT_EQ(album.Categories()[1].value, static_cast<uint32_t>(TransitionAlbum::kFirstPatternFolder));
    ASSERT_TRUE(album.SelectCategory(1));
    // Files are ordered by their full names but shown without the extension and the part up to the
    // underscore: 07_Swirl, Zebra, b_Wave. Sorting the shown names would put Wave before Zebra.
    std::vector<std::string> names;
    for (const RefPtr<Clip>& clip : album.Items()->Clips()) names.push_back(clip->GetDisplayComment());
    // An exact comparison puts digits and upper case before lower case.
    EXPECT_EQ(names, (std::vector<std::string>{"Swirl", "Zebra", "Wave"}));
}

TEST_F(TransitionAlbumTest, ATransitionSentToTheMovieGoesToTheEndOfTheClipUnderThePosition) {
    ClipList& movie = List();
    // An empty movie has no clip end to offer, so the answer is 0 and not the position asked for.
    EXPECT_EQ(TransitionAlbum::GetInsertPosition(movie, 40), 0);
    movie.AddTail(MakeClip(asset_type::kScene, 0, 100, track::kVideo1).Get());
    movie.AddTail(MakeClip(asset_type::kScene, 100, 100, track::kVideo1).Get());
    movie.UpdateTimes();
    EXPECT_EQ(TransitionAlbum::GetInsertPosition(movie, 40), 100);
    // A position on the cut stays there instead of moving on to 200, and one past the last clip
    // falls back to the movie's end.
    EXPECT_EQ(TransitionAlbum::GetInsertPosition(movie, 100), 100);
    EXPECT_EQ(TransitionAlbum::GetInsertPosition(movie, 250), 200);
}

}  // namespace fw::test
