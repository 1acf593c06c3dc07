/*
 * Plays numbered DV movies through the Quillon box and the Ostrak card and checks what their
 * simulated renderers received. A test creates the sinks, sets a size limit where it needs one,
 * loads a clip list, plays or seeks, and closes the outputter. The sinks record calls, picture
 * size and raw video and sound; the raw video is then wrapped by ffmpeg so that the number shown
 * in each frame can be read back. Seeking, volume, movie format and fitted picture sizes are
 * checked too.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/capture/boards/outputter_ostrak.h"
#include "app/capture/boards/outputter_quillon.h"
#include "app/capture/output_fixture.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/graph/graph_controller.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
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
#include "support/simulated_box_sinks.h"
#include "support/test_home.h"

namespace fw {
namespace {

// Adds to the shared output fixture what the two kinds of box need: DV movies, the Quillon's size
// limit and a way to read back the pictures that were put out.
class BoxOutputTest : public test::OutputFixture {
protected:
    static std::string DvMovie(int frames) { return MakeFile(test::VideoFormat::kAviDvType2, frames); }
    // The box's software keeps its limit under its own key.
    void SetLimit(int value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Talverne Systems\\QDX", 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD dword = static_cast<DWORD>(value);
        // The length of 4 is the size of the DWORD passed, as REG_DWORD requires.
        RegSetValueEx(key, "MaxResUncompressed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4);
        RegCloseKey(key);
    }
    // The frame numbers of what the box's renderer received, read by ffmpeg from the raw frames.
    std::vector<int> ReceivedNumbers(const test::SimulatedBoxSinks& sinks, const std::filesystem::path& raw) {
        // The raw file has no header, so its pixel format is worked out from what the renderer was
        // connected with: two packed YUV codes, 32-bit RGB, or 24-bit RGB for anything else. The
        // RGB pictures are stored bottom row first and are flipped; the YUV ones are not.
        const DWORD fourcc = sinks.VideoFourcc();
        std::string format = "bgr24";
        bool flip = false;
        if (fourcc == 0x32595559)
            format = "yuyv422";
        else if (fourcc == 0x59565955)
            format = "uyvy422";
        else if (sinks.VideoBitCount() == 32)
            format = "bgra", flip = true;
        else
            flip = true;
        const std::string size =
            std::to_string(sinks.VideoWidth()) + "x" + std::to_string(sinks.VideoHeight());
        const std::filesystem::path avi = _home.Root() / "received.avi";
        // Options before -i describe the headerless input, so size, pixel format and rate have to
        // stand there. The flip and the output codec come after it.
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                         format,   "-s", size,    "-r", "25", "-i",       raw.string()};
        if (flip)
            argv.insert(argv.end(), {"-vf", "vflip"});
        // Uncompressed output keeps the drawn frame numbers free of further coding loss.
        argv.insert(argv.end(), {"-c:v", "rawvideo", "-pix_fmt", "bgr24", avi.string()});
        const test::ToolResult made = test::RunTool(argv);
        EXPECT_TRUE(made.ok()) << made.output;
        return test::ReadFrameNumbersWithFfmpeg(avi);
    }
    // Plays the loaded movie to its end.
    void PlayThrough(Outputter& box, GraphController* controller) {
        // Starts from the first frame, so the received numbers begin at 0.
        ASSERT_TRUE(box.Seek(0, 2));
        // A fatal failure in a called function returns only from that function; this wrapper ends
        // PlayThrough as well, so Stop is not tried after a failed playback.
        ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(box, controller));
        ASSERT_TRUE(box.Stop());
    }
};

// The 25 frames last one second at 25 frames a second. Its sound is 48000 samples of 2 channels at
// 2 bytes, 192000 bytes, and 5 % either way accepts 182400 to 201600.
TEST_F(BoxOutputTest, ALimitOfFourGivesTheBoxQuarterPalPicturesOfTheMovieWithItsSound) {
    test::SimulatedBoxSinks sinks(_home.Root());
    SetLimit(4);
    RefPtr<OutputterQuillon> box = new OutputterQuillon;
    EXPECT_EQ(box->GetType(), Outputter::kQuillon);
    const std::string dv = DvMovie(25);
    EXPECT_TRUE(box->CanPlayFile(dv));
    RefPtr<ClipList> movie = Movie(dv);
    Load(*box, movie.Get());
    EXPECT_TRUE(box->IsScaled());
    // DV is lower field first: the renderer was told while it stood.
    EXPECT_EQ(sinks.QuillonMode(), 17);
    EXPECT_EQ(sinks.Count("Quillon.SetParam(0, 1)"), 1);
    PlayThrough(*box, box->GetController());
    EXPECT_EQ(sinks.VideoWidth(), 352);
    EXPECT_EQ(sinks.VideoHeight(), 288);
    const std::vector<int> numbers = ReceivedNumbers(sinks, sinks.QuillonVideoFile());
    // The count is asserted first because the loop below indexes 25 entries.
    ASSERT_EQ(numbers.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(numbers[static_cast<size_t>(i)], i);
    // A second of 48 kHz stereo sound reached the box's audio input.
    EXPECT_NEAR(static_cast<double>(std::filesystem::file_size(sinks.QuillonAudioFile())), 192000.0,
                192000.0 * 0.05);
    ASSERT_TRUE(box->Close());
    EXPECT_FALSE(box->IsReady());
}

// The first part runs before any limit is written, so it shows the default. The movie is shared by
// all the boxes, while each box is created, loaded and closed on its own.
TEST_F(BoxOutputTest, WithoutALimitTheBoxGetsTheFullPictureAndEachLimitItsLargestSize) {
    test::SimulatedBoxSinks sinks(_home.Root());
    RefPtr<ClipList> movie = Movie(DvMovie(10));
    {
        RefPtr<OutputterQuillon> box = new OutputterQuillon;
        Load(*box, movie.Get());
        EXPECT_FALSE(box->IsScaled());
        PlayThrough(*box, box->GetController());
        EXPECT_EQ(sinks.VideoWidth(), 720);
        EXPECT_EQ(sinks.VideoHeight(), 576);
        EXPECT_EQ(ReceivedNumbers(sinks, sinks.QuillonVideoFile()).size(), 10u);
        ASSERT_TRUE(box->Close());
    }
    // The PAL movie at each limit: what the box is given when its graph is built.
    struct Row {
        // Limit 2 narrows the 720x576 picture to 480 and limit 3 to 352, both at full height.
        // Limits 1 and 7 leave it as it is, so a limit above 4 is not a smaller size.
        int limit, width, height;
        bool scaled;
    } rows[] = {{1, 720, 576, false}, {2, 480, 576, true}, {3, 352, 576, true}, {7, 720, 576, false}};
    for (const Row& row : rows) {
        // Adds the limit to failure messages, since all rows share the same checks.
        SCOPED_TRACE(row.limit);
        SetLimit(row.limit);
        RefPtr<OutputterQuillon> box = new OutputterQuillon;
        Load(*box, movie.Get());
        EXPECT_EQ(box->IsScaled(), row.scaled);
        EXPECT_EQ(sinks.VideoWidth(), row.width);
        EXPECT_EQ(sinks.VideoHeight(), row.height);
        ASSERT_TRUE(box->Close());
    }
}

// The last seek position is kept only after an exact seek and reads -1 otherwise. Pausing clears
// it, so a following seek is not mistaken for a repeat of the one before: exact 5 gives 5, pause
// gives -1, exact 1 gives 1.
TEST_F(BoxOutputTest, ASeekToFrameOneAfterPauseIsCarriedOut) {
    test::SimulatedBoxSinks sinks(_home.Root());
    RefPtr<OutputterQuillon> box = new OutputterQuillon;
    RefPtr<ClipList> movie = Movie(DvMovie(25));
    Load(*box, movie.Get());
    ASSERT_TRUE(box->Seek(5, 2));
    EXPECT_EQ(box->GetLastSeekPosition(), 5);
    ASSERT_TRUE(box->Seek(5, 2));  // the same exact position: nothing more
    ASSERT_TRUE(box->Pause());
    EXPECT_EQ(box->GetLastSeekPosition(), -1);
    ASSERT_TRUE(box->Seek(1, 2));
    EXPECT_EQ(box->GetLastSeekPosition(), 1);
    // An inexact seek leaves no mark, so the next one to the same place is made.
    ASSERT_TRUE(box->Seek(3, 0));
    EXPECT_EQ(box->GetLastSeekPosition(), -1);
    ASSERT_TRUE(box->Close());
}

// No simulated sinks are created here, so the format questions are answered without a renderer,
// and the last part can check that loading fails.
TEST_F(BoxOutputTest, TheMovieFormatFollowsTheClipsAndTheBoxsSound) {
    RefPtr<OutputterQuillon> box = new OutputterQuillon;
    MovieFormat format;
    box->InitMovieFormat(format, nullptr);
    EXPECT_EQ(format.GetVideoCompression(false), "DV");
    format.SetVideoCompression("MPEG");
    // Differs from the box's sound in rate and channels, so AdjustMovieFormat has to change both.
    format.SetPcm(44100, 16, 1);
    box->AdjustMovieFormat(format, nullptr);
    EXPECT_EQ(format.GetVideoCompression(false), "DV");
    EXPECT_EQ(format.GetSampleRate(), 48000);
    EXPECT_EQ(format.GetChannels(), 2);
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg2Program;
    EXPECT_FALSE(box->CanPlayFile(test::MakeNumberedVideo(spec).string()));
    // Without the box's renderer nothing is built.
    RefPtr<ClipList> movie = Movie(DvMovie(5));
    // The window and both lists are set step by step so that LoadClips itself is seen to fail. The
    // lists are accepted; it is the building of the graph that does not succeed.
    box->SetVideoWindow(&_owner);
    ASSERT_TRUE(box->SetClipList(movie.Get(), Outputter::kVideoList));
    ASSERT_TRUE(box->SetClipList(movie.Get(), Outputter::kAudioList));
    EXPECT_FALSE(box->LoadClips());
    EXPECT_FALSE(box->IsReady());
    EXPECT_FALSE(box->GetStatusText().empty());
    EXPECT_FALSE(box->Play());
}

TEST_F(BoxOutputTest, TheOstrakCardWithSoundIsEnabledTakesItsVolumeAndKeepsEverySeekAfterPause) {
    test::SimulatedBoxSinks sinks(_home.Root());
    RefPtr<OutputterOstrak> card = new OutputterOstrak(OutputterOstrak::kAudioModel);
    EXPECT_EQ(card->GetType(), Outputter::kOstrak);
    EXPECT_EQ(card->GetName(), "Talverne Tollard");
    EXPECT_TRUE(card->HasOwnAudioOutput());
    RefPtr<ClipList> movie = Movie(DvMovie(25));
    Load(*card, movie.Get());
    EXPECT_EQ(sinks.OstrakEnabled(), 1u);
    // The stored volume went to the card when the graph was built: 100 % is no attenuation.
    EXPECT_EQ(sinks.Count("Ostrak.SetVolume(0, 0, mute 0)"), 1);
    // Zero percent is sent as attenuation 31 on both sides together with mute, where full volume
    // was sent as 0 without it.
    ASSERT_TRUE(card->SetAudioVolume(0));
    EXPECT_EQ(sinks.Count("Ostrak.SetVolume(31, 31, mute 1)"), 1);
    // Starts at a value no volume has, so the check below shows that the call wrote to it.
    int percent = -1;
    ASSERT_TRUE(card->GetAudioVolume(&percent));
    EXPECT_EQ(percent, 1);  // full attenuation reads back as the card's lowest step
    ASSERT_TRUE(card->SetAudioVolume(150));
    EXPECT_EQ(sinks.Count("Ostrak.SetVolume(31, 31, mute 0)"), 1);
    ASSERT_TRUE(card->SetAudioVolume(100));

    ASSERT_TRUE(card->Seek(4, 2));
    EXPECT_EQ(card->GetLastSeekPosition(), 4);
    ASSERT_TRUE(card->Pause());
    EXPECT_EQ(card->GetLastSeekPosition(), -1);
    ASSERT_TRUE(card->Seek(1, 2));  // the playee's seek after a pause is made
    EXPECT_EQ(card->GetLastSeekPosition(), 1);
    ASSERT_TRUE(card->Close());
    EXPECT_EQ(sinks.OstrakEnabled(), 0u);
}

// Without a sound output of its own the card reports failure for a volume, yet stores the number.
// The empty log shows that nothing was sent to the card.
TEST_F(BoxOutputTest, TheOstrakCardsWithoutSoundKeepTheVolumeAsANumberAndFramesFitTheCard) {
    test::SimulatedBoxSinks sinks(_home.Root());
    RefPtr<OutputterOstrak> card = new OutputterOstrak(OutputterOstrak::kOstrakinModel);
    EXPECT_FALSE(card->HasOwnAudioOutput());
    EXPECT_FALSE(card->SetAudioVolume(40));
    EXPECT_EQ(card->GetStoredVolume(), 40);
    int percent = 0;
    EXPECT_FALSE(card->GetAudioVolume(&percent));
    EXPECT_EQ(sinks.Count("Ostrak."), 0);
    // A size is moved to one the card takes: 640x480 widens to 720x480, 352x300 in PAL drops to
    // 352x288, 480x480 already fits, and 100x100 is raised to 352x288.
    struct Row {
        int width, height;
        bool pal;
        int fitted_width, fitted_height;
    } rows[] = {{640, 480, false, 720, 480},
                {352, 300, true, 352, 288},
                {480, 480, false, 480, 480},
                {100, 100, true, 352, 288}};
    for (const Row& row : rows) {
        // NearestAllowedSize changes its arguments in place, so copies are passed and the row
        // keeps the original size for the failure message.
        int width = row.width, height = row.height;
        OutputterOstrak::NearestAllowedSize(width, height, row.pal);
        EXPECT_EQ(width, row.fitted_width) << row.width << "x" << row.height;
        EXPECT_EQ(height, row.fitted_height) << row.width << "x" << row.height;
    }
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg2Program;
    // A full PAL picture, so that the size gives no reason for the refusal.
    spec.width = 720;
    spec.height = 576;
    EXPECT_FALSE(card->CanPlayFile(test::MakeNumberedVideo(spec).string()));
    EXPECT_TRUE(card->CanPlayFile(DvMovie(5)));
}

// Both models write to the same recording file. Exactly 25 frames in the second round show that a
// new graph starts the recording afresh.
TEST_F(BoxOutputTest, TheOstrakCardPutsTheMoviesPicturesOut) {
    test::SimulatedBoxSinks sinks(_home.Root());
    for (const GUID& model : {OutputterOstrak::kOstrakinModel, OutputterOstrak::kAudioModel}) {
        RefPtr<OutputterOstrak> card = new OutputterOstrak(model);
        RefPtr<ClipList> movie = Movie(DvMovie(25));
        Load(*card, movie.Get());
        PlayThrough(*card, card->GetController());
        // The card is closed before its recording is read.
        ASSERT_TRUE(card->Close());
        const std::vector<int> numbers = ReceivedNumbers(sinks, sinks.OstrakVideoFile());
        ASSERT_EQ(numbers.size(), 25u);
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(numbers[static_cast<size_t>(i)], i);
    }
}

}  // namespace
}  // namespace fw
