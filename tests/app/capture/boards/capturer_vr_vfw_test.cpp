/*
 * Runs CapturerVrVfw against a SimulatedVr10Server, which logs the commands it gets, keeps the
 * properties and file name set on it, and can call the capturer back. The fixture supplies the UI,
 * the settings and the preview window; a test makes a capturer and, where it needs the card, opens
 * it through Initialize, a preview or a grab preview. Tests that use the server construct it
 * before the capturer, so the local reference to the capturer is released first. Results are read
 * from both ends: the capturer's return values and state, and the server's log and properties.
 */
#include "app/capture/boards/capturer_vr_vfw.h"

#include <gtest/gtest.h>

#include "app/audio/audio_mixer.h"
#include "app/capture/boards/hal_audio_mixer.h"
#include "app/audio/standard_audio_mixer.h"

#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "common/bitmap/dib.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "platform/system/volume.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/simulated_vr10_server.h"
#include "support/test_home.h"

namespace fw {
namespace {

using test::SimulatedVr10Server;

class CapturerVrVfwTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        CloseRegistry();
        _settings.Load();
        SetSettings(&_settings);
        // If this assertion fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(_window.CreateEx(0, WC_DEFAULT, "preview", WS_POPUP | WS_VISIBLE, RECT{0, 0, 320, 240},
                                     nullptr, 0));
    }
    void TearDown() override {
        // An ASSERT that fails leaves the test body at once, past its own speed reset, so normal
        // speed is restored here.
        Clock::SetSpeed(1);
        _window.DestroyWindow();
        // The global settings pointer refers to a member of this fixture and would dangle once the
        // fixture is destroyed.
        SetSettings(nullptr);
        CloseRegistry();
    }
    RefPtr<CapturerVrVfw> MakeCapturer() {
        RefPtr<CapturerVrVfw> capturer = new CapturerVrVfw;
        capturer->SetPreviewWindow(&_window, RECT{0, 0, 320, 240});
        return capturer;
    }

    // Declared first, so it is built before the settings and the window and destroyed after them.
    test::TestHome _home;
    Settings _settings;
    CWnd _window;
};

TEST_F(CapturerVrVfwTest, ASixtySecondLimitGivesTheServerFiftyNineAndNoLimitMinusOne) {
    SimulatedVr10Server server;
    RefPtr<CapturerVrVfw> capturer = MakeCapturer();
    ASSERT_TRUE(capturer->GetServer().IsCreated());
    ASSERT_TRUE(capturer->StartPreview());
    EXPECT_TRUE(server.IsOpen());
    ASSERT_TRUE(capturer->SetMaxCaptureSeconds(60));
    capturer->SetCaptureFileName((_home.Root() / "one.avi").string());
    ASSERT_TRUE(capturer->StartCapture());
    // Property 1 carries the time limit, and StartCapture sends it one second short: 60 becomes
    // 59.
    EXPECT_EQ(server.Property(1), 59);
    EXPECT_EQ(server.FileName(), (_home.Root() / "one.avi").string());
    server.ClearLog();
    // Starting again while capturing leaves the server alone.
    EXPECT_TRUE(capturer->StartCapture());
    EXPECT_TRUE(server.Log().empty());
    ASSERT_TRUE(capturer->StopCapture());
    // Zero returns false but still takes effect: it replaces the earlier 60, so the next capture
    // sends -1 and not 59.
    EXPECT_FALSE(capturer->SetMaxCaptureSeconds(0));
    capturer->SetCaptureFileName((_home.Root() / "two.avi").string());
    ASSERT_TRUE(capturer->StartCapture());
    EXPECT_EQ(server.Property(1), -1);
    ASSERT_TRUE(capturer->StopCapture());
    // The capturer is still referenced here, so the server closes because of this call and not
    // because of a destructor.
    capturer->ReleaseInterfaces();
    EXPECT_FALSE(server.IsOpen());
}

TEST_F(CapturerVrVfwTest, AFileNameTheServerRefusesFailsTheCaptureInsteadOfRecordingElsewhere) {
    SimulatedVr10Server server;
    RefPtr<CapturerVrVfw> capturer = MakeCapturer();
    ASSERT_TRUE(capturer->StartPreview());
    const std::string before = server.FileName();  // the working file set when the card opened
    // Nothing creates missing-folder, which is why the server turns the name down.
    capturer->SetCaptureFileName((_home.Root() / "missing-folder" / "capture.avi").string());
    EXPECT_FALSE(capturer->StartCapture());
    // The refused name has to stop the sequence before the record command. The server still holds
    // its earlier name, so a capture started now would go into that file.
    EXPECT_EQ(server.Count("StartCapture"), 0);
    EXPECT_FALSE(server.IsCapturing());
    EXPECT_EQ(server.FileName(), before);
    // The failure costs the capture only; the preview that was running goes on.
    EXPECT_EQ(capturer->GetState(), Capturer::kPreviewing);
}

