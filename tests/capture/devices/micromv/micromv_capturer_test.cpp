// The MicroMV library on a simulated MicroMV camcorder, created through the engine; ffprobe judges
// what it writes.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "app/modules.h"
#include "capture/devices/dv_firewire/firewire_devices.h"
#include "capture/devices/micromv/micromv_library.h"
#include "capture/engine/capture_engine.h"
#include "capture/framework/cpu_probe.h"
#include "common/graph/device_lookup.h"
#include "platform/object/variant.h"
#include "platform/system/clock.h"
#include "platform/graph/capture_devices.h"
#include "support/capture_judge.h"
#include "support/fake_firewire_bus.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw::capture {
namespace {

// Checks the MicroMV timecode and mux rate arithmetic directly, then runs whole captures from a
// generated tape. The tape is an MPEG-2 transport stream made by ffmpeg, played either by a
// simulated camcorder or over a fake FireWire bus. A capture goes from Prepare to Start to play,
// waits for the transport to stop, and the stored file is then compared with the tape. The device
// must exist before the engine creates the capturer, and the capturer must be released before the
// device goes away.
TEST(MicroMvTimecode, TheFrameByteHasSevenBitsAndASign) {
    // One second is 30 frames, the low seven bits add 5, and the top bit turns 35 into -35.
    EXPECT_EQ(MicroMvTimecodeToFrames(ED_FORMAT_SMPTE_30, 0x00000185), -35);  // 00:00:01, frames 05, sign
    EXPECT_EQ(MicroMvTimecodeToFrames(ED_FORMAT_SMPTE_30, 0x0000017F), 30);   // no frame part
    // The digits are packed two to a byte, so 0x12 means 12 frames and not 18: one minute at 25
    // frames is 1500, plus 12.
    EXPECT_EQ(MicroMvTimecodeToFrames(ED_FORMAT_SMPTE_25, 0x00010012), 1512);
    EXPECT_EQ(MicroMvTimecodeToFrames(ED_FORMAT_SMPTE_30DROP, 0x00010000), 1740);
}

std::string Bytes(const std::filesystem::path& path) {
    return fw::test::ReadFileBytes(path);
}

// The hashes of a stream's decoded frames, in order.
std::vector<std::string> FrameHashes(const std::filesystem::path& path, const char* map) {
    // The framemd5 output has one line for each decoded frame, after header lines that begin with
    // #. Decoding first makes two files comparable although their containers differ.
    const test::ToolResult listed =
        test::RunTool({"ffmpeg", "-v", "error", "-i", path.string(), "-map", map, "-f", "framemd5", "-"});
    std::vector<std::string> hashes;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            hashes.push_back(line.substr(line.rfind(',') + 1));
    return hashes;
}
std::vector<std::string> PictureHashes(const std::filesystem::path& path) {
    return FrameHashes(path, "0:v");
}
std::vector<std::string> SoundHashes(const std::filesystem::path& path) {
    return FrameHashes(path, "0:a");
}

// The rate is the video bitrate plus eight times the sound's bytes per second, and a tenth on top.
// For the last case, 16000 bytes are 128000 bits, 8000000 and 128000 make 8128000, and a tenth
// more is 8940800. A missing video bitrate counts as 12000000 and missing sound as 256000.
TEST(MicroMvMux, TheRateIsVideoAndSoundWithOneTenthMore) {
    WAVEFORMATEX wave{};
    AM_MEDIA_TYPE sound{};
    sound.formattype = FORMAT_WaveFormatEx;
    sound.cbFormat = sizeof wave;
    // The media type points at the local wave format, so changing that in the loop changes what
    // the sound pin reports.
    sound.pbFormat = reinterpret_cast<BYTE*>(&wave);
    // Zeroed, so its format type is not FORMAT_WaveFormatEx and there is no format block to read a
    // rate from.
    AM_MEDIA_TYPE bare{};
    struct Case {
        LONG video;
        DWORD sound_bytes;
        const AM_MEDIA_TYPE* audio;
        LONG rate;
    };
    const Case cases[] = {
        {12000000, 32000, &sound, 13481600},  // 12256000 plus one tenth
        {0, 32000, &sound, 13481600},         // no video bitrate: 12000000
        {12000000, 24000, &sound, 13411200},  // the pin's own rate
        {12000000, 0, &sound, 13481600},      // a pin that says 0: 256000
        {12000000, 0, &bare, 13481600},       // no sound format
        {12000000, 0, nullptr, 13481600},     // no sound pin
        {8000000, 16000, &sound, 8940800},
    };
    for (const Case& c : cases) {
        wave.nAvgBytesPerSec = c.sound_bytes;
        EXPECT_EQ(MicroMvMuxRate(c.video, c.audio), c.rate) << c.video << " " << c.sound_bytes;
    }
}

// Sets up the engine with the MicroMV library but no device; a test adds one with Plug or with a
// fake bus. That lets a test make the tape first and choose the road it is played over.
class MicroMvCapturer : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterShippedModules();
        // A fixed processor speed keeps the results independent of the machine.
        CapturerCpuProbe::SetMeasured(3000, 0);
        // The last good timecode belongs to the class and not to one capturer, so without the
        // reset a position from an earlier test could show up in this one.
        CCapturerMicroMV::ResetLastGoodTimecode();
        ASSERT_EQ(RegisterCaptureLibrary(MicroMvLibraryRegistration()), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER,
                                   ITlvnCaptureManager2::kIid, _manager.ReleaseAndGetVoidAddress()),
                  S_OK);
        _folder = test::ProcessHome().MakeFolder("micromv-captures");
    }
    void TearDown() override {
        // The capturer has to go before the camcorder it uses. Left to the destructor, members
        // would go in reverse order of declaration and the camcorder would be first.
        _capturer = nullptr;
        _camcorder.reset();
    }

    // A transport stream as a MicroMV camcorder records it: MPEG-2 video with MPEG audio.
    std::filesystem::path MakeTape(double seconds) {
        const std::filesystem::path path = _folder / "tape.m2t";
        // The rates match what the capturer reports as its parameters: 12000000 for video, 256000
        // for sound and 13500000 for the whole stream. The two streams add up to 12256000, which
        // leaves room for the transport stream's own overhead.
        const test::ToolResult made = test::RunTool({"ffmpeg",     "-v",
                                                     "error",      "-y",
                                                     "-f",         "lavfi",
                                                     "-i",         "testsrc=size=720x480:rate=30000/1001",
                                                     "-f",         "lavfi",
                                                     "-i",         "sine=frequency=1000:sample_rate=48000",
                                                     "-t",         std::to_string(seconds),
                                                     "-c:v",       "mpeg2video",
                                                     "-b:v",       "12000000",
                                                     "-c:a",       "mp2",
                                                     "-b:a",       "256k",
                                                     "-f",         "mpegts",
                                                     "-muxrate",   "13500000",
                                                     path.string()});
        EXPECT_TRUE(made.ok()) << made.output;
        return path;
    }
    // The camcorder is created first because CreateDevice looks for a device that is present;
    // index 0 asks for the first of this class.
    void Plug(const std::filesystem::path& tape) {
        _camcorder =
            std::make_unique<test::SimulatedDevice>(*test::FindSimulatedModel("micromv"), tape.string());
        ASSERT_EQ(_manager->CreateDevice(CLSID_CapturerMicroMV, 0, &_capturer), S_OK);
    }
    // The interface can be queried at any time after the capturer exists, but changing the mode
    // works only once a graph has been prepared.
    ComPtr<ITlvnCaptureDeviceControl> Transport() {
        ComPtr<ITlvnCaptureDeviceControl> control;
        EXPECT_EQ(
            _capturer->QueryInterface(ITlvnCaptureDeviceControl::kIid, control.ReleaseAndGetVoidAddress()),
            S_OK);
        return control;
    }
    LONG Get(const GUID& id) {
        // An unlikely starting value, so that a call which fails to write it does not pass for a
        // real parameter.
        LONG value = -12345;
        EXPECT_EQ(_capturer->GetCaptureParameter(id, &value), S_OK);
        return value;
    }
    // Plays the whole tape into a capture; the file's path.
    std::filesystem::path CaptureTape(const std::string& name) {
        const std::filesystem::path path = _folder / name;
        BSTR file = Utf8ToBstr(path.string());
        EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
        SysFreeString(file);
        EXPECT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
        EXPECT_EQ(_capturer->Start(), S_OK);
        // Play comes after Start so that the graph is already running when the tape's first bytes
        // arrive; the byte-for-byte tests depend on that.
        EXPECT_EQ(Transport()->put_Mode(ED_MODE_PLAY), S_OK);
        // The transport stops by itself at the tape's end.
        const uint64_t deadline = Clock::TickMs64() + 20000;
        LONG mode = ED_MODE_PLAY;
        while (mode != ED_MODE_STOP && Clock::TickMs64() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(Transport()->GetStatus(ED_MODE, &mode), S_OK);
        }
        // Data still on its way through the graph gets time to reach the file before the capture
        // is stopped.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(_capturer->Stop(), S_OK);
        return path;
    }

    ComPtr<ITlvnCaptureManager2> _manager;
    ComPtr<ITlvnCaptureControl2> _capturer;
    std::unique_ptr<test::SimulatedDevice> _camcorder;
    std::filesystem::path _folder;
};

