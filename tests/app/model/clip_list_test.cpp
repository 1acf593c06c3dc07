/*
 * Builds small clip lists in memory, runs one list operation on each and checks the positions,
 * order, counts or bytes that come out. Most tests start from ListOf, which sorts the clips in and
 * then calls UpdateTimes, so a test may rely on sorted order and on partners being set without
 * asking for either. The lists hold the same clip objects that a test created, so a flag set on a
 * clip beforehand, such as its selection, is seen by the list.
 */
#include <gtest/gtest.h>

#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/multi_track_iterator.h"
#include "app/foundation/x_mem_file.h"
#include "archive_round_trip.h"
#include "inserter_fixture.h"
#include "model_fixture.h"
#include "platform/archive/archive.h"

namespace fw::test {

namespace {

// The clips may be given in any order, since InsertSorted finds each one's place. UpdateTimes
// comes once at the end, when every neighbour is in the list.
RefPtr<ClipList> ListOf(std::initializer_list<RefPtr<Clip>> clips) {
    RefPtr<ClipList> list = new ClipList;
    for (const auto& clip : clips) list->InsertSorted(clip.Get());
    list->UpdateTimes();
    return list;
}

// AddTail keeps the order 103, 101, 105, which InsertSorted would have sorted away. Only the clips
// on lower tracks go in sorted.
RefPtr<ClipList> ListOf_ForMerge() {
    RefPtr<ClipList> list = new ClipList;
    // Button clips stored out of ascending order: every one of them must be visited.
    for (auto clip : {MakeClip(12, 1000, 5, 103), MakeClip(12, 1000, 5, 101), MakeClip(12, 1000, 5, 105)})
        list->AddTail(clip.Get());
    for (auto clip : {MakeClip(13, 0, 10, 5), MakeClip(2, 0, 100, 0), MakeClip(2, 100, 50, 0), MakeClip(4, 0, 10, 4),
                      MakeClip(2, 50, 10, 6), MakeClip(1, 100, 10, 2, "")})
        list->InsertSorted(clip.Get());
    list->UpdateTimes();
    return list;
}

}  // namespace

// Gaps close per track and durations stay: track 0 becomes 0, 100 and 150, and track 2 starts
// again at 0. The list lasts as long as its longest track, 100 + 50 + 75 = 225.
TEST(ClipListTimes, FixTimesLaysEachTrackEndToEnd) {
    RefPtr<ClipList> list = ListOf({MakeClip(2, 500, 100, 0), MakeClip(2, 900, 50, 0), MakeClip(2, 1200, 75, 0),
                                    MakeClip(4, 300, 40, 2)});
    list->FixTimes();
    std::vector<int32_t> starts;
    for (auto& clip : list->Clips()) starts.push_back(clip->GetStart(false));
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 100, 150, 0}));
    EXPECT_EQ(list->GetDuration(), 225);
}

// The first argument asks for repair, the second for silence about what was mended. The check
// without repair must run first and leave the list alone, or the repairing call after it would
// find nothing to report.
TEST(ClipListTimes, VerifyRepairsOverlapsAndReportsThem) {
    RefPtr<ClipList> list = ListOf({MakeClip(2, 0, 100, 0), MakeClip(2, 90, 100, 0)});
    EXPECT_FALSE(list->VerifyTimes(false, false));
    EXPECT_FALSE(list->VerifyTimes(true, false)) << "a repair still reports the failure";
    // The repair trims the start of the later clip instead of shifting it: 90 to 190 becomes 100
    // to 190, so the end stays and ten frames are lost.
    EXPECT_EQ(list->Clips().back()->GetStart(false), 100);
    EXPECT_EQ(list->Clips().back()->GetEnd(false), 190);
    EXPECT_TRUE(list->VerifyTimes(false, false));

    // The second clip covers 10 to 30, inside 0 to 100. Trimming its start to 100 would leave
    // nothing of it, so it is removed.
    RefPtr<ClipList> quiet = ListOf({MakeClip(2, 0, 100, 0), MakeClip(2, 10, 20, 0)});
    EXPECT_TRUE(quiet->VerifyTimes(true, true)) << "a quiet repair that mended everything";
    EXPECT_EQ(quiet->GetCount(), 1u) << "a clip wholly covered by its predecessor goes";
}

