// The generic capturer's capture graphs, from a simulated camera through the engine, judged by what
// ffprobe and ffmpeg read in the files they write.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/modules.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "common/codec/params.h"
#include "common/graph/egraph.h"
#include "common/interfaces/capture.h"
#include "platform/object/memory.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"
#include "support/capture_judge.h"
#include "support/capture_streams.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"

namespace fw::capture {
namespace {

// As the tests below show, 106 gives MPEG-1 at 352x240 with 44.1 kHz sound, 107 gives MPEG-2 at
// 720x576 and 25 frames a second, and 113 gives MJPEG with PCM.
constexpr GUID kProfile106 = MakeGuid("{EF797A75-AA01-4ae8-8981-50503317F193}");
constexpr GUID kProfile107 = MakeGuid("{5989F0CC-76C0-4cfc-80CD-293813206F8A}");
constexpr GUID kProfile113 = MakeGuid("{7C6FBE54-CCDA-4ec7-852B-C650EF306A76}");

// Gives each test a capturer made the way a host gets one, through the capture manager, with a
// simulated device behind it. A test chooses parameters or a profile, then prepares, starts and
// stops, and reads the file. Parameters go in before Prepare, which builds the graph from them.
class GenericGraphs : public ::testing::Test {
protected:
    // The library is registered and the device plugged in before the manager is asked for device 0
    // of that library. This runs from SetUp, so a failed ASSERT here makes the test framework skip
    // the test body.
    void Plug(const char* model) {
        RegisterShippedModules();
        CapturerCpuProbe::SetMeasured(3000, 0);
        ASSERT_EQ(RegisterCaptureLibrary(GenericLibraryRegistration()), S_OK);
        _camera = std::make_unique<test::SimulatedDevice>(*test::FindSimulatedModel(model));
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER, ITlvnCaptureManager2::kIid,
                                   _manager.ReleaseAndGetVoidAddress()),
                  S_OK);
        ASSERT_EQ(_manager->CreateDevice(CLSID_CapturerGeneric, 0, &_capturer), S_OK);
        ComPtr<ITlvnCapturePreviewControl> preview;
        ASSERT_EQ(_capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()), S_OK);
        // No window and no sound card here: the graphs capture without a preview.
        ASSERT_EQ(preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 0), S_OK);
        _folder = test::ProcessHome().MakeFolder("captures").string();
    }
    void SetUp() override { Plug("camera"); }

    // Copies a built-in profile into a memory stream and hands that stream back as a parameter
    // set, so the profile replaces settings by the same route a host would use.
    void ApplyProfile(REFGUID profile) {
        // The host lists the profiles before it takes one.
        ComPtr<ITlvnCaptureProfileEnumerator> profiles;
        ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureProfileEnumerator::kIid, profiles.ReleaseAndGetVoidAddress()),
                  S_OK);
        ComPtr<IStream> stream = test::MemoryStream();
        ASSERT_EQ(_capturer->GetCaptureParameterProfile(profile, stream.Get()), S_OK);
        // Writing leaves the stream's position at its end; without the rewind the parameter set
        // would be read from there and find nothing.
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
        ASSERT_EQ(_capturer->PutCaptureParameterSet(stream.Get()), S_OK);
    }

    // Prepares, runs for `seconds` and stops; the file's path.
    std::string Capture(const std::string& name, double seconds) {
        const std::string path = _folder + "/" + name;
        const std::u16string wide = Utf8ToUtf16(path);
        BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        // This helper returns a value, and ASSERT macros need a void function, so its checks are
        // EXPECTs: after a failed step the later ones still run. The string is the caller's to
        // free once the call has returned.
        EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
        SysFreeString(file);
        EXPECT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
        EXPECT_EQ(_capturer->Start(), S_OK);
        // Real time, counted from Start: 0.5 becomes a sleep of 500 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        EXPECT_EQ(_capturer->Stop(), S_OK);
        ULONG status = 0;
        EXPECT_EQ(_capturer->get_Status(&status), S_OK);
        EXPECT_EQ(status, static_cast<ULONG>(kCapturerStopped));  // stopping tears the graph down and says so
        return path;
    }

    // Every picture is there by its counter, and the sound starts within a frame of the picture.
    static void ExpectInStep(const std::string& path, const std::string& folder) {
        const std::vector<test::ProbedStream> streams = test::ProbeStreams(path);
        const test::ProbedStream video = test::FirstStream(streams, "video");
        const std::vector<long> counters = test::FrameCounters(path, folder);
        // Keeps a nearly empty file from passing, and makes front() and back() below valid.
        ASSERT_GT(counters.size(), 10u);
        EXPECT_TRUE(test::CountersRunOn(counters)) << "first " << counters.front() << ", last " << counters.back()
                                                   << " in " << counters.size() << " pictures";
        const test::ProbedStream audio = test::FirstStream(streams, "audio");
        if (audio.empty())
            return;
        // The allowed offset follows the file's own rate: 0.04 s at 25/1, about 0.033 s at
        // 30000/1001. A file without sound has returned before this, judged by its pictures alone.
        const double frame = 1.0 / test::StreamNumber(video, "r_frame_rate");
        EXPECT_LE(std::fabs(test::StreamNumber(audio, "start_time") - test::StreamNumber(video, "start_time")), frame);
    }

    // Members are destroyed from the last to the first, so the capturer and then the manager are
    // released before the simulated device goes.
    std::unique_ptr<test::SimulatedDevice> _camera;
    ComPtr<ITlvnCaptureManager2> _manager;
    ComPtr<ITlvnCaptureControl2> _capturer;
    std::string _folder;
};

