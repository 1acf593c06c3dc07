// The AVI splitter and reader against files that ffmpeg makes, judged by ffprobe.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/multimedia/dv_kind.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

// One id serves all the test renderers. They are made with new rather than looked up by class, so
// sharing it causes no clash.
constexpr CLSID kCounterClsid{0x70E50002, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x02}};

// Takes any stream and counts what reaches it.
class Counter final : public CBaseRenderer {
public:
    explicit Counter(const GUID& major)
        : CBaseRenderer(kCounterClsid, "counter", nullptr, nullptr), _major(major) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        // Refusing the other major type is what sends each stream of a file to its own counter
        // when two are in the graph.
        if (mt->majortype != _major)
            return E_FAIL;
        // A counter for decoded pictures takes uncompressed RGB only, so Render must find a decoder.
        const bool rgb = mt->subtype == MEDIASUBTYPE_RGB24 || mt->subtype == MEDIASUBTYPE_RGB32 ||
                         mt->subtype == MEDIASUBTYPE_RGB565 || mt->subtype == MEDIASUBTYPE_RGB555;
        // Without decoded_only every subtype of the right major type passes, compressed or not.
        // With it, an MJPEG type gets E_FAIL and the graph has to put a decoder in between.
        return !decoded_only || rgb ? S_OK : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        // Samples arrive on a streaming thread while the test's thread may be at work, so the
        // counts change under the lock.
        std::lock_guard lock(_mutex);
        ++samples;
        // Counts the bytes in use, not the buffer's size, so that dividing by the block size gives
        // the exact number of sound samples.
        bytes += sample->GetActualDataLength();
        if (sample->IsDiscontinuity() == S_OK) {
            ++discontinuities;
            // A time that is not filled in stays -1, which matches none of the values the tests
            // expect.
            REFERENCE_TIME start = -1, end = -1;
            sample->GetTime(&start, &end);
            LONGLONG media_start = -1, media_end = -1;
            sample->GetMediaTime(&media_start, &media_end);
            // After a seek to frame 60 the pair expected here is {0, 60}: stream time starts over,
            // and the AVI video's media time counts frames.
            marked.push_back({start, media_start});
        }
        return S_OK;
    }
    HRESULT SetMediaType(const CMediaType* mt) override {
        // Keeps the type agreed on at connection, so that tests can read the subtype and block
        // size after the graph is gone.
        type = *mt;
        return S_OK;
    }
    GUID _major;
    bool decoded_only = false;
    std::mutex _mutex;
    int samples = 0;
    long long bytes = 0;
    int discontinuities = 0;
    // Stream and media start of each sample marked as a discontinuity.
    std::vector<std::pair<REFERENCE_TIME, LONGLONG>> marked;
    CMediaType type;
};

// Asks ffprobe for a single field of one stream, such as "v:0", printed as a bare number. The
// field nb_read_frames is counted by reading the stream, while nb_frames is what the container
// states. A failed run gives -1, which no sample count can equal.
int ProbeCount(const std::filesystem::path& file, const char* stream, const char* field) {
    const auto result =
        test::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream, "-show_entries",
                       std::string("stream=") + field, "-of", "default=nw=1:nk=1", file.string()});
    return result.ok() ? std::atoi(result.output.c_str()) : -1;
}

// A new filter graph that knows the runtime's filters and the multimedia ones.
void NewGraph(ComPtr<IGraphBuilder>& out) {
    // The modules are registered before the graph is created, because the class lookup depends on
    // them. This runs for each new graph, so registering a module again must do no harm.
    fw::RegisterModule(graph::RuntimeModule());
    fw::RegisterModule(MultimediaModule());
    // A failed ASSERT returns from this function alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                     out.ReleaseAndGetVoidAddress()));
}

struct Played {
    // Both results start as failures, so a Play that returns early cannot be taken for a finished
    // one.
    HRESULT render = E_FAIL;
    HRESULT completion = E_FAIL;
    // These references keep the counters alive after Play has let its graph go.
    ComPtr<Counter> video, audio;
};

// Renders a file into two counters, runs it to the end and hands the counters back. It returns a
// value and so cannot ASSERT; callers check `render` first, then `completion`, before they trust
// the counts.
Played Play(const std::filesystem::path& file, bool decoded_video = false) {
    fw::RegisterModule(graph::RuntimeModule());
    fw::RegisterModule(MultimediaModule());
    Played played;
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                     graph.ReleaseAndGetVoidAddress());
    played.video = new Counter(MEDIATYPE_Video);
    // Must be set before RenderFile, which asks CheckMediaType while it builds the graph.
    played.video->decoded_only = decoded_video;
    played.audio = new Counter(MEDIATYPE_Audio);
    graph->AddFilter(played.video.Get(), u"video");
    graph->AddFilter(played.audio.Get(), u"audio");
    // Render links the file's streams to the counters already in the graph.
    played.render = graph->RenderFile(fw::Utf8ToUtf16(file.string()).c_str(), nullptr);
    if (FAILED(played.render))
        return played;
    // No clock: every sample goes through as fast as it comes.
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    graph.As<IMediaControl>()->Run();
    LONG code = 0;
    // Waits at most 30 seconds, so a graph that hangs fails the test instead of blocking it.
    played.completion = graph.As<IMediaEvent>()->WaitForCompletion(30000, &code);
    // Streaming ends here, which is why callers may read the counters without taking the lock.
    graph.As<IMediaControl>()->Stop();
    return played;
}

