/*
 * Tests the MPEG audio decoder core against ffmpeg's decoding and against frames built bit by bit.
 * ffmpeg makes most of the streams; FrameWithCrc and HandMadeLayerOneStream supply those that need
 * exact control. DecodeAll drives the core over a whole stream and keeps both the PCM and every
 * result code, so a test can check the sound and the path that led to it. The ffmpeg files lie in
 * one folder and are reused by name between tests. Further tests cover wrong call order, buffers
 * that are too small, frames to refuse and random damage.
 */
#include "filters/mpeg/audio_decoder_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layer_one_fixture.h"
#include "support/file_bytes.h"
#include "support/repeatable_random.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::mpeg {
namespace {

std::filesystem::path Fixture(const std::string& name) { return test::ProcessHome().Root() / "mpa" / name; }

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

// The name is the cache key: `args` are used only if the file isn't there yet. Tests that share a
// name must therefore pass the same arguments, as the two users of mono44.mp2 do; changed
// arguments need a new name or they have no effect.
std::vector<uint8_t> Ffmpeg(const std::string& name, std::vector<std::string> args) {
    const auto path = Fixture(name);
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(path.parent_path());
        std::vector<std::string> argv{"ffmpeg", "-y", "-loglevel", "error"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(path.string());
        const auto result = test::RunTool(argv);
        EXPECT_TRUE(result.ok()) << result.output;
    }
    return ReadAll(path);
}

// What an independent decoder makes of a file, as 16-bit stereo; a mono decode is put on both
// sides here, so that no mixing of the tool's comes between.
std::vector<int16_t> FfmpegPcm(const std::string& name, int channels = 2) {
    const auto raw = Fixture(name + ".s16");
    const auto result = test::RunTool(
        {"ffmpeg", "-y", "-loglevel", "error", "-i", Fixture(name).string(), "-f", "s16le", raw.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    const auto bytes = ReadAll(raw);
    // Two bytes make one sample; an odd last byte would be dropped.
    std::vector<int16_t> decoded(bytes.size() / 2);
    std::memcpy(decoded.data(), bytes.data(), decoded.size() * 2);
    if (channels == 2) return decoded;
    std::vector<int16_t> pcm;
    // Mono a, b becomes a, a, b, b, the layout the core gives for a mono stream.
    for (const int16_t sample : decoded) pcm.insert(pcm.end(), {sample, sample});
    return pcm;
}

// `results` has one entry for each DecodeFrame call, including the last one that ended the loop.
struct Decoded {
    std::vector<int16_t> pcm;
    std::vector<int> results;
};

// Decodes a stream frame by frame to its end. SetFormat comes before Open because the core refuses
// it once open.
Decoded DecodeAll(const std::vector<uint8_t>& stream, ChannelSelection selection = ChannelSelection::kBoth) {
    CAudLIIDecompCtrl core;
    MPEG1WAVEFORMAT format{};
    format.fwHeadLayer = 2;
    EXPECT_EQ(core.SetFormat(&format, selection), 1);
    EXPECT_EQ(core.Open(), S_OK);
    Decoded out;
    // Room for the largest frame: 1152 samples * 2 channels * 2 bytes.
    std::vector<uint8_t> buffer(4608);
    size_t consumed = 0;
    for (;;) {
        size_t left = stream.size() - consumed;
        size_t position = 0;
        // `left` goes in as the bytes available and comes back as the bytes not used. With the
        // flag true, a stream that runs out gives kEndOfInput instead of a request for more input.
        const int r = core.DecodeFrame(stream.data() + consumed, &left, true, buffer.data(), &position, buffer.size());
        out.results.push_back(r);
        consumed = stream.size() - left;
        const auto* samples = reinterpret_cast<const int16_t*>(buffer.data());
        // `position` counts bytes, hence the halving. It starts at 0 for each call, so `buffer`
        // holds just this frame.
        out.pcm.insert(out.pcm.end(), samples, samples + position / 2);
        // A concealed frame also delivers PCM and moves on, so it doesn't end the loop.
        if (r != kFrameDecoded && r != kFrameConcealed) break;
    }
    return out;
}

// Compares only the length both have, and gives 0 if either is empty, so callers must check the
// sizes separately.
int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// `source` must already carry an option, because the rest is joined on with a colon:
// "sine=frequency=997:sample_rate=48000:duration=1". Ffmpeg adds the output path.
std::vector<std::string> Encode(const std::string& source, int rate, int channels, const std::string& bit_rate) {
    return {"-f", "lavfi", "-i", source + ":sample_rate=" + std::to_string(rate) + ":duration=1", "-ac",
            std::to_string(channels), "-c:a", "mp2", "-b:a", bit_rate, "-f", "mp2"};
}

TEST(LayerTwoCore, MatchesAnIndependentDecoderForEveryAllocationTable) {
    FW_REQUIRE_FFMPEG();
    const struct {
        const char* name;
        int rate, channels;
        const char* bit_rate;
    } cases[] = {
        {"a48.mp2", 48000, 2, "256k"},    // table a
        {"b44.mp2", 44100, 2, "224k"},    // table b
        {"c48.mp2", 48000, 2, "64k"},     // table c
        {"d32.mp2", 32000, 2, "64k"},     // table d
        {"mono44.mp2", 44100, 1, "64k"},  // table a, one channel
        {"lsf24.mp2", 24000, 2, "96k"},   // lower sampling frequency
        {"lsf16.mp2", 16000, 1, "32k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stream = Ffmpeg(c.name, Encode("sine=frequency=997", c.rate, c.channels, c.bit_rate));
        const auto expected = FfmpegPcm(c.name, c.channels);
        const auto got = DecodeAll(stream);
        EXPECT_EQ(got.pcm.size(), expected.size());
        // Two decoders may round differently, so a difference of 2 out of 32768 is allowed.
        EXPECT_LE(MaxDifference(got.pcm, expected), 2);
        EXPECT_EQ(got.results.back(), kEndOfInput);
        // Every call before the last must be a plain decode; a concealed frame could otherwise
        // hide behind a matching length.
        EXPECT_TRUE(std::all_of(got.results.begin(), got.results.end() - 1, [](int r) { return r == kFrameDecoded; }));
    }
    // Noise through joint stereo exercises the bound and every class.
    const auto noise = Ffmpeg("noise.mp2", {"-f", "lavfi", "-i", "anoisesrc=sample_rate=48000:duration=1:amplitude=0.6",
                                            "-af", "pan=stereo|c0=c0|c1=0.3*c0", "-c:a", "mp2", "-b:a", "128k",
                                            "-joint_stereo", "1", "-f", "mp2"});
    const auto noise_pcm = DecodeAll(noise).pcm;
    const auto noise_expected = FfmpegPcm("noise.mp2");
    EXPECT_EQ(noise_pcm.size(), noise_expected.size());
    EXPECT_LE(MaxDifference(noise_pcm, noise_expected), 2);
}

TEST(LayerTwoCore, MonoComesOutOnBothChannelsAndSelectionCopiesOneSide) {
    FW_REQUIRE_FFMPEG();
    const auto mono = DecodeAll(Ffmpeg("mono44.mp2", Encode("sine=frequency=997", 44100, 1, "64k")));
    ASSERT_FALSE(mono.pcm.empty());
    // Whole frames only: 1152 samples, each on both sides.
    EXPECT_EQ(mono.pcm.size() % (2 * 1152), 0u);
    for (size_t i = 0; i < mono.pcm.size(); i += 2) ASSERT_EQ(mono.pcm[i], mono.pcm[i + 1]) << i;

    // 500 Hz on the left and 3000 Hz on the right, so it can be told which side was copied.
    const auto stereo = Ffmpeg("split.mp2", {"-f", "lavfi", "-i", "sine=frequency=500:duration=0.5", "-f", "lavfi",
                                             "-i", "sine=frequency=3000:duration=0.5", "-filter_complex",
                                             "[0][1]amerge=inputs=2", "-c:a", "mp2", "-b:a", "192k", "-f", "mp2"});
    const auto both = DecodeAll(stereo);
    const auto right = DecodeAll(stereo, ChannelSelection::kRight);
    ASSERT_EQ(both.pcm.size(), right.pcm.size());
    bool sides_differ = false;
    for (size_t i = 0; i < both.pcm.size(); i += 2) {
        ASSERT_EQ(right.pcm[i], both.pcm[i + 1]);
        ASSERT_EQ(right.pcm[i + 1], both.pcm[i + 1]);
        sides_differ |= both.pcm[i] != both.pcm[i + 1];
    }
    // If both sides were alike, the comparisons above would pass whichever side was selected.
    EXPECT_TRUE(sides_differ);
}

// Writes `count` bits, highest first. Bit 0 is the first one after the 4 header bytes and the 2
// CRC bytes: bit 52 lies in byte 6 + 6 = 12 at shift 3. The old bit is cleared first, so a field
// can be written over.
void PutBits(std::vector<uint8_t>& frame, int bit, int count, uint32_t value) {
    for (int i = count - 1; i >= 0; --i, ++bit) {
        const int byte = 6 + bit / 8, shift = 7 - bit % 8;
        frame[byte] = static_cast<uint8_t>((frame[byte] & ~(1 << shift)) | (((value >> i) & 1) << shift));
    }
}

// CRC-16 with polynomial 0x8005, highest bit first. The running value is passed in and returned,
// so separate ranges can be chained, and `bits` need not fill whole bytes.
uint16_t Crc(uint16_t crc, const uint8_t* data, int bits) {
    for (int i = 0; i < bits; ++i) {
        const bool bit = (data[i / 8] >> (7 - i % 8)) & 1;
        // Has to be read before the shift, which pushes this bit out.
        const bool top = crc & 0x8000;
        crc = static_cast<uint16_t>(crc << 1);
        if (bit != top) crc ^= 0x8005;
    }
    return crc;
}

// A hand-made layer II frame, 48 kHz, 64 kbit/s, stereo, with a CRC word: only subband 0 of the left
// channel is allocated (table c: 4 bits for subbands 0-1, 3 bits for 2-7, 52 bits in all).
std::vector<uint8_t> FrameWithCrc(bool damaged) {
    // 144 * 64000 / 48000 = 192 bytes. Whatever isn't set below stays zero, which leaves the other
    // subbands without allocation.
    std::vector<uint8_t> frame(192, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFC;  // MPEG-1, layer II, protected
    frame[2] = 0x44;  // 64 kbit/s, 48 kHz
    frame[3] = 0x00;  // stereo
    PutBits(frame, 0, 4, 1);    // allocation code 1: 3 steps, grouped
    PutBits(frame, 52, 2, 2);   // one scale factor for the three parts
    PutBits(frame, 54, 6, 10);  // scale factor index
    // Three samples of three steps share one codeword: 2 + 3 * 2 + 9 * 2 = 26. Twelve codewords
    // give the 36 samples that one subband has in a frame.
    for (int g = 0; g < 12; ++g) PutBits(frame, 60 + 5 * g, 5, 26);  // codeword 26: samples 2, 2, 2
    // The CRC covers the last two header bytes, then the 52 allocation bits and 2 selection bits.
    // It passes over its own two bytes and stops before the scale factor.
    uint16_t crc = Crc(0xFFFF, frame.data() + 2, 16);
    crc = Crc(crc, frame.data() + 6, 54);
    // Flips a bit of the CRC word itself, so a damaged frame still holds the same audio data as a
    // good one.
    if (damaged) crc ^= 1;
    frame[4] = static_cast<uint8_t>(crc >> 8);
    frame[5] = static_cast<uint8_t>(crc);
    return frame;
}

TEST(LayerTwoCore, BadCrcsRepeatTheLastGoodFrameOnceThenGiveSilence) {
    std::vector<uint8_t> stream;
    // The third frame must repeat the second, the fourth must be silent, and the fifth must decode
    // as usual.
    for (const bool damaged : {false, false, true, true, false}) {
        const auto frame = FrameWithCrc(damaged);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const auto got = DecodeAll(stream);
    ASSERT_EQ(got.results, (std::vector<int>{kFrameDecoded, kFrameDecoded, kFrameConcealed, kFrameConcealed,
                                             kFrameDecoded, kEndOfInput}));
    const size_t frame = 2304;  // samples of one frame, both channels
    ASSERT_EQ(got.pcm.size(), 5 * frame);
    const auto second = std::vector<int16_t>(got.pcm.begin() + frame, got.pcm.begin() + 2 * frame);
    // Makes sure the repeated frame has sound in it, so it can't be confused with the silence that
    // follows.
    EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](int16_t s) { return s != 0; }));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), got.pcm.begin() + 2 * frame));
    EXPECT_TRUE(std::all_of(got.pcm.begin() + 3 * frame, got.pcm.begin() + 4 * frame, [](int16_t s) { return s == 0; }));
    for (size_t i = 1; i < frame; i += 2) ASSERT_EQ(got.pcm[i], 0);  // only the left channel was allocated
}

