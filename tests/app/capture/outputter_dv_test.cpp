#include "app/capture/outputter_dv.h"

#include "app/capture/tape_output_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/capture/output_manager.h"
#include "app/foundation/app_services.h"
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
#include "platform/ui/ui_test.h"
#include "support/ends_within.h"
#include "support/fake_firewire_bus.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw {
namespace {

constexpr size_t kPalFrame = 144000;

using test::ModeCall;

// The movie played out to the simulated DV camcorder.
class DvOutputTest : public test::TapeOutputTest<OutputterDv1394> {
protected:
    DvOutputTest() : TapeOutputTest("dv-camcorder", "tape.dv") {}

    // The movie of one DV scene with its sound.
    std::string MakeMovie(int frames) {
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviDvType2;
        spec.with_audio = true;
        spec.frames = frames;
        return MakeMovieOf(spec);
    }
};

TEST_F(DvOutputTest, AutoRecordPutsTheDeckIntoRecordAtItsMomentsAndTheTapeHoldsTheMovieWithItsSound) {
    const std::string movie = MakeMovie(25);
    Plug(_tape);
    _settings.SetAutoRecord(1);
    ASSERT_TRUE(Load());
    EXPECT_TRUE(_outputter->GetStatusText().empty());
    EXPECT_EQ(_outputter->GetDuration(), 25);
    EXPECT_TRUE(_outputter->IsPauseMode());  // a DV device found by its kind is paused, not stopped
    ASSERT_NO_FATAL_FAILURE(ExpectAutoRecordAtTheDefaultPrerolls(1900));

    // The tape holds the movie, frame for frame, and its sound, as ffmpeg reads them.
    ASSERT_EQ(std::filesystem::file_size(_tape), 25 * kPalFrame);
    std::vector<int> expected(25);
    for (int i = 0; i < 25; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(test::ReadFrameNumbersWithFfmpeg(_tape), expected);
    const auto folder = _home.Root();
    const auto decode = [&](const std::string& in, const std::string& out) {
        const auto done = test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", in, "-map", "0:a:0", "-f",
                                         "s16le", "-ac", "2", "-ar", "48000", (folder / out).string()});
        EXPECT_TRUE(done.ok()) << done.output;
        return test::ReadFileBytes(folder / out);
    };
    const std::string taped = decode(_tape.string(), "taped.s16");
    const std::string source = decode(movie, "source.s16");
    ASSERT_EQ(taped.size(), size_t(25) * 1920 * 4);
    ASSERT_GE(source.size(), taped.size());
    EXPECT_EQ(std::memcmp(taped.data(), source.data(), taped.size()), 0);
    EXPECT_NE(taped.find_first_not_of('\0'), std::string::npos);  // not silence
}

