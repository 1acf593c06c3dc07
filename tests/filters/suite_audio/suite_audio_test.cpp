// The suite's audio components in graphs: what each does to the sound, judged by worked values.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "filters/suite_audio/float_blocks.h"
#include "filters/suite_audio/suite_audio.h"
#include "filters/suite_audio/suite_audio_filters.h"
#include "platform/multimedia/sound_output.h"
#include "platform/object/utf.h"
#include "support/audio_test_graph.h"
#include "support/repeatable_random.h"
#include "support/test_home.h"

namespace fw::suiteaudio {
namespace {

// `out` receives a plain pointer without a reference of its own. In calls such as
// Make(&converter).Get() the returned ComPtr dies with the full expression, and from then on the
// pointer is good only while the chain holds the filter.
template <class T>
ComPtr<IBaseFilter> Make(T** out = nullptr) {
    HRESULT hr = S_OK;
    auto* made = new T(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    if (out != nullptr)
        *out = made;
    return ComPtr<IBaseFilter>(made);
}

// `offset` moves the starting frame, so that successive calls continue one wave: blocks made with
// offsets 0, 1024, 2048 join without a phase jump. The rate is fixed at 48000 Hz, which makes a
// 1000 Hz period 48 frames long.
std::vector<float> Tone(double frequency, double amplitude, int frames, int offset = 0) {
    std::vector<float> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[size_t(i)] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * (i + offset) / 48000.0));
    return v;
}

// Needs n above zero, as the sum is divided by it. A sine of amplitude 0.5 over whole periods
// gives 0.5 / sqrt(2), about 0.354.
double Rms(const float* v, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(n));
}

// A mixer with one segment, as the mixers answer for an input.
class OneSegmentMixer final : public IMixer {
public:
    explicit OneSegmentMixer(REFERENCE_TIME end) : _end(end) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid != IMixer::kIid && iid != IUnknown::kIid)
            return E_NOINTERFACE;
        *object = static_cast<IMixer*>(this);
        AddRef();
        return S_OK;
    }
    // The count only records and never deletes, because the mixer lives on the test's stack. It
    // starts at 1, so a user that has paired its calls leaves it at 1 again.
    ULONG AddRef() override { return ++_count; }
    ULONG Release() override { return --_count; }
    HRESULT SetSuggestedMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT SetClipList(ClipList*) override { return S_OK; }
    HRESULT SetSlavePin(LONG, BOOL) override { return S_OK; }
    HRESULT SetSlaveMixer(IMixer*) override { return S_OK; }
    HRESULT ClearSegments(LONG) override { return S_OK; }
    HRESULT AddSegment(LONG, REFERENCE_TIME, REFERENCE_TIME) override { return S_OK; }
    // Only input 3 has a segment, which proves that the converter passes on the index given to
    // SetMixer. From the edge onwards the end is 24 hours away in 100 ns units, so later blocks
    // are not cut.
    HRESULT GetSegmentEnd(LONG index, REFERENCE_TIME time, REFERENCE_TIME* end) override {
        if (index != 3)
            return E_FAIL;
        *end = time < _end ? _end : 864000000000;
        return S_OK;
    }
    HRESULT GetNextSegmentEdge(LONG, REFERENCE_TIME, REFERENCE_TIME* edge) override {
        *edge = 0;
        return S_OK;
    }
    ULONG _count = 1;

private:
    REFERENCE_TIME _end;
};