TEST_F(CapturerVrVfwTest, TheCaptureEndsAtItsLimitWithTheServersDoneCallbackAndWritesTheFile) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    // One second of input for a two-second recording, so the input has to repeat.
    spec.frames = 25;
    test::SimulatedVr10Options options;
    options.input = test::MakeNumberedVideo(spec);
    SimulatedVr10Server server(options);
    RefPtr<CapturerVrVfw> capturer = MakeCapturer();
    // The server's tune of 1 s is taken off the limit: 3 s record 2 s.
    ASSERT_TRUE(capturer->Initialize());  // the capture file is named once the card is open
    ASSERT_TRUE(capturer->SetMaxCaptureSeconds(3));
    const std::string file = (_home.Root() / "limited.avi").string();
    capturer->SetCaptureFileName(file);
    Clock::SetSpeed(10);
    ASSERT_TRUE(capturer->StartCapture());
    EXPECT_FALSE(capturer->IsCaptureTimeUp());
    // Blocks until the server has finished by itself; only then is the time-up flag expected to
    // have changed.
    server.WaitIdle();
    Clock::SetSpeed(1);
    EXPECT_TRUE(capturer->IsCaptureTimeUp());
    // Dropped starts at -1 so that the expected 0 proves the counter was really written.
    int32_t frames = 0, dropped = -1;
    EXPECT_TRUE(capturer->GetCaptureCounters(frames, dropped));
    EXPECT_EQ(frames, 50);
    EXPECT_EQ(dropped, 0);
    // The capture window stops the capture it sees ended. The server, done, refuses to stop it again;
    // the capture is over all the same, and the next one records.
    ASSERT_TRUE(capturer->StopCapture());
    EXPECT_EQ(server.Count("StopCapture()"), 1);
    // Idle and not previewing, because this test opened the card with Initialize and never started
    // a preview.
    EXPECT_EQ(capturer->GetState(), Capturer::kIdle);
    capturer->SetCaptureFileName((_home.Root() / "next.avi").string());
    ASSERT_TRUE(capturer->StartCapture());
    EXPECT_TRUE(server.IsCapturing());
    ASSERT_TRUE(capturer->StopCapture());
    // Two seconds at 25 frames a second give 50 frames. The 25-frame input runs through twice:
    // index 24 is the last frame of the first pass and index 25 shows number 0 again.
    const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(file);
    ASSERT_EQ(numbers.size(), 50u);
    EXPECT_EQ(numbers[0], 0);
    EXPECT_EQ(numbers[24], 24);
    EXPECT_EQ(numbers[25], 0);
}

TEST_F(CapturerVrVfwTest, TheCallbackCountsOnlyForTheRegisteredCapturer) {
    SimulatedVr10Server server;
    RefPtr<CapturerVrVfw> capturer = MakeCapturer();
    ASSERT_TRUE(capturer->Initialize());
    EXPECT_EQ(CapturerVrVfw::GetRegistered(), capturer.Get());
    // The extra argument makes the call come for something other than the registered capturer. It
    // is answered with 1 and its 17 is not stored, so the frame count below still reads 0.
    EXPECT_EQ(server.CallBack(3, 17, 12345), 1);
    int32_t frames = -1, dropped = -1;
    capturer->GetCaptureCounters(frames, dropped);
    EXPECT_EQ(frames, 0);
    // Code 3 reports frames captured and code 2 frames dropped. Both are accepted with 0, and
    // neither marks the time as up; code 1 further down does that.
    EXPECT_EQ(server.CallBack(3, 17), 0);
    EXPECT_EQ(server.CallBack(2, 4), 0);
    capturer->GetCaptureCounters(frames, dropped);
    EXPECT_EQ(frames, 17);
    EXPECT_EQ(dropped, 4);
    EXPECT_FALSE(capturer->IsCaptureTimeUp());
    EXPECT_EQ(server.CallBack(1, 20), 0);
    EXPECT_TRUE(capturer->IsCaptureTimeUp());
}

TEST_F(CapturerVrVfwTest, TheStandardPicksTheServersCodeAndRate) {
    SimulatedVr10Server server;
    struct Row {
        int standard;
        const char* call;
        const char* rate;
    } rows[] = {{0, "CaptureSetVideoStandard(1 3 )", "CaptureSetFramerate(29 970 )"},
                {1, "CaptureSetVideoStandard(0 3 )", "CaptureSetFramerate(25 0 )"},
                {2, "CaptureSetVideoStandard(4 3 )", "CaptureSetFramerate(25 0 )"}};
    for (const Row& row : rows) {
        _settings.SetVideoStandard(row.standard);
        RefPtr<CapturerVrVfw> capturer = MakeCapturer();
        // Cleared after the capturer is made, so the counts of 1 cover InitVideoStandard alone and
        // no earlier row.
        server.ClearLog();
        capturer->InitVideoStandard();
        EXPECT_EQ(server.Count(row.call), 1) << row.standard;
        EXPECT_EQ(server.Count(row.rate), 1) << row.standard;
    }
    RefPtr<CapturerVrVfw> capturer = MakeCapturer();
    // Rate and format are judged together: 44100 passes as PCM and fails as MPEG, while an empty
    // format is accepted.
    EXPECT_TRUE(capturer->IsAudioSampleRateSupported(44100, "PCM"));
    EXPECT_TRUE(capturer->IsAudioSampleRateSupported(22050, ""));
    EXPECT_FALSE(capturer->IsAudioSampleRateSupported(48000, "PCM"));
    EXPECT_FALSE(capturer->IsAudioSampleRateSupported(44100, "MPEG"));
}

