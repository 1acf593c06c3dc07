/*
 * Drives the clip editing code with long runs of pseudo-random edits, undos and redos.
 * RandomEditor draws plain numbers, and its static Apply turns them into one ClipInserter
 * operation on the list at hand, so the same numbers on the same list can be applied again. Run
 * keeps a stack of done steps and one of undone steps, each with the list as text before and after
 * and the journal that takes it back. Text compared at each undo and redo shows whether the list
 * came back exactly. At the end all remaining steps are undone, which must lead back to the first
 * list.
 */
#include <gtest/gtest.h>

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

// One edit, fully described by its numbers, so that it can be done again exactly.
struct Edit {
    int kind = 0;
    // Raw numbers from 0 to 1048575. Apply reduces them with a remainder to what the list allows,
    // so they mean the same edit only on an equal list.
    int a = 0, b = 0, c = 0, d = 0;
};

// The order must match the cases in Apply, since `kind` picks both the case and the name.
const char* const kEditNames[] = {"insert scene", "insert transition", "delete", "trim", "split", "speed",
                                  "roll",         "durations",         "title",  "overlay"};
constexpr int kEditKinds = 10;
constexpr int kInsertTransition = 1;

class RandomEditor {
public:
    RandomEditor(uint32_t seed, bool transitions) : _random(seed), _transitions(transitions) {}

    // `n` must be above 0. A plain remainder of the generator's value, whose sequence the C++
    // standard fixes, gives the same numbers with any library, which a standard distribution would
    // not promise.
    int Pick(int n) { return static_cast<int>(_random() % static_cast<uint32_t>(n)); }

    Edit Choose(const ClipList& list) {
        Edit edit;
        // Beyond 90 clips the kind is always a deletion, which keeps the list, and the time each
        // comparison takes, from growing without end.
        edit.kind = list.GetCount() > 90 ? 2 : Pick(kEditKinds);
        // Without transitions kind 1 turns into a scene insertion, which is then drawn twice as
        // often as the other kinds.
        if (!_transitions && edit.kind == kInsertTransition) edit.kind = 0;
        edit.a = Pick(1 << 20);
        edit.b = Pick(1 << 20);
        edit.c = Pick(1 << 20);
        edit.d = Pick(1 << 20);
        return edit;
    }

