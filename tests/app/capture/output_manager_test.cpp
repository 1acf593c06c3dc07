/*
 * Checks which play-out devices are listed and how the computer's screen behaves as one of them.
 * The first fixture runs the output manager on settings of its own with no hardware, following the
 * choice from the settings through the manager to the movie playee and back. The second builds
 * real graphs from generated movies and takes the screen through loading, seeking, playing and
 * closing. The last two tests use the same movies to check how the mix of files in a movie decides
 * the compression of its format.
 */
#include "app/capture/output_manager.h"

#include <gtest/gtest.h>

#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/capture/output_fixture.h"
#include "app/capture/outputter_vga.h"
#include "app/foundation/app_services.h"
#include "app/foundation/output_settings.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/modules.h"
#include "app/shell/player/video_playee.h"
#include "platform/system/registry.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

class OutputManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A registry left open is closed before the settings are loaded, so they are read afresh
        // under this test's home.
        CloseRegistry();
        _settings.Load();
        SetSettings(&_settings);
        RegisterShippedModules();
    }
    // The managers go while the settings are still in place. The global settings pointer is
    // cleared after them, because it points at a member of this fixture that is about to be
    // destroyed.
    void TearDown() override {
        DestroyOutputManager();
        DestroyDeckHolder();
        DestroyCaptureManager();
        SetSettings(nullptr);
        CloseRegistry();
    }

    test::TestHome _home;
    Settings _settings;
};

TEST_F(OutputManagerTest, WithoutHardwareOnlyTheScreenIsListedAndBecomesTheRememberedChoice) {
    _settings.SetMakeVideoDevice(Outputter::kDv1394);  // a camcorder that is no longer plugged in
    // Looking for the manager does not create one; the Get call below does.
    EXPECT_EQ(FindOutputManager(), nullptr);
    OutputManager* manager = GetOutputManager();
    ASSERT_EQ(manager->GetCount(), 1);
    Outputter* screen = manager->GetAt(0);
    EXPECT_EQ(screen->GetType(), Outputter::kScreen);
    // Indexes run from 0 to the count less one, and anything outside gives null and not an error.
    EXPECT_EQ(manager->GetAt(-1), nullptr);
    EXPECT_EQ(manager->GetAt(1), nullptr);
    EXPECT_EQ(manager->FindByName(screen->GetName()), screen);
    EXPECT_EQ(manager->FindByName("computer screen"), nullptr);
    EXPECT_EQ(manager->FindByType(Outputter::kDv1394), nullptr);

    VideoPlayee playee(VideoPlayee::kId, nullptr, nullptr, nullptr);
    // Asking for the outputter is what settles the choice. The remembered DV device is not in the
    // list, so the screen is taken and written back to the settings, as the checks below read.
    EXPECT_EQ(manager->GetOutputter(), screen);
    EXPECT_EQ(playee.GetOutputter(), screen);  // the movie plays out through the new choice
    EXPECT_EQ(_settings.GetMakeVideoDevice(), Outputter::kScreen);
    EXPECT_EQ(manager->GetCurrentType(), Outputter::kScreen);
    // The screen records to no tape, so the play-out preroll default follows it.
    EXPECT_EQ(GetSettings()->GetPausePlayPreroll(), 0);

    // A rebuild forgets the choice until it is asked for again.
    manager->BuildList();
    EXPECT_EQ(manager->GetCount(), 1);
    // The rebuild may have replaced the outputters, so the earlier pointer is not used again and
    // only the type is compared.
    Outputter* again = manager->GetOutputter();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetType(), Outputter::kScreen);
}

TEST_F(OutputManagerTest, WithoutAManagerThePrerollIsThatOfATapeDevice) {
    // No manager is created in this test, so there is no current device to ask. The 1900 is also
    // the default the DV outputter gives, whereas the screen gives 0.
    EXPECT_EQ(GetSettings()->GetPausePlayPreroll(), 1900);
}