TEST_F(GenericGraphs, DvInAviWritesDvVideoWithPcmInStep) {
    FW_REQUIRE_FFMPEG();
    // The video format alone is chosen; the PCM sound expected below is what the capturer gives
    // when nobody asks for another.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
    const std::string path = Capture("dv.avi", 2.0);
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream video = test::FirstStream(streams, "video");
    EXPECT_EQ(video["codec_name"], "dvvideo");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "480");
    EXPECT_EQ(test::FirstStream(streams, "audio")["codec_name"], "pcm_s16le");
    ExpectInStep(path, _folder);
}

// The video stream's bit rate by ffprobe: its packets' bytes over its duration.
double VideoBitRate(const std::string& path) {
    // The csv options leave one bare packet size on each line, so the output can be summed as it
    // stands. For example, 50000 bytes over 4 seconds make 100000 bits a second.
    const test::ToolResult sizes = test::RunTool(
        {"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=size", "-of", "csv=p=0", path});
    std::istringstream lines(sizes.output);
    double bytes = 0;
    for (std::string line; std::getline(lines, line);)
        bytes += std::atof(line.c_str());
    const double seconds =
        test::StreamNumber(test::FirstStream(test::ProbeStreams(path), "video"), "duration");
    // A missing or zero duration gives a rate of 0 instead of a division by zero.
    return seconds > 0 ? bytes * 8 / seconds : 0;
}

