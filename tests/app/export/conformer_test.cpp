#include "app/export/conformer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../model/model_fixture.h"
#include "app/audio/audio_mixer.h"
#include "app/export/make_workers.h"
#include "app/model/render/compressor.h"
#include "app/foundation/settings.h"
#include "app/model/assets/compound_asset.h"
#include "app/model/audio/waveform_data.h"
#include "app/model/clip.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/trace_log.h"
#include "app/model/track_info.h"
#include "platform/object/trace.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw {
namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

std::string ReadFile(const std::string& path) {
    return fw::test::ReadFileBytes(path);
}

// Writes its output file a few frames per poll, as a file maker's graph does, and can be told to
// fail at the start, to end with an error or to end without writing anything.
class FakeFileJob : public FileJob {
public:
    struct Plan {
        bool start_ok = true;
        bool fails = false;
        bool writes = true;
        int32_t frames = 50;
        int32_t step = 20;
    };
    // What the panel's jobs did; outlives them, as the panel releases its workers when they stop.
    struct Record {
        std::string path;
        int starts = 0;
    };
    FakeFileJob(const Plan& plan, Record& record) : _plan(plan), _record(record) {}

    bool Initialize(const MovieFormat& format, ClipList*) override {
        _path = format.GetName();
        _record.path = _path;
        return true;
    }
    bool Start() override {
        ++_record.starts;
        if (!_plan.start_ok) return false;
        _running = true;
        _position = 0;
        if (_plan.writes) std::ofstream(_path, std::ios::binary) << "new movie";
        return true;
    }
    void Stop() override { _running = false; }
    bool IsRunning() override { return _running; }
    Timecode GetDuration() override { return _plan.frames; }
    Timecode GetPositionValue() override {
        if (!_running) return -1;
        const int32_t now = _position;
        _position += _plan.step;
        if (now >= _plan.frames) {
            _running = false;
            return -1;
        }
        return now;
    }
    bool HasFailed() override { return _plan.fails; }
private:
    Plan _plan;
    Record& _record;
    std::string _path;
    bool _running = false;
    int32_t _position = 0;
};

// A panel of the base kind on a test movie, with no window, whose workers the test chooses.
class TestConformer : public Conformer {
public:
    explicit TestConformer(Movie& movie) : _movie(movie) {}
    ~TestConformer() override { Shutdown(); }

    FakeFileJob::Plan plan;
    std::string chosen_output;
    FakeFileJob::Record job;

    bool AskOutputFileName() override {
        SetOutputFileName(FixExtension(chosen_output));
        return PrepareOutputFile();
    }

protected:
    Movie* GetMovie() override { return &_movie; }
    std::unique_ptr<FileJob> CreateFileMaker() override {
        return std::make_unique<FakeFileJob>(plan, job);
    }
    // The stand-in file maker never reads the movie's sources, which these tests leave unmade.
    std::string UnreadableSources(const ClipList&) override { return {}; }

private:
    Movie& _movie;
};

class ConformerTest : public test::ModelTest {
protected:
    ConformerTest() {
        List().AddTail(test::MakeClip(2, 0, 100, track::kVideo1).Get());
        _folder = HomePath("Movies");
        std::filesystem::create_directories(_folder);
        _output = _folder + "/holiday.avi";
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            asked.push_back(request.text);
            return answer;
        });
    }
    ~ConformerTest() override { SetMessageBoxAnswerer({}); }

    // Starts a make whose job moves one frame a poll and runs its first tick, which leaves it rendering.
    void StartRendering(TestConformer& panel) {
        panel.chosen_output = _output;
        panel.plan.step = 1;
        panel.Activate(true);
        panel.OnCreate();
        panel.Step();
        ASSERT_EQ(panel.GetState(), RENDER_FILE);
    }

    // Runs steps until the panel rests, at most `limit` of them.
    void RunToRest(Conformer& panel, int limit = 20) {
        for (int i = 0; i < limit; ++i) {
            panel.Step();
            if (!Conformer::IsWorkingState(panel.GetState())) return;
        }
    }

    // The hidden files beside the output: what a make left of itself.
    std::vector<std::string> LeftBeside() const {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(_folder))
            if (entry.path().filename().string()[0] == '.') left.push_back(entry.path().filename().string());
        return left;
    }

    std::string _folder;
    std::string _output;
    std::vector<std::string> asked;
    int answer = IDYES;
};