// Even a quiet repair, which returns true for a list it mended, returns false here, so a caller
// can tell a mended list from one that is still wrong.
TEST(ClipListTimes, VerifyRefusesImpossibleTrims) {
    RefPtr<ClipList> list = ListOf({MakeClip(2, 0, 100, 0)});
    Clip& clip = *list->Clips().front();
    clip.SetSourceDuration(120, false);  // longer than the asset
    EXPECT_FALSE(list->VerifyTimes(true, true));
}

// The sound clip on track 2 has the same file and times as the video clip, so the two pair.
// Nothing on track 2 matches /b.avi, which leaves that clip without a partner.
TEST(ClipListTimes, PartnersPairOnVideoAndAudio) {
    RefPtr<ClipList> list = ListOf({MakeClip(2, 0, 100, 0, "/a.avi"), MakeClip(2, 0, 100, 2, "/a.avi"),
                                    MakeClip(2, 100, 50, 0, "/b.avi")});
    Clip* video = list->FindClipAt(0, 0);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->GetPartner(), nullptr);
    EXPECT_EQ(video->GetPartner()->GetTrack(), 2);
    EXPECT_TRUE(video->IsInSync());
    EXPECT_EQ(list->FindClipAt(120, 0)->GetPartner(), nullptr);
}

// A transition sorts before the clip that starts with it, so the walk meets it while the other
// track still stands on the clip before; it must still find its sound transition.
using ClipListPartners = ModelTest;

TEST_F(ClipListPartners, TransitionsPairWithTheirSoundTransitions) {
    RefPtr<ClipList> list = WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi", 400, 50), Transition(100, 30),
                                       Scene(100, 100, track::kVideo1, "/media/b.avi", 400, 50)});
    // The index counts clips along one track. The transition and the second scene both start at
    // 100 and the transition sorts first, so it has index 1 and the scene index 2.
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        Clip* video = At(*list, track::kVideo1, n);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetPartner(), At(*list, track::kAudio1, n));
    }
    EXPECT_TRUE(At(*list, track::kVideo1, 1)->IsTransition());
}

// A clip covers its start but not its end: 149 belongs to the first clip, 150 to the second, and
// 200 to none. Track -2 stands for the audio tracks, so it finds the clip on track 3.
TEST(ClipListSearch, FindsTheClipThatCoversAPosition) {
    RefPtr<ClipList> list = ListOf({MakeClip(2, 0, 150, 0), MakeClip(2, 150, 50, 0), MakeClip(4, 0, 30, 3)});
    EXPECT_EQ(list->FindClipAt(150, 0)->GetStart(false), 150);
    EXPECT_EQ(list->FindClipAt(149, 0)->GetStart(false), 0);
    EXPECT_EQ(list->FindClipAt(200, 0), nullptr);
    EXPECT_EQ(list->FindClipAt(10, -2)->GetTrack(), 3);
    list->SetTrackLocked(3, true);
    EXPECT_EQ(list->FindClipAt(10, -2, 0, 0, 2), nullptr);
    ClipIterator it(*list, 0);
    EXPECT_EQ(it.Seek(150, 0, 0, 0)->GetStart(false), 150);
}

// Filter -2 gives tracks 2 and 3 and passes over 0, 5 and 100. Filter -3 gives 0 and 100, so Prev
// from the last element must jump over three clips that do not fit.
TEST(ClipListSearch, IteratorsWalkTheirFilterBothWays) {
    RefPtr<ClipList> list = ListOf({MakeClip(2, 0, 10, 0), MakeClip(4, 0, 10, 2), MakeClip(4, 0, 10, 3),
                                    MakeClip(13, 0, 10, 5), MakeClip(12, 0, 10, 100)});
    std::vector<int32_t> tracks;
    ClipIterator audio(*list, -2);
    for (Clip* clip = audio.Current(); clip; clip = audio.Next()) tracks.push_back(clip->GetTrack());
    EXPECT_EQ(tracks, (std::vector<int32_t>{2, 3}));
    ClipIterator video(*list, -3);
    EXPECT_EQ(video.Last()->GetTrack(), 100);
    EXPECT_EQ(video.Prev()->GetTrack(), 0);
    EXPECT_EQ(video.Next()->GetTrack(), 100) << "Next after Prev gives the element after it";
    EXPECT_EQ(video.First()->GetTrack(), 0);
}

