// The demultiplexer core over files that ffmpeg wrote: the streams it finds, and frames found by time
// while reading only a small part of the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>

#include "filters/demux/demultiplexer.h"
#include "filters/demux/file_streams.h"
#include "parser_fixtures.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw::demux {
namespace {

// Passes everything to a file stream and counts the bytes read.
class CountingStream : public IStream {
public:
    explicit CountingStream(IStream* inner) : _inner(inner) {}
    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override { return --_references; }
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        ULONG got = 0;
        const HRESULT hr = _inner->Read(buffer, size, &got);
        bytes_read += got;
        if (read != nullptr) *read = got;
        return hr;
    }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override { return _inner->Write(buffer, size, written); }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        return _inner->Seek(move, origin, position);
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* stat, DWORD flags) override { return _inner->Stat(stat, flags); }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    uint64_t bytes_read = 0;

private:
    IStream* _inner;
    ULONG _references = 1;
};

struct OpenFile {
    explicit OpenFile(const std::filesystem::path& path) {
        HRESULT hr = S_OK;
        file = new CStreamWpFromFileUnbuffered(path.string().c_str(), CStreamWpFromFileUnbuffered::kGenericRead, &hr);
        counter = std::make_unique<CountingStream>(file);
        demux = new CDemultiplexer();
        opened = demux->OpenStream(counter.get(), &count, 0);
    }
    ~OpenFile() {
        demux->Close();
        demux->Release();
        file->Release();
    }
    CStreamWpFromFileUnbuffered* file;
    std::unique_ptr<CountingStream> counter;
    CDemultiplexer* demux;
    DWORD count = 0;
    HRESULT opened;
};


TEST(ReaderCore, ListsTheStreamsOfAProgramInOrderWithTheirFormats) {
    FW_REQUIRE_FFMPEG();
    OpenFile open(test::FourStreamProgram());
    ASSERT_EQ(open.opened, S_OK);
    std::vector<DWORD> keys;
    for (DWORD i = 0;; ++i) {
        DWORD key = 0;
        AM_MEDIA_TYPE type{};
        LONGLONG first = 0, last = 0;
        if (FAILED(open.demux->GetStreamDetails(i, &key, &type, &first, &last))) break;
        keys.push_back(key);
        EXPECT_LT(first, last);
        FreeMediaType(type);
    }
    EXPECT_EQ(keys, (std::vector<DWORD>{0xE0, 0xC0, 0x8000BD, 0xA000BD}));
    StreamInfo info{};
    info.size = kStreamInfoSize;
    ASSERT_EQ(open.demux->Streams()->FindStreamByKey(0xE0)->GetStreamInfo(&info), S_OK);
    EXPECT_EQ(info.width, 352u);
    EXPECT_EQ(info.height, 288u);
    EXPECT_EQ(info.rate_numerator / info.rate_denominator, 25u);
    EXPECT_EQ(info.aspect_x * 3, info.aspect_y * 4);
}

// ffprobe's pictures in presentation order: start (100 ns) and coding type.
struct ProbedPicture {
    LONGLONG start;
    char type;
};
std::vector<ProbedPicture> ProbePictures(const std::filesystem::path& path) {
    const auto probe = fw::test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                          "frame=best_effort_timestamp,pict_type", "-of", "csv=p=0", path.string()});
    std::vector<ProbedPicture> pictures;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos || comma + 1 >= line.size()) continue;
        pictures.push_back({std::stoll(line.substr(0, comma)) * 10000 / 90, line[comma + 1]});
    }
    return pictures;
}

// The I picture that decoding picture `n` starts from: a B picture before an I picture belongs to
// that I picture's open group.
size_t GroupStart(const std::vector<ProbedPicture>& pictures, size_t n) {
    if (pictures[n].type == 'B') {
        size_t next = n;
        while (next < pictures.size() && pictures[next].type == 'B') ++next;
        if (next < pictures.size() && pictures[next].type == 'I') return next;
    }
    while (n > 0 && pictures[n].type != 'I') --n;
    return n;
}

std::filesystem::path OpenGopProgram(int seconds) {
    // Variable rate, open groups with B pictures, picture content that changes.
    return test::MakeWithFfmpeg("open_gop_" + std::to_string(seconds) + ".mpg",
                                {"-f", "lavfi", "-i", "mandelbrot=size=720x576:rate=25", "-f", "lavfi", "-i",
                                 "sine=sample_rate=48000", "-t", std::to_string(seconds), "-c:v", "mpeg2video", "-q:v",
                                 "4", "-g", "15", "-bf", "2", "-c:a", "mp2", "-b:a", "192k", "-f", "vob"});
}

