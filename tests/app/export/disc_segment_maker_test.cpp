/*
 * Checks how a movie's chapters and return jumps divide it into disc sections, and how spans
 * outside them are cut from a clip list. Each test builds its lists from scene and marker clips,
 * calls UpdateTimes once the last clip is added, and only then hands them to the static
 * DiscSegmentMaker functions. Sections come back as start and end pairs, while the cutting
 * functions change the list they are given, so those tests read the result from the list itself.
 */
#include "app/export/disc_segment_maker.h"

#include <gtest/gtest.h>

#include <iterator>

#include "../model/model_fixture.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/track_info.h"

namespace fw {
namespace {

using Section = DiscSegmentMaker::Section;

// The default length of 1 matters for jumps: one placed at 99 ends at 100, and that end is where
// its section closes.
RefPtr<Clip> Marker(int type, int32_t at, int32_t length = 1) {
    return test::MakeClip(type, at, length, track::kMenu, "");
}

// The n-th clip of the list.
Clip* At(ClipList& list, int n) {
    // Nothing checks n against the list's length, so the tests assert the count first. The pointer
    // is borrowed: the list's reference keeps the clip alive.
    return std::next(list.Clips().begin(), n)->Get();
}

RefPtr<Clip> Scene(int32_t at, int32_t length, int32_t track = track::kVideo1) {
    return test::MakeClip(asset_type::kScene, at, length, track);
}

TEST(DiscSegmentMaker, AHundredthChapterStartsTheNextSectionSoNoneHoldsMoreThan99) {
    RefPtr<ClipList> movie(new ClipList());
    movie->AddTail(Scene(0, 2500).Get());
    // Chapters stand at 0, 10, up to 2490. The hundredth (n = 99) is at 990 and the 199th at 1980,
    // which gives the section starts expected below; the last section holds the remaining 52.
    for (int n = 0; n < 250; ++n)
        movie->AddTail(Marker(asset_type::kDiscChapter, n * 10).Get());
    movie->UpdateTimes();
    const auto sections = DiscSegmentMaker::FindSections(*movie);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0], (Section{0, 990}));
    EXPECT_EQ(sections[1], (Section{990, 1980})) << "chapters 100 to 198";
    EXPECT_EQ(sections[2], (Section{1980, 2500}));
}

TEST(DiscSegmentMaker, MenusAndReturnJumpsEndTheirSections) {
    RefPtr<ClipList> movie(new ClipList());
    movie->AddTail(Scene(0, 400).Get());
    movie->AddTail(Marker(asset_type::kDiscChapter, 0).Get());
    movie->AddTail(Marker(asset_type::kDiscJump, 99).Get());
    movie->AddTail(Marker(asset_type::kDiscChapter, 200).Get());
    movie->UpdateTimes();
    const auto sections = DiscSegmentMaker::FindSections(*movie);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0], (Section{0, 100})) << "up to the jump's end";
    // The second section opens at its chapter, not where the jump ended, so 100 to 200 belongs to
    // no section. With no later marker it runs to the scene's end at 400.
    EXPECT_EQ(sections[1], (Section{200, 400}));
    // A movie with no chapter and no menu is one section.
    RefPtr<ClipList> plain(new ClipList());
    plain->AddTail(Scene(0, 100).Get());
    plain->UpdateTimes();
    EXPECT_EQ(DiscSegmentMaker::FindSections(*plain), (std::vector<Section>{{0, 100}}));
}