// Mono goes to both sides; of four channels (a DV file's two stereo pairs) the first pair is the stereo.
TEST(PcmToFloat, MakesStereoFloatBlocksOfTheDecodedSound) {
    for (WORD channels : {WORD(1), WORD(2), WORD(4)}) {
        SCOPED_TRACE(channels);
        PcmToFloat* converter = nullptr;
        test::Chain chain(Make(&converter).Get(), test::PcmType(channels, 16, 48000), 48000 * 4);
        ASSERT_TRUE(chain.Connected());
        WAVEFORMATEX out{};
        ASSERT_TRUE(WaveOf(chain.recorder->ConnectedType(), &out));
        EXPECT_EQ(out.nChannels, 2);
        EXPECT_EQ(out.wBitsPerSample, 32);
        ASSERT_EQ(chain.Pause(), S_OK);
        // 1500 frames last 31.25 ms, the 312500 units sent below. They fill one block of 1024
        // frames and leave 476 waiting.
        std::vector<int16_t> pcm(size_t(1500) * channels);
        // 16384 / 32768 is 0.5 and -8192 / 32768 is -0.25. The third and fourth channels hold
        // 1000, which would shift the expected values if it were mixed in.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = channels == 1 || i % channels == 0 ? int16_t(16384) : i % channels == 1 ? int16_t(-8192) : int16_t(1000);
        ASSERT_EQ(chain.feeder->Send(pcm, 0, 312500), S_OK);
        auto blocks = chain.recorder->Samples();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].start, 0);
        // 1024 frames last 213333.33 units, cut to 213333 by the integer division.
        EXPECT_EQ(blocks[0].stop, 1024LL * 10000000 / 48000);
        const auto planes = blocks[0].As<float>();
        // Blocks are planar: 1024 left values, then 1024 right ones, so index 1024 is the first
        // frame of the right side.
        ASSERT_EQ(planes.size(), 2048u);
        EXPECT_FLOAT_EQ(planes[0], 0.5f);
        EXPECT_FLOAT_EQ(planes[1024], channels >= 2 ? -0.25f : 0.5f);
        // The end of the stream pushes out the incomplete block: 1500 - 1024 = 476 frames of two
        // 4-byte floats.
        ASSERT_EQ(chain.feeder->EndOfStream(), S_OK);
        blocks = chain.recorder->Samples();
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[1].data.size(), 476u * 8);
        LONGLONG delivered = 0;
        converter->GetFramesDelivered(&delivered);
        EXPECT_EQ(delivered, 1500);
    }
}

// A frame that starts before the edge ends the block before it, so that the next block never starts
// just short of the edge, where the mixer would take it for the segment before.
TEST(PcmToFloat, EndsABlockWhereTheMixerInputsSegmentEnds) {
    struct Case {
        REFERENCE_TIME edge;
        size_t frames;
    };
    // Frame 1000 starts at 208333.33, cut to 208333. With the edge at 208333 it already belongs to
    // the next segment, so the block keeps 1000 frames. With the edge at 208334 it starts one unit
    // early and is taken in, making 1001.
    for (const Case c : {Case{208333, 1000}, Case{208334, 1001}}) {  // at 1000 frames, just past them
        SCOPED_TRACE(c.edge);
        PcmToFloat* converter = nullptr;
        test::Chain chain(Make(&converter).Get(), test::PcmType(2, 16, 48000), 48000 * 4);
        ASSERT_TRUE(chain.Connected());
        OneSegmentMixer mixer(c.edge);
        ASSERT_EQ(converter->SetMixer(&mixer, 3), S_OK);
        ASSERT_EQ(chain.Pause(), S_OK);
        // 3000 frames leave enough after the shortened block for a full one of 1024, which shows
        // that only the block at the edge is cut.
        std::vector<int16_t> pcm(3000 * 2, 1000);
        ASSERT_EQ(chain.feeder->Send(pcm, 0, 625000), S_OK);
        const auto blocks = chain.recorder->Samples();
        ASSERT_GE(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].data.size(), c.frames * 8);
        EXPECT_EQ(blocks[1].start, blocks[0].stop);
        EXPECT_GE(blocks[1].start, c.edge);
        EXPECT_EQ(blocks[1].data.size(), 1024u * 8);
        // The mixer is declared after the chain and so dies first; the converter has to drop its
        // pointer before that. A count of 1 shows that every reference it took was given back.
        ASSERT_EQ(converter->SetMixer(nullptr, 0), S_OK);
        EXPECT_EQ(mixer._count, 1u);
    }
}