TEST(ConformerStates, NamesEveryStateAndNothingElse) {
    EXPECT_STREQ(Conformer::GetStateName(OFF), "OFF");
    EXPECT_STREQ(Conformer::GetStateName(RENDER_FILE), "RENDER_FILE");
    EXPECT_STREQ(Conformer::GetStateName(BURNING_DISC), "BURNING_DISC");
    EXPECT_STREQ(Conformer::GetStateName(21), "UNKNOWN");
    EXPECT_STREQ(Conformer::GetStateName(-1), "UNKNOWN");
    for (int state : {OFF, IDLE, ERROR_STATE, START_PLAYING_VIDEO, PLAYING_VIDEO}) {
        EXPECT_FALSE(Conformer::IsWorkingState(state)) << state;
    }
    for (int state : {INITIALIZE, START, RENDER_FILE, CONCATENATE_DISC_SEGMENTS, UPLOADING_VIDEO, BURNING_DISC}) {
        EXPECT_TRUE(Conformer::IsWorkingState(state)) << state;
    }
}

TEST_F(ConformerTest, AMakeShowsProgressThenTheDoneTextAndLogsItsSteps) {
    const std::string log_folder = HomePath("log");
    std::filesystem::create_directories(log_folder);
    TraceLogSettings log_settings;
    log_settings.memory_log_level = 1;
    {
        TraceLog log(log_folder + "/Message.log", log_settings);
        TestConformer panel(GetMovie());
        panel.chosen_output = _output;
        panel.Activate(true);
        ASSERT_EQ(panel.GetState(), IDLE);
        panel.Step();
        EXPECT_TRUE(panel.IsCreateEnabled());
        EXPECT_EQ(panel.GetStatusText(), Text(ids::kMakeReady));
        EXPECT_EQ(panel.GetStatusText().find("PRODUCT_TOKEN"), std::string::npos);

        panel.OnCreate();
        EXPECT_EQ(panel.GetState(), INITIALIZE);
        // One tick runs from INITIALIZE through the start of the file to its first poll.
        panel.Step();
        EXPECT_EQ(panel.GetState(), RENDER_FILE);
        EXPECT_EQ(panel.GetStatusText(), Text(ids::kMakeRendering));
        EXPECT_EQ(panel.GetTotal(), 50);
        RunToRest(panel);
        EXPECT_EQ(panel.GetState(), IDLE);
        EXPECT_EQ(panel.GetStatusText(), Text(ids::kMakeDone));
        EXPECT_FALSE(panel.IsStatusHighlighted());
        EXPECT_EQ(ReadFile(_output), "new movie");
        EXPECT_EQ(panel.GetMeasuredSize(), 9.0);
        // Written under the output's name in a hidden folder of its own beside the output.
        const std::filesystem::path working = panel.job.path;
        EXPECT_EQ(working.parent_path().parent_path(), _folder);
        EXPECT_EQ(working.parent_path().filename().string().rfind(".holiday.avi.", 0), 0u) << working;
        EXPECT_EQ(working.filename(), "holiday.avi");
        EXPECT_FALSE(std::filesystem::exists(panel.job.path));
    }
    trace::Close();
    std::vector<std::string> lines;
    std::ifstream in(log_folder + "/Memory.csv");
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("* Conformer");
        if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    const std::vector<std::string> expected = {
        "* Conformer Start Make Movie Process", "* Conformer Start Rendering File", "* Conformer Stop",
        "* Conformer Rendering Files Complete", "* Conformer End Make Movie Process"};
    // The activation's and the panel's end's own stops come around the make's lines.
    const auto first = std::find(lines.begin(), lines.end(), expected.front());
    ASSERT_GE(lines.end() - first, static_cast<long>(expected.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())), expected);
}

// A timeline that shows nothing: the waveform worker finds no clip to draw.
class NoTimeline : public WaveformTimeline {
public:
    RECT GetTrackClientRect(const Clip&) const override { return {0, 0, 0, 0}; }
    int TimeToX(Timecode) const override { return 0; }
    double GetVisibleDuration() const override { return 1; }
    void InvalidateClip(Clip*) override {}
};

