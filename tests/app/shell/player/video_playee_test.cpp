/*
 * Checks how a video playee drives its output device, using a device that logs each request
 * instead of playing. Loading passes the clips on as separate video and audio lists and then
 * prepares the device, so the log shows both the order of the calls and the contents of the lists.
 * Further tests cover a device that is not ready, a playee whose device is gone, and refused
 * files. The last one turns to the base device class itself, with a simple tape deck whose playing
 * state the test sets by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../model/model_fixture.h"
#include "app/capture/outputter.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/shell/player/video_playee.h"

namespace fw::test {
namespace {

// A device that writes down what it is asked, in order, and plays the edit lists it is given.
class RecordingOutputter : public Outputter {
public:
    explicit RecordingOutputter(int32_t type = kScreen) { _type = type; }

    void SetVideoWindow(CWnd* window) override {
        // Logged before the base class is called, so the entry stands ahead of anything that call
        // might log.
        Note("window");
        Outputter::SetVideoWindow(window);
    }
    bool Open() override { return Note("open"); }
    bool Close() override { return Note("close"); }
    bool ListReset() override { return Note("reset"); }
    bool ListBegin() override { return Note("begin"); }
    // Entries go to the two lists and not to the steps, which is why "begin" and "end" stand side
    // by side in the expected order. Dividing by 400000 turns the duration back into frames at 25
    // a second: a clip of 50 frames arrives as 20,000,000 and is written as 50.
    bool ListAdd(const std::string& file, int64_t, int64_t duration, int kind) override {
        (kind == kVideoList ? video : audio).push_back(file + ":" + std::to_string(duration / 400000));
        return true;
    }
    bool ListEnd() override { return Note("end"); }
    bool LoadClips() override { return Note("load"); }
    // The question is logged whatever the answer, and the answer is the one the test can change.
    bool IsReady() override {
        Note("ready?");
        return ready;
    }
    void ApplySettings() override { Note("settings"); }
    void SetSeekMode(int mode) override { Note("mode " + std::to_string(mode)); }
    bool Seek(Timecode position, int precision) override {
        // The base class's position is set here, as nothing plays that could move it.
        _position = position;
        return Note("seek " + std::to_string(int32_t(position)) + " " + std::to_string(precision));
    }
    void ShowOverlay() override { Note("overlay"); }
    void HideOverlay() override { Note("hide"); }
    bool Play() override { return Note("play"); }
    bool CanPlayFile(const std::string& path) override { return path.ends_with(".dv"); }
    std::string GetCompressionName() override { return "DV"; }

    // Returns true so that an override can log its step and report success in one statement.
    bool Note(const std::string& step) {
        steps.push_back(step);
        return true;
    }

    std::vector<std::string> steps, video, audio;
    bool ready = true;
};

class VideoPlayeeTest : public ModelTest {
protected:
    // Three clips start together at 0 and last 50 frames, one on the video track and two on sound
    // tracks, so a correct split yields one video and two audio entries.
    VideoPlayeeTest() {
        _settings.SetVideoStandard(1);
        for (const auto& [track, path] : {std::pair{track::kVideo1, "/m/v.avi"}, std::pair{track::kAudio1, "/m/a.wav"},
                                          std::pair{track::kMusic, "/m/music.wav"}}) {
            _clips->AddTail(MakeClip(asset_type::kScene, 0, 50, track, path).Get());
        }
        _clips->UpdateTimes();
    }

    // Initialised before the constructor's body runs, which already adds clips to it.
    RefPtr<ClipList> _clips = new ClipList;
};

TEST_F(VideoPlayeeTest, LoadingSplitsTheMovieIntoAVideoAndAnAudioListForTheDevice) {
    RefPtr<RecordingOutputter> device = new RecordingOutputter;
    VideoPlayee playee(VideoPlayee::kId, _clips.Get(), nullptr, device.Get());
    ASSERT_TRUE(playee.Load(20));
    EXPECT_EQ(device->video, (std::vector<std::string>{"/m/v.avi:50"}));
    EXPECT_EQ(device->audio, (std::vector<std::string>{"/m/a.wav:50", "/m/music.wav:50"}));
    // The first begin and end pair is the video list, the second the audio list. Settings, seek
    // mode and the seek to the start position follow only after the device has said it is ready.
    const std::vector<std::string> expected{"window", "open",     "reset",  "begin",   "end",     "begin", "end",
                                            "load",   "ready?",   "settings", "mode 2", "seek 20 2", "overlay"};
    EXPECT_EQ(device->steps, expected);
    EXPECT_EQ(playee.GetPosition(), 20);
    EXPECT_FALSE(playee.IsValid()) << "the screen plays the movie rendered, not its timeline";
    MovieFormat format;
    ASSERT_TRUE(playee.DescribeFormat(format));
    // The name comes from the device's GetCompressionName().
    EXPECT_EQ(format.GetVideoCompression(false), "DV");
}

TEST_F(VideoPlayeeTest, ADeviceThatIsNotReadyIsClosedAndThePlayeeKeepsItsList) {
    RefPtr<RecordingOutputter> device = new RecordingOutputter;
    device->ready = false;
    VideoPlayee playee(VideoPlayee::kId, _clips.Get(), nullptr, device.Get());
    EXPECT_FALSE(playee.Load(0));
    EXPECT_EQ(device->steps.back(), "close");
    EXPECT_EQ(playee.GetClipList(), _clips.Get());
    EXPECT_EQ(playee.GetOutputter(), device.Get()) << "a later load may try again";
}

TEST_F(VideoPlayeeTest, AfterUnloadEveryOperationGivesItsAnswerWithoutADevice) {
    RefPtr<RecordingOutputter> device = new RecordingOutputter;
    VideoPlayee playee(VideoPlayee::kId, _clips.Get(), nullptr, device.Get());
    ASSERT_TRUE(playee.Load(5));
    playee.Unload();
    EXPECT_EQ(device->steps.back(), "close");
    EXPECT_EQ(playee.GetOutputter(), nullptr);
    EXPECT_NE(playee.GetClipList(), _clips.Get()) << "a new empty list";
    // Clearing the log leaves only what the calls after the unload might send to the old device.
    device->steps.clear();
    playee.Play();
    playee.ExecuteSeek(30, 2, 1);
    EXPECT_TRUE(device->steps.empty());
    EXPECT_FALSE(playee.Load(0));
    // The recorder would accept a .dv name, so the refusal here comes from having no device.
    EXPECT_FALSE(playee.SetName("/m/x.dv"));
    EXPECT_EQ(playee.GetMediaPosition(), 0);
    EXPECT_EQ(playee.Custom1(50), 0);
    EXPECT_EQ(playee.Custom2(0), 0);
    EXPECT_FALSE(playee.IsValid());
    MovieFormat format;
    EXPECT_FALSE(playee.DescribeFormat(format));
    EXPECT_TRUE(playee.GetDescription().empty());
    // With no device, scanning and rewinding are still allowed, and the playee counts as being at
    // its end.
    EXPECT_TRUE(playee.CanScan());
    EXPECT_TRUE(playee.CanRewind());
    EXPECT_TRUE(playee.CheckEnd());
    EXPECT_FALSE(playee.EnterFullScreen());
    EXPECT_EQ(playee.GetTypeName(), "VideoPlayee");
}

TEST_F(VideoPlayeeTest, TheDeviceRefusesAFileItCannotPlay) {
    RefPtr<RecordingOutputter> device = new RecordingOutputter;
    VideoPlayee playee(VideoPlayee::kId, _clips.Get(), nullptr, device.Get());
    // The recorder takes only names ending in .dv; the refusal leaves the clip list as it was.
    EXPECT_FALSE(playee.SetName("/m/clip.avi"));
    EXPECT_EQ(playee.GetClipList(), _clips.Get());
    EXPECT_FALSE(playee.SetName(HomePath("missing.dv"))) << "no clip can be made of a missing file";
    // The exchange hands back the device that was in place.
    RefPtr<Outputter> previous = playee.SetOutputter(nullptr);
    EXPECT_EQ(previous.Get(), device.Get());
}

// A deck that records what it plays.
class TapeOutputter : public Outputter {
public:
    // This answer alone gives the deck a preroll of 1900, where the plain device has 0.
    bool CanRecordToTape() override { return true; }
    bool IsPlaying() override { return playing; }
    bool playing = false;
};

TEST_F(VideoPlayeeTest, TheBaseDeviceKeepsItsListsAndLetsATapeBeMovedOnlyWhenNotRecording) {
    RefPtr<RecordingOutputter> device = new RecordingOutputter;
    RefPtr<ClipList> empty = new ClipList;
    // The qualified call runs the base class's own SetClipList, yet the virtual calls inside it
    // still reach the recorder. An empty list is therefore opened and closed with no entry
    // between, and counts as a success.
    EXPECT_TRUE(device->Outputter::SetClipList(empty.Get(), Outputter::kVideoList));
    EXPECT_EQ(device->steps, (std::vector<std::string>{"begin", "end"}));
    Outputter plain;
    EXPECT_EQ(plain.GetDefaultPausePlayPreroll(), 0);
    EXPECT_TRUE(plain.IsAviOutput()) << "no compression name: an AVI file";
    EXPECT_FALSE(plain.IsMpegOutput());
    EXPECT_FALSE(plain.LoadFile(HomePath("missing.avi")));

    TapeOutputter deck;
    EXPECT_EQ(deck.GetDefaultPausePlayPreroll(), 1900);
    // Playing alone does not block a seek. Playing with automatic recording switched on does, and
    // stopping the deck frees it again although the setting stays on.
    deck.playing = true;
    EXPECT_TRUE(deck.CanSeek());
    _settings.SetAutoRecord(1);
    EXPECT_FALSE(deck.CanSeek());
    EXPECT_FALSE(deck.CanGoToStart());
    deck.playing = false;
    EXPECT_TRUE(deck.CanSeek());
}

}  // namespace
}  // namespace fw::test
