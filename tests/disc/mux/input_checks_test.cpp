// The checks of inputs: the engine's classification of a file, and the multiplexer's own probes.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "disc/mux/mux_fixtures.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/stream_probes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// Arguments for half a second of video. The peak of 8 Mbps stays below the 9.8 Mbps the probe
// allows, so these files are not refused for their rate. The container follows the codec: anything
// but mpeg1video is written as an MPEG-2 elementary stream.
std::vector<std::string> Video(const std::string& source, const std::string& codec, const std::string& aspect) {
    return {"-f", "lavfi", "-i", source, "-t", "0.5", "-c:v", codec, "-b:v", "4M", "-maxrate", "8M", "-bufsize",
            "1835k", "-aspect", aspect, "-f",
            codec == "mpeg1video" ? "mpeg1video" : "mpeg2video"};
}

// Arguments for half a second of a sine tone, made at the wanted rate from the start and spread to
// two channels.
std::vector<std::string> Audio(const std::string& codec, int rate, const std::string& format) {
    return {"-f", "lavfi", "-i", "sine=sample_rate=" + std::to_string(rate), "-t", "0.5", "-ac", "2", "-c:a", codec,
            "-f", format};
}

constexpr char kPal[] = "testsrc=size=720x576:rate=25";
constexpr char kNtsc[] = "testsrc=size=720x480:rate=30000/1001";

TEST(InputChecks, ClassifyVideoFilesAsTheEngineExpects) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int32_t code;
    };
    // Codes from 0 up name an accepted kind, and the negative ones tell why a file is refused.
    // Exactly 30 frames a second is refused where 30000/1001 passes. The square-pixel cases follow
    // from the picture size: 720/576 is 5:4 and 720/480 is 3:2, each refused with a code for its
    // own standard.
    const std::vector<Case> cases = {
        {"m2_pal_43.m2v", Video(kPal, "mpeg2video", "4:3"), 0},
        {"m2_ntsc_169.m2v", Video(kNtsc, "mpeg2video", "16:9"), 0},
        {"m2_30.m2v", Video("testsrc=size=720x480:rate=30", "mpeg2video", "4:3"), -6},
        {"m1_pal.m1v", Video(kPal, "mpeg1video", "4:3"), 1},
        {"m1_ntsc.m1v", Video(kNtsc, "mpeg1video", "4:3"), 1},
        // Square pixels: not the aspect code of either standard.
        {"m1_pal_square.m1v", Video(kPal, "mpeg1video", "5:4"), -8},
        {"m1_ntsc_square.m1v", Video(kNtsc, "mpeg1video", "3:2"), -9},
        {"still.bmp", {"-f", "lavfi", "-i", "testsrc=size=720x576", "-frames:v", "1", "-pix_fmt", "bgr24"}, 2},
        {"still32.bmp", {"-f", "lavfi", "-i", "testsrc=size=720x576", "-frames:v", "1", "-pix_fmt", "bgra"}, -3},
        {"program.mpg", {"-f", "lavfi", "-i", kPal, "-t", "1", "-c:v", "mpeg2video", "-aspect", "16:9", "-f", "vob"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckVideoFileWorker(test::MakeWithFfmpeg(c.name, c.args).string()), c.code);
    }
    // The extension promises video but the content does not, which gives -5; a file that does not
    // exist gives -2.
    const auto junk = test::ProcessHome().Root() / "junk.m2v";
    std::FILE* out = std::fopen(junk.c_str(), "wb");
    std::fputs("not a video", out);
    std::fclose(out);
    EXPECT_EQ(CheckVideoFileWorker(junk.string()), -5);
    EXPECT_EQ(CheckVideoFileWorker((test::ProcessHome().Root() / "missing.m2v").string()), -2);
}

TEST(InputChecks, ClassifyAudioFilesAsTheEngineExpects) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int32_t code;
    };
    // At 44.1 kHz AC-3 and MP2 have a code each, while WAV and AIFF share -7. A wave file may also
    // run at 96 kHz, but its samples must be integers. A program stream is classified by the audio
    // inside it, so AC-3 there gives the same 0 as a bare AC-3 file.
    const std::vector<Case> cases = {
        {"a48.ac3", Audio("ac3", 48000, "ac3"), 0},
        {"a44.ac3", Audio("ac3", 44100, "ac3"), -4},
        {"a48.mp2", Audio("mp2", 48000, "mp2"), 2},
        {"a44.mp2", Audio("mp2", 44100, "mp2"), -5},
        {"a48.wav", Audio("pcm_s16le", 48000, "wav"), 100},
        {"a44.wav", Audio("pcm_s16le", 44100, "wav"), -7},
        // ffmpeg writes 24-bit samples with the extensible format tag, whose sub-format says PCM.
        {"a48_24.wav", Audio("pcm_s24le", 48000, "wav"), 100},
        {"a96_24.wav", Audio("pcm_s24le", 96000, "wav"), 100},
        {"a48_float.wav", Audio("pcm_f32le", 48000, "wav"), -1},
        {"a48.aiff", Audio("pcm_s16be", 48000, "aiff"), 4},
        {"a48_24.aiff", Audio("pcm_s24be", 48000, "aiff"), 4},
        {"a44.aiff", Audio("pcm_s16be", 44100, "aiff"), -7},
        {"program_audio.mpg", {"-f", "lavfi", "-i", kPal, "-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "1",
                               "-c:v", "mpeg2video", "-c:a", "ac3", "-f", "vob"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckAudioFileWorker(test::MakeWithFfmpeg(c.name, c.args).string(), 0), c.code);
    }
    EXPECT_EQ(CheckAudioFileWorker(test::MakeWave("plain24.wav", 24, 0.2).string(), 0), 100);
}

