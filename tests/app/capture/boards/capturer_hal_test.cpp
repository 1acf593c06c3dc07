/*
 * Drives the HAL board's capturer, the shared HAL object, the device selector and the board's
 * mixer against a simulated HAL that logs calls, holds parameters and can make chosen calls fail.
 * Constructing SimulatedHal plugs the board in and its options choose the name and picture input.
 * The shared object's mode and the answer of the presence test are process-wide, so the fixture
 * resets them around each test. Tests with a capturer add a preview window, then go from preview
 * to capture or grabbing and back, and compare the capturer's state with what the board was told.
 */
#include "app/capture/boards/capturer_hal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/capture/boards/hal_audio_mixer.h"
#include "app/capture/boards/hal_ids.h"
#include "app/capture/boards/hal_shared.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "common/bitmap/dib.h"
#include "components/kal/kal_core_module.h"
#include "platform/object/module.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "support/media_fixtures.h"
#include "support/picture_number.h"
#include "support/run_tool.h"
#include "support/simulated_hal.h"
#include "support/test_home.h"

namespace fw {
namespace {

using test::SimulatedHal;
using test::SimulatedHalOptions;

// Base for the tests that need no window: it provides a home folder, installed settings and HAL
// globals reset to their starting state.
class HalTest : public ::testing::Test {
protected:
    void SetUp() override {
        CloseRegistry();
        _settings.Load();
        SetSettings(&_settings);
        // Forgets the kept presence answer and the shared object, without which the first test to
        // ask would decide the answer for the following ones.
        ResetHalGlobals();
    }
    void TearDown() override {
        ResetHalGlobals();
        // Puts the clock back to normal speed even when a failed ASSERT left a test while the
        // clock was sped up.
        Clock::SetSpeed(1);
        SetSettings(nullptr);
        CloseRegistry();
    }