// ffprobe's packets of one stream in decoding order: presentation times in 100 ns, kNoTime where
// the packet has none.
std::vector<LONGLONG> ProbePacketTimes(const std::filesystem::path& path, const std::string& stream) {
    const auto probe = fw::test::RunTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                          "packet=pts", "-of", "csv=p=0", path.string()});
    std::vector<LONGLONG> times;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        times.push_back(line.rfind("N/A", 0) == 0 ? kNoTime : std::stoll(line) * 10000 / 90);
    }
    return times;
}

TEST(ReaderCore, ReadsEveryFrameAtTheTimesFfprobeShows) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        std::filesystem::path path;
        DWORD key;
        const char* stream;
    };
    // The long file's video is several times the stream's ring: reading it wraps around.
    const auto four = test::FourStreamProgram();
    for (const Case& c : {Case{four, 0xE0, "v:0"}, Case{four, 0xC0, "a:0"}, Case{four, 0x8000BD, "a:1"},
                          Case{OpenGopProgram(20), 0xE0, "v:0"}}) {
        SCOPED_TRACE(c.path.filename().string() + " " + c.stream);
        const auto& path = c.path;
        OpenFile open(path);
        ASSERT_EQ(open.opened, S_OK);
        const auto expected = ProbePacketTimes(path, c.stream);
        // Listing the streams finds each one's first frame, where reading begins.
        for (DWORD i = 0;; ++i) {
            AM_MEDIA_TYPE type{};
            if (FAILED(open.demux->GetStreamDetails(i, nullptr, &type, nullptr, nullptr))) break;
            FreeMediaType(type);
        }
        std::vector<LONGLONG> times;
        std::vector<uint8_t> joined;
        for (;;) {
            DWORD flags = 0, length = 0;
            const BYTE* data = nullptr;
            LONG offset = 0;
            LONGLONG start = 0, end = 0;
            if (FAILED(open.demux->GetNextFrame(c.key, &flags, &data, &length, &offset, &start, &end))) break;
            times.push_back(start);
            joined.insert(joined.end(), data, data + length);
        }
        ASSERT_EQ(times.size(), expected.size());
        for (size_t i = 0; i < times.size(); ++i) {
            if (expected[i] != kNoTime) {
                EXPECT_EQ(times[i], expected[i]) << i;
            }
        }
        if (c.key == 0xE0 && path == four) {
            // Joined, the frames are the stream as ffmpeg copies it out.
            const auto copy = test::Home() / "copy.m2v";
            ASSERT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", path.string(), "-map", "0:v", "-c",
                                           "copy", "-f", "mpeg2video", copy.string()})
                            .ok());
            EXPECT_TRUE(joined == test::ReadBytes(copy));
        }
    }
}

TEST(ReaderCore, SeeksToTheFrameCoveringATimeReadingLittleOfTheFile) {
    FW_REQUIRE_FFMPEG();
    // FW_DEMUX_LARGE_FILE names a bigger program stream to measure instead (its video must be 0xE0).
    const char* large = std::getenv("FW_DEMUX_LARGE_FILE");
    const auto path = large != nullptr ? std::filesystem::path(large) : OpenGopProgram(20);
    OpenFile open(path);
    ASSERT_EQ(open.opened, S_OK);
    DWORD key = 0;
    AM_MEDIA_TYPE type{};
    LONGLONG first = 0, last = 0;
    ASSERT_EQ(open.demux->GetStreamDetails(0, &key, &type, &first, &last), S_OK);
    FreeMediaType(type);
    ASSERT_EQ(key, 0xE0u);
    const uint64_t opened = open.counter->bytes_read;
    const auto pictures = large != nullptr ? std::vector<ProbedPicture>{} : ProbePictures(path);
    ASSERT_TRUE(large != nullptr || pictures.size() == 500u) << pictures.size();
    uint64_t checked = 0;
    std::mt19937 random(3);
    const int kSeeks = 12;
    for (int i = 0; i < kSeeks; ++i) {
        const LONGLONG t = first + static_cast<LONGLONG>(random() % static_cast<uint32_t>((last - first) / 10000)) * 10000;
        DWORD flags = 0, size = 0;
        LONG offset = 0;
        LONGLONG start = 0, end = 0, gop = 0;
        ASSERT_EQ(open.demux->SeekFrame(key, t, &flags, &size, &offset, &start, &end, &gop), S_OK) << t;
        EXPECT_LE(start, t);
        EXPECT_GT(end, t);
        EXPECT_GT(size, 0u);
        const uint32_t frame_type = flags & 0xFFFF;
        EXPECT_TRUE(frame_type >= 1 && frame_type <= 3) << flags;
        if (!pictures.empty()) {
            // The frame that ffprobe shows at that time, and the key frame its group decodes from.
            size_t covering = 0;
            for (size_t n = 0; n < pictures.size(); ++n)
                if (pictures[n].start <= t && t < pictures[n].start + 400000) covering = n;
            EXPECT_EQ(start, pictures[covering].start) << t;
            EXPECT_EQ(gop, pictures[GroupStart(pictures, covering)].start) << t;
            EXPECT_EQ("IPB"[frame_type - 1], pictures[covering].type) << t;
        }
        const uint64_t before_read = open.counter->bytes_read;
        // Reading goes on from the frame found.
        DWORD read_flags = 0, length = 0;
        const BYTE* data = nullptr;
        LONGLONG read_start = 0, read_end = 0;
        ASSERT_EQ(open.demux->GetNextFrame(key, &read_flags, &data, &length, &offset, &read_start, &read_end), S_OK);
        EXPECT_EQ(read_flags, flags) << t;
        EXPECT_EQ(read_start, start) << t;
        EXPECT_EQ(length, size) << t;
        checked += open.counter->bytes_read - before_read;
    }
    const uint64_t size = std::filesystem::file_size(path);
    const uint64_t per_seek = (open.counter->bytes_read - opened - checked) / kSeeks;
    std::printf("file %llu bytes; open read %llu, a seek %llu on average\n", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(opened), static_cast<unsigned long long>(per_seek));
    // A seek reads a few read chunks about the target, not the file up to it.
    EXPECT_LT(per_seek, size / 8);
}