// Copies the video with another bit rate stated in its first sequence header; the pictures and
// their real rate stay as they were. The field has 18 bits in units of 400 bit/s, spread over
// bytes 8 to 10 from the start code. For 24500 these are 0x17, 0xED and two zero bits.
std::filesystem::path WithBitRate(const std::filesystem::path& video, uint32_t value, const std::string& name) {
    auto bytes = test::ReadBytes(video);
    // Adding to i instead of subtracting from the size keeps the bound right for files shorter
    // than 12 bytes, where the unsigned difference would wrap.
    for (size_t i = 0; i + 12 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3) {
            bytes[i + 8] = static_cast<uint8_t>(value >> 10);
            bytes[i + 9] = static_cast<uint8_t>(value >> 2);
            // The lower six bits belong to the fields that follow and must be kept.
            bytes[i + 10] = static_cast<uint8_t>((bytes[i + 10] & 0x3F) | (value & 3) << 6);
            break;
        }
    }
    const auto path = test::ProcessHome().Root() / name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return path;
}

TEST(StreamProbes, RefuseVideoAboveTheDiscsBitRate) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeWithFfmpeg("rate.m2v", Video(kPal, "mpeg2video", "16:9"));
    const auto root = test::ProcessHome().MakeFolder("rate");
    CDiscAuth_Project engine;
    engine.root_path = root.string();
    MuxContext ctx;
    // The probe reports errors to this engine and logs below this root, so both are set by hand
    // where no volume is built.
    ctx.engine = &engine;
    ctx.root = root.string();
    VideoProbe probe;
    // 30 frames per second would be timed as 29.97.
    const auto thirty = test::MakeWithFfmpeg("rate30.m2v", Video("testsrc=size=720x480:rate=30", "mpeg2video", "4:3"));
    EXPECT_EQ(ProbeVideoStream(ctx, thirty.string(), &probe), 0);
    ASSERT_EQ(engine.ErrorCount(), 1u);
    EXPECT_EQ(engine.GetError(1)->code, 58);
    // The count has to start from zero again for the later check of exactly one error.
    engine.ClearAllErrors();
    // 24500 units of 400 bit/s are exactly 9.8 Mbps, which is still accepted. One unit more,
    // 9,800,400 bit/s, is refused.
    ASSERT_EQ(ProbeVideoStream(ctx, WithBitRate(video, 24500, "r24500.m2v").string(), &probe), 1);
    EXPECT_EQ(probe.mpeg2, 1);
    EXPECT_EQ(probe.aspect, 0);
    EXPECT_EQ(probe.ntsc, 0);
    const auto too_fast = WithBitRate(video, 24501, "r24501.m2v").string();
    EXPECT_EQ(ProbeVideoStream(ctx, too_fast, &probe), 0);
    ASSERT_EQ(engine.ErrorCount(), 1u);
    EXPECT_EQ(engine.GetError(1)->code, 62);
    const auto lines = test::LogLines(root);
    EXPECT_NE(std::find(lines.begin(), lines.end(), too_fast + " is having bitrate exceeding 9.8Mbps."), lines.end());
}