TEST_F(GenericGraphs, DivxInAviWritesMpeg4VideoWithMp3InStep) {
    FW_REQUIRE_FFMPEG();
    // The three DivX modules are in the program, so the set offers DivX.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDivx), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_AudioEncodingFormat, kAudioMp3), S_OK);
    // The capture's bit rate is the encoder's. The camera's picture needs about 230 kbit/s at the
    // encoder's best, so a lower rate gives a clearly smaller stream.
    std::vector<double> rates;
    // The steps of Capture are spelled out here because the encoder has to be examined between
    // Prepare, which creates it, and Start.
    for (const LONG bitrate : {LONG{100000}, LONG{400000}}) {
        SCOPED_TRACE(bitrate);
        ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoBitrate, bitrate), S_OK);
        const std::string path = _folder + "/divx" + std::to_string(bitrate) + ".avi";
        const std::u16string wide = Utf8ToUtf16(path);
        BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
        SysFreeString(file);
        ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
        ComPtr<IUnknown> graph;
        // The capturer hands out its graph as IUnknown. The builder interface is then asked from
        // it to find the encoder by its name in the graph.
        ASSERT_EQ(_capturer->FindInterface(&IGraphBuilder::kIid, graph.GetAddressOf()), S_OK);
        ComPtr<IGraphBuilder> builder;
        graph->QueryInterface(IGraphBuilder::kIid, builder.ReleaseAndGetVoidAddress());
        ComPtr<IBaseFilter> encoder;
        ASSERT_EQ(builder->FindFilterByName(u"DivX Encoder", &encoder), S_OK);
        ComPtr<IGetSetParam> settings;
        ASSERT_EQ(encoder->QueryInterface(IGetSetParam::kIid, settings.ReleaseAndGetVoidAddress()), S_OK);
        LONG held = 0;
        // Reads the rate back from the encoder itself, which shows that the capture parameter got
        // there and separates a lost setting from an encoder that ignores one.
        EXPECT_EQ(settings->GetParam(1, &held), S_OK);
        EXPECT_EQ(held, bitrate);
        EXPECT_EQ(_capturer->Start(), S_OK);
        std::this_thread::sleep_for(std::chrono::seconds(4));
        EXPECT_EQ(_capturer->Stop(), S_OK);

        const auto streams = test::ProbeStreams(path);
        test::ProbedStream video = test::FirstStream(streams, "video");
        test::ProbedStream audio = test::FirstStream(streams, "audio");
        EXPECT_EQ(video["codec_name"], "mpeg4");
        EXPECT_EQ(video["width"], "720");
        EXPECT_EQ(video["height"], "480");
        EXPECT_EQ(video["r_frame_rate"], "30000/1001");  // the writer's rate for NTSC
        EXPECT_EQ(audio["codec_name"], "mp3");
        ExpectInStep(path, _folder);
        rates.push_back(VideoBitRate(path));
    }
    ASSERT_EQ(rates.size(), 2u);
    // At 400000 the stream levels off near the 230 kbit/s the picture needs, which puts the bound
    // near 207 kbit/s. A stream held to about 100 kbit/s is well below it, while two equal streams
    // fail.
    EXPECT_LT(rates[0], rates[1] * 0.9) << rates[0] << " against " << rates[1];
}

// A capture is the only copy of what the device gave: it is written under the name it was given
// from its first frames, so that a capture killed at any moment is a file that plays where the
// user looks for it. A capture that recorded nothing leaves no file under that name.
TEST_F(GenericGraphs, ACaptureIsWrittenUnderItsOwnNameFromItsFirstFrames) {
    FW_REQUIRE_FFMPEG();
    // A folder of its own, so that a listing shows this capture's files and nothing from other
    // tests.
    const std::string folder = test::ProcessHome().MakeFolder("capture_named").string();
    const std::string path = folder + "/tape.avi";
    auto name = [&](const std::string& file) {
        const std::u16string wide = Utf8ToUtf16(file);
        BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        EXPECT_EQ(_capturer->put_CaptureFileName(text), S_OK);
        SysFreeString(text);
    };
    auto entries = [&]() {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename().string());
        return found;
    };
    // The error-code form of file_size does not throw, so a file that is not there yet counts as 0
    // bytes and the wait below can simply go on.
    auto size = [&]() -> std::uintmax_t {
        std::error_code error;
        const std::uintmax_t bytes = std::filesystem::file_size(path, error);
        return error ? 0 : bytes;
    };
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
    name(path);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    // Prepared and stopped without a Start: whatever Prepare may have opened, the folder has to be
    // empty afterwards.
    ASSERT_EQ(_capturer->Stop(), S_OK);
    EXPECT_TRUE(entries().empty());

    name(path);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ASSERT_EQ(_capturer->Start(), S_OK);
    // Until some frames are on the disk, by the capture's own writing.
    for (int i = 0; i < 500 && size() < 500000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait gives up after 500 rounds of 10 ms, so a capture that does not write fails here
    // instead of hanging the test.
    EXPECT_GE(size(), 500000u);
    EXPECT_EQ(entries(), std::vector<std::string>{"tape.avi"});
    // An outside reader takes the file as it stands while the capture still writes it.
    EXPECT_EQ(test::FirstStream(test::ProbeStreams(path), "video")["codec_name"], "dvvideo");
    ASSERT_EQ(_capturer->Stop(), S_OK);
    // The same single name before and after Stop: the capture neither worked in a second file nor
    // left one behind.
    EXPECT_EQ(entries(), std::vector<std::string>{"tape.avi"});
    EXPECT_EQ(test::FirstStream(test::ProbeStreams(path), "video")["codec_name"], "dvvideo");
}