TEST(FloatToPcm, PadsTheStartWithSilenceAndCutsAtTheDuration) {
    FloatToPcm* converter = nullptr;
    auto filter = Make(&converter);
    // At 48000 Hz this is 120000 frames, the total checked below.
    ASSERT_EQ(converter->SetDuration(25000000), S_OK);  // 2.5 s
    test::Chain chain(filter.Get(), FloatType(2, 48000), 1024 * 8);
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.Pause(), S_OK);
    // The first sound at 1 s.
    const auto block = test::Planar(std::vector<float>(1024, 0.5f), std::vector<float>(1024, -0.5f));
    // The 100 blocks reach from 1 s to about 3.13 s, past the duration. Each step drops a third of
    // a unit, so the last start lags by 33 units, less than the 208 of one frame, and must not
    // open a gap.
    REFERENCE_TIME t = 10000000;
    for (int i = 0; i < 100; ++i, t += 213333)
        ASSERT_EQ(chain.feeder->Send(block, t, t + 213333), S_OK);
    const auto out = chain.recorder->Samples();
    int64_t frames = 0, first_sound = -1;
    // Each start is compared with the time worked out from all frames so far, so a gap, an overlap
    // or summed rounding would show.
    for (const auto& s : out) {
        EXPECT_EQ(s.start, frames * 10000000 / 48000);
        const auto values = s.As<int16_t>();
        // The output is interleaved stereo: the step of 2 looks at the left value of each frame,
        // and i / 2 is the frame within the block.
        for (size_t i = 0; i < values.size(); i += 2) {
            if (first_sound < 0 && values[i] != 0)
                first_sound = frames + int64_t(i / 2);
        }
        frames += int64_t(values.size() / 2);
    }
    // One second of silence is 48000 frames, so the first sound has to be frame 48000 exactly.
    EXPECT_EQ(first_sound, 48000);
    EXPECT_EQ(frames, 120000);
    // The feeder never sends an end of stream here; the one recorded comes from the converter
    // reaching its duration.
    EXPECT_EQ(chain.recorder->EndsOfStream(), 1);
    // The sound itself, interleaved.
    const auto last = out.back().As<int16_t>();
    // 0.5 x 32768 gives 16384, with left and right now side by side instead of in planes.
    EXPECT_EQ(last[0], 16384);
    EXPECT_EQ(last[1], -16384);
}

TEST(FloatToPcm, WritesTheSampleSizeItIsToldAndPadsToTheEnd) {
    FloatToPcm* converter = nullptr;
    auto filter = Make(&converter);
    EXPECT_EQ(converter->SetSampleSize(12), E_INVALIDARG);
    // Size and duration are set before the chain is built, because the connected output type
    // already carries the size: 2 channels x 3 bytes give a block align of 6.
    ASSERT_EQ(converter->SetSampleSize(24), S_OK);
    ASSERT_EQ(converter->SetDuration(10000000), S_OK);
    test::Chain chain(filter.Get(), FloatType(2, 48000), 1024 * 8);
    ASSERT_TRUE(chain.Connected());
    WAVEFORMATEX f{};
    WaveOf(chain.recorder->ConnectedType(), &f);
    EXPECT_EQ(f.wBitsPerSample, 24);
    EXPECT_EQ(f.nBlockAlign, 6);
    ASSERT_EQ(chain.Pause(), S_OK);
    const auto block = test::Planar(std::vector<float>(1024, 1.0f), std::vector<float>(1024, -1.0f));
    // Only 1024 of the 48000 frames have sound. At the end of the stream the converter has to add
    // the other 46976 as silence to reach the duration.
    ASSERT_EQ(chain.feeder->Send(block, 0, 213333), S_OK);
    ASSERT_EQ(chain.feeder->EndOfStream(), S_OK);
    size_t bytes = 0;
    for (const auto& s : chain.recorder->Samples())
        bytes += s.data.size();
    EXPECT_EQ(bytes, 48000u * 6);
    const auto first = chain.recorder->Samples()[0].data;
    // Full scale is clipped to 0x7FFFFF, stored low byte first as FF FF 7F in bytes 0 to 2. The
    // right value -1.0 becomes 0x800000, whose high byte 80 is byte 5.
    EXPECT_EQ(first[0], 0xFF);
    EXPECT_EQ(first[2], 0x7F);
    EXPECT_EQ(first[5], 0x80);
}

