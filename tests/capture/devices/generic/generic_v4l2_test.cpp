// The generic capturer on the V4L2 back end, over a fake of the kernel's devices: a TV card's inputs
// become its video sources and are selected on the device, its tuner is tuned and its standard set;
// a webcam has nothing to route.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/modules.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "capture/framework/raw_capture.h"
#include "common/interfaces/capture.h"
#include "platform/graph/capture_devices.h"
#include "platform/object/memory.h"
#include "platform/object/utf.h"
#include "support/fake_v4l2.h"

namespace fw::capture {
namespace {

class GenericOnV4l2 : public ::testing::Test {
protected:
    void Open(test::FakeV4l2Device device) {
        RegisterShippedModules();
        CapturerCpuProbe::SetMeasured(3000, 0);
        ASSERT_EQ(RegisterCaptureLibrary(GenericLibraryRegistration()), S_OK);
        _node = device.node;
        _fake = std::make_unique<test::FakeV4l2Scope>(std::vector{device});
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER,
                                   ITlvnCaptureManager2::kIid, _manager.ReleaseAndGetVoidAddress()),
                  S_OK);
        ASSERT_EQ(_manager->CreateDevice(CLSID_CapturerGeneric, 0, &_capturer), S_OK);
        ComPtr<ITlvnCapturePreviewControl> preview;
        ASSERT_EQ(
            _capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()),
            S_OK);
        ASSERT_EQ(preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 0), S_OK);
        ASSERT_EQ(
            _capturer->QueryInterface(ITlvnCaptureVideoControl::kIid, _video.ReleaseAndGetVoidAddress()),
            S_OK);
    }
    void TearDown() override {
        if (_capturer)
            _capturer->Stop();
        _video.Reset();
        _capturer.Reset();
        _manager.Reset();
        _fake.reset();
    }

    test::FakeV4l2Device Device() { return (*_fake)->Device(_node); }

    std::string _node;
    std::unique_ptr<test::FakeV4l2Scope> _fake;
    ComPtr<ITlvnCaptureManager2> _manager;
    ComPtr<ITlvnCaptureControl2> _capturer;
    ComPtr<ITlvnCaptureVideoControl> _video;
};

TEST_F(GenericOnV4l2, ACardsInputsAreItsSourcesAndItsTunerAndStandardAreSetOnTheDevice) {
    Open(test::FakeV4l2::TvCard());
    ULONG count = 0;
    ASSERT_EQ(_video->get_VideoSourceCount(&count), S_OK);
    ASSERT_EQ(count, 3u);
    const LONG expected[] = {kVideoSourceTuner, kVideoSourceComposite, kVideoSourceSVideo};
    for (ULONG i = 0; i < count; ++i) {
        BSTR name = nullptr;
        LONG type = -1, index = -1;
        ASSERT_EQ(_video->GetVideoSourceInfo(i, &name, &type, &index), S_OK) << i;
        SysFreeString(name);
        EXPECT_EQ(type, expected[i]) << i;
        EXPECT_EQ(index, 0) << i;
    }

    ASSERT_EQ(_video->SetVideoSource(kVideoSourceSVideo, 0), S_OK);
    EXPECT_EQ(Device().input, 2u);
    BSTR name = nullptr;
    LONG type = -1, index = -1;
    ASSERT_EQ(_video->GetCurrentVideoSourceInfo(&name, &type, &index), S_OK);
    EXPECT_EQ(Utf16ToUtf8(name), "Video SVideo");
    SysFreeString(name);

    // The tuner: a channel is its picture carrier's frequency, in the tuner's 62.5 kHz steps.
    ASSERT_EQ(_video->SetVideoSource(kVideoSourceTuner, 0), S_OK);
    EXPECT_EQ(Device().input, 0u);
    ComPtr<IUnknown> found;
    ASSERT_EQ(_capturer->FindInterface(&IAMTVTuner::kIid, found.GetAddressOf()), S_OK);
    ComPtr<IAMTVTuner> tuner;
    ASSERT_EQ(found->QueryInterface(IAMTVTuner::kIid, tuner.ReleaseAndGetVoidAddress()), S_OK);
    LONG minimum = 0, maximum = 0;
    ASSERT_EQ(tuner->ChannelMinMax(&minimum, &maximum), S_OK);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 69);
    ASSERT_EQ(tuner->put_Channel(23, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    EXPECT_EQ(Device().frequency, 487'250u * 16 / 1000);
    LONG hertz = 0, signal = -1, channel = 0, video = 0, audio = 0;
    ASSERT_EQ(tuner->get_VideoFrequency(&hertz), S_OK);
    EXPECT_EQ(hertz, 487'250'000);
    ASSERT_EQ(tuner->get_Channel(&channel, &video, &audio), S_OK);
    EXPECT_EQ(channel, 23);
    ASSERT_EQ(tuner->SignalPresent(&signal), S_OK);
    EXPECT_EQ(signal, AMTUNER_SIGNALPRESENT);
    ASSERT_EQ(tuner->AutoTune(22, &signal), S_OK);
    EXPECT_EQ(signal, 0);  // no station there
    EXPECT_EQ(tuner->put_Channel(70, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), E_INVALIDARG);
    EXPECT_EQ(Device().frequency, 479'250u * 16 / 1000);  // still channel 22

    // The standards, as the capturer sets them on the device's decoder: the picture follows.
    ComPtr<IUnknown> decoding;
    ASSERT_EQ(_capturer->FindInterface(&IAMAnalogVideoDecoder::kIid, decoding.GetAddressOf()), S_OK);
    ComPtr<IAMAnalogVideoDecoder> decoder;
    ASSERT_EQ(decoding->QueryInterface(IAMAnalogVideoDecoder::kIid, decoder.ReleaseAndGetVoidAddress()),
              S_OK);
    LONG standards = 0;
    ASSERT_EQ(decoder->get_AvailableTVFormats(&standards), S_OK);
    EXPECT_EQ(standards & (AnalogVideo_NTSC_M | AnalogVideo_PAL_B), AnalogVideo_NTSC_M | AnalogVideo_PAL_B);
    for (const auto& [standard, id, lines] :
         {std::tuple{kNtsc, V4L2_STD_NTSC, 480u}, std::tuple{kPal, V4L2_STD_PAL, 576u}}) {
        SCOPED_TRACE(standard);
        ASSERT_EQ(decoder->put_TVFormat(TvFormatFor(standard)), S_OK);
        EXPECT_NE(Device().standard & id, 0u);
        EXPECT_EQ(Device().height, lines);
        LONG lines_now = 0;
        ASSERT_EQ(decoder->get_NumberOfLines(&lines_now), S_OK);
        EXPECT_EQ(lines_now, lines == 480u ? 525 : 625);
    }
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_SECAM_B), E_INVALIDARG);  // the card has no SECAM
}

TEST_F(GenericOnV4l2, AWebcamHasNothingToRouteNorTune) {
    Open(test::FakeV4l2::Webcam());
    ULONG count = 9;
    ASSERT_EQ(_video->get_VideoSourceCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(_video->SetVideoSource(kVideoSourceComposite, 0), E_FAIL);
    ComPtr<IUnknown> found;
    EXPECT_NE(_capturer->FindInterface(&IAMTVTuner::kIid, found.GetAddressOf()), S_OK);
    const std::vector<std::string> changes = (*_fake)->Changes();
    EXPECT_TRUE(std::none_of(changes.begin(), changes.end(),
                             [](const std::string& change) { return change.rfind("S_", 0) == 0; }));
}

}  // namespace
}  // namespace fw::capture