TEST_F(GenericGraphs, EveryRecordGraphIsBuiltFromTheParameters) {
    const std::u16string wide = Utf8ToUtf16(_folder + "/any.avi");
    BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    ASSERT_EQ(_capturer->put_CaptureFileName(file), S_OK);
    SysFreeString(file);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
    // Building is all that is tested, so nothing is started and no tool is needed. The next
    // Prepare comes without a Stop in between and has to replace this DV graph with the profile's.
    EXPECT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ApplyProfile(kProfile107);
    EXPECT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    // Stop tears the graph down; a second stop finds nothing to stop and is no error.
    EXPECT_EQ(_capturer->Stop(), S_OK);
    EXPECT_EQ(_capturer->Stop(), S_OK);
}

TEST_F(GenericGraphs, MjpegProfileWritesMjpegWithPcmInStep) {
    FW_REQUIRE_FFMPEG();
    // The profile sets both formats and the sound rate; the picture stays at the camera's 720x480.
    ApplyProfile(kProfile113);
    const std::string path = Capture("mjpeg.avi", 2.0);
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream video = test::FirstStream(streams, "video");
    test::ProbedStream audio = test::FirstStream(streams, "audio");
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "480");
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "48000");
    ExpectInStep(path, _folder);
}

// A recording that the medium stops (a full disk) ends by itself: the capturer tells the host so,
// once, and how it ended, and the file keeps what was captured as a file that readers take. A
// recording that ran its time ends well.
TEST_F(GenericGraphs, ARecordingStoppedByAFullDiskSaysSoAndKeepsAPlayableFile) {
    FW_REQUIRE_FFMPEG();
    ApplyProfile(kProfile113);
    // Records each event code in order of arrival, so the test can count how often the refused
    // write was announced.
    struct Sink : ComObject<ITlvnCaptureNotification> {
        HRESULT OnEvent(GUID, ULONG event) override {
            events.push_back(event);
            return S_OK;
        }
        std::vector<ULONG> events;
    };
    ComPtr<Sink> sink(new Sink);
    ASSERT_EQ(_capturer->RegisterNotificationCallback(sink.Get()), S_OK);
    const std::string path = _folder + "/full.avi";
    const std::u16string wide = Utf8ToUtf16(path);
    BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    ASSERT_EQ(_capturer->put_CaptureFileName(file), S_OK);
    SysFreeString(file);
    LONG result = S_OK;
    {
        // Files may grow to 1 << 20, or 1048576 bytes. The limit lasts through Prepare, the run
        // and Stop, and ends with this block, so the later whole.avi is written without it.
        test::FileSizeLimit full_disk(1 << 20);
        ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
        ASSERT_EQ(_capturer->Start(), S_OK);
        // Polls every 20 ms until the result turns into a failure code, for at most 1000 rounds.
        // If the recording never ends by itself, the result is still a success code and the check
        // after the block fails.
        for (int waited = 0; waited < 20000 && SUCCEEDED(result); waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(_capturer->GetCaptureParameter(PRMID_RecordingResult, &result), S_OK);
        }
        // The return code is left unchecked, since the recording has normally ended by itself
        // before this call.
        _capturer->Stop();
    }
    EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)) << "a file too large for the medium";
    // Exactly one event, although further writes may have been refused and Stop has been called
    // since.
    EXPECT_EQ(std::count(sink->events.begin(), sink->events.end(), ULONG(kCaptureEventWriteRefused)), 1);
    // Asked again after Stop: tearing the graph down must not wipe out how the recording ended.
    ASSERT_EQ(_capturer->GetCaptureParameter(PRMID_RecordingResult, &result), S_OK);
    EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));
    const auto streams = test::ProbeStreams(path);
    EXPECT_EQ(test::FirstStream(streams, "video")["codec_name"], "mjpeg");
    // Decodes the whole file and throws the pictures away. At this log level ffmpeg prints errors
    // and nothing else, so empty output means that it read the file to the end without complaint.
    const auto decoded = test::RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
    EXPECT_TRUE(decoded.ok() && decoded.output.empty()) << decoded.output;
    _capturer->UnregisterNotificationCallback(sink.Get());

    // The same capturer records again, and the result must go back from the write fault to S_OK.
    Capture("whole.avi", 0.5);
    ASSERT_EQ(_capturer->GetCaptureParameter(PRMID_RecordingResult, &result), S_OK);
    EXPECT_EQ(result, S_OK);
}

