/*
 * Builds the inputs and graphs that demux tests run on, and records what comes out. Media files
 * are generated with ffmpeg, then reach the demux filter through the graph's own file source,
 * through PushSource, which sends fixed-size chunks, or through GrowingStreamSource, which offers
 * an IStream to read from. RecordingSink sits on an output pin and logs samples, flushes, segments
 * and end of stream in arrival order. The streaming thread appends to that log while the test
 * thread waits on it, so both go through one mutex and condition variable.
 */
#include "demux_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "common/interfaces/mpeg_demux.h"
#include "filters/demux/demux_module.h"
#include "platform/object/utf.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::demux::test {

// Runs before any CoCreateInstance here. DemuxGraph reaches it twice, once directly and once
// through NewDemuxFilter, so registration has to tolerate repeats.
void RegisterModules() {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(DemuxModule());
}

// Runs ffmpeg once per name and process, then answers from the map. The name alone is the key: a
// second call with the same name but other arguments gets the first file back, so different
// content needs a different name.
std::filesystem::path MakeMedia(const std::string& name, const std::vector<std::string>& arguments) {
    static std::mutex lock;
    static std::map<std::string, std::filesystem::path> made;
    // Held while ffmpeg runs, so a second caller asking for the same file waits for it to be
    // finished instead of seeing it half written.
    std::lock_guard hold(lock);
    if (auto found = made.find(name); found != made.end())
        return found->second;
    static const std::filesystem::path folder = fw::test::ProcessHome().MakeFolder("media");
    const auto path = folder / name;
    // "-y" overwrites an existing file without a prompt, and "-v error" limits the output to what
    // is worth putting in the exception below.
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(path.string());
    const auto result = fw::test::RunTool(argv);
    if (!result.ok())
        throw std::runtime_error("ffmpeg: " + result.output);
    // Stored only after success; a failed run throws first, so a later call tries again.
    made[name] = path;
    return path;
}

// Input 0 is the video and the tones follow as inputs 1 and up. TestInputs(3, 2) gives three
// seconds of 25 fps video plus sines at 440 and 880 Hz, so each audio track can be told apart by
// pitch.
std::vector<std::string> TestInputs(int seconds, int tones) {
    std::vector<std::string> inputs{"-f", "lavfi", "-i",
                                    "testsrc=size=352x288:rate=25:duration=" + std::to_string(seconds)};
    for (int i = 0; i < tones; ++i) {
        inputs.insert(inputs.end(), {"-f", "lavfi", "-i",
                                     "sine=frequency=" + std::to_string(440 * (i + 1)) +
                                         ":sample_rate=48000:duration=" + std::to_string(seconds)});
    }
    return inputs;
}

// Writes a copy beside the original with junk bytes in front: 100 bytes before "a.ts" gives
// "junk100_a.ts".
std::filesystem::path Prefixed(const std::filesystem::path& file, size_t junk) {
    const auto path = file.parent_path() / ("junk" + std::to_string(junk) + "_" + file.filename().string());
    std::ofstream out(path, std::ios::binary);
    // The fixed seed yields the same junk on each run, so a failure can be repeated.
    std::mt19937 noise(7);
    for (size_t i = 0; i < junk; ++i)
        out.put(char(noise() & 0xFF));
    std::ifstream in(file, std::ios::binary);
    out << in.rdbuf();
    return path;
}

// RecordingSink -------------------------------------------------------------------------------------

class RecordingSink::Input : public CBaseInputPin {
public:
    Input(RecordingSink* sink, CCritSec* lock, HRESULT* hr) : CBaseInputPin("recording input", sink, lock, hr, u"In"), _sink(sink) {}

