/*
 * Checks MpegAudioDecodingCore against ffmpeg's decoding of the same streams, and against itself
 * for cut, damaged and differently sliced input. Make encodes a two-second stream once and keeps
 * it in the test home; DecodeAll pushes it through a core and gathers samples and frame count.
 * FfmpegPcm gives the reference, and WorstDifference gives the largest gap between two sets of
 * samples. A core carries state from call to call, so separate decodes use separate cores.
 */
#include "filters/mpeg/mpeg_audio_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "layer_one_fixture.h"
#include "support/file_bytes.h"
#include "support/instruction_sets.h"
#include "support/repeatable_random.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::mpeg {
namespace {

std::filesystem::path Fixture(const std::string& name) { return test::ProcessHome().Root() / "mpa3" / name; }

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

// Sound with attacks (so that encoders switch to short blocks) and different channels.
const char* const kClicks =
    "aevalsrc=if(lt(mod(t\\,0.37)\\,0.01)\\,0.7*sin(2*PI*3100*t)\\,0.2*sin(2*PI*440*t))|"
    "0.3*sin(2*PI*660*t)+0.05*sin(2*PI*9000*t)";

// The file name alone is the cache key: a name that already exists returns the old file whatever
// rate, codec or channel count is passed. Tests that share a name must therefore share the
// settings as well.
std::vector<uint8_t> Make(const std::string& name, int rate, const std::vector<std::string>& codec,
                          int channels = 2) {
    const auto path = Fixture(name);
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(path.parent_path());
        std::string source = kClicks;
        // Completes the source expression with the sample rate and a length of two seconds.
        source.append(":s=").append(std::to_string(rate)).append(":d=2");
        std::vector<std::string> argv{"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", source, "-ac",
                                      std::to_string(channels)};
        argv.insert(argv.end(), codec.begin(), codec.end());
        argv.push_back(path.string());
        const auto result = test::RunTool(argv);
        EXPECT_TRUE(result.ok()) << result.output;
    }
    return ReadAll(path);
}

