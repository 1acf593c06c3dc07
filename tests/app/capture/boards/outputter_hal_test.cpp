/*
 * Drives the HAL board outputter against a simulated board, from opening through building an edit
 * list to playback and closing. The order is Open, ListReset, ListBegin, ListAdd for each piece,
 * ListEnd, Seek, Play, Stop and Close, with the board's parameters and call log checked between
 * steps. The fixture resets the process-wide state the tests touch: settings, HAL globals,
 * registry and clock speed. Playback is judged both by the messages that reach a counting window
 * and by decoding the file the board wrote.
 */
#include "app/capture/boards/outputter_hal.h"

#include <gtest/gtest.h>

#include "app/capture/boards/capturer_hal.h"
#include "app/capture/boards/hal_ids.h"
#include "app/capture/boards/hal_shared.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/graph/graph_controller.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "platform/ui/app.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/simulated_hal.h"
#include "support/test_home.h"

namespace fw {
namespace {

using test::SimulatedHal;
using test::SimulatedHalOptions;

// The player's window: counts the end-of-movie messages that reach it.
class PlayerWindow : public CWnd {
public:
    int done = 0;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        // The message is counted and then still handed to the base class like any other.
        if (message == kMsgPlaybackDone)
            ++done;
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

class OutputterHalTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        CloseRegistry();
        // The settings are loaded before SetSettings publishes them, and the HAL globals are reset
        // so that no mode left by an earlier test is carried in.
        _settings.Load();
        SetSettings(&_settings);
        ResetHalGlobals();
        Timecode::SetStandardRate(true);
        ASSERT_TRUE(_window.CreateEx(0, WC_DEFAULT, "video", WS_POPUP | WS_VISIBLE, RECT{0, 0, 360, 288},
                                     nullptr, 0));
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body early, perhaps with the clock still at speed 4, so
        // the speed is put back here as well. SetSettings(nullptr) drops the global pointer before
        // the member it points to dies with the fixture.
        Clock::SetSpeed(1);
        _window.DestroyWindow();
        ResetHalGlobals();
        SetSettings(nullptr);
        CloseRegistry();
    }

