// The decoder filter in a graph: one delivery of 6144 bytes a frame, on time, and a new output type
// when the sample rate changes.
#include <gtest/gtest.h>

#include "ac3_fixtures.h"
#include "filters/ac3/ac3_decoder_filter.h"
#include "filters/mpeg/graph_fixtures.h"
#include "support/run_tool.h"

namespace fw::ac3 {
namespace {

using fw::mpeg::test::Chunk;

CMediaType Ac3Type(DWORD rate) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    // Just the rate follows the stream. The byte rate stays at 24000, which is 192 kb/s, even for
    // the 256k and 448k streams, so the decoder has to go by the frames themselves.
    const WAVEFORMATEX wave{0x0092, 2, rate, 24000, 1, 0, 0};
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof wave);
    return mt;
}

mpeg::test::Outcome DecodeInGraph(const std::vector<uint8_t>& stream, DWORD rate) {
    mpeg::test::RegisterModules();
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CreateAc3DecoderFilter(nullptr, IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress()), S_OK);
    // Pieces of 1000 bytes do not line up with frames: a 256 kb/s frame at 48 kHz is 1024 bytes,
    // so frames cross from one piece into the next.
    auto chunks = mpeg::test::Chunks(stream, 1000);
    // Gives the first piece a start time of 0, the origin for the output times checked below.
    chunks.front().start = 0;
    return mpeg::test::RunThrough(filter.Get(), Ac3Type(rate), chunks, MEDIATYPE_Audio);
}

TEST(Ac3DecoderGraph, DeliversEachFrameOnTimeAsTheTransformDecodesIt) {
    FW_REQUIRE_FFMPEG();
    const auto stream = test::MakeAc3(
        "graph.ac3", {"-f", "lavfi", "-i", "sine=frequency=700:sample_rate=48000:duration=0.5", "-ac", "2"}, "256k");
    const auto run = DecodeInGraph(stream, 48000);
    ASSERT_TRUE(run.completed);
    const auto frames = test::Frames(stream);
    ASSERT_EQ(run.samples.size(), frames.size());
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < run.samples.size(); ++i) {
        ASSERT_EQ(run.samples[i].bytes.size(), 6144u);
        // A frame lasts 1536 / 48000 s, or 32 ms, which is 320000 units of 100 ns. Multiplying by
        // the index leaves no gap or overlap between neighbours.
        EXPECT_EQ(run.samples[i].start, REFERENCE_TIME(i) * 320000) << i;
        EXPECT_EQ(run.samples[i].stop, REFERENCE_TIME(i + 1) * 320000) << i;
        for (size_t b = 0; b + 1 < 6144; b += 2) pcm.push_back(int16_t(run.samples[i].bytes[b] | run.samples[i].bytes[b + 1] << 8));
    }
    EXPECT_TRUE(run.samples.front().discontinuity);
    // Cutting the input into pieces must not alter a single sample compared with decoding the
    // stream in one go.
    EXPECT_EQ(pcm, test::DecodeStream(stream).samples);
}

TEST(Ac3DecoderGraph, ARateChangeChangesTheOutputTypeFirst) {
    FW_REQUIRE_FFMPEG();
    auto stream = test::MakeAc3(
        "first48.ac3", {"-f", "lavfi", "-i", "sine=frequency=700:sample_rate=48000:duration=0.3", "-ac", "2"}, "192k");
    const auto second = test::MakeAc3(
        "then44.ac3", {"-f", "lavfi", "-i", "sine=frequency=700:sample_rate=44100:duration=0.3", "-ac", "2"}, "192k");
    // Counted before the second stream is appended, so it marks the index of the first 44.1 kHz
    // sample.
    const size_t first_frames = test::Frames(stream).size();
    stream.insert(stream.end(), second.begin(), second.end());
    const auto run = DecodeInGraph(stream, 48000);
    ASSERT_TRUE(run.completed);
    ASSERT_GE(run.types.size(), 2u);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(run.types.back().pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, 44100u);
    // 44100 samples of 4 bytes each: the byte rate has to follow the new sample rate.
    EXPECT_EQ(wave->nAvgBytesPerSec, 176400u);
    ASSERT_GT(run.samples.size(), first_frames);
    // The change must fall exactly between the two streams: the last 48 kHz frame still goes out
    // under the first type, and the next one already has the new type.
    EXPECT_EQ(run.samples[first_frames - 1].type_index, 0);
    EXPECT_EQ(run.samples[first_frames].type_index, int(run.types.size()) - 1);
}

// A 3/2 stream goes through the matrix encoder, whose look-ahead is taken off: the samples start
// at the stream's start, every frame's worth arrives, and a centre impulse in the last frame, which
// the look-ahead still held at the input's end, plays where it lies.
TEST(Ac3DecoderGraph, FiveOneSoundIsInStepAndItsTailPlays) {
    FW_REQUIRE_FFMPEG();
    // The source has 24000 samples, so the impulse comes 1000 before its end.
    constexpr int kImpulse = 23000;
    const auto stream = test::MakeAc3(
        "tail51.ac3",
        {"-f", "lavfi", "-i", "aevalsrc=exprs=0|0|if(eq(n\\," + std::to_string(kImpulse) + ")\\,0.8\\,0)|0|0|0:s=48000:d=0.5:c=5.1"},
        "448k");
    const auto run = DecodeInGraph(stream, 48000);
    ASSERT_TRUE(run.completed);
    ASSERT_FALSE(run.samples.empty());
    EXPECT_EQ(run.samples.front().start, 0);
    // Collects the left channel alone: each 4-byte step passes over the right sample.
    std::vector<int16_t> left;
    for (const auto& sample : run.samples)
        for (size_t b = 0; b + 3 < sample.bytes.size(); b += 4) left.push_back(int16_t(sample.bytes[b] | sample.bytes[b + 1] << 8));
    const size_t frames = test::Frames(stream).size();
    // Samples of one channel, so 1536 a frame. A missing tail or an uncut look-ahead would change
    // the total.
    EXPECT_EQ(left.size(), frames * kFrameSamples);
    size_t peak = 0;
    for (size_t n = 0; n < left.size(); ++n)
        if (std::abs(left[n]) > std::abs(left[peak])) peak = n;
    // Where ffmpeg's decoder puts the centre's impulse (the encoder's start delay included).
    const auto six = test::DecodeWithFfmpeg("tail51.ac3", 0);
    size_t centre = 0;
    for (size_t n = 0; n < six.size() / 6; ++n)
        if (std::abs(six[6 * n + 2]) > std::abs(six[6 * centre + 2])) centre = n;
    // The encoder can only delay the impulse, so an earlier peak would mean that the search had
    // found something else.
    ASSERT_GE(centre, size_t(kImpulse));
    EXPECT_GE(peak, centre);
    EXPECT_LE(peak, centre + 16);
    // Makes sure the peak is the impulse itself and not the largest value of a near silence.
    EXPECT_GT(std::abs(left[peak]), 2000);
}

}  // namespace
}  // namespace fw::ac3
