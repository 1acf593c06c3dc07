/*
 * Plays a short numbered MPEG-2 program stream through two box outputters against simulated sinks
 * and checks what reaches the box. Each test makes its media, installs the simulated sinks before
 * creating the outputter, then loads a clip list through the fixture and drives it until it is
 * closed. The evidence is the sinks' call log, read with Count, and for the first box also the
 * file its sink wrote. Counts add up over a test, so one more call early on shifts later
 * expectations.
 */
#include "app/capture/boards/outputter_cirrus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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
#include "support/simulated_box_sinks.h"
#include "support/test_home.h"

namespace fw {
namespace {

std::string Bytes(const std::filesystem::path& path) {
    return fw::test::ReadFileBytes(path);
}

class CirrusOutputTest : public test::OutputFixture {};

TEST_F(CirrusOutputTest, TheClipcaseBoxGetsTheMovieAndItsVolumeInItsOwnScale) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg2Program;
    spec.frames = 25;
    spec.width = 352;
    spec.height = 288;
    const std::filesystem::path mpeg = test::MakeNumberedVideo(spec);
    test::SimulatedBoxSinks sinks(_home.Root());
    RefPtr<OutputterClipcaseB> box = new OutputterClipcaseB;
    EXPECT_EQ(box->GetType(), Outputter::kClipcaseB);
    EXPECT_EQ(box->GetName(), "Talverne Clipcase");
    EXPECT_TRUE(box->CanPlayFile(mpeg.string()));
    EXPECT_FALSE(box->GetStatusText().empty());
    EXPECT_FALSE(box->SetAudioVolume(50));  // no graph, no box yet
    RefPtr<ClipList> movie = Movie(mpeg.string());
    Load(*box, movie.Get());
    EXPECT_TRUE(box->GetStatusText().empty());

    // The box's scale ends at 252 and is no plain multiple of the percentage: 50 gives 129, which
    // is more than half of 252, and 25 gives 64. The rows for 51 and 99 pin the values next to the
    // round ones.
    struct Row {
        int percent, box;
    } rows[] = {{50, 129}, {100, 252}, {0, 0}, {25, 64}, {51, 131}, {99, 249}};
    for (const Row& row : rows) {
        ASSERT_TRUE(box->SetAudioVolume(row.percent));
        EXPECT_EQ(sinks.Volume(), row.box) << row.percent;
    }
    // The box takes two volume values and both get the same number. The counts are read before 100
    // is set again below, as that call could log 252 a second time.
    EXPECT_EQ(sinks.Count("ClipcaseB.SetVolume(129, 129)"), 1);
    EXPECT_EQ(sinks.Count("ClipcaseB.SetVolume(252, 252)"), 1);
    ASSERT_TRUE(box->SetAudioVolume(100));
    int percent = -1;
    ASSERT_TRUE(box->GetAudioVolume(&percent));
    EXPECT_EQ(percent, 100);
    // The way back loses a step: 51 percent goes out as 131, but 131 reads back as 50, just as 129
    // does. A caller can't count on reading the exact percentage it set.
    EXPECT_EQ(OutputterClipcaseB::FromBoxVolume(131), 50);
    EXPECT_EQ(OutputterClipcaseB::FromBoxVolume(129), 50);

    // Right after loading the graph stands at the start: a rewind builds nothing.
    ASSERT_TRUE(box->Seek(0, 2));
    EXPECT_EQ(sinks.Count("ClipcaseB.Run()"), 0);
    ASSERT_TRUE(box->Play());
    // The cap of 2000 passes means that a graph which never ends fails the next check and does not
    // hang the run.
    for (int i = 0; i < 2000 && box->IsPlaying(); ++i) {
        box->GetPosition(nullptr);
        Clock::SleepMs(5);
    }
    EXPECT_FALSE(box->IsPlaying());
    // Any seek but a rewind changes nothing.
    EXPECT_TRUE(box->Seek(5, 2));
    EXPECT_FALSE(box->IsPlaying());
    // Still one connection after playing and after the seek to 5, so that seek built no second
    // graph.
    EXPECT_EQ(sinks.Count("ClipcaseB.Connected()"), 1);
    ASSERT_TRUE(box->Stop());
    // Stop leaves the box in need of a new initialisation; after Close the same question gives
    // false.
    EXPECT_TRUE(box->NeedsReinit());
    ASSERT_TRUE(box->Close());
    // The box is put back into its capture state.
    EXPECT_EQ(sinks.Count("ClipcaseBBox.ResetFirst()"), 1);
    EXPECT_EQ(sinks.Count("ClipcaseBBox.ResetSecond()"), 1);
    EXPECT_EQ(sinks.Count("ClipcaseBBox.Apply()"), 1);
    EXPECT_EQ(sinks.Count("ClipcaseBBox.ResumeCapture(0)"), 1);
    EXPECT_FALSE(box->NeedsReinit());