// The screen's picture comes from a real graph over a real window.
class ScreenOutputTest : public test::OutputFixture {
protected:
    // The screen's graph draws into the window that the base class destroys, so it has to be
    // closed first.
    void TearDown() override {
        _screen.Close();
        OutputFixture::TearDown();
    }

    OutputterVGA _screen;
};

TEST_F(ScreenOutputTest, PlaysFullScreenPauseKeepsItAndStopLeavesIt) {
    RefPtr<ClipList> movie = Movie({MakeFile(test::VideoFormat::kAviDvType2, 25)});
    // What the movie playee does with a device.
    _screen.SetVideoWindow(&_owner);
    // A refused Play must also leave a reason in the status text, which a successful load clears
    // again.
    EXPECT_FALSE(_screen.Play());  // nothing built yet
    EXPECT_FALSE(_screen.GetStatusText().empty());
    ASSERT_TRUE(_screen.Open());
    ASSERT_TRUE(_screen.ListReset());
    ASSERT_TRUE(_screen.SetClipList(movie.Get(), Outputter::kVideoList));
    ASSERT_TRUE(_screen.SetClipList(movie.Get(), Outputter::kAudioList));
    // The sound is a copy on the first audio track; the caller's clip stays where it was.
    ASSERT_EQ(_screen.GetClipList().GetCount(), 2u);
    EXPECT_EQ(movie->GetClipByIndex(0, false)->GetTrack(), track::kVideo1);
    ASSERT_TRUE(_screen.LoadClips());
    ASSERT_TRUE(_screen.IsReady());
    EXPECT_TRUE(_screen.GetStatusText().empty());
    EXPECT_EQ(_screen.GetDuration(), 25);

    // The movie has 25 frames, numbered 0 to 24, so a seek to 100 lands on 24.
    EXPECT_TRUE(_screen.Seek(100, 2));  // past the end: the last frame
    // Starts at a value no seek can give, so a call that wrote nothing would be noticed.
    Timecode position = -1;
    _screen.GetPosition(&position);
    EXPECT_EQ(position, 24);
    EXPECT_TRUE(_screen.Seek(0, 2));

    // Play enters full screen, Pause halts the movie but stays there, and only Stop returns to the
    // window.
    ASSERT_TRUE(_screen.Play());
    EXPECT_TRUE(_screen.IsFullScreen());
    EXPECT_TRUE(_screen.IsPlaying());
    EXPECT_TRUE(_screen.Pause());
    EXPECT_TRUE(_screen.IsFullScreen());
    EXPECT_FALSE(_screen.IsPlaying());
    EXPECT_TRUE(_screen.Stop());
    EXPECT_FALSE(_screen.IsFullScreen());
    // With the display in its theatre mode the picture already goes to the television full size.
    _settings.SetMonitorConfiguration(2);
    ASSERT_TRUE(_screen.Play());
    EXPECT_FALSE(_screen.IsFullScreen());
    EXPECT_TRUE(_screen.Stop());
    _settings.SetMonitorConfiguration(0);

    // Close drops the graph and the clips together, so the duration falls to 0 and the lists must
    // be set again before another load.
    EXPECT_TRUE(_screen.Close());
    EXPECT_FALSE(_screen.IsReady());
    EXPECT_EQ(_screen.GetDuration(), 0);
    EXPECT_EQ(_screen.GetClipList().GetCount(), 0u);
}

TEST_F(ScreenOutputTest, WithoutAVideoWindowLoadingFailsAndLeavesNothingBuilt) {
    RefPtr<ClipList> movie = Movie({MakeFile(test::VideoFormat::kAviDvType2, 10)});
    ASSERT_TRUE(_screen.SetClipList(movie.Get(), Outputter::kVideoList));
    EXPECT_FALSE(_screen.LoadClips());
    EXPECT_FALSE(_screen.IsReady());
    // The failed load also throws away the clip list set above.
    EXPECT_EQ(_screen.GetClipList().GetCount(), 0u);
    EXPECT_FALSE(_screen.Seek(0, 2));
    EXPECT_FALSE(_screen.Stop());
}

