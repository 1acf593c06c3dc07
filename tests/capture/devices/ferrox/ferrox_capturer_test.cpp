// The hardware-encoder USB capturers through the engine, over the simulated devices: the encoder
// records they write, the streams they store (judged by ffprobe and ffmpeg), their inputs, and the
// graphs they refuse to leave incomplete.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/modules.h"
#include "capture/devices/ferrox/ferrox_library.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "filters/devicefilters/device_filters.h"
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

// Profile for the stored-stream test, which expects 720 by 576 pictures, 6000000 in field 2 of the
// settings record and 48000 in field 8 once it is applied.
constexpr GUID kPalDvd = MakeGuid("{5989F0CC-76C0-4cfc-80CD-293813206F8A}");

// The fields of the last record of settings property `id` the driver took, from its log.
std::vector<LONG> LastFields(test::SimulatedDeviceState& state, ULONG id) {
    // The record is read as consecutive 32-bit values in the machine's own byte order, so 44 bytes
    // become 11 fields. The division rounds down and drops bytes that don't fill a field. An empty
    // record gives an empty vector, which is why a size check belongs before indexing.
    const std::vector<BYTE> bytes = test::LastRecordBytes(state, kFerroxSettings, id);
    std::vector<LONG> fields(bytes.size() / 4);
    std::memcpy(fields.data(), bytes.data(), fields.size() * 4);
    return fields;
}

class FerroxCapture : public test::DeviceCaptureTest {
protected:
    void SetUp() override { Plug(FerroxLibraryRegistration(), "ondo20", CLSID_CapturerOndo20, "ferrox"); }
};

TEST_F(FerroxCapture, TheBitRatesFollowTheConstraintAndTheDevicesClass) {
    // The Ondo20 reports bit-rate class 2.
    struct Row {
        LONG mux, constraint, minimum, maximum, default_value;
    };
    for (const Row& row : {Row{kMuxMpeg2Program, kConstraintDvd, 2000000, 8000000, 6000000},
                           Row{kMuxMpeg2Program, kConstraintNone, 2000000, 9000000, 6000000},
                           Row{kMuxMpeg1System, kConstraintVcd, 1000000, 1200000, 1200000}}) {
        // State carries over from row to row: the capturer is not created afresh, so each default
        // must come from the new mux format and constraint and not from the bit rate the previous
        // row left behind.
        ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_MuxFormat, row.mux), S_OK);
        ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_FormatConstraint, row.constraint), S_OK);
        LONG minimum = 0, maximum = 0, step = 0;
        ASSERT_EQ(_capturer->GetCaptureParameterRange(PRMID_VideoBitrate, &minimum, &maximum, &step), S_OK);
        EXPECT_EQ(minimum, row.minimum);
        EXPECT_EQ(maximum, row.maximum);
        EXPECT_EQ(Value(PRMID_VideoBitrate), row.default_value);  // every change resets it
    }
    // The loop leaves the capturer at MPEG-1 system with the VCD constraint, so the peak ceiling
    // and the single rate-control mode below belong to that pair. Reordering the rows would change
    // these answers.
    LONG minimum = 0, maximum = 0, step = 0;
    ASSERT_EQ(_capturer->GetCaptureParameterRange(PRMID_PeakVideoBitrate, &minimum, &maximum, &step), S_OK);
    EXPECT_EQ(maximum, 1150000);
    LONG* values = nullptr;
    ULONG count = 0;
    ASSERT_EQ(_capturer->GetCaptureParameterValues(PRMID_RateControlMode, &values, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(values[0], kCbr);
    // The array was allocated for the caller with the COM task allocator and has to go back to it.
    CoTaskMemFree(values);
}

TEST_F(FerroxCapture, StoresTheDeviceStreamByteForByteAsTheRecordsAsked) {
    FW_REQUIRE_FFMPEG();
    ApplyProfile(kPalDvd);
    const std::string path = Capture("pal.mpg", 3.0);
    // Read after the capture, because the log then holds the records that this run sent to the
    // driver.
    const std::vector<LONG> stream = LastFields(_device->State(), 1);
    ASSERT_EQ(stream.size(), 2u);
    EXPECT_EQ(stream[0], 2);  // MPEG-2
    EXPECT_EQ(stream[1], 1);  // 625 lines
    const std::vector<LONG> settings = LastFields(_device->State(), 2);
    ASSERT_EQ(settings.size(), 11u);
    EXPECT_EQ(settings[0], 720);
    EXPECT_EQ(settings[1], 576);
    EXPECT_EQ(settings[2], 6000000);
    EXPECT_EQ(settings[6], 8000000);
    EXPECT_EQ(settings[8], 48000);
    EXPECT_EQ(settings[9], 224);
    const std::vector<BYTE> file = test::FileBytes(path);
    // Without a size floor an empty or tiny file would pass the prefix comparison below, as an
    // empty range equals the start of anything.
    ASSERT_GT(file.size(), 30000u);
    // The file is the stream as the device sent it, up to the stop (which may catch a last block).
    const std::vector<BYTE> sent = _device->State().Delivered();
    // This has to be an assertion that ends the test. With fewer bytes sent than stored, the
    // unsigned subtraction would wrap round and std::equal would read past the end of the sent
    // bytes.
    ASSERT_LE(file.size(), sent.size());
    EXPECT_LT(sent.size() - file.size(), 65536u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), sent.begin()));
    // The byte comparison proves a faithful copy; ffprobe then shows that the copied bytes really
    // carry the video and audio formats the records asked for.
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream video = test::FirstStream(streams, "video");
    EXPECT_EQ(video["codec_name"], "mpeg2video");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "576");
    EXPECT_EQ(test::FirstStream(streams, "audio")["codec_name"], "mp2");

    // A second capture on the same capturer proves that settings changed after a finished run
    // reach the device. The narrower width must show up both in the newest record and in the
    // stored video.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_FormatConstraint, kConstraintNone), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(352, 576)), S_OK);
    const std::string narrow = Capture("narrow.mpg", 3.0);
    EXPECT_EQ(LastFields(_device->State(), 2)[0], 352);
    EXPECT_EQ(test::FirstStream(test::ProbeStreams(narrow), "video")["width"], "352");
}

