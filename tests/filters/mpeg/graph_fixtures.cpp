/*
 * Builds a source, filter and renderer graph in the process, runs it and hands back what came out.
 * ChunkStream turns each chunk into one media sample, and RecordingRenderer copies the samples and
 * types it receives under a mutex, since they arrive while the graph streams and are read by the
 * test. RunThrough ties these together: it connects the pins, waits for the end, stops the graph
 * and then collects the records. NewGraph and NewFilter register the modules before they create
 * anything by class ID.
 */
#include "graph_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "components/colour/colour_module.h"
#include "filters/mpeg/codec_module.h"
#include "filters/videodecoder/decoder.h"

namespace fw::mpeg::test {

namespace {
constexpr CLSID kChunkSourceClsid = fw::MakeGuid("{5A1E00A1-1111-4222-8333-444455556601}");
constexpr CLSID kRecorderClsid = fw::MakeGuid("{5A1E00A2-1111-4222-8333-444455556602}");
}  // namespace

void RegisterModules() {
    RegisterModule(fw::graph::RuntimeModule());
    RegisterModule(fw::videodecoder::VideoDecoderModule());
    RegisterModule(fw::colour::ColourModule());
    RegisterModule(CodecModule());
}

// The last chunk takes what is left: 12 bytes at size 5 give chunks of 5, 5 and 2. An empty stream
// gives no chunks. The size must be above zero, or the loop would never advance.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& stream, size_t size) {
    std::vector<Chunk> chunks;
    for (size_t at = 0; at < stream.size(); at += size) {
        const size_t n = std::min(size, stream.size() - at);
        chunks.push_back({std::vector<uint8_t>(stream.begin() + long(at), stream.begin() + long(at + n))});
    }
    return chunks;
}

ChunkStream::ChunkStream(ChunkSource* filter, HRESULT* hr, CMediaType type, std::vector<Chunk> chunks)
    : CSourceStream("chunk stream", hr, filter, u"Out"), _type(std::move(type)), _chunks(std::move(chunks)) {}

HRESULT ChunkStream::GetMediaType(CMediaType* mt) {
    *mt = _type;
    return S_OK;
}

// Offers one exact type, so a filter under test has to accept the type the test declared and
// cannot negotiate another.
HRESULT ChunkStream::CheckMediaType(const CMediaType* mt) { return *mt == _type ? S_OK : E_FAIL; }

HRESULT ChunkStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Starts at 1 so that a list without bytes still asks for a buffer of nonzero size. FillBuffer
    // copies a whole chunk at once and depends on the buffer holding the largest.
    size_t largest = 1;
    for (const Chunk& chunk : _chunks) largest = std::max(largest, chunk.bytes.size());
    request->cBuffers = 4;
    request->cbBuffer = LONG(largest);
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT ChunkStream::FillBuffer(IMediaSample* sample) {
    // S_FALSE tells the base class that the stream has ended. The position is never set back, so a
    // source plays its chunks once.
    if (_next >= _chunks.size()) return S_FALSE;
    const Chunk& chunk = _chunks[_next++];
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    std::memcpy(buffer, chunk.bytes.data(), chunk.bytes.size());
    sample->SetActualDataLength(LONG(chunk.bytes.size()));
    // Samples are reused by the allocator, so times left by an earlier chunk are cleared before
    // this chunk's own are set.
    sample->SetTime(nullptr, nullptr);
    sample->SetSyncPoint(chunk.start >= 0);
    if (chunk.start >= 0) {
        // The stop is a nominal 100 ns after the start; the chunk has no length of its own to
        // give.
        REFERENCE_TIME start = chunk.start, stop = chunk.start + 1;
        sample->SetTime(&start, &stop);
    }
    // Set for both values, so a reused sample does not keep the flag of an earlier chunk.
    sample->SetDiscontinuity(chunk.discontinuity);
    // The chunk holds a bare pointer, so the type it names must outlive the run.
    if (chunk.type != nullptr) sample->SetMediaType(const_cast<CMediaType*>(chunk.type));
    return S_OK;
}

ChunkSource::ChunkSource(const CMediaType& type, std::vector<Chunk> chunks)
    : CSource("chunk source", nullptr, kChunkSourceClsid) {
    HRESULT hr = S_OK;
    // The pointer is not kept here: in the DirectShow base classes a CSourceStream adds itself to
    // the CSource it is given, which then owns it.
    new ChunkStream(this, &hr, type, std::move(chunks));
}

