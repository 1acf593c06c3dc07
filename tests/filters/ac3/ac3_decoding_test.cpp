// The decoder against ffmpeg's own decoding of ffmpeg-made streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ac3_fixtures.h"
#include "support/run_tool.h"

namespace fw::ac3::test {
namespace {

// One frame's output as interleaved 16-bit values: 1536 samples for each of two channels, 3072 in
// all.
constexpr size_t kFrameValues = 2 * 1536;

// Two mono sources merged into one stereo stream, 1000 Hz first and 440 Hz second. With a
// different tone on each side, exchanged channels would show up as a large difference.
std::vector<std::string> StereoTones(int rate, double seconds) {
    const std::string r = std::to_string(rate), d = std::to_string(seconds);
    return {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=" + r + ":duration=" + d, "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=" + r + ":duration=" + d, "-filter_complex", "[0][1]amerge=inputs=2"};
}

TEST(Ac3Decoding, StereoMatchesFfmpegInEitherWordOrder) {
    FW_REQUIRE_FFMPEG();
    struct Case { int rate; const char* bitrate; double limit; };
        // Low rates leave more mantissas without bits, where the two decoders' dither differs.
    for (const Case c : {Case{48000, "192k", 2.0}, Case{44100, "448k", 2.0}, Case{32000, "96k", 16.0},
                         Case{48000, "640k", 2.0}}) {
        SCOPED_TRACE(c.bitrate);
        const std::string name = "stereo" + std::to_string(c.rate) + c.bitrate + ".ac3";
        const auto stream = MakeAc3(name, StereoTones(c.rate, 2.0), c.bitrate);
        // Reads the file that MakeAc3 left under this name, so the stream has to be made first.
        const auto reference = DecodeWithFfmpeg(name, 2);
        const Decoded ours = DecodeStream(stream);
        // Each sync frame must yield its full 3072 values, the first and last included.
        EXPECT_EQ(ours.samples.size(), Frames(stream).size() * kFrameValues);
        EXPECT_EQ(ours.errors, 0u);
        EXPECT_LT(RmsDifference(ours.samples, reference, 0, reference.size()), c.limit);

        // The same stream with the two bytes of each 16-bit word exchanged. The decoder has to
        // recognise the order by itself, and the samples must then be identical, not just close.
        std::vector<uint8_t> swapped(stream.size());
        for (size_t i = 0; i + 1 < stream.size(); i += 2) {
            swapped[i] = stream[i + 1];
            swapped[i + 1] = stream[i];
        }
        EXPECT_EQ(DecodeStream(swapped).samples, ours.samples);
    }
}

TEST(Ac3Decoding, OneFlippedBitCountsOneErrorAndIsConcealed) {
    FW_REQUIRE_FFMPEG();
    const auto stream = MakeAc3("flip.ac3", StereoTones(48000, 1.0), "192k");
    const auto frames = Frames(stream);
    ASSERT_GT(frames.size(), 10u);
    auto damaged = stream;
    // At 192 kb/s and 48 kHz a frame is 768 bytes, so byte 100 lies well past the sync word and
    // the frame size code. The frame is still found at its full length and just its contents are
    // wrong, which is why the frame count below stays the same.
    damaged[frames[5].first + 100] ^= 0x10;
    const Decoded clean = DecodeStream(stream);
    const Decoded ours = DecodeStream(damaged);
    EXPECT_EQ(ours.errors, 1u);
    EXPECT_EQ(ours.frames, frames.size());
    // The damaged frame repeats the block before it instead of going silent.
    int16_t peak = 0;
    // Starts 512 values, or 256 stereo samples, into frame 5. The first block also carries the
    // overlap of the good frame 4 and would be loud even if the damaged frame were muted.
    for (size_t i = 5 * kFrameValues + 512; i < 6 * kFrameValues; ++i) peak = std::max<int16_t>(peak, std::abs(ours.samples[i]));
    EXPECT_GT(peak, 1000);
    // Frames 6 and 7 are left out of the comparison, which begins at frame 8. From there on the
    // output must match the undamaged decoding again.
    EXPECT_LT(RmsDifference(ours.samples, clean.samples, 8 * kFrameValues, ours.samples.size()), 1.0);
}

TEST(Ac3Decoding, ThirtySecondBadFrameInARowIsSilentAndAGoodFrameRecovers) {
    FW_REQUIRE_FFMPEG();
    const auto stream = MakeAc3("burst.ac3", StereoTones(48000, 2.0), "192k");
    const auto frames = Frames(stream);
    // The bad frames are 3 to 34 and the last comparison runs up to the start of frame 39, so 45
    // leaves a margin.
    ASSERT_GT(frames.size(), 45u);
    auto damaged = stream;
    constexpr size_t kFirstBad = 3, kBad = 32;
    for (size_t f = kFirstBad; f < kFirstBad + kBad; ++f) damaged[frames[f].first + 12] ^= 0x01;
    const Decoded ours = DecodeStream(damaged);
    const Decoded clean = DecodeStream(stream);
    EXPECT_EQ(ours.errors, kBad);
    // Loudest value of one output frame, starting a number of interleaved values into it. Widening
    // to int first lets -32768 have an absolute value that fits.
    const auto peak_of = [&](size_t frame, size_t from) {
        int peak = 0;
        for (size_t i = frame * kFrameValues + from; i < (frame + 1) * kFrameValues; ++i) peak = std::max(peak, std::abs(int(ours.samples[i])));
        return peak;
    };
    EXPECT_GT(peak_of(kFirstBad + kBad - 2, 0), 1000) << "the 31st bad frame is still concealed";
    // Frame 34. Its first 512 values still fade out the overlap of the concealed frame before it,
    // so the silence is checked after them.
    EXPECT_EQ(peak_of(kFirstBad + kBad - 1, 2 * 256), 0) << "the 32nd is silent after the overlap";
    // Compares frames 36 to 38. Frame 35 is the first good one, but its opening block has no valid
    // overlap from the frame before, so it is skipped.
    EXPECT_LT(RmsDifference(ours.samples, clean.samples, (kFirstBad + kBad + 1) * kFrameValues,
                            (kFirstBad + kBad + 4) * kFrameValues), 1.0);
}

TEST(Ac3Decoding, FiveOneCentreImpulseReachesBothOutputsInStepAndNothingIsDropped) {
    FW_REQUIRE_FFMPEG();
    const std::string name = "impulse51.ac3";
    // The third expression is the centre channel: one sample of 0.8 at 9000 and silence elsewhere.
    // The commas inside it are escaped because ffmpeg would otherwise read them as separators
    // between filters.
    const auto stream = MakeAc3(name,
                                {"-f", "lavfi", "-i",
                                 "aevalsrc=exprs=0|0|if(eq(n\\,9000)\\,0.8\\,0)|0|0|0:s=48000:d=1:c=5.1"},
                                "448k");
    // Zero keeps the six channels unmixed, so the centre is every sixth value starting at index 2.
    // Its peak gives the true place of the impulse, with the encoder's own delay already in it.
    const auto six = DecodeWithFfmpeg(name, 0);
    size_t centre_peak = 0;
    for (size_t n = 0; n < six.size() / 6; ++n) {
        if (std::abs(six[6 * n + 2]) > std::abs(six[6 * centre_peak + 2])) centre_peak = n;
    }
    const Decoded ours = DecodeStream(stream);
    // Finds each output's peak separately, so that a shift of one side against the other shows as
    // two different positions.
    size_t left = 0, right = 0;
    for (size_t n = 0; n < ours.samples.size() / 2; ++n) {
        if (std::abs(ours.samples[2 * n]) > std::abs(ours.samples[2 * left])) left = n;
        if (std::abs(ours.samples[2 * n + 1]) > std::abs(ours.samples[2 * right + 1])) right = n;
    }
    // The matrix encoder's look-ahead is taken off: only its networks' few samples remain.
    EXPECT_EQ(left, right);
    EXPECT_GE(left, centre_peak);
    EXPECT_LE(left, centre_peak + 16);
    EXPECT_EQ(ours.samples.size(), kFrameValues * Frames(stream).size()) << "every frame's samples";
    EXPECT_NEAR(ours.samples[2 * left], ours.samples[2 * right + 1], 2);
    // A floor on the level, so that agreement between two nearly silent outputs cannot pass.
    EXPECT_GT(std::abs(ours.samples[2 * left]), 2000);
}

}  // namespace
}  // namespace fw::ac3::test

namespace fw::ac3::test {
namespace {

// The downmix of other layouts, against ffmpeg's decoding of each channel.
TEST(Ac3Decoding, OtherLayoutsAreDownmixedByTheirMatrix) {
    FW_REQUIRE_FFMPEG();
    {
        SCOPED_TRACE("1/0 at -3 dB in both");
        const auto stream = MakeAc3("mono.ac3", {"-f", "lavfi", "-i", "sine=frequency=600:sample_rate=48000:duration=0.5", "-ac", "1"}, "192k");
        const auto mono = DecodeWithFfmpeg("mono.ac3", 1);
        const auto ours = DecodeStream(stream).samples;
        std::vector<int16_t> expected;
        // The expected stereo is built from ffmpeg's mono: a value of 10000 becomes 7071 on both
        // sides.
        for (int16_t v : mono) {
            const auto scaled = int16_t(std::lround(v * 0.707106781));
            expected.push_back(scaled);
            expected.push_back(scaled);
        }
        // The two sides must be equal to the bit; the looser RMS limit below applies just to the
        // level against ffmpeg.
        for (size_t i = 0; i + 1 < ours.size(); i += 2) ASSERT_EQ(ours[i], ours[i + 1]) << i;
        EXPECT_LT(RmsDifference(ours, expected, 0, expected.size()), 2.0);
    }
    {
        SCOPED_TRACE("2/2 as Lt/Rt");
        const auto stream = MakeAc3("quad.ac3",
                                    {"-f", "lavfi", "-i",
                                     "aevalsrc=exprs=0.2*sin(2*PI*500*t)|0.2*sin(2*PI*700*t)|0.1*sin(2*PI*300*t)|0.1*sin(2*PI*900*t):s=48000:d=0.5:c=quad"},
                                    "384k");
        const auto four = DecodeWithFfmpeg("quad.ac3", 0);
        const auto ours = DecodeStream(stream).samples;
        std::vector<int16_t> expected;
        // Both surrounds are summed at -3 dB, then taken from the left and added to the right.
        // With 1000 in both fronts and 500 in each surround the sum is 707, which gives 293 and
        // 1707. The source amplitudes add up to about 0.34 of full scale, so nothing clips.
        for (size_t n = 0; n + 3 < four.size(); n += 4) {
            const double surround = 0.707106781 * (four[n + 2] + four[n + 3]);
            expected.push_back(int16_t(std::lround(four[n] - surround)));
            expected.push_back(int16_t(std::lround(four[n + 1] + surround)));
        }
        EXPECT_LT(RmsDifference(ours, expected, 0, expected.size()), 3.0);
    }
}

}  // namespace
}  // namespace fw::ac3::test