    test::TestHome _home;
    Settings _settings;
    PlayerWindow _window;
};

TEST_F(OutputterHalTest, TheBoardPlaysTheEditListIntoItsSinkAndTheSinkDecodesToTheMovie) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 20;
    const std::string movie = test::MakeNumberedVideo(spec).string();
    SimulatedHalOptions options;
    options.playback_sink = _home.Root() / "board-out.dv";
    SimulatedHal hal(options);
    std::string name;
    ASSERT_TRUE(CapturerHAL::IsHardwarePresent(&name));
    RefPtr<OutputterHAL> outputter = new OutputterHAL;
    EXPECT_EQ(outputter->GetName(), name);
    EXPECT_EQ(outputter->GetType(), Outputter::kHal);
    EXPECT_TRUE(outputter->CanPlayFile(movie));
    outputter->SetVideoWindow(&_window);
    ASSERT_TRUE(outputter->Open());
    // Open takes the shared HAL to suspended and initialises the board; Close leaves it at
    // resumed, as checked at the end.
    EXPECT_EQ(GetSharedHalMode(), kHalSuspended);
    EXPECT_EQ(hal.SystemState(), hal::kStateInitialised);
    ASSERT_TRUE(outputter->ListReset());
    // Two halves of the movie, each 0.4 s: the list's segments meet 20 units early.
    const int64_t half = 4000000;
    ASSERT_TRUE(outputter->ListBegin());
    ASSERT_TRUE(outputter->ListAdd(movie, 0, half, Outputter::kVideoList));
    ASSERT_TRUE(outputter->ListAdd(movie, half, half, Outputter::kVideoList));
    // Each segment is 20 units short: 4000000 - 20 = 3999980, and two of them make 7999960, which
    // is 2 * half - 40.
    EXPECT_EQ(outputter->GetListTime(), 2 * half - 40);
    // Each file is read from its offset for the segment's length.
    EXPECT_EQ(hal.Count("FileSource.SetTimeStamp(0, 3999980)"), 1);
    // Both numbers are positions in the file, not a start and a length: the second piece ends at
    // 4000000 + 3999980 = 7999980.
    EXPECT_EQ(hal.Count("FileSource.SetTimeStamp(4000000, 7999980)"), 1);
    ASSERT_TRUE(outputter->ListEnd());
    EXPECT_EQ(hal.Parameter(hal_id::kVideoStream, -1, hal_id::kHeight), 576);
    EXPECT_EQ(outputter->GetFrameHeightValue(), 576);
    ASSERT_TRUE(outputter->Seek(0, 2));
    outputter->ShowOverlay();
    EXPECT_EQ(hal.Parameter(hal_id::kOverlayUnit, 0, hal_id::kEnable), 2);
    Clock::SetSpeed(4);
    ASSERT_TRUE(outputter->Play());
    EXPECT_TRUE(outputter->IsPlaying());
    // The board plays to the end of its list.
    for (int i = 0; i < 4000 && hal.Parameter(GUID_NULL, 0, hal_id::kPlaybackTime) < outputter->GetListTime();
         ++i)
        Clock::SleepMs(5);
    Timecode position = 0;
    outputter->GetPosition(&position);
    // Frames count from 0, so the last of the 20 is number 19.
    EXPECT_GE(position, 19);
    // At the end of the list every position asked tells the player once.
    for (int i = 0; i < 20; ++i)
        PumpPending();
    // The count so far is taken as a baseline, not as a fixed number; the two position calls after
    // it must add exactly two. Messages are pumped before each reading, since one still waiting in
    // the queue would not be counted.
    const int told = _window.done;
    EXPECT_GE(told, 1);
    outputter->GetPosition(&position);
    outputter->GetPosition(&position);
    for (int i = 0; i < 20; ++i)
        PumpPending();
    EXPECT_EQ(_window.done, told + 2);
    ASSERT_TRUE(outputter->Stop());
    Clock::SetSpeed(1);
    EXPECT_FALSE(outputter->IsPlaying());
    // Twenty numbers in order show that no picture is lost or repeated where the two segments
    // meet, despite the 20 units cut from each.
    const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(options.playback_sink);
    ASSERT_EQ(numbers.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(numbers[static_cast<size_t>(i)], i);
    // A list begun without a reset after the last one starts from the beginning again.
    ASSERT_TRUE(outputter->ListBegin());
    // ListBegin alone takes the list's time from 7999960 back to 0.
    EXPECT_EQ(outputter->GetListTime(), 0);
    ASSERT_TRUE(outputter->Close());
    EXPECT_FALSE(hal.Attached());
    EXPECT_EQ(GetSharedHalMode(), kHalResumed);
    EXPECT_EQ(hal.Parameter(hal_id::kVideoOutUnit, 0, hal_id::kRelease), 3);
}

TEST_F(OutputterHalTest, AFileTheBoardCannotReadIsRefusedAndWithoutADeviceTheOutputterStaysClosed) {
    {
        // The inner block ends this board before the second one is made. The outputter is declared
        // after it and so is destroyed first, while the board still exists.
        SimulatedHal hal;
        RefPtr<OutputterHAL> outputter = new OutputterHAL;
        outputter->SetVideoWindow(&_window);
        ASSERT_TRUE(outputter->Open());
        ASSERT_TRUE(outputter->ListBegin());
        EXPECT_FALSE(
            outputter->ListAdd((_home.Root() / "missing.avi").string(), 0, 10000000, Outputter::kVideoList));
        // The file is refused before the board hears of a segment, so the list and its time stay
        // as they were.
        EXPECT_EQ(hal.Count("VideoList.AddSegment"), 0);
        EXPECT_EQ(outputter->GetListTime(), 0);
        ASSERT_TRUE(outputter->Close());
    }
    ResetHalGlobals();
    SimulatedHalOptions options;
    options.playback_device = false;
    SimulatedHal hal(options);
    // The mode is set to active first so that the last check shows what Open did: even when it
    // fails, it moves the shared mode to resumed and does not leave it active.
    ASSERT_TRUE(SetSharedHalMode(kHalActive));
    RefPtr<OutputterHAL> lonely = new OutputterHAL;
    EXPECT_FALSE(lonely->Open());
    EXPECT_FALSE(lonely->IsOpen());
    EXPECT_EQ(GetSharedHalMode(), kHalResumed);
}

}  // namespace
}  // namespace fw