    // Accepts whatever is offered, so the sink never limits which type the output pin connects
    // with.
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT Receive(IMediaSample* sample) override {
        // The base class checks the pin's state first. During a flush or after a stop it returns
        // something other than S_OK, and such samples are passed back without being logged.
        const HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        Event event(Event::kSample);
        // GetTime gives S_OK only when both times are set. A sample with a start but no stop
        // returns a different success code and so counts as having no time.
        event.has_time = sample->GetTime(&event.start, &event.stop) == S_OK;
        event.sync = sample->IsSyncPoint() == S_OK;
        event.discontinuity = sample->IsDiscontinuity() == S_OK;
        AM_MEDIA_TYPE* carried = nullptr;
        // A sample carries a type only when the format changes at that point. The returned copy
        // belongs to the caller, hence DeleteMediaType below.
        if (sample->GetMediaType(&carried) == S_OK && carried) {
            event.type_changed = true;
            // The size is checked before the cast because the format block may be shorter than the
            // header. Other formats still set type_changed, but leave width and bit_rate alone.
            if (carried->formattype == FORMAT_MPEG2Video && carried->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
                const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(carried->pbFormat);
                event.width = info->bmiHeader.biWidth;
                event.bit_rate = info->dwBitRate;
            }
            DeleteMediaType(carried);
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The bytes are copied because the buffer goes back to the allocator for reuse once the
        // sample is released.
        event.bytes.assign(data, data + sample->GetActualDataLength());
        _sink->Record(event);
        return S_OK;
    }
    HRESULT BeginFlush() override {
        // Logged before the base call, so the mark is already in the log when the pin starts
        // refusing samples.
        _sink->Record(Event(Event::kBeginFlush));
        return CBaseInputPin::BeginFlush();
    }
    HRESULT EndFlush() override {
        // Logged before the base call lets samples through again, so data from after the flush
        // follows this mark.
        _sink->Record(Event(Event::kEndFlush));
        return CBaseInputPin::EndFlush();
    }
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        Event event(Event::kNewSegment);
        event.start = start;
        event.stop = stop;
        _sink->Record(event);
        return CBaseInputPin::NewSegment(start, stop, rate);
    }
    HRESULT EndOfStream() override {
        _sink->Record(Event(Event::kEndOfStream));
        // A renderer must report EC_COMPLETE itself; the graph waits for it from its renderers
        // before it signals completion.
        _sink->NotifyEvent(EC_COMPLETE, S_OK, 0);
        return S_OK;
    }

private:
    RecordingSink* _sink;
};

constexpr CLSID kSinkClsid = fw::MakeGuid("{6D3A10B2-91C4-4E1F-8B52-0A7E5C9D3F11}");

RecordingSink::RecordingSink() : CBaseFilter("recording sink", nullptr, &_lock, kSinkClsid) {
    HRESULT hr = S_OK;
    _input = std::make_unique<Input>(this, &_lock, &hr);
}

// Defined here, where Input is a complete type, as the unique_ptr needs that to delete it.
RecordingSink::~RecordingSink() = default;

CBasePin* RecordingSink::GetPin(int index) {
    return index == 0 ? _input.get() : nullptr;
}

void RecordingSink::Record(const Event& event) {
    std::lock_guard hold(_mutex);
    _events.push_back(event);
    if (event.kind == Event::kEndOfStream)
        _ended = true;
    // Wakes waiters for every kind of event; each one rechecks its own condition.
    _changed.notify_all();
}

std::vector<Event> RecordingSink::Events() {
    std::lock_guard hold(_mutex);
    return _events;
}

// Filters a snapshot from Events(), so the streaming thread is not held up meanwhile.
std::vector<Event> RecordingSink::Samples() {
    std::vector<Event> samples;
    for (const Event& event : Events()) {
        if (event.kind == Event::kSample)
            samples.push_back(event);
    }
    return samples;
}

// Also resets the end mark; otherwise both waits would return at once when the graph is used again
// after an end of stream.
void RecordingSink::Clear() {
    std::lock_guard hold(_mutex);
    _events.clear();
    _ended = false;
}

// True also when the stream ended early: waiting for 10 samples returns true if 4 arrive and then
// the end. Callers that need the full number must check Samples(). False means the timeout passed.
bool RecordingSink::WaitForSamples(size_t count, int timeout_ms) {
    std::unique_lock hold(_mutex);
    return _changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] {
        size_t samples = 0;
        for (const Event& event : _events)
            samples += event.kind == Event::kSample;
        return samples >= count || _ended;
    });
}

