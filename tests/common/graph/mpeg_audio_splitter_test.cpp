// The MPEG audio splitter against files that ffmpeg makes, judged by ffprobe's packets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "common/graph/mpeg_audio_splitter.h"
#include "platform/object/utf.h"
#include "support/file_parser_graph.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

constexpr CLSID kRecorderClsid{0x70E50011, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x11}};

// Takes audio and keeps each sample's size, times and flags.
class Recorder final : public CBaseRenderer {
public:
    Recorder() : CBaseRenderer(kRecorderClsid, "recorder", nullptr, nullptr) {}
    // Refusing every other type makes the connection itself fail if the splitter offers something
    // else, and Split::connect then shows it.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Audio && mt->subtype == MEDIASUBTYPE_MPEG1AudioPayload ? S_OK : E_FAIL;
    }
    HRESULT SetMediaType(const CMediaType* mt) override {
        // Kept so that a test can read the format block after the connection is made.
        type = *mt;
        return S_OK;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        // Samples may arrive on a streaming thread. The tests read the lists without this lock,
        // which is why they do so after RunGraphToEnd has returned.
        std::lock_guard lock(mutex);
        // The values stay at -1 if the sample has no time to store.
        REFERENCE_TIME start = -1, end = -1;
        sample->GetTime(&start, &end);
        LONGLONG media_start = -1, media_end = -1;
        sample->GetMediaTime(&media_start, &media_end);
        sizes.push_back(sample->GetActualDataLength());
        starts.push_back(start);
        media.push_back(media_start);
        discontinuities.push_back(sample->IsDiscontinuity() == S_OK);
        return S_OK;
    }
    std::mutex mutex;
    CMediaType type;
    // The four lists grow together, so one index means the same sample in each.
    std::vector<LONG> sizes;
    std::vector<REFERENCE_TIME> starts;
    // The media start of each sample, which the seeking test reads as a frame number.
    std::vector<LONGLONG> media;
    std::vector<bool> discontinuities;
};

// A file that already exists is reused and its codec arguments are ignored, so one name must go
// with one set of arguments everywhere. The tests that share tagged.mp3 repeat the same list for
// this reason.
std::filesystem::path MakeAudio(const std::string& name, const std::vector<std::string>& codec) {
    const auto path = test::ProcessHome().Root() / name;
    if (!std::filesystem::exists(path)) {
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=3"};
        argv.insert(argv.end(), codec.begin(), codec.end());
        argv.push_back(path.string());
        const auto result = test::RunTool(argv);
        // ASSERT_TRUE needs a function that returns void, so a failed tool is reported here and
        // the path is returned all the same.
        EXPECT_TRUE(result.ok()) << result.output;
    }
    return path;
}

// The sizes of the audio packets, as ffprobe reads them.
std::vector<LONG> ProbePacketSizes(const std::filesystem::path& file) {
    // The csv writer with p=0 leaves out the section name, so each line is a bare number that atol
    // can read.
    const auto result = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                       "packet=size", "-of", "csv=p=0", file.string()});
    std::vector<LONG> sizes;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            sizes.push_back(std::atol(line.c_str()));
    return sizes;
}

using test::FirstPin;
using test::RunGraphToEnd;

// Holds references to the graph and both filters, so the recorder's lists stay readable after the
// run.
struct Split {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> splitter;
    ComPtr<Recorder> recorder;
    HRESULT connect = E_FAIL;
};

// Puts the splitter between a file source and the recorder. The result of connecting is handed
// back and not asserted, because one test expects it to fail.
Split Open(const std::filesystem::path& file) {
    // The module has to be registered first, or CoCreateInstance has no class to create.
    RegisterModule(MpegAudioSplitterModule());
    Split split;
    CoCreateInstance(CLSID_MPEG1Splitter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                     split.splitter.ReleaseAndGetVoidAddress());
    split.recorder = new Recorder;
    const test::FileParserGraph graph =
        test::ConnectFileParser(file, split.splitter.Get(), u"splitter", split.recorder.Get());
    split.graph = graph.graph;
    split.connect = graph.connect;
    return split;
}

struct Case {
    const char* name;
    std::vector<std::string> codec;
    int rate;
    // MPEG-1 layers II and III have 1152 samples a frame, layer III at the lower rates of MPEG-2
    // and 2.5 has 576.
    int samples_per_frame;
};

