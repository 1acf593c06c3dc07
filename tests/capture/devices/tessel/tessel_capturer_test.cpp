// The Tessel devices' capturers on their simulated twins: the sound level through the device's named
// mixer, the recordings behind the synchroniser, the sources and the tuned channel in the picture, and
// the processor's say in the quality scale.

#include <gtest/gtest.h>

#include "capture/devices/tessel/tessel_library.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "capture/framework/framework_param_set.h"
#include "support/card_capture.h"
#include "support/run_tool.h"
#include "support/simulated_sound.h"

namespace fw::capture {
namespace {

// The last number picks the control by its place in the list SetUp builds, 0 for the volume and 1
// for the mute. The first is the one destination, "Recording", and the controls hang on that
// destination's own line.
constexpr MixerControlAddress kVolume{0, -1, 0};
constexpr MixerControlAddress kMute{0, -1, 1};

// Puts a simulated mixer driver with three sound devices in place before a test opens its card.
// Device 0 belongs to another card, 1 to the Pelko90 and 2 to the Lumo; the tests address the
// mixers by these positions.
class TesselDevices : public ::testing::Test {
protected:
    void SetUp() override {
        _mixers = std::make_shared<test::SimulatedMixerDriver>();
        // The unrelated card comes first, so a capturer that took the first mixer instead of
        // matching the name would be caught.
        for (const char* name : {"Another Card", "Brisca Pelko90 Audio Device", "Lumo USB2 2821 Audio"}) {
            MixerDeviceInfo device;
            device.product_name = name;
            MixerDestinationInfo destination;
            destination.line.name = "Recording";
            MixerControlInfo volume;
            volume.type = MIXERCONTROL_CONTROLTYPE_VOLUME;
            // Two channels make a read of this control return two values, one for each side.
            volume.channels = 2;
            MixerControlInfo mute;
            mute.type = MIXERCONTROL_CONTROLTYPE_MUTE;
            mute.maximum = 1;
            // kVolume and kMute depend on this order.
            destination.line.controls = {volume, mute};
            device.destinations.push_back(destination);
            _mixers->devices.push_back(device);
        }
        // The Pelko90's mixer starts muted, so that the unmuting is visible in the level test.
        _mixers->Set(1, kMute, {1});
        SetMixerDriver(_mixers);
    }
    void TearDown() override { SetMixerDriver(nullptr); }

    std::shared_ptr<test::SimulatedMixerDriver> _mixers;
    // Destroyed with the fixture, after TearDown has already taken the simulated mixers away.
    test::CardCapture _card;
};

TEST_F(TesselDevices, ALevelGoesToBothChannelsOfTheDevicesMixer) {
    ASSERT_TRUE(_card.Open(TesselLibraryRegistration(), "pelko90", CLSID_CapturerTessel));
    auto audio = _card.As<ITlvnCaptureAudioControl>();
    const std::vector<LONG> untouched = _mixers->Get(0, kVolume);
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioMixLevel, 40), S_OK);
    // Each unit of level moves the control by 655, so 40 gives 40 * 655 = 26200 on both channels,
    // and reading it back gives 40 again.
    EXPECT_EQ(_mixers->Get(1, kVolume), (std::vector<LONG>{26200, 26200}));
    EXPECT_EQ(_mixers->Get(1, kMute), std::vector<LONG>{0});  // unmuted when chosen
    EXPECT_EQ(_mixers->Get(0, kVolume), untouched);           // another card's mixer
    LONG value = -1;
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMixLevel, &value), S_OK);
    EXPECT_EQ(value, 40);
    // Leaves just "Another Card", so the Lumo below finds no mixer of its name and its level call
    // must fail rather than change a stranger's volume.
    _mixers->devices.erase(_mixers->devices.begin() + 1, _mixers->devices.end());
    test::CardCapture other;
    ASSERT_TRUE(other.Open(TesselLibraryRegistration(), "lumo-usb2", CLSID_CapturerGarvel));
    EXPECT_EQ(other.As<ITlvnCaptureAudioControl>()->PutAudioControlParameter(PRMID_AudioMixLevel, 40),
              E_FAIL);
}

TEST_F(TesselDevices, TheBoxRecordsThroughTheSynchroniserAndResamplesOtherRates) {
    FW_REQUIRE_FFMPEG();
    ASSERT_TRUE(_card.Open(TesselLibraryRegistration(), "pelko90", CLSID_CapturerTessel));
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_AudioSampleRate, 44100), S_OK);
    auto video = _card.As<ITlvnCaptureVideoControl>();
    ASSERT_EQ(video->SetVideoSource(1, 0), S_OK);
    const std::string path = _card.Capture("pelko.avi", 1.5);
    // No format is set on the device's sound pin although 44100 Hz was asked for; the rate found
    // in the file comes from resampling behind it.
    EXPECT_TRUE(_card.CallsStarting("IAMStreamConfig::SetFormat(audio").empty());
    const auto streams = test::ProbeStreams(path);
    EXPECT_EQ(test::FirstStream(streams, "audio")["sample_rate"], "44100");
    // The mark's number is not the capturer's source number: source 1 shows mark 3 here, while the
    // TV device's source 2 shows mark 1.
    test::ExpectRecording(path, _card.folder, "dvvideo", "pcm_s16le", test::SourceMark(3));
    ASSERT_EQ(video->SetVideoSource(2, 0), S_OK);  // the box has no tuner, yet the route is made
    // Looks at the newest route alone, since choosing source 1 may have logged its own before.
    EXPECT_EQ(_card.CallsStarting("IAMCrossbar::Route").back(), "IAMCrossbar::Route(1,4)");
}