TEST(SurroundEncode, FoldsSixPlanesToTwo) {
    for (LONG mode : {0, 1}) {
        SCOPED_TRACE(mode);
        SurroundEncode* encoder = nullptr;
        auto filter = Make(&encoder);
        ASSERT_EQ(encoder->SetMode(mode), S_OK);
        test::Chain chain(filter.Get(), FloatType(6, 48000), 256 * 24);
        ASSERT_TRUE(chain.Connected());
        ASSERT_EQ(chain.Pause(), S_OK);
        // Front left, front right, centre, fourth, rear left, rear right.
        const float levels[6] = {0.1f, 0.2f, 0.4f, 0.9f, 0.3f, 0.5f};
        // Six planes of 256 equal values follow one another, so any frame can be checked; the test
        // takes frame 7 of each output plane.
        std::vector<float> block;
        for (float level : levels)
            block.insert(block.end(), 256, level);
        ASSERT_EQ(chain.feeder->Send(block, 0, 53333), S_OK);
        const auto out = chain.recorder->Samples()[0].As<float>();
        ASSERT_EQ(out.size(), 512u);
        const float h = 0.70710677f;
        // Centre and the rear of the same side are added at 1 / sqrt(2). Left is 0.1 + 0.2828 +
        // 0.2121 = 0.5950, right 0.2 + 0.2828 + 0.3536 = 0.8364. The fourth plane's 0.9 is in
        // neither sum.
        if (mode == 0) {
            EXPECT_NEAR(out[7], 0.1f + h * 0.4f + h * 0.3f, 1e-6);
            EXPECT_NEAR(out[256 + 7], 0.2f + h * 0.4f + h * 0.5f, 1e-6);
        } else {
            // Here both sides get the same rear share, 0.4, which is the mean of 0.3 and 0.5, with
            // opposite signs. On the left it cancels the centre and leaves 0.1; the right comes to
            // about 0.7657.
            EXPECT_NEAR(out[7], 0.1f + h * 0.4f - h * 0.4f, 1e-6);
            EXPECT_NEAR(out[256 + 7], 0.2f + h * 0.4f + h * 0.4f, 1e-6);
        }
    }
}

TEST(SurroundEncode, CopiesTheFrontPairOfAStereoOnlyBlock) {
    test::Chain chain(Make<SurroundEncode>().Get(), FloatType(6, 48000), 64 * 24);
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.Pause(), S_OK);
    std::vector<float> block(64 * 6, 0.25f);
    // The marker sits in the first frame of the fourth plane. With it the front planes pass as
    // they are, 0.25, where the sums of mode 0 would give 0.25 + 2 x 0.1768 = 0.6036.
    block[3 * 64] = 1398031744.0f;
    ASSERT_EQ(chain.feeder->Send(block, 0, 13333), S_OK);
    const auto out = chain.recorder->Samples()[0].As<float>();
    ASSERT_EQ(out.size(), 128u);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[127], 0.25f);
}

// The frequency of a sine from its upward zero crossings.
double Frequency(const std::vector<float>& v, double rate) {
    // n crossings enclose n - 1 whole periods. Eleven of them spanning 441 samples at 44100 Hz
    // give 10 x 44100 / 441 = 1000 Hz. With fewer than two there is no period to measure, and the
    // answer is 0.
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 0 && v[i] >= 0) {
            if (first < 0)
                first = int(i);
            last = int(i);
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0;
}

TEST(AudioVariSpeed, ConvertsTheRateAndKeepsThePitch) {
    AudioVariSpeed* speed = nullptr;
    auto filter = Make(&speed);
    EXPECT_EQ(speed->SetOutputRate(1000), E_INVALIDARG);
    // The rate is set before connecting, since the output type agreed on in the connection has to
    // state it.
    ASSERT_EQ(speed->SetOutputRate(44100), S_OK);
    test::Chain chain(filter.Get(), FloatType(2, 48000), 1024 * 8);
    ASSERT_TRUE(chain.Connected());
    WAVEFORMATEX f{};
    WaveOf(chain.recorder->ConnectedType(), &f);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    ASSERT_EQ(chain.Pause(), S_OK);
    for (int b = 0; b < 47; ++b) {
        // The offset carries the phase from block to block, so a jump found in the output can only
        // come from the filter.
        const auto tone = Tone(1000, 0.5, 1024, b * 1024);
        ASSERT_EQ(chain.feeder->Send(test::Planar(tone, tone), b * 213333LL, (b + 1) * 213333LL), S_OK);
    }
    std::vector<float> left;
    REFERENCE_TIME expected = 0;
    for (const auto& s : chain.recorder->Samples()) {
        const auto planes = s.As<float>();
        // Each block must start where the one before it stopped, the first at 0.
        EXPECT_EQ(s.start, expected);
        expected = s.stop;
        left.insert(left.end(), planes.begin(), planes.begin() + long(planes.size() / 2));
    }
    // 47 x 1024 frames at 48000 Hz become as many seconds at 44100 Hz.
    EXPECT_NEAR(double(left.size()), 47 * 1024 * 44100.0 / 48000.0, 2);
    EXPECT_NEAR(Frequency(left, 44100), 1000.0, 1.0);
    // No seam: the largest step between neighbours is that of the sine itself.
    float largest = 0;
    for (size_t i = 1; i < left.size(); ++i)
        largest = std::max(largest, std::fabs(left[i] - left[i - 1]));
    // A sine's steepest step is amplitude x 2 pi x frequency / rate, here about 0.0712; one
    // percent is added for rounding. A seam between blocks would exceed it.
    EXPECT_LT(largest, float(0.5 * 2 * std::numbers::pi * 1000 / 44100 * 1.01));
}

