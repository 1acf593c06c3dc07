// The MPEG-encoder card capturers through the engine, over the simulated cards: the encoder record,
// the bit-rate rules, and the files they multiplex (the card's video as delivered, its sound coded
// again to layer II), judged by ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "app/modules.h"
#include "capture/devices/tivrel/tivrel_library.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "platform/object/utf.h"
#include "support/capture_judge.h"
#include "support/capture_preview.h"
#include "support/capture_streams.h"
#include "support/device_capture_test.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw::capture {
namespace {

class TivrelCapture : public test::DeviceCaptureTest {
protected:
    void SetUp() override { Plug(TivrelLibraryRegistration(), "ravel200", CLSID_CapturerRavel200, "tivrel"); }
};

TEST_F(TivrelCapture, NoProcessorIsTooSlowForTheHardwareEncoder) {
    CapturerCpuProbe::SetMeasured(200, 0);
    EXPECT_EQ(Value(PRMID_MinimumCpuMpeg2Level3), 0);
    EXPECT_EQ(Value(PRMID_MinimumCpuDv), 0);
    EXPECT_EQ(Value(PRMID_CpuSufficientMpeg2Level3), 1);
    CapturerCpuProbe::SetMeasured(3000, 0);
}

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

// The Super Video CD profile's peak is below the narrow encoder's own rate: the rate stays at or
// under the peak, as the card's driver takes it, and the capture graph builds.
TEST_F(TivrelCapture, AProfilesPeakBelowTheNarrowRateCapsTheRate) {
    ApplyProfile(MakeGuid("{B1AC5609-3969-4727-97C9-52A4711BB90A}"));
    EXPECT_EQ(Value(PRMID_PeakVideoBitrate), 2500000);
    EXPECT_LE(Value(PRMID_VideoBitrate), 2500000);
    SetFile(_folder + "/svcd.mpg");
    EXPECT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
}

TEST_F(TivrelCapture, KeepsTheCardsVideoAndCodesItsSoundAgain) {
    FW_REQUIRE_FFMPEG();
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(352, 480)), S_OK);
    const std::string path = Capture("ravel.mpg", 3.0);
    bool programmed = false;
    const std::string prefix = "IKsPropertySet::Set(" + GuidToString(kTivrelEncoder) + ",1,";
    for (const std::string& call : _device->State().Calls())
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

// The time of the last packet of the file's first video ("v") or audio ("a") stream, in seconds.
double LastPacket(const std::string& path, const char* stream) {
    const test::ToolResult result = test::RunTool({"ffprobe", "-v", "error", "-select_streams", std::string(stream) + ":0",
                                                   "-show_entries", "packet=pts_time", "-of", "csv=p=0", path});
    double last = 0;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A")
            last = std::max(last, std::atof(line.c_str()));
    return last;
}

// Each kind of profile records its pictures and its sound until the stop: the variable-rate DVD one,
// whose pictures take few bits; the Super Video CD one, whose size the card codes with its own 48 kHz
// sound; and the Video CD one. What the multiplexer holds at the stop reaches the file.
TEST_F(TivrelCapture, EachProfileRecordsPicturesAndSoundUntilTheStop) {
    FW_REQUIRE_FFMPEG();
    const struct {
        GUID profile;
        const char* codec;
        const char* width;
        const char* height;
        const char* sample_rate;
    } rows[] = {{MakeGuid("{5989F0CC-76C0-4cfc-80CD-293813206F8A}"), "mpeg2video", "720", "576", "48000"},
                {MakeGuid("{1ED5DB28-C777-4d80-B889-46ADAF1413D1}"), "mpeg2video", "480", "576", "44100"},
                {MakeGuid("{2CEA3146-7D3C-4059-AB69-15D11E6BB070}"), "mpeg1video", "352", "288", "44100"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        ApplyProfile(row.profile);
        const std::string path = Capture(std::string(row.width) + ".mpg", 2.0);
        LONG result = S_OK;
        EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_RecordingResult, &result), S_OK);
        EXPECT_EQ(result, S_OK);
        const auto streams = test::ProbeStreams(path);
        test::ProbedStream video = test::FirstStream(streams, "video");
        EXPECT_EQ(video["codec_name"], row.codec);
        EXPECT_EQ(video["width"], row.width);
        EXPECT_EQ(video["height"], row.height);
        EXPECT_EQ(test::FirstStream(streams, "audio")["sample_rate"], row.sample_rate);
        EXPECT_GT(LastPacket(path, "v"), 1.2);
        EXPECT_GT(LastPacket(path, "a"), 1.2);
    }
}

TEST_F(TivrelCapture, OnlyNtscPalAndSecamReachTheCard) {
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, kSecam), S_OK);
    SetFile(_folder + "/secam.mpg");
    _device->State().ClearCalls();
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    const auto calls = _device->State().Calls();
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
