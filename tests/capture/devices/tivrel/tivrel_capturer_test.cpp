// The MPEG-encoder card capturers through the engine, over the simulated cards: the encoder record,
// the bit-rate rules, and the files they multiplex (the card's video as delivered, its sound coded
// again to layer II), judged by ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/modules.h"
#include "capture/devices/tivrel/tivrel_library.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "platform/object/utf.h"
#include "support/capture_judge.h"
#include "support/capture_preview.h"
#include "support/capture_streams.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw::capture {
namespace {

class TivrelCapture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterShippedModules();
        CapturerCpuProbe::SetMeasured(3000, 0);
        ASSERT_EQ(RegisterCaptureLibrary(TivrelLibraryRegistration()), S_OK);
        _card = std::make_unique<test::SimulatedDevice>(*test::FindSimulatedModel("ravel200"));
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER,
                                   ITlvnCaptureManager2::kIid, _manager.ReleaseAndGetVoidAddress()),
                  S_OK);
        ASSERT_EQ(_manager->CreateDevice(CLSID_CapturerRavel200, 0, &_capturer), S_OK);
        ComPtr<ITlvnCapturePreviewControl> preview;
        ASSERT_EQ(
            _capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()),
            S_OK);
        ASSERT_EQ(preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 0), S_OK);
        _folder = test::ProcessHome().MakeFolder("tivrel").string();
    }
    void SetFile(const std::string& path) {
        const std::u16string wide = Utf8ToUtf16(path);
        BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
        SysFreeString(file);
    }
    std::string Capture(const std::string& name, double seconds) {
        const std::string path = _folder + "/" + name;
        SetFile(path);
        _card->State().ClearCalls();
        EXPECT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
        EXPECT_EQ(_capturer->Start(), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        EXPECT_EQ(_capturer->Stop(), S_OK);
        return path;
    }
    LONG Value(REFGUID id) {
        LONG value = -1;
        EXPECT_EQ(_capturer->GetCaptureParameter(id, &value), S_OK);
        return value;
    }

    std::unique_ptr<test::SimulatedDevice> _card;
    ComPtr<ITlvnCaptureManager2> _manager;
    ComPtr<ITlvnCaptureControl2> _capturer;
    std::string _folder;
};

TEST_F(TivrelCapture, TheNarrowEncoderLimitsMpeg2) {
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_RateControlMode, kCbr), S_OK);
    LONG minimum = 0, maximum = 0, step = 0;
    ASSERT_EQ(_capturer->GetCaptureParameterRange(PRMID_VideoBitrate, &minimum, &maximum, &step), S_OK);
    EXPECT_EQ(minimum, 2300000);
    EXPECT_EQ(maximum, 4200000);
    EXPECT_EQ(Value(PRMID_VideoBitrate), 4200000);
    LONG peak = 0;
    EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_PeakVideoBitrate, &peak), E_FAIL);  // not available at CBR
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_RateControlMode, kVbr), S_OK);
    EXPECT_EQ(Value(PRMID_PeakVideoBitrate), 6000000);
}

TEST_F(TivrelCapture, KeepsTheCardsVideoAndCodesItsSoundAgain) {
    FW_REQUIRE_FFMPEG();
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(352, 480)), S_OK);
    const std::string path = Capture("ravel.mpg", 3.0);
    bool programmed = false;
    const std::string prefix = "IKsPropertySet::Set(" + GuidToString(kTivrelEncoder) + ",1,";
    for (const std::string& call : _card->State().Calls())
        programmed = programmed || call.rfind(prefix, 0) == 0;
    EXPECT_TRUE(programmed);
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream video = test::FirstStream(streams, "video");
    EXPECT_EQ(video["codec_name"], "mpeg2video");
    EXPECT_EQ(video["width"], "352");
    EXPECT_EQ(video["height"], "480");
    test::ProbedStream audio = test::FirstStream(streams, "audio");
    EXPECT_EQ(audio["codec_name"], "mp2");
    EXPECT_EQ(audio["sample_rate"], "48000");
    const std::vector<long> counters = test::FrameCounters(path, _folder);
    EXPECT_GT(counters.size(), 20u);
}

TEST_F(TivrelCapture, OnlyNtscPalAndSecamReachTheCard) {
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, kSecam), S_OK);
    SetFile(_folder + "/secam.mpg");
    _card->State().ClearCalls();
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    const auto calls = _card->State().Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IAMAnalogVideoDecoder::put_TVFormat(262144)"),
              calls.end());
    for (LONG standard : {kPalM, kPalN}) {
        ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, standard), S_OK);
        EXPECT_EQ(_capturer->Prepare(kCaptureRecord), E_NOTIMPL);
        EXPECT_EQ(_capturer->Prepare(kCapturePreview), E_NOTIMPL);
    }
}

TEST_F(TivrelCapture, StreamOutputHandsOverTheVideoAndTheCodedSound) {
    IPin* video = nullptr;
    IPin* audio = nullptr;
    EXPECT_EQ(_capturer->GetOutputPins(&video, &audio), E_FAIL);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_OutputType, 1), S_OK);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ASSERT_EQ(_capturer->GetOutputPins(&video, &audio), S_OK);
    EXPECT_TRUE(EPin(video).IsVideo());
    AM_MEDIA_TYPE mt{};
    ASSERT_TRUE(EPin(audio).FirstMediaType(&mt));
    EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
    FreeMediaType(mt);
    video->Release();
    audio->Release();
}

// The grabber goes in after the decoder once the scaler's side is joined: the scaler must take the
// decoder's pictures again through it.
TEST_F(TivrelCapture, APreviewWithTheHostFlagGrabsThePattern) {
    std::vector<unsigned char> frame;
    ASSERT_EQ(test::GrabPreviewPicture(_capturer.Get(), &frame), S_OK);
    EXPECT_TRUE(test::ShowsThePattern(frame));
}

}  // namespace
}  // namespace fw::capture
