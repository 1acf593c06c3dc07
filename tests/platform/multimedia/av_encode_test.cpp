/*
 * Encodes made-up pictures and sound through VideoEncoder, AudioEncoder and Muxer, and judges the
 * results with the module's own readers or with the ffmpeg tool. Control runs in a fixed order:
 * the encoders open first, their specs open the muxer, packets pass from encoder to muxer through
 * a shared vector, then both encoders are flushed and the muxer is closed. WriteClip does all of
 * this for the two tests that need a whole clip. The other tests drive one stage alone, mostly to
 * see how it refuses bad input and what it leaves on disk.
 */
#include "platform/multimedia/av_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::av {
namespace {

constexpr int kWidth = 64, kHeight = 48;
// Serves both as the stated frame duration and as the step between timestamps, so picture n starts
// at n * 400000.
constexpr int64_t kFrame = 400000;

// Leaves the spec's `video` flag at its default, which Audio has to clear.
StreamSpec Video(const char* codec, int width, int height, int bit_rate) {
    StreamSpec spec;
    spec.codec = codec;
    spec.width = width;
    spec.height = height;
    spec.frame_duration = kFrame;
    spec.bit_rate = bit_rate;
    return spec;
}

StreamSpec Audio(const char* codec, int rate, int channels, int bit_rate) {
    StreamSpec spec;
    spec.video = false;
    spec.codec = codec;
    spec.sample_rate = rate;
    spec.channels = channels;
    spec.bit_rate = bit_rate;
    return spec;
}

// A short ASF file of grey pictures and a tone; false when any step failed.
bool WriteClip(const std::string& path, int frames) {
    VideoEncoder video;
    AudioEncoder audio;
    std::string error;
    const StreamSpec picture = Video("wmv2", kWidth, kHeight, 200000);
    const StreamSpec sound = Audio("wmav2", 44100, 2, 64000);
    if (!video.Open(picture, false, error) || !audio.Open(sound, 44100, 2, false, error)) return false;
    Muxer muxer;
    // The muxer gets the specs the encoders settled on, since an encoder may change what was asked
    // for (ac3 turns 22050 Hz into 32000 below). The order of this list gives the stream numbers
    // for Write: 0 is the picture, 1 the sound.
    if (!muxer.Open(path, "asf", {video.Spec(), audio.Spec()}, {{"title", "Clip"}}, error)) return false;
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 4, 0x80);
    // 4410 stereo frames make 8820 values, a tenth of a second at 44100 Hz.
    std::vector<int16_t> pcm(size_t(4410) * 2, 1000);
    std::vector<Packet> packets;
    for (int n = 0; n < frames; ++n) {
        if (!video.Encode({PixelLayout::kRgb32, kWidth, kHeight, true, rgb.data(), rgb.size()}, n * kFrame, packets))
            return false;
        for (const Packet& p : packets) muxer.Write(0, p);
        // Both streams share this vector, so it is emptied before the other encoder fills it;
        // otherwise pictures would be written under the sound's number.
        packets.clear();
        // The length is in bytes: 8820 values of two bytes give 17640.
        if (!audio.Encode(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2, n * kFrame, packets))
            return false;
        for (const Packet& p : packets) muxer.Write(1, p);
        packets.clear();
    }
    // Encoders may hold packets back, so both are drained after the last input and before Close
    // ends the file.
    video.Flush(packets);
    for (const Packet& p : packets) muxer.Write(0, p);
    packets.clear();
    audio.Flush(packets);
    for (const Packet& p : packets) muxer.Write(1, p);
    return muxer.Close(error);
}

std::string Bytes(const std::string& path) {
    return fw::test::ReadFileBytes(path);
}

TEST(AvEncode, ChaptersAndTitleAreRewrittenIntoTheFile) {
    FW_REQUIRE_FFMPEG();
    test::TestHome home;
    const std::string path = (home.Root() / "clip.asf").string();
    ASSERT_TRUE(WriteClip(path, 25));
    std::string error;
    const std::vector<Chapter> chapters = {{0, "Arrival"}, {4000000, "Beach"}, {8000000, "Home"}};
    ASSERT_TRUE(RewriteWithChapters(path, chapters, {{"title", "Sea Trip"}}, error)) << error;

    std::vector<Chapter> read;
    ASSERT_TRUE(ReadChapters(path, read));
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i].title, chapters[i].title);
        // The container may round a start. The allowance of 10000 is far below the 4000000 between
        // chapters, so a start cannot pass for its neighbour's.
        EXPECT_NEAR(double(read[i].start), double(chapters[i].start), 10000.0);
    }
    std::vector<std::pair<std::string, std::string>> metadata;
    ASSERT_TRUE(ReadMetadata(path, metadata));
    EXPECT_NE(std::find(metadata.begin(), metadata.end(), std::pair<std::string, std::string>{"title", "Sea Trip"}),
              metadata.end());
    // The streams came through whole.
    const auto decoded = test::RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
    // At this log level ffmpeg prints errors alone, so any output means damage even when the exit
    // code is good.
    EXPECT_TRUE(decoded.ok() && decoded.output.empty()) << decoded.output;
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