TEST_F(MicroMvCapturer, ItsParametersAreTheCamcordersStream) {
    FW_REQUIRE_FFMPEG();
    Plug(MakeTape(0.5));
    EXPECT_EQ(Get(PRMID_MuxFormat), kMuxMpeg2Program);
    EXPECT_EQ(Get(PRMID_VideoBitrate), 12000000);
    EXPECT_EQ(Get(PRMID_MuxBitrate), 13500000);
    EXPECT_EQ(Get(PRMID_AudioBitrate), 256000);
    EXPECT_EQ(Get(PRMID_CaptureSize), PackResolution(720, 480));
    // The frame size follows the standard by itself: 720x480 becomes 720x576 with no size being
    // put.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    EXPECT_EQ(Get(PRMID_CaptureSize), PackResolution(720, 576));
    // The size and the bitrate can be read but not chosen, as the camcorder has already encoded
    // the picture.
    EXPECT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(720, 480)), E_FAIL);
    EXPECT_EQ(_capturer->PutCaptureParameter(PRMID_VideoBitrate, 6000000), E_FAIL);
    EXPECT_EQ(Get(PRMID_CapabilityFlags), 0x00250001);
    LONG value = 0;
    EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_FramesDropped, &value), E_FAIL);
    EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_OutputType, &value), E_FAIL);  // not in this set
    // Before a graph the transport cannot be had.
    EXPECT_EQ(Transport()->put_Mode(ED_MODE_PLAY), E_FAIL);
    BSTR name = nullptr;
    ASSERT_EQ(_capturer->get_Name(&name), S_OK);
    EXPECT_EQ(Utf16ToUtf8(name), "MicroMV Camcorder");
    SysFreeString(name);
}

