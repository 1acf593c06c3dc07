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

// A second tag after the first (a tagger that put its own in front) is no audio, and the picture in
// it, whose bytes read as a sync, is no frame header: the file is timed by its frames' bytes alone.
TEST(Mp3Info, SkipsEveryTagBeforeTheAudio) {
    const auto first = Id3v2({Frame("TIT2", {0, 'F', 'i', 'r', 's', 't'})});
    const auto second = Id3v2({Frame("APIC", {0, 'i', 'm', 'a', 'g', 'e', '/', 'j', 'p', 'e', 'g', 0, 3, 0, 0xFF, 0xD8,
                                              0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'})});
    auto bytes = first;
    bytes.insert(bytes.end(), second.begin(), second.end());
    const auto audio = ConstantRate(10000);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    Mp3Info info(test::WriteBytes(Folder() / "two_tags.mp3", bytes).string());
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(info._title, "First");
    EXPECT_EQ(info.GetTagBytes(), int(first.size() + second.size()));
    EXPECT_EQ(info.GetBitRate(), 128 * 1024);
    EXPECT_EQ(info.GetDuration(), int64_t(10000) * 80000000 / 131072 * 102 / 100);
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

// `count` frames of `length` bytes after the four header bytes `header`, their bodies zero.
std::vector<uint8_t> Frames(std::initializer_list<uint8_t> header, size_t length, int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.resize(bytes.size() + length - header.size());
    }
    return bytes;
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// The rule of constant-rate files: the audio bytes at the bit rate, 2 percent more.
int64_t ByRate(int64_t bytes, int kbit) {
    return bytes * 80000000 / (int64_t(kbit) * 1024) * 102 / 100;
}

// Each kind of MPEG audio is timed by its own rates: the MPEG-2.5 sampling frequencies, each layer's
// bit rates, and the frames counted where their rates change and no header counts them.
TEST(Mp3Info, TimesEachKindByItsOwnRates) {
    // MPEG-2.5 layer III, 8 kHz mono, 32 kbit/s: 288 bytes a frame of 576 samples.
    const auto low = Frames({0xFF, 0xE3, 0x48, 0xC0}, 288, 100);
    auto low_xing = low;
    const uint8_t xing[] = {'X', 'i', 'n', 'g', 0, 0, 0, 1, 0, 0, 0, 99};
    std::copy(std::begin(xing), std::end(xing), low_xing.begin() + 4 + 9);
    // MPEG-1 layer III, 44.1 kHz stereo: 417 bytes at 128 kbit/s, 208 at 64.
    const auto loud = Frames({0xFF, 0xFB, 0x90, 0x00}, 417, 1);
    const auto quiet = Frames({0xFF, 0xFB, 0x50, 0x00}, 208, 1);
    std::vector<uint8_t> varying;
    for (int i = 0; i < 50; ++i) varying = Joined({varying, i < 5 ? loud : quiet, quiet});
    std::vector<uint8_t> tag(128, 0);
    std::copy_n("TAG", 3, tag.begin());
    const auto steady = Joined({Frames({0xFF, 0xFB, 0x90, 0x00}, 417, 100), tag});
    // MPEG-1 layer II, 44.1 kHz stereo, 192 kbit/s (bit-rate index 10: 160 kbit/s in layer III).
    const auto layer2 = Frames({0xFF, 0xFD, 0xA0, 0x00}, 626, 50);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int version, sample_rate, kbit;
        int64_t duration;
    };
    const Case cases[] = {
        {"mpeg25", low, 25, 8000, 32, ByRate(28800, 32)},
        {"mpeg25-xing", low_xing, 25, 8000, 32, int64_t(576) * 99 * 10000000 / 8000},
        {"varying", varying, 1, 44100, 128, int64_t(100) * 1152 * 10000000 / 44100},
        {"steady", steady, 1, 44100, 128, ByRate(41700, 128)},
        {"layer2", layer2, 1, 44100, 192, ByRate(626 * 50, 192)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mp3Info info(test::WriteBytes(Folder() / (std::string(c.name) + ".mp3"), c.bytes).string());
        ASSERT_TRUE(info.IsValid());
        EXPECT_EQ(info.GetVersion(), c.version);
        EXPECT_EQ(info.GetSampleRate(), c.sample_rate);
        EXPECT_EQ(info.GetBitRate(), c.kbit * 1024);
        EXPECT_EQ(info.GetDuration(), c.duration);
    }
}

}  // namespace
}  // namespace fw
