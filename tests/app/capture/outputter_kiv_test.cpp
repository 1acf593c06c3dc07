#include "app/capture/outputter_kiv.h"

#include "app/capture/tape_output_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/capture/output_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/model/render/compressor_list.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/modules.h"
#include "platform/graph/capture_devices.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"
#include "support/capture_judge.h"
#include "support/fake_firewire_bus.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw {
namespace {

using test::ModeCall;

// The movie's MPEG file recorded by the simulated MicroMV camcorder.
class KivOutputTest : public test::TapeOutputTest<OutputterKiv1394> {
protected:
    KivOutputTest() : TapeOutputTest("micromv", "tape.ts") {}

    // The movie as the playee hands it over: one MPEG-2 program stream.
    std::string MakeMovie(int frames) {
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kMpeg2Program;
        spec.width = 720;
        spec.height = 576;
        spec.frames = frames;
        _movie = MakeMovieOf(spec);
        return _movie;
    }
    // The whole movie in a transport stream: PAL MPEG-2 pictures, in order, with MPEG sound, all of
    // the movie's to within one sound frame (24 ms).
    void ExpectTheMovieIn(const std::filesystem::path& file, int frames) {
        const auto streams = test::ProbeStreams(file.string());
        auto video = test::FirstStream(streams, "video"), audio = test::FirstStream(streams, "audio");
        EXPECT_EQ(video["codec_name"], "mpeg2video");
        EXPECT_EQ(video["width"] + "x" + video["height"], "720x576");
        EXPECT_EQ(audio["codec_name"], "mp2");
        std::vector<int> expected(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            expected[size_t(i)] = i;
        EXPECT_EQ(test::ReadFrameNumbersWithFfmpeg(file), expected);
        const double sound = test::DecodedSoundSeconds(file.string(), _home.Root().string());
        EXPECT_NEAR(sound, test::DecodedSoundSeconds(_movie, _home.Root().string()), 0.024);
    }
    std::string Probe(const std::string& entries) {
        const auto probe =
            test::RunTool({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0", _tape.string()});
        EXPECT_TRUE(probe.ok()) << probe.output;
        return probe.output;
    }

    std::string _movie;
};

// With "Auto record" the deck goes into record-pause, record and the graph runs, each after its
// preroll (3500 ms before the run for this device); the tape then holds the movie as a transport stream.
TEST_F(KivOutputTest, AutoRecordPutsTheMovieOnTapeAsATransportStream) {
    MakeMovie(25);
    Plug();
    _settings.SetAutoRecord(1);
    ASSERT_TRUE(Load());
    EXPECT_TRUE(_outputter->GetStatusText().empty());
    EXPECT_EQ(_outputter->GetDuration(), 25);
    ASSERT_NO_FATAL_FAILURE(ExpectAutoRecordAtTheDefaultPrerolls(3500));

    // What the camcorder recorded, as ffprobe and ffmpeg read it.
    EXPECT_EQ(Probe("format=format_name"), "mpegts\n");
    ExpectTheMovieIn(_tape, 25);
}

// The same road through the real FireWire back end, onto a bus with a MicroMV camcorder: the packets
// sent are the whole movie as a transport stream, its sound to the end, with the deck put into
// record for it and stopped after; the position is then at the movie's end. The movie lasts longer
// than a deck may take to start recording, so a deck that never records would stop it.
TEST_F(KivOutputTest, OnTheFireWireBusThePacketsSentAreTheMovie) {
    MakeMovie(75);
    const auto sent = _home.Root() / "sent.ts";
    test::FakeFirewireBus bus({.tape = _tape, .sent = sent, .transport_stream = true});
    LeaveTheBus leave{_outputter};
    Timecode end;
    ASSERT_NO_FATAL_FAILURE(AutoRecordOnTheBus(&end));
    EXPECT_GE(end, 74);
    EXPECT_LE(end, 75);

    ExpectTheMovieIn(sent, 75);
    const auto log = bus.Log();
    const auto at = [&](const std::string& line, size_t from = 0) {
        return size_t(std::find(log.begin() + long(std::min(from, log.size())), log.end(), line) - log.begin());
    };
    const size_t record = at("AV/C 00 20 C2 75"), transmit = at("ts transmit on 6", record);
    EXPECT_LT(transmit, log.size());
    // Paced by the PCRs of the PID that carries the program's clock, as ffprobe reads it.
    const auto program = test::RunTool({"ffprobe", "-v", "error", "-show_entries", "program=pcr_pid", "-of",
                                        "csv=p=0", sent.string()});
    ASSERT_TRUE(program.ok()) << program.output;
    const std::string pcr_pid = program.output.substr(0, program.output.find_first_not_of("0123456789"));
    EXPECT_NE(pcr_pid, "0");
    EXPECT_LT(at("ts transmit paced by PID " + pcr_pid, transmit), log.size()) << pcr_pid;
    EXPECT_LT(at("AV/C 00 20 C4 60", transmit), log.size());
}

// A movie whose clock the bus cannot pace it by ends its play-out, told as a stream the camcorder
// cannot be sent, not as the camcorder leaving, with what went out the movie's start. Its packs'
// clock passes a base of 2^31 (23860.93 s of the 90 kHz clock) a second into it, where libiec61883,
// which reads the base as a signed 32-bit number, sees it go back by 2^32.
TEST_F(KivOutputTest, AMovieWhoseClockTheBusCannotPaceEndsToldSo) {
    FW_REQUIRE_FFMPEG();
    const test::VideoSpec spec{.format = test::VideoFormat::kMpeg2Program, .frames = 100, .width = 720, .height = 576};
    const std::string movie = (_home.Root() / "late.mpg").string();
    const auto made =
        test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", test::MakeNumberedVideo(spec).string(), "-c",
                       "copy", "-output_ts_offset", "23859.9", "-f", "vob", movie});
    ASSERT_TRUE(made.ok()) << made.output;
    MakeMovieOf(movie);
    const auto sent = _home.Root() / "sent.ts";
    test::FakeFirewireBus bus({.tape = _tape, .sent = sent, .transport_stream = true});
    LeaveTheBus leave{_outputter};
    _settings.SetAutoRecord(1);
    _settings.SetIntoPausePreroll(200);
    _settings.SetPausePlayPreroll(200);
    ASSERT_TRUE(Load());
    EXPECT_EQ(_outputter->GetDuration(), 100);
    ASSERT_TRUE(_outputter->Play());
    ASSERT_TRUE(PlayToTheEnd(20000));
    EXPECT_TRUE(_outputter->HasStreamNotSendable());
    EXPECT_FALSE(_outputter->HasDeviceLeft());
    EXPECT_FALSE(_outputter->HasTapeEnded());
    // The camcorder took the movie's first pictures, in order, up to where the clock turns (its
    // packs' clock runs half a second ahead of the pictures); the last of them may be cut.
    const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(sent);
    ASSERT_GE(numbers.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(numbers[size_t(i)], i);
    EXPECT_LT(*std::max_element(numbers.begin(), numbers.end()), 50);
}

// With "Preview enable" 2 the movie shows in the playee's window while the camcorder records it: the
// file reader is pulled by the remultiplexer, so the preview branches off the transport stream.
TEST_F(KivOutputTest, WithPreviewTheMovieShowsInItsWindowWhileTheTapeRecordsIt) {
    MakeMovie(50);
    Plug();
    _settings.SetAutoRecord(1);
    _settings.SetCueUpPreroll(0);
    _settings.SetIntoPausePreroll(100);
    _settings.SetPausePlayPreroll(100);
    _settings.SetMakeVideoPreviewEnable(2);
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, WC_DEFAULT, "playee", WS_POPUP | WS_VISIBLE, RECT{0, 0, 360, 288}, nullptr, 0));
    _outputter = new OutputterKiv1394;
    _outputter->SetVideoWindow(&window);
    ASSERT_TRUE(_outputter->Open());
    EXPECT_TRUE(_outputter->IsPreviewOn());
    ASSERT_TRUE(_outputter->ListReset() && _outputter->SetClipList(_video.Get(), Outputter::kVideoList) &&
                _outputter->SetClipList(_audio.Get(), Outputter::kAudioList));
    ASSERT_TRUE(_outputter->LoadClips());
    ASSERT_TRUE(_outputter->IsReady());
    EXPECT_TRUE(_outputter->GetStatusText().empty());
    ASSERT_TRUE(_outputter->Seek(0, 2));

