// The generic capturer's capture graphs, from a simulated camera through the engine, judged by what
// ffprobe and ffmpeg read in the files they write.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/modules.h"
#include "capture/devices/generic/generic_capturer.h"
#include "capture/devices/generic/generic_library.h"
#include "platform/system/registry.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "common/interfaces/capture.h"
#include "platform/object/memory.h"
#include "platform/object/utf.h"
#include "support/capture_judge.h"
#include "support/capture_streams.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw::capture {
namespace {

constexpr GUID kProfile106 = MakeGuid("{EF797A75-AA01-4ae8-8981-50503317F193}");
constexpr GUID kProfile107 = MakeGuid("{5989F0CC-76C0-4cfc-80CD-293813206F8A}");

class GenericGraphs : public ::testing::Test {
protected:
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

    void ApplyProfile(REFGUID profile) {
        // The host lists the profiles before it takes one.
        ComPtr<ITlvnCaptureProfileEnumerator> profiles;
        ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureProfileEnumerator::kIid, profiles.ReleaseAndGetVoidAddress()),
                  S_OK);
        ComPtr<IStream> stream = test::MemoryStream();
        ASSERT_EQ(_capturer->GetCaptureParameterProfile(profile, stream.Get()), S_OK);
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
        ASSERT_EQ(_capturer->PutCaptureParameterSet(stream.Get()), S_OK);
    }

    // Prepares, runs for `seconds` and stops; the file's path.
    std::string Capture(const std::string& name, double seconds) {
        const std::string path = _folder + "/" + name;
        const std::u16string wide = Utf8ToUtf16(path);
        BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
        SysFreeString(file);
        EXPECT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
        EXPECT_EQ(_capturer->Start(), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        EXPECT_EQ(_capturer->Stop(), S_OK);
        return path;
    }

    // Every picture is there by its counter, and the sound starts within a frame of the picture.
    static void ExpectInStep(const std::string& path, const std::string& folder) {
        const std::vector<test::ProbedStream> streams = test::ProbeStreams(path);
        const test::ProbedStream video = test::FirstStream(streams, "video");
        const std::vector<long> counters = test::FrameCounters(path, folder);
        ASSERT_GT(counters.size(), 10u);
        EXPECT_TRUE(test::CountersRunOn(counters)) << "first " << counters.front() << ", last " << counters.back()
                                                   << " in " << counters.size() << " pictures";
        const test::ProbedStream audio = test::FirstStream(streams, "audio");
        if (audio.empty())
            return;
        const double frame = 1.0 / test::StreamNumber(video, "r_frame_rate");
        EXPECT_LE(std::fabs(test::StreamNumber(audio, "start_time") - test::StreamNumber(video, "start_time")), frame);
    }

    std::unique_ptr<test::SimulatedDevice> _camera;
    ComPtr<ITlvnCaptureManager2> _manager;
    ComPtr<ITlvnCaptureControl2> _capturer;
    std::string _folder;
};

// The camera has no crossbar: it keeps its own format (720x480 at 29.97) whatever the profile's size,
// and the profile's encoders and multiplexer write what it delivers.
TEST_F(GenericGraphs, DvdProfileWritesMpeg2WithLayer2Sound) {
    FW_REQUIRE_FFMPEG();
    ApplyProfile(kProfile107);
    const std::string path = Capture("dvd.mpg", 2.0);
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream video = test::FirstStream(streams, "video");
    test::ProbedStream audio = test::FirstStream(streams, "audio");
    EXPECT_EQ(video["codec_name"], "mpeg2video");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(audio["codec_name"], "mp2");
    EXPECT_EQ(audio["sample_rate"], "48000");
    EXPECT_EQ(audio["bit_rate"], "224000");
    ExpectInStep(path, _folder);
}

TEST_F(GenericGraphs, DvInAviWritesDvVideoWithPcmInStep) {
    FW_REQUIRE_FFMPEG();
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

TEST_F(GenericGraphs, EveryRecordGraphIsBuiltFromTheParameters) {
    const std::u16string wide = Utf8ToUtf16(_folder + "/any.avi");
    BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    ASSERT_EQ(_capturer->put_CaptureFileName(file), S_OK);
    SysFreeString(file);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
    EXPECT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ApplyProfile(kProfile107);
    EXPECT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    // Stop tears the graph down; a second stop finds nothing to stop and is no error.
    EXPECT_EQ(_capturer->Stop(), S_OK);
    EXPECT_EQ(_capturer->Stop(), S_OK);
}

}  // namespace
}  // namespace fw::capture