TEST(AviSplitter, DeliversTheFramesAndSamplesThatFfprobeCounts) {
    FW_REQUIRE_FFMPEG();
    for (auto format : {test::VideoFormat::kAviRaw, test::VideoFormat::kAviMjpeg}) {
        test::VideoSpec spec;
        spec.format = format;
        spec.frames = 12;
        spec.with_audio = true;
        const auto file = test::MakeNumberedVideo(spec);
        SCOPED_TRACE(file.string());
        const Played played = Play(file);
        ASSERT_EQ(S_OK, played.render);
        ASSERT_EQ(S_OK, played.completion);
        EXPECT_EQ(ProbeCount(file, "v:0", "nb_read_frames"), played.video->samples);
        // Only the first sample of an undisturbed run is marked as a discontinuity.
        EXPECT_EQ(1, played.video->discontinuities);
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(played.audio->type.Format());
        ASSERT_TRUE(wave);
        // For PCM in AVI ffprobe counts samples as frames.
        EXPECT_EQ(ProbeCount(file, "a:0", "nb_frames"), played.audio->bytes / wave->nBlockAlign);
    }
}

// Puts `code` in place of the video stream's handler and compression codes, as another writer
// would have stored them.
void Retag(const std::filesystem::path& file, const char (&code)[5]) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    // Reading through buffer iterators leaves the stream's state flags alone, so no clear() is
    // needed before the writes below.
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The stream header's type follows its chunk size; the video's comes first in ffmpeg's files.
    const size_t strh = bytes.find("strh");
    ASSERT_NE(strh, std::string::npos);
    // The type sits 8 bytes after the start of "strh": four for the chunk's name and four for its
    // size.
    ASSERT_EQ(bytes.compare(strh + 8, 4, "vids"), 0);
    const size_t strf = bytes.find("strf", strh);
    ASSERT_NE(strf, std::string::npos);
    // In the stream header the handler follows the four-byte type, at 8 + 4 = 12. In the format
    // chunk the compression code lies 16 bytes into the BITMAPINFOHEADER, after the size, width,
    // height, plane count and bit count (4 + 4 + 4 + 2 + 2).
    for (size_t at : {strh + 12, strf + 8 + 16}) {
        // The seek is also what lets the file buffer turn from reading to writing.
        f.seekp(std::streamoff(at));
        f.write(code, 4);
    }
}

// ffmpeg writes DV of every kind under 'dvsd', and other writers use codes of their own, some
// naming another kind than the frames hold. The video is named by what its first frame's header
// says: both 25 Mb/s kinds as 'dvsd', 50 Mb/s as 'dv50', 100 Mb/s as 'dvh1'. Frames that are no DV
// keep their file's code.
TEST(AviSplitter, NamesDvVideoByWhatItsFramesHold) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        const char* size;
        const char* rate;
        const char* codec;
        const char* pix_fmt;
        const char* tag;  // null: ffmpeg's own
        DvVideoKind kind;
        DWORD code;
    };
    const DWORD dvsd = MakeFourCC('d', 'v', 's', 'd');
    // The tag and the frames disagree on purpose in several rows. "hd1080_dv25" claims 'dv25' but
    // holds 100 Mb/s frames, so 'dvh1' is expected; "mjpeg_dv25" holds no DV at all, so its 'dv25'
    // stays and the kind is unknown.
    const Case cases[] = {
        {"pal420_dv25", "720x576", "25", "dvvideo", "yuv420p", "dv25", DvVideoKind::kConsumer, dvsd},
        {"pal411", "720x576", "25", "dvvideo", "yuv411p", nullptr, DvVideoKind::kDvcpro25, dvsd},
        {"pal411_dvpp", "720x576", "25", "dvvideo", "yuv411p", "dvpp", DvVideoKind::kDvcpro25, dvsd},
        {"ntsc411_dvsl", "720x480", "30000/1001", "dvvideo", "yuv411p", "dvsl", DvVideoKind::kDvcpro25, dvsd},
        {"pal422", "720x576", "25", "dvvideo", "yuv422p", nullptr, DvVideoKind::kDvcpro50, MakeFourCC('d', 'v', '5', '0')},
        {"hd1080_dv25", "1280x1080", "30000/1001", "dvvideo", "yuv422p", "dv25", DvVideoKind::kDvcproHd,
         MakeFourCC('d', 'v', 'h', '1')},
        {"mjpeg_dv25", "720x576", "25", "mjpeg", "yuvj420p", "dv25", DvVideoKind::kUnknown, MakeFourCC('d', 'v', '2', '5')},
    };
    const auto folder = test::ProcessHome().MakeFolder("dvkinds");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / (std::string(c.name) + ".avi");
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      std::string("testsrc=size=") + c.size + ":rate=" + c.rate, "-frames:v", "2",
                                      "-pix_fmt", c.pix_fmt, "-c:v", c.codec};
        argv.push_back(file.string());
        const auto made = test::RunTool(argv);
        ASSERT_TRUE(made.ok()) << made.output;
        // Retagging comes after ffmpeg has made the file, so the frames stay as they were and only
        // the header's two codes change.
        if (c.tag != nullptr) {
            char code[5] = {};
            std::memcpy(code, c.tag, 4);
            Retag(file, code);
        }
        // The kind is checked twice over: straight from the file, and below through the subtype
        // the splitter offers in a graph.
        EXPECT_EQ(DvKindOfAviFile(file.string()), c.kind);
        const Played played = Play(file);
        ASSERT_EQ(S_OK, played.render);
        EXPECT_EQ(played.video->type.subtype, FourccSubtype(c.code));
        // Matches the two frames asked of ffmpeg, which shows that a changed tag costs no frame.
        EXPECT_EQ(2, played.video->samples);
    }
}