    // The preview's renderer, and its branch: the tee's second output to the camcorder's
    // demultiplexer, whose pictures only are shown; the sound is the camcorder's.
    EFilter device = _outputter->GetDevice();
    EGraphBuilder graph = device.Graph();
    ComPtr<IQualProp> drawn;
    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(graph.Get()->EnumFilters(filters.GetAddressOf()), S_OK);
    for (ComPtr<IBaseFilter> filter; !drawn && filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK;)
        filter->QueryInterface(IQualProp::kIid, drawn.ReleaseAndGetVoidAddress());
    ASSERT_TRUE(drawn);
    ComPtr<IBaseFilter> tee;
    ASSERT_EQ(graph.FindFilterByName("Smart Tee", tee.GetAddressOf()), S_OK);
    const EFilter splitter = EFilter(tee.Get()).GetOutputPin(1).ConnectedTo().Filter();
    ASSERT_TRUE(splitter.IsValid());
    int pictures = 0, sounds = 0;
    for (int i = 0; i < splitter.CountOutputPins(); ++i) {
        const EPin out = splitter.GetOutputPin(i);
        if (out.IsConnected())
            ++(out.IsVideo() ? pictures : sounds);
    }
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(sounds, 0);

    // The renderer counts what it drew since the graph last ran; the graph stops at the end.
    ASSERT_TRUE(_outputter->Play());
    int frames = 0;
    bool shot = false;
    const uint64_t start = Clock::TickMs64();
    while (_outputter->IsPlaying() && Clock::TickMs64() - start < 60000) {
        int now = 0;
        if (drawn->get_FramesDrawn(&now) == S_OK)
            frames = std::max(frames, now);
        const char* folder = std::getenv("FW_SCREENSHOTS");
        if (folder && !shot && frames >= 5) {
            EXPECT_TRUE(ui::SaveWindowPicture(window.GetSafeHwnd(), std::string(folder) + "/kiv-preview.png"));
            shot = true;
        }
        PumpPending();  // the preview's window paints on this thread
        Clock::SleepMs(10);
    }
    EXPECT_FALSE(_outputter->IsPlaying());
    EXPECT_GT(frames, 0);