// Indexes count places in the whole list, locked clips included. Index 1 is the clip on locked
// track 2; it is refused, and the others keep their numbers 0 and 2. An empty set of indexes
// clears the selection.
TEST(ClipListSelection, IndexesSkipLockedTracks) {
    RefPtr<ClipList> list = ListOf({MakeClip(2, 0, 10, 0), MakeClip(4, 0, 10, 2), MakeClip(4, 0, 10, 3)});
    list->SetTrackLocked(2, true);
    list->SetSelectionFromIndexes({0, 1, 2});
    std::vector<uint32_t> selected;
    list->GetSelectedIndexes(selected);
    EXPECT_EQ(selected, (std::vector<uint32_t>{0, 2}));
    list->SetSelectionFromIndexes({});
    EXPECT_EQ(list->GetFirstSelected(false), nullptr);
}

// Clips with equal track and start are equal whatever their length. A twin of the last clip goes
// after it, while a twin of an earlier clip goes before it, giving starts 0, 10 (new), 10, 20, 20
// (new).
TEST(ClipListOrder, InsertSortedPlacesEqualClipsBeforeAndAfter) {
    RefPtr<ClipList> list = ListOf({MakeClip(2, 0, 10, 0), MakeClip(2, 10, 10, 0), MakeClip(2, 20, 10, 0)});
    RefPtr<Clip> tail_twin = MakeClip(2, 20, 5, 0);
    list->InsertSorted(tail_twin.Get());
    EXPECT_EQ(list->Clips().back().Get(), tail_twin.Get());
    RefPtr<Clip> middle_twin = MakeClip(2, 10, 5, 0);
    list->InsertSorted(middle_twin.Get());
    EXPECT_EQ(std::next(list->Clips().begin())->Get(), middle_twin.Get());
}

TEST(ClipListArchive, ARoundTripIsEqual) {
    RefPtr<ClipList> list = ListOf({MakeClip(2, 0, 100, 0), MakeClip(1, 75, 25, 0, ""), MakeClip(4, 3, 40, 4)});
    list->Clips().front()->SetComment("first");
    RefPtr<ClipList> back = ThroughArchive(*list);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->Equals(*list));
    EXPECT_EQ(back->Clips().front()->GetComment(), "first");
}

// The range 50 to 150 meets the clip 0 to 100 in 50 to 100. The piece is moved to position 0, its
// mark-in advances by the 50 frames cut from the front, and nothing counts as cut at the end
// because the clip stops before the range does.
TEST(ClipListCopies, RangeCopyCutsAtTheRange) {
    RefPtr<ClipList> list = ListOf({MakeClip(2, 0, 100, 0)});
    RefPtr<ClipList> range = new ClipList;
    range->CopyRange(*list, 50, 150, -1);
    ASSERT_EQ(range->GetCount(), 1u);
    const Clip& piece = *range->Clips().front();
    EXPECT_EQ(piece.GetPosition(), 0);
    EXPECT_EQ(piece.GetDuration(false), 50);
    EXPECT_EQ(piece.GetMarkIn(), 50);
    EXPECT_EQ(piece.GetRangeCutStart(), 50);
    EXPECT_EQ(piece.GetRangeCutEnd(), 0);
}

TEST(ClipListCopies, JoinedCopyMergesContinuousPieces) {
    RefPtr<Clip> first = MakeClip(2, 0, 40, 0, "/a.avi");
    RefPtr<Clip> second = MakeClip(2, 40, 60, 0, "/a.avi");
    // The first clip uses source frames 0 to 40, so a mark-in of 40 makes the second continue it
    // in the source as well as on the timeline.
    second->SetMarkIn(40);
    RefPtr<ClipList> list = ListOf({first, second});
    RefPtr<ClipList> joined = new ClipList;
    joined->CopyJoined(*list);
    ASSERT_EQ(joined->GetCount(), 1u);
    EXPECT_EQ(joined->Clips().front()->GetDuration(false), 100);
}

