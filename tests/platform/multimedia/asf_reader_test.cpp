// Windows Media files and recordings made by ffmpeg, read through the WM ASF reader and the recording
// source, judged by ffprobe.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

// Each test writes a short clip with ffmpeg, builds a filter graph over it, runs it to the end and
// compares what arrived with what ffprobe or ffmpeg says of the same file. Keepers stand in for
// the renderers: they record times, flags, byte counts and the agreed type from the samples. Play
// gathers the graph, its results and the keepers in one value, so a test can look at them after
// the graph has stopped. The seeking test wires its own graph, because it has to set positions on
// the reader's pin before running.
constexpr CLSID kKeeperClsid{0x70E50021, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x21}};

// Takes one major type and keeps what reaches it.
class Keeper final : public CBaseRenderer {
public:
    explicit Keeper(const GUID& major) : CBaseRenderer(kKeeperClsid, "keeper", nullptr, nullptr), _major(major) {}
    // Only the major type is looked at, so the source decides the subtype: the same keeper takes
    // RGB32 pictures from the WM reader and undecoded MPEG-2 from the recording.
    HRESULT CheckMediaType(const CMediaType* mt) override { return mt->majortype == _major ? S_OK : E_FAIL; }
    HRESULT SetMediaType(const CMediaType* mt) override {
        type = *mt;
        return S_OK;
    }
    // Called on a streaming thread, hence the lock. The tests read the fields without it, which
    // holds only because they wait for completion and stop the graph first.
    HRESULT DoRenderSample(IMediaSample* sample) override {
        std::lock_guard lock(mutex);
        // The -1 stays if the sample carries no time, so an unstamped sample shows up as a wrong
        // start and not as a plausible 0.
        REFERENCE_TIME start = -1, end = -1;
        sample->GetTime(&start, &end);
        starts.push_back(start);
        bytes += sample->GetActualDataLength();
        // IsSyncPoint answers no with S_FALSE, which is a success code, so the result is compared
        // with S_OK itself.
        syncs.push_back(sample->IsSyncPoint() == S_OK);
        if (sample->IsDiscontinuity() == S_OK)
            ++discontinuities;
        return S_OK;
    }
    GUID _major;
    std::mutex mutex;
    CMediaType type;
    std::vector<REFERENCE_TIME> starts;
    std::vector<bool> syncs;
    long long bytes = 0;
    int discontinuities = 0;
};

// A clip is made once per name and then reused, so the arguments count only on the first call; a
// clip with other settings needs another name. The inputs give 2 s at 25 pictures a second, 50 in
// all, and a 440 Hz tone. The arguments follow both inputs, which makes them output options.
std::filesystem::path Make(const std::string& name, const std::vector<std::string>& args) {
    const auto path = test::ProcessHome().Root() / name;
    if (!std::filesystem::exists(path)) {
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=2:sample_rate=44100"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(path.string());
        const auto result = test::RunTool(argv);
        EXPECT_TRUE(result.ok()) << result.output;
    }
    return path;
}

std::filesystem::path MakeWmv() {
    return Make("clip.wmv", {"-c:v", "wmv2", "-b:v", "400k", "-c:a", "wmav2", "-ac", "2", "-b:a", "64k"});
}

// Gives one number for each line ffprobe prints, whatever entry is asked for; the recording test
// uses it for packet sizes too. Empty and N/A lines are dropped, so an index matches a frame or
// packet only when each has a value.
std::vector<double> ProbeTimes(const std::filesystem::path& file, const char* stream, const char* what) {
    const auto result = test::RunTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                       what, "-of", "csv=p=0", file.string()});
    std::vector<double> times;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A")
            times.push_back(std::atof(line.c_str()));
    return times;
}

struct Played {
    // Both results start as failures, so a step that was never reached cannot pass for S_OK.
    HRESULT render = E_FAIL;
    HRESULT completion = E_FAIL;
    ComPtr<IGraphBuilder> graph;
    ComPtr<Keeper> video, audio;
};