    test::TestHome _home;
    Settings _settings;
};

// The path walked is released, active, suspended, resumed, released, active. A refused change
// returns false and leaves the mode as it was, so the steps build on each other and their order
// matters.
TEST_F(HalTest, TheSharedObjectChangesModeOnlyAlongTheAllowedPaths) {
    SimulatedHal hal;
    EXPECT_EQ(GetSharedHalMode(), kHalReleased);
    // From released only activation is allowed; resuming needs a suspended object.
    EXPECT_FALSE(SetSharedHalMode(kHalResumed));
    EXPECT_FALSE(SetSharedHalMode(kHalSuspended));
    // The refused requests did not even create the object.
    EXPECT_EQ(hal.Count("Root.CreateObject"), 0);
    EXPECT_TRUE(SetSharedHalMode(kHalActive));
    EXPECT_EQ(hal.Count("Shared.Prepare()"), 1);
    EXPECT_EQ(hal.Count("Shared.Start()"), 1);
    // An active object was not suspended, so there is nothing to resume.
    EXPECT_FALSE(SetSharedHalMode(kHalResumed));
    EXPECT_TRUE(SetSharedHalMode(kHalSuspended));
    EXPECT_EQ(hal.Count("Shared.Stop()"), 1);
    EXPECT_EQ(hal.Count("Shared.Halt()"), 1);
    EXPECT_TRUE(SetSharedHalMode(kHalResumed));
    EXPECT_EQ(hal.Count("Shared.Start()"), 2);
    // A resumed object counts as running already; it has to be released before it can be activated
    // again.
    EXPECT_FALSE(SetSharedHalMode(kHalActive));
    EXPECT_EQ(GetSharedHalMode(), kHalResumed);
    EXPECT_TRUE(SetSharedHalMode(kHalReleased));
    EXPECT_TRUE(SetSharedHalMode(kHalActive));
    // The released object was let go: activating again makes a new one.
    EXPECT_EQ(hal.Count("Root.CreateObject(6B95E2E9"), 2);
}

TEST_F(HalTest, WaitingForAStateNeedsASystemAndForAFiniteWaitAClock) {
    // A missing system is reported at once, even for the wait without an end that -1 asks for.
    EXPECT_EQ(WaitForKalState(nullptr, nullptr, 4, -1), hal::kNoObject);
    SimulatedHal hal;
    ComPtr<IKALRoot> root = CreateKalRoot();
    ASSERT_TRUE(root);
    ComPtr<IUnknown> created;
    ASSERT_EQ(root->CreateObject(hal_id::kSystemClass, &created, 0), S_OK);
    ComPtr<IKALObject> system;
    ASSERT_EQ(created.As(&system), S_OK);
    // A finite wait needs a clock to measure its deadline, so a system without one gives the same
    // error as no system.
    EXPECT_EQ(WaitForKalState(system.Get(), nullptr, 0, 10000000), hal::kNoObject);
    ComPtr<IKALClock> clock;
    ASSERT_EQ(system.As(&clock), S_OK);
    EXPECT_EQ(WaitForKalState(system.Get(), clock.Get(), 0, 10000000), S_OK);
    // A state that never comes ends with the time-out once the clock passes the deadline.
    EXPECT_EQ(WaitForKalState(system.Get(), clock.Get(), 4, 200000), hal::kTimeout);
    // With the state query answering pending for good, even state 0, reached at once above, runs
    // into the time-out.
    hal.FailCall("System.GetState", hal::kStatePending);
    EXPECT_EQ(WaitForKalState(system.Get(), clock.Get(), 0, 10000000), hal::kTimeout);
}

// The name test is case-sensitive: "Kanto DV" is listed and "Kanto dv" is not.
TEST_F(HalTest, OnlyDevicesOfTheClassWithDvOrVeltroInTheirNameAreListed) {
    struct Row {
        const char* name;
        int listed;
    } rows[] = {{"Talverne Kanto DV", 1}, {"Veltro capture", 1}, {"Talverne Kanto dv", 0}, {"Kanto", 0}};
    for (const Row& row : rows) {
        SimulatedHalOptions options;
        options.capture_name = row.name;
        // Lives for one round of the loop, so each name is tried on a board of its own.
        SimulatedHal hal(options);
        ComPtr<IKALRoot> root = CreateKalRoot();
        CHALSetupDeviceSelector selector(root.Get(), hal_id::kCaptureDeviceClass);
        EXPECT_EQ(selector.GetCount(), row.listed) << row.name;
        GUID class_id = GUID_NULL, instance = GUID_NULL;
        // An arbitrary mark that shows whether the failing call below writes to its outputs.
        unsigned index = 77;
        // Valid positions run from 0 to the count less one, so the count itself is the first one
        // past the end: 1 for a listed device, 0 for an empty list. The call fails and leaves all
        // three outputs alone.
        EXPECT_EQ(selector.GetDeviceIds(class_id, instance, index, row.listed), E_FAIL);
        EXPECT_EQ(index, 77u);
        EXPECT_EQ(class_id, GUID_NULL);
    }
    // The playback device is of another class.
    SimulatedHal hal;
    ComPtr<IKALRoot> root = CreateKalRoot();
    CHALSetupDeviceSelector playback(root.Get(), hal_id::kPlaybackDeviceClass);
    // Asserted because the next line uses the first device.
    ASSERT_EQ(playback.GetCount(), 1);
    EXPECT_EQ(playback.GetDevice(0)->GetName(), "Talverne Kanto DV Playback");
}

// Only an answer from a running server is kept. While the server is missing the test says no but
// stays open, which is why it can say yes once the module is registered again.
TEST_F(HalTest, ThePresenceTestAsksTheServerUntilItAnswersOnce) {
    std::string name;
    // Without the server nothing is known yet, and the next test asks again.
    UnregisterModule(kal::KalCoreModule());
    EXPECT_FALSE(CapturerHAL::IsHardwarePresent(&name));
    // The name is filled in even when no board is found, with a default in place of the device's
    // own.
    EXPECT_EQ(name, "Framewell Kanto");
    // Also restores the module for the tests that run later in this process.
    RegisterModule(kal::KalCoreModule());
    SimulatedHal hal;
    EXPECT_TRUE(CapturerHAL::IsHardwarePresent(&name));
    EXPECT_EQ(name, "Talverne Kanto DV");
    // Finding the board leaves the shared object activated.
    EXPECT_EQ(GetSharedHalMode(), kHalActive);
    // The count is taken after the first successful answer; an unchanged count after the second
    // call shows that the devices were not enumerated again.
    const int asked = hal.Count("Root.EnumDevices");
    EXPECT_TRUE(CapturerHAL::IsHardwarePresent(nullptr));
    EXPECT_EQ(hal.Count("Root.EnumDevices"), asked);
}

// The counterpart of the missing server: here the server answers that there is no board, and that
// answer is final. A board plugged in afterwards is not noticed, and the shared object is not
// activated for it.
TEST_F(HalTest, TheServerWithoutABoardDriverHasNoBoardAndSaysSoOnce) {
    ComPtr<IKALRoot> root = CreateKalRoot();
    ASSERT_TRUE(root);  // the core is installed with the program
    CHALSetupDeviceSelector selector(root.Get(), hal_id::kCaptureDeviceClass);
    EXPECT_EQ(selector.GetCount(), 0);
    EXPECT_FALSE(CapturerHAL::IsHardwarePresent(nullptr));
    SimulatedHal hal;
    EXPECT_FALSE(CapturerHAL::IsHardwarePresent(nullptr));  // the answer is kept for the run
    EXPECT_EQ(GetSharedHalMode(), kHalReleased);
}

// Adds a visible window for the board's preview to the HAL fixture.
class CapturerHalTest : public HalTest {
protected:
    void SetUp() override {
        // The settings and HAL globals must be ready before the user interface and the window are
        // started.
        HalTest::SetUp();
        test::StartTestUi();
        // A fatal failure here makes the framework skip the test body, so tests can rely on the
        // window.
        ASSERT_TRUE(_window.CreateEx(0, WC_DEFAULT, "preview", WS_POPUP | WS_VISIBLE, RECT{0, 0, 360, 288},
                                     nullptr, 0));
    }
    void TearDown() override {
        // The window is destroyed while the settings are still installed, in the reverse order of
        // SetUp.
        _window.DestroyWindow();
        HalTest::TearDown();
    }
    // A capturer of the board with its preview window.
    RefPtr<CapturerHAL> MakeCapturer() {
        RefPtr<CapturerHAL> capturer = new CapturerHAL;
        capturer->SetPreviewWindow(&_window, RECT{0, 0, 360, 288});
        return capturer;
    }