TEST_F(FerroxCapture, The525LinePalIsNotImplemented) {
    for (LONG standard : {kPalM, kPalN}) {
        // Setting the standard succeeds; the refusal comes from Prepare. Both modes are tried in
        // turn on the same capturer, so the first failure must not alter the answer to the second.
        ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, standard), S_OK);
        SetFile(_folder + "/palm.mpg");
        EXPECT_EQ(_capturer->Prepare(kCaptureRecord), E_NOTIMPL);
        EXPECT_EQ(_capturer->Prepare(kCapturePreview), E_NOTIMPL);
    }
}

TEST_F(FerroxCapture, StreamOutputHandsOverTheSecondDemultiplexersPinsUntilTheStop) {
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_OutputType, 1), S_OK);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    IPin* video = nullptr;
    IPin* audio = nullptr;
    // The pins arrive with references that the test owns and releases below.
    ASSERT_EQ(_capturer->GetOutputPins(&video, &audio), S_OK);
    ASSERT_TRUE(video && audio);
    PIN_INFO info{};
    // QueryPinInfo adds a reference to the owning filter and QueryFilterInfo adds one to its
    // graph, which is null for a filter outside a graph. Both are given back here along with the
    // pins, before the stop.
    video->QueryPinInfo(&info);
    FILTER_INFO filter{};
    info.pFilter->QueryFilterInfo(&filter);
    EXPECT_EQ(std::u16string(filter.achName), u"Demux2 Streaming");
    if (filter.pGraph)
        filter.pGraph->Release();
    info.pFilter->Release();
    video->Release();
    audio->Release();
    // After a stop the call still succeeds but hands out nulls. The two variables hold the old,
    // released pointers until then, so the null checks also prove that the outputs were written.
    ASSERT_EQ(_capturer->Stop(), S_OK);
    ASSERT_EQ(_capturer->GetOutputPins(&video, &audio), S_OK);
    EXPECT_EQ(video, nullptr);
    EXPECT_EQ(audio, nullptr);
}

TEST_F(FerroxCapture, AFilterThatCannotBeCreatedFailsTheBuild) {
    UnregisterModule(devicefilters::DeviceFiltersModule());
    // EXPECT rather than ASSERT lets the test carry on to the registration below even when the
    // result is wrong, so that later tests in the same process find the module again.
    EXPECT_EQ(_capturer->Prepare(kCapturePreview), E_FAIL);
    RegisterModule(devicefilters::DeviceFiltersModule());
}

// The grabber goes in after the decoder once the scaler's side is joined: the scaler must take the
// decoder's pictures again through it.
TEST_F(FerroxCapture, APreviewWithTheHostFlagGrabsThePattern) {
    std::vector<unsigned char> frame;
    ASSERT_EQ(test::GrabPreviewPicture(_capturer.Get(), &frame), S_OK);
    EXPECT_TRUE(test::ShowsThePattern(frame));
}

TEST_F(FerroxCapture, EachDeviceRoutesItsOwnInputs) {
    // The fixture's capturer is dropped before Replug puts another device and capturer in its
    // place.
    _capturer = nullptr;
    Replug("vantry", CLSID_CapturerHARWINVantry);
    ComPtr<ITlvnCaptureVideoControl> video;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureVideoControl::kIid, video.ReleaseAndGetVoidAddress()),
              S_OK);
    // Routes made while the capturer was being set up could satisfy the searches below. Clearing
    // the log leaves the calls that follow from choosing the source.
    _device->State().ClearCalls();
    ASSERT_EQ(video->SetVideoSource(kVideoSourceComposite, 1), S_OK);
    const auto calls = _device->State().Calls();
    // Route takes the output pin first and the input pin second. Choosing one source therefore
    // makes two connections: output 0 to input 2, and output 1 to input 4. The index passed in
    // counts from zero, so 1 selects the input named Composite2.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IAMCrossbar::Route(0,2)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IAMCrossbar::Route(1,4)"), calls.end());
    BSTR name = nullptr;
    LONG type = -1, index = -1;
    ASSERT_EQ(video->GetCurrentVideoSourceInfo(&name, &type, &index), S_OK);
    EXPECT_EQ(std::u16string(name), u"Video Composite2");
    EXPECT_EQ(index, 1);
    SysFreeString(name);
    ULONG count = 0;
    ASSERT_EQ(video->get_VideoSourceCount(&count), S_OK);
    EXPECT_EQ(count, 3u);
}

}  // namespace
}  // namespace fw::capture
