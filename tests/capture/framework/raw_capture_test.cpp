/*
 * Drives the raw capture path against a simulated analog card and inspects the filter graph it
 * leaves behind. The probe opens steps of the capturer that are otherwise closed to callers, and
 * two flags, set before Prepare, choose what its capture build prepares. The fixture first creates
 * the parameter set and then the graph, because the source pins take their standard and size from
 * that set. The capturer is reference counted and held by a raw pointer, so the fixture pairs one
 * AddRef with one Release.
 */
#include "capture/framework/raw_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "capture/framework/cpu_probe.h"
#include "common/graph/device_lookup.h"
#include "framework_param_set.h"
#include "components/wmruntime/asf_writer.h"
#include "platform/object/utf.h"
#include "support/capture_judge.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw::capture {
namespace {

// The framework's raw capturer over the simulated card, with the catalogue's set and its steps open.
class RawProbe final : public CRawCapture {
public:
    RawProbe() : CRawCapture(FrameworkSettings{}) {}
    using CCapturer::CreateGraph;
    using CRawCapture::BuildRawPreviewGraph;
    using CRawCapture::PrepareSourcePins;
    using CRawCapture::SetAudioSampleRate;
    EGraphBuilder& Graph() { return _graph; }
    const EPin& VideoCapturePin() const { return _video_capture; }
    const EPin& AudioCapturePin() const { return _audio_capture; }

protected:
    HRESULT BuildPreviewGraph() override { return E_NOTIMPL; }
    // Windows Media goes before MJPEG when both flags are set; with neither, the DV AVI graph is
    // built.
    HRESULT BuildCaptureGraph() override {
        if (windows_media)
            return PrepareWmCapture(0);
        return mjpeg ? PrepareMjpegAviCapture(0) : PrepareDvAviCapture(0, 1);
    }

public:
    bool mjpeg = false;
    bool windows_media = false;
    // The capturer is itself the set's host, so the set's questions about resolutions and formats
    // come back to this object.
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override {
        return std::make_unique<testing::FrameworkParamSet>(this);
    }
};

class RawCapture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModule(graph::RuntimeModule());
        // Gives the CPU measurement by hand, so that it does not depend on the machine running the
        // tests.
        CapturerCpuProbe::SetMeasured(3000, 0);
        _capturer = new RawProbe();
        _capturer->AddRef();
        DeviceLookup lookup(CLSID_VideoInputDeviceCategory);
        ASSERT_TRUE(lookup.FindByName("Simulated Analog Capture Card"));
        ComPtr<IMoniker> moniker;
        ASSERT_TRUE(lookup.GetMoniker(moniker.GetAddressOf()));
        ASSERT_EQ(_capturer->Init(MakeGuid("{12345678-1234-1234-1234-123456789ABD}"), moniker.Get()), S_OK);
        LONG value = 0;
        // The value is not used; the read is made for its effect on the capturer and needs Init to
        // have run.
        ASSERT_EQ(_capturer->GetCaptureParameter(PRMID_VideoStandard, &value), S_OK);  // the set exists
        ASSERT_EQ(_capturer->CreateGraph(), S_OK);
    }
    void TearDown() override { _capturer->Release(); }
    bool Has(const char16_t* name) {
        ComPtr<IBaseFilter> filter;
        return SUCCEEDED(_capturer->Graph().Get()->FindFilterByName(name, &filter)) && filter;
    }

    // Plugs the card in. As a member it exists before SetUp looks the device up by name, and it
    // goes only after TearDown has released the capturer.
    test::SimulatedDevice _card{*test::FindSimulatedModel("card")};
    RawProbe* _capturer = nullptr;
};

