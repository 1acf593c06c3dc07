/*
 * Checks the audio converter from its parts up to its exported entries: the channel mixing matrix,
 * the resampler, the sample queue with its buffer pool, and the Mixlane calls that join them. A
 * converter handle is created, initialised with two formats, fed through MixlaneSequence until it
 * asks for more, emptied by MixlaneGetLast and closed. The helpers Format, Tone, Convert and
 * MeasureFrequency make a stream, run it through that cycle and judge its pitch. The part tests
 * use numbers small enough to work out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "filters/audio/audio_converter.h"
#include "filters/audio/audio_converter_module.h"
#include "filters/audio/channel_layout.h"
#include "filters/audio/resampler.h"
#include "filters/audio/sample_queue.h"

namespace fw::audioconv {
namespace {

// Builds a 16-bit format whose channel count comes from the layout code, so that the wave format
// and the layout agree; code 135, for example, gives 6 channels and a 12-byte frame.
MixlaneFormat Format(uint32_t rate, uint32_t layout) {
    MixlaneFormat f{};
    const int channels = LayoutChannelCount(layout);
    f.wfx = PcmWaveFormat(rate, 16, uint16_t(channels));
    f.layout = layout;
    return f;
}

// Every channel carries the same sine, starting at phase zero. The default amplitude of 12000
// leaves headroom below 32767 for filter overshoot.
std::vector<int16_t> Tone(double hz, double rate, int frames, int channels, double amplitude = 12000) {
    std::vector<int16_t> v(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * channels + c] = int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return v;
}

// Frequency from the first and last upward zero crossings, interpolated between samples.
double MeasureFrequency(const std::vector<int16_t>& v, int channels, int channel, double rate) {
    // Minus one marks that no crossing has been seen. The first crossing only sets the start, so
    // the count is the number of whole periods between first and last.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < v.size() / channels; ++i) {
        const double a = v[(i - 1) * channels + channel], b = v[i * channels + channel];
        if (a < 0 && b >= 0) {
            // Places the crossing between two samples: a = -300 and b = 100 put it 0.75 of the way
            // from the first to the second.
            const double t = double(i - 1) + (-a) / (b - a);
            if (first < 0) first = t;
            else ++crossings;
            last = t;
        }
    }
    return crossings * rate / (last - first);
}

// Converts a whole stream the way the hub does: one input block, then drain full blocks, then the tail.
std::vector<int16_t> Convert(MixlaneHandle h, const std::vector<int16_t>& in, int in_channels, int in_block_frames,
                             uint32_t out_block_bytes) {
    std::vector<int16_t> result;
    std::vector<uint8_t> block(out_block_bytes);
    const size_t total = in.size() / in_channels;
    for (size_t at = 0; at < total; at += size_t(in_block_frames)) {
        // The fields are data, bytes, position and frames. Input is sized by its frame count, so
        // its byte count stays 0, and the last block of a stream may be shorter than the rest.
        MixlaneBuffer input{const_cast<int16_t*>(in.data() + at * in_channels), 0, 0,
                            uint32_t(std::min<size_t>(in_block_frames, total - at))};
        const MixlaneBuffer* give = &input;
        for (;;) {
            MixlaneBuffer out{block.data(), out_block_bytes, 0, 0};
            const int32_t r = MixlaneSequence(h, give, &out);
            // The block is offered once. Later rounds pass null to draw on what is already queued;
            // passing it again would append the same sound twice.
            give = nullptr;
            if (r != 0) {
                EXPECT_EQ(r, kMixlaneNeedMore);
                break;
            }
            const auto* s = reinterpret_cast<const int16_t*>(block.data());
            result.insert(result.end(), s, s + out_block_bytes / 2);
        }
    }
    // The byte count goes in as the capacity and comes back as the length of the tail, which may
    // be 0.
    MixlaneBuffer out{block.data(), out_block_bytes, 0, 0};
    EXPECT_EQ(MixlaneGetLast(h, &out), 0);
    const auto* s = reinterpret_cast<const int16_t*>(block.data());
    result.insert(result.end(), s, s + out.bytes / 2);
    return result;
}

TEST(MixMatrix, CellsFollowTheLayoutTable) {
    struct Case {
        uint32_t in, out;
        std::vector<int> cells;  // rows of the output, columns of the input
    };
    // A cell of 1023 stands for a gain of 1, and 723 for 723 / 1023 = 0.707. Each list is
    // flattened row by row, so stereo to 5.1 has six rows of two cells.
    const std::vector<Case> cases = {
        // 5.1 to stereo: matrix-encoded surrounds, LFE dropped.
        {135, 2, {1023, 0, 723, 0, -723, -723, 0, 1023, 723, 0, 723, 723}},
        // stereo to 5.1: centre from the sum, surrounds from the difference, LFE silent.
        {2, 135, {1023, 0, 0, 1023, 723, 723, 0, 0, 723, -723, -723, 723}},
        // 2.1 to 5.1: no centre or surround derived.
        {130, 135, {1023, 0, 0, 0, 1023, 0, 0, 0, 0, 0, 0, 1023, 0, 0, 0, 0, 0, 0}},
        {64, 1, {0, 1023}},
        {7, 1, {511, 511, 304, 255, 255}},
        {4, 3, {1023, 0, 723, 0, 1023, 723, 0, 0, 0}},
        {129, 64, {0, 0, 1023, 0}},
        {131, 3, {1023, 0, 0, 0, 0, 1023, 0, 0, 0, 0, 1023, 0}},
    };
    for (const Case& c : cases) {
        MixMatrix m;
        ASSERT_EQ(m.Build(c.in, c.out), 0);
        std::vector<int> got;
        // Walks the rows outside and the columns inside, to match the order of the expected lists.
        for (int o = 0; o < m.Rows(); ++o)
            for (int i = 0; i < m.Columns(); ++i) got.push_back(m.Cell(o, i));
        EXPECT_EQ(got, c.cells) << c.in << " to " << c.out;
    }
    EXPECT_EQ(LayoutChannelCount(135), 6);
    EXPECT_EQ(LayoutChannelCount(96), 2);
    EXPECT_EQ(LayoutChannelCount(77), 1);
}

TEST(MixMatrix, MixesInFixedPointAndSaturates) {
    MixMatrix m;
    ASSERT_EQ(m.Build(2, 1), 0);
    // The mono row is {511, 511}, so two full-scale samples give 1022 * 32767 / 1023 = 32734.97,
    // cut to 32734. The second frame gives -1022000 / 1023, cut toward zero to -999.
    int16_t in[] = {32767, 32767, 1000, -3000};
    int16_t out[2];
    m.Mix(in, out, 2);
    EXPECT_EQ(out[0], 32734);
    EXPECT_EQ(out[1], (511 * 1000 - 511 * 3000) / 1023);

    ASSERT_EQ(m.Build(135, 2), 0);
    // Full-scale fronts and centre overflow 16 bits; they must clip, not wrap round to the other sign.
    int16_t loud[] = {32767, 32767, 32767, 0, 0, 0, -32768, -32768, -32768, 0, 0, 0};
    int16_t mixed[4];
    m.Mix(loud, mixed, 2);
    EXPECT_EQ(mixed[0], 32767);
    EXPECT_EQ(mixed[1], 32767);
    EXPECT_EQ(mixed[2], -32768);
    EXPECT_EQ(mixed[3], -32768);
}

TEST(Resampler, TablesMatchTheWindowedSinc) {
    const std::vector<int16_t> large_head = {32767, 32766, 32764, 32761, 32756, 32750, 32743, 32734};
    const std::vector<int16_t> small_head = {32767, 32766, 32764, 32760, 32755, 32749, 32741, 32731};
    const auto& large = LargeFilterTable();
    const auto& small = SmallFilterTable();
    ASSERT_EQ(large.wing_length, 8192);
    ASSERT_EQ(small.wing_length, 1536);
    for (size_t i = 0; i < 8; ++i) {
        // One unit of tolerance allows for rounding when the tables are computed.
        EXPECT_NEAR(large.coefficients[i], large_head[i], 1) << i;
        EXPECT_NEAR(small.coefficients[i], small_head[i], 1) << i;
    }
    // Zero crossings every 284.4 entries.
    EXPECT_GT(large.coefficients[284], 0);
    EXPECT_LT(large.coefficients[285], 0);
    // Each difference is the step to the next coefficient, ready for interpolation between
    // entries. The last entry has no successor, so its difference is 0.
    EXPECT_EQ(large.differences[10], large.coefficients[11] - large.coefficients[10]);
    EXPECT_EQ(large.differences[8191], 0);
}

TEST(Resampler, SetUpFollowsTheRateFactor) {
    Resampler r;
    r.SetUpForQuality(9000, 44100.0 / 48000.0, 2);
    // The step is the distance between output frames in 1/32768 of an input frame: 32768 / 0.91875
    // = 35665.8, rounded to 35666. A factor of 1.5 gives 21845.
    EXPECT_EQ(r.PositionStep(), 35666);
    // Lowering the rate stretches the filter over more input, so the history is 36 frames here
    // against 33 for a factor of 1.5.
    EXPECT_EQ(r.HistoryLength(), 36);
    EXPECT_EQ(r.Gain(), int(14746 * 0.91875 + 0.5));
    r.SetUpForQuality(9000, 1.5, 2);
    EXPECT_EQ(r.PositionStep(), 21845);
    EXPECT_EQ(r.HistoryLength(), 33);
    // Lower qualities need fewer neighbours: 7 frames of history at 5000, a look-ahead of one
    // frame at 1000 and none at 0.
    r.SetUpForQuality(5000, 1.5, 2);
    EXPECT_EQ(r.HistoryLength(), 7);
    r.SetUpForQuality(1000, 1.5, 2);
    EXPECT_EQ(r.LookAhead(), 1);
    r.SetUpForQuality(0, 1.5, 2);
    EXPECT_EQ(r.LookAhead(), 0);
}

TEST(Resampler, LinearAndRepetitionModes) {
    Resampler r;
    r.SetUp(nullptr, true, 2.0, 1);  // linear, step 16384
    int16_t in[] = {0, 1000, 1000};
    int16_t out[2];
    // The result is the number of input frames used up: two outputs half a frame apart use one.
    // The second output lies midway between 0 and 1000, hence 500.
    EXPECT_EQ(r.Process(in, out, 2), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 500);

    r.SetUp(nullptr, false, 0.5, 1);
    int16_t seq[] = {1, 2, 3, 4, 5, 6};
    int16_t kept[3];
    // A factor of 0.5 steps two input frames at a time, so three outputs take frames 0, 2 and 4
    // and use up all six.
    EXPECT_EQ(r.Process(seq, kept, 3), 6);
    EXPECT_EQ(std::vector<int16_t>(kept, kept + 3), (std::vector<int16_t>{1, 3, 5}));

    r.SetUp(nullptr, false, 2.0, 1);
    int16_t twice[6];
    // At half a frame a step each input is repeated, and six outputs use up three frames.
    EXPECT_EQ(r.Process(seq, twice, 6), 3);
    EXPECT_EQ(std::vector<int16_t>(twice, twice + 6), (std::vector<int16_t>{1, 1, 2, 2, 3, 3}));

    int32_t wanted = 100, available = 10;
    r.SetUp(nullptr, true, 2.0, 1);
    r.Count(wanted, available);
    // Count lowers the wanted output to what the input can feed. Linear mode keeps one frame for
    // looking ahead, so 9 of the 10 count, and at half a frame a step they yield 18.
    EXPECT_EQ(wanted, (9 * 32768) / 16384);
}

TEST(Resampler, FullScaleThroughTheFilterClamps) {
    Resampler r;
    r.SetUpForQuality(9000, 1.5, 1);
    std::vector<int16_t> square(400);
    // The sign flips every 20 samples. The filter overshoots at such edges, which takes a
    // full-scale wave past 16 bits.
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 20) % 2 ? -32768 : 32767;
    std::vector<int16_t> out(300);
    // Starting at sample 40 leaves real sound behind the read position for the 33 frames of
    // history. The 300 outputs use 200 inputs, so there is also sound ahead of the last one.
    r.Process(square.data() + 40, out.data(), 300);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
}

TEST(MixlaneConverter, ToneKeepsItsPitchFrom32To48Kilohertz) {
    for (uint32_t quality : {0u, 1000u, 5000u, 9000u}) {
        MixlaneHandle h = MixlaneCreate();
        const MixlaneFormat in = Format(32000, 2), out = Format(48000, 2);
        ASSERT_EQ(MixlaneInit(h, &in, &out, quality), 0);
        const auto tone = Tone(1000, 32000, 32000, 2);
        const auto result = Convert(h, tone, 2, 1536, 9600);
        // 32000 frames times 1.5 are 48000; the tolerance is two output blocks of 2400 frames.
        EXPECT_NEAR(double(result.size() / 2), 48000, 2 * 2400) << quality;
        EXPECT_NEAR(MeasureFrequency(result, 2, 0, 48000), 1000.0, 0.5) << quality;
        EXPECT_NEAR(MeasureFrequency(result, 2, 1, 48000), 1000.0, 0.5) << quality;
        if (quality >= 5000) {
            // The interpolating filter keeps the level, and the middle of the sound holds no glitch.
            int peak = 0;
            // Skips 2000 frames at the start and leaves out the end, where the filter runs into
            // silence.
            for (size_t i = 4000; i < 80000; ++i) peak = std::max(peak, std::abs(int(result[i])));
            EXPECT_NEAR(peak, 12000, 400) << quality;
        }
        EXPECT_EQ(MixlaneClose(h), 1);
    }
}

TEST(MixlaneConverter, DownmixAndRateChangeTogether) {
    MixlaneHandle h = MixlaneCreate();
    const MixlaneFormat in = Format(48000, 135), out = Format(44100, 2);
    ASSERT_EQ(MixlaneInit(h, &in, &out, 9000), 0);
    // A tone in the centre only reaches both sides at 0.7071.
    std::vector<int16_t> six(48000 * 6, 0);
    const auto mono = Tone(440, 48000, 48000, 1, 10000);
    for (int i = 0; i < 48000; ++i) six[size_t(i) * 6 + 2] = mono[size_t(i)];
    // An output block is 4410 stereo frames, a tenth of a second.
    const auto result = Convert(h, six, 6, 1536, 4410 * 4);
    EXPECT_NEAR(MeasureFrequency(result, 2, 0, 44100), 440.0, 0.5);
    int peak = 0;
    // Written as a sum because size() - 2000 would wrap round to a huge number for a short result.
    for (size_t i = 2000; i + 2000 < result.size(); ++i) peak = std::max(peak, std::abs(int(result[i])));
    EXPECT_NEAR(peak, 10000 * 723 / 1023, 300);
    MixlaneClose(h);

    // Upmix after the rate change: mono to stereo resamples one channel.
    h = MixlaneCreate();
    const MixlaneFormat in1 = Format(32000, 1), out2 = Format(48000, 2);
    ASSERT_EQ(MixlaneInit(h, &in1, &out2, 9000), 0);
    const auto r2 = Convert(h, Tone(1000, 32000, 16000, 1), 1, 1000, 9600);
    EXPECT_NEAR(MeasureFrequency(r2, 2, 1, 48000), 1000.0, 0.5);
    MixlaneClose(h);
}

TEST(MixlaneConverter, EqualFormatsCopyFrameForFrame) {
    MixlaneHandle h = MixlaneCreate();
    const MixlaneFormat f = Format(48000, 2);
    ASSERT_EQ(MixlaneInit(h, &f, &f, 5000), 0);
    std::vector<int16_t> in(2 * 1000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t(i * 7 - 3000);
    // A block smaller than one output block is queued only.
    std::vector<int16_t> out(2 * 400);
    MixlaneBuffer input{in.data(), 0, 0, 300};
    MixlaneBuffer output{out.data(), 1600, 99, 99};
    // 300 frames do not fill a block of 1600 / 4 = 400. The call must then leave the output's
    // fields alone, which the 99 below shows.
    EXPECT_EQ(MixlaneSequence(h, &input, &output), kMixlaneNeedMore);
    EXPECT_EQ(output.frames, 99u);
    // The first 300 frames are still queued in the handle, so only the other 700 go in, and all
    // 1000 must come out in order.
    const auto all = Convert(h, std::vector<int16_t>(in.begin() + 600, in.end()), 2, 700, 1600);
    ASSERT_GE(all.size(), 2000u);
    EXPECT_EQ(std::vector<int16_t>(all.begin(), all.begin() + 2000), in);

    // Convert has already taken the tail, so a second request succeeds with zero frames.
    MixlaneBuffer last{out.data(), 1600, 5, 5};
    EXPECT_EQ(MixlaneGetLast(h, &last), 0);
    EXPECT_EQ(last.frames, 0u);
    EXPECT_EQ(MixlaneInit(h, nullptr, nullptr, 0), 0);
    EXPECT_EQ(MixlaneClose(h), 1);
}

TEST(MixlaneConverter, PositionsCountOutputFramesAndRestartAfterTheTail) {
    MixlaneHandle h = MixlaneCreate();
    const MixlaneFormat f = Format(48000, 2);
    ASSERT_EQ(MixlaneInit(h, &f, &f, 0), 0);
    std::vector<int16_t> in(2 * 1000, 5), out(2 * 100);
    MixlaneBuffer input{in.data(), 0, 0, 1000};
    std::vector<uint32_t> positions;
    for (const MixlaneBuffer* give = &input;; give = nullptr) {
        MixlaneBuffer output{out.data(), 400, 0, 0};
        if (MixlaneSequence(h, give, &output) != 0) break;
        // Blocks of 400 bytes hold 100 frames, so positions run 0, 100, 200 and so on, and the
        // fourth is 300.
        positions.push_back(output.position);
    }
    ASSERT_EQ(positions.size(), 10u);
    EXPECT_EQ(positions[3], 300u);
    MixlaneBuffer tail{out.data(), 400, 0, 0};
    // Nothing is queued by now, yet this call still ends the stream: the next block counts from 0
    // again instead of 1000. The 77 put in beforehand shows that the position is really written.
    EXPECT_EQ(MixlaneGetLast(h, &tail), 0);
    MixlaneBuffer again{in.data(), 0, 0, 200};
    MixlaneBuffer output{out.data(), 400, 77, 0};
    EXPECT_EQ(MixlaneSequence(h, &again, &output), 0);
    EXPECT_EQ(output.position, 0u);
    MixlaneClose(h);
}

TEST(MixlaneConverter, TheTailComesOutAsOneShortenedBlock) {
    MixlaneHandle h = MixlaneCreate();
    const MixlaneFormat in = Format(32000, 2), out = Format(48000, 2);
    ASSERT_EQ(MixlaneInit(h, &in, &out, 9000), 0);
    auto tone = Tone(1000, 32000, 250, 2);
    std::vector<int16_t> block(2400 * 2);
    // 250 input frames make about 375 output frames, too few for a block of 2400, so all the sound
    // must come from MixlaneGetLast.
    MixlaneBuffer input{tone.data(), 0, 0, 250};
    MixlaneBuffer output{block.data(), 9600, 0, 0};
    EXPECT_EQ(MixlaneSequence(h, &input, &output), kMixlaneNeedMore);
    EXPECT_EQ(MixlaneGetLast(h, &output), 0);
    EXPECT_LT(output.bytes, 9600u);
    EXPECT_EQ(output.frames * 4, output.bytes);
    EXPECT_NEAR(double(output.frames), 375, 4);
    EXPECT_EQ(output.position, 0u);
    // The padded tail is the tone itself: the sample at a quarter period of 48 kHz lies near the peak.
    EXPECT_NEAR(block[2 * 12], 12000, 300);
    MixlaneClose(h);
}

TEST(MixlaneConverter, BadHandlesAndFormatsAreRefused) {
    // Zeroed memory that no MixlaneCreate call returned must be refused with -1.
    uint32_t not_a_converter[8] = {};
    EXPECT_EQ(MixlaneInit(nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(MixlaneSequence(not_a_converter, nullptr, nullptr), -1);
    EXPECT_EQ(MixlaneGetLast(not_a_converter, nullptr), -1);
    EXPECT_EQ(MixlaneDeinit(not_a_converter), -1);
    EXPECT_EQ(MixlaneClose(not_a_converter), -1);

    MixlaneHandle h = MixlaneCreate();
    MixlaneFormat zero_rate = Format(48000, 2), zero_align = Format(48000, 2), wrong_align = Format(48000, 135);
    zero_rate.wfx.nSamplesPerSec = 0;
    zero_align.wfx.nBlockAlign = 0;
    // Six channels of 16 bits need 12 bytes a frame, so 4 contradicts the layout.
    wrong_align.wfx.nBlockAlign = 4;
    const MixlaneFormat good = Format(48000, 2);
    EXPECT_EQ(MixlaneInit(h, &zero_rate, &good, 0), kMixlaneBadFormat);
    EXPECT_EQ(MixlaneInit(h, &good, &zero_align, 0), kMixlaneBadFormat);
    EXPECT_EQ(MixlaneInit(h, &wrong_align, &good, 0), kMixlaneBadFormat);
    // Rate ratios whose position step would be zero or overflow.
    const MixlaneFormat one_hertz = Format(1, 2), top = Format(96000, 2);
    // From 1 Hz to 96000 Hz the step is 32768 / 96000 = 0.34, which rounds to 0. The other way it
    // is 32768 * 96000 = 3145728000, more than a signed 32-bit number holds.
    EXPECT_EQ(MixlaneInit(h, &one_hertz, &top, 9000), kMixlaneBadFormat);
    EXPECT_EQ(MixlaneInit(h, &top, &one_hertz, 9000), kMixlaneBadFormat);
    std::vector<int16_t> in(200), out(200);
    MixlaneBuffer input{in.data(), 0, 0, 100}, output{out.data(), 400, 0, 0};
    // After a refused set-up the handle stays open but converts nothing until a later MixlaneInit
    // succeeds.
    EXPECT_EQ(MixlaneSequence(h, &input, &output), kMixlaneBadFormat);
    EXPECT_EQ(MixlaneInit(h, &good, &good, 0), 0);
    EXPECT_EQ(MixlaneSequence(h, &input, &output), 0);
    EXPECT_EQ(MixlaneClose(h), 1);
}

TEST(SampleQueue, CompactsGrowsAndKeepsItsSoundWhenGrowingFails) {
    BufferPool pool;
    Resampler r;
    r.SetUpForQuality(5000, 1.0, 1);  // history 7
    SampleQueue q;
    q.Configure(2, r.HistoryLength(), r.LookAhead());
    std::vector<int16_t> in(1000);
    // Each sample is its index plus one, so any value read back tells where in the input it came
    // from.
    for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t(i + 1);

    ASSERT_EQ(q.Append(pool, reinterpret_cast<uint8_t*>(in.data()), 10, 2, nullptr), 0);
    EXPECT_EQ(q.ReadPointer()[-1], 0);  // silent history
    // Room counts the bytes from the read pointer to the end of the buffer. The buffer holds 2 *
    // (10 + 14) = 48 frames and the pointer stands after 7 frames of history, which leaves 41
    // frames, or 82 bytes.
    EXPECT_EQ(q.Room(), size_t(2 * (10 + 14) - 7) * 2);
    // Small blocks with drops in between compact in place.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(q.Append(pool, reinterpret_cast<uint8_t*>(in.data() + 10 + i * 5), 5, 2, nullptr), 0);
        q.Drop(5);
    }
    EXPECT_EQ(pool.InUse(), 1);
    EXPECT_EQ(q.Queued(), 10);
    // 110 frames went in and 100 were dropped, so the next one is index 100, with value 101.
    EXPECT_EQ(q.ReadPointer()[0], 101);
    EXPECT_EQ(q.ReadPointer()[-7], 94);  // history kept through the moves

    // A block too big for the room fails to grow: the queued frames and their history stay.
    pool.SetAllocationLimit(100);
    EXPECT_EQ(q.Append(pool, reinterpret_cast<uint8_t*>(in.data() + 110), 500, 2, nullptr),
              static_cast<int32_t>(0xA2008002u));
    EXPECT_EQ(q.Queued(), 10);
    EXPECT_EQ(q.ReadPointer()[0], 101);
    EXPECT_EQ(q.ReadPointer()[9], 110);
    EXPECT_EQ(pool.InUse(), 1);  // the failed slot is not lost

    pool.SetAllocationLimit(SIZE_MAX);
    // The failed call took none of the block, so the same 500 frames can be offered again.
    ASSERT_EQ(q.Append(pool, reinterpret_cast<uint8_t*>(in.data() + 110), 500, 2, nullptr), 0);
    EXPECT_EQ(q.Queued(), 510);
    EXPECT_EQ(q.ReadPointer()[-7], 94);
    EXPECT_EQ(q.ReadPointer()[509], 610);
    // The grown buffer has 548 frames, less the 7 of history before the read pointer.
    EXPECT_EQ(q.Room(), size_t(2 * 10 + 500 + 28 - 7) * 2);
    q.Clear(pool);
    EXPECT_EQ(pool.InUse(), 0);
}

TEST(SampleQueue, ReadPointerAtTheBufferEndStillCompactsAndClears) {
    BufferPool pool;
    SampleQueue q;
    q.Configure(2, 0, 0);
    std::vector<int16_t> in(40);
    for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t(i + 1);
    ASSERT_EQ(q.Append(pool, reinterpret_cast<uint8_t*>(in.data()), 10, 2, nullptr), 0);
    // Without history or look-ahead the buffer holds 2 * 10 = 20 frames, so this append fills it
    // exactly and dropping all 20 leaves the read pointer one past its end.
    ASSERT_EQ(q.Append(pool, reinterpret_cast<uint8_t*>(in.data() + 10), 10, 2, nullptr), 0);
    q.Drop(20);
    EXPECT_EQ(q.Room(), 0u);
    ASSERT_EQ(q.Append(pool, reinterpret_cast<uint8_t*>(in.data() + 20), 5, 2, nullptr), 0);
    EXPECT_EQ(q.ReadPointer()[0], 21);
    // One slot in use shows that the frames were moved to the front of the same buffer, not put
    // into a second one.
    EXPECT_EQ(pool.InUse(), 1);
    q.Drop(5);
    // An empty queue still holds its slot; only Clear gives it back.
    q.Clear(pool);
    EXPECT_EQ(pool.InUse(), 0);
}

TEST(BufferPool, PicksSlotsBySize) {
    BufferPool pool;
    uint8_t* a = pool.Take(100);
    uint8_t* b = pool.Take(300);
    uint8_t* c = pool.Take(200);
    pool.GiveBack(a);
    // A slot may be given back by any address inside it, as the queue's read pointer wanders from
    // the start.
    pool.GiveBack(b + 10);
    pool.GiveBack(c);
    EXPECT_EQ(pool.Take(200), c);  // equal size first
    EXPECT_EQ(pool.Take(150), b);  // smallest that is larger
    EXPECT_EQ(pool.StartOf(b + 299), b);
    uint8_t* d = pool.Take(1000);  // none large enough: the smallest free slot is used
    ASSERT_NE(d, nullptr);
    // With b, c and d taken, this request gets the fourth slot and the next one finds none.
    EXPECT_NE(pool.Take(1), nullptr);
    EXPECT_EQ(pool.Take(1), nullptr);  // all four slots in use
}

}  // namespace
}  // namespace fw::audioconv

TEST(MixlaneConverter, ModuleOffersTheSixEntries) {
    const fw::ModuleRecord& module = fw::audioconv::AudioConverterModule();
    EXPECT_EQ(module.file_name, "AudioConverterLib.dll");
    using Create = MixlaneHandle (*)();
    using Close = int32_t (*)(MixlaneHandle);
    // FindEntry gives an untyped address, so the cast must name the entry's exact signature.
    auto create = reinterpret_cast<Create>(fw::FindEntry(module, "MixlaneCreate"));
    auto close = reinterpret_cast<Close>(fw::FindEntry(module, "MixlaneClose"));
    ASSERT_TRUE(create && close);
    for (const char* name : {"MixlaneInit", "MixlaneDeinit", "MixlaneSequence", "MixlaneGetLast"})
        EXPECT_NE(fw::FindEntry(module, name), nullptr) << name;
    // An unknown name gives null, which a caller has to test before calling through the pointer.
    EXPECT_EQ(fw::FindEntry(module, "MixlaneOpen"), nullptr);
    MixlaneHandle h = create();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(close(h), 1);
}