// PCM of four channels, stored under the extensible header as writers store more than two, is
// delivered as the plain PCM it is, every sample of it.
TEST(AviSplitter, DeliversFourChannelSoundAsPcm) {
    FW_REQUIRE_FFMPEG();
    const auto file = test::ProcessHome().MakeFolder("fourchannels") / "four.avi";
    const auto made = test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x576:rate=25",
                                     "-f", "lavfi", "-i", "sine=r=32000", "-t", "1", "-pix_fmt", "yuv420p", "-c:v",
                                     "dvvideo", "-c:a", "pcm_s16le", "-ac", "4", file.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    const Played played = Play(file);
    ASSERT_EQ(S_OK, played.render);
    ASSERT_EQ(S_OK, played.completion);
    // Checks the subtype and, below, the format tag separately, since an extensible header carries
    // its own tag even when the sound in it is PCM.
    EXPECT_EQ(played.audio->type.subtype, MEDIASUBTYPE_PCM);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(played.audio->type.Format());
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wave->nChannels, 4);
    // Four channels of two bytes each; the count below divides by the same 8.
    EXPECT_EQ(wave->nBlockAlign, 8);
    EXPECT_EQ(ProbeCount(file, "a:0", "nb_frames"), played.audio->bytes / 8);
}

TEST(AviSplitter, RendersMpeg4AviDecodedToEveryFrameAndSample) {
    FW_REQUIRE_FFMPEG();
    const auto folder = test::ProcessHome().MakeFolder("mpeg4");
    // The codec, the FOURCC ffmpeg stores for it, and how many B pictures may stand between others.
    const std::tuple<const char*, const char*, const char*> kinds[] = {
        {"mpeg4", "FMP4", "0"},     {"mpeg4", "XVID", "0"},    {"mpeg4", "DIVX", "0"},
        {"mpeg4", "XVID", "2"},     {"msmpeg4v2", "MP42", "0"}, {"msmpeg4", "MP43", "0"}};
    for (const auto& [codec, fourcc, b_frames] : kinds) {
        // The name needs both parts: XVID is made twice, as XVID-0.avi and XVID-2.avi.
        const auto file = folder / (std::string(fourcc) + "-" + b_frames + ".avi");
        ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=176x144:rate=25", "-f", "lavfi", "-i",
                                   "sine=f=440:sample_rate=44100", "-t", "1.2", "-c:v", codec, "-bf", b_frames, "-vtag",
                                   fourcc, "-c:a", "pcm_s16le", file.string()})
                        .ok());
        SCOPED_TRACE(file.string());
        // Passing true makes the video counter refuse anything but RGB, so a successful render
        // proves that a decoder was found for this FOURCC.
        const Played played = Play(file, true);
        ASSERT_EQ(S_OK, played.render);
        ASSERT_EQ(S_OK, played.completion);
        // With B pictures a decoder gives frames out late, so the counts agree only if the last
        // ones are also delivered at the end of the stream.
        EXPECT_EQ(ProbeCount(file, "v:0", "nb_read_frames"), played.video->samples);
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(played.audio->type.Format());
        ASSERT_TRUE(wave);
        EXPECT_EQ(ProbeCount(file, "a:0", "nb_frames"), played.audio->bytes / wave->nBlockAlign);
    }
}

