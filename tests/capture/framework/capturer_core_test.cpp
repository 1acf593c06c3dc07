/*
 * Drives CCapturer through minimal subclasses over a simulated USB camera, to pin down what the
 * base class answers by itself. The usual path is to register the graph runtime, find the camera
 * by name, hand its moniker to Init, and then read a picture control, which makes the graph that
 * later calls need. Many result codes depend on whether that graph exists yet, so the order of
 * calls inside a test matters. The last tests need no device at all and use a capturer that is
 * never initialised. The module list is shared by the whole program, so a test that adds its own
 * records takes them out again.
 */
#include "capture/framework/capturer.h"

#include <gtest/gtest.h>

#include "capture/framework/cpu_probe.h"
#include "common/graph/device_lookup.h"
#include "support/simulated_devices.h"

namespace fw::capture {
namespace {

// The framework's core over a simulated camera, with no graphs and no parameters of its own.
class CoreCapturer final : public CCapturer {
public:
    CoreCapturer() : CCapturer(FrameworkSettings{}) {}

protected:
    HRESULT BuildPreviewGraph() override { return E_NOTIMPL; }
    HRESULT BuildCaptureGraph() override { return E_NOTIMPL; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override { return nullptr; }
    std::string TunerDeviceName() override { return "Simulated Analog Capture Card Tuner"; }
};

// The capturer is assigned before the first ASSERT in SetUp. GoogleTest runs TearDown even after a
// fatal failure in SetUp, so TearDown always has a capturer to release.
class CapturerCore : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModule(graph::RuntimeModule());
        // The processor figures are given by hand before the capturer is built, so that the
        // results don't hang on the machine running the tests.
        CapturerCpuProbe::SetMeasured(3000, 0);
        _capturer = new CoreCapturer();
        // This is the reference that TearDown gives back; the fixture never deletes the capturer
        // itself.
        _capturer->AddRef();
        DeviceLookup lookup(CLSID_VideoInputDeviceCategory);
        // The camera can be found here because the fixture's member was constructed before SetUp
        // runs. The name has to match the simulated model's exactly.
        ASSERT_TRUE(lookup.FindByName("Simulated USB Camera"));
        ComPtr<IMoniker> moniker;
        ASSERT_TRUE(lookup.GetMoniker(moniker.GetAddressOf()));
        ASSERT_EQ(_capturer->Init(MakeGuid("{12345678-1234-1234-1234-123456789ABC}"), moniker.Get()), S_OK);
    }
    void TearDown() override { _capturer->Release(); }

