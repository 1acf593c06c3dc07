/*
 * Tests two outputters for one card: OutputterVrVfw, which sends the card's driver a play list of
 * file segments, and OutputterVrWdm, which plays through a graph that needs the card's renderer.
 * Both take the movie through SetClipList, once for pictures and once for sound; the second then
 * needs LoadClips before it can play. Simulated cards record what they are told and write what
 * they play to a file, whose decoded frame numbers show whether the movie came through whole and
 * in order. The first outputter's driver is static state, so the fixture releases it after each
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/capture/boards/board_outputters.h"
#include "app/capture/boards/outputter_vr.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/graph/graph_controller.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/render/compressor_list.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/modules.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/simulated_vr10_mci.h"
#include "support/test_home.h"

namespace fw {
namespace {

class Vr10OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        test::StartTestUi();
        CloseRegistry();
        _settings.Load();
        // The card's compressor is offered without the card's codec when all devices are asked for.
        _settings.SetInt(HKEY_CURRENT_USER, Settings::GetPreferencesSection(), "All devices", 1);
        // The settings are published after "All devices" is switched on and before the modules
        // start, so code that looks them up from here on finds the option set.
        SetSettings(&_settings);
        ASSERT_TRUE(StartModules(_settings));
        DeleteCompressors();
        Timecode::SetStandardRate(true);
        ASSERT_TRUE(_owner.CreateEx(0, WC_DEFAULT, "player", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 320},
                                    nullptr, 0));
    }
    void TearDown() override {
        // The driver belongs to the class and not to one outputter, so it can outlive the pointers
        // in the test body. It is released while the window given to the outputters still exists.
        OutputterVrVfw::ReleaseDriver();
        _owner.DestroyWindow();
        DeleteCompressors();
        SetSettings(nullptr);
        CloseRegistry();
    }
    // Makes a file whose pictures are numbered from first. Mjpeg(15) and Mjpeg(10, 15) carry 0 to
    // 14 and 15 to 24, so played one after the other they read as a single run of 25.
    std::filesystem::path Mjpeg(int frames, int first = 0) {
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviMjpeg;
        spec.frames = frames;
        spec.first_number = first;
        spec.width = 384;  // a picture size of the card's
        spec.height = 288;
        return test::MakeNumberedVideo(spec);
    }
    // Puts the files one after another on the first video track. A file that yields no clip is
    // reported and left out; the check is an EXPECT because a gtest ASSERT can't be used in a
    // function that returns a value. The times are updated once, after the last clip is in.
    RefPtr<ClipList> Movie(std::initializer_list<std::filesystem::path> files) {
        RefPtr<ClipList> movie = new ClipList;
        for (const std::filesystem::path& file : files) {
            RefPtr<Clip> clip = Scene::CreateClipForFile(file.string(), track::kVideo1);
            EXPECT_TRUE(clip);
            if (clip)
                movie->AddTail(clip.Get());
        }
        movie->UpdateTimes();
        return movie;
    }

    test::TestHome _home;
    Settings _settings;
    CWnd _owner;
};

TEST_F(Vr10OutputTest, TheCardPlaysTheMoviesListThroughItsDriver) {
    test::SimulatedVr10Mci card(_home.Root());
    RefPtr<OutputterVrVfw> vr = new OutputterVrVfw;
    EXPECT_EQ(vr->GetType(), Outputter::kVrVfw);
    EXPECT_EQ(vr->GetName(), "Talverne VR10");
    EXPECT_TRUE(vr->PlaysTimeline());
    const std::filesystem::path first = Mjpeg(15), second = Mjpeg(10, 15);
    EXPECT_TRUE(vr->CanPlayFile(first.string()));
    test::VideoSpec dv;
    dv.format = test::VideoFormat::kAviDvType2;
    EXPECT_FALSE(vr->CanPlayFile(test::MakeNumberedVideo(dv).string()));

    // Giving the outputter its window is what opens the driver, and Open then opens the device.
    // The simulated card has to exist before that, and the size it is sent is that of the 400x320
    // owner window.
    EXPECT_FALSE(OutputterVrVfw::IsDriverOpen());
    vr->SetVideoWindow(&_owner);
    EXPECT_TRUE(OutputterVrVfw::IsDriverOpen());
    ASSERT_TRUE(vr->Open());
    EXPECT_TRUE(card.IsOpen());
    EXPECT_EQ(card.Count("Open(0x30000, style 0x40000000, parent 1)"), 1);
    EXPECT_EQ(card.Count("Put(400x320)"), 1);
    EXPECT_EQ(card.Count("Set(time format 0)"), 1);

    RefPtr<ClipList> movie = Movie({first, second});
    ASSERT_TRUE(vr->ListReset());
    ASSERT_TRUE(vr->SetClipList(movie.Get(), Outputter::kVideoList));
    ASSERT_TRUE(vr->SetClipList(movie.Get(), Outputter::kAudioList));
    // The sound's segments are typed as sound and start the list's time again.
    EXPECT_EQ(card.Count("List.Add(vids, 0, 600)"), 1);
    EXPECT_EQ(card.Count("List.Add(vids, 600, 1000)"), 1);
    EXPECT_EQ(card.Count("List.Add(auds, 0, 600)"), 1);
    EXPECT_EQ(card.Count("List.Add(auds, 600, 1000)"), 1);
    EXPECT_EQ(card.PlayListSize(), 4);

    // After a reset the seek is sent even to where the card stands; then the same place sends nothing.
    card.ClearLog();
    ASSERT_TRUE(vr->Seek(0, 2));
    EXPECT_EQ(card.Count("Seek(0)"), 1);
    ASSERT_TRUE(vr->Seek(0, 2));
    // The open-ended text counts a seek to any place, so one sent somewhere other than 0 would
    // show up too.
    EXPECT_EQ(card.Count("Seek("), 1);
    // Inexact seeking is switched on and off only on a change; switching it on seeks again.
    ASSERT_TRUE(vr->Seek(5, 0));
    EXPECT_EQ(card.Count("Set(seek exactly off)"), 1);
    // Frame 5 at 40 ms a frame is 200.
    EXPECT_EQ(card.Count("Seek(200)"), 1);
    EXPECT_FALSE(card.SeeksExactly());
    ASSERT_TRUE(vr->Seek(0, 2));
    EXPECT_EQ(card.Count("Set(seek exactly on)"), 1);
    EXPECT_EQ(card.Count("Seek(200)"), 2);  // the stored place, as the mode switched
    // The mode switch by itself would leave the card at frame 5. This is the second Seek(0) since
    // the log was cleared, and it does the actual rewind.
    EXPECT_EQ(card.Count("Seek(0)"), 2);
    EXPECT_TRUE(card.SeeksExactly());

    vr->ShowOverlay();
    EXPECT_EQ(card.Count("Window(8)"), 1);
    EXPECT_EQ(card.Count("Update(0x42424242)"), 1);
    ASSERT_TRUE(vr->Play());
    EXPECT_TRUE(vr->IsPlaying());
    // No position is asked for while waiting here: the playing state has to end without it, within
    // 800 passes.
    for (int i = 0; i < 800 && vr->IsPlaying(); ++i)
        Clock::SleepMs(5);
    EXPECT_FALSE(vr->IsPlaying());
    Timecode end = 0;
    vr->GetPosition(&end);
    // At the end the position equals the movie's length, one past the last frame, which is number
    // 24.
    EXPECT_EQ(end, 25);
    ASSERT_TRUE(vr->Stop());
    ASSERT_TRUE(vr->Close());
    EXPECT_FALSE(card.IsOpen());
    // A command to a closed device is refused by the card.
    EXPECT_FALSE(vr->UpdateWindowPosition());
    EXPECT_NE(vr->GetLastResult(), 0);

    // What the card played is the movie: both clips' pictures in order.
    const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(card.OutputFile());
    ASSERT_EQ(numbers.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(numbers[static_cast<size_t>(i)], i);
}

TEST_F(Vr10OutputTest,
       EntriesTheCardRefusesAndPathsTooLongForItsRecordAreReportedAndNothingPlaysWithoutADriver) {
    // With no card installed the window opens no driver, yet Open returns true. Its result is
    // therefore no proof of a card; IsDriverOpen tells the two cases apart.
    RefPtr<OutputterVrVfw> alone = new OutputterVrVfw;
    alone->SetVideoWindow(&_owner);
    EXPECT_FALSE(OutputterVrVfw::IsDriverOpen());
    EXPECT_TRUE(alone->Open());  // every message fails silently
    EXPECT_FALSE(alone->IsPlaying());

    test::SimulatedVr10Mci card(_home.Root());
    RefPtr<OutputterVrVfw> vr = new OutputterVrVfw;
    vr->SetVideoWindow(&_owner);  // the driver is opened now that it is installed
    ASSERT_TRUE(OutputterVrVfw::IsDriverOpen());
    ASSERT_TRUE(vr->Open());
    ASSERT_TRUE(vr->ListReset());
    ASSERT_TRUE(vr->ListBegin());
    const std::filesystem::path text = _home.Root() / "notes.txt";
    std::ofstream(text) << "not a movie";
    // ListAdd takes its times in units of 100 ns, not in the card's milliseconds, so 10000000 is
    // one second.
    EXPECT_FALSE(vr->ListAdd(text.string(), 0, 10000000, 0));
    EXPECT_EQ(card.Count("refused"), 1);
    // The file's name alone runs to 300 characters before the extension. No such file is made; the
    // length is what the case is about.
    const std::string deep = (_home.Root() / std::string(300, 'a')).string() + ".avi";
    EXPECT_FALSE(vr->ListAdd(deep, 0, 10000000, 0));
    // A good entry is still taken after two failed ones, so a failure does not spoil the list
    // being built, and the card ends up with exactly one entry. Five frames last 0.2 s, hence
    // 2000000.
    EXPECT_TRUE(vr->ListAdd(Mjpeg(5).string(), 0, 2000000, 0));
    ASSERT_TRUE(vr->ListEnd());
    EXPECT_EQ(card.PlayListSize(), 1);
    ASSERT_TRUE(vr->Close());
}

TEST_F(Vr10OutputTest, TheCardsRendererPutsTheMovieOutInTheSettingsStandardForTheLengthOfItsPictures) {
    // The standard is set before the graph is loaded; the card is asked for it further down to
    // show that the setting got there.
    _settings.SetVideoStandard(1);
    test::SimulatedVr10Renderer card(_home.Root());
    // The card's engine capturer brings it into the output list.
    RefPtr<Outputter> listed = CreateBoardOutputter(MakeGuid("{E68DB32F-6589-4A8B-83AE-21F9A1A71A8A}"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->GetType(), Outputter::kVrWdm);
    EXPECT_EQ(listed->GetName(), "Talverne VR10");
    RefPtr<OutputterVrWdm> vr = new OutputterVrWdm;
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    spec.frames = 25;
    spec.width = 384;
    spec.height = 288;
    spec.with_audio = true;
    const std::filesystem::path movie_file = test::MakeNumberedVideo(spec);
    // Reusing the spec with fewer frames gives a file whose sound covers 10 frames, to be set
    // against the 25 pictures of the movie.
    spec.frames = 10;
    const std::filesystem::path short_sound = test::MakeNumberedVideo(spec);
    EXPECT_TRUE(vr->CanPlayFile(movie_file.string()));
    // There is no graph before LoadClips, so Play is refused.
    EXPECT_FALSE(vr->Play());
    RefPtr<ClipList> movie = Movie({movie_file}), sound = Movie({short_sound});
    vr->SetVideoWindow(&_owner);
    ASSERT_TRUE(vr->Open());
    ASSERT_TRUE(vr->ListReset());
    // Both lists have to be in place before LoadClips, which builds the graph from them.
    ASSERT_TRUE(vr->SetClipList(movie.Get(), Outputter::kVideoList));
    ASSERT_TRUE(vr->SetClipList(sound.Get(), Outputter::kAudioList));
    ASSERT_TRUE(vr->LoadClips());
    ASSERT_TRUE(vr->IsReady());
    // A copy has the base's fields, the video window among them, and no graph.
    RefPtr<OutputterVrWdm> copy = vr->Clone();
    EXPECT_FALSE(copy->IsReady());
    EXPECT_EQ(copy->GetName(), vr->GetName());
    EXPECT_EQ(copy->GetType(), Outputter::kVrWdm);
    EXPECT_EQ(copy->GetVideoWindow(), &_owner);
    // Sound and pictures of different lengths: the movie plays for its pictures.
    EXPECT_EQ(vr->GetController()->GetDuration(), 25);
    EXPECT_EQ(card.Standard(), 0x10);   // PAL
    EXPECT_EQ(card.RoutedOutput(), 0);  // composite
    EXPECT_EQ(card.RoutedInput(), 1);   // from the card's decoder
    ASSERT_TRUE(vr->Seek(0, 2));
    ASSERT_TRUE(vr->Play());
    // The position is asked on each pass while waiting, and the cap of 3000 passes turns playback
    // that never ends into a failed check.
    for (int i = 0; i < 3000 && vr->IsPlaying(); ++i) {
        vr->GetPosition(nullptr);
        Clock::SleepMs(5);
    }
    EXPECT_FALSE(vr->IsPlaying());
    ASSERT_TRUE(vr->Close());
    EXPECT_FALSE(vr->IsReady());
    // Close takes the graph away, and a rewind without one returns false.
    EXPECT_FALSE(vr->Seek(0, 2));
    const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(card.OutputFile());
    ASSERT_EQ(numbers.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(numbers[static_cast<size_t>(i)], i);
}

TEST_F(Vr10OutputTest, SVideoIsRoutedWhereTheCardHasItAndCompositeOtherwise) {
    // Output 1 is chosen when the card has S-Video and the setting is 1. The third row asks for
    // S-Video on a card that lacks it: the load still succeeds and the route falls back to 0.
    struct Row {
        bool card_has_svideo;
        int setting;
        long routed;
    } rows[] = {{true, 1, 1}, {true, 0, 0}, {false, 1, 0}};
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    spec.frames = 5;
    spec.with_audio = true;
    // One clip list serves all the rows; each row's outputter loads it anew, as pictures and as
    // sound.
    RefPtr<ClipList> movie = Movie({test::MakeNumberedVideo(spec)});
    for (const Row& row : rows) {
        _settings.SetInt(HKEY_CURRENT_USER, "Make Video", "VR10 Video output", row.setting);
        // Each row gets its own card, made after the setting is written and before the outputter.
        // The card dies with the loop body, which is why the outputter after the loop finds no
        // renderer.
        test::SimulatedVr10Renderer card(_home.Root(), row.card_has_svideo);
        RefPtr<OutputterVrWdm> vr = new OutputterVrWdm;
        vr->SetVideoWindow(&_owner);
        ASSERT_TRUE(vr->SetClipList(movie.Get(), Outputter::kVideoList));
        ASSERT_TRUE(vr->SetClipList(movie.Get(), Outputter::kAudioList));
        ASSERT_TRUE(vr->LoadClips());
        EXPECT_EQ(card.RoutedOutput(), row.routed) << row.card_has_svideo << " " << row.setting;
        ASSERT_TRUE(vr->Close());
    }
    // Without the card's renderer the graph is not built and the outputter stays closed.
    RefPtr<OutputterVrWdm> vr = new OutputterVrWdm;
    vr->SetVideoWindow(&_owner);
    ASSERT_TRUE(vr->SetClipList(movie.Get(), Outputter::kVideoList));
    ASSERT_TRUE(vr->SetClipList(movie.Get(), Outputter::kAudioList));
    // A missing card shows up here and not earlier: both SetClipList calls above succeed without
    // one.
    EXPECT_FALSE(vr->LoadClips());
    EXPECT_FALSE(vr->IsReady());
}

}  // namespace
}  // namespace fw
