#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/capture/output_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/render/compressor_list.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/modules.h"
#include "app/program_start.h"
#include "platform/graph/capture_devices.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "platform/ui/ui_test.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw::test {

// The transport call that sets the deck's mode, as the simulated camcorder logs it.
inline std::string ModeCall(LONG mode) {
    return "IAMExtTransport::put_Mode(" + std::to_string(mode) + ")";
}

// The movie played out to a simulated camcorder's tape by an outputter of class `Device`, as the
// movie playee drives a device.
template <class Device>
class TapeOutputTest : public ::testing::Test {
protected:
    // `model` is the camcorder's model in the simulator's table; the blank cassette is `tape_name`.
    TapeOutputTest(const char* model, const char* tape_name) : _model(model), _tape_name(tape_name) {}

    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        StartTestUi();
        ASSERT_TRUE(StartPalProgramOn(_settings));
        _tape = _home.Root() / _tape_name;
        std::ofstream(_tape, std::ios::binary).flush();  // a blank cassette
    }
    void TearDown() override {
        if (_outputter)
            _outputter->Close();
        _outputter = nullptr;
        Clock::SetSpeed(1);
        DestroyOutputManager();
        DestroyDeckHolder();
        DestroyCaptureManager();
        _camcorder.reset();
        DeleteCompressors();
        SetSettings(nullptr);
        CloseRegistry();
    }

    void Plug(const std::filesystem::path& tape) {
        _camcorder = std::make_unique<SimulatedDevice>(*FindSimulatedModel(_model), tape.string());
    }
    void Plug() { Plug(_tape); }
    // The movie of one scene made as `spec` says, with its pictures on the video track and its
    // sound on the first audio track, as the playee splits it; returns the scene's file.
    std::string MakeMovieOf(const VideoSpec& spec) { return MakeMovieOf(MakeNumberedVideo(spec).string()); }
    std::string MakeMovieOf(const std::string& file) {
        RefPtr<Clip> clip = Scene::CreateClipForFile(file, track::kVideo1);
        EXPECT_TRUE(clip);
        _video = new ClipList;
        _audio = new ClipList;
        if (!clip)
            return file;
        _video->AddTail(clip.Get());
        _video->UpdateTimes();
        RefPtr<Clip> sound = clip->Clone();
        sound->SetTrack(track::kAudio1);
        _audio->AddTail(sound.Get());
        _audio->UpdateTimes();
        return file;
    }
    bool Load(Device* outputter = nullptr) {
        _outputter = outputter ? outputter : new Device;
        return _outputter->Open() && _outputter->ListReset() &&
               _outputter->SetClipList(_video.Get(), Outputter::kVideoList) &&
               _outputter->SetClipList(_audio.Get(), Outputter::kAudioList) && _outputter->LoadClips() &&
               _outputter->IsReady() && _outputter->Seek(0, 2);
    }
    // Polls as the playee does until the device has played to the end.
    bool PlayToTheEnd(uint32_t limit_ms) {
        const uint64_t start = Clock::TickMs64();
        while (_outputter->IsPlaying()) {
            if (Clock::TickMs64() - start > limit_ms)
                return false;
            Timecode position;
            _outputter->GetPosition(&position);
            Clock::SleepMs(20);
        }
        return true;
    }
    // The time of the first call `call` in the camcorder's log from entry `from` on, -1 when it
    // never came.
    int64_t TimeOf(const std::string& call, size_t from = 0) {
        const auto calls = _camcorder->State().Calls();
        const auto times = _camcorder->State().CallTimes();
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i] == call)
                return static_cast<int64_t>(times[i]);
        return -1;
    }
    std::vector<std::string> ModeCalls() {
        std::vector<std::string> modes;
        for (const std::string& call : _camcorder->State().Calls())
            if (call.rfind("IAMExtTransport::put_Mode", 0) == 0)
                modes.push_back(call);
        return modes;
    }

    // Plays the loaded movie to its end with "Auto record" on and the default prerolls, sped up:
    // the deck goes into record-pause 4500 ms after Play, into record 5000 ms later, the graph
    // runs `pause_play_ms` later (each with room for a busy machine), and the deck is told to stop
    // at the end.
    void ExpectAutoRecordAtTheDefaultPrerolls(int64_t pause_play_ms) {
        Clock::SetSpeed(20);
        _camcorder->State().ClearCalls();
        const int64_t play = static_cast<int64_t>(Clock::TickMs64());
        ASSERT_TRUE(_outputter->Play());
        EXPECT_TRUE(_outputter->IsRecording());
        EXPECT_FALSE(_outputter->CanSeek());  // the deck records what it is sent
        ASSERT_TRUE(PlayToTheEnd(60000));
        Clock::SetSpeed(1);

        const int64_t record_pause = TimeOf(ModeCall(ED_MODE_RECORD_FREEZE));
        const int64_t record = TimeOf(ModeCall(ED_MODE_RECORD));
        const int64_t run = TimeOf("IMediaFilter::Run");
        ASSERT_GE(record_pause, 0);
        ASSERT_GE(record, 0);
        ASSERT_GE(run, 0);
        EXPECT_GE(record_pause - play, 4500);
        EXPECT_LT(record_pause - play, 4500 + 1500);
        EXPECT_GE(record - record_pause, 5000);
        EXPECT_LT(record - record_pause, 5000 + 1500);
        EXPECT_GE(run - record, pause_play_ms);
        EXPECT_LT(run - record, pause_play_ms + 1500);
        const auto modes = ModeCalls();
        ASSERT_FALSE(modes.empty());
        EXPECT_EQ(modes.back(), ModeCall(ED_MODE_STOP));
        EXPECT_FALSE(_outputter->IsRecording());
    }

    // Stopping or closing while the deck records stops the deck, so that the tape is not
    // overwritten further; a graph that cannot run fails Play and stops the deck it had put into
    // record. The movie is made and the camcorder plugged in.
    void ExpectEachEndingStopsTheRecordingDeck() {
        _settings.SetAutoRecord(1);
        _settings.SetCueUpPreroll(0);
        _settings.SetIntoPausePreroll(100);
        _settings.SetPausePlayPreroll(100);
        struct Case {
            const char* name;
            int ending;  // 0 Stop, 1 Close, 2 the run fails
        };
        for (const Case c : {Case{"Stop", 0}, Case{"Close", 1}, Case{"failed run", 2}}) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(Load());
            _camcorder->State().ClearCalls();
            if (c.ending == 2) {
                _camcorder->State().FailNext("IMediaFilter::Run", E_FAIL);
                EXPECT_FALSE(_outputter->Play());
            } else {
                ASSERT_TRUE(_outputter->Play());
                Clock::SleepMs(300);
                ASSERT_TRUE(_outputter->IsPlaying());
                EXPECT_TRUE(c.ending == 0 ? _outputter->Stop() : _outputter->Close());
            }
            const auto modes = ModeCalls();
            ASSERT_GE(modes.size(), 3u);
            EXPECT_EQ(modes[0], ModeCall(ED_MODE_RECORD_FREEZE));
            EXPECT_EQ(modes[1], ModeCall(ED_MODE_RECORD));
            EXPECT_EQ(modes.back(), ModeCall(ED_MODE_STOP));
            EXPECT_FALSE(_outputter->IsRecording());
            EXPECT_FALSE(_outputter->IsPlaying());
            _outputter->Close();
            _outputter = nullptr;
        }
    }

    // The outputter and the deck hold the device's filter: both go before a fake FireWire bus does,
    // so a test on one holds this after the bus.
    struct LeaveTheBus {
        ~LeaveTheBus() {
            if (outputter)
                outputter->Close();
            outputter = nullptr;
            DestroyDeckHolder();
        }
        RefPtr<Device>& outputter;
    };
    // Plays the made movie to its end with "Auto record" on and short prerolls (the graph paused for
    // `cue_up_ms` first), then closes the outputter; `end`, when given, takes the position at which
    // the play-out stopped.
    void AutoRecordOnTheBus(Timecode* end = nullptr, int cue_up_ms = 0) {
        _settings.SetAutoRecord(1);
        _settings.SetCueUpPreroll(cue_up_ms);
        _settings.SetIntoPausePreroll(200);
        _settings.SetPausePlayPreroll(200);
        ASSERT_TRUE(Load());
        ASSERT_TRUE(_outputter->Play());
        ASSERT_TRUE(PlayToTheEnd(20000));
        if (end)
            _outputter->GetPosition(end);
        _outputter->Close();
        _outputter = nullptr;
    }

    const char* _model;
    const char* _tape_name;
    TestHome _home;
    Settings _settings;
    std::filesystem::path _tape;
    std::unique_ptr<SimulatedDevice> _camcorder;
    RefPtr<ClipList> _video, _audio;
    RefPtr<Device> _outputter;
};

}  // namespace fw::test