// Without keepers the graph is only built, never run, and completion keeps its E_FAIL.
Played Play(const std::filesystem::path& file, bool keepers = true) {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    Played played;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                     played.graph.ReleaseAndGetVoidAddress());
    // The keepers must be in the graph before RenderFile, which tries filters already there before
    // it brings in registered ones.
    if (keepers) {
        played.video = new Keeper(MEDIATYPE_Video);
        played.audio = new Keeper(MEDIATYPE_Audio);
        played.graph->AddFilter(played.video.Get(), u"video");
        played.graph->AddFilter(played.audio.Get(), u"audio");
    }
    played.render = played.graph->RenderFile(Utf8ToUtf16(file.string()).c_str(), nullptr);
    if (FAILED(played.render) || !keepers)
        return played;
    // With no clock the samples are not held until their times, so the clip runs as fast as it can
    // be read.
    played.graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    played.graph.As<IMediaControl>()->Run();
    LONG code = 0;
    // The wait is in milliseconds; running past it gives a failure code, which the tests'
    // comparison with S_OK catches.
    played.completion = played.graph.As<IMediaEvent>()->WaitForCompletion(30000, &code);
    played.graph.As<IMediaControl>()->Stop();
    return played;
}

bool HasFilter(IGraphBuilder* graph, REFCLSID clsid) {
    ComPtr<IEnumFilters> filters;
    graph->EnumFilters(&filters);
    for (;;) {
        ComPtr<IBaseFilter> filter;
        ULONG fetched = 0;
        // At the end of the list Next gives S_FALSE, not an error, so anything but S_OK ends the
        // search.
        if (filters->Next(1, &filter, &fetched) != S_OK)
            return false;
        CLSID id{};
        filter->GetClassID(&id);
        if (id == clsid)
            return true;
    }
}

TEST(AsfReader, DecodesEveryFrameAndTheWholeSoundAtTheirTimes) {
    FW_REQUIRE_FFMPEG();
    const auto file = MakeWmv();
    const Played played = Play(file);
    ASSERT_EQ(S_OK, played.render);
    ASSERT_EQ(S_OK, played.completion);

    const std::vector<double> frames = ProbeTimes(file, "v:0", "frame=pts_time");
    ASSERT_EQ(50u, frames.size());
    ASSERT_EQ(frames.size(), played.video->starts.size());
    // Times are in units of 100 ns, so 1e7 is a second and the 1e4 allowed is 1 ms. Frame 25, one
    // second after the first, is expected at 10,000,000. Subtracting the first frame's time
    // removes any offset the file starts with.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_NEAR((frames[i] - frames[0]) * 1e7, double(played.video->starts[i]), 1e4) << "frame " << i;
    EXPECT_EQ(1, played.video->discontinuities);
    EXPECT_EQ(MEDIASUBTYPE_RGB32, played.video->type.subtype);

    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(played.audio->type.Format());
    ASSERT_TRUE(wave);
    EXPECT_EQ(WAVE_FORMAT_PCM, wave->wFormatTag);
    EXPECT_EQ(44100u, wave->nSamplesPerSec);
    // The expected length comes from ffmpeg's own decoding, as 16-bit stereo, and not from 2 s of
    // 44100 samples, since a block codec need not return exactly the length it was given.
    const auto decoded = test::RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "s16le",
                                        "-ac", "2", "-"});
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(static_cast<long long>(decoded.output.size()), played.audio->bytes);
}

TEST(AsfReader, RenderFileReachesTheVideoAndSoundRenderers) {
    FW_REQUIRE_FFMPEG();
    const Played played = Play(MakeWmv(), false);
    ASSERT_EQ(S_OK, played.render);
    EXPECT_TRUE(HasFilter(played.graph.Get(), CLSID_WMAsfReader));
    EXPECT_TRUE(HasFilter(played.graph.Get(), CLSID_VideoRenderer));
    EXPECT_TRUE(HasFilter(played.graph.Get(), CLSID_DSoundRender));
}