    CWnd _window;
};

// The user's limit is watched by the capturer, and the board gets 60 seconds more, 10 + 60 = 70,
// so that its own limit does not end the capture first. The finished file is then checked against
// the board's frame counter and its input.
TEST_F(CapturerHalTest, ACaptureWithATenSecondLimitWritesTenSecondsOfDvAndGivesTheBoardSeventy) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kDv;
    // One second of numbered pictures, shorter than the capture, so the input starts over and
    // frame 25 of the file shows number 0 again.
    spec.frames = 25;
    SimulatedHalOptions options;
    options.input = test::MakeNumberedVideo(spec);
    SimulatedHal hal(options);
    RefPtr<CapturerHAL> capturer = MakeCapturer();
    ASSERT_TRUE(capturer->StartPreview());
    EXPECT_TRUE(capturer->IsAudioPreviewOn());
    // The board's capture mode reads 30 during the preview and 31 once the capture has started.
    EXPECT_EQ(hal.Parameter(GUID_NULL, 0, hal_id::kCaptureMode), 30);
    ASSERT_TRUE(capturer->SetMaxCaptureSeconds(10));
    const std::string file = (_home.Root() / "capture.avi").string();
    capturer->SetCaptureFileName(file);
    // Ten seconds of capture pass in about one real second.
    Clock::SetSpeed(10);
    // Taken before the start: the capturer counts from a moment inside it, and on the sped-up
    // clock what the checks below take comes to whole milliseconds.
    const uint32_t started = timeGetTime();
    ASSERT_TRUE(capturer->StartCapture());
    EXPECT_EQ(hal.StringParameter(GUID_NULL, 0, hal_id::kCaptureFileName), file);
    // The limit is passed in units of a ten-millionth of a second.
    EXPECT_EQ(hal.Parameter(GUID_NULL, 0, hal_id::kCaptureLimit), 70.0 * 10000000);
    EXPECT_EQ(hal.Parameter(GUID_NULL, 0, hal_id::kCaptureMode), 31);
    EXPECT_FALSE(capturer->IsCaptureTimeUp());
    // The limit does not stop the capture by itself: the caller asks until the time is up and then
    // calls StopCapture.
    while (!capturer->IsCaptureTimeUp())
        Clock::SleepMs(2);
    EXPECT_GE(timeGetTime() - started, 10000u);
    ASSERT_TRUE(capturer->StopCapture());
    // Back to normal before the file is examined with external tools.
    Clock::SetSpeed(1);
    // Stopping a capture ends in the idle state, not in the preview state, though the sound
    // preview stays on.
    EXPECT_EQ(capturer->GetState(), Capturer::kIdle);
    EXPECT_TRUE(capturer->IsAudioPreviewOn());
    int32_t frames = 0, dropped = 0;
    EXPECT_TRUE(capturer->GetCaptureCounters(frames, dropped));
    // Ten seconds at 25 frames, and what the stop took after the limit was reached.
    EXPECT_GE(frames, 250);
    // Leaves room for 25 frames, one second on the fast clock, that may arrive before the stop
    // takes effect.
    EXPECT_LE(frames, 275);

