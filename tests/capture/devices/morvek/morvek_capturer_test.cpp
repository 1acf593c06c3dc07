// The USB MPEG box's capturer through the engine, over the simulated box: its parameter rules, the
// encoder record it writes, the files it stores (judged by ffprobe and ffmpeg), its channel levels
// and its watchdog.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/modules.h"
#include "capture/devices/morvek/morvek_library.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "filters/devicefilters/device_filters.h"
#include "platform/object/utf.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "support/capture_judge.h"
#include "support/capture_preview.h"
#include "support/capture_streams.h"
#include "support/device_capture_test.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/simulated_mpeg.h"
#include "support/test_home.h"

namespace fw::capture {
namespace {

constexpr GUID kNtscDvd = MakeGuid("{5CCCAF0B-8480-498b-8F81-94F76C214D6D}");
constexpr GUID kNtscVcd = MakeGuid("{EF797A75-AA01-4ae8-8981-50503317F193}");
constexpr GUID kNtscSvcd = MakeGuid("{B1AC5609-3969-4727-97C9-52A4711BB90A}");

// The bytes of the last record of `item` the box took, from its log.
std::vector<BYTE> LastRecord(test::SimulatedDeviceState& state, ULONG item) {
    return test::LastRecordBytes(state, kMorvekBoxProperties, item);
}

LONG Field(const std::vector<BYTE>& record, size_t offset) {
    LONG value = 0;
    if (offset + 4 <= record.size())
        std::memcpy(&value, record.data() + offset, 4);
    return value;
}

class MorvekCapture : public test::DeviceCaptureTest {
protected:
    void SetUp() override {
        Plug(MorvekLibraryRegistration(), "clipcase-usb", CLSID_CapturerMorvek, "morvek");
        if (!HasFatalFailure())
            TakePreview();
    }
    void TakePreview() {
        ASSERT_EQ(
            _capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, _preview.ReleaseAndGetVoidAddress()),
            S_OK);
    }
    void TearDown() override {
        _preview = nullptr;
        DeviceCaptureTest::TearDown();
    }

    ComPtr<ITlvnCapturePreviewControl> _preview;
};

TEST_F(MorvekCapture, OffersOnlyWhatTheBoxCanCode) {
    std::vector<LONG> sizes;
    LONG* values = nullptr;
    ULONG count = 0;
    ASSERT_EQ(_capturer->GetCaptureParameterValues(PRMID_CaptureSize, &values, &count), S_OK);
    sizes.assign(values, values + count);
    CoTaskMemFree(values);
    // 704 wide has no picture size code in the box's record: it is never offered.
    for (LONG size : sizes)
        EXPECT_NE(ResolutionWidth(size), 704);
    EXPECT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(704, 480)), E_FAIL);
    // The frame format is held but not the capturer's.
    LONG value = 0;
    EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_FrameFormat, &value), E_FAIL);
    EXPECT_EQ(_capturer->PutCaptureParameter(PRMID_AudioBitrate, 160000), E_FAIL);
    // PAL DVD offers the full-height pictures only.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_FormatConstraint, kConstraintDvd), S_OK);
    EXPECT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(352, 288)), E_FAIL);
    EXPECT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(352, 576)), S_OK);
    // The Video CD's rate lies inside the Video CD range, so its profile sets it.
    ApplyProfile(kNtscVcd);
    ASSERT_EQ(_capturer->GetCaptureParameter(PRMID_VideoBitrate, &value), S_OK);
    EXPECT_EQ(value, 1150000);
    ASSERT_EQ(_capturer->GetCaptureParameter(PRMID_AudioBitrate, &value), S_OK);
    EXPECT_EQ(value, 224000);
}

