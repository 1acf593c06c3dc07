// The TV receiver's capturer on its simulated receiver: its four devices in one graph, the three
// sources and the tuned channel in the picture, the 32 kHz device sound resampled in the file.

#include <gtest/gtest.h>

#include "capture/devices/caldor/caldor_library.h"
#include "capture/framework/capture_params.h"
#include "support/card_capture.h"
#include "support/run_tool.h"

namespace fw::capture {
namespace {

// Drives the capturer through its COM interfaces on a simulated receiver, then compares the logged
// device calls, the recorded file and the values read back with what is expected. SetUp opens the
// capturer and gives it a window before a test body runs, and a failed open ends the test there.
// One test records from the tuner and judges the file; the other selects sources without recording
// and looks at the routes they cause.
class CaldorReceiver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_card.Open(CaldorLibraryRegistration(), "caldor", CLSID_CapturerCaldor));
        _card.UseWindow();
    }
    test::CardCapture _card;
};

TEST_F(CaldorReceiver, TheDeviceRecordsAt32kHzAndTheFileHasTheRateAskedFor) {
    FW_REQUIRE_FFMPEG();
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
    LONG rate = 0;
    ASSERT_EQ(_card.capturer->GetCaptureParameter(PRMID_AudioSampleRate, &rate), S_OK);
    // No rate has been set yet, so 48000 is the capturer's own default, and the 32000 in the
    // SetFormat call below does not come from this parameter.
    ASSERT_EQ(rate, 48000);
    auto video = _card.As<ITlvnCaptureVideoControl>();
    ASSERT_EQ(video->SetVideoSource(2, 0), S_OK);
    auto tuner = _card.As<ITlvnCaptureTunerControl>();
    ASSERT_EQ(tuner->SetChannel(41), S_OK);
    const std::string path = _card.Capture("tv.avi", 1.5);
    EXPECT_EQ(_card.CallsStarting("IAMStreamConfig::SetFormat(audio"),
              std::vector<std::string>{"IAMStreamConfig::SetFormat(audio,32000)"});
    const auto streams = test::ProbeStreams(path);
    EXPECT_EQ(test::FirstStream(streams, "audio")["sample_rate"], "48000");
    // The mark ties the picture to crossbar input 0, where source 2 is routed, and to the channel
    // 41 set above.
    test::ExpectRecording(path, _card.folder, "dvvideo", "pcm_s16le", test::SourceMark(0, 41));
    BSTR name = nullptr;
    LONG type = -1, index = -1;
    ASSERT_EQ(video->GetCurrentVideoSourceInfo(&name, &type, &index), S_OK);
    EXPECT_EQ(test::TakeText(name), "Video Tuner In");
    EXPECT_EQ(type, 2);
    LONG frames = -1;
    ASSERT_EQ(_card.capturer->GetCaptureParameter(PRMID_FramesDropped, &frames), S_OK);
    EXPECT_EQ(frames, 0);
}

TEST_F(CaldorReceiver, EachSourceRoutesItsPictureAndSound) {
    auto video = _card.As<ITlvnCaptureVideoControl>();
    ASSERT_EQ(video->SetVideoSource(0, 0), S_OK);
    ASSERT_EQ(video->SetVideoSource(1, 0), S_OK);
    ASSERT_EQ(video->SetVideoSource(2, 0), S_OK);
    ASSERT_EQ(video->SetVideoSource(7, 0), S_OK);
    // Each pair is output, then input, with the picture on output 0 and the sound on output 1.
    // Source 0 takes inputs 1 and 4, source 1 inputs 2 and 4, source 2 inputs 0 and 3. Source 7 is
    // accepted too, but adds just a sound route to input 4.
    EXPECT_EQ(_card.CallsStarting("IAMCrossbar::Route"),
              (std::vector<std::string>{"IAMCrossbar::Route(0,1)", "IAMCrossbar::Route(1,4)",
                                        "IAMCrossbar::Route(0,2)", "IAMCrossbar::Route(1,4)",
                                        "IAMCrossbar::Route(0,0)", "IAMCrossbar::Route(1,3)",
                                        "IAMCrossbar::Route(1,4)"}));
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxMpeg2Program), S_OK);
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_FormatConstraint, kConstraintDvd), S_OK);
    LONG* sizes = nullptr;
    ULONG count = 0;
    ASSERT_EQ(_card.capturer->GetCaptureParameterValues(PRMID_CaptureSize, &sizes, &count), S_OK);
    EXPECT_EQ(std::vector<LONG>(sizes, sizes + count),
              (std::vector<LONG>{PackResolution(720, 576), PackResolution(704, 576), PackResolution(352, 576),
                                 PackResolution(352, 288)}));
    CoTaskMemFree(sizes);
}

}  // namespace
}  // namespace fw::capture