// The same road through the real FireWire back end, onto a bus that calls as libiec61883 does: the
// DIF stream that went out is the movie, picture for picture and sample for sample, but for a
// frame sent again whole where a busy machine left the sender without the next. The graph is
// paused for the cue-up preroll, so the camcorder is shown the movie's first picture, without its
// sound, from before it is told to record until the movie runs.
TEST_F(DvOutputTest, OnTheFireWireBusTheStreamSentIsTheMovieWithTheDeckRecording) {
    const int frames = 50;
    const std::string movie = MakeMovie(frames);
    const auto sent = _home.Root() / "sent.dv";
    test::FakeFirewireBus bus({.tape = _tape, .sent = sent});
    LeaveTheBus leave{_outputter};
    ASSERT_NO_FATAL_FAILURE(AutoRecordOnTheBus(nullptr, 600));

    const auto pictures = [](const std::string& file) {
        const auto run = test::RunTool({"ffmpeg", "-v", "error", "-i", file, "-map", "0:v:0", "-f", "framemd5", "-"});
        EXPECT_TRUE(run.ok()) << run.output;
        std::vector<std::string> hashes;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#')
                hashes.push_back(line.substr(line.rfind(',') + 1));
        return hashes;
    };
    const std::vector<std::string> wire = pictures(sent.string()), source = pictures(movie);
    ASSERT_EQ(source.size(), size_t(frames));
    ASSERT_GT(wire.size(), source.size());

    const auto decode = [&](const std::string& in, const std::string& out) {
        const auto done = test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", in, "-map", "0:a:0", "-f", "s16le",
                                         "-ac", "2", "-ar", "48000", (_home.Root() / out).string()});
        EXPECT_TRUE(done.ok()) << done.output;
        return test::ReadFileBytes(_home.Root() / out);
    };
    constexpr size_t kFrameSound = 1920 * 4;
    const std::string wire_sound = decode(sent.string(), "sent.s16");
    const std::string source_sound = decode(movie, "source.s16");
    ASSERT_EQ(wire_sound.size(), wire.size() * kFrameSound);
    ASSERT_GE(source_sound.size(), size_t(frames) * kFrameSound);
    const auto wire_frame_sound = [&](size_t i) { return wire_sound.substr(i * kFrameSound, kFrameSound); };
    const auto source_frame_sound = [&](size_t i) { return source_sound.substr(i * kFrameSound, kFrameSound); };

    // The first picture held through the preroll, silent.
    size_t held = 0;
    while (held < wire.size() && wire[held] == source[0] &&
           wire_frame_sound(held).find_first_not_of('\0') == std::string::npos)
        ++held;
    EXPECT_GE(held, 10u) << "the preroll showed the camcorder no picture";
    // Then each of the movie's frames, in order, with its own sound. The bus takes a frame every
    // frame time whether the graph has the next one ready or not: a sender that runs dry sends the
    // frame it sent last once more, whole, and a camcorder records it twice. No frame is lost,
    // reordered or sent without its sound.
    size_t next = 0, repeated = 0;
    for (size_t i = held; i < wire.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " on the wire");
        if (next < source.size() && wire[i] == source[next] && wire_frame_sound(i) == source_frame_sound(next)) {
            ++next;
            continue;
        }
        ASSERT_GT(next, 0u) << "the movie does not begin with its first frame and its sound";
        ASSERT_EQ(wire[i], source[next - 1]) << "not the movie's frame " << next << " nor the last one again";
        ASSERT_TRUE(wire_frame_sound(i) == source_frame_sound(next - 1)) << "a repeated frame without its own sound";
        ++repeated;
    }
    EXPECT_EQ(next, source.size()) << "the movie's last frames never went out";
    RecordProperty("frames_repeated", int(repeated));

    const auto log = bus.Log();
    const auto at = [&](const std::string& line, size_t from = 0) {
        return size_t(std::find(log.begin() + long(std::min(from, log.size())), log.end(), line) - log.begin());
    };
    const size_t transmit = at("dv transmit on 6 pal"), taken = at("camcorder takes dv frames", transmit);
    const size_t record_pause = at("AV/C 00 20 C2 7D"), record = at("AV/C 00 20 C2 75", record_pause);
    EXPECT_LT(at("connect 0 -> 1 channel 6"), transmit);
    EXPECT_LT(taken, record_pause) << "no DV reached the camcorder before it was told to record";
    EXPECT_LT(record_pause, record);
    EXPECT_LT(at("AV/C 00 20 C4 60", record), log.size());
}

// A camcorder that leaves the bus while the movie plays out to it ends the play-out as a device that
// left, not as the whole movie played out.
TEST_F(DvOutputTest, ACamcorderThatLeavesTheBusDuringThePlayOutEndsItAsGone) {
    MakeMovie(100);
    test::FakeFirewireBus bus({.tape = _tape, .sent = _home.Root() / "sent.dv"});
    LeaveTheBus leave{_outputter};
    ASSERT_TRUE(Load());
    ASSERT_TRUE(_outputter->Play());
    for (int i = 0; i < 500 && bus.FramesTaken() < 10; ++i)
        Clock::SleepMs(20);
    ASSERT_GE(bus.FramesTaken(), 10u);
    bus.Unplug();
    ASSERT_TRUE(PlayToTheEnd(5000));
    EXPECT_TRUE(_outputter->HasDeviceLeft());
    EXPECT_FALSE(_outputter->HasTapeEnded());
    EXPECT_LT(bus.FramesTaken(), 100u);
}