    const test::ToolResult probe =
        test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                       "stream=codec_name,width,height,nb_read_frames", "-of", "default=nw=1", file});
    ASSERT_TRUE(probe.ok()) << probe.output;
    EXPECT_NE(probe.output.find("codec_name=dvvideo"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("width=720"), std::string::npos);
    EXPECT_NE(probe.output.find("height=576"), std::string::npos);
    const size_t at = probe.output.find("nb_read_frames=");
    ASSERT_NE(at, std::string::npos);
    // Skips the 15 characters of "nb_read_frames="; stoi then reads the digits up to the line's
    // end.
    const int read = std::stoi(probe.output.substr(at + 15));
    EXPECT_EQ(read, frames) << "the file holds every frame the board counted";
    // The file carries the board's input, frame by frame.
    const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(file);
    // At least 26 entries are needed for the index 25 used below.
    ASSERT_GE(numbers.size(), 30u);
    EXPECT_EQ(numbers[0], 0);
    EXPECT_EQ(numbers[24], 24);
    EXPECT_EQ(numbers[25], 0);
    // Releasing detaches the board from the capturer and hands it back to the shared object, which
    // was suspended meanwhile and now runs again.
    capturer->ReleaseInterfaces();
    EXPECT_FALSE(hal.Attached());
    EXPECT_EQ(GetSharedHalMode(), kHalResumed);
}

TEST_F(CapturerHalTest, WithoutAUserLimitTheBoardGetsNinetyPercentOfTheFreeSpaceAndAFullDiskRefuses) {
    SimulatedHal hal;
    RefPtr<CapturerHAL> capturer = MakeCapturer();
    ASSERT_TRUE(capturer->Initialize());
    const std::string folder = _home.Root().string();
    const int64_t limit = CapturerHAL::ComputeCaptureLimit(folder.c_str(), nullptr, true);
    // Without streams: 200 MB/s of video and 192000 bytes of sound a second.
    const auto space = std::filesystem::space(folder);
    // The division is on integers, so whole seconds are taken before the ninety percent. With
    // 100000000000 bytes free, dividing by 209907200 gives 476 seconds, and nine tenths of that
    // are 4284000000 units, or 428.4 seconds.
    EXPECT_EQ(limit, static_cast<int64_t>(space.free / (209715200 + 192000) * 10000000 * 9 / 10));
    EXPECT_EQ(CapturerHAL::ComputeCaptureLimit(nullptr, nullptr, true), 0);
    // No room for a second: the capture is refused and the preview runs on.
    capturer->SetCaptureFileName("relative-name-without-folder.avi");
    EXPECT_FALSE(capturer->StartCapture());
    EXPECT_NE(capturer->GetState(), Capturer::kCapturing);
    EXPECT_TRUE(capturer->IsAudioPreviewOn());
}