TEST(AviSplitter, MarksTheFirstSampleAfterEverySeekWhileRunning) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviRaw;
    spec.width = 64;
    spec.height = 48;
    // 100 frames last 4 seconds at 25 a second. The waits add up to 1.2 seconds, so playing does
    // not reach the end even after the seek to frame 60.
    spec.frames = 100;
    const auto file = test::MakeNumberedVideo(spec);
    ComPtr<IGraphBuilder> graph;
    ASSERT_NO_FATAL_FAILURE(NewGraph(graph));
    ComPtr<Counter> video(new Counter(MEDIATYPE_Video));
    graph->AddFilter(video.Get(), u"video");
    ASSERT_EQ(S_OK, graph->RenderFile(fw::Utf8ToUtf16(file.string()).c_str(), nullptr));
    // Played against the clock, so that the seeks come while frames are still flowing.
    ASSERT_EQ(S_OK, graph.As<IMediaControl>()->Run());
    // UNITS is one second in 100-nanosecond steps, so a frame lasts 10000000 / 25 = 400000.
    const LONGLONG frame = UNITS / 25;
    // Forward, back and forward again, so that both directions are sought while running.
    const LONGLONG targets[] = {60 * frame, 10 * frame, 40 * frame};
    for (LONGLONG target : targets) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // SetPositions takes a pointer to a value it may change, so it gets a copy and the target
        // stays as it is for the checks.
        LONGLONG start = target;
        ASSERT_EQ(S_OK, graph.As<IMediaSeeking>()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                                                 AM_SEEKING_NoPositioning));
    }
    // Gives the first sample after the last seek time to arrive before the graph stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Stopping comes before the lock is taken: a sample still on its way needs that lock in
    // DoRenderSample, and Stop may have to wait for it.
    graph.As<IMediaControl>()->Stop();
    std::lock_guard lock(video->_mutex);
    // The first sample of the run and the first after each seek, each at the frame sought.
    ASSERT_EQ(4u, video->marked.size());
    EXPECT_EQ(0, video->marked[0].second);
    for (size_t i = 0; i < 3; ++i) {
        // Stream time starts again at 0 after each seek, while the media time checked next names
        // the frame: 60 * 400000 / 400000 = 60.
        EXPECT_EQ(0, video->marked[i + 1].first);
        EXPECT_EQ(targets[i] / frame, video->marked[i + 1].second);
    }
}

// At 30000/1001 frame times are rounded down: a start at the stated time of a frame begins with that
// frame, not with a preroll sample of the one before it (which a writer leaves out, so a copied piece
// of a movie came out a frame short).
TEST(AviSplitter, AStartAtAFramesRoundedTimeBeginsWithThatFrame) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 60;
    spec.rate_numerator = 30000;
    spec.rate_denominator = 1001;
    const auto file = test::MakeNumberedVideo(spec);
    // Each start gets its own graph, so no position or mark carries over from the one before.
    // Frame 3 falls on a whole time (1001000), while 50 and 41 are rounded.
    for (const LONGLONG frame : {50, 3, 41}) {
        ComPtr<IGraphBuilder> graph;
        ASSERT_NO_FATAL_FAILURE(NewGraph(graph));
        ComPtr<Counter> video(new Counter(MEDIATYPE_Video));
        graph->AddFilter(video.Get(), u"video");
        ASSERT_EQ(S_OK, graph->RenderFile(fw::Utf8ToUtf16(file.string()).c_str(), nullptr));
        graph.As<IMediaFilter>()->SetSyncSource(nullptr);
        // Frame 50 begins at 16683333.33, which integer division cuts to 16683333, a moment that
        // strictly still belongs to frame 49. The product is formed before the division so that
        // this is the only rounding.
        LONGLONG start = frame * 1001 * UNITS / 30000;
        // The position is set before Run, so the first marked sample is already the one sought.
        ASSERT_EQ(S_OK, graph.As<IMediaSeeking>()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                                                 AM_SEEKING_NoPositioning));
        ASSERT_EQ(S_OK, graph.As<IMediaControl>()->Run());
        LONG code = 0;
        EXPECT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(30000, &code));
        graph.As<IMediaControl>()->Stop();
        std::lock_guard lock(video->_mutex);
        ASSERT_FALSE(video->marked.empty());
        EXPECT_EQ(std::make_pair(REFERENCE_TIME(0), frame), video->marked[0]) << "start at frame " << frame;
        // A start at frame 50 leaves 60 - 50 = 10 frames. A preroll sample would make it 11.
        EXPECT_EQ(60 - frame, video->samples);
    }
}