TEST_F(DvOutputTest, WithoutAutoRecordNoDeckCommandIsSent) {
    MakeMovie(10);
    Plug(_tape);
    ASSERT_TRUE(Load());
    _camcorder->State().ClearCalls();
    ASSERT_TRUE(_outputter->Play());
    EXPECT_TRUE(_outputter->CanSeek());
    ASSERT_TRUE(PlayToTheEnd(20000));
    EXPECT_TRUE(ModeCalls().empty());
    EXPECT_EQ(std::filesystem::file_size(_tape), 0u);  // the deck was never told to record
    Timecode position;
    _outputter->GetPosition(&position);
    EXPECT_GE(position, 9);
}

TEST_F(DvOutputTest, StopCloseAndAFailedRunStopTheRecordingDeck) {
    MakeMovie(100);
    Plug();
    ExpectEachEndingStopsTheRecordingDeck();
}

// A camcorder that the DV search finds is paused at a pause; one that its own driver lists only as
// "DVcam Capture" is found by that name and stopped instead.
TEST_F(DvOutputTest, ACamcorderFoundByItsDriversNameIsStoppedNotPaused) {
    MakeMovie(50);
    struct Case {
        const char* model;
        int kind;
        int paused_state;
    };
    for (const Case c : {Case{"dv-camcorder", 0, State_Paused}, Case{"dvcam-capture", 1, State_Stopped}}) {
        SCOPED_TRACE(c.model);
        _camcorder = std::make_unique<test::SimulatedDevice>(*test::FindSimulatedModel(c.model), _tape.string());
        ASSERT_TRUE(Load());
        EXPECT_EQ(_outputter->GetDeviceKind(), c.kind);
        EXPECT_EQ(_outputter->IsPauseMode(), c.kind == 0);
        ASSERT_TRUE(_outputter->Play());
        EXPECT_EQ(_outputter->GetGraphState(), State_Running);
        ASSERT_TRUE(_outputter->Pause());
        EXPECT_EQ(_outputter->GetGraphState(), c.paused_state);
        EXPECT_FALSE(_outputter->IsPlaying());
        _outputter->Close();
        _outputter = nullptr;
        _camcorder.reset();
    }
}

TEST_F(DvOutputTest, SeekingLandsOnTheLastFrameAndNeedsAGraph) {
    MakeMovie(10);
    Plug(_tape);
    OutputterDv1394 idle;
    EXPECT_FALSE(idle.Seek(0, 2));
    EXPECT_FALSE(idle.IsReady());
    EXPECT_FALSE(idle.GetStatusText().empty());
    Timecode position = -1;
    idle.GetPosition(&position);
    EXPECT_EQ(position, 0);
    ASSERT_TRUE(Load());
    EXPECT_FALSE(_outputter->Seek(3, 0));
    EXPECT_TRUE(_outputter->Seek(50, 2));
    _outputter->GetPosition(&position);
    EXPECT_EQ(position, 9);
    // A movie without sound builds no graph.
    _audio->RemoveAll();
    OutputterDv1394 silent;
    silent.Open();
    silent.SetClipList(_video.Get(), Outputter::kVideoList);
    silent.SetClipList(_audio.Get(), Outputter::kAudioList);
    EXPECT_FALSE(silent.LoadClips());
    EXPECT_FALSE(silent.IsReady());
}