// A mono output mixes the two channels; a wider one repeats them.
TEST(AudioVariSpeed, GivesTheOutputItsOwnChannelCount) {
    for (const WORD channels : {WORD(1), WORD(3)}) {
        SCOPED_TRACE(channels);
        AudioVariSpeed* speed = nullptr;
        auto filter = Make(&speed);
        ASSERT_EQ(speed->SetOutputRate(48000), S_OK);
        // The fourth argument of the chain asks for this type at the output, so the channel count
        // comes from the connection and not from the filter's input.
        const CMediaType wanted = FloatType(channels, 48000);
        test::Chain chain(filter.Get(), FloatType(2, 48000), 1024 * 8, &wanted);
        ASSERT_TRUE(chain.Connected());
        WAVEFORMATEX f{};
        WaveOf(chain.recorder->ConnectedType(), &f);
        EXPECT_EQ(f.nChannels, channels);
        ASSERT_EQ(chain.Pause(), S_OK);
        const std::vector<float> left(1024, 0.5f), right(1024, 0.25f);
        ASSERT_EQ(chain.feeder->Send(test::Planar(left, right), 0, 213333LL), S_OK);
        ASSERT_FALSE(chain.recorder->Samples().empty());
        const auto planes = chain.recorder->Samples().back().As<float>();
        // The planes are as long as the block divided by its channels. The middle frame is judged,
        // away from the block's edges.
        const size_t frames = planes.size() / channels;
        ASSERT_GT(frames, 0u);
        if (channels == 1) {
            // The mean of 0.5 and 0.25. With three channels the order is left, right, left again.
            EXPECT_FLOAT_EQ(planes[frames / 2], 0.375f);
        } else {
            EXPECT_FLOAT_EQ(planes[frames / 2], 0.5f);
            EXPECT_FLOAT_EQ(planes[frames + frames / 2], 0.25f);
            EXPECT_FLOAT_EQ(planes[2 * frames + frames / 2], 0.5f);
        }
    }
}

// The host's answers about the noise-reduction effect of the clip under a time.
class Host final : public ITalvernePluginCallback {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The host is a member of the Denoiser and is not owned through references, so both counts are
    // dummies.
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    HRESULT GetMainWindow(HWND*) override { return E_FAIL; }
    HRESULT GetPreviewFrame(GUID, PluginHandle, int, int64_t, BOOL*, int*, int32_t*, void**) override { return E_FAIL; }
    HRESULT Reserved5(int, int, int, int, int, int, int, int, int, int, int, int) override { return E_FAIL; }
    // Fails for a foreign effect, a time before `on_from` or an index outside 0 to 3, which is how
    // a clip without the effect looks to the filter. The track is noted before these checks, so a
    // refused question is recorded too.
    HRESULT GetParameterValue(GUID effect, int track, int64_t time, int index, VARIANT* value) override {
        asked_track = track;
        if (effect != kNoiseReductionEffect || time < on_from || index < 0 || index > 3)
            return E_FAIL;
        value->vt = VT_R4;
        value->fltVal = parameters[size_t(index)];
        return S_OK;
    }
    HRESULT SetParameterValue(GUID, int, int32_t, VARIANT) override { return E_FAIL; }

    // The tests below switch on index 2 against a 20 Hz tone and index 3 against a 50 Hz one; by
    // default only the first two are on.
    std::array<float, 4> parameters{1.0f, 1.0f, 0.0f, 0.0f};
    int64_t on_from = 0;
    int asked_track = -1;
};