TEST(AsfReader, SeeksOnAPinAndMarksTheFirstSampleAfterIt) {
    FW_REQUIRE_FFMPEG();
    RegisterModule(MultimediaModule());
    ComPtr<IBaseFilter> reader;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WMAsfReader, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     reader.ReleaseAndGetVoidAddress()));
    ASSERT_EQ(S_OK, reader.As<IFileSourceFilter>()->Load(Utf8ToUtf16(MakeWmv().string()).c_str(), nullptr));
    ComPtr<IPin> video;
    ASSERT_EQ(S_OK, reader->FindPin(u"Raw Video 0", &video));
    LONGLONG duration = 0;
    video.As<IMediaSeeking>()->GetDuration(&duration);
    EXPECT_NEAR(2.0, double(duration) / UNITS, 0.05);

    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                     graph.ReleaseAndGetVoidAddress());
    ComPtr<Keeper> keeper(new Keeper(MEDIATYPE_Video));
    graph->AddFilter(reader.Get(), u"reader");
    graph->AddFilter(keeper.Get(), u"keeper");
    ComPtr<IPin> in;
    keeper->FindPin(u"In", &in);
    // A direct connection puts no other filter between, so the reader's pin itself must offer a
    // type the keeper takes.
    ASSERT_EQ(S_OK, graph->ConnectDirect(video.Get(), in.Get(), nullptr));
    // From 10,000,000 to 15,000,000. At 25 pictures a second frame 37 is at 1.48 s and frame 38 at
    // 1.52 s, past the stop, which leaves 13.
    LONGLONG start = UNITS, stop = 3 * UNITS / 2;
    ASSERT_EQ(S_OK, video.As<IMediaSeeking>()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                                            AM_SEEKING_AbsolutePositioning));
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    graph.As<IMediaControl>()->Run();
    LONG code = 0;
    EXPECT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(20000, &code));
    graph.As<IMediaControl>()->Stop();
    // Frames 25 to 37: from 1 s up to 1.5 s, times counted from the seek.
    ASSERT_EQ(13u, keeper->starts.size());
    EXPECT_EQ(0, keeper->starts.front());
    EXPECT_EQ(1, keeper->discontinuities);
}

TEST(RecordingSource, GivesTheStoredMpegPacketsWithTheirTimes) {
    FW_REQUIRE_FFMPEG();
    // The group length of 12 set here is what the key frame check below counts by. The container
    // is named outright and not left to the file's extension.
    const auto file = Make("recording.dvr-ms", {"-c:v", "mpeg2video", "-g", "12", "-b:v", "1M", "-c:a", "mp2",
                                                "-b:a", "128k", "-f", "asf"});
    const Played played = Play(file);
    ASSERT_EQ(S_OK, played.render);
    ASSERT_EQ(S_OK, played.completion);
    EXPECT_EQ(MEDIASUBTYPE_MPEG2_VIDEO, played.video->type.subtype);
    EXPECT_EQ(MEDIASUBTYPE_MPEG1AudioPayload, played.audio->type.subtype);
    const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(played.video->type.Format());
    EXPECT_EQ(160, info->hdr.bmiHeader.biWidth);
    EXPECT_GT(info->cbSequenceHeader, 0u);

    // Packets arrive undecoded, in stored order, so they are matched with decoding times and not
    // presentation times.
    const std::vector<double> packets = ProbeTimes(file, "v:0", "packet=dts_time");
    ASSERT_EQ(packets.size(), played.video->starts.size());
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_NEAR((packets[i] - packets[0]) * 1e7, double(played.video->starts[i]), 1e4) << "packet " << i;
    // Every twelfth picture starts a group and is a key frame.
    for (size_t i = 0; i < played.video->syncs.size(); ++i)
        EXPECT_EQ(i % 12 == 0, played.video->syncs[i]) << "packet " << i;
    EXPECT_TRUE(played.video->syncs.front());
    const auto audio_bytes = ProbeTimes(file, "a:0", "packet=size");
    long long total = 0;
    for (double size : audio_bytes)
        total += static_cast<long long>(size);
    EXPECT_EQ(total, played.audio->bytes);
}

TEST(AsfReader, RefusesAFileThatIsNotOne) {
    RegisterModule(MultimediaModule());
    const auto path = test::ProcessHome().MakeFolder("asf_bad") / "bad.wmv";
    // The extension is a Windows Media one and only the content is wrong, so the refusal has to
    // come from reading the file, and already at Load.
    std::ofstream(path) << "not a Windows Media file at all";
    ComPtr<IBaseFilter> reader;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WMAsfReader, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     reader.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, reader.As<IFileSourceFilter>()->Load(Utf8ToUtf16(path.string()).c_str(), nullptr));
}

}  // namespace
}  // namespace fw
