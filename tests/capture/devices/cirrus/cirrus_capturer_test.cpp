// The Cirrus USB box capturers through the engine, over the simulated boxes: the present box by its
// USB product, the parameter rules, the encoder calls, the stream stored unchanged (judged by ffprobe)
// and the Clipcase-B's gains.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/modules.h"
#include "capture/devices/cirrus/cirrus_library.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "common/graph/egraph.h"
#include "filters/devicefilters/device_filters.h"
#include "platform/graph/capture_devices.h"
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

// Runs the capturers against a simulated USB box and judges them from three sides: the parameters
// they report, the calls that reach the box's driver, and the file or preview picture that comes
// out. The fixture plugs in one box and creates its capturer before a test body runs; a test that
// needs the other box replugs first. Settings go in before a capture or Prepare, and driver calls
// and streams are examined afterwards. The gain arithmetic is also tested alone, without a device.
constexpr GUID kNtscSvcd = MakeGuid("{B1AC5609-3969-4727-97C9-52A4711BB90A}");

class CirrusCapture : public test::DeviceCaptureTest {
protected:
    void SetUp() override { Plug(CirrusLibraryRegistration(), "pelkob", CLSID_CapturerPelkoB, "cirrus"); }
};

TEST_F(CirrusCapture, NoProcessorIsTooSlowForTheHardwareEncoder) {
    // The measured speed is set through a static call and outlives this test, so it is put back to
    // 3000 at the end. The checks between are EXPECTs, which do not leave the function when they
    // fail.
    CapturerCpuProbe::SetMeasured(200, 0);
    EXPECT_EQ(Value(PRMID_MinimumCpuMpeg2Level3), 0);
    EXPECT_EQ(Value(PRMID_MinimumCpuDv), 0);
    EXPECT_EQ(Value(PRMID_CpuSufficientMpeg2Level3), 1);
    CapturerCpuProbe::SetMeasured(3000, 0);
}

TEST_F(CirrusCapture, AnSvcdProfileEndsAtAConstantRate) {
    ApplyProfile(kNtscSvcd);  // asks for VBR
    // The DV capturer keeps VBR from this same profile; here the box's capturer turns it into a
    // constant rate.
    EXPECT_EQ(Value(PRMID_RateControlMode), kCbr);
    EXPECT_EQ(Value(PRMID_AudioEncodingFormat), kAudioMp2);
    EXPECT_EQ(Value(PRMID_CaptureSize), PackResolution(480, 480));
    LONG minimum = 0, maximum = 0, step = 0;
    ASSERT_EQ(_capturer->GetCaptureParameterRange(PRMID_VideoBitrate, &minimum, &maximum, &step), S_OK);
    EXPECT_EQ(minimum, 2200000);
    EXPECT_EQ(maximum, 2500000);
    // An SVCD keeps its pictures in an MPEG-1 multiplex.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxMpeg1System), S_OK);
    EXPECT_EQ(Value(PRMID_CaptureSize), PackResolution(480, 480));
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_FormatConstraint, kConstraintNone), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_AudioEncodingFormat, kAudioLpcm), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_AudioSampleRate, 44100), S_OK);
    // Derived from the sound format: 44100 samples x 2 channels x 16 bits = 1411200.
    EXPECT_EQ(Value(PRMID_AudioBitrate), 1411200);
}

TEST_F(CirrusCapture, StoresTheBoxStreamByteForByte) {
    FW_REQUIRE_FFMPEG();
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(352, 480)), S_OK);
    const std::string path = Capture("box.mpg", 3.0);
    EXPECT_TRUE(Called("ICirrusDriver::SetStreamType(2)"));
    EXPECT_TRUE(Called("ICirrusDriver::SetResolution(2)"));
    EXPECT_TRUE(Called("ICirrusDriver::Apply()"));
    std::ifstream file(path, std::ios::binary);
    const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Enough data must be there first, since an empty file would pass the comparison below.
    ASSERT_GT(bytes.size(), 30000u);
    // The file is the stream as the device sent it, up to the stop (which may catch a last block).
    const std::vector<BYTE> sent = _device->State().Delivered();
    // Must hold before the next two lines: a longer file would wrap the unsigned subtraction and
    // make std::equal read past the end of the sent bytes.
    ASSERT_LE(bytes.size(), sent.size());
    EXPECT_LT(sent.size() - bytes.size(), 65536u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), sent.begin()));
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream video = test::FirstStream(streams, "video");
    EXPECT_EQ(video["codec_name"], "mpeg2video");
    EXPECT_EQ(video["width"], "352");
    EXPECT_EQ(video["height"], "480");
    EXPECT_EQ(test::FirstStream(streams, "audio")["codec_name"], "mp2");
}

