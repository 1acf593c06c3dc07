/*
 * Drives the generic capturer's device steps against simulated devices and judges them by its
 * return codes, its recorded state and the calls the device logged. Formats tests open a device
 * through one helper, which builds the graph before pins are enumerated or sizes, rates and
 * standards are set. Further down, the source part of the graph is built on its own and run into
 * null renderers, with frame counts read back as capture parameters. Probe subclasses lift the
 * steps into public reach, so the tests call the capturer's own code.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "capture/devices/generic/generic_capturer.h"
#include "capture/framework/cpu_probe.h"
#include "common/graph/device_lookup.h"
#include "platform/system/clock.h"
#include "support/simulated_devices.h"

namespace fw::capture {
namespace {

// The generic capturer's device steps, opened up for the test.
class GenericProbe final : public CCapturerGeneric {
public:
    using CCapturer::CreateGraph;
    using CCapturerGeneric::EnumeratePins;
    using CCapturerGeneric::SetAudioSampleRate;
    using CCapturerGeneric::SetCaptureSize;
    using CCapturerGeneric::SetVideoStandard;
    using CRawCapture::AudioCapturePinIndex;
    using CRawCapture::VideoCapturePinIndex;
};

// Owns one plugged device and the capturer on it. The destructor body runs before the members are
// destroyed, so the capturer lets go of its graph reference while the simulated device still
// exists.
struct Opened {
    std::unique_ptr<test::SimulatedDevice> device;
    GenericProbe* capturer = nullptr;
    ~Opened() {
        if (capturer)
            capturer->Release();
    }
};

// The ASSERTs here return from this helper alone; the calling test goes on. The capturer is stored
// and referenced before the first of them, so Opened gives it back however far this got.
void Open(const test::SimulatedModel& model, Opened* opened) {
    RegisterModule(graph::RuntimeModule());
    CapturerCpuProbe::SetMeasured(3000, 0);
    opened->device = std::make_unique<test::SimulatedDevice>(model);
    opened->capturer = new GenericProbe();
    opened->capturer->AddRef();
    // The model's friendly name is the key, so the simulated device has to be created before this
    // lookup.
    DeviceLookup lookup(CLSID_VideoInputDeviceCategory);
    ASSERT_TRUE(lookup.FindByName(std::string(model.friendly_name)));
    ComPtr<IMoniker> moniker;
    ASSERT_TRUE(lookup.GetMoniker(moniker.GetAddressOf()));
    ASSERT_EQ(opened->capturer->Init(MakeGuid("{0A0B0C0D-1111-2222-3333-444455556666}"), moniker.Get()), S_OK);
    ASSERT_EQ(opened->capturer->CreateGraph(), S_OK);
}

// Looks for the whole text of a logged call, arguments included, at any point since the device was
// made. It says nothing about order or how often the call came.
bool Called(test::SimulatedDevice& device, const std::string& call) {
    const auto calls = device.State().Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(GenericFormats, FindsTheCameraPinsAndClampsALargeSizeForTheScaler) {
    Opened camera;
    Open(*test::FindSimulatedModel("camera"), &camera);
    ASSERT_TRUE(camera.capturer->EnumeratePins());
    EXPECT_EQ(camera.capturer->VideoCapturePinIndex(), 0);
    EXPECT_EQ(camera.capturer->AudioCapturePinIndex(), 1);
    EXPECT_TRUE(camera.capturer->UncompressedFormatSeen());
    EXPECT_EQ(camera.capturer->VideoRecord().subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(camera.capturer->VideoRecord().max_width, 720);

    // 1920x1080 is above the camera's largest picture, so the device is set to 720x576 and the
    // scaler is left to do the rest. 352x288 fits, reaches the device unchanged and clears the
    // scaling flag again.
    ASSERT_EQ(camera.capturer->SetCaptureSize(PackResolution(1920, 1080)), S_OK);
    EXPECT_TRUE(camera.capturer->ScaleCapture());
    EXPECT_TRUE(Called(*camera.device, "IAMStreamConfig::SetFormat(720x576)"));
    ASSERT_EQ(camera.capturer->SetCaptureSize(PackResolution(352, 288)), S_OK);
    EXPECT_FALSE(camera.capturer->ScaleCapture());
    EXPECT_TRUE(Called(*camera.device, "IAMStreamConfig::SetFormat(352x288)"));

    // A refused rate is reported to the caller and also remembered: 44100 leaves resampling off,
    // 22050 turns it on.
    EXPECT_EQ(camera.capturer->SetAudioSampleRate(44100), S_OK);
    EXPECT_FALSE(camera.capturer->ResampleAudio());
    EXPECT_EQ(camera.capturer->SetAudioSampleRate(22050), VFW_E_TYPE_NOT_ACCEPTED);  // the camera refuses it
    EXPECT_TRUE(camera.capturer->ResampleAudio());
    // A camera has no analog decoder to take a standard.
    EXPECT_EQ(camera.capturer->SetVideoStandard(1), E_FAIL);
}

TEST(GenericFormats, PrefersYuy2AndNeverTakesAStreamFormat) {
    struct Case {
        const char* name;
        std::vector<GUID> subtypes;
        GUID recorded;
        bool stream;
    };
    // YUY2 wins from the middle of the list, RGB32 replaces an earlier RGB24, and MPEG-2 raises
    // the stream flag without displacing the RGB24 already recorded.
    const Case kCases[] = {
        {"RGB24 YUY2 RGB32", {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB32}, MEDIASUBTYPE_YUY2, false},
        {"RGB24 RGB32", {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32}, MEDIASUBTYPE_RGB32, false},
        {"RGB24 MPEG-2", {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_MPEG2_VIDEO}, MEDIASUBTYPE_RGB24, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<test::SimulatedVideoFormat> formats;
        for (const GUID& subtype : c.subtypes)
            formats.push_back({subtype, 640, 480, 333667});
        const test::SimulatedModel model{"formats", c.name, "", test::StreamKind::kRaw, formats, 640, 480, false, 0,
                                         {},        {},     false, {}, {}};
        // Declared inside the loop, so one case's capturer and device are gone before the next
        // case plugs in its own.
        Opened opened;
        Open(model, &opened);
        opened.capturer->EnumeratePins();
        EXPECT_EQ(opened.capturer->VideoRecord().subtype, c.recorded);
        EXPECT_EQ(opened.capturer->StreamFormatSeen(), c.stream);
    }
}

TEST(GenericFormats, SetsTheCardsStandardWithTheVcrLocking) {
    Opened card;
    Open(*test::FindSimulatedModel("card"), &card);
    // The capturer translates its standard number: 1 arrives at the decoder as TV format 16, and
    // the locking call follows from the same request.
    ASSERT_EQ(card.capturer->SetVideoStandard(1), S_OK);
    EXPECT_TRUE(Called(*card.device, "IAMAnalogVideoDecoder::put_TVFormat(16)"));
    EXPECT_TRUE(Called(*card.device, "IAMAnalogVideoDecoder::put_VCRHorizontalLocking(0)"));
}

}  // namespace
}  // namespace fw::capture

namespace fw::capture {
namespace {

class SourceProbe final : public CCapturerGeneric {
public:
    using CCapturer::CreateGraph;
    using CCapturerGeneric::PrepareSourceSubGraph;
    // A reference to the capturer's own graph, valid while the test holds the capturer.
    EGraphBuilder& Graph() { return _graph; }
};

TEST(GenericSourceSubGraph, PutsTheCameraIntoTeesThatStreamLive) {
    RegisterModule(graph::RuntimeModule());
    CapturerCpuProbe::SetMeasured(3000, 0);
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    auto* capturer = new SourceProbe();
    capturer->AddRef();
    DeviceLookup lookup(CLSID_VideoInputDeviceCategory);
    ASSERT_TRUE(lookup.FindByName("Simulated USB Camera"));
    ComPtr<IMoniker> moniker;
    ASSERT_TRUE(lookup.GetMoniker(moniker.GetAddressOf()));
    ASSERT_EQ(capturer->Init(MakeGuid("{0A0B0C0D-1111-2222-3333-444455556677}"), moniker.Get()), S_OK);
    ASSERT_EQ(capturer->CreateGraph(), S_OK);
    ASSERT_EQ(capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    // Both parameters are put before the subgraph is built, so a size is on request and the check
    // below on SetFormat has something to rule out.
    ASSERT_EQ(capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(720, 576)), S_OK);
    ASSERT_EQ(capturer->PrepareSourceSubGraph(), S_OK);

    EGraphBuilder& graph = capturer->Graph();
    ComPtr<IBaseFilter> video_tee, audio_tee;
    ASSERT_EQ(graph.FindFilterByName("Video InfTee", &video_tee), S_OK);
    ASSERT_EQ(graph.FindFilterByName("Audio InfTee", &audio_tee), S_OK);
    // A camera without a crossbar keeps its own format: no size is set on it.
    const auto calls = camera.State().Calls();
    // rfind with position 0 is a prefix test, so a SetFormat call with any size would be caught.
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                             [](const std::string& call) { return call.rfind("IAMStreamConfig::SetFormat", 0) == 0; }));

    // Both tee outputs feed null renderers; the camera then delivers at its pace and drops nothing.
    EFilter video(video_tee.Get()), audio(audio_tee.Get());
    for (EFilter* tee : {&video, &audio}) {
        for (int output = 0; output < 2; ++output) {
            EFilter sink(graph, CLSID_NullRenderer, output == 0 ? (tee == &video ? "v0" : "a0") : (tee == &video ? "v1" : "a1"), 0);
            ASSERT_TRUE(graph.Connect(tee->GetOutputPin(output), sink.GetInputPin(0), 0));
        }
    }
    ASSERT_TRUE(SUCCEEDED(capturer->Start()));
    Clock::SleepMs(600);
    // The start values fail the checks below if a parameter call leaves them unwritten: 0 is under
    // 5 frames, and -1 is not 0 drops.
    LONG delivered = 0, dropped = -1;
    EXPECT_EQ(capturer->GetCaptureParameter(PRMID_FramesCaptured, &delivered), S_OK);
    EXPECT_EQ(capturer->GetCaptureParameter(PRMID_FramesDropped, &dropped), S_OK);
    EXPECT_GE(delivered, 5);
    EXPECT_EQ(dropped, 0);
    EXPECT_TRUE(SUCCEEDED(capturer->Stop()));
    capturer->Release();
}

}  // namespace
}  // namespace fw::capture