TEST_F(MicroMvCapturer, TheFactoryTakesTapeSubunitsOnly) {
    CCapturerFactoryMicroMV factory;
    struct Case {
        const char* name;
        HRESULT expected;
    };
    for (const Case& c :
         {Case{"Microsoft AV/C Tape Subunit Device", S_OK}, Case{"FireWire AV/C Tape Subunit Device", S_OK},
          Case{"Microsoft DV Camera and VCR", E_FAIL}}) {
        // The record carries only a category and a name, so the name is what the factory has to go
        // by. Both tape subunit names are accepted and the DV camera's is refused.
        graph::DeviceRecord record;
        record.category = CLSID_VideoInputDeviceCategory;
        record.friendly_name = Utf8ToUtf16(c.name);
        const int key = graph::RegisterDevice(record);
        DeviceLookup devices(CLSID_VideoInputDeviceCategory);
        ComPtr<IMoniker> moniker;
        ASSERT_TRUE(devices.FindByName(c.name) && devices.GetMoniker(&moniker));
        EXPECT_EQ(factory.CanSupportDevice(moniker.Get()), c.expected) << c.name;
        // Each record is removed before the next is added, so the device list does not fill up
        // with this test's entries.
        graph::UnregisterDevice(key);
    }
}

TEST_F(MicroMvCapturer, TheTransportStreamIsStoredByteForByte) {
    FW_REQUIRE_FFMPEG();
    const auto tape = MakeTape(1.0);
    Plug(tape);
    // The capturer starts on the program stream, which would repackage the data; the transport
    // stream has to be chosen for the bytes to pass through unchanged.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxMpeg2Transport), S_OK);
    const auto path = CaptureTape("stream.m2t");
    const std::string source = Bytes(tape);
    const std::string stored = Bytes(path);
    EXPECT_EQ(stored.size(), source.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both files, which run to more
    // than a megabyte; the size check above still gives useful numbers.
    EXPECT_TRUE(stored == source);
}

// The same road through the real FireWire back end, on a bus with a MicroMV camcorder.
TEST_F(MicroMvCapturer, OnTheFireWireBusTheTransportStreamIsStoredByteForByte) {
    FW_REQUIRE_FFMPEG();
    const auto tape = MakeTape(1.0);
    test::FakeFirewireBus bus({.tape = tape, .sent = _folder / "sent.m2t", .transport_stream = true});
    // The bus has to be in place before the devices on it are listed, and system devices must be
    // enabled before the engine is asked for one.
    firewire::ListFirewireDevices();
    graph::EnableSystemVideoDevices(true);
    ASSERT_EQ(_manager->CreateDevice(CLSID_CapturerMicroMV, 0, &_capturer), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxMpeg2Transport), S_OK);
    const auto path = CaptureTape("bus.m2t");
    const std::string source = Bytes(tape);
    const std::string stored = Bytes(path);
    EXPECT_EQ(stored.size(), source.size());
    EXPECT_TRUE(stored == source);
    // The bus is a local and is destroyed at the end of this body, before TearDown runs, so the
    // capturer is released here.
    _capturer = nullptr;
    // The switch would outlast this test, so it is turned off again.
    graph::EnableSystemVideoDevices(false);
}