// Only the transition, 75 to 100, is selected. Clip a is cut to its last 25 frames and clip b ends
// at 100, so both cover just the transition. Unlike a range copy, the pieces keep their timeline
// positions.
TEST(ClipListCopies, SelectedTransitionBringsTheCoveredNeighbours) {
    RefPtr<Clip> a = MakeClip(2, 0, 100, 0, "/a.avi");
    RefPtr<Clip> t = MakeClip(1, 75, 25, 0, "");
    RefPtr<Clip> b = MakeClip(2, 75, 100, 0, "/b.avi");
    t->SetSelected(true);
    RefPtr<ClipList> list = ListOf({a, t, b});
    RefPtr<ClipList> copy = new ClipList;
    copy->CopyFrom(*list, -1, 0, 5);
    ASSERT_EQ(copy->GetCount(), 3u);
    auto it = copy->Clips().begin();
    EXPECT_EQ((*it)->GetStart(false), 75);
    EXPECT_EQ((*it)->GetDuration(false), 25);
    EXPECT_EQ((*it)->GetMarkIn(), 75);
    ++it;
    EXPECT_TRUE((*it)->IsTransition());
    ++it;
    EXPECT_EQ((*it)->GetEnd(false), 100);
}

}  // namespace fw::test

namespace fw::test {

TEST(MultiTrackIterator, MergesTracksByStartWithTheTrackOrderOnTies) {
    RefPtr<ClipList> list = ListOf_ForMerge();
    MultiTrackIterator it(*list);
    std::vector<int32_t> order;
    // Each clip is coded as track times 1000 plus start, so 6050 is track 6 at 50. The buttons
    // start at 1000, which carries over: track 101 shows as 102000.
    for (Clip* clip = it.First(); clip; clip = it.Next()) order.push_back(clip->GetTrack() * 1000 + clip->GetStart(false));
    // At 0: Menu, Video_1, Music; at 50: Video_2 before the later Video_1 clip; at 100 the Audio_1
    // transition before the Video_1 clip; the button tracks all, in ascending order at equal starts.
    EXPECT_EQ(order, (std::vector<int32_t>{5000, 0, 4000, 6050, 2100, 100, 102000, 104000, 106000}));
    EXPECT_EQ(MultiTrackIterator(ClipList()).First(), nullptr);
}

}  // namespace fw::test

#include "platform/ui/dataobject.h"

namespace fw::test {

TEST(ClipListClipboard, TheTextFormEndsWithOneZeroAndTheListFormReadsBack) {
    RefPtr<ClipList> list = ListOf({MakeClip(2, 0, 100, 0), MakeClip(4, 0, 40, 3)});
    COleDataSource source;
    ASSERT_TRUE(list->CopyToDataSource(source, CF_TEXT));
    const std::vector<BYTE>& text = source.Formats().at(CF_TEXT);
    // The check below reads three bytes back from the end, so a shorter text must stop the test
    // here. A line break right before the last zero proves that there is only one zero.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.back(), 0);
    EXPECT_EQ(std::string(text.end() - 3, text.end() - 1), "\r\n");

    const UINT format = RegisterClipboardFormat(Movie::kClipboardFormat);
    ASSERT_TRUE(list->CopyToDataSource(source, format));
    std::vector<BYTE> bytes = source.Formats().at(format);
    XMemFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    RefPtr<ClipList> pasted = new ClipList;
    // The clipboard bytes are a plain archive of the list, so Serialize on an empty list is all
    // that pasting needs.
    pasted->Serialize(ar);
    EXPECT_TRUE(pasted->Equals(*list));
}

// The other sound covers 20 to 50, within the selected clip's 0 to 100, and is not its partner, so
// the answer is false. With no other clip in the list the same selection gives true.
TEST(ClipListSelection, SoundOfAVideoClipWithoutPartnerIsNotPlain) {
    RefPtr<Clip> video = MakeClip(2, 0, 100, 0, "/a.avi");
    RefPtr<Clip> other_sound = MakeClip(4, 20, 30, 2, "/voice.wav");
    video->SetSelected(true);
    RefPtr<ClipList> list = ListOf({video, other_sound});
    EXPECT_FALSE(list->SelectionHasPlainAudio());
    RefPtr<ClipList> alone = ListOf({MakeClip(2, 0, 100, 0, "/a.avi")});
    alone->Clips().front()->SetSelected(true);
    EXPECT_TRUE(alone->SelectionHasPlainAudio());
}

}  // namespace fw::test
