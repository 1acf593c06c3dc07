#include "app/media/files/mp3_info.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "riff_test_files.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

std::filesystem::path Folder() {
    static const auto folder = test::ProcessHome().MakeFolder("mp3");
    return folder;
}

// A constant-rate frame header (MPEG-1 layer III, 128 kbit/s, 44.1 kHz, stereo) and audio bytes.
std::vector<uint8_t> ConstantRate(size_t audio_bytes) {
    std::vector<uint8_t> bytes(audio_bytes, 0x55);
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x00};
    for (size_t i = 0; i < 4; ++i)
        bytes[i] = header[i];
    return bytes;
}

std::vector<uint8_t> Id3v2(const std::vector<std::vector<uint8_t>>& frames, uint8_t version = 3) {
    std::vector<uint8_t> body;
    for (const auto& frame : frames)
        body.insert(body.end(), frame.begin(), frame.end());
    const uint32_t size = uint32_t(body.size());
    std::vector<uint8_t> tag = {'I', 'D', '3', version, 0, 0, uint8_t((size >> 21) & 0x7F), uint8_t((size >> 14) & 0x7F),
                                uint8_t((size >> 7) & 0x7F), uint8_t(size & 0x7F)};
    for (const uint8_t byte : body) tag.push_back(byte);
    return tag;
}

std::vector<uint8_t> Frame(const char (&id)[5], const std::vector<uint8_t>& data, int64_t claimed = -1) {
    const uint32_t size = claimed >= 0 ? uint32_t(claimed) : uint32_t(data.size());
    std::vector<uint8_t> out(10 + data.size(), 0);
    for (size_t i = 0; i < 4; ++i) {
        out[i] = uint8_t(id[i]);
        out[4 + i] = uint8_t(size >> (24 - 8 * i));
    }
    for (size_t i = 0; i < data.size(); ++i)
        out[10 + i] = data[i];
    return out;
}

TEST(Mp3Info, TimesAConstantRateFileByItsSize) {
    const auto path = test::WriteBytes(Folder() / "cbr.mp3", ConstantRate(1000000));
    Mp3Info info(path.string());
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(info.GetBitRate(), 128 * 1024);
    EXPECT_EQ(info.GetSampleRate(), 44100);
    EXPECT_EQ(info.GetDuration(), int64_t(1000000) * 80000000 / 131072 * 102 / 100);
    EXPECT_EQ(info.GetFileLength(), 1000000);
}

TEST(Mp3Info, TimesAVariableRateFileByItsFrameCount) {
    FW_REQUIRE_FFMPEG();
    // 1000 frames of 1152 samples at 44.1 kHz; the encoder writes its frame count in a Xing header.
    const auto path = Folder() / "vbr.mp3";
    const auto made = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100:duration=30", "-frames:a", "1000", "-c:a",
                                     "libmp3lame", "-q:a", "4", path.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    Mp3Info info(path.string());
    ASSERT_TRUE(info.IsValid());
    ASSERT_EQ(info.GetVbrKind(), 1);
    const auto probe = test::RunTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                      path.string()});
    const double seconds = std::stod(probe.output);
    EXPECT_NEAR(info.GetDuration() / 1e7, seconds, 0.03);
    EXPECT_EQ(info.GetDuration(), int64_t(1152) * info.GetFrames() * 10000000 / 44100);
    int64_t offset = 0;
    EXPECT_TRUE(info.GetSeekOffset(50, offset));
    EXPECT_GT(offset, 0);
}

