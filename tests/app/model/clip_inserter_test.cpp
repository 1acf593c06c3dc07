/*
 * Checks single edits of a clip list with small, exact numbers: journals and their undo,
 * transitions that overlap their clips, range edits, and the operations behind commands such as
 * trim, split, speed and delete. Most tests build a list, describe it as text, apply a
 * ClipInserter operation that records into a second list, check the result, and restore from that
 * journal to compare the text again. The table of cut-apart cases holds layouts where sound and
 * picture do not change clips at the same time. Besides the list's own VerifyTimes they must pass
 * OverlapFault, which looks at how the clips lie over each other.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "app/model/clip_inserter.h"
#include "app/model/clip_list.h"
#include "archive_round_trip.h"
#include "inserter_fixture.h"
#include "model_fixture.h"
#include "platform/archive/archive.h"

namespace fw::test {

namespace {

// Counts the notifications a list sends.
class Counter : public Subscriber {
public:
    void OnNotify(Notifier*) override { ++count; }
    void OnNotifierGone(Notifier*) override {}
    int count = 0;
};

}  // namespace

class ClipInserterTest : public ModelTest {};

// ---- Edit journal ----------------------------------------------------------------------------------

TEST_F(ClipInserterTest, OnePassThatInsertsAndRemovesIsTakenBackInOrder) {
    RefPtr<ClipList> list = Movie1({Scene(0, 10), Scene(10, 10), Scene(20, 10), Scene(30, 10), Scene(40, 10),
                                    Scene(50, 10)});
    const std::string before = Describe(*list);
    RefPtr<ClipList> restore(new ClipList);
    ClipInserter inserter;
    // The cursor walks the list while it is being edited, so its index must follow each insertion
    // and removal; the expected indexes below rest on that.
    EditCursor cursor(*list);
    cursor.Next();
    cursor.Next();
    RefPtr<Clip> added = Scene(15, 3, track::kVideo2, "/media/added.avi");
    inserter.InsertAtCursor(cursor, added.Get(), restore.Get());
    // The new clip went in at index 2 and the cursor stands behind it, still on the clip that
    // starts at 20. Two more steps lead to index 5, the clip at 40.
    ASSERT_EQ(cursor.GetIndex(), 3);
    cursor.Next();
    cursor.Next();
    Clip* fifth = cursor.Current();
    ASSERT_EQ(fifth->GetPosition(), 40);
    inserter.RemoveAtCursor(cursor, fifth, restore.Get());
    // Closes the group of entries that belong to one pass over the list, which makes three entries
    // in all: an insertion, a removal and the separator.
    inserter.AddSeparator(restore.Get());
    list->UpdateTimes(false);

    ASSERT_EQ(restore->GetCount(), 3u);
    EXPECT_EQ(restore->GetClipByIndex(0, false)->GetSequenceIndex(), 2);
    // Index 5 counts the added clip. Undo must therefore put this clip back first and take out
    // index 2 afterwards. In the other order the list would be one shorter, and index 5 would lie
    // behind the clip at 50 instead of before it.
    EXPECT_EQ(restore->GetClipByIndex(1, false)->GetSequenceIndex(), 5);
    inserter.RestoreClips(*list, *restore);
    EXPECT_EQ(Describe(*list), before);
}

TEST_F(ClipInserterTest, PassesAreUndoneLastFirst) {
    RefPtr<ClipList> list = Movie1({Scene(0, 100), Scene(100, 100), Scene(200, 100)});
    const std::string before = Describe(*list);
    RefPtr<ClipList> restore(new ClipList);
    ClipInserter inserter;
    // A rippling deletion, then a merge whose indexes count the list as the deletion left it.
    inserter.DeleteRange(*list, track::kVideo1, true, false, 50, 150, 0, 0, restore.Get());
    RefPtr<ClipList> insert(new ClipList);
    insert->AddTail(Scene(10, 5, track::kVideo2).Get());
    insert->AddTail(Scene(120, 5, track::kVideo2).Get());
    inserter.MergeLists(*list, *insert, restore.Get());
    EXPECT_TRUE(list->VerifyTimes(false, true));
    // The merge is taken back first. Its indexes belong to the shortened list and would point at
    // other places once the deletion had been undone.
    inserter.RestoreClips(*list, *restore);
    EXPECT_EQ(Describe(*list), before);
}

TEST_F(ClipInserterTest, AJournalReadBackFromAnArchiveStillUndoes) {
    RefPtr<ClipList> list = Movie1({Scene(0, 100, track::kVideo1, "/media/a.avi", 400, 50),
                                    Scene(100, 100, track::kVideo1, "/media/b.avi", 400, 50)});
    // The comment is compared on its own at the end, so that a field beside the times is seen to
    // come through the archive and the undo.
    list->GetClipByIndex(0, false)->SetComment("kept");
    const std::string before = Describe(*list);
    RefPtr<ClipList> restore(new ClipList);
    ClipInserter inserter;
    inserter.DeleteRange(*list, track::kVideo1, true, false, 40, 60, 0, 0, restore.Get());
    // A second pass, opening 7 frames at frame 10, goes into the same journal, so the stored copy
    // has to keep the order of two passes.
    inserter.InsertRange(*list, track::kVideo1, true, 10, 7, true, false, nullptr, restore.Get(), false);
    RefPtr<ClipList> stored = ThroughArchive(*restore);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->GetCount(), restore->GetCount());
    inserter.RestoreClips(*list, *stored);
    EXPECT_EQ(Describe(*list), before);
    EXPECT_EQ(list->GetClipByIndex(0, false)->GetComment(), "kept");
}

// Undo has to cope with a journal it cannot fully use: an entry without a kind, and a change that
// names clip 9 in a list of two. Both are passed over without stopping the rest.
TEST_F(ClipInserterTest, BadJournalEntriesAreSkippedAndTheRestApplies) {
    RefPtr<ClipList> list = Movie1({Scene(0, 100), Scene(100, 100)});
    RefPtr<ClipList> restore(new ClipList);
    auto add = [&](uint32_t flags, int index) {
        RefPtr<Clip> entry(new Clip);
        entry->SetFlags(flags);
        entry->SetSequenceIndex(index);
        restore->AddTail(entry.Get());
    };
    add(0, 0);
    // The one usable entry. It says that clip 0 was inserted, so undoing it removes that clip.
    add(ClipInserter::kInsertedEntry, 0);
    add(ClipInserter::kChangedEntry | Clip::kHasPosition, 9);
    add(ClipInserter::kSeparatorEntry, 0);
    ClipInserter().RestoreClips(*list, *restore);
    ASSERT_EQ(list->GetCount(), 1u);
    // The clip that stays keeps its position at 100; undoing an insertion does not close the room
    // it leaves.
    EXPECT_EQ(list->GetClipByIndex(0, false)->GetPosition(), 100);
}

TEST_F(ClipInserterTest, MergeOrdersTiesAndRecordsNothingForAnEmptyList) {
    RefPtr<ClipList> list = Movie1({Scene(0, 100), Scene(100, 100)});
    RefPtr<ClipList> restore(new ClipList);
    ClipInserter inserter;
    RefPtr<ClipList> empty(new ClipList);
    // Nothing is merged, so not even a separator is written and the journal stays empty.
    inserter.MergeLists(*list, *empty, restore.Get());
    EXPECT_EQ(restore->GetCount(), 0u);

    RefPtr<ClipList> insert(new ClipList);
    RefPtr<Clip> same = Scene(100, 10, track::kVideo1, "/media/same.avi");
    RefPtr<Clip> fade = Transition(100, 10);
    insert->AddTail(fade.Get());
    insert->AddTail(same.Get());
    inserter.MergeLists(*list, *insert, restore.Get());
    // Three clips share position 100. The transition comes first and the new scene second, both
    // ahead of the scene that was already there.
    EXPECT_EQ(list->GetClipByIndex(1, false), fade.Get());
    EXPECT_EQ(list->GetClipByIndex(2, false), same.Get());
    // Two insertions and one separator.
    EXPECT_EQ(restore->GetCount(), 3u);
}

// ---- Transitions ------------------------------------------------------------------------------------

TEST_F(ClipInserterTest, ADissolveOverlapsTwoScenes) {
    RefPtr<ClipList> list = Movie1({Scene(0, 100, track::kVideo1, "/media/a.avi"), Transition(100, 30),
                                    Scene(100, 100, track::kVideo1, "/media/b.avi")});
    // Joining moves the second scene 30 frames to the left, under the end of the first: 100 + 100
    // - 30 = 170 frames in all.
    list->FixTimes();
    const Clip* dissolve = list->GetClipByIndex(1, false);
    EXPECT_EQ(dissolve->GetPreroll(), -30);
    EXPECT_EQ(dissolve->GetPostroll(), 0);
    EXPECT_EQ(dissolve->GetDuration(false), 30);
    EXPECT_EQ(list->GetDuration(), 170);
    EXPECT_TRUE(list->VerifyTimes(false, true));
}

// How a transition of 30 frames at a cut at 100 lies over its neighbours depends on what they are.
// Preroll moves its start relative to its position, so -15 makes it run from 85 to 115, 0 from 100
// to 130, and -30 from 70 to 100.
TEST_F(ClipInserterTest, FitsTransitionsToWhatTheirNeighboursAre) {
    struct Case {
        const char* name;
        int previous_type, next_type;
        Timecode preroll, postroll, duration;
    };
    // By the case names type 3 is a still and type 2 a scene. A still can be shown for any length,
    // so with one on each side the transition can take half its frames from either.
    const Case cases[] = {
        {"between two stills it is centred", 3, 3, -15, 15, 30},
        {"after a still it starts the scene", 3, 2, 0, 0, 30},
        {"after a scene it overlaps it", 2, 3, -30, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<Clip> previous = MakeClip(c.previous_type, 0, 100, 0);
        RefPtr<Clip> next = MakeClip(c.next_type, 100, 100, 0);
        RefPtr<Clip> transition = Transition(100, 30);
        ClipInserter().FitTransition(*transition, previous.Get(), next.Get(), 0);
        EXPECT_EQ(transition->GetPreroll(), c.preroll);
        EXPECT_EQ(transition->GetPostroll(), c.postroll);
        EXPECT_EQ(transition->GetDuration(false), c.duration);
    }
}

// Edits first pull overlapping clips apart, then work on the flat list, and then join them again.
// With no edit in between the two steps must cancel out, and the journal of both must lead back as
// well.
TEST_F(ClipInserterTest, FlatteningAndRefittingChangesNothing) {
    // In the second layout the middle clip has 15 frames under transitions of 10 and 5 frames, so
    // no frame of it is free of an overlap.
    for (const bool short_middle : {false, true}) {
        SCOPED_TRACE(short_middle ? "a clip that two transitions cover end to end" : "one dissolve");
        RefPtr<ClipList> list =
            short_middle ? Movie1({Scene(0, 100, track::kVideo1, "/media/a.avi", 300, 50), Transition(100, 10),
                                   Scene(100, 15, track::kVideo1, "/media/b.avi", 300, 50), Transition(115, 5),
                                   Scene(115, 100, track::kVideo1, "/media/c.avi", 300, 50)})
                         : WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi", 300, 50), Transition(100, 30),
                                      Scene(100, 100, track::kVideo1, "/media/b.avi", 300, 50)});
        list->FixTimes();
        ASSERT_TRUE(list->VerifyTimes(false, true)) << Describe(*list);
        list->SelectTrack(track::kAll, true);
        const std::string before = Describe(*list);
        RefPtr<ClipList> restore(new ClipList);
        ClipInserter inserter;
        inserter.RemoveInsertPreroll(*list, nullptr, restore.Get(), false);
        // Flat means that the transition no longer reaches back before its position.
        EXPECT_EQ(list->GetClipByIndex(1, false)->GetPreroll(), 0);
        inserter.RestorePreroll(*list, restore.Get(), false);
        EXPECT_EQ(Describe(*list), before);
        // The list already equals the start, yet the journal holds the changes of both steps, and
        // undoing them one by one must end at the same place.
        inserter.RestoreClips(*list, *restore);
        EXPECT_EQ(Describe(*list), before);
    }
}

// Edits where the sound does not follow the picture's cuts: every transition still sits on
// its clips.
TEST_F(ClipInserterTest, TransitionsStayOnTheirClipsWhereSoundAndPictureAreCutApart) {
    ClipInserter inserter;
    {
        SCOPED_TRACE("a dissolve where one sound clip runs across the picture's cut");
        RefPtr<ClipList> list = Movie1({Scene(40, 10, track::kVideo1, "/media/a.avi", 300, 50),
                                        Scene(50, 100, track::kVideo1, "/media/b.avi", 300, 50),
                                        Scene(0, 150, track::kAudio1, "/media/c.avi", 300, 50)});
        const std::string before = Describe(*list, false);
        RefPtr<ClipList> insert = Movie1({Transition(50, 20)});
        // The sound has no cut at 50 for a partner transition to sit on, since one clip plays from
        // 0 to 150. Whatever is added must still leave a list that passes its check.
        inserter.AddPartnerAudio(*list, *insert);
        RefPtr<ClipList> restore(new ClipList);
        inserter.InsertList(*list, *insert, 50, restore.Get());
        EXPECT_TRUE(list->VerifyTimes(false, true)) << Describe(*list, false);
        inserter.RestoreClips(*list, *restore);
        EXPECT_EQ(Describe(*list, false), before);
    }
    {
        SCOPED_TRACE("a roll of the sound's cut where the picture has none");
        RefPtr<ClipList> list = Movie1({Scene(0, 100, track::kVideo1, "/media/a.avi", 300, 50), Transition(100, 20),
                                        Scene(0, 60, track::kAudio1, "/media/a.avi", 300, 50),
                                        Scene(60, 60, track::kAudio1, "/media/b.avi", 300, 50)});
        // Gives the closing transition its place over the end of the picture. The sound has its
        // own cut at 60, where the picture has none.
        list->FixTimes();
        ASSERT_TRUE(list->VerifyTimes(false, true));
        // Keeps the lines before the first one that starts with track 2, the sound track, so that
        // the picture's part can be compared apart from the sound.
        const std::string picture = Describe(*list, false).substr(0, Describe(*list, false).find("\n2 "));
        // The null journal means that the edit is done without being recorded.
        inserter.RollEdit(*list, At(*list, track::kAudio1, 0)->GetSequenceIndex(), 60, 5, nullptr);
        EXPECT_EQ(At(*list, track::kAudio1, 0)->GetDuration(false), 65);
        EXPECT_EQ(Describe(*list, false).substr(0, picture.size()), picture);
        EXPECT_TRUE(list->VerifyTimes(false, true)) << Describe(*list, false);
    }
    {
        SCOPED_TRACE("deleting the clip a lead-in transition leads into");
        RefPtr<ClipList> list = Movie1({Scene(0, 50, track::kVideo1, "/media/a.avi", 300, 50), Transition(80, 10),
                                        Scene(80, 50, track::kVideo1, "/media/b.avi", 300, 50),
                                        Scene(135, 50, track::kVideo1, "/media/c.avi", 300, 50),
                                        Scene(80, 60, track::kAudio1, "/media/x.avi", 300, 50)});
        ASSERT_TRUE(list->VerifyTimes(false, true)) << Describe(*list, false);
        // Item 2 on the track is the clip at 80, as the transition before it counts as item 1.
        // After the gap from 50 to 80 that transition has no clip to its left, so with this clip
        // gone it joins nothing.
        At(*list, track::kVideo1, 2)->SetSelected(true);
        inserter.DeleteList(*list, false, nullptr);
        EXPECT_TRUE(list->VerifyTimes(false, true)) << Describe(*list, false);
    }
}

// Edits at a cut where the sound's transition does not lie where the picture's does. Each keeps
// every transition on the clips it joins, and undoing it gives back the list before.
struct CutApartCase {
    const char* what;
    // Functions and not finished lists, so that a list is built when its case runs.
    std::function<RefPtr<ClipList>()> make;
    // Gets the list and the journal to record into; the caller checks the result and does the
    // undo.
    std::function<void(ClipList&, ClipList*)> edit;
};

// The list laid out as loading does.
RefPtr<ClipList> Fixed(RefPtr<ClipList> list) {
    list->FixTimes();
    return list;
}

// What is wrong with the overlaps of a list, or nothing: an overlap joins two clips only, and the
// clip after it goes on after the clip before it ends.
std::string OverlapFault(const ClipList& list) {
    const Clip* two_before = nullptr;
    const Clip* one_before = nullptr;
    for (const auto& held : list.Clips()) {
        const Clip& c = *held;
        // Transitions lie over clips by their nature, so only the clips themselves are compared.
        if (c.IsTransition()) continue;
        // On a new track there is no earlier clip to compare with, and times of different tracks
        // may overlap freely.
        if (one_before && one_before->GetTrack() != c.GetTrack()) two_before = one_before = nullptr;
        const std::string where = " at " + std::to_string(c.GetStart(false).GetValue());
        // Touching is allowed. With clips at 0 to 100, 78 to 116 and 100 to 200 the third starts
        // just as the first ends; a start at 99 would be reported.
        if (two_before && c.GetStart(false) < two_before->GetEnd(false)) return "three clips under one overlap" + where;
        // An overlap is fine as long as the later clip still has a frame of its own after it. A
        // clip from 0 to 40 after one from 0 to 1 passes, one from 0 to 1 does not.
        if (one_before && c.GetStart(false) < one_before->GetEnd(false) && c.GetEnd(false) <= one_before->GetEnd(false))
            return "a clip wholly under the clip before it" + where;
        two_before = one_before;
        one_before = &c;
    }
    return "";
}

TEST_F(ClipInserterTest, EditsWhereSoundAndPictureAreCutApartKeepTheListWhole) {
    const CutApartCase cases[] = {
        {"deleting the sound clip between two sound transitions leaves a gap",
         [] {
             // The middle clip runs from 78 to 116. Its first 22 frames lie under one transition
             // and its last 16 under the other, so 22 + 16 = 38 covers it whole. Without it both
             // transitions lose a clip they join.
             return Fixed(Movie1({Scene(0, 100, track::kAudio1, "/media/a.avi", 300, 50), Transition(78, 22, track::kAudio1),
                            Scene(78, 38, track::kAudio1, "/media/b.avi", 300, 50),
                            Transition(100, 16, track::kAudio1),
                            Scene(100, 100, track::kAudio1, "/media/c.avi", 300, 50)}));
         },
         [](ClipList& list, ClipList* restore) {
             // The index counts the items of a track, transitions included: 0 is the first clip, 1
             // the transition, and 2 the clip after it.
             At(list, track::kAudio1, 2)->SetSelected(true);
             ClipInserter().DeleteList(list, false, restore);
         }},
        {"trimming a picture's end over a sound transition that starts at the picture's cut",
         [] {
             return Fixed(Movie1({Scene(0, 40, track::kVideo1, "/media/a.avi", 300, 50), Transition(24, 16),
                            Scene(24, 30, track::kVideo1, "/media/b.avi", 300, 50),
                            Scene(0, 56, track::kAudio1, "/media/x.avi", 300, 50), Transition(40, 16, track::kAudio1),
                            Scene(40, 20, track::kAudio1, "/media/y.avi", 300, 50)}));
         },
         [](ClipList& list, ClipList* restore) {
             Clip* picture = At(list, track::kVideo1, 0);
             picture->SetSelected(true);
             // The picture ends at 40, but its dissolve starts at 24, and that is the time given
             // for the trim. The 10 frames added there reach the sound as well, whose transition
             // runs from 40 to 56.
             ClipInserter().Trim(list, picture->GetSequenceIndex(), picture->GetEndBeforeTransition(), 10, false, 3,
                                 restore, true);
         }},
        {"a dissolve at a picture cut just after the sound's cut",
         [] {
             return Fixed(Movie1({Scene(0, 42, track::kVideo1, "/media/a.avi", 400, 50),
                            Scene(42, 65, track::kVideo1, "/media/b.avi", 400, 100),
                            Scene(0, 37, track::kAudio1, "/media/a.avi", 400, 50),
                            Scene(37, 45, track::kAudio1, "/media/x.avi", 400, 120)}));
         },
         [](ClipList& list, ClipList* restore) {
             ClipInserter inserter;
             // Built at 0 and then moved. Ending at the picture's cut at 42, the 23 frames would
             // start at 19 and so reach back over the sound's cut at 37.
             RefPtr<ClipList> insert = Movie1({Transition(0, 23)});
             insert->ShiftAll(42);
             inserter.AddPartnerAudio(list, *insert);
             inserter.InsertList(list, *insert, 42, restore);
         }},
        {"a longer dissolve in place of one where one sound clip runs across the picture's cut",
         [] {
             return Fixed(Movie1({Scene(0, 22, track::kVideo1, "/media/a.avi", 400, 35),
                            Scene(22, 37, track::kVideo1, "/media/b.avi", 400, 35), Transition(51, 8),
                            Scene(51, 17, track::kVideo1, "/media/c.avi", 400, 72),
                            Scene(0, 66, track::kAudio1, "/media/s.avi", 400, 35)}));
         },
         [](ClipList& list, ClipList* restore) {
             ClipInserter inserter;
             // The end of the second picture clip, 22 + 37 = 59, which is also where the old
             // 8-frame dissolve ends. The new one of 22 frames would start at 37, under a sound
             // clip that has no cut there.
             const Timecode cut = At(list, track::kVideo1, 1)->GetEnd(false);
             RefPtr<ClipList> insert = Movie1({Transition(0, 22)});
             insert->ShiftAll(cut);
             inserter.AddPartnerAudio(list, *insert);
             inserter.InsertList(list, *insert, cut, restore);
         }},
        {"a dissolve at a picture cut one frame after a sound cut, the sound clip before it one frame long",
         [] {
             // Each line gives track, name, start, length, mark-in, speed, preroll and postroll.
             // The length counts frames of the media, so a clip takes up its length divided by its
             // speed on the timeline: +7 at x1.75 lasts 4 frames. The times are given with the
             // overlaps in place.
             return FromText(
                 "0 /media/dissolve @0 +17 in0 x1 pre0 post0\n"
                 "0 /media/b.avi @0 +24 in90 x1 pre0 post0\n"
                 "0 /media/b.avi @24 +58 in100 x1 pre0 post0\n"
                 "0 /media/s13.avi @82 +80 in46 x1 pre0 post0\n"
                 "2 /media/a.avi @0 +2 in326 x1 pre0 post0\n"
                 "2 /media/dissolve @1 +1 in0 x1 pre-1 post0\n"
                 "2 /media/b.avi @1 +4 in149 x1 pre0 post0\n"
                 "2 /media/b.avi @5 +16 in100 x1 pre0 post0\n"
                 "2 /media/s7.avi @21 +2 in163 x1 pre0 post0\n"
                 "2 /media/s7.avi @23 +59 in165 x1 pre0 post0\n"
                 "2 /media/s2.avi @82 +23 in3 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             ClipInserter inserter;
             RefPtr<ClipList> insert = Movie1({Transition(0, 22)});
             // A dissolve of 22 frames ending at 24 starts at 2. Within that stretch the sound
             // changes clips at 5, 21 and 23, so its partner cannot simply copy the picture's
             // length.
             insert->ShiftAll(24);
             inserter.AddPartnerAudio(list, *insert);
             inserter.InsertList(list, *insert, 24, restore);
         }},
        {"trimming in place the end of a clip that a dissolve covers all but one frame of once flat",
         [] {
             // The clip to be trimmed has 11 frames, from 90 to 101, of which the dissolve covers
             // 10. Taking 3 off its end is more than the single frame it has to itself.
             return Fixed(Movie1({Scene(0, 100, track::kVideo1, "/media/a.avi", 400, 50), Transition(90, 10),
                            Scene(90, 11, track::kVideo1, "/media/b.avi", 400, 107),
                            Scene(101, 77, track::kVideo1, "/media/c.avi", 400, 56)}));
         },
         [](ClipList& list, ClipList* restore) {
             Clip* clip = At(list, track::kVideo1, 2);
             clip->SetSelected(true);
             ClipInserter().Trim(list, clip->GetSequenceIndex(), clip->GetEndBeforeTransition(), -3, false, 3, restore,
                                 true);
         }},
        {"trimming a clip before a dissolve that ends its clip with the next clip just after it",
         [] {
             // The dissolve runs from 127 to 149 with a postroll as long as itself: it closes the
             // second clip and does not overlap the next one, which starts at 149. It must stay a
             // closing one although the two clips touch.
             return FromText(
                 "0 /media/x.avi @0 +80 in46 x1 pre0 post0\n"
                 "0 /media/a.avi @80 +69 in34 x1 pre0 post0\n"
                 "0 /media/dissolve @127 +22 in0 x1 pre-22 post22\n"
                 "0 /media/b.avi @149 +153 in103 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             Clip* clip = At(list, track::kVideo1, 0);
             clip->SetSelected(true);
             // Asks the first clip to lose 49 of its 80 frames, while the transition in question
             // sits on the clip after it.
             ClipInserter().Trim(list, clip->GetSequenceIndex(), clip->GetEndBeforeTransition(), -49, false, 2, restore,
                                 true);
         }},
        {"trimming a clip before a dissolve that covers all of the clip before it",
         [] {
             // The 3-frame clip and the clip after the dissolve both start at 80. The last one
             // lasts 7 / 1.75 = 4 frames, so it goes on for just one frame after the overlap.
             return FromText(
                 "0 /media/x.avi @0 +80 in46 x1 pre0 post0\n"
                 "0 /media/a.avi @80 +3 in41 x1 pre0 post0\n"
                 "0 /media/dissolve @80 +3 in0 x1 pre-3 post0\n"
                 "0 /media/b.avi @80 +7 in43 x1.75 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             Clip* clip = At(list, track::kVideo1, 0);
             clip->SetSelected(true);
             ClipInserter().Trim(list, clip->GetSequenceIndex(), clip->GetEndBeforeTransition(), -49, false, 2, restore,
                                 true);
         }},
        {"trimming a clip where elsewhere a one-frame sound transition covers a one-frame clip",
         [] {
             // All of the first sound clip is the overlap: clip, transition and the start of the
             // next clip share frame 0. The trim concerns only the picture, and the sound must
             // still come through the flattening and joining.
             return FromText(
                 "0 /media/x.avi @0 +80 in46 x1 pre0 post0\n"
                 "2 /media/a.avi @0 +1 in327 x1 pre0 post0\n"
                 "2  @0 +1 in0 x1 pre-1 post0\n"
                 "2 /media/b.avi @0 +40 in149 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             Clip* clip = At(list, track::kVideo1, 0);
             clip->SetSelected(true);
             ClipInserter().Trim(list, clip->GetSequenceIndex(), clip->GetEndBeforeTransition(), -20, false, 2, restore,
                                 true);
         }},
        {"inserting a scene before a block that a gap too short for it pushes against the next block",
         [] {
             // The block ends at 45 and the next one starts at 147, a gap of 102 frames. The new
             // scene has 121, so the block is pushed against the next one and cannot keep its full
             // length behind it.
             return FromText(
                 "0 /media/a.avi @0 +22 in48 x1 pre0 post0\n"
                 "0 /media/dissolve @21 +1 in0 x1 pre-1 post0\n"
                 "0 /media/b.avi @21 +24 in57 x1 pre0 post0\n"
                 "0 /media/dissolve @22 +23 in0 x1 pre-23 post23\n"
                 "0 /media/c.avi @147 +67 in47 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             RefPtr<ClipList> insert = Movie1({Scene(0, 121, track::kVideo1, "/media/d.avi", 400, 41)});
             ClipInserter().InsertList(list, *insert, 0, restore);
         }},
        {"a dissolve in place of one that ends its picture clip, where the sound overlaps under its own",
         [] {
             // The picture's dissolve closes its clip at 20, with a gap up to 57. On the sound
             // track the transition at the same time joins two overlapping clips instead, so the
             // old pair does not have the same shape on both tracks.
             return FromText(
                 "0 /media/a.avi @0 +20 in50 x1 pre0 post0\n"
                 "0 /media/dissolve @10 +10 in0 x1 pre-10 post10\n"
                 "0 /media/b.avi @57 +101 in21 x1 pre0 post0\n"
                 "2 /media/a.avi @0 +20 in50 x1 pre0 post0\n"
                 "2  @10 +10 in0 x1 pre-10 post0\n"
                 "2 /media/a.avi @10 +31 in112 x1 pre0 post0\n"
                 "2 /media/c.avi @41 +16 in16 x1 pre0 post0\n"
                 "2 /media/b.avi @57 +101 in21 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             ClipInserter inserter;
             RefPtr<ClipList> insert = Movie1({Transition(0, 10)});
             insert->ShiftAll(20);
             inserter.AddPartnerAudio(list, *insert);
             inserter.InsertList(list, *insert, 20, restore);
         }},
        {"a speed change at a picture cut later than the sound's, the sound clip after it short of head room",
         [] {
             // The sound cut is at 24 and the picture's at 39. The second sound clip starts at
             // media frame 13, so it has 13 frames of head to give, one less than the 14 frames of
             // its transition.
             return FromText(
                 "0 /media/a.avi @0 +39 in60 x1 pre0 post0\n"
                 "0 /media/dissolve @24 +15 in0 x1 pre-15 post0\n"
                 "0 /media/b.avi @24 +28 in27 x1 pre0 post0\n"
                 "2 /media/c.avi @7 +17 in60 x1 pre0 post0\n"
                 "2  @10 +14 in0 x1 pre-14 post0\n"
                 "2 /media/b.avi @10 +42 in13 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             At(list, track::kVideo1, 2)->SetSelected(true);
             At(list, track::kAudio1, 2)->SetSelected(true);
             ClipInserter().SetSpeed(list, 2.0f, restore);
         }},
        {"deleting in place elsewhere where a sound transition reaches past the one-frame clip before it",
         [] {
             // Two media frames at double speed make a clip of one frame, at 28. Its transition
             // starts at 19, nine frames before the clip does. The clip deleted lies far off at
             // 200, and this spot has to survive the edit.
             return FromText(
                 "0 /media/a.avi @0 +29 in0 x1 pre0 post0\n"
                 "0 /media/z.avi @200 +30 in0 x1 pre0 post0\n"
                 "2 /media/a.avi @28 +2 in50 x2 pre0 post0\n"
                 "2  @19 +10 in0 x1 pre-10 post0\n"
                 "2 /media/b.avi @19 +80 in103 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             At(list, track::kVideo1, 1)->SetSelected(true);
             ClipInserter().DeleteList(list, true, restore);
         }},
        {"lengthening a picture clip whose sound lies under a sound clip that a transition ends",
         [] {
             // The first sound clip runs on to 62, past the picture's cut at 54, and fades out
             // from 40 on. The picture clip to be lengthened, from 36 to 77, has no sound clip of
             // its own under it.
             return FromText(
                 "0 /media/a.avi @0 +54 in19 x1 pre0 post0\n"
                 "0 /media/dissolve @36 +18 in0 x1 pre-18 post0\n"
                 "0 /media/b.avi @36 +41 in18 x1 pre0 post0\n"
                 "0 /media/c.avi @77 +134 in8 x1 pre0 post0\n"
                 "2 /media/a.avi @0 +62 in19 x1 pre0 post0\n"
                 "2  @40 +22 in0 x1 pre-22 post22\n"
                 "2 /media/c.avi @77 +134 in8 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             At(list, track::kVideo1, 2)->SetSelected(true);
             // From 41 to 156 frames, so 115 frames of room are needed after the clip, on the
             // sound track as well.
             ClipInserter().SetDurations(list, 156, restore);
         }},
        {"a dissolve in place of one at a picture cut where the sound clip ends there with its own transition",
         [] {
             // At half speed 46 media frames last 92, so the first picture clip ends at 92, as
             // does the sound clip. The sound's own closing transition covers 60 of its 66 frames
             // and is in the way of a new partner.
             return FromText(
                 "0 /media/a.avi @0 +46 in54 x0.5 pre0 post0\n"
                 "0 /media/dissolve @78 +14 in0 x1 pre-14 post0\n"
                 "0 /media/b.avi @78 +91 in32 x1 pre0 post0\n"
                 "2 /media/c.avi @26 +66 in19 x1 pre0 post0\n"
                 "2  @32 +60 in0 x1 pre-60 post60\n");
         },
         [](ClipList& list, ClipList* restore) {
             ClipInserter inserter;
             RefPtr<ClipList> insert = Movie1({Transition(0, 17)});
             insert->ShiftAll(92);
             inserter.AddPartnerAudio(list, *insert);
             inserter.InsertList(list, *insert, 92, restore);
         }},
        {"a speed change at a picture cut where a sound clip after a gap runs across it under a lead-in",
         [] {
             // The sound's transition has no preroll: it starts with its clip at 10 after a gap
             // and leads into it. The clip then runs across the picture's cut at 49 to 82.
             return FromText(
                 "0 /media/a.avi @0 +49 in35 x1 pre0 post0\n"
                 "0 /media/dissolve @11 +38 in0 x1 pre-38 post0\n"
                 "0 /media/b.avi @11 +39 in16 x1 pre0 post0\n"
                 "2  @10 +36 in0 x1 pre0 post0\n"
                 "2 /media/c.avi @10 +72 in159 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             At(list, track::kVideo1, 0)->SetSelected(true);
             ClipInserter().SetSpeed(list, 2.0f, restore);
         }},
        {"lengthening a sound clip before its transition so far that the clip after is pushed past the next block",
         [] {
             // The second clip reaches only from 24 to 36, one frame beyond the overlap. With the
             // first at 158 frames its end lies far past 81, where the next block starts and must
             // not be run over.
             return FromText(
                 "2 /media/a.avi @0 +35 in34 x1 pre0 post0\n"
                 "2  @24 +11 in0 x1 pre-11 post0\n"
                 "2 /media/b.avi @24 +12 in115 x1 pre0 post0\n"
                 "2 /media/c.avi @81 +28 in132 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             At(list, track::kAudio1, 0)->SetSelected(true);
             ClipInserter().SetDurations(list, 158, restore);
         }},
        {"a longer dissolve in place of one where the sound after the cut starts at the picture's cut after a gap",
         [] {
             // The second sound clip starts at 101, where the first picture clip ends, and not at
             // the start of the overlap at 74. Its mark-in of 85 is 58 + 27, so sound and picture
             // still play the same media frame.
             return FromText(
                 "0 /media/a.avi @0 +101 in21 x1 pre0 post0\n"
                 "0 /media/dissolve @74 +27 in0 x1 pre-27 post0\n"
                 "0 /media/b.avi @74 +78 in58 x1 pre0 post0\n"
                 "2 /media/b.avi @101 +51 in85 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             ClipInserter inserter;
             // Longer than the 27 frames it replaces, with no sound before the cut that a partner
             // of any length could come from.
             RefPtr<ClipList> insert = Movie1({Transition(0, 38)});
             insert->ShiftAll(101);
             inserter.AddPartnerAudio(list, *insert);
             inserter.InsertList(list, *insert, 101, restore);
         }},
        {"a longer dissolve in place of one whose sound transition on the same cut is shorter",
         [] {
             // On the same cut the picture's dissolve has 27 frames and the sound's only 10. Both
             // are replaced by one pair, so the clips after the cut have to move by a different
             // amount on each track to meet again.
             return FromText(
                 "0 /media/a.avi @0 +37 in61 x1 pre0 post0\n"
                 "0 /media/dissolve @10 +27 in0 x1 pre-27 post0\n"
                 "0 /media/b.avi @10 +149 in151 x1 pre0 post0\n"
                 "2 /media/a.avi @0 +37 in61 x1 pre0 post0\n"
                 "2  @27 +10 in0 x1 pre-10 post0\n"
                 "2 /media/b.avi @27 +132 in128 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             ClipInserter inserter;
             // 41 frames are more than the 37 of the clip before the cut, so the dissolve cannot
             // have its full length there.
             RefPtr<ClipList> insert = Movie1({Transition(0, 41)});
             insert->ShiftAll(37);
             inserter.AddPartnerAudio(list, *insert);
             inserter.InsertList(list, *insert, 37, restore);
         }},
        {"deleting the sound clip before a centred sound transition",
         [] {
             // At speed 1.9722 the 71 media frames last 36, so the cut is at 36 and the transition
             // lies over it evenly, from 19 to 53. With the first clip gone its left half has
             // nothing to lie on.
             return FromText(
                 "2 /media/a.avi @0 +71 in50 x1.9722 pre0 post0\n"
                 "2  @19 +34 in0 x1 pre-17 post17\n"
                 "2 /media/b.avi @36 +68 in50 x1.5111 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             At(list, track::kAudio1, 0)->SetSelected(true);
             ClipInserter().DeleteList(list, false, restore);
         }},
        {"a speed change at a picture cut that a sound clip with its own closing transition runs across",
         [] {
             // The sound clip ends at 103, 19 frames after the picture's cut at 84, and its
             // closing transition starts at 38 together with the picture's dissolve. Halving the
             // first picture clip moves the cut under the fading sound.
             return FromText(
                 "0 /media/a.avi @0 +84 in50 x1 pre0 post0\n"
                 "0 /media/dissolve @38 +46 in0 x1 pre-46 post0\n"
                 "0 /media/b.avi @38 +95 in21 x1 pre0 post0\n"
                 "2 /media/a.avi @0 +103 in50 x1 pre0 post0\n"
                 "2  @38 +65 in0 x1 pre-65 post65\n");
         },
         [](ClipList& list, ClipList* restore) {
             At(list, track::kVideo1, 0)->SetSelected(true);
             ClipInserter().SetSpeed(list, 2.0f, restore);
         }},
        {"trimming the end of a sound clip to less than the dissolve over its head",
         [] {
             return FromText(
                 "0 /media/s4.avi @2133 +2 in4 x1 pre0 post0\n"
                 "0 /media/dissolve @2134 +1 in0 x1 pre-1 post0\n"
                 "0 /media/s5.avi @2134 +80 in21 x1 pre0 post0\n"
                 "2 /media/s15.avi @2133 +2 in43 x1 pre0 post0\n"
                 "2  @2134 +1 in0 x1 pre-1 post0\n"
                 "2 /media/s15.avi @2134 +8 in45 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             Clip* clip = At(list, track::kAudio1, 2);
             clip->SetSelected(true);
             // The clip has 8 frames, the first of them under the dissolve. Taking off 11 is more
             // than it has, so the trim must stop early enough to leave the dissolve a clip.
             ClipInserter().Trim(list, clip->GetSequenceIndex(), clip->GetEndBeforeTransition(), -11, false, 1, restore,
                                 true);
         }},
        {"lengthening a sound clip's head over the picture clip that a dissolve leads into",
         [] {
             return FromText(
                 "0 /media/s10.avi @1839 +69 in10 x1 pre0 post0\n"
                 "0 /media/dissolve @1890 +18 in0 x1 pre-18 post0\n"
                 "0 /media/s2.avi @1890 +38 in28 x1 pre0 post0\n"
                 "0 /media/s11.avi @1928 +30 in102 x1.5 pre0 post0\n"
                 "2 /media/s11.avi @1928 +30 in102 x1.5 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             Clip* clip = At(list, track::kAudio1, 0);
             clip->SetSelected(true);
             // The sound clip and the picture clip at 1928 belong together and are lengthened as a
             // pair.
             clip->GetPartner()->SetSelected(true);
             // Asks for 21 more frames at the head. From 1928 that leads back to 1907, one frame
             // into the dissolve that runs from 1890 to 1908.
             ClipInserter().Trim(list, clip->GetSequenceIndex(), clip->GetStartAfterTransition(), -21, true, 0, restore,
                                 true);
         }},
        {"a dissolve at a picture cut that one sound clip runs across, not much longer than the dissolve",
         [] {
             return FromText(
                 "0 /media/s7.avi @593 +50 in13 x1 pre0 post0\n"
                 "0 /media/s14.avi @643 +88 in43 x1 pre0 post0\n"
                 "2 /media/s11.avi @612 +44 in228 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             ClipInserter inserter;
             // 35 frames before the cut at 643 lead back to 608, but the sound clip that runs
             // across the cut starts only at 612, so there is less sound than the picture's
             // dissolve would need.
             RefPtr<ClipList> insert = Movie1({Transition(0, 35)});
             insert->ShiftAll(643);
             inserter.AddPartnerAudio(list, *insert);
             inserter.InsertList(list, *insert, 643, restore);
         }},
        {"shortening a picture clip so far that the sound clip after a sound dissolve keeps only its overlap",
         [] {
             // The last sound clip lasts from 1287 to 1298, one frame longer than its overlap of
             // 10. Any frame the edit takes from it threatens to leave it wholly under the clip
             // before.
             return FromText(
                 "0 /media/s3.avi @1259 +45 in25 x1 pre0 post0\n"
                 "2 /media/s2.avi @1241 +56 in161 x1 pre0 post0\n"
                 "2  @1287 +10 in0 x1 pre-10 post0\n"
                 "2 /media/s13.avi @1287 +11 in37 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             At(list, track::kVideo1, 0)->SetSelected(true);
             // Takes 16 of the picture's 45 frames, so its end moves from 1304 to 1288, into the
             // time of the sound's overlap.
             ClipInserter().SetDurations(list, 29, restore);
         }},
        {"a dissolve at a picture cut where the sound after it starts just after a sound clip that fades out",
         [] {
             // The first sound clip ends at 3009 with a one-frame fade and the next starts at
             // 3010, so a gap of one frame lies between them, just before the picture's cut at
             // 3010.
             return FromText(
                 "0 /media/s4.avi @2960 +50 in37 x1 pre0 post0\n"
                 "0 /media/s11.avi @3010 +17 in30 x1 pre0 post0\n"
                 "2 /media/s7.avi @3004 +5 in37 x1 pre0 post0\n"
                 "2  @3008 +1 in0 x1 pre-1 post1\n"
                 "2 /media/s11.avi @3010 +50 in30 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             ClipInserter inserter;
             // Starts at 3010 - 19 = 2991, well before the short sound clip, which begins at 3004.
             RefPtr<ClipList> insert = Movie1({Transition(0, 19)});
             insert->ShiftAll(3010);
             inserter.AddPartnerAudio(list, *insert);
             inserter.InsertList(list, *insert, 3010, restore);
         }},
        {"a dissolve at a picture cut one frame after a sound cut, the sound carried back over two clips",
         [] {
             return FromText(
                 "0 /media/a.avi @1472 +68 in50 x1 pre0 post0\n"
                 "0 /media/b.avi @1540 +93 in13 x1 pre0 post0\n"
                 "2 /media/x.avi @1471 +68 in47 x1 pre0 post0\n"
                 "2 /media/y.avi @1539 +1 in13 x1 pre0 post0\n"
                 "2 /media/b.avi @1540 +92 in14 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             ClipInserter inserter;
             // From 1540 the dissolve leads back to 1507. The sound clip that ends at the cut is
             // one frame long, so the overlap would have to go on into the clip before it, which
             // ends at 1539.
             RefPtr<ClipList> insert = Movie1({Transition(0, 33)});
             insert->ShiftAll(1540);
             inserter.AddPartnerAudio(list, *insert);
             inserter.InsertList(list, *insert, 1540, restore);
         }},
        {"a scene inserted inside a dissolve onto a clip that fades out at its end",
         [] {
             // The clip at 2708 lasts 29 / 0.5088, or 57 frames. A dissolve of 36 covers its head
             // and a closing one of 21 its tail, and together they cover it whole.
             return FromText(
                 "0 /media/s14.avi @1737 +130 in50 x1 pre0 post0\n"
                 "0 /media/s15.avi @2675 +34 in72 x0.4928 pre0 post0\n"
                 "0 /media/dissolve @2708 +36 in0 x1 pre-36 post0\n"
                 "0 /media/s14.avi @2708 +29 in100 x0.5088 pre0 post0\n"
                 "0 /media/dissolve @2744 +21 in0 x1 pre-21 post21\n"
                 "0 /media/s1.avi @3593 +6 in35 x1 pre0 post0\n"
                 "0 /media/dissolve @3598 +1 in0 x1 pre-1 post0\n"
                 "0 /media/s1.avi @3598 +3 in41 x1 pre0 post0\n"
                 "0 /media/dissolve @3599 +2 in0 x1 pre-2 post0\n"
                 "0 /media/s5.avi @3599 +69 in16 x1 pre0 post0\n"
                 "0 /media/dissolve @3652 +16 in0 x1 pre-16 post0\n"
                 "0 /media/s7.avi @3652 +47 in16 x1 pre0 post0\n"
                 "2 /media/s15.avi @2675 +34 in72 x0.4928 pre0 post0\n"
                 "2  @2708 +36 in0 x1 pre-36 post0\n"
                 "2 /media/s14.avi @2708 +29 in100 x0.5088 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             RefPtr<ClipList> insert = WithSound({Scene(0, 103, track::kVideo1, "/media/s15.avi", 400, 23)});
             // Frame 2728 lies between 2708 and 2744, inside the first of the two dissolves, so
             // there is no plain cut at the time asked for.
             ClipInserter().InsertList(list, *insert, 2728, restore);
         }},
        {"a title inserted elsewhere, where a sound dissolve is centred on a cut near the end of a fast clip's media",
         [] {
             // The first sound clip lasts 287 / 1.9931 = 144 frames and ends at 477, the middle of
             // the transition. For the 19 frames after the cut it needs about 38 more media
             // frames, as it runs nearly twice as fast.
             return FromText(
                 "0 /media/s13.avi @589 +103 in13 x1 pre0 post0\n"
                 "1 /media/title.png @1435 +44 in0 x1 pre0 post0\n"
                 "2 /media/s9.avi @333 +287 in24 x1.9931 pre0 post0\n"
                 "2  @458 +38 in0 x1 pre-19 post19\n"
                 "2 /media/s9.avi @477 +78 in311 x2 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             RefPtr<ClipList> insert =
                 Movie1({MakeClip(asset_type::kGraphic, 0, 40, track::kGraphic, "/media/title.png")});
             // Only a title goes in at 912, so the sound transition at 458 should come out of the
             // edit as it went in.
             ClipInserter().InsertList(list, *insert, 912, restore);
         }},
        {"deleting the clips before a dissolve where a second-track clip at its media's end runs across them",
         [] {
             // The clip on track 6 starts at media frame 5 and plays 395 frames, up to frame 400.
             // It begins at 1258 and runs on under both clips that are deleted and past the
             // dissolve after them.
             return FromText(
                 "0 /media/s11.avi @80 +15 in7 x1 pre0 post0\n"
                 "0 /media/dissolve @81 +14 in0 x1 pre-14 post0\n"
                 "0 /media/s12.avi @81 +87 in144 x1 pre0 post0\n"
                 "0 /media/s12.avi @168 +74 in36 x1 pre0 post0\n"
                 "0 /media/dissolve @205 +37 in0 x1 pre-37 post0\n"
                 "0 /media/b.avi @205 +57 in81 x1 pre0 post0\n"
                 "0 /media/s6.avi @697 +74 in54 x1 pre0 post0\n"
                 "0 /media/dissolve @761 +10 in0 x1 pre-10 post0\n"
                 "0 /media/s7.avi @761 +15 in34 x1 pre0 post0\n"
                 "0 /media/s15.avi @1193 +91 in53 x1 pre0 post0\n"
                 "0 /media/s14.avi @1284 +131 in51 x1 pre0 post0\n"
                 "0 /media/dissolve @1383 +32 in0 x1 pre-32 post0\n"
                 "0 /media/s11.avi @1383 +100 in56 x1 pre0 post0\n"
                 "6 /media/s5.avi @1258 +395 in5 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             At(list, track::kVideo1, 9)->SetSelected(true);
             // Items 9 and 10 are the clips at 1193 and 1284. The dissolve from 1383 to 1415 lies
             // over the end of the second one and leads into a clip that stays.
             At(list, track::kVideo1, 10)->SetSelected(true);
             ClipInserter().DeleteList(list, false, restore);
         }},
        {"a dissolve at the end of a one-frame picture clip that the dissolve after it already covers",
         [] {
             // Clip and dissolve share frame 1608 and nothing else is left of the clip. A dissolve
             // placed at its end, 1609, finds a single frame before the cut, and that frame is
             // already taken.
             return FromText(
                 "0 /media/s16.avi @1608 +1 in165 x1 pre0 post0\n"
                 "0 /media/dissolve @1608 +1 in0 x1 pre-1 post0\n"
                 "0 /media/s4.avi @1608 +30 in10 x1 pre0 post0\n"
                 "0 /media/s2.avi @1718 +22 in32 x1 pre0 post0\n"
                 "0 /media/dissolve @1719 +21 in0 x1 pre-21 post0\n"
                 "0 /media/s0.avi @1719 +60 in46 x1 pre0 post0\n"
                 "2 /media/s14.avi @1538 +24 in65 x1 pre0 post0\n"
                 "2  @1539 +23 in0 x1 pre-23 post0\n"
                 "2 /media/s16.avi @1539 +103 in61 x1.4928 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             ClipInserter inserter;
             RefPtr<ClipList> insert = Movie1({Transition(0, 21)});
             insert->ShiftAll(1609);
             inserter.AddPartnerAudio(list, *insert);
             inserter.InsertList(list, *insert, 1609, restore);
         }},
        {"lengthening the head of a sound clip whose picture plays its file twice as fast",
         [] {
             // Picture and sound both last 32 frames, the picture with 64 media frames at double
             // speed. Seven more frames at the head take 7 from the sound, just what it has, but
             // would take 14 from the picture, which also has only 7.
             return FromText(
                 "0 /media/s0.avi @704 +64 in7 x2 pre0 post0\n"
                 "2 /media/s0.avi @704 +32 in7 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             Clip* clip = At(list, track::kAudio1, 0);
             clip->SetSelected(true);
             clip->GetPartner()->SetSelected(true);
             ClipInserter().Trim(list, clip->GetSequenceIndex(), clip->GetStart(false), -7, true, 3, restore, true);
         }},
        {"a speed change at a dissolve whose flattening stretches a sound clip that fades out near its media's end",
         [] {
             // The first sound clip plays 380 media frames from 19 on, so it ends at media frame
             // 399. At double speed it lasts 190 frames, of which its closing transition covers
             // 189. Flattening that asks for a longer clip soon runs out of media.
             return FromText(
                 "0 /media/s7.avi @4 +202 in19 x2 pre0 post0\n"
                 "0 /media/dissolve @51 +54 in0 x1 pre-54 post0\n"
                 "0 /media/s16.avi @51 +115 in35 x1 pre0 post0\n"
                 "0 /media/s16.avi @1475 +77 in48 x1 pre0 post0\n"
                 "0 /media/dissolve @1515 +37 in0 x1 pre-37 post0\n"
                 "0 /media/s5.avi @1515 +59 in42 x1 pre0 post0\n"
                 "0 /media/dissolve @1556 +18 in0 x1 pre-18 post0\n"
                 "0 /media/s6.avi @1556 +63 in43 x1 pre0 post0\n"
                 "0 /media/s9.avi @1794 +30 in49 x1 pre0 post0\n"
                 "0 /media/dissolve @1795 +29 in0 x1 pre-29 post0\n"
                 "0 /media/s4.avi @1795 +64 in34 x2 pre0 post0\n"
                 "0 /media/s8.avi @2070 +5 in56 x1 pre0 post0\n"
                 "0 /media/dissolve @2071 +4 in0 x1 pre-4 post0\n"
                 "0 /media/s6.avi @2071 +13 in48 x1 pre0 post0\n"
                 "2 /media/s7.avi @4 +380 in19 x2 pre0 post0\n"
                 "2  @5 +189 in0 x1 pre-189 post189\n"
                 "2 /media/s16.avi @1475 +61 in55 x1 pre0 post0\n"
                 "2  @1499 +37 in0 x1 pre-37 post0\n"
                 "2 /media/s5.avi @1499 +68 in33 x1 pre0 post0\n"
                 "2 /media/s6.avi @1567 +7 in43 x1 pre0 post0\n"
                 "2  @1568 +6 in0 x1 pre-6 post0\n"
                 "2 /media/s6.avi @1568 +44 in62 x1 pre0 post0\n"
                 "2 /media/s9.avi @1794 +30 in49 x1 pre0 post0\n"
                 "2  @1795 +29 in0 x1 pre-29 post0\n"
                 "2 /media/s9.avi @1795 +57 in79 x1 pre0 post0\n");
         },
         [](ClipList& list, ClipList* restore) {
             // Item 1 is the dissolve itself and not a clip, so the speed change is asked for with
             // a transition and its partners selected.
             At(list, track::kVideo1, 1)->SetSelected(true);
             list.SelectPartners(false);
             ClipInserter().SetSpeed(list, 2.0f, restore);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<ClipList> list = c.make();
        // The layout itself must be valid, or a failure after the edit would say nothing about the
        // edit. ASSERT ends the test here.
        ASSERT_TRUE(list->VerifyTimes(false, true)) << Describe(*list, false);
        const std::string before = Describe(*list, false);
        RefPtr<ClipList> restore(new ClipList);
        c.edit(*list, restore.Get());
        EXPECT_TRUE(list->VerifyTimes(false, true)) << before << "after:\n" << Describe(*list, false);
        // VerifyTimes alone does not decide the case; the overlaps are looked at separately, with
        // the text of both lists in the message.
        EXPECT_EQ(OverlapFault(*list), "") << before << "after:\n" << Describe(*list, false);
        ClipInserter().RestoreClips(*list, *restore);
        // Also covers fields the checks above do not look at, such as mark-in and speed.
        EXPECT_EQ(Describe(*list, false), before);
    }
}

// The last mends of an edit, which take up what the ripple rules left over, mend a picture's sound
// with it when the two were in step; a sound mend, or a sound on a locked track, leaves the
// picture and the sound each as they are. Undo gives back the list before.
TEST_F(ClipInserterTest, TheLastMendsOfAnEditTakeAPicturesSoundInStepAlong) {
    struct Place {
        int32_t track;
        // Counts the items on the track, from 0, as At does.
        int n;
        int start, end;
    };
    struct Case {
        const char* what;
        std::function<RefPtr<ClipList>()> make;
        bool sound_locked;
        std::vector<Place> after;
    };
    const Case cases[] = {
        {"a picture lies wholly under the picture before it",
         [] {
             // The second picture lies from 40 to 60 inside the first. The first is cut back to
             // 40, its sound with it as both were in step, and the second keeps its place.
             return Movie1({Scene(0, 100, track::kVideo1, "/media/a.avi", 400, 0),
                            Scene(0, 100, track::kAudio1, "/media/a.avi", 400, 0),
                            Scene(40, 20, track::kVideo1, "/media/b.avi", 400, 0)});
         },
         false,
         {{track::kVideo1, 0, 0, 40}, {track::kVideo1, 1, 40, 60}, {track::kAudio1, 0, 0, 40}}},
        {"two pictures lie over each other without a transition",
         [] {
             // The pictures share 70 to 100. The later one gives way and starts at 100, and so
             // does its sound, although the sounds did not overlap. The other sound stays, which
             // leaves a gap from 70 to 100.
             return Movie1({Scene(0, 100, track::kVideo1, "/media/a.avi", 400, 0),
                            Scene(70, 80, track::kVideo1, "/media/b.avi", 400, 0),
                            Scene(0, 70, track::kAudio1, "/media/x.avi", 400, 0),
                            Scene(70, 80, track::kAudio1, "/media/b.avi", 400, 0)});
         },
         false,
         {{track::kVideo1, 1, 100, 150}, {track::kAudio1, 0, 0, 70}, {track::kAudio1, 1, 100, 150}}},
        {"the sound's track is locked",
         [] {
             // The same pictures as in the first case, but the sound may not be touched: the
             // picture is cut to 40 while its sound still runs to 100.
             return Movie1({Scene(0, 100, track::kVideo1, "/media/a.avi", 400, 0),
                            Scene(0, 100, track::kAudio1, "/media/a.avi", 400, 0),
                            Scene(40, 20, track::kVideo1, "/media/b.avi", 400, 0)});
         },
         true,
         {{track::kVideo1, 0, 0, 40}, {track::kAudio1, 0, 0, 100}}},
        {"two sounds lie over each other, their pictures do not",
         [] {
             // Now the overlap is on the sound track. The second sound is cut to start at 100, and
             // its picture stays at 70, since a mend of the sound does not reach over to the
             // picture.
             return Movie1({Scene(0, 70, track::kVideo1, "/media/x.avi", 400, 0),
                            Scene(70, 80, track::kVideo1, "/media/b.avi", 400, 0),
                            Scene(0, 100, track::kAudio1, "/media/a.avi", 400, 0),
                            Scene(70, 80, track::kAudio1, "/media/b.avi", 400, 0)});
         },
         false,
         {{track::kVideo1, 1, 70, 150}, {track::kAudio1, 1, 100, 150}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<ClipList> list = c.make();
        list->SetTrackLocked(track::kAudio1, c.sound_locked);
        const std::string before = Describe(*list, false);
        RefPtr<ClipList> restore(new ClipList);
        // Called directly, with no edit before it: joining the clips again is the step in which
        // the mends are made, so the overlapping list is handed to it as it is.
        ClipInserter().RestorePreroll(*list, restore.Get(), false);
        for (const Place& place : c.after) {
            const Clip* clip = At(*list, place.track, place.n);
            // ASSERT, because the clip is used right after and a missing one would be a null
            // pointer.
            ASSERT_NE(clip, nullptr) << place.track << "/" << place.n << "\n" << Describe(*list, false);
            EXPECT_EQ(clip->GetStart(false).GetValue(), place.start) << place.track << "/" << place.n;
            EXPECT_EQ(clip->GetEnd(false).GetValue(), place.end) << place.track << "/" << place.n;
        }
        EXPECT_TRUE(list->VerifyTimes(false, true)) << Describe(*list, false);
        ClipInserter().RestoreClips(*list, *restore);
        EXPECT_EQ(Describe(*list, false), before);
    }
}

// ---- Range edits ------------------------------------------------------------------------------------

TEST_F(ClipInserterTest, DeletingInsideAVideoClipRipplesItsBlockOnly) {
    const Timecode two_seconds(2, 0);
    RefPtr<ClipList> list = WithSound({Scene(0, 250, track::kVideo1, "/media/a.avi", 500, 0),
                                       Scene(250, 250, track::kVideo1, "/media/b.avi", 500, 0)});
    // Picture and sound fill 0 to 500 without a gap. This title at 300 lies over them and has to
    // move with the block; the one at 600 lies behind a gap and must not.
    RefPtr<Clip> title_in_block = MakeClip(3, 300, 50, track::kGraphic, "/media/t1.png");
    RefPtr<Clip> title_after_gap = MakeClip(3, 600, 50, track::kGraphic, "/media/t2.png");
    list->InsertSorted(title_in_block.Get());
    list->InsertSorted(title_after_gap.Get());
    list->UpdateTimes();
    const std::string before = Describe(*list);
    RefPtr<ClipList> restore(new ClipList);
    // The range lies wholly inside the first clip. The same length is taken from its sound, and
    // the second pair closes up.
    ClipInserter().DeleteRange(*list, track::kVideo1, true, false, 100, 100 + two_seconds, 0, 0, restore.Get());

    EXPECT_EQ(At(*list, track::kVideo1, 0)->GetDuration(false), 250 - two_seconds);
    EXPECT_EQ(At(*list, track::kVideo1, 1)->GetPosition(), 250 - two_seconds);
    EXPECT_EQ(At(*list, track::kAudio1, 0)->GetDuration(false), 250 - two_seconds);
    EXPECT_EQ(At(*list, track::kAudio1, 1)->GetPosition(), 250 - two_seconds);
    EXPECT_EQ(title_in_block->GetPosition(), 300 - two_seconds);
    EXPECT_EQ(title_after_gap->GetPosition(), 600);
    EXPECT_TRUE(list->VerifyTimes(false, true));
    ClipInserter().RestoreClips(*list, *restore);
    EXPECT_EQ(Describe(*list), before);
}

// A damaged list whose clips end at the last frame count: opening and closing room beside them
// completes, and undo gives the list back exactly.
TEST_F(ClipInserterTest, RoomBesideDamagedTimesAtTheLastFrameCountIsTakenBackExactly) {
    constexpr int32_t kLast = std::numeric_limits<int32_t>::max();
    // The second clip ends at the largest value an int32_t can hold, so nothing can be moved to
    // the right of it. In the first and last pair the end lies before the start, giving lengths of
    // -5 and of almost the whole negative range.
    for (const auto& [start, end] : {std::pair{10, 5}, std::pair{5, 10}, std::pair{kLast - 2, 3}}) {
        RefPtr<ClipList> list = Movie1({Scene(0, kLast - 3), Scene(kLast - 3, 3)});
        const std::string before = Describe(*list);
        RefPtr<ClipList> restore = new ClipList;
        ClipInserter().DeleteRange(*list, track::kVideo1, true, false, start, end, 0, 0, restore.Get());
        ClipInserter().RestoreClips(*list, *restore);
        EXPECT_EQ(Describe(*list), before) << start << " to " << end;
    }
}

TEST_F(ClipInserterTest, ASplitDeletionLeavesAGapAndAdvancesTheTail) {
    RefPtr<ClipList> list = Movie1({Scene(0, 200, track::kVideo1, "/media/a.avi", 500, 10), Scene(200, 50)});
    // The two flags are the other way round than in the rippling deletions above: the room stays
    // open, and the clip is split in two around it.
    ClipInserter().DeleteRange(*list, track::kVideo1, false, true, 50, 100, 0, 0, nullptr);
    ASSERT_EQ(list->GetCount(), 3u);
    const Clip* head = At(*list, track::kVideo1, 0);
    const Clip* tail = At(*list, track::kVideo1, 1);
    EXPECT_EQ(head->GetEnd(false), 50);
    EXPECT_EQ(tail->GetPosition(), 100);
    EXPECT_EQ(tail->GetEnd(false), 200);
    // The tail starts 100 frames into a clip that began at media frame 10, so its picture does not
    // slip: 10 + 100 = 110.
    EXPECT_EQ(tail->GetMarkIn(), 110);
    EXPECT_EQ(At(*list, track::kVideo1, 2)->GetPosition(), 200);
}

TEST_F(ClipInserterTest, OpeningRoomPushesTheBlockIntoTheGapOnly) {
    // A block of two clips, a gap of 75 frames, then another block; 125 frames are opened.
    RefPtr<ClipList> list = Movie1({Scene(0, 100, track::kVideo1, "/media/a.avi", 500, 0),
                                    Scene(100, 100, track::kVideo1, "/media/b.avi", 500, 0),
                                    Scene(275, 100, track::kVideo1, "/media/c.avi", 500, 0)});
    ClipInserter().InsertRange(*list, track::kVideo1, false, 100, 125, false, false, nullptr, nullptr, false);
    EXPECT_EQ(At(*list, track::kVideo1, 0)->GetEnd(false), 100);
    // The second clip moved 125 frames and was cut off where the next block begins, which did not move.
    EXPECT_EQ(At(*list, track::kVideo1, 1)->GetPosition(), 225);
    // Moved whole, the clip would run from 225 to 325. It keeps the 50 frames that fit before 275,
    // because the gap of 75 cannot take all of the 125.
    EXPECT_EQ(At(*list, track::kVideo1, 1)->GetEnd(false), 275);
    EXPECT_EQ(At(*list, track::kVideo1, 2)->GetPosition(), 275);
    EXPECT_TRUE(list->VerifyTimes(false, true));
}

TEST_F(ClipInserterTest, ExtendingAHeadUsesTheHeadRoomAndMovesTheRest) {
    RefPtr<ClipList> list = Movie1({Scene(0, 100, track::kVideo1, "/media/a.avi", 500, 50)});
    Clip* clip = list->GetClipByIndex(0, false);
    clip->SetPosition(100);
    list->UpdateTimes();
    EditCursor cursor(*list);
    // 50 frames of head room, 125 asked for: 75 further right, 50 more in front.
    ClipInserter().ExtendClipHead(125, *clip, ClipInserter::NoLimit(), cursor, nullptr);
    // Lengthening at the head works in two parts: media before the mark-in is shown, as far as
    // there is any, and the rest of the frames asked for become a later start, 100 + 75 = 175.
    EXPECT_EQ(clip->GetPosition(), 175);
    EXPECT_EQ(clip->GetMarkIn(), 0);
    // The clip grows from 100 to 150 frames, so its end moves from 200 to 325, the full 125 that
    // were asked for.
    EXPECT_EQ(clip->GetEnd(false), 325);
}

// ---- Editing operations -----------------------------------------------------------------------------

TEST_F(ClipInserterTest, DoubleSpeedHalvesASceneAndItsSound) {
    RefPtr<ClipList> list = WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi", 300, 0),
                                       Scene(100, 100, track::kVideo1, "/media/b.avi", 300, 0)});
    // Only the picture is selected. Its sound must change speed along with it, or the two would
    // drift apart.
    At(*list, track::kVideo1, 0)->SetSelected(true);
    const std::string before = Describe(*list);
    RefPtr<ClipList> restore(new ClipList);
    EXPECT_TRUE(ClipInserter().SetSpeed(*list, 2.0f, restore.Get()));
    EXPECT_EQ(At(*list, track::kVideo1, 0)->GetDuration(false), 50);
    EXPECT_EQ(At(*list, track::kAudio1, 0)->GetDuration(false), 50);
    EXPECT_FLOAT_EQ(At(*list, track::kAudio1, 0)->GetSpeed(), 2.0f);
    EXPECT_EQ(At(*list, track::kVideo1, 1)->GetPosition(), 50);
    // The second pair closes up by the 50 frames saved, on both tracks alike.
    EXPECT_EQ(At(*list, track::kAudio1, 1)->GetPosition(), 50);
    EXPECT_TRUE(list->VerifyTimes(false, true));
    ClipInserter().RestoreClips(*list, *restore);
    EXPECT_EQ(Describe(*list), before);
}

TEST_F(ClipInserterTest, ASpeedChangeThatLosesItsClipRefitsAndTouchesNoOtherClip) {
    // A one-frame scene before a gap: slowing it down pushes it into the next block, which
    // removes it. The clips that remain keep their speed and their transition is fitted again.
    RefPtr<ClipList> list = Movie1({Scene(0, 1, track::kVideo1, "/media/a.avi", 500, 0), Scene(10, 100),
                                    Transition(110, 30), Scene(110, 100, track::kVideo1, "/media/c.avi", 500, 0)});
    list->FixTimes();
    // Moves each clip but the first 10 frames further right, so the gap after the one-frame scene
    // gets wider while the joined clips keep their distance to each other.
    for (auto& clip : list->Clips()) clip->SetPosition(clip->GetPosition() + (clip.Get() == list->Clips().front().Get() ? 0 : 10));
    list->UpdateTimes();
    ASSERT_TRUE(list->VerifyTimes(false, true));
    list->GetClipByIndex(0, false)->SetSelected(true);
    Counter counter;
    // The counter lives on the stack and is taken off the list again right after the edit, so the
    // list keeps no pointer to it.
    list->Subscribe(&counter);
    EXPECT_TRUE(ClipInserter().SetSpeed(*list, 0.05f, nullptr));
    list->Unsubscribe(&counter);
    EXPECT_GE(counter.count, 1);
    for (const auto& clip : list->Clips()) {
        if (clip->IsTransition()) continue;
        // Written so that it holds whether or not the slowed scene is still there: if it is, it
        // has the new speed, and the others have kept theirs.
        EXPECT_FLOAT_EQ(clip->GetSpeed(), clip->GetName() == "/media/a.avi" ? 0.05f : 1.0f);
    }
    EXPECT_TRUE(list->VerifyTimes(false, true));
}

TEST_F(ClipInserterTest, SpeedOnALockedPairChangesEverySelectedScene) {
    RefPtr<ClipList> list = Movie1({Scene(0, 100, track::kVideo1, "/media/a.avi", 300, 0),
                                    Scene(100, 100, track::kVideo1, "/media/b.avi", 300, 0)});
    // A locked sound track changes how picture edits work: they overwrite in place and do not
    // ripple, as moving the picture would part it from its sound.
    list->SetTrackLocked(track::kAudio1, true);
    list->SelectTrack(track::kVideo1, true);
    EXPECT_TRUE(ClipInserter().SetSpeed(*list, 2.0f, nullptr));
    ASSERT_EQ(list->CountClips(track::kVideo1, 0, 0), 2);
    EXPECT_EQ(At(*list, track::kVideo1, 0)->GetDuration(false), 50);
    EXPECT_EQ(At(*list, track::kVideo1, 1)->GetDuration(false), 50);
    // Overwrite: the second clip did not move.
    EXPECT_EQ(At(*list, track::kVideo1, 1)->GetPosition(), 100);
}

TEST_F(ClipInserterTest, DeletingSelectedClipsRipplesOrLeavesGaps) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked pair" : "unlocked pair");
        RefPtr<ClipList> list = WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi"),
                                           Scene(100, 100, track::kVideo1, "/media/b.avi"),
                                           Scene(200, 100, track::kVideo1, "/media/c.avi")});
        if (locked) list->SetTrackLocked(track::kAudio1, true);
        At(*list, track::kVideo1, 1)->SetSelected(true);
        // With the pair locked only the picture is deleted. The sound then keeps all three clips
        // and the picture a gap from 100 to 200.
        if (!locked) At(*list, track::kAudio1, 1)->SetSelected(true);
        const std::string before = Describe(*list);
        RefPtr<ClipList> restore(new ClipList);
        ClipInserter().DeleteList(*list, false, restore.Get());
        EXPECT_EQ(list->CountClips(track::kVideo1, 0, 0), 2);
        EXPECT_EQ(At(*list, track::kVideo1, 1)->GetPosition(), locked ? 200 : 100);
        // The sound of the clip that moved up moves with it, whole.
        ASSERT_EQ(list->CountClips(track::kAudio1, 0, 0), locked ? 3 : 2);
        // The sound of the third scene is item 2 while the middle sound still exists, and item 1
        // once it is gone.
        const Clip* sound = At(*list, track::kAudio1, locked ? 2 : 1);
        EXPECT_EQ(sound->GetName(), "/media/c.avi");
        EXPECT_EQ(sound->GetPosition(), locked ? 200 : 100);
        EXPECT_EQ(sound->GetDuration(false), 100);
        EXPECT_TRUE(list->VerifyTimes(false, true));
        ClipInserter().RestoreClips(*list, *restore);
        EXPECT_EQ(Describe(*list), before);
    }
}

TEST_F(ClipInserterTest, InsertingInsideAVideoClipGoesAfterItAndSplitsNoSound) {
    RefPtr<ClipList> list = WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi"),
                                       Scene(100, 100, track::kVideo1, "/media/b.avi")});
    const std::string before = Describe(*list);
    RefPtr<ClipList> insert = WithSound({Scene(0, 40, track::kVideo1, "/media/new.avi")});
    RefPtr<ClipList> restore(new ClipList);
    // Frame 130 lies 30 frames into the second scene. The scene is not cut there: the new one goes
    // in after its end, at 200.
    ClipInserter().InsertList(*list, *insert, 130, restore.Get());
    EXPECT_TRUE(list->VerifyTimes(false, true));
    ASSERT_EQ(list->CountClips(track::kVideo1, 0, 0), 3);
    EXPECT_EQ(At(*list, track::kVideo1, 2)->GetName(), "/media/new.avi");
    EXPECT_EQ(At(*list, track::kVideo1, 2)->GetPosition(), 200);
    ClipInserter().RestoreClips(*list, *restore);
    EXPECT_EQ(Describe(*list), before);
}

TEST_F(ClipInserterTest, InsertingAtAClipStartRipplesTheRest) {
    RefPtr<ClipList> list = WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi"),
                                       Scene(100, 100, track::kVideo1, "/media/b.avi")});
    RefPtr<ClipList> insert = WithSound({Scene(0, 40, track::kVideo1, "/media/new.avi")});
    // Frame 100 is a cut, so nothing has to give way but the clips behind it: the second pair
    // moves by the 40 frames of the new scene, to 140.
    ClipInserter().InsertList(*list, *insert, 100, nullptr);
    EXPECT_TRUE(list->VerifyTimes(false, true));
    EXPECT_EQ(At(*list, track::kVideo1, 1)->GetName(), "/media/new.avi");
    EXPECT_EQ(At(*list, track::kVideo1, 2)->GetPosition(), 140);
    EXPECT_EQ(At(*list, track::kAudio1, 2)->GetPosition(), 140);
}

TEST_F(ClipInserterTest, AnOverwriteDropIsCutShortByTheNextClip) {
    RefPtr<ClipList> list = Movie1({Scene(0, 100, track::kVideo2, "/media/a.avi"),
                                    Scene(200, 100, track::kVideo2, "/media/b.avi")});
    RefPtr<ClipList> insert(new ClipList);
    insert->AddTail(Scene(0, 150, track::kVideo2, "/media/new.avi").Get());
    insert->UpdateTimes();
    // On this track a drop does not push what follows. The 150 frames would reach from 120 to 270,
    // so the clip is cut at 200, where the next one starts, and keeps 80.
    ClipInserter().InsertList(*list, *insert, 120, nullptr);
    EXPECT_TRUE(list->VerifyTimes(false, true));
    ASSERT_EQ(list->CountClips(track::kVideo2, 0, 0), 3);
    const Clip* dropped = At(*list, track::kVideo2, 1);
    EXPECT_EQ(dropped->GetPosition(), 120);
    EXPECT_EQ(dropped->GetEnd(false), 200);
    EXPECT_EQ(At(*list, track::kVideo2, 2)->GetPosition(), 200);
}

TEST_F(ClipInserterTest, PartsBeforeTimeZeroAreCutAway) {
    RefPtr<ClipList> list(new ClipList);
    RefPtr<ClipList> insert(new ClipList);
    insert->AddTail(Scene(0, 50, track::kVideo2, "/media/new.avi", 500, 100).Get());
    insert->UpdateTimes();
    // At -10 the first 10 of the 50 frames would lie before time zero. They are cut off at the
    // head, so the mark-in goes from 100 to 110 and 40 frames remain.
    ClipInserter().InsertList(*list, *insert, -10, nullptr);
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetClipByIndex(0, false)->GetPosition(), 0);
    EXPECT_EQ(list->GetClipByIndex(0, false)->GetDuration(false), 40);
    EXPECT_EQ(list->GetClipByIndex(0, false)->GetMarkIn(), 110);
}

TEST_F(ClipInserterTest, SplittingTakesBackExactly) {
    RefPtr<ClipList> list = WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi", 300, 20)});
    list->SelectTrack(track::kAll, true);
    const std::string before = Describe(*list);
    RefPtr<ClipList> restore(new ClipList);
    ClipInserter().SplitClips(*list, 30, -1, restore.Get());
    // Picture and sound were both selected, so each becomes two clips.
    ASSERT_EQ(list->GetCount(), 4u);
    EXPECT_EQ(At(*list, track::kVideo1, 1)->GetPosition(), 30);
    // The second part goes on where the first stops: 30 frames after mark-in 20.
    EXPECT_EQ(At(*list, track::kVideo1, 1)->GetMarkIn(), 50);
    EXPECT_TRUE(list->VerifyTimes(false, true));
    ClipInserter().RestoreClips(*list, *restore);
    EXPECT_EQ(Describe(*list), before);
}

TEST_F(ClipInserterTest, TrimmingAnEndRipplesOrEatsTheNextClip) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked pair" : "unlocked pair");
        RefPtr<ClipList> list = WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi", 300, 0),
                                           Scene(100, 100, track::kVideo1, "/media/b.avi", 300, 50)});
        if (locked) list->SetTrackLocked(track::kAudio1, true);
        At(*list, track::kVideo1, 0)->SetSelected(true);
        const std::string before = Describe(*list);
        RefPtr<ClipList> restore(new ClipList);
        // Adds 25 frames at the end of the first scene. Unlocked, the second scene moves to 125
        // whole and ends at 225; locked, it loses its first 25 frames and still ends at 200.
        ClipInserter().Trim(*list, 0, 100, 25, false, 0, restore.Get(), true);
        EXPECT_TRUE(list->VerifyTimes(false, true));
        EXPECT_EQ(At(*list, track::kVideo1, 0)->GetEnd(false), 125);
        const Clip* next = At(*list, track::kVideo1, 1);
        EXPECT_EQ(next->GetPosition(), 125);
        EXPECT_EQ(next->GetEnd(false), locked ? 200 : 225);
        if (!locked) {
            // The following sound moves by the same 25 frames, although only the first picture
            // clip was selected.
            EXPECT_EQ(At(*list, track::kAudio1, 1)->GetPosition(), 125);
        }
        ClipInserter().RestoreClips(*list, *restore);
        EXPECT_EQ(Describe(*list), before);
    }
}

TEST_F(ClipInserterTest, GivingADurationToAClipBeforeADissolveCutsItsOwnEnd) {
    RefPtr<ClipList> list = WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi", 400, 50), Transition(100, 30),
                                       Scene(100, 100, track::kVideo1, "/media/b.avi", 400, 50)});
    At(*list, track::kVideo1, 0)->SetSelected(true);
    At(*list, track::kAudio1, 0)->SetSelected(true);
    const std::string before = Describe(*list, false);
    RefPtr<ClipList> restore(new ClipList);
    // Shorter than the part the dissolve leaves visible: the cut lies before the dissolve's start.
    EXPECT_TRUE(ClipInserter().SetDurations(*list, 20, restore.Get()));
    EXPECT_TRUE(list->VerifyTimes(false, true));
    EXPECT_EQ(At(*list, track::kVideo1, 0)->GetStart(false), 0);
    EXPECT_EQ(At(*list, track::kVideo1, 0)->GetDuration(false), 20);
    // Item 2 is the scene after the dissolve. It has to keep its full length: the frames are taken
    // from the selected scene alone, down to 20.
    EXPECT_EQ(At(*list, track::kVideo1, 2)->GetDuration(false), 100);
    ClipInserter().RestoreClips(*list, *restore);
    EXPECT_EQ(Describe(*list, false), before);
}

}  // namespace fw::test