    // The sink received the program stream as it is, and it decodes to the movie.
    EXPECT_EQ(Bytes(sinks.ClipcaseBSinkFile()), Bytes(mpeg));
    const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(sinks.ClipcaseBSinkFile());
    // The size is an ASSERT because front and back are undefined on an empty vector.
    ASSERT_EQ(numbers.size(), 25u);
    EXPECT_EQ(numbers.front(), 0);
    EXPECT_EQ(numbers.back(), 24);
}

TEST_F(CirrusOutputTest, ThePelkoBoxKeepsNoVolumeARewindAfterPauseRebuildsAndAnAviIsRefused) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg2Program;
    spec.frames = 10;
    const std::filesystem::path mpeg = test::MakeNumberedVideo(spec);
    // Only the format changes, so the AVI has the same 10 frames as the MPEG file.
    spec.format = test::VideoFormat::kAviMjpeg;
    const std::filesystem::path avi = test::MakeNumberedVideo(spec);
    test::SimulatedBoxSinks sinks(_home.Root());
    RefPtr<OutputterPelkoB> box = new OutputterPelkoB;
    EXPECT_EQ(box->GetType(), Outputter::kPelkoB);
    RefPtr<Outputter> copy = box->Clone();
    EXPECT_EQ(copy->GetType(), Outputter::kPelkoB);
    EXPECT_TRUE(copy->GetName().empty());
    EXPECT_FALSE(box->CanPlayFile(avi.string()));
    RefPtr<ClipList> movie = Movie(mpeg.string());
    Load(*box, movie.Get());
    // Both volume calls fail although a movie is loaded, where the Clipcase box accepts them.
    EXPECT_FALSE(box->SetAudioVolume(50));
    int percent = 0;
    EXPECT_FALSE(box->GetAudioVolume(&percent));
    EXPECT_EQ(sinks.Count("PelkoB.Connected()"), 1);
    // Right after loading the graph stands at the start: a rewind builds nothing.
    ASSERT_TRUE(box->Seek(0, 2));
    EXPECT_EQ(sinks.Count("PelkoB.Connected()"), 1);
    ASSERT_TRUE(box->Pause());
    // A rewind takes position 0 together with mode 2. (0, 1) has another mode and (5, 2) another
    // position, so both return true and the connection count stays at 1.
    EXPECT_TRUE(box->Seek(0, 1));  // not a rewind: nothing changes
    EXPECT_TRUE(box->Seek(5, 2));
    EXPECT_EQ(sinks.Count("PelkoB.Connected()"), 1);
    ASSERT_TRUE(box->Seek(0, 2));
    EXPECT_EQ(sinks.Count("PelkoB.Connected()"), 2) << "a rewind after a pause builds the graph again";
    EXPECT_TRUE(box->IsReady());
    ASSERT_TRUE(box->Close());
    EXPECT_EQ(sinks.Count("PelkoBBox.ResumeCapture(0)"), 1);
    EXPECT_FALSE(box->IsReady());
    EXPECT_FALSE(box->Play());
    // A movie format for the box is MPEG.
    MovieFormat format;
    // The outputter is closed by now and the second argument is null; the format is still filled
    // in.
    box->AdjustMovieFormat(format, nullptr);
    EXPECT_NE(format.GetVideoCompression(true).find("MPEG"), std::string::npos);
}

}  // namespace
}  // namespace fw
