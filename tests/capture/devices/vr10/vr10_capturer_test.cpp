// The VR10 card's capturer on its simulated card: found by its PCI identifiers, its own AVI graph of
// the card's Motion-JPEG with PCM sound, its video sources and its parameters.

#include <gtest/gtest.h>

#include "capture/devices/vr10/vr10_library.h"
#include "capture/framework/capture_params.h"
#include "platform/graph/capture_devices.h"
#include "support/capture_streams.h"
#include "support/card_capture.h"
#include "support/run_tool.h"

namespace fw::capture {
namespace {

// Names the profile that the last test fetches as a stream and then loads back into the capturer.
constexpr GUID kVhsNtscProfile = MakeGuid("{AB44AA4B-465B-4f29-82C2-6059FCEFD912}");

// Each test gets its own fixture object, so the list of recorded card calls and the parameter
// values start afresh with every test.
class Vr10Card : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use the
    // capturer without checking that the card opened.
    void SetUp() override { ASSERT_TRUE(_card.Open(Vr10LibraryRegistration(), "vr10", CLSID_CapturerVR10)); }
    test::CardCapture _card;
};

TEST_F(Vr10Card, TheCardIsFoundByItsPciIdentifiers) {
    CCapturerFactoryVR10 factory;
    GUID id = GUID_NULL;
    EXPECT_EQ(factory.GetDeviceId(nullptr, &id), S_OK);
    EXPECT_EQ(id, CLSID_CapturerVR10);
    // With the card unplugged the factory must do more than fail: id still holds the capturer's
    // class from the first call, so the next check proves that a failure overwrites it with
    // GUID_NULL.
    _card.device->Unplug();
    EXPECT_EQ(factory.GetDeviceId(nullptr, &id), E_FAIL);
    EXPECT_EQ(id, GUID_NULL);
    // A card that no driver took, under either identifier, is no card; the bare chip with a driver is.
    for (const char* hardware :
         {"PCI\\VEN_11DE&DEV_6057&SUBSYS_7EFEF00D&REV_01", "PCI\\VEN_11DE&DEV_6057&SUBSYS_00000000"}) {
        // Set back to a real class on each round, because the GUID_NULL left by the previous
        // failure would otherwise satisfy the check below without the factory writing anything.
        id = CLSID_CapturerVR10;
        const int broken = graph::AddHardwareIds({hardware}, true);
        EXPECT_EQ(factory.GetDeviceId(nullptr, &id), E_FAIL) << hardware;
        EXPECT_EQ(id, GUID_NULL);
        graph::RemoveHardwareIds(broken);
    }
    // These are the same identifiers as the second entry of the loop, now without the flag, so the
    // driver alone turns the refusal into a match.
    const int chip = graph::AddHardwareIds({"PCI\\VEN_11DE&DEV_6057&SUBSYS_00000000"});
    EXPECT_EQ(factory.GetDeviceId(nullptr, &id), S_OK);
    graph::RemoveHardwareIds(chip);
}

TEST_F(Vr10Card, ItRecordsTheCardsMotionJpegWithSound) {
    FW_REQUIRE_FFMPEG();
    auto video = _card.As<ITlvnCaptureVideoControl>();
    // Type 0 with index 1 is the second composite input. It is what the picture mark 2 and the
    // route from input 2 further down depend on.
    ASSERT_EQ(video->SetVideoSource(0, 1), S_OK);
    const std::string path = _card.Capture("vr10.avi", 1.5);
    // The prefix stops at the first digit of the width, which leaves out SetFormat calls whose
    // text goes on differently. The one-element list also shows that the size was set just once.
    EXPECT_EQ(_card.CallsStarting("IAMStreamConfig::SetFormat(6"),
              std::vector<std::string>{"IAMStreamConfig::SetFormat(640x480)"});
    const auto streams = test::ProbeStreams(path);
    EXPECT_EQ(test::FirstStream(streams, "video")["width"], "640");
    test::ExpectRecording(path, _card.folder, "mjpeg", "pcm_s16le", test::SourceMark(2));
    // Route takes the output pin first, then the input pin: output 0 gets the picture from input 2
    // and output 1 the sound from input 3.
    EXPECT_EQ(_card.CallsStarting("IAMCrossbar::Route"),
              (std::vector<std::string>{"IAMCrossbar::Route(0,2)", "IAMCrossbar::Route(1,3)"}));
}

TEST_F(Vr10Card, SoundAloneIsRefusedRatherThanAnEmptyFile) {
    auto controls = _card.As<ITlvnCaptureControl2>();
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_HostLevel, 1), S_OK);
    std::string path;
    // Setting the level to 1 is accepted; the refusal comes only when the recording is prepared.
    // The same capturer must then prepare normally once the level is back at 0.
    EXPECT_EQ(_card.PrepareInto("sound.avi", &path), E_FAIL);
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_HostLevel, 0), S_OK);
    EXPECT_EQ(_card.PrepareInto("pictures.avi", &path), S_OK);
}