TEST_F(GenericGraphs, HostLevelZeroWritesPicturesWithoutSound) {
    FW_REQUIRE_FFMPEG();
    // Level 0 with no profile applied: the file has MJPEG pictures and no audio stream at all.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_HostLevel, 0), S_OK);
    const std::string path = Capture("silent.avi", 1.5);
    const auto streams = test::ProbeStreams(path);
    EXPECT_EQ(test::FirstStream(streams, "video")["codec_name"], "mjpeg");
    EXPECT_TRUE(test::FirstStream(streams, "audio").empty());
    ExpectInStep(path, _folder);
}

TEST_F(GenericGraphs, APreviewWithTheHostFlagGrabsThePatternAndMetersTheTone) {
    test::StartTestUi();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, WC_DEFAULT, "preview", WS_POPUP | WS_VISIBLE, RECT{0, 0, 720, 480}, nullptr, 0));
    ComPtr<ITlvnCapturePreviewControl> preview;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()), S_OK);
    // The owner window and the host flag are both given before Prepare, which builds the preview
    // graph.
    ASSERT_EQ(preview->put_OwnerWnd(reinterpret_cast<OAHWND>(owner.GetSafeHwnd())), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_HostFlag, 1), S_OK);
    ASSERT_EQ(_capturer->Prepare(kCapturePreview), S_OK);
    ASSERT_EQ(_capturer->Start(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    constexpr LONG kWidth = 720, kHeight = 480;
    // A 40-byte bitmap header and then three bytes a pixel: 40 + 720 * 480 * 3 = 1036840. A row is
    // 2160 bytes, already a multiple of four, so there is no padding to count.
    std::vector<unsigned char> frame(40 + kWidth * kHeight * 3);
    EXPECT_EQ(_capturer->GrabFrame(static_cast<LONG>(frame.size()) - 1, frame.data()), E_FAIL);  // one byte short
    ASSERT_EQ(_capturer->GrabFrame(static_cast<LONG>(frame.size()), frame.data()), S_OK);
    // Copies the four bytes out, since the header lies in a plain byte buffer. Offsets 4 and 8 are
    // the bitmap header's width and height, and offset 14 is the low byte of its bits per pixel.
    const auto read32 = [&](size_t offset) {
        int32_t value = 0;
        std::memcpy(&value, frame.data() + offset, 4);
        return value;
    };
    EXPECT_EQ(read32(4), kWidth);
    EXPECT_EQ(std::abs(read32(8)), kHeight);
    EXPECT_EQ(frame[14], 24);
    // The first bar is white and the last black, in the rows above the counter's band.
    const size_t row = static_cast<size_t>(read32(8) > 0 ? kHeight - 1 - 20 : 20) * kWidth * 3 + 40;
    // Pixels are stored blue, green, red, so the + 1 picks the green byte, here at column 10 and
    // below at column 710, each well inside its bar.
    EXPECT_GT(frame[row + 10 * 3 + 1], 200);
    EXPECT_LT(frame[row + (kWidth - 10) * 3 + 1], 40);

    ComPtr<ITlvnCaptureAudioControl> audio;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureAudioControl::kIid, audio.ReleaseAndGetVoidAddress()), S_OK);
    // Start at -1 so that a meter value left unwritten cannot pass for a loud one.
    LONG left = -1, right = -1;
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMeterValue1, &left), S_OK);
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMeterValue2, &right), S_OK);
    EXPECT_GT(left, 30);  // the tone peaks at half the full scale
    EXPECT_GT(right, 30);
    EXPECT_EQ(_capturer->Stop(), S_OK);
    owner.DestroyWindow();
}