// Where the end of the movie is handled: the event thread's pause waits until the test lets it go.
struct PauseGate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, open = false, returned = false;
};

class GatedPauseOutputter : public OutputterDv1394 {
public:
    explicit GatedPauseOutputter(std::shared_ptr<PauseGate> gate) : _gate(std::move(gate)) {}
    bool Pause() override {
        if (std::this_thread::get_id() == _caller)
            return OutputterDv1394::Pause();
        const std::shared_ptr<PauseGate> gate = _gate;
        std::unique_lock hold(gate->lock);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(hold, [&] { return gate->open; });
        gate->returned = true;
        return true;
    }

private:
    std::shared_ptr<PauseGate> _gate;
    const std::thread::id _caller = std::this_thread::get_id();
};

// An event thread that is still handling the end of the movie when Close gives up waiting for it
// keeps the outputter from being freed until it has left it, and then ends on its own.
TEST_F(DvOutputTest, AnEventThreadPastItsTimeOutNeverRunsOnAFreedOutputter) {
    MakeMovie(5);
    Plug(_tape);
    auto gate = std::make_shared<PauseGate>();
    ASSERT_TRUE(Load(new GatedPauseOutputter(gate)));
    ASSERT_TRUE(_outputter->Play());
    {
        std::unique_lock hold(gate->lock);
        ASSERT_TRUE(
            gate->changed.wait_until(hold, Clock::RealDeadline(20000), [&] { return gate->entered; }));
    }
    Clock::SetSpeed(50);  // the ten seconds Close waits for the thread pass quickly
    RefPtr<OutputterDv1394> last = _outputter;
    _outputter = nullptr;
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        last = nullptr;
        destroyed = true;
    });
    Clock::SleepMs(15000);
    EXPECT_FALSE(destroyed.load());  // freed while its thread is still in it
    {
        std::lock_guard hold(gate->lock);
        gate->open = true;
        gate->changed.notify_all();
    }
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    std::lock_guard hold(gate->lock);
    EXPECT_TRUE(gate->returned);
    Clock::SleepMs(2000);  // the detached thread ends on the state it kept
}

// The event thread's pause at the end of the movie, held up while it holds the playback lock, as a
// graph that does not come back from its pause holds it.
class StuckPauseOutputter : public OutputterDv1394 {
public:
    explicit StuckPauseOutputter(std::shared_ptr<PauseGate> gate) : _gate(std::move(gate)) {}
    bool Pause() override {
        if (std::this_thread::get_id() == _caller)
            return OutputterDv1394::Pause();
        std::lock_guard playback(_lock);
        {
            const std::shared_ptr<PauseGate> gate = _gate;
            std::unique_lock hold(gate->lock);
            gate->entered = true;
            gate->changed.notify_all();
            gate->changed.wait(hold, [&] { return gate->open; });
        }
        const bool paused = OutputterDv1394::Pause();
        std::lock_guard hold(_gate->lock);
        _gate->returned = true;
        return paused;
    }

private:
    std::shared_ptr<PauseGate> _gate;
    const std::thread::id _caller = std::this_thread::get_id();
};