TEST(DiscSegmentMaker, CuttingASpanSplitsTrimsAndRemovesTheSegmentsItMeets) {
    RefPtr<ClipList> list(new ClipList());
    list->AddTail(Scene(0, 100).Get());    // over both ends of [40, 60)
    list->AddTail(Scene(100, 50).Get());   // inside [100, 150)
    list->AddTail(Scene(150, 100).Get());  // over the end of [100, 170)
    list->UpdateTimes();
    // This cut splits one segment and takes none away whole, and the call returns false. The later
    // cut removes the segment at 100 entirely and returns true.
    EXPECT_FALSE(DiscSegmentMaker::RemoveDiscSection(*list, 40, 60, track::kAll));
    ASSERT_EQ(list->GetCount(), 4u);
    Clip* head = At(*list, 0);
    Clip* tail = At(*list, 1);
    EXPECT_EQ(head->GetEnd(false).GetValue(), 40);
    EXPECT_EQ(tail->GetStart(false).GetValue(), 60);
    EXPECT_EQ(tail->GetEnd(false).GetValue(), 100);
    EXPECT_EQ(tail->GetMarkIn().GetValue(), head->GetMarkIn().GetValue() + 60)
        << "the second piece's mark-in moves on";
    EXPECT_TRUE(DiscSegmentMaker::RemoveDiscSection(*list, 100, 170, track::kAll));
    // Four segments less the one at 100 to 150; the one after it is only trimmed.
    ASSERT_EQ(list->GetCount(), 3u);
    Clip* last = At(*list, 2);
    EXPECT_EQ(last->GetStart(false).GetValue(), 170);
    EXPECT_EQ(last->GetEnd(false).GetValue(), 250);
    // The start moved from 150 to 170, so the mark-in moves by the same 20 and the remaining
    // pictures keep their places in time.
    EXPECT_EQ(last->GetMarkIn().GetValue(), 20);
}

TEST(DiscSegmentMaker, VideoAfterAReturnJumpThatNothingReachesLeavesTheDisc) {
    // Chapter at 0, return jump at 99; the scene runs on to 300 with a chapter at 200.
    RefPtr<ClipList> movie(new ClipList());
    movie->AddTail(Scene(0, 300).Get());
    movie->AddTail(Marker(asset_type::kDiscChapter, 0).Get());
    movie->AddTail(Marker(asset_type::kDiscJump, 99).Get());
    movie->AddTail(Marker(asset_type::kDiscChapter, 200).Get());
    movie->AddTail(Scene(0, 300, track::kAudio1).Get());
    movie->UpdateTimes();
    RefPtr<ClipList> disc(new ClipList());
    disc->AddTail(Scene(0, 300).Get());
    disc->AddTail(Scene(0, 300, track::kAudio1).Get());
    disc->UpdateTimes();
    // The disc list has no markers of its own: the chapters and the jump are read from the movie,
    // and only the disc list is cut. The unreached span is 100 to 200.
    DiscSegmentMaker::RemoveOrphans(*disc, *movie);
    ASSERT_EQ(disc->GetCount(), 2u) << "the sound goes, the video is cut in two";
    EXPECT_EQ(At(*disc, 0)->GetEnd(false).GetValue(), 100);
    EXPECT_EQ(At(*disc, 1)->GetStart(false).GetValue(), 200);
    for (const auto& clip : disc->Clips())
        EXPECT_TRUE(clip->MatchesTrack(track::kAnyVideo));

    // A chapter right at the jump's end keeps everything.
    RefPtr<ClipList> kept(new ClipList());
    kept->AddTail(Scene(0, 300).Get());
    kept->AddTail(Marker(asset_type::kDiscChapter, 0).Get());
    kept->AddTail(Marker(asset_type::kDiscJump, 99).Get());
    // The jump at 99 ends at 100, exactly where this chapter starts, so the gap between the
    // sections is empty and the scene stays one clip of 300.
    kept->AddTail(Marker(asset_type::kDiscChapter, 100).Get());
    kept->UpdateTimes();
    RefPtr<ClipList> whole(new ClipList());
    whole->AddTail(Scene(0, 300).Get());
    whole->UpdateTimes();
    DiscSegmentMaker::RemoveOrphans(*whole, *kept);
    ASSERT_EQ(whole->GetCount(), 1u);
    EXPECT_EQ(At(*whole, 0)->GetDuration(false).GetValue(), 300);
}

}  // namespace
}  // namespace fw