TEST_F(MorvekCapture, StoresTheBoxStreamByteForByteAsTheRecordAsked) {
    FW_REQUIRE_FFMPEG();
    ApplyProfile(kNtscDvd);
    const std::string path = Capture("dvd.mpg", 3.0);
    const std::vector<BYTE> record = LastRecord(_device->State(), kMorvekEncoderRecord);
    ASSERT_EQ(record.size(), 203u);
    EXPECT_EQ(Field(record, 0), 203);
    EXPECT_EQ(Field(record, 4), 2);
    EXPECT_EQ(Field(record, 8), 10);  // DVD
    EXPECT_EQ(Field(record, 12), 0);  // 720 wide
    EXPECT_EQ(Field(record, 48), 6000000);
    EXPECT_EQ(Field(record, 52), 8000000);
    EXPECT_EQ(Field(record, 56), 1);
    EXPECT_EQ(record[75], 0x01 | 0x08 | (11 << 4));  // 48000 Hz, 224 kbit/s
    const std::vector<BYTE> file = test::FileBytes(path);
    ASSERT_GT(file.size(), 100000u);
    // The file is the stream as the device sent it, up to the stop (which may catch a last block).
    const std::vector<BYTE> sent = _device->State().Delivered();
    ASSERT_LE(file.size(), sent.size());
    EXPECT_LT(sent.size() - file.size(), 65536u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), sent.begin()));
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream video = test::FirstStream(streams, "video");
    EXPECT_EQ(video["codec_name"], "mpeg2video");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "480");
    EXPECT_EQ(test::FirstStream(streams, "audio")["codec_name"], "mp2");
    std::vector<long> counters = test::FrameCounters(path, _folder);
    // The stream stops where the box stopped: a reader may show the last picture twice.
    if (counters.size() > 1 && counters.back() == counters[counters.size() - 2])
        counters.pop_back();
    EXPECT_TRUE(test::CountersRunOn(counters));

    // Another parameter: another record, and the stream follows it.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_FormatConstraint, kConstraintNone), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(352, 240)), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_RateControlMode, kCbr), S_OK);
    const std::string small = Capture("small.mpg", 3.0);
    const std::vector<BYTE> changed = LastRecord(_device->State(), kMorvekEncoderRecord);
    EXPECT_EQ(Field(changed, 8), 0);
    EXPECT_EQ(Field(changed, 12), 3);
    EXPECT_EQ(Field(changed, 56), 0);
    EXPECT_EQ(Field(changed, 48), Field(changed, 52));  // CBR: both carry the peak
    video = test::FirstStream(test::ProbeStreams(small), "video");
    EXPECT_EQ(video["width"], "352");
    EXPECT_EQ(video["height"], "240");
}

TEST_F(MorvekCapture, TheBoxTakesEveryStandardItsDecoderKnows) {
    FW_REQUIRE_FFMPEG();
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, kPalM), S_OK);
    const std::string path = Capture("palm.mpg", 3.0);
    bool set = false;
    for (const std::string& call : _device->State().Calls())
        set = set || call == "IAMAnalogVideoDecoder::put_TVFormat(512)";
    EXPECT_TRUE(set);
    EXPECT_EQ(test::FirstStream(test::ProbeStreams(path), "video")["height"], "480");
}

TEST_F(MorvekCapture, SvcdOnOlderFirmwareGoesAsDvd) {
    ApplyProfile(kNtscSvcd);
    SetFile(_folder + "/svcd.mpg");
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    EXPECT_EQ(Field(LastRecord(_device->State(), kMorvekEncoderRecord), 8), 12);  // newer firmware: SVCD
    _preview = nullptr;
    Replug("clipcase-usb-old", CLSID_CapturerMorvek);
    ApplyProfile(kNtscSvcd);
    SetFile(_folder + "/svcd-old.mpg");
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    EXPECT_EQ(Field(LastRecord(_device->State(), kMorvekEncoderRecord), 8), 10);
}