TEST_F(RawCapture, OneVideoPinGoesIntoATeeAndTheDeviceTakesTheStandardAndSize) {
    ASSERT_EQ(_capturer->PrepareSourcePins(), S_OK);
    EXPECT_TRUE(Has(u"Video InfTee"));
    EXPECT_TRUE(Has(u"Audio InfTee"));
    // The capture pins handed on belong to the tees and not to the device, so whatever is built
    // next hangs behind a tee.
    EXPECT_EQ(_capturer->VideoCapturePin().Filter().QueryName(), "Video InfTee");
    EXPECT_EQ(_capturer->AudioCapturePin().Filter().QueryName(), "Audio InfTee");
    const auto calls = _card.State().Calls();
    // The card logs the calls it receives; the standard and the 720 by 480 come from the parameter
    // set's start values.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IAMAnalogVideoDecoder::put_TVFormat(1)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IAMStreamConfig::SetFormat(720x480)"), calls.end());
    // A second preparation starts from nothing behind the device.
    ASSERT_EQ(_capturer->PrepareSourcePins(), S_OK);
    IPin* video = nullptr;
    IPin* audio = nullptr;
    EXPECT_EQ(_capturer->GetOutputPins(&video, &audio), E_NOTIMPL);
}

TEST_F(RawCapture, PreviewAndSampleRateRefusals) {
    // With preview off, the empty pins are no error; the same pins fail once preview is asked for.
    EXPECT_EQ(_capturer->BuildRawPreviewGraph(0, EPin(), EPin()), S_OK);  // no preview: nothing built
    EXPECT_FALSE(Has(u"Video Renderer"));
    // Without a preview pin the Smart Tee has no second output to lend.
    EXPECT_EQ(_capturer->BuildRawPreviewGraph(1, EPin(), EPin()), E_POINTER);
    EXPECT_EQ(_capturer->SetAudioSampleRate(0), E_POINTER);
}

// This program has no MJPEG codec registered: its creation throws inside the build, and the host
// gets a failure.
TEST_F(RawCapture, AMissingMjpegCodecFailsThePreparation) {
    _capturer->mjpeg = true;
    EXPECT_EQ(_capturer->Prepare(kCaptureRecord), E_FAIL);
    ULONG status = 0;
    ASSERT_EQ(_capturer->get_Status(&status), S_OK);
    // A failed preparation must not leave the capturer looking prepared.
    EXPECT_NE(status, ULONG{kCapturerPrepared});
}

// No capturer chooses it; built directly, it writes the capture size through the runtime's writer.
TEST_F(RawCapture, TheWindowsMediaGraphWritesTheCaptureSizeAndTheSound) {
    FW_REQUIRE_FFMPEG();
    // Registered here and not in SetUp, since the other graphs do not use the ASF writer.
    RegisterModule(wmruntime::AsfWriterModule());
    _capturer->windows_media = true;
    ASSERT_EQ(_capturer->PutPreviewParameter(PRMID_PreviewDuringCapture, 0), S_OK);  // no window here
    const std::string path = test::ProcessHome().MakeFolder("wm").string() + "/capture.wmv";
    const std::u16string wide = Utf8ToUtf16(path);
    BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    ASSERT_EQ(_capturer->put_CaptureFileName(file), S_OK);
    // The caller keeps ownership of a string passed in, so it is freed here once the call has
    // returned.
    SysFreeString(file);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ComPtr<IBaseFilter> writer;
    ASSERT_EQ(_capturer->Graph().Get()->FindFilterByName(u"ASF Writer", &writer), S_OK);
    EFilter asf(writer.Get());
    // The writer takes sound on input 0 and video on input 1, each from its own tee.
    EXPECT_EQ(asf.GetInputPin(1).ConnectedPin().Filter().QueryName(), "Video InfTee");
    EXPECT_EQ(asf.GetInputPin(0).ConnectedPin().Filter().QueryName(), "Audio InfTee");
    ASSERT_EQ(_capturer->Start(), S_OK);
    // The simulated card runs while this thread sleeps, which gives the file its frames and sound.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(_capturer->Stop(), S_OK);
    // Comes before the probe, so that the file is read after the capture has let go of its
    // resources.
    _capturer->ReleaseCaptureResources();
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream video = test::FirstStream(streams, "video");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "480");
    EXPECT_FALSE(test::FirstStream(streams, "audio").empty());
}

}  // namespace
}  // namespace fw::capture