TEST_F(ConformerTest, TheWaveformWorkerPausesWhileAMakeWorksAndResumesWhenItRests) {
    NoTimeline timeline;
    MovieWaveformClips clips;
    WaveformManager waveforms(clips, timeline);
    TestConformer panel(GetMovie());
    panel.chosen_output = _output;
    panel.Activate(true);
    EXPECT_FALSE(waveforms.IsPaused());
    panel.OnCreate();
    ASSERT_EQ(panel.GetState(), INITIALIZE);
    EXPECT_TRUE(waveforms.IsPaused());
    panel.Step();
    EXPECT_TRUE(waveforms.IsPaused()) << Conformer::GetStateName(panel.GetState());
    RunToRest(panel);
    EXPECT_EQ(panel.GetState(), IDLE);
    EXPECT_FALSE(waveforms.IsPaused());
}

TEST_F(ConformerTest, AbortAsksThenFailsWithTheAbortTextAndReturnsToIdle) {
    TestConformer panel(GetMovie());
    ASSERT_NO_FATAL_FAILURE(StartRendering(panel));

    answer = IDNO;
    asked.clear();
    panel.OnAbort();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], Text(ids::kMakeConfirmAbort));
    EXPECT_EQ(panel.GetState(), RENDER_FILE);

    answer = IDYES;
    panel.OnCreate();  // the create button acts as abort while a make runs
    EXPECT_EQ(panel.GetState(), ERROR_STATE);
    EXPECT_EQ(panel.GetStatusText(), Text(ids::kMakeAborted));
    panel.Step();
    EXPECT_EQ(panel.GetState(), IDLE);
    EXPECT_EQ(panel.GetStatusText(), Text(ids::kMakeAborted));
    EXPECT_TRUE(panel.IsStatusHighlighted());
    EXPECT_FALSE(std::filesystem::exists(_output));
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
}

// The question's box has a message loop of its own, in which the make goes on. A make that ends
// while the box is up is not called stopped: the Yes comes too late to stop anything.
TEST_F(ConformerTest, AMakeThatEndsWhileTheStopQuestionIsUpIsNotCalledStopped) {
    TestConformer panel(GetMovie());
    ASSERT_NO_FATAL_FAILURE(StartRendering(panel));
    SetMessageBoxAnswerer([&](const MessageBoxRequest&) -> std::optional<int> {
        RunToRest(panel, 400);
        return IDYES;
    });
    panel.OnAbort();
    EXPECT_EQ(panel.GetState(), IDLE);
    EXPECT_EQ(panel.GetStatusText(), Text(ids::kMakeDone));
    EXPECT_FALSE(panel.IsStatusHighlighted());
    EXPECT_EQ(ReadFile(_output), "new movie");
}

