/*
 * Tests the camcorder control in three ways: its static translation of commands, states and time
 * codes, its traffic with the deck over a simulated tape, and the look of its buttons and time
 * code box at several skin sizes. Commands go from the control to the deck in the deck holder;
 * while polling is on, a worker reads the status back and can pass it to the current capturer. A
 * polling control therefore has to end before DestroyDeckHolder is called. The skin cache is
 * shared, so the drawing tests flush it between screen sizes.
 */
#include "app/capture/camcorder_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "app/capture/capture_manager.h"
#include "app/capture/capturer.h"
#include "app/capture/deck.h"
#include "app/foundation/timecode.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/system/clock.h"
#include "platform/ui/ui_test.h"
#include "resources/skin_ids.h"
#include "support/simulated_tape_transport.h"

namespace fw {
namespace {

// The control shown on a capture window, with the skin loaded for a screen of the given size.
struct ShownControl {
    // Members are destroyed in reverse order: the control first, then the window it sits on, and
    // the modules last.
    ResourceModules modules;
    CWnd parent;
    CamcorderCtrl control;
};

// The screen size is set before the modules load and the skin cache is flushed after, so that
// nothing cached for an earlier size is drawn at this one. A failed ASSERT in here ends this
// function alone; a caller that must stop too wraps the call in ASSERT_NO_FATAL_FAILURE.
void ShowControl(SIZE screen, ShownControl* on) {
    test::StartTestUi();
    on->modules.SetScreenSizeForTest(screen);
    ASSERT_TRUE(on->modules.Load());
    GetSkinCache()->Flush();
    ASSERT_TRUE(
        on->parent.CreateEx(0, WC_DEFAULT, "capture", WS_POPUP | WS_VISIBLE, RECT{0, 0, 700, 400}, nullptr, 0));
    ASSERT_TRUE(on->control.Create(&on->parent, 0, 0, ids::kSkinCamcorder));
    on->control.ShowWindow(SW_SHOW);
}

TEST(CamcorderCtrl, WindingWhilePlayingSearchesAndEachStateHasItsIcon) {
    struct Case {
        int command, state, sent;
    };
    // Command 5 goes out as 6 in states 2, 3 and 7, and command 4 as 7 in states 2, 3 and 6; in
    // state 1 both go out as they are. Commands 2 and 14 are not translated even in states 2 and
    // 3.
    const Case cases[] = {{5, 2, 6}, {5, 3, 6}, {5, 7, 6}, {5, 1, 5}, {4, 2, 7},
                          {4, 3, 7}, {4, 6, 7}, {4, 1, 4}, {2, 2, 2}, {14, 3, 14}};
    for (const Case& c : cases)
        EXPECT_EQ(CamcorderCtrl::CommandFor(c.command, c.state), c.sent) << c.command << c.state;
    // Several states share an icon: 2 and 13 show icon 1, 6 and 12 show 5, 7 and 20 show 6. States
    // 0 and 8 show icon 0, the same as state 1.
    const std::pair<int, int> icons[] = {{1, 0}, {2, 1},  {13, 1}, {3, 2},  {4, 3},  {5, 4}, {6, 5}, {12, 5},
                                         {7, 6}, {20, 6}, {15, 7}, {22, 8}, {23, 9}, {8, 0}, {0, 0}};
    for (const auto& [state, icon] : icons)
        EXPECT_EQ(CamcorderCtrl::IconOfState(state), icon) << state;
}

// The state shown under the tape is the deck's word for it, never another window's text that
// happens to share its number.
TEST(CamcorderCtrl, EveryStateTheDeckReportsIsShownByItsOwnName) {
    // The control is not looked at afterwards; showing it loads the resource modules before the
    // names are asked for.
    ShownControl shown;
    ShowControl(SIZE{1280, 800}, &shown);
    const std::pair<int, const char*> names[] = {{Deck::kStop, "Stop"},
                                                 {Deck::kPlay, "Play"},
                                                 {Deck::kPause, "Pause"},
                                                 {Deck::kRewind, "Rewind"},
                                                 {Deck::kFastForward, "Fast forward"},
                                                 {Deck::kSearchForward, "Cue"},
                                                 {Deck::kSearchReverse, "Review"},
                                                 {Deck::kRecord, "Record"}};
    for (const auto& [state, name] : names)
        EXPECT_EQ(GetDeckCommandName(state), name) << state;
}

TEST(CamcorderCtrl, TimeCodesBeyondTheLimitShowNothingAndNegativeOnesLoseTheirSign) {
    Timecode::SetStandardRate(true);
    // Starts as true so that the EXPECT_FALSE below proves the call wrote the flag and did not
    // just leave it alone.
    bool negative = true;
    EXPECT_EQ(CamcorderCtrl::TimecodeText(252001, &negative), "");
    EXPECT_EQ(CamcorderCtrl::TimecodeText(-252001, &negative), "");
    EXPECT_EQ(CamcorderCtrl::TimecodeText(Timecode(0, 1, 0, 3), &negative), Timecode(0, 1, 0, 3).Format());
    EXPECT_FALSE(negative);
    // At 25 frames a second this is -55 frames; the text is that of +55, and the sign comes back
    // through the flag alone.
    const std::string text = CamcorderCtrl::TimecodeText(-Timecode(0, 0, 2, 5), &negative);
    EXPECT_TRUE(negative);
    EXPECT_EQ(text, Timecode(0, 0, 2, 5).Format());
}

// The buttons move the tape, and the status the control polls follows it.
TEST(CamcorderCtrl, TheButtonsMoveTheTapeAndThePolledTimecodeFollowsIt) {
    Timecode::SetStandardRate(true);
    test::SimulatedTapeTransport tape(5000);
    ASSERT_TRUE(GetDeckHolder()->AttachSourceDeviceControl(&tape, nullptr, false, false));
    {
        // The inner block destroys the control, and with it any worker still polling, before the
        // deck holder goes.
        CamcorderCtrl control;
        control.SetPolling(true);
        EXPECT_TRUE(control.IsPolling());
        control.SendTransportCommand(Deck::kPlay);
        EXPECT_EQ(tape.CurrentMode(), test::SimulatedTapeTransport::kPlay);
        // At 25 frames a second 0.7 s is about 17 frames. Asking for at least 10, and for no more
        // than 5 frames' distance from the tape, leaves room for the delay between polls.
        Sleep(700);
        Timecode timecode = 0;
        EXPECT_EQ(control.GetStatus(&timecode), Deck::kPlay);
        EXPECT_GE(timecode, 10);
        EXPECT_NEAR(timecode, tape.Position(), 5);
        // Fast forward while playing cues.
        control.SendTransportCommand(Deck::kFastForward);
        EXPECT_EQ(tape.CurrentMode(), test::SimulatedTapeTransport::kSearchForward);
        control.SendTransportCommand(Deck::kPause);
        // The wait gives the worker time to poll the resting tape. Without it the value kept as
        // paused could still be from the search, and the comparison after the single step would be
        // off.
        Sleep(300);
        const Timecode paused = control.GetTimecode();
        control.SendTransportCommand(Deck::kStepForward);
        Sleep(300);
        EXPECT_EQ(control.GetTimecode(), paused + 1);
        control.SetPolling(false);
        EXPECT_FALSE(control.IsPolling());
        // Without the worker the control reads the deck itself.
        EXPECT_EQ(control.GetStatus(nullptr), Deck::kPause);
    }
    DestroyDeckHolder();
}

// The worker hands each status it polls to the current capturer, but only while it is asked to.
TEST(CamcorderCtrl, TheWorkerHandsThePolledStatusToTheCapturerOnlyWhileAskedTo) {
    Timecode::SetStandardRate(true);
    test::SimulatedTapeTransport tape(5000);
    ASSERT_TRUE(GetDeckHolder()->AttachSourceDeviceControl(&tape, nullptr, false, false));
    // The status arrives on the worker's thread while the test reads the list on its own, so both
    // sides take the lock. Seen returns a copy, which stays valid after the lock is released.
    struct Listener : Capturer {
        void OnTransportStatus(int state, int32_t timecode) override {
            std::lock_guard guard(lock);
            seen.emplace_back(state, timecode);
        }
        std::vector<std::pair<int, int32_t>> Seen() {
            std::lock_guard guard(lock);
            return seen;
        }
        std::mutex lock;
        std::vector<std::pair<int, int32_t>> seen;
    };
    RefPtr<Listener> listener = new Listener;
    GetCaptureManager()->SetCurrentCapturer(listener.Get(), false);
    {
        CamcorderCtrl control;
        control.SetPolling(true);
        control.SendTransportCommand(Deck::kPlay);
        // Waiting for the time code to move proves that the worker has been polling. An empty list
        // before that would say nothing about forwarding.
        EXPECT_TRUE(test::PumpUntil([&] { return control.GetTimecode() >= 5; }));
        EXPECT_TRUE(listener->Seen().empty()) << "not asked to";
        control.SetForwardStatus(true);
        // Waits for a playing status past frame 5 to arrive, not just for any first entry.
        EXPECT_TRUE(test::PumpUntil([&] {
            const auto seen = listener->Seen();
            return !seen.empty() && seen.back().first == Deck::kPlay && seen.back().second > 5;
        }));
        control.SetForwardStatus(false);
        // The count is taken after forwarding is off, but a poll that began earlier may still
        // deliver, hence the allowance of one. Polling is stopped before the second reading so
        // that the list no longer grows.
        const size_t handed = listener->Seen().size();
        control.SetPolling(false);
        EXPECT_LE(listener->Seen().size(), handed + 1) << "at most the poll under way when forwarding stopped";
    }
    DestroyDeckHolder();
    // The listener is still the manager's current capturer here, so the manager is destroyed while
    // the listener is alive.
    DestroyCaptureManager();
}

// The transport buttons are rounded and stand on the control's own panel: at their corners the
// panel shows, enabled and disabled (while a capture runs), at both skin sizes.
TEST(CamcorderCtrl, TheButtonsCornersShowTheControlsPanel) {
    for (const SIZE screen : {SIZE{1024, 768}, SIZE{1920, 1080}}) {
        SCOPED_TRACE(screen.cx);
        ShownControl shown_control;
        ASSERT_NO_FATAL_FAILURE(ShowControl(screen, &shown_control));
        CWnd& parent = shown_control.parent;
        CamcorderCtrl& control = shown_control.control;
        for (const bool busy : {false, true}) {
            SCOPED_TRACE(busy ? "disabled" : "enabled");
            control.SetBusy(busy);
            // RDW_UPDATENOW with RDW_ALLCHILDREN paints the control and its buttons before the
            // call returns, so the pixels read below belong to the new busy state.
            control.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            int buttons = 0;
            for (CWnd* child = control.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
                // The buttons are picked out by their id range, kPlay to kStepForward, and hidden
                // ones are passed over. A button added with an id outside that range would go
                // unchecked.
                if (child->GetDlgCtrlID() < static_cast<int>(CamcorderCtrl::kPlay) ||
                    child->GetDlgCtrlID() > static_cast<int>(CamcorderCtrl::kStepForward) ||
                    !(child->GetStyle() & WS_VISIBLE))
                    continue;
                ++buttons;
                CRect r;
                child->GetClientRect(&r);
                CClientDC face(child);
                // The client rectangle starts at 0, so its last pixel lies at width - 1 and height
                // - 1. The top left and bottom right corners are the two sampled.
                for (const POINT corner : {POINT{0, 0}, POINT{r.Width() - 1, r.Height() - 1}})
                    EXPECT_EQ(face.GetPixel(corner.x, corner.y), GetThemeColor("panel"))
                        << "button " << child->GetDlgCtrlID() << " at " << corner.x << "," << corner.y;
            }
            // Guards against a loop that found no buttons and so checked nothing.
            EXPECT_GE(buttons, 7);
        }
        // The windows go before the skin cache is flushed, and the modules go after it, at the end
        // of the loop body.
        control.DestroyWindow();
        parent.DestroyWindow();
        GetSkinCache()->Flush();
    }
}

// The time code's box holds the whole of the longest time code in the fixed font at every skin
// size: a box narrower than the text cuts its first digit off.
TEST(CamcorderCtrl, TheWholeTimecodeFitsItsBox) {
    Timecode::SetStandardRate(false);
    // The second text is the time code at the limit itself, which must still be shown; the check
    // for empty text below depends on that. TimecodeText also takes a null flag pointer.
    const std::string texts[] = {Timecode(0).Format(),
                                 CamcorderCtrl::TimecodeText(Timecode(CamcorderCtrl::kTimecodeLimit), nullptr)};
    for (const SIZE screen : {SIZE{800, 600}, SIZE{1280, 800}, SIZE{1920, 1080}, SIZE{1600, 1200}}) {
        SCOPED_TRACE(screen.cx);
        ShownControl shown_control;
        ASSERT_NO_FATAL_FAILURE(ShowControl(screen, &shown_control));
        CamcorderCtrl& control = shown_control.control;
        Fonts* fonts = GetFonts();
        ASSERT_NE(fonts, nullptr);
        const RECT box = control.TimecodeRect();
        for (const std::string& text : texts) {
            ASSERT_FALSE(text.empty());
            const RECT measured = fonts->MeasureText(text, fonts->GetFixedFont(), box, false);
            EXPECT_LE(measured.right - measured.left, box.right - box.left) << text;
            EXPECT_LE(measured.bottom - measured.top, box.bottom - box.top) << text;
            // A measured width of 0 would pass the two checks above without the text having been
            // measured at all.
            EXPECT_GT(measured.right - measured.left, 0) << text;
        }
        control.DestroyWindow();
        shown_control.parent.DestroyWindow();
        GetSkinCache()->Flush();
    }
}

// Whichever buttons the deck lets the control show, the row of them stands centred across it.
TEST(CamcorderCtrl, TheShownTransportRowStandsCentred) {
    Timecode::SetStandardRate(false);
    test::SimulatedTapeTransport tape(5000);
    ASSERT_TRUE(GetDeckHolder()->AttachSourceDeviceControl(&tape, nullptr, false, false));
    for (const SIZE screen : {SIZE{1024, 768}, SIZE{1920, 1080}}) {
        SCOPED_TRACE(screen.cx);
        ShownControl shown_control;
        ASSERT_NO_FATAL_FAILURE(ShowControl(screen, &shown_control));
        CWnd& parent = shown_control.parent;
        CamcorderCtrl& control = shown_control.control;
        control.SendTransportCommand(Deck::kStop);
        CRect client;
        control.GetClientRect(&client);
        // The starting values are the extremes, so the first visible button replaces both. They
        // mean nothing until a button is found, which the check on shown settles before they are
        // used.
        LONG left = INT_MAX, right = INT_MIN;
        int shown = 0;
        for (CWnd* child = control.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
            const int id = child->GetDlgCtrlID();
            if (id < static_cast<int>(CamcorderCtrl::kPlay) || id > static_cast<int>(CamcorderCtrl::kStepForward) ||
                !(child->GetStyle() & WS_VISIBLE))
                continue;
            CRect r;
            child->GetWindowRect(&r);
            // GetWindowRect gives screen coordinates; they are turned into the control's own so
            // that they can be compared with its client width.
            control.ScreenToClient(&r);
            left = std::min(left, r.left);
            right = std::max(right, r.right);
            ++shown;
        }
        ASSERT_GE(shown, 7);
        // Both halves are whole-number divisions, so a pixel of difference is allowed. A row from
        // 10 to 201 in a width of 212 has margins of 10 and 11 and gives 105 against 106, which
        // passes.
        EXPECT_LE(std::abs((left + right) / 2 - client.Width() / 2), 1) << left << " to " << right;
        control.DestroyWindow();
        parent.DestroyWindow();
        GetSkinCache()->Flush();
    }
    DestroyDeckHolder();
}

// A stop asked right after the start is never lost, and the worker is gone when polling is off.
TEST(CamcorderCtrl, PollingSwitchedOffAtOnceEndsTheWorker) {
    // Many rounds are run because the stop may reach the worker at any point of its start, and a
    // single round could miss the bad moment.
    for (int i = 0; i < 50; ++i) {
        CamcorderCtrl control;
        control.SetPolling(true);
        control.SetPolling(false);
        ASSERT_FALSE(control.IsPolling()) << i;
    }
    CamcorderCtrl dropped;
    dropped.SetPolling(true);  // the destructor ends it
}

}  // namespace
}  // namespace fw