TEST_F(CirrusCapture, RecordsLinearPcmWhenAskedForIt) {
    FW_REQUIRE_FFMPEG();
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_AudioEncodingFormat, kAudioLpcm), S_OK);
    // 48000 samples x 2 channels x 16 bits = 1536000.
    EXPECT_EQ(Value(PRMID_AudioBitrate), 1536000);
    const std::string path = Capture("lpcm.mpg", 3.0);
    EXPECT_TRUE(Called("ICirrusDriver::SetAudioFormat(7)"));
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream audio = test::FirstStream(streams, "audio");
    EXPECT_EQ(audio["codec_name"], "pcm_dvd");
    EXPECT_EQ(audio["sample_rate"], "48000");
    EXPECT_EQ(audio["channels"], "2");
    EXPECT_EQ(test::FirstStream(streams, "video")["codec_name"], "mpeg2video");
    // The sound keeps pace with the pictures.
    const auto seconds = [&](const char* stream) {
        // Prints one presentation time per line for each packet of the chosen stream.
        const auto run = test::RunTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                        "packet=pts_time", "-of", "csv=p=0", path});
        double first = -1, last = -1;
        for (size_t at = 0; at < run.output.size();) {
            // A last line without a newline gives npos, which the size caps; the position then
            // moves past the end and the loop finishes.
            const size_t end = std::min(run.output.find('\n', at), run.output.size());
            if (end > at) {
                const double time = std::atof(run.output.substr(at, end - at).c_str());
                // The smallest and largest times are sought because packets are listed in stored
                // order, which need not be display order. The -1 marks that no time has been read
                // yet.
                first = first < 0 ? time : std::min(first, time);
                last = std::max(last, time);
            }
            at = end + 1;
        }
        return last - first;
    };
    const double sound = seconds("a:0"), pictures = seconds("v:0");
    // A stream without packets gives a span of 0, so two missing streams would agree with each
    // other; this lower bound rules that out.
    EXPECT_GT(sound, 1.5);
    EXPECT_NEAR(sound, pictures, 0.5);
}

TEST_F(CirrusCapture, TheFactoryTakesOnlyABoxThatADriverTook) {
    ComPtr<ITlvnCaptureFactory> factory;
    ASSERT_EQ(CoCreateInstance(CLSID_CapturerFactoryCirrus2, nullptr, CLSCTX_INPROC_SERVER,
                               ITlvnCaptureFactory::kIid, factory.ReleaseAndGetVoidAddress()),
              S_OK);
    GUID id = GUID_NULL;
    ASSERT_EQ(factory->GetDeviceId(nullptr, &id), S_OK);
    EXPECT_EQ(id, CLSID_CapturerPelkoB);
    // The capturer goes before the device it was created for, and with both gone the factory has
    // no box to report.
    _capturer = nullptr;
    _device.reset();
    EXPECT_EQ(factory->GetDeviceId(nullptr, &id), E_FAIL);
    // A Clipcase-B on the bus whose node reports a problem.
    const int key = graph::AddHardwareIds({"USB\\VID_0A6F&PID_0204"}, true);
    EXPECT_EQ(factory->GetDeviceId(nullptr, &id), E_FAIL);
    // Removed by its key so that the next check sees the PCI entry without this one.
    graph::RemoveHardwareIds(key);
    // The same identifier on another bus is not the box.
    const int pci = graph::AddHardwareIds({"PCI\\VID_0A6F&PID_0204"});
    EXPECT_EQ(factory->GetDeviceId(nullptr, &id), E_FAIL);
    graph::RemoveHardwareIds(pci);
}

