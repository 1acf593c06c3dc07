// The DV library on simulated camcorders and a simulated Clipcase DV box, created through the engine
// as the program gets them; ffmpeg and ffprobe judge the files it writes.

#include "capture/devices/dv/dv_capturer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/modules.h"
#include "capture/engine/capture_engine.h"
#include "capture/framework/cpu_probe.h"
#include "platform/object/utf.h"
#include "platform/object/variant.h"
#include "platform/system/clock.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "capture/devices/dv_firewire/firewire_devices.h"
#include "platform/graph/capture_devices.h"
#include "support/capture_judge.h"
#include "support/fake_firewire_bus.h"
#include "support/capture_streams.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw::capture {
namespace {

constexpr GUID kProxyProfile113 = MakeGuid("{DD07CE27-D314-41d5-8A9B-80162FC2FAB3}");

TEST(DvTimecode, PackedDigitsCountFramesByTheFormatsRate) {
    struct Case {
        LONG format;
        DWORD packed;
        LONG frames;
    };
    const Case cases[] = {
        {ED_FORMAT_SMPTE_30, 0x00010000, 1800},     {ED_FORMAT_SMPTE_25, 0x00010000, 1500},
        {ED_FORMAT_SMPTE_30DROP, 0x00010000, 1740}, {ED_FORMAT_SMPTE_24, 0x00000123, 1 * 24 + 23},
        {ED_FORMAT_SMPTE_30, 0x02200000, 252000},   {ED_FORMAT_SMPTE_25, 0x10000000, 36000 * 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BcdTimecodeToFrames(c.format, c.packed), c.frames) << std::hex << c.packed;
}

TEST(DvBoxValues, RangesMapThroughTheirCentres) {
    const BoxRange control{0, 100, 50};
    EXPECT_EQ(MapThroughRange(0, control, {0, 255, 128}), 0);
    EXPECT_EQ(MapThroughRange(50, control, {0, 255, 128}), 128);
    EXPECT_EQ(MapThroughRange(100, control, {0, 255, 128}), 255);
    EXPECT_EQ(MapThroughRange(50, control, {0, 127, 0}), 0);  // hue's centre is its minimum
    EXPECT_EQ(MapThroughRange(100, control, {0, 127, 0}), 127);
    EXPECT_EQ(MapThroughRange(25, control, {-128, 48, 0}), -64);
    EXPECT_EQ(MapThroughRange(-32, {-128, 48, 0}, control), 37);
    EXPECT_EQ(MapThroughRange(48, {-128, 48, 0}, control), 100);
    EXPECT_EQ(MapThroughRange(7, {0, 10, 0}, control), 0);  // the source's centre at its end

    LONG volume = 0, balance = 0;
    VolumeAndBalance(-64, -32, &volume, &balance);
    EXPECT_EQ(volume, -32);
    EXPECT_EQ(balance, 33);
    VolumeAndBalance(-128, 48, &volume, &balance);
    EXPECT_EQ(volume, 48);
    EXPECT_EQ(balance, 100);
    VolumeAndBalance(10, 10, &volume, &balance);
    EXPECT_EQ(volume, 10);
    EXPECT_EQ(balance, 0);
    LONG left = 0, right = 0;
    LevelsOf(-64, 0, &left, &right);
    EXPECT_EQ(left, -64);
    EXPECT_EQ(right, -64);
    LevelsOf(60, -50, &left, &right);  // the volume is limited to 48 first
    EXPECT_EQ(left, 48);
    EXPECT_EQ(right, 48 - 50 * (48 + 128) / 100);
}

// Stops this whole process for `ms` from a child, as a machine under heavy load stalls it; returns
// once it runs again.
void StallThisProcessFor(long ms) {
    const pid_t self = getpid();
    const pid_t child = fork();
    if (child == 0) {
        kill(self, SIGSTOP);
        const timespec pause{ms / 1000, ms % 1000 * 1000000L};
        nanosleep(&pause, nullptr);
        kill(self, SIGCONT);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
}

// A DV tape made by ffmpeg: testsrc pictures with a tone, the given aspect and a time code that starts
// where asked.
std::filesystem::path MakeTape(const std::filesystem::path& path, bool pal, const std::string& aspect,
                               double seconds, const std::string& timecode) {
    const test::ToolResult made = test::RunTool(
        {"ffmpeg",     "-v",
         "error",      "-y",
         "-f",         "lavfi",
         "-i",         std::string("testsrc=size=720x") + (pal ? "576:rate=25" : "480:rate=30000/1001"),
         "-f",         "lavfi",
         "-i",         "sine=frequency=1000:sample_rate=48000",
         "-t",         std::to_string(seconds),
         "-aspect",    aspect,
         "-timecode",  timecode,
         "-target",    pal ? "pal-dv" : "ntsc-dv",
         "-f",         "dv",
         path.string()});
    EXPECT_TRUE(made.ok()) << made.output;
    return path;
}

// Collects the capturer's events, reading the aspect parameter in answer as the program does.
class EventSink final : public ITlvnCaptureNotification {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid != IUnknown::kIid && iid != ITlvnCaptureNotification::kIid) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override { return --_references; }
    HRESULT OnEvent(GUID, ULONG event) override {
        LONG aspect = -1;
        if (event == 1 || event == 2)
            capturer->GetCaptureParameter(PRMID_AspectRatio, &aspect);
        std::lock_guard lock(_mutex);
        _events.emplace_back(event, aspect);
        return S_OK;
    }
    std::vector<std::pair<ULONG, LONG>> Events() {
        std::lock_guard lock(_mutex);
        return _events;
    }
    ITlvnCaptureControl2* capturer = nullptr;

private:
    std::atomic<ULONG> _references{1};
    std::mutex _mutex;
    std::vector<std::pair<ULONG, LONG>> _events;
};

class DvCapturer : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterShippedModules();
        CapturerCpuProbe::SetMeasured(3000, 0);
        CCapturerBaseDV::ResetLastGoodTimecode();
        ASSERT_EQ(RegisterCaptureLibrary(DvLibraryRegistration()), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER,
                                   ITlvnCaptureManager2::kIid, _manager.ReleaseAndGetVoidAddress()),
                  S_OK);
        _folder = test::ProcessHome().MakeFolder("dv-captures");
    }
    void TearDown() override {
        _capturer = nullptr;
        _devices.clear();
    }

    test::SimulatedDevice& Plug(const char* model, const std::filesystem::path& tape = {}) {
        _devices.push_back(
            std::make_unique<test::SimulatedDevice>(*test::FindSimulatedModel(model), tape.string()));
        return *_devices.back();
    }
    void Create(REFGUID capturer, ULONG index = 0) {
        ASSERT_EQ(_manager->CreateDevice(capturer, index, &_capturer), S_OK);
        ComPtr<ITlvnCapturePreviewControl> preview;
        ASSERT_EQ(
            _capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()),
            S_OK);
        // No window and no sound card here: the graphs capture without a preview.
        ASSERT_EQ(preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 0), S_OK);
    }
    // Builds a capture graph, which binds the device (a preview would need a window).
    void Bind(const std::string& name = "bound.avi") {
        BSTR file = Utf8ToBstr((_folder / name).string());
        EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
        SysFreeString(file);
        ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    }
    ComPtr<ITlvnCaptureDeviceControl> Transport() {
        ComPtr<ITlvnCaptureDeviceControl> control;
        EXPECT_EQ(
            _capturer->QueryInterface(ITlvnCaptureDeviceControl::kIid, control.ReleaseAndGetVoidAddress()),
            S_OK);
        return control;
    }
    LONG Get(const GUID& id) {
        LONG value = -12345;
        EXPECT_EQ(_capturer->GetCaptureParameter(id, &value), S_OK) << GuidToString(id);
        return value;
    }
    std::vector<LONG> Values(const GUID& id) {
        LONG* values = nullptr;
        ULONG count = 0;
        EXPECT_EQ(_capturer->GetCaptureParameterValues(id, &values, &count), S_OK);
        std::vector<LONG> list(values, values + count);
        CoTaskMemFree(values);
        return list;
    }
    LONG Timecode() {
        LONG frames = -1, drop = -1, rate = -1;
        EXPECT_EQ(Transport()->GetTimecode(&frames, &drop, &rate), S_OK);
        return frames;
    }
    // A stopped camcorder told to play first threads its tape: the capture begins once it moves.
    void WaitForTheTapeToMove() {
        const LONG at = Timecode();
        for (int i = 0; i < 500 && Timecode() == at; ++i)
            Clock::SleepMs(10);
    }
    void ApplyProfile(REFGUID profile) {
        ComPtr<ITlvnCaptureProfileEnumerator> profiles;
        ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureProfileEnumerator::kIid,
                                            profiles.ReleaseAndGetVoidAddress()),
                  S_OK);
        ComPtr<IStream> stream = test::MemoryStream();
        ASSERT_EQ(_capturer->GetCaptureParameterProfile(profile, stream.Get()), S_OK);
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
        ASSERT_EQ(_capturer->PutCaptureParameterSet(stream.Get()), S_OK);
    }
    // Plays the tape, captures for `seconds` and stops; the file's path. With `stall_ms` the whole
    // process stands still that long halfway.
    std::filesystem::path Capture(const std::string& name, double seconds, long stall_ms = 0) {
        const std::filesystem::path path = _folder / name;
        BSTR file = Utf8ToBstr(path.string());
        EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
        SysFreeString(file);
        EXPECT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
        EXPECT_EQ(Transport()->put_Mode(ED_MODE_PLAY), S_OK);
        WaitForTheTapeToMove();
        EXPECT_EQ(_capturer->Start(), S_OK);
        const auto half = std::chrono::milliseconds(static_cast<int>(seconds * 500));
        std::this_thread::sleep_for(half);
        if (stall_ms > 0)
            StallThisProcessFor(stall_ms);
        std::this_thread::sleep_for(half);
        EXPECT_EQ(_capturer->Stop(), S_OK);
        EXPECT_EQ(Transport()->put_Mode(ED_MODE_STOP), S_OK);
        return path;
    }

    ComPtr<ITlvnCaptureManager2> _manager;
    ComPtr<ITlvnCaptureControl2> _capturer;
    std::vector<std::unique_ptr<test::SimulatedDevice>> _devices;
    std::filesystem::path _folder;
};