// Closing while the event thread is held up in its pause stops the recording deck at once and does
// not wait for the graph; the thread finishes the close when the graph lets it go, and the
// outputter then plays again. Meanwhile the window reads the position without waiting.
TEST_F(DvOutputTest, CloseStopsTheDeckAtOnceWhileTheEventThreadIsHeldUpInThePause) {
    MakeMovie(5);
    Plug(_tape);
    _settings.SetAutoRecord(1);
    _settings.SetCueUpPreroll(0);
    _settings.SetIntoPausePreroll(100);
    _settings.SetPausePlayPreroll(100);
    auto gate = std::make_shared<PauseGate>();
    ASSERT_TRUE(Load(new StuckPauseOutputter(gate)));
    _camcorder->State().ClearCalls();
    ASSERT_TRUE(_outputter->Play());
    {
        std::unique_lock hold(gate->lock);
        ASSERT_TRUE(
            gate->changed.wait_until(hold, Clock::RealDeadline(20000), [&] { return gate->entered; }));
    }
    ASSERT_TRUE(_outputter->IsRecording());
    test::EndsWithin(std::chrono::seconds(5), "reading the position during the held-up pause", [&] {
        Timecode position = -1;
        _outputter->GetPosition(&position);
        EXPECT_GE(position, 0);
    });
    auto let_go = [&] {
        std::lock_guard hold(gate->lock);
        gate->open = true;
        gate->changed.notify_all();
    };
    std::mutex done_lock;
    std::condition_variable done_changed;
    bool done = false;
    std::thread closer([&] {
        _outputter->Close();
        std::lock_guard hold(done_lock);
        done = true;
        done_changed.notify_all();
    });
    {
        std::unique_lock hold(done_lock);
        const bool returned = done_changed.wait_until(hold, Clock::RealDeadline(5000), [&] { return done; });
        EXPECT_TRUE(returned) << "Close waited for the held-up pause";
    }
    if (!done)
        let_go();
    closer.join();
    EXPECT_EQ(ModeCalls().back(), ModeCall(ED_MODE_STOP));
    EXPECT_FALSE(_outputter->IsRecording());
    EXPECT_FALSE(_outputter->IsPlaying());
    EXPECT_FALSE(_outputter->IsReady());
    {
        std::lock_guard hold(gate->lock);
        EXPECT_FALSE(gate->returned) << "the pause was let go before Close returned";
    }

    let_go();
    const uint64_t start = Clock::TickMs64();
    while (_outputter->GetThreadState() != OutputterDv::kThreadNone && Clock::TickMs64() - start < 20000)
        Clock::SleepMs(20);
    EXPECT_EQ(_outputter->GetThreadState(), OutputterDv::kThreadNone);
    EXPECT_FALSE(_outputter->IsReady());
    Timecode position = -1;
    _outputter->GetPosition(&position);
    EXPECT_EQ(position, 0) << "the graph is gone";
    // Closed as any other close: the outputter plays the movie again.
    _settings.SetAutoRecord(0);
    EXPECT_TRUE(_outputter->Open() && _outputter->ListReset() &&
                _outputter->SetClipList(_video.Get(), Outputter::kVideoList) &&
                _outputter->SetClipList(_audio.Get(), Outputter::kAudioList) && _outputter->LoadClips() &&
                _outputter->IsReady());
}

TEST_F(DvOutputTest, APluggedInCamcorderListsTheDvDeviceBeforeTheScreen) {
    Plug(_tape);
    OutputManager* manager = GetOutputManager();
    ASSERT_EQ(manager->GetCount(), 2);
    Outputter* dv = manager->GetAt(0);
    EXPECT_EQ(dv->GetType(), Outputter::kDv1394);
    EXPECT_TRUE(dv->CanRecordToTape());
    EXPECT_EQ(dv->GetDefaultPausePlayPreroll(), 1900);
    EXPECT_EQ(manager->GetAt(1)->GetType(), Outputter::kScreen);
    EXPECT_EQ(manager->GetOutputter()->GetType(), Outputter::kScreen);  // nothing chosen: the screen

    MovieFormat format;
    format.SetPcm(44100, 8, 1);
    format.SetVideoCompression("DVSD");
    EXPECT_TRUE(dv->AdjustMovieFormat(format, nullptr));
    EXPECT_EQ(format.GetVideoCompression(false), "DV");
    EXPECT_EQ(format.GetSampleRate(), 48000);
    EXPECT_EQ(format.GetBitsPerSample(), 16);
    format.SetPcm(32000, 16, 2);
    dv->AdjustMovieFormat(format, nullptr);
    EXPECT_EQ(format.GetSampleRate(), 32000);
}

}  // namespace
}  // namespace fw