// Messages that keep arriving during a grab do not prolong its wait: it ends at one deadline.
TEST_F(GenericGraphs, AGrabWithoutFramesEndsAtOneDeadlineWhileMessagesKeepComing) {
    test::StartTestUi();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, WC_DEFAULT, "preview", WS_POPUP, RECT{0, 0, 320, 240}, nullptr, 0));
    ComPtr<ITlvnCapturePreviewControl> preview;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(preview->put_OwnerWnd(reinterpret_cast<OAHWND>(owner.GetSafeHwnd())), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_HostFlag, 1), S_OK);
    ASSERT_EQ(_capturer->Prepare(kCapturePreview), S_OK);  // built but never run: no frame comes

    // Five seconds on this clock take about 200 ms of real time, while the poster thread sleeps on
    // the standard library's real clock.
    Clock::SetSpeed(25);  // the five seconds pass in a fifth of one
    // Serves both sides: the test clears it to stop the thread, and the thread clears it when its
    // messages run out, which is how the test learns who finished first.
    std::atomic<bool> posting{true};
    std::atomic<int> posted{0};
    const HWND window = owner.GetSafeHwnd();
    std::thread poster([&] {
        // A message every real millisecond, for far longer than the wait may last.
        for (int i = 0; i < 3000 && posting; ++i) {
            // 3000 messages with a real millisecond after each take at least 3 seconds, against
            // the 200 ms or so that the grab should need. A wait that began anew with each message
            // would outlast them.
            PostMessage(window, WM_USER + 7);
            ++posted;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        posting = false;
    });
    std::vector<unsigned char> frame(40 + 320 * 240 * 3);
    const uint64_t began = Clock::TickMs64();
    const HRESULT hr = _capturer->GrabFrame(static_cast<LONG>(frame.size()), frame.data());
    const uint64_t waited = Clock::TickMs64() - began;
    // The exchange reads the old value and stops the thread in one step. True means that messages
    // were still coming when the grab returned.
    const bool still_posting = posting.exchange(false);
    // The thread uses this function's locals and the window, so it has to end before either goes
    // away.
    poster.join();
    // The clock's speed is shared by the program, so it is put back before the results are judged.
    Clock::SetSpeed(1);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_TRUE(still_posting) << "the wait outlasted " << posted << " messages";
    EXPECT_GE(waited, 5000u);
    EXPECT_GT(posted.load(), 0);
    owner.DestroyWindow();
}

TEST_F(GenericGraphs, AStreamedMpegCaptureHandsTheEncodersOutputsToTheHost) {
    ApplyProfile(kProfile107);
    IPin* video = nullptr;
    IPin* audio = nullptr;
    EXPECT_EQ(_capturer->GetOutputPins(&video, &audio), E_NOTIMPL);  // nothing streamed yet
    // The output type is read when the graph is built, so it is put before Prepare; the same call
    // for the pins then succeeds.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_OutputType, 1), S_OK);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ASSERT_EQ(_capturer->GetOutputPins(&video, &audio), S_OK);
    ComPtr<IPin> video_pin, audio_pin;
    // GetOutputPins returns pins that the caller has to release. Attach takes those references
    // over without adding to them, so each is given back once.
    video_pin.Attach(video);
    audio_pin.Attach(audio);
    EXPECT_EQ(EPin(video).Filter().QueryName(), "MPEG Boxed Encoder");
    EXPECT_EQ(EPin(audio).Filter().QueryName(), "MPA Boxed Encoder");
    EXPECT_FALSE(EPin(video).IsConnected());  // no multiplexer or writer: the host takes the streams
    ComPtr<IUnknown> graph;
    ASSERT_EQ(_capturer->FindInterface(&IGraphBuilder::kIid, graph.GetAddressOf()), S_OK);
    ComPtr<IGraphBuilder> builder;
    graph->QueryInterface(IGraphBuilder::kIid, builder.ReleaseAndGetVoidAddress());
    ComPtr<IBaseFilter> none;
    // Any code but S_OK will do: the point is that the graph holds no such filter.
    EXPECT_NE(builder->FindFilterByName(u"MPEG Muxer", &none), S_OK);
    EXPECT_NE(builder->FindFilterByName(u"File Writer", &none), S_OK);
}