TEST_F(DvCapturer, ItsParametersFollowTheMultiplex) {
    Plug("dv-camcorder");
    Create(CLSID_CapturerDV);
    EXPECT_EQ(Get(PRMID_VideoEncodingFormat), kVideoDv);
    EXPECT_EQ(Values(PRMID_VideoEncodingFormat), (std::vector<LONG>{kVideoDv, kVideoMjpeg}));
    EXPECT_EQ(Values(PRMID_AudioEncodingFormat), (std::vector<LONG>{kAudioPcm}));
    EXPECT_EQ(Values(PRMID_FrameFormat), (std::vector<LONG>{3}));
    EXPECT_EQ(Values(PRMID_SceneDetectMethod), (std::vector<LONG>{1, 2, 0, 3, 4}));
    EXPECT_EQ(Get(PRMID_CapabilityFlags), 0x00130003);
    EXPECT_EQ(Get(PRMID_DeviceMode), 2);
    EXPECT_EQ(Get(PRMID_AudioSourceKind), 2);
    EXPECT_EQ(Get(PRMID_MinimumCpuMpeg2Level3), 2000);
    EXPECT_EQ(Get(PRMID_MinimumCpuDv), 0);

    // Motion-JPEG captures convert the tape's sound to what they ask; DV ones keep it as it comes.
    EXPECT_EQ(Values(PRMID_AudioSampleRate), (std::vector<LONG>{32000, 44100, 48000}));
    EXPECT_EQ(Values(PRMID_AudioChannel), (std::vector<LONG>{2}));
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoMjpeg), S_OK);
    EXPECT_EQ(Values(PRMID_AudioSampleRate), (std::vector<LONG>{11025, 22050, 32000, 44100, 48000}));
    EXPECT_EQ(Values(PRMID_AudioChannel), (std::vector<LONG>{1, 2}));
    EXPECT_EQ(Values(PRMID_AudioSampleSize), (std::vector<LONG>{8, 16}));
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_AudioSampleRate, 11025), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_AudioChannel, 1), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_AudioSampleSize, 8), S_OK);
    EXPECT_EQ(Get(PRMID_AudioBitrate), 88200);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
    EXPECT_EQ(Get(PRMID_AudioChannel), 2);
    EXPECT_EQ(Get(PRMID_AudioSampleSize), 16);
    EXPECT_EQ(Values(PRMID_AudioSampleRate), (std::vector<LONG>{32000, 44100, 48000}));

    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxMpegElementary), S_OK);
    EXPECT_EQ(Values(PRMID_VideoEncodingFormat), (std::vector<LONG>{kVideoMpeg1, kVideoMpeg2}));
    EXPECT_EQ(Get(PRMID_VideoEncodingFormat), kVideoMpeg2);
    EXPECT_EQ(Get(PRMID_IntraFrameFormat), 1);  // whatever the encoding
    LONG value = 0;
    EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_AudioEncodingFormat, &value), E_FAIL);  // none under ES

    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxMpeg1System), S_OK);
    EXPECT_EQ(Get(PRMID_VideoEncodingFormat), kVideoMpeg1);
    EXPECT_EQ(Values(PRMID_FrameFormat), (std::vector<LONG>{1}));
    LONG minimum = -1, maximum = -1, step = -1;
    ASSERT_EQ(_capturer->GetCaptureParameterRange(PRMID_VideoEncodingQuality, &minimum, &maximum, &step),
              S_OK);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 1);
    EXPECT_EQ(Get(PRMID_VideoEncodingQuality), 1);
    EXPECT_EQ(Values(PRMID_AudioEncodingFormat), (std::vector<LONG>{kAudioPcm, kAudioMp2}));
    EXPECT_EQ(Get(PRMID_AudioEncodingFormat), kAudioMp2);

    // A USB device of the maker's with an encoder of its own raises what MPEG-2 needs.
    const int key = graph::AddHardwareIds({std::string("USB\\VID_") + kClipcaseUsbVendor + "&PID_0206"});
    EXPECT_EQ(Get(PRMID_MinimumCpuMpeg2Level3), 2600);
    EXPECT_EQ(Get(PRMID_MinimumCpuMpeg2Level2), 1980);
    graph::RemoveHardwareIds(key);

    IPin* video = nullptr;
    IPin* audio = nullptr;
    EXPECT_EQ(_capturer->GetOutputPins(&video, &audio), E_NOTIMPL);  // file output
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_OutputType, 1), S_OK);
    EXPECT_EQ(_capturer->GetOutputPins(&video, &audio), E_FAIL);  // no graph yet
    ComPtr<ITlvnCaptureTunerControl> tuner;
    EXPECT_EQ(_capturer->QueryInterface(ITlvnCaptureTunerControl::kIid, tuner.ReleaseAndGetVoidAddress()),
              E_NOINTERFACE);
    // The library offers the read-only video-port flag; a DV device has no video-port pin.
    ComPtr<ITlvnCapturePreviewControl> preview;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()),
              S_OK);
    EXPECT_EQ(preview->GetPreviewParameter(PRMID_PreviewWithoutVideoPort, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(preview->PutPreviewParameter(PRMID_PreviewWithoutVideoPort, 0), E_FAIL);
}

// A profile's video rates hold after it is applied, though the set lists the peak rate before the
// rate control that makes it adjustable: the Super Video CD multiplexer takes no peak above 2.6 Mbit/s.
TEST_F(DvCapturer, AProfilesRatesHoldOverTheSetsDefaults) {
    Plug("dv-camcorder");
    Create(CLSID_CapturerDV);
    struct Case {
        GUID profile;
        LONG rate_control, peak, bitrate;
    };
    for (const Case& c : {Case{MakeGuid("{5989F0CC-76C0-4cfc-80CD-293813206F8A}"), kVbr, 8000000, 6000000},
                          Case{MakeGuid("{1ED5DB28-C777-4d80-B889-46ADAF1413D1}"), kVbr, 2500000, 2400000},
                          Case{MakeGuid("{B1AC5609-3969-4727-97C9-52A4711BB90A}"), kVbr, 2500000, 2400000},
                          Case{MakeGuid("{2CEA3146-7D3C-4059-AB69-15D11E6BB070}"), kCbr, -1, 1150000}}) {
        SCOPED_TRACE(GuidToString(c.profile));
        ApplyProfile(c.profile);
        EXPECT_EQ(Get(PRMID_RateControlMode), c.rate_control);
        if (c.peak > 0) {
            EXPECT_EQ(Get(PRMID_PeakVideoBitrate), c.peak);
        }
        EXPECT_EQ(Get(PRMID_VideoBitrate), c.bitrate);
    }
}

TEST_F(DvCapturer, EachCapturerBindsItsKindAndPrefersTheDeviceItWasMadeFor) {
    FW_REQUIRE_FFMPEG();
    const auto tape = MakeTape(_folder / "bind.dv", true, "4:3", 0.2, "00:00:00:00");
    test::SimulatedDevice& box = Plug("clipcase", tape);
    test::SimulatedDevice& first = Plug("dv-camcorder", tape);
    test::SimulatedDevice& second = Plug("dv-camcorder", tape);
    Create(CLSID_CapturerDV, 1);
    LONG mode = 0;
    EXPECT_EQ(Transport()->get_Mode(&mode), E_FAIL);  // nothing bound before the graph
    Bind();
    // The transport reaches the device the capturer was made for.
    const auto moved = [](test::SimulatedDevice& device) {
        const auto calls = device.State().Calls();
        return std::count(calls.begin(), calls.end(), "IAMExtTransport::put_Mode(4297)");
    };
    ASSERT_EQ(Transport()->put_Mode(ED_MODE_STOP), S_OK);
    EXPECT_EQ(moved(second), 1);
    EXPECT_EQ(moved(first), 0);
    BSTR name = nullptr;
    ASSERT_EQ(_capturer->get_FriendlyName(&name), S_OK);
    EXPECT_EQ(Utf16ToUtf8(name), "FireWire DV Camera and VCR");
    SysFreeString(name);
    _capturer = nullptr;
    // The box's capturer takes the box, though the camcorders are listed too.
    Create(CLSID_CapturerEastmere);
    Bind("box.avi");
    ASSERT_EQ(Transport()->put_Mode(ED_MODE_STOP), S_OK);
    EXPECT_EQ(moved(box), 1);
    EXPECT_EQ(Values(PRMID_SceneDetectMethod), (std::vector<LONG>{0, 2, 3, 4}));
    ASSERT_EQ(_capturer->get_Name(&name), S_OK);
    EXPECT_EQ(Utf16ToUtf8(name), "Talverne Clipcase DV");
    SysFreeString(name);
}

TEST_F(DvCapturer, TheTimeCodeFollowsTheTapeBothWays) {
    FW_REQUIRE_FFMPEG();
    for (const bool pal : {false, true}) {
        SCOPED_TRACE(pal ? "PAL" : "NTSC");
        // Ten frames before one minute.
        const auto tape = MakeTape(_folder / (pal ? "pal.dv" : "ntsc.dv"), pal, "4:3", 1.0,
                                   pal ? "00:00:59:15" : "00:00:59:20");
        // A write-protected cassette.
        std::filesystem::permissions(tape, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        Plug("dv-camcorder", tape);
        Create(CLSID_CapturerDV, ULONG(_devices.size() - 1));
        ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, pal ? kPal : kNtsc), S_OK);
        Bind();
        const ComPtr<ITlvnCaptureDeviceControl> transport = Transport();
        const LONG start = pal ? 59 * 25 + 15 : 59 * 30 + 20;
        EXPECT_EQ(Timecode(), start);
        for (int step = 0; step < 10; ++step)
            ASSERT_EQ(transport->put_Mode(ED_MODE_STEP_FWD), S_OK);
        EXPECT_EQ(Timecode(), pal ? 1500 : 1800);
        LONG frames = 0, drop = 0, rate = 0;
        ASSERT_EQ(transport->GetTimecode(&frames, &drop, &rate), S_OK);
        EXPECT_EQ(rate, pal ? 25 : 30);
        // The deck learns the tape's standard from the signal the camcorder sends.
        LONG signal = 0;
        ASSERT_EQ(transport->GetTransportBasicParameter(ED_TRANSBASIC_OUTPUT_SIGNAL, &signal), S_OK);
        EXPECT_EQ(signal, pal ? ED_TRANSBASIC_SIGNAL_625_50_SD : ED_TRANSBASIC_SIGNAL_525_60_SD);
        ASSERT_EQ(transport->put_Mode(ED_MODE_STEP_REV), S_OK);
        EXPECT_EQ(Timecode(), (pal ? 1500 : 1800) - 1);
        // Winding moves it by many frames at once, forward and back.
        ASSERT_EQ(transport->put_Mode(ED_MODE_FF), S_OK);
        Clock::SleepMs(300);
        ASSERT_EQ(transport->put_Mode(ED_MODE_STOP), S_OK);
        const LONG wound = Timecode();
        EXPECT_GT(wound, pal ? 1510 : 1810);
        ASSERT_EQ(transport->put_Mode(ED_MODE_REW), S_OK);
        Clock::SleepMs(150);
        ASSERT_EQ(transport->put_Mode(ED_MODE_STOP), S_OK);
        EXPECT_LT(Timecode(), wound);
        // A reading that cannot be true gives the last good one; three failed reads fail.
        _devices.back()->State().FailNext("IAMTimecodeReader::GetTimecode", E_FAIL);
        EXPECT_GT(Timecode(), 0);
        for (int i = 0; i < 3; ++i)
            _devices.back()->State().FailNext("IAMTimecodeReader::GetTimecode", E_FAIL);
        EXPECT_EQ(transport->GetTimecode(&frames, &drop, &rate), E_FAIL);
        EXPECT_EQ(transport->GetTimecode(nullptr, &drop, &rate), E_POINTER);
        // The driver's refusal comes back as it is.
        _devices.back()->State().FailNext("IAMExtTransport::put_Mode", E_UNEXPECTED);
        EXPECT_EQ(transport->put_Mode(ED_MODE_PLAY), E_UNEXPECTED);
        EXPECT_EQ(transport->put_Mode(ED_MODE_RECORD), E_FAIL);  // the tape is write-protected
        _capturer = nullptr;
    }
}