TEST(AviSplitter, RenderSucceedsWithNeitherSoundCardNorDisplay) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    spec.frames = 10;
    spec.with_audio = true;
    const auto file = test::MakeNumberedVideo(spec);
    ComPtr<IGraphBuilder> graph;
    ASSERT_NO_FATAL_FAILURE(NewGraph(graph));
    // Only the system's own renderers are there to take the streams.
    ASSERT_EQ(S_OK, graph->RenderFile(fw::Utf8ToUtf16(file.string()).c_str(), nullptr));
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, graph.As<IMediaSeeking>()->GetDuration(&duration));
    // Ten frames at 25 a second last 10000000 * 10 / 25 = 4000000 units.
    EXPECT_EQ(UNITS * 10 / 25, duration);
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    ASSERT_EQ(S_OK, graph.As<IMediaControl>()->Run());
    LONG code = 0;
    EXPECT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(30000, &code));
    // WaitForCompletion can also return S_OK when playing was broken off by an error, so the event
    // code is checked as well.
    EXPECT_EQ(EC_COMPLETE, code);
    graph.As<IMediaControl>()->Stop();
}

TEST(AviSplitter, AFileWithoutAnIndexIsReadThroughItsData) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviRaw;
    spec.frames = 9;
    spec.with_audio = true;
    const auto file = test::MakeNumberedVideo(spec);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The index becomes filler that readers skip.
    const std::string idx1 = "idx1";
    auto at = std::search(bytes.begin(), bytes.end(), idx1.begin(), idx1.end());
    ASSERT_NE(bytes.end(), at);
    // The new name has the same four bytes of length, so no chunk moves and the sizes stored in
    // the file still hold.
    std::copy_n("JUNK", 4, at);
    const auto copy = test::ProcessHome().MakeFolder("noindex") / "noindex.avi";
    // The temporary stream is closed at the end of the statement, so the copy is complete before
    // Play opens it.
    std::ofstream(copy, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const Played played = Play(copy);
    ASSERT_EQ(S_OK, played.render);
    ASSERT_EQ(S_OK, played.completion);
    EXPECT_EQ(9, played.video->samples);
    // The count comes from the original file, whose index is intact, and is compared with the
    // sound played from the copy.
    EXPECT_EQ(ProbeCount(file, "a:0", "nb_frames"),
              played.audio->bytes /
                  reinterpret_cast<const WAVEFORMATEX*>(played.audio->type.Format())->nBlockAlign);
}

