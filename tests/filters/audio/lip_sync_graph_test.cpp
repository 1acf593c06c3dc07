// The A/V synchroniser in a running graph: a two-stream source, the filter and two recording sinks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <mutex>
#include <vector>

#include "filters/audio/lip_sync_filter.h"
#include "platform/graph/graph.h"

namespace fw::audio {
namespace {

// Feeds scripted video and audio through the lip-sync filter in a real filter graph and compares
// what comes out with exact sample times. A Unit is one buffer with its stamps in 100 ns units,
// used both as input script and as recorded output. The source turns its units into media samples,
// the filter restamps them, and a recorder behind each output copies them back into units. Each
// test builds a SyncRun, may hook the audio stream, calls Go once, then reads the recorders.
struct Unit {
    std::vector<uint8_t> data;
    REFERENCE_TIME start, stop;
};

// An output pin that plays a fixed list of units once, on the worker thread that the base class
// runs for each stream.
class ListStream : public CSourceStream {
public:
    ListStream(CSource* filter, HRESULT* hr, LPCWSTR name, const CMediaType& type, std::vector<Unit> units)
        : CSourceStream("list stream", hr, filter, name), _type(type), _units(std::move(units)) {}

    // Run before the first sample: lets a test order the two streams.
    std::function<void()> before_first;

    HRESULT GetMediaType(CMediaType* mt) override {
        *mt = _type;
        return S_OK;
    }
    // The whole type has to match, not just the major type, so a connection can only settle on the
    // format the units were written for.
    HRESULT CheckMediaType(const CMediaType* mt) override { return *mt == _type ? S_OK : E_FAIL; }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // Starting at 1 keeps the buffer size above zero for an empty list, since an allocator
        // refuses zero-sized buffers.
        size_t largest = 1;
        for (const Unit& u : _units)
            largest = std::max(largest, u.data.size());
        // Asks for no less than the downstream pin wants, and for a size that holds the largest
        // unit, because FillBuffer copies each unit whole.
        request->cBuffers = std::max<LONG>(request->cBuffers, 4);
        request->cbBuffer = std::max<LONG>(request->cbBuffer, LONG(largest));
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        // S_FALSE makes the base class send end of stream and stop its loop, which is what finally
        // lets the graph complete.
        if (_next >= _units.size())
            return S_FALSE;
        // Runs on this stream's own thread, so a hook that blocks here holds back this stream
        // while the other keeps flowing.
        if (_next == 0 && before_first)
            before_first();
        const Unit& u = _units[_next++];
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(data, u.data.data(), u.data.size());
        sample->SetActualDataLength(LONG(u.data.size()));
        // SetTime takes pointers to non-const times, so the const unit's stamps are copied first.
        REFERENCE_TIME start = u.start, stop = u.stop;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        return S_OK;
    }

private:
    CMediaType _type;
    std::vector<Unit> _units;
    // Never rewound, so a second run of the same source would deliver nothing.
    size_t _next = 0;
};

class TwoStreamSource : public CSource {
public:
    TwoStreamSource(const CMediaType& video, std::vector<Unit> frames, const CMediaType& audio,
                    std::vector<Unit> blocks)
        : CSource("two streams", nullptr, fw::MakeGuid("{7A1E0001-2222-4333-8444-555566667711}")) {
        HRESULT hr = S_OK;
        // The pointer needs no keeping: the base constructor adds the pin to the filter, which
        // deletes its pins when it is destroyed.
        new ListStream(this, &hr, u"Video", video, std::move(frames));
        audio_stream = new ListStream(this, &hr, u"Audio", audio, std::move(blocks));
    }
    // Not owned; valid for as long as the filter lives.
    ListStream* audio_stream;
};

class Recorder : public CBaseRenderer {
public:
    explicit Recorder(const GUID& major)
        : CBaseRenderer(fw::MakeGuid("{7A1E0002-2222-4333-8444-555566667712}"), "recorder", nullptr, nullptr),
          _major(major) {}
    HRESULT CheckMediaType(const CMediaType* mt) override { return mt->majortype == _major ? S_OK : E_FAIL; }
    // S_OK means draw at once instead of waiting for the sample's time, so no sample is dropped as
    // late and the test does not run in real time.
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The bytes are copied because the sample's buffer goes back to its allocator for reuse
        // after this call.
        Unit u{std::vector<uint8_t>(data, data + sample->GetActualDataLength()), 0, 0};
        sample->GetTime(&u.start, &u.stop);
        // Samples arrive on a streaming thread while Units is called from the test's thread.
        std::lock_guard lock(_mutex);
        _units.push_back(std::move(u));
        return S_OK;
    }
    std::vector<Unit> Units() {
        std::lock_guard lock(_mutex);
        return _units;
    }

private:
    GUID _major;
    std::mutex _mutex;
    std::vector<Unit> _units;
};

