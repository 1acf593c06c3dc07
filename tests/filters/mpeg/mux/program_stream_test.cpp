// Program streams written by the multiplexer, judged by an independent reading of their packs, by
// ffmpeg's demultiplexer and by a decoder-buffer walk.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "../video_stream_fixtures.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/mux/mux_filter.h"
#include "mux_fixtures.h"
#include "support/run_tool.h"

namespace fw::mpeg::test {
namespace {

bool EndsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> tail) {
    return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - long(tail.size()));
}

// The demultiplexed stream is the input, followed at most by the zero bytes that fill the last packet.
void ExpectSameStream(const std::vector<uint8_t>& input, const std::vector<uint8_t>& demuxed) {
    ASSERT_GE(demuxed.size(), input.size());
    const auto differs = std::mismatch(input.begin(), input.end(), demuxed.begin());
    EXPECT_EQ(input.end(), differs.first) << "first difference at " << (differs.first - input.begin()) << " of "
                                          << input.size();
    EXPECT_TRUE(std::all_of(demuxed.begin() + long(input.size()), demuxed.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_LT(demuxed.size() - input.size(), 2324u);
}

// Sound comes out as it went in: no zero bytes after its last frame, which a decoder would read as
// a damaged frame.
void ExpectSameSound(const std::vector<uint8_t>& input, const std::vector<uint8_t>& demuxed) {
    ExpectSameStream(input, demuxed);
    EXPECT_EQ(input.size(), demuxed.size());
}

// No decoder buffer overflows its P-STD size and every access unit is in by its decoding time.
void ExpectBuffersHold(const BufferWalk& walk) {
    EXPECT_EQ("", walk.error);
    ASSERT_EQ(2u, walk.streams.size());
    for (const auto& s : walk.streams) {
        SCOPED_TRACE(s.id);
        EXPECT_GT(s.units, 10);
        EXPECT_LE(s.peak, s.bound);
        EXPECT_EQ(0, s.late);
    }
}

// The sound is heard from when the first picture is shown, not when it is decoded a picture
// earlier: its time stamps start 481 samples (at `rate`) before the picture's, as a decoder gives
// out each sample that late. A player keeps them together by these time stamps.
void ExpectSoundStartsWithPictures(const std::filesystem::path& file, int rate) {
    const auto result = fw::test::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,start_pts",
                                           "-of", "csv=p=0", file.string()});
    ASSERT_TRUE(result.ok()) << result.output;
    int64_t video = -1, audio = -1;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        (line.compare(0, comma, "video") == 0 ? video : audio) = std::stoll(line.substr(comma + 1));
    }
    ASSERT_GT(video, 0) << result.output;
    EXPECT_EQ(video - (481 * 90000 + rate / 2) / rate, audio) << result.output;
}

TEST(MpegMuxProgramStream, VcdHasFixedSectorsClockAndRate) {
    FW_REQUIRE_FFMPEG();
    const auto video = MakeVideo("vcd", 352, 288, 75,
                                 "-c:v mpeg1video -b:v 1150k -minrate 1150k -maxrate 1150k -bufsize 327680 -g 12 -bf 2");
    const auto audio = MakeMp2("vcd", 44100, 224000, 3.0);
    const auto out = Multiplex({{kMuxPreset, 2}},
                               {{MpegVideoType(video.stream, false), video.stream}, {Mp2Type(audio), audio}},
                               CLSID_TalverneMpeg2Multiplexer);
    ASSERT_TRUE(out.completed);
    ASSERT_EQ(0u, out.bytes.size() % 2324) << out.bytes.size();
    EXPECT_TRUE(EndsWith(out.bytes, {0, 0, 1, 0xB9}));

    const auto packs = ReadPacks(out.bytes, false);
    ASSERT_GT(packs.size(), 10u);
    for (size_t i = 0; i < packs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(2324u, packs[i].size);
        EXPECT_EQ(36000 + 1200 * int64_t(i), packs[i].scr);
        EXPECT_EQ(3528u, packs[i].mux_rate);
    }
    // Audio packs end in twenty zero bytes.
    int audio_packs = 0;
    for (const auto& pack : packs) {
        const uint8_t* p = out.bytes.data() + pack.offset;
        if (p[12] == 0 && p[13] == 0 && p[14] == 1 && p[15] == 0xC0) {
            ++audio_packs;
            EXPECT_TRUE(std::all_of(p + 2324 - 20, p + 2324, [](uint8_t b) { return b == 0; }));
        }
    }
    EXPECT_GT(audio_packs, 10);

    const auto file = WriteFile("vcd.mpg", out.bytes);
    ExpectSameStream(video.stream, DemuxWithFfmpeg(file, "v:0", "m1v"));
    ExpectSameSound(audio, DemuxWithFfmpeg(file, "a:0", "mp2"));
    ExpectSoundStartsWithPictures(file, 44100);
    ExpectBuffersHold(WalkBuffers(out.bytes, false));
}