// Expects that Make has already written the named file. The raw output has no header, so its bytes
// are the interleaved samples themselves.
std::vector<int16_t> FfmpegPcm(const std::string& name) {
    const auto raw = Fixture(name + ".s16");
    const auto result = test::RunTool(
        {"ffmpeg", "-y", "-loglevel", "error", "-i", Fixture(name).string(), "-f", "s16le", raw.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    const auto bytes = ReadAll(raw);
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

struct Decoded {
    std::vector<int16_t> pcm;
    int frames = 0;
    int channels = 0;
};

// Feeds the stream in slices of `slice` bytes, as the filter does, and then drains the queue.
Decoded DecodeAll(MpegAudioDecodingCore& core, const std::vector<uint8_t>& stream, size_t slice = 1792) {
    Decoded out;
    std::vector<uint8_t> buffer(MpegAudioDecodingCore::kMinOutputBytes);
    size_t at = 0;
    for (;;) {
        // Once the stream is used up n becomes 0 and the core gets a null pointer, which asks for
        // frames still in its queue. A stream of 4000 bytes goes in as 1792, 1792 and 416,
        // followed by empty calls.
        const size_t n = std::min(slice, stream.size() - at);
        size_t written = 0;
        const int result = core.Decode(n ? stream.data() + at : nullptr, n, buffer.data(), buffer.size(), &written);
        at += n;
        EXPECT_GE(result, 0);
        // A result of 0 means that one frame was written. A call returns at most one frame, so
        // input may pile up in the core while slices are still arriving.
        if (result == 0) {
            ++out.frames;
            out.channels = core.OutputChannels();
            const auto* samples = reinterpret_cast<const int16_t*>(buffer.data());
            // The core counts written in bytes, and a sample takes two.
            out.pcm.insert(out.pcm.end(), samples, samples + written / 2);
        } else if (at >= stream.size()) {
            break;
        }
    }
    return out;
}

// Looks at the common length only and gives 0 for empty input, so callers compare the sizes
// separately.
int WorstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

TEST(MpegAudioDecodingCore, MatchesAnIndependentDecoderOnEveryLayer) {
    const std::vector<std::string> lame = {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = lame;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const struct {
        const char* name;
        int rate, channels;
        std::vector<std::string> codec;
    } cases[] = {
        {"joint44.mp3", 44100, 2, with({"-b:a", "128k"})},
        {"stereo48.mp3", 48000, 2, with({"-b:a", "192k", "-joint_stereo", "0"})},
        {"mono44.mp3", 44100, 1, with({"-b:a", "64k"})},
        {"vbr44.mp3", 44100, 2, with({"-q:a", "2"})},
        {"low22.mp3", 22050, 2, with({"-b:a", "64k"})},
        {"mono16.mp3", 16000, 1, with({"-b:a", "32k"})},
        {"low11.mp3", 11025, 2, with({"-b:a", "32k"})},
        {"low8.mp3", 8000, 1, with({"-b:a", "16k"})},
        {"shine32.mp3", 32000, 2, {"-c:a", "libshine", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"}},
        {"layer2.mp2", 48000, 2, {"-c:a", "mp2", "-b:a", "256k"}},
        {"layer2mono.mp2", 44100, 1, {"-c:a", "mp2", "-b:a", "96k"}},
        {"layer2low.mp2", 24000, 2, {"-c:a", "mp2", "-b:a", "96k"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stream = Make(c.name, c.rate, c.codec, c.channels);
        ASSERT_FALSE(stream.empty());
        MpegAudioDecodingCore core;
        const Decoded ours = DecodeAll(core, stream);
        const auto reference = FfmpegPcm(c.name);
        EXPECT_EQ(ours.channels, c.channels);
        // The rate is read from the core after decoding, so it shows what the frame headers said
        // rather than what the test asked for.
        EXPECT_EQ(core.Header().SampleRate(), c.rate);
        EXPECT_EQ(ours.pcm.size(), reference.size());
        // Two steps of a 16-bit sample leave room for different rounding in the two decoders, but
        // not for a wrong frame.
        EXPECT_LE(WorstDifference(ours.pcm, reference), 2);
    }
}

// The synthesis and hybrid kernels run on vectors as wide as the processor has: long and short
// blocks, stereo and mono, give the same samples on each.
TEST(MpegAudioDecodingCore, DecodesTheSameSamplesOnEveryInstructionSet) {
    const std::vector<std::string> lame = {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0"};
    for (const auto& [name, rate, channels, bit_rate] :
         {std::tuple{"joint44.mp3", 44100, 2, "128k"}, std::tuple{"mono16.mp3", 16000, 1, "32k"}}) {
        SCOPED_TRACE(name);
        // These settings equal those of the same file names in the test above, so it does not
        // matter which test creates the files.
        std::vector<std::string> codec = lame;
        codec.insert(codec.end(), {"-b:a", bit_rate});
        const auto stream = Make(name, rate, codec, channels);
        ASSERT_FALSE(stream.empty());
        test::ExpectTheSameOnEveryInstructionSet<std::vector<int16_t>>([&] {
            // Built inside the callback, so each instruction set decodes from a fresh state.
            MpegAudioDecodingCore core;
            return DecodeAll(core, stream).pcm;
        });
    }
}

}  // namespace
}  // namespace fw::mpeg

namespace fw::mpeg {
namespace {

TEST(MpegAudioDecodingCore, DecodesLayerOneAsAnIndependentDecoderDoes) {
    const auto stream = HandMadeLayerOneStream(40);
    const auto path = Fixture("hand.mp1");
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so ffmpeg finds the complete file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                static_cast<std::streamsize>(stream.size()));
    const auto raw = Fixture("hand.s16");
    ASSERT_TRUE(test::RunTool({"ffmpeg", "-y", "-loglevel", "error", "-f", "mp3", "-i", path.string(), "-f", "s16le",
                               raw.string()})
                    .ok());
    const auto bytes = ReadAll(raw);
    std::vector<int16_t> expected(bytes.size() / 2);
    std::memcpy(expected.data(), bytes.data(), expected.size() * 2);
    MpegAudioDecodingCore core;
    // A slice of 300 bytes is two frames of 128 and 44 bytes of a third, so frames are regularly
    // split between calls.
    const Decoded ours = DecodeAll(core, stream, 300);
    // The 40 frames asked for and the silent one in front of them.
    EXPECT_EQ(ours.frames, 41);
    EXPECT_EQ(ours.pcm.size(), expected.size());
    EXPECT_LE(WorstDifference(ours.pcm, expected), 2);
}

}  // namespace
}  // namespace fw::mpeg

namespace fw::mpeg {
namespace {

const std::vector<std::string> kLame = {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0"};

std::vector<std::string> Lame(std::vector<std::string> extra) {
    std::vector<std::string> args = kLame;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(MpegAudioDecodingCore, RefusesAnOutputAreaBelowOneFrame) {
    MpegAudioDecodingCore core;
    // One byte short of the minimum. The call is refused with input and without, so a drain needs
    // the full area as well.
    std::vector<uint8_t> pcm(MpegAudioDecodingCore::kMinOutputBytes - 1);
    const uint8_t bytes[4] = {0xFF, 0xFB, 0x90, 0x00};
    size_t written = 0;
    EXPECT_EQ(core.Decode(bytes, sizeof bytes, pcm.data(), pcm.size(), &written), -1);
    EXPECT_EQ(core.Decode(nullptr, 0, pcm.data(), pcm.size(), &written), -1);
}

TEST(MpegAudioDecodingCore, StartsAtTheFirstHeaderOfAStreamCutMidFrame) {
    const auto stream = Make("cut.mp3", 44100, {Lame({"-b:a", "128k"})});
    MpegAudioDecodingCore whole;
    const Decoded all = DecodeAll(whole, stream);
    // Cut into the first frame: its bytes up to the second header are skipped.
    const std::vector<uint8_t> cut(stream.begin() + 100, stream.end());
    MpegAudioDecodingCore core;
    const Decoded rest = DecodeAll(core, cut);
    // The cut costs the frame it falls in and at most one more.
    EXPECT_GE(rest.frames, all.frames - 2);
    EXPECT_LT(rest.frames, all.frames);
    // Sound from a frame whose reservoir reaches back into the lost frame is not produced, so
    // the two agree once past the first frames.
    ASSERT_GT(rest.pcm.size(), 2304u * 20);
    std::vector<int16_t> tail_all(all.pcm.end() - 2304 * 20, all.pcm.end());
    std::vector<int16_t> tail_rest(rest.pcm.end() - 2304 * 20, rest.pcm.end());
    EXPECT_EQ(tail_all, tail_rest);
}

TEST(MpegAudioDecodingCore, FollowsNeitherARateNorAChannelChangeOnceAFrameIsDecoded) {
    auto stream = Make("first.mp3", 44100, {Lame({"-b:a", "128k"})});
    // Silence, whose frames hold nothing that looks like a header of the first stream.
    const auto path = Fixture("second.mp3");
    ASSERT_TRUE(test::RunTool({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                               "anullsrc=r=48000:cl=mono", "-t", "1", "-c:a", "libmp3lame", "-write_xing", "0",
                               "-id3v2_version", "0", path.string()})
                    .ok());
    const auto other = ReadAll(path);
    stream.insert(stream.end(), other.begin(), other.end());
    MpegAudioDecodingCore core;
    const Decoded decoded = DecodeAll(core, stream);
    MpegAudioDecodingCore alone;
    // The empty codec list is enough here, as the file already exists and is just read back. Equal
    // counts mean that no frame of the appended stream was decoded.
    EXPECT_EQ(decoded.frames, DecodeAll(alone, Make("first.mp3", 44100, {})).frames);
    EXPECT_EQ(core.Header().SampleRate(), 44100);
}

TEST(MpegAudioDecodingCore, DecodesFreeFormatOnceTheSecondHeaderHasArrived) {
    // 48 kHz at 128 kbit/s needs no padding: every frame is 384 bytes, which free format keeps
    // when the bit-rate index says nothing.
    auto stream = Make("free.mp3", 48000, {Lame({"-b:a", "128k"})});
    MpegAudioDecodingCore fixed;
    const Decoded reference = DecodeAll(fixed, stream);
    for (size_t at = 0; at + 384 <= stream.size(); at += 384) {
        // Confirms that steps of 384 bytes land on frame starts, without which the next line would
        // alter sound data.
        ASSERT_EQ(stream[at], 0xFF);
        // Clears the bit-rate index in the upper half of the third header byte and keeps the
        // sample rate and padding bits below it.
        stream[at + 2] &= 0x0F;
    }
    MpegAudioDecodingCore core;
    std::vector<uint8_t> pcm(MpegAudioDecodingCore::kMinOutputBytes);
    size_t written = 0;
    // The first frame is complete here, but without a bit rate its size is unknown, so the core
    // asks for more.
    EXPECT_EQ(core.Decode(stream.data(), 384, pcm.data(), pcm.size(), &written), 1);
    // Four bytes bring the second header, and the distance between the two headers gives the frame
    // size.
    EXPECT_EQ(core.Decode(stream.data() + 384, 4, pcm.data(), pcm.size(), &written), 0);
    // 1152 samples of 2 channels at 2 bytes each.
    EXPECT_EQ(written, 4608u);
    MpegAudioDecodingCore again;
    const Decoded free = DecodeAll(again, stream);
    // Once the size is known, no frame waits for the next header, the last one included.
    EXPECT_EQ(free.frames, reference.frames);
    EXPECT_EQ(free.pcm, reference.pcm);
}

TEST(MpegAudioDecodingCore, GivesMonoLayerTwoAsOneChannelAndSelectsChannels) {
    const auto mono = Make("mono48.mp2", 48000, {"-c:a", "mp2", "-b:a", "128k"}, 1);
    MpegAudioDecodingCore core;
    std::vector<uint8_t> pcm(MpegAudioDecodingCore::kMinOutputBytes);
    size_t written = 0;
    // The 1792 bytes hold four whole frames of 384, yet one call delivers just the first: 1152
    // samples of 2 bytes, or 2304.
    ASSERT_EQ(core.Decode(mono.data(), 1792, pcm.data(), pcm.size(), &written), 0);
    EXPECT_EQ(written, 2304u);
    EXPECT_EQ(core.OutputChannels(), 1);

    const auto stereo = Make("select.mp3", 44100, {Lame({"-b:a", "160k", "-joint_stereo", "0"})});
    MpegAudioDecodingCore both;
    const Decoded pairs = DecodeAll(both, stereo);
    for (const int channel : {0, 1}) {
        MpegAudioDecodingCore one;
        one.SetChannelSelection(channel);
        const Decoded single = DecodeAll(one, stereo);
        EXPECT_EQ(single.channels, 1);
        ASSERT_EQ(single.pcm.size() * 2, pairs.pcm.size());
        int worst = 0;
        for (size_t i = 0; i < single.pcm.size(); ++i) {
            // The stereo output is interleaved, so sample 3 of channel 1 is found at index 7. A
            // difference of 0 means that selecting a channel neither mixes nor scales it.
            worst = std::max(worst, std::abs(single.pcm[i] - pairs.pcm[2 * i + static_cast<size_t>(channel)]));
        }
        EXPECT_EQ(worst, 0) << channel;
    }
}

TEST(MpegAudioDecodingCore, SurvivesDamagedStreams) {
    const auto clean = Make("damage.mp3", 44100, {Lame({"-b:a", "128k"})});
    test::RepeatableRandom random(99);
    for (int round = 0; round < 40; ++round) {
        // Each round damages a fresh copy, so errors do not add up from one round to the next.
        auto stream = clean;
        // Flip bytes anywhere, headers and side information included.
        for (int i = 0; i < 200; ++i) {
            const uint32_t at = random.Next();
            // One draw gives both the place and the bit: 0x1234D picks byte 0x123, taken modulo
            // the size, and bit 5. The fixed seed makes a failing round repeatable.
            stream[(at >> 8) % stream.size()] ^= static_cast<uint8_t>(1u << (at & 7));
        }
        MpegAudioDecodingCore core;
        // The slice is between 1 and 3000 bytes; the added 1 matters because DecodeAll would never
        // advance with a slice of 0. Inside DecodeAll, no call may return a negative result,
        // however damaged the data is.
        const Decoded decoded = DecodeAll(core, stream, 1 + (random.state >> 4) % 3000);
        EXPECT_GT(decoded.frames, 0);
    }
}

}  // namespace
}  // namespace fw::mpeg