TEST_F(MorvekCapture, ACaptureWithoutItsDemultiplexerFails) {
    ASSERT_EQ(_preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 2), S_OK);
    SetFile(_folder + "/none.mpg");
    UnregisterModule(devicefilters::DeviceFiltersModule());
    EXPECT_EQ(_capturer->Prepare(kCaptureRecord), E_FAIL);
    RegisterModule(devicefilters::DeviceFiltersModule());
}

TEST_F(MorvekCapture, StreamOutputHandsOverTheDemultiplexedPins) {
    IPin* video = nullptr;
    IPin* audio = nullptr;
    EXPECT_EQ(_capturer->GetOutputPins(&video, &audio), E_FAIL);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_OutputType, 1), S_OK);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ASSERT_EQ(_capturer->GetOutputPins(&video, &audio), S_OK);
    EXPECT_TRUE(EPin(video).IsVideo());
    EXPECT_TRUE(EPin(audio).IsAudio());
    video->Release();
    audio->Release();
}

TEST(MorvekLevels, MapVolumeAndBalanceToTheChannelLevels) {
    const MorvekLevels levels{.minimum = 0, .maximum = 100, .step = 2, .nominal = 50};
    struct Row {
        LONG volume, level;
    };
    for (const Row& row : {Row{50, 50}, Row{100, 100}, Row{25, 0}, Row{0, 0}}) {
        LONG level = -1;
        ASSERT_EQ(levels.LevelForVolume(row.volume, &level), S_OK);
        EXPECT_EQ(level, row.level) << row.volume;
    }
    LONG volume = -1;
    ASSERT_EQ(levels.Volume(50, &volume), S_OK);
    EXPECT_EQ(volume, 50);
    LONG left = 0, right = 0;
    levels.ChannelLevels(-100, 80, &left, &right);
    EXPECT_EQ(left, 80);
    EXPECT_EQ(right, 0);
    levels.ChannelLevels(50, 80, &left, &right);
    EXPECT_EQ(left, 20);
    EXPECT_EQ(right, 80);
    LONG balance = 0, level = 0;
    levels.BalanceAndLevel(80, 20, &balance, &level);
    EXPECT_EQ(balance, -50);
    EXPECT_EQ(level, 80);
    EXPECT_EQ(levels.LevelForVolume(101, &level), E_INVALIDARG);
}

TEST(MorvekLevels, ARecordThatCannotBeMappedIsRefused) {
    // Less than 50 units above the nominal level, and no step.
    for (const MorvekLevels levels : {MorvekLevels{0, 90, 2, 50}, MorvekLevels{0, 200, 0, 100}}) {
        LONG value = 0;
        const HRESULT up = levels.LevelForVolume(80, &value);
        const HRESULT down = levels.step == 0 ? levels.LevelForVolume(20, &value) : levels.Volume(80, &value);
        EXPECT_EQ(up, E_FAIL);
        EXPECT_EQ(down, E_FAIL);
    }
}

TEST_F(MorvekCapture, TheLevelsGoToTheBoxRecord) {
    ComPtr<ITlvnCaptureAudioControl> audio;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureAudioControl::kIid, audio.ReleaseAndGetVoidAddress()),
              S_OK);
    LONG value = -1;
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMixLevel, &value), S_OK);
    EXPECT_EQ(value, 50);  // the box starts at its nominal level
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioPan, -100), S_OK);
    const std::vector<BYTE> record = LastRecord(_device->State(), kMorvekLevelRecord);
    EXPECT_EQ(Field(record, 24), 100);
    EXPECT_EQ(Field(record, 28), 0);
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioPan, &value), S_OK);
    EXPECT_EQ(value, -100);
    EXPECT_EQ(audio->PutAudioControlParameter(PRMID_AudioPan, 101), E_INVALIDARG);
}

// The watchdog: a box that stops sending is restarted, and the file goes on after the pause.
// The grabber goes in after the decoder once the scaler's side is joined: the scaler must take the
// decoder's pictures again through it.
TEST_F(MorvekCapture, APreviewWithTheHostFlagGrabsThePattern) {
    std::vector<unsigned char> frame;
    ASSERT_EQ(test::GrabPreviewPicture(_capturer.Get(), &frame), S_OK);
    EXPECT_TRUE(test::ShowsThePattern(frame));
}

