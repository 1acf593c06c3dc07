/*
 * Compiles small DVDs with ffmpeg and DiscProducer, then opens them in a DiscTitlePlayee that
 * shows its picture in a real window. OneTitleDisc makes a disc for a sound format on its first
 * use and keeps the path for the process, while the fixture gives each test a new window and
 * player. SetUp registers the modules and starts the test UI before it creates the windows. The
 * tests then look at the decoder chosen for the sound, at where timed runs stop and at the silent
 * refusal of a folder without a disc.
 */
#include "app/disc/disc_title_preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/disc/dvd_title_import.h"
#include "app/modules.h"
#include "disc/producer/disc_producer.h"
#include "platform/system/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// The name alone decides whether a file is made, so a name must stand for one set of arguments: a
// second call with other arguments gets the first file back.
fs::path Made(const std::string& name, std::vector<std::string> args) {
    const fs::path path = test::ProcessHome().Root() / name;
    if (fs::exists(path))
        return path;
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path.string());
    const auto result = test::RunTool(argv);
    EXPECT_TRUE(result.ok()) << result.output;
    return path;
}

// A DVD of one 2-second title with AC-3 sound (0) or LPCM (1).
fs::path OneTitleDisc(int lpcm) {
    // Indexed by lpcm, which must therefore be 0 or 1. An empty path means that the disc has not
    // been made yet.
    static fs::path roots[2];
    if (!roots[lpcm].empty())
        return roots[lpcm];
    // Two seconds at 25 frames a second give the 50 frames passed to CreateVideo and
    // CreateProgramForVideo below.
    const fs::path video =
        Made("preview.m2v", {"-f",       "lavfi", "-i",       "testsrc=size=720x576:rate=25",
                             "-t",       "2",     "-c:v",     "mpeg2video",
                             "-g",       "12",    "-b:v",     "3M",
                             "-maxrate", "8M",    "-bufsize", "1835k",
                             "-aspect",  "4:3",   "-f",       "mpeg2video"});
    std::vector<std::string> tone{"-f", "lavfi", "-i",  "sine=frequency=440:sample_rate=48000",
                                  "-t", "2",     "-ac", "2"};
    if (lpcm)
        tone.insert(tone.end(), {"-c:a", "pcm_s16le"});
    else
        tone.insert(tone.end(), {"-c:a", "ac3", "-b:a", "192k"});
    // The two sounds need different names, because Made would hand back the first one for both.
    // The video is the same for both discs and is encoded once.
    const fs::path sound = Made(lpcm ? "preview.wav" : "preview.ac3", tone);
    const fs::path folder = test::ProcessHome().MakeFolder(lpcm ? "preview_lpcm" : "preview_ac3");
    DiscProducer producer;
    EXPECT_TRUE(producer.Create(kProducerDVD));
    auto* made = producer.CreateVideo(video.string(), sound.string(), 50, 0, lpcm, 1);
    EXPECT_NE(made, nullptr) << producer.GetLastErrorText();
    producer.AddProgramToPlayList(producer.CreateProgramForVideo(made, 0, 50), 1);
    producer.SetRootDir(folder.string(), 0);
    EXPECT_TRUE(producer.StartCompile()) << producer.GetLastErrorText();
    int error = 0;
    // Polls the compile at most 1200 times with 100 ms between, so it waits about two minutes at
    // the longest.
    for (int i = 0; i < 1200 && !producer.IsCompileDone(error, 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(error, 0) << producer.GetLastErrorText();
    roots[lpcm] = folder / "DVD";
    return roots[lpcm];
}

// The window is declared before the player, so the player is destroyed first and the child view
// goes before its parent.
struct DiscTitlePreview : ::testing::Test {
    void SetUp() override {
        // Each test's modules go when it ends, and the discs are made once for the process.
        RegisterShippedModules();
        test::StartTestUi();
        // A machine without a sound card is told so once; the picture plays on.
        SetMessageBoxAnswerer([](const MessageBoxRequest&) -> std::optional<int> { return IDOK; });
        ASSERT_TRUE(window.CreateEx(0, WC_DEFAULT, "import", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300},
                                    nullptr, 0));
        ASSERT_TRUE(playee.CreateViewer(RECT{10, 10, 330, 250}, &window));
    }
    // Takes the answerer away after each test. One test below installs a callback that refers to
    // its own local counter, which must not be called once that test is over.
    void TearDown() override { SetMessageBoxAnswerer({}); }
    CWnd window;
    DiscTitlePlayee playee;
};

TEST_F(DiscTitlePreview, EachTitleIsShownThroughTheDecoderOfItsSoundAndTheGraphIsBuiltAgainForAnother) {
    struct Row {
        int lpcm, audio_mode;
        const char* decoder;
    } rows[] = {{0, DiscTitleViewer::kAudioAc3, "Tlvn AC3 Decoder"},
                {1, DiscTitleViewer::kAudioLpcm, "LPCM to PCM Transformer"}};
    // The same player opens both discs, so the second pass shows that the graph is replaced: one
    // kept from the AC-3 disc would still name the AC-3 decoder.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.decoder);
        ASSERT_TRUE(playee.OpenDisc(OneTitleDisc(row.lpcm).string()));
        ASSERT_EQ(playee.GetImport().GetTitleCount(), 1);
        ASSERT_TRUE(playee.SelectTitle(1));
        DiscTitleViewer* viewer = playee.GetViewer();
        ASSERT_TRUE(viewer->IsBuilt());
        EXPECT_EQ(viewer->GetBuiltAudioMode(), row.audio_mode);
        EXPECT_EQ(viewer->GetAudioDecoder().GetName(), row.decoder);
        EXPECT_GE(playee.GetDuration(), 50);
        // Whatever the sound, the preview stands where it was sought to.
        playee.Seek(25);
        EXPECT_EQ(playee.GetPosition(), 25);
    }
}