TEST_F(CapturerHalTest, AFailedInitialisationLetsGoOfTheBoard) {
    SimulatedHal hal;
    // Activates the shared object first. It can only end up resumed by way of suspended, so the
    // mode checked below shows that the failing capturer took the board and gave it back.
    ASSERT_TRUE(CapturerHAL::IsHardwarePresent(nullptr));
    ASSERT_EQ(GetSharedHalMode(), kHalActive);
    // The failure stays in force until it is set to 0 further down.
    hal.FailCall("GetSubObject(C13B44FF", E_FAIL);  // no capture control
    RefPtr<CapturerHAL> capturer = MakeCapturer();
    EXPECT_FALSE(capturer->StartPreview());
    EXPECT_EQ(capturer->GetState(), Capturer::kClosed);
    EXPECT_FALSE(hal.Attached());
    EXPECT_EQ(hal.SystemState(), hal::kStateClosed);
    EXPECT_EQ(GetSharedHalMode(), kHalResumed);
    // Without the failure the board opens again.
    hal.FailCall("GetSubObject(C13B44FF", 0);
    EXPECT_TRUE(capturer->StartPreview());
    EXPECT_TRUE(hal.Attached());
}

// A change of input needs the board to be detached and opened again, which would break a running
// capture. The request is therefore dropped, and both the index and the value keep their old
// contents.
TEST_F(CapturerHalTest, ChangingTheInputWhileCapturingIsRefusedAndTheCaptureGoesOn) {
    SimulatedHal hal;
    RefPtr<CapturerHAL> capturer = MakeCapturer();
    ASSERT_TRUE(capturer->StartPreview());
    capturer->SelectVideoInput(0);
    // The index in the list and the value sent to the board differ: index 0 stands for value 3,
    // and index 2 for value 0.
    EXPECT_EQ(capturer->GetVideoInputValue(), 3);
    capturer->SetMaxCaptureSeconds(5);
    capturer->SetCaptureFileName((_home.Root() / "input.avi").string());
    ASSERT_TRUE(capturer->StartCapture());
    // From here on the counts cover only what the input changes cause, not the opening of the
    // board.
    hal.ClearLog();
    capturer->SelectVideoInput(1);
    EXPECT_EQ(capturer->GetState(), Capturer::kCapturing);
    EXPECT_EQ(capturer->GetVideoInputValue(), 3);
    EXPECT_EQ(capturer->GetVideoInput(), 0);
    EXPECT_EQ(hal.Count("Detach"), 0);
    EXPECT_EQ(hal.Count("SetState"), 0);
    // The same input is no change and is simply set again.
    capturer->SelectVideoInput(0);
    EXPECT_EQ(hal.Count("Detach"), 0);
    ASSERT_TRUE(capturer->StopCapture());
    // Once the capture is over the board changes input, opened again.
    ASSERT_TRUE(capturer->StartPreview());
    capturer->SelectVideoInput(2);
    EXPECT_EQ(capturer->GetVideoInputValue(), 0);
    EXPECT_EQ(hal.Parameter(hal_id::kVideoInUnit, 0, hal_id::kVideoInput), 0);
    // Counted since the log was cleared: the refused change and the repeated input added none, and
    // this change detached the board once.
    EXPECT_EQ(hal.Count("Detach"), 1);
    EXPECT_EQ(capturer->GetState(), Capturer::kPreviewing);
}