TEST_F(CapturerVrVfwTest, PresetsPictureControlsAndAGrabbedFrame) {
    SimulatedVr10Server server;
    _settings.SetVideoStandard(1);
    RefPtr<CapturerVrVfw> capturer = MakeCapturer();
    MovieFormat low, medium, high;
    // The presets are built before Initialize, so they depend on the video standard in the
    // settings and not on an open card.
    capturer->BuildLowPreset(low);
    capturer->BuildMediumPreset(medium);
    capturer->BuildHighPreset(high);
    EXPECT_EQ(low.GetWidth(), 384);
    EXPECT_EQ(low.GetHeight(), 288);
    EXPECT_EQ(medium.GetWidth(), 360);
    EXPECT_EQ(medium.GetHeight(), 540);
    EXPECT_EQ(high.GetWidth(), 720);
    EXPECT_EQ(high.GetStoredVideoDataRate(), 3000000);
    EXPECT_EQ(low.GetVideoCompression(false), "VR10 MJPEG");
    EXPECT_EQ(low.GetSampleRate(), 44100);
    ASSERT_TRUE(capturer->Initialize());
    capturer->SetBrightness(90);
    EXPECT_EQ(server.Count("SetVideoParameter(2 90 )"), 1);
    EXPECT_EQ(capturer->GetHueMax(), 200);
    // The text stops after 140, leaving out the arguments that follow.
    EXPECT_EQ(server.Count("GetParameterValue(140"), 1);
    capturer->SetAudioPreview(true, true);
    EXPECT_EQ(server.Property(4), 3);
    RefPtr<Dib> frame;
    capturer->GrabFrame(frame);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width(), 64);
    // Grabbing a frame moves the capturer into grab preview by itself; only Initialize was called
    // before.
    EXPECT_EQ(capturer->GetState(), Capturer::kGrabPreview);
}

TEST_F(CapturerVrVfwTest, AGrabPreviewCropsToTheStandardsFrameAtTheDrivesUsableRateInThousands) {
    SimulatedVr10Server server;
    _settings.SetVideoStandard(1);
    const std::string file = (_home.Root() / "grab.avi").string();
    _settings.SetCapturedVideoFile(file);
    // Read 4000, write 2000 kB/s: 90 % of the slower is 1800000 bytes a second.
    const std::string speeds = "Software\\Talverne Systems\\SelkaVIDEO EXPERT\\";
    // The speeds are stored under the mount point of the capture file, so this must be the drive
    // that file lies on.
    const std::string drive = MountPointOf(file);
    for (const auto& [kind, speed] : {std::pair{"ReadSpeed", 4000}, std::pair{"WriteSpeed", 2000}}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (speeds + kind).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr),
                  0);
        // The registry call reads four bytes through a pointer, so the int is first copied into a
        // real DWORD.
        const DWORD value = speed;
        RegSetValueEx(key, drive.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        RegCloseKey(key);
    }
    RefPtr<CapturerVrVfw> capturer = MakeCapturer();
    ASSERT_TRUE(capturer->StartGrabPreview());
    EXPECT_EQ(server.Count("CaptureSetCropping(0 0 720 576 )"), 1);
    // Property 2 takes the rate in thousands of bytes: 1800000 / 1000 = 1800.
    EXPECT_EQ(server.Property(2), 1800);
    EXPECT_EQ(capturer->GetState(), Capturer::kGrabPreview);
}

TEST_F(CapturerVrVfwTest, OnlyASoundCardsMixerIsUsableAndItsLineInputIsChosen) {
    RefPtr<StandardAudioMixer> card = new StandardAudioMixer("Sound card", -1);
    RefPtr<HALAudioMixer> board = new HALAudioMixer;
    // The mixer list is global, so entries left from elsewhere could otherwise be picked as the
    // default.
    GetAudioMixers()->RemoveAll();
    GetAudioMixers()->Add(card.Get());
    GetAudioMixers()->Add(board.Get());
    RefPtr<CapturerVrVfw> capturer = MakeCapturer();
    EXPECT_TRUE(capturer->CanUseAudioMixer(card.Get()));
    EXPECT_FALSE(capturer->CanUseAudioMixer(board.Get()));
    EXPECT_FALSE(capturer->CanUseAudioMixer(nullptr));
    // Both mixers are in the list, so the choice has to pass over the board's own one.
    capturer->SelectDefaultAudioInput();
    EXPECT_EQ(capturer->GetAudioDevice(), "Sound card");
    // Empties the global list again for later tests. The checks above are all EXPECTs, so a
    // mismatch does not skip this line.
    GetAudioMixers()->RemoveAll();
}

}  // namespace
}  // namespace fw