ComPtr<IPin> Pin(IBaseFilter* filter, LPCWSTR id) {
    ComPtr<IPin> pin;
    filter->FindPin(id, &pin);
    return pin;
}

// Enough for the recorders, as a base renderer has a single input pin.
ComPtr<IPin> FirstPin(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    ComPtr<IPin> pin;
    ULONG fetched = 0;
    pins->Next(1, &pin, &fetched);
    return pin;
}

CMediaType VideoType(REFERENCE_TIME avg) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_YUY2);
    mt.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER v{};
    v.AvgTimePerFrame = avg;
    v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v.bmiHeader.biWidth = 8;
    v.bmiHeader.biHeight = 2;
    v.bmiHeader.biBitCount = 16;
    // 8 x 2 pixels at 2 bytes each, the same 32 bytes the tests put into each frame.
    v.bmiHeader.biSizeImage = 32;
    mt.SetFormat(reinterpret_cast<BYTE*>(&v), sizeof v);
    mt.SetSampleSize(32);
    return mt;
}

CMediaType AudioType() {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    // 16-bit stereo PCM: 4 bytes per frame, and 48000 x 4 = 192000 bytes per second.
    WAVEFORMATEX wfx{1, 2, 48000, 192000, 4, 16, 0};
    mt.SetFormat(reinterpret_cast<BYTE*>(&wfx), sizeof wfx);
    return mt;
}

struct SyncRun {
    TwoStreamSource* source;
    LipSyncFilter* sync;
    Recorder* video_sink = new Recorder(MEDIATYPE_Video);
    Recorder* audio_sink = new Recorder(MEDIATYPE_Audio);
    // These references outlive the graph's own, so the recordings can still be read after Go has
    // removed the filters.
    ComPtr<IBaseFilter> hold[4];
    SyncRun(std::vector<Unit> frames, std::vector<Unit> blocks) {
        fw::RegisterModule(graph::RuntimeModule());
        // 400003 goes only into the format header; the frames carry their own stamps, 400000
        // apart.
        source = new TwoStreamSource(VideoType(400003), std::move(frames), AudioType(), std::move(blocks));
        HRESULT hr = S_OK;
        sync = static_cast<LipSyncFilter*>(LipSyncFilter::CreateInstance(nullptr, &hr));
        hold[0] = source;
        hold[1] = sync;
        hold[2] = video_sink;
        hold[3] = audio_sink;
    }
    // An ASSERT that fails here leaves only Go; the calling test carries on to its own checks of
    // the recordings.
    void Go() {
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                         graph.ReleaseAndGetVoidAddress()));
        ASSERT_EQ(S_OK, graph->AddFilter(source, u"source"));
        ASSERT_EQ(S_OK, graph->AddFilter(sync, u"sync"));
        ASSERT_EQ(S_OK, graph->AddFilter(video_sink, u"video"));
        ASSERT_EQ(S_OK, graph->AddFilter(audio_sink, u"audio"));
        ASSERT_EQ(S_OK, graph->ConnectDirect(Pin(source, u"Video").Get(), Pin(sync, u"Video In").Get(), nullptr));
        ASSERT_EQ(S_OK, graph->ConnectDirect(Pin(source, u"Audio").Get(), Pin(sync, u"Audio In").Get(), nullptr));
        ASSERT_EQ(S_OK, graph->ConnectDirect(Pin(sync, u"Video Out").Get(), FirstPin(video_sink).Get(), nullptr));
        ASSERT_EQ(S_OK, graph->ConnectDirect(Pin(sync, u"Audio Out").Get(), FirstPin(audio_sink).Get(), nullptr));
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
        graph->QueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
        // Run may return S_FALSE while the change of state is still pending, so any success code
        // will do.
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        LONG code = 0;
        // Completion needs the end of stream at both recorders; the limit is 20 seconds.
        EXPECT_EQ(S_OK, events->WaitForCompletion(20000, &code));
        control->Stop();
        for (auto& f : hold)
            graph->RemoveFilter(f.Get());
    }
};

