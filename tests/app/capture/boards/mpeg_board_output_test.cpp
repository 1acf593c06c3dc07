/*
 * Plays generated movies through the LSI, Morvek and Pelko outputters into simulated boards that
 * log the calls and keep the stream they receive in a file. That file is then compared with the
 * source movie by its bytes, by what ffprobe finds in it, or by the numbers carried in its decoded
 * frames. The tests that expect a board to work create SimulatedMpegBoards before the outputter
 * loads anything; two others leave it out and check that loading and playing are refused. Loading,
 * seeking, playing and closing happen in that order, since the outputters keep state between the
 * steps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/capture/boards/board_outputters.h"
#include "app/capture/boards/outputter_lsi.h"
#include "app/capture/boards/outputter_morvek.h"
#include "app/capture/boards/outputter_pelko.h"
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
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/simulated_mpeg_boards.h"
#include "support/test_home.h"

namespace fw {
namespace {

std::string Bytes(const std::filesystem::path& path) {
    return fw::test::ReadFileBytes(path);
}

// The container and the video codec ffprobe finds in a file, as "format codec".
std::string Probe(const std::filesystem::path& file) {
    // The options strip wrappers and keys, so ffprobe prints bare values, one to a line.
    const test::ToolResult probed =
        test::RunTool({"ffprobe", "-v", "error", "-show_entries", "format=format_name:stream=codec_name",
                       "-of", "default=noprint_wrappers=1:nokey=1", file.string()});
    // A failed run is recorded without stopping, and the caller's searches then work on whatever
    // was printed.
    EXPECT_TRUE(probed.ok()) << probed.output;
    return probed.output;
}

class MpegBoardOutputTest : public test::OutputFixture {
protected:
    // Makes an MPEG-2 program stream of 352 x 288 whose frames are numbered from 0, so a lost,
    // repeated or reordered frame shows up after decoding.
    std::filesystem::path Mpeg(int frames) {
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kMpeg2Program;
        spec.frames = frames;
        spec.width = 352;
        spec.height = 288;
        return test::MakeNumberedVideo(spec);
    }
    // The decoder's file is the movie's stream and decodes to its frames.
    void ExpectTheMovie(const std::filesystem::path& received, const std::filesystem::path& movie, int frames,
                        bool same_bytes = true) {
        // Turned off for a box that gets the movie remultiplexed, where the pictures match but the
        // bytes need not.
        if (same_bytes) {
            EXPECT_EQ(Bytes(received), Bytes(movie));
        }
        const std::string probed = Probe(received);
        EXPECT_NE(probed.find("mpeg2video"), std::string::npos) << probed;
        // The line break matters: a plain "mpeg" would already be found inside "mpeg2video",
        // whatever the container is.
        EXPECT_NE(probed.find("mpeg\n"), std::string::npos) << probed;
        const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(received);
        // Must be an ASSERT, because the loop below indexes up to the expected count. It leaves
        // this helper only; the calling test carries on.
        ASSERT_EQ(numbers.size(), static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            EXPECT_EQ(numbers[static_cast<size_t>(i)], i);
    }
};

TEST_F(MpegBoardOutputTest, TheLsiBoardsDecoderReceivesTheMovieThroughTheProxy) {
    test::SimulatedMpegBoards boards(_home.Root());
    RefPtr<Outputter> listed = CreateBoardOutputter(MakeGuid("{B50D345C-BD24-48F7-9866-C0EB7E8E5C6C}"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->GetType(), Outputter::kLsiWendal);
    EXPECT_EQ(listed->GetName(), "Talverne Wendal MPEG");
    // The listed outputter is known only by its base type, so the test makes its own board to
    // reach the calls of the concrete class.
    RefPtr<OutputterLSIWendal> board = new OutputterLSIWendal;
    const std::filesystem::path mpeg = Mpeg(25);
    EXPECT_TRUE(board->CanPlayFile(mpeg.string()));
    test::VideoSpec avi_spec;
    avi_spec.format = test::VideoFormat::kAviMjpeg;
    EXPECT_FALSE(board->CanPlayFile(test::MakeNumberedVideo(avi_spec).string()));
    // Nothing has been loaded yet, so there is nothing to play.
    EXPECT_FALSE(board->Play());
    // A shorter sound list is only traced: the movie plays for the length of its pictures.
    RefPtr<ClipList> movie = Movie(mpeg), sound = Movie(Mpeg(10));
    ASSERT_TRUE(Load(*board, movie.Get(), sound.Get()));
    ASSERT_TRUE(board->IsReady());
    // The movie has 25 frames and the sound list 10; the controller's length follows the 25.
    EXPECT_EQ(board->GetController()->GetDuration(), movie->GetDuration());
    // Going to the start is offered even though free positioning is not.
    EXPECT_FALSE(board->CanSeek());
    EXPECT_TRUE(board->CanGoToStart());
    PlayToTheEnd(*board, board->GetController());
    ASSERT_TRUE(board->Close());
    EXPECT_FALSE(board->IsReady());
    EXPECT_EQ(boards.Count("Lsi.Run()"), 1);
    EXPECT_EQ(boards.Count("Lsi.EndOfStream()"), 1);
    // The received file must equal the movie byte for byte, so the proxy may neither drop nor add
    // data.
    ExpectTheMovie(boards.LsiFile(), mpeg, 25);
}

TEST_F(MpegBoardOutputTest, WithoutTheLsiDecoderTheBoardIsClosedAndTheFormatIsMpeg) {
    // No simulated boards exist in this test, so Load fails and the outputter stays not ready.
    RefPtr<OutputterLSIWendal> board = new OutputterLSIWendal;
    RefPtr<ClipList> movie = Movie(Mpeg(5));
    EXPECT_FALSE(Load(*board, movie.Get(), movie.Get()));
    EXPECT_FALSE(board->IsReady());
    EXPECT_FALSE(board->Play());
    EXPECT_FALSE(board->Stop());
    MovieFormat format;
    board->InitMovieFormat(format, nullptr);
    EXPECT_NE(format.GetVideoCompression(true).find("MPEG"), std::string::npos);
    // Kept before the format is changed, so the preset chosen by InitMovieFormat can be checked
    // further down.
    const int quality = format.GetMpegPreset();
    // Any value other than the default 5 would do: if AdjustMovieFormat rewrote an MPEG format,
    // the 3 would be lost.
    format.SetMpegFormat(3);
    board->AdjustMovieFormat(format, nullptr);  // already MPEG: untouched
    EXPECT_EQ(format.GetMpegPreset(), 3);
    EXPECT_EQ(quality, 5);
    // With a codec that is not MPEG, AdjustMovieFormat does step in, and the preset returns from 3
    // to 5.
    format.SetVideoCompression("DV");
    board->AdjustMovieFormat(format, nullptr);
    EXPECT_EQ(format.GetMpegPreset(), 5);
}

TEST_F(MpegBoardOutputTest, TheMorvekBoxPlaysTheMovieFromWhereItsReaderCanStartAndRebuildsForTheStart) {
    test::SimulatedMpegBoards boards(_home.Root());
    RefPtr<Outputter> listed = CreateBoardOutputter(MakeGuid("{6BD3B2BD-351E-4909-B33D-7975D6786E92}"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->GetType(), Outputter::kMorvek);
    EXPECT_EQ(listed->GetName(), "Talverne Morvek");
    RefPtr<OutputterMorvek> box = new OutputterMorvek;
    const std::filesystem::path mpeg = Mpeg(25);
    EXPECT_TRUE(box->CanPlayFile(mpeg.string()));
    // The status text is filled while the box is not loaded and empty once Load has succeeded.
    EXPECT_FALSE(box->GetStatusText().empty());
    RefPtr<ClipList> movie = Movie(mpeg);
    ASSERT_TRUE(Load(*box, movie.Get(), movie.Get()));
    EXPECT_TRUE(box->GetStatusText().empty());
    EXPECT_EQ(boards.MorvekMode(), 3);
    EXPECT_TRUE(box->IsFresh());
    // Right after loading, a seek to the start positions the output without building it again.
    ASSERT_TRUE(box->Seek(0, 2));
    // The count stays at the one build made by Load. This seek uses up the fresh state.
    EXPECT_EQ(box->GetBuildCount(), 1);
    EXPECT_EQ(box->GetOutputPosition(), 0);
    EXPECT_EQ(box->GetActualPosition(), 0);
    EXPECT_FALSE(box->IsFresh());
    // A scrub shows the preview and hands the picture to the box's own display.
    ASSERT_TRUE(box->Seek(2, 0));
    EXPECT_TRUE(box->IsPreviewShown());
    EXPECT_EQ(boards.MorvekOnScreen(), 1);
    // The scrub moved the preview alone; the output still stands at the 0 set by the seek before.
    EXPECT_EQ(box->GetOutputPosition(), 0);
    ASSERT_TRUE(box->Play());
    EXPECT_FALSE(box->IsPreviewShown());
    EXPECT_EQ(boards.MorvekOnScreen(), 0);
    // While playing, the output has no set place any more, which is reported as -1. A later seek
    // therefore cannot take the old 0 as still valid.
    EXPECT_EQ(box->GetOutputPosition(), -1);
    // Waits at most 3000 rounds of 5 ms, about 15 seconds, so a playback that never ends fails the
    // check below instead of hanging the test.
    for (int i = 0; i < 3000 && box->IsPlaying(); ++i) {
        box->GetController()->GetPosition();
        Clock::SleepMs(5);
    }
    EXPECT_FALSE(box->IsPlaying());
    const std::filesystem::path received = _home.Root() / "morvek-played.mpg";
    // Copied before the next seek builds a new output graph, so the comparison at the end sees
    // what this playback delivered.
    std::filesystem::copy_file(boards.MorvekFile(), received);
    // After playing, the start is reached only by a new output graph, with the box's mode reset first.
    ASSERT_TRUE(box->Seek(0, 2));
    EXPECT_EQ(box->GetBuildCount(), 2);
    // Mode 3 is set twice, once for each build, and the reset to 0 comes once, ahead of the
    // second.
    EXPECT_EQ(boards.Count("Morvek.Set(133, 0)"), 1);
    EXPECT_EQ(boards.Count("Morvek.Set(133, 3)"), 2);
    EXPECT_EQ(box->GetOutputPosition(), 0);
    ASSERT_TRUE(box->Close());
    EXPECT_FALSE(box->IsReady());
    EXPECT_FALSE(box->Play());
    // The box's decoder got the movie's program stream, and it decodes to its frames.
    ExpectTheMovie(received, mpeg, 25);
}

TEST_F(MpegBoardOutputTest, AMorvekSeekLandsOnTheReadersPlaceAndSendsNothingForTheSamePlace) {
    test::SimulatedMpegBoards boards(_home.Root());
    RefPtr<OutputterMorvek> box = new OutputterMorvek;
    RefPtr<ClipList> movie = Movie(Mpeg(40));
    ASSERT_TRUE(Load(*box, movie.Get(), movie.Get()));
    ASSERT_TRUE(box->Seek(20, 2));
    const Timecode actual = box->GetActualPosition();
    EXPECT_GE(actual, 0);
    EXPECT_LE(actual, 20);  // the start of the group of pictures that holds frame 20
    // The output position remembers the place that was asked for, 20, while the actual position is
    // where the reader could start, at or before it.
    EXPECT_EQ(box->GetOutputPosition(), 20);
    // A stop command is the sign that the output was touched, so an unchanged count means the box
    // was left alone.
    const int stops = boards.Count("Morvek.Stop()");
    // The same place again moves the preview only.
    ASSERT_TRUE(box->Seek(20, 2));
    EXPECT_EQ(boards.Count("Morvek.Stop()"), stops);
    // A place whose reader start is the one already set leaves the output stopped where it is.
    if (actual < 20) {
        // Picks a place other than 20 that has the same reader start. With a start of 12 it seeks
        // to 13; with a start of 19 the next frame would be 20 itself, so it seeks to 19.
        ASSERT_TRUE(box->Seek(actual + 1 == 20 ? Timecode(actual) : Timecode(actual + 1), 2));
        EXPECT_EQ(box->GetActualPosition(), actual);
        EXPECT_EQ(box->GetOutputPosition(), 20);
    }
    // The preview is shown and its position is read while it is.
    EXPECT_TRUE(box->IsPreviewShown());
    Timecode position = -1;
    box->GetPosition(&position);
    EXPECT_GE(position, 0);
    ASSERT_TRUE(box->Close());
    EXPECT_EQ(box->GetStatusText().empty(), false);
    // Without the box's decoder nothing is built.
    box->SetVideoWindow(&_owner);
    // This box has had no Load, so it has no movie to seek in or to pause.
    RefPtr<OutputterMorvek> alone = new OutputterMorvek;
    EXPECT_FALSE(alone->Seek(0, 2));
    EXPECT_FALSE(alone->Pause());
}

TEST_F(MpegBoardOutputTest, ThePelkoBoxGetsTheMovieRemultiplexedWithItsSoundAndItsLevelInItsOwnScale) {
    test::SimulatedMpegBoards boards(_home.Root());
    struct Model {
        GUID capturer;
        const char* name;
    } models[] = {{OutputterPelko::kPelkoModel, "Talverne Pelko"},
                  {OutputterPelko::kPelko100Model, "Talverne Pelko 100"},
                  {OutputterPelko::kRavel200Model, "Talverne Ravel 200"}};
    for (const Model& model : models) {
        // The three models share one outputter type and differ in the name their GUID selects.
        RefPtr<Outputter> listed = CreateBoardOutputter(model.capturer);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->GetType(), Outputter::kPelko);
        EXPECT_EQ(listed->GetName(), model.name);
    }
    RefPtr<OutputterPelko> box = new OutputterPelko(OutputterPelko::kPelko100Model);
    const std::filesystem::path mpeg = Mpeg(25);
    EXPECT_TRUE(box->CanPlayFile(mpeg.string()));
    EXPECT_FALSE(box->SetAudioVolume(50));  // no box yet
    RefPtr<ClipList> movie = Movie(mpeg);
    ASSERT_TRUE(Load(*box, movie.Get(), movie.Get()));
    EXPECT_EQ(boards.Count("Pelko.StartBox(1)"), 1);
    EXPECT_FALSE(box->NeedsRebuild());
    struct Level {
        // The box's scale runs from -50 to 0, half the percentage minus 50. Values outside 0 to
        // 100 are clamped and still return true. Halving loses odd percentages: 33 becomes -34,
        // and (-34 + 50) * 2 reads back as 32.
        int percent, box, back;
    } levels[] = {{100, 0, 100}, {0, -50, 0}, {50, -25, 50}, {150, 0, 100}, {-20, -50, 0}, {33, -34, 32}};
    for (const Level& level : levels) {
        ASSERT_TRUE(box->SetAudioVolume(level.percent));
        EXPECT_EQ(boards.PelkoLevel(), level.box) << level.percent;
        int percent = -1;
        ASSERT_TRUE(box->GetAudioVolume(&percent));
        EXPECT_EQ(percent, level.back) << level.percent;
    }
    ASSERT_TRUE(box->Seek(10, 2));  // the box cannot be positioned: nothing is sent
    PlayToTheEnd(*box, box->GetController());
    const std::filesystem::path received = _home.Root() / "pelko-played.mpg";
    // Taken before the second play starts the stream over, so it holds the first playback
    // complete.
    std::filesystem::copy_file(boards.PelkoFile(), received);
    // A second play after the first starts the stream over from a new graph.
    EXPECT_TRUE(box->NeedsRebuild());
    ASSERT_TRUE(box->Stop());
    ASSERT_TRUE(box->Play());
    // One start came from Load and one from the second play, which had to build a new graph.
    EXPECT_EQ(boards.Count("Pelko.StartBox(1)"), 2);
    ASSERT_TRUE(box->Close());
    // The stop command is sent once in all, although the box was started twice.
    EXPECT_EQ(boards.Count("Pelko.StopBox()"), 1);
    EXPECT_FALSE(box->IsReady());
    EXPECT_FALSE(box->GetStatusText().empty());

    ExpectTheMovie(received, mpeg, 25, false);
    // The sound came along: linear PCM, 48 kHz, about a second of it.
    const test::ToolResult sound =
        test::RunTool({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                       "stream=codec_name,sample_rate,channels:format=duration", "-of",
                       "default=noprint_wrappers=1", received.string()});
    ASSERT_TRUE(sound.ok()) << sound.output;
    // The name ffprobe gives to linear PCM carried in a program stream.
    EXPECT_NE(sound.output.find("codec_name=pcm_dvd"), std::string::npos) << sound.output;
    EXPECT_NE(sound.output.find("sample_rate=48000"), std::string::npos) << sound.output;
}

TEST_F(MpegBoardOutputTest, WithoutThePelkoBoxNothingIsBuiltAndAnAviIsRefused) {
    RefPtr<OutputterPelko> box = new OutputterPelko(OutputterPelko::kPelkoModel);
    test::VideoSpec avi_spec;
    avi_spec.format = test::VideoFormat::kAviMjpeg;
    EXPECT_FALSE(box->CanPlayFile(test::MakeNumberedVideo(avi_spec).string()));
    RefPtr<ClipList> movie = Movie(Mpeg(5));
    EXPECT_FALSE(Load(*box, movie.Get(), movie.Get()));
    EXPECT_FALSE(box->IsReady());
    EXPECT_FALSE(box->Play());
    int percent = 0;
    EXPECT_FALSE(box->GetAudioVolume(&percent));
    // The clone keeps the type but has an empty name; the names checked for the listed models come
    // from outputters made by CreateBoardOutputter.
    RefPtr<Outputter> copy = box->Clone();
    EXPECT_EQ(copy->GetType(), Outputter::kPelko);
    EXPECT_TRUE(copy->GetName().empty());
}

}  // namespace
}  // namespace fw