// The captured file's frames are a run of the tape's, none lost or doubled, and its sound is the
// tape's from the same frame on (PAL: 1920 sample frames to a picture).
void ExpectARunOfTheTape(const std::filesystem::path& tape, const std::filesystem::path& path) {
    const auto streams = test::ProbeStreams(path.string());
    test::ProbedStream video = test::FirstStream(streams, "video");
    test::ProbedStream audio = test::FirstStream(streams, "audio");
    EXPECT_EQ(video["codec_name"], "dvvideo");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "576");
    EXPECT_EQ(video["r_frame_rate"], "25/1");
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "48000");
    const auto hashes = [](const std::filesystem::path& file, const char* map, const char* format) {
        const test::ToolResult run = test::RunTool(
            {"ffmpeg", "-v", "error", "-i", file.string(), "-map", map, "-c", "copy", "-f", format, "-"});
        EXPECT_TRUE(run.ok()) << run.output;
        return run.output;
    };
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            if (!line.empty() && line[0] != '#') {
                const size_t last = line.rfind(',');
                out.push_back(line.substr(last + 1));
            }
            start = end + 1;
        }
        return out;
    };
    const std::vector<std::string> taped = lines(hashes(tape, "0:v", "framemd5"));
    const std::vector<std::string> captured = lines(hashes(path, "0:v", "framemd5"));
    ASSERT_GT(captured.size(), 20u);
    const auto first = std::find(taped.begin(), taped.end(), captured.front());
    ASSERT_NE(first, taped.end());
    const size_t offset = size_t(first - taped.begin());
    ASSERT_LE(offset + captured.size(), taped.size());
    EXPECT_TRUE(std::equal(captured.begin(), captured.end(), taped.begin() + long(offset)));
    const auto pcm = [](const std::filesystem::path& file) {
        const test::ToolResult run =
            test::RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "s16le", "-"});
        EXPECT_TRUE(run.ok());
        return run.output;
    };
    const std::string tape_sound = pcm(tape);
    const std::string file_sound = pcm(path);
    ASSERT_GE(file_sound.size(), captured.size() * 1920 * 4 - 4);
    ASSERT_LE(offset * 1920 * 4 + file_sound.size(), tape_sound.size());
    EXPECT_EQ(file_sound, tape_sound.substr(offset * 1920 * 4, file_sound.size()));
}