TEST_F(CirrusCapture, TheInputsAreTheDriversCodes) {
    ComPtr<ITlvnCaptureVideoControl> video;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureVideoControl::kIid, video.ReleaseAndGetVoidAddress()),
              S_OK);
    BSTR name = nullptr;
    LONG type = -1, index = -1;
    ASSERT_EQ(video->GetVideoSourceInfo(2, &name, &type, &index), S_OK);
    EXPECT_EQ(std::u16string(name), u"Video DV");
    EXPECT_EQ(type, kVideoSource1394);
    SysFreeString(name);
    // Three numberings meet here: the source was listed at position 2, it is selected by its type,
    // and the driver receives its own code 5.
    ASSERT_EQ(video->SetVideoSource(kVideoSource1394, 0), S_OK);
    EXPECT_TRUE(Called("ICirrusDriver::SelectInput(5)"));
    ASSERT_EQ(video->GetCurrentVideoSourceInfo(&name, &type, &index), S_OK);
    EXPECT_EQ(std::u16string(name), u"Video DV");
    SysFreeString(name);
    IPin* pin = nullptr;
    IPin* other = nullptr;
    // Pins are refused while the output is a file; the preview test below sets PRMID_OutputType to
    // 1 and gets them.
    EXPECT_EQ(_capturer->GetOutputPins(&pin, &other), E_NOTIMPL);
}

TEST(CirrusGains, LevelAndPanOfTheTwoGains) {
    LONG level = 0, pan = 0;
    CirrusLevelAndPan(177, 89, &level, &pan);
    // The second gain is 88 below the first: 88 / 177 is 49.7 percent, cut to 49, and negative
    // because the left side is the louder one.
    EXPECT_EQ(pan, -49);
    EXPECT_EQ(CirrusGainToLevel(level), 100);
    LONG left = 0, right = 0;
    CirrusGains(0, level, &left, &right);
    EXPECT_EQ(left, 177);
    EXPECT_EQ(right, 177);
    // Pan comes first, level second. A pan of 50 to the right halves the left gain and leaves the
    // right one at the full level.
    CirrusGains(50, 100, &left, &right);
    EXPECT_EQ(left, 50);
    EXPECT_EQ(right, 100);
    // Half of the full gain of 177 is 88.5, which comes out as 89.
    EXPECT_EQ(CirrusLevelToGain(50), 89);
}

TEST_F(CirrusCapture, TheClipcaseBSetsItsGainsThroughTheDriver) {
    Replug("clipcase-b", CLSID_CapturerClipcaseB);
    ComPtr<ITlvnCaptureAudioControl> audio;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureAudioControl::kIid, audio.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioPan, -50), S_OK);
    EXPECT_TRUE(Called("ICirrusDriver::SetGains(177,89)"));
    LONG value = 0;
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioPan, &value), S_OK);
    // One step is lost on the way through whole gains: -50 asks for 88.5 on the right, the driver
    // gets 89, and 89 against 177 reads back as -49.
    EXPECT_EQ(value, -49);
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMixLevel, &value), S_OK);
    EXPECT_EQ(value, 100);
}

