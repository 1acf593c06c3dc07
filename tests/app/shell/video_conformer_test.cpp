// The video output panel: its texts and format summary follow the selected device, the list it
// hands the device has every sound clip on one track, a start with no device at hand watches for
// a camcorder, and a movie really plays out full screen on the computer's display.

#include "app/shell/output/video_conformer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../model/model_fixture.h"
#include "../uikit/skinned_ui_fixture.h"
#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/capture/output_manager.h"
#include "app/capture/outputter.h"
#include "app/capture/outputter_vga.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/modules.h"
#include "app/program_start.h"
#include "app/shell/player/video_playee.h"
#include "platform/system/registry.h"
#include "platform/ui/app.h"
#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw {
namespace {

// Expected texts are read from the resources, so the tests hold for whatever wording these
// contain.
std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// The panel on a test's movie.
class TestVideoConformer : public VideoConformer {
public:
    explicit TestVideoConformer(Movie* movie) : _movie(movie) {}
    // Shut down here, while virtual calls such as GetMovie() still reach this class. By the time
    // the base destructor runs, this part of the object is gone.
    ~TestVideoConformer() override { Shutdown(); }
    Movie* GetMovie() override { return _movie; }
    // Gives the panel the list that StartOutput() plays, so a test can reach the output without
    // running a make first.
    void SetMakeList(ClipList* clips) { _make_list = clips; }
    // Opens the working file's name to the tests, one of which puts a finished video there itself.
    std::string WorkingFile() { return GetWorkingFileName(); }

private:
    // Not owned: the movie must outlive the panel, whose destructor still shuts it down.
    Movie* _movie;
};

class VideoConformerTest : public test::ModelTest {
protected:
    void SetUp() override { Timecode::SetStandardRate(true); }
    // These managers are reached through global functions, so a device chosen in one test would
    // otherwise still be there in the next.
    void TearDown() override {
        DestroyOutputManager();
        DestroyDeckHolder();
        DestroyCaptureManager();
    }
};

TEST_F(VideoConformerTest, TheTextsAreTheDevicesAndTheTipsNameRecordingAndPlaying) {
    // Being local to the test's body, the panel is destroyed before TearDown() takes away the
    // output manager it uses.
    TestVideoConformer panel(&GetMovie());
    Outputter* screen = GetOutputManager()->GetOutputter();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(panel.GetReadyText(), screen->GetPanelPrompt());
    EXPECT_EQ(panel.GetPlayingText(), Text(ids::kOutputScreenRunning));
    EXPECT_EQ(panel.GetFileFilter(), screen->GetFileFilter());
    EXPECT_FALSE(panel.NeedsRenderedFile());
    EXPECT_EQ(panel.GetCreateTextId(), static_cast<UINT>(ids::kRecordButton));
    EXPECT_EQ(panel.GetToolTipText(Conformer::kCreateCommand), Text(ids::kRecordToolTip));
    EXPECT_EQ(panel.GetToolTipText(Conformer::kPlayCommand), Text(ids::kPlayToDeviceToolTip));
    EXPECT_TRUE(panel.AskOutputFileName()) << "no save dialog";

    // The movie's output file is the default only until a last tape output file is set, which then
    // takes precedence.
    _settings.SetMovieOutputFile("/videos/movie.avi");
    EXPECT_EQ(panel.GetDefaultOpenFile(), "/videos/movie.avi");
    _settings.SetLastTapeOutputFile("/videos/last.avi");
    EXPECT_EQ(panel.GetDefaultOpenFile(), "/videos/last.avi");
}

TEST_F(VideoConformerTest, TheListForTheDeviceHasTheVideoFirstAndEverySoundOnTrackFour) {
    // Each pair is a start position and a track. Clips last 50 frames, except the one at 100,
    // which lasts 30. The effect at 50 to 100 and the music at 75 to 125 overlap, so the sounds
    // cannot simply follow one another when they share a single track.
    for (const auto& [position, track] : std::vector<std::pair<int, int32_t>>{{0, track::kVideo1},
                                                                              {0, track::kAudio1},
                                                                              {50, track::kSoundEffect},
                                                                              {75, track::kMusic},
                                                                              {0, track::kVideo2},
                                                                              {100, track::kVideo1}})
        List().AddTail(test::MakeClip(2, position, position == 100 ? 30 : 50, track,
                                      "/media/scene" + std::to_string(position) + ".avi")
                           .Get());
    List().UpdateTimes();
    // The sound clips change track in the returned list, so it has to hold clips of its own; the
    // last check looks for such a change in the movie's list.
    RefPtr<ClipList> played = VideoConformer::MakeOutputList(List());
    int video = 0, audio = 0;
    bool audio_seen = false;
    // One pass over all tracks shows the order in which a device would meet the clips.
    ClipIterator it(*played, track::kAll);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (TrackInfo::TrackMatches(track::kAnyAudio, clip->GetTrack())) {
            EXPECT_EQ(clip->GetTrack(), track::kMusic);
            audio_seen = true;
            ++audio;
        } else {
            EXPECT_FALSE(audio_seen) << "the video clips come first";
            ++video;
        }
    }
    // All three sounds survive the move to one track. The video count is only bounded from below.
    EXPECT_EQ(audio, 3);
    EXPECT_GE(video, 2);
    // The movie's own clips stay where they were.
    EXPECT_EQ(List().GetClipByIndex(1, false)->GetTrack(), track::kAudio1);
}