TEST(LayerTwoCore, RefusesWhatItCannotDecodeWithoutLooping) {
    // One core goes through the whole test, so later steps run on the state that earlier ones
    // leave: first not open, then open to the end.
    CAudLIIDecompCtrl core;
    uint8_t out[4608];
    size_t position = 0;
    size_t length = 4;
    const uint8_t header[] = {0xFF, 0xFD, 0x14, 0x40};
    EXPECT_EQ(core.DecodeFrame(header, &length, false, out, &position, sizeof out), kNotOpen);
    ASSERT_EQ(core.Open(), S_OK);
    EXPECT_EQ(core.Open(), E_STREAM_WRONG_STATE);
    MPEG1WAVEFORMAT format{};
    EXPECT_EQ(core.SetFormat(&format, ChannelSelection::kBoth), E_STREAM_WRONG_STATE);

    // Joint stereo at 32 kbit/s per channel, bound 12 above the table's limit of 8: refused.
    std::vector<uint8_t> joint;
    // Six headers exactly one frame length apart, so the refusal can't be put down to a missing
    // next header.
    for (int i = 0; i < 6; ++i) {
        std::vector<uint8_t> f(192, 0);
        f[0] = 0xFF, f[1] = 0xFD, f[2] = 0x44, f[3] = 0x60;
        joint.insert(joint.end(), f.begin(), f.end());
    }
    length = joint.size();
    EXPECT_EQ(core.DecodeFrame(joint.data(), &length, false, out, &position, sizeof out), kNoFrameFound);
    // The refused data must be used up. At most 3 bytes may stay, fewer than the 4 of a header, as
    // they could be the start of one.
    EXPECT_LE(length, 3u);
    // Free format is never decoded.
    std::vector<uint8_t> free_format(2000, 0);
    free_format[0] = 0xFF, free_format[1] = 0xFD, free_format[2] = 0x04;
    length = free_format.size();
    EXPECT_EQ(core.DecodeFrame(free_format.data(), &length, true, out, &position, sizeof out), kEndOfInput);
    EXPECT_EQ(position, 0u);

    // Too little room, or too little input.
    const auto good = FrameWithCrc(false);
    length = good.size();
    // One byte short of a frame's 4608. The input must be left unused, so the caller can try again
    // with more room.
    EXPECT_EQ(core.DecodeFrame(good.data(), &length, false, out, &position, 4607), kOutputTooSmall);
    EXPECT_EQ(length, good.size());
    length = 100;
    // 100 of the 192 bytes: again nothing is used, and the caller can come back with the whole
    // frame.
    EXPECT_EQ(core.DecodeFrame(good.data(), &length, false, out, &position, sizeof out), kFrameIncomplete);
    EXPECT_EQ(length, 100u);
    int frame_bytes = 0, variable = 0, pcm = 0;
    EXPECT_EQ(core.GetInfo(&frame_bytes, &variable, &pcm, nullptr), S_OK);
    EXPECT_EQ(frame_bytes, 193);
    EXPECT_EQ(variable, 0);
    EXPECT_EQ(pcm, 4608);
}

}  // namespace
}  // namespace fw::mpeg