bool RecordingSink::WaitForEnd(int timeout_ms) {
    std::unique_lock hold(_mutex);
    return _changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return _ended; });
}

// PushSource -------------------------------------------------------------------------------------------

namespace {

constexpr CLSID kPushSourceClsid = fw::MakeGuid("{6D3A10B3-91C4-4E1F-8B52-0A7E5C9D3F12}");

class PushStream : public CSourceStream {
public:
    PushStream(CSource* filter, HRESULT* hr, std::vector<uint8_t> bytes, const GUID& subtype, size_t chunk)
        : CSourceStream("push stream", hr, filter, u"Out"), _bytes(std::move(bytes)), _chunk(chunk) {
        _type.SetType(&MEDIATYPE_Stream);
        _type.SetSubtype(&subtype);
    }
    HRESULT GetMediaType(CMediaType* mt) override {
        *mt = _type;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
        // Four buffers of one chunk each; the copy in FillBuffer depends on that size.
        ALLOCATOR_PROPERTIES wanted{4, LONG(_chunk), 1, 0}, actual{};
        return allocator->SetProperties(&wanted, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        // S_FALSE tells CSourceStream to send end of stream and leave its loop.
        if (_next >= _bytes.size())
            return S_FALSE;
        // The last chunk may be short: 10000 bytes in chunks of 4096 go out as 4096, 4096 and
        // 1808. Samples carry no time stamps.
        const size_t n = std::min(_chunk, _bytes.size() - _next);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(data, _bytes.data() + _next, n);
        sample->SetActualDataLength(LONG(n));
        _next += n;
        return S_OK;
    }

private:
    CMediaType _type;
    std::vector<uint8_t> _bytes;
    size_t _chunk;
    size_t _next = 0;
};

}  // namespace

PushSource::PushSource(const std::filesystem::path& path, const GUID& subtype, size_t chunk)
    : CSource("push source", nullptr, kPushSourceClsid) {
    std::vector<uint8_t> bytes = fw::test::ReadFileData(path);
    HRESULT hr = S_OK;
    // Not a leak: the CSourceStream constructor adds the pin to its CSource, which deletes it on
    // destruction.
    new PushStream(this, &hr, std::move(bytes), subtype, chunk);
}

// GrowingStreamSource ------------------------------------------------------------------------------------

namespace {

constexpr CLSID kGrowingSourceClsid = fw::MakeGuid("{6D3A10B4-91C4-4E1F-8B52-0A7E5C9D3F13}");

// A memory stream whose Stat reports read-write access: a file that is still growing.
class GrowingStream : public fw::ComObject<IStream> {
public:
    explicit GrowingStream(IStream* inner) : _inner(inner) {}
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override { return _inner->Read(buffer, size, read); }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override { return _inner->Write(buffer, size, written); }
    // Reads, writes and seeks share the inner stream's single position, and Clone is refused, so
    // there is no second, independent one.
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        return _inner->Seek(move, origin, position);
    }
    HRESULT SetSize(ULARGE_INTEGER size) override { return _inner->SetSize(size); }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        const HRESULT hr = _inner->Stat(stat, flags);
        stat->grfMode |= STGM_READWRITE;
        return hr;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    ComPtr<IStream> _inner;
};

}  // namespace

class GrowingStreamSource::Output : public CBaseOutputPin {
public:
    Output(GrowingStreamSource* filter, CCritSec* lock, HRESULT* hr, const std::filesystem::path& path)
        : CBaseOutputPin("growing output", filter, lock, hr, u"Out") {
        const std::string bytes = fw::test::ReadFileBytes(path);
        ComPtr<IStream> memory;
        // TRUE makes the stream free its memory on the last release. The wrapper's reference keeps
        // it alive after this local is gone.
        CreateStreamOnHGlobal(nullptr, TRUE, memory.GetAddressOf());
        memory->Write(bytes.data(), ULONG(bytes.size()), nullptr);
        LARGE_INTEGER start{};
        // Writing leaves the position at the end; without the rewind the first read would return
        // nothing.
        memory->Seek(start, STREAM_SEEK_SET, nullptr);
        _stream = ComPtr<IStream>(new GrowingStream(memory.Get()));
    }
    // This is how data leaves the pin: the peer asks it for IStream and reads at its own pace. No
    // code here pushes samples.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IStream::kIid)
            return _stream->QueryInterface(iid, object);
        return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT CheckMediaType(const CMediaType* mt) override { return mt->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        // Ends the type enumeration after the single transport stream type.
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
        // Connecting still negotiates an allocator, so a minimal one is accepted although no
        // samples are sent.
        ALLOCATOR_PROPERTIES wanted{1, 4096, 1, 0}, actual{};
        return allocator->SetProperties(&wanted, &actual);
    }

private:
    ComPtr<IStream> _stream;
};