// With windows: the panel made by the make-movie window, and the devices of the simulator.
class VideoConformerWindowTest : public test::SkinnedUiTest {
protected:
    // A failed assertion leaves this method early and skips the test's body, but TearDown() still
    // runs, so that must cope with a panel or movie that was not made.
    void SetUp() override {
        test::SkinnedUiTest::SetUp();
        ASSERT_TRUE(test::StartPalProgramOn(_settings));
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "maker", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600},
                                     nullptr, 0));
        _movie = std::make_unique<Movie>();
        _panel = std::make_unique<TestVideoConformer>(_movie.get());
        ASSERT_TRUE(_panel->CreatePanel(&_parent, 0, 0));
    }
    // Taken down from the user to the used: the panel goes first because its shutdown may still
    // need the movie, the parent window and the output devices. The settings and the registry go
    // after everything that could read them, and the UI goes last.
    void TearDown() override {
        _panel.reset();
        _movie.reset();
        _parent.DestroyWindow();
        DestroyOutputManager();
        DestroyDeckHolder();
        DestroyCaptureManager();
        DeleteCompressors();
        // The settings object is a member of this fixture, so no global pointer to it may remain
        // once the fixture is gone.
        SetSettings(nullptr);
        CloseRegistry();
        test::SkinnedUiTest::TearDown();
    }

    // Declared first, so it is built before the other members and destroyed after them.
    test::TestHome _home;
    Settings _settings;
    CWnd _parent;
    std::unique_ptr<Movie> _movie;
    std::unique_ptr<TestVideoConformer> _panel;
};

TEST_F(VideoConformerWindowTest, TheSummaryNamesMpegRatesAndOnlyTheSizeForDv) {
    TestVideoConformer& panel = *_panel;
    MovieFormat& format = panel.GetFormat();
    Compressor* mpeg = GetCompressors().FindMpeg();
    Compressor* dv = GetCompressors().FindDv();
    // Both compressors are dereferenced below, so a missing one must end the test here.
    ASSERT_TRUE(mpeg && dv);
    format.SetVideoCompression(mpeg->GetName());
    format.SetFrameSize(720, 576);
    // The rate is in bytes a second: 750000 x 8 = 6,000,000 bits, shown as 6000 kilobits.
    format.SetVideoDataRate(750000);
    EXPECT_EQ(panel.GetVideoDescription(), "MPEG, 720 x 576\n6000 " + Text(ids::kKilobitsPerSecond));
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with "MPEG, ".
    EXPECT_EQ(panel.GetAudioDescription().rfind("MPEG, ", 0), 0u) << panel.GetAudioDescription();
    format.SetVideoCompression(dv->GetName());
    // The DV summary keeps the line break after the size, with nothing on the second line.
    EXPECT_EQ(panel.GetVideoDescription(), "720 x 576\n");
    format.SetAudioEnabled(false);
    EXPECT_EQ(panel.GetAudioDescription(), Text(ids::kStreamOffSummary));
}