    // The tape holds the whole movie all the same.
    EXPECT_EQ(Probe("format=format_name"), "mpegts\n");
    ExpectTheMovieIn(_tape, 50);
    _outputter->Close();
    _outputter = nullptr;
    window.DestroyWindow();
}

TEST_F(KivOutputTest, StopCloseAndAFailedRunStopTheRecordingDeck) {
    MakeMovie(100);
    Plug();
    ExpectEachEndingStopsTheRecordingDeck();
}

// Without "Auto record" nothing is said to the deck and nothing is recorded; seeking needs a graph
// and a precision, and lands on the last frame at most.
TEST_F(KivOutputTest, WithoutAutoRecordTheDeckIsLeftAloneAndSeeksStayInTheMovie) {
    MakeMovie(25);
    Plug();
    OutputterKiv1394 idle;
    EXPECT_FALSE(idle.Seek(0, 2));
    EXPECT_EQ(idle.GetStatusText(), AString::LoadResourceString(ids::kOutputKivNotReady));
    ASSERT_TRUE(Load());
    EXPECT_FALSE(_outputter->Seek(5, 0));
    EXPECT_TRUE(_outputter->Seek(100, 2));
    Timecode position;
    EXPECT_EQ(*_outputter->GetPosition(&position), 24);
    ASSERT_TRUE(_outputter->Seek(0, 2));
    _camcorder->State().ClearCalls();
    const uint64_t start = Clock::TickMs64();
    ASSERT_TRUE(_outputter->Play());
    EXPECT_LT(Clock::TickMs64() - start, 2000u);  // no preroll
    ASSERT_TRUE(PlayToTheEnd(20000));
    EXPECT_TRUE(ModeCalls().empty());
    EXPECT_EQ(std::filesystem::file_size(_tape), 0u);
}

TEST_F(KivOutputTest, APluggedInCamcorderIsListedAndTakesOnlyMatchingMpegFiles) {
    Plug();
    OutputManager* manager = GetOutputManager();
    Outputter* kiv = manager->FindByType(Outputter::kKiv1394);
    ASSERT_NE(kiv, nullptr);
    EXPECT_EQ(kiv->GetName(), AString::LoadResourceString(ids::kOutputKivName));
    EXPECT_EQ(manager->FindByName(kiv->GetName()), kiv);
    EXPECT_TRUE(kiv->CanRecordToTape());
    EXPECT_EQ(kiv->GetDefaultPausePlayPreroll(), 3500);
    EXPECT_EQ(kiv->GetCompressionName(), "MPEG");

    _settings.SetVideoStandard(MovieFormat::kPal);
    // A PAL MPEG-2 program stream in the camcorder's own format is streamed as it is, from a video
    // data rate of 1000000 bytes a second up to the format's 1250000; an MPEG-1 file never is.
    const std::string source = MakeMovie(50);
    struct Case {
        const char* video_rate;
        bool accepted;
    };
    for (const Case c : {Case{"8400k", true}, Case{"7200k", false}, Case{"10800k", false}}) {
        SCOPED_TRACE(c.video_rate);
        const auto file = _home.Root() / (std::string("rate-") + c.video_rate + ".mpg");
        const auto made = test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", source, "-c:v", "mpeg2video", "-b:v",
                                         c.video_rate, "-minrate", c.video_rate, "-maxrate", c.video_rate,
                                         "-bufsize", "1835k", "-g", "12", "-c:a", "mp2", "-ar", "48000", "-ac", "2",
                                         "-b:a", "192k", "-f", "vob", file.string()});
        ASSERT_TRUE(made.ok()) << made.output;
        EXPECT_EQ(kiv->CanPlayFile(file.string()), c.accepted);
    }
    test::VideoSpec mpeg1;
    mpeg1.format = test::VideoFormat::kMpeg1System;
    EXPECT_FALSE(kiv->CanPlayFile(test::MakeNumberedVideo(mpeg1).string()));
    EXPECT_FALSE(kiv->CanPlayFile(source));  // the fixture's low rate
    _camcorder.reset();
    manager->BuildList();
    EXPECT_EQ(manager->FindByType(Outputter::kKiv1394), nullptr);
}

}  // namespace
}  // namespace fw