// The count is the tape's own time code, read at the tape's rate, whatever the capture's standard
// is or whether it was set at all; the rate reported is the capture's.
TEST_F(DvCapturer, ATapeTellsItsOwnTimeCodeWhateverTheCapturesStandard) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* what;
        bool pal_tape;
        std::optional<LONG> standard;  // none: left as a fresh capturer has it
        const char* start;
        LONG frames;
        LONG rate;
    };
    const Case cases[] = {
        {"a PAL tape, an NTSC capture", true, kNtsc, "00:00:59:15", 59 * 25 + 15, 30},
        {"an NTSC tape, a PAL capture", false, kPal, "00:00:59:21", 59 * 30 + 21, 25},
        {"a PAL tape, the standard never set", true, std::nullopt, "00:00:06:24", 6 * 25 + 24, 30},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto tape = MakeTape(_folder / ("tape" + std::to_string(++made) + ".dv"), c.pal_tape, "4:3", 1.0, c.start);
        Plug("dv-camcorder", tape);
        Create(CLSID_CapturerDV, ULONG(_devices.size() - 1));
        if (c.standard) {
            ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, *c.standard), S_OK);
        }
        Bind();
        LONG frames = 0, drop = 0, rate = 0;
        ASSERT_EQ(Transport()->GetTimecode(&frames, &drop, &rate), S_OK);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(frames, c.frames);
        _capturer = nullptr;
    }
}

