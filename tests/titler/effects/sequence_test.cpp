/*
 * Tests the event sequence at three levels: editing, compiling and storing a SEQ_DOC without
 * playing it, the EFFECT_THREAD record that holds one task at a time, and whole runs driven by the
 * SequencePlay fixture. A run needs its channels set, then Play, then repeated Step calls; the
 * steps take an effect through its states while its work routine advances the run position on the
 * shared effect thread. Idle slice, undoer and preferences are process-wide, so the tests that
 * change them put them back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "titler/effects/effect.h"
#include "titler/effects/effect_fields.h"
#include "titler/effects/effect_thread.h"
#include "titler/effects/sequence.h"
#include "titler/klang/kerror.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "titler/model/undoer.h"
#include "titler/render/pixel.h"

namespace fw::titler {
namespace {

using testing::AddRedField;

namespace fs = std::filesystem;

// Screen height in lines. Roll positions are checked in multiples of it, so it has to agree with
// the 576 that SetUp gives to the screen box and the output frame.
constexpr int kH = 576;

// Builds an event with its end condition. The meaning of end_value depends on end_mode: a 1-based
// event number for kEndGoto, a repeat count for kEndLoop, a number of fields for kEndDelay.
KPTR<EFFECT> Event(int type, int end_mode = kEndNone, double end_value = 0) {
    KPTR<NULL_EFFECT> defaults = new NULL_EFFECT;
    KPTR<EFFECT> e = CreateEffectOfType(defaults.get(), type);
    // The factory may hand back the defaults object itself instead of a new effect. Its type is
    // written here in that case, so that the event still reports the type asked for.
    if (e.get() == defaults.get())
        defaults->SetType(type);
    e->end_mode = end_mode;
    e->end_value = end_value;
    return e;
}

// The event indices of the compiled run list.
std::vector<int> RunOrder(const SEQ_DOC& sequence) {
    std::vector<int> order;
    // An event compiled several times gives several entries, so a loop body shows up as a repeated
    // run of indices such as 2, 3, 2, 3.
    for (const auto& item : sequence.RunList())
        order.push_back(item->event_index);
    return order;
}

TEST(Sequence, InsertingAndDeletingEventsKeepsJumpTargets) {
    SEQ_DOC sequence;
    for (int i = 0; i < 4; ++i)
        sequence.SetEvent(i, Event(kEffectTypeReveal).get());
    // Targets are 1-based while SetEvent takes 0-based indices: goto 5, stored at index 4, points
    // at its own event.
    KPTR<EFFECT> jump = Event(kEffectTypeNone, kEndGoto, 5);
    KPTR<EFFECT> first = Event(kEffectTypeNone, kEndGoto, 1);
    sequence.SetEvent(4, jump.get());
    sequence.SetEvent(5, first.get());
    sequence.SetCurrentIndex(2);
    // The empty event goes in at the current index 2. The event numbered 5 becomes number 6 and
    // the target follows it, while number 1 lies before the gap and keeps its place.
    sequence.InsertEvent(nullptr);
    EXPECT_EQ(sequence.Count(), 7);
    EXPECT_EQ(jump->end_value, 6);
    EXPECT_EQ(first->end_value, 1) << "a jump to an event before the new one stays";
    // Deleting index 1 moves the inserted empty event from index 2 down to 1 and turns target 6
    // back into 5.
    sequence.DeleteEvent(1);
    EXPECT_EQ(jump->end_value, 5);
    EXPECT_EQ(first->end_value, 1);
    EXPECT_TRUE(SEQ_DOC::IsEmptyEvent(sequence.GetEvent(1)));
    // Empty events at the end go before the sequence is stored or played.
    sequence.GetEvent(9, true);
    EXPECT_EQ(sequence.Count(), 10);
    sequence.TrimEmptyEvents();
    EXPECT_EQ(sequence.Count(), 6);
}

TEST(Sequence, CompilesJumpsLoopsSkipsAndTimeCodeFillers) {
    struct Case {
        const char* name;
        std::vector<KPTR<EFFECT>> events;
        std::vector<int> order;
        // Where play goes on after the last entry, or -1 when the run list has no way back.
        int loop_back;
    };
    const int R = kEffectTypeReveal, N = kEffectTypeNone;
    std::vector<Case> cases;
    // The goto leaves no entry of its own. Its target, event 0, is listed once more after 0, 1, 2,
    // and play then returns to position 1, which gives 0 1 2 0 1 2 0 and so on.
    cases.push_back({"a last goto 1 repeats the first event, then goes on from the second",
                     {Event(R), Event(R), Event(R), Event(N, kEndGoto, 1)}, {0, 1, 2, 0}, 1});
    // The loop event leaves no entry, but the kEndEnd event that closes the body does, once after
    // the last pass. That is why event 4 follows the three passes here, and why event 3 is still
    // listed when the count is 0.
    cases.push_back({"loop 3 compiles the body three times",
                     {Event(R), Event(N, kEndLoop, 3), Event(R), Event(R), Event(N, kEndEnd), Event(R)},
                     {0, 2, 3, 2, 3, 2, 3, 4, 5}, -1});
    cases.push_back({"loop 0 skips the body",
                     {Event(R), Event(N, kEndLoop, 0), Event(R), Event(N, kEndEnd), Event(R)}, {0, 3, 4}, -1});
    // The event with kEndSkip is left out and compiling goes on behind it. The event of type 18
    // adds no entry either, and nothing after it is compiled.
    cases.push_back({"skip and repeat_thru", {Event(R), Event(R, kEndSkip), Event(R), Event(18), Event(R)}, {0, 2}, -1});
    // Index 1 jumps to number 3, which is index 2, and that jumps back to number 2. Neither adds
    // an entry, so the compiler has to notice the cycle in order to return at all.
    cases.push_back({"a cycle of jumps ends compiling",
                     {Event(R), Event(N, kEndGoto, 3), Event(N, kEndGoto, 2)}, {0}, -1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SEQ_DOC sequence;
        for (std::size_t i = 0; i < c.events.size(); ++i)
            sequence.SetEvent(int(i), c.events[i].get());
        sequence.Compile();
        EXPECT_EQ(RunOrder(sequence), c.order);
        EXPECT_EQ(sequence.LoopBackIndex(), c.loop_back);
    }

    // Two timed events with a gap between them get a clear between them.
    SEQ_DOC timed;
    KPTR<EFFECT> a = Event(R, kEndTcode), b = Event(R, kEndTcode);
    // The events cover 0 to 100 and 250 to 300. The run list becomes event, clear, event, clear:
    // the first filler spans the gap from 100 to 250 and the second follows the last event.
    a->timecode_a = 0, a->timecode_b = 100;
    b->timecode_a = 250, b->timecode_b = 300;
    timed.SetEvent(0, a.get());
    timed.SetEvent(1, b.get());
    timed.Compile();
    ASSERT_EQ(timed.RunList().size(), 4u);
    const EFFECT& gap = *timed.RunList()[1]->effect;
    EXPECT_EQ(gap.GetType(), kEffectTypeClear);
    EXPECT_EQ(gap.timecode_a, 100);
    EXPECT_EQ(gap.timecode_b, 250);
    EXPECT_EQ(timed.RunList()[3]->effect->GetType(), kEffectTypeClear) << "the last timed event ends in a clear";
    EXPECT_EQ(timed.RunList()[3]->effect->timecode_a, 250);
    // Each entry asks for the effect before it.
    EXPECT_EQ(timed.GetPreviousEffect(timed.RunList()[0].get()), nullptr);
    // The lookup goes by run list position and not by event index, so the second event's
    // predecessor is the filler and not event 0.
    EXPECT_EQ(timed.GetPreviousEffect(timed.RunList()[2].get()), &gap);
    // An item that is not in the run list throws; a null result is kept for the first entry, which
    // has no predecessor.
    SEQ_ITEM stranger;
    EXPECT_THROW(timed.GetPreviousEffect(&stranger), std::invalid_argument);
}

TEST(Sequence, AStoredSequenceReadsBackWithItsEventsAndWithoutTrailingEmptyOnes) {
    // The process id keeps test processes that run at the same time from writing to each other's
    // file.
    const fs::path file = fs::temp_directory_path() / ("fw-sequence-" + std::to_string(::getpid()) + ".seq");
    SEQ_DOC sequence;
    KPTR<EFFECT> roll = Event(kEffectTypeRoll, kEndDelay, 120);
    roll->SetLabel("credits");
    roll->SetSpeedValue(3.5);
    roll->SetSpeedUnit(kUnitSeconds);
    KPTR<EFFECT> crawl = Event(kEffectTypeCrawl, kEndPause);
    static_cast<CRAWL*>(crawl.get())->row_speed_values[2] = 2.0;
    static_cast<CRAWL*>(crawl.get())->row_speed_units[2] = kUnitFrames;
    sequence.SetEvent(0, roll.get());
    sequence.SetEvent(1, crawl.get());
    sequence.SetEvent(2, Event(kEffectTypeReveal, kEndGoto, 1).get());
    sequence.GetEvent(5, true);
    // Saving trims the sequence in memory as well as in the file: GetEvent(5, true) made six
    // events, and three are left afterwards.
    ASSERT_TRUE(sequence.SaveToFile(file.string(), true));
    EXPECT_EQ(sequence.Count(), 3);

    SEQ_DOC read;
    // One event is already there, so file events 0, 1 and 2 are expected at indices 1, 2 and 3.
    read.SetEvent(0, Event(kEffectTypeReveal).get());
    ASSERT_TRUE(read.InsertFile(file.string()));
    ASSERT_EQ(read.Count(), 4) << "the file's events follow those already there";
    const EFFECT& r = *read.GetEvent(1);
    EXPECT_EQ(r.GetType(), kEffectTypeRoll);
    EXPECT_EQ(r.label, "credits");
    EXPECT_EQ(r.end_mode, kEndDelay);
    EXPECT_EQ(r.end_value, 120);
    EXPECT_EQ(r.speed_value, 3.5);
    EXPECT_EQ(r.speed_unit, kUnitSeconds);
    auto* c = dynamic_cast<CRAWL*>(read.GetEvent(2));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->end_mode, kEndPause);
    EXPECT_EQ(c->row_speed_values[2], 2.0);
    EXPECT_EQ(c->row_speed_units[2], kUnitFrames);
    // Row 1 was never set. It shows that the per-row values come back in their own slots and do
    // not spread to neighbouring rows.
    EXPECT_EQ(c->row_speed_units[1], kUnitNone);
    EXPECT_EQ(read.GetEvent(3)->end_mode, kEndGoto);

    // A file that is no sequence leaves the sequence as it was.
    {
        // Overwrites the stored sequence under the same name, so the next insert finds a file that
        // opens but cannot be read as a sequence.
        std::FILE* junk = std::fopen(file.string().c_str(), "wb");
        std::fputs("not a sequence", junk);
        std::fclose(junk);
    }
    EXPECT_FALSE(read.InsertFile(file.string()));
    EXPECT_EQ(read.Count(), 4);
    EXPECT_FALSE(read.InsertFile((file.string() + ".missing")));
    fs::remove(file);
}

TEST(EffectThreadRecord, RefusesASecondTaskAndReportsHowATaskEnded) {
    EFFECT_THREAD thread;
    std::atomic<bool> go{false}, ran{false};
    // Spins until go is set, which keeps the worker occupied for certain while the second task is
    // offered.
    FUNCTION_TASK waits([&] {
        while (!go.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ran = true;
    });
    ASSERT_TRUE(thread.Submit(&waits));
    EXPECT_FALSE(thread.HasNoTask());
    // Submit hands the task over but does not start it; the worker begins when it is resumed. The
    // gap between the two calls is where an end request can still keep a task from running.
    thread.ResumeWorker();
    FUNCTION_TASK other([] {});
    // A refused task leaves the outstanding one alone: the refusal is recorded in Status and
    // Message, and the first task still runs to its end below.
    EXPECT_FALSE(thread.Submit(&other));
    EXPECT_EQ(thread.Status(), EFFECT_THREAD::kStatusBusy);
    EXPECT_EQ(thread.Message(), "Effect thread would not terminate");
    go = true;
    ASSERT_TRUE(thread.WaitDone(5000));
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(thread.HasNoTask());

    // A FOLIO_EXCEPTION ends the task as failed and its text becomes the thread's message. The
    // std::runtime_error further down counts as a crash instead. Neither harms the worker, which
    // takes the next task.
    FUNCTION_TASK fails([] { throw FOLIO_EXCEPTION("the roll broke", kErrorShown); });
    ASSERT_TRUE(thread.Submit(&fails));
    // The busy status left by the refused task must be gone once a new task is accepted, or it
    // could be mistaken for this task's result.
    EXPECT_EQ(thread.Status(), EFFECT_THREAD::kStatusOk);
    thread.ResumeWorker();
    ASSERT_TRUE(thread.WaitDone(5000));
    EXPECT_EQ(thread.Status(), EFFECT_THREAD::kStatusFailed);
    EXPECT_EQ(thread.Message(), "the roll broke");

    FUNCTION_TASK crashes([] { throw std::runtime_error("bad access"); });
    ASSERT_TRUE(thread.Submit(&crashes));
    thread.ResumeWorker();
    ASSERT_TRUE(thread.WaitDone(5000));
    EXPECT_EQ(thread.Status(), EFFECT_THREAD::kStatusCrashed);
}

TEST(EffectThreadRecord, EndsARunningTaskThatWatchesItsEndRequest) {
    std::atomic<int> rounds{0};
    {
        EFFECT_THREAD thread;
        // Ending is cooperative: the task has to poll EndRequested itself. Its 1 ms sleep bounds
        // how long a request goes unnoticed.
        FUNCTION_TASK endless([&] {
            while (!thread.EndRequested()) {
                ++rounds;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        ASSERT_TRUE(thread.Submit(&endless));
        thread.ResumeWorker();
        // Waits for a first round so that Abandon meets a task that is really running and not one
        // that has yet to start.
        while (rounds.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FUNCTION_TASK not_it([] {});
        // Abandoning a task that is not the outstanding one succeeds at once, even with a wait of
        // 0 ms, and must not disturb the one that runs.
        EXPECT_TRUE(thread.Abandon(&not_it, 0)) << "only the outstanding task is ended";
        EXPECT_FALSE(thread.HasNoTask());
        EXPECT_TRUE(thread.Abandon(&endless, 5000));
        EXPECT_TRUE(thread.HasNoTask());
        // A task whose end was asked for before it ran is not run.
        std::atomic<bool> ran{false};
        FUNCTION_TASK late([&] { ran = true; });
        ASSERT_TRUE(thread.Submit(&late));
        thread.RequestEnd();
        thread.ResumeWorker();
        ASSERT_TRUE(thread.WaitDone(5000));
        EXPECT_FALSE(ran.load());
    }
    // The record is gone: its worker was joined, so the count no longer moves.
    const int after = rounds.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(rounds.load(), after);
}

// Holds two fresh documents and a sequence that has them as its channels. Tests add text to
// preview, set events, call Play and then step the sequence to its end.
struct SequencePlay : ::testing::Test {
    void SetUp() override {
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        // The slice lives outside the fixture and would outlast the test, which is why TearDown
        // sets 50 again.
        SetRenderIdleSlice(0);
        program.OnNewDocument();
        preview.OnNewDocument();
        // The sequence is given addresses, and a run to air makes the two documents change roles.
        // The members program and preview keep their names, so tests compare GetProgramDoc() with
        // &preview to see that a graphic went out.
        sequence.SetChannels(&program, &preview);
    }
    void TearDown() override { SetRenderIdleSlice(50); }

    // A roll of two screens that crosses them in a few fields.
    KPTR<EFFECT> FastRoll() {
        AddRedField(preview, "ONE", 188, 0);
        // Places the second text one screen height away from the first: 188 - 576 = -388.
        AddRedField(preview, "TWO", 188 - kH, 288 - 2 * kH);
        KPTR<EFFECT> roll = Event(kEffectTypeRoll);
        roll->scope = kScopeAll;
        // 2 * 576 = 1152 lines a frame is 576 lines a field, so the whole distance of 1152 lines
        // takes about two fields.
        roll->SetSpeedValue(2 * kH);
        roll->SetSpeedUnit(kUnitLinesPerFrame);
        return roll;
    }
    // Steps the sequence until it ends; the effect states met on the way, each once in a row.
    std::vector<int> PlayToEnd(EFFECT* watched, int limit_ms = 10000) {
        std::vector<int> states;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (sequence.Step() && std::chrono::steady_clock::now() < until)
            if (watched && (states.empty() || states.back() != watched->state))
                states.push_back(watched->state);
        return states;
    }

    // Declared before the sequence, so that the sequence is destroyed first, while the documents
    // it points to still exist.
    KGEN_DOC program, preview;
    SEQ_DOC sequence;
};

TEST_F(SequencePlay, ARollPlayedInRealTimeRunsToItsLastScreenAndGoesToAir) {
    KPTR<EFFECT> roll = FastRoll();
    sequence.SetEvent(0, roll.get());
    sequence.Play(0);
    ASSERT_TRUE(sequence.IsRunning());
    EXPECT_EQ(sequence.RunState(), SEQ_DOC::kRunEvent);
    PlayToEnd(nullptr);
    EXPECT_FALSE(sequence.IsRunning());
    EXPECT_TRUE(roll->Played());
    EXPECT_FALSE(roll->Failed()) << roll->error_text;
    // A roll's position is counted in lines: two screens of 576 make 1152.
    EXPECT_EQ(roll->RunPosition(), 2 * kH) << "the work routine reached the last screen";
    EXPECT_EQ(roll->RunPositionB(), 2 * kH);
    EXPECT_EQ(sequence.GetProgramDoc(), &preview) << "the roll's graphic went to air";
    EXPECT_EQ(sequence.GetPreviewDoc(), &program);
    // One past the played event, the place from which the sequence would go on.
    EXPECT_EQ(sequence.CurrentIndex(), 1);
    ASSERT_TRUE(EFFECT_THREAD::Shared());
    EXPECT_TRUE(EFFECT_THREAD::Shared()->HasNoTask());
    EXPECT_EQ(roll->state, 0);
}

TEST_F(SequencePlay, ACrawlPlayedInRealTimeRunsUntilItsTextHasLeft) {
    AddRedField(preview, "NEWS", 100, 0);
    KPTR<EFFECT> crawl = Event(kEffectTypeCrawl);
    crawl->SetSpeedValue(2);  // across its length in 4 fields
    crawl->SetSpeedUnit(kUnitFrames);
    sequence.SetEvent(0, crawl.get());
    sequence.Play(0);
    PlayToEnd(nullptr);
    EXPECT_FALSE(crawl->Failed()) << crawl->error_text;
    EXPECT_TRUE(crawl->Played());
    EXPECT_GT(crawl->RunPositionB(), 720) << "the frame's width and the text's";
    // RunPosition is the distance covered and RunPositionB the distance to cover; they are equal
    // when the text has left the frame.
    EXPECT_EQ(crawl->RunPosition(), crawl->RunPositionB());
    EXPECT_EQ(sequence.GetProgramDoc(), &preview);
    EXPECT_EQ(static_cast<CRAWL*>(crawl.get())->RowCount(), 0) << "its rows go with the run";
}

TEST_F(SequencePlay, UndoRecordingStopsForARunToAirButNotForFramesRenderedForAClient) {
    UNDOER undoer;
    // The undoer is process-wide and the one set here is local to the test, so the earlier pointer
    // is kept for the last line.
    UNDOER* saved = GetUndoer();
    SetUndoer(&undoer);
    undoer.Enable();
    AddRedField(preview, "ABC", 100, 0);
    KPTR<EFFECT> reveal = Event(kEffectTypeReveal);
    reveal->SetSpeedValue(1);
    reveal->SetSpeedUnit(kUnitFrames);
    sequence.SetEvent(0, reveal.get());
    // Its address alone marks the run as rendered for a client; the value is not looked at here.
    int client = 0;
    sequence.Play(0, &client);
    EXPECT_TRUE(undoer.IsEnabled());
    PlayToEnd(nullptr);
    sequence.Play(0);
    EXPECT_TRUE(sequence.IsRunning());
    EXPECT_FALSE(undoer.IsEnabled()) << "off while the sequence plays to air";
    PlayToEnd(nullptr);
    EXPECT_TRUE(undoer.IsEnabled()) << "on again after the run";
    // Has to run before undoer goes out of scope, or the process-wide pointer would refer to a
    // destroyed object. The checks above are EXPECTs, not ASSERTs, so a failed one does not skip
    // this line.
    SetUndoer(saved);
}

TEST_F(SequencePlay, StoppingARunningRollEndsItsWorkAndTheRun) {
    KPTR<EFFECT> roll = FastRoll();
    roll->SetSpeedValue(1);  // half a line a field: minutes to roll
    sequence.SetEvent(0, roll.get());
    sequence.Play(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Steps until the roll has moved by at least one line, so that the stop below hits a work
    // routine in motion and not one that is still being prepared.
    while (sequence.Step() && roll->RunPosition() < 1 && std::chrono::steady_clock::now() < until) {
    }
    ASSERT_TRUE(sequence.IsRunning());
    EXPECT_EQ(roll->state, 7);
    EXPECT_EQ(roll->RunStatus(), 4);
    EXPECT_FALSE(EFFECT_THREAD::Shared()->HasNoTask()) << "the roll moves on the effect thread";
    // Read once into a variable because the effect thread keeps moving the position; two separate
    // reads could give different values.
    const double reached = roll->RunPosition();
    EXPECT_GT(reached, 0);
    EXPECT_LT(reached, 2 * kH);

    // Asks for the end but does not finish the run by itself; the steps in PlayToEnd carry it out.
    sequence.ForceFinish();
    PlayToEnd(nullptr, 2000);
    EXPECT_FALSE(sequence.IsRunning());
    EXPECT_TRUE(EFFECT_THREAD::Shared()->HasNoTask()) << "stopping ended the work routine";
    EXPECT_EQ(roll->state, 0);
    EXPECT_EQ(roll->RunStatus(), 1);
    EXPECT_LT(roll->RunPosition(), 2 * kH);
    // A roll that played was taken to air when the run was cut short.
    EXPECT_EQ(sequence.GetProgramDoc(), &preview);
    // It plays again from the start.
    sequence.SetChannels(&program, &preview);
    roll->SetSpeedValue(2 * kH);
    sequence.Play(0);
    PlayToEnd(nullptr);
    EXPECT_EQ(roll->RunPosition(), 2 * kH);
}

TEST_F(SequencePlay, AnEffectGoesThroughItsRunStatesAndStopsMidRun) {
    AddRedField(preview, "ABCDE", 100, 0);
    KPTR<EFFECT> reveal = Event(kEffectTypeReveal);
    reveal->SetSpeedValue(2);
    reveal->SetSpeedUnit(kUnitFrames);
    sequence.SetEvent(0, reveal.get());
    sequence.Compile();
    // The run list is filled by Compile, so that call has to come first. The pointer refers to an
    // entry the list owns and is used for both starts below.
    SEQ_ITEM* item = sequence.RunList()[0].get();
    EXPECT_EQ(reveal->RunStatus(), 1);
    reveal->Start(&sequence, item);
    std::vector<int> states{reveal->state};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reveal->state != 10 && std::chrono::steady_clock::now() < until) {
        // Driven by hand, the effect stops at state 7 with status 3 until it is released; Release
        // takes it to status 4 within the same state. The flag keeps the test from releasing it
        // twice.
        if (reveal->state == 7 && !reveal->released) {
            EXPECT_EQ(reveal->RunStatus(), 3) << "running, waiting for release";
            reveal->Release();
            EXPECT_EQ(reveal->RunStatus(), 4);
        }
        ASSERT_TRUE(reveal->Step());
        if (states.back() != reveal->state)
            states.push_back(reveal->state);
    }
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 6, 7, 10}));
    EXPECT_EQ(reveal->RunStatus(), 5);
    EXPECT_TRUE(reveal->Played());
    // A reveal's position is a fraction that ends at 1, unlike a roll's, which is counted in
    // lines.
    EXPECT_EQ(reveal->RunPosition(), 1) << "the run timed the reveal to its end";
    // State 10 means finished but not yet idle: Stop is what returns the effect to state 0, after
    // which Step has nothing to do and returns false.
    reveal->Stop();
    EXPECT_EQ(reveal->state, 0);
    EXPECT_FALSE(reveal->Step()) << "idle";
    for (LETTER* l = preview.GetTextField()->FirstLetter(); l; l = l->NextLetter())
        EXPECT_TRUE(l->Visible()) << "every letter shows again after the reveal";

    // Stopped while it runs: the work routine ends and the letters show again.
    reveal->SetSpeedValue(1000);
    reveal->Start(&sequence, item);
    while (reveal->state != 7 || reveal->RunPosition() <= 0) {
        // The effect waits in state 7 until it is released, so this call is what lets the position
        // leave 0 and the loop end.
        if (reveal->state == 7)
            reveal->Release();
        reveal->Step();
    }
    EXPECT_LT(reveal->RunPosition(), 1);
    reveal->Stop();
    EXPECT_EQ(reveal->state, 0);
    EXPECT_TRUE(EFFECT_THREAD::Shared()->HasNoTask());
    for (LETTER* l = preview.GetTextField()->FirstLetter(); l; l = l->NextLetter())
        EXPECT_TRUE(l->Visible());
}

TEST_F(SequencePlay, APausedEventPlaysOnlyWhenTheSequenceHasAView) {
    AddRedField(preview, "ABCDE", 100, 0);
    KPTR<EFFECT> reveal = Event(kEffectTypeReveal);
    reveal->SetSpeedValue(1);
    reveal->SetSpeedUnit(kUnitFrames);
    KPTR<EFFECT> paused = Event(kEffectTypeReveal, kEndPause);
    paused->SetSpeedValue(1);
    paused->SetSpeedUnit(kUnitFrames);
    sequence.SetEvent(0, reveal.get());
    sequence.SetEvent(1, paused.get());
    sequence.Play(0);
    PlayToEnd(nullptr);
    EXPECT_TRUE(reveal->Played());
    EXPECT_FALSE(paused->Played()) << "without a view the paused event does not start";
    // The sequence stops in front of the paused event at index 1 and not behind it.
    EXPECT_EQ(sequence.CurrentIndex(), 1);

    sequence.SetViewVisible(true);
    // Plays from the first event again, so the sequence reaches the paused one by going on from
    // its predecessor, as in the run above.
    sequence.Play(0);
    PlayToEnd(nullptr);
    EXPECT_TRUE(paused->Played()) << "with a view the sequence goes on to it";
    EXPECT_EQ(sequence.CurrentIndex(), 2);
}

TEST_F(SequencePlay, AnEventLoadsTheGraphicItsLabelNames) {
    const fs::path folder = fs::temp_directory_path() / ("fw-sequence-play-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    KGEN_DOC title;
    title.OnNewDocument();
    AddRedField(title, "LOADED", 100, 0);
    {
        // The inner scope ends the file object before the sequence opens the same file for
        // reading.
        CFile file;
        ASSERT_TRUE(file.Open((folder / "news.kx").string(), CFile::modeCreate | CFile::modeWrite));
        ASSERT_TRUE(StoreDocumentImage(&title, &file));
    }
    {
        std::FILE* junk = std::fopen((folder / "junk.kx").string().c_str(), "wb");
        std::fputs("no title here", junk);
        std::fclose(junk);
    }
    sequence.SetGraphicFolder(folder.string());
    KPTR<EFFECT> missing = Event(kEffectTypeReveal);
    missing->SetLabel("nowhere");
    KPTR<EFFECT> loaded = Event(kEffectTypeReveal);
    // The label is the file name without its extension: "news" in the graphic folder stands for
    // news.kx.
    loaded->SetLabel("news");
    loaded->SetSpeedValue(1);
    loaded->SetSpeedUnit(kUnitFrames);
    sequence.SetEvent(0, missing.get());
    sequence.SetEvent(1, loaded.get());
    sequence.Play(0);
    PlayToEnd(nullptr);
    EXPECT_FALSE(missing->Failed()) << "a graphic that is not found passes the event";
    EXPECT_FALSE(missing->Played());
    EXPECT_TRUE(loaded->Played());
    ASSERT_TRUE(sequence.GetProgramDoc()->GetTextField());
    EXPECT_EQ(sequence.GetProgramDoc()->GetText(), title.GetText());
    // Guards the comparison above, which two documents without any text would pass as well.
    EXPECT_NE(title.GetText().find("LOADE"), std::string::npos);

    // A file that is no title fails the event when missing pictures are to be reported.
    PREFERENCE::Get()->prompt_if_file_components_not_found = 1;
    KPTR<EFFECT> junk = Event(kEffectTypeReveal);
    junk->SetLabel("junk");
    // A second sequence on the same documents, so that its reports come from this one event.
    SEQ_DOC other;
    other.SetChannels(&program, &preview);
    other.SetGraphicFolder(folder.string());
    other.SetEvent(0, junk.get());
    other.Play(0);
    while (other.Step()) {
    }
    // Put back before the checks, because a failing ASSERT leaves the test at once and later tests
    // would then run with the changed preference.
    PREFERENCE::Get()->prompt_if_file_components_not_found = 0;
    EXPECT_TRUE(junk->Failed());
    ASSERT_FALSE(other.Reports().empty());
    EXPECT_NE(other.Reports().back().find("\"junk\""), std::string::npos) << other.Reports().back();
    EXPECT_FALSE(other.IsRunning());
    fs::remove_all(folder);
}

TEST_F(SequencePlay, AnEventShowsThePreviousEventsPictureInsteadOfRenderingItAgain) {
    AddRedField(preview, "ABCDE", 100, 0);
    KPTR<EFFECT> first = Event(kEffectTypeReveal), second = Event(kEffectTypeReveal);
    for (EFFECT* e : {first.get(), second.get()}) {
        e->SetSpeedValue(1);
        e->SetSpeedUnit(kUnitFrames);
    }
    sequence.SetEvent(0, first.get());
    sequence.SetEvent(1, second.get());
    sequence.Play(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops in the middle of the second event, while its renderings still belong to the run and
    // can be looked at.
    while (sequence.Step() && !(sequence.CurrentEffect() == second.get() && second->state == 7) &&
           std::chrono::steady_clock::now() < until) {
    }
    ASSERT_EQ(second->state, 7);
    auto* linked = dynamic_cast<LINKED_EFFECT_RENDERING*>(second->program_rendering.get());
    ASSERT_TRUE(linked) << "what went to air with the first event is the second's program picture";
    // The documents changed roles after the first event, so its preview picture is now the one on
    // air. Comparing the pointers proves that the second event refers to that same rendering and
    // holds no copy.
    EXPECT_EQ(linked->Source(), first->preview_rendering.get());
    EXPECT_EQ(linked->role_text, "linked 'EFpgm_rendering' (entire graphic) from prev. effect");
    EXPECT_TRUE(linked->HasPicture());
    PlayToEnd(nullptr);
    EXPECT_TRUE(second->Played());
}

TEST(EffectRun, AnEventWithADelayIsDueWhenItsFieldsHavePassed) {
    KPTR<NULL_EFFECT> delayed = new NULL_EFFECT;
    delayed->end_mode = kEndDelay;
    delayed->end_value = 1e6;  // hours of fields
    // The delay is counted without a sequence or run list item, so both may be null here.
    delayed->Start(nullptr, nullptr);
    EXPECT_EQ(delayed->state, 1);
    // The due tick is the starting tick plus 1,000,000. The margin of 1000 allows for fields that
    // pass between Start and this check.
    EXPECT_GE(delayed->due_tick, CurrentFieldTick() + 999000);
    EXPECT_EQ(delayed->IsRunning(), 1);
    delayed->position = 0.5;
    delayed->due_tick = CurrentFieldTick();
    // IsRunning does more than answer: when it finds the event due it also sets moved_at_due, here
    // with the position already at 0.5.
    EXPECT_EQ(delayed->IsRunning(), 0) << "due";
    EXPECT_TRUE(delayed->moved_at_due);
    delayed->end_mode = kEndNone;
    // Works out the due tick again from the current end mode. Without a delay it is no later than
    // now, so the old one does not linger.
    delayed->RearmDue();
    EXPECT_LE(delayed->due_tick, CurrentFieldTick());
    // An event brought in on demand only renders: it never waits for time.
    delayed->end_mode = kEndDelay;
    delayed->RearmDue();
    delayed->on_demand = true;
    EXPECT_EQ(delayed->IsRunning(), 0);
}

}  // namespace
}  // namespace fw::titler