// A second of 48 kHz PCM whose header states `bits` a sample and a block of `align` bytes; the
// samples are stored as `align` bytes a frame whatever the header says.
fs::path HandMadeWave(const std::string& name, uint16_t bits, uint16_t align, uint16_t channels = 2) {
    const fs::path path = test::ProcessHome().Root() / name;
    // At least 4 bytes a frame are stored, so a header with a block of 0 still has 192000 bytes of
    // data behind it and is refused for its header, not for being empty.
    const uint32_t data = 48000u * std::max<uint16_t>(align, 4);
    std::string bytes = "RIFF" + std::string(4, '\0') + "WAVEfmt ";
    // Appends the low `size` bytes of a value, lowest first, as RIFF wants: 48000 in four bytes
    // becomes 80 BB 00 00.
    const auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(char(value >> (8 * i)));
    };
    put(16, 4), put(1, 2), put(channels, 2), put(48000, 4), put(48000u * align, 4), put(align, 2), put(bits, 2);
    bytes += "data";
    put(data, 4);
    for (uint32_t i = 0; i < data; ++i) bytes.push_back(char(i * 7));
    // The RIFF length leaves out its own first 8 bytes and is known once the data is in place, so
    // the four zero bytes at offset 4 are filled in last. With 192000 bytes of data it is 192036.
    const uint32_t riff = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + size_t(i)] = char(riff >> (8 * i));
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(StreamProbes, RefuseAudioTheDiscCannotCarry) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        std::filesystem::path path;
        int32_t accepted;
    };
    // For the two-channel headers, the block divided by 2 gives the bytes a sample: 13 bits in a
    // block of 4 has the two bytes it needs, 20 bits in 4 has two but needs three, 24 bits in 10
    // has five, and a block of 5 does not divide.
    const std::vector<Case> cases = {
        {test::MakeWave("six24.wav", 24, 0.2, 6), 0},  // no pack layout for six 24-bit channels
        {test::MakeWave("six20.wav", 20, 0.2, 6), 1},
        {test::MakeWithFfmpeg("probe44.mp2", Audio("mp2", 44100, "mp2")), 0},  // timed as 48 kHz otherwise
        {test::MakeWithFfmpeg("probe48.mp2", Audio("mp2", 48000, "mp2")), 1},
        {test::MakeWithFfmpeg("probe.ac3", Audio("ac3", 48000, "ac3")), 1},
        {test::MakeWithFfmpeg("probe_lpcm.mpg", {"-f", "lavfi", "-i", kPal, "-f", "lavfi", "-i", "sine=sample_rate=48000",
                                                 "-t", "1", "-c:v", "mpeg2video", "-c:a", "pcm_dvd", "-ac", "2", "-f",
                                                 "vob"}),
         1},
        // A header that does not say how its samples lie is refused; 13 bits in two bytes are read as 16.
        {HandMadeWave("bits0.wav", 0, 4), 0},
        {HandMadeWave("bits8.wav", 8, 2), 0},  // unsigned samples
        {HandMadeWave("bits13.wav", 13, 4), 1},
        {HandMadeWave("bits32.wav", 32, 8), 0},
        // A sample lies in its own whole bytes, or a sample of 17 to 24 bits in four; never in
        // fewer, in more otherwise, nor split unevenly between the channels.
        {HandMadeWave("align0.wav", 16, 0), 0},
        {HandMadeWave("align5.wav", 16, 5), 0},
        {HandMadeWave("align6.wav", 16, 6), 0},
        {HandMadeWave("align8_16.wav", 16, 8), 0},
        {HandMadeWave("align8.wav", 24, 8), 1},
        {HandMadeWave("align8_20.wav", 20, 8), 1},
        {HandMadeWave("align10.wav", 24, 10), 0},
        {HandMadeWave("align4_20.wav", 20, 4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        // A new engine for each case keeps the count of one error below independent of the cases
        // before it.
        CDiscAuth_Project engine;
        MuxContext ctx;
        ctx.engine = &engine;
        ctx.root = test::ProcessHome().Root().string();
        AudioProbe probe;
        EXPECT_EQ(ProbeAudioStream(ctx, c.path.string(), &probe, 0), c.accepted);
        if (c.accepted == 0) {
            ASSERT_EQ(engine.ErrorCount(), 1u);
            EXPECT_EQ(engine.GetError(1)->code, 59);
        }
    }
}

TEST(MuxOnlyVob, ProbesWithoutWritingAVob) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeWithFfmpeg("only.m2v", Video(kPal, "mpeg2video", "4:3"));
    const auto audio = test::MakeWithFfmpeg("only.ac3", Audio("ac3", 48000, "ac3"));
    const auto root = test::ProcessHome().MakeFolder("only");
    CDiscAuth_Project engine;
    engine.root_path = root.string();
    // The list has fixed places, with the video first and the audio second, and an empty string
    // marks a place not used.
    EXPECT_EQ(MuxOnlyVobWorker({video.string(), "", ""}, engine), 1);
    EXPECT_EQ(MuxOnlyVobWorker({video.string(), audio.string(), ""}, engine), 1);
    EXPECT_EQ(MuxOnlyVobWorker({audio.string(), "", ""}, engine), 0);
    // The same video that passed above is refused when the list is one entry long, so the unused
    // places have to be present.
    EXPECT_EQ(MuxOnlyVobWorker({video.string()}, engine), 0);
    EXPECT_FALSE(fs::exists(root / "VIDEO_TS"));
}

}  // namespace
}  // namespace fw