TEST_F(VideoConformerWindowTest, AFailedStartWatchesForACamcorderAndStartsOverWhenOneIsPluggedIn) {
    // An empty list: the screen cannot play it, and no camcorder is there.
    RefPtr<ClipList> nothing(new ClipList);
    _panel->SetMakeList(nothing.Get());
    EXPECT_FALSE(VideoConformer::IsDevicePresent());
    EXPECT_FALSE(_panel->StartOutput());
    EXPECT_TRUE(_panel->IsStatusHighlighted()) << _panel->GetStatusText();
    EXPECT_FALSE(_panel->GetStatusText().empty());
    ASSERT_TRUE(_panel->IsWatching());
    // Called directly in place of waiting for the watch to come round. With no device found, the
    // watch has to go on.
    _panel->OnDeviceWatch();
    EXPECT_TRUE(_panel->IsWatching()) << "still nothing plugged in";
    // The camcorder is plugged in by constructing this object and stays so until the test ends.
    test::SimulatedDevice camcorder(*test::FindSimulatedModel("dvcam"));
    EXPECT_TRUE(VideoConformer::IsDevicePresent());
    _panel->OnDeviceWatch();
    EXPECT_FALSE(_panel->IsWatching());
    // Finding the device ends the watch and puts the panel back to its first state, from which the
    // output is started anew.
    EXPECT_EQ(_panel->GetState(), INITIALIZE);
}

TEST_F(VideoConformerWindowTest, TheMoviePlaysOutFullScreenOnTheComputerDisplay) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.with_audio = true;
    // One second at 25 frames a second, the source of the duration and of the first remaining time
    // checked below.
    spec.frames = 25;
    RefPtr<Clip> clip = Scene::CreateClipForFile(test::MakeNumberedVideo(spec).string(), track::kVideo1);
    ASSERT_TRUE(clip);
    RefPtr<ClipList> movie(new ClipList);
    movie->AddTail(clip.Get());
    movie->UpdateTimes();
    _panel->SetMakeList(movie.Get());
    ASSERT_TRUE(_panel->StartOutput()) << _panel->GetStatusText();
    VideoPlayee* playee = _panel->GetPlayee(false);
    ASSERT_NE(playee, nullptr);
    // The cast also proves that the output went to the computer's display and not to another kind
    // of device.
    auto* screen = dynamic_cast<OutputterVGA*>(playee->GetOutputter());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->IsFullScreen());
    EXPECT_TRUE(_panel->IsPlayingResult());
    EXPECT_FALSE(_panel->IsWatching());
    EXPECT_EQ(screen->GetDuration(), 25);
    // The panel's steps follow the device to the end of the movie, and the output ends there; the
    // time left, which the player shows beside its bar, counts down the playing time.
    _panel->SetState(PLAYING_VIDEO);
    std::vector<int> left{_panel->GetSecondsRemaining()};
    // At most 600 rounds of 50 ms, about 30 seconds for a movie of one second, so a device that
    // never finishes fails the test instead of hanging it.
    for (int tick = 0; tick < 600 && _panel->GetState() == PLAYING_VIDEO; ++tick) {
        // No program loop runs here, so the messages waiting for the windows are handled by hand.
        PumpPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        _panel->Step();
        // The last step leaves the playing state, and a time read after that would no longer
        // belong to the countdown.
        if (_panel->GetState() == PLAYING_VIDEO) left.push_back(_panel->GetSecondsRemaining());
    }
    EXPECT_EQ(left.front(), 1);
    // Sorted when read backwards means that the time never rises; repeated values such as 1, 1, 0
    // are fine.
    EXPECT_TRUE(std::is_sorted(left.rbegin(), left.rend())) << testing::PrintToString(left);
    EXPECT_EQ(_panel->GetState(), IDLE);
    // Leaves room for a few of the 25 frames to be missed on a slow machine.
    EXPECT_GE(_panel->GetFramesSent(), 20);
    EXPECT_EQ(_panel->GetStatusText(), Text(ids::kOutputFinished));
    EXPECT_FALSE(_panel->IsPlayingResult());
    EXPECT_FALSE(screen->IsFullScreen());
    // The movie went to the device: the make wrote nothing, and says so.
    EXPECT_EQ(_panel->MeasureTotalSize(), 0);
}