TEST_F(Vr10Card, SourcesAndParameters) {
    auto video = _card.As<ITlvnCaptureVideoControl>();
    ULONG count = 0;
    ASSERT_EQ(video->get_VideoSourceCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    BSTR name = nullptr;
    LONG type = -1, index = -1;
    // Position 2 is answered and 3 is refused, so the count of 2 is not the position just past the
    // last source. The index handed back counts within the type, hence 1 for the second composite
    // input.
    ASSERT_EQ(video->GetVideoSourceInfo(2, &name, &type, &index), S_OK);
    EXPECT_EQ(test::TakeText(name), "Video Composite2");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(video->GetVideoSourceInfo(3, &name, &type, &index), E_FAIL);
    // Type 2 is accepted although it routes no picture: only the sound route is recorded.
    ASSERT_EQ(video->SetVideoSource(2, 0), S_OK);
    EXPECT_EQ(_card.CallsStarting("IAMCrossbar::Route"), std::vector<std::string>{"IAMCrossbar::Route(1,3)"});
    // S-Video is one input whatever its type index; a composite index the card lacks routes no picture.
    ASSERT_EQ(video->SetVideoSource(1, 1), S_OK);
    ASSERT_EQ(video->SetVideoSource(0, 2), S_OK);
    // The list keeps growing over the test. The first entry is left from type 2, the next two come
    // from S-Video (picture from input 1, then sound), and the last is the sound route of the
    // missing composite input.
    EXPECT_EQ(_card.CallsStarting("IAMCrossbar::Route"),
              (std::vector<std::string>{"IAMCrossbar::Route(1,3)", "IAMCrossbar::Route(0,1)",
                                        "IAMCrossbar::Route(1,3)", "IAMCrossbar::Route(1,3)"}));

    LONG value = -1;
    EXPECT_EQ(_card.capturer->GetCaptureParameter(PRMID_CardFlag, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(_card.capturer->GetCaptureParameter(PRMID_CardValue, &value), E_NOTIMPL);
    EXPECT_EQ(_card.As<ITlvnCaptureAudioControl>()->GetAudioControlParameter(PRMID_AudioMono, &value), S_OK);
    EXPECT_FALSE(_card.As<ITlvnCaptureTunerControl>());

    ASSERT_EQ(_card.capturer->GetCaptureParameter(PRMID_VideoBitrate, &value), S_OK);
    EXPECT_EQ(value, 6400000);
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    ASSERT_EQ(_card.capturer->GetCaptureParameter(PRMID_CaptureSize, &value), S_OK);
    EXPECT_EQ(value, PackResolution(720, 540));
    // NTSC is put back before the NTSC profile is loaded, since choosing PAL has just changed the
    // size to 720x540.
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoStandard, kNtsc), S_OK);
    ASSERT_EQ(_card.As<ITlvnCaptureProfileEnumerator>()->Reset(), S_OK);  // the host lists them first
    ComPtr<IStream> stream = test::MemoryStream();
    ASSERT_EQ(_card.capturer->GetCaptureParameterProfile(kVhsNtscProfile, stream.Get()), S_OK);
    // Writing the profile leaves the stream's position behind the data, so it has to go back to
    // the start before the set is read from it.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(_card.capturer->PutCaptureParameterSet(stream.Get()), S_OK);
    ASSERT_EQ(_card.capturer->GetCaptureParameter(PRMID_VideoBitrate, &value), S_OK);
    EXPECT_EQ(value, 14400000);
    // After the load the default reads the same as the value, 14400000, not the 6400000 that was
    // the value before it.
    ASSERT_EQ(_card.capturer->GetCaptureParameterDefault(PRMID_VideoBitrate, &value), S_OK);
    EXPECT_EQ(value, 14400000);
    ASSERT_EQ(_card.capturer->GetCaptureParameter(PRMID_AudioBitrate, &value), S_OK);
    // This equals 44100 samples a second x 16 bits x 2 channels, the rate of uncompressed sound.
    EXPECT_EQ(value, 1411200);
}

}  // namespace
}  // namespace fw::capture