// A camera keeps its own 720x480 pictures at 29.97 and 48 kHz sound; each profile's file still has
// the profile's size, frame rate and sound rate, its pictures in order with some repeated or left out.
TEST_F(GenericGraphs, ACameraCapturesEachProfileAtTheProfilesSizeRateAndSound) {
    FW_REQUIRE_FFMPEG();
    const struct {
        GUID profile;
        const char* file;
        const char* codec;
        const char* width;
        const char* height;
        const char* rate;
        const char* sound_rate;
    } kCases[] = {
        {kProfile107, "pal-dvd.mpg", "mpeg2video", "720", "576", "25/1", "48000"},
        {MakeGuid("{27FC91C1-BF5F-4337-96C9-6D6BD2C428D1}"), "pal-best.avi", "mjpeg", "720", "576", "25/1", "48000"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        // Both profiles go to the same capturer, so the second must replace all that the first had
        // set.
        ApplyProfile(c.profile);
        const std::string path = Capture(c.file, 1.5);
        const auto streams = test::ProbeStreams(path);
        test::ProbedStream video = test::FirstStream(streams, "video");
        test::ProbedStream audio = test::FirstStream(streams, "audio");
        EXPECT_EQ(video["codec_name"], c.codec);
        EXPECT_EQ(video["width"], c.width);
        EXPECT_EQ(video["height"], c.height);
        EXPECT_EQ(video["r_frame_rate"], c.rate);
        EXPECT_EQ(audio["sample_rate"], c.sound_rate);
        const std::vector<long> counters = test::FrameCounters(path, _folder);
        ASSERT_GT(counters.size(), 10u);
        // Going from 29.97 to 25 frames a second leaves out about one picture in six, so
        // ExpectInStep does not fit here. Counters such as 4, 5, 7 or 4, 4, 5 pass; 4, 7 has lost
        // two pictures in a row and 5, 4 runs backwards.
        for (size_t i = 1; i < counters.size(); ++i)
            EXPECT_TRUE(counters[i] >= counters[i - 1] && counters[i] <= counters[i - 1] + 2)
                << counters[i - 1] << " then " << counters[i];
    }
}

// The card's crossbar comes into the graph, so the capture size and the standard reach the device.
class CardGraphs : public GenericGraphs {
protected:
    // Replaces the base SetUp instead of adding to it, so the card is the one device plugged in
    // and the one the manager finds at 0.
    void SetUp() override { Plug("card"); }
};

TEST_F(CardGraphs, DvdProfileUnderPalWritesMpeg2At25) {
    FW_REQUIRE_FFMPEG();
    // The profile asks for the size and rate that the card itself can be set to, so unlike the
    // camera's files this one is held to the full check of pictures and sound.
    ApplyProfile(kProfile107);
    const std::string path = Capture("dvd.mpg", 2.0);
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream video = test::FirstStream(streams, "video");
    test::ProbedStream audio = test::FirstStream(streams, "audio");
    EXPECT_EQ(video["codec_name"], "mpeg2video");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "576");
    EXPECT_EQ(video["r_frame_rate"], "25/1");
    EXPECT_EQ(audio["codec_name"], "mp2");
    EXPECT_EQ(audio["bit_rate"], "224000");
    ExpectInStep(path, _folder);
}

TEST_F(CardGraphs, VideoCdProfileWritesMpeg1At44100) {
    FW_REQUIRE_FFMPEG();
    // The profile's smaller picture and its 44.1 kHz sound both have to show in the file, where
    // the DVD profile gives 352 lines of neither.
    ApplyProfile(kProfile106);
    const std::string path = Capture("vcd.mpg", 2.0);
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream video = test::FirstStream(streams, "video");
    test::ProbedStream audio = test::FirstStream(streams, "audio");
    EXPECT_EQ(video["codec_name"], "mpeg1video");
    EXPECT_EQ(video["width"], "352");
    EXPECT_EQ(video["height"], "240");
    EXPECT_EQ(audio["codec_name"], "mp2");
    EXPECT_EQ(audio["sample_rate"], "44100");
    ExpectInStep(path, _folder);
}

class SmallCardGraphs : public GenericGraphs {
protected:
    // A model whose largest picture is below 720x576, which makes the DVD profile's size one the
    // device cannot deliver.
    void SetUp() override { Plug("small-card"); }
};

TEST_F(SmallCardGraphs, ASizeAboveTheDevicesLargestIsScaledUpToTheRequest) {
    FW_REQUIRE_FFMPEG();
    ApplyProfile(kProfile107);
    const std::string path = Capture("scaled.mpg", 2.0);
    test::ProbedStream video = test::FirstStream(test::ProbeStreams(path), "video");
    // The file has the size that was asked for, not the device's own, and the counters must still
    // be readable after the scaling.
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "576");
    ExpectInStep(path, _folder);
}

}  // namespace
}  // namespace fw::capture