    // Applies `edit` to `list`, recording into `restore`.
    static void Apply(ClipList& list, const Edit& edit, ClipList* restore) {
        ClipInserter inserter;
        list.ClearSelection();
        list.ClearDrawnSelection();
        const int count = static_cast<int>(list.GetCount());
        const Timecode length = list.GetDuration();
        // An empty list has no clip to choose, and the remainder by a count of 0 must not be
        // taken. The cases that use `chosen` return when it is null.
        Clip* chosen = count ? list.GetClipByIndex(edit.a % count, false) : nullptr;
        auto scene_list = [&](int seed, int32_t track_id, bool sound) {
            // Gives 20 to 139 frames. A seed of 100 makes 120 frames of s15.avi from mark-in 40.
            const Timecode duration = 20 + seed % 120;
            const std::string path = "/media/s" + std::to_string(seed % 17) + ".avi";
            RefPtr<Clip> clip = Scene(0, duration, track_id, path, 400, seed % 60);
            return sound ? WithSound({clip}) : Movie1({clip});
        };
        // Each early return in the cases comes before that case selects anything, so skipping the
        // clearing at the end leaves no selection behind.
        switch (edit.kind) {
            case 0: {
                RefPtr<ClipList> insert = scene_list(edit.b, track::kVideo1, edit.c % 3 != 0);
                // The remainder by length + 1 lets the insertion fall on any frame from 0 to the
                // very end of the list.
                inserter.InsertList(list, *insert, length == 0 ? 0 : edit.d % (length + 1), restore);
                break;
            }
            case 1: {
                if (!chosen || chosen->GetTrack() != track::kVideo1 || chosen->IsTransition()) return;
                RefPtr<ClipList> insert = Movie1({Transition(0, 10 + edit.b % 40)});
                // Moved to the cut before the partner is added, so that AddPartnerAudio meets the
                // transition at the time where it will go in.
                insert->ShiftAll(chosen->GetEnd(false));
                // As the placement commands do: the transition gets its sound partner.
                inserter.AddPartnerAudio(list, *insert);
                inserter.InsertList(list, *insert, chosen->GetEnd(false), restore);
                break;
            }
            case 2: {
                if (!chosen) return;
                chosen->SetSelected(true);
                if (edit.b % 2 && chosen->GetPartner()) chosen->GetPartner()->SetSelected(true);
                if (edit.c % 4 == 0) {
                    if (Clip* next = chosen->GetNext(false)) next->SetSelected(true);
                }
                // As the commands do: a clip goes with its partner.
                list.SelectPartners(false);
                inserter.DeleteList(list, edit.d % 5 == 0, restore);
                break;
            }
            case 3: {
                if (!chosen || chosen->IsTransition()) return;
                chosen->SetSelected(true);
                if (chosen->GetPartner()) chosen->GetPartner()->SetSelected(true);
                const bool start = edit.b % 2 == 0;
                // Runs from -30 to 30: a remainder of 0 gives -30 and one of 60 gives 30, so trims
                // both shorten and lengthen.
                const Timecode delta = edit.c % 61 - 30;
                const Timecode at = start ? chosen->GetStartAfterTransition() : chosen->GetEndBeforeTransition();
                inserter.Trim(list, edit.a % count, at, delta, start, edit.d % 4, restore, true);
                break;
            }
            case 4: {
                // This also keeps the divisor of the remainder below at 2 or more.
                if (!chosen || chosen->GetDuration(false) < 3) return;
                chosen->SetSelected(true);
                list.SelectPartners(false);
                // The cut falls at least one frame inside either end, so neither part is empty: a
                // clip of 3 frames at 10 is cut at 11 or 12.
                const Timecode at = chosen->GetStart(false) + 1 + edit.b % (chosen->GetDuration(false) - 1);
                inserter.SplitClips(list, at, chosen->GetSequenceIndex(), restore);
                break;
            }
            case 5: {
                if (!chosen) return;
                chosen->SetSelected(true);
                list.SelectPartners(false);
                // Speed 1 is among them, so a clip changed earlier can return to normal speed.
                const float speeds[] = {0.5f, 2.0f, 1.0f, 1.5f};
                inserter.SetSpeed(list, speeds[edit.b % 4], restore);
                break;
            }
            case 6: {
                if (!chosen || chosen->IsTransition()) return;
                const Clip* next = chosen->GetNext(true);
                // A roll moves the cut that two clips share, so the clip must have a plain
                // neighbour after it.
                if (!next || next->IsTransition()) return;
                inserter.RollEdit(list, edit.a % count, chosen->GetEnd(false), edit.b % 21 - 10, restore);
                break;
            }
            case 7: {
                if (!chosen) return;
                chosen->SetSelected(true);
                list.SelectPartners(false);
                inserter.SetDurations(list, 10 + edit.b % 150, restore);
                break;
            }
            case 8: {
                RefPtr<ClipList> insert =
                    Movie1({MakeClip(asset_type::kGraphic, 0, 20 + edit.b % 100, track::kGraphic, "/media/title.png")});
                inserter.InsertList(list, *insert, length == 0 ? 0 : edit.d % (length + 1), restore);
                break;
            }
            case 9: {
                RefPtr<ClipList> insert = scene_list(edit.b, track::kVideo2, edit.c % 2 == 0);
                inserter.InsertList(list, *insert, length == 0 ? 0 : edit.d % (length + 1), restore);
                break;
            }
        }
        list.ClearSelection();
        list.ClearDrawnSelection();
    }

private:
    std::mt19937 _random;
    bool _transitions;
};

// One edit that can be taken back and done again. `before` is what an undo must give, `after` what
// a redo must give, and `journal` holds the entries that lead back.
struct Step {
    Edit edit;
    std::string before;
    std::string after;
    RefPtr<ClipList> journal;
};

}  // namespace

class ClipInserterRandomTest : public ModelTest {
protected:
    // Returns how many edits left a list that failed its check and were taken back at once, as the
    // command base does; with `strict` there may be none.
    int Run(bool transitions, bool strict);
};