// Windows Media sound decodes to all the sound that went in: its decoder gives out each frame's
// sound only once the next frame has come, so the encoder ends with one frame more.
TEST(AvEncode, WindowsMediaSoundLastsToItsEnd) {
    FW_REQUIRE_FFMPEG();
    test::TestHome home;
    const std::string path = (home.Root() / "clip.asf").string();
    ASSERT_TRUE(WriteClip(path, 25));
    const auto decoded = test::RunTool({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "s16le", "-ac", "1",
                                        "-ar", "44100", "-"});
    ASSERT_TRUE(decoded.ok());
    // Mono 16-bit output has two bytes to a sample. The clip was fed 25 * 4410 = 110250 samples,
    // and up to 2047 more are allowed for padding.
    const size_t samples = decoded.output.size() / 2, fed = 25 * 4410;
    EXPECT_GE(samples, fed);
    EXPECT_LT(samples, fed + 2048);
}

TEST(AvEncode, AFileThatCannotBeReadIsLeftAsItWas) {
    test::TestHome home;
    const std::string path = (home.Root() / "notes.asf").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // rewrite looks at it.
    std::ofstream(path) << "not a media file";
    std::string error;
    EXPECT_FALSE(RewriteWithChapters(path, {{0, "One"}}, {}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Bytes(path), "not a media file");
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

TEST(AvEncode, OpeningAFileInAMissingFolderLeavesNothing) {
    test::TestHome home;
    VideoEncoder video;
    std::string error;
    // The encoder opens without trouble, so the failure below can come from the path alone.
    ASSERT_TRUE(video.Open(Video("mpeg4", kWidth, kHeight, 200000), true, error)) << error;
    const std::string path = (home.Root() / "missing" / "x.mp4").string();
    Muxer muxer;
    EXPECT_FALSE(muxer.Open(path, "mp4", {video.Spec()}, {}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(muxer.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AvEncode, EncodersRefuseWhatTheyCannotCodeAndRaiseTooLowSoundRates) {
    std::string error;
    VideoEncoder video;
    EXPECT_FALSE(video.Open(Video("wmv2", 63, 48, 200000), false, error));
    // The same encoder object is tried again after a refusal, this time with a good size and an
    // unknown codec name.
    EXPECT_FALSE(video.Open(Video("no-such-codec", 64, 48, 200000), false, error));
    AudioEncoder audio;
    EXPECT_FALSE(audio.Open(Audio("wmav2", 44100, 6, 64000), 44100, 2, false, error));
    // The sound codec takes no less than its own least rate; the sample rate is one it codes.
    ASSERT_TRUE(audio.Open(Audio("wmav2", 8000, 1, 5000), 48000, 2, false, error)) << error;
    EXPECT_GE(audio.Spec().bit_rate, 24000);
    AudioEncoder ac3;
    ASSERT_TRUE(ac3.Open(Audio("ac3", 22050, 2, 64000), 22050, 2, false, error)) << error;
    // AC-3 has no 22050 Hz mode, so the encoder moves to a rate the codec has and reports it in
    // Spec.
    EXPECT_EQ(ac3.Spec().sample_rate, 32000);
}

TEST(AvEncode, BlendingTheFieldsRemovesTheCombing) {
    // Alternate black and white lines: blended, the middle lines come out grey.
    std::vector<uint8_t> combed(size_t(kWidth) * kHeight * 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* at = &combed[(size_t(y) * kWidth + x) * 2];
            at[0] = y % 2 ? 235 : 16;  // YUY2: luma, chroma
            at[1] = 128;
        }
    // Codes the same picture with a new encoder each time, so the two sizes differ through the
    // blend setting alone. The checks inside are EXPECTs because ASSERT cannot be used in a
    // function that returns a value.
    auto first_packet_size = [&](bool blend) {
        VideoEncoder video;
        std::string error;
        EXPECT_TRUE(video.Open(Video("mpeg4", kWidth, kHeight, 2000000), false, error));
        video.SetDeinterlace(blend);
        std::vector<Packet> packets;
        EXPECT_TRUE(video.Encode({PixelLayout::kYuy2, kWidth, kHeight, false, combed.data(), combed.size()}, 0, packets));
        video.Flush(packets);
        return packets.empty() ? size_t(0) : packets.front().data.size();
    };
    // A flat picture codes much smaller than a combed one at the same rate.
    EXPECT_LT(first_packet_size(true) * 3, first_packet_size(false) * 2);
}

}  // namespace
}  // namespace fw::av