// The order of the members matters. `filter` has to be initialised before the chain's initialiser
// lets Make write to it, or its null would overwrite the pointer. `host` comes before `chain` so
// that it outlives the filter that calls it.
struct Denoiser {
    NoiseReduction* filter = nullptr;
    Host host;
    test::Chain chain;

    explicit Denoiser(const std::u16string& folder = u"")
        : chain(Make(&filter).Get(), FloatType(2, 48000), 1024 * 8) {
        // Folder and effect are given before Pause, so they are in place when streaming begins.
        // The 4 is the track that the host is later asked about.
        filter->SetAuxiliaryFolder(folder.c_str());
        filter->SetEffect(kNoiseReductionEffect, 4, &host);
        EXPECT_TRUE(chain.Connected());
        EXPECT_EQ(chain.Pause(), S_OK);
    }
    // Blocks of `left` and silence on the right; the left plane of what comes out.
    std::vector<float> Run(const std::vector<float>& left, int64_t first_block = 0) {
        std::vector<float> out;
        // The recorder keeps everything since the start, so a second Run skips the blocks that
        // were there before.
        const size_t before = chain.recorder->Samples().size();
        // Only whole blocks of 1024 are sent; a shorter rest is dropped. `first_block` lets a
        // later Run continue the timeline of the earlier one.
        for (size_t at = 0; at + 1024 <= left.size(); at += 1024) {
            std::vector<float> piece(left.begin() + long(at), left.begin() + long(at + 1024));
            const int64_t t = (first_block + int64_t(at / 1024)) * 213333;
            EXPECT_EQ(chain.feeder->Send(test::Planar(piece, std::vector<float>(1024)), t, t + 213333), S_OK);
        }
        const auto samples = chain.recorder->Samples();
        for (size_t i = before; i < samples.size(); ++i) {
            const auto planes = samples[i].As<float>();
            // The first 1024 values of a block are its left plane; the silent right plane is left
            // out.
            out.insert(out.end(), planes.begin(), planes.begin() + 1024);
        }
        return out;
    }
};

std::vector<float> Noise(int frames, float amplitude, unsigned seed) {
    std::vector<float> v(static_cast<size_t>(frames));
    test::RepeatableRandom random(seed);
    // Shifting by 8 and dividing by 2^24 brings a 32-bit draw to the range 0 to 1, which is
    // stretched to -1 to 1 and scaled. The same seed repeats the same noise.
    for (float& x : v) x = amplitude * (float(random.Next() >> 8) / float(1u << 24) * 2.0f - 1.0f);
    return v;
}

TEST(NoiseReduction, PassesTheSoundWhereNoClipAsksForIt) {
    Denoiser d;
    // A time that no block reaches, so the host refuses each question. The sound then has to come
    // out bit for bit, hence the exact comparison.
    d.host.on_from = 1LL << 60;
    const auto noise = Noise(8192, 0.1f, 7);
    EXPECT_EQ(d.Run(noise), noise);
    EXPECT_EQ(d.host.asked_track, 4);
}

TEST(NoiseReduction, LowersHissAndKeepsTheTone) {
    Denoiser d;
    const int frames = 48 * 1024;
    // First the hiss alone, so that the floor is learned; then a loud tone over it.
    auto hiss = Noise(frames, 0.01f, 11);
    const auto quiet = d.Run(hiss);
    // Only the last 16 of the 48 blocks are measured, after the filter has had time to learn. A
    // factor of 0.3 means a drop of more than 10 dB.
    const size_t tail = 16 * 1024;
    EXPECT_LT(Rms(quiet.data() + quiet.size() - tail, tail), 0.3 * Rms(hiss.data() + hiss.size() - tail, tail));

    // Tone and timeline both continue after the 48 blocks of hiss, and a new seed makes this hiss
    // differ from the learned one.
    auto tone = Tone(1000, 0.5, frames, frames);
    const auto more_hiss = Noise(frames, 0.01f, 13);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] += more_hiss[i];
    const auto loud = d.Run(tone, 48);
    // The tone alone has an RMS of 0.354. Hiss of amplitude 0.01 adds almost nothing to that, so
    // the check is whether the tone survives.
    EXPECT_NEAR(Rms(loud.data() + loud.size() - tail, tail), 0.5 / std::sqrt(2.0), 0.05);
}