TEST(MpegMuxProgramStream, DvdPacksAndDecoderBuffersHold) {
    FW_REQUIRE_FFMPEG();
    const auto video = MakeVideo("dvd", 720, 576, 100,
                                 "-c:v mpeg2video -b:v 6000k -maxrate 8000k -bufsize 1835008 -g 12 -bf 2");
    const auto audio = MakeMp2("dvd", 48000, 192000, 4.0);
    const auto out = Multiplex({{kMuxPreset, 4}},
                               {{MpegVideoType(video.stream, true), video.stream}, {Mp2Type(audio), audio}},
                               CLSID_TalverneMpeg2Multiplexer);
    ASSERT_TRUE(out.completed);
    EXPECT_EQ(0u, out.bytes.size() % 2048);
    const auto packs = ReadPacks(out.bytes, true);
    ASSERT_GT(packs.size(), 100u);
    for (const auto& pack : packs)
        EXPECT_EQ(25200u, pack.mux_rate);
    for (size_t i = 1; i < packs.size(); ++i)
        EXPECT_GT(packs[i].scr, packs[i - 1].scr);

    const auto file = WriteFile("dvd.mpg", out.bytes);
    ExpectSameStream(video.stream, DemuxWithFfmpeg(file, "v:0", "m2v"));
    ExpectSameSound(audio, DemuxWithFfmpeg(file, "a:0", "mp2"));
    ExpectSoundStartsWithPictures(file, 48000);

    ExpectBuffersHold(WalkBuffers(out.bytes, true));
}

// A still picture codes into B pictures so small that several pictures start in one packet, and
// the I picture of a group is then not the one whose times that packet carries: the pictures after
// it still count their presentation times from it, so no picture is shown before it is decoded and
// none twice.
TEST(MpegMuxProgramStream, PicturesAfterAnUnstampedIPictureKeepTheirTimes) {
    FW_REQUIRE_FFMPEG();
    const auto video =
        MakeVideo("still", 720, 480, 120,
                  "-vf lutyuv=y=128:u=128:v=128 -r 30000/1001 -c:v mpeg2video -b:v 6000k -maxrate 8000k "
                  "-bufsize 1835008 -g 12 -bf 2");
    const auto audio = MakeMp2("still", 48000, 192000, 4.0);
    const auto out = Multiplex({{kMuxPreset, 4}},
                               {{MpegVideoType(video.stream, true), video.stream}, {Mp2Type(audio), audio}},
                               CLSID_TalverneMpeg2Multiplexer);
    ASSERT_TRUE(out.completed);
    const auto file = WriteFile("still.mpg", out.bytes);
    const auto result = fw::test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                           "packet=pts,dts", "-of", "csv=p=0", file.string()});
    ASSERT_TRUE(result.ok()) << result.output;
    std::set<int64_t> shown;
    int stamped = 0, pictures = 0;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        ++pictures;
        const auto comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, comma, "N/A") == 0)
            continue;
        const int64_t pts = std::stoll(line.substr(0, comma));
        const std::string dts = line.substr(comma + 1);
        if (dts != "N/A") {
            EXPECT_GE(pts, std::stoll(dts)) << line;
        }
        EXPECT_TRUE(shown.insert(pts).second) << "shown twice at " << pts;
        ++stamped;
    }
    EXPECT_EQ(120, pictures);
    EXPECT_LT(stamped, pictures);  // some pictures did share a packet
}

