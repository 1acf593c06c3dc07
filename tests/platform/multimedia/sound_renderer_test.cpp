/*
 * Plays a generated tone through the sound renderer with the sound card disallowed and measures
 * how long it takes, then checks that an unplayable format and an out-of-range volume are refused.
 * ToneSource creates a ToneStream, whose FillBuffer delivers consecutive blocks until the
 * requested seconds are used up. The first test lets the graph pick the renderer, brackets
 * readings of the renderer's clock with the program's clock before the run and after completion,
 * and compares the two spans. Card permission and clock speed are set through static calls, so
 * they outlast any one object and are put back by the test.
 */
#include "platform/multimedia/sound_renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/multimedia/sound_output.h"

namespace fw {
namespace {

constexpr CLSID kToneClsid{0x70E50001, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x01}};
constexpr DWORD kRate = 48000;
constexpr int kBlockFrames = 4800;  // 100 ms

// `seconds` of a 1 kHz stereo tone in blocks of 100 ms.
class ToneStream : public CSourceStream {
public:
    // A block is a tenth of a second, so 10 seconds become 100 blocks.
    ToneStream(CSource* filter, int seconds)
        : CSourceStream("tone", nullptr, filter, u"Out"), _blocks(seconds * 10) {}

    HRESULT GetMediaType(CMediaType* mt) override {
        CMediaType type(&MEDIATYPE_Audio);
        type.SetSubtype(&MEDIASUBTYPE_PCM);
        type.SetFormatType(&FORMAT_WaveFormatEx);
        auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
        *wave = PcmWaveFormat(kRate, 16, 2);
        // One stereo frame is 2 channels of 2 bytes.
        type.SetSampleSize(4);
        *mt = type;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = 4;
        // 4800 frames of 4 bytes make 19200 bytes, exactly what FillBuffer writes per sample.
        request->cbBuffer = kBlockFrames * 4;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    // S_FALSE tells the base class that the stream has ended; the graph can report completion only
    // after that.
    HRESULT FillBuffer(IMediaSample* sample) override {
        if (_next >= _blocks)
            return S_FALSE;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        auto* out = reinterpret_cast<int16_t*>(data);
        for (int i = 0; i < kBlockFrames; ++i) {
            // The phase comes from the frame's position in the whole stream, not in the block, so
            // the sine continues without a jump where blocks meet.
            const auto value =
                int16_t(8000 * std::sin(2 * M_PI * 1000 * (double(_next) * kBlockFrames + i) / kRate));
            out[2 * i] = out[2 * i + 1] = value;
        }
        sample->SetActualDataLength(kBlockFrames * 4);
        // Times are in units of 100 ns and derived from the block number, so no rounding adds up
        // and each block starts where the last one ended: block 3 runs from 3000000 to 4000000.
        REFERENCE_TIME start = REFERENCE_TIME(_next) * UNITS / 10, end = start + UNITS / 10;
        sample->SetTime(&start, &end);
        ++_next;
        return S_OK;
    }

private:
    int _blocks;
    int _next = 0;
};

class ToneSource : public CSource {
public:
    explicit ToneSource(int seconds) : CSource("tone source", nullptr, kToneClsid) {
        // The pin attaches itself to the filter it is given, so the pointer is not kept; the test
        // reaches it through EnumPins.
        new ToneStream(this, seconds);
    }
};

// Allows the card again on leaving the scope, including when a failed ASSERT returns early from
// the test.
struct NoCard {
    NoCard() { SoundOutput::SetCardAllowed(false); }
    ~NoCard() { SoundOutput::SetCardAllowed(true); }
};

TEST(SoundRenderer, WithNoCardTenSecondsOfPlayTakeTenSecondsOfTheClock) {
    NoCard no_card;
    fw::Clock::SetSpeed(10.0);
    fw::RegisterModule(graph::RuntimeModule());
    fw::RegisterModule(MultimediaModule());
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                     graph.ReleaseAndGetVoidAddress()));
    ComPtr<ToneSource> source(new ToneSource(10));
    graph->AddFilter(source.Get(), u"tone");
    ComPtr<IEnumPins> pins;
    source->EnumPins(&pins);
    ComPtr<IPin> out;
    ULONG fetched = 0;
    pins->Next(1, &out, &fetched);
    // Render finds the sound renderer through the mapper.
    ASSERT_EQ(S_OK, graph->Render(out.Get()));
    ComPtr<IBaseFilter> renderer;
    // Render adds the renderer itself and hands back no pointer, so it is looked up by its name in
    // the graph.
    ASSERT_EQ(S_OK, graph->FindFilterByName(u"Default Sound Device", &renderer));