    // Members are destroyed after TearDown, so the simulated device is still present while the
    // capturer lets go of it.
    test::SimulatedDevice _camera{*test::FindSimulatedModel("camera")};
    CoreCapturer* _capturer = nullptr;
};

TEST_F(CapturerCore, InitialisesOnceAndKnowsItsDevice) {
    // The fixture has already called Init, so this second call is refused, and the name read next
    // is still the camera's.
    EXPECT_EQ(_capturer->Init(GUID_NULL, nullptr), E_FAIL);
    BSTR name = nullptr;
    ASSERT_EQ(_capturer->get_FriendlyName(&name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Simulated USB Camera");
    SysFreeString(name);
    ULONG count = 0;
    // The core has no profiles of its own, and it says so in both ways a caller may ask: the count
    // isn't implemented and the enumerator interface isn't handed out.
    EXPECT_EQ(_capturer->get_ProfileCount(&count), E_NOTIMPL);
    ComPtr<ITlvnCaptureProfileEnumerator> profiles;
    EXPECT_EQ(_capturer->QueryInterface(ITlvnCaptureProfileEnumerator::kIid, profiles.ReleaseAndGetVoidAddress()),
              E_NOINTERFACE);
    LONG value = 0;
    // Without a parameter set only the core's own parameters answer.
    EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_VideoStandard, &value), E_FAIL);
    EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_AudioSourceKind, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(_capturer->Prepare(kCaptureRecord), E_FAIL);  // a device class without a parameter set
    EXPECT_EQ(_capturer->UnregisterNotificationCallback(nullptr), E_POINTER);
}

// The same valid call, GetCurrentChannel(&channel), answers E_POINTER while there is no graph and
// E_FAIL once there is a graph but no tuner. The null pointers are therefore tried after the graph
// is made; before that, E_POINTER would say nothing about the argument.
TEST_F(CapturerCore, TunerMethodsCheckTheirOutPointers) {
    LONG channel = 0;
    EXPECT_EQ(_capturer->GetCurrentChannel(&channel), E_POINTER);  // no graph yet
    LONG value = 0;
    // This succeeds although both Build overrides answer E_NOTIMPL, so reading a control needs
    // neither a preview nor a capture graph.
    ASSERT_EQ(_capturer->GetVideoControlParameter(PRMID_VideoContrast, &value), S_OK);  // makes the graph
    EXPECT_EQ(value, 64);
    EXPECT_EQ(_capturer->GetCurrentChannel(nullptr), E_POINTER);
    EXPECT_EQ(_capturer->GetAvailableChannelRange(nullptr, &value), E_POINTER);
    EXPECT_EQ(_capturer->AutoTune(3, nullptr, 1), E_POINTER);
    EXPECT_EQ(_capturer->GetSignalStrength(nullptr), E_POINTER);
    // The camera has no tuner device.
    EXPECT_EQ(_capturer->GetCurrentChannel(&channel), E_FAIL);
    ASSERT_EQ(_capturer->ReleaseCaptureResources(), S_OK);
    // With the resources released, Start answers E_POINTER, the code the tuner call gave before
    // there was a graph.
    EXPECT_EQ(_capturer->Start(), E_POINTER);
}

TEST_F(CapturerCore, GrabFrameRefusesWithoutABufferOrAGrabber) {
    unsigned char buffer[64];
    // A size of 0 with a real buffer and a real size without a buffer are both refused with
    // E_POINTER.
    EXPECT_EQ(_capturer->GrabFrame(0, buffer), E_POINTER);
    EXPECT_EQ(_capturer->GrabFrame(sizeof buffer, nullptr), E_POINTER);
    LONG value = 0;
    ASSERT_EQ(_capturer->GetVideoControlParameter(PRMID_VideoHue, &value), S_OK);
    // The test asks only for a failure here and leaves open which code it is, unlike the two calls
    // above.
    EXPECT_TRUE(FAILED(_capturer->GrabFrame(sizeof buffer, buffer)));  // no frame grabber in the graph
}

// A camera that delivers its own sound, controlled through the device's own mixer.
class OwnSoundCapturer final : public CCapturer {
public:
    OwnSoundCapturer() : CCapturer(FrameworkSettings{}) {}

protected:
    bool DeviceDeliversOwnAudio() override { return true; }
    HRESULT BuildPreviewGraph() override { return E_NOTIMPL; }
    HRESULT BuildCaptureGraph() override { return E_NOTIMPL; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override { return nullptr; }
};

TEST(CapturerSound, DefaultsLieMidRangeAndTheDeviceMixerTakesTheValues) {
    RegisterModule(graph::RuntimeModule());
    // Declared before the capturer is created, the device outlives the Release at the end of the
    // test.
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    auto* capturer = new OwnSoundCapturer();
    capturer->AddRef();
    DeviceLookup lookup(CLSID_VideoInputDeviceCategory);
    ASSERT_TRUE(lookup.FindByName("Simulated USB Camera"));
    ComPtr<IMoniker> moniker;
    ASSERT_TRUE(lookup.GetMoniker(moniker.GetAddressOf()));
    ASSERT_EQ(capturer->Init(GUID_NULL, moniker.Get()), S_OK);
    LONG value = -1;
    // The default is worked out from the range the device reports, so it can't be had before the
    // device's filter is in a graph.
    EXPECT_EQ(capturer->GetAudioControlParameterDefault(PRMID_AudioPan, &value), E_FAIL);  // no device filter yet
    ASSERT_EQ(capturer->GetVideoControlParameter(PRMID_VideoHue, &value), S_OK);        // makes the graph

    struct Expected {
        const GUID* id;
        LONG minimum, maximum, default_value;
    };
    // Each default is the middle of its range: (-100 + 100) / 2 is 0 for the pan and (0 + 100) / 2
    // is 50 for the mix level. The mix level is the row that tells a midpoint from a plain 0.
    const Expected table[] = {{&PRMID_AudioPan, -100, 100, 0},  // the centre, not full right
                              {&PRMID_AudioMixLevel, 0, 100, 50},
                              {&PRMID_AudioTreble, -12, 12, 0},
                              {&PRMID_AudioBass, -12, 12, 0}};
    for (const Expected& row : table) {
        LONG minimum = 0, maximum = 0;
        ASSERT_EQ(capturer->GetAudioControlParameterRange(*row.id, &minimum, &maximum), S_OK);
        EXPECT_EQ(minimum, row.minimum);
        EXPECT_EQ(maximum, row.maximum);
        ASSERT_EQ(capturer->GetAudioControlParameterDefault(*row.id, &value), S_OK);
        EXPECT_EQ(value, row.default_value);
    }
    ASSERT_EQ(capturer->PutAudioControlParameter(PRMID_AudioPan, -40), S_OK);
    ASSERT_EQ(capturer->GetAudioControlParameter(PRMID_AudioPan, &value), S_OK);
    EXPECT_EQ(value, -40);
    // 150 lies outside -100 to 100. The device's E_INVALIDARG reaches the caller unchanged, and
    // the read that follows shows the earlier -40 still in force.
    EXPECT_EQ(capturer->PutAudioControlParameter(PRMID_AudioPan, 150), E_INVALIDARG);  // the device refuses
    ASSERT_EQ(capturer->GetAudioControlParameter(PRMID_AudioPan, &value), S_OK);
    EXPECT_EQ(value, -40);
    ASSERT_EQ(capturer->PutAudioControlParameter(PRMID_AudioMono, 1), S_OK);
    ASSERT_EQ(capturer->GetAudioControlParameter(PRMID_AudioMono, &value), S_OK);
    EXPECT_EQ(value, 1);
    // A picture parameter's id isn't an audio control, and it gets E_FAIL rather than the
    // E_INVALIDARG of a value out of range.
    EXPECT_EQ(capturer->PutAudioControlParameter(PRMID_VideoHue, 1), E_FAIL);
    EXPECT_EQ(capturer->ReleaseCaptureResources(), S_OK);
    capturer->Release();
}

}  // namespace
}  // namespace fw::capture

