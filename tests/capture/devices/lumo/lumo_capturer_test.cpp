// The Lumo TV card's capturer on its simulated card: its three sources and the tuned channel in the
// recorded picture, its tuner through FindInterface, and the parameters it starts from.

#include <gtest/gtest.h>

#include "capture/devices/lumo/lumo_library.h"
#include "capture/framework/capture_params.h"
#include "support/card_capture.h"
#include "support/run_tool.h"

namespace fw::capture {
namespace {

// Opens a simulated Lumo TV card afresh for each test, then checks its sources and tuner in
// recorded pictures and its starting parameters through the capture interfaces. A recording test
// selects the source first, tunes if the source is the tuner, and captures last, since the
// picture's mark shows the input and channel in force at that time. The second test changes no
// parameter successfully, so its recording shows the starting setup.
class LumoCard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_card.Open(LumoLibraryRegistration(), "lumo-tv", CLSID_CapturerLumo));
    }
    test::CardCapture _card;
};

TEST_F(LumoCard, TheTunerSourceRecordsTheTunedChannel) {
    FW_REQUIRE_FFMPEG();
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxAvi), S_OK);
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoMjpeg), S_OK);
    auto video = _card.As<ITlvnCaptureVideoControl>();
    ASSERT_EQ(video->SetVideoSource(2, 0), S_OK);
    // One source choice makes two routes here: output 0 takes input 1, and output 1 takes input 3.
    EXPECT_EQ(_card.CallsStarting("IAMCrossbar::Route"),
              (std::vector<std::string>{"IAMCrossbar::Route(0,1)", "IAMCrossbar::Route(1,3)"}));
    ComPtr<IUnknown> found;
    // FindInterface hands back a plain IUnknown, so the tuner interface still has to be queried
    // from it.
    ASSERT_EQ(_card.capturer->FindInterface(&IAMTVTuner::kIid, found.GetAddressOf()), S_OK);
    ComPtr<IAMTVTuner> tuner;
    ASSERT_EQ(found->QueryInterface(IAMTVTuner::kIid, tuner.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(tuner->put_Channel(27, 0, 0), S_OK);
    // The expected mark joins crossbar input 1 with channel 27, so a picture from the right input
    // on another channel would fail.
    test::ExpectRecording(_card.Capture("tv.avi", 1.5), _card.folder, "mjpeg", "pcm_s16le",
                          test::SourceMark(1, 27));
    // The source changes on the open card after a recording, and the next file must carry input
    // 2's mark with no channel.
    ASSERT_EQ(video->SetVideoSource(0, 0), S_OK);
    BSTR name = nullptr;
    LONG type = -1, index = -1;
    ASSERT_EQ(video->GetCurrentVideoSourceInfo(&name, &type, &index), S_OK);
    EXPECT_EQ(test::TakeText(name), "Video Composite");
    test::ExpectRecording(_card.Capture("composite.avi", 1.5), _card.folder, "mjpeg", "pcm_s16le",
                          test::SourceMark(2));
}

TEST_F(LumoCard, ItStartsOnMpegTwoAndOffersNoElementaryStream) {
    FW_REQUIRE_FFMPEG();
    LONG value = -1;
    ASSERT_EQ(_card.capturer->GetCaptureParameter(PRMID_MuxFormat, &value), S_OK);
    EXPECT_EQ(value, kMuxMpeg2Program);
    EXPECT_EQ(_card.capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxMpegElementary), E_FAIL);
    EXPECT_EQ(_card.capturer->GetCaptureParameter(PRMID_ColorFormat, &value), E_FAIL);
    const auto streams = test::ProbeStreams(_card.Capture("start.mpg", 1.5));
    EXPECT_EQ(test::FirstStream(streams, "video")["codec_name"], "mpeg2video");
    EXPECT_EQ(test::FirstStream(streams, "audio")["codec_name"], "mp2");

    auto video = _card.As<ITlvnCaptureVideoControl>();
    BSTR name = nullptr;
    LONG type = -1, index = -1;
    // Positions run from 0 to 2, so 3 is the first one past the end. Position and type are
    // separate numbers: the tuner is at position 1 but has type 2.
    EXPECT_EQ(video->GetVideoSourceInfo(3, &name, &type, &index), E_FAIL);
    ASSERT_EQ(video->GetVideoSourceInfo(1, &name, &type, &index), S_OK);
    EXPECT_EQ(test::TakeText(name), "Video Tuner In");
    EXPECT_EQ(type, 2);
    LONG minimum = -1, maximum = -1, step = -1;
    ASSERT_EQ(video->GetVideoControlParameterRange(PRMID_VideoBrightness, &minimum, &maximum, &step), S_OK);
    EXPECT_EQ(maximum, 255);
    // The brightness range was answered without a GetRange call to the driver.
    EXPECT_TRUE(_card.CallsStarting("IAMVideoProcAmp::GetRange").empty());
    ULONG profiles = 0;
    auto list = _card.As<ITlvnCaptureProfileEnumerator>();
    GUID id;
    ULONG standard = 0, rank = 0;
    BSTR profile_class = nullptr, profile_name = nullptr;
    // Each successful Next hands over two strings that the caller must free; the first result
    // other than S_OK ends the list.
    while (list->Next(&id, &standard, &profile_class, &profile_name, &rank) == S_OK) {
        ++profiles;
        SysFreeString(profile_class);
        SysFreeString(profile_name);
    }
    EXPECT_EQ(profiles, 12u);
}

}  // namespace
}  // namespace fw::capture
