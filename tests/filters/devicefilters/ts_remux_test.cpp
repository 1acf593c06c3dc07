// The program stream to transport stream remultiplexer, fed from the file reader and judged by what
// ffprobe and ffmpeg make of the transport stream it sends.

#include "filters/devicefilters/ts_remux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graph/graph.h"
#include "platform/graph/renderer.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "support/capture_judge.h"
#include "support/file_bytes.h"
#include "support/file_parser_graph.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::devicefilters {
namespace {

constexpr CLSID kRecorderClsid{0x70E50011, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x51}};

// Takes a transport stream and keeps its bytes.
class Recorder final : public CBaseRenderer {
public:
    Recorder() : CBaseRenderer(kRecorderClsid, "recorder", nullptr, nullptr) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Stream && mt->subtype == MEDIASUBTYPE_MPEG2_TRANSPORT ? S_OK : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        std::lock_guard lock(mutex);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        bytes.append(reinterpret_cast<const char*>(data), size_t(sample->GetActualDataLength()));
        LONGLONG start = -1, end = -1;
        if (sample->GetMediaTime(&start, &end) == S_OK) {
            if (first_media < 0)
                first_media = start;
            media_in_order = media_in_order && start >= last_media_start && end > start;
            last_media_start = start;
            last_media_end = end;
        }
        return S_OK;
    }
    std::mutex mutex;
    std::string bytes;
    // The movie's time of the samples: where the first starts, where the last ends.
    LONGLONG first_media = -1, last_media_start = -1, last_media_end = -1;
    bool media_in_order = true;
};

using test::FirstPin;

struct Remux {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> remux;
    ComPtr<Recorder> recorder;
    HRESULT connect = E_FAIL;
};

Remux Open(const std::filesystem::path& file) {
    RegisterModule(graph::RuntimeModule());  // the graph and the file reader
    Remux r;
    CreateTsRemux(nullptr, IBaseFilter::kIid, r.remux.ReleaseAndGetVoidAddress());
    r.recorder = new Recorder;
    const test::FileParserGraph graph = test::ConnectFileParser(file, r.remux.Get(), u"mpeg ts remux", r.recorder.Get());
    r.graph = graph.graph;
    r.connect = graph.connect;
    return r;
}

// Runs the graph free of the clock to its end and writes what the recorder took.
std::filesystem::path RunToEnd(Remux& r, const std::string& name) {
    test::RunGraphToEnd(r.graph.Get());
    const auto path = test::ProcessHome().Root() / name;
    std::ofstream(path, std::ios::binary) << r.recorder->bytes;
    return path;
}

std::string Probe(const std::filesystem::path& file, const std::string& entries) {
    const auto probe = test::RunTool({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0",
                                      file.string()});
    EXPECT_TRUE(probe.ok()) << probe.output;
    return probe.output;
}

std::filesystem::path NumberedProgramStream() {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg2Program;
    spec.width = 720;
    spec.height = 576;
    spec.frames = 25;
    return test::MakeNumberedVideo(spec);
}

// Each program stream comes out as a transport stream of whole packets that ffmpeg decodes without a
// complaint, with the same pictures and the same kind of sound.
TEST(TsRemux, AProgramStreamBecomesATransportStreamWithTheSamePicturesAndSound) {
    FW_REQUIRE_FFMPEG();
    const auto mp2 = NumberedProgramStream();
    const auto ac3 = test::ProcessHome().Root() / "numbered-ac3.vob";
    const auto made = test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", mp2.string(), "-c:v", "copy", "-c:a",
                                     "ac3", "-b:a", "192k", "-f", "vob", ac3.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    // A multiplexer may end the stream with packs of padding alone: one more, at the last pack's clock.
    const auto padded = test::ProcessHome().Root() / "numbered-padded.mpg";
    {
        std::string bytes = test::ReadFileBytes(mp2);
        const std::string pack_start("\0\0\1\xBA", 4), end_code("\0\0\1\xB9", 4);
        const size_t last = bytes.rfind(pack_start);
        ASSERT_NE(last, std::string::npos);
        std::string padding = bytes.substr(last, 14 + (uint8_t(bytes[last + 13]) & 7));
        padding += std::string("\0\0\1\xBE\0\x10", 6) + std::string(16, '\xFF');
        const size_t end = bytes.size() >= 4 && bytes.compare(bytes.size() - 4, 4, end_code) == 0
                               ? bytes.size() - 4
                               : bytes.size();
        bytes.insert(end, padding);
        std::ofstream(padded, std::ios::binary) << bytes;
    }
    struct Case {
        std::filesystem::path file;
        const char* audio;
    };
    std::vector<int> expected(25);
    for (int i = 0; i < 25; ++i)
        expected[size_t(i)] = i;
    for (const Case& c : {Case{mp2, "mp2"}, Case{ac3, "ac3"}, Case{padded, "mp2"}}) {
        SCOPED_TRACE(c.file.filename().string());
        Remux r = Open(c.file);
        ASSERT_EQ(S_OK, r.connect);
        // The movie lasts from its first picture to the end of its last sound: its second, within a
        // picture, though the packs' clock starts half a second before the first picture.
        LONGLONG duration = 0;
        FirstPin(r.remux.Get(), PINDIR_OUTPUT).As<IMediaSeeking>()->GetDuration(&duration);
        EXPECT_NEAR(duration, UNITS, UNITS / 25);
        const auto ts = RunToEnd(r, c.file.stem().string() + ".ts");
        // The samples tell the movie's time from 0 to its end.
        EXPECT_EQ(r.recorder->first_media, 0);
        EXPECT_TRUE(r.recorder->media_in_order);
        EXPECT_EQ(r.recorder->last_media_end, duration);
        const std::string bytes = test::ReadFileBytes(ts);
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(bytes.size() % 188, 0u);
        for (size_t at = 0; at < bytes.size(); at += 188)
            ASSERT_EQ(bytes[at], 0x47) << at;
        EXPECT_EQ(Probe(ts, "format=format_name"), "mpegts\n");
        const auto streams = test::ProbeStreams(ts.string());
        EXPECT_EQ(test::FirstStream(streams, "video")["codec_name"], "mpeg2video");
        EXPECT_EQ(test::FirstStream(streams, "audio")["codec_name"], c.audio);
        const auto decode =
            test::RunTool({"ffmpeg", "-v", "error", "-i", ts.string(), "-f", "null", "-"});
        EXPECT_TRUE(decode.ok());
        EXPECT_EQ(decode.output, "");  // no broken packet, no lost continuity
        EXPECT_EQ(test::ReadFrameNumbersWithFfmpeg(ts), expected);
    }
}