RecordingRenderer::RecordingRenderer(const GUID& major)
    : CBaseRenderer(kRecorderClsid, "recording renderer", nullptr, nullptr), _major(major) {}

// Compares the major type alone, so a new rate or subtype in mid-stream is accepted too.
HRESULT RecordingRenderer::CheckMediaType(const CMediaType* mt) { return mt->majortype == _major ? S_OK : E_FAIL; }

HRESULT RecordingRenderer::SetMediaType(const CMediaType* mt) {
    std::lock_guard lock(_mutex);
    _types.push_back(*mt);
    return S_OK;
}

HRESULT RecordingRenderer::DoRenderSample(IMediaSample* sample) {
    Seen seen;
    sample->GetTime(&seen.start, &seen.stop);
    seen.discontinuity = sample->IsDiscontinuity() == S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The bytes are copied because the buffer goes back to the allocator once the sample is
    // released.
    seen.bytes.assign(data, data + sample->GetActualDataLength());
    std::lock_guard lock(_mutex);
    // Ties the sample to the type in force when it arrived: after a second SetMediaType the index
    // is 1. It is read under the same lock that guards the list of types.
    seen.type_index = int(_types.size()) - 1;
    _seen.push_back(std::move(seen));
    return S_OK;
}

std::vector<RecordingRenderer::Seen> RecordingRenderer::Samples() {
    std::lock_guard lock(_mutex);
    return _seen;
}

std::vector<CMediaType> RecordingRenderer::Types() {
    std::lock_guard lock(_mutex);
    return _types;
}

ComPtr<IGraphBuilder> NewGraph() {
    RegisterModules();
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                     graph.ReleaseAndGetVoidAddress()));
    return graph;
}

// Gives the first pin of that direction, or null when the enumeration ends without one.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (pins->Next(1, &pin, &fetched) != S_OK) return nullptr;
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        if (d == direction) return pin;
    }
}

bool RunToCompletion(IGraphBuilder* graph, LONG timeout_ms) {
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    ComPtr<IMediaEvent> events;
    graph->QueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
    // No clock: the renderer takes every sample at once, so that a busy machine never makes a sample
    // late and the filters under test never drop pictures to catch up.
    ComPtr<IMediaFilter> media;
    graph->QueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    if (media) media->SetSyncSource(nullptr);
    if (!control || !events || FAILED(control->Run())) return false;
    LONG code = 0;
    // The wait also ends with S_OK when the graph aborts, so the event code has to be EC_COMPLETE
    // as well.
    const bool done = events->WaitForCompletion(timeout_ms, &code) == S_OK && code == EC_COMPLETE;
    // Stops after a timeout too, so that streaming has ended before the caller reads any records.
    control->Stop();
    return done;
}

ComPtr<IBaseFilter> NewFilter(REFCLSID clsid) {
    RegisterModules();
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     filter.ReleaseAndGetVoidAddress()));
    return filter;
}

Outcome RunThrough(IBaseFilter* filter, const CMediaType& input, std::vector<Chunk> chunks, const GUID& major) {
    auto graph = NewGraph();
    ComPtr<ChunkSource> source(new ChunkSource(input, std::move(chunks)));
    ComPtr<RecordingRenderer> renderer(new RecordingRenderer(major));
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(filter, u"filter");
    graph->AddFilter(renderer.Get(), u"renderer");
    Outcome outcome;
    // The input side is connected first, since a decoder's output type follows from its input.
    // ConnectDirect puts no other filter in between, so what is recorded comes from the filter
    // under test.
    EXPECT_EQ(S_OK, graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT).Get(), PinOf(filter, PINDIR_INPUT).Get(),
                                         nullptr));
    EXPECT_EQ(S_OK, graph->ConnectDirect(PinOf(filter, PINDIR_OUTPUT).Get(), PinOf(renderer.Get(), PINDIR_INPUT).Get(),
                                         nullptr));
    outcome.completed = RunToCompletion(graph.Get());
    outcome.samples = renderer->Samples();
    outcome.types = renderer->Types();
    return outcome;
}

}  // namespace fw::mpeg::test