TEST(MpegAudioSplitter, GivesEveryFrameThatFfprobeSeesWithItsTime) {
    FW_REQUIRE_FFMPEG();
    // The list varies what stands before the first frame, constant and variable bit rate, the
    // layer, and the MPEG version that follows from the sample rate.
    const Case cases[] = {
        {"tagged.mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-metadata", "title=Tone"}, 44100, 1152},
        {"vbr.mp3", {"-c:a", "libmp3lame", "-q:a", "4", "-id3v2_version", "0"}, 44100, 1152},
        {"low_rate.mp3", {"-c:a", "libmp3lame", "-ar", "22050", "-b:a", "32k"}, 22050, 576},
        {"layer2.mp2", {"-c:a", "mp2", "-ar", "48000", "-b:a", "192k"}, 48000, 1152},
        {"mpeg25.mp3", {"-c:a", "libmp3lame", "-ar", "8000", "-ac", "1", "-b:a", "16k"}, 8000, 576},
        {"mpeg25_vbr.mp3", {"-c:a", "libmp3lame", "-ar", "11025", "-q:a", "5", "-write_xing", "0"}, 11025, 576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = MakeAudio(c.name, c.codec);
        const std::vector<LONG> expected = ProbePacketSizes(file);
        // Guards against a failed tool, which would leave an empty list. Three seconds at 8000 Hz
        // are the shortest case, with about 42 frames of 576 samples.
        ASSERT_GT(expected.size(), 40u);
        Split split = Open(file);
        ASSERT_EQ(S_OK, split.connect);
        const auto* format = reinterpret_cast<const MPEG1WAVEFORMAT*>(split.recorder->type.Format());
        EXPECT_EQ(DWORD(c.rate), format->wfx.nSamplesPerSec);

        LONGLONG duration = 0;
        FirstPin(split.splitter.Get(), PINDIR_OUTPUT).As<IMediaSeeking>()->GetDuration(&duration);
        // The product comes before the division. One frame of 1152 samples at 44100 Hz lasts
        // 261224.49 units, and adding up cut-off frame times would drift by about 56 units over
        // 115 frames.
        EXPECT_EQ(LONGLONG(expected.size()) * c.samples_per_frame * UNITS / c.rate, duration);

        RunGraphToEnd(split.graph.Get());
        EXPECT_EQ(expected, split.recorder->sizes);
        // Asserted before the last element is read by index.
        ASSERT_EQ(expected.size(), split.recorder->starts.size());
        const size_t last = expected.size() - 1;
        EXPECT_EQ(REFERENCE_TIME(last) * c.samples_per_frame * UNITS / c.rate, split.recorder->starts[last]);
        EXPECT_TRUE(split.recorder->discontinuities.front());
    }
}

TEST(MpegAudioSplitter, SeeksToTheFrameThatHoldsTheTime) {
    FW_REQUIRE_FFMPEG();
    const auto file = MakeAudio("tagged.mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-metadata", "title=Tone"});
    const size_t total = ProbePacketSizes(file).size();
    Split split = Open(file);
    ASSERT_EQ(S_OK, split.connect);
    auto seeking = FirstPin(split.splitter.Get(), PINDIR_OUTPUT).As<IMediaSeeking>();
    // From 1.5 s to 2 s, set before the graph runs.
    LONGLONG start = 15 * UNITS / 10, stop = 2 * UNITS;
    ASSERT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                          AM_SEEKING_AbsolutePositioning));
    RunGraphToEnd(split.graph.Get());
    // 66150 / 1152 is 57.4, so frame 57 holds the time.
    const LONGLONG first = 15 * 44100 / 10 / 1152;  // the frame that holds 1.5 s
    ASSERT_FALSE(split.recorder->media.empty());
    EXPECT_EQ(first, split.recorder->media.front());
    // Sample times count from the seek point. Frame 57 begins at about 1.489 s, which is 11 ms
    // before it, so its start is negative.
    EXPECT_LE(split.recorder->starts.front(), 0);
    EXPECT_TRUE(split.recorder->discontinuities.front());
    // Frames up to the one that begins before 2 s.
    const LONGLONG last = (2 * 44100 - 1) / 1152;
    EXPECT_EQ(last, split.recorder->media.back());
    // Shows that the run ended at the stop time and not at the end of the file.
    EXPECT_LT(size_t(last), total);
}

TEST(MpegAudioSplitter, RefusesBytesWithoutFramesAndSurvivesDamage) {
    FW_REQUIRE_FFMPEG();
    const auto dir = test::ProcessHome().MakeFolder("mpa_damage");
    // The fixed seed makes the noise and the damage the same in each run.
    std::mt19937 random(7);
    {
        // The block closes the stream, so the bytes are on disk before the splitter opens the
        // file.
        std::ofstream noise(dir / "noise.mp3", std::ios::binary);
        for (int i = 0; i < 20000; ++i)
            noise.put(char(random() & 0x7F));  // never a frame sync
    }
    Split refused = Open(dir / "noise.mp3");
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, refused.connect);

    // Scrambled bytes in the middle cost frames, never the stream.
    const auto good = MakeAudio("tagged.mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-metadata", "title=Tone"});
    std::ifstream in(good, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // At 128 kbit/s a frame is about 418 bytes, so 3000 bytes spoil some seven or eight frames in
    // a row.
    for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 3000; ++i)
        bytes[i] = char(random());
    // Takes off nearly two frames and leaves the last one incomplete.
    bytes.resize(bytes.size() - 777);  // and cut short
    {
        std::ofstream out(dir / "damaged.mp3", std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    Split damaged = Open(dir / "damaged.mp3");
    ASSERT_EQ(S_OK, damaged.connect);
    RunGraphToEnd(damaged.graph.Get());
    // Counted in the undamaged file. The lower bound is loose because the splitter may lose a few
    // more frames while it finds the next sync; the upper bound proves that damaged frames are not
    // passed on as whole ones.
    const size_t total = ProbePacketSizes(good).size();
    EXPECT_GT(damaged.recorder->sizes.size(), total / 2);
    EXPECT_LT(damaged.recorder->sizes.size(), total);
}

}  // namespace
}  // namespace fw