TEST_F(CapturerHalTest, AGrabbedFrameIsTheBoardsPictureAlsoForACopyThatOutlivesItsOriginal) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kDv;
    spec.frames = 5;
    // Five pictures starting at 7 carry the numbers 7 to 11, so a blank picture or one counted
    // from 0 would not pass.
    spec.first_number = 7;
    _settings.SetVideoStandard(1);  // the board's input is PAL
    SimulatedHalOptions options;
    options.input = test::MakeNumberedVideo(spec);
    SimulatedHal hal(options);
    RefPtr<CapturerHAL> capturer = MakeCapturer();
    // Grabbing has a start call of its own, separate from StartPreview.
    ASSERT_TRUE(capturer->StartGrabPreview());
    RefPtr<Dib> frame;
    capturer->GrabFrame(frame);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width(), 720);
    // The height of a DIB is negative when its rows run from the top down, so only its size is
    // compared.
    EXPECT_EQ(std::abs(frame->Height()), 576);
    // One of the pictures on the board's input, numbered 7 to 11.
    const int number = test::NumberShown(*frame);
    EXPECT_GE(number, 7);
    EXPECT_LE(number, 11);
    // A copy outlives its original and grabs from the board on its own.
    RefPtr<CapturerHAL> copy = capturer->Clone();
    capturer->ReleaseInterfaces();
    capturer = nullptr;
    ASSERT_TRUE(copy);
    copy->SetPreviewWindow(&_window, RECT{0, 0, 360, 288});
    ASSERT_TRUE(copy->StartGrabPreview());
    copy->GrabFrame(frame);
    ASSERT_TRUE(frame);
    EXPECT_GE(test::NumberShown(*frame), 7);
    copy->ReleaseInterfaces();
    // Without a running board no frame comes, after about a second.
    RefPtr<CapturerHAL> idle = MakeCapturer();
    // Initialised but not previewing, so no picture is on its way and GrabFrame has to give up by
    // itself.
    ASSERT_TRUE(idle->Initialize());
    const uint32_t started = timeGetTime();
    RefPtr<Dib> none;
    idle->GrabFrame(none);
    EXPECT_FALSE(none);
    // The margin below a full second allows for the timer's coarse steps.
    EXPECT_GE(timeGetTime() - started, 900u);
}

// Levels are given in percent for left and right, while the board takes one volume and one balance
// on its own scale. Here 60 and 20 give a volume of -10000 + 8500 = -1500.
TEST_F(CapturerHalTest, TheRecordVolumeKeepsToTheMiddleOfTheRangeAndTheBalanceFollowsTheLevels) {
    SimulatedHal hal;
    RefPtr<CapturerHAL> capturer = MakeCapturer();
    ASSERT_TRUE(capturer->Initialize());
    // The board's range runs from -10000 to 0.
    const double minimum = -10000, range = 10000;
    ASSERT_TRUE(capturer->SetRecordVolume(60, 20));
    EXPECT_NEAR(hal.Parameter(hal_id::kAudioInUnit, 0, hal_id::kVolume), minimum + 0.85 * range, 1e-6);
    // The balance is the weaker side in relation to the stronger: 20 of 60 gives d = -66.7, and
    // (33.3 x 0.005) of the range puts it at about -8333. Equal levels would give d = 0 and the
    // middle, -5000.
    const double d = 20.0 * 100 / 60 - 100;
    EXPECT_NEAR(hal.Parameter(hal_id::kAudioInUnit, 0, hal_id::kBalance), minimum + (d + 100) * 0.005 * range,
                1e-6);
    // With both levels at zero there is no ratio to form; the balance goes to the middle and the
    // volume to the very bottom of the range.
    ASSERT_TRUE(capturer->SetRecordVolume(0, 0));
    EXPECT_EQ(hal.Parameter(hal_id::kAudioInUnit, 0, hal_id::kVolume), minimum);
    EXPECT_NEAR(hal.Parameter(hal_id::kAudioInUnit, 0, hal_id::kBalance), minimum + 0.5 * range, 1e-6);
    ASSERT_TRUE(capturer->SetRecordVolume(100, 100));
    EXPECT_EQ(hal.Parameter(hal_id::kAudioInUnit, 0, hal_id::kVolume), 0);
}