TEST_F(DvCapturer, ADvCaptureStoresTheTapesFramesAndSoundUntouched) {
    FW_REQUIRE_FFMPEG();
    const auto tape = MakeTape(_folder / "frames.dv", true, "4:3", 4.0, "00:00:00:00");
    Plug("dv-camcorder", tape);
    Create(CLSID_CapturerDV);
    // A machine that stalls for ten frames' time: the bus holds the frames for it.
    ExpectARunOfTheTape(tape, Capture("frames.avi", 1.5, 400));
}

// The same road through the real FireWire back end, on a bus with a PAL camcorder: the graph is
// built for 576 lines at 25 before the tape rolls; a camcorder that does not tell its signal is
// taken for NTSC until its frames say otherwise.
TEST_F(DvCapturer, OnTheFireWireBusAPalTapeIsCapturedAsItIs) {
    FW_REQUIRE_FFMPEG();
    const auto tape = MakeTape(_folder / "bus.dv", true, "4:3", 4.0, "00:00:00:00");
    for (const bool tells : {true, false}) {
        SCOPED_TRACE(tells ? "a camcorder that tells its signal" : "one that does not");
        test::FakeFirewireBus bus({.tape = tape, .sent = _folder / "sent.dv", .tells_signal_format = tells});
        firewire::ListFirewireDevices();
        graph::EnableSystemVideoDevices(true);
        Create(CLSID_CapturerDV);
        ExpectARunOfTheTape(tape, Capture(tells ? "bus.avi" : "untold.avi", 1.5));
        EXPECT_GT(bus.FramesPlayed(), 20u);
        _capturer = nullptr;
        graph::EnableSystemVideoDevices(false);
    }
}

