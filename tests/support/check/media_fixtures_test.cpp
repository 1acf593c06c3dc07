/*
 * Checks the generated videos and sounds with judges other than the code that makes them: ffprobe
 * names codecs, containers and sizes, and a small WAV reader here yields the raw samples. Frame
 * numbers are read back from the pictures to show that each frame holds the number it was made
 * with. The tool runner is tested as well, since the probing rests on it.
 */
#include "support/media_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numeric>

#include "support/run_tool.h"

namespace fw::test {
namespace {

// Prints bare values, one to a line, so two entries come back as "720\n480"; the trailing newlines
// are dropped to allow plain comparison. A failed run marks the test as failed but still returns
// the text, so the comparison that follows may fail too.
std::string Probe(const std::filesystem::path& file, const std::string& entries,
                  const std::string& stream = "v:0") {
    auto result = RunTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", entries,
                           "-of", "default=noprint_wrappers=1:nokey=1", file.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    while (!result.output.empty() && result.output.back() == '\n')
        result.output.pop_back();
    return result.output;
}

TEST(RunTool, CapturesOutputAndExitCode) {
    // Standard error is captured together with standard output, in the order written.
    const auto ok = RunTool({"sh", "-c", "echo out; echo err 1>&2; exit 3"});
    EXPECT_EQ(ok.exit_code, 3);
    EXPECT_EQ(ok.output, "out\nerr\n");
    // A program that can't be started gives -1, apart from the exit code of one that ran, and the
    // output names it.
    const auto missing = RunTool({"framewell-no-such-tool"});
    EXPECT_EQ(missing.exit_code, -1);
    EXPECT_NE(missing.output.find("framewell-no-such-tool"), std::string::npos);
    EXPECT_TRUE(HaveTool("sh"));
    EXPECT_FALSE(HaveTool("framewell-no-such-tool"));
}

TEST(MediaFixtures, EveryVideoFormatCarriesItsFrameNumbers) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        VideoFormat format;
        const char* codec;
        const char* container;
        const char* tag = nullptr;  // the four-character code a codec is chosen by, where it matters
    };
    const Case cases[] = {
        {VideoFormat::kAviRaw, "rawvideo", "avi"},
        {VideoFormat::kAviMjpeg, "mjpeg", "avi", "MJPG"},
        {VideoFormat::kAviDvType1, "dvvideo", "avi"},
        {VideoFormat::kAviDvType2, "dvvideo", "avi", "dvsd"},
        {VideoFormat::kDv, "dvvideo", "dv"},
        {VideoFormat::kMpeg1Video, "mpeg1video", "mpegvideo"},
        {VideoFormat::kMpeg2Video, "mpeg2video", "mpegvideo"},
        {VideoFormat::kMpeg1System, "mpeg1video", "mpeg"},
        {VideoFormat::kMpeg2Program, "mpeg2video", "mpeg"},
        {VideoFormat::kAviYuy2, "rawvideo", "avi", "YUY2"},
        {VideoFormat::kAviI420, "rawvideo", "avi", "I420"},
        {VideoFormat::kAviHuffyuv, "huffyuv", "avi", "HFYU"},
        {VideoFormat::kAviMpeg4, "mpeg4", "avi", "DIVX"},
    };
    // 100 to 107: a start other than zero shows that first_number reaches the pictures.
    std::vector<int> expected(8);
    std::iota(expected.begin(), expected.end(), 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec + std::string(" in ") + c.container);
        VideoSpec spec;
        spec.format = c.format;
        spec.frames = 8;
        spec.first_number = 100;
        const auto file = MakeNumberedVideo(spec);
        EXPECT_EQ(Probe(file, "stream=codec_name"), c.codec);
        EXPECT_EQ(Probe(file, "format=format_name"), c.container);
        // Rows without a tag are judged by codec and container alone.
        if (c.tag) {
            EXPECT_EQ(Probe(file, "stream=codec_tag_string"), c.tag);
        }
        EXPECT_EQ(ReadFrameNumbersWithFfmpeg(file), expected);
    }
}