// A stream that ends inside its last picture (a capture stopped mid-tape) ends on the whole picture
// before it, which decodes clean; a stream that ends with a whole picture keeps every picture.
TEST(MpegMuxProgramStream, AStreamCutInsideItsLastPictureEndsOnTheWholeOneBefore) {
    FW_REQUIRE_FFMPEG();
    const auto video = MakeVideo("cut", 720, 480, 30,
                                 "-r 30000/1001 -c:v mpeg2video -b:v 8000k -maxrate 8000k -bufsize 1835008 -g 12 -bf 2");
    const auto audio = MakeMp2("cut", 48000, 192000, 1.0);
    const std::vector<uint8_t>& whole = video.stream;
    size_t last = 0;
    for (size_t i = 0; i + 3 < whole.size(); ++i)
        if (whole[i] == 0 && whole[i + 1] == 0 && whole[i + 2] == 1 && whole[i + 3] == 0)
            last = i;
    ASSERT_GT(last, 0u);
    struct Case {
        const char* name;
        size_t length;
        int pictures;
    };
    for (const Case& c : {Case{"whole", whole.size(), 30}, Case{"cut", last + (whole.size() - last) / 2, 29}}) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream(whole.begin(), whole.begin() + long(c.length));
        const auto out = Multiplex({{kMuxPreset, 4}}, {{MpegVideoType(stream, true), stream}, {Mp2Type(audio), audio}},
                                   CLSID_TalverneMpeg2Multiplexer);
        ASSERT_TRUE(out.completed);
        const auto file = WriteFile(std::string(c.name) + ".mpg", out.bytes);
        const auto decoded = fw::test::RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v", "-f", "null", "-"});
        EXPECT_TRUE(decoded.ok() && decoded.output.empty()) << decoded.output;
        const auto counted = fw::test::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                                                "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file.string()});
        EXPECT_EQ(std::to_string(c.pictures), counted.output.substr(0, counted.output.find_first_of(",\n"))) << counted.output;
    }
}

// A live source announces its type before any picture has passed, and a device's demultiplexer
// then offers a standard-definition header; the stream that comes is high definition, with pictures
// larger than that header's buffer. The multiplex sizes the buffer by the stream's own header and
// carries the stream at about its rate, instead of padding on without end.
TEST(MpegMuxProgramStream, TheStreamsOwnHeaderSizesItsBuffer) {
    FW_REQUIRE_FFMPEG();
    const auto announced =
        MakeVideo("announced", 720, 576, 2, "-c:v mpeg2video -b:v 4000k -maxrate 4000k -bufsize 327680");
    const auto video = MakeVideo("hd", 1440, 1080, 50,
                                 "-c:v mpeg2video -b:v 12000k -maxrate 15000k -bufsize 4000000 -g 12 -bf 2");
    const auto audio = MakeMp2("hd", 48000, 384000, 2.0);
    // As the MicroMV capture sets it for a 15 Mbit/s stream: its rate and the sound's, a tenth more.
    constexpr LONG kRate = 16800000;
    const std::vector<std::pair<LONG, LONG>> settings{
        {kMuxPreset, 6}, {kMuxRate, kRate}, {kMuxRateBound, kRate}, {kMuxVariableRate, 0}};
    const auto out = Multiplex(settings,
                               {{MpegVideoType(announced.stream, true), video.stream}, {Mp2Type(audio), audio}},
                               CLSID_TalverneMpeg2Multiplexer);
    ASSERT_TRUE(out.completed);
    EXPECT_LT(out.bytes.size(), 2 * (video.stream.size() + audio.size()));
    const auto file = WriteFile("hd.mpg", out.bytes);
    ExpectSameStream(video.stream, DemuxWithFfmpeg(file, "v:0", "m2v"));
    ExpectBuffersHold(WalkBuffers(out.bytes, true));

    // A stream whose pictures outgrow the buffer its own headers give (vbv_buffer_size 20, for
    // 40 KB) cannot be carried in time, but it is carried whole, and the multiplex ends.
    auto overgrown = video.stream;
    for (size_t at = 0; at + 12 <= overgrown.size(); ++at) {
        if (overgrown[at] == 0 && overgrown[at + 1] == 0 && overgrown[at + 2] == 1 && overgrown[at + 3] == 0xB3) {
            overgrown[at + 10] &= 0xE0;
            overgrown[at + 11] = uint8_t((overgrown[at + 11] & 0x07) | (20 << 3));
        }
    }
    const auto carried = Multiplex(settings, {{MpegVideoType(overgrown, true), overgrown}, {Mp2Type(audio), audio}},
                                   CLSID_TalverneMpeg2Multiplexer);
    ASSERT_TRUE(carried.completed);
    EXPECT_LT(carried.bytes.size(), 2 * (overgrown.size() + audio.size()));
    ExpectSameStream(overgrown, DemuxWithFfmpeg(WriteFile("overgrown.mpg", carried.bytes), "v:0", "m2v"));
}

}  // namespace
}  // namespace fw::mpeg::test