namespace fw::capture {
namespace {

// A capturer whose device has no video inputs to choose.
class SourcelessCapturer final : public CCapturer {
public:
    SourcelessCapturer() : CCapturer(FrameworkSettings{}) {}

protected:
    bool HasVideoSources() override { return false; }
    HRESULT BuildPreviewGraph() override { return E_NOTIMPL; }
    HRESULT BuildCaptureGraph() override { return E_NOTIMPL; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override { return nullptr; }
};

// The default sound input is a line input, as its name spells "Line"; a telephone line never is.
TEST(CapturerSound, TheDefaultSourceIsALineInputSpeltSo) {
    // Both words are matched with their case. "line in" and "LINE IN" fail for want of "Line", and
    // "Line Phone" is ruled out by its capital P, while "Line phone" passes.
    const struct {
        const char* text;
        bool is_default;
    } kCases[] = {{"Card Audio : Line In", true},     {"Card Audio : Microphone", false},
                  {"Card Audio : Line Phone", false}, {"Card Audio : line in", false},
                  {"Card Audio : LINE IN", false},    {"Card Audio : Line phone", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsDefaultAudioSourceText(c.text), c.is_default);
    }
}

TEST(CapturerOutputs, ASuccessWithoutASourceStillWritesEveryOutput) {
    // This one lives on the stack, so no reference is taken or released, and it works without Init
    // because the source queries don't need a device here.
    SourcelessCapturer capturer;
    BSTR name = SysAllocString(u"left over");
    // The call overwrites name with null and doesn't free what was there. The second pointer keeps
    // the string reachable, so that the test can free it at the end.
    BSTR kept = name;
    LONG type = 77, type_index = 77;
    EXPECT_EQ(capturer.GetCurrentVideoSourceInfo(&name, &type, &type_index), S_OK);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(type_index, -1);
    // The first call left -1 in both, so they are set to 77 again; otherwise the second call could
    // write nothing and still pass.
    type = type_index = 77;
    EXPECT_EQ(capturer.GetVideoSourceInfo(0, &name, &type, &type_index), S_OK);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(type_index, -1);
    SysFreeString(kept);
}

}  // namespace
}  // namespace fw::capture

namespace fw::capture {
namespace {

// DivX is offered only when the three modules are in the program's module list; nothing else is
// looked for, on the disk or anywhere.
TEST(DivxProbe, AsksTheModuleListForAllThreeModules) {
    SourcelessCapturer capturer;
    // Static storage keeps the records alive for the rest of the program, so a registered record
    // can't go out of scope before it is taken off the list.
    static const ModuleRecord kEncoder{"divxenc.ax", {}, {}};
    static const ModuleRecord kWriter{"DivXaviwriter.ax", {}, {}};
    static const ModuleRecord kMp3{"TlvnMP3Encoder.ax", {}, {}};
    // An earlier registration of all three would make the first expectation below fail for the
    // wrong reason, so that is ruled out first.
    const bool before = FindModule("divxenc.ax") && FindModule("DivXaviwriter.ax") && FindModule("TlvnMP3Encoder.ax");
    ASSERT_FALSE(before);
    EXPECT_FALSE(capturer.IsDivxCaptureAvailable());
    RegisterModule(kEncoder);
    RegisterModule(kMp3);
    // Two of the three modules are not enough.
    EXPECT_FALSE(capturer.IsDivxCaptureAvailable());
    RegisterModule(kWriter);
    EXPECT_TRUE(capturer.IsDivxCaptureAvailable());
    UnregisterModule(kWriter);
    UnregisterModule(kMp3);
    UnregisterModule(kEncoder);
    // The answer was true a moment ago and is false again, so the probe has to ask the list at
    // every call and not remember a success.
    EXPECT_FALSE(capturer.IsDivxCaptureAvailable());
}

}  // namespace
}  // namespace fw::capture