TEST(ReaderCore, OpensSystemAndBareStreamsAndRefusesNoise) {
    FW_REQUIRE_FFMPEG();
    const std::vector<std::string> picture{"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-t", "2"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = picture;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Case {
        std::string name;
        std::vector<std::string> args;
        DWORD key;
    };
    const Case cases[] = {
        {"system.mpg", with({"-f", "lavfi", "-i", "sine", "-t", "2", "-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"}), 0xE0},
        {"bare.m2v", with({"-c:v", "mpeg2video", "-f", "mpeg2video"}), 0},
        {"bare.mp2", {"-f", "lavfi", "-i", "sine", "-t", "2", "-c:a", "mp2", "-f", "mp2"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFile open(test::MakeWithFfmpeg(c.name, c.args));
        ASSERT_EQ(open.opened, S_OK);
        DWORD key = 1;
        AM_MEDIA_TYPE type{};
        LONGLONG first = 0, last = 0;
        ASSERT_EQ(open.demux->GetStreamDetails(0, &key, &type, &first, &last), S_OK);
        FreeMediaType(type);
        EXPECT_EQ(key, c.key);
        EXPECT_LT(first, last);
    }

    std::vector<uint8_t> noise(200000);
    std::mt19937 random(5);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    const auto noise_path = test::Home() / "noise.mpg";
    std::ofstream(noise_path, std::ios::binary).write(reinterpret_cast<const char*>(noise.data()), noise.size());
    OpenFile open(noise_path);
    EXPECT_TRUE(FAILED(open.opened)) << open.demux->ContainerKind() << " " << open.count;
}

// Every frame found by its own time, in a scrambled order with and without reading in between:
// the first frame read after the seek is that frame with its time, and its group is the one a plain
// reading from the start puts it in.
TEST(ReaderCore, ReadsOnFromTheFrameASeekFound) {
    FW_REQUIRE_FFMPEG();
    // Small pictures in large packets: a packet often carries the end of one picture and the
    // start of the next group. The first group is closed and shorter than the others.
    fw::test::VideoSpec spec;
    spec.format = fw::test::VideoFormat::kMpeg2Program;
    spec.frames = 50;
    spec.width = 352;
    spec.height = 288;
    const auto path = fw::test::MakeNumberedVideo(spec);
    OpenFile open(path);
    ASSERT_EQ(open.opened, S_OK);
    DWORD key = 0;
    AM_MEDIA_TYPE type{};
    LONGLONG first = 0, last = 0;
    ASSERT_EQ(open.demux->GetStreamDetails(0, &key, &type, &first, &last), S_OK);
    FreeMediaType(type);
    struct Frame {
        DWORD flags;
        LONGLONG start, group;
    };
    std::vector<Frame> frames;
    ASSERT_EQ(open.demux->SeekFrame(key, first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    LONGLONG group = first;
    for (;;) {
        DWORD flags = 0, length = 0;
        const BYTE* data = nullptr;
        LONG offset = 0;
        LONGLONG start = 0, end = 0;
        if (FAILED(open.demux->GetNextFrame(key, &flags, &data, &length, &offset, &start, &end))) break;
        if ((flags & 0xFFFF) == 1) group = start;
        frames.push_back({flags, start, group});
    }
    ASSERT_EQ(frames.size(), 50u);
    // The last pictures too, which lie after the last time stamp that the file carries.
    std::vector<size_t> order(frames.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (size_t n = 0; n < order.size(); ++n) {
        const Frame& want = frames[order[n]];
        SCOPED_TRACE(testing::Message() << "frame at " << (want.start - first) / 10000 << " ms");
        DWORD flags = 0;
        LONG offset = 0;
        LONGLONG start = 0, end = 0, gop = 0;
        ASSERT_EQ(open.demux->SeekFrame(key, want.start, &flags, nullptr, &offset, &start, &end, &gop), S_OK);
        EXPECT_EQ(start, want.start);
        EXPECT_EQ(flags, want.flags);
        EXPECT_EQ(gop, want.group);
        // Then to its group's I picture, as a decoder that needs the references does.
        if (n % 3 == 0) {
            const Frame& i_picture = *std::find_if(frames.begin(), frames.end(),
                                                   [&](const Frame& f) { return f.start == want.group; });
            ASSERT_EQ(open.demux->SeekFrame(key, want.group, &flags, nullptr, &offset, &start, &end, &gop), S_OK);
            EXPECT_EQ(start, want.group);
            EXPECT_EQ(gop, want.group);
            const BYTE* data = nullptr;
            DWORD length = 0;
            ASSERT_EQ(open.demux->GetNextFrame(key, &flags, &data, &length, &offset, &start, &end), S_OK);
            EXPECT_EQ(start, i_picture.start);
            EXPECT_EQ(flags, i_picture.flags);
            continue;
        }
        if (n % 3 == 1) continue;
        const BYTE* data = nullptr;
        DWORD length = 0;
        ASSERT_EQ(open.demux->GetNextFrame(key, &flags, &data, &length, &offset, &start, &end), S_OK);
        EXPECT_EQ(start, want.start);
        EXPECT_EQ(flags, want.flags);
    }
    // Reading a whole group from its I picture, then finding a picture of it again, as a decoder
    // stepping to a wanted picture does.
    for (const Frame& want : frames) {
        SCOPED_TRACE(testing::Message() << "frame at " << (want.start - first) / 10000 << " ms after reading");
        DWORD flags = 0, length = 0;
        LONG offset = 0;
        LONGLONG start = 0, end = 0, gop = 0;
        const BYTE* data = nullptr;
        ASSERT_EQ(open.demux->SeekFrame(key, want.group, &flags, nullptr, &offset, &start, &end, &gop), S_OK);
        for (int n = 0; n < 14; ++n)
            open.demux->GetNextFrame(key, &flags, &data, &length, &offset, &start, &end);
        ASSERT_EQ(open.demux->SeekFrame(key, want.start, &flags, nullptr, &offset, &start, &end, &gop), S_OK);
        EXPECT_EQ(start, want.start);
        EXPECT_EQ(gop, want.group);
    }
}

// Sound found at a time inside a frame reads on from that frame.
TEST(ReaderCore, ReadsSoundOnFromTheFrameASeekFound) {
    FW_REQUIRE_FFMPEG();
    OpenFile open(OpenGopProgram(4));
    ASSERT_EQ(open.opened, S_OK);
    DWORD key = 0;
    AM_MEDIA_TYPE type{};
    LONGLONG first = 0, last = 0;
    ASSERT_EQ(open.demux->GetStreamDetails(1, &key, &type, &first, &last), S_OK);
    FreeMediaType(type);
    ASSERT_EQ(key, 0xC0u);
    for (const LONGLONG into : {LONGLONG(0), LONGLONG(12345), LONGLONG(15000000), LONGLONG(25000000)}) {
        SCOPED_TRACE(into);
        DWORD flags = 0, length = 0;
        LONG offset = 0;
        LONGLONG start = 0, end = 0, gop = 0;
        const BYTE* data = nullptr;
        ASSERT_EQ(open.demux->SeekFrame(key, first + into, &flags, nullptr, &offset, &start, &end, &gop), S_OK);
        const LONGLONG found = start;
        EXPECT_LE(found, first + into);
        ASSERT_EQ(open.demux->GetNextFrame(key, &flags, &data, &length, &offset, &start, &end), S_OK);
        EXPECT_EQ(start, found);
    }
}

}  // namespace
}  // namespace fw::demux