// The transport and the time code through the real FireWire back end: the AV/C commands move the
// camcorder's tape, the time code read follows it, and a write-protected cassette refuses to record.
TEST_F(DvCapturer, OnTheFireWireBusTheTransportMovesTheTapeAndTheTimeCodeFollowsIt) {
    FW_REQUIRE_FFMPEG();
    for (const bool pal : {false, true}) {
        SCOPED_TRACE(pal ? "PAL" : "NTSC");
        const auto tape = MakeTape(_folder / (pal ? "bus-pal.dv" : "bus-ntsc.dv"), pal, "4:3", 1.0, "00:00:00:00");
        std::filesystem::permissions(tape, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        test::FakeFirewireBus bus({.tape = tape, .sent = _folder / "sent.dv"});
        firewire::ListFirewireDevices();
        graph::EnableSystemVideoDevices(true);
        Create(CLSID_CapturerDV);
        ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, pal ? kPal : kNtsc), S_OK);
        Bind();
        const ComPtr<ITlvnCaptureDeviceControl> transport = Transport();
        const LONG rate = pal ? 25 : 30;
        bus.Deck().SetPosition(60 * rate - 10);  // ten frames before one minute
        EXPECT_EQ(Timecode(), 60 * rate - 10);
        ASSERT_EQ(transport->put_Mode(ED_MODE_FREEZE), S_OK);
        for (int step = 0; step < 10; ++step)
            ASSERT_EQ(transport->put_Mode(ED_MODE_STEP_FWD), S_OK);
        EXPECT_EQ(Timecode(), 60 * rate);
        ASSERT_EQ(transport->put_Mode(ED_MODE_STEP_REV), S_OK);
        EXPECT_EQ(Timecode(), 60 * rate - 1);
        LONG signal = 0;
        ASSERT_EQ(transport->GetTransportBasicParameter(ED_TRANSBASIC_OUTPUT_SIGNAL, &signal), S_OK);
        EXPECT_EQ(signal, pal ? ED_TRANSBASIC_SIGNAL_625_50_SD : ED_TRANSBASIC_SIGNAL_525_60_SD);
        ASSERT_EQ(transport->put_Mode(ED_MODE_FF), S_OK);
        Clock::SleepMs(300);
        ASSERT_EQ(transport->put_Mode(ED_MODE_STOP), S_OK);
        const LONG wound = Timecode();
        EXPECT_GT(wound, 60 * rate + 10);
        ASSERT_EQ(transport->put_Mode(ED_MODE_REW), S_OK);
        Clock::SleepMs(150);
        ASSERT_EQ(transport->put_Mode(ED_MODE_STOP), S_OK);
        EXPECT_LT(Timecode(), wound);
        EXPECT_NE(transport->put_Mode(ED_MODE_RECORD), S_OK);
        const auto log = bus.Log();
        // Step forward and back, wind both ways, record.
        for (const char* command :
             {"AV/C 00 20 C3 30", "AV/C 00 20 C3 40", "AV/C 00 20 C4 75", "AV/C 00 20 C4 65", "AV/C 00 20 C2 75"})
            EXPECT_NE(std::find(log.begin(), log.end(), command), log.end()) << command;
        _capturer = nullptr;
        graph::EnableSystemVideoDevices(false);
    }
}

TEST_F(DvCapturer, AChangeTo16By9SendsOneChangeEventWithTheParameterAlreadySet) {
    FW_REQUIRE_FFMPEG();
    const auto narrow = MakeTape(_folder / "narrow.dv", true, "4:3", 0.6, "00:00:00:00");
    const auto wide = MakeTape(_folder / "wide.dv", true, "16:9", 1.6, "00:00:00:15");
    const auto tape = _folder / "aspect.dv";
    {
        std::ofstream out(tape, std::ios::binary);
        for (const auto& part : {narrow, wide}) {
            std::ifstream in(part, std::ios::binary);
            out << in.rdbuf();
        }
    }
    Plug("dv-camcorder", tape);
    Create(CLSID_CapturerDV);
    EventSink sink;
    sink.capturer = _capturer.Get();
    ASSERT_EQ(_capturer->RegisterNotificationCallback(&sink), S_OK);
    Capture("aspect.avi", 1.5);
    const auto events = sink.Events();
    const auto changes = std::count_if(events.begin(), events.end(), [](auto& e) { return e.first == 1; });
    EXPECT_EQ(changes, 1);
    const auto change = std::find_if(events.begin(), events.end(), [](auto& e) { return e.first == 1; });
    ASSERT_NE(change, events.end());
    EXPECT_EQ(change->second, 1);  // read in answer: already 16:9
    EXPECT_GE(std::count_if(events.begin(), events.end(), [](auto& e) { return e.first == 2; }), 1);
    EXPECT_EQ(Get(PRMID_AspectRatio), 1);
    ASSERT_EQ(_capturer->UnregisterNotificationCallback(&sink), S_OK);
}