TEST_F(DiscTitlePreview, ATimedRunStopsByItselfAtEitherEnd) {
    ASSERT_TRUE(playee.OpenDisc(OneTitleDisc(1).string()));
    ASSERT_TRUE(playee.SelectTitle(1));
    // Positions count from 0, so the last one is one less than the duration: 49 for a duration of
    // 50.
    const Timecode last = playee.GetDuration() - 1;
    for (const int speed : {4, -4}) {
        SCOPED_TRACE(speed);
        // Leaves the run some way to go. Backward from 40 it must cover 40 positions within the
        // 500 ms slept below, so it has to move at 80 a second or faster.
        playee.Seek(speed > 0 ? 10 : 40);
        playee.SetSpeed(speed);
        ASSERT_TRUE(playee.Play());
        ASSERT_TRUE(playee.IsTimedRun());
        Clock::SleepMs(500);
        const Timecode end = playee.UpdateTimedPosition();
        EXPECT_EQ(end, speed > 0 ? last : Timecode(0));
        EXPECT_FALSE(playee.IsTimedRun()) << "the run ends at the title's end";
        // Sets the speed back so that the backward pass does not start with the forward one's.
        playee.SetSpeed(0);
    }
}

TEST_F(DiscTitlePreview, AFolderWithoutADiscIsRefusedWithoutAMessage) {
    const fs::path empty = test::ProcessHome().MakeFolder("no_disc");
    int boxes = 0;
    // Replaces the fixture's answerer with one that counts. It still answers IDOK, so an unwanted
    // box shows up as a wrong count and does not wait for a user.
    SetMessageBoxAnswerer([&](const MessageBoxRequest&) -> std::optional<int> {
        ++boxes;
        return IDOK;
    });
    EXPECT_FALSE(playee.OpenDisc(empty.string()));
    EXPECT_EQ(boxes, 0);
}

}  // namespace
}  // namespace fw