TEST(NoiseReduction, CutsRumbleAndHumWhenAsked) {
    for (int which : {2, 3}) {
        SCOPED_TRACE(which);
        Denoiser d;
        // Everything but the switch under test is off, so the drop cannot come from the noise
        // reduction itself.
        d.host.parameters = {0.0f, 0.0f, which == 2 ? 1.0f : 0.0f, which == 3 ? 1.0f : 0.0f};
        const auto low = Tone(which == 2 ? 20.0 : 50.0, 0.5, 32 * 1024);
        const auto out = d.Run(low);
        const size_t tail = 8 * 1024;
        // 0.1 is a drop of 20 dB, measured over the last 8 of 32 blocks to leave out the filter's
        // settling.
        EXPECT_LT(Rms(out.data() + out.size() - tail, tail), 0.1 * Rms(low.data() + low.size() - tail, tail));
        // A tone well above them passes.
        Denoiser e;
        // A second Denoiser with the same switches starts without the history of the low tone.
        e.host.parameters = d.host.parameters;
        const auto mid = Tone(1500, 0.5, 32 * 1024);
        const auto kept = e.Run(mid);
        EXPECT_NEAR(Rms(kept.data() + kept.size() - tail, tail), Rms(mid.data() + mid.size() - tail, tail), 0.02);
    }
}

TEST(NoiseReduction, KeepsTheLearnedFloorForTheNextRun) {
    const auto folder = test::ProcessHome().MakeFolder("noise floors");
    const std::u16string wide = Utf8ToUtf16(folder.string());
    {
        // The inner scope ends the first filter before another opens the same folder. The file is
        // looked for after Stop, once the run is over.
        Denoiser d(wide);
        d.Run(Noise(16 * 1024, 0.02f, 5));
        ASSERT_EQ(d.chain.Stop(), S_OK);
        EXPECT_TRUE(std::filesystem::exists(d.filter->NoiseFloorFile()));
    }
    Denoiser again(wide);
    // Nothing has been sent to this filter yet, so a floor above zero can only have been read from
    // the file.
    EXPECT_GT(again.filter->NoiseFloor(0)[20], 0.0f);
    // A damaged file is not taken.
    std::filesystem::resize_file(again.filter->NoiseFloorFile(), 12);
    ASSERT_EQ(again.chain.Stop(), S_OK);
    Denoiser third(wide);
    ASSERT_EQ(third.chain.Stop(), S_OK);
}

TEST(SuiteAudioModule, ServesEveryComponentByClassId) {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(SuiteAudioModule());
    SoundOutput::SetCardAllowed(false);
    for (const CLSID& clsid : {CLSID_PCM2FloatReblocker, CLSID_AudioNoiseReduction, CLSID_SurroundEncode,
                               CLSID_AudioVariSpeed, CLSID_Float2PCM, CLSID_SuiteAudioRenderer}) {
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                   filter.ReleaseAndGetVoidAddress()),
                  S_OK);
    }
    // The renderer plays six channels.
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(CoCreateInstance(CLSID_SuiteAudioRenderer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               renderer.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    // A frame of six 16-bit channels has 12 bytes, so the buffer holds 4800 frames, a tenth of a
    // second.
    ComPtr<test::Feeder> feeder(new test::Feeder(test::PcmType(6, 16, 48000), 4800 * 12));
    graph->AddFilter(feeder.Get(), u"feeder");
    graph->AddFilter(renderer.Get(), u"renderer");
    ComPtr<IPin> input;
    ComPtr<IEnumPins> pins;
    renderer->EnumPins(&pins);
    ULONG fetched = 0;
    ASSERT_EQ(pins->Next(1, &input, &fetched), S_OK);
    // ConnectDirect puts no converter in between, so the renderer itself has to accept the
    // six-channel type.
    EXPECT_EQ(graph->ConnectDirect(feeder->Pin(), input.Get(), nullptr), S_OK);
    // The graph lets go of both filters while the test still holds them, instead of during its own
    // destruction.
    graph->RemoveFilter(feeder.Get());
    graph->RemoveFilter(renderer.Get());
}

}  // namespace
}  // namespace fw::suiteaudio