TEST_F(DvCapturer, TheSmallProxyProfileWritesMjpegAt360By240) {
    FW_REQUIRE_FFMPEG();
    const auto tape = MakeTape(_folder / "proxy.dv", false, "4:3", 3.0, "00:00:00:00");
    Plug("dv-camcorder", tape);
    Create(CLSID_CapturerDV);
    ApplyProfile(kProxyProfile113);
    EXPECT_EQ(Get(PRMID_VideoEncodingFormat), kVideoMjpeg);
    EXPECT_EQ(Get(PRMID_AudioSampleRate), 22050);
    const auto path = Capture("proxy.avi", 1.5);
    const auto streams = test::ProbeStreams(path.string());
    test::ProbedStream video = test::FirstStream(streams, "video");
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_EQ(video["width"], "360");
    EXPECT_EQ(video["height"], "240");
    test::ProbedStream audio = test::FirstStream(streams, "audio");
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "22050");
    EXPECT_EQ(audio["channels"], "2");
}

// A proxy capture is a whole file, its headers and index written when the capture stops, and it
// keeps the tape's top at the top whatever size the capture-side decoder decodes at (half size for
// 360 wide, quarter size for 180): the tape is white in its top fifth and black below, and so is the
// Motion-JPEG file as another program decodes it.
TEST_F(DvCapturer, AProxyCaptureIsAWholeFileWithTheTapesTopAtTheTop) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        GUID profile;
        bool pal;
        size_t height;
    };
    const Case cases[] = {
        {"ntsc-360x240", kProxyProfile113, false, 240},
        {"pal-180x144", MakeGuid("{B6909EFB-F537-4b22-BC03-F483352D31EF}"), true, 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tape = _folder / (std::string("top-") + c.name + ".dv");
        const int tape_height = c.pal ? 576 : 480;
        const test::ToolResult made = test::RunTool(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             std::string("color=black:size=720x") + std::to_string(tape_height) +
                 (c.pal ? ":rate=25" : ":rate=30000/1001") + ":duration=3",
             "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=3", "-vf",
             "drawbox=x=0:y=0:w=720:h=" + std::to_string(tape_height / 5) + ":color=white:t=fill", "-target",
             c.pal ? "pal-dv" : "ntsc-dv", "-f", "dv", tape.string()});
        ASSERT_TRUE(made.ok()) << made.output;
        _devices.clear();
        _capturer = nullptr;
        Plug("dv-camcorder", tape);
        Create(CLSID_CapturerDV);
        if (c.pal) {
            ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
        }
        ApplyProfile(c.profile);
        const auto path = Capture(std::string("top-") + c.name + ".avi", 1.5);
        const test::ToolResult length =
            test::RunTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                           "default=nw=1:nk=1", path.string()});
        ASSERT_TRUE(length.ok()) << length.output;
        EXPECT_GT(std::atof(length.output.c_str()), 0.5) << length.output;
        // The first picture's two middle columns, top to bottom, in grey levels.
        const test::ToolResult column =
            test::RunTool({"ffmpeg", "-v", "error", "-i", path.string(), "-frames:v", "1", "-vf",
                           "format=gray,crop=2:ih:iw/2:0", "-f", "rawvideo", "-"});
        ASSERT_TRUE(column.ok()) << column.output;
        ASSERT_EQ(column.output.size(), 2 * c.height);
        const auto level = [&](size_t row) { return static_cast<unsigned char>(column.output[2 * row]); };
        EXPECT_GT(level(c.height / 10), 200);
        EXPECT_LT(level(c.height - c.height / 10), 40);
    }
}

TEST_F(DvCapturer, AStopWaitsForTheGraphAtMostItsBoundAndSaysSo) {
    FW_REQUIRE_FFMPEG();
    const auto tape = MakeTape(_folder / "stuck.dv", true, "4:3", 0.5, "00:00:00:00");
    test::SimulatedDevice& camcorder = Plug("dv-camcorder", tape);
    Create(CLSID_CapturerDV);
    Bind("stuck.avi");
    ASSERT_EQ(_capturer->Start(), S_OK);
    // The camcorder keeps saying it is on its way for longer than the stop waits.
    for (int i = 0; i < 2000; ++i)
        camcorder.State().FailNext("IMediaFilter::GetState", VFW_S_STATE_INTERMEDIATE);
    const uint64_t started = Clock::TickMs64();
    EXPECT_EQ(_capturer->Stop(), HRESULT_FROM_WIN32(ERROR_TIMEOUT));
    const uint64_t waited = Clock::TickMs64() - started;
    EXPECT_GE(waited, CCapturerBaseDV::kStopWaitMs);
    EXPECT_LT(waited, CCapturerBaseDV::kStopWaitMs + 3000);
    // Once it has stopped, a stop succeeds.
    camcorder.State().ClearFailures();
    EXPECT_EQ(_capturer->Stop(), S_OK);
}