TEST(Mp3Info, ReadsTagTextsInBothByteOrders) {
    const auto tag = Id3v2({Frame("TIT2", {0, 'S', 'o', 'n', 'g'}),
                            Frame("TPE1", {1, 0xFE, 0xFF, 0x00, 'A', 0x00, 'b'}),
                            Frame("TALB", {1, 0xFF, 0xFE, 'C', 0x00, 'd', 0x00}),
                            Frame("PRIV", {1, 2, 3})});
    auto bytes = tag;
    const auto audio = ConstantRate(10000);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    Mp3Info info(test::WriteBytes(Folder() / "tags.mp3", bytes).string());
    ASSERT_TRUE(info.IsValid());
    EXPECT_TRUE(info.HasId3v2());
    EXPECT_EQ(info._title, "Song");
    EXPECT_EQ(info._artist, "Ab");
    EXPECT_EQ(info._album, "Cd");
    EXPECT_EQ(info.GetTagBytes(), int(tag.size()));
}

// The tag's fourth version, as encoders write it today: text in UTF-8 or big-endian wide text,
// and a frame's size in seven bits a byte.
TEST(Mp3Info, ReadsTheNewerTagsTextsAndSizes) {
    std::vector<uint8_t> long_title{3};
    for (int i = 0; i < 200; ++i) long_title.push_back('a' + i % 26);
    auto synchsafe = Frame("TALB", long_title);
    synchsafe[6] = uint8_t(long_title.size() >> 7);
    synchsafe[7] = uint8_t(long_title.size() & 0x7F);
    const auto tag = Id3v2({Frame("TIT2", {3, 'S', 0xC3, 0xBC, 'd', 0}), Frame("TPE1", {2, 0x00, 'B', 0x00, 'c'}),
                            synchsafe, Frame("TCON", {3, 'P', 'o', 'p'})},
                           4);
    auto bytes = tag;
    const auto audio = ConstantRate(10000);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    Mp3Info info(test::WriteBytes(Folder() / "tags4.mp3", bytes).string());
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(info._title, "S\u00fcd");
    EXPECT_EQ(info._artist, "Bc");
    EXPECT_EQ(info._album, std::string(long_title.begin() + 1, long_title.end()));
}

TEST(Mp3Info, StopsAtTheTagsEndWhenAFrameClaimsMore) {
    // The second frame says it is a megabyte long inside a tag of a few bytes.
    const auto tag = Id3v2({Frame("TIT2", {0, 'O', 'k'}), Frame("TALB", {0, 'x'}, 1 << 20)});
    auto bytes = tag;
    const auto audio = ConstantRate(10000);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    Mp3Info info(test::WriteBytes(Folder() / "overlong.mp3", bytes).string());
    EXPECT_EQ(info._title, "Ok");
    EXPECT_EQ(info._album, "");
    EXPECT_TRUE(info.IsValid());
}

TEST(Mp3Info, TakesTheLastTagAndLowRatesAndRefusesNoise) {
    auto bytes = ConstantRate(20000);
    std::vector<uint8_t> v1(128, 0);
    const std::string text = "TAGTitle  ";
    std::copy(text.begin(), text.end(), v1.begin());
    bytes.insert(bytes.end(), v1.begin(), v1.end());
    Mp3Info tagged(test::WriteBytes(Folder() / "v1.mp3", bytes).string());
    EXPECT_EQ(tagged._title, "Title");
    EXPECT_EQ(tagged.GetDuration(), int64_t(20000) * 80000000 / 131072 * 102 / 100);

    // MPEG-2 layer III, bit-rate index 9, 22.05 kHz.
    Mp3Info low(test::WriteBytes(Folder() / "low.mp3", {0xFF, 0xF3, 0x90, 0xC0, 0, 0, 0, 0}).string());
    ASSERT_TRUE(low.IsValid());
    EXPECT_EQ(low.GetBitRate(), 80 * 1024);
    EXPECT_EQ(low.GetSampleRate(), 22050);
    EXPECT_EQ(low.GetChannels(), 1);

    Mp3Info noise(test::WriteBytes(Folder() / "noise.mp3", std::vector<uint8_t>(150000, 0x11)).string());
    EXPECT_FALSE(noise.IsValid());
    EXPECT_EQ(noise.GetDuration(), 0);
}

}  // namespace
}  // namespace fw