// The decoder is told the pictures the encoder was set to, not the splitter's guess at a live stream.
TEST_F(CirrusCapture, ThePreviewDecoderIsToldThePicturesAsked) {
    ComPtr<ITlvnCapturePreviewControl> preview;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()),
              S_OK);
    test::StartTestUi();
    CWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, WC_DEFAULT, "preview", WS_POPUP | WS_VISIBLE, RECT{0, 0, 720, 480}, nullptr, 0));
    ASSERT_EQ(preview->put_OwnerWnd(reinterpret_cast<OAHWND>(owner.GetSafeHwnd())), S_OK);
    ASSERT_EQ(preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 1), S_OK);
    // Without this the capturer writes to a file and GetOutputPins returns E_NOTIMPL.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_OutputType, 1), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(352, 480)), S_OK);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ComPtr<IPin> video, audio;
    ASSERT_EQ(_capturer->GetOutputPins(video.GetAddressOf(), audio.GetAddressOf()), S_OK);
    // The stream splitter's graph holds the preview's splitter.
    PIN_INFO pin{};
    ASSERT_EQ(video->QueryPinInfo(&pin), S_OK);
    FILTER_INFO filter{};
    ASSERT_EQ(pin.pFilter->QueryFilterInfo(&filter), S_OK);
    // QueryPinInfo handed out a counted reference to the filter, as QueryFilterInfo did for the
    // graph; both must be released by the caller.
    pin.pFilter->Release();
    ASSERT_NE(filter.pGraph, nullptr);
    ComPtr<IGraphBuilder> builder;
    // The result is kept and checked after the graph's reference is released, so a failing ASSERT
    // cannot return early and leak it.
    const HRESULT queried =
        filter.pGraph->QueryInterface(IGraphBuilder::kIid, builder.ReleaseAndGetVoidAddress());
    filter.pGraph->Release();
    ASSERT_EQ(queried, S_OK);
    ComPtr<IBaseFilter> found;
    ASSERT_EQ(EGraphBuilder(builder.Get()).FindFilterByName("Splitter Preview", found.GetAddressOf()), S_OK);
    const EFilter splitter(found.Get());
    AM_MEDIA_TYPE type{};
    ASSERT_TRUE(splitter.GetOutputPin(splitter.FindVideoOutput()).ConnectionMediaType(&type));
    ASSERT_EQ(type.formattype, FORMAT_MPEG2Video);
    // The format check above makes this cast valid: an MPEG-2 video format block begins with a
    // VIDEOINFOHEADER2.
    const auto* header = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
    EXPECT_EQ(header->bmiHeader.biWidth, 352);
    EXPECT_EQ(header->bmiHeader.biHeight, 480);
    // In units of 100 ns: 10000000 x 1001 / 30000 = 333666.7, the NTSC frame time.
    EXPECT_EQ(header->AvgTimePerFrame, 333667);
    FreeMediaType(type);
    // The graph is stopped while the window that owns the preview still exists.
    EXPECT_EQ(_capturer->Stop(), S_OK);
    owner.DestroyWindow();
}

// The grabber goes in between the decoder and the scene detector already joined to it.
TEST_F(CirrusCapture, APreviewWithTheHostFlagGrabsThePattern) {
    std::vector<unsigned char> frame;
    ASSERT_EQ(test::GrabPreviewPicture(_capturer.Get(), &frame), S_OK);
    EXPECT_TRUE(test::ShowsThePattern(frame));
    // The box's 480 lines, at quarter size, even though its splitter guessed 576 when it connected;
    // the picture's last rows show the bars as its first rows do.
    int32_t width = 0, height = 0;
    // The buffer starts with a 40-byte bitmap header, with the width at byte 4 and the height at
    // byte 8.
    std::memcpy(&width, frame.data() + 4, 4);
    std::memcpy(&height, frame.data() + 8, 4);
    ASSERT_EQ(width, 360);
    // 480 lines halved give 240, where the guessed 576 would give 288. The sign is dropped because
    // it just tells the row order.
    ASSERT_EQ(std::abs(height), 240);
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t{3};
    // Picks the third row from the bottom as seen. A positive height stores the bottom row first,
    // so that is row 2; otherwise it is row 239 - 2 = 237. With a stride of 360 x 3 = 1080, row 2
    // starts at byte 40 + 2160 = 2200.
    const size_t bottom = 40 + size_t(height > 0 ? 2 : 237) * stride;
    // Pixels are stored blue, green, red, so offsets 1 and 2 are green and red of the tenth pixel
    // in from the left edge.
    EXPECT_GT(frame[bottom + 10 * 3 + 1], 200) << "white bar";
    EXPECT_GT(frame[bottom + 10 * 3 + 2], 200) << "white bar";
    EXPECT_LT(frame[bottom + size_t(width - 10) * 3 + 1], 40) << "black bar";
}

}  // namespace
}  // namespace fw::capture