TEST(LipSyncGraph, FillsAudioThatStartsAfterTheVideoWithItsFirstFrame) {
    std::vector<Unit> frames, blocks;
    for (int i = 0; i < 40; ++i)
        frames.push_back({std::vector<uint8_t>(32, uint8_t(i)), i * 400000LL, (i + 1) * 400000LL});
    // Each block is 4800 frames, or 0.1 s. The first starts at 5000000 (0.5 s) and the eleventh
    // ends at 16000000, where the 40 video frames end too.
    for (int i = 0; i < 11; ++i) {
        std::vector<uint8_t> data(4800 * 4, uint8_t(100 + i));
        data[0] = 7;  // the first frame differs from the rest
        blocks.push_back({data, 5000000 + i * 1000000LL, 5000000 + (i + 1) * 1000000LL});
    }
    SyncRun run(frames, blocks);
    // The video comes first, so the base is 0 and the audio begins half a second in.
    LipSyncFilter* sync = run.sync;
    // Set before Go starts the threads. It holds the first audio block until the video has fixed
    // the base, or for about 5000 sleeps of 1 ms, after which the audio goes ahead regardless.
    run.source->audio_stream->before_first = [sync] {
        for (int i = 0; i < 5000 && sync->Timing().Base() == -1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    run.Go();

    const std::vector<Unit> audio = run.audio_sink->Units();
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(audio.front().start, 0);
    int64_t frames_out = 0, filled = 0;
    REFERENCE_TIME expected_start = 0;
    for (const Unit& u : audio) {
        EXPECT_EQ(u.start, expected_start);
        expected_start = u.stop;
        frames_out += int64_t(u.data.size() / 4);
        // Half a second at 48 kHz is 24000 frames. Only buffers ending within that count as fill,
        // so one straddling the boundary would leave the total short and fail the check below.
        if (frames_out <= 24000) {
            filled += int64_t(u.data.size() / 4);
            for (size_t b = 0; b < u.data.size(); b += 4)
                ASSERT_EQ(u.data[b], 7) << "fill is made of the first frame";
        }
    }
    EXPECT_EQ(filled, 24000);
    EXPECT_EQ(frames_out, 24000 + 11 * 4800);
    EXPECT_EQ(audio.back().stop, 16000000);
    EXPECT_EQ(run.video_sink->Units().size(), 40u);
}

TEST(LipSyncGraph, RestampsBothStreamsFromCounts) {
    // Two seconds of each: video stamped at the source's slightly slow 400003, audio with jitter.
    std::vector<Unit> frames, blocks;
    for (int i = 0; i < 50; ++i)
        frames.push_back({std::vector<uint8_t>(32, uint8_t(i)), i * 400000LL, (i + 1) * 400000LL});
    // Block 1, for example, is stamped 1000005 to 1999997, yet must come out as 1000000 to
    // 2000000. Block 0 and frame 0 both start at exactly 0, so it does not matter which stream
    // arrives first.
    for (int i = 0; i < 20; ++i)
        blocks.push_back({std::vector<uint8_t>(4800 * 4, uint8_t(100 + i)), i * 1000000LL + (i % 3) * 5,
                          (i + 1) * 1000000LL - (i % 2) * 3});
    SyncRun run(frames, blocks);
    run.Go();

    const std::vector<Unit> audio = run.audio_sink->Units();
    ASSERT_EQ(audio.size(), 20u);
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].start, REFERENCE_TIME(i) * 1000000);
        EXPECT_EQ(audio[i].stop, REFERENCE_TIME(i + 1) * 1000000);
        EXPECT_EQ(audio[i].data, blocks[i].data);
    }
    const std::vector<Unit> video = run.video_sink->Units();
    ASSERT_EQ(video.size(), 50u);
    for (size_t i = 0; i < video.size(); ++i) {
        // Steps of 400003 would put the last stop at 20000150 after 50 frames; exact equality
        // catches even that small drift.
        EXPECT_EQ(video[i].start, REFERENCE_TIME(i) * 400000);
        EXPECT_EQ(video[i].stop, REFERENCE_TIME(i + 1) * 400000);
        EXPECT_EQ(video[i].data, frames[i].data);
    }
}

}  // namespace
}  // namespace fw::audio