GrowingStreamSource::GrowingStreamSource(const std::filesystem::path& path)
    : CBaseFilter("growing source", nullptr, &_lock, kGrowingSourceClsid) {
    HRESULT hr = S_OK;
    _output = std::make_unique<Output>(this, &_lock, &hr, path);
}

GrowingStreamSource::~GrowingStreamSource() = default;

CBasePin* GrowingStreamSource::GetPin(int index) {
    return index == 0 ? _output.get() : nullptr;
}

// Graphs -------------------------------------------------------------------------------------------

ComPtr<IBaseFilter> NewDemuxFilter() {
    RegisterModules();
    ComPtr<IBaseFilter> filter;
    // EXPECT_EQ records a failure but does not stop, so the returned pointer can be null.
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TalverneMpegDemuxer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     filter.ReleaseAndGetVoidAddress()));
    return filter;
}

// An empty name matches the first pin, which suits filters whose pin name does not matter. Returns
// null when no pin matches.
ComPtr<IPin> PinNamed(IBaseFilter* filter, const std::u16string& name) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (!pins || pins->Next(1, &pin, &fetched) != S_OK)
            return nullptr;
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo adds a reference to the owning filter; without this release the filter
        // would never be destroyed.
        if (info.pFilter)
            info.pFilter->Release();
        if (name.empty() || info.achName == name)
            return pin;
    }
}

std::vector<std::u16string> PinNames(IBaseFilter* filter) {
    std::vector<std::u16string> names;
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (!pins || pins->Next(1, &pin, &fetched) != S_OK)
            return names;
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        if (info.pFilter)
            info.pFilter->Release();
        names.emplace_back(info.achName);
    }
}

DemuxGraph::DemuxGraph(const std::filesystem::path& path) {
    RegisterModules();
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                     graph.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(S_OK, graph->AddSourceFilter(Utf8ToUtf16(path.string()).c_str(), u"source", &source));
    demux = NewDemuxFilter();
    graph->AddFilter(demux.Get(), u"demux");
    // The result is kept in connected, not checked here, so tests look at it themselves.
    // ConnectDirect adds no filters in between.
    connected = graph->ConnectDirect(PinNamed(source.Get(), u"").Get(), PinNamed(demux.Get(), u"Input").Get(), nullptr);
    // With no clock the graph runs as fast as data flows. Left unset, it would pick a default
    // clock when run.
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
}

// The demux must already have an output of this name. Returns null if it does not or if the
// connection is refused.
RecordingSink* DemuxGraph::Sink(const std::u16string& pin) {
    ComPtr<IPin> output = PinNamed(demux.Get(), pin);
    if (!output)
        return nullptr;
    ComPtr<RecordingSink> sink(new RecordingSink);
    graph->AddFilter(sink.Get(), (u"sink " + pin).c_str());
    if (FAILED(graph->ConnectDirect(output.Get(), PinNamed(sink.Get(), u"In").Get(), nullptr)))
        return nullptr;
    // This reference keeps the returned raw pointer valid for as long as sinks holds it.
    sinks.push_back(sink);
    return sink.Get();
}

HRESULT DemuxGraph::Run() {
    return graph.As<IMediaControl>()->Run();
}

HRESULT DemuxGraph::Pause() {
    return graph.As<IMediaControl>()->Pause();
}

HRESULT DemuxGraph::Stop() {
    return graph.As<IMediaControl>()->Stop();
}

}  // namespace fw::demux::test