TEST_F(TesselDevices, TheTvDeviceShowsTheTunedChannel) {
    FW_REQUIRE_FFMPEG();
    ASSERT_TRUE(_card.Open(TesselLibraryRegistration(), "lumo-usb2", CLSID_CapturerGarvel));
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoMjpeg), S_OK);
    ASSERT_EQ(_card.As<ITlvnCaptureVideoControl>()->SetVideoSource(2, 0), S_OK);
    auto tuner = _card.As<ITlvnCaptureTunerControl>();
    ASSERT_TRUE(tuner);
    ASSERT_EQ(tuner->SetChannel(34), S_OK);
    test::ExpectRecording(_card.Capture("tv34.avi", 1.5), _card.folder, "mjpeg", "pcm_s16le",
                          test::SourceMark(1, 34));
    // The source is not chosen again: a channel change between two recordings is enough to change
    // the picture.
    ASSERT_EQ(tuner->SetChannel(55), S_OK);
    test::ExpectRecording(_card.Capture("tv55.avi", 1.5), _card.folder, "mjpeg", "pcm_s16le",
                          test::SourceMark(1, 55));
    ULONG count = 0;
    ASSERT_EQ(_card.As<ITlvnCaptureVideoControl>()->get_VideoSourceCount(&count), S_OK);
    EXPECT_EQ(count, 3u);
}

TEST_F(TesselDevices, ASoundConnectionThatFailsFailsThePreparation) {
    ASSERT_TRUE(_card.Open(TesselLibraryRegistration(), "pelko90", CLSID_CapturerTessel));
    // The box has no tuner, so the interface is absent, unlike on the TV device.
    EXPECT_FALSE(_card.As<ITlvnCaptureTunerControl>());
    // The sound pin refuses every connection, however the graph tries to join it to the synchroniser.
    for (int attempt = 0; attempt < 8; ++attempt)
        _card.device->State().FailNext("IPin::Connect(Audio)", E_FAIL);
    std::string path;
    EXPECT_EQ(_card.PrepareInto("none.avi", &path), E_FAIL);
    // Drops the refusals still queued, so that the same capturer can show that a failed
    // preparation does not block the next.
    _card.device->State().ClearFailures();
    EXPECT_EQ(_card.PrepareInto("some.avi", &path), S_OK);
}

TEST_F(TesselDevices, TheFactoryKnowsTheTwoNamesOnly) {
    CCapturerFactoryTessel factory;
    // Preset so that the check below shows the id is still the generic class after a call without
    // a device.
    GUID id = CLSID_CapturerGeneric;
    EXPECT_EQ(factory.GetDeviceId(nullptr, &id), S_OK);
    EXPECT_EQ(id, CLSID_CapturerGeneric);
    EXPECT_EQ(factory.CanSupportDevice(nullptr), E_FAIL);
}

TEST_F(TesselDevices, TheDvQualityScaleDependsOnTheProcessor) {
    struct Row {
        int vendor;
        LONG maximum, default_value;
    };
    // Both rows use the same 2500 clock, so the vendor alone accounts for the different scale and
    // default.
    for (const Row& row : {Row{0, 43, 25}, Row{1, 30, 20}}) {
        CapturerCpuProbe::SetMeasured(2500, row.vendor);
        // Declared before the set, which holds a pointer to it, and so destroyed after it.
        capture::testing::UnpackingHost host;
        CCaptureTesselParamSet set(&host);
        // The scale belongs to the encoding format, so DV has to be chosen before the range is
        // read.
        set.VideoEncodingFormat()->SetValue(kVideoDv, true);
        LONG minimum = -1, maximum = -1, step = -1;
        ASSERT_EQ(set.EncodingQuality()->GetRange(&minimum, &maximum, &step), S_OK);
        EXPECT_EQ(minimum, 0);
        EXPECT_EQ(maximum, row.maximum) << row.vendor;
        EXPECT_EQ(set.EncodingQuality()->Value(), row.default_value);
    }
    // The measurement is static and outlasts the test, so later tests get the usual values back.
    CapturerCpuProbe::SetMeasured(3000, 0);
}

}  // namespace
}  // namespace fw::capture

namespace fw::capture {
namespace {

// Stands outside the fixture, as it needs no mixer. At a clock of 2500, vendor 0 needs 2400 for DV
// and passes, while vendor 1 needs 2800 and does not.
TEST(TesselProcessor, TheDevicesNeedTheirOwnClocks) {
    struct Row {
        int vendor;
        LONG dv, mpeg2_level3, sufficient;
    };
    for (const Row& row : {Row{0, 2400, 2600, 1}, Row{1, 2800, 2800, 0}}) {
        test::CardCapture card;
        ASSERT_TRUE(card.Open(TesselLibraryRegistration(), "pelko90", CLSID_CapturerTessel));
        // Set after the card is open: the second row opens under the first row's vendor, so its
        // values come out right only if the capturer does not fix them at opening.
        CapturerCpuProbe::SetMeasured(2500, row.vendor);
        LONG value = -1;
        ASSERT_EQ(card.capturer->GetCaptureParameter(PRMID_MinimumCpuDv, &value), S_OK);
        EXPECT_EQ(value, row.dv);
        ASSERT_EQ(card.capturer->GetCaptureParameter(PRMID_MinimumCpuMpeg2Level3, &value), S_OK);
        EXPECT_EQ(value, row.mpeg2_level3);
        ASSERT_EQ(card.capturer->GetCaptureParameter(PRMID_CpuSufficientDv, &value), S_OK);
        EXPECT_EQ(value, row.sufficient) << row.vendor;
    }
    CapturerCpuProbe::SetMeasured(3000, 0);
}

}  // namespace
}  // namespace fw::capture