class MorvekWatchdog : public MorvekCapture {
protected:
    void SetUp() override {
        MorvekCapture::SetUp();
        test::StartTestUi();
        ASSERT_TRUE(_owner.CreateEx(0, WC_DEFAULT, "preview", WS_POPUP | WS_VISIBLE, RECT{0, 0, 360, 240},
                                    nullptr, 0));
        ASSERT_EQ(_preview->put_OwnerWnd(reinterpret_cast<OAHWND>(_owner.GetSafeHwnd())), S_OK);
        ASSERT_EQ(_preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 1), S_OK);
    }
    void TearDown() override {
        MorvekCapture::TearDown();
        _owner.DestroyWindow();
    }
    CCapturerMorvek* Morvek() {
        ComPtr<ITlvnCaptureControl3> control;
        _capturer->QueryInterface(ITlvnCaptureControl3::kIid, control.ReleaseAndGetVoidAddress());
        return static_cast<CCapturerMorvek*>(control.Get());
    }
    void Wait(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            MSG message;
            while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&message);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    CWnd _owner;
};

TEST_F(MorvekWatchdog, FiveSecondsWithoutDataRestartTheStream) {
    FW_REQUIRE_FFMPEG();
    const std::string path = _folder + "/stall.mpg";
    SetFile(path);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ASSERT_TRUE(Morvek()->WatchdogRunning());
    ASSERT_EQ(_capturer->Start(), S_OK);
    Wait(1500);
    _device->State().Stall();
    const auto stalled = std::chrono::steady_clock::now();
    auto restarted = stalled;
    for (int i = 0; i < 200 && Morvek()->Recoveries() == 0; ++i) {
        Wait(50);
        restarted = std::chrono::steady_clock::now();
    }
    ASSERT_EQ(Morvek()->Recoveries(), 1);
    EXPECT_FALSE(_device->State().Stalled());
    const double pause = std::chrono::duration<double>(restarted - stalled).count();
    EXPECT_GT(pause, 5.0);  // five cycles without data
    Wait(2000);
    ASSERT_EQ(_capturer->Stop(), S_OK);
    // The pictures run on before and after the pause; the only gap is the pause itself (and the
    // rest of a picture group until the reader finds its next key picture).
    const std::vector<long> counters = test::FrameCounters(path, _folder);
    ASSERT_GT(counters.size(), 40u);
    long largest_jump = 0;
    for (size_t i = 1; i < counters.size(); ++i)
        largest_jump = std::max(largest_jump, counters[i] - counters[i - 1]);
    const double gap = largest_jump / (30000.0 / 1001);
    EXPECT_GT(gap, 4.0);
    EXPECT_LT(gap, pause + 1.0) << "pause " << pause;
}

TEST_F(MorvekWatchdog, AStopDuringARestartStaysStopped) {
    SetFile(_folder + "/stopped.mpg");
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ASSERT_EQ(_capturer->Start(), S_OK);
    _device->State().Stall();
    Wait(5600);  // the watchdog is about to restart the stalled box, or doing it
    ASSERT_EQ(_capturer->Stop(), S_OK);
    Wait(2500);
    ULONG status = 0;
    ASSERT_EQ(_capturer->get_Status(&status), S_OK);
    EXPECT_EQ(status, static_cast<ULONG>(kCapturerStopped));
    // A cycle on a stopped capture does nothing.
    _device->State().ClearCalls();
    Morvek()->WatchdogCycle();
    EXPECT_EQ(status, static_cast<ULONG>(kCapturerStopped));
    for (const std::string& call : _device->State().Calls())
        EXPECT_EQ(call.find("Run"), std::string::npos) << call;
}

}  // namespace
}  // namespace fw::capture