    auto control = graph.As<IMediaControl>();
    ComPtr<IReferenceClock> own = renderer.As<IReferenceClock>();
    ASSERT_TRUE(own);
    // The renderer's clock read between two readings of the program's clock, so that the comparison
    // holds however late this thread runs.
    struct Reading {
        uint64_t before_ms, after_ms;
        REFERENCE_TIME clock;
    };
    const auto read = [&] {
        Reading reading{};
        reading.before_ms = fw::Clock::TickMs64();
        own->GetTime(&reading.clock);
        reading.after_ms = fw::Clock::TickMs64();
        return reading;
    };
    // Measured from before the run starts: the play itself can only be longer than that.
    const Reading first = read();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The graph keeps time by the sound renderer's clock.
    ComPtr<IReferenceClock> clock;
    graph.As<IMediaFilter>()->GetSyncSource(&clock);
    ASSERT_TRUE(clock);
    // The same interface pointer, not merely a clock with equal readings.
    EXPECT_EQ(clock.Get(), own.Get());

    LONG code = 0;
    ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(60000, &code));
    const Reading last = read();
    fw::Clock::SetSpeed(1.0);
    EXPECT_EQ(EC_COMPLETE, code);
    // From the late edge of the first reading to the early edge of the last is the shortest span
    // that can lie between the two, so even that must reach ten seconds.
    EXPECT_GE(last.before_ms - first.after_ms, 10000u);
    // A clock that ran slow or fast would play the same ten seconds in more or less of the program's
    // time; the renderer's clock keeps the program's (to the millisecond of the readings).
    const REFERENCE_TIME passed_ms = (last.clock - first.clock) / 10000;
    // The renderer's span must lie between the inner and outer gaps of the readings. With readings
    // at 100 to 102 and 10110 to 10113 ms, that is 10008 to 10013 ms; the extra millisecond on
    // each side absorbs truncation.
    EXPECT_GE(passed_ms + 1, REFERENCE_TIME(last.before_ms - first.after_ms));
    EXPECT_LE(passed_ms, REFERENCE_TIME(last.after_ms - first.before_ms) + 1);
    control->Stop();
}

TEST(SoundRenderer, RefusesWhatItCannotPlay) {
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(S_OK, CreateSoundRenderer(nullptr, IBaseFilter::kIid, renderer.ReleaseAndGetVoidAddress()));
    ComPtr<IEnumPins> pins;
    renderer->EnumPins(&pins);
    ComPtr<IPin> in;
    ULONG fetched = 0;
    pins->Next(1, &in, &fetched);
    CMediaType mp3(&MEDIATYPE_Audio);
    mp3.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(mp3.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    wave->wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    wave->nChannels = 2;
    wave->nSamplesPerSec = 44100;
    // QueryAccept says no with S_FALSE, which is a success code, so a FAILED test would miss the
    // refusal.
    EXPECT_EQ(S_FALSE, in->QueryAccept(&mp3));
    ComPtr<IBasicAudio> audio = renderer.As<IBasicAudio>();
    ASSERT_TRUE(audio);
    // Volume is in hundredths of a decibel with 0 as full volume: 1 is above the range, and -600
    // is 6 dB of attenuation.
    EXPECT_EQ(E_INVALIDARG, audio->put_Volume(1));
    EXPECT_EQ(S_OK, audio->put_Volume(-600));
}

}  // namespace
}  // namespace fw