// A start inside the movie begins at the last sequence header whose picture is shown at or before
// it, so the pictures from there on decode; the samples' movie time starts at the place sought.
TEST(TsRemux, ASeekStartsAtTheGroupOfPicturesAtOrBeforeTheTime) {
    FW_REQUIRE_FFMPEG();
    const auto movie = NumberedProgramStream();
    // Where the groups start, as ffmpeg shows the pictures.
    const auto probe = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                      "frame=key_frame", "-of", "csv=p=0", movie.string()});
    ASSERT_TRUE(probe.ok()) << probe.output;
    std::vector<int> groups;
    std::istringstream lines(probe.output);
    int picture = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::string key = line.substr(0, line.find(','));  // side data lines are empty
        if (key == "1")
            groups.push_back(picture);
        if (key == "0" || key == "1")
            ++picture;
    }
    ASSERT_EQ(picture, 25);
    ASSERT_GE(groups.size(), 2u);
    const int second = groups[1];
    for (const int at : {second - 1, second, second + 3, 24}) {
        SCOPED_TRACE(at);
        Remux r = Open(movie);
        ASSERT_EQ(S_OK, r.connect);
        LONGLONG start = LONGLONG(at) * UNITS / 25;
        ASSERT_EQ(S_OK, FirstPin(r.remux.Get(), PINDIR_OUTPUT)
                            .As<IMediaSeeking>()
                            ->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                           AM_SEEKING_NoPositioning));
        const auto ts = RunToEnd(r, "seek-" + std::to_string(at) + ".ts");
        // The sound starts at its first whole frame and the pictures at their sequence header, so
        // nothing in the stream is broken.
        const auto decode = test::RunTool({"ffmpeg", "-v", "error", "-i", ts.string(), "-f", "null", "-"});
        EXPECT_TRUE(decode.ok());
        EXPECT_EQ(decode.output, "");
        const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(ts);
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.front(), *std::prev(std::upper_bound(groups.begin(), groups.end(), at)));
        for (size_t i = 1; i < numbers.size(); ++i)
            EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
        EXPECT_EQ(numbers.back(), 24);
        EXPECT_EQ(r.recorder->first_media, start);
        EXPECT_TRUE(r.recorder->media_in_order);
    }
}

TEST(TsRemux, AnMpeg1SystemStreamIsRefused) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg1System;
    Remux r = Open(test::MakeNumberedVideo(spec));
    EXPECT_TRUE(FAILED(r.connect));
}

// The sub-stream header of private stream 1 does not travel: the AC-3 packet loses its four bytes.
TEST(TsRemux, PrivateStreamOneLosesItsSubStreamHeader) {
    ProgramStreamRemux remux;
    remux.AddStream(0xBD, 0x80, 0x81);
    // A pack header (clock 0, no stuffing), then a PES packet of private stream 1 with a PTS.
    std::vector<uint8_t> pack = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
    const std::vector<uint8_t> payload = {0x80, 1, 0, 1, 0x0B, 0x77, 0xAA, 0xBB};
    const std::vector<uint8_t> header = {0x80, 0x80, 5, 0x21, 0, 1, 0, 1};
    const size_t length = header.size() + payload.size();
    pack.insert(pack.end(), {0, 0, 1, 0xBD, uint8_t(length >> 8), uint8_t(length)});
    pack.insert(pack.end(), header.begin(), header.end());
    pack.insert(pack.end(), payload.begin(), payload.end());
    std::vector<uint8_t> out;
    ASSERT_TRUE(remux.RemuxPack(pack.data(), pack.size(), 0, &out));
    ASSERT_EQ(out.size(), 3 * 188u);  // the two tables and the packet
    const uint8_t* packet = out.data() + 2 * 188;
    EXPECT_EQ(packet[1] & 0x40, 0x40);  // a unit starts in it
    EXPECT_EQ((packet[1] & 0x1F) << 8 | packet[2], kRemuxAudioPid);
    // What ends the packet, after the stuffing: the PES packet with the AC-3 frame's start, 0B 77.
    const std::vector<uint8_t> tail(packet + 188 - (6 + header.size() + 4), packet + 188);
    const std::vector<uint8_t> expected_tail = {0, 0, 1, 0xBD, 0, uint8_t(length - 4), 0x80, 0x80, 5, 0x21,
                                                0, 1,  0, 1, 0x0B, 0x77, 0xAA, 0xBB};
    EXPECT_EQ(tail, expected_tail);
    // Not an MPEG-2 pack: nothing.
    pack[4] = 0x21;
    EXPECT_FALSE(remux.RemuxPack(pack.data(), pack.size(), 0, &out));
}

}  // namespace
}  // namespace fw::devicefilters