// Stops at the first mismatch, since later steps would start from a wrong list and only repeat the
// failure.
int ClipInserterRandomTest::Run(bool transitions, bool strict) {
    constexpr int kSteps = 10000;
    // The seed is fixed, so a failing step number names the same edit on the next run.
    RandomEditor editor(20261229, transitions);
    RefPtr<ClipList> list = transitions ? WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi", 400, 50),
                                                     Transition(100, 30),
                                                     Scene(100, 100, track::kVideo1, "/media/b.avi", 400, 50)})
                                        : WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi", 400, 50),
                                                     Scene(100, 100, track::kVideo1, "/media/b.avi", 400, 50)});
    list->SetTrackLocked(track::kMusic, true);
    const std::string initial = Describe(*list, false);
    std::vector<Step> done, undone;
    int counts[kEditKinds] = {};
    int taken_back = 0;
    for (int step = 0; step < kSteps; ++step) {
        // Of ten values two ask for an undo and one for a redo. With nothing to undo, the first
        // two try a redo, and with nothing to redo either, a new edit is made.
        const int choice = editor.Pick(10);
        std::string what;
        const std::string previous = Describe(*list, false);
        if (choice < 2 && !done.empty()) {
            Step last = done.back();
            done.pop_back();
            // The undo uses a journal written to an archive and read back, so anything the stored
            // form loses shows up here.
            RefPtr<ClipList> stored = ThroughArchive(*last.journal);
            EXPECT_TRUE(stored);
            if (!stored) return taken_back;
            ClipInserter().RestoreClips(*list, *stored);
            what = std::string("undo of ") + kEditNames[last.edit.kind];
            EXPECT_EQ(Describe(*list, false), last.before) << "step " << step << ": " << what;
            if (Describe(*list, false) != last.before) return taken_back;
            undone.push_back(last);
        } else if (choice < 3 && !undone.empty()) {
            Step again = undone.back();
            undone.pop_back();
            // The redo records a journal of its own; the entries of the first time are not added
            // to.
            again.journal = new ClipList;
            RandomEditor::Apply(*list, again.edit, again.journal.Get());
            what = std::string("redo of ") + kEditNames[again.edit.kind];
            EXPECT_EQ(Describe(*list, false), again.after) << "step " << step << ": " << what;
            if (Describe(*list, false) != again.after) return taken_back;
            done.push_back(again);
        } else {
            Step next;
            next.edit = editor.Choose(*list);
            next.before = Describe(*list, false);
            next.journal = new ClipList;
            RandomEditor::Apply(*list, next.edit, next.journal.Get());
            next.after = Describe(*list, false);
            what = kEditNames[next.edit.kind];
            // Counts the kinds chosen, also when Apply found nothing it could do.
            ++counts[next.edit.kind];
            if (!strict && !list->VerifyTimes(false, true)) {
                RefPtr<ClipList> stored = ThroughArchive(*next.journal);
                EXPECT_TRUE(stored);
                if (!stored) return taken_back;
                ClipInserter().RestoreClips(*list, *stored);
                EXPECT_EQ(Describe(*list, false), next.before) << "step " << step << ": taking back " << what;
                ++taken_back;
                // The list is as it was, so the step does not join `done`, and the undone steps
                // can still be redone.
                continue;
            }
            done.push_back(next);
            // A new edit starts another branch: the undone steps were made from lists that no
            // longer come up.
            undone.clear();
        }
        if (!list->VerifyTimes(false, true)) {
            ADD_FAILURE() << "step " << step << ": " << what << "\nbefore:\n" << previous << "after:\n"
                          << Describe(*list, false);
            return taken_back;
        }
        // Steps 0, 97 and so on to 9991 check a stored copy of the whole list, a small share of
        // the steps.
        if (step % 97 == 0) {
            RefPtr<ClipList> copy = ThroughArchive(*list);
            EXPECT_TRUE(copy);
            if (!copy) return taken_back;
            EXPECT_EQ(Describe(*copy, false), Describe(*list, false)) << "step " << step;
        }
    }
    for (int kind = 0; kind < kEditKinds; ++kind) {
        if (!transitions && kind == kInsertTransition) continue;
        EXPECT_GT(counts[kind], 0) << kEditNames[kind];
    }
    // Takes back what is left, latest first, as each journal fits only the list its own edit left.
    // These journals are used directly, without the archive.
    while (!done.empty()) {
        ClipInserter().RestoreClips(*list, *done.back().journal);
        done.pop_back();
    }
    EXPECT_EQ(Describe(*list, false), initial);
    return taken_back;
}


// Seeded random edits, undos and redos: after each the list passes its own check, every undo
// gives back exactly the list before the edit, a redo gives exactly the list after it, and a
// stored copy reads back equal.
TEST_F(ClipInserterRandomTest, TenThousandEditsUndosAndRedosKeepTheListWhole) {
    // An early return may also give 0, but Run has then already recorded a failure, so it cannot
    // pass unnoticed.
    EXPECT_EQ(Run(false, true), 0);
}

// The same with transitions dropped between the clips and overlapping them. An edit that left a
// list failing its check would be taken back at once by the command base, the list then exactly
// as before it; around overlaps too, no edit may need that.
TEST_F(ClipInserterRandomTest, EditsAroundTransitionsKeepTheListWhole) {
    EXPECT_EQ(Run(true, false), 0);
}

}  // namespace fw::test