TEST(AviSplitter, DamagedFilesGiveAnErrorOrWhatIsThere) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviRaw;
    spec.frames = 10;
    const auto file = test::MakeNumberedVideo(spec);
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto folder = test::ProcessHome().MakeFolder("damaged");
    int index = 0;
    // Writes each damaged variant under a new number, so a later one does not overwrite a file
    // made before it.
    auto write = [&](const std::vector<char>& content) {
        const auto path = folder / ("damaged" + std::to_string(index++) + ".avi");
        std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
        return path;
    };
    // Cut at many places, and scrambled in many places: never a crash, and never more frames than there were.
    for (size_t cut : {size_t(12), size_t(100), bytes.size() / 3, bytes.size() / 2, bytes.size() - 100}) {
        // A cut at 12 leaves just the RIFF tag, the size and the form type; the later cuts end
        // within the headers or the data.
        std::vector<char> truncated(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        const Played played = Play(write(truncated));
        // A refusal to render is a good outcome here. When rendering succeeds, `completion` is not
        // asked for, only that no extra frames turn up.
        if (SUCCEEDED(played.render)) {
            EXPECT_LE(played.video->samples, 10);
        }
    }
    // The fixed seed makes every run strike the same sequence of places, so a failing round can be
    // repeated.
    uint32_t seed = 7;
    for (int round = 0; round < 20; ++round) {
        std::vector<char> scrambled = bytes;
        for (int i = 0; i < 40; ++i) {
            seed = seed * 1103515245 + 12345;
            // Damage stays within the first 4096 bytes, where the headers are. The first step
            // gives seed 3429651764, so in a file at least that long byte 3157 becomes 204. A
            // place may be struck more than once, so 40 is the upper limit for a round.
            scrambled[(seed >> 8) % std::min<size_t>(scrambled.size(), 4096)] = char(seed >> 24);
        }
        const Played played = Play(write(scrambled));
        if (SUCCEEDED(played.render)) {
            EXPECT_LE(played.video->samples, 10);
        }
    }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// The packets of every stream with their checksums, as ffmpeg reads them without decoding.
std::string PacketChecksums(const std::filesystem::path& file) {
    const auto result = test::RunTool(
        {"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0", "-c", "copy", "-f", "framemd5", "-"});
    std::string lines;
    for (size_t at = 0, next; at < result.output.size(); at = next + 1) {
        next = result.output.find('\n', at);
        if (next == std::string::npos)
            next = result.output.size();
        const std::string line = result.output.substr(at, next - at);
        // Lines that begin with '#' describe the tool and the streams rather than packets. They
        // may differ between two files with equal packets, so they are left out of the comparison.
        if (!line.empty() && line[0] != '#')
            lines += line + "\n";
    }
    return lines;
}

// A type built from the file's own header, with the fields that only restate it left at 0, still
// connects: readers ask for the stream that way.
TEST(AviSplitter, AcceptsTheVideoTypeWithoutItsRestatedFieldsButNoOtherPicture) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 3;
    spec.width = 720;
    spec.height = 576;
    const auto file = test::MakeNumberedVideo(spec);
    ComPtr<IGraphBuilder> graph;
    ASSERT_NO_FATAL_FAILURE(NewGraph(graph));
    // The graph is put together by hand, without renderers, because the test has to put its
    // questions to the splitter's own unconnected video pin.
    ComPtr<IBaseFilter> source, splitter;
    ASSERT_EQ(S_OK, graph->AddSourceFilter(fw::Utf8ToUtf16(file.string()).c_str(), u"source", &source));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     splitter.ReleaseAndGetVoidAddress()));
    ASSERT_EQ(S_OK, graph->AddFilter(splitter.Get(), u"splitter"));
    ComPtr<IPin> out, in;
    ASSERT_EQ(S_OK, source->FindPin(u"Output", &out));
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, splitter->EnumPins(&pins));
    // Takes the first pin listed as the input; the connection below fails if it is not one.
    ASSERT_EQ(S_OK, pins->Next(1, &in, nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(out.Get(), in.Get(), nullptr));

    ComPtr<IPin> video;
    CMediaType own;
    // The pins are listed anew after connecting, since the splitter has to read the file before it
    // can offer an output for each stream.
    ASSERT_EQ(S_OK, splitter->EnumPins(&pins));
    // Stops at the first video output or when the pins run out, in which case `video` stays empty
    // and the ASSERT below ends the test.
    for (ComPtr<IPin> pin; !video && pins->Next(1, &pin, nullptr) == S_OK;) {
        PIN_DIRECTION direction{};
        pin->QueryDirection(&direction);
        ComPtr<IEnumMediaTypes> types;
        AM_MEDIA_TYPE* first = nullptr;
        if (direction == PINDIR_OUTPUT && pin->EnumMediaTypes(&types) == S_OK && types->Next(1, &first, nullptr) == S_OK) {
            if (first->majortype == MEDIATYPE_Video) {
                // `own` is a copy with its own format block, so it outlives the enumerated type
                // that is freed a few steps on.
                own = CMediaType(*first);
                video = pin;
            }
            DeleteMediaType(first);
        }
        // Lets this pin go before the next one is fetched into the same pointer; `video` holds a
        // reference of its own.
        pin.Reset();
    }
    ASSERT_TRUE(video);
    // The casts below read a whole VIDEOINFOHEADER, so a shorter format block must not get that
    // far.
    ASSERT_GE(own.FormatLength(), ULONG(sizeof(VIDEOINFOHEADER)));

    // Applies one change to a new copy of the pin's own type and asks the pin about it, so changes
    // do not add up from one check to the next.
    const auto changed = [&](auto change) {
        CMediaType copy(own);
        change(*reinterpret_cast<VIDEOINFOHEADER*>(copy.Format()));
        return video->QueryAccept(&copy);
    };
    EXPECT_EQ(S_OK, video->QueryAccept(&own));
    EXPECT_EQ(S_OK, changed([](VIDEOINFOHEADER& vih) {
                  vih.rcSource = vih.rcTarget = RECT{};
                  vih.dwBitRate = 0;
                  vih.bmiHeader.biSizeImage = vih.bmiHeader.biClrUsed = vih.bmiHeader.biClrImportant = 0;
              }));
    EXPECT_EQ(S_FALSE, changed([](VIDEOINFOHEADER& vih) { vih.bmiHeader.biWidth /= 2; }));
    EXPECT_EQ(S_FALSE, changed([](VIDEOINFOHEADER& vih) { vih.AvgTimePerFrame += 1; }));
    // An image size of 0 passes above as unstated, but one that is stated and off by a single byte
    // is refused.
    EXPECT_EQ(S_FALSE, changed([](VIDEOINFOHEADER& vih) { vih.bmiHeader.biSizeImage += 1; }));
}