TEST_F(HalTest, TheBoardsMixerTakesItsLevelsFromTheCaptureSettingsAndReachesTheBoardOnlyThroughItsCapturer) {
    // The stored volume belongs to the louder side, and the balance lowers the other: 80 at -50
    // leaves left at 80 and cuts right to 40, while 80 at 25 cuts left to 60.
    struct Row {
        int volume, balance;
        DWORD left, right;
    } rows[] = {{80, -50, 80, 40}, {80, 25, 60, 80}, {50, 0, 50, 50}};
    for (const Row& row : rows) {
        _settings.SetInt(HKEY_CURRENT_USER, Settings::GetCaptureSection(), "Audio volume", row.volume);
        _settings.SetInt(HKEY_CURRENT_USER, Settings::GetCaptureSection(), "Audio balance", row.balance);
        // Created after the row's settings are written, since its levels come from them.
        RefPtr<HALAudioMixer> mixer = new HALAudioMixer;
        DWORD left = 0, right = 0;
        ASSERT_TRUE(mixer->GetInputVolume(&left, &right));
        EXPECT_EQ(left, row.left) << row.balance;
        EXPECT_EQ(right, row.right) << row.balance;
    }
    RefPtr<HALAudioMixer> mixer = new HALAudioMixer;
    EXPECT_EQ(mixer->GetInputName(0), "Line In");
    // No board capturer is current: the levels are kept, and the board is not reached.
    EXPECT_FALSE(mixer->SetInputVolume(30, 40));
    DWORD left = 0, right = 0;
    mixer->GetInputVolume(&left, &right);
    EXPECT_EQ(left, 30u);
    EXPECT_EQ(right, 40u);
    // A copy is the board's mixer again, with its levels.
    RefPtr<RefObject> copy = mixer->Clone();
    // Clone returns the base type, so the cast checks that the copy is really a board mixer before
    // it is used as one.
    auto* board_copy = dynamic_cast<HALAudioMixer*>(copy.Get());
    ASSERT_TRUE(board_copy);
    EXPECT_STREQ(board_copy->GetRuntimeClass()->m_lpszClassName, "HALAudioMixer");
    board_copy->GetInputVolume(&left, &right);
    EXPECT_EQ(left, 30u);
    EXPECT_EQ(right, 40u);
    RefPtr<CapturerHAL> capturer = new CapturerHAL;
    // The capturer accepts the mixer although it was created separately; both carry the board's
    // name.
    EXPECT_TRUE(capturer->CanUseAudioMixer(mixer.Get()));
    EXPECT_EQ(mixer->GetName(), capturer->GetName());
}

// The overlay is drawn by the board, so erasing the window wipes it and it has to be shown again.
// The capturer follows the window's erasing only while the preview runs, and either of the two may
// be destroyed first.
TEST_F(CapturerHalTest, ABackgroundEraseOfThePlayersPictureRedrawsTheBoardsOverlayWhileItIsShown) {
    SimulatedHal hal;
    DibStatic picture;
    ASSERT_TRUE(picture.Create(1, "", &_window, RECT{0, 0, 360, 288}, POINT{0, 0}, nullptr));
    // Declared after the picture window, so it is destroyed before it if a failed ASSERT ends the
    // test early.
    RefPtr<CapturerHAL> capturer = new CapturerHAL;
    capturer->SetPreviewWindow(&picture, RECT{0, 0, 360, 288});
    // Counts how often the log shows this parameter being set to 2, which happens on starting the
    // preview and on an erase while it runs.
    const auto shows = [&] { return static_cast<int>(hal.Count("D24A19E1=2")); };
    ASSERT_TRUE(capturer->StartPreview());
    // Starting may show the overlay more than once, so the later checks count from this number.
    const int shown = shows();
    EXPECT_GE(shown, 1);
    picture.SendMessage(WM_ERASEBKGND, 0, 0);
    EXPECT_EQ(shows(), shown + 1);
    ASSERT_TRUE(capturer->StopPreview());
    // Hidden, the overlay no longer follows the window's erasing.
    picture.SendMessage(WM_ERASEBKGND, 0, 0);
    EXPECT_EQ(shows(), shown + 1);
    ASSERT_TRUE(capturer->StartPreview());
    capturer = nullptr;  // a capturer that goes leaves the window without a handler
    // The capturer is gone, so this message would reach a destroyed object if the window still had
    // its handler.
    picture.SendMessage(WM_ERASEBKGND, 0, 0);
    picture.DestroyWindow();

    // A window that goes first is not touched by the capturer that goes after it.
    auto gone = std::make_unique<DibStatic>();
    ASSERT_TRUE(gone->Create(2, "", &_window, RECT{0, 0, 360, 288}, POINT{0, 0}, nullptr));
    capturer = new CapturerHAL;
    capturer->SetPreviewWindow(gone.get(), RECT{0, 0, 360, 288});
    ASSERT_TRUE(capturer->StartPreview());
    gone.reset();
    // Changing the preview window makes the capturer part from the old one, which no longer exists
    // at this point.
    capturer->SetPreviewWindow(nullptr, RECT{0, 0, 0, 0});
    capturer = nullptr;
}

}  // namespace
}  // namespace fw