namespace fw::mpeg {
namespace {

// Damaged streams: every byte may be anything, and the core must neither loop nor read outside
// what it was given; run under the sanitizers this checks the bounds.
TEST(LayerTwoCore, SurvivesDamagedStreams) {
    std::vector<uint8_t> stream;
    for (int i = 0; i < 8; ++i) {
        const auto frame = FrameWithCrc(false);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    test::RepeatableRandom random(12345);
    for (int round = 0; round < 200; ++round) {
        auto damaged = stream;
        for (int i = 0; i < 40; ++i) damaged[random.Next() % damaged.size()] = random.Byte();
        // Some rounds keep only the protection bit cleared so the size check is the judge.
        if (round % 2 == 0) {
            // A set low bit marks the frame as having no CRC, so damaged data can get past that
            // check and into the decoding itself.
            for (size_t at = 0; at + 1 < damaged.size(); at += 192) damaged[at + 1] |= 1;
        }
        // Cuts off 0 to 199 bytes, so the stream usually ends inside a frame.
        damaged.resize(damaged.size() - random.Next() % 200);
        const auto got = DecodeAll(damaged);
        // Puts a number on "no looping": on average a call must use at least a header's 4 bytes.
        // An uncut stream of 1536 bytes allows 386 calls.
        ASSERT_LE(got.results.size(), damaged.size() / 4 + 2);
        ASSERT_EQ(got.results.back(), kEndOfInput);
    }
}

}  // namespace
}  // namespace fw::mpeg

namespace fw::mpeg {
namespace {

TEST(LayerOneCore, MatchesAnIndependentDecoder) {
    FW_REQUIRE_FFMPEG();
    const auto stream = HandMadeLayerOneStream(40);
    const auto path = Fixture("hand.mp1");
    // This stream doesn't go through Ffmpeg, which would have made the folder.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                static_cast<std::streamsize>(stream.size()));
    const auto raw = Fixture("hand.s16");
    // Names the input format outright, so ffmpeg doesn't have to recognise the hand-made stream.
    const auto result = test::RunTool({"ffmpeg", "-y", "-loglevel", "error", "-f", "mp3", "-i", path.string(), "-f",
                                       "s16le", raw.string()});
    ASSERT_TRUE(result.ok()) << result.output;
    const auto bytes = ReadAll(raw);
    std::vector<int16_t> expected(bytes.size() / 2);
    std::memcpy(expected.data(), bytes.data(), expected.size() * 2);

    // DecodeAll sets up the core for layer II, so the layer has to be taken from the frame
    // headers.
    const auto got = DecodeAll(stream);
    EXPECT_EQ(got.pcm.size(), 41u * 384 * 2);
    EXPECT_EQ(got.pcm.size(), expected.size());
    EXPECT_LE(MaxDifference(got.pcm, expected), 2);
    // Two silent decodes would also match, so some sample has to be clearly loud.
    EXPECT_TRUE(std::any_of(got.pcm.begin(), got.pcm.end(), [](int16_t s) { return std::abs(s) > 1000; }));
}

}  // namespace
}  // namespace fw::mpeg