// A recorder's start takes seconds of prerolls: while it is under way the status already says
// that the movie goes out to the device, not what the make did last.
TEST_F(VideoConformerWindowTest, TheStatusSaysTheMovieGoesOutWhileTheDeviceStarts) {
    FW_REQUIRE_FFMPEG();
    class Screen : public OutputterVGA {
    public:
        // Reads the status at the moment the device is told to play, before the real start, which
        // is the text a user would see during a long preroll.
        bool Play() override {
            status_at_start = panel ? panel->GetStatusText() : std::string();
            return OutputterVGA::Play();
        }
        Conformer* panel = nullptr;
        std::string status_at_start;
    };
    RefPtr<Screen> screen(new Screen);
    screen->panel = _panel.get();
    // Has to happen before StartOutput(), so that the panel plays to this device.
    GetOutputManager()->SetCurrent(screen.Get());
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.with_audio = true;
    spec.frames = 25;
    RefPtr<Clip> clip = Scene::CreateClipForFile(test::MakeNumberedVideo(spec).string(), track::kVideo1);
    ASSERT_TRUE(clip);
    RefPtr<ClipList> movie(new ClipList);
    movie->AddTail(clip.Get());
    movie->UpdateTimes();
    _panel->SetMakeList(movie.Get());
    // Sets a leftover text from the make, which the start of the output must replace before Play()
    // is reached.
    _panel->SetStatus(Text(ids::kMakeRenderingSegments), false, true);
    ASSERT_TRUE(_panel->StartOutput()) << _panel->GetStatusText();
    EXPECT_EQ(screen->status_at_start, _panel->GetPlayingText());
    _panel->StopPlayingResult();
    // Takes the test's device out of the manager before the local reference to it ends.
    GetOutputManager()->SetCurrent(nullptr);
}

// A device that plays one rendered file is given the file that the make wrote, not the name the
// panel has moved on to for its next make.
TEST_F(VideoConformerWindowTest, TheDeviceIsGivenTheFileTheMakeWrote) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.with_audio = true;
    spec.frames = 25;
    const std::filesystem::path source = test::MakeNumberedVideo(spec);
    RefPtr<Clip> clip = Scene::CreateClipForFile(source.string(), track::kVideo1);
    ASSERT_TRUE(clip);
    // The clip goes into the movie's own list this time, because the name under test comes from a
    // make and not from a list handed to the panel.
    _movie->GetClipList()->AddTail(clip.Get());
    _movie->GetClipList()->UpdateTimes();
    _panel->Refresh();
    _panel->StartMake();
    // Remembered now, because preparing the panel again changes what GetOutputFileName() returns.
    const std::string made = _panel->GetOutputFileName();
    // The make's first step prepares the panel again, which names the next make's file.
    _panel->Initialize(true);
    EXPECT_NE(_panel->GetOutputFileName(), made);
    // A copy of the source takes the place of the rendering, which keeps the test short.
    // Overwriting is allowed in case the make has already created the working file.
    std::filesystem::copy_file(source, _panel->WorkingFile(), std::filesystem::copy_options::overwrite_existing);
    // Finishing must turn the working file into the one named when the make began, as the next
    // check confirms.
    ASSERT_TRUE(_panel->FinishFile()) << _panel->GetStatusText();
    ASSERT_TRUE(std::filesystem::exists(made));
    ASSERT_TRUE(_panel->StartOutput()) << _panel->GetStatusText();
    VideoPlayee* playee = _panel->GetPlayee(false);
    ASSERT_NE(playee, nullptr);
    // Had the panel used its current name, the device would be asked for a file of a make that has
    // not taken place.
    EXPECT_EQ(playee->GetName(), made);
    _panel->StopPlayingResult();
}

}  // namespace
}  // namespace fw