TEST(AviMux, SplitterIntoMultiplexerKeepsEveryPacket) {
    FW_REQUIRE_FFMPEG();
    for (auto format : {test::VideoFormat::kAviRaw, test::VideoFormat::kAviMjpeg,
                        test::VideoFormat::kAviDvType1, test::VideoFormat::kAviDvType2}) {
        test::VideoSpec spec;
        spec.format = format;
        spec.frames = 15;
        spec.with_audio = true;
        const auto original = test::MakeNumberedVideo(spec);
        SCOPED_TRACE(original.string());
        // The copy keeps the original's file name in another folder, so the formats do not
        // overwrite each other's results.
        const auto copy = test::ProcessHome().MakeFolder("remux") / original.filename();
        ComPtr<IGraphBuilder> graph;
        ASSERT_NO_FATAL_FAILURE(NewGraph(graph));
        ComPtr<ICaptureGraphBuilder2> builder;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                         ICaptureGraphBuilder2::kIid, builder.ReleaseAndGetVoidAddress()));
        // The builder has to know the graph before SetOutputFileName, which puts the multiplexer
        // and the file writer into it.
        builder->SetFiltergraph(graph.Get());
        ComPtr<IBaseFilter> mux;
        ASSERT_EQ(S_OK, builder->SetOutputFileName(&MEDIASUBTYPE_Avi, fw::Utf8ToUtf16(copy.string()).c_str(),
                                                   &mux, nullptr));
        ComPtr<IBaseFilter> source;
        ASSERT_EQ(S_OK,
                  graph->AddSourceFilter(fw::Utf8ToUtf16(original.string()).c_str(), u"source", &source));
        ComPtr<IBaseFilter> splitter;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                         splitter.ReleaseAndGetVoidAddress()));
        graph->AddFilter(splitter.Get(), u"splitter");
        // Joins the source to the splitter first, so that the splitter's outputs exist when the
        // loop looks for them.
        ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, source.Get(), nullptr, splitter.Get()));
        for (int i = 0; i < 2; ++i) {
            ComPtr<IPin> out;
            // TRUE asks for unconnected pins, and index 0 for the first of them. Once a pin is
            // joined to the multiplexer the next one becomes the first, so the index stays 0; a
            // file with a single stream leaves the loop by the break.
            if (FAILED(builder->FindPin(splitter.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &out)))
                break;
            ASSERT_EQ(S_OK, builder->RenderStream(nullptr, nullptr, out.Get(), nullptr, mux.Get()));
        }
        graph.As<IMediaFilter>()->SetSyncSource(nullptr);
        ASSERT_EQ(S_OK, graph.As<IMediaControl>()->Run());
        LONG code = 0;
        // The graph may be stopped only after completion, when every packet has reached the
        // multiplexer and the file can be finished.
        ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(30000, &code));
        graph.As<IMediaControl>()->Stop();
        const std::string expected = PacketChecksums(original);
        // Without this check two empty lists, from two failed reads, would count as equal.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(expected, PacketChecksums(copy));
    }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(WaveParser, RendersAToneToItsSamples) {
    FW_REQUIRE_FFMPEG();
    test::ToneSpec spec;
    spec.seconds = 1.5;
    spec.sample_rate = 44100;
    const auto file = test::MakeTone(spec);
    const Played played = Play(file);
    ASSERT_EQ(S_OK, played.render);
    ASSERT_EQ(S_OK, played.completion);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(played.audio->type.Format());
    ASSERT_TRUE(wave);
    EXPECT_EQ(44100u, wave->nSamplesPerSec);
    // For WAV the stream's time base is one sample, so duration_ts is the number of samples per
    // channel: 1.5 seconds at 44100 Hz should give 66150.
    const auto probe = test::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of",
                                      "default=nw=1:nk=1", file.string()});
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ(std::atoll(probe.output.c_str()), played.audio->bytes / wave->nBlockAlign);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Reads the frame number out of each RGB32 picture that reaches it.
class Rgb32Reader final : public CBaseRenderer {
public:
    Rgb32Reader() : CBaseRenderer(kCounterClsid, "rgb32", nullptr, nullptr) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        // The format type is checked too, because DoRenderSample reads the format block as a
        // VIDEOINFOHEADER.
        return mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_RGB32 &&
                       mt->formattype == FORMAT_VideoInfo
                   ? S_OK
                   : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        const auto& header =
            reinterpret_cast<const VIDEOINFOHEADER*>(m_pInputPin->CurrentMediaType().pbFormat)->bmiHeader;
        // A negative height marks a picture stored from the top down, so its size is the absolute
        // value.
        const int width = header.biWidth, height = std::abs(header.biHeight);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::vector<uint8_t> luma(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            const BYTE* row = data + size_t(header.biHeight > 0 ? height - 1 - y : y) * size_t(width) * 4;
            for (int x = 0; x < width; ++x) {
                const BYTE* p = row + 4 * x;
                // The bytes lie in the order blue, green, red. The weights add up to 29 + 150 + 77
                // = 256, so white comes to 255 * 256 >> 8 = 255 and cannot overflow the byte.
                luma[size_t(y) * size_t(width) + size_t(x)] =
                    uint8_t((29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8);
            }
        }
        numbers.push_back(test::ReadFrameNumber(luma.data(), width, height, width));
        return S_OK;
    }
    // Kept in order of arrival, so comparing the list reveals lost, repeated, swapped and
    // unreadable pictures alike.
    std::vector<int> numbers;
};