TEST_F(DvCapturer, TheBoxTakesItsInputsPictureAndLevels) {
    FW_REQUIRE_FFMPEG();
    const auto tape = MakeTape(_folder / "box.dv", false, "4:3", 0.2, "00:00:00:00");
    test::SimulatedDevice& box = Plug("clipcase", tape);
    Create(CLSID_CapturerEastmere);
    Bind();
    ComPtr<ITlvnCaptureVideoControl> video;
    ComPtr<ITlvnCaptureAudioControl> audio;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureVideoControl::kIid, video.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureAudioControl::kIid, audio.ReleaseAndGetVoidAddress()),
              S_OK);
    const auto last_command = [&box] {
        const auto calls = box.State().Calls();
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (call->rfind("AVC", 0) == 0)
                return *call;
        return std::string();
    };

    // The input: S-Video sends code 0, a tuner (which the box lacks) composite's 4; the choice is kept.
    ASSERT_EQ(video->SetVideoSource(1, 0), S_OK);
    EXPECT_EQ(last_command(), "AVC 00 20 00 00 30 8D 08 20 00");
    BSTR name = nullptr;
    LONG type = -1, index = -1;
    ASSERT_EQ(video->GetCurrentVideoSourceInfo(&name, &type, &index), S_OK);
    EXPECT_EQ(type, 1);
    SysFreeString(name);
    ASSERT_EQ(video->SetVideoSource(2, 0), S_OK);
    EXPECT_EQ(last_command(), "AVC 00 20 00 00 30 8D 08 20 04");
    // A box that does not answer keeps its input, and the caller hears of it.
    box.State().FailNext("AVC", E_FAIL);
    EXPECT_EQ(video->SetVideoSource(3, 0), E_FAIL);
    ASSERT_EQ(video->GetCurrentVideoSourceInfo(&name, &type, &index), S_OK);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(Utf16ToUtf8(name), "Video Composite");
    SysFreeString(name);

    // Picture: brightness 100 sends 255; hue 50 sends 0 and reads back as 50.
    ASSERT_EQ(video->PutVideoControlParameter(PRMID_VideoBrightness, 100), S_OK);
    EXPECT_NE(box.State().Calls().end(), std::find(box.State().Calls().begin(), box.State().Calls().end(),
                                                   "AVC 00 38 00 00 30 8D 08 33 03 FF 00 00"));
    ASSERT_EQ(video->PutVideoControlParameter(PRMID_VideoHue, 50), S_OK);
    LONG value = -1;
    ASSERT_EQ(video->GetVideoControlParameter(PRMID_VideoHue, &value), S_OK);
    EXPECT_EQ(value, 50);
    ASSERT_EQ(video->PutVideoControlParameter(PRMID_VideoHue, 100), S_OK);
    ASSERT_EQ(video->GetVideoControlParameter(PRMID_VideoHue, &value), S_OK);
    EXPECT_EQ(value, 100);
    ASSERT_EQ(video->GetVideoControlParameter(PRMID_VideoBrightness, &value), S_OK);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(video->GetVideoControlParameter(PRMID_VideoGamma, &value), E_FAIL);

    // Volume 25 at the centre writes both levels -64 and reads back 25.
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioMixLevel, 25), S_OK);
    EXPECT_EQ(last_command(), "AVC 00 38 00 00 30 8D 08 66 11 03 C0 C0");
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMixLevel, &value), S_OK);
    EXPECT_EQ(value, 25);
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioPan, 100), S_OK);
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioPan, &value), S_OK);
    EXPECT_EQ(value, 100);
    box.State().FailNext("AVC", E_FAIL);
    EXPECT_EQ(audio->GetAudioControlParameter(PRMID_AudioMixLevel, &value), E_FAIL);
}

// The live preview shows the tape the right way up: a tape whose pictures are white in their top
// band and black below gives a grabbed picture whose top rows, read as its header says, are white.
TEST_F(DvCapturer, ThePreviewShowsTheTapesTopAtTheTop) {
    FW_REQUIRE_FFMPEG();
    const auto tape = _folder / "top.dv";
    const test::ToolResult made = test::RunTool(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=black:size=720x576:rate=25:duration=4",
         "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=4", "-vf",
         "drawbox=x=0:y=0:w=720:h=144:color=white:t=fill", "-target", "pal-dv", "-f", "dv", tape.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    Plug("dv-camcorder", tape);
    Create(CLSID_CapturerDV);
    // The preview in a window of its own, with the frame grabber in its chain, while the tape plays.
    test::StartTestUi();
    CWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, WC_DEFAULT, "preview", WS_POPUP | WS_VISIBLE, RECT{0, 0, 720, 576}, nullptr, 0));
    ComPtr<ITlvnCapturePreviewControl> preview;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 1), S_OK);
    ASSERT_EQ(preview->put_OwnerWnd(reinterpret_cast<OAHWND>(owner.GetSafeHwnd())), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_HostFlag, 1), S_OK);
    ASSERT_EQ(_capturer->Prepare(kCapturePreview), S_OK);
    ASSERT_EQ(Transport()->put_Mode(ED_MODE_PLAY), S_OK);
    WaitForTheTapeToMove();
    ASSERT_EQ(_capturer->Start(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    std::vector<unsigned char> frame(40 + 720 * 576 * 4);
    EXPECT_EQ(_capturer->GrabFrame(static_cast<LONG>(frame.size()), frame.data()), S_OK);
    EXPECT_EQ(_capturer->Stop(), S_OK);
    EXPECT_EQ(Transport()->put_Mode(ED_MODE_STOP), S_OK);
    owner.DestroyWindow();
    int32_t width = 0, height = 0;
    std::memcpy(&width, frame.data() + 4, 4);
    std::memcpy(&height, frame.data() + 8, 4);
    ASSERT_GT(width, 0);
    ASSERT_NE(height, 0);
    ASSERT_EQ(frame[14], 24);
    const size_t rows = static_cast<size_t>(std::abs(height));
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    // The luminance of a picture row counted from the top, as a viewer sees it.
    const auto brightness = [&](size_t from_top) {
        const size_t stored = height > 0 ? rows - 1 - from_top : from_top;
        const unsigned char* row = frame.data() + 40 + stored * stride;
        return row[static_cast<size_t>(width / 2) * 3 + 1];
    };
    EXPECT_GT(brightness(rows / 20), 200) << "width " << width << " height " << height;
    EXPECT_LT(brightness(rows - 1 - rows / 20), 40) << "width " << width << " height " << height;
}

}  // namespace
}  // namespace fw::capture
