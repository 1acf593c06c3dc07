// The PCM resampler: its engine's frame counts at the worked rate pairs, seamless joins, the sixteen
// layouts, and the filter in a graph.

#include "app/filters/audio/audio_resampler.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/audio_test_graph.h"

namespace fw {
namespace {

// Mono 16-bit calls of `frames` each; the frames produced by each call.
std::vector<int> Counts(DWORD from, DWORD to, int frames, int calls) {
    Resampler engine;
    EXPECT_TRUE(engine.Initialize(PcmWaveFormat(from, 16, 1), PcmWaveFormat(to, 16, 1)));
    std::vector<int16_t> input(static_cast<size_t>(frames)), output(static_cast<size_t>(frames) * 4 + 8);
    std::vector<int> counts;
    for (int i = 0; i < calls; ++i)
        counts.push_back(engine.Process(reinterpret_cast<uint8_t*>(input.data()), frames,
                                        reinterpret_cast<uint8_t*>(output.data())));
    return counts;
}

TEST(Resampler, ProducesTheWorkedFrameCounts) {
    EXPECT_EQ(Counts(44100, 48000, 4410, 3), (std::vector<int>{4799, 4800, 4800}));
    EXPECT_EQ(Counts(32000, 48000, 1000, 3), (std::vector<int>{1499, 1500, 1500}));
    // 1089.52 frames a call: the carry adds the missing frame on every second call.
    EXPECT_EQ(Counts(44100, 48000, 1001, 5), (std::vector<int>{1088, 1090, 1089, 1090, 1089}));
    // Whole-number ratios lose no frame after the first call.
    EXPECT_EQ(Counts(96000, 48000, 1024, 4), (std::vector<int>{511, 512, 512, 512}));
    EXPECT_EQ(Counts(24000, 48000, 512, 3), (std::vector<int>{1023, 1024, 1024}));
}

TEST(Resampler, JoinsCallsWithoutASeam) {
    for (auto [from, block] : {std::pair{44100, 4410}, std::pair{32000, 1000}, std::pair{24000, 512}}) {
        SCOPED_TRACE(from);
        Resampler engine;
        ASSERT_TRUE(engine.Initialize(PcmWaveFormat(DWORD(from), 16, 1), PcmWaveFormat(48000, 16, 1)));
        // A slow ramp: interpolated output must rise by the same step everywhere.
        std::vector<int16_t> out;
        for (int call = 0; call < 6; ++call) {
            std::vector<int16_t> input(static_cast<size_t>(block));
            for (int i = 0; i < block; ++i)
                input[size_t(i)] = int16_t((call * block + i) * 8 % 30000);
            std::vector<int16_t> produced(static_cast<size_t>(block) * 3);
            const int n = engine.Process(reinterpret_cast<uint8_t*>(input.data()), block,
                                         reinterpret_cast<uint8_t*>(produced.data()));
            out.insert(out.end(), produced.begin(), produced.begin() + n);
        }
        const double step = 8.0 * from / 48000.0;
        for (size_t i = 1; i < out.size(); ++i) {
            if (out[i] < out[i - 1])
                continue;  // the ramp wrapped
            EXPECT_NEAR(out[i] - out[i - 1], step, 1.01) << i;
        }
    }
}

TEST(Resampler, ConvertsBetweenLayouts) {
    struct Case {
        WAVEFORMATEX in, out;
        std::vector<uint8_t> frame;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {PcmWaveFormat(48000, 8, 1), PcmWaveFormat(48000, 16, 1), {128}, {0, 0}},
        {PcmWaveFormat(48000, 16, 1), PcmWaveFormat(48000, 8, 1), {0, 0}, {128}},
        {PcmWaveFormat(48000, 8, 1), PcmWaveFormat(48000, 8, 1), {200}, {200}},
        // (100 + -101) / 2 truncates toward zero.
        {PcmWaveFormat(48000, 16, 2), PcmWaveFormat(48000, 16, 1), {100, 0, 0x9B, 0xFF}, {0, 0}},
        {PcmWaveFormat(48000, 16, 1), PcmWaveFormat(48000, 8, 2), {0x00, 0x40}, {192, 192}},
        {PcmWaveFormat(48000, 8, 2), PcmWaveFormat(48000, 16, 2), {0, 255}, {0x00, 0x80, 0x00, 0x7F}},
        {PcmWaveFormat(48000, 8, 1), PcmWaveFormat(48000, 16, 2), {129}, {0x00, 0x01, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ConverterIndex(c.in, c.out));
        Resampler engine;
        ASSERT_TRUE(engine.Initialize(c.in, c.out));
        // Two equal frames: the output is that frame, whatever the position.
        std::vector<uint8_t> input(c.frame);
        input.insert(input.end(), c.frame.begin(), c.frame.end());
        std::vector<uint8_t> output(16, 0xEE);
        ASSERT_EQ(engine.Process(input.data(), 2, output.data()), 1);
        EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.begin() + long(c.expected.size())), c.expected);
    }
}

// Four channels, as a DV file's two stereo pairs: each output channel comes from the input channel of
// its number, so that stereo is the first pair and four channels stay four.
TEST(Resampler, ReadsTheFirstPairOfMoreChannels) {
    const auto sample = [](int16_t v) { return std::vector<uint8_t>{uint8_t(v & 0xFF), uint8_t(uint16_t(v) >> 8)}; };
    std::vector<uint8_t> frame;
    for (int16_t v : {1000, -2000, 3000, -4000}) {
        const auto bytes = sample(v);
        frame.insert(frame.end(), bytes.begin(), bytes.end());
    }
    struct Case {
        WAVEFORMATEX out;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {PcmWaveFormat(48000, 16, 2), {1000, -2000}},
        {PcmWaveFormat(48000, 16, 4), {1000, -2000, 3000, -4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out.nChannels);
        Resampler engine;
        ASSERT_TRUE(engine.Initialize(PcmWaveFormat(32000, 16, 4), c.out));
        // A constant input at 32 kHz: every output frame at 48 kHz is that frame.
        std::vector<uint8_t> input;
        for (int i = 0; i < 64; ++i)
            input.insert(input.end(), frame.begin(), frame.end());
        std::vector<int16_t> output(size_t(c.out.nChannels) * 200, 0x5555);
        const int n = engine.Process(input.data(), 64, reinterpret_cast<uint8_t*>(output.data()));
        ASSERT_GE(n, 90);
        for (int i = 0; i < n; ++i)
            for (size_t ch = 0; ch < c.expected.size(); ++ch)
                ASSERT_EQ(output[size_t(i) * c.out.nChannels + ch], c.expected[ch]) << "frame " << i;
    }
}

TEST(Resampler, RefusesWhatNoConverterServes) {
    Resampler engine;
    WAVEFORMATEX float_format = PcmWaveFormat(48000, 32, 2);
    float_format.wFormatTag = 3;
    EXPECT_FALSE(engine.Initialize(float_format, PcmWaveFormat(48000, 16, 2)));
    EXPECT_FALSE(engine.HasConverter());
    EXPECT_FALSE(engine.Initialize(PcmWaveFormat(48000, 16, 9), PcmWaveFormat(48000, 16, 2)));
    EXPECT_FALSE(engine.Initialize(PcmWaveFormat(48000, 24, 2), PcmWaveFormat(48000, 16, 2)));

    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter(static_cast<AudioResampler*>(AudioResampler::CreateInstance(nullptr, &hr)));
    test::Chain chain(filter.Get(), test::PcmType(2, 24, 44100), 4096);
    EXPECT_NE(chain.connected_in, S_OK);
}

// The filter between a mono 44.1 kHz feeder, whose buffers hold `buffer_bytes`, and a stereo 48 kHz
// recorder.
struct MonoToStereo48k {
    explicit MonoToStereo48k(LONG buffer_bytes)
        : resampler(static_cast<AudioResampler*>(AudioResampler::CreateInstance(nullptr, &created))),
          filter(resampler),
          out_type(test::PcmType(2, 16, 48000)),
          chain(filter.Get(), test::PcmType(1, 16, 44100), buffer_bytes, &out_type) {}

    HRESULT created = S_OK;
    AudioResampler* resampler;
    ComPtr<IBaseFilter> filter;
    CMediaType out_type;
    test::Chain chain;
};

TEST(AudioResampler, DeliversTimedSamplesOfTheOutputRate) {
    MonoToStereo48k graph(8820);
    auto& chain = graph.chain;
    ASSERT_TRUE(chain.Connected());
    EXPECT_EQ(DWORD{graph.resampler->OutputFormat().nSamplesPerSec}, 48000u);
    ASSERT_EQ(chain.Pause(), S_OK);

    std::vector<int16_t> block(4410, 1000);
    ASSERT_EQ(chain.feeder->Send(block, 0, 1000000), S_OK);
    ASSERT_EQ(chain.feeder->Send(block, 1000000, 2000000), S_OK);
    const auto samples = chain.recorder->Samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].data.size(), 4799u * 4);
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_EQ(samples[0].stop, 4799LL * 10000000 / 48000);
    EXPECT_TRUE(samples[0].sync_point);
    EXPECT_EQ(samples[1].data.size(), 4800u * 4);
    // Each input sample's output starts at its start and lasts as long as its frames.
    EXPECT_EQ(samples[1].start, 1000000);
    EXPECT_EQ(samples[1].stop, 2000000);
    const auto values = samples[1].As<int16_t>();
    EXPECT_EQ(values[0], 1000);
    EXPECT_EQ(values[1], 1000);
}

// A new input rate that arrives with a sample (a live stream whose sound was taken to have another
// rate) is converted from that sample on; the output keeps its rate.
TEST(AudioResampler, ConvertsFromANewInputRateThatArrivesWithASample) {
    MonoToStereo48k graph(9600);
    auto& chain = graph.chain;
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.Pause(), S_OK);
    ASSERT_EQ(chain.feeder->Send(std::vector<int16_t>(4410, 1000), 0, 1000000), S_OK);
    const CMediaType faster = test::PcmType(1, 16, 48000);
    ASSERT_EQ(chain.feeder->Send(std::vector<int16_t>(4800, 1000), 1000000, 2000000, &faster), S_OK);
    const auto samples = chain.recorder->Samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_NEAR(double(samples[1].data.size() / 4), 4800.0, 1.0);
    EXPECT_NEAR(double(samples[1].stop), 2000000.0, 2 * 10000000.0 / 48000);
    EXPECT_EQ(DWORD{graph.resampler->OutputFormat().nSamplesPerSec}, 48000u);
}

}  // namespace
}  // namespace fw
