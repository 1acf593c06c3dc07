/*
 * Runs the capture filters in real graphs fed by simulated cameras and a simulated DV camcorder,
 * and judges them by what comes out at the far end. Modules are registered first, then the device
 * is plugged in, the graph is built and connected, run for a moment of real time and stopped
 * before its results are read. Picture order is proved by a frame counter burnt into the camera's
 * image, tape position by time code, and written files by ffprobe and ffmpeg. Because the graphs
 * run against the clock, most counts are checked against loose bounds and not exact numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "common/graph/egraph.h"
#include "common/interfaces/capture_filters.h"
#include "components/mjpeg/mjpeg_encoder.h"
#include "filters/audio/lip_sync_filter.h"
#include "filters/capture/capture_filters_module.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/graph.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/system/clock.h"
#include "support/audio_test_graph.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "platform/object/utf.h"
#include "support/test_home.h"

namespace fw {
namespace {

// A graph around the simulated camera: its "Capture" and "Audio" pins.
class CameraGraph : public ::testing::Test {
protected:
    // The modules have to be registered before the graph and its filters can be created by class
    // ID. The simulated camera is already plugged in by then, since `device` is initialised when
    // the fixture is constructed, so the lookup by category and name finds it.
    void SetUp() override {
        RegisterModule(graph::RuntimeModule());
        RegisterModule(MultimediaModule());
        RegisterModule(capturefilters::CaptureFiltersModule());
        RegisterModule(mjpeg::MjpegModule());
        RegisterModule(audio::AvSynchModule());
        ASSERT_TRUE(graph.CoCreateInstance());
        camera = EFilter(CLSID_VideoInputDeviceCategory, "Simulated USB Camera", graph);
        ASSERT_TRUE(camera.IsValid());
    }
    // Stops the streaming before the connections are broken. Tests may therefore return, or fail
    // an ASSERT, with the graph still running.
    void TearDown() override {
        graph.Stop();
        graph.DisconnectAll();
    }

    // Reports a failure with EXPECT because an ASSERT cannot be used in a function that returns a
    // value; after a failure the caller gets an invalid filter.
    EFilter Add(REFCLSID clsid, const char* name) {
        EFilter filter(graph, clsid, name, 0);
        EXPECT_TRUE(filter.IsValid()) << name;
        return filter;
    }
    EPin Video() { return camera.GetOutputPin(0); }
    EPin Audio() { return camera.GetOutputPin(1); }

    // Declared first, so the device is there before the graph and is destroyed after the graph and
    // the camera filter.
    test::SimulatedDevice device{*test::FindSimulatedModel("camera")};
    EGraphBuilder graph;
    EFilter camera;
};

// The frame counter burnt into the camera's YUY2 picture: 24 blocks across the middle band.
LONG CounterOf(const BYTE* pixels, LONG width, LONG height) {
    // YUY2 takes two bytes a pixel, so a row is width * 2 bytes long; the row read is the middle
    // one.
    const BYTE* row = pixels + static_cast<size_t>(height / 2) * width * 2;
    LONG value = 0;
    // The leftmost block is the highest of the 24 bits.
    for (int bit = 0; bit < 24; ++bit) {
        // Aims at the middle of the block, rounded down to an even pixel. At a width of 720 a
        // block is 30 pixels wide, so bit 3 gives 90 + 15 = 105, then 104; its brightness is the
        // byte at 208.
        const LONG x = (bit * width / 24 + width / 48) & ~1;
        value = value << 1 | (row[x * 2] > 128 ? 1 : 0);
    }
    return value;
}

// Shared between the thread that delivers frames and the test. `frames` is guarded by `mutex`
// while the graph runs; the test reads it without the lock once the graph has stopped.
struct Grabbed {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<BYTE>> frames;
    size_t wanted = 3;
};

// The grab routine: it keeps a copy of the frame, wakes the waiting test and returns 1 to be
// called again or 0 when it has enough. With `wanted` at 3, the call that stores the third frame
// returns 0.
LONG Grab(const BYTE* frame, LONG length, void* context) {
    auto* grabbed = static_cast<Grabbed*>(context);
    std::lock_guard lock(grabbed->mutex);
    grabbed->frames.emplace_back(frame, frame + length);
    grabbed->arrived.notify_all();
    return grabbed->frames.size() < grabbed->wanted ? 1 : 0;
}

TEST_F(CameraGraph, TheTapsPassTheStreamsAndShowFramesAndLevels) {
    EFilter grab = Add(CLSID_VideoGrabFrame, "VideoGrabFrame");
    EFilter level = Add(CLSID_AudioGrab, "AudioGrab");
    EFilter video_end = Add(CLSID_NullRenderer, "video end");
    EFilter sink = Add(CLSID_AudioSink, "Audio Sink");
    ASSERT_TRUE(graph.Connect(Video(), grab.GetInputPin(0), 0));
    ASSERT_TRUE(graph.Connect(grab.GetOutputPin(0), video_end.GetInputPin(0), 0));
    ASSERT_TRUE(graph.Connect(Audio(), level.GetInputPin(0), 0));
    ASSERT_TRUE(graph.Connect(level.GetOutputPin(0), sink.GetInputPin(0), 0));

    ComPtr<IVideoGrabFrame> grabber;
    ASSERT_TRUE(grab.QueryInterface(IVideoGrabFrame::kIid, grabber.ReleaseAndGetVoidAddress()));
    ComPtr<IAudioGrabLevel> meter;
    ASSERT_TRUE(level.QueryInterface(IAudioGrabLevel::kIid, meter.ReleaseAndGetVoidAddress()));
    Grabbed grabbed;
    // Set before the run, with the context that the routine casts back to Grabbed, so `grabbed`
    // has to outlive the streaming.
    ASSERT_EQ(grabber->SetGrabCallback(&Grab, &grabbed), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    {
        std::unique_lock lock(grabbed.mutex);
        // The predicate covers frames that arrived before the wait began; the five seconds keep a
        // graph that delivers nothing from hanging the test.
        ASSERT_TRUE(grabbed.arrived.wait_for(lock, std::chrono::seconds(5), [&] { return grabbed.frames.size() >= 3; }));
    }
    // Time for more frames to pass after the routine asked to be switched off. If it were still
    // called, `frames` would grow beyond three and the count below would show it.
    Clock::SleepMs(300);
    LONG left = -1, right = -1;
    // The levels have to be read while the graph runs, since the meter falls to 0 at the stop.
    ASSERT_EQ(meter->GetLevels(&left, &right), S_OK);
    graph.Stop();

    // The routine said it had enough after the third frame: it was switched off there.
    ASSERT_EQ(grabbed.frames.size(), 3u);
    // -1 stands for no previous frame, so the first counter is taken as it comes and the later
    // ones must follow it by one.
    LONG previous = -1;
    for (const auto& frame : grabbed.frames) {
        ASSERT_GE(frame.size(), 40u);
        BITMAPINFOHEADER header;
        std::memcpy(&header, frame.data(), sizeof header);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biCompression, MEDIASUBTYPE_YUY2.Data1);
        // A grabbed frame is a 40-byte bitmap header with the pixels right behind it. At 640 by
        // 480 that would be 40 + 640 * 480 * 2 = 614440 bytes. The height is taken without its
        // sign because a negative one marks a top-down picture.
        EXPECT_EQ(frame.size(), 40u + static_cast<size_t>(header.biWidth) * std::abs(header.biHeight) * 2);
        const LONG counter = CounterOf(frame.data() + 40, header.biWidth, std::abs(header.biHeight));
        if (previous >= 0) {
            EXPECT_EQ(counter, previous + 1);  // consecutive frames, unchanged by the tap
        }
        previous = counter;
    }
    // The camera's tone is loud but not clipped, the same on both channels; a stopped meter reads 0.
    EXPECT_GT(left, 20);
    EXPECT_LT(left, 100);
    EXPECT_EQ(left, right);
    ASSERT_EQ(meter->GetLevels(&left, &right), S_OK);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(meter->GetLevels(nullptr, &right), E_POINTER);
}

TEST_F(CameraGraph, TheAudioSinkOffersAClockThatTheGraphRunsOn) {
    EFilter sink = Add(CLSID_AudioSink, "Audio Sink");
    EFilter video_end = Add(CLSID_NullRenderer, "video end");
    ASSERT_TRUE(graph.Connect(Audio(), sink.GetInputPin(0), 0));
    ASSERT_TRUE(graph.Connect(Video(), video_end.GetInputPin(0), 0));
    ComPtr<IReferenceClock> clock;
    ASSERT_TRUE(sink.QueryInterface(IReferenceClock::kIid, clock.ReleaseAndGetVoidAddress()));
    ComPtr<IMediaFilter> media;
    ASSERT_EQ(graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress()), S_OK);
    // The clock is chosen while the graph is stopped and connected, so the run that follows starts
    // on the sink's time.
    ASSERT_EQ(media->SetSyncSource(clock.Get()), S_OK);
    REFERENCE_TIME before = 0, after = 0;
    clock->GetTime(&before);
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    Clock::SleepMs(400);
    clock->GetTime(&after);
    // Reference time counts in units of 100 ns, so 3'000'000 is 300 ms. Of the 400 ms slept, up to
    // 100 may go to the start of the sound before the clock moves.
    EXPECT_GE(after - before, 3'000'000);
    ComPtr<IAMDroppedFrames> dropped;
    ASSERT_TRUE(camera.QueryInterface(IAMDroppedFrames::kIid, dropped.ReleaseAndGetVoidAddress()));
    LONG delivered = 0;
    dropped->GetNumNotDropped(&delivered);
    // Shows that the camera keeps delivering while the graph runs on the sink's clock, not just
    // that the clock itself moves.
    EXPECT_GE(delivered, 5);

    // It refuses what is not PCM.
    CMediaType video;
    video.SetType(&MEDIATYPE_Video);
    video.SetSubtype(&MEDIASUBTYPE_YUY2);
    ComPtr<IPin> input(sink.GetInputPin(0).Get());
    EXPECT_NE(input->QueryAccept(&video), S_OK);
}

TEST_F(CameraGraph, TheOlderSynchroniserTakesItsStreamsByPinName) {
    EFilter synch = Add(CLSID_AvSynchFilter, "AV Synch Filter");
    EFilter video_end = Add(CLSID_NullRenderer, "video end");
    EFilter audio_end = Add(CLSID_AudioSink, "Audio Sink");
    // The pins are looked up by name, since the names are part of what is tested. An unknown name
    // gives an invalid pin and not an error, which the check on "Video In" uses.
    EPin video_in = synch.GetPin("Video Input");
    EPin audio_in = synch.GetPin("Audio Input");
    ASSERT_TRUE(video_in.IsValid());
    ASSERT_TRUE(audio_in.IsValid());
    EXPECT_FALSE(synch.GetPin("Video In").IsValid());
    ASSERT_TRUE(graph.Connect(Video(), video_in, 0));
    ASSERT_TRUE(graph.Connect(Audio(), audio_in, 0));
    ASSERT_TRUE(graph.Connect(synch.GetOutputPin(0), video_end.GetInputPin(0), 0));
    ASSERT_TRUE(graph.Connect(synch.GetOutputPin(1), audio_end.GetInputPin(0), 0));
    AM_MEDIA_TYPE mt{};
    // The connection's type shows which stream each output carries: 0 is the video and 1 the
    // sound. The call allocates the format block, so the local structure has to be emptied with
    // FreeMediaType before it is used again.
    ASSERT_EQ(synch.GetOutputPin(0).Get()->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.majortype, MEDIATYPE_Video);
    FreeMediaType(mt);
    ASSERT_EQ(synch.GetOutputPin(1).Get()->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
    FreeMediaType(mt);
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    Clock::SleepMs(300);
}

TEST_F(CameraGraph, TheInfoChangerCarriesTheAspectItIsGiven) {
    EFilter changer = Add(CLSID_InfoChanger, "InfoChanger");
    EFilter end = Add(CLSID_NullRenderer, "video end");
    ComPtr<IInfoChangerAspect> aspect;
    ASSERT_TRUE(changer.QueryInterface(IInfoChangerAspect::kIid, aspect.ReleaseAndGetVoidAddress()));
    // A zero side is refused, and the valid aspect is set before connecting so that the connection
    // is agreed with it.
    EXPECT_EQ(aspect->SetAspect(0, 9), E_INVALIDARG);
    ASSERT_EQ(aspect->SetAspect(16, 9), S_OK);
    ASSERT_TRUE(graph.Connect(Video(), changer.GetInputPin(0), 0));
    ASSERT_TRUE(graph.Connect(changer.GetOutputPin(0), end.GetInputPin(0), 0));
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(changer.GetOutputPin(0).Get()->ConnectionMediaType(&mt), S_OK);
    // Only the second form of the video header has aspect fields, so the format type must be
    // checked before the block is copied into that structure.
    ASSERT_EQ(mt.formattype, FORMAT_VideoInfo2);
    VIDEOINFOHEADER2 info;
    std::memcpy(&info, mt.pbFormat, sizeof info);
    EXPECT_EQ(info.dwPictAspectRatioX, 16u);
    EXPECT_EQ(info.dwPictAspectRatioY, 9u);
    FreeMediaType(mt);
    // A stopped graph takes a new aspect at once.
    ASSERT_EQ(aspect->SetAspect(4, 3), S_OK);
    ASSERT_EQ(changer.GetOutputPin(0).Get()->ConnectionMediaType(&mt), S_OK);
    std::memcpy(&info, mt.pbFormat, sizeof info);
    EXPECT_EQ(info.dwPictAspectRatioX, 4u);
    FreeMediaType(mt);
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    Clock::SleepMs(200);
}

TEST(MjpegCodecQuality, MapsTheParameterScaleLinearlyOntoTheCodecs) {
    EXPECT_EQ(MjpegCodecQuality(1), 0);
    EXPECT_EQ(MjpegCodecQuality(20), 100);
    // Settings 1 to 20 spread over 0 to 100 in 19 steps: (16 - 1) * 100 / 19 is 78.9, rounded to
    // 79. Settings outside the range are held at its ends.
    EXPECT_EQ(MjpegCodecQuality(16), 79);
    EXPECT_EQ(MjpegCodecQuality(0), 0);
    EXPECT_EQ(MjpegCodecQuality(25), 100);
    // A step is about 5.3, so rounding cannot make two neighbouring settings equal.
    for (LONG q = 1; q < 20; ++q)
        EXPECT_LT(MjpegCodecQuality(q), MjpegCodecQuality(q + 1));
}

// The camera through the MJPEG codec into an AVI with its sound; ffprobe judges the file.
TEST_F(CameraGraph, TheMjpegCodecWritesAnAviThatOutsideReadersTake) {
    FW_REQUIRE_FFMPEG();
    test::TestHome home;
    const std::filesystem::path path = home.Root() / "capture.avi";
    // Bytes and frames are kept for each pass because two timed runs need not code the same number
    // of pictures. The comparison at the end is of bytes per picture, with a margin of a quarter:
    // 10000 at the lowest quality asks for more than 12500 at the best.
    LONGLONG bytes[2] = {0, 0};
    LONG frames[2] = {0, 0};
    const LONG qualities[2] = {0, 100};
    for (int pass = 0; pass < 2; ++pass) {
        // In the first pass this meets an idle graph; in the second it frees the camera's pins for
        // a new chain of filters. Both passes write to the same path, so each file has to be
        // examined before the next pass starts.
        graph.Stop();
        graph.DisconnectAll();
        EFilter codec = Add(CLSID_MjpegCodec, "MJPEG Codec");
        EFilter mux = Add(CLSID_AviDest, "AVI Muxer");
        EFilter writer = Add(CLSID_FileWriter, "File Writer");
        ComPtr<IMjpegCodecQuality> quality;
        ASSERT_TRUE(codec.QueryInterface(IMjpegCodecQuality::kIid, quality.ReleaseAndGetVoidAddress()));
        EXPECT_EQ(quality->SetQuality(101), E_INVALIDARG);
        // The refused 101 comes before the valid setting, so the pass runs with the value from
        // `qualities`.
        ASSERT_EQ(quality->SetQuality(qualities[pass]), S_OK);
        ComPtr<IFileSinkFilter> sink;
        ASSERT_TRUE(writer.QueryInterface(IFileSinkFilter::kIid, sink.ReleaseAndGetVoidAddress()));
        ASSERT_EQ(sink->SetFileName(Utf8ToUtf16(path.string()).c_str(), nullptr), S_OK);
        ASSERT_TRUE(graph.Connect(Video(), codec.GetInputPin(0), 0));
        ASSERT_TRUE(graph.Connect(codec.GetOutputPin(0), mux.GetInputPin(0), 0));
        ASSERT_TRUE(graph.Connect(Audio(), mux.GetInputPin(1), 0));
        ASSERT_TRUE(graph.Connect(mux.GetOutputPin(0), writer.GetInputPin(0), 0));
        LONG width = 0, height = 0;
        // Asked after connecting, as the picture size comes from the connected video; it is what
        // ffprobe must report further down.
        ASSERT_EQ(quality->GetPictureSize(&width, &height), S_OK);
        ASSERT_TRUE(SUCCEEDED(graph.Run()));
        Clock::SleepMs(700);
        // The file is examined after the stop, when the writer has finished it. The codec's counts
        // are read then too, so they have to survive the stop.
        graph.Stop();
        quality->GetFramesCoded(&frames[pass]);
        quality->GetBytesCoded(&bytes[pass]);
        // An ASSERT, since the count is a divisor after the loop.
        ASSERT_GT(frames[pass], 5);

        // Prints one line of bare values for each stream, such as "mjpeg,640,480" for a picture of
        // that size, and the codec and rate for the sound.
        const test::ToolResult probe = test::RunTool({"ffprobe", "-v", "error", "-show_entries",
                                                      "stream=codec_name,width,height,sample_rate", "-of", "csv=p=0",
                                                      path.string()});
        ASSERT_TRUE(probe.ok()) << probe.output;
        EXPECT_NE(probe.output.find("mjpeg," + std::to_string(width) + "," + std::to_string(height)), std::string::npos)
            << probe.output;
        EXPECT_NE(probe.output.find("pcm_s16le,48000"), std::string::npos) << probe.output;
        // Decodes the whole file and throws the result away. Only errors are printed at this
        // level, so output of any kind counts as a failure even when the exit code is good.
        const test::ToolResult decode = test::RunTool({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "null", "-"});
        EXPECT_TRUE(decode.ok() && decode.output.empty()) << decode.output;
    }
    // The best quality spends more bytes on each picture than the lowest.
    EXPECT_GT(bytes[1] / frames[1], bytes[0] / frames[0] * 5 / 4);
}

TEST(InfTee, EachConnectedOutputGetsEverySampleAndOneOutputStaysFree) {
    RegisterModule(graph::RuntimeModule());
    test::SimulatedDevice device(*test::FindSimulatedModel("camera"));
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance());
    EFilter camera(CLSID_VideoInputDeviceCategory, "Simulated USB Camera", graph);
    EFilter tee(graph, CLSID_InfTee, "Inf Tee", 0);
    ASSERT_TRUE(tee.IsValid());
    // The tee starts with a single free output. Connecting the last free one makes it add another,
    // so after three connections it has four.
    EXPECT_EQ(tee.CountOutputPins(), 1);
    ASSERT_TRUE(graph.Connect(camera.GetOutputPin(1), tee.GetInputPin(0), 0));
    std::vector<EFilter> ends;
    for (int i = 0; i < 3; ++i) {
        // The grabber's handle is kept for the checks later. The null renderer's goes out of scope
        // at the end of the round, while the graph keeps the filter itself.
        ends.emplace_back(graph, CLSID_SampleGrabber, ("grab " + std::to_string(i)).c_str(), 0);
        EFilter end(graph, CLSID_NullRenderer, ("end " + std::to_string(i)).c_str(), 0);
        ASSERT_TRUE(graph.Connect(tee.GetOutputPin(i), ends.back().GetInputPin(0), 0));
        ASSERT_TRUE(graph.Connect(ends.back().GetOutputPin(0), end.GetInputPin(0), 0));
        EXPECT_EQ(tee.CountOutputPins(), i + 2);
    }
    EXPECT_EQ(tee.GetOutputPin(1).Name(), "Output2");
    std::vector<ComPtr<ISampleGrabber>> grabbers;
    for (EFilter& end : ends) {
        grabbers.emplace_back();
        ASSERT_TRUE(end.QueryInterface(ISampleGrabber::kIid, grabbers.back().ReleaseAndGetVoidAddress()));
        // Has to be switched on before the run, because a grabber that does not buffer has no
        // current sample to give afterwards.
        grabbers.back()->SetBufferSamples(TRUE);
    }
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    Clock::SleepMs(300);
    graph.Stop();
    for (auto& grabber : grabbers) {
        LONG size = 0;
        // With a null buffer the call just reports the size of the last sample, which is enough to
        // show that this branch received data.
        EXPECT_EQ(grabber->GetCurrentBuffer(&size, nullptr), S_OK);
        EXPECT_GT(size, 0);
    }
    graph.DisconnectAll();
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// A raw DV file of `seconds` made by ffmpeg, PAL unless asked for NTSC, its pictures flagged with `aspect`.
std::filesystem::path MakeDv(const std::filesystem::path& folder, const std::string& name, const std::string& aspect,
                             double seconds, bool ntsc = false) {
    const std::filesystem::path path = folder / name;
    // The output is bare DV with no container around it: frames of a fixed size, one after
    // another. Other tests rely on this when they cut a file into frames by size or join two files
    // by appending their bytes.
    const test::ToolResult made = test::RunTool(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         ntsc ? "testsrc=size=720x480:rate=30000/1001" : "testsrc=size=720x576:rate=25", "-f", "lavfi", "-i",
         "sine=frequency=1000:sample_rate=48000", "-t", std::to_string(seconds), "-aspect", aspect, "-target",
         ntsc ? "ntsc-dv" : "pal-dv", "-f", "dv", path.string()});
    // Returns the path even if ffmpeg failed, since an ASSERT cannot be used here; the test then
    // goes on with a file that may be absent.
    EXPECT_TRUE(made.ok()) << made.output;
    return path;
}

// Registers the modules and keeps a folder for the tapes. The graphs and devices are locals of
// each test, as the tape has to exist before the device is plugged in; `home` outlives them.
class DvTape : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModule(graph::RuntimeModule());
        RegisterModule(capturefilters::CaptureFiltersModule());
    }
    test::TestHome home;
};

TEST_F(DvTape, TheTransportMovesTheTapeAndItsTimeCodeFollows) {
    FW_REQUIRE_FFMPEG();
    // Four seconds at 25 frames a second make 100 frames, numbered 0 to 99.
    const auto tape = MakeDv(home.Root(), "tape.dv", "4:3", 4);
    // A write-protected cassette.
    std::filesystem::permissions(tape, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    test::SimulatedDevice empty(*test::FindSimulatedModel("dvcam"), (home.Root() / "no-cassette.dv").string());
    {
        // This block ends the graph and its filter before the device is unplugged below.
        EGraphBuilder graph;
        ASSERT_TRUE(graph.CoCreateInstance());
        EFilter camcorder(CLSID_VideoInputDeviceCategory, "Simulated DV Camcorder", graph);
        ComPtr<IAMExtTransport> transport;
        ASSERT_TRUE(camcorder.QueryInterface(IAMExtTransport::kIid, transport.ReleaseAndGetVoidAddress()));
        EXPECT_EQ(transport->put_Mode(ED_MODE_PLAY), E_FAIL);  // no tape
        EXPECT_EQ(transport->put_Mode(ED_MODE_STOP), S_OK);
    }
    // The second camcorder has the same name, so the empty one must be gone before the lookup by
    // name.
    empty.Unplug();
    test::SimulatedDevice device(*test::FindSimulatedModel("dvcam"), tape.string());
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance());
    EFilter camcorder(CLSID_VideoInputDeviceCategory, "Simulated DV Camcorder", graph);
    ComPtr<IAMExtTransport> transport;
    ComPtr<IAMTimecodeReader> reader;
    ASSERT_TRUE(camcorder.QueryInterface(IAMExtTransport::kIid, transport.ReleaseAndGetVoidAddress()));
    ASSERT_TRUE(camcorder.QueryInterface(IAMTimecodeReader::kIid, reader.ReleaseAndGetVoidAddress()));
    // Turns the time code into a frame number. The code is packed in decimal digits of four bits,
    // frames lowest and seconds above them: 0x0312 is 3 seconds and 12 frames, so 3 * 25 + 12 =
    // 87. Minutes are left out, as the tape is four seconds long.
    const auto frames_now = [&] {
        TIMECODE_SAMPLE sample{};
        EXPECT_EQ(reader->GetTimecode(&sample), S_OK);
        EXPECT_EQ(sample.timecode.wFrameRate, 4504);  // SMPTE 25
        const DWORD bcd = sample.timecode.dwFrames;
        const auto digit = [bcd](int shift) { return static_cast<int>((bcd >> shift) & 0xF); };
        return (digit(12) * 10 + digit(8)) * 25 + digit(4) * 10 + digit(0);
    };
    EXPECT_EQ(frames_now(), 0);
    EXPECT_EQ(transport->put_Mode(ED_MODE_RECORD), E_FAIL);  // a protected tape is not recorded on
    // Told to play, the stopped camcorder threads its tape first: a second from when it moves.
    ASSERT_EQ(transport->put_Mode(ED_MODE_PLAY), S_OK);
    int moved = 0;
    // Polls for at most five seconds and leaves at the first frame number that is not 0. `moved`
    // keeps that number, so the measurement below excludes the time spent threading.
    for (int i = 0; i < 500 && (moved = frames_now()) == 0; ++i)
        Clock::SleepMs(10);
    ASSERT_GT(moved, 0) << "the tape did not move";
    Clock::SleepMs(1000);
    ASSERT_EQ(transport->put_Mode(ED_MODE_FREEZE), S_OK);
    const int played = frames_now() - moved;
    // One second of play is 25 frames; the range allows for the sleep and the calls around it
    // taking longer or the time code being read a little late.
    EXPECT_GE(played, 22);
    EXPECT_LE(played, 30);
    Clock::SleepMs(200);
    EXPECT_EQ(frames_now() - moved, played);  // frozen
    // About 26 frames have passed by now. The remaining 73 or so last some 0.3 seconds at 250
    // frames a second, so 600 ms reach the end with time to spare.
    ASSERT_EQ(transport->put_Mode(ED_MODE_FF), S_OK);
    Clock::SleepMs(600);
    // Ten times as fast: the 100 frames of the tape run out and the transport stops at its end.
    LONG mode = 0;
    ASSERT_EQ(transport->GetStatus(ED_MODE, &mode), S_OK);
    EXPECT_EQ(mode, ED_MODE_STOP);
    EXPECT_EQ(frames_now(), 99);
    ASSERT_EQ(transport->put_Mode(ED_MODE_REW), S_OK);
    Clock::SleepMs(200);
    // Starting from frame 99, the rewind has to cover at least 20 frames in the 200 ms.
    EXPECT_LT(frames_now(), 80);
    // Makes the next call of this method on the device fail, to show that the device's error code
    // reaches the caller unchanged.
    device.State().FailNext("IAMExtTransport::put_Mode", E_UNEXPECTED);
    EXPECT_EQ(transport->put_Mode(ED_MODE_STOP), E_UNEXPECTED);
}

// A tape recorded in NTSC, then PAL: each frame is split by its own standard, whether or not its
// source says so, and the first PAL picture carries the PAL type on, with the sound of every frame.
TEST_F(DvTape, TheSplitterFollowsATapeThatChangesStandard) {
    FW_REQUIRE_FFMPEG();
    // Cuts a bare DV file into its first three whole frames; a partial frame at the end would be
    // left out.
    const auto frames_of = [](const std::filesystem::path& file, size_t bytes) {
        const std::string all = test::ReadFileBytes(file);
        std::vector<std::string> frames;
        for (size_t at = 0; at + bytes <= all.size() && frames.size() < 3; at += bytes)
            frames.push_back(all.substr(at, bytes));
        return frames;
    };
    // A DV frame is made of sequences of 150 blocks of 80 bytes, 12000 bytes each: ten of them in
    // NTSC and twelve in PAL. That is where 120000 and 144000 come from.
    const auto ntsc = frames_of(MakeDv(home.Root(), "ntsc.dv", "4:3", 0.2, true), 120000);
    const auto pal = frames_of(MakeDv(home.Root(), "pal.dv", "4:3", 0.2), 144000);
    ASSERT_EQ(ntsc.size(), 3u);
    ASSERT_EQ(pal.size(), 3u);
    // Builds the type a DV source would announce. The standard shows in two places, bit 21 of the
    // video source word and the sample size, and both are set to agree.
    const auto dv_type = [](bool is_pal) {
        CMediaType mt;
        mt.InitMediaType();
        mt.SetType(&MEDIATYPE_Interleaved);
        mt.SetSubtype(&MEDIASUBTYPE_dvsd);
        mt.SetFormatType(&FORMAT_DvInfo);
        DVINFO info{};
        info.dwDVVAuxSrc = is_pal ? 1u << 21 : 0;
        mt.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
        mt.SetSampleSize(is_pal ? 144000 : 120000);
        return mt;
    };
    // The same tape is sent twice through a new splitter: first with the PAL type attached to the
    // first PAL frame, then with no type at all, when the frame's size is the one sign of the
    // change.
    for (const bool says : {true, false}) {
        SCOPED_TRACE(says ? "the source attaches the new type" : "only the frames' size tells");
        ComPtr<IBaseFilter> splitter;
        ASSERT_EQ(CoCreateInstance(CLSID_DVSplitter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                   splitter.ReleaseAndGetVoidAddress()),
                  S_OK);
        // Connected as NTSC, with the size of the larger PAL frame given alongside, since PAL
        // frames follow in the same run.
        test::Chain chain(splitter.Get(), dv_type(false), 144000);
        ASSERT_TRUE(chain.Connected());
        ComPtr<test::Recorder> sound(new test::Recorder);
        ASSERT_EQ(chain.graph->AddFilter(sound.Get(), u"sound"), S_OK);
        ComPtr<IPin> video_out, audio_out;
        ASSERT_EQ(splitter->FindPin(u"DVVidOut0", &video_out), S_OK);
        ASSERT_EQ(splitter->FindPin(u"AudOut00", &audio_out), S_OK);
        ASSERT_EQ(chain.graph->ConnectDirect(audio_out.Get(), sound->Pin(), nullptr), S_OK);
        // Pausing is enough, as samples already flow through a paused graph and no clock is
        // needed.
        ASSERT_EQ(chain.Pause(), S_OK);
        const CMediaType pal_type = dv_type(true);
        REFERENCE_TIME at = 0;
        for (size_t i = 0; i < 6; ++i) {
            const std::string& frame = i < 3 ? ntsc[i] : pal[i - 3];
            const REFERENCE_TIME length = i < 3 ? 333667 : 400000;
            // The type goes along with the fourth frame alone, and in the first round alone.
            ASSERT_EQ(chain.feeder->Send(frame.data(), frame.size(), at, at + length,
                                         says && i == 3 ? &pal_type : nullptr),
                      S_OK);
            // Frames follow each other without a gap: three of 333667 and three of 400000 units
            // end at 2201001.
            at += length;
        }
        const auto pictures = chain.recorder->Samples();
        const auto sounds = sound->Samples();
        ASSERT_EQ(pictures.size(), 6u);
        ASSERT_EQ(sounds.size(), 6u);
        REFERENCE_TIME sound_end = 0;
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const std::string& sent = i < 3 ? ntsc[i] : pal[i - 3];
            EXPECT_TRUE(std::string(pictures[i].data.begin(), pictures[i].data.end()) == sent) << "a picture changed";
            // The outgoing picture must carry the new type exactly at the change, in both rounds.
            // In the second the splitter has to work it out, as none came in.
            EXPECT_EQ(pictures[i].carries_type, i == 3);
            EXPECT_FALSE(sounds[i].carries_type) << "the sound's rate stays 48000";
            // A frame's own sound, a frame's worth of it, from where the last one ended.
            const auto samples = sounds[i].As<int16_t>();
            // The sound is 16-bit stereo, so half the values are sample frames. An NTSC frame
            // lasts 1001/30000 of a second, which is 1601.6 sample frames at 48 kHz, so the count
            // varies from frame to frame; in PAL it is exactly 48000 / 25 = 1920.
            if (i < 3) {
                EXPECT_GE(samples.size() / 2, 1600u);
                EXPECT_LE(samples.size() / 2, 1602u);
            } else {
                EXPECT_EQ(samples.size() / 2, 1920u);
            }
            EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 1000) << "a frame's sound was silenced";
            EXPECT_EQ(sounds[i].start, pictures[i].start);
            sound_end = sounds[i].stop;
        }
        // The tolerance is the length of one sample frame, 400000 / 1920 or about 208 units, so
        // the rounding of the NTSC frames must not add up.
        EXPECT_NEAR(double(sound_end), double(at), 400000.0 / 1920);
        AM_MEDIA_TYPE connected{};
        // The connection itself must have moved on to PAL, although it was made as NTSC and never
        // made again.
        ASSERT_EQ(video_out->ConnectionMediaType(&connected), S_OK);
        EXPECT_EQ(connected.lSampleSize, 144000u);
        ASSERT_EQ(connected.formattype, FORMAT_VideoInfo);
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat);
        EXPECT_EQ(vih->bmiHeader.biHeight, 576);
        EXPECT_EQ(vih->AvgTimePerFrame, 400000);
        FreeMediaType(connected);
        chain.graph->RemoveFilter(sound.Get());
    }
}

TEST_F(DvTape, TheTimeStampFixerCountsTheFramesAndRaisesTheAspectEvents) {
    FW_REQUIRE_FFMPEG();
    // A tape that changes from 4:3 to 16:9 after one second.
    const auto narrow = MakeDv(home.Root(), "narrow.dv", "4:3", 1);
    const auto wide = MakeDv(home.Root(), "wide.dv", "16:9", 1);
    const auto tape = home.Root() / "tape.dv";
    {
        // The block closes the file, and so writes out what is buffered, before the device opens
        // it as its tape. Bare DV can be joined like this: frames 0 to 24 are 4:3 and 25 to 49 are
        // 16:9.
        std::ofstream out(tape, std::ios::binary);
        for (const auto& part : {narrow, wide}) {
            std::ifstream in(part, std::ios::binary);
            out << in.rdbuf();
        }
    }
    test::SimulatedDevice device(*test::FindSimulatedModel("dvcam"), tape.string());
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance());
    EFilter camcorder(CLSID_VideoInputDeviceCategory, "Simulated DV Camcorder", graph);
    EFilter fixer(graph, CLSID_TimeStampFixer, "Time fixer2", 0);
    EFilter end(graph, CLSID_NullRenderer, "end", 0);
    ASSERT_TRUE(fixer.IsValid());
    ASSERT_TRUE(graph.Connect(camcorder.GetOutputPin(0), fixer.GetInputPin(0), 0));
    ASSERT_TRUE(graph.Connect(fixer.GetOutputPin(0), end.GetInputPin(0), 0));
    ComPtr<ITimeStampFixer> control;
    ASSERT_TRUE(fixer.QueryInterface(ITimeStampFixer::kIid, control.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(control->SetFixing(2), E_INVALIDARG);
    ASSERT_EQ(control->SetFixing(1), S_OK);
    ComPtr<IAMExtTransport> transport;
    ASSERT_TRUE(camcorder.QueryInterface(IAMExtTransport::kIid, transport.ReleaseAndGetVoidAddress()));
    ASSERT_EQ(transport->put_Mode(ED_MODE_PLAY), S_OK);
    // The stopped camcorder threads its tape before it plays.
    ComPtr<IAMTimecodeReader> reader;
    ASSERT_TRUE(camcorder.QueryInterface(IAMTimecodeReader::kIid, reader.ReleaseAndGetVoidAddress()));
    // Waits up to five seconds for the time code to leave 0. A tape that never moves does not fail
    // here but in the checks on events and frames.
    for (int i = 0; i < 500; ++i) {
        TIMECODE_SAMPLE sample{};
        if (reader->GetTimecode(&sample) == S_OK && sample.timecode.dwFrames != 0)
            break;
        Clock::SleepMs(10);
    }
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    // About 45 frames of tape, so the change at frame 25 falls inside the run. The 30 frames asked
    // for below leave room for a slow start.
    Clock::SleepMs(1800);
    graph.Stop();

    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph.RawQueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress()), S_OK);
    std::vector<std::array<LONG_PTR, 3>> aspect;
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    // With a timeout of 0 the loop takes what is queued and ends when nothing is left. The graph
    // raises events of its own too, so the others are skipped, but their parameters are freed as
    // well.
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
        if (code == kEventAspectAnnounced || code == kEventAspectChanged)
            aspect.push_back({code, first, second});
        events->FreeEventParams(code, first, second);
    }
    // Exactly two events for some 45 frames: the aspect is announced once and reported again when
    // it changes, not with every frame.
    ASSERT_EQ(aspect.size(), 2u);
    EXPECT_EQ(aspect[0], (std::array<LONG_PTR, 3>{kEventAspectAnnounced, 4, 3}));
    EXPECT_EQ(aspect[1], (std::array<LONG_PTR, 3>{kEventAspectChanged, 16, 9}));
    // `dropped` starts at -1, so the 0 expected below can only come from the call.
    LONG fixed = 0, dropped = -1;
    control->GetFramesFixed(&fixed);
    control->GetFramesDropped(&dropped);
    EXPECT_GE(fixed, 30);
    EXPECT_EQ(dropped, 0);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// The MJPEG camera's own pictures go straight into an AVI; ffmpeg decodes them and the burnt-in counter
// runs on without a gap.
TEST(MjpegCamera, DeliversJpegPicturesWithTheCounterThatOutsideDecodersRead) {
    FW_REQUIRE_FFMPEG();
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    test::TestHome home;
    test::SimulatedDevice device(*test::FindSimulatedModel("mjpeg-camera"));
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance());
    EFilter camera(CLSID_VideoInputDeviceCategory, "Simulated MJPEG Camera", graph);
    EFilter mux(graph, CLSID_AviDest, "AVI Muxer", 0);
    EFilter writer(graph, CLSID_FileWriter, "File Writer", 0);
    const auto path = home.Root() / "camera.avi";
    ComPtr<IFileSinkFilter> sink;
    ASSERT_TRUE(writer.QueryInterface(IFileSinkFilter::kIid, sink.ReleaseAndGetVoidAddress()));
    ASSERT_EQ(sink->SetFileName(Utf8ToUtf16(path.string()).c_str(), nullptr), S_OK);
    // A direct connection allows no filter in between, so the multiplexer receives the camera's
    // JPEG pictures themselves and not ones that were decoded and coded again.
    ASSERT_TRUE(graph.ConnectDirect(camera.GetOutputPin(0), mux.GetInputPin(0), nullptr, 0));
    ASSERT_TRUE(graph.Connect(camera.GetOutputPin(1), mux.GetInputPin(1), 0));
    ASSERT_TRUE(graph.Connect(mux.GetOutputPin(0), writer.GetInputPin(0), 0));
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    Clock::SleepMs(1000);
    graph.Stop();
    graph.DisconnectAll();

    // The selection of the first video stream leaves the sound out, so the whole output can be
    // compared.
    const test::ToolResult probe = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                                  "stream=codec_name,width,height", "-of", "csv=p=0", path.string()});
    ASSERT_TRUE(probe.ok()) << probe.output;
    EXPECT_EQ(probe.output, "mjpeg,720,480\n");
    const auto raw = home.Root() / "frames.gray";
    // Grey raw video has one byte a pixel and no headers, so the file is a plain row of pictures
    // of 720 * 480 = 345600 bytes.
    const test::ToolResult decode = test::RunTool({"ffmpeg", "-v", "error", "-i", path.string(), "-map", "0:v",
                                                   "-f", "rawvideo", "-pix_fmt", "gray", raw.string()});
    ASSERT_TRUE(decode.ok()) << decode.output;
    std::ifstream in(raw, std::ios::binary);
    std::vector<BYTE> frame(720 * 480);
    std::vector<LONG> counters;
    // A read that cannot fill the whole buffer fails and ends the loop, so a partial picture is
    // not counted.
    while (in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()))) {
        LONG value = 0;
        // The counter is read as in CounterOf, but with one byte a pixel: row 240, blocks 30
        // pixels wide, sampled at their middle. Picture 5 is bright in blocks 21 and 23, at pixels
        // 645 and 705. The threshold at half brightness tolerates the losses of JPEG.
        for (int bit = 0; bit < 24; ++bit)
            value = value << 1 | (frame[240 * 720 + bit * 30 + 15] > 128 ? 1 : 0);
        counters.push_back(value);
    }
    // Comparing the counter with the index also requires the first picture to be number 0, so a
    // picture lost at the start would show as well as a gap.
    ASSERT_GE(counters.size(), 20u);
    for (size_t i = 0; i < counters.size(); ++i)
        EXPECT_EQ(counters[i], static_cast<LONG>(i)) << "frame " << i;
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// The DivX writer's module, its settings and what it refuses: a wrong index layout, a zero rate, a
// start without a file name, and a new name while it writes.
TEST(DivxAviWriter, TakesItsSettingsAndRefusesWhatItCannotWrite) {
    // Registering makes the module loadable by name. The filter is then made through the module's
    // exported class factory, as a COM host does by hand, without a graph.
    RegisterModule(capturefilters::DivxAviWriterModule());
    HMODULE module = LoadLibraryA(kDivxAviWriterModule);
    ASSERT_NE(module, nullptr);
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    const auto get = reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(get(CLSID_DivxAviWriter, IClassFactory::kIid, factory.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IBaseFilter> writer;
    ASSERT_EQ(factory->CreateInstance(nullptr, IBaseFilter::kIid, writer.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IDivxAviWriterSettings> settings;
    ASSERT_EQ(writer->QueryInterface(IDivxAviWriterSettings::kIid, settings.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(settings->SetIndexMode(1), S_OK);
    // The refused values come between accepted ones, and the writer still starts further down.
    EXPECT_EQ(settings->SetIndexMode(0), E_INVALIDARG);
    EXPECT_EQ(settings->SetFrameRateNumerator(30000), S_OK);
    EXPECT_EQ(settings->SetFrameRateDenominator(0), E_INVALIDARG);
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(writer->QueryInterface(IFileSinkFilter::kIid, sink.ReleaseAndGetVoidAddress()), S_OK);
    LPOLESTR name = nullptr;
    // Without a name the call fails, so there is no string to free. Once a name is set, the call
    // allocates the copy it returns and the caller has to free it.
    EXPECT_EQ(sink->GetCurFile(&name, nullptr), E_FAIL);
    EXPECT_EQ(writer->Pause(), E_FAIL);  // nowhere to write
    EXPECT_EQ(sink->SetFileName(nullptr, nullptr), E_POINTER);
    // The accented name has to survive the way from UTF-8 to UTF-16 and back unchanged.
    const std::string path = (test::ProcessHome().MakeFolder("divx") / "a \xC3\xA9t\xC3\xA9.avi").string();
    ASSERT_EQ(sink->SetFileName(Utf8ToUtf16(path).c_str(), nullptr), S_OK);
    ASSERT_EQ(sink->GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(Utf16ToUtf8(name), path);
    CoTaskMemFree(name);
    EXPECT_EQ(writer->Pause(), S_OK);
    // Pausing already counts as writing, so the name is locked until the stop.
    EXPECT_EQ(sink->SetFileName(u"other.avi", nullptr), VFW_E_NOT_STOPPED);
    EXPECT_EQ(writer->Stop(), S_OK);
    // The file exists although no pin was connected and no sample arrived.
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace fw