TEST(MediaFixtures, DvLayoutsAndAudioAreWhatTheyClaim) {
    FW_REQUIRE_FFMPEG();
    VideoSpec spec;
    spec.format = VideoFormat::kAviDvType1;
    spec.frames = 4;
    spec.ntsc = true;
    const auto type1 = MakeNumberedVideo(spec);
    EXPECT_EQ(Probe(type1, "stream=width,height"), "720\n480");
    EXPECT_EQ(Probe(type1, "stream=r_frame_rate"), "30000/1001");
    // The interleaved stream's audio comes out of the DV frames themselves.
    EXPECT_EQ(Probe(type1, "stream=codec_name", "a:0"), "pcm_s16le");
    // The AVI header near the start of the file names the stream type; "iavs" marks sound and
    // picture interleaved in one stream.
    std::ifstream in(type1, std::ios::binary);
    std::string head(256, '\0');
    in.read(head.data(), 256);
    EXPECT_NE(head.find("iavs"), std::string::npos);
    EXPECT_EQ(ReadFrameNumbersWithFfmpeg(type1), (std::vector<int>{0, 1, 2, 3}));

    // The same spec is used again, so the file still has 4 frames; only the layout and the
    // television standard change.
    spec.format = VideoFormat::kAviDvType2;
    spec.ntsc = false;
    const auto type2 = MakeNumberedVideo(spec);
    EXPECT_EQ(Probe(type2, "stream=codec_type", "a"), "audio");
    EXPECT_EQ(Probe(type2, "stream=width,height"), "720\n576");

    VideoSpec raw;
    raw.with_audio = true;
    raw.frames = 5;
    EXPECT_EQ(Probe(MakeNumberedVideo(raw), "stream=codec_name", "a:0"), "pcm_s16le");
    // Equal specs give the same path.
    EXPECT_EQ(MakeNumberedVideo(raw), MakeNumberedVideo(raw));  // made once
}

TEST(MediaFixtures, ReadFrameNumberRefusesAPictureThatIsNotOurs) {
    // An even grey has a valid size but carries no number, so the reader must answer -1 and not
    // some chance value.
    std::vector<uint8_t> grey(64 * 48, 128);
    EXPECT_EQ(ReadFrameNumber(grey.data(), 64, 48, 64), -1);
    EXPECT_EQ(ReadFrameNumber(nullptr, 64, 48, 64), -1);
}

// The samples of a 16-bit PCM WAV file, read by hand: the judge of the tone fixture.
std::vector<int16_t> ReadPcm16(const std::filesystem::path& file, int* channels, int* rate) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    std::vector<int16_t> samples;
    // Chunks start after the 12-byte RIFF header, each with a 4-byte name and a 4-byte size ahead
    // of its data.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const std::string id = bytes.substr(at, 4);
        if (id == "fmt ") {
            uint16_t ch = 0, bits = 0;
            uint32_t sr = 0;
            // Offsets count from the chunk's name: the data begins at 8, with the channels 2 bytes
            // into it, the rate 4 and the sample width 14. Copying avoids unaligned reads, and
            // takes the host to be little-endian like the file.
            std::memcpy(&ch, bytes.data() + at + 10, 2);
            std::memcpy(&sr, bytes.data() + at + 12, 4);
            std::memcpy(&bits, bytes.data() + at + 22, 2);
            *channels = ch;
            *rate = static_cast<int>(sr);
            EXPECT_EQ(bits, 16);
        } else if (id == "data") {
            // The stated size is capped at the bytes left in the file, so an overlong one can't
            // lead the copy past the end.
            samples.resize(std::min<size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return samples;
}

TEST(MediaFixtures, TonesHaveTheirFrequencyLevelAndLength) {
    FW_REQUIRE_FFMPEG();
    ToneSpec spec;
    spec.frequency_hz = 440;
    spec.seconds = 0.5;
    spec.sample_rate = 44100;
    spec.amplitude = 0.25;
    int channels = 0, rate = 0;
    const auto samples = ReadPcm16(MakeTone(spec), &channels, &rate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);
    // Half a second at 44100 Hz is 22050 frames of two samples.
    ASSERT_EQ(samples.size(), 22050u * 2);
    int peak = 0, crossings = 0;
    for (size_t i = 0; i < samples.size(); i += 2) {
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        // A change of sign between neighbouring left samples; the first frame has no neighbour
        // before it.
        if (i >= 2 && (samples[i - 2] < 0) != (samples[i] < 0))
            ++crossings;
        EXPECT_EQ(samples[i], samples[i + 1]);
    }
    // About 8192, give or take 328.
    EXPECT_NEAR(peak, 0.25 * 32767, 0.01 * 32767);
    EXPECT_NEAR(crossings, 440, 4);  // two a cycle over half a second

    const auto silence = ReadPcm16(MakeSilence(0.25, 48000, 1), &channels, &rate);
    EXPECT_EQ(channels, 1);
    // 0.25 s at 48000 Hz in one channel.
    ASSERT_EQ(silence.size(), 12000u);
    EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace fw::test
