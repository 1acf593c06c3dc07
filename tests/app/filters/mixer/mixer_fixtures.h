#pragma once

// Small filters that feed and drain the program's own filters in tests: a source whose pins push
// samples on the caller's thread and answer seeks as a real source does (flush, then restart), a sink
// that records what reaches it, and a clock that a test moves by hand.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/graph/base_filter.h"
#include "platform/graph/ref_clock.h"
#include "support/manual_clock.h"

namespace fw::test {

// A block of samples to push: times in 100 ns, and its bytes.
struct Block {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    std::vector<BYTE> data;
};

// What a sink saw.
struct Seen {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    std::vector<BYTE> data;
    bool discontinuity = false;
    const void* buffer = nullptr;
};

CMediaType Rgb24Type(LONG width, LONG height, REFERENCE_TIME frame = 400000);
CMediaType Rgb32Type(LONG width, LONG height, REFERENCE_TIME frame = 400000);
CMediaType PcmType(DWORD rate, WORD bits, WORD channels);
// The planar float format of the edit graph, as six channels of 32 bits labelled PCM.
CMediaType SurroundType();
// Bytes of floats.
std::vector<BYTE> FloatBytes(const std::vector<float>& values);
std::vector<float> BytesToFloats(const std::vector<BYTE>& bytes);

class TestSource : public CBaseFilter {
public:
    class Pin;
    // One output pin per type.
    explicit TestSource(std::vector<CMediaType> types, LONG buffer_size = 65536, LONG buffers = 8);
    ~TestSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    CBaseOutputPin* OutputPin(int index = 0) const;
    // Seeks fail with this result once it is set.
    void SetSeekResult(int pin, HRESULT hr);

    // Pushes a sample on the calling thread; the result of the downstream Receive.
    HRESULT Push(int pin, const Block& block);
    HRESULT PushEndOfStream(int pin);
    // Runs `blocks` and then an end of stream on a thread of its own.
    std::thread Feed(int pin, std::vector<Block> blocks, bool end = true);

    // Seeks the pins received, as (current, stop) pairs of absolute positions.
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> Seeks(int pin = 0);
    // The lateness of the quality messages that reached a pin.
    std::vector<REFERENCE_TIME> Qualities(int pin = 0);
    // Called by a pin's SetPositions before it flushes downstream (stop feeding here).
    std::function<void(int pin)> before_seek;
    // Called by a pin's SetPositions after it has flushed downstream.
    std::function<void(int pin, REFERENCE_TIME current, REFERENCE_TIME stop)> on_seek;
    REFERENCE_TIME duration = 600000000;
    REFERENCE_TIME current = 0;

private:
    CCritSec _lock;
    std::vector<std::unique_ptr<Pin>> _pins;
};

class RecordingSink : public CBaseFilter {
public:
    class Input;
    explicit RecordingSink(bool blocks = false);
    ~RecordingSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;
    Input* InputPin() const { return _input.get(); }
    IPin* Pin() const;

    std::vector<Seen> Samples();
    int EndOfStreams();
    int BeginFlushes();
    int NewSegments();
    // Waits (up to 10 s) until `count` samples or one end of stream arrived.
    bool WaitForSamples(size_t count);
    bool WaitForEndOfStream(int count = 1);
    // Holds each Receive until Release() is called (for blocking downstreams).
    void Hold(bool hold);
    // Sends a quality message upstream from the sink's pin.
    HRESULT SendQuality(REFERENCE_TIME late);
    // Accepts only types equal to this one, when set.
    std::unique_ptr<CMediaType> only_type;
    // The result Receive answers.
    HRESULT receive_result = S_OK;

private:
    friend class Input;
    CCritSec _lock;
    std::unique_ptr<Input> _input;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Seen> _samples;
    int _eos = 0;
    int _flushes = 0;
    int _segments = 0;
    bool _hold = false;
    bool _blocks;
};

// Breaks every connection of a filter's pins, from both sides (tests that hold filters and pins in
// rings of references break them so that the filters go).
void DisconnectAll(IBaseFilter* filter);

// Connects two pins directly with `mt` (or by negotiation); the connection's result.
HRESULT ConnectPins(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt = nullptr);

// A mixer of type `Filter`, with `added_inputs` inputs added to it first, between a source with an
// output of each of `types` and a recording sink: connected, paused, and stopped when it goes.
template <class Filter>
struct FedMixer {
    explicit FedMixer(std::vector<CMediaType> types, int added_inputs = 0) {
        HRESULT hr = S_OK;
        mixer = new Filter(nullptr, &hr);
        ref = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(mixer));
        for (int i = 0; i < added_inputs; ++i)
            EXPECT_EQ(S_OK, mixer->AddPin());
        source = ComPtr<TestSource>(new TestSource(types));
        sink = ComPtr<RecordingSink>(new RecordingSink());
        for (int i = 0; i < int(types.size()); ++i)
            EXPECT_EQ(S_OK, ConnectPins(source->OutputPin(i), mixer->Input(i)));
        EXPECT_EQ(S_OK, ConnectPins(mixer->Output(0), sink->Pin()));
        sink->Pause();
        mixer->Pause();
        source->Pause();
    }
    ~FedMixer() {
        source->Stop();
        mixer->Stop();
        sink->Stop();
        // Connected pins hold each other's filters: the rings are broken so that the filters go.
        DisconnectAll(ref.Get());
    }
    // Feeds one list of blocks per input and waits for the end of the stream.
    std::vector<Seen> Run(std::vector<std::vector<Block>> feeds) {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < feeds.size(); ++i)
            threads.push_back(source->Feed(int(i), feeds[i]));
        EXPECT_TRUE(sink->WaitForEndOfStream());
        for (auto& thread : threads)
            thread.join();
        return sink->Samples();
    }
    Filter* mixer = nullptr;
    ComPtr<IBaseFilter> ref;
    ComPtr<TestSource> source;
    ComPtr<RecordingSink> sink;
};

}  // namespace fw::test