TEST_F(ConformerTest, AFailedMakeNeverShowsTheDoneTextAndKeepsTheOldOutput) {
    struct Case {
        const char* name;
        FakeFileJob::Plan plan;
    };
    const Case cases[] = {
        {"no start", {.start_ok = false}},
        {"writer error", {.fails = true}},
        {"no file written", {.writes = false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(_output, std::ios::binary) << "old movie";
        TestConformer panel(GetMovie());
        panel.chosen_output = _output;
        panel.plan = c.plan;
        panel.Activate(true);
        asked.clear();
        panel.OnCreate();
        ASSERT_EQ(asked.size(), 1u);  // the replace question
        RunToRest(panel);
        EXPECT_EQ(panel.GetState(), ERROR_STATE);
        EXPECT_NE(panel.GetStatusText(), Text(ids::kMakeDone));
        EXPECT_TRUE(panel.IsStatusHighlighted());
        EXPECT_FALSE(panel.IsResultMade());
        EXPECT_EQ(ReadFile(_output), "old movie");
        EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
    }
}

// Two makes into one file, of two panels or two programs, would write one file between them: the
// second is refused as the file being in use, the first ends whole.
TEST_F(ConformerTest, ASecondMakeIntoAFileBeingMadeIsToldItIsInUse) {
    TestConformer first(GetMovie());
    ASSERT_NO_FATAL_FAILURE(StartRendering(first));
    TestConformer second(GetMovie());
    second.chosen_output = _output;
    second.Activate(true);
    second.OnCreate();
    RunToRest(second);
    EXPECT_TRUE(second.IsStatusHighlighted());
    EXPECT_FALSE(second.IsResultMade());
    EXPECT_NE(second.GetStatusText().find(_output), std::string::npos) << second.GetStatusText();
    EXPECT_NE(second.GetStatusText().find(Text(ids::kFileReasonAccessDenied)), std::string::npos);
    EXPECT_EQ(second.job.starts, 0);
    RunToRest(first, 400);
    EXPECT_EQ(first.GetStatusText(), Text(ids::kMakeDone));
    EXPECT_EQ(ReadFile(_output), "new movie");
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
}

// The movie's sources are never written over, by whatever name the output is given.
TEST_F(ConformerTest, AnOutputThatIsASourceByAnotherNameIsRefused) {
    const std::filesystem::path real = HomePath("real");
    std::filesystem::create_directories(real);
    std::ofstream(real / "src.avi", std::ios::binary) << "the user's video";
    std::filesystem::create_directory_symlink(real, HomePath("link"));
    List().AddTail(test::MakeClip(2, 100, 100, track::kVideo1, HomePath("link") + "/src.avi").Get());
    for (const std::string& output : {(real / "src.avi").string(), HomePath("link") + "/../real/src.avi"}) {
        SCOPED_TRACE(output);
        TestConformer panel(GetMovie());
        panel.chosen_output = output;
        panel.Activate(true);
        asked.clear();
        panel.OnCreate();
        RunToRest(panel);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find("the movie uses this file"), std::string::npos) << asked[0];
        EXPECT_EQ(panel.job.starts, 0);
        EXPECT_EQ(ReadFile((real / "src.avi").string()), "the user's video");
    }
}

// The batch capture that replaces preview clips runs before any rendering. When it captured
// everything the make goes on; when it failed, the make fails with its reason and renders nothing
// of the preview clips.
// A make whose sources are gone, hold nothing or are DV frames without a container stops before
// anything is rendered, naming each file in the order of the clips, and why.
TEST_F(ConformerTest, AMakeWithASourceGoneOrEmptyFailsNamingItAndRendersNothing) {
    FW_REQUIRE_FFMPEG();
    class CheckingConformer : public TestConformer {
    public:
        using TestConformer::TestConformer;

    protected:
        std::string UnreadableSources(const ClipList& clips) override { return Conformer::UnreadableSources(clips); }
    };
    const std::string empty = HomePath("empty.avi");
    std::ofstream(empty, std::ios::binary).close();
    List().AddTail(test::MakeClip(2, 100, 50, track::kVideo1, empty).Get());
    // DV frames without a container, under a name that the AVI reader is asked to open.
    const std::string raw = HomePath("tape.avi");
    std::filesystem::copy_file(test::MakeNumberedVideo({.format = test::VideoFormat::kDv, .frames = 3}), raw);
    List().AddTail(test::MakeClip(2, 150, 50, track::kVideo1, raw).Get());
    CheckingConformer panel(GetMovie());
    panel.chosen_output = _output;
    panel.Activate(true);
    panel.OnCreate();
    RunToRest(panel);
    EXPECT_EQ(panel.GetState(), ERROR_STATE);
    AString missing, unreadable, raw_unreadable;
    missing.FormatResource(ids::kSourceIsMissing, "/media/scene.avi");
    unreadable.FormatResource(ids::kSourceCannotBeRead, empty.c_str());
    raw_unreadable.FormatResource(ids::kSourceCannotBeRead, raw.c_str());
    EXPECT_EQ(panel.GetStatusText(), missing + "\n" + unreadable + Text(ids::kAlbumVideoIsEmpty) + "\n" +
                                         raw_unreadable + Text(ids::kAlbumVideoIsRawDv));
    EXPECT_TRUE(panel.IsStatusHighlighted());
    EXPECT_EQ(panel.job.starts, 0);
    EXPECT_FALSE(panel.IsResultMade());
    EXPECT_FALSE(std::filesystem::exists(_output));
    EXPECT_TRUE(LeftBeside().empty());
}

TEST_F(ConformerTest, AFailedBatchCaptureFailsTheMakeAndRendersNothing) {
    struct Batch : BatchCaptureService {
        bool Start(Conformer&, ClipList*, const MovieFormat&) override { return true; }
        bool Step(Conformer&, std::string& failure) override {
            if (++steps < 3)
                return true;
            failure = reason;
            return false;
        }
        std::string reason;
        int steps = 0;
    };
    for (const std::string reason : {"", "The tape could not be found."}) {
        SCOPED_TRACE(reason);
        Batch batch;
        batch.reason = reason;
        InstallBatchCaptureService(&batch);
        TestConformer panel(GetMovie());
        panel.chosen_output = _output;
        panel.Activate(true);
        panel.OnCreate();
        RunToRest(panel);
        InstallBatchCaptureService(nullptr);
        EXPECT_EQ(batch.steps, 3);
        if (reason.empty()) {
            EXPECT_EQ(panel.job.starts, 1);
            EXPECT_TRUE(panel.IsResultMade());
        } else {
            EXPECT_EQ(panel.GetState(), ERROR_STATE);
            EXPECT_EQ(panel.GetStatusText(), reason);
            EXPECT_EQ(panel.job.starts, 0) << "nothing is rendered of the preview clips";
            EXPECT_FALSE(panel.IsResultMade());
        }
        std::filesystem::remove(_output);
    }
}

TEST_F(ConformerTest, RefusesAnUnwritableFolderAndASourceFileBeforeRendering) {
    TestConformer panel(GetMovie());
    panel.Activate(true);
    for (const std::string& output : {std::string("/proc/no-such/movie.avi"), std::string("/media/scene.avi")}) {
        SCOPED_TRACE(output);
        panel.chosen_output = output;
        asked.clear();
        panel.OnCreate();
        EXPECT_EQ(panel.GetState(), IDLE);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(panel.job.starts, 0);
    }
    EXPECT_NE(asked[0].find("scene.avi"), std::string::npos);
}

TEST_F(ConformerTest, AnEmptyMovieKeepsCreateDisabled) {
    List().RemoveAll();
    TestConformer panel(GetMovie());
    panel.Activate(true);
    panel.Step();
    EXPECT_FALSE(panel.IsCreateEnabled());
    EXPECT_EQ(panel.GetStatusText(), Text(ids::kMakeNoContent));
}

TEST_F(ConformerTest, EditingTheMovieReinitialisesAtTheNextTick) {
    TestConformer panel(GetMovie());
    panel.Activate(true);
    ClipList* before = panel.GetMakeList();
    List().AddTail(test::MakeClip(2, 100, 50, track::kVideo1).Get());
    List().Notify();
    panel.Step();
    EXPECT_NE(panel.GetMakeList(), before);
    EXPECT_EQ(panel.GetMakeList()->GetCount(), 2u);
}

TEST_F(ConformerTest, RemainingTimeBeforeProgressIsTheWholeLength) {
    TestConformer panel(GetMovie());
    panel.plan.frames = 250;
    ASSERT_NO_FATAL_FAILURE(StartRendering(panel));
    // The first poll has not advanced yet.
    EXPECT_EQ(panel.GetSecondsRemaining(), 250 / Timecode::GetFramesPerSecond());
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(ConformerFinishing, TheStreamPlayerGetsTheFileAsOneArgument) {
    // The registered form: the quoted program, a blank and the quoted "%1".
    const auto argv = Conformer::StreamPlayerCommand("\"/opt/stream player/play\" \"%1\"", "/home/me/my movie; rm -rf.rm");
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], "/opt/stream player/play");
    EXPECT_EQ(argv[1], "/home/me/my movie; rm -rf.rm");
    EXPECT_EQ(Conformer::SplitCommand("player --fullscreen \"a b\""),
              (std::vector<std::string>{"player", "--fullscreen", "a b"}));
}