TEST(ColourConverter, JoinsAnRgb24StreamToAnRgb32Renderer) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviRaw;
    spec.frames = 6;
    const auto file = test::MakeNumberedVideo(spec);
    ComPtr<IGraphBuilder> graph;
    ASSERT_NO_FATAL_FAILURE(NewGraph(graph));
    ComPtr<Rgb32Reader> reader(new Rgb32Reader);
    graph->AddFilter(reader.Get(), u"reader");
    // Connected to the reader itself: rendering would choose the video renderer, which shows RGB24.
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(S_OK, graph->AddSourceFilter(fw::Utf8ToUtf16(file.string()).c_str(), u"source", &source));
    ComPtr<IPin> out, in;
    ASSERT_EQ(S_OK, source->FindPin(u"Output", &out));
    ASSERT_EQ(S_OK, reader->FindPin(u"In", &in));
    // Unlike ConnectDirect, Connect may put filters between the two pins; the reader's insistence
    // on RGB32 is what calls for the converter.
    ASSERT_EQ(S_OK, graph->Connect(out.Get(), in.Get()));
    ComPtr<IBaseFilter> converter;
    EXPECT_EQ(S_OK, graph->FindFilterByName(u"Color Space Converter", &converter))
        << "intelligent connection put it in";
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    graph.As<IMediaControl>()->Run();
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(30000, &code));
    graph.As<IMediaControl>()->Stop();
    // Numbers read correctly after conversion also show that the lines are not upside down and the
    // pixels keep their places.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), reader->numbers);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(VideoDecompressor, DecodesMjpegForAnRgbRenderer) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    spec.frames = 8;
    const auto file = test::MakeNumberedVideo(spec);
    ComPtr<IGraphBuilder> graph;
    ASSERT_NO_FATAL_FAILURE(NewGraph(graph));
    ComPtr<Rgb32Reader> reader(new Rgb32Reader);
    // The reader must be in the graph before RenderFile, which then tries it for the video stream.
    graph->AddFilter(reader.Get(), u"reader");
    ASSERT_EQ(S_OK, graph->RenderFile(fw::Utf8ToUtf16(file.string()).c_str(), nullptr));
    ComPtr<IBaseFilter> decoder;
    // Finding the filter by name shows that the pictures were decoded by this one and not by some
    // other path.
    EXPECT_EQ(S_OK, graph->FindFilterByName(u"AVI Decompressor", &decoder));
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    graph.As<IMediaControl>()->Run();
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(30000, &code));
    graph.As<IMediaControl>()->Stop();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), reader->numbers);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Keeps the 16-bit samples that reach it.
class PcmKeeper final : public CBaseRenderer {
public:
    PcmKeeper() : CBaseRenderer(kCounterClsid, "pcm", nullptr, nullptr) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        // The format pointer is tested before its fields are read, since a type may come without a
        // format block.
        return mt->majortype == MEDIATYPE_Audio && mt->formattype == FORMAT_WaveFormatEx && wave &&
                       wave->wFormatTag == WAVE_FORMAT_PCM && wave->wBitsPerSample == 16
                   ? S_OK
                   : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const auto* samples = reinterpret_cast<const int16_t*>(data);
        // The length is in bytes, so half of it is the number of 16-bit values; the samples of all
        // channels are kept interleaved.
        kept.insert(kept.end(), samples, samples + sample->GetActualDataLength() / 2);
        return S_OK;
    }
    std::vector<int16_t> kept;
};

TEST(AudioDecompressor, DecodesMuLawAsFfmpegDoes) {
    FW_REQUIRE_FFMPEG();
    const auto folder = test::ProcessHome().MakeFolder("mulaw");
    const auto tone = test::MakeTone({});
    const auto mulaw = folder / "tone.wav";
    ASSERT_TRUE(test::RunTool(
                    {"ffmpeg", "-v", "error", "-y", "-i", tone.string(), "-c:a", "pcm_mulaw", mulaw.string()})
                    .ok());
    const auto decoded = folder / "decoded.raw";
    // This decoding by ffmpeg is the yardstick: raw little-endian samples without a header, so the
    // file's bytes can be compared directly with the samples kept from the graph.
    ASSERT_TRUE(
        test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", mulaw.string(), "-f", "s16le", decoded.string()})
            .ok());
    std::ifstream in(decoded, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    ComPtr<IGraphBuilder> graph;
    ASSERT_NO_FATAL_FAILURE(NewGraph(graph));
    ComPtr<PcmKeeper> keeper(new PcmKeeper);
    graph->AddFilter(keeper.Get(), u"keeper");
    ASSERT_EQ(S_OK, graph->RenderFile(fw::Utf8ToUtf16(mulaw.string()).c_str(), nullptr));
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    graph.As<IMediaControl>()->Run();
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(30000, &code));
    graph.As<IMediaControl>()->Stop();
    // Equal sizes are an ASSERT because the memcmp below reads bytes.size() bytes from both sides
    // and would run past a shorter list.
    ASSERT_EQ(bytes.size() / 2, keeper->kept.size());
    // The match must be exact, with no tolerance: mu-law gives each code one fixed 16-bit value.
    EXPECT_EQ(0, std::memcmp(bytes.data(), keeper->kept.data(), bytes.size()));
}

}  // namespace
}  // namespace fw