// Each scene's time counts for the compressor that takes its file: DV files for DV, MPEG files for
// the MPEG compressor, MJPEG files for the one their file matches.
TEST_F(ScreenOutputTest, TheCompressorShareIsTheSceneTimeEachCompressorTakes) {
    const std::string dv = MakeFile(test::VideoFormat::kAviDvType2, 10);
    const std::string mjpeg = MakeFile(test::VideoFormat::kAviMjpeg, 10);
    const std::string mpeg = MakeFile(test::VideoFormat::kMpeg2Program, 10);
    // Four scenes of 10 frames each make 40 in all: DV has 20 of them, or 50 percent, and the
    // other two kinds have 10 each, or 25 percent.
    RefPtr<ClipList> movie = Movie({dv, dv, mjpeg, mpeg});
    Compressor* const mpeg_compressor = GetCompressors().FindMpeg();
    ASSERT_NE(mpeg_compressor, nullptr);
    struct Case {
        std::string compressor;
        int share;
    };
    // The MJPEG scene counts for one MJPEG compressor only, so the other gets 0. A name that
    // matches no compressor also gives 0 and not an error.
    for (const Case& c : {Case{"DV", 50}, Case{"PICVIDEO MJPEG", 25}, Case{mpeg_compressor->GetName(), 25},
                          Case{"VR10 MJPEG", 0}, Case{"no such compressor", 0}}) {
        SCOPED_TRACE(c.compressor);
        EXPECT_EQ(movie->GetCompressorShare(c.compressor), c.share);
    }
    RefPtr<ClipList> empty = new ClipList;
    // An empty movie has no total time to take a share of, and the answer is 0.
    EXPECT_EQ(empty->GetCompressorShare("DV"), 0);
}

TEST_F(ScreenOutputTest, TheMovieFormatUsesTheCompressionMostOfTheMovieIsMadeOf) {
    const std::string dv = MakeFile(test::VideoFormat::kAviDvType2, 10);
    const std::string mjpeg = MakeFile(test::VideoFormat::kAviMjpeg, 10);
    // With no movie, or one without scenes, there is nothing to weigh and DV is the fallback.
    EXPECT_EQ(OutputterVGA::ChooseCompression(nullptr), "DV");
    RefPtr<ClipList> empty = new ClipList;
    EXPECT_EQ(OutputterVGA::ChooseCompression(empty.Get()), "DV");
    // DV holds 20 of the 30 frames here; in the next movie MJPEG holds 20 of 30 and wins instead.
    RefPtr<ClipList> mostly_dv = Movie({dv, dv, mjpeg});
    EXPECT_EQ(OutputterVGA::ChooseCompression(mostly_dv.Get()), "DV");
    RefPtr<ClipList> mostly_mjpeg = Movie({mjpeg, mjpeg, dv});
    EXPECT_EQ(OutputterVGA::ChooseCompression(mostly_mjpeg.Get()), "PICVIDEO MJPEG");

    MovieFormat format;
    format.SetVideoStandard(MovieFormat::kPal);
    _screen.InitMovieFormat(format, mostly_mjpeg.Get());
    EXPECT_EQ(format.GetVideoCompression(false), "PICVIDEO MJPEG");
    EXPECT_EQ(format.GetVideoQuality(), 95);
    EXPECT_EQ(format.GetProfileName(), "MJPEG");
    EXPECT_EQ(format.GetWidth(), 720);
    EXPECT_EQ(format.GetStoredVideoDataRate(), 3600000);
    // Adjusting without a movie keeps the compression already chosen, while initializing without
    // one, as below, goes back to DV.
    _screen.AdjustMovieFormat(format, nullptr);
    EXPECT_EQ(format.GetVideoCompression(false), "PICVIDEO MJPEG");
    _screen.InitMovieFormat(format, nullptr);
    EXPECT_EQ(format.GetVideoCompression(false), "DV");

    EXPECT_TRUE(_screen.CanPlayFile(dv));
    EXPECT_FALSE(_screen.CanPlayFile((_home.Root() / "missing.avi").string()));
}

}  // namespace
}  // namespace fw