TEST_F(ConformerTest, MailingAFileThatWentShowsTheMissingFileAndStartsNothing) {
    TestConformer panel(GetMovie());
    asked.clear();
    EXPECT_FALSE(panel.MailFile(_folder + "/gone.avi"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("gone.avi"), std::string::npos);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST_F(ConformerTest, DescribesTheFormatWithOrWithoutACompressorName) {
    TestConformer panel(GetMovie());
    MovieFormat& format = panel.GetFormat();
    format.SetFrameSize(720, 576);
    format.SetVideoRate(25);
    format.SetVideoScale(1);
    format.SetVideoCompression("");
    format.SetPcm(48000, 16, 2);
    format.SetAudioCompression("");
    const std::string unit = Text(ids::kFramesPerSecondUnit);
    EXPECT_EQ(panel.GetVideoDescription(), "720x576, " + MovieFormat::FormatFrameRate(25, 1) + " " + unit);
    EXPECT_EQ(panel.GetAudioDescription(),
              MovieFormat::ChannelsText(2, 16) + ", " + MovieFormat::SampleRateText(48000));
    format.SetVideoEnabled(false);
    format.SetAudioEnabled(false);
    EXPECT_EQ(panel.GetVideoDescription(), Text(ids::kStreamOffSummary));
    EXPECT_EQ(panel.GetAudioDescription(), Text(ids::kStreamOffSummary));
}

TEST_F(ConformerTest, TheStatusLineIgnoresEmptyAndRepeatedTexts) {
    TestConformer panel(GetMovie());
    panel.SetStatus("Working", false, true);
    panel.SetStatus("", true, true);
    EXPECT_EQ(panel.GetStatusText(), "Working");
    EXPECT_FALSE(panel.IsStatusHighlighted());
    panel.SetStatus("Failed", true, true);
    EXPECT_EQ(panel.GetStatusText(), "Failed");
    EXPECT_TRUE(panel.IsStatusHighlighted());
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Maps the create button to a string that exists and the play button to one that does not.
class TipPanel : public TestConformer {
public:
    using TestConformer::TestConformer;
    void MapTooltipId(int& id) override {
        if (id == kCreateCommand) id = ids::kKindAviToolTip;
        if (id == kPlayCommand) id = 3;  // a number that names no string
    }
};

TEST_F(ConformerTest, ToolTipsMapTheirIdAndMissingStringsGiveNone) {
    TipPanel panel(GetMovie());
    EXPECT_EQ(panel.GetToolTipText(Conformer::kCreateCommand), Text(ids::kKindAviToolTip));
    EXPECT_EQ(panel.GetToolTipText(Conformer::kPlayCommand), "");
}

TEST(ConformerToolTip, LineBreaksBecomeBlanksAndLongTextsAreCut) {
    EXPECT_EQ(Conformer::ToolTipFromString("Make\r\nthe file\r\n"), "Make the file ");
    const std::string cut = Conformer::ToolTipFromString(std::string(400, 'x'));
    EXPECT_EQ(cut.size(), 299u);
}

TEST(ConformerDiskDisplay, MegabytesShowOneDecimalBelow10000UnlessTheScreenIsSmallest) {
    const std::string mb = std::string(" ").append(AString::LoadResourceString(ids::kMegabyteUnit));
    const struct {
        double free, used, value;
        int screen;
        std::string shown;
    } cases[] = {
        {9999.9, 500, 9999.9, 2, "9999.9" + mb},
        {9999.9, 500, 500, 2, "500.0" + mb},
        {12000, 500, 500, 2, "500" + mb},
        {12000.4, 500, 12000.4, 2, "12000" + mb},
        {900, 100, 99.96, 1, "100" + mb},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Conformer::FormatMegabytes(c.free, c.used, c.value, c.screen), c.shown) << c.value;
}


// A planner whose segment list the test gives.
class PlannedSegments : public SegmentJob {
public:
    RefPtr<ClipList> segments = new ClipList;
    void SetClipList(ClipList*, const MovieFormat&) override {}
    void Initialize(int) override {}
    Timecode GetTotalFrames() override { return 0; }
    bool IsWholeMovieRendered() override { return false; }
    bool Start() override { return true; }
    void Stop() override {}
    bool IsRunning() override { return false; }
    bool IsDone() override { return true; }
    int32_t GetProgress() override { return 0; }
    Timecode GetRenderPosition() override { return 0; }
    Timecode GetCurrentSegmentEnd() override { return 0; }
    double GetRenderedSize() override { return 0; }
    void MergeInto(ClipList*) override {}
    ClipList* GetSegmentList() override { return segments.Get(); }
    bool TakeMessage(std::string&) override { return false; }
};

class SegmentedConformer : public TestConformer {
public:
    using TestConformer::TestConformer;
    PlannedSegments planner;
    bool segments_for_file = true;
    SegmentJob* GetSegmentMaker() override { return &planner; }
    bool UsesSegmentsForFile() override { return segments_for_file; }
};

TEST_F(ConformerTest, TheEstimateCountsCopiedStretchesAtTheirSourcesRatesAndSegmentsAtTheFormats) {
    SegmentedConformer panel(GetMovie());
    MovieFormat& format = panel.GetFormat();
    format.SetDefaults();
    format.SetVideoCompression(UncompressedName() + " (RGB24)");
    format.SetFrameSize(320, 240);
    format.SetVideoEnabled(true);
    format.SetAudioEnabled(false);
    // The movie's second half is a segment rendered earlier at a quarter of the picture.
    MovieFormat small = format;
    small.SetFrameSize(160, 120);
    List().RemoveAll();
    List().AddTail(test::MakeClip(2, 0, 50, track::kVideo1).Get());
    RefPtr<ClipList> inner = new ClipList;
    inner->AddTail(test::MakeClip(2, 0, 50, track::kVideo1).Get());
    inner->UpdateTimes();
    RefPtr<CompoundAsset> earlier = new CompoundAsset(inner.Get(), small, 0);
    RefPtr<Clip> rendered = new Clip(earlier.Get(), 50, track::kVideo1);
    rendered->SetDuration(50, false);
    List().AddTail(rendered.Get());
    List().UpdateTimes();
    ASSERT_EQ(List().GetDuration().GetValue(), 100);
    // The planner renders frames 20 to 30.
    RefPtr<Clip> segment = test::MakeClip(2, 20, 10, track::kVideo1);
    panel.planner.segments->AddTail(segment.Get());

    const double own = panel.GetBytesPerSecond(format, 0);
    const double earlier_rate = panel.GetBytesPerSecond(small, 0);
    ASSERT_GT(own, 0);
    ASSERT_NE(own, earlier_rate);
    const double fps = Timecode::GetFramesPerSecond() > 0 ? Timecode::GetFramesPerSecond() : 25;
    const double overhead = 1 + format.GetMuxOverheadPercent() * 0.01;
    const double expected = ((20 + 10 + 20) * own + 50 * earlier_rate) / fps * overhead;
    EXPECT_NEAR(panel.EstimateOutputSize(), expected, 1);

    // A segment plan that does not make the file estimates no output.
    panel.segments_for_file = false;
    EXPECT_EQ(panel.EstimateOutputSize(), 0);
}

TEST_F(ConformerTest, BeforeAResultIsMadeTheEstimateCountsAsClose) {
    TestConformer panel(GetMovie());
    int deviation = -1;
    EXPECT_TRUE(panel.IsEstimateClose(10, &deviation));
    EXPECT_EQ(deviation, -1);
}

// A panel whose make joins planned segments: the join is a file job the test plans.
class JoiningConformer : public SegmentedConformer {
public:
    using SegmentedConformer::SegmentedConformer;
    FakeFileJob::Plan join_plan;
    FakeFileJob::Record joins;

protected:
    std::unique_ptr<FileJob> CreateConcatenator() override {
        return std::make_unique<FakeFileJob>(join_plan, joins);
    }
};

TEST_F(ConformerTest, AJoinThatCannotStartFailsTheMakeInsteadOfFinishingIt) {
    std::ofstream(_output, std::ios::binary) << "old movie";
    JoiningConformer panel(GetMovie());
    panel.chosen_output = _output;
    panel.Activate(true);
    panel.GetFormat().SetVideoCompression(UncompressedName() + " (RGB24)");
    panel.join_plan.start_ok = false;
    panel.OnCreate();
    RunToRest(panel);
    EXPECT_EQ(panel.joins.starts, 1);
    EXPECT_EQ(panel.job.starts, 0);  // nothing was rendered in one pass instead
    EXPECT_EQ(panel.GetState(), ERROR_STATE);
    EXPECT_EQ(panel.GetStatusText(), Text(ids::kMakeRenderFailed));
    EXPECT_FALSE(panel.IsResultMade());
    EXPECT_EQ(ReadFile(_output), "old movie");

    // A join that starts and finishes makes the file.
    panel.Step();
    ASSERT_EQ(panel.GetState(), IDLE);
    panel.join_plan.start_ok = true;
    panel.OnCreate();
    RunToRest(panel);
    EXPECT_EQ(panel.GetState(), IDLE);
    EXPECT_EQ(panel.GetStatusText(), Text(ids::kMakeDone));
    EXPECT_EQ(ReadFile(_output), "new movie");
}

// Sends a make's output to a folder of this panel's choosing once the make has started.
class RedirectedConformer : public TestConformer {
public:
    using TestConformer::TestConformer;
    void WriteOutputTo(const std::string& path) { _making_output = path; }
};

TEST_F(ConformerTest, AFullOutputVolumeStopsARunningMakeWithItsName) {
    std::ofstream(_output, std::ios::binary) << "old movie";
    RedirectedConformer panel(GetMovie());
    ASSERT_NO_FATAL_FAILURE(StartRendering(panel));
    // The process file system has no room at all.
    panel.WriteOutputTo("/proc/holiday.avi");
    panel.Step();
    EXPECT_EQ(panel.GetState(), ERROR_STATE);
    EXPECT_NE(panel.GetStatusText().find("/proc"), std::string::npos) << panel.GetStatusText();
    EXPECT_TRUE(panel.IsStatusHighlighted());
    EXPECT_FALSE(panel.IsResultMade());
    EXPECT_EQ(ReadFile(_output), "old movie");
}

// The computer's sound mixer as far as the panels use it.
class RecordingMixer : public AudioMixer {
public:
    DWORD volume_set = 0;
    int set_calls = 0;
    int level = 37;
    bool SetOutputVolume(DWORD percent) override {
        volume_set = percent;
        ++set_calls;
        return true;
    }
    bool GetOutputVolume(DWORD* percent) override {
        *percent = volume_set;
        return true;
    }
    bool GetOutputLevel(int* value) override {
        *value = level;
        return true;
    }
};

class VolumePanel : public TestConformer {
public:
    using TestConformer::TestConformer;
    RefPtr<RecordingMixer> mixer = new RecordingMixer;
    bool plays_to_device = true;
    AudioMixer* GetPlaybackMixer() override { return mixer.Get(); }
    bool HasPlaybackControls() override { return plays_to_device; }
};

TEST_F(ConformerTest, TheMasterVolumeIsKeptAndReachesThePlaybackMixerInPercent) {
    Settings* settings = GetSettings();
    ASSERT_NE(settings, nullptr);
    VolumePanel panel(GetMovie());
    panel.Activate(true);
    // The first showing takes the stored volume, 700 when none is stored.
    EXPECT_EQ(panel.GetMasterVolume(), 700);
    EXPECT_EQ(panel.mixer->volume_set, 70u);

    panel.SetMasterVolume(455);
    EXPECT_EQ(panel.mixer->volume_set, 45u);
    EXPECT_EQ(settings->GetInt(HKEY_CURRENT_USER, "Make Video", "Master volume", 0, false), 455);
    int value = 0;
    ASSERT_TRUE(panel.GetVolume(value));
    EXPECT_EQ(value, 450);
    ASSERT_TRUE(panel.GetLevel(value));
    EXPECT_EQ(value, 370);

    // Shown again, the panel takes the kept volume.
    panel.Activate(false);
    panel.Activate(true);
    EXPECT_EQ(panel.GetMasterVolume(), 455);

    // A panel that plays to no device leaves the computer's volume alone and shows no level.
    VolumePanel file_panel(GetMovie());
    file_panel.plays_to_device = false;
    file_panel.Activate(true);
    EXPECT_EQ(file_panel.mixer->set_calls, 0);
    EXPECT_FALSE(file_panel.GetLevel(value));
    EXPECT_FALSE(file_panel.GetVolume(value));
}

}  // namespace
}  // namespace fw