TEST_F(MicroMvCapturer, TheProgramStreamIsMpeg2WithLayerTwoSound) {
    FW_REQUIRE_FFMPEG();
    const auto tape = MakeTape(1.5);
    Plug(tape);
    // No mux format is set, so this records in the format the capturer starts with.
    const auto path = CaptureTape("program.mpg");
    const auto streams = test::ProbeStreams(path.string());
    test::ProbedStream video = test::FirstStream(streams, "video");
    test::ProbedStream audio = test::FirstStream(streams, "audio");
    EXPECT_EQ(video["codec_name"], "mpeg2video");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(audio["codec_name"], "mp2");
    const test::ToolResult format = test::RunTool(
        {"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "csv=p=0", path.string()});
    EXPECT_NE(format.output.find("mpeg"), std::string::npos) << format.output;
    // The name mpegts also contains mpeg, so the check above would accept a transport stream; this
    // one rules it out.
    EXPECT_EQ(format.output.find("mpegts"), std::string::npos) << format.output;
    // Remultiplexed, not re-encoded: the pictures are the tape's own, every one of them to its end,
    // and so is the sound.
    EXPECT_EQ(PictureHashes(path), PictureHashes(tape));
    EXPECT_EQ(SoundHashes(path), SoundHashes(tape));
}

// On the simulated camcorder and through the real FireWire back end on a bus with one.
TEST_F(MicroMvCapturer, TheTimeCodeFollowsTheTape) {
    FW_REQUIRE_FFMPEG();
    for (const bool on_bus : {false, true}) {
        SCOPED_TRACE(on_bus ? "bus" : "simulated");
        const auto tape = MakeTape(1.0);
        // Declared inside the loop, so the bus is destroyed at the end of its round; it stays null
        // in the simulated one.
        std::unique_ptr<test::FakeFirewireBus> bus;
        if (on_bus) {
            bus = std::make_unique<test::FakeFirewireBus>(
                test::FakeFirewireBus::Camcorder{.tape = tape, .sent = _folder / "sent.m2t", .transport_stream = true});
            firewire::ListFirewireDevices();
            graph::EnableSystemVideoDevices(true);
            ASSERT_EQ(_manager->CreateDevice(CLSID_CapturerMicroMV, 0, &_capturer), S_OK);
        } else {
            Plug(tape);
        }
        BSTR file = Utf8ToBstr((_folder / "bound.m2t").string());
        _capturer->put_CaptureFileName(file);
        SysFreeString(file);
        // Prepared but not started: the transport and its timecode work as soon as the graph
        // exists.
        ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
        const ComPtr<ITlvnCaptureDeviceControl> transport = Transport();
        LONG frames = -1, drop = -1, rate = -1;
        ASSERT_EQ(transport->GetTimecode(&frames, &drop, &rate), S_OK);
        EXPECT_EQ(frames, 0);
        EXPECT_EQ(rate, 30);
        ASSERT_EQ(transport->put_Mode(ED_MODE_PLAY), S_OK);
        // At 30 frames a second, 400 milliseconds is about 12 frames. Asking for more than 3
        // leaves room for a slow start.
        Clock::SleepMs(400);
        // Freezing holds the tape at its place while the timecode is read.
        ASSERT_EQ(transport->put_Mode(ED_MODE_FREEZE), S_OK);
        ASSERT_EQ(transport->GetTimecode(&frames, &drop, &rate), S_OK);
        EXPECT_GT(frames, 3);
        EXPECT_EQ(transport->GetTimecode(nullptr, &drop, &rate), E_POINTER);
        if (bus) {
            const auto log = bus->Log();
            EXPECT_NE(std::find(log.begin(), log.end(), "AV/C 00 20 C3 75"), log.end());  // play
        }
        // Released before the camcorder and before the bus goes at the end of the round, so that
        // the next round starts without a device.
        _capturer = nullptr;
        _camcorder.reset();
        graph::EnableSystemVideoDevices(false);
    }
}

}  // namespace
}  // namespace fw::capture
